// The attendance report (the shipped template: 8 columns, grouped by department with
// subtotals, page header and footer). Prints
//   report_render_10000 ratio V    10,000 rows laid out into pages, every page made / a plain
//                                  loop over the same rows that formats every cell, sums
//                                  per department and cuts the pages (no fonts, no items)
//   report_render_10000_textdocument ratio V   the same against laying the report's text
//                                  out with QTextDocument (this line's baseline before)
// and the preview of the report over an open dataset (the sheet query's rows, in department
// order) at 10,000, 100,000 and 1,000,000 rows: the report prepared and its first page
// drawn in the shown preview,
//   report_preview_<rows> ms V     time to the first page (fastest of three, of two at 1M)
//   report_preview_<rows> mb V     peak memory above what the process held with the
//                                  dataset open
//   report_preview_memory_1m_vs_100k ratio V
//   report_preview_time_1m_vs_10k ratio V   time per row at 1,000,000 / at 10,000 rows
// The preview part uses only the report component and the preview, so that the same source
// measures an earlier build of them.
#include "benchratio.h"

#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/db/types.h>
#include <host/report/report.h>
#include <host/report/reportengine.h>
#include <host/report/reportpreview.h>
#include <host/report/reporttemplate.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QPixmap>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 10000;
constexpr int kPreviewRows = 1000000;

tessik::ReportTemplate g_template;
tessik::ReportData g_data;
QString g_text;
const QStringList g_depts = {QStringLiteral("一车间"), QStringLiteral("二车间"), QStringLiteral("包装组"),
                             QStringLiteral("质检部"), QStringLiteral("仓储部")};

bool readTemplate()
{
    QFile f(QStringLiteral(KORVEX_SOURCE_DIR "/data/") + QStringLiteral("员工出勤一览表.fr3"));
    return f.open(QIODevice::ReadOnly)
        && tessik::parseReportTemplate(QString::fromUtf8(f.readAll()), &g_template, nullptr);
}

