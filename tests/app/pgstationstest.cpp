// Workstations on one PostgreSQL server, as processes: the same batches as on a server folder
// give the same stored rows; two and ten workstations generating at once get no refusal,
// unique batch numbers and whole batches; a workstation killed in the middle of a batch leaves
// nothing of it.
#include <host/db/connection.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <memory>

namespace {

// Runs payroll-host processes against a throwaway PostgreSQL database and judges them by their
// exit code, their output and the rows they leave. Each test gets its own database from SetUp,
// writes its scripts into a temporary folder, launches hosts with start() and collects them with
// finish(); scalar() then looks into the database over a connection of its own. The tests with
// concurrent or killed hosts call provision() first, so that the tables exist before any of those
// hosts connects. TearDown drops the database.
const QString kAdmin = QStringLiteral("系统管理员");

// The environment variable wins over the file whose path is compiled in. With neither, or with a
// file of nothing but blanks, the result is empty, which SetUp turns into a failure instead of a
// skipped test.
QString serverConninfo()
{
    const QByteArray env = qgetenv("HOSTDB_TEST_PG");
    if (!env.isEmpty())
        return QString::fromUtf8(env);
    QFile f(QStringLiteral(KORVEX_PG_CONNINFO_FILE));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// Sends one statement through libpq directly, outside any transaction block, because CREATE
// DATABASE and DROP DATABASE are refused inside one. An empty result means success. Callers pass
// m_server and not conninfo(), since the test's database does not exist yet at creation and cannot
// be dropped from a session of its own.
QString admin(const QString &conninfo, const QString &sql)
{
    PGconn *c = PQconnectdb(conninfo.toUtf8().constData());
    QString error;
    if (PQstatus(c) != CONNECTION_OK) {
        error = QString::fromUtf8(PQerrorMessage(c));
    } else {
        PGresult *r = PQexec(c, sql.toUtf8().constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            error = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
    }
    // Needed after a failed connection too: PQconnectdb hands back an object to free in that case
    // as well.
    PQfinish(c);
    return error;
}

struct Finished {
    int code = -1;
    QString out;
    QString err;
    // Result rows of the script's sql commands (lines with a tab that are no MESSAGE).
    QStringList rows() const
    {
        QStringList found;
        // The tab is what marks a result row, so a query of a single column, such as a bare
        // count(*), adds nothing here.
        for (const QString &l : out.split('\n'))
            if (l.contains('\t') && !l.startsWith("MESSAGE\t") && !l.startsWith("SCREENSHOT"))
                found << l;
        return found;
    }
    // Messages a smooth run does not show. The question before a batch and two known notices are
    // filtered out; whatever is left, such as a refusal, makes the caller's isEmpty() check fail
    // and is printed there.
    QStringList otherMessages() const
    {
        QStringList found;
        for (const QString &l : out.split('\n'))
            if (l.startsWith("MESSAGE\t") && !l.startsWith("MESSAGE\t确认\t确定以下信息为依据")
                && !l.contains("集体计件明细表可用") && !l.contains("您的软件版本太低"))
                found << l;
        return found;
    }
};

class PostgresStations : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_server = serverConninfo();
        ASSERT_FALSE(m_server.isEmpty()) << "no PostgreSQL server: run through ctest (fixture "
                                            "pgcluster) or set HOSTDB_TEST_PG";
        // Id128 gives hex digits without braces or hyphens, so the name needs no quoting in SQL.
        // They are lower case, which matters because PostgreSQL folds unquoted names to lower case
        // while dbname= in the connection string is taken literally.
        m_database = "hostdb_s" + QUuid::createUuid().toString(QUuid::Id128).left(12);
        const QString error = admin(m_server, "CREATE DATABASE " + m_database);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    void TearDown() override
    {
        // FORCE ends sessions still connected, for example one left behind by a killed host, which
        // would otherwise block the drop. The returned error is ignored.
        admin(m_server, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database));
    }
    // Appending dbname requires m_server to be in the keyword=value form, not a URI.
    QString conninfo() const { return m_server + " dbname=" + m_database; }
    // The file is closed when f goes out of scope, before the path is returned, so a host started
    // with it reads the whole text. Using a name again replaces the earlier script.
    QString script(const QString &name, const QString &text)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        return path;
    }
    // Returns as soon as the process is running, which lets a test have several at once; finish()
    // does the waiting. The settings go to the test's folder, and KORVEX_SERVER is removed so that
    // a value in the caller's environment cannot reach the host: the server comes from args.
    std::unique_ptr<QProcess> start(const QStringList &args)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PAYROLL_HOST_SETTINGS", m_dir.filePath("settings"));
        env.remove("KORVEX_SERVER");
        p->setProcessEnvironment(env);
        p->start(PAYROLL_HOST_EXE, args);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
    static Finished finish(QProcess &p)
    {
        Finished f;
        EXPECT_TRUE(p.waitForFinished(180000)) << "payroll-host did not finish";
        // A crashed or killed process has no meaningful exit code, so it gets -1 and fails a
        // comparison with 0.
        f.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        f.out = QString::fromUtf8(p.readAllStandardOutput());
        f.err = QString::fromUtf8(p.readAllStandardError());
        return f;
    }
    Finished runOnServer(const QString &scriptPath)
    {
        auto p = start({ "--pg", conninfo(), "--user", kAdmin, "--script", scriptPath });
        return finish(*p);
    }
    // Reads the first column of the first row as a number. A failed connection or an empty result
    // gives -1, which no count(*) can equal. Each call opens a new connection, so it sees only
    // what the hosts have committed.
    qint64 scalar(const QString &sql)
    {
        QString error;
        auto c = hostdb::Connection::openPostgres(conninfo(), hostdb::Dialect::Server, "host", &error);
        EXPECT_TRUE(c) << error.toStdString();
        // EXPECT_TRUE records the failure but does not return, so the null pointer has to be
        // caught here.
        if (!c)
            return -1;
        const hostdb::QueryResult q = c->query(sql);
        EXPECT_TRUE(q.ok()) << q.result.describe().toStdString();
        return q.rows.isEmpty() ? -1 : q.rows[0].value(0).toLongLong();
    }
    // Builds a script that opens the module once and then makes the same batch again and again.
    // generation(3, 8) selects grid rows 0 to 7 and presses 新增 three times: three batches of eight
    // records. The answer comes before the nav line because the question appears while 新增 is being
    // carried out.
    static QString generation(int batches, int workers)
    {
        QStringList r;
        for (int i = 0; i < workers; ++i)
            r << QString::number(i);
        QString text = "open 集体计件\n";
        for (int b = 0; b < batches; ++b)
            text += "entry Myscrollbox1 riqi 2026-12-23\n"
                    "entry Myscrollbox1 ip_no CP001\n"
                    "entry Myscrollbox1 ip_djjw 2.5\n"
                    "entry Myscrollbox1 ip_uuld 12\n"
                    "select DBGridEh " + r.join(' ') + "\n"
                    "answer yes\n"
                    "nav MyNavigator1 新增\n";
        return text;
    }
    // The empty database gets the host schema, the demo and the module's tables once.
    void provision()
    {
        const Finished f = runOnServer(script("provision.txt", "open 集体计件\nunload 集体计件\n"));
        ASSERT_EQ(f.code, 0) << f.err.toStdString() << f.out.toStdString();
    }

