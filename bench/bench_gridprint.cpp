// The attendance sheet's print (打印 on the sheet page: the grid printer over the sheet grid)
// against the report engine on the same rows. The sheet holds one day of n persons, shown in a
// grid with the sheet's eight columns. Prints
//   sheet_print_10000 ratio V     the grid print of 10,000 rows laid out and every page made
//                                 (what printing does) / the attendance report (the shipped
//                                 template) over the same dataset laid out and every page made
//   sheet_print_<n> ms V          the print preview's window shown with its first page drawn,
//                                 n = 10,000 and 70,000 (fastest of three)
//   sheet_print_<n> mb V          its peak memory above what the process held with the sheet
//                                 open
//   sheet_print_memory_70000_vs_10000 ratio V
#include "benchratio.h"

#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/db/types.h>
#include <host/report/gridprint.h>
#include <host/report/report.h>
#include <host/report/reportengine.h>
#include <host/report/reportpreview.h>
#include <host/report/reporttemplate.h>
#include <host/widgets/grid.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QSqlDriver>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// kRows is the size of the ratio and of the smaller preview. kMostRows is the size of the larger
// preview and also the number of rows setUp writes, so no sheet can ask for more than that.
constexpr int kRows = 10000;
constexpr int kMostRows = 70000;
const QString kHeading = QStringLiteral("员工出勤明细表");

std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<hostdb::Connection> g_conn;
tessik::ReportTemplate g_template;

// Each member points at the one before it: the grid at the source, the source at the dataset.
// Members are destroyed in reverse order, so the grid goes first and the dataset last; reordering
// them would leave pointers to dead objects. openSheet keeps the struct on the heap, so these
// addresses stay the same when the owner changes.
struct Sheet {
    hostdb::Dataset dataset;
    std::unique_ptr<hostdb::DataSource> source;
    std::unique_ptr<tessik::Grid> grid;
};

tessik::GridColumn column(const char *field, const char *title, int width)
{
    tessik::GridColumn c;
    c.field = QString::fromLatin1(field);
    c.title = QString::fromUtf8(title);
    c.width = width;
    return c;
}

