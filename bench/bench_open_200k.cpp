// The module at a large factory: 200,000 active persons. Measures, on the real main window
// (ShowDLLForm with the host's form, connection and tool button):
// - the module's opening for a clerk (the context set-up with the personnel snapshot, the open
//   path with its page switch, the window shown and painted), the second opening of the day
//   (the provisioning of this build already done);
// - the page switch ① -> ③ with the window shown and painted, and with the window hidden;
// - the switch ① -> ⑤ and its recalculation with every candidate chosen, and the switch
//   ① -> ④ with the candidates taken from today's attendance (a sheet of eleven days).
// Each is the fastest of three runs. The goal is 100 ms for every step a clerk waits for; the
// lines "NAME ratio V" give V = time / 100 ms (met when V <= 1), and, against the engine's own
// limit for the same rows, "module_open_200000_vs_engine" (the opening against the engine
// copying the snapshot with insert ... select, indexing it and reading the candidates once) and
// "page_switch_200000_vs_engine" (the switch against one read of the candidates) and
// "page_switch_attendance_200000_vs_engine" (page ④ against the engine reading its statement).

#include "benchratio.h"

#include <allocation/allocationpages.h>
#include <attendance/attendanceops.h>
#include <personnel/personnellists.h>
#include <plugin/quivform.h>
#include <plugin/shell.h>

#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/grid.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidget>

#include "benchdata.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kPersons = 200000;
constexpr double kGoal = 0.100;
const QString kAdmin = QStringLiteral("系统管理员");

double g_open = 0;
double g_switchShown = 0;
double g_switchHidden = 0;
double g_engineOpen = 0;
double g_engineSelect = 0;
bool g_failed = false;

sqlite3 *handleOf(hostdb::Connection *conn)
{
    const QVariant handle = conn->database().driver()->handle();
    return *static_cast<sqlite3 *const *>(handle.data());
}

// The host: its form owning the connection "adoconnection1", its component with the tool
// button, its folder with the module file; one server folder of kPersons persons, made once.
struct Host {
    Host()
    {
        tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
        tessik::setSettingsFolder(settings.path());
        auto c = benchdata::makeDatabase(server.path(), kPersons);
        if (!c) {
            g_failed = true;
            return;
        }
        conn = c.release();
        // Page ④ takes its candidates from today's attendance: the sheet holds today's rows of
        // every person and ten days before.
        korvex::attendance::prepareEnvironment(conn);
        conn->database().transaction();
        for (int d = 10; d >= 0; --d)
            conn->exec(QStringLiteral("insert into F_Attendance (riqi,ry_no,ry_name,dept_name,dept_bjzu,chuqin) "
                                      "select :d,ry_no,ry_name,dept_name,dept_bjzu,8 from f_rfyr"),
                hostdb::Params(QVariantMap { { QStringLiteral("d"), QDate::currentDate().addDays(-d) } }));
        conn->database().commit();
        conn->exec(QStringLiteral("insert into tempconfig (key_name,key_index) values ('Person_type3',1)"));
        form.setObjectName(QStringLiteral("MainForm"));
        form.resize(1366, 768);
        conn->setParent(&form);
        conn->setObjectName(QStringLiteral("adoconnection1"));
        button = new QToolButton(&component);
        button->setObjectName(QStringLiteral("ToolButton13"));
        QDir(folder.path()).mkpath(QStringLiteral("Plugins"));
        QFile module(folder.filePath(QStringLiteral("Plugins/korvex.so")));
        if (module.open(QIODevice::WriteOnly))
            module.write("bench build");
        module.close();
        korvex::resetShellHooks();
        korvex::shellHooks().hostFolder = folder.path() + QLatin1Char('/');
        korvex::shellHooks().showModal = [](korvex::QuivForm *f) { f->show(); };
    }
    ~Host()
    {
        korvex::closeMyform();
        korvex::resetShellHooks();
    }
    // The opening as the host calls it; false when no window came up.
    bool open()
    {
        korvex::showDllForm(0, korvex::kModuleCaption + QStringLiteral(",") + kAdmin, &component, &form);
        QApplication::processEvents(); // the window painted
        return korvex::mainForm() && korvex::mainForm()->isVisible();
    }
    QTemporaryDir server, folder, settings;
    QWidget form, component;
    QToolButton *button = nullptr;
    hostdb::Connection *conn = nullptr;
};

Host &host()
{
    static Host h;
    return h;
}

int candidates()
{
    korvex::QuivForm *f = korvex::mainForm();
    return f ? f->personnel()->candidateQuery()->rowCount() : -1;
}

double openSeconds()
{
    Host &h = host();
    korvex::closeMyform();
    QElapsedTimer timer;
    timer.start();
    const bool opened = h.open();
    const double s = double(timer.nsecsElapsed()) / 1e9;
    if (!opened || candidates() != kPersons) {
        std::fprintf(stderr, "opening: window %d, %d candidates\n", int(opened), candidates());
        g_failed = true;
    }
    return s;
}

