// Every value position of the package takes quotes, separators, comments, brackets and
// Chinese text as data: nothing of it becomes statement text.

#include "toolstest.h"

#include <host/db/datasource.h>
#include <host/widgets/grid.h>

#include <QFile>

using namespace tessik;
using toolstest::ToolsTest;

namespace {

// Puts one known row each into f_rfyr and F_GroupPW, so that expectIntact can tell after the
// hostile calls whether a table has gone or a row was added or lost.
class Hostile : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        makeBatchTable();
        EXPECT_EXEC(
            conn(), QStringLiteral("insert into f_rfyr (ry_no,ry_name) values ('001','张三')"));
        EXPECT_EXEC(conn(), QStringLiteral("insert into F_GroupPW (GP_NO) values ('X1')"));
    }
    // The tables the values aim at are still there with their rows.
    void expectIntact()
    {
        for (const char *table :
            { "f_jijm", "f_rfyr", "tempconfig", "usermod", "f_system", "F_GroupPW" })
            EXPECT_TRUE(TableExists(table, conn())) << table;
        EXPECT_EQ(GetSqli("select count(*) from f_rfyr", conn()), 1);
        EXPECT_EQ(GetSqli("select count(*) from F_GroupPW", conn()), 1);
    }
};

TEST_F(Hostile, EveryValuePosition)
{
    auto batches = openDataset("select * from F_GroupPW");
    hostdb::DataSource source(batches.get());
    Grid grid;
    int position = 0;
    for (const QString &v : toolstest::hostileValues()) {
        SCOPED_TRACE(v.toStdString());
        // DisGrid may refuse the text or accept it; what must not happen is a reported success
        // that leaves the grid without columns.
        EXPECT_FALSE(DisGrid("F_GroupPW", v, &source, conn(), &grid) && grid.columns().isEmpty());
        SetGridWidth(v, conn(), &grid);
        GetGridwidth(v, conn(), &grid);
        SetGridFooter(v + "F", "GP_NO=" + v, conn(), &grid);
        GetGridTitle(v, conn(), &grid);
        // As a table name the text yields no code, while as the code pattern in the next call it
        // must still yield one.
        EXPECT_EQ(NextAutoCode(v, "GP_NO", "YYYYMMDD0000", conn()), "");
        EXPECT_EQ(NextAutoCode("F_GroupPW", "GP_NO", v, conn()).isEmpty(), false);
        EXPECT_FALSE(MyGetdataLimit(batches.get(), v, conn()));
        // The result of the second call, with 4, is not checked. What counts is that F_GroupPW
        // still has its single row after the loop.
        ASSERT_TRUE(DatasetEditor(batches.get(), v, conn(), 1));
        DatasetEditor(batches.get(), v, conn(), 4);
        EXPECT_FALSE(GetFieldExist(batches.get(), v));
        GetConfigParaI(v, "1", conn());
        EXPECT_EQ(inistring(v, v, v, "Usertem.ini", "write"), v);
        ++position;
    }
    EXPECT_EQ(position, toolstest::hostileValues().size());
    expectIntact();
    EXPECT_EQ(GetSqli("select count(*) from F_GroupPW", conn()), 1);
}

TEST_F(Hostile, TheIniFileKeepsHostileTexts)
{
    // The values are all written before the first is read back, so a key or text that spills into
    // another entry shows up as a wrong read. The default “-” makes a lost key differ from v.
    for (const QString &v : toolstest::hostileValues())
        inistring("display", v, v, "Usertem.ini", "write");
    for (const QString &v : toolstest::hostileValues())
        EXPECT_EQ(inistring("display", v, "-", "Usertem.ini", "read"), v) << v.toStdString();
    EXPECT_TRUE(QFile::exists(m_settings.path() + "/Usertem.ini"));
}

} // namespace