#ifndef KORVEX_EARLIER_REPORT
void setUp()
{
    g_data.fields = {QStringLiteral("At_ID"), QStringLiteral("riqi"), QStringLiteral("ry_no"), QStringLiteral("ry_name"),
                     QStringLiteral("dept_name"), QStringLiteral("chuqin"), QStringLiteral("dept_bjzu"),
                     QStringLiteral("ry_xishu"), QStringLiteral("jiaban")};
    for (int i = 0; i < kRows; ++i) {
        g_data.rows << QVariantList{qlonglong(i + 1), QDateTime(QDate(2026, 12, 1 + i % 28), QTime(0, 0)),
                                    QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("员工%1").arg(i),
                                    g_depts[i * 5 / kRows], QVariant::fromValue(hostdb::Money::fromUnits(75000 + i % 3 * 2500)),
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

// The report's whole work for a print or an export: the layout and every page made.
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

// The plain way of the same work: every cell formatted as its column says, the sums per
// department with their subtotal and grand total texts, the pages cut by counting lines
// (as many as the report's pages hold).
void BM_PlainLoop(benchmark::State &state)
{
    const tessik::ReportTemplate &t = g_template;
    const int nc = int(t.columns.size());
    QList<int> fields;
    for (const tessik::ReportColumn &c : t.columns)
        fields << g_data.fieldIndex(c.field);
    const int deptField = g_data.fieldIndex(t.groupField);
    // The body lines a page holds, below the column titles.
    const double lh = t.fontSize * 25.4 / 72.0 * 1.7;
    const double body = 297 - t.marginTop - t.marginBottom - 3 * lh - lh;
    const int perPage = int(body / lh);
    for (auto _ : state) {
        qint64 chars = 0;
        int line = 0, pages = 1;
        auto cut = [&] {
            if (++line > perPage) {
                ++pages;
                line = 1;
            }
        };
        QList<std::int64_t> sums(nc, 0), all(nc, 0);
        QString dept;
        auto subtotal = [&] {
            for (int c = 0; c < nc; ++c) {
                if (!t.columns[c].total)
                    continue;
                chars += tessik::formatReportValue(QVariant::fromValue(hostdb::Money::fromUnits(sums[c])),
                                                   t.columns[c].format).size();
                all[c] += sums[c];
                sums[c] = 0;
            }
            cut();
        };
        for (const QVariantList &row : std::as_const(g_data.rows)) {
            const QString d = row.at(deptField).toString();
            if (d != dept) {
                if (!dept.isEmpty())
                    subtotal();
                dept = d;
                cut();   // the department's header
            }
            for (int c = 0; c < nc; ++c) {
                const QVariant &v = row.at(fields[c]);
                chars += tessik::formatReportValue(v, t.columns[c].format).size();
                if (t.columns[c].total && v.isValid())
                    sums[c] += v.value<hostdb::Money>().units();
            }
            cut();
        }
        subtotal();
        for (int c = 0; c < nc; ++c)
            if (t.columns[c].total)
                chars += tessik::formatReportValue(QVariant::fromValue(hostdb::Money::fromUnits(all[c])),
                                                   t.columns[c].format).size();
        cut();
        benchmark::DoNotOptimize(chars);
        benchmark::DoNotOptimize(pages);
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
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TextDocumentAlone)->Unit(benchmark::kMillisecond)->MinTime(1.0);
#endif

// --- the preview over a dataset ------------------------------------------------------------

sqlite3 *handle(hostdb::Connection *conn)
{
    const QVariant h = conn->database().driver()->handle();
    return *static_cast<sqlite3 *const *>(h.constData());
}

// F_Attendance's columns with `rows` rows in department and person order.
bool fillAttendance(hostdb::Connection *conn, int rows)
{
    if (!conn->exec(QStringLiteral(
            "create table F_Attendance (At_ID int identity(1,1) primary key, riqi datetime, ry_no varchar(20), "
            "ry_name varchar(20), dept_name varchar(20), chuqin money, dept_bjzu nvarchar(20), ry_xishu money, "
            "jiaban money)")))
        return false;
    sqlite3 *db = handle(conn);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "insert into F_Attendance values (null,?,?,?,?,?,?,?,?)", -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    const int persons = 2000;
    const int days = std::max(1, rows / persons);
    bool ok = true;
    for (int i = 0; i < rows && ok; ++i) {
        const int person = i / days;
        const QByteArray day = QDate(2024, 1, 1).addDays(i % days).toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        const QByteArray no = QStringLiteral("%1").arg(person, 5, 10, QLatin1Char('0')).toUtf8();
        const QByteArray name = QStringLiteral("员工%1").arg(person).toUtf8();
        const QByteArray dept = g_depts[person * 5 / persons % 5].toUtf8();
        sqlite3_bind_text(stmt, 1, day.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, no.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 4, dept.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(stmt, 5, 7.5 + i % 3 * 0.25);
        sqlite3_bind_text(stmt, 6, "甲班", -1, SQLITE_STATIC);
        sqlite3_bind_double(stmt, 7, 1.2);
        if (i % 4)
            sqlite3_bind_null(stmt, 8);
        else
            sqlite3_bind_double(stmt, 8, 1.5);
        ok = sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (!ok)
        std::fprintf(stderr, "ERROR OCCURRED: the attendance rows were refused: %s\n", sqlite3_errmsg(db));
    return ok;
}

bool previewCurve()
{
    QTemporaryDir dir;
    auto conn = hostdb::Connection::openServer(dir.filePath(QStringLiteral("server")));
    if (!conn || !fillAttendance(conn.get(), kPreviewRows))
        return false;
    struct Point {
        double ms = 0;
        double mb = 0;
    };
    std::map<int, Point> points;
    for (const int n : {10000, 100000, kPreviewRows}) {
        hostdb::Dataset sheet;
        sheet.setConnection(conn.get());
        sheet.setSql(QStringLiteral("select * from F_Attendance where At_ID <= %1 order by At_ID").arg(n));
        if (!sheet.open() || sheet.rowCount() != n) {
            std::fprintf(stderr, "ERROR OCCURRED: the sheet of %d rows did not open\n", n);
            return false;
        }
        tessik::ReportPreview preview;
        preview.resize(900, 1000);
        preview.show();
        bool ok = true;
        auto once = [&] {
            tessik::Report report;
            report.setReportTemplate(g_template);
            report.setDataset(QStringLiteral("frxDBDataset1"), &sheet);
            report.setPreview(&preview);
            QElapsedTimer t;
            t.start();
            ok = ok && report.showReport();
            const QPixmap first = preview.grab();
            const double s = t.nsecsElapsed() / 1e9;
            ok = ok && !first.isNull() && preview.pageCount() > n / 60;
            preview.clear();
            return s;
        };
        Point p;
        p.mb = benchmem::extraPeakMb([&] { once(); });
        p.ms = benchratio::fastest(once, n >= kPreviewRows ? 2 : 3) * 1000;
        if (!ok || p.mb < 0) {
            std::fprintf(stderr, "ERROR OCCURRED: the preview of %d rows %s\n", n, ok ? "could not be measured" : "failed");
            return false;
        }
        points[n] = p;
        std::printf("report_preview_%d ms %.1f\n", n, p.ms);
        std::printf("report_preview_%d mb %.1f\n", n, p.mb);
        std::fflush(stdout);
    }
    std::printf("report_preview_memory_1m_vs_100k ratio %.3f\n", points[kPreviewRows].mb / std::max(0.1, points[100000].mb));
    std::printf("report_preview_time_1m_vs_10k ratio %.3f\n",
                points[kPreviewRows].ms / kPreviewRows / (points[10000].ms / 10000));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    hostdb::registerMetaTypes();
    if (!readTemplate()) {
        std::fprintf(stderr, "ERROR OCCURRED: the report template is not readable\n");
        return 1;
    }
#ifndef KORVEX_EARLIER_REPORT
    setUp();
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double m = benchratio::seconds()["BM_ReportLayout"];
    const double plain = benchratio::seconds()["BM_PlainLoop"];
    const double text = benchratio::seconds()["BM_TextDocumentAlone"];
    if (m > 0 && plain > 0)
        std::printf("report_render_10000 ratio %.3f\n", m / plain);
    if (m > 0 && text > 0)
        std::printf("report_render_10000_textdocument ratio %.3f\n", m / text);
    std::fflush(stdout);
    benchmark::Shutdown();
#endif
    return previewCurve() ? 0 : 1;
}
