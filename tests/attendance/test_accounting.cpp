// The accounting scripts in both dialects: the three script forms for one day, the run for a
// day and for the wage period's month with its sentinel, a wage period that is no YYYYMM, and
// the estimate with its previews.

#include "attendancefixture.h"

#include <attendance/accountingops.h>

using namespace attendancetest;
using namespace korvex::attendance;

namespace {

// Runs accounting scripts against a small seeded database and checks what they leave in cs_value,
// in the recorded messages and in the progress texts. The fixture seeds attendance and output
// rows, a wage period and a fresh progress recorder, and its builders supply scripts that a test
// may alter before use. Tests pass these to runScript for one day, to runAccounting for a day or
// month inside the wage period, or to estimate, which must leave cs_value untouched. Expected
// values follow from the seed, so changing a seeded row changes many assertions. The text helpers
// at the end are tested without a database.
class Accounting : public AttendanceDialects {
public:
    Accounting()
    {
        exec(conn(), QStringLiteral("delete from F_Attendance"));
        // Starts as null in each row, so a later null means no script gave that row a value, while
        // 0 means a result was written.
        exec(conn(), QStringLiteral("alter table F_Attendance add cs_value money"));
        exec(conn(), QStringLiteral("create table T_Output (riqi datetime, ry_no varchar(20), amount money)"));
        // Maps the table name to a module title; the estimate looks it up to caption its previews
        // with 产出记录.
        exec(conn(), QStringLiteral("insert into f_moduinfo (mod_name,mod_table,mod_parent,mod_show) "
                                    "values ('产出记录','T_Output','工资管理','是')"));
        // The day: R1, R2, R5 present; R3 absent (0); R4 not entered. R1 also the next day.
        const struct { const char *no; const char *dept; QVariant chuqin; } rows[] = {
            { "R1", "A", 8 }, { "R2", "A", 8 }, { "R3", "A", 0 }, { "R4", "B", QVariant() }, { "R5", "B", 4 },
        };
        // Bound parameters let the empty QVariant of R4 arrive as null. R3 with 0 and R4 with null
        // are thus two different ways of not being present, and both must be skipped.
        for (const auto &r : rows)
            exec(conn(), QStringLiteral("insert into F_Attendance (riqi,ry_no,dept_name,chuqin) values (:d,:n,:p,:c)"),
                hostdb::Params(QVariantMap { { "d", kDay }, { "n", QString::fromLatin1(r.no) },
                    { "p", QString::fromLatin1(r.dept) }, { "c", r.chuqin } }));
        exec(conn(), QStringLiteral("insert into F_Attendance (riqi,ry_no,dept_name,chuqin) values (:d,'R1','A',8)"),
            day(kOtherDay));
        // Output of the day: 100 in four lines (R1 60, R2 30, R3 10); 7 the next day.
        const struct { const char *no; int amount; } out[] = { { "R1", 50 }, { "R1", 10 }, { "R2", 30 }, { "R3", 10 } };
        // R1 has two lines, so count(*) gives 4 although three people have output. The average is
        // therefore 100 / 4 = 25, not 33.33.
        for (const auto &o : out)
            exec(conn(), QStringLiteral("insert into T_Output (riqi,ry_no,amount) values (:d,:n,:a)"),
                hostdb::Params(QVariantMap { { "d", kDay }, { "n", QString::fromLatin1(o.no) }, { "a", o.amount } }));
        // Makes a lost day condition visible: the total would become 107 and R1's own sum 67.
        exec(conn(), QStringLiteral("insert into T_Output (riqi,ry_no,amount) values (:d,'R1',7)"), day(kOtherDay));
        setPeriod(QStringLiteral("202612"));
        // Comes after the seeding so that assertions on the exact number of messages start from
        // zero.
        messages->clear();
        progress = std::make_shared<tessik::RecordingProgress>();
        tessik::setProgress(progress);
    }
    // Puts a fresh recorder in place, so that progress reported after this test does not land in
    // the one it was reading.
    ~Accounting() override { tessik::setProgress(std::make_shared<tessik::RecordingProgress>()); }

