// Workstations on one server folder, as processes: two payroll-hosts generating at the same
// time, generations killed at a random moment, and server folders that are not what they
// seem (empty or foreign host.db, read-only, mistyped).
#include <host/app/demoserver.h>
#include <host/db/connection.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <ostream>

namespace {

using hostdb::Dialect;

// Starts payroll-host as separate processes on a temporary server folder and judges them by exit
// code, by the MESSAGE lines on stdout, by stderr, and by what the database holds afterwards. Host
// wraps one process, Finished carries its results, and Stations supplies the folder, scripts and
// queries. A test usually provisions the server, runs scripts against it, and then opens its own
// connection to count rows. KilledGenerations adds a large staff and a loop that kills a running
// generation, checks the database and opens the module again.
const QString kAdmin = QStringLiteral("系统管理员");
const QString kModule = QStringLiteral("集体计件");

// The child inherits the caller's environment with three changes: it needs no display, it uses the
// test's own settings path, and a KORVEX_SERVER set in the caller's shell cannot reach it.
QProcessEnvironment hostEnvironment(const QString &settings)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("PAYROLL_HOST_SETTINGS", settings);
    env.remove("KORVEX_SERVER");
    return env;
}

struct Finished {
    // -1 stands for a process that crashed, was killed or did not finish, apart from the codes 0
    // and 1 the tests expect.
    int code = -1;
    QString out;
    QString err;
    // MESSAGE lines other than the generation's confirmation.
    QStringList otherMessages() const
    {
        QStringList found;
        // The match includes the start of the confirmation's text, so a different question under
        // the same title is still reported.
        for (const QString &l : out.split('\n'))
            if (l.startsWith("MESSAGE\t") && !l.startsWith("MESSAGE\t确认\t确定以下信息为依据"))
                found << l;
        return found;
    }
};

// One payroll-host process with the real module (the build's Plugins folder).
class Host {
public:
    // start() does not wait, so two Hosts made one after the other run side by side. Call
    // started() before relying on the process.
    Host(const QStringList &args, const QString &settings)
    {
        m_process.setProcessEnvironment(hostEnvironment(settings));
        m_process.start(PAYROLL_HOST_EXE, args);
    }
    // A test that ends early on a failed assertion leaves no process behind.
    ~Host() { kill(); }
    bool started() { return m_process.waitForStarted(10000); }
    // Waits until stdout holds `text` (true) or the process ended (false).
    bool waitFor(const QString &text)
    {
        // Output arrives in pieces, so it is gathered until the text is complete; text gathered by
        // an earlier call counts too. A wait of 60 seconds without new output also gives false.
        while (!m_out.contains(text)) {
            if (!m_process.waitForReadyRead(60000))
                return false;
            m_out += QString::fromUtf8(m_process.readAllStandardOutput());
        }
        return true;
    }
    Finished finish()
    {
        Finished f;
        EXPECT_TRUE(m_process.waitForFinished(180000)) << "payroll-host did not finish";
        f.code = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        // QProcess hands out its output once, so what waitFor has already taken must be put in
        // front.
        f.out = m_out + QString::fromUtf8(m_process.readAllStandardOutput());
        f.err = QString::fromUtf8(m_process.readAllStandardError());
        return f;
    }
    // True when the process was still running and is killed now.
    bool kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return false;
        m_process.kill(); // SIGKILL
        m_process.waitForFinished(10000);
        // A process ended by a signal reports CrashExit. If it finished by itself between the
        // state check and the signal, the status is NormalExit and the result is false, so true
        // means the run was really cut off.
        return m_process.exitStatus() == QProcess::CrashExit;
    }

private:
    QProcess m_process;
    QString m_out;
};

