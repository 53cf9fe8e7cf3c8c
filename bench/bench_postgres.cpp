// The module on a PostgreSQL server (HOSTDB_BENCH_PG: a libpq connection string of a server
// where databases may be made; scripts/bench starts a private cluster for it). Each figure is
// against the server's own limit for the same rows, measured in the same run:
//   pg_generation_n5000 ratio V   a batch of 5,000 workers on page 3 / one multi-row insert of
//                                 the same 5,000 f_jijm rows in one transaction
//   pg_dataset_open_10000 ratio V the snapshot's 10,000 rows opened in a Dataset / the same
//                                 select through plain libpq
//   pg_page_switch_10000 ratio V  the page switch from page 1 to page 3 (snapshot of 10,000
//                                 workers) / the plain libpq select of the same rows
//   pg_stations_10x20 report ...  ten workstations (processes) × 20 batches of 10 workers at
//                                 once: batches per second and the longest batch, wait included
#include <allocation/allocationpages.h>
#include <allocation/batchgenerator.h>
#include <personnel/personnellists.h>
#include <plugin/quivform.h>

#include <host/app/demoserver.h>
#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/grid.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUuid>

#include "benchratio.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <memory>

namespace {

const QString kAdmin = QStringLiteral("系统管理员");
QString g_server;

// Seconds, except where a name says otherwise. A figure stays 0 when its benchmark did not run or
// its database could not be made, so main divides only by a figure above 0.
double g_generation = 0, g_insert = 0, g_dataset = 0, g_select = 0, g_switch = 0,
       g_snapshotSelect = 0;
double g_stationsSeconds = 0, g_longestBatch = 0;
int g_stationBatches = 0;

// Runs one statement on a connection of its own to the given server. PostgreSQL refuses CREATE
// DATABASE and DROP DATABASE inside a transaction block, so each goes out alone. A failure is
// printed and returned as false.
bool admin(const QString &conninfo, const QString &sql)
{
    PGconn *c = PQconnectdb(conninfo.toUtf8().constData());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PGresult *r = PQexec(c, sql.toUtf8().constData());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok)
            std::fprintf(stderr, "%s: %s\n", qPrintable(sql), PQresultErrorMessage(r));
        // Cleared only after the message is printed, because the error text belongs to the result.
        PQclear(r);
    } else {
        std::fprintf(stderr, "connect: %s\n", PQerrorMessage(c));
    }
    // Needed after a failed connect too: libpq hands out a connection object that must be freed
    // either way.
    PQfinish(c);
    return ok;
}