    // Replaces the rows of gz_stat, leaving one wage period in force. The text is stored
    // unchecked, which lets a test put in a malformed period.
    void setPeriod(const QString &ym)
    {
        exec(conn(), QStringLiteral("delete from gz_stat"));
        exec(conn(), QStringLiteral("insert into gz_stat (gz_ym,gz_state) values (:y,0)"),
            hostdb::Params(QVariantMap { { "y", ym } }));
    }
    // The text has three parts split at semicolons: the total, the divisor and the name of the
    // date column. The day's condition is built from the third part and appended to both queries.
    // The uneven spaces around T_Output are deliberate, as the table name must still be found. The
    // range narrows the rows that are written.
    static AccountingScript threePart(const QString &range = {})
    {
        AccountingScript s;
        s.index = 1;
        s.name = QStringLiteral("产值均摊");
        s.column = QStringLiteral("cs_value");
        s.text = QStringLiteral("select sum(amount) from  T_Output ;select count(*) from T_Output;riqi");
        s.range = range;
        return s;
    }
    // One query without semicolons, tied to the row being updated through ry_no. It has to end
    // with the date column's name, because the comparison with the day is appended there; the line
    // break inside must survive too.
    static AccountingScript subQuery()
    {
        AccountingScript s;
        s.index = 2;
        s.name = QStringLiteral("个人产值");
        s.column = QStringLiteral("cs_value");
        s.text = QStringLiteral("select sum(amount) from T_Output where T_Output.ry_no=F_Attendance.ry_no\r\n and T_Output.riqi");
        return s;
    }
    // Statements that are run as they stand, split at semicolons, with @ after a column name
    // replaced by the comparison with the day: riqi@ becomes riqi='2026-12-20'. No target column
    // is set, since the statements name their own.
    static AccountingScript independent(const QString &text)
    {
        AccountingScript s;
        s.index = 3;
        s.name = QStringLiteral("独立");
        s.independent = true;
        s.text = text;
        return s;
    }
    // Gives the day's rows as one string such as "R1=25 R3=<null>", so a single comparison covers
    // both the rows written and those left alone.
    QString values(const QDate &d = kDay) { return column(conn(), d, QStringLiteral("cs_value")); }

