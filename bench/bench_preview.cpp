// The share preview ("明细") of a 5,000-worker batch on the coefficient page, against the
// generation's own share computation for the same batch (the shares it writes, worked out from
// the worker grid). Lines:
//   preview_open_n5000 ratio V       (shares worked out + the preview made, laid out and painted
//                                     in its open question box) ÷ (shares worked out)
//   preview_rows_n5000 ratio V       the preview's rows and sums made from the shares ÷ shares
//   preview_open_5000_vs_500 ratio V the preview opened for 5,000 workers ÷ for 500: the preview
//                                     reads no row of the database and draws only what is shown
// and the seconds of each.

#include <allocation/allocationpages.h>
#include <allocation/batchgenerator.h>
#include <allocation/previewtable.h>
#include <allocation/shareplan.h>
#include <allocation/sharepreview.h>
#include <personnel/personnellists.h>
#include <plugin/quivform.h>

#include <host/db/connection.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/detailsbox.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/grid.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include "benchdata.h"
#include "benchratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

const QString kAdmin = QStringLiteral("系统管理员");
constexpr int kWorkers = 5000;

double g_plan = 0;      // the shares
double g_preview = 0;   // the shares and the preview opened
double g_panel = 0;     // the preview opened from shares already worked out
double g_small = 0;     // the same for 500 workers
double g_model = 0;     // the preview's rows and sums made from the shares

void typeInto(tessik::EntryPanel *panel, const QString &field, const QString &text)
{
    if (tessik::FieldEditor *editor = panel ? panel->editor(field) : nullptr)
        editor->setText(text);
}

// A window on page 3 with every one of the n workers chosen and two allocation items.
struct Window {
    QTemporaryDir dir;
    std::unique_ptr<hostdb::Connection> conn;
    std::unique_ptr<korvex::QuivForm> form;
    int workers = 0;

    explicit Window(int n)
        : workers(n)
    {
        conn = benchdata::makeDatabase(dir.path(), n);
        conn->exec(QStringLiteral("delete from tempconfig where key_name='F_jijm_XSFT'"));
        conn->exec(QStringLiteral("insert into tempconfig (key_name,key_index,gridwidth) values "
                                  "('F_jijm_XSFT',0,'数量,金额,')"));
        tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
        tessik::setSettingsFolder(dir.path());
        korvex::PluginContext ctx;
        ctx.conn = conn.get();
        ctx.user = kAdmin;
        ctx.caption = korvex::kModuleCaption;
        ctx.hostFolder = dir.path() + QLatin1Char('/');
        form = std::make_unique<korvex::QuivForm>(ctx);
        form->createContext();
        form->openPath(QStringLiteral("f_jijm"), kAdmin, korvex::kModuleCaption);
        form->pageControl1()->setCurrentIndex(2);
        korvex::AllocationPages *pages = form->pages();
        typeInto(pages->inputPanel(), QStringLiteral("riqi"), QDate::currentDate().toString(Qt::ISODate));
        typeInto(pages->inputPanel(), QStringLiteral("ip_djjw"), QStringLiteral("1.5"));
        typeInto(pages->itemsPanel(), QStringLiteral("ip_uuld"), QStringLiteral("1000"));
        typeInto(pages->itemsPanel(), QStringLiteral("jjje"), QStringLiteral("1500"));
        form->personnel()->candidateGrid()->selectAll();
        pages->Change(nullptr);
        QApplication::processEvents();
    }
    ~Window()
    {
        form->releaseContext();
        form.reset();
    }
};

double planSeconds(Window &w)
{
    QElapsedTimer timer;
    timer.start();
    const auto plan = w.form->generator()->sharePlan();
    const double s = double(timer.nsecsElapsed()) / 1e9;
    if (!plan || plan->workerCount() != w.workers)
        std::fprintf(stderr, "the plan holds %d workers\n", plan ? plan->workerCount() : -1);
    return s;
}

// The question box opened at its details, painted. withPlan: the shares are worked out first.
double previewSeconds(Window &w, bool withPlan)
{
    std::shared_ptr<const korvex::shareplan::Plan> plan;
    if (!withPlan)
        plan = w.form->generator()->sharePlan();
    QElapsedTimer timer;
    timer.start();
    if (withPlan)
        plan = w.form->generator()->sharePlan();
    tessik::MessageDetails details;
    details.make = [plan](QWidget *parent) -> QWidget * {
        return korvex::makeSharePreview(plan, { QStringLiteral("③按系数") }, parent);
    };
    tessik::DetailsBox box(QStringLiteral("确定以下信息为依据"), tessik::MsgType::Confirmation,
                           tessik::Yes | tessik::No, tessik::Yes, details, w.form.get());
    // The question is on screen; the clerk presses 明细.
    box.show();
    QApplication::processEvents();
    if (withPlan)
        timer.restart(), plan = w.form->generator()->sharePlan();
    else
        timer.restart();
    box.setDetailsShown(true);
    // Until the window system has the painted box.
    QApplication::processEvents();
    const double s = double(timer.nsecsElapsed()) / 1e9;
    auto *view = box.findChild<QTableView *>(QStringLiteral("SharePreview"));
    if (!view || view->model()->rowCount() != plan->workerCount() + 3)
        std::fprintf(stderr, "the preview shows %d rows\n", view ? view->model()->rowCount() : -1);
    box.hide();
    return s;
}

double modelSeconds(Window &w)
{
    const auto plan = w.form->generator()->sharePlan();
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<korvex::PreviewModel> model(korvex::sharePreviewModel(plan));
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_PreviewModel(benchmark::State &state)
{
    Window w(kWorkers);
    benchratio::measureFastest(state, [&] { return modelSeconds(w); }, &g_model, 5);
}

void BM_PreviewPanelSmall(benchmark::State &state)
{
    Window w(kWorkers / 10);
    benchratio::measureFastest(state, [&] { return previewSeconds(w, false); }, &g_small, 5);
}

void BM_SharePlan(benchmark::State &state)
{
    Window w(kWorkers);
    benchratio::measureFastest(state, [&] { return planSeconds(w); }, &g_plan, 5);
}

void BM_PreviewOpen(benchmark::State &state)
{
    Window w(kWorkers);
    benchratio::measureFastest(state, [&] { return previewSeconds(w, true); }, &g_preview, 5);
}

void BM_PreviewPanel(benchmark::State &state)
{
    Window w(kWorkers);
    benchratio::measureFastest(state, [&] { return previewSeconds(w, false); }, &g_panel, 5);
}

} // namespace

BENCHMARK(BM_SharePlan)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewPanel)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewModel)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewPanelSmall)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_plan > 0) {
        std::printf("preview_open_n%d ratio %.3f\n", kWorkers, g_preview / g_plan);
        std::printf("preview_rows_n%d ratio %.3f\n", kWorkers, g_model / g_plan);
    }
    if (g_small > 0)
        std::printf("preview_open_%d_vs_%d ratio %.3f\n", kWorkers, kWorkers / 10, g_panel / g_small);
    std::printf("share_plan_n%d seconds %.4f\n", kWorkers, g_plan);
    std::printf("preview_open_n%d seconds %.4f\n", kWorkers, g_preview);
    std::printf("preview_panel_n%d seconds %.4f\n", kWorkers, g_panel);
    std::fflush(stdout);
    return 0;
}