// A new database of the server with the demo and exactly n active workers.
struct Database {
    QString name;
    QString conninfo;
    std::unique_ptr<hostdb::Connection> conn;
    // On failure `conn` stays null, and callers must test it before use. `conninfo` stays empty
    // until the database exists, which tells the destructor whether there is anything to drop.
    explicit Database(int n)
    {
        // Twelve hex digits of a fresh UUID keep runs on one server apart. The name is all lower
        // case, so it works unquoted in SQL, where PostgreSQL folds names to lower case.
        name = QStringLiteral("hostdb_b") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        if (!admin(g_server, QStringLiteral("CREATE DATABASE ") + name))
            return;
        // The server string must be in the keyword=value form, since a further keyword is appended
        // to it. A dbname already in it is overridden, as libpq takes the last one.
        conninfo = g_server + QStringLiteral(" dbname=") + name;
        QString error;
        conn = payrollhost::DemoServer::openOrCreateOnServer(conninfo, hostdb::Dialect::Server, &error);
        if (!conn) {
            std::fprintf(stderr, "demo database: %s\n", qPrintable(error));
            return;
        }
        // The demo's own workers go first, so that the row count checks against n hold.
        conn->exec(QStringLiteral("delete from f_rfyr"));
        QStringList values;
        // For i = 7 the row is B00008, 工人8, group 2组 (7 % 6 + 1) and coefficient 2 (1 + 7 % 3).
        // The padding to five digits makes the text order of ry_no the number order up to 99999.
        for (int i = 0; i < n; ++i)
            values << QStringLiteral("('B%1','工人%2','一车间','%3组',0,%4)")
                          .arg(i + 1, 5, 10, QLatin1Char('0'))
                          .arg(i + 1)
                          .arg(i % 6 + 1)
                          .arg(1 + i % 3);
        conn->exec(QStringLiteral("insert into f_rfyr (ry_no,ry_name,dept_name,dept_bjzu,UnUsed,ry_xishu) values ")
            + values.join(QLatin1Char(',')));
        // insertSeconds writes gp_id and jj_type without ever opening a Window, so both columns
        // have to be there already at this point.
        if (!conn->columnExists(QStringLiteral("f_jijm"), QStringLiteral("GP_ID")))
            conn->exec(QStringLiteral("alter table F_jijm add GP_ID int"));
        if (!conn->columnExists(QStringLiteral("f_jijm"), QStringLiteral("jj_type")))
            conn->exec(QStringLiteral("alter table F_jijm add jj_type varchar(20)"));
        // Made for every database here, so the generated batch and the plain insert both pay for
        // keeping this index up to date.
        conn->exec(QStringLiteral("create index IX_f_jijm_GP_ID on f_jijm (GP_ID)"));
        // Deleting before inserting leaves exactly one row for this key, whatever the demo
        // brought.
        conn->exec(QStringLiteral("delete from tempconfig where key_name='F_jijm_XSFT'"));
        conn->exec(QStringLiteral("insert into tempconfig (key_name,key_index,gridwidth) values "
                                  "('F_jijm_XSFT',0,'数量,')"));
    }
    ~Database()
    {
        // The own connection closes first. The drop then runs through the server's connection
        // string, because a session cannot drop the database it is connected to; FORCE ends other
        // sessions still attached.
        conn.reset();
        if (!conninfo.isEmpty())
            admin(g_server, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    }
};

// A null panel or a field without an editor is passed over silently, so a wrong field name shows
// only in the outcome of the later step.
void typeInto(tessik::EntryPanel *panel, const QString &field, const QString &text)
{
    if (tessik::FieldEditor *editor = panel ? panel->editor(field) : nullptr)
        editor->setText(text);
}

// The module's form on a borrowed connection, with messages and progress recorded instead of
// shown. The connection must outlive it: callers declare the Database before the Window, so the
// Window is destroyed first.
struct Window {
    QTemporaryDir dir;
    korvex::PluginContext ctx;
    std::unique_ptr<korvex::QuivForm> form;
    std::shared_ptr<tessik::RecordingMessages> messages = std::make_shared<tessik::RecordingMessages>();
    explicit Window(hostdb::Connection *conn)
    {
        // Messages, progress and settings folder are process-wide, so they are set before the form
        // is built and each new Window replaces those of the one before.
        tessik::setMessages(messages);
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
        tessik::setSettingsFolder(dir.path());
        ctx.conn = conn;
        ctx.user = kAdmin;
        ctx.caption = korvex::kModuleCaption;
        ctx.hostFolder = dir.path() + QLatin1Char('/');
        form = std::make_unique<korvex::QuivForm>(ctx);
        form->createContext();
        form->openPath(QStringLiteral("f_jijm"), kAdmin, korvex::kModuleCaption);
    }
    ~Window()
    {
        // The context is released while both the form and its connection still exist; only then is
        // the form destroyed.
        form->releaseContext();
        form.reset();
    }
};

// A plain libpq select of `sql`; seconds, the rows' texts touched.
double plainSelect(const QString &conninfo, const QString &sql)
{
    PGconn *c = PQconnectdb(conninfo.toUtf8().constData());
    // The statements name their tables without a schema, so this raw session needs the path set to
    // find them.
    PQexec(c, "SET search_path TO host, hostdb");
    // Started after connecting, so that only the statement and the reading of its rows are timed.
    QElapsedTimer timer;
    timer.start();
    // PQexec returns once the whole result is in client memory, so the loop below makes no further
    // round trips.
    PGresult *r = PQexec(c, sql.toUtf8().constData());
    for (int row = 0; row < PQntuples(r); ++row)
        for (int col = 0; col < PQnfields(r); ++col)
            benchmark::DoNotOptimize(PQgetvalue(r, row, col));
    const double s = double(timer.nsecsElapsed()) / 1e9;
    PQclear(r);
    PQfinish(c);
    return s;
}

// Each call builds a new database and window outside the timer, so no run sees the records of an
// earlier one.
double generationSeconds()
{
    const int n = 5000;
    Database db(n);
    if (!db.conn)
        return 0;
    Window w(db.conn.get());
    // Page indexes count from 0, so 2 is page 3.
    w.form->pageControl1()->setCurrentIndex(2);
    korvex::AllocationPages *pages = w.form->pages();
    typeInto(pages->inputPanel(), QStringLiteral("riqi"), QDate::currentDate().toString(Qt::ISODate));
    typeInto(pages->inputPanel(), QStringLiteral("ip_no"), QStringLiteral("P001"));
    typeInto(pages->inputPanel(), QStringLiteral("ip_djjw"), QStringLiteral("1.5"));
    typeInto(pages->itemsPanel(), QStringLiteral("ip_uuld"), QStringLiteral("1000"));
    w.form->personnel()->candidateGrid()->selectAll();
    // Called directly after the selection so the page takes in the chosen workers; pending events
    // are then worked off before the clock starts.
    pages->Change(nullptr);
    QApplication::processEvents();
    // Queued beforehand, because the question comes up inside generate() and nobody is there to
    // answer it.
    w.messages->queueAnswer(tessik::Yes);
    QElapsedTimer timer;
    timer.start();
    const bool done = w.form->generator()->generate();
    const double s = double(timer.nsecsElapsed()) / 1e9;
    // Read back from the table after the timing: the batch counts as complete only with one record
    // per worker.
    const int written = tessik::GetSqli(QStringLiteral("select count(*) from f_jijm"), db.conn.get());
    if (!done || written != n)
        std::fprintf(stderr, "generation wrote %d records (%s)\n", written,
            qPrintable(w.messages->texts().join(QLatin1Char('|'))));
    return s;
}

// The same 5,000 rows in one multi-row insert, one transaction, through libpq.
double insertSeconds()
{
    const int n = 5000;
    Database db(n);
    if (!db.conn)
        return 0;
    QStringList values;
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    // The quantity matches the generated batch: 1000.0 / 5000 gives 0.2 a row, together the 1000
    // typed in generationSeconds, at the same price of 1.5.
    for (int i = 0; i < n; ++i)
        values << QStringLiteral("('%1','B%2','工人%3','一车间','1组','P001','产品','产品',1.5,%4,'%5',1,'  ③按系数   ',3)")
                      .arg(day)
                      .arg(i + 1, 5, 10, QLatin1Char('0'))
                      .arg(i + 1)
                      .arg(1000.0 / n)
                      .arg(kAdmin);
    // BEGIN, insert and COMMIT travel as one string, so the limit costs a single round trip.
    const QByteArray sql = (QStringLiteral("BEGIN; insert into f_jijm (riqi,ry_no,ry_name,dept_name,dept_bjzu,ip_no,"
                                           "ip_name,ip_gvge,ip_djjw,ip_uuld,zhidan,gp_id,jj_type,state_id) values ")
        + values.join(QLatin1Char(',')) + QStringLiteral("; COMMIT"))
                               .toUtf8();
    PGconn *c = PQconnectdb(db.conninfo.toUtf8().constData());
    PQexec(c, "SET search_path TO host, hostdb");
    QElapsedTimer timer;
    timer.start();
    PGresult *r = PQexec(c, sql.constData());
    const double s = double(timer.nsecsElapsed()) / 1e9;
    // PQexec returns the result of the last command it ran. After a failed insert the COMMIT is
    // not reached, so the insert's own error is seen here.
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        std::fprintf(stderr, "insert: %s\n", PQresultErrorMessage(r));
    PQclear(r);
    PQfinish(c);
    return s;
}

void datasetAndSwitch()
{
    const int n = 10000;
    Database db(n);
    if (!db.conn)
        return;
    const QString sql = QStringLiteral("select * from f_rfyr order by ry_no");
    // Every run opens a new Dataset, so no rows are left over from the run before; setting it up
    // stays outside the timer.
    g_dataset = benchratio::fastest([&]() {
        hostdb::Dataset ds;
        ds.setConnection(db.conn.get());
        ds.setSql(sql);
        QElapsedTimer timer;
        timer.start();
        ds.open();
        const double s = double(timer.nsecsElapsed()) / 1e9;
        if (ds.rowCount() != n)
            std::fprintf(stderr, "dataset: %d rows\n", ds.rowCount());
        return s;
    });
    g_select = benchratio::fastest([&]() { return plainSelect(db.conninfo, sql); });

    // Opened only after the dataset and select figures are taken, and its opening is not part of
    // the switch time.
    Window w(db.conn.get());
    QElapsedTimer timer;
    timer.start();
    // Timed once, unlike the figures around it, which go through fastest(). No events are
    // processed before the time is read, so queued painting is not counted.
    w.form->pageControl1()->setCurrentIndex(2);
    g_switch = double(timer.nsecsElapsed()) / 1e9;
    // the snapshot is the session's own table: the same rows from the personnel table
    const QString snapshot = QStringLiteral(
        "select ry_no,ry_name,dept_name,dept_bjzu,ry_xishu from f_rfyr order by ry_no");
    if (w.form->personnel()->candidateQuery()->rowCount() != n)
        std::fprintf(stderr, "page switch shows %d candidates\n",
            w.form->personnel()->candidateQuery()->rowCount());
    g_snapshotSelect = benchratio::fastest([&]() { return plainSelect(db.conninfo, snapshot); });
}

void stations()
{
    // Sixty workers are enough, as each batch chooses only the first ten rows.
    Database db(60);
    if (!db.conn)
        return;
    QTemporaryDir dir;
    {
        // provisioning once, as the first opening does
        Window w(db.conn.get());
    }
    // The script opens the module once and then repeats the batch 20 times, so ten processes ask
    // for 200 batches. The answer is queued before the navigator's 新增, the same order as in
    // generationSeconds.
    QString text = QStringLiteral("open 集体计件\n");
    for (int b = 0; b < 20; ++b)
        text += QStringLiteral("entry Myscrollbox1 riqi 2026-12-23\nentry Myscrollbox1 ip_no CP001\n"
                               "entry Myscrollbox1 ip_djjw 2.5\nentry Myscrollbox1 ip_uuld 12\n"
                               "select DBGridEh 0 1 2 3 4 5 6 7 8 9\nanswer yes\nnav MyNavigator1 新增\n");
    const QString script = dir.filePath(QStringLiteral("gen.txt"));
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    // Closing flushes the script to disk before a process reads it.
    f.close();
    // The host program must lie in the same folder as this benchmark.
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/payroll-host");
    std::vector<std::unique_ptr<QProcess>> hosts;
    std::vector<QElapsedTimer> last(10);
    QElapsedTimer all;
    // Runs from before the first process starts, so the batches per second include start-up and
    // the opening of the module.
    all.start();
    for (int s = 0; s < 10; ++s) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PAYROLL_HOST_SETTINGS"), dir.filePath(QStringLiteral("settings")));
        p->setProcessEnvironment(env);
        // Passed as a list, so the connection string with its spaces arrives as one argument
        // without quoting.
        p->start(exe, { QStringLiteral("--pg"), db.conninfo, QStringLiteral("--user"), kAdmin,
                          QStringLiteral("--script"), script });
        hosts.push_back(std::move(p));
    }
    // the time between a workstation's confirmations is one batch of it, waits included
    std::vector<QString> out(10);
    std::vector<int> seen(10, 0);
    int running = 10;
    // One loop polls all ten processes until none is running.
    while (running > 0) {
        running = 0;
        for (int s = 0; s < 10; ++s) {
            QProcess &p = *hosts[s];
            // Waits at most 5 ms per process, so a quiet pass over ten takes about 50 ms; the
            // batch times are no finer than that.
            p.waitForReadyRead(5);
            out[s] += QString::fromUtf8(p.readAllStandardOutput());
            // Counts over all output so far, so the number only grows and a rise over `seen` means
            // new confirmations.
            const int now = int(out[s].count(QStringLiteral("MESSAGE\t确认\t")));
            if (now > seen[s]) {
                // The first confirmation only starts the clock, which keeps start-up out of the
                // longest batch; 20 confirmations seen one by one give 19 intervals.
                if (seen[s] > 0)
                    g_longestBatch = qMax(g_longestBatch, double(last[s].nsecsElapsed()) / 1e9);
                last[s].start();
                seen[s] = now;
            }
            if (p.state() != QProcess::NotRunning)
                ++running;
        }
    }
    g_stationsSeconds = double(all.nsecsElapsed()) / 1e9;
    // Counted in the database after all processes have ended, so the report gives the batches
    // recorded there, not those asked for.
    g_stationBatches = int(tessik::GetSqli(QStringLiteral("select count(*) from F_GroupPW"), db.conn.get()));
}

