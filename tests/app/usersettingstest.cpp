// The settings of each server and user in a folder of their own: what a run on one server
// folder leaves is never read on another; the script modes keep theirs apart from the
// desktop's; Qt's own file dialog settings never reach the user's shared QtProject.conf.
#include <host/app/hostoptions.h>
#include <host/app/usersettings.h>
#include <host/tools/tools.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using payrollhost::UserSettings;

namespace {

TEST(UserSettings, OneFolderPerServerAndUser)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("a/server");
    QDir(dir.path()).mkpath("b/server");
    const QString a = UserSettings::serverKey(dir.filePath("a/server"), QString());
    const QString b = UserSettings::serverKey(dir.filePath("b/server"), QString());
    EXPECT_TRUE(a.startsWith("server-")) << a.toStdString();
    EXPECT_NE(a, b) << "two folders of the same name are two servers";
    EXPECT_EQ(a, UserSettings::serverKey(dir.filePath("a/../a/server/"), QString()));
    // ODBC: the server and database, whoever logs in
    EXPECT_EQ(UserSettings::serverKey({}, "DSN=payroll;UID=wang;PWD=secret"),
        UserSettings::serverKey({}, "DSN=payroll;UID=li;PWD=other"));
    EXPECT_NE(UserSettings::serverKey({}, "DSN=payroll"), UserSettings::serverKey({}, "DSN=other"));
    EXPECT_FALSE(UserSettings::serverKey({}, "DSN=payroll;PWD=secret").contains("secret"));

    struct Case {
        const char *user;
        const char *starts;
        bool plain;
    };
    const Case users[] = {
        { "系统管理员", "系统管理员", true },
        { "王计件", "王计件", true },
        { "a/b", "a_b-", false },
        { "..", "user-", false },
        { "", "user-", false },
    };
    for (const Case &c : users) {
        const QString key = UserSettings::userKey(QString::fromUtf8(c.user));
        EXPECT_TRUE(key.startsWith(QString::fromUtf8(c.starts))) << key.toStdString();
        EXPECT_EQ(key == QString::fromUtf8(c.user), c.plain) << key.toStdString();
        EXPECT_FALSE(key.contains('/'));
    }
    EXPECT_NE(UserSettings::userKey("a/b"), UserSettings::userKey("a_b"));
    EXPECT_EQ(UserSettings::folderFor("/r", "server-1", "王计件", false), "/r/servers/server-1/王计件");
    EXPECT_EQ(UserSettings::folderFor("/r", "server-1", "王计件", true), "/r/script/server-1/王计件");
}

