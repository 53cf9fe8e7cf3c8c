// Dataset open of 100,000 rows of a 20-column table against the engine's own step loop
// (prepare, step, read every column) over the same query. Prints
// "dataset_open_100k ratio V" (V = dataset time / step loop time).

#include "benchratio.h"

#include <host/db/connection.h>
#include <host/db/dataset.h>

#include <QCoreApplication>
#include <QSqlDriver>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// Measures two ways of reading one SQLite table in full: a hostdb::Dataset opening the query, and
// a bare prepare and step loop. Both benchmarks call setUp() ahead of their timed loop; the first
// call fills the table and later ones return at once. They share g_conn, the dataset directly and
// the step loop through the sqlite3 pointer that handle() takes from its driver. main divides the
// two times and then closes the connection while the application object still exists.
constexpr int kRows = 100000;
const char kQuery[] = "select * from wide";

std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<hostdb::Connection> g_conn;

sqlite3 *handle()
{
    // The QVariant holds the sqlite3 pointer itself, so constData() is the address of a pointer
    // and is read through once. The connection stays the owner: the result must not be closed here
    // or used after g_conn.reset().
    const QVariant h = g_conn->database().driver()->handle();
    return *static_cast<sqlite3 *const *>(h.constData());
}

void setUp()
{
    if (g_conn)
        return;
    g_dir = std::make_unique<QTemporaryDir>();
    g_conn = hostdb::Connection::openServer(g_dir->path());
    if (!g_conn)
        std::abort();
    // 20 columns: the mix of a wage record (numbers, names, money, dates).
    QString create = QStringLiteral("create table wide (id int identity(1,1) primary key");
    // Column c takes type c % 6: c1 is nvarchar(40), c6 varchar(20), and c7 starts over. The
    // switch below binds by the same remainder, so the two must change together.
    const char *types[] = { "varchar(20)", "nvarchar(40)", "int", "money", "datetime", "float" };
    for (int c = 1; c < 20; ++c)
        create += QStringLiteral(", c%1 %2").arg(c).arg(QString::fromLatin1(types[c % 6]));
    create += QLatin1Char(')');
    if (!g_conn->exec(create))
        std::abort();
    sqlite3 *db = handle();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // The null stands in the place of id, so parameter c is column c for the 19 placeholders.
    QString insert = QStringLiteral("insert into wide values (null");
    for (int c = 1; c < 20; ++c)
        insert += QStringLiteral(", ?");
    insert += QLatin1Char(')');
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, insert.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bench_dataset: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    for (int r = 0; r < kRows; ++r) {
        for (int c = 1; c < 20; ++c) {
            // The value of the column's type (types[c % 6]).
            switch (c % 6) {
            case 0:
                sqlite3_bind_text(stmt, c, "A-000123", -1, SQLITE_STATIC);
                break;
            case 1:
                sqlite3_bind_text(stmt, c, "张三 一车间", -1, SQLITE_STATIC);
                break;
            case 2:
                sqlite3_bind_int(stmt, c, r);
                break;
            case 3:
                sqlite3_bind_double(stmt, c, r * 0.37);
                break;
            case 4:
                sqlite3_bind_text(
                    stmt, c, r % 2 ? "2024-05-01" : "2024-05-01 08:30:00", -1, SQLITE_STATIC);
                break;
            case 5:
                // Repeats every 1000 rows: row 1234 gives 234 * 1.25 = 292.5.
                sqlite3_bind_double(stmt, c, (r % 1000) * 1.25);
                break;
            }
        }
        // A row the engine refuses (the column rules check every value) ends the benchmark:
        // both sides would measure an empty table.
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            std::fprintf(stderr, "bench_dataset: row %d not inserted: %s\n", r, sqlite3_errmsg(db));
            std::exit(1);
        }
        // A stepped statement has to be reset before new values can be bound to it.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_StepLoop(benchmark::State &state)
{
    setUp();
    sqlite3 *db = handle();
    for (auto _ : state) {
        // Prepared inside the timed loop, so the baseline pays for compiling the query in every
        // iteration.
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, kQuery, -1, &stmt, nullptr);
        const int n = sqlite3_column_count(stmt);
        std::int64_t sum = 0;
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < n; ++c) {
                // The type of this one value, not the declared type of its column; a NULL goes to
                // default and adds nothing.
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    sum += sqlite3_column_int64(stmt, c);
                    break;
                case SQLITE_FLOAT:
                    sum += std::int64_t(sqlite3_column_double(stmt, c));
                    break;
                case SQLITE_TEXT:
                    // The text is fetched before its length, so the byte count is that of the same
                    // UTF-8 form. Summing gives the reads a result that DoNotOptimize keeps alive.
                    sum += reinterpret_cast<const char *>(sqlite3_column_text(stmt, c))[0];
                    sum += sqlite3_column_bytes(stmt, c);
                    break;
                default:
                    break;
                }
            }
        }
        sqlite3_finalize(stmt);
        // A step that fails early ends the loop like the end of the table does; the row count
        // tells them apart.
        if (rows != kRows)
            state.SkipWithError("the step loop did not read the table");
        benchmark::DoNotOptimize(sum);
    }
}

void BM_DatasetOpen(benchmark::State &state)
{
    setUp();
    for (auto _ : state) {
        // A new Dataset for each iteration, so its construction and destruction are timed along
        // with the open.
        hostdb::Dataset ds;
        ds.setConnection(g_conn.get());
        ds.setSql(QString::fromLatin1(kQuery));
        if (!ds.open() || ds.rowCount() != kRows)
            state.SkipWithError("the dataset did not open");
        benchmark::DoNotOptimize(ds.rowCount());
    }
}

BENCHMARK(BM_StepLoop)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DatasetOpen)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps the time per iteration of every run for the ratio line.
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double loop = benchratio::seconds()["BM_StepLoop"];
    const double dataset = benchratio::seconds()["BM_DatasetOpen"];
    // Guards the division; a benchmark without a time leaves the ratio line out.
    if (loop > 0 && dataset > 0)
        std::printf("dataset_open_100k ratio %.3f\n", dataset / loop);
    g_conn.reset();
    benchmark::Shutdown();
    return 0;
}