    std::shared_ptr<tessik::RecordingProgress> progress;
};

TEST_P(Accounting, ThreePartScriptSharesTheDaysTotalAmongPresentRows)
{
    EXPECT_EQ(runScript(conn(), threePart(), kDay), 0);
    EXPECT_EQ(values(), QStringLiteral("R1=25 R2=25 R3=<null> R4=<null> R5=25"));
    EXPECT_EQ(values(kOtherDay), QStringLiteral("R1=<null>"));
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
}

TEST_P(Accounting, RangeWithOrStaysInsideTheDayAndThePresentRows)
{
    // Unbracketed, the "or" would reach R1 of the other day.
    EXPECT_EQ(runScript(conn(), threePart(QStringLiteral("ry_no='R2' or ry_no='R1'")), kDay), 0);
    // R5 is present but outside the range and stays null. The share is still 25: the range limits
    // who receives it, not the total or the divisor.
    EXPECT_EQ(values(), QStringLiteral("R1=25 R2=25 R3=<null> R4=<null> R5=<null>"));
    EXPECT_EQ(values(kOtherDay), QStringLiteral("R1=<null>"));
}

TEST_P(Accounting, ThreePartScriptWithoutCountSetsZero)
{
    // With no lines the count is 0 and the sum is null. The present rows must get 0 instead of a
    // division error or a null, and the absent ones stay untouched.
    exec(conn(), QStringLiteral("delete from T_Output"));
    EXPECT_EQ(runScript(conn(), threePart(), kDay), 0);
    EXPECT_EQ(values(), QStringLiteral("R1=0 R2=0 R3=<null> R4=<null> R5=0"));
}

TEST_P(Accounting, FailingCountQueryIsReportedAndWritesNothing)
{
    AccountingScript s = threePart();
    // The total query is still valid, so this shows that a failure in the second query alone is
    // enough to stop the update.
    s.text = QStringLiteral("select sum(amount) from T_Output;select count(*) from NoSuchTable;riqi");
    EXPECT_EQ(runScript(conn(), s, kDay), 1);
    EXPECT_EQ(values(), QStringLiteral("R1=<null> R2=<null> R3=<null> R4=<null> R5=<null>"));
    ASSERT_EQ(messages->records.size(), 1);
    EXPECT_EQ(messages->records.first().title, QStringLiteral("脚本错误"));
    EXPECT_TRUE(messages->contains(QStringLiteral("select count(*) from NoSuchTable where riqi='2026-12-20'")));
}

TEST_P(Accounting, SubQueryScriptWritesEachPersonsOwnSum)
{
    EXPECT_EQ(runScript(conn(), subQuery(), kDay), 0);
    // R3 has output of 10 but is absent, so it is skipped. R5 is present without output, and a sum
    // over no rows is null, not 0.
    EXPECT_EQ(values(), QStringLiteral("R1=60 R2=30 R3=<null> R4=<null> R5=<null>"));
    EXPECT_EQ(values(kOtherDay), QStringLiteral("R1=<null>"));
}

TEST_P(Accounting, ColumnToUpdateMustBeAColumnName)
{
    AccountingScript s = threePart();
    // Put unchecked into an update, this text would assign a second column as well. The attendance
    // values checked below must come through unchanged.
    s.column = QStringLiteral("cs_value=1, chuqin");
    EXPECT_EQ(runScript(conn(), s, kDay), 1);
    EXPECT_EQ(column(conn(), kDay, QStringLiteral("chuqin")), QStringLiteral("R1=8 R2=8 R3=0 R4=<null> R5=4"));
    EXPECT_TRUE(messages->contains(QStringLiteral("更新内容")));
}

TEST_P(Accounting, IndependentProcedureRunsEachPartWithTheDayAndGoesOnAfterAFailure)
{
    // The failing statement stands first, so the effects of the other two prove that the run went
    // on. The second one reaches R4, which is not present: the limit to present rows does not
    // apply to this form.
    const AccountingScript s = independent(QStringLiteral(
        "update NoSuchTable set x=1 where riqi@;\r\nupdate F_Attendance set cs_value=3 where chuqin is null and riqi@;"
        "delete from T_Output where riqi@"));
    EXPECT_EQ(runScript(conn(), s, kDay), 1);
    EXPECT_EQ(values(), QStringLiteral("R1=<null> R2=<null> R3=<null> R4=3 R5=<null>"));
    // Five lines were seeded; the four of the day are deleted and the next day's line remains.
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from T_Output")), QStringLiteral("1"));
    ASSERT_EQ(messages->records.size(), 1);
    EXPECT_EQ(messages->records.first().title, QStringLiteral("脚本错误"));
    EXPECT_TRUE(messages->contains(QStringLiteral("update NoSuchTable set x=1 where riqi='2026-12-20'")));
}

TEST_P(Accounting, DayRunAccountsTheCalendarsDayInTheWagePeriod)
{
    // The calendar shows another month: its day number counts, inside the wage period.
    ASSERT_TRUE(runAccounting(conn(), { threePart(), subQuery() }, 0, QDate(2027, 3, 20)));
    // Both scripts write cs_value in list order, so the second one wins. R5 shows it: the first
    // gives 25, then the second overwrites that with null.
    EXPECT_EQ(values(), QStringLiteral("R1=60 R2=30 R3=<null> R4=<null> R5=<null>"));
    EXPECT_EQ(messages->texts(), QStringList { QStringLiteral("2026-12-20计算完成。") });
    ASSERT_GE(progress->records.size(), 3);
    EXPECT_EQ(progress->records.at(0).text, QStringLiteral("正在核算2026-12-20工资..."));
    EXPECT_EQ(progress->records.at(1).text, QStringLiteral("核算  1、产值均摊"));
    EXPECT_EQ(progress->records.at(2).text, QStringLiteral("核算  2、个人产值"));
}

TEST_P(Accounting, DayBeyondTheWagePeriodsMonthRunsNothing)
{
    setPeriod(QStringLiteral("202611"));
    // Moves the rows to the last day of November, so that a run which fell back from the 31st to
    // the 30th would be caught writing to them.
    exec(conn(), QStringLiteral("update F_Attendance set riqi=:d"), day(QDate(2026, 11, 30)));
    ASSERT_TRUE(runAccounting(conn(), { threePart() }, 0, QDate(2026, 12, 31)));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from F_Attendance where cs_value is not null")),
        QStringLiteral("0"));
    // The call still returns true; the closing text is the one progress record, and no day is
    // announced before it.
    ASSERT_EQ(progress->records.size(), 1);
    EXPECT_EQ(progress->records.first().text, QStringLiteral("核算完成"));
    EXPECT_TRUE(messages->records.isEmpty());
}

