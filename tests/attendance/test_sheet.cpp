// The sheet's statements in both dialects: environment, generation, fills, clears, display
// modes and the synchronisation with its mapping.

#include "attendancefixture.h"

#include <schema/tableindex.h>

#include <QSqlQuery>

using namespace attendancetest;
using namespace korvex::attendance;

// Each test starts on a database whose environment the fixture has already prepared, so a test
// that drops the table calls prepareEnvironment itself. Most then generate a day's rows from the
// personnel snapshot, set a few values by direct SQL, call one operation for kDay and read the
// table back. Rows of kOtherDay and of R0013, who is inactive and not in the snapshot, show how
// far an operation reaches. Expected counts mostly come from the database itself, so they follow
// the fixture's staff.
TEST_P(AttendanceDialects, EnvironmentMakesTableDictionaryAndModuleOnce)
{
    for (const char *c : { "At_ID", "riqi", "ry_no", "ry_name", "dept_name", "chuqin", "dept_bjzu",
             "ry_xishu", "jiaban" })
        EXPECT_TRUE(tessik::GetFieldExistCon(kTable, QString::fromLatin1(c), conn())) << c;
    const QString dict = QStringLiteral("select count(*) from f_system where table_name='F_Attendance'");
    EXPECT_EQ(scalar(conn(), dict), QStringLiteral("9"));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from f_moduinfo where mod_table='F_Attendance'")),
        QStringLiteral("1"));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select field_caption from f_system where "
                                            "table_name='F_Attendance' and field_name='jiaban'")),
        QStringLiteral("加班"));
    // A second run on a complete environment must find its dictionary rows and its module entry
    // and leave them at 9 and 1; inserting without looking first would double them.
    prepareEnvironment(conn());
    EXPECT_EQ(scalar(conn(), dict), QStringLiteral("9"));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from f_moduinfo where mod_table='F_Attendance'")),
        QStringLiteral("1"));
    // Neither run had anything to report. The rename of an old column, by contrast, does leave a
    // message.
    EXPECT_TRUE(messages->records.isEmpty());
}

// The day's rows are found through the day index, made with the table and added once to a
// table made before it: a day's generation does not read the table's whole history.
TEST_P(AttendanceDialects, EnvironmentIndexesTheDaysRowsOnce)
{
    // One list of column names per index, in index order. A failed reading also comes back as an
    // empty list, so the expectation inside is what tells it from a table without indexes.
    const auto dayIndexes = [this] {
        const auto list = korvex::tableindex::indexes(conn(), kTable);
        EXPECT_TRUE(list.has_value());
        return list.value_or(QList<QStringList>());
    };
    // The whole list is compared, so a second index, or the same one with ry_no before riqi, fails
    // here too.
    EXPECT_EQ(dayIndexes(), (QList<QStringList> { { "riqi", "ry_no" } }));
    exec(conn(), QStringLiteral("drop table F_Attendance"));
    // A table from before the index: it has its rows' basic columns and no index at all. The first
    // of the two runs below has to add the index, the second has to notice it.
    exec(conn(), QStringLiteral("create table F_Attendance (At_ID int, riqi datetime, ry_no varchar(20), "
                                "ry_name varchar(20), dept_name varchar(20), chuqin money)"));
    EXPECT_TRUE(dayIndexes().isEmpty());
    prepareEnvironment(conn());
    prepareEnvironment(conn());
    EXPECT_EQ(dayIndexes(), (QList<QStringList> { { "riqi", "ry_no" } }));
    // The generation's test of who is there already reads the day through the index.
    QString generation = conn()->translate(QStringLiteral("select ry_no from F_Attendance where riqi=:d")).value(0);
    // The plan is asked for on the bare connection, past the dialect layer, because "explain query
    // plan" is SQLite's own statement. That is also why the generation's text is translated first.
    QSqlQuery plan(conn()->database());
    // A date literal stands in for :d because this exec takes plain text and binds nothing. The
    // planner's choice rests on riqi being compared for equality, not on which day it is.
    ASSERT_TRUE(plan.exec(QStringLiteral("explain query plan ") + generation.replace(QStringLiteral(":d"), QStringLiteral("'2026-12-20'"))));
    ASSERT_TRUE(plan.next());
    // Column 3 of SQLite's plan rows is the readable detail, which names the index used. A full
    // scan would not name it.
    EXPECT_TRUE(plan.value(3).toString().contains(QStringLiteral("IX_F_Attendance_riqi_ry_no")))
        << plan.value(3).toString().toStdString();
    // Generation must also work on the table that was made by hand above and completed by
    // prepareEnvironment.
    ASSERT_TRUE(generate(kDay));
    EXPECT_GT(rows(kDay), 10);
}

