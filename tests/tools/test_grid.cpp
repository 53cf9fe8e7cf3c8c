// Grids from the field dictionary and the grid settings kept in tempconfig.

#include "toolstest.h"

#include <host/db/datasource.h>
#include <host/widgets/grid.h>

#include <QDir>
#include <QFontMetrics>

using namespace tessik;
using toolstest::ToolsTest;

namespace {

// The two batches give the sums that the tests expect: 10.5 + 4.5 = 15 for the quantity and 2 + 3
// = 5 for the persons.
class Grids : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        makeBatchTable();
        EXPECT_EXEC(conn(),
            QStringLiteral("insert into F_GroupPW (GP_NO,GP_Quantity,Persons,zhidan) "
                           "values ('202612220001',10.5,2,'王五')"));
        EXPECT_EXEC(conn(),
            QStringLiteral("insert into F_GroupPW (GP_NO,GP_Quantity,Persons,zhidan) "
                           "values ('202612220002',4.5,3,'王五')"));
        m_batches = openDataset("select * from F_GroupPW order by GP_NO");
        m_source = std::make_unique<hostdb::DataSource>(m_batches.get());
        m_grid = std::make_unique<Grid>();
        // GetGridIni finds the saved settings by this name with a letter added: DBGridEhGW for
        // widths, DBGridEhGT for titles and DBGridEhGF for footers.
        m_grid->setObjectName("DBGridEhG");
        m_grid->setFooterRows(1);
        m_grid->resize(800, 300);
    }
    // Lists the fields from left to right, so one comparison covers which columns exist and their
    // order.
    QStringList fields() const
    {
        QStringList out;
        for (const GridColumn &c : m_grid->columns())
            out << c.field;
        return out;
    }
    // Keep this order of members. They are destroyed from the last to the first, so the grid goes
    // before the source it shows and the source before its dataset.
    std::unique_ptr<hostdb::Dataset> m_batches;
    std::unique_ptr<hostdb::DataSource> m_source;
    std::unique_ptr<Grid> m_grid;
};

// The dictionary decides which columns appear, their order, titles and footers; the select only
// supplies the data.
TEST_F(Grids, DictionaryColumnsInOrderWithoutHiddenOnes)
{
    ASSERT_TRUE(DisGrid("F_GroupPW", "", m_source.get(), conn(), m_grid.get()));
    // GP_ID is hidden; the inactive maker and number of persons are shown (人数 at 5, 制单人 at 6)
    EXPECT_EQ(
        fields(), QStringList({ "GP_NO", "riqi", "GP_type", "GP_Quantity", "Persons", "zhidan" }));
    QStringList titles;
    for (const GridColumn &c : m_grid->columns())
        titles << c.title;
    EXPECT_EQ(titles, QStringList({ "单据编号", "日期", "类别", "数量", "人数", "制单人" }));
    const GridColumn quantity = m_grid->column(m_grid->columnOfField("GP_Quantity"));
    EXPECT_EQ(quantity.footer, "sum");
    EXPECT_EQ(m_grid->column(m_grid->columnOfField("Persons")).footer, "");
    // The footer adds up all rows of the dataset, 10.5 + 4.5, and shows the sum without decimals.
    EXPECT_EQ(m_grid->footerText(m_grid->columnOfField("GP_Quantity")), "15");
    // a batch number is readable in full
    const QFontMetrics metrics(m_grid->font());
    // Measured in the grid's own font, so the check holds whatever font the machine has. Column 0
    // is GP_NO, as the order above has shown.
    EXPECT_GE(m_grid->column(0).width, metrics.horizontalAdvance("202612220001"));
    for (const GridColumn &c : m_grid->columns()) {
        // Widths stay between 60 and 300, so a short caption keeps a usable column and a long
        // field does not fill the grid.
        EXPECT_GE(c.width, 60) << c.field.toStdString();
        EXPECT_LE(c.width, 300) << c.field.toStdString();
    }
    EXPECT_EQ(m_grid->dataSource(), m_source.get());
}

