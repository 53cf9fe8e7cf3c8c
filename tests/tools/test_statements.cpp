// Statement functions, schema questions and text helpers.

#include "toolstest.h"

#include <QRegularExpression>
#include <QSet>

using namespace tessik;
using toolstest::ToolsTest;

namespace {

// Tests the functions that run a statement and return a first value, the questions about tables,
// fields and databases, and a few text and date helpers. The fixture adds two people to f_rfyr
// after the base fixture has made the database, and several tests count on exactly those two rows
// to show that nothing else was changed. Statement tests pass values as parameters, whereas table
// names go in as text, which is why the identifier checks are tested as well. The text helpers
// need no database and use plain tests.
class Statements : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        EXPECT_EXEC(conn(),
            QStringLiteral("insert into f_rfyr (ry_no,ry_name,dept_name) values (?,?,?)"),
            { QStringLiteral("001"), QStringLiteral("张三"), QStringLiteral("一车间") });
        EXPECT_EXEC(conn(),
            QStringLiteral("insert into f_rfyr (ry_no,ry_name,dept_name) values (?,?,?)"),
            { QStringLiteral("002"), QStringLiteral("李四"), QStringLiteral("二车间") });
    }
};

TEST_F(Statements, FirstValuesAndTheirEmptyResults)
{
    EXPECT_EQ(GetSqlStr("select ry_name from f_rfyr where ry_no=?", conn(), { "002" }), "李四");
    EXPECT_EQ(GetSqli("select count(*) from f_rfyr", conn()), 2);
    EXPECT_DOUBLE_EQ(GetSqlFloat("select count(*) from f_rfyr", conn()), 2.0);
    EXPECT_TRUE(GetSqlboolean("select count(*) from f_rfyr", conn()));
    EXPECT_EQ(GetSqlList("select ry_no from f_rfyr order by ry_no", conn()),
        QStringList({ "001", "002" }));

    // no row, a failing statement, no connection: the empty results
    struct Case {
        const char *sql;
    };
    // An empty result, an unknown column and a syntax error all give the same return values, so a
    // caller cannot tell "no data" from "failed" by the value alone.
    for (const Case &c : { Case { "select ry_name from f_rfyr where ry_no='none'" },
             Case { "select no_such_column from f_rfyr" }, Case { "this is not a statement" } }) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(GetSqlStr(c.sql, conn()), QString());
        EXPECT_EQ(GetSqli(c.sql, conn()), 0);
        EXPECT_EQ(GetSqlFloat(c.sql, conn()), 0.0);
        EXPECT_FALSE(GetSqlboolean(c.sql, conn()));
        EXPECT_TRUE(GetSqlList(c.sql, conn()).isEmpty());
    }
    // numbers are cut to whole numbers; what does not fit an int reads as 0
    EXPECT_EQ(GetSqli("select 7.9", conn()), 7);
    // Text holding a number is converted, while 'abc' below gives 0, the same as no row.
    EXPECT_EQ(GetSqli("select '12'", conn()), 12);
    EXPECT_EQ(GetSqli("select 99999999999", conn()), 0);
    EXPECT_EQ(GetSqli("select 'abc'", conn()), 0);
    EXPECT_EQ(GetSqlStr("select 7.5", conn()), "7.5");
    // QString compares null and empty strings as equal, so this covers a database null without
    // saying which of the two comes back.
    EXPECT_EQ(GetSqlStr("select null", conn()), "");
    EXPECT_EQ(GetSqlStr("select 1", nullptr), QString());
    EXPECT_FALSE(RunSqlCommand("delete from f_rfyr", nullptr));
    // None of the failures above is shown to the user; code that needs to know has to check for
    // itself.
    EXPECT_TRUE(msgs().records.isEmpty());
}

TEST_F(Statements, RunSqlCommandReportsFailureAndChangesNothing)
{
    EXPECT_TRUE(
        RunSqlCommand("update f_rfyr set dept_name=? where ry_no=?", conn(), { "三车间", "001" }));
    EXPECT_EQ(GetSqlStr("select dept_name from f_rfyr where ry_no='001'", conn()), "三车间");
    EXPECT_FALSE(RunSqlCommand("update f_rfyr set no_such=1", conn()));
    // The return value says just that it failed; the details stay on the connection and are looked
    // at here before another statement runs.
    EXPECT_FALSE(conn()->lastError().ok);
    EXPECT_EQ(GetSqli("select count(*) from f_rfyr", conn()), 2);
}

