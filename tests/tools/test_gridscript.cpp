// The title and footer script languages: what reads, what is refused and where, and a round
// trip through tempconfig onto a fresh grid.

#include "toolstest.h"

#include <host/db/datasource.h>
#include <host/tools/gridscript.h>
#include <host/widgets/grid.h>

using namespace tessik;
using toolstest::ToolsTest;

namespace {

// Sets up three rows of F_GroupPW, a dataset and data source over them, and a grid laid out by
// DisGrid. SetGridTitle and SetGridFooter put a script on m_grid and store its text in tempconfig;
// a second grid from makeGrid then loads that text, so a round trip can't pass on state left in
// the first grid.
class Scripts : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        makeBatchTable();
        // The footer tests count on these rows: GP_Quantity 10.5+4.5+6 = 21 averages 7, and
        // Persons 2+3+7 = 12 averages 4.
        EXPECT_EXEC(conn(), "insert into F_GroupPW (GP_NO,GP_Quantity,Persons) values ('A1',10.5,2)");
        EXPECT_EXEC(conn(), "insert into F_GroupPW (GP_NO,GP_Quantity,Persons) values ('A2',4.5,3)");
        EXPECT_EXEC(conn(), "insert into F_GroupPW (GP_NO,GP_Quantity,Persons) values ('A3',6,7)");
        m_batches = openDataset("select * from F_GroupPW order by GP_NO");
        m_source = std::make_unique<hostdb::DataSource>(m_batches.get());
        m_grid = makeGrid();
    }
    // The grids share one object name because GetGridIni is given no key, just the connection and
    // the grid; the tempconfig keys used here are that name with T for titles and F for footers.
    std::unique_ptr<Grid> makeGrid()
    {
        auto grid = std::make_unique<Grid>();
        grid->setObjectName("DBGridEhG");
        EXPECT_TRUE(DisGrid("F_GroupPW", "", m_source.get(), conn(), grid.get()));
        return grid;
    }
    static QStringList visibleFields(const Grid &grid)
    {
        QStringList out;
        for (const GridColumn &c : grid.columns())
            if (c.visible)
                out << c.field;
        return out;
    }
    QString footerOf(const Grid &grid, const QString &field) const
    {
        return grid.footerText(grid.columnOfField(field));
    }
    // Members are destroyed in reverse order, so the grid goes before the source and the source
    // before the dataset whose raw pointer it was built from.
    std::unique_ptr<hostdb::Dataset> m_batches;
    std::unique_ptr<hostdb::DataSource> m_source;
    std::unique_ptr<Grid> m_grid;
};

TEST(ScriptLanguage, MalformedScriptsNameTheirPosition)
{
    // position counts from 1, in characters and not in UTF-8 bytes: in the third case x has index
    // 11 and is reported as 12, though 批 and 号 take three bytes each. An unclosed quote is
    // reported where it opens, a missing caption at its “=”, a repeated name at its second use,
    // matched without regard to case.
    struct Case { const char *script; bool footer; int position; const char *reason; };
    const Case cases[] = {
        { "GP_NO=批号;=x", false, 10, "缺少字段名" },
        { "GP_NO=\"批号", false, 7, "引号没有闭合" },
        { "GP_NO=\"批号\" x", false, 12, "引号后不能再有内容" },
        { "-GP_NO=批号", false, 7, "隐藏的列不能带标题" },
        { "GP_NO=  ", false, 6, "“=”后缺少标题" },
        { "GP_NO=a;gp_no=b", false, 9, "重复" },
        { "Persons=sum;GP_NO", true, 13, "应为“字段=合计方式”" },
        { "Persons=smu", true, 9, "不认识的合计方式“smu”" },
        { "Persons=total:合计", true, 9, "不认识的合计方式" },
        { "Persons=", true, 8, "“=”后缺少合计方式" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        ScriptError error;
        if (c.footer)
            EXPECT_TRUE(parseFooterScript(QString::fromUtf8(c.script), &error).isEmpty());
        else
            EXPECT_TRUE(parseTitleScript(QString::fromUtf8(c.script), &error).isEmpty());
        EXPECT_EQ(error.position, c.position);
        EXPECT_TRUE(error.reason.contains(QString::fromUtf8(c.reason))) << error.reason.toStdString();
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("脚本第%1个字符处有误：").arg(c.position)));
    }
}