// Adding up prices or coefficients gives a number without meaning, so only ip_uuld and jjje get a
// sum although ip_djjw is a number as well.
TEST_F(Grids, FootersSumQuantitiesAndAmountsNeverPricesOrCoefficients)
{
    auto records = openDataset("select * from f_jijm");
    hostdb::DataSource source(records.get());
    ASSERT_TRUE(DisGrid("F_jijm", "", &source, conn(), m_grid.get()));
    const struct {
        const char *field;
        const char *footer;
    } cases[] = { { "ip_uuld", "sum" }, { "jjje", "sum" }, { "ip_djjw", "" }, { "ry_name", "" } };
    for (const auto &c : cases) {
        // A field without a column gives a negative index, so it is checked before the column is
        // read.
        const int column = m_grid->columnOfField(c.field);
        ASSERT_GE(column, 0) << c.field;
        EXPECT_EQ(m_grid->column(column).footer, c.footer) << c.field;
    }
    // a coefficient of the personnel dictionary is no sum either
    EXPECT_EXEC(conn(), QStringLiteral("alter table f_rfyr add ry_xishu money"));
    // The field is of the money type, which must not be enough to earn it a sum.
    EXPECT_EXEC(conn(),
        QStringLiteral("insert into f_system (field_index,Grid_index,table_name,field_name,"
                       "field_caption,field_type,field_width,field_visible) values "
                       "(90,90,'f_rfyr','ry_xishu','技能系数','货币型',8,'显示')"));
    auto people = openDataset("select * from f_rfyr");
    hostdb::DataSource peopleSource(people.get());
    ASSERT_TRUE(DisGrid("f_rfyr", "", &peopleSource, conn(), m_grid.get()));
    const int coefficient = m_grid->columnOfField("ry_xishu");
    ASSERT_GE(coefficient, 0);
    EXPECT_EQ(m_grid->column(coefficient).footer, "");
}

// Field rights narrow the grid only once the user has at least one such row. From then on just the
// listed fields are shown, so 王五 goes from six columns to two.
TEST_F(Grids, FieldRightsOfAUser)
{
    // no field rows: everything non-hidden
    ASSERT_TRUE(DisGrid("F_GroupPW", "王五", m_source.get(), conn(), m_grid.get()));
    EXPECT_EQ(m_grid->columns().size(), 6);

    // Rights name a field by its caption, such as 数量 for GP_Quantity. The entry GP_ID does not
    // bring the hidden field back: three rows, but two columns.
    for (const char *caption : { "单据编号", "数量", "GP_ID" }) {
        EXPECT_EXEC(conn(),
            QStringLiteral("insert into usermod (user_name,mod_table,mod_type,mod_func) "
                           "values ('王五','F_GroupPW','字段',?)"),
            { QString::fromUtf8(caption) });
    }
    ASSERT_TRUE(DisGrid("F_GroupPW", "王五", m_source.get(), conn(), m_grid.get()));
    EXPECT_EQ(fields(), QStringList({ "GP_NO", "GP_Quantity" }));
    // the administrator and "no user" see all
    ASSERT_TRUE(DisGrid("F_GroupPW", "系统管理员", m_source.get(), conn(), m_grid.get()));
    EXPECT_EQ(m_grid->columns().size(), 6);
    ASSERT_TRUE(DisGrid("F_GroupPW", "", m_source.get(), conn(), m_grid.get()));
    EXPECT_EQ(m_grid->columns().size(), 6);
}

// The dictionary would show six fields, the dataset has two of them. The others must not appear as
// empty columns.
TEST_F(Grids, FieldsTheDatasetLacksAreLeftOut)
{
    auto narrow = openDataset("select GP_NO, Persons from F_GroupPW");
    hostdb::DataSource source(narrow.get());
    ASSERT_TRUE(DisGrid("F_GroupPW", "", &source, conn(), m_grid.get()));
    EXPECT_EQ(fields(), QStringList({ "GP_NO", "Persons" }));
}

TEST_F(Grids, WidthsRoundTripUnderTheirKey)
{
    ASSERT_TRUE(DisGrid("F_GroupPW", "", m_source.get(), conn(), m_grid.get()));
    // column() gives a copy, so the new width takes effect only through setColumn().
    GridColumn c = m_grid->column(0);
    c.width = 137;
    m_grid->setColumn(0, c);
    SetGridWidth("DBGridEhGW", conn(), m_grid.get());
    // Saved twice on purpose: the second call has to replace the row of that key, which the count
    // of 1 confirms.
    SetGridWidth("DBGridEhGW", conn(), m_grid.get());
    EXPECT_EQ(GetSqli("select count(*) from tempconfig where key_name='DBGridEhGW'", conn()), 1);
    EXPECT_EQ(GetSqlStr("select gridwidth from tempconfig where key_name='DBGridEhGW'", conn()),
        m_grid->columnWidths());

    // A new grid starts with the widths of DisGrid. As its first column is not 137 wide before the
    // call, the 137 afterwards can only come from tempconfig.
    Grid other;
    ASSERT_TRUE(DisGrid("F_GroupPW", "", m_source.get(), conn(), &other));
    EXPECT_NE(other.column(0).width, 137);
    GetGridwidth("DBGridEhGW", conn(), &other);
    EXPECT_EQ(other.column(0).width, 137);
    // A key without a saved row leaves the widths as they are.
    GetGridwidth("NoSuchKeyW", conn(), &other);
    EXPECT_EQ(other.column(0).width, 137);
}