TEST_P(Accounting, MonthRunCoversEveryDayOfTheMonth)
{
    ASSERT_TRUE(runAccounting(conn(), { subQuery() }, 1, QDate(2026, 12, 1)));
    EXPECT_EQ(values(), QStringLiteral("R1=60 R2=30 R3=<null> R4=<null> R5=<null>"));
    EXPECT_EQ(values(kOtherDay), QStringLiteral("R1=7"));
    EXPECT_EQ(messages->texts(), (QStringList { QStringLiteral("按月核算"), QStringLiteral("本月计算完成！") }));
    // A month of 31 days ends with its last day as the final progress text and with the completion
    // message, unlike the shorter month in the next test.
    EXPECT_EQ(progress->records.last().text, QStringLiteral("正在核算2026-12-31工资..."));
}

TEST_P(Accounting, MonthRunOfFebruaryStopsAtTheSentinel)
{
    setPeriod(QStringLiteral("202602"));
    // Attendance and output both move to the 28th, the last real day, so the values prove that the
    // run reaches the month's end before it stops.
    exec(conn(), QStringLiteral("update F_Attendance set riqi=:d where riqi=:o"),
        hostdb::Params(QVariantMap { { "d", QDate(2026, 2, 28) }, { "o", kDay } }));
    exec(conn(), QStringLiteral("update T_Output set riqi=:d where riqi=:o"),
        hostdb::Params(QVariantMap { { "d", QDate(2026, 2, 28) }, { "o", kDay } }));
    ASSERT_TRUE(runAccounting(conn(), { subQuery() }, 1, QDate(2026, 12, 1)));
    EXPECT_EQ(values(QDate(2026, 2, 28)), QStringLiteral("R1=60 R2=30 R3=<null> R4=<null> R5=<null>"));
    // A short month closes with the progress text 核算完成 and does not show the message 本月计算完成！.
    EXPECT_EQ(messages->texts(), QStringList { QStringLiteral("按月核算") });
    ASSERT_GE(progress->records.size(), 2);
    EXPECT_EQ(progress->records.at(progress->records.size() - 2).text, QStringLiteral("正在核算2026-02-28工资..."));
    EXPECT_EQ(progress->records.last().text, QStringLiteral("核算完成"));
}

TEST_P(Accounting, MonthRunKeepsTheGoodStatementsOfADayAndReportsTheFailingOne)
{
    // Keeps the dates as yyyy-MM-dd text, the form that @ puts into the statement, so a plain text
    // comparison matches.
    exec(conn(), QStringLiteral("create table T_Days (dd varchar(10), n int)"));
    for (const QDate &d : { kDay, kOtherDay })
        exec(conn(), QStringLiteral("insert into T_Days (dd,n) values (:t,0)"),
            hostdb::Params(QVariantMap { { "t", d.toString(QStringLiteral("yyyy-MM-dd")) } }));
    const AccountingScript s = independent(
        QStringLiteral("update T_Days set n=n+1 where dd@;update NoSuchTable set x=1 where dd@;update T_Days set n=n+10 where dd@"));
    ASSERT_TRUE(runAccounting(conn(), { s }, 1, kDay));
    // Each of the two rows gains 1 before the failing statement and 10 after it: 2 x 11 = 22. A
    // day rolled back, cut short or run twice would give another sum.
    EXPECT_EQ(scalar(conn(), QStringLiteral("select sum(n) from T_Days")), QStringLiteral("22"));
    // One failure a day, shown after that day's work was kept.
    EXPECT_EQ(messages->texts().filter(QStringLiteral("NoSuchTable")).size(), 31);
    EXPECT_EQ(messages->texts().last(), QStringLiteral("本月计算完成！"));
    // The row without riqi stands for the run itself, and state_id 1 marks it as ended. Failed
    // statements do not keep a run open.
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from F_AttendanceRun where riqi is null and state_id=1")),
        QStringLiteral("1"));
}

