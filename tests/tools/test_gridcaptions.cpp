// Grids without a column list of their own (they show every field of their query) take the
// field dictionary's captions when their titles are read (GetGridTitle, GetGridIni); a stored
// title script still wins, and the titles stay through a close and open of the query.

#include "toolstest.h"

#include <host/db/datasource.h>
#include <host/widgets/grid.h>

#include <QAbstractItemModel>
#include <QTableView>

using namespace tessik;
using toolstest::ToolsTest;

namespace {

class Captions : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        EXPECT_EXEC(conn(),
            QStringLiteral("create table F_UFRKDJ (gsxu_no varchar(20),ip_gsxu varchar(20),"
                           "zldj nvarchar(20),ip_djjw money,ip_uuld money,cqrs int,"
                           "DJP_ID int IDENTITY(1,1))"));
        EXPECT_EXEC(conn(),
            QStringLiteral("insert into F_UFRKDJ (gsxu_no,ip_gsxu,zldj,ip_djjw,ip_uuld,cqrs) "
                           "values ('003','缝合','A级',12,500,4)"));
        // F_UFRKDJ's own rows; the price has none (the host's process tables give it one),
        // the id a caption that is only its name
        field("F_UFRKDJ", "gsxu_no", "工序号");
        field("F_UFRKDJ", "ip_gsxu", "工序名称");
        field("F_UFRKDJ", "zldj", "质量等级");
        field("F_UFRKDJ", "ip_uuld", "数量");
        field("F_UFRKDJ", "cqrs", "出勤人数");
        field("F_UFRKDJ", "DJP_ID", "DJP_ID");
        field("f_bvgx", "ip_djjw", "单价");
        // another table's row for a field F_UFRKDJ names itself: the own row counts
        field("f_other", "ip_uuld", "件数");
        field("f_more", "ip_uuld", "件数");
    }
    void field(const char *table, const char *name, const char *caption)
    {
        EXPECT_EXEC(conn(),
            QStringLiteral("insert into f_system (field_index,Grid_index,table_name,table_caption,"
                           "field_name,field_caption,field_type,field_width,field_visible,"
                           "field_kind,mod_parent,field_attribute) values "
                           "(1,1,?,'',?,?,'字符型',20,'显示','TMyDBEdit','工资管理',0)"),
            { QString::fromUtf8(table), QString::fromUtf8(name), QString::fromUtf8(caption) });
    }
    // The grid on a query, with the titles read under the key DBGridEh_XT.
    void show(const QString &sql)
    {
        m_ds = openDataset(sql);
        m_source = std::make_unique<hostdb::DataSource>(m_ds.get());
        m_grid = std::make_unique<Grid>();
        m_grid->setObjectName(QStringLiteral("DBGridEh_X"));
        m_grid->resize(900, 300);
        m_grid->setDataSource(m_source.get());
        GetGridTitle(QStringLiteral("DBGridEh_XT"), conn(), m_grid.get());
    }
    // What the header shows, column by column.
    QStringList header() const
    {
        QStringList out;
        QAbstractItemModel *model = m_grid->view()->model();
        for (int c = 0; c < model->columnCount(); ++c)
            out << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
        return out;
    }
    std::unique_ptr<hostdb::Dataset> m_ds;
    std::unique_ptr<hostdb::DataSource> m_source;
    std::unique_ptr<Grid> m_grid;
};

TEST_F(Captions, ColumnsTakeTheCaptionsOfTheirTableThenOfTheirFieldName)
{
    show(QStringLiteral("select * from F_UFRKDJ where cqrs>0"));
    EXPECT_EQ(header(),
        (QStringList { "工序号", "工序名称", "质量等级", "单价", "数量", "出勤人数", "DJP_ID" }));
    // wide enough for its caption
    const int column = m_grid->columnOfField(QStringLiteral("cqrs"));
    EXPECT_GE(m_grid->column(column).width,
        m_grid->fittingWidth(QStringLiteral("cqrs"), QStringLiteral("出勤人数")));
}

