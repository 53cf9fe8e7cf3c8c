// Page 7 from confirmed output to wage records: a batch of 10 processes × 100 workers goes
// through confirming output (F1, once per process), the allocation (F2), the daily wage
// estimate (F3) and the wage records (F4), against writing the same rows (process outputs,
// grade details, attendance rows, their amounts, the f_jijm records) with prepared
// statements, committed as often as the clerk's 13 commands commit. Prints
//   estimate_1000_workers ratio V             the commands / that baseline
//   estimate_1000_workers_one_commit ratio V  the commands / the same writes in one
//                                             transaction (this line's baseline before)

#include "benchratio.h"

#include <allocation/allocationpages.h>
#include <allocation/batchlist.h>
#include <gradeoutput/gradeoutput.h>
#include <personnel/personnellists.h>
#include <plugin/quivform.h>
#include <tplus/tplusroom.h>

#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/grid.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlDriver>
#include <QTabWidget>
#include <QTemporaryDir>

#include "benchdata.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <limits>
#include <memory>

namespace {

// Times the page 7 commands, driven through the real form without a display, against prepared
// SQLite statements that write rows of the same kind. commandSeconds() and plainSeconds() each
// build a new database with makeDatabase(), do one whole batch and return the seconds of the timed
// part alone. The three BM_ functions pass them to benchratio::measureFastest, which is given a
// global to fill for each. main turns those globals into two ratios, unless g_failed says that a
// command run wrote the wrong number of records.
constexpr int kProcesses = 10;
// With kProcesses this fixes the size of the work: 10 * 100 = 1000 attendance rows and 1000 f_jijm
// records on either side.
constexpr int kWorkers = 100;
const QString kAdmin = QStringLiteral("系统管理员");
double g_commands = 0;
double g_plain = 0;
double g_plainOnce = 0;
// Set by commandSeconds() and never cleared, so one bad run among the repeats is enough to
// withhold the ratios.
bool g_failed = false;

// Both sides start from this same database. Returns null when the base database cannot be made,
// which the callers turn into a time of 0.
std::unique_ptr<hostdb::Connection> makeDatabase(const QString &folder)
{
    auto conn = benchdata::makeDatabase(folder, kWorkers);
    if (!conn)
        return nullptr;
    conn->exec(QStringLiteral("create table f_UFRK_HZB ([质量等级] nvarchar(20),Department nvarchar(20),"
                              "ReceiveQuantity money,state_id int,RKHZ_ID int,GP_ID int)"));
    // A T+ system and the day's voucher header, as a fetch leaves them: page 7 is set up only
    // where there is one.
    QString error;
    // The second connection lives for this if statement alone; the table it creates stays in the
    // folder for the form to find.
    if (auto system = hostdb::Connection::openServer(
            folder, hostdb::Dialect::Server, QStringLiteral("UFTSystem"), &error))
        system->exec(QStringLiteral("create table EAP_Account (cAcc_Name nvarchar(50), DsName nvarchar(50))"));
    conn->exec(QStringLiteral("create table f_UFRKH (VoucherCode nvarchar(30),VoucherDate datetime)"));
    conn->exec(QStringLiteral("insert into f_UFRKH values ('RK-0001',?)"), { QDate::currentDate() });
    // The page 7 tables as the page setup leaves them.
    if (!conn->columnExists(QStringLiteral("f_bvgx"), QStringLiteral("zldj")))
        conn->exec(QStringLiteral("alter table f_bvgx add zldj nvarchar(20)"));
    // Asked first because adding a column that is already there would be an error.
    if (!conn->columnExists(QStringLiteral("f_bvgx"), QStringLiteral("dgrs")))
        conn->exec(QStringLiteral("alter table f_bvgx add dgrs int"));
    return conn;
}

double commandSeconds()
{
    // Declared before the connection and the form, so the folder is removed last, after everything
    // that has files open in it.
    QTemporaryDir dir;
    auto conn = makeDatabase(dir.path());
    if (!conn)
        return 0;
    // Kept in a local as well, because the answer for a prompt is queued on it later and its texts
    // explain a failed run.
    auto messages = std::make_shared<tessik::RecordingMessages>();
    tessik::setMessages(messages);
    tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
    tessik::setSettingsFolder(dir.path());
    korvex::PluginContext ctx;
    ctx.conn = conn.get();
    ctx.user = kAdmin;
    ctx.caption = korvex::kModuleCaption;
    ctx.hostFolder = dir.path() + QLatin1Char('/');
    auto form = std::make_unique<korvex::QuivForm>(ctx);
    form->createContext();
    // The batch whose stock-in lines were chosen (the batch table is there once the context is).
    conn->exec(QStringLiteral("insert into F_GroupPW (GP_NO,riqi,GP_type,GP_Quantity,zhidan,Persons,state_id) "
                              "values ('P7',?,6,5000,?,0,1)"),
               { QDate::currentDate(), kAdmin });
    form->openPath(QStringLiteral("f_jijm"), kAdmin, korvex::kModuleCaption);
    // Tab indexes start at 0, so 6 is page 7.
    form->pageControl1()->setCurrentIndex(6);
    hostdb::Dataset *vouchers = form->tplus()->voucherHeaders();
    vouchers->setConnection(conn.get());
    vouchers->setSql(QStringLiteral("select * from f_UFRKH"));
    vouchers->open();
    korvex::GradeOutput *grade = form->gradeOutput();
    // Comes after the insert into F_GroupPW above, whose row carries today's date.
    form->batches()->openToday();
    const QString input = form->context().inputTable();
    conn->exec(QStringLiteral("insert into ") + input
                   + QStringLiteral(" (riqi,ip_no,ip_name,ip_uuld) values (?,'P01','衬衫',5000)"),
               { QDate::currentDate() });
    // The row was inserted by SQL behind the query's back; closing and opening makes it read the
    // table again.
    form->pages()->inputQuery()->close();
    form->pages()->inputQuery()->open();
    tessik::Grid *candidates = form->personnel()->candidateGrid();
    grade->field(QStringLiteral("GWLEdit6"))->setText(QStringLiteral("8"));

    // Only the commands are timed; the clerk's preparing of each process is not.
    QElapsedTimer timer;
    // Sum of the F1 clicks alone. The timer restarts before each click, so ten clicks of 3 ms give
    // 30 ms, however long the preparing between them took.
    qint64 confirmed = 0;
    for (int p = 0; p < kProcesses; ++p) {
        conn->exec(QStringLiteral("insert into ") + form->context().gradeTable()
                       + QStringLiteral(" (gsxu_no,ip_gsxu,zldj,ip_djjw,ip_uuld) values (?,?,'A级',240,500)"),
                   { QStringLiteral("G%1").arg(p), QStringLiteral("工序%1").arg(p) });
        grade->gradeQuery()->close();
        grade->gradeQuery()->open();
        // Two more than the workers selected in the grid: 102 against 100, the same pair that the
        // plain side writes as dgrs and cqrs.
        grade->field(QStringLiteral("GWLEdit1"))->setText(QString::number(kWorkers + 2));
        candidates->selectAll();
        form->pages()->Change(nullptr);
        // What the preparing left for the event loop is done before the click, as in the
        // window, where the clerk's typing and ticking have long been drawn.
        QCoreApplication::processEvents();
        timer.start();
        grade->FUN1Click();
        confirmed += timer.nsecsElapsed();
    }
    // Events left by the last F1 are handled before the timer restarts, so they are not charged to
    // F2.
    QCoreApplication::processEvents();
    timer.start();
    // Queued ahead of the click, since nobody is there to answer a prompt while the command runs.
    messages->queueAnswer(tessik::OK);
    grade->FUN2Click();
    // The timer is not restarted between F2, F3 and F4, so the three readings are cumulative.
    // Readings of 5, 12 and 30 ms mean phases of 5, 7 and 18 ms.
    const qint64 shared = timer.nsecsElapsed();
    grade->FUN3Click();
    const qint64 estimated = timer.nsecsElapsed();
    grade->FUN4Click();
    const qint64 generated = timer.nsecsElapsed();
    if (qEnvironmentVariableIsSet("KORVEX_BENCH_PHASES"))
        std::fprintf(stderr, "F1 %.1f ms, F2 %.1f ms, F3 %.1f ms, F4 %.1f ms\n", confirmed / 1e6,
                     shared / 1e6, (estimated - shared) / 1e6,
                     (generated - estimated) / 1e6);
    // The last reading already contains F2 and F3, so adding the F1 sum covers all 13 clicks: 10 +
    // 1 + 1 + 1.
    const double seconds = double(confirmed + generated) / 1e9;
    const int written = tessik::GetSqli(QStringLiteral("select count(*) from f_jijm"), conn.get());
    if (written != kProcesses * kWorkers) {
        // A run that did not do the work has no time worth comparing: the ratio shows nan.
        std::fprintf(stderr, "page 7 wrote %d records (%s)\n", written,
                     qPrintable(messages->texts().join(QLatin1Char('|'))));
        // Makes main return 1 before it prints a ratio.
        g_failed = true;
    }
    // The form holds a raw pointer to the connection through its context, so it is released and
    // destroyed while the connection is still open.
    form->releaseContext();
    form.reset();
    return seconds;
}

// The same rows written plainly, committed as the clerk's 13 commands commit (each F1 its
// process's output, details and attendance rows; F2 the shares; F3 the daily wages; F4 the
// records) or, with `once`, all in one transaction.
double plainSeconds(bool once)
{
    QTemporaryDir dir;
    auto conn = makeDatabase(dir.path());
    if (!conn)
        return 0;
    // The tables the commands write, made as the page setup makes them.
    conn->exec(QStringLiteral("create table F_UFRKDJ (gsxu_no varchar(20),ip_gsxu nvarchar(40),zldj nvarchar(20),"
                              "ip_djjw money,ip_uuld money,dgrs int,cqrs int,jjxc money,jjft money,jsft money,"
                              "GP_ID int,DJP_ID int IDENTITY(1,1),rx money,gxrx money)"));
    conn->exec(QStringLiteral("create table F_UFRKDJ_S (gsxu_no varchar(20),ip_gsxu nvarchar(40),zldj nvarchar(20),"
                              "ip_djjw money,ip_uuld money,DJP_ID int,A_ID int IDENTITY(1,1))"));
    // Declares no key of its own, which is why the F3 update finds its rows by rowid.
    conn->exec(QStringLiteral("create table F_UFRKDJ_P (DJP_ID int,ry_no nvarchar(20),ry_name nvarchar(20),"
                              "chuqin money,QQKK money,CQGZ money)"));
    const QVariant handle = conn->database().driver()->handle();
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.data());
    // Each statement is compiled once, before the timer starts, and then reused for all of its
    // rows.
    auto prepare = [db](const char *sql) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
        return s;
    };
    // A write is complete at SQLITE_DONE. The reset makes the statement ready for the next values
    // to be bound.
    auto step = [db](sqlite3_stmt *s) {
        if (sqlite3_step(s) != SQLITE_DONE)
            std::fprintf(stderr, "step: %s\n", sqlite3_errmsg(db));
        sqlite3_reset(s);
    };
    sqlite3_stmt *output = prepare("insert into F_UFRKDJ (gsxu_no,ip_gsxu,ip_uuld,jjxc,dgrs,cqrs,GP_ID) "
                                   "values (?,?,500,120,102,100,1)");
    sqlite3_stmt *detail = prepare("insert into F_UFRKDJ_S (gsxu_no,ip_gsxu,zldj,ip_djjw,ip_uuld,DJP_ID) "
                                   "values (?,?,'A级',240,500,?)");
    sqlite3_stmt *person = prepare("insert into F_UFRKDJ_P (DJP_ID,ry_no,ry_name,chuqin) values (?,?,?,8)");
    // The amounts are fixed results, so no arithmetic is timed here: 120 * 102 = 12240, shared by
    // 100 is 122.4, which is 120 plus the 2.4 in jjft.
    sqlite3_stmt *amounts = prepare("update F_UFRKDJ set jjft=2.4,jsft=0,rx=122.4,gxrx=12240 where DJP_ID=?");
    sqlite3_stmt *wage = prepare("update F_UFRKDJ_P set CQGZ=122.4,QQKK=0 where rowid=?");
    sqlite3_stmt *record = prepare("insert into f_jijm (riqi,ry_no,ry_name,dept_name,dept_bjzu,ip_no,ip_name,"
                                   "gsxu_no,ip_gsxu,jjje,zhidan,GP_ID,jj_type,State_id) "
                                   "values (?,?,?,'一车间','1组','P01','衬衫',?,?,122.4,?,1,?,3)");
    // These three texts are the same on all 1000 records, so they are converted once, outside the
    // timed part.
    const QByteArray day = QDate::currentDate().toString(Qt::ISODate).toUtf8();
    const QByteArray maker = kAdmin.toUtf8();
    const QByteArray type = QStringLiteral(" ⑦质量等级+出勤T+").toUtf8();
    // Called with true around each command and with false around the whole run; just one of the
    // two kinds acts. With once false, begin(true) opens a transaction and begin(false) does
    // nothing, giving 13 transactions; with once true it is the reverse, giving one. SQLite does
    // not nest BEGIN, so both must never act together.
    auto begin = [&](bool command) {
        if (command != once)
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    };
    // Uses the same test as begin, so every commit needs the flag of the begin it closes.
    auto commit = [&](bool command) {
        if (command != once)
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    };
    QElapsedTimer timer;
    timer.start();
    begin(false);
    sqlite3_int64 personRow = 0;
    QList<sqlite3_int64> outputs;
    for (int p = 0; p < kProcesses; ++p) {   // F1, once per process
        begin(true);
        const QByteArray no = QStringLiteral("G%1").arg(p).toUtf8();
        const QByteArray name = QStringLiteral("工序%1").arg(p).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text: the byte array ends with this pass of the
        // loop, while the statement keeps its binding.
        sqlite3_bind_text(output, 1, no.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(output, 2, name.constData(), -1, SQLITE_TRANSIENT);
        step(output);
        // Read before the detail insert, which would replace it. The id links the detail and
        // attendance rows to this output and selects the row that F2 updates.
        const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        outputs << id;
        sqlite3_bind_text(detail, 1, no.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(detail, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(detail, 3, id);
        step(detail);
        for (int i = 0; i < kWorkers; ++i) {
            // Five digits padded with zeros: i = 0 gives B00001 and i = 99 gives B00100. F4 builds
            // the same numbers again for the records.
            const QByteArray ry = QStringLiteral("B%1").arg(i + 1, 5, 10, QLatin1Char('0')).toUtf8();
            const QByteArray who = QStringLiteral("工人%1").arg(i + 1).toUtf8();
            sqlite3_bind_int64(person, 1, id);
            sqlite3_bind_text(person, 2, ry.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(person, 3, who.constData(), -1, SQLITE_TRANSIENT);
            step(person);
        }
        commit(true);
    }
    begin(true);   // F2
    for (const sqlite3_int64 id : std::as_const(outputs)) {
        sqlite3_bind_int64(amounts, 1, id);
        step(amounts);
    }
    commit(true);
    begin(true);   // F3
    for (int k = 0; k < kProcesses * kWorkers; ++k) {
        // The attendance table was empty, so SQLite numbered its rows from 1 in the order of
        // insertion. Worker i of process p is row p * 100 + i + 1: p = 3, i = 4 is row 305.
        // Deleting rows or inserting in another order would break this count.
        sqlite3_bind_int64(wage, 1, ++personRow);
        step(wage);
    }
    commit(true);
    begin(true);   // F4
    for (int p = 0; p < kProcesses; ++p) {
        const QByteArray no = QStringLiteral("G%1").arg(p).toUtf8();
        const QByteArray name = QStringLiteral("工序%1").arg(p).toUtf8();
        for (int i = 0; i < kWorkers; ++i) {
            const QByteArray ry = QStringLiteral("B%1").arg(i + 1, 5, 10, QLatin1Char('0')).toUtf8();
            const QByteArray who = QStringLiteral("工人%1").arg(i + 1).toUtf8();
            // Parameters 1, 6 and 7 do not change between records, but all seven are bound each
            // time, inside the timed part.
            sqlite3_bind_text(record, 1, day.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(record, 2, ry.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(record, 3, who.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(record, 4, no.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(record, 5, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(record, 6, maker.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(record, 7, type.constData(), -1, SQLITE_TRANSIENT);
            step(record);
        }
    }
    commit(true);
    // Closes the single transaction when once is true. It stands before the time is read, so that
    // the one commit is paid for as the 13 are.
    commit(false);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // Finalized after the time is taken and before the connection goes out of scope, since SQLite
    // does not fully close a database that has open statements.
    for (sqlite3_stmt *s : { output, detail, person, amounts, wage, record })
        sqlite3_finalize(s);
    return seconds;
}

void BM_PageSevenCommands(benchmark::State &state)
{
    benchratio::measureFastest(state, commandSeconds, &g_commands);
}

void BM_PageSevenPlainWrites(benchmark::State &state)
{
    benchratio::measureFastest(state, [] { return plainSeconds(false); }, &g_plain);
}

void BM_PageSevenPlainWritesOneCommit(benchmark::State &state)
{
    benchratio::measureFastest(state, [] { return plainSeconds(true); }, &g_plainOnce);
}

} // namespace

// A single iteration with manual time, because the function repeats the work itself and reports
// seconds that leave the setup out. The library's own clock would count building the database as
// well.
BENCHMARK(BM_PageSevenPlainWrites)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageSevenPlainWritesOneCommit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageSevenCommands)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which is when Qt picks its platform plugin;
    // the form's widgets then need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_failed) {
        std::fprintf(stderr, "ERROR OCCURRED: page 7 did not write its records\n");
        return 1;
    }
    // A baseline stays at 0 when its benchmark did not run, for instance when filtered out on the
    // command line; its ratio is then left out. Commands of 0.9 s over a baseline of 0.3 s print
    // 3.000.
    if (g_plain > 0)
        std::printf("estimate_1000_workers ratio %.3f\n", g_commands / g_plain);
    if (g_plainOnce > 0)
        std::printf("estimate_1000_workers_one_commit ratio %.3f\n", g_commands / g_plainOnce);
    return 0;
}
