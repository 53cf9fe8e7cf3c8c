// Grid export of 100,000 rows (8 columns: texts with Chinese, money, integers, floats, dates)
// from an open dataset. Prints
//   export_csv_100000 ratio V        csv export / writing the same bytes to the file
//   export_csv_100000_floor ratio V  csv export / its floor: reading every exported value as
//                                    the dataset stores it (the least any export of these
//                                    rows reads) and writing the csv bytes
//   export_xlsx_100000 ratio V       xlsx export / libxlsxwriter writing the same cells alone
//                                    (constant-memory mode, as the export runs it)
//   export_xls_100000 ratio V        xls export / its floor: reading the cells as the xls
//                                    writer reads them and writing the file's bytes
//   export_xls_100000_bytes ratio V  xls export / writing the same bytes alone (the floor
//                                    this line had before)
// and the curves at 10,000, 100,000 and 1,000,000 rows (the rows of one table, every text
// of the first two columns distinct), for xls, xlsx and csv:
//   export_<fmt>_<rows> us_row V     microseconds per row (fastest of three runs, of two at
//                                    1,000,000)
//   export_<fmt>_<rows> mb V         peak memory above what the process held before the
//                                    export (the dataset is open before)
//   export_<fmt>_time_1m_vs_10k ratio V     time per row at 1,000,000 / at 10,000 rows
//   export_<fmt>_memory_1m_vs_100k ratio V  peak memory at 1,000,000 / at 100,000 rows
// Each baseline is measured in the same run. The "same bytes" baselines write the finished
// file's bytes (read once beforehand) through the same kind of file as the export (written
// beside the target, synced, renamed onto it); the libxlsxwriter
// baseline writes cells prepared beforehand in memory (UTF-8 texts, numbers, date numbers)
// with the same formats.
#include "benchratio.h"

#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/report/gridexport.h>
#include <host/report/replacefile_p.h>
#include <host/tools/messages.h>
#include <host/widgets/grid.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kCurveRows = 1000000;

// The dataset uses the connection and the connection uses the folder. Globals are destroyed in
// reverse order, so this order of declaration takes them down from the user to the used.
std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<hostdb::Connection> g_conn;
std::unique_ptr<hostdb::Dataset> g_ds;
QList<tessik::GridColumn> g_columns;

// The exporter is given this progress object so that no window is drawn and the times hold only
// the export.
class Silent : public tessik::Progress {
public:
    void showpress(int, int, const QString &) override { }
    void close() override { }
} g_silent;

// The driver's variant contains the sqlite3 pointer, so its data address is a pointer to that
// pointer. Needs an open connection.
sqlite3 *handle()
{
    const QVariant h = g_conn->database().driver()->handle();
    return *static_cast<sqlite3 *const *>(h.constData());
}

// Field names are plain ASCII, while the titles hold Chinese and must be read as UTF-8.
tessik::GridColumn column(const char *field, const char *title, int width)
{
    tessik::GridColumn c;
    c.field = QString::fromLatin1(field);
    c.title = QString::fromUtf8(title);
    c.width = width;
    return c;
}

void setUp()
{
    if (g_ds)
        return;
    g_dir = std::make_unique<QTemporaryDir>();
    g_conn = hostdb::Connection::openServer(g_dir->filePath(QStringLiteral("server")));
    if (!g_conn)
        std::abort();
    if (!g_conn->exec(QStringLiteral(
            "create table sheet (id int identity(1,1) primary key, ry_no varchar(10), "
            "ry_name nvarchar(20), dept_name nvarchar(20), qty money, n int, price float, "
            "riqi datetime, memo nvarchar(40))")))
        std::abort();
    sqlite3 *db = handle();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "insert into sheet values (null,?,?,?,?,?,?,?,?)", -1, &stmt, nullptr);
    for (int r = 0; r < kCurveRows; ++r) {
        const QByteArray no = QStringLiteral("B%1").arg(r + 1, 6, 10, QLatin1Char('0')).toUtf8();
        const QByteArray name = QStringLiteral("工人%1").arg(r + 1).toUtf8();
        sqlite3_bind_text(stmt, 1, no.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, r % 2 ? "一车间" : "二车间", -1, SQLITE_STATIC);
        sqlite3_bind_double(stmt, 4, (r % 5000) * 0.37);
        sqlite3_bind_int(stmt, 5, r);
        sqlite3_bind_double(stmt, 6, (r % 1000) * 1.25);
        sqlite3_bind_text(stmt, 7, r % 2 ? "2026-12-01" : "2026-12-01 08:30:00", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 8, r % 10 ? "正常" : "迟到, 早退", -1, SQLITE_STATIC);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    g_ds = std::make_unique<hostdb::Dataset>();
    g_ds->setConnection(g_conn.get());
    g_ds->setSql(QStringLiteral("select * from sheet where id <= %1 order by id").arg(kRows));
    if (!g_ds->open() || g_ds->rowCount() != kRows)
        std::abort();
    g_columns = { column("ry_no", "工号", 60), column("ry_name", "姓名", 80),
        column("dept_name", "部门", 80), column("qty", "数量", 60), column("n", "件数", 60),
        column("price", "单价", 60), column("riqi", "日期", 120), column("memo", "备注", 120) };
}

