// A grid's title click on a Chinese name column of 200,000 rows: the dataset's own sort
// (Dataset::setSort, the engine's pinyin order) against sorting the same row numbers by keys
// read out beforehand (the UTF-8 names, compared by the engine's order): what the sort itself
// costs. Two columns: the names of 2,000 workers, each on 100 records (wage records, a
// month's attendance), and names drawn at random (almost every one different). And the
// reopen of a sorted dataset (a page switch after a title click) against the reopen of the
// same dataset unsorted. Prints
// "header_sort_200k ratio V" (V = setSort time / sort of read-out keys, workers' names),
// "header_sort_200k_distinct ratio V" (the same, random names) and
// "header_sort_reopen_200k ratio V" (V = sorted reopen / plain reopen, workers' names).

#include "benchratio.h"

#include <host/db/collation.h>
#include <host/db/connection.h>
#include <host/db/dataset.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 200000;

std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<hostdb::Connection> g_conn;
constexpr int kWorkers = 2000;
double g_setSort[2] = {}, g_keys[2] = {}, g_sortedReopen = 0, g_plainReopen = 0;
const char *const kColumns[2] = { "ry_name", "other_name" };

sqlite3 *handle()
{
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
    if (!g_conn->exec(QStringLiteral("create table names (id int, ry_no varchar(20), ry_name "
                                     "nvarchar(20), other_name nvarchar(20), dept_name "
                                     "nvarchar(20), chuqin money)")))
        std::abort();
    const QString family
        = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁"
                         "潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦"
                         "邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤");
    const QString given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超霞平刚桂兰华红玉萍"
                                         "建国文辉鹏飞燕玲桂珍海波宇浩然子涵欣怡梓轩雨泽思远佳琪");
    QRandomGenerator random(2026);
    const auto randomName = [&] {
        QString name = family[random.bounded(int(family.size()))];
        const int n = 1 + int(random.bounded(2));
        for (int k = 0; k < n; ++k)
            name += given[random.bounded(int(given.size()))];
        return name.toUtf8();
    };
    std::vector<QByteArray> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.push_back(randomName());
    sqlite3 *db = handle();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "insert into names values (?, ?, ?, ?, '裁剪车间', ?)", -1, &stmt, nullptr);
    for (int r = 0; r < kRows; ++r) {
        const int w = int(random.bounded(kWorkers));
        const QByteArray &utf8 = workers[std::size_t(w)];
        const QByteArray other = randomName();
        const QByteArray no = QByteArray("R") + QByteArray::number(w).rightJustified(5, '0');
        sqlite3_bind_int(stmt, 1, r);
        sqlite3_bind_text(stmt, 2, no.constData(), int(no.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 4, other.constData(), int(other.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(stmt, 5, (r % 17) * 0.5);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

std::unique_ptr<hostdb::Dataset> openNames()
{
    auto ds = std::make_unique<hostdb::Dataset>();
    ds->setConnection(g_conn.get());
    ds->setSql(QStringLiteral("select * from names"));
    if (!ds->open() || ds->rowCount() != kRows)
        std::abort();
    return ds;
}

double seconds(QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }

void BM_SetSort(benchmark::State &state)
{
    setUp();
    auto ds = openNames();
    const int column = int(state.range(0));
    const QString field = QString::fromLatin1(kColumns[column]);
    bool ascending = true;
    benchratio::measureFastest(state, [&] {
        QElapsedTimer t;
        t.start();
        ds->setSort(ascending ? field : field + QStringLiteral(" DESC"));
        const double s = seconds(t);
        ascending = !ascending;
        benchmark::DoNotOptimize(ds->currentRow());
        return s;
    }, &g_setSort[column]);
}

void BM_SortReadOutKeys(benchmark::State &state)
{
    setUp();
    auto ds = openNames();
    const int column = int(state.range(0));
    // the keys as the sort needs them, read out of the dataset beforehand
    std::vector<std::string> keys;
    keys.reserve(kRows);
    const int f = ds->fieldIndex(QString::fromLatin1(kColumns[column]));
    for (int r = 0; r < kRows; ++r)
        keys.push_back(ds->value(r, f).toString().toStdString());
    bool ascending = true;
    benchratio::measureFastest(state, [&] {
        QElapsedTimer t;
        t.start();
        std::vector<int> order(kRows);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = hostdb::collation::compare(keys[std::size_t(a)], keys[std::size_t(b)]);
            return ascending ? c < 0 : c > 0;
        });
        const double s = seconds(t);
        ascending = !ascending;
        benchmark::DoNotOptimize(order.data());
        return s;
    }, &g_keys[column]);
}

void reopen(benchmark::State &state, bool sorted, double *kept)
{
    setUp();
    auto ds = openNames();
    if (sorted)
        ds->setSort(QStringLiteral("ry_name"));
    benchratio::measureFastest(state, [&] {
        QElapsedTimer t;
        t.start();
        ds->close();
        if (!ds->open())
            std::abort();
        return seconds(t);
    }, kept);
}

void BM_PlainReopen(benchmark::State &state) { reopen(state, false, &g_plainReopen); }
void BM_SortedReopen(benchmark::State &state) { reopen(state, true, &g_sortedReopen); }

BENCHMARK(BM_SortReadOutKeys)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetSort)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReopen)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedReopen)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_keys[0] > 0 && g_setSort[0] > 0)
        std::printf("header_sort_200k ratio %.3f\n", g_setSort[0] / g_keys[0]);
    if (g_keys[1] > 0 && g_setSort[1] > 0)
        std::printf("header_sort_200k_distinct ratio %.3f\n", g_setSort[1] / g_keys[1]);
    if (g_plainReopen > 0 && g_sortedReopen > 0)
        std::printf("header_sort_reopen_200k ratio %.3f\n", g_sortedReopen / g_plainReopen);
    g_conn.reset();
    benchmark::Shutdown();
    return 0;
}