class Stations : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Only the path is set; the folder does not exist until a host or a connection makes it,
        // which the test of a missing folder relies on.
        m_server = m_dir.filePath("server");
    }
    QString settings() const { return m_dir.filePath("settings"); }
    QString script(const QString &name, const QString &text)
    {
        const QString path = m_dir.filePath(name);
        // The file is closed when f goes out of scope, so its text is on disk before a host gets
        // the path. A second call with the same name replaces the text.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        return path;
    }
    QStringList scriptArgs(const QString &path, Dialect dialect) const
    {
        QStringList args { "--server", m_server, "--user", kAdmin, "--script", path };
        if (dialect == Dialect::Desktop)
            args << "--desktop";
        return args;
    }
    Finished run(const QStringList &args)
    {
        Host h(args, settings());
        EXPECT_TRUE(h.started());
        return h.finish();
    }
    // A demo server, provisioned by a first opening of the module.
    void makeServer(Dialect dialect)
    {
        // The host makes the missing folder with its demo data, and opening the module prepares
        // what the module needs there. A failure ends this helper but not the calling test, which
        // goes on with the failure recorded.
        const Finished made = run(scriptArgs(
            script("provision.txt", "open " + kModule + "\nunload " + kModule + "\n"), dialect));
        ASSERT_EQ(made.code, 0) << made.err.toStdString();
    }
    // The test's own connection, beside those of the hosts; the caller owns it and closes it by
    // letting go of the pointer.
    std::unique_ptr<hostdb::Connection> connect()
    {
        auto c = hostdb::Connection::openServer(m_server);
        EXPECT_TRUE(c);
        return c;
    }
    static int scalar(hostdb::Connection *c, const QString &sql)
    {
        const hostdb::QueryResult q = c->query(sql);
        EXPECT_TRUE(q.ok()) << q.result.describe().toStdString();
        // -1 cannot come from a count, so an empty result is not taken for zero.
        return q.rows.isEmpty() ? -1 : q.rows[0][0].toInt();
    }
    static QStringList temporaryTables(hostdb::Connection *c)
    {
        QStringList names;
        QSqlQuery q(c->database());
        // An underscore in LIKE matches any character. The escape makes it literal, so TMP_X is
        // found and TMPAX is not.
        if (q.exec("select name from sqlite_master where type='table' and name like 'TMP\\_%' "
                   "escape '\\' order by name"))
            while (q.next())
                names << q.value(0).toString();
        return names;
    }
    // `batches` batches of page 1, each of the first `workers` candidates (or all).
    static QString generationScript(int batches, int workers)
    {
        // With 3 workers the rows are "0 1 2"; with 0 or less the word "all" stays.
        QString rows = "all";
        if (workers > 0) {
            QStringList r;
            for (int i = 0; i < workers; ++i)
                r << QString::number(i);
            rows = r.join(' ');
        }
        QString text = "open " + kModule + "\n";
        // The fields are filled again for each batch. The answer stands before the click because
        // the click brings up the question, and the script could not go on to a later line while
        // that waits.
        for (int b = 0; b < batches; ++b)
            text += "entry Myscrollbox1 riqi 2026-12-23\n"
                    "entry Myscrollbox1 ip_no CP001\n"
                    "entry Myscrollbox1 ip_djjw 2.5\n"
                    "entry Myscrollbox1 ip_uuld 12\n"
                    "select DBGridEh "
                + rows
                + "\n"
                  "answer yes\n"
                  "nav MyNavigator1 新增\n";
        return text;
    }

    // Holds the server folder, settings and scripts, and removes them with the fixture.
    QTemporaryDir m_dir;
    QString m_server;
};

// --- two workstations generating at the same time -------------------------------------------

