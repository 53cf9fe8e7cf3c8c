// (a) Copying n candidates into the selected list (n = 1,000 and 5,000) against n plain
// inserts of the same rows into the selected-workers table with the engine's own prepared
// statement in one transaction (one commit, as the copy commits once): prints
// "copy_n<N> ratio V" (V = copy time / insert time), "copy_window_n5000 ratio V" with the
// window and both grids shown, and as an extra line the old baseline of one commit per row;
// as a second limit, "copy_n<N>_insert_select ratio V": the copy against one insert ... select
// of the same rows from the snapshot into the selected-workers table in one transaction.
// (b) The page switch on a personnel table of 10,000 persons against one select of the
// snapshot with the engine's own statement: prints "page_switch_10000 ratio V".

#include <allocation/allocationpages.h>
#include <personnel/personnellists.h>

#include <host/app/demoserver.h>
#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/grid.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>

#include "benchdata.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace {

const QString kAdmin = QStringLiteral("系统管理员");

// Seconds by row count. A missing key means that size was not measured, and the ordered map makes
// main print 1,000 before 5,000.
std::map<int, double> g_copy;
std::map<int, double> g_insert;
std::map<int, double> g_perRow;
std::map<int, double> g_insertSelect;
double g_copyWindow = 0;
double g_switch = 0;
double g_select = 0;

// The driver's QVariant holds the sqlite3 pointer itself, so its data is read as a pointer to that
// pointer. This holds only for Qt's SQLite driver, and the connection keeps ownership of the
// handle.
sqlite3 *handleOf(hostdb::Connection *conn)
{
    const QVariant handle = conn->database().driver()->handle();
    return *static_cast<sqlite3 *const *>(handle.data());
}

using benchdata::makeDatabase;