// ① -> ③ on the open window, shown (and painted) or hidden; back to ① untimed.
double switchSeconds(bool shown)
{
    Host &h = host();
    if (!korvex::mainForm() && !h.open())
        return 0;
    korvex::QuivForm *f = korvex::mainForm();
    f->setVisible(shown);
    if (shown)
        QApplication::processEvents();
    f->pageControl1()->setCurrentIndex(0);
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    f->pageControl1()->setCurrentIndex(2);
    if (shown)
        QApplication::processEvents();
    const double s = double(timer.nsecsElapsed()) / 1e9;
    if (candidates() != kPersons) {
        std::fprintf(stderr, "page switch: %d candidates\n", candidates());
        g_failed = true;
    }
    f->pageControl1()->setCurrentIndex(0);
    f->show();
    return s;
}

// ① -> ⑤ (editable cells, coefficient and attendance) with the window shown; then, every
// candidate chosen (Ctrl+A), the page's recalculation of the coefficient × attendance sum.
double g_switchFifth = 0;
double g_recalcAll = 0;
double fifthSwitchSeconds()
{
    Host &h = host();
    if (!korvex::mainForm() && !h.open())
        return 0;
    korvex::QuivForm *f = korvex::mainForm();
    f->show();
    f->pageControl1()->setCurrentIndex(0);
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    f->pageControl1()->setCurrentIndex(4);
    QApplication::processEvents();
    const double s = double(timer.nsecsElapsed()) / 1e9;
    if (candidates() != kPersons)
        g_failed = true;
    return s;
}
double recalcAllSeconds()
{
    korvex::QuivForm *f = korvex::mainForm();
    if (!f || f->pageControl1()->currentIndex() != 4)
        fifthSwitchSeconds();
    f = korvex::mainForm();
    f->personnel()->candidateGrid()->selectAll();
    QElapsedTimer timer;
    timer.start();
    f->pages()->Change(nullptr);
    QApplication::processEvents();
    const double s = double(timer.nsecsElapsed()) / 1e9;
    if (f->pages()->getcount() != kPersons) {
        std::fprintf(stderr, "recalculation: %d chosen\n", f->pages()->getcount());
        g_failed = true;
    }
    f->personnel()->candidateGrid()->clearSelection();
    return s;
}

// ① -> ④ with the personnel source 出勤: the candidates are today's attendance rows.
double g_switchAttendance = 0;
double attendanceSwitchSeconds()
{
    Host &h = host();
    if (!korvex::mainForm() && !h.open())
        return 0;
    korvex::QuivForm *f = korvex::mainForm();
    f->show();
    f->pageControl1()->setCurrentIndex(0);
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    f->pageControl1()->setCurrentIndex(3);
    QApplication::processEvents();
    const double s = double(timer.nsecsElapsed()) / 1e9;
    if (candidates() != kPersons) {
        std::fprintf(stderr, "page 4 from attendance: %d candidates\n", candidates());
        g_failed = true;
    }
    f->pageControl1()->setCurrentIndex(0);
    return s;
}

// The engine's limit for that list: the page's statement over today's attendance (the same
// text as the engine reads it, the visible persons checked against the snapshot), read once.
double g_engineAttendance = 0;
double engineAttendanceSeconds()
{
    Host &h = host();
    if (!korvex::mainForm() && !h.open())
        return 0;
    const QByteArray sql = (QStringLiteral("select ry_no,ry_name,dept_name,dept_bjzu,chuqin from F_Attendance "
                                           "where chuqin >0 and chuqin is not null and ry_no in (select ry_no from ")
        + korvex::mainForm()->context().snapshotTable() + QStringLiteral(") and riqi=? order by ry_no"))
                               .toUtf8();
    const QByteArray today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    sqlite3 *db = handleOf(h.conn);
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "engine attendance: %s\n", sqlite3_errmsg(db));
        g_failed = true;
        return 0;
    }
    sqlite3_bind_text(stmt, 1, today.constData(), int(today.size()), SQLITE_STATIC);
    QElapsedTimer timer;
    timer.start();
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < 5; ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        ++rows;
    }
    const double s = double(timer.nsecsElapsed()) / 1e9;
    sqlite3_finalize(stmt);
    if (rows != kPersons)
        g_failed = true;
    return s;
}

double shownSwitchSeconds() { return switchSeconds(true); }
double hiddenSwitchSeconds() { return switchSeconds(false); }

// The engine's limit for the candidates: one read of the page's columns in person order.
double engineSelectSeconds(const char *table)
{
    sqlite3 *db = handleOf(host().conn);
    const QByteArray sql = QByteArray("select ry_no,ry_name,dept_name,dept_bjzu,ry_xishu from ") + table
        + " order by ry_no";
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "engine select: %s\n", sqlite3_errmsg(db));
        g_failed = true;
        return 0;
    }
    QElapsedTimer timer;
    timer.start();
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < 5; ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        ++rows;
    }
    const double s = double(timer.nsecsElapsed()) / 1e9;
    sqlite3_finalize(stmt);
    if (rows != kPersons)
        g_failed = true;
    return s;
}

