// (a) Deleting a batch of 5,000 records with the navigator's "删除" against the plain delete
// statements of the same rows in one transaction (one commit each): "delete_n5000 ratio V".
// (b) Moving to the next batch in the batch list on a wage table of 1,000,000 records
// (1,000 batches of 1,000) against the same detail query stepped by the engine on the
// indexed table, prepared beforehand and every value read by its type: "batch_move_1m ratio
// V"; against the query prepared inside the time and read as texts (the baseline before):
// "batch_move_1m_text ratio V".

#include "benchratio.h"

#include <allocation/batchgenerator.h>
#include <allocation/batchlist.h>
#include <plugin/quivform.h>

#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QTemporaryDir>

#include "benchdata.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The name the rows are filled under and the form is opened with. fillBatches writes it as zhidan,
// so the headers and records belong to the same user as the window that lists them.
const QString kAdmin = QStringLiteral("系统管理员");

// All in seconds and zero until measured. A benchmark filter on the command line can leave a side
// out, so main prints a ratio only when its divisor is above zero.
double g_delete = 0;
double g_plainDelete = 0;
double g_move = 0;
double g_query = 0;
double g_queryText = 0;

// Qt's SQLite driver hands out a QVariant holding a sqlite3 pointer, so data() is the address of
// that pointer and is dereferenced once. The type is not checked: the connection must be on the
// SQLite driver. The handle still belongs to the connection and must not be closed here.
sqlite3 *handleOf(hostdb::Connection *conn)
{
    const QVariant handle = conn->database().driver()->handle();
    return *static_cast<sqlite3 *const *>(handle.data());
}

double secondsOf(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }

// The module's window over the database (provisioning runs: the f_jijm(GP_ID) index is made).
struct Window {
    // Messages, progress and settings folder are global to the host tools and are put in place
    // before the form exists. createContext comes before openPath.
    explicit Window(hostdb::Connection *conn, const QString &folder)
    {
        messages = std::make_shared<tessik::RecordingMessages>();
        tessik::setMessages(messages);
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
        tessik::setSettingsFolder(folder);
        ctx.conn = conn;
        ctx.user = kAdmin;
        ctx.caption = korvex::kModuleCaption;
        ctx.hostFolder = folder + QLatin1Char('/');
        form = std::make_unique<korvex::QuivForm>(ctx);
        form->createContext();
        form->openPath(QStringLiteral("f_jijm"), kAdmin, korvex::kModuleCaption);
    }
    // The context is released while the form is still alive. Callers declare the folder, the
    // connection and then the window, so the window goes first and its release still finds an open
    // database.
    ~Window()
    {
        form->releaseContext();
        form.reset();
    }
    korvex::PluginContext ctx;
    std::shared_ptr<tessik::RecordingMessages> messages;
    std::unique_ptr<korvex::QuivForm> form;
};

