// The month's accounting run: 31 days x 10 scripts (five three-part scripts, five sub-query
// scripts) for 100 persons, through the run, against the engine replaying the run's own
// statements: every statement the run had the engine execute (its reads, writes, savepoints
// and commits, with their values), recorded in a run beforehand, prepared beforehand where
// their tables exist and executed again on the same data without the layers above the engine. The attendance table has an index on
// (riqi, ry_no) and the scripts' source table one on (ry_no, riqi). Prints
//   accounting_month_31x10 ratio V             run / replay
//   accounting_month_31x10_translated ratio V  run / the statement texts of the scripts run
//                                              through the connection (the baseline before)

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

constexpr int kPersons = 100;
double g_run = 0;
double g_direct = 0;
double g_replay = 0;
bool g_failed = false;
QList<QByteArray> g_statements;   // what the run had the engine execute

sqlite3 *handle(hostdb::Connection *conn)
{
    const QVariant h = conn->database().driver()->handle();
    return *static_cast<sqlite3 *const *>(h.constData());
}

// Index and name count from 1 but the column counts from 0: i = 0 gives index 1, 脚本1 and cs_0. The
// ten columns must be the ones makeDatabase adds to F_Attendance.
QList<AccountingScript> scripts()
{
    QList<AccountingScript> list;
    for (int i = 0; i < 10; ++i) {
        AccountingScript s;
        s.index = i + 1;
        s.name = QStringLiteral("脚本%1").arg(i + 1);
        s.column = QStringLiteral("cs_%1").arg(i);
        // Even positions get the three-part text, with two semicolons. Odd positions get a
        // sub-query that stops at the bare column T_Output.riqi, so whoever runs it has to append
        // ='date' before it is a whole condition.
        s.text = i % 2 == 0
            ? QStringLiteral("select sum(amount) from T_Output;select count(*) from T_Output;riqi")
            : QStringLiteral("select sum(amount) from T_Output where T_Output.ry_no=F_Attendance.ry_no and T_Output.riqi");
        list << s;
    }
    return list;
}

std::unique_ptr<hostdb::Connection> makeDatabase(const QString &folder)
{
    auto conn = benchdata::makeDatabase(folder, kPersons);
    if (!conn)
        return nullptr;
    tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
    tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
    korvex::attendance::prepareEnvironment(conn.get());
    for (int i = 0; i < 10; ++i)
        conn->exec(QStringLiteral("alter table F_Attendance add cs_%1 money").arg(i));
    conn->exec(QStringLiteral("create table T_Output (riqi datetime, ry_no varchar(20), amount money)"));
    conn->exec(QStringLiteral("delete from gz_stat"));
    conn->exec(QStringLiteral("insert into gz_stat (gz_ym,gz_state) values ('202612',0)"));
    for (int d = 1; d <= 31; ++d) {
        const hostdb::Params p(QVariantMap { { QStringLiteral("d"), QDate(2026, 12, d) } });
        conn->exec(QStringLiteral("insert into F_Attendance (riqi,ry_no,ry_name,chuqin) select :d,ry_no,ry_name,8 from f_rfyr"), p);
        conn->exec(QStringLiteral("insert into T_Output (riqi,ry_no,amount) select :d,ry_no,12.5 from f_rfyr"), p);
    }
    // The indexes the month needs, where the attendance table has none on its day yet.
    sqlite3 *db = handle(conn.get());
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(db, "select count(*) from sqlite_master where type='index' and tbl_name like 'F_Attendance' "
                           "and sql like '%riqi%'", -1, &q, nullptr);
    const bool indexed = sqlite3_step(q) == SQLITE_ROW && sqlite3_column_int(q, 0) > 0;
    sqlite3_finalize(q);
    if (!indexed)
        conn->exec(QStringLiteral("create index IX_F_Attendance_riqi_ry_no on F_Attendance (riqi, ry_no)"));
    conn->exec(QStringLiteral("create index IX_T_Output_ry_no_riqi on T_Output (ry_no, riqi)"));
    return conn;
}

int recordStatement(unsigned, void *list, void *statement, void *text)
{
    // Trigger programs are announced as comments: they run inside their statement.
    if (qstrncmp(static_cast<const char *>(text), "--", 2) == 0)
        return 0;
    char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement));
    if (sql)
        static_cast<QList<QByteArray> *>(list)->append(QByteArray(sql));
    sqlite3_free(sql);
    return 0;
}

// One run with the engine's statements recorded.
void recordRun()
{
    QTemporaryDir dir;
    auto conn = makeDatabase(dir.path());
    if (!conn)
        return;
    sqlite3 *db = handle(conn.get());
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, recordStatement, &g_statements);
    korvex::attendance::runAccounting(conn.get(), scripts(), 1, QDate(2026, 12, 1));
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
}