// The personnel lists and the allocation pages over a context of the database.
struct Rooms {
    explicit Rooms(hostdb::Connection *conn)
    {
        tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
        ctx.conn = conn;
        ctx.user = kAdmin;
        ctx.caption = korvex::kModuleCaption;
        // Every table of the context gets its generated name first, since the statements below
        // build on those names.
        for (QString &t : ctx.tables)
            t = tessik::TableNameRand(conn);
        // The condition 1=2 matches no row, so this makes an empty table with the columns of
        // f_jijm. SQLite itself has no select ... into, so these statements go through the
        // connection and not the bare handle.
        conn->exec(QStringLiteral("select  * into ") + ctx.inputTable()
            + QStringLiteral(" from f_jijm where 1=2"));
        // The snapshot takes the persons whose UnUsed is 0 or null. The null test is needed
        // because null=0 is not true in SQL.
        conn->exec(QStringLiteral("select * into ") + ctx.snapshotTable()
            + QStringLiteral(" from f_rfyr where (UnUsed=0 or UnUsed is null)"));
        conn->exec(QStringLiteral("alter table ") + ctx.snapshotTable()
            + QStringLiteral(" add chuqin money"));
        conn->exec(QStringLiteral("alter table ") + ctx.snapshotTable()
            + QStringLiteral(" add jiaban money"));
        // Made after the two columns were added to the snapshot, so the empty selected table has
        // chuqin and jiaban as well.
        conn->exec(QStringLiteral("select * into ") + ctx.selectedTable() + QStringLiteral(" from ")
            + ctx.snapshotTable() + QStringLiteral(" where 1=2"));
        auto *layout = new QHBoxLayout(&window);
        pc1 = new QTabWidget(&window);
        // The tabs are added before any signal is connected. Adding the first tab to an empty
        // QTabWidget already emits currentChanged, and the objects that handle it do not exist
        // yet.
        for (int i = 0; i < 7; ++i)
            pc1->addTab(new QWidget, korvex::AllocationPages::pageCaption(i));
        pc2 = new QTabWidget(&window);
        for (const char *caption : { "备选人员区", "已选择人员", "选项设置", "自定义分组", "选项" })
            pc2->addTab(new QWidget, QString::fromUtf8(caption));
        layout->addWidget(pc1);
        layout->addWidget(pc2);
        window.resize(1400, 800);
        // The pages are given a plain pointer to the lists, so the lists are made first and have
        // to outlive them.
        personnel = std::make_unique<korvex::PersonnelLists>(ctx, pc2);
        pages
            = std::make_unique<korvex::AllocationPages>(ctx, pc1, personnel.get(), pc2->widget(2));
        // The window wires the tab controls to the handlers.
        QObject::connect(
            pc1, &QTabWidget::currentChanged, pages.get(), [this] { pages->PageControl1Change(); });
        QObject::connect(pc2, &QTabWidget::currentChanged, personnel.get(),
            [this] { personnel->PageControl2Change(); });
        pages->initInputRecord();
        personnel->initQueries();
        // Called by hand because the first tab is already current: no change signal would come to
        // set up the first page.
        pages->PageControl1Change();
    }
    ~Rooms()
    {
        // The widgets go first, while the pages and lists still exist; left to the member order,
        // the window would go last. Only direct child widgets are deleted, each taking its own
        // children along. After this line pc1 and pc2 point to nothing valid. The pages then go
        // before the lists they point to.
        qDeleteAll(window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        pages.reset();
        personnel.reset();
    }
    korvex::PluginContext ctx;
    QWidget window;
    QTabWidget *pc1 = nullptr;
    QTabWidget *pc2 = nullptr;
    std::unique_ptr<korvex::PersonnelLists> personnel;
    std::unique_ptr<korvex::AllocationPages> pages;
};

double copySeconds(int n, bool shown)
{
    QTemporaryDir dir;
    auto conn = makeDatabase(dir.path(), n);
    if (!conn)
        return 0;
    // Declared before the second window, so that window is destroyed first. This matters for the
    // grid it borrows when shown is true.
    Rooms rooms(conn.get());
    // Both grids on screen: the selected list (on the hidden tab) gets a window of its own.
    QWidget second;
    if (shown) {
        rooms.window.show();
        auto *layout = new QHBoxLayout(&second);
        layout->addWidget(rooms.personnel->selectedGrid());
        second.resize(700, 800);
        second.show();
        // Lets the pending show and layout events run now, so that they do not fall into the
        // measured time.
        QApplication::processEvents();
    }
    // Selecting the rows is preparation. The time covers only the double-click handler, which
    // copies the whole selection.
    rooms.personnel->candidateGrid()->selectAll();
    QElapsedTimer timer;
    timer.start();
    rooms.personnel->DBGridEhDblClick();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // Counted in the table itself and outside the time, so a copy that appended too few or too
    // many rows is reported.
    const int copied = tessik::GetSqli(
        QStringLiteral("select count(*) from ") + rooms.ctx.selectedTable(), conn.get());
    if (copied != n)
        std::fprintf(stderr, "copy of %d candidates appended %d rows\n", n, copied);
    // Adding the grid to the tab's layout gives it a new parent, and without a layout setParent
    // does the same. If it stayed in the second window, that window's destructor would delete it
    // while the lists still refer to it.
    if (shown) {
        // The grid goes back to its tab before the lists are taken down.
        rooms.pc2->widget(1)->layout()
            ? rooms.pc2->widget(1)->layout()->addWidget(rooms.personnel->selectedGrid())
            : rooms.personnel->selectedGrid()->setParent(rooms.pc2->widget(1));
    }
    return seconds;
}

// best() takes a plain function of n, so the flag is fixed in these two wrappers.
double hiddenCopySeconds(int n) { return copySeconds(n, false); }
double shownCopySeconds(int n) { return copySeconds(n, true); }

// With oneTransaction the n rows share one commit. Without it SQLite commits each insert on its
// own, so n = 1,000 means 1,000 commits.
double insertSeconds(int n, bool oneTransaction)
{
    QTemporaryDir dir;
    auto conn = makeDatabase(dir.path(), n);
    if (!conn)
        return 0;
    // Only the tables are needed here. They are built in the same way as for the copy, so the
    // inserts go into a selected table with the same columns.
    Rooms rooms(conn.get());
    sqlite3 *db = handleOf(conn.get());
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = (QStringLiteral("insert into ") + rooms.ctx.selectedTable()
        + QStringLiteral(" (ry_no,ry_name,dept_name,dept_bjzu) values (?,?,?,?)"))
                               .toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
        return 0;
    }
    QElapsedTimer timer;
    timer.start();
    if (oneTransaction)
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int i = 0; i < n; ++i) {
        // The values are made inside the time. For i = 0 they are B00001, 工人1 and 1组; the team
        // number runs from 1 to 6, so i = 6 gives 1组 again.
        const QByteArray no = QStringLiteral("B%1").arg(i + 1, 5, 10, QLatin1Char('0')).toUtf8();
        const QByteArray name = QStringLiteral("工人%1").arg(i + 1).toUtf8();
        const QByteArray team = QStringLiteral("%1组").arg(i % 6 + 1).toUtf8();
        sqlite3_bind_text(stmt, 1, no.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, name.constData(), -1, SQLITE_TRANSIENT);
        // The literal lives as long as the program, so SQLite may use it without a copy. The other
        // texts die at the end of the round and are copied.
        sqlite3_bind_text(stmt, 3, "一车间", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 4, team.constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(db));
        // The statement has to be reset before the next round can bind to it.
        sqlite3_reset(stmt);
    }
    // The commit is inside the time, as it is for the copy. A failure is only reported; the time
    // is still returned.
    if (oneTransaction && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "commit: %s\n", sqlite3_errmsg(db));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    sqlite3_finalize(stmt);
    return seconds;
}

