// The month run ("核算", 整月) as workstations run it: payroll-host processes on one server
// folder, killed at a random moment and run again, or two of them at once. Each day of the
// wage period is accounted exactly once, and a killed day leaves all or nothing.

#include "hostprocess.h"

#include <host/db/connection.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

using hostdb::Dialect;
using attendancetest::Host;

const QString kAdmin = QStringLiteral("系统管理员");

class MonthRun : public ::testing::TestWithParam<Dialect> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_server = m_dir.filePath(QStringLiteral("server"));
        m_monthScript = script(QStringLiteral("month.txt"),
            QStringLiteral("open 集体计件\nclick chuqin\nradio RadioGroup3 1\nclick BitBtn7\nkey Esc\n"
                           "unload 集体计件\n"));
        // The demo server with the attendance window's environment made by a first opening.
        Host made(args(script(QStringLiteral("provision.txt"),
                           QStringLiteral("open 集体计件\nclick chuqin\nkey Esc\nunload 集体计件\n"))),
            settings());
        ASSERT_TRUE(made.started());
        ASSERT_EQ(made.finish(), 0);
        auto conn = connect();
        // Each day's statements count into two tables: a day done twice counts 2, a day
        // half done counts differently in the two.
        for (const char *sql : {
                 "delete from gz_stat",
                 "insert into gz_stat (gz_ym,gz_state) values ('202612',0)",
                 "create table T_DayA (dd varchar(10), n int)",
                 "create table T_DayB (dd varchar(10), n int, w int)",
                 "create table T_Log (dd varchar(10), k int)",
                 "create table T_Pad (k int)",
             })
            ASSERT_TRUE(conn->exec(QString::fromLatin1(sql)).ok) << sql;
        for (int d = 1; d <= 31; ++d) {
            const QString dd = QStringLiteral("2026-12-%1").arg(d, 2, 10, QLatin1Char('0'));
            ASSERT_TRUE(conn->exec(QStringLiteral("insert into T_DayA (dd,n) values (?,0)"), { dd }).ok);
            ASSERT_TRUE(conn->exec(QStringLiteral("insert into T_DayB (dd,n) values (?,0)"), { dd }).ok);
        }
        // Some work per day, so that a kill falls within the days and two runs overlap.
        for (int k = 0; k < 600; ++k)
            ASSERT_TRUE(conn->exec(QStringLiteral("insert into T_Pad (k) values (?)"), { k }).ok);
        // An independent procedure of three statements: not idempotent, as such procedures
        // that add up or insert are.
        const QString procedure = QStringLiteral(
            "update T_DayA set n=n+1 where dd@;"
            "insert into T_Log (dd,k) select dd,n from T_DayA where dd@;"
            "update T_DayB set w=(select count(*) from T_Pad a, T_Pad b where a.k<=b.k) where dd@;"
            "update T_DayB set n=n+1 where dd@");
        ASSERT_TRUE(conn->exec(QStringLiteral(
                                   "insert into f_sqlcase (script_type,script_table,table_caption,Script_index,"
                                   "script_name,script_active,MultiTable,Script) values "
                                   "('效益插件','F_gzfh','工资发放',1,'累计',1,1,?)"),
                        { procedure })
                        .ok);
    }
    QString settings() const { return m_dir.filePath(QStringLiteral("settings")); }
    QStringList args(const QString &scriptFile) const
    {
        QStringList a { QStringLiteral("--server"), m_server, QStringLiteral("--user"), kAdmin,
            QStringLiteral("--script"), scriptFile };
        if (GetParam() == Dialect::Desktop)
            a << QStringLiteral("--desktop");
        return a;
    }
    QString script(const QString &name, const QString &text)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        return path;
    }
    std::unique_ptr<hostdb::Connection> connect()
    {
        auto c = hostdb::Connection::openServer(m_server, GetParam());
        EXPECT_TRUE(c);
        return c;
    }
    static int scalar(hostdb::Connection *c, const QString &sql)
    {
        const hostdb::QueryResult q = c->query(sql);
        EXPECT_TRUE(q.ok()) << q.result.describe().toStdString();
        return q.rows.isEmpty() ? -1 : q.rows[0][0].toInt();
    }
    // Days done once, days done more than once, days half done.
    struct Days {
        int once = 0, twice = 0, torn = 0;
    };
    Days days()
    {
        auto conn = connect();
        Days d;
        d.once = scalar(conn.get(), QStringLiteral("select count(*) from T_DayA where n=1"));
        d.twice = scalar(conn.get(), QStringLiteral("select count(*) from T_DayA where n>1"));
        d.torn = scalar(conn.get(),
            QStringLiteral("select count(*) from T_DayA a, T_DayB b where a.dd=b.dd and a.n<>b.n"));
        d.torn += scalar(conn.get(),
            QStringLiteral("select count(*) from T_DayA a where a.n<>(select count(*) from T_Log l where l.dd=a.dd)"));
        return d;
    }
    void resetDays()
    {
        auto conn = connect();
        ASSERT_TRUE(conn->exec(QStringLiteral("update T_DayA set n=0")).ok);
        ASSERT_TRUE(conn->exec(QStringLiteral("update T_DayB set n=0")).ok);
        ASSERT_TRUE(conn->exec(QStringLiteral("delete from T_Log")).ok);
    }

    QTemporaryDir m_dir;
    QString m_server;
    QString m_monthScript;
};