TEST_F(Statements, HostileValuesTravelAsParameters)
{
    // Each round reuses number 900, so the delete at its end matters: a leftover row could be
    // returned by the next round's lookup in place of the new value.
    for (const QString &v : toolstest::hostileValues()) {
        SCOPED_TRACE(v.toStdString());
        EXPECT_TRUE(
            RunSqlCommand("insert into f_rfyr (ry_no,ry_name) values (?,?)", conn(), { "900", v }));
        EXPECT_EQ(GetSqlStr("select ry_name from f_rfyr where ry_no=?", conn(), { "900" }), v);
        // Pasted into the statement, "' or '1'='1" would match all three rows instead of one, and
        // the delete below would empty the table.
        EXPECT_EQ(GetSqli("select count(*) from f_rfyr where ry_name=?", conn(), { v }), 1);
        EXPECT_TRUE(RunSqlCommand("delete from f_rfyr where ry_name=?", conn(), { v }));
    }
    EXPECT_TRUE(TableExists("f_jijm", conn()));
    EXPECT_EQ(GetSqli("select count(*) from f_rfyr", conn()), 2);
}

TEST_F(Statements, SchemaQuestions)
{
    EXPECT_TRUE(TableExists("f_rfyr", conn()));
    EXPECT_TRUE(TableExists("F_RFYR", conn()));
    EXPECT_FALSE(TableExists("f_nothing", conn()));
    EXPECT_TRUE(GetFieldExistCon("f_rfyr", "dept_name", conn()));
    EXPECT_FALSE(GetFieldExistCon("f_rfyr", "ry_xishu", conn()));
    EXPECT_TRUE(DatabaseExist("host", conn()));
    EXPECT_FALSE(DatabaseExist("UFTSystem", conn()));

    // names that are not identifiers are refused without touching the database
    // a bracketed name is the quoted form of the table
    EXPECT_TRUE(TableExists("[f_jijm]", conn()));
    EXPECT_TRUE(GetFieldExistCon("[f_rfyr]", "ry_no", conn()));
    for (const QString &v : toolstest::hostileValues()) {
        SCOPED_TRACE(v.toStdString());
        // This entry is a valid quoted name, accepted just above, so it cannot take part in the
        // refusals.
        if (v == "[f_jijm]")
            continue;
        EXPECT_FALSE(TableExists(v, conn()));
        EXPECT_FALSE(GetFieldExistCon("f_rfyr", v, conn()));
        EXPECT_FALSE(GetFieldExistCon(v, "ry_no", conn()));
        EXPECT_FALSE(DatabaseExist(v, conn()));
    }
    // A real table name in front does not help: the whole text is judged, not the part before the
    // semicolon.
    EXPECT_FALSE(TableExists("f_rfyr; drop table f_jijm", conn()));
    EXPECT_TRUE(TableExists("f_jijm", conn()));
    EXPECT_FALSE(TableExists("", conn()));
    EXPECT_FALSE(TableExists("f_rfyr", nullptr));

    // Fields are looked up among the columns of the result, without case. The alias 人员编号 therefore
    // counts, while dept_name does not, though the table has it.
    auto ds = openDataset("select ry_no as 人员编号, ry_name from f_rfyr");
    EXPECT_TRUE(GetFieldExist(ds.get(), "人员编号"));
    EXPECT_TRUE(GetFieldExist(ds.get(), "RY_NAME"));
    EXPECT_FALSE(GetFieldExist(ds.get(), "dept_name"));
    EXPECT_FALSE(GetFieldExist(nullptr, "ry_no"));
}