QString file(const char *name)
{
    return g_dir->filePath(QString::fromLatin1(name));
}

// Exports all rows to a file in the temporary folder, replacing the one from the iteration before.
// A result with fewer or more than 100,000 rows counts as failed, even if the exporter reports
// success.
void exportOnce(const char *name, tessik::ExportFormat format, benchmark::State &state)
{
    const tessik::ExportResult r
        = tessik::exportDataset(g_ds.get(), g_columns, file(name), format, &g_silent);
    if (!r.ok || r.rows != kRows)
        state.SkipWithError("the export failed");
}

// The finished file's bytes, written again through the export's kind of file.
QByteArray exportedBytes(const char *exported, tessik::ExportFormat format, benchmark::State &state);
void writeBytes(const QByteArray &bytes, const char *name, benchmark::State &state);

void writeSameBytes(const char *exported, const char *name, tessik::ExportFormat format,
                    benchmark::State &state)
{
    const QByteArray bytes = exportedBytes(exported, format, state);
    for (auto _ : state)
        writeBytes(bytes, name, state);
}

// The finished file's bytes, read once.
QByteArray exportedBytes(const char *exported, tessik::ExportFormat format, benchmark::State &state)
{
    if (!QFile::exists(file(exported)))
        exportOnce(exported, format, state);
    QFile in(file(exported));
    if (!in.open(QIODevice::ReadOnly))
        std::abort();
    return in.readAll();
}

void writeBytes(const QByteArray &bytes, const char *name, benchmark::State &state)
{
    tessik::exportimpl::ReplaceFile out(file(name));
    QString error;
    if (!out.open(&error) || out.device()->write(bytes) != bytes.size() || !out.commit(&error))
        state.SkipWithError("the write failed");
}

// The csv's floor: every exported value as the dataset stores it (type and number or UTF-8
// bytes, no conversion) read on as many threads as the export formats on (this one and up to
// 11 helpers), while another thread writes the csv's bytes: the export's work without
// turning values into text.
void BM_CsvFloor(benchmark::State &state)
{
    setUp();
    const QByteArray bytes = exportedBytes("e.csv", tessik::ExportFormat::Csv, state);
    std::vector<int> fields;
    for (const tessik::GridColumn &c : g_columns)
        fields.push_back(g_ds->fieldIndex(c.field));
    const int threads = 1 + std::clamp(QThread::idealThreadCount() - 1, 0, 11);
    std::atomic<bool> failed { false };
    for (auto _ : state) {
        std::thread writer([&] { writeBytes(bytes, "f.csv", state); });
        std::atomic<int> next { 0 };
        std::atomic<qint64> sum { 0 };
        auto read = [&] {
            std::vector<hostdb::Dataset::RawValue> raw(fields.size());
            qint64 n = 0;
            for (int block; (block = next.fetch_add(1)) * 1024 < kRows;) {
                for (int r = block * 1024; r < std::min(kRows, (block + 1) * 1024); ++r) {
                    if (!g_ds->rawValues(r, fields.data(), int(fields.size()), raw.data()))
                        failed = true;
                    for (const hostdb::Dataset::RawValue &v : raw)
                        n += v.size + v.integer;
                }
            }
            sum += n;
        };
        std::vector<std::thread> readers;
        for (int t = 1; t < threads; ++t)
            readers.emplace_back(read);
        read();
        for (std::thread &t : readers)
            t.join();
        writer.join();
        benchmark::DoNotOptimize(sum.load());
    }
    if (failed)
        state.SkipWithError("no stored values");
}