TEST_F(Stations, TwoWorkstationsGenerateTogetherAndStaggered)
{
    // Both dialects, each with the second host starting at once or 300 ms later, when the first is
    // already under way.
    const struct {
        const char *name;
        Dialect dialect;
        int staggerMs;
    } cases[] = {
        { "server, together", Dialect::Server, 0 },
        { "server, staggered", Dialect::Server, 300 },
        { "desktop, together", Dialect::Desktop, 0 },
        { "desktop, staggered", Dialect::Desktop, 300 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The counts below are totals over the whole database, so each case needs a fresh one.
        QDir(m_server).removeRecursively();
        makeServer(c.dialect);
        const QString gen = script("generate.txt", generationScript(10, 50));
        Host first(scriptArgs(gen, c.dialect), settings());
        if (c.staggerMs)
            QThread::msleep(c.staggerMs);
        Host second(scriptArgs(gen, c.dialect), settings());
        // Asked after both have been launched: waiting for the first one earlier would delay the
        // second and spoil the simultaneous start.
        ASSERT_TRUE(first.started());
        ASSERT_TRUE(second.started());
        for (const Finished &f : { first.finish(), second.finish() }) {
            EXPECT_EQ(f.code, 0) << f.err.toStdString();
            EXPECT_TRUE(f.otherMessages().isEmpty()) << f.otherMessages().join('\n').toStdString();
            // One confirmation for each batch in the script.
            EXPECT_EQ(f.out.count("MESSAGE\t确认\t"), 10) << f.out.toStdString();
        }
        auto conn = connect();
        // Two hosts with 10 batches each make 20 headers, and 20 times 50 workers make 1000
        // records.
        EXPECT_EQ(scalar(conn.get(), "select count(*) from F_GroupPW"), 20);
        EXPECT_EQ(scalar(conn.get(), "select count(*) from f_jijm where GP_ID is not null"), 1000);
        // As many different numbers as headers: the two hosts never gave out the same one.
        EXPECT_EQ(scalar(conn.get(), "select count(distinct GP_NO) from F_GroupPW"), 20);
        // The totals would also fit if one batch had 49 records and another 51, so each header is
        // compared with its own records.
        EXPECT_EQ(scalar(conn.get(),
                      "select count(*) from F_GroupPW g where Persons<>50 or 50<>(select count(*) "
                      "from f_jijm j where j.GP_ID=g.GP_ID)"),
            0);
        // Both hosts have to clear away their TMP_ tables before they end.
        EXPECT_TRUE(temporaryTables(conn.get()).isEmpty());
    }
}

// --- generations killed at a random moment --------------------------------------------------

struct KillFigures {
    // Counts kills that landed while the session's temporary tables existed; attempts that came
    // too late are left out.
    int kills = 0;
    int partialBatches = 0; // headers without all their records, after the last kill
    int orphanRecords = 0; // records without their header
    int integrityFailures = 0;
    // Summed over the kills, by the names seen right after each one.
    int tablesLeft = 0; // tables of killed sessions left after the next opening
};

// Builds a staff large enough for a batch to take measurable time, then interrupts such batches.
// Each test calls makeBigServer first and killTenTimes after it, and checks the figures that come
// back.
class KilledGenerations : public Stations {
protected:
    // 5,000 active workers on a provisioned demo server.
    void makeBigServer()
    {
        makeServer(Dialect::Server);
        auto conn = connect();
        // The demo workers count towards the 5,000: with 60 active, 4,940 are added, numbered
        // W00000 to W04939. A null UnUsed counts as active.
        const int active
            = scalar(conn.get(), "select count(*) from f_rfyr where UnUsed=0 or UnUsed is null");
        // One transaction for all inserts spares a separate commit for each of several thousand
        // rows.
        ASSERT_TRUE(conn->exec("begin transaction").ok);
        for (int i = 0; i < 5000 - active; ++i)
            ASSERT_TRUE(
                conn->exec("insert into f_rfyr (ry_no,ry_name,dept_name,dept_bjzu,UnUsed) "
                           "values (?,?,'缝制车间','缝制一组',0)",
                        { QString("W%1").arg(i, 5, 10, QChar('0')), QString("工人%1").arg(i) })
                    .ok);
        ASSERT_TRUE(conn->exec("commit").ok);
    }

    // Ten generations of all 5,000 workers, each killed at a random moment after its
    // confirmation; after each, the database is checked and a next opening is made.
    KillFigures killTenTimes()
    {
        KillFigures figures;
        // A worker count of 0 selects all rows, which makes one batch of the whole staff.
        const QString gen = script("big.txt", generationScript(1, 0));
        const QString reopen
            = script("reopen.txt", "open " + kModule + "\nunload " + kModule + "\n");
        // One generation run to its end first: the kills fall inside the time it takes from
        // the confirmation on, so that they hit the writing of the batch, not a finished run.
        qint64 runMs = 0;
        {
            Host h(scriptArgs(gen, Dialect::Server), settings());
            EXPECT_TRUE(h.started());
            EXPECT_TRUE(h.waitFor("MESSAGE\t确认\t"));
            QElapsedTimer clock;
            // Started after the confirmation has been seen, so launching the program and opening
            // the module are not in the measured time.
            clock.start();
            EXPECT_EQ(h.finish().code, 0);
            runMs = clock.elapsed();
        }
        // Kills fall within the first 60 percent of the measured time: 1000 ms gives an upper
        // limit of 600. At least 2 is needed because bounded leaves out its upper limit, and a
        // range from 1 to 1 would be empty.
        int latest = int(std::max<qint64>(2, runMs * 6 / 10));
        // Late attempts do not count as kills, so up to 40 are allowed to reach ten. If even those
        // are not enough, the tests fail on the number of kills.
        for (int attempt = 0; figures.kills < 10 && attempt < 40; ++attempt) {
            {
                Host h(scriptArgs(gen, Dialect::Server), settings());
                EXPECT_TRUE(h.started());
                EXPECT_TRUE(h.waitFor("MESSAGE\t确认\t"));
                QThread::msleep(QRandomGenerator::global()->bounded(1, latest));
                if (!h.kill()) {
                    // finished before the kill (a faster run than the measured one): again,
                    // with an earlier moment
                    latest = std::max(2, latest / 2);
                    continue;
                }
            }
            auto conn = connect();
            // Taken before the module opens again, since that opening is expected to remove them.
            // The names are needed for the check at the end of the round.
            const QStringList killedTables = temporaryTables(conn.get());
            if (killedTables.isEmpty()) {
                // killed after the run had already ended its work and removed its tables (a
                // busy machine delays the exit): not a kill inside the batch; again, earlier
                conn.reset();
                latest = std::max(2, latest / 2);
                continue;
            }
            ++figures.kills;
            QSqlQuery check(conn->database());
            // SQLite answers with the single row "ok" for a sound file and with descriptions of
            // the damage otherwise.
            if (!check.exec("PRAGMA integrity_check") || !check.next()
                || check.value(0).toString() != "ok")
                ++figures.integrityFailures;
            // Assigned, not added: batches from earlier rounds stay in the database, so this count
            // already covers them and a sum would count them twice.
            figures.partialBatches = scalar(conn.get(),
                "select count(*) from F_GroupPW g where Persons<>(select count(*) from f_jijm j "
                "where j.GP_ID=g.GP_ID)");
            // The opposite case: records that carry a GP_ID for which no header exists.
            figures.orphanRecords = scalar(conn.get(),
                "select count(*) from f_jijm j where GP_ID is not null and not exists (select 1 "
                "from F_GroupPW g where g.GP_ID=j.GP_ID)");
            // Closed so that the next host does not share the database with the test, and opened
            // again once that host has ended.
            conn.reset();
            const Finished next = run(scriptArgs(reopen, Dialect::Server));
            EXPECT_EQ(next.code, 0) << next.err.toStdString();
            conn = connect();
            // Only the killed session's names are looked up, so a table made by a later session
            // would not be counted here.
            for (const QString &t : killedTables)
                if (conn->tableExists(t))
                    ++figures.tablesLeft;
        }
        // Printed on success too, so the log shows what was hit.
        printf("kills %d, partial batches %d, records without header %d, integrity failures %d, "
               "tables of killed sessions left %d\n",
            figures.kills, figures.partialBatches, figures.orphanRecords, figures.integrityFailures,
            figures.tablesLeft);
        return figures;
    }
};

TEST_F(KilledGenerations, LeaveASoundDatabaseAndTheNextOpeningRemovesTheirTables)
{
    // Every test gets its own folder, so the large server has to be built here again.
    makeBigServer();
    const KillFigures f = killTenTimes();
    EXPECT_EQ(f.kills, 10);
    EXPECT_EQ(f.integrityFailures, 0);
    EXPECT_EQ(f.orphanRecords, 0);
    EXPECT_EQ(f.tablesLeft, 0);
    auto conn = connect();
    EXPECT_TRUE(temporaryTables(conn.get()).isEmpty());
}

// Needs the generation's one transaction per batch (header and records committed together):
// until then a kill in the middle of the records leaves a header without all of them.
TEST_F(KilledGenerations, LeaveNoHeaderWithoutAllItsRecords)
{
    makeBigServer();
    const KillFigures f = killTenTimes();
    EXPECT_EQ(f.kills, 10);
    EXPECT_EQ(f.partialBatches, 0);
    EXPECT_EQ(f.orphanRecords, 0);
    EXPECT_EQ(f.integrityFailures, 0);
    EXPECT_EQ(f.tablesLeft, 0);
}

// --- server folders -------------------------------------------------------------------------

TEST_F(Stations, AFileThatIsNotAHostDatabaseIsRefusedAndLeftAsItIs)
{
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        { "zero bytes", QByteArray() }, { "text", QByteArray("not a database\n") },
        { "foreign SQLite", QByteArray() }, // made below
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_server).removeRecursively();
        QDir().mkpath(m_server);
        const QString file = QDir(m_server).filePath("host.db");
        if (QByteArray(c.name) == "foreign SQLite") {
            // Opening a server on the empty folder creates host.db. One table of another kind
            // makes it a valid SQLite file without the host's own tables. The connection closes at
            // the end of this block, before the bytes are read.
            auto other = hostdb::Connection::openServer(m_server);
            ASSERT_TRUE(other);
            ASSERT_TRUE(other->exec("create table notes (a int)").ok);
        } else {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        QFile before(file);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        // The whole content is kept, so the comparison at the end catches any write, also one that
        // leaves the size as it was.
        const QByteArray content = before.readAll();
        before.close();
        // The two ways in, the sql console and a scripted main window, have to refuse the file
        // alike.
        for (const QStringList &args :
            { QStringList { "sql", "--server", m_server, "-e", "select 1" },
                QStringList { "--server", m_server, "--user", kAdmin, "--script",
                    script("open.txt", "open " + kModule + "\n") } }) {
            const Finished r = run(args);
            EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
            EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())
                + " is not a host database"))
                << r.err.toStdString();
            // That notice would mean the host had taken the folder for a missing one and started
            // filling it.
            EXPECT_FALSE(r.err.contains("new server folder"));
        }
        QFile after(file);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), content);
    }
}

