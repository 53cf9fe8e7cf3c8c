// Cost of translating a statement against running it: a one-row insert of 20 columns into a
// table like f_jijm. Translation of the text is measured against executing the same insert
// (prepared once, values bound) on SQLite as the host connection runs it (a file in WAL mode,
// synchronous FULL, one transaction per statement), and for comparison in memory.
// Prints "translation_insert ratio VALUE" (translation time / execution time) after the run.

#include <host/db/translator.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// The order matters: runInsert binds by position, so riqi must stay third and ip_uuld, ip_djjw and
// jjje fourth to sixth. The bind loop counts to a literal 20, which must follow the length of this
// list.
const char *kColumns[20] = { "ry_no", "ry_name", "riqi", "ip_uuld", "ip_djjw", "jjje", "zhidan",
    "State_id", "GP_ID", "jj_type", "locked", "Pat_id", "dj_no", "ip_no", "ip_name", "ip_gvge",
    "gsxu_no", "ip_gsxu", "bz", "dept_name" };

// Builds one "?" per column name, so markers and columns cannot differ in number; both benchmarks
// translate this same text.
QString insertText()
{
    QStringList cols, marks;
    for (const char *c : kColumns) {
        cols.append(QString::fromLatin1(c));
        marks.append(QStringLiteral("?"));
    }
    return QStringLiteral("insert into f_jijm (") + cols.join(QLatin1Char(','))
        + QStringLiteral(") values (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Answers every table with no column information, so translation in these benchmarks never
// includes the cost of a schema query.
class NoSchema : public hostdb::SchemaLookup {
public:
    std::optional<QList<hostdb::ColumnInfo>> columns(
        const QString &, const QString &) const override
    {
        return std::nullopt;
    }
    QString currentDatabase() const override { return QStringLiteral("host"); }
};

void BM_TranslateInsert(benchmark::State &state)
{
    const QString text = insertText();
    const NoSchema schema;
    for (auto _ : state) {
        // Text and schema are made before the loop, so only the translation itself is timed.
        hostdb::Translation t
            = hostdb::Translator::translate(text, hostdb::Dialect::Server, schema);
        // Keeps the compiler from dropping a result that nothing reads.
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_TranslateInsert);

// Executes the translated insert, prepared once, 20 values bound per row.
void runInsert(benchmark::State &state, bool onDisk)
{
    // Declared before the database handle is opened and destroyed on return, after sqlite3_close,
    // so the folder is removed once its file is closed.
    QTemporaryDir dir;
    const QByteArray path = onDisk ? QDir(dir.path()).filePath(QStringLiteral("host.db")).toUtf8()
                                   : QByteArray(":memory:");
    sqlite3 *db = nullptr;
    sqlite3_open(path.constData(), &db);
    // SQLite keeps functions and collations per connection, so this runs on the new handle before
    // the table definition names HOSTDB_PINYIN.
    hostdb::registerSqlFunctions(db);
    if (onDisk) {
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }
    QStringList defs;
    for (const char *c : kColumns)
        defs.append(QString::fromLatin1(c) + QStringLiteral(" varchar(20) COLLATE HOSTDB_PINYIN"));
    // jj_id is not among the inserted columns; SQLite numbers it, so repeating the same values
    // adds a new row each time without a key conflict.
    const QByteArray create = (QStringLiteral("CREATE TABLE f_jijm (jj_id INTEGER PRIMARY KEY "
                                              "AUTOINCREMENT, ")
        + defs.join(QStringLiteral(", ")) + QLatin1Char(')'))
                                  .toUtf8();
    sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr);
    const NoSchema schema;
    const QByteArray sql
        = hostdb::Translator::translate(insertText(), hostdb::Dialect::Server, schema)
              .steps.first()
              .sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        // The message belongs to the handle and must be read before the close. A failed prepare
        // leaves stmt null, so there is nothing to finalize.
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    int row = 0;
    for (auto _ : state) {
        ++row;
        for (int i = 1; i <= 20; ++i) {
            // Bind positions start at 1: position 3 is kColumns[2], riqi. Positions 4 to 6 get
            // numbers that change with the row, 0.25 for the first and 1.0 for the fourth. The
            // texts are literals that outlive the statement, hence SQLITE_STATIC.
            if (i == 3)
                sqlite3_bind_text(stmt, i, "2024-01-05", -1, SQLITE_STATIC);
            else if (i >= 4 && i <= 6)
                sqlite3_bind_double(stmt, i, row * 0.25);
            else
                sqlite3_bind_text(stmt, i, "计件-001", -1, SQLITE_STATIC);
        }
        // No transaction is open, so each step commits by itself and the on-disk time includes
        // that commit.
        if (sqlite3_step(stmt) != SQLITE_DONE)
            state.SkipWithError(sqlite3_errmsg(db));
        // A stepped statement must be reset before values can be bound to it again.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

void BM_ExecuteInsert(benchmark::State &state)
{
    runInsert(state, true);
}
BENCHMARK(BM_ExecuteInsert);

void BM_ExecuteInsertInMemory(benchmark::State &state)
{
    runInsert(state, false);
}
BENCHMARK(BM_ExecuteInsertInMemory);

// Notes the time of each run by benchmark name, then lets the console reporter print as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            // Leaves out aggregates such as mean or median, and failed runs; a failed benchmark
            // therefore has no time and gets no ratio line.
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Returns 0 for a name that was not recorded, which main takes as "not measured".
    double time(const std::string &name) const
    {
        const auto it = m_times.find(name);
        return it == m_times.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The names must equal the registered function names. A benchmark left out by a command-line
    // filter reads as 0 and its ratio is not printed; 2000 ns against 50000 ns would print 0.0400.
    const double translate = reporter.time("BM_TranslateInsert");
    const double execute = reporter.time("BM_ExecuteInsert");
    const double memory = reporter.time("BM_ExecuteInsertInMemory");
    if (translate > 0 && execute > 0)
        std::printf("translation_insert ratio %.4f\n", translate / execute);
    if (translate > 0 && memory > 0)
        std::printf("translation_insert_in_memory ratio %.4f\n", translate / memory);
    return 0;
}