// The engine's limit for the opening's data work: the snapshot's table made with the same
// definition (the columns' types and text order, as the layer makes it), filled with
// insert ... select, its person number indexed, then the candidates read once.
double engineOpenSeconds()
{
    sqlite3 *db = handleOf(host().conn);
    const auto run = [db](const QByteArray &sql) {
        char *message = nullptr;
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::fprintf(stderr, "engine: %s: %s\n", sql.constData(), message ? message : "?");
            sqlite3_free(message);
            g_failed = true;
        }
    };
    static QByteArray definition;
    if (definition.isEmpty()) {
        host().conn->exec(QStringLiteral("select * into BENCH_TPL from f_rfyr where 1=2"));
        const hostdb::QueryResult r = host().conn->query(
            QStringLiteral("select sql from sqlite_master where type='table' and name='BENCH_TPL'"));
        definition = r.rows.value(0).value(0).toString().toUtf8();
        definition.replace("BENCH_TPL", "BENCH_SNAP");
        host().conn->exec(QStringLiteral("drop table BENCH_TPL"));
    }
    run("drop table if exists BENCH_SNAP");
    run(definition);
    QElapsedTimer timer;
    timer.start();
    run("insert into BENCH_SNAP select * from f_rfyr where (UnUsed=0 or UnUsed is null)");
    run("create index IX_BENCH_SNAP on BENCH_SNAP (ry_no)");
    const double copy = double(timer.nsecsElapsed()) / 1e9;
    const double read = engineSelectSeconds("BENCH_SNAP");
    run("drop table BENCH_SNAP");
    return copy + read;
}

void BM_EngineOpen(benchmark::State &state) { benchratio::measureFastest(state, engineOpenSeconds, &g_engineOpen); }
void BM_EngineSelect(benchmark::State &state)
{
    benchratio::measureFastest(state, [] { return engineSelectSeconds("f_rfyr"); }, &g_engineSelect);
}
void BM_ModuleOpen(benchmark::State &state)
{
    // The first opening of this build provisions the database: not the clerk's daily wait.
    if (!korvex::mainForm())
        host().open();
    benchratio::measureFastest(state, openSeconds, &g_open);
}
void BM_PageSwitchShown(benchmark::State &state) { benchratio::measureFastest(state, shownSwitchSeconds, &g_switchShown); }
void BM_PageSwitchHidden(benchmark::State &state)
{
    benchratio::measureFastest(state, hiddenSwitchSeconds, &g_switchHidden);
}

void BM_PageSwitchAttendance(benchmark::State &state)
{
    benchratio::measureFastest(state, attendanceSwitchSeconds, &g_switchAttendance);
}
void BM_EngineAttendance(benchmark::State &state)
{
    benchratio::measureFastest(state, engineAttendanceSeconds, &g_engineAttendance);
}
void BM_PageSwitchFifth(benchmark::State &state) { benchratio::measureFastest(state, fifthSwitchSeconds, &g_switchFifth); }
void BM_RecalcAll(benchmark::State &state) { benchratio::measureFastest(state, recalcAllSeconds, &g_recalcAll); }

} // namespace

BENCHMARK(BM_EngineOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineSelect)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageSwitchShown)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageSwitchHidden)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineAttendance)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageSwitchAttendance)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageSwitchFifth)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecalcAll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    korvex::closeMyform();
    if (g_failed) {
        std::fprintf(stderr, "bench_open_200k: a measured step failed\n");
        return 1;
    }
    std::printf("module_open_200000_vs_100ms ratio %.3f\n", g_open / kGoal);
    std::printf("page_switch_200000_vs_100ms ratio %.3f\n", g_switchShown / kGoal);
    std::printf("page_switch_hidden_200000_vs_100ms ratio %.3f\n", g_switchHidden / kGoal);
    std::printf("page_switch_fifth_200000_vs_100ms ratio %.3f\n", g_switchFifth / kGoal);
    std::printf("page_switch_attendance_200000_vs_100ms ratio %.3f\n", g_switchAttendance / kGoal);
    std::printf("recalc_all_chosen_200000_vs_100ms ratio %.3f\n", g_recalcAll / kGoal);
    if (g_engineOpen > 0)
        std::printf("module_open_200000_vs_engine ratio %.3f\n", g_open / g_engineOpen);
    if (g_engineAttendance > 0)
        std::printf("page_switch_attendance_200000_vs_engine ratio %.3f\n", g_switchAttendance / g_engineAttendance);
    if (g_engineSelect > 0)
        std::printf("page_switch_200000_vs_engine ratio %.3f\n", g_switchShown / g_engineSelect);
    std::printf("module_open_200000 ms %.1f\npage_switch_200000 ms %.1f\npage_switch_hidden_200000 ms %.1f\n",
        g_open * 1e3, g_switchShown * 1e3, g_switchHidden * 1e3);
    std::fflush(stdout);
    return 0;
}
