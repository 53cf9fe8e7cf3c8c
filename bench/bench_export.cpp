// Grid export of 100,000 rows (8 columns: texts with Chinese, money, integers, floats, dates)
// from an open dataset. Prints
//   export_csv_100000 ratio V    csv export / writing the same bytes to the file
//   export_xlsx_100000 ratio V   xlsx export / libxlsxwriter writing the same cells alone
//   export_xls_100000 ratio V    xls export / writing the same bytes to the file
//   export_csv_100000_floor ratio V  reading every exported value from the dataset alone /
//                                    writing the csv bytes: no export of these rows from the
//                                    dataset can come below it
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
#include <QFile>
#include <QSqlDriver>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 100000;

std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<hostdb::Connection> g_conn;
std::unique_ptr<hostdb::Dataset> g_ds;
QList<tessik::GridColumn> g_columns;

class Silent : public tessik::Progress {
public:
    void showpress(int, int, const QString &) override { }
    void close() override { }
} g_silent;

sqlite3 *handle()
{
    const QVariant h = g_conn->database().driver()->handle();
    return *static_cast<sqlite3 *const *>(h.constData());
}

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
    for (int r = 0; r < kRows; ++r) {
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
    g_ds->setSql(QStringLiteral("select * from sheet order by id"));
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

void exportOnce(const char *name, tessik::ExportFormat format, benchmark::State &state)
{
    const tessik::ExportResult r
        = tessik::exportDataset(g_ds.get(), g_columns, file(name), format, &g_silent);
    if (!r.ok || r.rows != kRows)
        state.SkipWithError("the export failed");
}

// The finished file's bytes, written again through the export's kind of file.
void writeSameBytes(const char *exported, const char *name, tessik::ExportFormat format,
                    benchmark::State &state)
{
    if (!QFile::exists(file(exported)))
        exportOnce(exported, format, state);
    QFile in(file(exported));
    if (!in.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray bytes = in.readAll();
    for (auto _ : state) {
        tessik::exportimpl::ReplaceFile out(file(name));
        QString error;
        if (!out.open(&error) || out.device()->write(bytes) != bytes.size() || !out.commit(&error))
            state.SkipWithError("the write failed");
    }
}

// Every value of the exported columns read from the dataset, nothing written: what any
// export of these rows pays before it formats a byte.
void BM_DatasetRead(benchmark::State &state)
{
    setUp();
    QList<int> fields;
    for (const tessik::GridColumn &c : g_columns)
        fields << g_ds->fieldIndex(c.field);
    for (auto _ : state) {
        qint64 n = 0;
        for (int r = 0; r < kRows; ++r)
            for (int f : fields)
                n += g_ds->value(r, f).isValid();
        benchmark::DoNotOptimize(n);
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

BENCHMARK(BM_DatasetRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CsvBytes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_XlsBytes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_XlsExport)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_XlsxWriterAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_XlsxExport)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the time per iteration of every run for the ratio lines.
void ratio(const char *name, const char *measured, const char *baseline)
{
    const double m = benchratio::seconds()[measured];
    const double b = benchratio::seconds()[baseline];
    if (m > 0 && b > 0)
        std::printf("%s ratio %.3f\n", name, m / b);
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
    ratio("export_xlsx_100000", "BM_XlsxExport", "BM_XlsxWriterAlone");
    ratio("export_xls_100000", "BM_XlsExport", "BM_XlsBytes");
    ratio("export_csv_100000_floor", "BM_DatasetRead", "BM_CsvBytes");
    g_ds.reset();
    g_conn.reset();
    benchmark::Shutdown();
    return 0;
}
