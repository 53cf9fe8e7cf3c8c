// Generation of one batch of n workers on the coefficient page, against inserting the same n
// f_jijm rows with the engine's own prepared statement in one transaction (one commit, as the
// batch commits once). Prints "generation_n<N> ratio V" with V = generation time / plain
// insert time; "generation_window_n5000 ratio V" for the same batch through the shown window
// with its real progress dialog; "generation_time_5000_vs_1000 ratio V" (linearity); as a second
// limit, "generation_n<N>_insert_select ratio V": the generation against the batch header and
// one insert ... select of the shares (total ÷ coefficient sum × the worker's coefficient) from
// the personnel table, in one transaction; and, as an extra line, the old baseline of one
// commit per row ("..._per_row_commit").

#include <allocation/allocationpages.h>
#include <allocation/batchgenerator.h>
#include <allocation/batchlist.h>
#include <personnel/personnellists.h>
#include <plugin/quivform.h>

#include <host/app/demoserver.h>
#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/desktopservices.h>
#include <host/widgets/grid.h>
#include <schema/provisioning.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>

#include "benchdata.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

std::map<int, double> g_generation;   // n -> seconds
std::map<int, double> g_insert;       // n -> seconds, one transaction
std::map<int, double> g_perRow;       // n -> seconds, one commit per row
std::map<int, double> g_select;       // n -> seconds, header and one insert ... select
bool g_failed = false;
double g_window = 0;                  // 5,000 through the shown window

const QString kAdmin = QStringLiteral("系统管理员");

// The benchmark's database, with page 3's allocation item 数量.
std::unique_ptr<hostdb::Connection> makeDatabase(const QString &folder, int n)
{
    auto conn = benchdata::makeDatabase(folder, n);
    if (!conn)
        return nullptr;
    conn->exec(QStringLiteral("delete from tempconfig where key_name='F_jijm_XSFT'"));
    conn->exec(QStringLiteral("insert into tempconfig (key_name,key_index,gridwidth) values "
                              "('F_jijm_XSFT',0,'数量,')"));
    return conn;
}

void typeInto(tessik::EntryPanel *panel, const QString &field, const QString &text)
{
    if (tessik::FieldEditor *editor = panel ? panel->editor(field) : nullptr)
        editor->setText(text);
}

// One batch of n workers through the module's window; seconds of the generation alone.
// shown: the window is on screen (offscreen platform) with the real progress window.
double generationSeconds(int n, bool shown)
{
    QTemporaryDir dir;
    auto conn = makeDatabase(dir.path(), n);
    if (!conn)
        return 0;
    auto messages = std::make_shared<tessik::RecordingMessages>();
    tessik::setMessages(messages);
    if (shown)
        tessik::setProgress(std::make_shared<tessik::ProgressWindow>());
    else
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
    tessik::setSettingsFolder(dir.path());

    korvex::PluginContext ctx;
    ctx.conn = conn.get();
    ctx.user = kAdmin;
    ctx.caption = korvex::kModuleCaption;
    ctx.hostFolder = dir.path() + QLatin1Char('/');
    auto form = std::make_unique<korvex::QuivForm>(ctx);
    form->createContext();
    form->openPath(QStringLiteral("f_jijm"), kAdmin, korvex::kModuleCaption);
    form->pageControl1()->setCurrentIndex(2);
    if (shown) {
        form->resize(1400, 900);
        form->show();
        QApplication::processEvents();
    }

    korvex::AllocationPages *pages = form->pages();
    typeInto(pages->inputPanel(), QStringLiteral("riqi"),
             QDate::currentDate().toString(Qt::ISODate));
    typeInto(pages->inputPanel(), QStringLiteral("ip_no"), QStringLiteral("P001"));
    typeInto(pages->inputPanel(), QStringLiteral("ip_djjw"), QStringLiteral("1.5"));
    typeInto(pages->itemsPanel(), QStringLiteral("ip_uuld"), QStringLiteral("1000"));
    tessik::Grid *grid = form->personnel()->candidateGrid();
    grid->selectAll();
    pages->Change(nullptr);

    // The clerk presses the button from an idle event loop: what opening the window and
    // typing left pending is handled before the press, as the running loop would.
    QApplication::processEvents();
    messages->queueAnswer(tessik::Yes);
    QElapsedTimer timer;
    timer.start();
    const bool done = form->generator()->generate();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const int written = tessik::GetSqli(QStringLiteral("select count(*) from f_jijm"), conn.get());
    if (!done || written != n)
        std::fprintf(stderr, "generation of %d workers wrote %d records (%s)\n", n, written,
                     qPrintable(messages->texts().join(QLatin1Char('|'))));
    form->releaseContext();
    form.reset();
    tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
    return seconds;
}

