// Generation of one day's attendance sheet for 10,000 persons through the sheet's own
// generation, against the engine running the same insert ... select of the same rows
// directly. Prints "attendance_generate_10000 ratio V" with V = generation / direct.

#include "benchratio.h"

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

// Also the row count that generationSeconds expects to find afterwards.
constexpr int kPersons = 10000;
// The direct statement below carries the same day as literal text, twice, so all three places must
// change together.
const QDate kDay(2026, 12, 20);
double g_generation = 0;
double g_direct = 0;

std::unique_ptr<hostdb::Connection> makeDatabase(const QString &folder)
{
    auto conn = benchdata::makeDatabase(folder, kPersons);
    if (!conn)
        return nullptr;
    tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
    korvex::attendance::prepareEnvironment(conn.get());
    // Both sides read their persons from this snapshot. A null UnUsed counts as in use and has to
    // be tested apart, since UnUsed=0 is not true for null.
    conn->exec(QStringLiteral("select * into TMP_SNAP from f_rfyr where (UnUsed=0 or UnUsed is null)"));
    return conn;
}

double generationSeconds()
{
    QTemporaryDir dir;
    auto conn = makeDatabase(dir.path());
    if (!conn)
        return 0;
    // Filled by the generation and shown only if the row count turns out wrong.
    QString error, failed;
    // A connection in use: its schema caches are warm, as when the clerk presses the button.
    tessik::GetSqli(QStringLiteral("select count(*) from F_Attendance where riqi=:d"), conn.get(),
        hostdb::Params(QVariantMap { { QStringLiteral("d"), kDay } }));
    QElapsedTimer timer;
    timer.start();
    korvex::attendance::generateDay(conn.get(), QStringLiteral("TMP_SNAP"), kDay, QString(), QString(), &error, &failed);
    const double s = double(timer.nsecsElapsed()) / 1e9;
    // Counting the whole table is enough because the database is new for each call and only one
    // day is generated. A wrong count is reported on stderr, but the time is still returned.
    const int rows = tessik::GetSqli(QStringLiteral("select count(*) from F_Attendance"), conn.get());
    if (rows != kPersons)
        std::fprintf(stderr, "generation wrote %d rows (%s %s)\n", rows, qPrintable(error), qPrintable(failed));
    return s;
}

double directSeconds()
{
    QTemporaryDir dir;
    auto conn = makeDatabase(dir.path());
    if (!conn)
        return 0;
    // The variant holds the driver's sqlite3 pointer, so its data is a pointer to that pointer and
    // needs one more dereference. The connection still owns the handle; it must not be closed
    // here.
    const QVariant handle = conn->database().driver()->handle();
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.data());
    // The date is spelled in full with milliseconds, and the inner select compares against exactly
    // the same text. As the sheet starts empty, the NOT IN excludes nobody, but the engine still
    // does the check.
    const char *sql = "INSERT INTO F_Attendance (riqi,ry_no,ry_name,dept_name,dept_bjzu) SELECT "
                      "'2026-12-20 00:00:00.000', ry_no,ry_name,dept_name,dept_bjzu FROM TMP_SNAP WHERE ry_no "
                      "NOT IN (SELECT ry_no FROM F_Attendance WHERE riqi='2026-12-20 00:00:00.000')";
    QElapsedTimer timer;
    timer.start();
    char *message = nullptr;
    // No BEGIN is sent, so the statement commits by itself and that commit falls inside the
    // measured time.
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "direct: %s\n", message ? message : "?");
        // The text was allocated by SQLite and must be released with its own function; a null
        // pointer is accepted.
        sqlite3_free(message);
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_AttendanceDirect(benchmark::State &state)
{
    benchratio::measureFastest(state, directSeconds, &g_direct);
}

void BM_AttendanceGenerate(benchmark::State &state)
{
    benchratio::measureFastest(state, generationSeconds, &g_generation);
}

} // namespace

// One iteration with manual time, so the preparation of 10,000 persons stays out of the reported
// figure.
BENCHMARK(BM_AttendanceDirect)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttendanceGenerate)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Skips the ratio when the direct side was filtered out or returned 0, which would otherwise
    // be a division by zero.
    if (g_direct > 0)
        std::printf("attendance_generate_10000 ratio %.3f\n", g_generation / g_direct);
    std::fflush(stdout);
    return 0;
}