// A script is a list of name=text parts separated by semicolons, where the name may be a field, as
// GP_NO, or a caption, as 人数. Parts with an unknown name or without an equals sign change no
// column, but the script is stored whole.
TEST_F(Grids, TitleAndFooterScripts)
{
    ASSERT_TRUE(DisGrid("F_GroupPW", "", m_source.get(), conn(), m_grid.get()));
    // The table starts without this column; the first SetGridTitle adds it.
    EXPECT_FALSE(conn()->columnExists("tempconfig", "ParaStr"));
    SetGridTitle("DBGridEhGT", "GP_NO=批号;人数=组员数;nofield=x;broken", conn(), m_grid.get());
    EXPECT_TRUE(conn()->columnExists("tempconfig", "ParaStr"));
    EXPECT_EQ(m_grid->column(m_grid->columnOfField("GP_NO")).title, "批号");
    EXPECT_EQ(m_grid->column(m_grid->columnOfField("Persons")).title, "组员数");
    EXPECT_EQ(GetSqlStr("select ParaStr from tempconfig where key_name='DBGridEhGT'", conn()),
        "GP_NO=批号;人数=组员数;nofield=x;broken");

    // The word sum makes the footer add up the column, here 2 + 3 = 5. Any other text, as 合计, is
    // kept as it stands.
    SetGridFooter("DBGridEhGF", "Persons=sum;GP_NO=合计", conn(), m_grid.get());
    EXPECT_EQ(m_grid->footerText(m_grid->columnOfField("Persons")), "5");
    EXPECT_EQ(m_grid->column(m_grid->columnOfField("GP_NO")).footer, "合计");

    // a fresh grid gets all three settings by its name
    SetGridWidth("DBGridEhGW", conn(), m_grid.get());
    Grid fresh;
    fresh.setObjectName("DBGridEhG");
    fresh.setFooterRows(1);
    // The columns must exist before GetGridIni runs, since it changes titles, widths and footers
    // of columns already there.
    ASSERT_TRUE(DisGrid("F_GroupPW", "", m_source.get(), conn(), &fresh));
    GetGridIni(conn(), &fresh);
    EXPECT_EQ(fresh.column(fresh.columnOfField("GP_NO")).title, "批号");
    EXPECT_EQ(fresh.column(fresh.columnOfField("Persons")).footer, "sum");
    Grid titled;
    ASSERT_TRUE(DisGrid("F_GroupPW", "", m_source.get(), conn(), &titled));
    // This grid has no object name, so the title script is fetched by its full key.
    GetGridTitle("DBGridEhGT", conn(), &titled);
    EXPECT_EQ(titled.column(titled.columnOfField("Persons")).title, "组员数");
}

TEST_F(Grids, OverlongAndHostileScripts)
{
    ASSERT_TRUE(DisGrid("F_GroupPW", "", m_source.get(), conn(), m_grid.get()));
    // A script of 256 characters is refused as a whole: one message and no row, instead of a
    // shortened text.
    SetGridTitle("DBGridEhGT", QString(256, QLatin1Char('x')), conn(), m_grid.get());
    EXPECT_EQ(msgs().records.size(), 1);
    EXPECT_EQ(GetSqli("select count(*) from tempconfig where key_name='DBGridEhGT'", conn()), 0);

    for (const QString &v : toolstest::hostileValues()) {
        // The value serves as the key and as the title at once, so both ways into the statement
        // are tried. Only the stored text is compared, not the title that results.
        SetGridTitle(v, "GP_NO=" + v, conn(), m_grid.get());
        EXPECT_EQ(GetSqlStr("select ParaStr from tempconfig where key_name=?", conn(), { v }),
            "GP_NO=" + v);
    }
    EXPECT_TRUE(TableExists("f_jijm", conn()));
    EXPECT_FALSE(DisGrid("F_GroupPW", "", m_source.get(), conn(), nullptr));
    // A table name unknown to the dictionary is no error. DisGrid returns true and the six columns
    // from before are gone.
    ASSERT_TRUE(DisGrid("x'; drop table f_jijm; --", "", m_source.get(), conn(), m_grid.get()));
    EXPECT_TRUE(m_grid->columns().isEmpty());
    EXPECT_TRUE(TableExists("f_jijm", conn()));
}

TEST_F(Grids, PictureOfTheBatchList)
{
    ASSERT_TRUE(DisGrid("F_GroupPW", "", m_source.get(), conn(), m_grid.get()));
    EXPECT_EXEC(conn(), QStringLiteral("update F_GroupPW set riqi='2026-12-22', GP_type=2"));
    // The update went straight to the table, so the dataset must be read again before the picture
    // shows date and type.
    m_batches->refresh();
    ASSERT_TRUE(DisGrid("F_GroupPW", "", m_source.get(), conn(), m_grid.get()));
    m_grid->show();
    // The name is fixed, so each run replaces the picture of the last one. The test checks that it
    // can be saved, not how it looks.
    const QString file = QDir::temp().filePath("tools_disgrid.png");
    EXPECT_TRUE(m_grid->grab().save(file));
}

} // namespace
