// What an accounting script looks its source rows up by, read from the script's text in each
// form it is written, and which of those lookups no index of the source table serves.

#include "attendancefixture.h"

#include <attendance/scriptindex.h>

using namespace attendancetest;
using namespace korvex::attendance;

namespace {

class ScriptIndex : public AttendanceDialects {
public:
    ScriptIndex()
    {
        exec(conn(), QStringLiteral("create table T_Output (riqi datetime, RY_NO varchar(20), amount money)"));
        exec(conn(), QStringLiteral("create table T_Persons (ry_no varchar(20), dept nvarchar(20), riqi datetime)"));
    }
    static AccountingScript script(const QString &text, bool independent = false)
    {
        AccountingScript s;
        s.column = QStringLiteral("cs_value");
        s.text = text;
        s.independent = independent;
        return s;
    }
    // "table:day+person" per lookup.
    QStringList lookups(const QString &text, bool independent = false)
    {
        QStringList out;
        for (const SourceLookup &l : sourceLookups(conn(), script(text, independent)))
            out << l.table + u':' + l.columns().join(u'+');
        return out;
    }
};

TEST_P(ScriptIndex, LookupsReadFromEveryFormOfScript)
{
    const struct {
        const char *text;
        QStringList lookups;
    } cases[] = {
        // Three-part: each query by the day of part 3.
        { "select sum(amount) from  T_Output ;select count(*) from T_Output;riqi", { "T_Output:riqi" } },
        { "select sum(o.amount) from T_Output o;select count(*) from T_Persons p;dept='A' and riqi",
            { "T_Output:riqi", "T_Persons:riqi" } },
        { "select sum(o.amount) from T_Output as o;select count(*) from T_Output o;o.riqi", { "T_Output:riqi" } },
        // Sub-query: by the person compared with the attendance row's, and the day it ends with;
        // the table's own spelling of its columns.
        { "select sum(amount) from T_Output where T_Output.ry_no=F_Attendance.ry_no\r\n and T_Output.riqi",
            { "T_Output:riqi+RY_NO" } },
        { "select sum(o.amount) from T_Output as o where F_Attendance.ry_no = o.ry_no and o.riqi;",
            { "T_Output:riqi+RY_NO" } },
        { "select sum([amount]) from [T_Output] where [T_Output].[ry_no]=[F_Attendance].[ry_no] and [T_Output].[riqi]",
            { "T_Output:riqi+RY_NO" } },
        { "select sum(o.amount) from T_Output o inner join T_Persons p on p.ry_no=o.ry_no and p.dept='A' "
          "where o.ry_no=F_Attendance.ry_no and o.riqi",
            { "T_Output:riqi+RY_NO" } },
        // The person of another table than the day's: by the day only.
        { "select sum(o.amount) from T_Output o, T_Persons p where p.ry_no=F_Attendance.ry_no and o.riqi",
            { "T_Output:riqi" } },
        // What cannot be told from the text is left out.
        { "select sum(x.amount) from (select * from T_Output) x where x.ry_no=F_Attendance.ry_no and x.riqi", {} },
        { "select sum(amount) from host.dbo.T_Output where ry_no=F_Attendance.ry_no and riqi", {} },
        { "select sum(amount) from T_Output where ry_no=F_Attendance.ry_no and no_such_day", {} },
        { "select sum(amount) from T_Missing where ry_no=F_Attendance.ry_no and riqi", {} },
        { "select sum(o.amount) from T_Output o, T_Persons p where o.ry_no=F_Attendance.ry_no and riqi", {} },
    };
    for (const auto &c : cases)
        EXPECT_EQ(lookups(QString::fromUtf8(c.text)), c.lookups) << c.text;
    EXPECT_TRUE(lookups(QStringLiteral("update T_Output set amount=0 where riqi@"), true).isEmpty());
}

TEST_P(ScriptIndex, MissingIndexesAreThoseNoIndexBeginsWith)
{
    const AccountingScript byPerson = script(
        QStringLiteral("select sum(amount) from T_Output where T_Output.ry_no=F_Attendance.ry_no and T_Output.riqi"));
    const AccountingScript byDay = script(QStringLiteral("select sum(amount) from T_Output;select count(*) from T_Output;riqi"));
    QList<MissingIndex> missing = missingIndexes(conn(), byPerson);
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(missing.first().warning(),
        QStringLiteral("来源表 T_Output 按人员和日期（RY_NO、riqi）查找，没有索引，整月核算会很慢。"));
    EXPECT_EQ(missing.first().statement,
        QStringLiteral("create index [IX_T_Output_riqi_RY_NO] on [T_Output] ([riqi], [RY_NO])"));
    ASSERT_EQ(missingIndexes(conn(), byDay).size(), 1);
    EXPECT_EQ(missingIndexes(conn(), byDay).first().warning(),
        QStringLiteral("来源表 T_Output 按日期（riqi）查找，没有索引，整月核算会很慢。"));
    // An index on the day alone serves the day's lookups, not each person's of the day.
    exec(conn(), QStringLiteral("create index ix_day on T_Output (riqi)"));
    EXPECT_TRUE(missingIndexes(conn(), byDay).isEmpty());
    EXPECT_EQ(missingIndexes(conn(), byPerson).size(), 1);
    // Person and day in either order serve the person's lookup.
    exec(conn(), QStringLiteral("create index ix_person on T_Output (ry_no, riqi)"));
    EXPECT_TRUE(missingIndexes(conn(), byPerson).isEmpty());
    // The sheet's own table has its day index.
    EXPECT_TRUE(missingIndexes(conn(), script(QStringLiteral(
        "select sum(chuqin) from F_Attendance a where a.ry_no=F_Attendance.ry_no and a.riqi"))).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Dialects, ScriptIndex, ::testing::Values(hostdb::Dialect::Server, hostdb::Dialect::Desktop),
    dialectName);

} // namespace