double hiddenSeconds(int n) { return generationSeconds(n, false); }
double shownSeconds(int n) { return generationSeconds(n, true); }

// The same n rows with the engine's prepared statement; oneTransaction: all in one
// transaction with one commit, otherwise one commit per row.
double insertSeconds(int n, bool oneTransaction)
{
    QTemporaryDir dir;
    auto conn = makeDatabase(dir.path(), n);
    if (!conn)
        return 0;
    const QVariant handle = conn->database().driver()->handle();
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.data());
    sqlite3_stmt *stmt = nullptr;
    const char *sql =
        "insert into f_jijm (riqi,ry_no,ry_name,dept_name,dept_bjzu,ip_no,ip_name,ip_gvge,ip_djjw,"
        "ip_uuld,zhidan,GP_ID,jj_type,State_id) values (?,?,?,?,?,?,?,?,?,?,?,?,?,3)";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
        return 0;
    }
    const QByteArray day = QDate::currentDate().toString(Qt::ISODate).toUtf8();
    const QByteArray maker = kAdmin.toUtf8();
    const QByteArray type = QStringLiteral("  ③按系数   ").toUtf8();
    const QByteArray product = QStringLiteral("产品").toUtf8();
    QElapsedTimer timer;
    timer.start();
    if (oneTransaction)
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int i = 0; i < n; ++i) {
        const QByteArray no = QStringLiteral("B%1").arg(i + 1, 5, 10, QLatin1Char('0')).toUtf8();
        const QByteArray name = QStringLiteral("工人%1").arg(i + 1).toUtf8();
        sqlite3_bind_text(stmt, 1, day.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, no.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 4, "一车间", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 5, "1组", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 6, "P001", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 7, product.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 8, product.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(stmt, 9, 1.5);
        sqlite3_bind_double(stmt, 10, 1000.0 / n);
        sqlite3_bind_text(stmt, 11, maker.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 12, 1);
        sqlite3_bind_text(stmt, 13, type.constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(db));
        sqlite3_reset(stmt);
    }
    if (oneTransaction && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "commit: %s\n", sqlite3_errmsg(db));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    sqlite3_finalize(stmt);
    return seconds;
}