TEST_P(Accounting, MonthRunCarriesOnARunThatDidNotEndAndLeavesOutItsDays)
{
    // A run of the period that stopped after the 1st to the 20th, as a kill leaves it.
    exec(conn(), QStringLiteral("create table F_AttendanceRun (gz_ym varchar(6),run_no int,riqi datetime,state_id int)"));
    exec(conn(), QStringLiteral("insert into F_AttendanceRun (gz_ym,run_no,state_id) values ('202612',1,1)"));
    // State 0 leaves run 2 open, so the next month run continues it under the same number. The
    // rows with a date, added below, are its finished days.
    exec(conn(), QStringLiteral("insert into F_AttendanceRun (gz_ym,run_no,state_id) values ('202612',2,0)"));
    for (int n = 1; n <= 20; ++n)
        exec(conn(), QStringLiteral("insert into F_AttendanceRun (gz_ym,run_no,riqi,state_id) values ('202612',2,:d,1)"),
            day(QDate(2026, 12, n)));
    const AccountingScript s = independent(QStringLiteral("update F_Attendance set cs_value=5 where riqi@"));
    ASSERT_TRUE(runAccounting(conn(), { s }, 1, kDay));
    // The 20th was done by the run before; the 21st is done now.
    EXPECT_EQ(values(), QStringLiteral("R1=<null> R2=<null> R3=<null> R4=<null> R5=<null>"));
    EXPECT_EQ(values(kOtherDay), QStringLiteral("R1=5"));
    EXPECT_TRUE(messages->contains(QStringLiteral("已核算的 20 天不再重复核算")));
    // The 20 days entered by hand plus the 11 from the 21st to the 31st, all under run 2.
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from F_AttendanceRun where run_no=2 and riqi is not null")),
        QStringLiteral("31"));
    // Ended: the next month run is a new one and does every day again.
    messages->clear();
    ASSERT_TRUE(runAccounting(conn(), { s }, 1, kDay));
    EXPECT_EQ(values(), QStringLiteral("R1=5 R2=5 R3=5 R4=5 R5=5"));
    EXPECT_FALSE(messages->contains(QStringLiteral("不再重复核算")));
    // Another wage period has its own runs.
    setPeriod(QStringLiteral("202611"));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from F_AttendanceRun where gz_ym='202611'")),
        QStringLiteral("0"));
}

TEST_P(Accounting, DayRunLeavesTheMonthRunsRecordAlone)
{
    // A day is run afresh each time it is asked for: no record of month runs is made.
    const AccountingScript s = independent(QStringLiteral("update F_Attendance set cs_value=2 where riqi@"));
    ASSERT_TRUE(runAccounting(conn(), { s }, 0, kDay));
    EXPECT_EQ(values(), QStringLiteral("R1=2 R2=2 R3=2 R4=2 R5=2"));
    // The fixture does not create this table; a month run does so when it is needed.
    EXPECT_FALSE(tessik::TableExists(QStringLiteral("F_AttendanceRun"), conn()));
}

TEST_P(Accounting, WagePeriodThatIsNoYearAndMonthRunsNothing)
{
    // Has no day condition, so even a single execution would fill cs_value in all rows and be
    // noticed.
    const AccountingScript write = independent(QStringLiteral("update F_Attendance set cs_value=1"));
    for (const char *ym : { "2026-1", "202613", "", "abcdef", "20261" }) {
        setPeriod(QString::fromLatin1(ym));
        // The check for exactly one message applies to each period separately.
        messages->clear();
        EXPECT_FALSE(runAccounting(conn(), { write }, 1, kDay)) << ym;
        EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from F_Attendance where cs_value is not null")),
            QStringLiteral("0"))
            << ym;
        ASSERT_EQ(messages->records.size(), 1) << ym;
        EXPECT_TRUE(messages->records.first().text.contains(QStringLiteral("YYYYMM"))) << ym;
    }
    setPeriod(QStringLiteral("202612"));
    messages->clear();
    // The wage period is valid again, so the refusal comes from -1, which stands for no choice
    // between day and month.
    EXPECT_FALSE(runAccounting(conn(), { write }, -1, kDay));
    EXPECT_EQ(messages->texts(), QStringList { QStringLiteral("请选择核算周期！") });
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from F_Attendance where cs_value is not null")),
        QStringLiteral("0"));
}

