// The SQL console stops its statement on Ctrl+C: a message, exit status 130, nothing kept.

#include <QFile>
#include <QFileInfo>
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
    // the server folder and the table first, in a run of their own
    QProcess make;
    make.start(QStringLiteral(PAYROLL_HOST_EXE),
        { QStringLiteral("sql"), QStringLiteral("--server"), folder, QStringLiteral("-e"),
            QStringLiteral("create table t (n int)") });
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    QProcess p;
    p.start(QStringLiteral(PAYROLL_HOST_EXE),
        { QStringLiteral("sql"), QStringLiteral("--server"), folder, QStringLiteral("-e"),
            QStringLiteral("insert into t (n) with r (n) as (select 1 union all select n + 1 "
                           "from r) select n from r option (maxrecursion 0)"),
            QStringLiteral("-e"), QStringLiteral("select 'not reached'") });
    ASSERT_TRUE(p.waitForStarted());
    // the endless statement is under way once the process has spent well over its start-up's
    // processor time (start-up alone takes a fraction of it)
    auto cpuTicks = [&p]() -> long {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QList<QByteArray> fields = stat.readAll().split(' ');
        return fields.size() > 14 ? fields[13].toLong() + fields[14].toLong() : -1;
    };
    for (int i = 0; i < 600 && cpuTicks() < 100; ++i)
        QThread::msleep(50);
    ASSERT_GE(cpuTicks(), 100) << "the statement did not start";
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
