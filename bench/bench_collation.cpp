// Order by a Chinese name column of 100,000 rows in the engine's text order (pinyin, through
// ICU) against the same query in SQLite's binary order. Prints
// "sort_pinyin_100k ratio V" (V = pinyin time / binary time).

#include "benchratio.h"

#include <host/db/connection.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// The number of rows written and also the number that each sort must return.
constexpr int kRows = 100000;

// Declared before the connection, so at program end the folder is removed after the connection.
// main also closes the connection explicitly, while the application object still exists.
std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<hostdb::Connection> g_conn;

// Usable only after setUp, because it dereferences g_conn. The handle belongs to the connection.
sqlite3 *handle()
{
    const QVariant h = g_conn->database().driver()->handle();
    return *static_cast<sqlite3 *const *>(h.constData());
}

// Fills the table once; the second benchmark finds the connection open and returns at once, so
// both sort the same rows. Without a database or table there is nothing to measure, and the
// program aborts.
void setUp()
{
    if (g_conn)
        return;
    g_dir = std::make_unique<QTemporaryDir>();
    g_conn = hostdb::Connection::openServer(g_dir->path());
    if (!g_conn)
        std::abort();
    // made through the translation: the name column gets the engine's text order
    if (!g_conn->exec(QStringLiteral("create table names (id int, ry_name nvarchar(20))")))
        std::abort();
    // All characters here fit in one QChar, so indexing by position gives a whole character.
    const QString family
        = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁"
                         "潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦"
                         "邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤");
    const QString given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超霞平刚桂兰华红玉萍"
                                         "建国文辉鹏飞燕玲桂珍海波宇浩然子涵欣怡梓轩雨泽思远佳琪");
    // The fixed seed gives the same names in each run, which keeps results comparable.
    QRandomGenerator random(2026);
    sqlite3 *db = handle();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "insert into names values (?, ?)", -1, &stmt, nullptr);
    for (int r = 0; r < kRows; ++r) {
        QString name = family[random.bounded(int(family.size()))];
        // bounded(2) yields 0 or 1, so a name has one family character and one or two given ones.
        const int n = 1 + int(random.bounded(2));
        for (int k = 0; k < n; ++k)
            name += given[random.bounded(int(given.size()))];
        const QByteArray utf8 = name.toUtf8();
        sqlite3_bind_int(stmt, 1, r);
        sqlite3_bind_text(stmt, 2, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// The table is filled before the loop, so the library's timing covers only preparing, stepping and
// finalizing the query.
void sortOnce(benchmark::State &state, const char *sql)
{
    setUp();
    sqlite3 *db = handle();
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        std::int64_t rows = 0;
        // Column 0 is the id, read as text: even id 0 is the one-byte text 0, so each row adds
        // exactly 1 to the count.
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows += sqlite3_column_bytes(stmt, 0) > 0;
        sqlite3_finalize(stmt);
        // Also catches a query that could not be prepared, as it would return no rows.
        if (rows != kRows)
            state.SkipWithError("not every row came back");
        benchmark::DoNotOptimize(rows);
    }
}

void BM_SortBinary(benchmark::State &state)
{
    // The explicit collation overrides the one the column was created with.
    sortOnce(state, "select id, ry_name from names order by ry_name collate binary");
}

void BM_SortPinyin(benchmark::State &state)
{
    // With no collation named, the order is the one the column received when the table was created
    // through the connection.
    sortOnce(state, "select id, ry_name from names order by ry_name");
}

// The library repeats the sort until at least a second has been measured.
BENCHMARK(BM_SortBinary)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SortPinyin)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps the time per iteration of every run for the ratio line.
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The keys must match the functions' names. The ratio is printed only when both times are
    // above zero.
    const double binary = benchratio::seconds()["BM_SortBinary"];
    const double pinyin = benchratio::seconds()["BM_SortPinyin"];
    if (binary > 0 && pinyin > 0)
        std::printf("sort_pinyin_100k ratio %.3f\n", pinyin / binary);
    g_conn.reset();
    benchmark::Shutdown();
    return 0;
}