void BM_PgGeneration(benchmark::State &state)
{
    benchratio::measureFastest(state, generationSeconds, &g_generation);
}
void BM_PgMultiRowInsert(benchmark::State &state)
{
    benchratio::measureFastest(state, insertSeconds, &g_insert);
}
void BM_PgDatasetAndSwitch(benchmark::State &state)
{
    for (auto _ : state) {
        datasetAndSwitch();
        // Only the dataset time is reported to the library; the select and switch figures reach
        // main through the globals.
        state.SetIterationTime(g_dataset);
    }
}
void BM_PgStations(benchmark::State &state)
{
    for (auto _ : state) {
        stations();
        state.SetIterationTime(g_stationsSeconds);
    }
}

} // namespace

// One iteration each, since the functions called do their own repeating and timing. Every
// benchmark makes its own databases, so none depends on another having run.
BENCHMARK(BM_PgMultiRowInsert)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgGeneration)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgDatasetAndSwitch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgStations)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_server = QString::fromUtf8(qgetenv("HOSTDB_BENCH_PG"));
    // Without a server the program ends with 0, so a machine without PostgreSQL counts as skipped,
    // not failed.
    if (g_server.isEmpty()) {
        std::fprintf(stderr, "bench_postgres: HOSTDB_BENCH_PG is not set (scripts/bench starts a "
                             "private cluster and sets it)\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_insert > 0)
        std::printf("pg_generation_n5000 ratio %.3f\n", g_generation / g_insert);
    if (g_select > 0)
        std::printf("pg_dataset_open_10000 ratio %.3f\n", g_dataset / g_select);
    if (g_snapshotSelect > 0)
        std::printf("pg_page_switch_10000 ratio %.3f\n", g_switch / g_snapshotSelect);
    std::printf("pg_generation_n5000 seconds %.4f\n", g_generation);
    std::printf("pg_multirow_insert_n5000 seconds %.4f\n", g_insert);
    std::printf("pg_dataset_open_10000 seconds %.4f (plain libpq %.4f)\n", g_dataset, g_select);
    std::printf("pg_page_switch_10000 seconds %.4f (plain libpq %.4f)\n", g_switch, g_snapshotSelect);
    // For example, 200 batches in 8 s print as 25.0 batches/s.
    if (g_stationsSeconds > 0)
        std::printf("pg_stations_10x20 report %d batches in %.2f s: %.1f batches/s, longest batch "
                    "(wait included) %.0f ms\n",
            g_stationBatches, g_stationsSeconds, g_stationBatches / g_stationsSeconds,
            g_longestBatch * 1000);
    std::fflush(stdout);
    return 0;
}