// The day column once stood under at_riqi in both the table and the dictionary. Both must be
// renamed in place: a new riqi column beside the old one would leave the existing rows without
// their day.
TEST_P(AttendanceDialects, OldDayColumnIsRenamed)
{
    exec(conn(), QStringLiteral("drop table F_Attendance"));
    exec(conn(), QStringLiteral("create table F_Attendance (At_ID int, at_riqi datetime, ry_no varchar(20), "
                                "ry_name varchar(20), dept_name varchar(20), chuqin money)"));
    exec(conn(), QStringLiteral("insert into F_Attendance (At_ID,at_riqi,ry_no,chuqin) values (1,:d,'R0001',8)"), day(kDay));
    // The dictionary is set back along with the table, so that the two agree on the old name
    // before the environment is prepared.
    exec(conn(), QStringLiteral("update f_system set field_name='at_riqi' where table_name='F_Attendance' and field_name='riqi'"));
    prepareEnvironment(conn());
    EXPECT_TRUE(tessik::GetFieldExistCon(kTable, QStringLiteral("riqi"), conn()));
    EXPECT_FALSE(tessik::GetFieldExistCon(kTable, QStringLiteral("at_riqi"), conn()));
    EXPECT_EQ(rows(kDay), 1);
    // Exactly one entry: the old one was renamed and no second riqi was registered next to it.
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from f_system where table_name='F_Attendance' and field_name='riqi'")),
        QStringLiteral("1"));
    EXPECT_TRUE(messages->contains(QStringLiteral("配置运行环境.....")));
}

TEST_P(AttendanceDialects, GeneratingTwiceAddsNothingAndClearedPersonsComeBack)
{
    ASSERT_TRUE(generate(kDay));
    const int active = scalar(conn(), QStringLiteral("select count(*) from ") + snapshot()).toInt();
    // Guards the comparisons below: with an empty snapshot they would all hold as 0 equals 0.
    ASSERT_GT(active, 10);
    EXPECT_EQ(rows(kDay), active);
    // R0013 is inactive: no row.
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from F_Attendance where ry_no='R0013'")), QStringLiteral("0"));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select dept_name from F_Attendance where ry_no='R0003'")),
        QStringLiteral("缝制车间"));
    // Persons who already have a row for the day are left out, so the count stays the same instead
    // of doubling.
    ASSERT_TRUE(generate(kDay));
    EXPECT_EQ(rows(kDay), active);
    ASSERT_TRUE(clearPersons(conn(), snapshot(), kDay));
    EXPECT_EQ(rows(kDay), 0);
    // Clearing removes the rows themselves and leaves no trace that would keep a person out, so
    // the same call brings everyone back.
    ASSERT_TRUE(generate(kDay));
    EXPECT_EQ(rows(kDay), active);
    EXPECT_EQ(rows(kOtherDay), 0);
}

TEST_P(AttendanceDialects, ConditionLimitsGeneration)
{
    // The condition is SQL text that narrows the snapshot's persons. The count checks that nobody
    // of the department is missing, the last query that nobody of another one came in.
    ASSERT_TRUE(generate(kDay, {}, QStringLiteral("(dept_name='质检部')")));
    EXPECT_EQ(rows(kDay),
        scalar(conn(), QStringLiteral("select count(*) from ") + snapshot() + QStringLiteral(" where dept_name='质检部'")).toInt());
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from F_Attendance where dept_name<>'质检部'")), QStringLiteral("0"));
}

