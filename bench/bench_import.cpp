// Import of a summary sheet: an xlsx of 100,000 lines (the seven captioned columns of the
// summary line table) through the tools package's MyImport into f_UFRK_HZB, in one
// transaction, the dataset re-read afterwards. Prints
//   import_xlsx_100000 ratio V       the import / its plain work: reading the same file with
//                                    QuaZip and QXmlStreamReader (cells kept in memory), the
//                                    same rows inserted with one prepared statement in one
//                                    transaction, and the dataset's statement stepped once
//                                    over them (the re-read)
//   import_xlsx_100000_read ratio V  the import / the reading alone (this line's baseline
//                                    before)
// The reading runs in the helper process quazip_read (QuaZip may not share a process with
// the tools package, see quazipread/), which measures its own fastest of three reads; the
// import and the writing are the fastest of three runs here, each on an emptied table. The
// rows the plain insert writes are those the import wrote, read back beforehand.
#include "benchratio.h"

#include <host/app/demoserver.h>
#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/messages.h>
#include <host/tools/myimport.h>
#include <host/tools/tools.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDriver>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <memory>

namespace {

// Number of data lines in the sheet, the header not counted. The result name import_xlsx_100000 in
// main spells the figure out, so the two change together.
constexpr int kRows = 100000;

std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<hostdb::Connection> g_conn;
QString g_file;
double g_import = 0;
double g_baseline = 0;
double g_write = 0;
bool g_failed = false;

// Discards every progress call, so no drawing of a progress window enters the measured time.
class Silent : public tessik::Progress {
public:
    void showpress(int, int, const QString &) override { }
    void close() override { }
};

// Both benchmarks call this before their timed loop; the first call builds the database and the
// sheet, later ones return at once, so either benchmark can run alone.
void prepare()
{
    if (g_conn)
        return;
    g_dir = std::make_unique<QTemporaryDir>();
    g_conn = payrollhost::DemoServer::create(g_dir->path(), hostdb::Dialect::Server, false);
    hostdb::Connection *conn = g_conn.get();
    conn->exec(QStringLiteral("create table f_UFRK_HZB (VoucherCode nvarchar(50), BusinessType nvarchar(50), "
                              "Warehouse nvarchar(50), 质量等级 nvarchar(50), Department nvarchar(50), "
                              "InventoryCode nvarchar(50), Inventory nvarchar(100), Specification nvarchar(100), "
                              "Unit nvarchar(20), ReceiveQuantity decimal(18,4), state_id int, RKHZ_ID int, GP_ID int)"));
    // Column name, caption and type of each field. The caption goes both into the field
    // registration and into row 0 of the sheet, and the order here is the order of the sheet's
    // columns.
    const char *const fields[][3] = {
        { "质量等级", "质量等级", "字符型" }, { "Department", "部门", "字符型" },
        { "InventoryCode", "产品编号", "字符型" }, { "Inventory", "产品名称", "字符型" },
        { "Specification", "规格", "字符型" }, { "Unit", "计量单位", "字符型" },
        { "ReceiveQuantity", "数量", "数值型" },
    };
    int order = 1;
    for (const auto &f : fields) {
        tessik::SetSysField(order, order, QStringLiteral("f_UFRK_HZB"), QStringLiteral("入库汇总明细"),
                            QString::fromUtf8(f[0]), QString::fromUtf8(f[1]), QString::fromUtf8(f[2]), 500,
                            QStringLiteral("显示"), QStringLiteral("TMyDBEdit"), QStringLiteral("工资管理"), 0, conn);
        ++order;
    }
    g_file = g_dir->path() + QStringLiteral("/汇总.xlsx");
    // The xlsx writer takes a char path, and the file name is not ASCII, so it is converted to the
    // encoding the file system expects.
    const QByteArray path = QFile::encodeName(g_file);
    lxw_workbook *wb = workbook_new(path.constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    for (int c = 0; c < 7; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), fields[c][1], nullptr);
    const char *const grades[] = { "A级", "B级", "C级", "" };
    // Row 0 holds the captions, so data starts at 1. Row 1, for example, gets B级, 第2车间, P0001,
    // 产品1号, M5, 件 and 1.25.
    for (int r = 1; r <= kRows; ++r) {
        const QByteArray dept = QStringLiteral("第%1车间").arg(r % 7 + 1).toUtf8();
        const QByteArray code = QStringLiteral("P%1").arg(r % 500, 4, 10, QLatin1Char('0')).toUtf8();
        const QByteArray name = QStringLiteral("产品%1号").arg(r % 500).toUtf8();
        const QByteArray spec = QStringLiteral("M%1").arg(r % 12 + 4).toUtf8();
        // Where r % 4 is 3 the grade cell is left out altogether, so a quarter of the lines start
        // at the second column.
        if (*grades[r % 4])
            worksheet_write_string(ws, lxw_row_t(r), 0, grades[r % 4], nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 1, dept.constData(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 2, code.constData(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 3, name.constData(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 4, spec.constData(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 5, "件", nullptr);
        // Runs from 0.25 to 96.25: never zero, and exact both as a double and in decimal(18,4).
        worksheet_write_number(ws, lxw_row_t(r), 6, (r % 97) + 0.25, nullptr);
    }
    // The file is only written out here, and wb and ws are freed by it.
    workbook_close(wb);
    tessik::setProgress(std::make_shared<Silent>());
    tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
}

double importSeconds()
{
    hostdb::Connection *conn = g_conn.get();
    conn->exec(QStringLiteral("delete from f_UFRK_HZB"));
    hostdb::Dataset lines;
    lines.setObjectName(QStringLiteral("f_UFRK_HZB"));
    lines.setConnection(conn);
    lines.setSql(QStringLiteral("select * from f_UFRK_HZB where RKHZ_ID=:RKHZ_ID "));
    lines.setParam(QStringLiteral("RKHZ_ID"), 1);
    lines.open();
    hostdb::DataSource source(&lines);
    tessik::MyImport component;
    component.setDataSource(&source);
    component.setRequiredFields({ QStringLiteral("InventoryCode"), QStringLiteral("ReceiveQuantity") });
    QElapsedTimer t;
    t.start();
    const tessik::ImportResult r = component.importFile(g_file);
    const double s = double(t.nsecsElapsed()) / 1e9;
    if (r.stored != kRows || lines.rowCount() != kRows) {
        std::fprintf(stderr, "ERROR OCCURRED: the import stored %d of %d rows: %s\n", r.stored, kRows,
                     qPrintable(r.error));
        g_failed = true;
    }
    return s;
}

sqlite3 *handle(hostdb::Connection *conn)
{
    const QVariant h = conn->database().driver()->handle();
    return *static_cast<sqlite3 *const *>(h.constData());
}

// The rows the import wrote inserted again with one prepared statement in one transaction,
// then the import dataset's statement stepped over them, every column read by its type.
double writeSeconds()
{
    hostdb::Connection *conn = g_conn.get();
    sqlite3 *db = handle(conn);
    // The import's rows, as the engine stores them.
    struct Value {
        int type;
        qint64 i;
        double d;
        QByteArray t;
    };
    QList<QList<Value>> rows;
    sqlite3_stmt *read = nullptr;
    sqlite3_prepare_v2(db, "select * from f_UFRK_HZB", -1, &read, nullptr);
    const int n = sqlite3_column_count(read);
    while (sqlite3_step(read) == SQLITE_ROW) {
        QList<Value> row;
        for (int c = 0; c < n; ++c) {
            const int type = sqlite3_column_type(read, c);
            row << Value{type, sqlite3_column_int64(read, c), sqlite3_column_double(read, c),
                         type == SQLITE_TEXT ? QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(read, c)))
                                             : QByteArray()};
        }
        rows << row;
    }
    sqlite3_finalize(read);
    if (rows.size() != kRows) {
        std::fprintf(stderr, "ERROR OCCURRED: %lld rows to write again\n", static_cast<long long>(rows.size()));
        g_failed = true;
        return 0;
    }
    QByteArray insert = "insert into f_UFRK_HZB values (?";
    for (int c = 1; c < n; ++c)
        insert += ",?";
    insert += ")";
    return benchratio::fastest([&] {
        conn->exec(QStringLiteral("delete from f_UFRK_HZB"));
        QElapsedTimer t;
        t.start();
        sqlite3_stmt *ins = nullptr;
        sqlite3_prepare_v2(db, insert.constData(), -1, &ins, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const QList<Value> &row : std::as_const(rows)) {
            for (int c = 0; c < n; ++c) {
                const Value &v = row[c];
                switch (v.type) {
                case SQLITE_INTEGER: sqlite3_bind_int64(ins, c + 1, v.i); break;
                case SQLITE_FLOAT: sqlite3_bind_double(ins, c + 1, v.d); break;
                case SQLITE_TEXT: sqlite3_bind_text(ins, c + 1, v.t.constData(), int(v.t.size()), SQLITE_STATIC); break;
                default: sqlite3_bind_null(ins, c + 1); break;
                }
            }
            if (sqlite3_step(ins) != SQLITE_DONE)
                g_failed = true;
            sqlite3_reset(ins);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(ins);
        // The re-read: the dataset's statement, every column by its type.
        sqlite3_stmt *again = nullptr;
        sqlite3_prepare_v2(db, "select * from f_UFRK_HZB where RKHZ_ID=1", -1, &again, nullptr);
        qint64 sum = 0;
        int count = 0;
        while (sqlite3_step(again) == SQLITE_ROW) {
            ++count;
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(again, c)) {
                case SQLITE_INTEGER: sum += sqlite3_column_int64(again, c); break;
                case SQLITE_FLOAT: sum += qint64(sqlite3_column_double(again, c)); break;
                case SQLITE_TEXT: sum += sqlite3_column_bytes(again, c); break;
                default: break;
                }
            }
        }
        sqlite3_finalize(again);
        benchmark::DoNotOptimize(sum);
        if (count != kRows)
            g_failed = true;
        return t.nsecsElapsed() / 1e9;
    });
}

// Returns the seconds the helper reports for itself, so its process start is not included. Any
// failure gives 0, for which main prints no ratio.
double baselineSeconds()
{
    QProcess p;
    p.start(QStringLiteral(KORVEX_QUAZIP_READ), { g_file });
    // Waits at most ten minutes; a helper that could not be started ends up here too.
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "quazip_read failed: %s\n", p.readAllStandardError().constData());
        return 0;
    }
    // simplified() drops the line end and joins runs of blanks, so "SECONDS 1.5\n" gives exactly
    // two words.
    const QList<QByteArray> words = p.readAllStandardOutput().simplified().split(' ');
    return words.size() >= 2 && words[0] == "SECONDS" ? words[1].toDouble() : 0;
}

void BM_QuaZipRead(benchmark::State &state)
{
    prepare();
    for (auto _ : state) {
        g_baseline = baselineSeconds();
        state.SetIterationTime(g_baseline);
    }
}

void BM_ImportXlsx(benchmark::State &state)
{
    prepare();
    benchratio::measureFastest(state, importSeconds, &g_import);
}

// After the import: its rows are in the table to be read back.
void BM_PlainWrite(benchmark::State &state)
{
    prepare();
    for (auto _ : state) {
        g_write = writeSeconds();
        state.SetIterationTime(g_write);
    }
}

} // namespace

BENCHMARK(BM_QuaZipRead)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportXlsx)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_failed) {
        std::fprintf(stderr, "ERROR OCCURRED: the rows were not written as the import writes them\n");
        return 1;
    }
    if (g_baseline > 0 && g_write > 0)
        std::printf("import_xlsx_100000 ratio %.3f\n", g_import / (g_baseline + g_write));
    if (g_baseline > 0)
        std::printf("import_xlsx_100000_read ratio %.3f\n", g_import / g_baseline);
    std::fflush(stdout);
    g_conn.reset();
    g_dir.reset();
    return 0;
}
