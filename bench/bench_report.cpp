// Report of 10,000 attendance rows (the shipped template: 8 columns, grouped by department
// with subtotals, page header and footer), every page laid out. Prints
//   report_render_10000 ratio V   laying the rows out into pages / laying the same text out
//                                 with QTextDocument alone (one line per body line, tab
//                                 separated, A4 pages at the same font size)
// Both are measured in the same run; the baseline's text is made beforehand from the
// report's own lines.
#include "benchratio.h"

#include <host/db/types.h>
#include <host/report/reportengine.h>
#include <host/report/reporttemplate.h>

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kRows = 10000;

tessik::ReportTemplate g_template;
tessik::ReportData g_data;
QString g_text;

void setUp()
{
    QFile f(QStringLiteral(KORVEX_SOURCE_DIR "/data/") + QStringLiteral("员工出勤一览表.fr3"));
    if (!f.open(QIODevice::ReadOnly) || !tessik::parseReportTemplate(QString::fromUtf8(f.readAll()), &g_template, nullptr)) {
        std::fprintf(stderr, "template not readable\n");
        std::exit(1);
    }
    g_data.fields = {QStringLiteral("At_ID"), QStringLiteral("riqi"), QStringLiteral("ry_no"), QStringLiteral("ry_name"),
                     QStringLiteral("dept_name"), QStringLiteral("chuqin"), QStringLiteral("dept_bjzu"),
                     QStringLiteral("ry_xishu"), QStringLiteral("jiaban")};
    const QStringList depts = {QStringLiteral("一车间"), QStringLiteral("二车间"), QStringLiteral("包装组"),
                               QStringLiteral("质检部"), QStringLiteral("仓储部")};
    for (int i = 0; i < kRows; ++i) {
        g_data.rows << QVariantList{qlonglong(i + 1), QDateTime(QDate(2026, 12, 1 + i % 28), QTime(0, 0)),
                                    QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("员工%1").arg(i),
                                    depts[i * 5 / kRows], QVariant::fromValue(hostdb::Money::fromUnits(75000 + i % 3 * 2500)),
                                    QStringLiteral("甲班"), QVariant::fromValue(hostdb::Money::fromUnits(12000)),
                                    i % 4 ? QVariant() : QVariant::fromValue(hostdb::Money::fromUnits(15000))};
    }
    tessik::ReportDocument doc;
    tessik::layoutReport(g_template, g_data, {}, QDateTime::currentDateTime(), &doc, nullptr);
    QStringList lines;
    lines << g_template.title;
    for (int i = 0; i < doc.lineCount(); ++i)
        lines << doc.line(i).texts.join(QLatin1Char('\t'));
    g_text = lines.join(QLatin1Char('\n'));
    std::printf("report pages %d\n", doc.pageCount());
}

void BM_ReportLayout(benchmark::State &state)
{
    for (auto _ : state) {
        tessik::ReportDocument doc;
        tessik::layoutReport(g_template, g_data, {}, QDateTime::currentDateTime(), &doc, nullptr);
        int items = 0;
        for (int p = 0; p < doc.pageCount(); ++p)
            items += int(doc.page(p).items.size());
        benchmark::DoNotOptimize(items);
    }
}

void BM_TextDocumentAlone(benchmark::State &state)
{
    for (auto _ : state) {
        QTextDocument doc;
        QFont font;
        font.setPointSizeF(g_template.fontSize);
        doc.setDefaultFont(font);
        doc.setPageSize(QSizeF(180 / 25.4 * 72, 273 / 25.4 * 72));   // A4 inside the margins, points
        doc.setPlainText(g_text);
        benchmark::DoNotOptimize(doc.pageCount());
    }
}

BENCHMARK(BM_ReportLayout)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TextDocumentAlone)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    hostdb::registerMetaTypes();
    setUp();
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double m = benchratio::seconds()["BM_ReportLayout"];
    const double b = benchratio::seconds()["BM_TextDocumentAlone"];
    if (m > 0 && b > 0)
        std::printf("report_render_10000 ratio %.3f\n", m / b);
    benchmark::Shutdown();
    return 0;
}