// A working table drawn under a new name from a module's table: the dictionary knows its
// fields by their names only.
TEST_F(Captions, WorkingTableTakesTheCaptionsOfItsFieldNames)
{
    EXPECT_EXEC(conn(),
        QStringLiteral("select gsxu_no,ip_gsxu,zldj,ip_djjw,ip_uuld into TMP_QZXWVB from F_UFRKDJ "
                       "where 1=2"));
    EXPECT_EXEC(conn(), QStringLiteral("alter table TMP_QZXWVB add A_ID int IDENTITY(1,1)"));
    field("f_third", "ip_uuld", "件数");
    show(QStringLiteral("select * from [TMP_QZXWVB]"));
    // ip_uuld: 数量 in F_UFRKDJ and in the host's F_jijm, 件数 in three tables; the caption
    // given most often
    EXPECT_EQ(header(), (QStringList { "工序号", "工序名称", "质量等级", "单价", "件数", "A_ID" }));
}

TEST_F(Captions, EqualVotesGoToTheFirstTableByName)
{
    EXPECT_EXEC(conn(), QStringLiteral("create table TMP_VOTE (xq int, yq int)"));
    field("T_b", "yq", "乙");
    field("T_a", "yq", "甲");
    field("T_c", "xq", "丙");
    show(QStringLiteral("select * from TMP_VOTE"));
    EXPECT_EQ(header(), (QStringList { "丙", "甲" }));
}

TEST_F(Captions, StoredTitleScriptWinsAndOwnTitlesStay)
{
    Grid administrators;
    SetGridTitle(QStringLiteral("DBGridEh_XT"), QStringLiteral("zldj=等级;cqrs=cqrs"), conn(),
        &administrators);
    show(QStringLiteral("select * from F_UFRKDJ"));
    EXPECT_EQ(header(),
        (QStringList { "工序号", "工序名称", "等级", "单价", "数量", "cqrs", "DJP_ID" }));
    // a title given by the code is its own
    QList<GridColumn> columns = m_grid->columns();
    columns[0].title = QStringLiteral("编号");
    m_grid->setColumns(columns);
    GetGridTitle(QStringLiteral("DBGridEh_XT"), conn(), m_grid.get());
    EXPECT_EQ(header().value(0), QStringLiteral("编号"));
}

TEST_F(Captions, TitlesAndWidthsStayThroughACloseAndOpen)
{
    show(QStringLiteral("select * from F_UFRKDJ"));
    m_grid->setColumnWidths(QStringLiteral("zldj=211"));
    m_ds->close();
    EXPECT_TRUE(m_ds->open());
    EXPECT_EQ(header(),
        (QStringList { "工序号", "工序名称", "质量等级", "单价", "数量", "出勤人数", "DJP_ID" }));
    EXPECT_EQ(m_grid->column(m_grid->columnOfField(QStringLiteral("zldj"))).width, 211);
    // the same grid on a query of other fields, then on this one again
    m_ds->close();
    m_ds->setSql(QStringLiteral("select gsxu_no, ry_no from F_UFRKDJ, f_rfyr"));
    EXPECT_TRUE(m_ds->open());
    EXPECT_EQ(header(), (QStringList { "工序号", "ry_no" }));
    // the columns set anew forget what the old ones were given
    m_grid->clearColumns();
    EXPECT_EQ(header(), (QStringList { "gsxu_no", "ry_no" }));
}

// A query over several tables has no one table whose dictionary it shows: left as it is.
TEST_F(Captions, JoinIsLeftAsItIs)
{
    show(QStringLiteral("select F_UFRKDJ.gsxu_no, f_rfyr.ry_no from F_UFRKDJ, f_rfyr"));
    EXPECT_EQ(header(), (QStringList { "gsxu_no", "ry_no" }));
}

} // namespace
