// The administrator's commands through payroll-host's script mode: 王计件 reaches none of them
// (the script stops at the line with the runner's error and nothing is stored); the same lines
// run as 系统管理员 do their work.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

struct HostRun {
    int code = -1;
    QString out, err;
};

HostRun runHost(const QTemporaryDir &dir, const QString &user, const QStringList &lines)
{
    const QString script = dir.filePath(QStringLiteral("attempt.txt"));
    QFile file(script);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    QTextStream(&file) << lines.join(u'\n') << u'\n';
    file.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("PAYROLL_HOST_SETTINGS", dir.filePath("settings"));
    env.remove("KORVEX_SERVER");
    p.setProcessEnvironment(env);
    p.start(PAYROLL_HOST_EXE, { "--server", dir.filePath("server"), "--user", user, "--script", script });
    EXPECT_TRUE(p.waitForStarted(10000));
    EXPECT_TRUE(p.waitForFinished(120000)) << "payroll-host did not finish";
    HostRun r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// What the attempts could change: the settings and the accounting scripts.
QString stored(const QTemporaryDir &dir)
{
    const HostRun r = runHost(dir, QStringLiteral("系统管理员"),
        { "sql select 'CONFIG', key_name, key_index, gridwidth from tempconfig order by key_name",
            "sql select 'SCRIPT', count(*) from f_sqlcase",
            "sql select 'RIGHT', user_name, mod_func, mod_script from usermod where mod_type='用友入库单' "
            "order by user_name, mod_func" });
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    return r.out;
}

struct Attempt {
    const char *what;
    QStringList lines;   // the last one is out of the clerk's reach
    QStringList adminTail;   // run after them by the administrator, to store the change
};

TEST(ClerkScripts, TheAdministratorsCommandsAreOutOfAClerksReach)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A demo server with today's stock-in fetched (the rights dialog lists its departments).
    const HostRun fetch = runHost(dir, QStringLiteral("系统管理员"), { "open 集体计件", "tab PageControl1 6", "click BitBtn9" });
    ASSERT_EQ(fetch.code, 0) << fetch.err.toStdString();
    const Attempt attempts[] = {
        { "关闭数据检测", { "open 集体计件", "check CheckBox4 on" }, {} },
        { "入库单权限", { "open 集体计件", "tab PageControl1 6", "click BitBtn13" },
            { "current DBGridEh1 0", "check FUN1 on", "click ToolButton2", "key Esc" } },
        { "保存参数", { "open 集体计件", "tab PageControl1 6", "set GWLEdit_LD 9" }, { "click BitBtn8" } },
        { "核算脚本 新增", { "open 集体计件", "click chuqin", "nav MyNavigator2 新增" },
            { "set DBEdit1 新脚本", "nav MyNavigator2 保存" } },
    };
    for (const Attempt &a : attempts) {
        SCOPED_TRACE(a.what);
        const QString before = stored(dir);
        const HostRun clerk = runHost(dir, QStringLiteral("王计件"), a.lines);
        EXPECT_EQ(clerk.code, 2) << clerk.out.toStdString() << clerk.err.toStdString();
        const QString where = QStringLiteral("attempt.txt:%1: error:").arg(a.lines.size());
        EXPECT_TRUE(clerk.err.contains(where)) << clerk.err.toStdString();
        EXPECT_TRUE(clerk.err.contains("hidden")) << clerk.err.toStdString();
        EXPECT_EQ(stored(dir), before);

        const HostRun admin = runHost(dir, QStringLiteral("系统管理员"), a.lines + a.adminTail);
        EXPECT_EQ(admin.code, 0) << admin.out.toStdString() << admin.err.toStdString();
        EXPECT_NE(stored(dir), before);
    }
}

} // namespace