// `batches` headers of today with `perBatch` records each, written straight into the tables.
void fillBatches(hostdb::Connection *conn, int batches, int perBatch)
{
    sqlite3 *db = handleOf(conn);
    // One transaction around all the inserts. Without it each row would be its own commit with its
    // own sync, which for the million rows of the batch move would take far longer than the
    // measurement.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *header = nullptr;
    sqlite3_prepare_v2(db,
        "insert into F_GroupPW (GP_NO,riqi,GP_type,GP_Quantity,zhidan,Persons) "
        "values (?,?,0,12,?,?)",
        -1, &header, nullptr);
    sqlite3_stmt *record = nullptr;
    sqlite3_prepare_v2(db,
        "insert into f_jijm (riqi,ry_no,ry_name,dept_name,ip_no,ip_name,ip_djjw,ip_uuld,zhidan,"
        "GP_ID,State_id) values (?,?,?,'一车间','P001','产品',1.5,12,?,?,3)",
        -1, &record, nullptr);
    const QByteArray day = QDate::currentDate().toString(Qt::ISODate).toUtf8();
    const QByteArray maker = kAdmin.toUtf8();
    for (int b = 0; b < batches; ++b) {
        // The batch number is the date and a counter padded to four digits: b = 0 ends in 0001, b
        // = 499 in 0500. Each call starts again at 0001, so two calls on one day give two headers
        // with the same GP_NO and different ids.
        const QByteArray no = (QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
            + QStringLiteral("%1").arg(b + 1, 4, 10, QLatin1Char('0'))).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the binding does not depend on
        // the byte arrays of this loop round.
        sqlite3_bind_text(header, 1, no.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(header, 2, day.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(header, 3, maker.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(header, 4, perBatch);
        sqlite3_step(header);
        sqlite3_reset(header);
        // Read before the records are inserted, because each of those inserts changes the last
        // rowid. The records are linked by this value, which takes GP_ID to be the header's rowid.
        const sqlite3_int64 gp = sqlite3_last_insert_rowid(db);
        for (int r = 0; r < perBatch; ++r) {
            const QByteArray ry = QStringLiteral("B%1").arg(r + 1, 5, 10, QLatin1Char('0')).toUtf8();
            const QByteArray name = QStringLiteral("工人%1").arg(r + 1).toUtf8();
            sqlite3_bind_text(record, 1, day.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(record, 2, ry.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(record, 3, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(record, 4, maker.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(record, 5, gp);
            sqlite3_step(record);
            // A stepped statement must be reset before it can be bound again. The reset keeps the
            // old bindings, and the next round overwrites all five.
            sqlite3_reset(record);
        }
    }
    sqlite3_finalize(header);
    sqlite3_finalize(record);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "fill: %s\n", sqlite3_errmsg(db));
}

// The id of the batch whose GP_NO ends in `number`.
qint64 batchId(hostdb::Connection *conn, int number)
{
    // For 500 the pattern is %0500, which skips the date in front. It picks out one batch only
    // while the counter stays within four digits: a batch 10500 would end in 0500 too.
    return tessik::GetSqli(QStringLiteral("select GP_ID from F_GroupPW where GP_NO like ?"), conn,
        { QStringLiteral("%") + QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')) });
}

// (a) The navigator's deletion of the first of two batches (5,000 and 10 records).
double deleteSeconds(int n)
{
    QTemporaryDir dir;
    auto conn = benchdata::makeDatabase(dir.path(), 10);
    if (!conn)
        return 0;
    // The window is opened on empty tables and the rows are written past it, so the list has to be
    // opened after the filling to show them.
    Window w(conn.get(), dir.path());
    fillBatches(conn.get(), 1, n);
    fillBatches(conn.get(), 1, 10);
    korvex::BatchList *list = w.form->batches();
    list->openToday();
    hostdb::Dataset *group = list->groupQuery();
    // Both batches carry the same GP_NO, so the larger one is found by the smaller id: it was
    // inserted first.
    const qint64 gp = tessik::GetSqli(QStringLiteral("select min(GP_ID) from F_GroupPW"), conn.get());
    // deleteBatch takes no id, so the batch to delete has to be the current row of the list.
    group->locate(QStringLiteral("GP_ID"), gp);
    // The deletion's question is answered from this queue, so the answer has to be there before
    // the call.
    w.messages->queueAnswer(tessik::Yes);
    QElapsedTimer timer;
    timer.start();
    const bool done = w.form->generator()->deleteBatch();
    const double seconds = secondsOf(timer);
    // Counted outside the time. Leftover records are reported on stderr, but the seconds are
    // returned all the same.
    const int left = tessik::GetSqli(
        QStringLiteral("select count(*) from f_jijm where GP_ID=?"), conn.get(), { gp });
    if (!done || left != 0)
        std::fprintf(stderr, "deletion left %d records (%s)\n", left,
            qPrintable(w.messages->texts().join(QLatin1Char('|'))));
    return seconds;
}

// The same deletion by the plain statements, in one transaction.
double plainDeleteSeconds(int n)
{
    QTemporaryDir dir;
    auto conn = benchdata::makeDatabase(dir.path(), 10);
    if (!conn)
        return 0;
    // The window is not used for the deletion. It is opened so that both sides delete from a
    // database provisioned in the same way.
    Window w(conn.get(), dir.path());
    fillBatches(conn.get(), 1, n);
    fillBatches(conn.get(), 1, 10);
    const qint64 gp = tessik::GetSqli(QStringLiteral("select min(GP_ID) from F_GroupPW"), conn.get());
    sqlite3 *db = handleOf(conn.get());
    // The statements the deletion runs, for the tables that exist.
    QList<QByteArray> texts;
    // Which tables exist is settled before the clock starts. The F_UFRKDJ_P rows must go before
    // their F_UFRKDJ rows, because the sub-select finds them through those.
    if (conn->tableExists(QStringLiteral("F_UFRKDJ"))) {
        if (conn->tableExists(QStringLiteral("F_UFRKDJ_P")))
            texts << "delete from F_UFRKDJ_P where DJP_ID in (select DJP_ID from F_UFRKDJ where "
                     "GP_ID=?1)";
        texts << "delete from F_UFRKDJ where GP_ID=?1";
    }
    texts << "delete from f_jijm where GP_ID=?1";
    // These rows are detached, not deleted, and rows with state_id 2 keep their link. The null
    // test is needed because null<>2 is not true in SQL and would leave such rows out.
    if (conn->columnExists(QStringLiteral("f_UFRK_HZB"), QStringLiteral("GP_ID")))
        texts << "update f_UFRK_HZB set state_id=null,GP_ID=null where GP_ID=?1 and "
                 "(state_id<>2 or state_id is null)";
    texts << "delete from F_GroupPW where GP_ID=?1";
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // Each text is prepared, run and finalized inside the time. All of them name their parameter
    // ?1, so the one bind at index 1 fits every text.
    for (const QByteArray &t : texts) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, t.constData(), -1, &stmt, nullptr);
        sqlite3_bind_int64(stmt, 1, gp);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            std::fprintf(stderr, "delete: %s\n", sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
    }
    // The commit belongs to the measured time, as the sync it causes is a large part of a
    // deletion.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return secondsOf(timer);
}

// (b) One database of 1,000 batches of 1,000 records; the window moves from batch 500 to 501,
// and the engine steps the detail query of batch 501.
void batchMove(double *moveSeconds, double *querySeconds)
{
    QTemporaryDir dir;
    auto conn = benchdata::makeDatabase(dir.path(), 10);
    if (!conn)
        return;
    Window w(conn.get(), dir.path());
    fillBatches(conn.get(), 1000, 1000);
    korvex::BatchList *list = w.form->batches();
    list->openToday();
    hostdb::Dataset *group = list->groupQuery();
    const qint64 from = batchId(conn.get(), 500);
    const qint64 to = batchId(conn.get(), 501);
    // The ids rise in the order of filling, so sorted by GP_ID the row after batch 500 is batch
    // 501 and a single next() makes the move.
    group->setSort(QStringLiteral("GP_ID"));
    group->locate(QStringLiteral("GP_ID"), from);
    double best = 0;
    for (int r = 0; r < 3; ++r) {
        // Going back to batch 500 stays outside the time. Each round then measures the same step,
        // from 500 to 501.
        group->locate(QStringLiteral("GP_ID"), from);
        QElapsedTimer timer;
        timer.start();
        group->next();
        const double s = secondsOf(timer);
        // The first round sets the value. Starting the minimum from the initial 0 would keep 0 for
        // good.
        best = r == 0 ? s : std::min(best, s);
    }
    *moveSeconds = best;
    // Checked once after the last round: the list must stand on batch 501 and the detail must hold
    // its 1,000 records, which shows that next() brought the detail along.
    if (group->value(QStringLiteral("GP_ID")).toLongLong() != to
        || list->detailQuery()->rowCount() != 1000)
        std::fprintf(stderr, "batch move shows %d records\n", list->detailQuery()->rowCount());

    sqlite3 *db = handleOf(conn.get());
    // The detail query prepared beforehand (as the dataset keeps its statement) and stepped,
    // each value read by its type.
    sqlite3_stmt *detail = nullptr;
    sqlite3_prepare_v2(db, "select * from F_jijm where GP_ID=?", -1, &detail, nullptr);
    const int columns = sqlite3_column_count(detail);
    double bestQuery = 0;
    for (int r = 0; r < 3; ++r) {
        QElapsedTimer timer;
        timer.start();
        // Binding is part of the time, preparing is not. It works in the second and third round
        // because the statement was reset at the end of the one before.
        sqlite3_bind_int64(detail, 1, to);
        int rows = 0;
        // The sum has no meaning of its own. It adds integers, truncated floats and text lengths
        // in bytes, and goes to DoNotOptimize so that the compiler cannot drop the reads.
        qint64 sum = 0;
        while (sqlite3_step(detail) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(detail, c)) {
                case SQLITE_INTEGER: sum += sqlite3_column_int64(detail, c); break;
                case SQLITE_FLOAT: sum += qint64(sqlite3_column_double(detail, c)); break;
                case SQLITE_TEXT: sum += sqlite3_column_bytes(detail, c); break;
                default: break;
                }
            }
            ++rows;
        }
        sqlite3_reset(detail);
        const double s = secondsOf(timer);
        bestQuery = r == 0 ? s : std::min(bestQuery, s);
        benchmark::DoNotOptimize(sum);
        if (rows != 1000)
            std::fprintf(stderr, "ERROR OCCURRED: the detail query read %d records\n", rows);
    }
    sqlite3_finalize(detail);
    *querySeconds = bestQuery;
    // As before: prepared inside the time, every value read as a text.
    double bestText = 0;
    for (int r = 0; r < 3; ++r) {
        sqlite3_stmt *stmt = nullptr;
        QElapsedTimer timer;
        timer.start();
        sqlite3_prepare_v2(db, "select * from F_jijm where GP_ID=?", -1, &stmt, nullptr);
        sqlite3_bind_int64(stmt, 1, to);
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Reading as text makes SQLite convert integers and floats as well, a cost the typed
            // loop above does not have.
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
            ++rows;
        }
        sqlite3_finalize(stmt);
        const double s = secondsOf(timer);
        bestText = r == 0 ? s : std::min(bestText, s);
        benchmark::DoNotOptimize(rows);
    }
    // This third time goes straight to its global, while the other two leave through the pointers.
    g_queryText = bestText;
}

// A deletion takes some milliseconds, most of them the commit's sync: five runs a side.
constexpr int kDeleteRuns = 5;

void BM_Delete(benchmark::State &state)
{
    benchratio::measureFastest(state, [] { return deleteSeconds(5000); }, &g_delete, kDeleteRuns);
}

void BM_PlainDelete(benchmark::State &state)
{
    benchratio::measureFastest(state, [] { return plainDeleteSeconds(5000); }, &g_plainDelete, kDeleteRuns);
}

void BM_BatchMove(benchmark::State &state)
{
    // The three rounds are inside batchMove, on one database, so the million rows are filled once.
    // The benchmark library is given only the move time; the query times reach the output through
    // main.
    for (auto _ : state) {
        batchMove(&g_move, &g_query);
        state.SetIterationTime(g_move);
    }
}

} // namespace

// Manual time keeps the building of databases and windows out of the reported figures, and one
// iteration keeps the library from repeating that setup.
BENCHMARK(BM_PlainDelete)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delete)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchMove)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Qt chooses its platform when the application object is built, so the variable has to be set
    // before that. Offscreen lets the widgets run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A ratio above 1 means the program's way is slower: 0.012 s against 0.010 s prints 1.200.
    if (g_plainDelete > 0)
        std::printf("delete_n5000 ratio %.3f\n", g_delete / g_plainDelete);
    if (g_query > 0)
        std::printf("batch_move_1m ratio %.3f\n", g_move / g_query);
    if (g_queryText > 0)
        std::printf("batch_move_1m_text ratio %.3f\n", g_move / g_queryText);
    // The seconds are printed without a condition, so a benchmark that was filtered out shows as
    // 0.0000.
    std::printf("delete_n5000 seconds %.4f\n", g_delete);
    std::printf("plain_delete_n5000 seconds %.4f\n", g_plainDelete);
    std::printf("batch_move_1m seconds %.4f\n", g_move);
    std::printf("batch_detail_query_1m seconds %.4f\n", g_query);
    std::fflush(stdout);
    return 0;
}
