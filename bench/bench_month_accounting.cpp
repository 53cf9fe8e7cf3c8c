// The month's accounting run (整月) at a factory's size: 31 days × 10 scripts (five three-part
// scripts, five sub-query scripts reading each present person's amount of the day) over 1,000
// and 250 persons, on data with the indexes a month needs: the module's day index of
// F_Attendance and the source table's index on (riqi, ry_no), as the estimate asks for it.
// Prints
//   "accounting_month_1000 ratio V", V = the run / the engine replaying the run's own
//     statements (the same texts as the engine reads them, the day check and the record of
//     the days, one transaction per day with a savepoint per statement, as the run commits);
//   "accounting_month_growth_1000_vs_250 ratio V", V = (time per person at 1,000) / (time per
//     person at 250): 1 when the run grows linearly with the persons, 4 when with their square.
// Each time is the fastest of three runs on a database made anew.

#include "benchratio.h"

#include <attendance/accountingops.h>
#include <attendance/attendanceops.h>

#include <host/db/connection.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QTemporaryDir>

#include "benchdata.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

using korvex::attendance::AccountingScript;

double g_run1000 = 0;
double g_run250 = 0;
double g_engine1000 = 0;
bool g_failed = false;

QList<AccountingScript> scripts()
{
    QList<AccountingScript> list;
    for (int i = 0; i < 10; ++i) {
        AccountingScript s;
        s.index = i + 1;
        s.name = QStringLiteral("脚本%1").arg(i + 1);
        s.column = QStringLiteral("cs_%1").arg(i);
        s.text = i % 2 == 0
            ? QStringLiteral("select sum(amount) from T_Output;select count(*) from T_Output;riqi")
            : QStringLiteral("select sum(amount) from T_Output where T_Output.ry_no=F_Attendance.ry_no and T_Output.riqi");
        list << s;
    }
    return list;
}

std::unique_ptr<hostdb::Connection> makeDatabase(const QString &folder, int persons)
{
    auto conn = benchdata::makeDatabase(folder, persons);
    if (!conn)
        return nullptr;
    tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
    tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
    korvex::attendance::prepareEnvironment(conn.get()); // with the day index
    for (int i = 0; i < 10; ++i)
        conn->exec(QStringLiteral("alter table F_Attendance add cs_%1 money").arg(i));
    conn->exec(QStringLiteral("create table T_Output (riqi datetime, ry_no varchar(20), amount money)"));
    conn->exec(QStringLiteral("create index IX_T_Output_riqi_ry_no on T_Output (riqi, ry_no)"));
    conn->exec(QStringLiteral("delete from gz_stat"));
    conn->exec(QStringLiteral("insert into gz_stat (gz_ym,gz_state) values ('202612',0)"));
    conn->database().transaction();
    for (int d = 1; d <= 31; ++d) {
        const hostdb::Params p(QVariantMap { { QStringLiteral("d"), QDate(2026, 12, d) } });
        conn->exec(QStringLiteral("insert into F_Attendance (riqi,ry_no,ry_name,chuqin) select :d,ry_no,ry_name,8 from f_rfyr"), p);
        conn->exec(QStringLiteral("insert into T_Output (riqi,ry_no,amount) select :d,ry_no,12.5 from f_rfyr"), p);
    }
    conn->database().commit();
    return conn;
}

// One column's values after a run: every present row of the month holds the day's average
// (three-part) or its own amount (sub-query), 12.5 both.
void check(hostdb::Connection *conn, int persons)
{
    for (int i = 0; i < 10; ++i) {
        const int written = tessik::GetSqli(
            QStringLiteral("select count(*) from F_Attendance where cs_%1=12.5").arg(i), conn);
        if (written != persons * 31) {
            std::fprintf(stderr, "column cs_%d: %d rows of %d written\n", i, written, persons * 31);
            g_failed = true;
        }
    }
}

double runSeconds(int persons)
{
    QTemporaryDir dir;
    auto conn = makeDatabase(dir.path(), persons);
    if (!conn) {
        g_failed = true;
        return 0;
    }
    const QList<AccountingScript> list = scripts();
    QElapsedTimer timer;
    timer.start();
    if (!korvex::attendance::runAccounting(conn.get(), list, 1, QDate(2026, 12, 1)))
        g_failed = true;
    const double s = double(timer.nsecsElapsed()) / 1e9;
    check(conn.get(), persons);
    return s;
}

