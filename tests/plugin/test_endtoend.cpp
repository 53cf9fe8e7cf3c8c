// End to end: payroll-host loads the built module from its Plugins folder and opens it
// offscreen on a new demo server folder, on both database kinds.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString binDir()
{
    const QString env = qEnvironmentVariable("KORVEX_BIN_DIR");
    return env.isEmpty() ? QStringLiteral(KORVEX_BUILD_BIN_DIR) : env;
}

struct HostRun {
    int exitCode = -1;
    QString out;
    QString err;
};

HostRun runHost(const QStringList &arguments, const QString &settings)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PAYROLL_HOST_SETTINGS"), settings);
    p.setProcessEnvironment(env);
    p.start(QDir(binDir()).filePath(QStringLiteral("payroll-host")), arguments);
    HostRun r;
    if (!p.waitForStarted(20000)) {
        r.err = p.errorString();
        return r;
    }
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished(5000);
        r.err = QStringLiteral("payroll-host did not finish");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err += QString::fromUtf8(p.readAllStandardError());
    return r;
}

class EndToEnd : public ::testing::TestWithParam<bool> { };

TEST_P(EndToEnd, HostOpensTheModuleOnAFreshDemoServer)
{
    const bool desktop = GetParam();
    ASSERT_TRUE(QFileInfo::exists(QDir(binDir()).filePath("payroll-host")))
        << binDir().toStdString();
    ASSERT_TRUE(QFileInfo::exists(QDir(binDir()).filePath("Plugins/korvex.so")));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString server = dir.filePath("server");
    const QString shot = dir.filePath("main.png");

    QStringList args { "--server", server, "--user", "系统管理员", "--open", "集体计件",
        "--screenshot", shot };
    if (desktop)
        args << "--desktop";
    const HostRun r = runHost(args, dir.filePath("settings"));
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();

    // The start provisioned the new database and said so; nothing went wrong on the way.
    EXPECT_TRUE(r.out.contains("集体计件明细表可用")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("运行出错")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("无此权限")) << r.out.toStdString();

    // The picture is the module's window, the active one, at the host window's size.
    const QString windowShot = dir.filePath("main-QuivForm.png");
    EXPECT_TRUE(r.out.contains("SCREENSHOT\t" + windowShot)) << r.out.toStdString();
    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << r.out.toStdString();
    EXPECT_EQ(image, QImage(windowShot));
    EXPECT_EQ(image.size(), QImage(dir.filePath("main-MainForm.png")).size());
    // A copy for people to look at.
    const QString keep = QDir(binDir()).filePath(QStringLiteral("../tests/shots"));
    QDir().mkpath(keep);
    const QString kept = QDir(keep).filePath(desktop ? "korvex-desktop.png" : "korvex-server.png");
    QFile::remove(kept);
    QFile::copy(shot, kept);

    // The key of this build is there once; the host's exit released the temporary tables.
    QStringList sql { "sql", "--server", server };
    if (desktop)
        sql << "--desktop";
    const HostRun keys = runHost(sql
            + QStringList { "-e",
                "select count(*) from tempconfig where key_name "
                "like 'JTJJ%' and key_index=1" },
        dir.filePath("settings"));
    ASSERT_EQ(keys.exitCode, 0) << keys.err.toStdString();
    EXPECT_EQ(keys.out.trimmed(), "1");
    const HostRun groups = runHost(
        sql + QStringList { "-e", "select count(*) from F_GroupPW" }, dir.filePath("settings"));
    EXPECT_EQ(groups.exitCode, 0) << groups.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothKinds, EndToEnd, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool> &info) {
        return std::string(info.param ? "Desktop" : "Server");
    });

} // namespace