TEST_F(Statements, ConnectionTypeAndDateLiteral)
{
    EXPECT_NE(GetConType(conn()), "ACCESS");
    EXPECT_EQ(DateLiteral(QDate(2026, 12, 2), conn()), "'2026-12-02'");
    // The answers follow the connection passed in: the same date is quoted with ' on the first one
    // and with # on a Desktop one.
    auto desktop = m_host->reopen(hostdb::Dialect::Desktop);
    ASSERT_TRUE(desktop);
    EXPECT_EQ(GetConType(desktop.get()), "ACCESS");
    EXPECT_EQ(DateLiteral(QDate(2026, 12, 2), desktop.get()), "#2026-12-02#");
    const QDateTime server = GetServerDate(conn());
    // The difference is taken without its sign, so the server clock may be up to five seconds
    // ahead or behind.
    EXPECT_LE(qAbs(server.secsTo(QDateTime::currentDateTime())), 5);
}

TEST_F(Statements, TableNameRandIsAFreeName)
{
    // The shape is the prefix TMP_ and exactly ten capital letters, 14 characters in all.
    const QRegularExpression shape(QStringLiteral("^TMP_[A-Z]{10}$"));
    QSet<QString> names;
    for (int i = 0; i < 20; ++i) {
        // No table is created in this loop, so a check against existing tables could not keep the
        // names apart; the letters themselves have to differ, which the set's size confirms.
        const QString name = TableNameRand(conn());
        EXPECT_TRUE(shape.match(name).hasMatch()) << name.toStdString();
        EXPECT_TRUE(Connection::isIdentifier(name));
        EXPECT_FALSE(TableExists(name, conn()));
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20);
    // the name is usable as it is
    const QString name = TableNameRand(conn());
    // The condition 1=2 is never true, so the columns are copied without rows. A table name cannot
    // be bound as a parameter, so it has to be valid as statement text.
    EXPECT_TRUE(RunSqlCommand("select * into " + name + " from f_rfyr where 1=2", conn()));
    EXPECT_TRUE(TableExists(name, conn()));
}

TEST(TextHelpers, StringListAndParts)
{
    struct Case {
        QString sep, text;
        int flag;
        QStringList parts;
    };
    // Flag 1 drops empty parts and flag 0 keeps them: "FUN2,FUN6," gives three parts with 0 and
    // two with 1. Empty text gives an empty list even with 0, where QString::split would return
    // one empty part.
    const QList<Case> cases = {
        { ",", "集体计件,张三", 0, { "集体计件", "张三" } },
        { ",", "FUN2,FUN6,", 0, { "FUN2", "FUN6", "" } },
        { ",", "FUN2,FUN6,", 1, { "FUN2", "FUN6" } },
        { ",", ",,a", 1, { "a" } },
        { ",", "", 0, {} },
        { ",", "无逗号", 0, { "无逗号" } },
        { ";", "a=b;c=d", 0, { "a=b", "c=d" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(GetStringList(c.sep, c.text, c.flag), c.parts);
    }
    // Positions count from 0, so 1 is the second part; positions past the end or below 0 give
    // empty text.
    EXPECT_EQ(getsub("集体计件,张三", ",", 1), "张三");
    EXPECT_EQ(getsub("集体计件,张三", ",", 2), "");
    EXPECT_EQ(getsub("集体计件,张三", ",", -1), "");
    // The replacement contains the text searched for, so replaced text must not be searched again.
    EXPECT_EQ(ReplaceStr("a'b'c", "'", "''"), "a''b''c");
    // An empty search text leaves the input as it is, where QString::replace would insert the
    // replacement around each character.
    EXPECT_EQ(ReplaceStr("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceStr("计件计件", "计件", "工资"), "工资工资");
}

TEST(TextHelpers, LastDayOfMonth)
{
    struct Case {
        QDate in, out;
    };
    // The dates cover February in a common and a leap year, a month of 30 days, and a date that is
    // already the last day and must stay put.
    for (const Case &c : { Case { { 2026, 2, 10 }, { 2026, 2, 28 } },
             Case { { 2024, 2, 1 }, { 2024, 2, 29 } }, Case { { 2026, 12, 31 }, { 2026, 12, 31 } },
             Case { { 2026, 4, 1 }, { 2026, 4, 30 } } }) {
        EXPECT_EQ(LastDayOfMonth(c.in), c.out) << c.in.toString().toStdString();
    }
    // An invalid date stays invalid and does not turn into some real day.
    EXPECT_FALSE(LastDayOfMonth(QDate()).isValid());
}

} // namespace