TEST_P(Accounting, EstimateOfAThreePartScriptShowsTotalsAndFindsItsSources)
{
    const Estimate e = estimate(conn(), threePart(), kDay);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.message, QStringLiteral("日期：2026-12-20\r合计：100\r人数：4\r平均：25"));
    // The table after "from" is trimmed: its module name is found.
    EXPECT_EQ(e.totalSql, QStringLiteral("select * from T_Output where riqi='2026-12-20'"));
    // The caption carries the module title looked up by table name, so it depends on the trimmed
    // name matching T_Output exactly.
    EXPECT_EQ(e.totalCaption, QStringLiteral("合计值来源：产出记录"));
    EXPECT_EQ(e.countCaption, QStringLiteral("人数统计来源：产出记录"));
    // The preview must also work as a derived table. It lists the four lines behind the total, not
    // the sum itself.
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from (") + e.totalSql + QStringLiteral(") x")),
        QStringLiteral("4"));
    EXPECT_EQ(messages->records.size(), 1);
    EXPECT_EQ(messages->records.first().title, QStringLiteral("测算"));
    EXPECT_EQ(values(), QStringLiteral("R1=<null> R2=<null> R3=<null> R4=<null> R5=<null>"));
}

TEST_P(Accounting, EstimateOfASubQueryScriptIsEvaluatedPerPresentPerson)
{
    const Estimate e = estimate(conn(), subQuery(), kDay);
    ASSERT_TRUE(e.ok) << messages->texts().join(u'|').toStdString();
    // R1, R2 and R5 are counted because they are present. R5 has no output and adds nothing: 60 +
    // 30 = 90. The 10 of the absent R3 is left out.
    EXPECT_EQ(e.persons, 3);
    EXPECT_DOUBLE_EQ(e.sum, 90);
    EXPECT_EQ(e.message, QStringLiteral("2026-12-20  人数：3  合计：90"));
    // This preview takes the day as a bound parameter, whereas totalSql above carries the date in
    // its text.
    const hostdb::QueryResult r = conn()->query(e.rangeSql, day(kDay));
    ASSERT_TRUE(r.ok()) << r.result.describe().toStdString();
    QStringList perPerson;
    const int no = r.columns.indexOf(QStringLiteral("ry_no"));
    const int v = r.columns.indexOf(QStringLiteral("测算值"));
    ASSERT_GE(no, 0);
    ASSERT_GE(v, 0);
    for (const QVariantList &row : r.rows)
        perPerson << row.value(no).toString() + u'=' + (row.value(v).isNull() ? QStringLiteral("<null>") : row.value(v).toString());
    EXPECT_EQ(perPerson.join(u' '), QStringLiteral("R1=60 R2=30 R5=<null>"));
    EXPECT_EQ(values(), QStringLiteral("R1=<null> R2=<null> R3=<null> R4=<null> R5=<null>"));
}

TEST_P(Accounting, EstimateOfAnIndependentProcedureOnlySaysSo)
{
    // The statement would write to every row if it were run, so the nulls below show that the
    // estimate refuses without executing it.
    const Estimate e = estimate(conn(), independent(QStringLiteral("update F_Attendance set cs_value=1")), kDay);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(messages->texts(), QStringList { QStringLiteral("此过程不适合估算") });
    EXPECT_EQ(values(), QStringLiteral("R1=<null> R2=<null> R3=<null> R4=<null> R5=<null>"));
}

TEST(AccountingTexts, GeneratedConditionQuotesEachValue)
{
    EXPECT_EQ(generatedCondition(QStringLiteral("dept_name"), { QStringLiteral("A") }), QStringLiteral("dept_name = 'A'"));
    // A quote inside a value is doubled, so O'B becomes 'O''B'. One value gives an equals sign,
    // several give an in list.
    EXPECT_EQ(generatedCondition(QStringLiteral("dept_name"), { QStringLiteral("A"), QStringLiteral("O'B") }),
        QStringLiteral("dept_name in ('A','O''B')"));
    EXPECT_EQ(generatedCondition(QStringLiteral("dept_name"), {}), QString());
    // The way back from a condition to its values: a doubled quote is read as one character of the
    // value, not as its end.
    EXPECT_EQ(quotedValues(QStringLiteral("dept_name in ('A','O''B','C')")),
        (QStringList { QStringLiteral("A"), QStringLiteral("O'B"), QStringLiteral("C") }));
    EXPECT_EQ(sourceTable(QStringLiteral("select sum(x) FROM   T_Output  ")), QStringLiteral("T_Output"));
}

// Runs each TEST_P once per dialect against the same expected strings, so both must give the same
// values and texts. AccountingTexts is a plain TEST and runs once.
INSTANTIATE_TEST_SUITE_P(Dialects, Accounting,
    ::testing::Values(hostdb::Dialect::Server, hostdb::Dialect::Desktop), dialectName);

} // namespace