// Three workers, one rule each: R0001 has a record on the day and no count, so gets 8; R0002 has a
// record on the other day only, so stays null; R0003 has a record but already counts 6, which must
// not be overwritten.
TEST_P(AttendanceDialects, PieceWorkFillsOnlyEmptyRowsOfWorkersWithRecords)
{
    ASSERT_TRUE(generate(kDay));
    exec(conn(), QStringLiteral("insert into f_jijm (riqi,ry_no) values (:d,'R0001')"), day(kDay));
    exec(conn(), QStringLiteral("insert into f_jijm (riqi,ry_no) values (:d,'R0003')"), day(kDay));
    exec(conn(), QStringLiteral("insert into f_jijm (riqi,ry_no) values (:d,'R0002')"), day(kOtherDay));
    exec(conn(), QStringLiteral("update F_Attendance set chuqin=6 where ry_no='R0003'"));
    ASSERT_TRUE(fillFromPieceWork(conn(), kDay, 8));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select chuqin from F_Attendance where ry_no='R0001'")).toDouble(), 8.0);
    // The fixture's scalar gives "<null>" for a database null, so an untouched row is told from
    // one that was set to 0.
    EXPECT_EQ(scalar(conn(), QStringLiteral("select chuqin from F_Attendance where ry_no='R0002'")), QStringLiteral("<null>"));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select chuqin from F_Attendance where ry_no='R0003'")).toDouble(), 6.0);
}

TEST_P(AttendanceDialects, FillAndClearsTouchOnlyVisiblePersonsOfTheDay)
{
    ASSERT_TRUE(generate(kDay));
    ASSERT_TRUE(generate(kOtherDay));
    // The inactive person's row, made by hand, and a preset value.
    exec(conn(), QStringLiteral("insert into F_Attendance (riqi,ry_no) values (:d,'R0013')"), day(kDay));
    // The preset 4 is on kDay only; the row of the same person on the other day stays null for the
    // count further down.
    exec(conn(), QStringLiteral("update F_Attendance set chuqin=4 where ry_no='R0002' and riqi=:d"), day(kDay));
    ASSERT_TRUE(fillFull(conn(), snapshot(), kDay, 8));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select chuqin from F_Attendance where ry_no='R0001' and riqi=:d"), day(kDay)).toDouble(), 8.0);
    EXPECT_EQ(scalar(conn(), QStringLiteral("select chuqin from F_Attendance where ry_no='R0002' and riqi=:d"), day(kDay)).toDouble(), 4.0);
    // The hand-made row is of the day and empty, but its person is not in the snapshot. A fill by
    // day alone would have set it to 8.
    EXPECT_EQ(scalar(conn(), QStringLiteral("select chuqin from F_Attendance where ry_no='R0013'")), QStringLiteral("<null>"));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from F_Attendance where chuqin is not null and riqi=:d"), day(kOtherDay)), QStringLiteral("0"));

    // With a value in R0013's row, a correct clear leaves exactly one count on the day, this 5.
    // The 8s and the preset 4 are emptied.
    exec(conn(), QStringLiteral("update F_Attendance set chuqin=5 where ry_no='R0013'"));
    ASSERT_TRUE(clearAttendance(conn(), snapshot(), kDay));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from F_Attendance where chuqin is not null and riqi=:d"), day(kDay)), QStringLiteral("1"));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select chuqin from F_Attendance where ry_no='R0013'")).toDouble(), 5.0);
    // Taken before the persons are cleared, so that the other day is compared with its own earlier
    // state.
    const int other = rows(kOtherDay);
    ASSERT_TRUE(clearPersons(conn(), snapshot(), kDay));
    EXPECT_EQ(rows(kDay), 1); // R0013 only
    EXPECT_EQ(rows(kOtherDay), other);
}