// The single Usertem.ini of before goes, once, to the first server and user that start.
TEST(UserSettings, TheOldSingleFileMovesOnce)
{
    QTemporaryDir root;
    const QByteArray saved = qgetenv("PAYROLL_HOST_SETTINGS");
    qputenv("PAYROLL_HOST_SETTINGS", root.path().toLocal8Bit());
    QFile old(root.filePath("Usertem.ini"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[display]\nf_rfyr.Rowheight=31\n");
    old.close();
    QDir(root.path()).mkpath("s1");
    QDir(root.path()).mkpath("s2");

    payrollhost::HostOptions desktop;
    const QString first = UserSettings::install(desktop, root.filePath("s1"), "王计件");
    EXPECT_EQ(tessik::settingsFolder(), first);
    EXPECT_EQ(tessik::inistring("display", "f_rfyr.Rowheight", "0", "Usertem.ini", "read"), "31");
    EXPECT_FALSE(QFile::exists(root.filePath("Usertem.ini")));
    EXPECT_TRUE(QFile::exists(root.filePath("Usertem.ini.moved")));

    const QString second = UserSettings::install(desktop, root.filePath("s2"), "王计件");
    EXPECT_NE(second, first);
    EXPECT_EQ(tessik::inistring("display", "f_rfyr.Rowheight", "0", "Usertem.ini", "read"), "0");

    // Qt's own per-user settings go there too
    QSettings qt(QSettings::UserScope, "QtProject");
    EXPECT_TRUE(qt.fileName().startsWith(second)) << qt.fileName().toStdString();

    tessik::setSettingsFolder(QString());
    if (saved.isEmpty())
        qunsetenv("PAYROLL_HOST_SETTINGS");
    else
        qputenv("PAYROLL_HOST_SETTINGS", saved);
}

class SettingsPerServer : public ::testing::Test {
protected:
    struct Run {
        int code = -1;
        QString out, err;
    };
    Run run(const QString &server, const QString &script)
    {
        QFile f(m_dir.filePath("s.txt"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(script.toUtf8());
        f.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PAYROLL_HOST_SETTINGS", m_dir.filePath("settings"));
        // the user's own folders, where nothing may be written
        env.insert("HOME", m_dir.filePath("home"));
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("home/.config"));
        env.remove("KORVEX_SERVER");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.filePath("work"));
        p.start(PAYROLL_HOST_EXE,
            { "--server", server, "--user", "系统管理员", "--script", m_dir.filePath("s.txt") });
        EXPECT_TRUE(p.waitForFinished(120000));
        Run r;
        r.code = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    QString userFile(const QString &server) const
    {
        return UserSettings::folderFor(m_dir.filePath("settings"),
                   UserSettings::serverKey(server, QString()), "系统管理员", true)
            + "/Usertem.ini";
    }
    void SetUp() override
    {
        QDir(m_dir.path()).mkpath("home/.config");
        QDir(m_dir.path()).mkpath("work");
    }
    QTemporaryDir m_dir;
};

TEST_F(SettingsPerServer, EachServerKeepsItsOwnAndQtKeepsOutOfTheUsersFolder)
{
    const QString a = m_dir.filePath("a"), b = m_dir.filePath("b");
    // Server a: the window opened and closed (row heights written), an export through the
    // save dialog with a name relative to the working folder.
    const Run ra = run(a,
        "open 集体计件\n"
        "tab PageControl2 自定义分组\n"
        "menu DBGridEh_RYB 导出\n"
        "save SaveDialog1 csv格式 成员\n"
        "key Esc\n"
        "unload 集体计件\n");
    ASSERT_EQ(ra.code, 0) << ra.out.toStdString() << ra.err.toStdString();
    EXPECT_TRUE(QFile::exists(m_dir.filePath("work/成员.csv"))) << ra.out.toStdString();
    ASSERT_TRUE(QFile::exists(userFile(a))) << userFile(a).toStdString();
    EXPECT_FALSE(QFile::exists(userFile(b)));
    QSettings fileA(userFile(a), QSettings::IniFormat);
    EXPECT_TRUE(fileA.contains("display/f_rfyr.Rowheight"));
    EXPECT_EQ(fileA.value("dialogs/lastFolder").toString(), m_dir.filePath("work"));
    EXPECT_TRUE(fileA.contains("windows/QuivForm.geometry"));

    // Server b starts from nothing of a's.
    fileA.setValue("display/f_rfyr.Rowheight", "37");
    fileA.sync();
    const Run rb = run(b, "sql select 'b'\n");
    ASSERT_EQ(rb.code, 0) << rb.err.toStdString();
    EXPECT_FALSE(QSettings(userFile(b), QSettings::IniFormat).contains("display/f_rfyr.Rowheight"));

    // Nothing in the user's own configuration folder, no single shared file.
    EXPECT_FALSE(QFile::exists(m_dir.filePath("home/.config/QtProject.conf")));
    EXPECT_FALSE(QFile::exists(m_dir.filePath("settings/Usertem.ini")));
    EXPECT_TRUE(QDir(m_dir.filePath("home/.config")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot))
        << QDir(m_dir.filePath("home/.config")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
}

// The offscreen pictures show the windows as on a 1366x768 screen (Qt's own offscreen screen,
// 800x800, would squeeze the windows that fit the screen they open on).
TEST_F(SettingsPerServer, OffscreenPicturesAreOfAClerksScreen)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("PAYROLL_HOST_SETTINGS", m_dir.filePath("settings"));
    env.remove("KORVEX_SERVER");
    p.setProcessEnvironment(env);
    const QString shot = m_dir.filePath("shot.png");
    p.start(PAYROLL_HOST_EXE, { "--server", m_dir.filePath("a"), "--user", "系统管理员", "--open",
                                  "集体计件", "--screenshot", shot });
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QImage window(m_dir.filePath("shot-QuivForm.png"));
    EXPECT_EQ(window.size(), QSize(1280, 760)); // the host window's size, which the screen holds
}

} // namespace