// The same rows with one insert ... select from the snapshot, in one transaction.
double insertSelectSeconds(int n)
{
    QTemporaryDir dir;
    auto conn = makeDatabase(dir.path(), n);
    if (!conn)
        return 0;
    Rooms rooms(conn.get());
    sqlite3 *db = handleOf(conn.get());
    // Table names cannot be bound as parameters, so they are joined into the text. The statement
    // is prepared before the clock starts.
    const QByteArray sql = (QStringLiteral("insert into ") + rooms.ctx.selectedTable()
        + QStringLiteral(" (ry_no,ry_name,dept_name,dept_bjzu) select ry_no,ry_name,dept_name,dept_bjzu from ")
        + rooms.ctx.snapshotTable())
                               .toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "ERROR OCCURRED: prepare: %s\n", sqlite3_errmsg(db));
        return 0;
    }
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // The order counts: the insert must finish, then its row count must be n, and only then is the
    // commit sent. If one check fails, the rest is skipped and the transaction stays open until
    // the connection closes.
    const bool ok = sqlite3_step(stmt) == SQLITE_DONE && sqlite3_changes(db) == n
        && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!ok)
        std::fprintf(stderr, "ERROR OCCURRED: the insert ... select of %d rows: %s\n", n, sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return seconds;
}

double oneTransactionSeconds(int n) { return insertSeconds(n, true); }
double perRowSeconds(int n) { return insertSeconds(n, false); }

// The page switch from page 1 to page 3 (coefficients) and one select of the snapshot.
void pageSwitch(double *switchSeconds, double *selectSeconds)
{
    QTemporaryDir dir;
    auto conn = makeDatabase(dir.path(), 10000);
    if (!conn)
        return;
    Rooms rooms(conn.get());
    QElapsedTimer timer;
    timer.start();
    // The index counts from 0, so 2 is page 3. The signal calls PageControl1Change directly, so
    // the handler has finished when this line returns and its work is in the time.
    rooms.pc1->setCurrentIndex(2);
    *switchSeconds = double(timer.nsecsElapsed()) / 1e9;
    // All 10,000 persons must be in the candidate list after the switch. Otherwise the time would
    // be for less work than the select it is compared with.
    if (rooms.personnel->candidateQuery()->rowCount() != 10000)
        std::fprintf(stderr, "page switch shows %d candidates\n",
            rooms.personnel->candidateQuery()->rowCount());

    sqlite3 *db = handleOf(conn.get());
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql
        = (QStringLiteral("select ry_no,ry_name,dept_name,dept_bjzu,ry_xishu from ")
            + rooms.ctx.snapshotTable() + QStringLiteral(" order by ry_no"))
              .toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    // Restarted after the prepare, so the select is timed for stepping and reading only.
    timer.restart();
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // The 5 is the number of columns in the select list above and has to change with it.
        for (int c = 0; c < 5; ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        ++rows;
    }
    *selectSeconds = double(timer.nsecsElapsed()) / 1e9;
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(rows);
}