TEST_P(MonthRun, KilledAndRunAgainAccountsEachDayOnce)
{
    // One run to its end first: how long the days take, from the message "按月核算" on.
    qint64 runMs = 0;
    {
        Host h(args(m_monthScript), settings());
        ASSERT_TRUE(h.started());
        ASSERT_TRUE(h.waitFor(QStringLiteral("MESSAGE\t提示\t按月核算")));
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(h.waitFor(QStringLiteral("本月计算完成！")));
        runMs = clock.elapsed();
        ASSERT_EQ(h.finish(), 0);
    }
    printf("month run without kill: %lld ms\n", static_cast<long long>(runMs));
    const Days full = days();
    EXPECT_EQ(full.once, 31);
    EXPECT_EQ(full.torn, 0);

    int killedMidway = 0;
    int latest = int(qMax<qint64>(4, runMs * 9 / 10));
    for (int trial = 0, kills = 0; kills < 4 && trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        resetDays();
        // A new month run (the one before went through to the end) killed within its days.
        {
            Host h(args(m_monthScript), settings());
            ASSERT_TRUE(h.started());
            ASSERT_TRUE(h.waitFor(QStringLiteral("MESSAGE\t提示\t按月核算")));
            QThread::msleep(quint32(QRandomGenerator::global()->bounded(1, latest)));
            h.kill();
        }
        {
            // A kill that came after the run had ended (a busy machine) is no kill within it:
            // again, earlier.
            auto conn = connect();
            if (scalar(conn.get(), QStringLiteral("select count(*) from F_AttendanceRun where riqi is null and "
                                                  "state_id=0"))
                == 0) {
                latest = qMax(4, latest / 2);
                continue;
            }
        }
        ++kills;
        const Days killed = days();
        EXPECT_EQ(killed.torn, 0) << "a killed day left half its statements";
        EXPECT_EQ(killed.twice, 0);
        const int done = killed.once;
        if (done > 0)
            ++killedMidway;
        printf("killed after %d days\n", done);
        // Run again: the days done are left out, the others are done.
        Host again(args(m_monthScript), settings());
        ASSERT_TRUE(again.started());
        QString out;
        ASSERT_EQ(again.finish(&out), 0);
        const Days after = days();
        EXPECT_EQ(after.once, 31) << "killed after " << done << " days";
        EXPECT_EQ(after.twice, 0) << "killed after " << done << " days";
        EXPECT_EQ(after.torn, 0);
        if (done > 0) {
            EXPECT_TRUE(out.contains(QStringLiteral("已核算的 %1 天不再重复核算").arg(done))) << out.toStdString();
        }
    }
    // The kills must have fallen inside the days, or the test tells nothing.
    EXPECT_GT(killedMidway, 0) << "no kill fell within the run (" << runMs << " ms)";
}

TEST_P(MonthRun, TwoWorkstationsRunningTheMonthTogetherAccountEachDayOnce)
{
    // Two runs started together share one record: together they do each day once. Days nine
    // times as long as in the other test, so that the two runs overlap.
    {
        auto conn = connect();
        ASSERT_TRUE(conn->exec(QStringLiteral("insert into T_Pad (k) select k+600 from T_Pad")).ok);
        ASSERT_TRUE(conn->exec(QStringLiteral("insert into T_Pad (k) select k+1200 from T_Pad where k<600")).ok);
    }
    Host first(args(m_monthScript), settings());
    Host second(args(m_monthScript), settings());
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(second.started());
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(second.finish(), 0);
    {
        auto conn = connect();
        EXPECT_EQ(scalar(conn.get(), QStringLiteral("select count(*) from F_AttendanceRun where riqi is null")), 1)
            << "the two runs did not meet";
        EXPECT_EQ(scalar(conn.get(), QStringLiteral("select count(*) from F_AttendanceRun where riqi is null "
                                                     "and state_id=1")),
            1);
    }
    const Days d = days();
    EXPECT_EQ(d.once, 31);
    EXPECT_EQ(d.twice, 0);
    EXPECT_EQ(d.torn, 0);
    // A month run after them is a new run: every day once more.
    Host third(args(m_monthScript), settings());
    ASSERT_TRUE(third.started());
    EXPECT_EQ(third.finish(), 0);
    auto conn = connect();
    EXPECT_EQ(scalar(conn.get(), QStringLiteral("select count(*) from T_DayA where n=2")), 31);
}

INSTANTIATE_TEST_SUITE_P(Dialects, MonthRun, ::testing::Values(Dialect::Server, Dialect::Desktop),
    [](const ::testing::TestParamInfo<Dialect> &info) {
        return std::string(info.param == Dialect::Server ? "Server" : "Desktop");
    });

} // namespace
