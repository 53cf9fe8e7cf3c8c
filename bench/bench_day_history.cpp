// Generating one day's attendance sheet for 50,000 persons on a sheet that already holds 120
// days of history, and on an empty sheet. The sheet has the module's day index, made by the
// window's preparation. Prints
//   "attendance_generate_50000_history120 ratio V", V = the generation / the engine running
//     the same insert ... select on the same table (its index and rules) directly;
//   "attendance_generate_history120_vs_empty ratio V", V = the generation with 120 days of
//     history / the generation on the empty sheet: 1 when a day costs the same whatever the
//     sheet's history.
// Each time is the fastest of three generations of a new day (the day's rows deleted between
// them, untimed).

#include "benchratio.h"

#include <attendance/attendanceops.h>

#include <host/db/connection.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "benchdata.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kPersons = 50000;
constexpr int kHistoryDays = 120;
const QDate kDay(2026, 12, 20);
double g_history = 0;
double g_empty = 0;
double g_engine = 0;
bool g_failed = false;

sqlite3 *handleOf(hostdb::Connection *conn)
{
    const QVariant handle = conn->database().driver()->handle();
    return *static_cast<sqlite3 *const *>(handle.data());
}

struct Sheet {
    QTemporaryDir dir;
    std::unique_ptr<hostdb::Connection> conn;
};

// A sheet of kPersons persons with `days` days before kDay.
std::unique_ptr<Sheet> makeSheet(int days)
{
    auto sheet = std::make_unique<Sheet>();
    sheet->conn = benchdata::makeDatabase(sheet->dir.path(), kPersons);
    hostdb::Connection *conn = sheet->conn.get();
    if (!conn)
        return nullptr;
    tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
    korvex::attendance::prepareEnvironment(conn);
    conn->exec(QStringLiteral("select * into TMP_SNAP from f_rfyr where (UnUsed=0 or UnUsed is null)"));
    conn->database().transaction();
    for (int d = days; d >= 1; --d)
        conn->exec(QStringLiteral("insert into F_Attendance (riqi,ry_no,ry_name,dept_name,dept_bjzu,chuqin) "
                                  "select :d,ry_no,ry_name,dept_name,dept_bjzu,8 from f_rfyr"),
            hostdb::Params(QVariantMap { { QStringLiteral("d"), kDay.addDays(-d) } }));
    conn->database().commit();
    // Warm, as when the clerk presses the button on a window in use.
    tessik::GetSqli(QStringLiteral("select count(*) from F_Attendance where riqi=:d"), conn,
        hostdb::Params(QVariantMap { { QStringLiteral("d"), kDay } }));
    return sheet;
}

Sheet *sheet(int days)
{
    static std::unique_ptr<Sheet> history, empty;
    std::unique_ptr<Sheet> &s = days > 0 ? history : empty;
    if (!s)
        s = makeSheet(days);
    if (!s)
        g_failed = true;
    return s.get();
}

void removeDay(hostdb::Connection *conn)
{
    conn->exec(QStringLiteral("delete from F_Attendance where riqi=:d"),
        hostdb::Params(QVariantMap { { QStringLiteral("d"), kDay } }));
}

double generationSeconds(int days)
{
    Sheet *s = sheet(days);
    if (!s)
        return 0;
    hostdb::Connection *conn = s->conn.get();
    removeDay(conn);
    QString error, failed;
    QElapsedTimer timer;
    timer.start();
    korvex::attendance::generateDay(conn, QStringLiteral("TMP_SNAP"), kDay, QString(), QString(), &error, &failed);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const int rows = tessik::GetSqli(QStringLiteral("select count(*) from F_Attendance where riqi=:d"), conn,
        hostdb::Params(QVariantMap { { QStringLiteral("d"), kDay } }));
    if (rows != kPersons) {
        std::fprintf(stderr, "generation wrote %d rows (%s %s)\n", rows, qPrintable(error), qPrintable(failed));
        g_failed = true;
    }
    return seconds;
}

double engineSeconds()
{
    Sheet *s = sheet(kHistoryDays);
    if (!s)
        return 0;
    removeDay(s->conn.get());
    sqlite3 *db = handleOf(s->conn.get());
    const char *sql = "INSERT INTO F_Attendance (riqi,ry_no,ry_name,dept_name,dept_bjzu) SELECT "
                      "'2026-12-20', ry_no,ry_name,dept_name,dept_bjzu FROM TMP_SNAP WHERE ry_no "
                      "NOT IN (SELECT ry_no FROM F_Attendance WHERE riqi='2026-12-20')";
    QElapsedTimer timer;
    timer.start();
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "engine: %s\n", message ? message : "?");
        sqlite3_free(message);
        g_failed = true;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_GenerateHistoryEngine(benchmark::State &state) { benchratio::measureFastest(state, engineSeconds, &g_engine); }
void BM_GenerateHistory(benchmark::State &state)
{
    benchratio::measureFastest(state, [] { return generationSeconds(kHistoryDays); }, &g_history);
}
void BM_GenerateEmpty(benchmark::State &state)
{
    benchratio::measureFastest(state, [] { return generationSeconds(0); }, &g_empty);
}

} // namespace

BENCHMARK(BM_GenerateHistoryEngine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateHistory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateEmpty)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_failed) {
        std::fprintf(stderr, "bench_day_history: a generation did not write the day\n");
        return 1;
    }
    if (g_engine > 0)
        std::printf("attendance_generate_50000_history120 ratio %.3f\n", g_history / g_engine);
    if (g_empty > 0)
        std::printf("attendance_generate_history120_vs_empty ratio %.3f\n", g_history / g_empty);
    std::printf("attendance_generate_50000_history120 ms %.1f\nattendance_generate_50000_empty ms %.1f\n",
        g_history * 1e3, g_empty * 1e3);
    std::fflush(stdout);
    return 0;
}