// Each time is the best of three runs: the files sync on every statement, and the disk's
// time for that varies from run to run more than the work measured.
double best(double (*run)(int), int n)
{
    // The first run sets the value and the loop adds two more. Each run builds its own database,
    // so none finds the rows of the one before.
    double b = run(n);
    for (int i = 0; i < 2; ++i)
        b = std::min(b, run(n));
    return b;
}

void BM_Copy(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        const double s = best(hiddenCopySeconds, n);
        g_copy[n] = s;
        state.SetIterationTime(s);
    }
}

void BM_CopyWindow(benchmark::State &state)
{
    // The result goes into a single global and not a map, because this benchmark is registered for
    // 5,000 only. A second size would overwrite it.
    const int n = int(state.range(0));
    for (auto _ : state) {
        g_copyWindow = best(shownCopySeconds, n);
        state.SetIterationTime(g_copyWindow);
    }
}

void BM_PlainInsert(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        const double s = best(oneTransactionSeconds, n);
        g_insert[n] = s;
        state.SetIterationTime(s);
    }
}

void BM_InsertSelect(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        const double s = best(insertSelectSeconds, n);
        g_insertSelect[n] = s;
        state.SetIterationTime(s);
    }
}

// The old baseline, one commit per row: an extra line only.
void BM_PerRowCommit(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        // Run once and not best of three.
        g_perRow[n] = perRowSeconds(n);
        state.SetIterationTime(g_perRow[n]);
    }
}

void BM_PageSwitch(benchmark::State &state)
{
    for (auto _ : state) {
        // Both times come from one database, but only the switch is given to the library. The
        // select serves as the divisor in main.
        pageSwitch(&g_switch, &g_select);
        state.SetIterationTime(g_switch);
    }
}

} // namespace

// The sizes must match those of BM_Copy: main pairs the results by n and leaves out the ratio of a
// size that only one side has.
BENCHMARK(BM_PlainInsert)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertSelect)->Arg(1000)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_PerRowCommit)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Copy)->Arg(1000)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_CopyWindow)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_PageSwitch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must be set before the application object is built, because Qt picks its platform there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto &[n, copy] : g_copy) {
        // Looked up with find, since operator[] would add a zero entry for a size that was not
        // measured. For example, 0.030 s for the copy and 0.020 s for the inserts print 1.500.
        const auto ins = g_insert.find(n);
        if (ins != g_insert.end() && ins->second > 0)
            std::printf("copy_n%d ratio %.3f\n", n, copy / ins->second);
        const auto sel = g_insertSelect.find(n);
        if (sel != g_insertSelect.end() && sel->second > 0)
            std::printf("copy_n%d_insert_select ratio %.3f\n", n, copy / sel->second);
    }
    // The count comes before operator[] for the same reason: a missing size ends the condition
    // without adding an entry.
    if (g_copyWindow > 0 && g_insert.count(5000) && g_insert[5000] > 0)
        std::printf("copy_window_n5000 ratio %.3f\n", g_copyWindow / g_insert[5000]);
    for (const auto &[n, perRow] : g_perRow)
        if (perRow > 0 && g_copy.count(n))
            std::printf("copy_n%d_per_row_commit ratio %.3f\n", n, g_copy[n] / perRow);
    for (const auto &[n, s] : g_copy)
        std::printf("copy_n%d seconds %.4f\n", n, s);
    if (g_copyWindow > 0)
        std::printf("copy_window_n5000 seconds %.4f\n", g_copyWindow);
    // One condition serves both lines, so the switch seconds appear only when the select was
    // measured too.
    if (g_select > 0) {
        std::printf("page_switch_10000 ratio %.3f\n", g_switch / g_select);
        std::printf("page_switch_10000 seconds %.3f\n", g_switch);
    }
    std::fflush(stdout);
    return 0;
}