    QTemporaryDir m_dir;
    QString m_server;
    QString m_database;
};

// One script runs against both kinds of server, each starting fresh, so even the batch numbers can
// be compared. The query prints no GP_ID and sorts by page type and worker, which keeps the
// comparison independent of internal keys and storage order.
TEST_F(PostgresStations, PagesOneToSixGiveTheSameBatchesAsOnAServerFolder)
{
    const QString text = "open 集体计件\n"
                         "entry Myscrollbox1 riqi 2026-12-23\n"
                         "entry Myscrollbox1 ip_djjw 0.5\n"
                         "entry Myscrollbox1 ip_uuld 30\n"
                         "select DBGridEh 0 1 2\n"
                         "answer Yes\n"
                         "nav MyNavigator1 新增\n"
                         "tab PageControl1 ②均摊\n"
                         "entry Myscrollbox1 riqi 2026-12-23\n"
                         "set LEdit2 10\n"
                         "select DBGridEh 0 1 2\n"
                         "answer Yes\n"
                         "nav MyNavigator1 新增\n"
                         "tab PageControl1 ③按系数\n"
                         "entry Myscrollbox1 riqi 2026-12-23\n"
                         "entry Myscrollbox1 ip_djjw 0.5\n"
                         "entry Myscrollbox0 ip_uuld 120\n"
                         "select DBGridEh 0 1 2\n"
                         "answer Yes\n"
                         "nav MyNavigator1 新增\n"
                         "tab PageControl1 ④按出勤时间\n"
                         "entry Myscrollbox1 riqi 2026-12-23\n"
                         "entry Myscrollbox0 ip_uuld 100\n"
                         "cell DBGridEh 0 出勤 6\n"
                         "select DBGridEh 0 1\n"
                         "answer Yes\n"
                         "nav MyNavigator1 新增\n"
                         "tab PageControl1 ⑤系数+出勤时间\n"
                         "entry Myscrollbox1 riqi 2026-12-23\n"
                         "entry Myscrollbox0 ip_uuld 100\n"
                         "cell DBGridEh 0 出勤 6\n"
                         "cell DBGridEh 1 出勤 4\n"
                         "select DBGridEh 0 1\n"
                         "answer Yes\n"
                         "nav MyNavigator1 新增\n"
                         "tab PageControl1 ⑥出勤+加班\n"
                         "entry Myscrollbox1 riqi 2026-12-23\n"
                         "entry Myscrollbox0 ip_uuld 100\n"
                         "cell DBGridEh 0 出勤 8\n"
                         "cell DBGridEh 0 加班 2\n"
                         "cell DBGridEh 1 出勤 8\n"
                         "select DBGridEh 0 1\n"
                         "answer Yes\n"
                         "nav MyNavigator1 新增\n"
                         "sql select g.GP_NO, g.GP_type, g.Persons, g.GP_Quantity, g.zhidan, j.ry_no, "
                         "j.ry_name, j.riqi, j.ip_uuld, j.ip_djjw, j.jj_type, j.State_id from f_jijm j, "
                         "F_GroupPW g where j.GP_ID=g.GP_ID order by g.GP_type, j.ry_no\n"
                         "sql delete from f_jijm where GP_ID in (select GP_ID from F_GroupPW where GP_type=2)\n"
                         "sql select count(*) from f_jijm\n";
    const QString path = script("pages.txt", text);
    const Finished onServer = runOnServer(path);
    ASSERT_EQ(onServer.code, 0) << onServer.err.toStdString() << onServer.out.toStdString();
    auto folder = start({ "--server", m_dir.filePath("folder"), "--user", kAdmin, "--script", path });
    const Finished onFolder = finish(*folder);
    ASSERT_EQ(onFolder.code, 0) << onFolder.err.toStdString() << onFolder.out.toStdString();
    // Pages one to three take three workers each and pages four to six take two: 9 + 6 = 15. The
    // fixed number also keeps two empty results from passing as equal.
    EXPECT_EQ(onServer.rows().size(), 15) << onServer.out.toStdString();
    EXPECT_EQ(onServer.rows(), onFolder.rows());
    EXPECT_TRUE(onServer.otherMessages().isEmpty()) << onServer.otherMessages().join('\n').toStdString();
}