TEST(ScriptLanguage, EntriesOfBothLanguages)
{
    ScriptError error;
    // Blanks and line breaks around names and captions drop out. Inside quotes a semicolon is text
    // and a doubled quote stands for one. A bare name is valid and has an empty caption.
    const QList<TitleEntry> titles = parseTitleScript(
        " GP_NO = 批号 ;\n-riqi; Persons=\"人数;含\"\"组长\"\"\"; 类别", &error);
    ASSERT_FALSE(error.failed()) << error.message().toStdString();
    ASSERT_EQ(titles.size(), 4);
    EXPECT_EQ(titles[0].name, "GP_NO");
    EXPECT_EQ(titles[0].caption, "批号");
    EXPECT_TRUE(titles[1].hide);
    EXPECT_EQ(titles[2].caption, "人数;含\"组长\"");
    EXPECT_EQ(titles[3].name, "类别");
    EXPECT_TRUE(titles[3].caption.isEmpty());

    // SUM shows that the aggregate word ignores case. 合计 alone becomes fixed text, and the quotes
    // keep the colon of a:b from being read as the mark between aggregate and label.
    const QList<FooterEntry> footers = parseFooterScript(
        "GP_Quantity=SUM:合计 ;Persons=avg;GP_NO=合计;riqi=\"a:b\";GP_type=max:\"最大:\";zhidan=none",
        &error);
    ASSERT_FALSE(error.failed()) << error.message().toStdString();
    ASSERT_EQ(footers.size(), 6);
    EXPECT_EQ(footers[0].aggregate, FooterAggregate::Sum);
    EXPECT_EQ(footers[0].caption, "合计");
    EXPECT_EQ(footers[1].aggregate, FooterAggregate::Avg);
    EXPECT_EQ(footers[2].aggregate, FooterAggregate::Text);
    EXPECT_EQ(footers[2].caption, "合计");
    EXPECT_EQ(footers[3].caption, "a:b");
    EXPECT_EQ(footers[4].caption, "最大:");
    EXPECT_EQ(footers[5].aggregate, FooterAggregate::None);
}

TEST_F(Scripts, TitleScriptRoundTripRenamesHidesAndOrders)
{
    EXPECT_EQ(visibleFields(*m_grid),
        QStringList({ "GP_NO", "riqi", "GP_type", "GP_Quantity", "Persons", "zhidan" }));
    // The named columns stand at places 0, 1 and 4 (GP_NO, riqi, Persons). The script deals out
    // these places in its own order: Persons gets 0, GP_NO 1 and the hidden riqi 4, while the
    // unnamed columns stay put.
    SetGridTitle("DBGridEhGT", "Persons=组员数;GP_NO=批号;-riqi", conn(), m_grid.get());
    EXPECT_TRUE(msgs().records.isEmpty());
    // the named columns take the script's order among their own places
    EXPECT_EQ(visibleFields(*m_grid),
        QStringList({ "Persons", "GP_NO", "GP_type", "GP_Quantity", "zhidan" }));
    EXPECT_EQ(m_grid->column(m_grid->columnOfField("Persons")).title, "组员数");

    auto fresh = makeGrid();
    GetGridTitle("DBGridEhGT", conn(), fresh.get());
    EXPECT_EQ(visibleFields(*fresh), visibleFields(*m_grid));
    EXPECT_EQ(fresh->column(fresh->columnOfField("GP_NO")).title, "批号");
}