// Four rows against a default of 8: R0001 has 7.5, R0002 has 9, R0003 is null and R0004 has 8.
// Mode 2 must show the first three, mode 1 only R0004, mode 0 all of them. The null row needs its
// own test in the statement, since in SQL null<>8 is not true and would drop R0003.
TEST_P(AttendanceDialects, AbnormalModeShowsAllButTheDefaultCount)
{
    ASSERT_TRUE(generate(kDay, {}, QStringLiteral("ry_no in ('R0001','R0002','R0003','R0004')")));
    exec(conn(), QStringLiteral("update F_Attendance set chuqin=7.5 where ry_no='R0001'"));
    exec(conn(), QStringLiteral("update F_Attendance set chuqin=9 where ry_no='R0002'"));
    exec(conn(), QStringLiteral("update F_Attendance set chuqin=8 where ry_no='R0004'"));
    auto shown = [&](int mode) {
        // The order is appended to the text, so displaySql has to end where an "order by" can
        // follow.
        const hostdb::QueryResult r = conn()->query(displaySql(mode, snapshot()) + QStringLiteral(" order by ry_no"),
            hostdb::Params(QVariantMap { { "d", kDay }, { "n", 8.0 } }));
        EXPECT_TRUE(r.ok()) << r.result.describe().toStdString();
        QStringList list;
        const int f = r.columns.indexOf(QStringLiteral("ry_no"));
        for (const QVariantList &row : r.rows)
            list << row.value(f).toString();
        return list.join(u' ');
    };
    EXPECT_EQ(shown(2), QStringLiteral("R0001 R0002 R0003"));
    EXPECT_EQ(shown(1), QStringLiteral("R0004"));
    EXPECT_EQ(shown(0), QStringLiteral("R0001 R0002 R0003 R0004"));
}

// An empty mapping stands for the fixed set of columns. R0013's row follows as well, although he
// is not in the snapshot: the values come from the personnel table, and the day alone decides
// which rows are written.
TEST_P(AttendanceDialects, FixedSynchronisationFollowsPersonnelOnTheDayOnly)
{
    ASSERT_TRUE(generate(kDay));
    ASSERT_TRUE(generate(kOtherDay));
    exec(conn(), QStringLiteral("insert into F_Attendance (riqi,ry_no) values (:d,'R0013')"), day(kDay));
    exec(conn(), QStringLiteral("update f_rfyr set dept_name='质检部', ry_name='新名', dept_bjzu='质检组' where ry_no in ('R0001','R0013')"));
    QString error, failed;
    // The result and the failed text are separate: a true result can still come with a statement
    // that failed, so both are checked.
    ASSERT_TRUE(synchronise(conn(), kDay, QString(), &error, &failed)) << error.toStdString();
    EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    EXPECT_EQ(scalar(conn(), QStringLiteral("select dept_name from F_Attendance where ry_no='R0001' and riqi=:d"), day(kDay)), QStringLiteral("质检部"));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select ry_name from F_Attendance where ry_no='R0001' and riqi=:d"), day(kDay)), QStringLiteral("新名"));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select dept_bjzu from F_Attendance where ry_no='R0013' and riqi=:d"), day(kDay)), QStringLiteral("质检组"));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select dept_name from F_Attendance where ry_no='R0001' and riqi=:d"), day(kOtherDay)), QStringLiteral("裁剪车间"));
}

// A mapping is two comma lists parted by a semicolon, paired by position. A column it does not
// name is neither generated nor synchronised, which dept_name shows by staying null throughout.
TEST_P(AttendanceDialects, MappingDecidesGeneratedAndSynchronisedColumns)
{
    exec(conn(), QStringLiteral("update f_rfyr set ry_xishu=1.2"));
    // The snapshot is made again after the change so that it carries the 1.2 that generation is to
    // copy.
    makeSnapshot();
    const QString mapping = QStringLiteral("ry_no,ry_name,ry_xishu;ry_no,ry_name,ry_xishu");
    ASSERT_TRUE(generate(kDay, mapping));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select ry_xishu from F_Attendance where ry_no='R0001'")).toDouble(), 1.2);
    EXPECT_EQ(scalar(conn(), QStringLiteral("select dept_name from F_Attendance where ry_no='R0001'")), QStringLiteral("<null>"));
    // Three personnel columns change and the mapping names two of them, so the new department must
    // not arrive.
    exec(conn(), QStringLiteral("update f_rfyr set ry_xishu=1.5, ry_name='改名', dept_name='质检部' where ry_no='R0001'"));
    QString error, failed;
    ASSERT_TRUE(synchronise(conn(), kDay, mapping, &error, &failed)) << error.toStdString();
    EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    EXPECT_EQ(scalar(conn(), QStringLiteral("select ry_xishu from F_Attendance where ry_no='R0001'")).toDouble(), 1.5);
    EXPECT_EQ(scalar(conn(), QStringLiteral("select ry_name from F_Attendance where ry_no='R0001'")), QStringLiteral("改名"));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select dept_name from F_Attendance where ry_no='R0001'")), QStringLiteral("<null>"));
}