// The xls's floor: every cell as the xls writer reads it (ExportCell: texts as QString,
// numbers and dates as numbers), then the file's bytes written.
void BM_XlsFloor(benchmark::State &state)
{
    setUp();
    const QByteArray bytes = exportedBytes("e.xls", tessik::ExportFormat::Xls, state);
    const auto table = tessik::datasetExportTable(g_ds.get(), g_columns);
    const int cols = table->columnCount();
    tessik::ExportCell cell;
    for (auto _ : state) {
        qint64 n = 0;
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < cols; ++c) {
                table->cell(r, c, false, &cell);
                n += cell.text.size() + qint64(cell.number);
            }
        }
        benchmark::DoNotOptimize(n);
        writeBytes(bytes, "f.xls", state);
    }
}

void BM_CsvExport(benchmark::State &state)
{
    setUp();
    for (auto _ : state)
        exportOnce("e.csv", tessik::ExportFormat::Csv, state);
}

void BM_CsvBytes(benchmark::State &state)
{
    setUp();
    writeSameBytes("e.csv", "b.csv", tessik::ExportFormat::Csv, state);
}

void BM_XlsExport(benchmark::State &state)
{
    setUp();
    for (auto _ : state)
        exportOnce("e.xls", tessik::ExportFormat::Xls, state);
}

void BM_XlsBytes(benchmark::State &state)
{
    setUp();
    writeSameBytes("e.xls", "b.xls", tessik::ExportFormat::Xls, state);
}

void BM_XlsxExport(benchmark::State &state)
{
    setUp();
    for (auto _ : state)
        exportOnce("e.xlsx", tessik::ExportFormat::Xlsx, state);
}

// libxlsxwriter alone: the same cells, prepared in memory beforehand.
void BM_XlsxWriterAlone(benchmark::State &state)
{
    setUp();
    const auto table = tessik::datasetExportTable(g_ds.get(), g_columns);
    struct Cell {
        tessik::ExportCell::Type type;
        QByteArray text;
        double number;
        bool dateOnly;
    };
    const int cols = table->columnCount();
    std::vector<Cell> cells;
    cells.reserve(size_t(kRows) * cols);
    QList<QByteArray> captions;
    for (int c = 0; c < cols; ++c)
        captions << table->column(c).caption.toUtf8();
    tessik::ExportCell cell;
    static const QDate epoch(1899, 12, 30);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < cols; ++c) {
            table->cell(r, c, false, &cell);
            Cell k { cell.type, {}, cell.number, cell.dateOnly };
            if (cell.type == tessik::ExportCell::Text)
                k.text = cell.text.toUtf8();
            else if (cell.type == tessik::ExportCell::DateTime)
                k.number = double(epoch.daysTo(cell.dateTime.date()))
                    + cell.dateTime.time().msecsSinceStartOfDay() / 86400000.0;
            cells.push_back(std::move(k));
        }
    }
    const QByteArray path = QFile::encodeName(file("alone.xlsx"));
    for (auto _ : state) {
        lxw_workbook_options opt {};
        opt.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(path.constData(), &opt);
        lxw_format *bold = workbook_add_format(wb);
        format_set_bold(bold);
        lxw_format *date = workbook_add_format(wb);
        format_set_num_format(date, "yyyy-mm-dd");
        lxw_format *dateTime = workbook_add_format(wb);
        format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
        lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
        for (int c = 0; c < cols; ++c) {
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), table->column(c).width / 7.0, nullptr);
            worksheet_write_string(ws, 0, lxw_col_t(c), captions.at(c).constData(), bold);
        }
        size_t i = 0;
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < cols; ++c, ++i) {
                const Cell &k = cells[i];
                switch (k.type) {
                case tessik::ExportCell::Empty:
                    break;
                case tessik::ExportCell::Text:
                    worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), k.text.constData(), nullptr);
                    break;
                case tessik::ExportCell::Number:
                    worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), k.number, nullptr);
                    break;
                case tessik::ExportCell::DateTime:
                    worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), k.number,
                        k.dateOnly ? date : dateTime);
                    break;
                }
            }
        }
        if (workbook_close(wb) != LXW_NO_ERROR)
            state.SkipWithError("libxlsxwriter failed");
    }
}