TEST_F(Scripts, FooterScriptRoundTripWithEveryAggregate)
{
    struct Case { const char *script; const char *field; const char *text; };
    const Case cases[] = {
        { "Persons=sum", "Persons", "12" },
        { "Persons=count", "Persons", "3" },
        { "Persons=avg:平均 ", "Persons", "平均4" },
        { "Persons=min", "Persons", "2" },
        { "Persons=max:最多", "Persons", "最多7" },
        { "GP_Quantity=avg", "GP_Quantity", "7" },
        { "GP_Quantity=max", "GP_Quantity", "10.5" },
        { "GP_NO=合计", "GP_NO", "合计" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        SetGridFooter("DBGridEhGF", QString::fromUtf8(c.script), conn(), m_grid.get());
        EXPECT_EQ(footerOf(*m_grid, c.field), QString::fromUtf8(c.text));
        // A new grid has not seen the script, so a matching footer must have come through
        // tempconfig.
        auto fresh = makeGrid();
        GetGridIni(conn(), fresh.get());
        EXPECT_EQ(footerOf(*fresh, c.field), QString::fromUtf8(c.text));
    }
    EXPECT_TRUE(msgs().records.isEmpty());
    // none takes a dictionary sum away
    SetGridFooter("DBGridEhGF", "GP_Quantity=none", conn(), m_grid.get());
    EXPECT_EQ(footerOf(*m_grid, "GP_Quantity"), "");
}

TEST_F(Scripts, AMalformedScriptIsRefusedAndTheGridKeepsItsLastGoodSettings)
{
    SetGridTitle("DBGridEhGT", "GP_NO=批号", conn(), m_grid.get());
    SetGridFooter("DBGridEhGF", "Persons=sum", conn(), m_grid.get());
    ASSERT_TRUE(msgs().records.isEmpty());

    // The first entry is well formed, yet it must not take effect either. “GP_NO=单号;” is nine
    // characters and “-Persons” eight, so the refused “=” has index 17 and is reported as 18.
    SetGridTitle("DBGridEhGT", "GP_NO=单号;-Persons=x", conn(), m_grid.get());
    ASSERT_EQ(msgs().records.size(), 1);
    EXPECT_EQ(msgs().records[0].title, "提示：");
    EXPECT_EQ(msgs().records[0].text, "脚本第18个字符处有误：隐藏的列不能带标题");
    // “Persons=sum;” and “GP_Quantity=” are twelve characters each, so summ starts at character
    // 25. The first message is still in the records, hence the count of two.
    SetGridFooter("DBGridEhGF", "Persons=sum;GP_Quantity=summ", conn(), m_grid.get());
    ASSERT_EQ(msgs().records.size(), 2);
    EXPECT_TRUE(msgs().records[1].text.startsWith("脚本第25个字符处有误：")) << msgs().records[1].text.toStdString();

    EXPECT_EQ(m_grid->column(m_grid->columnOfField("GP_NO")).title, "批号");
    EXPECT_TRUE(m_grid->column(m_grid->columnOfField("Persons")).visible);
    EXPECT_EQ(footerOf(*m_grid, "Persons"), "12");
    EXPECT_EQ(GetSqlStr("select ParaStr from tempconfig where key_name='DBGridEhGT'", conn()), "GP_NO=批号");
    EXPECT_EQ(GetSqlStr("select ParaStr from tempconfig where key_name='DBGridEhGF'", conn()), "Persons=sum");
}

TEST_F(Scripts, StartingTextsReadBackAsTheyAre)
{
    // Field names joined by semicolons already form a title script of bare names, so the text must
    // parse unchanged; the entries themselves don't matter here.
    const QString fields = gridFieldList(m_grid.get());
    EXPECT_TRUE(fields.startsWith("GP_NO;riqi;GP_type;GP_Quantity;Persons;zhidan")) << fields.toStdString();
    EXPECT_TRUE(fields.contains("GP_ID")); // a dataset field without a column comes last
    ScriptError error;
    parseTitleScript(fields, &error);
    EXPECT_FALSE(error.failed());
    const QString footers = gridFooterText(m_grid.get());
    EXPECT_TRUE(footers.contains("GP_Quantity=sum")) << footers.toStdString();
    EXPECT_TRUE(footers.contains("GP_NO=none"));
    parseFooterScript(footers, &error);
    EXPECT_FALSE(error.failed()) << error.message().toStdString();
}

} // namespace