TEST_P(AttendanceDialects, OnlyTheKeyPairLeavesAFailingStatementThatIsShown)
{
    ASSERT_TRUE(generate(kDay));
    QString error, failed;
    // Without the key pair nothing is left to set, so the update cannot run. The mapping itself is
    // well formed, so synchronise still returns true and hands the statement back.
    ASSERT_TRUE(synchronise(conn(), kDay, QStringLiteral("ry_no;ry_no"), &error, &failed));
    EXPECT_TRUE(failed.startsWith(QStringLiteral("update F_Attendance"))) << failed.toStdString();
    // The text is meant to be read by a person, so the day's value stands in it instead of the
    // placeholder.
    EXPECT_FALSE(failed.contains(QStringLiteral(":d")));
}

// Mappings that cannot become a statement: no statement runs, nothing changes.
TEST_P(AttendanceDialects, BadMappingsStopBeforeAnyStatement)
{
    ASSERT_TRUE(generate(kDay, {}, QStringLiteral("ry_no='R0001'")));
    // Personnel now differs from the sheet's row. Were one of the mappings to reach a statement,
    // dept_name could change, and the comparison with the earlier column would show it.
    exec(conn(), QStringLiteral("update f_rfyr set dept_name='质检部'"));
    const QString before = column(conn(), kDay, QStringLiteral("dept_name"));
    const QStringList bad = {
        QStringLiteral("ry_no,ry_name"),                                  // no second part
        QStringLiteral("ry_no,ry_name;"),                                 // empty second part
        QStringLiteral("ry_name,dept_name;ry_name,dept_name"),            // no ry_no
        QStringLiteral("ry_no,ry_name,dept_name;ry_no,ry_name"),          // second shorter
        QStringLiteral("ry_no, ry_name;ry_no,ry_name"),                   // space in a name
        QStringLiteral("ry_no,dept_name=f_rfyr.ry_memo;ry_no,dept_name"), // no column name
        QStringLiteral("ry_no,ry_name;ry_no,ry_name from f_rfyr --"),
        QStringLiteral("ry_no;ry_no;ry_no"),
    };
    for (const QString &m : bad) {
        QString error, failed;
        EXPECT_FALSE(synchronise(conn(), kDay, m, &error, &failed)) << m.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("同步内容设置有误"))) << m.toStdString();
        // The same check guards generation. It is aimed at the other day, which has no rows, so a
        // single inserted row would be noticed.
        EXPECT_FALSE(generate(kOtherDay, m)) << m.toStdString();
    }
    EXPECT_EQ(column(conn(), kDay, QStringLiteral("dept_name")), before);
    EXPECT_EQ(rows(kOtherDay), 0);
}

// The rule is narrower than a number conversion: blanks around the number are accepted, while a
// full-width digit, a unit, an exponent and a sign are refused. An empty text is no count either,
// rather than 0.
TEST(AttendanceCount, OnlyPlainDecimalsAreCounts)
{
    struct Case { const char16_t *text; bool ok; double value; };
    const Case cases[] = { { u"8", true, 8 }, { u" 7.5 ", true, 7.5 }, { u"", false, 0 },
        { u"８", false, 0 }, { u"8h", false, 0 }, { u"1e3", false, 0 }, { u"-1", false, 0 } };
    for (const Case &c : cases) {
        // Preset to a value no accepted text can give, so a success that forgot to write its
        // result fails the comparison.
        double v = -1;
        EXPECT_EQ(countValue(QString::fromUtf16(c.text), &v), c.ok) << QString::fromUtf16(c.text).toStdString();
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
}

// Runs each TEST_P of this suite once per dialect. The count test is a plain TEST, as it needs no
// database.
INSTANTIATE_TEST_SUITE_P(BothDialects, AttendanceDialects,
    ::testing::Values(hostdb::Dialect::Server, hostdb::Dialect::Desktop), dialectName);