TEST_F(PostgresStations, TwoAndTenWorkstationsGenerateAtOnce)
{
    provision();
    // Runs on over both rounds, because they share one database: 3 × 2 = 6 batches after the
    // first, 6 + 3 × 10 = 36 after the second.
    int expectedBatches = 0;
    for (const int stations : { 2, 10 }) {
        SCOPED_TRACE(stations);
        const QString gen = script("generate.txt", generation(3, 8));
        std::vector<std::unique_ptr<QProcess>> hosts;
        // All hosts are started before the first is waited for; finishing each one inside this
        // loop would make them take turns.
        for (int s = 0; s < stations; ++s)
            hosts.push_back(start({ "--pg", conninfo(), "--user", kAdmin, "--script", gen }));
        for (auto &h : hosts) {
            const Finished f = finish(*h);
            EXPECT_EQ(f.code, 0) << f.err.toStdString();
            EXPECT_TRUE(f.otherMessages().isEmpty()) << f.otherMessages().join('\n').toStdString();
            EXPECT_EQ(f.out.count("MESSAGE\t确认\t"), 3) << f.out.toStdString();
        }
        expectedBatches += 3 * stations;
        EXPECT_EQ(scalar("select count(*) from F_GroupPW"), expectedBatches);
        // Equal to the total only if no batch number was given out twice.
        EXPECT_EQ(scalar("select count(distinct GP_NO) from F_GroupPW"), expectedBatches);
        // Counts batches whose Persons or whose actual number of records differs from the eight
        // workers selected.
        EXPECT_EQ(scalar("select count(*) from F_GroupPW g where Persons<>8 or 8<>(select count(*) "
                         "from f_jijm j where j.GP_ID=g.GP_ID)"),
            0);
    }
}

// Forty batches of fifty workers keep a host busy well past its first question, so that the kill
// can land in the middle of the work. The eight rounds share one database, and the checks at the
// end cover what all of them left.
TEST_F(PostgresStations, AWorkstationKilledInTheMiddleOfABatchLeavesNothingOfIt)
{
    provision();
    const QString gen = script("generate.txt", generation(40, 50));
    for (int round = 0; round < 8; ++round) {
        auto h = start({ "--pg", conninfo(), "--user", kAdmin, "--script", gen });
        // killed while it generates: after its first confirmation, at a random moment
        QString out;
        // Ends on the first question, or when no output comes for 60 seconds or the process exits;
        // the assertion below tells these apart.
        while (!out.contains("MESSAGE\t确认\t") && h->waitForReadyRead(60000))
            out += QString::fromUtf8(h->readAllStandardOutput());
        ASSERT_TRUE(out.contains("MESSAGE\t确认\t")) << out.toStdString();
        // bounded(150) gives 0 to 149, so the kill comes 5 to 154 ms after the question and hits a
        // different point in each round.
        QThread::msleep(5 + QRandomGenerator::global()->bounded(150));
        h->kill(); // SIGKILL
        h->waitForFinished(10000);
    }
    // some batches were made before the kills, and whatever was committed is whole: every
    // batch has all of its 50 records
    EXPECT_GT(scalar("select count(*) from F_GroupPW"), 0);
    EXPECT_EQ(scalar("select count(*) from F_GroupPW g where Persons<>50 or 50<>(select count(*) "
                     "from f_jijm j where j.GP_ID=g.GP_ID)"),
        0);
    // The opposite direction of the check above, which starts from batches and cannot see records
    // whose batch row is missing.
    EXPECT_EQ(scalar("select count(*) from f_jijm where GP_ID is not null and GP_ID not in "
                     "(select GP_ID from F_GroupPW)"),
        0);
}

} // namespace