// The batch as the engine writes it at best: its header, then every share in one insert ...
// select from the personnel table, in one transaction, on a database the module has provisioned
// (the batch table as the module makes it).
double insertSelectSeconds(int n)
{
    QTemporaryDir dir;
    auto conn = makeDatabase(dir.path(), n);
    if (!conn)
        return 0;
    tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
    korvex::PluginContext ctx;
    ctx.conn = conn.get();
    ctx.user = kAdmin;
    korvex::Provisioning::run(ctx, {});
    const QVariant handle = conn->database().driver()->handle();
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.data());
    sqlite3_stmt *header = nullptr, *shares = nullptr;
    if (sqlite3_prepare_v2(db, "insert into F_GroupPW (GP_NO,riqi,GP_type,GP_Quantity,zhidan,Persons,state_id) "
                               "values ('202612200001',?,2,1000,?,?,0)", -1, &header, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(db,
               "insert into f_jijm (riqi,ry_no,ry_name,dept_name,dept_bjzu,ip_no,ip_name,ip_gvge,ip_djjw,"
               "ip_uuld,zhidan,GP_ID,jj_type,State_id) select ?1,ry_no,ry_name,dept_name,dept_bjzu,'P001',?2,?2,"
               "1.5,round(1000.0*ry_xishu/(select sum(ry_xishu) from f_rfyr where UnUsed=0),4),?3,?4,?5,3 "
               "from f_rfyr where UnUsed=0", -1, &shares, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "ERROR OCCURRED: prepare: %s\n", sqlite3_errmsg(db));
        g_failed = true;
        return 0;
    }
    const QByteArray day = QDate::currentDate().toString(Qt::ISODate).toUtf8();
    const QByteArray maker = kAdmin.toUtf8();
    const QByteArray type = QStringLiteral("  ③按系数   ").toUtf8();
    const QByteArray product = QStringLiteral("产品").toUtf8();
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_text(header, 1, day.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(header, 2, maker.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(header, 3, n);
    bool ok = sqlite3_step(header) == SQLITE_DONE;
    const sqlite3_int64 gp = sqlite3_last_insert_rowid(db);
    sqlite3_bind_text(shares, 1, day.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(shares, 2, product.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(shares, 3, maker.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(shares, 4, gp);
    sqlite3_bind_text(shares, 5, type.constData(), -1, SQLITE_TRANSIENT);
    ok = ok && sqlite3_step(shares) == SQLITE_DONE && sqlite3_changes(db) == n;
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!ok) {
        std::fprintf(stderr, "ERROR OCCURRED: the insert ... select of %d shares: %s\n", n, sqlite3_errmsg(db));
        g_failed = true;
    }
    sqlite3_finalize(header);
    sqlite3_finalize(shares);
    return seconds;
}

double oneTransactionSeconds(int n) { return insertSeconds(n, true); }
double perRowSeconds(int n) { return insertSeconds(n, false); }

// The disk's sync time and the share of the processors vary with what else the machine does;
// each measurement is taken five times and the fastest counts, for both sides alike.
int repetitions(int) { return 5; }

template <typename Measure>
double fastest(int n, Measure measure)
{
    double best = 0;
    for (int r = 0; r < repetitions(n); ++r) {
        const double s = measure(n);
        if (r == 0 || s < best)
            best = s;
    }
    return best;
}

void BM_Generation(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        const double s = fastest(n, hiddenSeconds);
        g_generation[n] = s;
        state.SetIterationTime(s);
    }
}

void BM_GenerationWindow(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        g_window = fastest(n, shownSeconds);
        state.SetIterationTime(g_window);
    }
}

void BM_PlainInsert(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        const double s = fastest(n, oneTransactionSeconds);
        g_insert[n] = s;
        state.SetIterationTime(s);
    }
}

void BM_InsertSelect(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        const double s = fastest(n, insertSelectSeconds);
        g_select[n] = s;
        state.SetIterationTime(s);
    }
}

// The old baseline: a commit (and a sync) per row. Kept as an extra line only.
void BM_PerRowCommit(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        const double s = perRowSeconds(n);
        g_perRow[n] = s;
        state.SetIterationTime(s);
    }
}

} // namespace

BENCHMARK(BM_PlainInsert)->Arg(10)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertSelect)->Arg(10)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerRowCommit)->Arg(1000)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generation)->Arg(10)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerationWindow)->Arg(5000)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto &[n, gen] : g_generation) {
        const auto ins = g_insert.find(n);
        if (ins == g_insert.end() || ins->second <= 0)
            continue;
        std::printf("generation_n%d ratio %.3f\n", n, gen / ins->second);
        const auto sel = g_select.find(n);
        if (sel != g_select.end() && sel->second > 0)
            std::printf("generation_n%d_insert_select ratio %.3f\n", n, gen / sel->second);
    }
    if (g_window > 0 && g_insert.count(5000) && g_insert[5000] > 0)
        std::printf("generation_window_n5000 ratio %.3f\n", g_window / g_insert[5000]);
    if (g_generation.count(1000) && g_generation.count(5000) && g_generation[1000] > 0)
        std::printf("generation_time_5000_vs_1000 ratio %.3f\n",
                    g_generation[5000] / g_generation[1000]);
    for (const auto &[n, perRow] : g_perRow)
        if (perRow > 0 && g_generation.count(n))
            std::printf("generation_n%d_per_row_commit ratio %.3f\n", n,
                        g_generation[n] / perRow);
    for (const auto &[n, s] : g_generation)
        std::printf("generation_n%d seconds %.4f\n", n, s);
    for (const auto &[n, s] : g_insert)
        std::printf("insert_one_transaction_n%d seconds %.4f\n", n, s);
    std::fflush(stdout);
    return g_failed ? 1 : 0;
}