double replaySeconds()
{
    QTemporaryDir dir;
    auto conn = makeDatabase(dir.path());
    if (!conn || g_statements.isEmpty())
        return 0;
    sqlite3 *db = handle(conn.get());
    // Prepared beforehand where the tables are there already (as the run keeps its statements);
    // the others when their turn comes.
    QList<sqlite3_stmt *> prepared;
    for (const QByteArray &sql : std::as_const(g_statements)) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            stmt = nullptr;
        prepared << stmt;
    }
    int failed = 0;
    QElapsedTimer timer;
    timer.start();
    for (qsizetype i = 0; i < g_statements.size(); ++i) {
        sqlite3_stmt *stmt = prepared[i];
        if (!stmt && sqlite3_prepare_v2(db, g_statements[i].constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            ++failed;
            continue;
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        failed += rc != SQLITE_DONE;
        prepared[i] = stmt;
    }
    const double s = double(timer.nsecsElapsed()) / 1e9;
    for (sqlite3_stmt *stmt : std::as_const(prepared))
        sqlite3_finalize(stmt);
    if (failed) {
        std::fprintf(stderr, "ERROR OCCURRED: %d of %lld recorded statements failed again\n", failed,
                     static_cast<long long>(g_statements.size()));
        g_failed = true;
    }
    return s;
}

double runSeconds()
{
    // Declared before the connection, so it is destroyed after it and the folder is removed only
    // once the connection is gone.
    QTemporaryDir dir;
    auto conn = makeDatabase(dir.path());
    if (!conn)
        return 0;
    // Built before the timer starts, so making the texts is not part of the measured time.
    const QList<AccountingScript> list = scripts();
    QElapsedTimer timer;
    timer.start();
    // The date has to lie in the month that makeDatabase filled and entered in gz_stat, December
    // 2026.
    korvex::attendance::runAccounting(conn.get(), list, 1, QDate(2026, 12, 1));
    return double(timer.nsecsElapsed()) / 1e9;
}

double directSeconds()
{
    QTemporaryDir dir;
    auto conn = makeDatabase(dir.path());
    if (!conn)
        return 0;
    // The texts the run sends, made beforehand.
    const QList<AccountingScript> list = scripts();
    QElapsedTimer timer;
    timer.start();
    for (int d = 1; d <= 31; ++d) {
        const QDate day(2026, 12, d);
        // The day is needed in two forms: as text inside the script's own condition, and as the
        // bound value :d that picks the attendance rows.
        const QString t = day.toString(QStringLiteral("yyyy-MM-dd"));
        const hostdb::Params p(QVariantMap { { QStringLiteral("d"), day } });
        for (const AccountingScript &s : list) {
            // Counting semicolons tells the kinds apart: the three-part text has two, the
            // sub-query none.
            if (s.text.count(u';') >= 2) {
                const QString where = QStringLiteral(" where riqi='") + t + u'\'';
                // The two queries are written out here instead of being cut from s.text, so a
                // change to the three-part text in scripts() must be repeated here.
                const hostdb::QueryResult c = conn->query(QStringLiteral("select count(*) from T_Output") + where);
                const hostdb::QueryResult a = conn->query(QStringLiteral("select sum(amount) from T_Output") + where);
                // Sum over count: 100 rows of 12.5 give 1250 / 100 = 12.5.
                const double v = a.rows.value(0).value(0).toDouble() / c.rows.value(0).value(0).toDouble();
                // Fifteen significant digits keep the value as a plain number with a decimal point
                // whatever the locale, so 12.5 is sent as 12.5.
                conn->exec(QStringLiteral("update F_Attendance set ") + s.column + QStringLiteral(" = ")
                        + QString::number(v, 'g', 15) + QStringLiteral(" where chuqin>0 and riqi =:d"),
                    p);
            } else {
                // The appended date completes the open condition. For cs_1 on the first day the
                // text becomes set cs_1 = (select ... and T_Output.riqi='2026-12-01'), evaluated
                // for each attendance row through ry_no.
                conn->exec(QStringLiteral("update F_Attendance set ") + s.column + QStringLiteral(" = (") + s.text
                        + QStringLiteral("='") + t + QStringLiteral("') where chuqin>0 and riqi =:d"),
                    p);
            }
        }
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_AccountingReplay(benchmark::State &state)
{
    if (g_statements.isEmpty())
        recordRun();
    benchratio::measureFastest(state, replaySeconds, &g_replay);
}

void BM_AccountingDirect(benchmark::State &state)
{
    benchratio::measureFastest(state, directSeconds, &g_direct);
}

void BM_AccountingMonth(benchmark::State &state)
{
    benchratio::measureFastest(state, runSeconds, &g_run);
}

} // namespace

BENCHMARK(BM_AccountingReplay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AccountingDirect)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AccountingMonth)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_failed)
        return 1;
    if (g_replay > 0)
        std::printf("accounting_month_31x10 ratio %.3f\n", g_run / g_replay);
    if (g_direct > 0)
        std::printf("accounting_month_31x10_translated ratio %.3f\n", g_run / g_direct);
    std::fprintf(stderr, "%lld statements replayed\n", static_cast<long long>(g_statements.size()));
    std::fflush(stdout);
    return 0;
}
