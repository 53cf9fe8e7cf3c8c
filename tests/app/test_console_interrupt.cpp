// The SQL console stops its statement on Ctrl+C: a message, exit status 130, nothing kept.

#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(SqlConsole, CtrlCStopsTheStatement)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("server"));
    QProcess p;
    p.start(QStringLiteral(PAYROLL_HOST_EXE),
        { QStringLiteral("sql"), QStringLiteral("--server"), folder, QStringLiteral("-e"),
            QStringLiteral("create table t (n int)"), QStringLiteral("-e"),
            QStringLiteral("insert into t (n) with r (n) as (select 1 union all select n + 1 "
                           "from r) select n from r option (maxrecursion 0)"),
            QStringLiteral("-e"), QStringLiteral("select 'not reached'") });
    ASSERT_TRUE(p.waitForStarted());
    // the folder is made and the first statement runs before the endless one
    for (int i = 0; i < 100 && !QFile::exists(folder + QStringLiteral("/host.db")); ++i)
        QThread::msleep(50);
    QThread::msleep(800);
    ASSERT_EQ(p.state(), QProcess::Running);
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QLatin1String("Query was cancelled by user."))) << qPrintable(err);
    EXPECT_FALSE(QString::fromUtf8(p.readAllStandardOutput()).contains(QLatin1String("not reached")));

    QProcess count;
    count.start(QStringLiteral(PAYROLL_HOST_EXE),
        { QStringLiteral("sql"), QStringLiteral("--server"), folder, QStringLiteral("-e"),
            QStringLiteral("select count(*) from t") });
    ASSERT_TRUE(count.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(count.readAllStandardOutput()).trimmed(), QStringLiteral("0"));
}

} // namespace