BENCHMARK(BM_CsvFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CsvBytes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_XlsBytes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_XlsFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_XlsExport)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_XlsxWriterAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_XlsxExport)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the time per iteration of every run for the ratio lines.
void ratio(const char *name, const char *measured, const char *baseline)
{
    // Both names must be those of registered benchmarks. If either has no time, for example
    // because a filter left it out, the line is not printed.
    const double m = benchratio::seconds()[measured];
    const double b = benchratio::seconds()[baseline];
    if (m > 0 && b > 0)
        std::printf("%s ratio %.3f\n", name, m / b);
}

// The curves: each format at 10,000, 100,000 and 1,000,000 rows, time per row and peak memory.
bool curves()
{
    struct Point {
        double usRow = 0;
        double mb = 0;
    };
    const struct {
        const char *name;
        tessik::ExportFormat format;
    } formats[] = { { "xls", tessik::ExportFormat::Xls }, { "xlsx", tessik::ExportFormat::Xlsx },
        { "csv", tessik::ExportFormat::Csv } };
    const int sizes[] = { 10000, 100000, kCurveRows };
    std::map<std::string, std::map<int, Point>> points;
    for (int n : sizes) {
        hostdb::Dataset ds;
        ds.setConnection(g_conn.get());
        ds.setSql(QStringLiteral("select * from sheet where id <= %1 order by id").arg(n));
        if (!ds.open() || ds.rowCount() != n) {
            std::fprintf(stderr, "ERROR OCCURRED: the dataset of %d rows did not open\n", n);
            return false;
        }
        for (const auto &f : formats) {
            const QString target = g_dir->filePath(QStringLiteral("curve.%1").arg(QString::fromLatin1(f.name)));
            bool ok = true;
            auto once = [&] {
                QElapsedTimer t;
                t.start();
                const tessik::ExportResult r = tessik::exportDataset(&ds, g_columns, target, f.format, &g_silent);
                ok = ok && r.ok && r.rows == n;
                return t.nsecsElapsed() / 1e9;
            };
            Point p;
            p.mb = benchmem::extraPeakMb([&] { once(); });
            p.usRow = benchratio::fastest(once, n >= kCurveRows ? 2 : 3) * 1e6 / n;
            QFile::remove(target);
            if (!ok || p.mb < 0) {
                std::fprintf(stderr, "ERROR OCCURRED: the %s export of %d rows %s\n", f.name, n,
                    ok ? "could not be measured" : "failed");
                return false;
            }
            points[f.name][n] = p;
            std::printf("export_%s_%d us_row %.3f\n", f.name, n, p.usRow);
            std::printf("export_%s_%d mb %.1f\n", f.name, n, p.mb);
            std::fflush(stdout);
        }
    }
    for (const auto &f : formats) {
        const auto &c = points[f.name];
        std::printf("export_%s_time_1m_vs_10k ratio %.3f\n", f.name, c.at(kCurveRows).usRow / c.at(10000).usRow);
        std::printf("export_%s_memory_1m_vs_100k ratio %.3f\n", f.name,
            c.at(kCurveRows).mb / std::max(0.1, c.at(100000).mb));
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ratio("export_csv_100000", "BM_CsvExport", "BM_CsvBytes");
    ratio("export_csv_100000_floor", "BM_CsvExport", "BM_CsvFloor");
    ratio("export_xlsx_100000", "BM_XlsxExport", "BM_XlsxWriterAlone");
    ratio("export_xls_100000", "BM_XlsExport", "BM_XlsFloor");
    ratio("export_xls_100000_bytes", "BM_XlsExport", "BM_XlsBytes");
    std::fflush(stdout);
    setUp();
    const bool ok = curves();
    g_ds.reset();
    g_conn.reset();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