TEST_F(Stations, AMissingServerFolderIsMadeOnlyAfterSayingSo)
{
    // Nothing has made the folder yet, so this first command has to create it and still answer the
    // query.
    const Finished r = run({ "sql", "--server", m_server, "-e", "select count(*) from f_rfyr" });
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("payroll-host: new server folder "
        + QDir::toNativeSeparators(m_server) + " with the demo data"))
        << r.err.toStdString();
    // The second time it is there: nothing is said.
    const Finished again = run({ "sql", "--server", m_server, "-e", "select 1" });
    EXPECT_EQ(again.code, 0);
    EXPECT_FALSE(again.err.contains("new server folder")) << again.err.toStdString();
}

// A read-only folder can be tested only by a user the folder refuses: the superuser is
// refused nothing, so as root the host runs as "nobody".
TEST_F(Stations, AReadOnlyFolderOpensForReadingAndEveryWriteGetsOneMessage)
{
    // The server must be complete while the folder can still be written.
    makeServer(Dialect::Server);
    QStringList prefix;
    if (geteuid() == 0) {
        if (QStandardPaths::findExecutable("setpriv").isEmpty())
            GTEST_SKIP() << "running as root without setpriv: no user the folder refuses";
        // setpriv takes on these ids, drops the extra groups, and then runs the program with the
        // arguments added behind it. Number 65534 is the usual id of "nobody".
        prefix = { "--reuid=65534", "--regid=65534", "--clear-groups", PAYROLL_HOST_EXE };
    }
    // Readable by everyone, writable by nobody.
    QProcess::execute("chmod", { "-R", "a+rX", m_dir.path() });
    // The folder is closed as well as the file, because SQLite puts its journal beside the
    // database. In the step before, the capital X opens folders for passing through without making
    // plain files executable.
    QProcess::execute("chmod", { "a-w", m_server, QDir(m_server).filePath("host.db") });
    const auto host = [&](const QStringList &args) {
        // Host always starts payroll-host directly, while here the program may be setpriv, so the
        // process is set up by hand. It gets settings of its own and a HOME inside the test's
        // folder, where the other user may write.
        QProcess p;
        QProcessEnvironment env = hostEnvironment(m_dir.filePath("ro-settings"));
        env.insert("HOME", m_dir.path());
        p.setProcessEnvironment(env);
        if (prefix.isEmpty())
            p.start(PAYROLL_HOST_EXE, args);
        else
            p.start("setpriv", prefix + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        Finished f;
        f.code = p.exitCode();
        f.out = QString::fromUtf8(p.readAllStandardOutput());
        f.err = QString::fromUtf8(p.readAllStandardError());
        return f;
    };
    // The outer folder is opened to everyone without recursion, so the host can write its settings
    // there and the server folder inside stays closed.
    QProcess::execute("chmod", { "a+rwx", m_dir.path() });
    const Finished read
        = host({ "sql", "--server", m_server, "-e", "select count(*) from f_rfyr" });
    EXPECT_EQ(read.code, 0) << read.err.toStdString();
    // The demo data has 60 workers.
    EXPECT_TRUE(read.out.startsWith("60")) << read.out.toStdString();
    // The notice comes once on stderr, and reading still ends with code 0.
    EXPECT_EQ(read.err.count("只读"), 1) << read.err.toStdString();

    // Deleting, inserting, updating, creating a table and selecting into a new one each take their
    // own statement form and must all end in the same message.
    const char *writes[] = { "delete from f_jijm", "insert into tempconfig (key_name) values ('x')",
        "update f_rfyr set ry_memo='x'", "create table t (a int)",
        "select * into TMP_X from f_jijm" };
    for (const char *w : writes) {
        const Finished r = host({ "sql", "--server", m_server, "-e", w });
        EXPECT_EQ(r.code, 1) << w;
        EXPECT_TRUE(r.err.contains("Failed to update database \"host\" because the database is "
                                   "read-only."))
            << r.err.toStdString();
    }
    // The desktop dialect says it in Access's words.
    const Finished desktop
        = host({ "sql", "--desktop", "--server", m_server, "-e", "delete from f_jijm" });
    EXPECT_EQ(desktop.code, 1);
    EXPECT_TRUE(desktop.err.contains("Cannot update. Database or object is read-only."))
        << desktop.err.toStdString();
    // The module's opening stops with one message.
    const QString open = script("ro-open.txt", "open " + kModule + "\n");
    // The script was written after the recursive chmod, so the other user needs its read right
    // separately.
    QProcess::execute("chmod", { "a+r", open });
    const Finished opened = host({ "--server", m_server, "--user", kAdmin, "--script", open });
    // Every MESSAGE line is gathered, whatever its title, so a second message after the first
    // would be noticed.
    QStringList messages;
    for (const QString &l : opened.out.split('\n'))
        if (l.startsWith("MESSAGE\t"))
            messages << l;
    ASSERT_EQ(messages.size(), 1) << opened.out.toStdString();
    EXPECT_TRUE(messages[0].contains("只读")) << messages[0].toStdString();
    // Gives the owner the write right back, without which the temporary folder could not be
    // removed.
    QProcess::execute("chmod", { "-R", "u+w", m_dir.path() });
}

} // namespace
