// The opening on a shared server folder: the row condition is a condition, an opening that
// cannot make its tables stops with one message, and the tables of ended sessions are
// removed while those of running sessions stay.

#include "shellfixture.h"

#include <personnel/rowcondition.h>
#include <plugin/sessiontables.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace shelltest;

TEST(RowCondition, OneExpressionOnly)
{
    const struct {
        const char *condition;
        bool accepted;
    } cases[] = {
        { "", true },
        { "dept_name='一车间'", true },
        { "((dept_name='一车间') or (dept_name='二车间'))", true },
        { "ry_no in (select ry_no from f_rfyr where dept_name='x')", true },
        { "dept_name like '%;%' and ry_name<>'--'", true }, // ';' and '--' inside a string
        { "[update]=1", true }, // a bracketed name is a name
        { "case when ry_xishu>1 then 1 else 0 end=1", true },
        { "riqi>#2024-01-01#", true }, // the desktop dialect's date literal
        { "(dept_name='a') /* note */", true },
        { "1=1; delete from f_jijm", false },
        { "1=1 delete from f_jijm", false },
        { "1=1 exec('drop table f_jijm')", false },
        { "1=1 union select * from usermod", false },
        { "1=1 order by ry_no", false },
        { "1=1) or (1=1", false },
        { "(1=1", false },
        { "dept_name='a' --", false },
        { "dept_name='a", false },
        { "1=1 go", false },
        { "1=1 waitfor delay '0:0:5'", false },
        { "ry_no in (select ry_no into x from f_rfyr)", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(korvex::personnel::isRowCondition(QString::fromUtf8(c.condition)), c.accepted)
            << c.condition;
}

// The module provisioned once, so that only the opening under test speaks.
void provision(ShellFixture &f)
{
    ASSERT_TRUE(f.open(kAdmin));
    korvex::closeMyform();
    f.messages->clear();
}

class Stations : public ::testing::TestWithParam<hostdb::Dialect> { };

TEST_P(Stations, ARowConditionWithASecondStatementRefusesTheSnapshotAndRunsNothing)
{
    ShellFixture f(GetParam());
    provision(f);
    const int records = f.count("select count(*) from f_rfyr");
    const QString script = QStringLiteral("dept_name='缝制车间'; delete from f_rfyr");
    f.exec("insert into usermod (user_name,mod_table,mod_type,mod_func,mod_script) values "
           "(?,'f_rfyr','行权限','缝制',?)",
        { kClerk, script });
    ASSERT_TRUE(f.open(kClerk));
    EXPECT_EQ(f.count("select count(*) from f_rfyr"), records);
    ASSERT_EQ(f.messages->records.size(), 1) << f.messages->texts().join('\n').toStdString();
    // The message names the administrator's text.
    EXPECT_TRUE(f.messages->contains("不是一个条件"));
    EXPECT_TRUE(f.messages->contains(script));
    EXPECT_EQ(f.form(), nullptr);
    EXPECT_TRUE(f.temporaryTables().isEmpty()) << f.temporaryTables().join(',').toStdString();
}

// Another workstation: holds a write transaction on the host database for `holdMs`.
class OtherWorkstation {
public:
    OtherWorkstation(const QString &folder, int holdMs)
    {
        std::promise<bool> held;
        std::future<bool> started = held.get_future();
        m_thread = std::thread(
            [file = QDir(folder).filePath("host.db"), holdMs, held = std::move(held)]() mutable {
                const QString name = QStringLiteral("other_workstation");
                {
                    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                    db.setDatabaseName(file);
                    QSqlQuery q(db);
                    held.set_value(db.open() && q.exec("BEGIN IMMEDIATE")
                        && q.exec("select count(*) from sqlite_master"));
                    QThread::msleep(holdMs);
                    q.exec("COMMIT");
                    db.close();
                }
                QSqlDatabase::removeDatabase(name);
            });
        m_held = started.get();
    }
    ~OtherWorkstation() { m_thread.join(); }
    bool held() const { return m_held; }

private:
    std::thread m_thread;
    bool m_held = false;
};

TEST_P(Stations, AnOpeningWaitsForAnotherWorkstationsWrite)
{
    ShellFixture f(GetParam());
    provision(f);
    f.conn->setBusyTimeout(10000);
    {
        OtherWorkstation other(f.host->folder(), 500);
        ASSERT_TRUE(other.held());
        ASSERT_TRUE(f.open(kClerk));
    }
    EXPECT_TRUE(f.messages->records.isEmpty()) << f.messages->texts().join('\n').toStdString();
    ASSERT_NE(f.form(), nullptr);
    EXPECT_TRUE(f.conn->tableExists(f.form()->context().snapshotTable()));
    EXPECT_TRUE(f.conn->tableExists(f.form()->context().selectedTable()));
}

TEST_P(Stations, AnOpeningThatCannotMakeItsTablesStopsWithOneMessage)
{
    ShellFixture f(GetParam());
    provision(f);
    f.conn->setBusyTimeout(100);
    {
        OtherWorkstation other(f.host->folder(), 1000);
        ASSERT_TRUE(other.held());
        ASSERT_TRUE(f.open(kClerk));
    }
    ASSERT_EQ(f.messages->records.size(), 1) << f.messages->texts().join('\n').toStdString();
    EXPECT_TRUE(f.messages->contains("无法建立临时表"));
    EXPECT_TRUE(f.messages->contains("正由另一工作站写入"));
    EXPECT_EQ(f.form(), nullptr);
    EXPECT_TRUE(f.temporaryTables().isEmpty()) << f.temporaryTables().join(',').toStdString();
    // No session of this process is left behind.
    EXPECT_TRUE(QDir(korvex::sessions::folderOf(f.host->folder()))
                    .entryList({ "*.session" }, QDir::Files)
                    .isEmpty());
    // The next opening, without the other workstation's write, opens.
    ASSERT_TRUE(f.open(kClerk));
    EXPECT_NE(f.form(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothDialects, Stations,
    ::testing::Values(hostdb::Dialect::Server, hostdb::Dialect::Desktop),
    [](const ::testing::TestParamInfo<hostdb::Dialect> &info) {
        return info.param == hostdb::Dialect::Desktop ? "Desktop" : "Server";
    });

// --- sessions of other processes ----------------------------------------------------------

// Run as a child process (KORVEX_HOLD_SESSION=<server folder>): a session that records two
// tables, makes them, says "held" and lives until it is killed.
TEST(SessionHolder, DISABLED_HoldsASession)
{
    const QString folder = qEnvironmentVariable("KORVEX_HOLD_SESSION");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by SessionTables tests only";
    auto conn = hostdb::Connection::openServer(folder);
    ASSERT_TRUE(conn);
    const QString tag = qEnvironmentVariable("KORVEX_HOLD_TAG");
    const QStringList tables { "TMP_" + tag + "A", "TMP_" + tag + "B" };
    ASSERT_TRUE(korvex::sessions::claim(conn.get(), tables));
    for (const QString &t : tables)
        ASSERT_TRUE(conn->exec("create table " + t + " (a int)").ok);
    printf("held\n");
    fflush(stdout);
    QThread::sleep(60);
}

class Holder {
public:
    Holder(const QString &folder, const QString &tag)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KORVEX_HOLD_SESSION", folder);
        env.insert("KORVEX_HOLD_TAG", tag);
        m_process.setProcessEnvironment(env);
        m_process.start(QCoreApplication::applicationFilePath(),
            { "--gtest_also_run_disabled_tests", "--gtest_filter=SessionHolder.*" });
        while (m_process.waitForReadyRead(20000))
            if (m_process.readAll().contains("held")) {
                m_held = true;
                break;
            }
    }
    ~Holder() { kill(); }
    bool held() const { return m_held; }
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill(); // SIGKILL: nothing of the session's own closing runs
            m_process.waitForFinished(10000);
        }
    }

private:
    QProcess m_process;
    bool m_held = false;
};

TEST(SessionTables, AnOpeningRemovesTheTablesOfEndedSessionsOnly)
{
    ShellFixture f;
    provision(f);
    const QString folder = f.host->folder();
    Holder running(folder, "RUNNINGX");
    Holder killed(folder, "KILLEDXX");
    ASSERT_TRUE(running.held());
    ASSERT_TRUE(killed.held());
    killed.kill();
    ASSERT_EQ(f.temporaryTables(),
        (QStringList { "TMP_KILLEDXXA", "TMP_KILLEDXXB", "TMP_RUNNINGXA", "TMP_RUNNINGXB" }));

    // The opening drops the killed session's tables, never the running one's.
    ASSERT_TRUE(f.open(kClerk));
    ASSERT_NE(f.form(), nullptr);
    QStringList left = f.temporaryTables();
    for (const QString &t : f.form()->context().tables)
        left.removeAll(t);
    EXPECT_EQ(left, (QStringList { "TMP_RUNNINGXA", "TMP_RUNNINGXB" }));
    korvex::closeMyform();
    EXPECT_EQ(f.temporaryTables(), (QStringList { "TMP_RUNNINGXA", "TMP_RUNNINGXB" }));
    // One session file remains: the running one's.
    EXPECT_EQ(QDir(korvex::sessions::folderOf(folder)).entryList({ "*.session" }).size(), 1);

    // Once it has ended too, the next opening removes its tables as well.
    running.kill();
    ASSERT_TRUE(f.open(kClerk));
    korvex::closeMyform();
    EXPECT_TRUE(f.temporaryTables().isEmpty()) << f.temporaryTables().join(',').toStdString();
    EXPECT_TRUE(QDir(korvex::sessions::folderOf(folder)).entryList({ "*.session" }).isEmpty());
}

TEST(SessionTables, ASessionOfThisProcessKeepsItsTablesAndClosingRemovesItsRecord)
{
    ShellFixture f;
    provision(f);
    ASSERT_TRUE(f.open(kClerk));
    const auto tables = f.form()->context().tables;
    // Another opening on the same folder (a second window of this process) leaves them.
    EXPECT_EQ(korvex::sessions::removeAbandoned(f.conn), 0);
    EXPECT_TRUE(f.conn->tableExists(tables[0]));
    EXPECT_EQ(
        QDir(korvex::sessions::folderOf(f.host->folder())).entryList({ "*.session" }).size(), 1);
    korvex::closeMyform();
    EXPECT_TRUE(
        QDir(korvex::sessions::folderOf(f.host->folder())).entryList({ "*.session" }).isEmpty());
}

} // namespace