// Reads the report template and fills one table with kMostRows persons, from which openSheet later
// takes the first n. Returns false as soon as a step fails, and main then stops before measuring.
bool setUp()
{
    // The source folder is built in at compile time, so the template has to be there when the
    // bench runs.
    QFile f(QStringLiteral(KORVEX_SOURCE_DIR "/data/") + QStringLiteral("员工出勤一览表.fr3"));
    if (!f.open(QIODevice::ReadOnly) || !tessik::parseReportTemplate(QString::fromUtf8(f.readAll()), &g_template, nullptr))
        return false;
    g_dir = std::make_unique<QTemporaryDir>();
    g_conn = hostdb::Connection::openServer(g_dir->filePath(QStringLiteral("server")));
    if (!g_conn
        || !g_conn->exec(QStringLiteral(
            "create table F_Attendance (At_ID int identity(1,1) primary key, riqi datetime, ry_no varchar(20), "
            "ry_name varchar(20), dept_name varchar(20), chuqin money, dept_bjzu nvarchar(20), ry_xishu money, "
            "jiaban money)")))
        return false;
    const QVariant h = g_conn->database().driver()->handle();
    // The variant holds the driver's own sqlite3 pointer, hence the double indirection. The handle
    // still belongs to the connection and is not closed here.
    sqlite3 *db = *static_cast<sqlite3 *const *>(h.constData());
    // One transaction around the loop, so the 70,000 inserts share one commit instead of syncing
    // for each row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    // The values go by position: null lets the engine number At_ID, the date is fixed, and the
    // seven parameters follow the table's column order from ry_no to jiaban.
    if (sqlite3_prepare_v2(db, "insert into F_Attendance values (null,'2026-12-20',?,?,?,?,?,?,?)", -1, &stmt, nullptr)
        != SQLITE_OK)
        return false;
    const QStringList depts = {QStringLiteral("一车间"), QStringLiteral("二车间"), QStringLiteral("包装组"),
                               QStringLiteral("质检部"), QStringLiteral("仓储部")};
    bool ok = true;
    for (int i = 0; i < kMostRows && ok; ++i) {
        // Zero padding makes text order equal number order, R00000 to R69999, which the sheet's
        // sort by ry_no relies on.
        const QByteArray no = QStringLiteral("R%1").arg(i, 5, 10, QLatin1Char('0')).toUtf8();
        const QByteArray name = QStringLiteral("员工%1").arg(i).toUtf8();
        // Splits the rows into five equal blocks of 14,000: row 13,999 gives 69,995 / 70,000 = 0,
        // row 14,000 gives 1, row 69,999 gives 4. The first 10,000 persons therefore all fall in
        // the first department.
        const QByteArray dept = depts[i * 5 / kMostRows].toUtf8();
        sqlite3_bind_text(stmt, 1, no.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, dept.constData(), -1, SQLITE_TRANSIENT);
        // Cycles through 7.5, 7.75 and 8.0.
        sqlite3_bind_double(stmt, 4, 7.5 + i % 3 * 0.25);
        sqlite3_bind_text(stmt, 5, "甲班", -1, SQLITE_STATIC);
        sqlite3_bind_double(stmt, 6, 1.2);
        // Overtime is set for one row in four and null for the rest. Bindings survive
        // sqlite3_reset, so the null has to be bound explicitly or the last 1.5 would carry over.
        if (i % 4)
            sqlite3_bind_null(stmt, 7);
        else
            sqlite3_bind_double(stmt, 7, 1.5);
        ok = sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return ok;
}

// The sheet of the first n persons, in a grid with the sheet's columns.
std::unique_ptr<Sheet> openSheet(int n)
{
    auto s = std::make_unique<Sheet>();
    s->dataset.setConnection(g_conn.get());
    // Counts on At_ID running from 1 without gaps; the row count check below rejects a sheet of
    // any other size.
    s->dataset.setSql(QStringLiteral("select * from F_Attendance where At_ID <= %1 order by dept_name,ry_no").arg(n));
    if (!s->dataset.open() || s->dataset.rowCount() != n)
        return nullptr;
    s->source = std::make_unique<hostdb::DataSource>(&s->dataset);
    s->grid = std::make_unique<tessik::Grid>();
    s->grid->setDataSource(s->source.get());
    s->grid->setColumns({column("riqi", "日期", 90), column("ry_no", "编号", 70), column("ry_name", "姓名", 80),
                         column("dept_name", "部门", 90), column("dept_bjzu", "班组", 80), column("chuqin", "出勤", 60),
                         column("jiaban", "加班", 60), column("ry_xishu", "技能系数", 70)});
    return s;
}

std::unique_ptr<Sheet> g_sheet;

// Asks for each page in turn, so the time covers making the pages as well as the layout. The item
// total gives the benchmark a result that depends on all of them.
int everyPage(const tessik::ReportDocument &doc)
{
    int items = 0;
    for (int p = 0; p < doc.pageCount(); ++p)
        items += int(doc.page(p).items.size());
    return items;
}

void BM_GridPrint(benchmark::State &state)
{
    for (auto _ : state) {
        tessik::ReportDocument doc;
        if (!tessik::layoutGridPrint(g_sheet->grid.get(), kHeading, &doc))
            state.SkipWithError("the grid print failed");
        benchmark::DoNotOptimize(everyPage(doc));
    }
}

// Reads the dataset behind the same g_sheet that BM_GridPrint prints, so both sides handle
// identical rows.
void BM_ReportEngine(benchmark::State &state)
{
    for (auto _ : state) {
        tessik::ReportDocument doc;
        if (!tessik::layoutReport(g_template, tessik::reportSource(&g_sheet->dataset), {}, QDateTime::currentDateTime(),
                                  &doc, nullptr))
            state.SkipWithError("the report failed");
        benchmark::DoNotOptimize(everyPage(doc));
    }
}

BENCHMARK(BM_GridPrint)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReportEngine)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Opens a separate sheet per size and drops it before the next size, so the two are not held
// together. Stops at the first failure.
bool previewCurve()
{
    std::map<int, double> mb;
    for (const int n : {kRows, kMostRows}) {
        std::unique_ptr<Sheet> sheet = openSheet(n);
        if (!sheet) {
            std::fprintf(stderr, "ERROR OCCURRED: the sheet of %d rows did not open\n", n);
            return false;
        }
        bool ok = true;
        // One full preview from layout to drawn page, returning seconds. Page checks come after
        // the clock is read, and ok gathers failures over the memory run and all timed runs.
        auto once = [&] {
            QElapsedTimer t;
            t.start();
            tessik::ReportDocument doc;
            ok = ok && tessik::layoutGridPrint(sheet->grid.get(), kHeading, &doc);
            tessik::GridPrintPreview preview(doc, kHeading);
            preview.show();
            // grab renders the widget at once, so the first page is drawn without running an event
            // loop.
            const QPixmap first = preview.preview()->grab();
            const double s = t.nsecsElapsed() / 1e9;
            // Catches a layout that lost rows: 10,000 rows must give more than 166 pages, 70,000
            // more than 1,166.
            ok = ok && !first.isNull() && preview.preview()->pageCount() > n / 60;
            return s;
        };
        const double peak = benchmem::extraPeakMb([&] { once(); });
        const double ms = benchratio::fastest(once) * 1000;
        if (!ok || peak < 0) {
            std::fprintf(stderr, "ERROR OCCURRED: the print preview of %d rows %s\n", n, ok ? "could not be measured" : "failed");
            return false;
        }
        mb[n] = peak;
        std::printf("sheet_print_%d ms %.1f\n", n, ms);
        std::printf("sheet_print_%d mb %.1f\n", n, peak);
        std::fflush(stdout);
    }
    // The floor of 0.1 MB keeps the division defined when the small sheet shows no measurable
    // growth.
    std::printf("sheet_print_memory_70000_vs_10000 ratio %.3f\n", mb[kMostRows] / std::max(0.1, mb[kRows]));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede the QApplication, which picks its platform plugin on construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    hostdb::registerMetaTypes();
    if (!setUp() || !(g_sheet = openSheet(kRows))) {
        std::fprintf(stderr, "ERROR OCCURRED: the sheet could not be made\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double grid = benchratio::seconds()["BM_GridPrint"];
    const double report = benchratio::seconds()["BM_ReportEngine"];
    if (grid > 0 && report > 0)
        std::printf("sheet_print_10000 ratio %.3f\n", grid / report);
    std::fflush(stdout);
    benchmark::Shutdown();
    const bool ok = previewCurve();
    // The sheet goes before the connection its dataset uses, and both before the QApplication ends
    // with main, since the grid is a widget. The temporary folder is left to static destruction,
    // after the database is closed.
    g_sheet.reset();
    g_conn.reset();
    return ok ? 0 : 1;
}