// The run's statements as the engine reads them, replayed with the engine's own prepared
// statements: per day the record's check, for each script its count and total (three-part)
// or nothing (sub-query) and its update, each update in a savepoint, the day's record, the
// commit. The record's header is written once at the start and closed at the end, as the
// run does.
double engineSeconds(int persons)
{
    QTemporaryDir dir;
    auto conn = makeDatabase(dir.path(), persons);
    if (!conn) {
        g_failed = true;
        return 0;
    }
    conn->exec(QStringLiteral("create table F_AttendanceRun (gz_ym varchar(6),run_no int,riqi datetime,state_id int)"));
    const QVariant handle = conn->database().driver()->handle();
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.data());
    const auto prepare = [db](const QByteArray &sql) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "engine: %s: %s\n", sql.constData(), sqlite3_errmsg(db));
            g_failed = true;
        }
        return stmt;
    };
    const auto step = [db](sqlite3_stmt *stmt) {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            std::fprintf(stderr, "engine: %s\n", sqlite3_errmsg(db));
            g_failed = true;
        }
        sqlite3_reset(stmt);
    };
    const auto value = [db](sqlite3_stmt *stmt) {
        double v = 0;
        if (sqlite3_step(stmt) == SQLITE_ROW)
            v = sqlite3_column_double(stmt, 0);
        sqlite3_reset(stmt);
        return v;
    };
    sqlite3_stmt *begin = prepare("BEGIN IMMEDIATE");
    sqlite3_stmt *commit = prepare("COMMIT");
    sqlite3_stmt *save = prepare("SAVEPOINT hostdb_record");
    sqlite3_stmt *release = prepare("RELEASE hostdb_record");
    sqlite3_stmt *dayDone = prepare("select count(*) from F_AttendanceRun where gz_ym='202612' and run_no=1 and riqi=?");
    sqlite3_stmt *record = prepare("insert into F_AttendanceRun (gz_ym,run_no,riqi,state_id) values ('202612',1,?,1)");
    sqlite3_stmt *count = prepare("select count(*) from T_Output where riqi=?");
    sqlite3_stmt *total = prepare("select sum(amount) from T_Output where riqi=?");
    sqlite3_stmt *average[5];
    sqlite3_stmt *own[5];
    for (int i = 0; i < 5; ++i) {
        average[i] = prepare(QByteArray("update F_Attendance set cs_") + QByteArray::number(2 * i)
            + " = ? where chuqin>0 and riqi =?");
        own[i] = prepare(QByteArray("update F_Attendance set cs_") + QByteArray::number(2 * i + 1)
            + " = (select sum(amount) from T_Output where T_Output.ry_no=F_Attendance.ry_no and T_Output.riqi=?) "
              "where chuqin>0 and riqi =?");
    }
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "insert into F_AttendanceRun (gz_ym,run_no,state_id) values ('202612',1,0)", nullptr, nullptr, nullptr);
    for (int d = 1; d <= 31; ++d) {
        const QByteArray day = QDate(2026, 12, d).toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        const auto bindDay = [&day](sqlite3_stmt *stmt, int at) {
            sqlite3_bind_text(stmt, at, day.constData(), int(day.size()), SQLITE_STATIC);
        };
        step(begin);
        bindDay(dayDone, 1);
        value(dayDone);
        for (int i = 0; i < 5; ++i) {
            bindDay(count, 1);
            const double c = value(count);
            bindDay(total, 1);
            const double t = value(total);
            step(save);
            sqlite3_bind_double(average[i], 1, c == 0 ? 0 : t / c);
            bindDay(average[i], 2);
            step(average[i]);
            step(release);
            step(save);
            bindDay(own[i], 1);
            bindDay(own[i], 2);
            step(own[i]);
            step(release);
        }
        bindDay(record, 1);
        step(record);
        step(commit);
    }
    sqlite3_exec(db, "update F_AttendanceRun set state_id=1 where gz_ym='202612' and run_no=1 and riqi is null", nullptr,
        nullptr, nullptr);
    const double s = double(timer.nsecsElapsed()) / 1e9;
    for (sqlite3_stmt *stmt : { begin, commit, save, release, dayDone, record, count, total })
        sqlite3_finalize(stmt);
    for (int i = 0; i < 5; ++i) {
        sqlite3_finalize(average[i]);
        sqlite3_finalize(own[i]);
    }
    check(conn.get(), persons);
    return s;
}

void BM_MonthEngine1000(benchmark::State &state)
{
    benchratio::measureFastest(state, [] { return engineSeconds(1000); }, &g_engine1000);
}
void BM_MonthRun1000(benchmark::State &state)
{
    benchratio::measureFastest(state, [] { return runSeconds(1000); }, &g_run1000);
}
void BM_MonthRun250(benchmark::State &state)
{
    benchratio::measureFastest(state, [] { return runSeconds(250); }, &g_run250);
}

} // namespace

BENCHMARK(BM_MonthEngine1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthRun1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthRun250)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_failed) {
        std::fprintf(stderr, "bench_month_accounting: a run did not write what it should\n");
        return 1;
    }
    if (g_engine1000 > 0)
        std::printf("accounting_month_1000 ratio %.3f\n", g_run1000 / g_engine1000);
    if (g_run250 > 0)
        std::printf("accounting_month_growth_1000_vs_250 ratio %.3f\n", (g_run1000 / 1000) / (g_run250 / 250));
    std::printf("accounting_month_1000 seconds %.3f\naccounting_month_250 seconds %.3f\n", g_run1000, g_run250);
    std::fflush(stdout);
    return 0;
}
