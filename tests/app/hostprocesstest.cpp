// payroll-host as a process: the module protocol end to end with the test module, login,
// the SQL console in both dialects, screenshots and script errors.
#include <host/app/demoserver.h>
#include <host/app/mainform.h>
#include <host/db/connection.h>
#include <host/widgets/grid.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QTableView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

#include <ostream>

// Readable texts in failure messages.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Runs payroll-host as a child process with command line arguments and script files, then judges
// it by exit code, standard output, standard error and the pictures it leaves. The fixture gives
// each test a temporary folder for the server, the settings and the scripts; the host creates the
// server on first use, and later runs in the same test find what earlier ones stored. The tests at
// MainFormInProcess build the main window inside the test program instead, to look at widgets and
// at the wage grid directly. The struct here carries one run's results and filters its output by
// line prefix.
struct HostRun {
    // Stays -1 for a crash, so it cannot be mistaken for one of the host's own exit codes.
    int code = -1;
    QString out;
    QString err;
    // Keeps the order of the output. A tab at the end of the prefix matters: "ShowDLLForm"
    // followed by a tab selects the show lines and leaves out "ShowDLLForm returns".
    QStringList lines(const QString &prefix) const
    {
        QStringList found;
        for (const QString &l : out.split('\n'))
            if (l.startsWith(prefix))
                found << l;
        return found;
    }
};

class HostProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running without a folder.
        ASSERT_TRUE(m_dir.isValid());
        // Only the path is set; the folder must not exist yet, so that the host's first run
        // creates it with the demo.
        m_server = m_dir.filePath("server");
    }

    // The usual way in: the child draws offscreen. Tests about the display call the other
    // overload, which leaves the platform setting as it is given.
    HostRun host(const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return host(args, env);
    }

    // Takes the environment by value because it changes it: settings go to the test's own folder,
    // and a KORVEX_SERVER set on the developer's machine does not reach the child.
    HostRun host(const QStringList &args, QProcessEnvironment env)
    {
        QProcess p;
        env.insert("PAYROLL_HOST_SETTINGS", m_dir.filePath("settings"));
        env.remove("KORVEX_SERVER");
        p.setProcessEnvironment(env);
        p.start(PAYROLL_HOST_EXE, args);
        // EXPECT and not ASSERT, since GoogleTest's fatal checks return without a value and this
        // method has to return a result.
        EXPECT_TRUE(p.waitForStarted(10000));
        EXPECT_TRUE(p.waitForFinished(120000)) << "payroll-host did not finish";
        HostRun r;
        // After a crash exitCode() is not meaningful, hence the check of the exit status first.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // The file name is part of what some tests check, since script errors are reported as name and
    // line. The file is closed when f goes out of scope, so the child reads the full text; a
    // second call with the same name replaces it.
    QString script(const QString &name, const QString &text)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return path;
    }

    // Runs a script as the administrator with the test module's folder. The extra arguments come
    // last, for example --desktop to switch the dialect on the same server folder.
    HostRun runScript(const QString &text, const QStringList &extra = {})
    {
        return host(QStringList { "--server", m_server, "--user", "系统管理员", "--plugin-dir",
                        TEST_PLUGIN_DIR, "--script", script("s.txt", text) }
            + extra);
    }

    QTemporaryDir m_dir;
    QString m_server;
};

TEST_F(HostProcess, ModuleProtocolOnTheServerDialect)
{
    // The module's window is modal here: the commands after "open" run inside its loop.
    const HostRun r = runScript("open 测试插件\n"
                                "set NoteEdit 你好 世界\n"
                                "check CheckBox1 on\n"
                                "answer No\n"
                                "click AskButton\n"
                                "click CloseButton\n"
                                "open 测试插件\n"
                                "key Esc\n"
                                "unload 测试插件\n"
                                "sql select count(*) from f_rfyr\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    const QStringList shows = r.lines("TESTPLUGIN\tShowDLLForm\t");
    // Fatal, because shows[0] is read next. Two lines are expected as the script opens the module
    // twice.
    ASSERT_EQ(shows.size(), 2) << r.out.toStdString();
    EXPECT_EQ(shows[0],
        "TESTPLUGIN\tShowDLLForm\tcaption=测试插件\tuser=系统管理员\thandle=set"
        "\tconnection=found\tdb=host\tToolButton13=found\tshows=1");
    // The rest of the script line after the object name is the text, so the blank between the two
    // words survives.
    EXPECT_EQ(
        r.lines("TESTPLUGIN\tNoteEdit\t"), QStringList { "TESTPLUGIN\tNoteEdit\ttext=你好 世界" });
    EXPECT_EQ(
        r.lines("TESTPLUGIN\tCheckBox1\t"), QStringList { "TESTPLUGIN\tCheckBox1\tchecked=true" });
    EXPECT_EQ(r.lines("MESSAGE\t"), QStringList { "MESSAGE\t确认\t继续吗？" });
    // The answer is given before the click because the click itself opens the box and returns only
    // when it is closed; the script has no turn in between.
    EXPECT_EQ(r.lines("TESTPLUGIN\tAskButton"), QStringList { "TESTPLUGIN\tAskButton\tanswer=No" });
    EXPECT_EQ(r.lines("TESTPLUGIN\tShowDLLForm returns").size(), 2);
    // One window was closed by its button and one by Esc; both ways must end in a click on
    // ToolButton13.
    EXPECT_EQ(r.lines("TESTPLUGIN\tclosed\tToolButton13=clicked").size(), 2);
    // unload calls CloseMyform once; the exit does not call it again.
    EXPECT_EQ(r.lines("TESTPLUGIN\tCloseMyform"),
        QStringList { "TESTPLUGIN\tCloseMyform\twindow=freed" });
    // The count stands on a line of its own, after the unload, so the script and the connection
    // outlive the module.
    EXPECT_TRUE(r.out.contains("\n60\n")) << r.out.toStdString();
    // The order of the protocol: caption first, the show, and CloseMyform last.
    EXPECT_LT(r.out.indexOf("TESTPLUGIN\tGetCaption"), r.out.indexOf("TESTPLUGIN\tShowDLLForm"));
    // Compares the last return from a show with the first CloseMyform, so no window loop may still
    // be running when the module is closed.
    EXPECT_LT(r.out.lastIndexOf("ShowDLLForm returns"), r.out.indexOf("CloseMyform"));
}

TEST_F(HostProcess, DesktopDialectShowsModelessAndExitClosesTheModule)
{
    const HostRun r = runScript("open 测试插件\nset NoteEdit abc\n", { "--desktop" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The previous test has two such lines from its modal windows. Here the next command finds the
    // window simply because it is still open.
    EXPECT_EQ(r.lines("TESTPLUGIN\tShowDLLForm returns").size(), 0); // modeless
    EXPECT_EQ(r.lines("TESTPLUGIN\tNoteEdit\t"), QStringList { "TESTPLUGIN\tNoteEdit\ttext=abc" });
    // At exit the host ends its work with the module: the window is closed, then freed.
    EXPECT_EQ(r.lines("TESTPLUGIN\tCloseMyform"),
        QStringList { "TESTPLUGIN\tCloseMyform\twindow=freed" });
}

TEST_F(HostProcess, LoginWithWrongPasswordOrUnknownUserIsRefused)
{
    struct Case {
        QStringList args;
        QString message;
    };
    const QString s = script("ok.txt", "sql select 1\n");
    // The second case gives the clerk a password that belongs to somebody else, so a match with
    // another user's row must not count.
    const Case cases[] = {
        { { "--user", "系统管理员", "--password", "wrong" },
            "MESSAGE\t提示：\t密码错误，请重新输入！" },
        { { "--user", "王计件", "--password", "admin" },
            "MESSAGE\t提示：\t密码错误，请重新输入！" },
        { { "--user", "无名氏" }, "MESSAGE\t提示：\t没有此用户！" },
    };
    for (const Case &c : cases) {
        const HostRun r = host(QStringList { "--server", m_server, "--script", s } + c.args);
        EXPECT_NE(r.code, 0) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.lines("MESSAGE\t"), QStringList { c.message })
            << c.args.join(' ').toStdString();
        // The refusal message is printed first, so a 1 from the script would follow a line break
        // and be found by this pattern.
        EXPECT_FALSE(r.out.contains("\n1\n")) << "the script ran after a refused login";
    }
    const HostRun ok
        = host({ "--server", m_server, "--script", s, "--user", "王计件", "--password", "jj2026" });
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    // Comparing the whole output also shows that a successful login prints no message.
    EXPECT_EQ(ok.out.trimmed(), "1");
}

TEST_F(HostProcess, WithoutADisplayOneLineSaysHowToRunAndExitsTwo)
{
    // No display at all: no Qt abort, one line naming the offscreen modes and Xvfb.
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    // All three have to go: with any of them left, Qt could still find a display or a platform to
    // use.
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        bare.remove(name);
    bare.insert("XDG_RUNTIME_DIR", m_dir.path()); // as a login session has it
    // A copy of the stripped environment, so the two differ in the platform setting alone.
    QProcessEnvironment offscreen = bare;
    offscreen.insert("QT_QPA_PLATFORM", "offscreen");
    // The offscreen cases are refused as well: with no picture or script asked for, the host would
    // wait at a window nobody can see.
    const struct {
        QProcessEnvironment env;
        QStringList args;
        const char *what;
    } cases[] = {
        { bare, { "--server", m_server }, "no display" },
        { bare, { "--server", m_server, "--user", "系统管理员", "--password", "admin" },
            "no display, logged in" },
        { offscreen, { "--server", m_server }, "offscreen without --user" },
        { offscreen, { "--server", m_server, "--user", "系统管理员" },
            "offscreen, login dialog" },
    };
    for (const auto &c : cases) {
        // Passes the environment explicitly; the shorter overload would force the offscreen
        // platform and defeat the first two cases.
        const HostRun r = host(c.args, c.env);
        // An abort inside Qt would show up as -1, so 2 proves that the host noticed the situation
        // itself and left in order.
        EXPECT_EQ(r.code, 2) << c.what << ": " << r.err.toStdString();
        const QStringList lines = r.err.trimmed().split('\n');
        // Fatal because lines.first() follows; extra warnings from Qt on standard error would fail
        // here too.
        ASSERT_EQ(lines.size(), 1) << c.what << ": " << r.err.toStdString();
        for (const char *word : { "no display", "--screenshot", "--script", "Xvfb" })
            EXPECT_TRUE(lines.first().contains(QString::fromUtf8(word))) << c.what << ": " << word;
        EXPECT_TRUE(r.out.isEmpty()) << c.what;
    }
    // The offscreen modes need no display.
    const HostRun ok = host({ "--server", m_server, "--user", "系统管理员", "--script",
                                script("one.txt", "sql select 1\n") },
        bare);
    // This run has the stripped environment with no platform set, so the host has to choose
    // offscreen by itself when a script is given.
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out.trimmed(), "1");
}

TEST_F(HostProcess, SqlConsoleInBothDialects)
{
    // The server folder is made on first use, with the demo.
    HostRun r = host({ "sql", "--server", m_server, "-e", "select count(*) from f_rfyr", "-e",
        "update f_rfyr set ry_tel=N'123' where ry_no='R0001'", "-e",
        "select ry_no,ry_tel from f_rfyr where ry_no='R0001'" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // A result row is one line with tabs between its values, and an update prints nothing. The
    // last select sees the change made by the statement before it, and the N prefix does not
    // become part of the text.
    EXPECT_EQ(r.out, "60\nR0001\t123\n");

    // Opens the folder that the server dialect made, now with the desktop dialect and its date
    // literal between # signs.
    r = host({ "sql", "--server", m_server, "--desktop", "-e",
        "select count(*) from f_rfyr where ry_date>=#2018-01-01# and UnUsed=1" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "3\n");

    // A failing statement: the engine's error on stderr, a non-zero exit, nothing after it runs.
    r = host({ "sql", "--server", m_server, "-e", "select 1", "-e", "select * from no_such_table",
        "-e", "delete from f_rfyr" });
    // The first statement has already printed its 1 and keeps it; the failure stops the list
    // before the delete. The separate run below proves that by finding the 60 workers still there.
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.out, "1\n");
    EXPECT_TRUE(r.err.contains("no_such_table")) << r.err.toStdString();
    r = host({ "sql", "--server", m_server, "-e", "select count(*) from f_rfyr" });
    EXPECT_EQ(r.out, "60\n");
}

TEST_F(HostProcess, ScreenshotDrawsTheWindowsAndMessageBoxes)
{
    const QString file = m_dir.filePath("host.png");
    HostRun r = host({ "--server", m_server, "--user", "系统管理员", "--plugin-dir",
        TEST_PLUGIN_DIR, "--screenshot", file });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QImage hostPicture(file);
    ASSERT_FALSE(hostPicture.isNull());
    EXPECT_GE(hostPicture.width(), 600);
    // Besides the requested file, a window is saved as base name, dash and object name, so
    // host.png is joined by host-MainForm.png.
    EXPECT_TRUE(QFile::exists(m_dir.filePath("host-MainForm.png")));

    // With a module opened modally the picture is the module's window; a message box met on
    // the way is printed and drawn beside the file.
    const QString shot = m_dir.filePath("module.png");
    r = host(
        { "--server", m_server, "--user", "系统管理员", "--plugin-dir", TEST_PLUGIN_DIR, "--open",
            "测试插件", "--screenshot", shot, "--script", script("ask.txt", "click AskButton\n") });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QImage module(shot);
    ASSERT_FALSE(module.isNull());
    // The module's window is narrower than the main window, which tells the two pictures apart
    // without comparing pixels.
    EXPECT_LT(module.width(), hostPicture.width());
    EXPECT_EQ(r.lines("MESSAGE\t"), QStringList { "MESSAGE\t确认\t继续吗？" });
    // The script gave no answer command, so the box is answered with Yes; the earlier test needs
    // its explicit No for that reason.
    EXPECT_EQ(
        r.lines("TESTPLUGIN\tAskButton"), QStringList { "TESTPLUGIN\tAskButton\tanswer=Yes" });
    // Message boxes are numbered from 1 after the base name of the requested picture.
    EXPECT_FALSE(QImage(m_dir.filePath("module-msg1.png")).isNull());
    EXPECT_TRUE(QFile::exists(m_dir.filePath("module-MainForm.png")));
    EXPECT_TRUE(QFile::exists(m_dir.filePath("module-TestPluginForm.png")));
}

TEST_F(HostProcess, ScriptErrorsNameTheLineAndStopTheScript)
{
    struct Case {
        const char *text;
        const char *where;
    };
    const Case cases[] = {
        { "sql select 1\n\nclick NoSuchButton\nsql select 2\n", "s.txt:3:" },
        { "sql select 1\nfly away\n", "s.txt:2:" },
        { "current DBGridEhJijm 5\nsql select 2\n", "s.txt:1:" },
        { "open 没有的模块\n", "s.txt:1:" },
        { "open 测试插件\nclick NoSuchButton\n", "s.txt:2:" },
        { "sql select * from nothing_here\n", "s.txt:1:" },
        { "answer Maybe\n", "s.txt:1:" },
    };
    for (const Case &c : cases) {
        const HostRun r = runScript(QString::fromUtf8(c.text));
        EXPECT_NE(r.code, 0) << c.text;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.where)))
            << c.text << " -> " << r.err.toStdString();
        // Where a script goes on with select 2, its result would be a line of its own. The
        // startsWith part covers scripts whose failing first line has printed nothing before it.
        EXPECT_FALSE(r.out.contains("\n2\n") || r.out.startsWith("2\n"))
            << "the script went on: " << c.text;
    }
}

TEST_F(HostProcess, DemoUsersOpenThePieceWorkModuleAsTheirRightsSay)
{
    // The built piece-work module from the host's own Plugins folder.
    const QString viewerShot = m_dir.filePath("viewer.png");
    // No --plugin-dir here, which makes the host load its default folder.
    HostRun r = host({ "--server", m_server, "--user", "李查询", "--open", "集体计件",
        "--screenshot", viewerShot });
    // A refused right is not a failed run: the message is printed, the exit code stays 0 and the
    // picture is still taken.
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.lines("MESSAGE\t").contains("MESSAGE\t警告\t无此权限")) << r.out.toStdString();
    // The module's window must not even have been created, since an existing one would have left a
    // picture under its object name.
    EXPECT_FALSE(QFile::exists(m_dir.filePath("viewer-QuivForm.png")));

    const QString clerkShot = m_dir.filePath("clerk.png");
    r = host({ "--server", m_server, "--user", "王计件", "--open", "集体计件", "--screenshot",
        clerkShot });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(r.lines("MESSAGE\t").contains("MESSAGE\t警告\t无此权限")) << r.out.toStdString();
    // The same file name pattern as for the viewer, so this also confirms that the check for its
    // absence above looks for the right name.
    EXPECT_TRUE(QFile::exists(m_dir.filePath("clerk-QuivForm.png")));
    EXPECT_FALSE(QImage(clerkShot).isNull());
}

TEST(MainFormInProcess, OwnsTheConnectionAndListsTheModules)
{
    QTemporaryDir dir;
    auto conn = payrollhost::DemoServer::create(dir.path(), hostdb::Dialect::Desktop, true);
    ASSERT_TRUE(conn);
    // Takes over the connection; conn is empty from here on, and the database is reached through
    // the form.
    auto *form = new payrollhost::MainForm(std::move(conn), "系统管理员");
    EXPECT_EQ(form->objectName(), "MainForm");
    // Modules look the connection up by this object name, so it has to be a child of the form and
    // the same object that connection() returns.
    EXPECT_EQ(form->findChild<hostdb::Connection *>("adoconnection1"), form->connection());
    ASSERT_TRUE(form->findChild<QToolBar *>("ToolBar1"));
    EXPECT_TRUE(form->toolBar()->findChild<QAbstractButton *>("ToolButton13"));
    EXPECT_TRUE(form->loadPlugins(TEST_PLUGIN_DIR).isEmpty());
    QMenu *menu = form->findChild<QMenu *>("ModuleMenu");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), "模块");
    QStringList captions;
    for (QAction *a : menu->actions())
        captions << a->text();
    EXPECT_EQ(captions, QStringList { "测试插件" });
    ASSERT_NE(form->module("测试插件"), nullptr);
    EXPECT_EQ(form->module("测试插件")->targetTable(), "f_jijm");

    // Desktop dialect: the module's window is modeless, so it can be looked at here.
    form->show();
    QString error;
    ASSERT_TRUE(form->openModule("测试插件", &error)) << error.toStdString();
    QWidget *window = nullptr;
    // The module's window is not looked for among the form's children but among the application's
    // top-level windows, by object name.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "TestPluginForm")
            window = w;
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->findChild<QLabel *>("UserLabel")->text(), "用户：系统管理员");
    EXPECT_EQ(window->findChild<QLabel *>("DbLabel")->text(), "数据库：host");
    form->closeModules();
    // Objects released with deleteLater() wait for an event loop, and none is running here.
    // Sending the deferred deletions by hand is what lets the loop below find the window gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), "TestPluginForm");
    // The form was made with new and has no parent, so the test deletes it, and with it the
    // connection, before the temporary folder is removed.
    delete form;
}

} // namespace

namespace {

// The wage view's 金额: the stored amount, or quantity x unit price where none is stored,
// drawn as computed; the footer adds what is shown. Both dialects.
void checkWageAmounts(hostdb::Dialect dialect)
{
    QTemporaryDir dir;
    auto conn = payrollhost::DemoServer::create(dir.path(), dialect, true);
    ASSERT_TRUE(conn);
    const bool desktop = dialect == hostdb::Dialect::Desktop;
    const QString day = desktop ? "#12/20/2026#" : "'2026-12-20'";
    // The demo's own entries are deleted first so that the grid shows exactly these three rows:
    // one with a stored amount, one with quantity and price, one with a quantity alone.
    for (const QString &sql :
        { QString("delete from f_jijm"),
            "insert into f_jijm (ry_no,riqi,ip_uuld,ip_djjw,jjje) values ('R0001'," + day
                + ",2,3,7)",
            "insert into f_jijm (ry_no,riqi,ip_uuld,ip_djjw) values ('R0002'," + day
                + ",12.5,0.33)",
            "insert into f_jijm (ry_no,riqi,ip_uuld) values ('R0003'," + day + ",4)" })
        ASSERT_TRUE(conn->exec(sql).ok) << sql.toStdString();
    // Declared after dir, so it is destroyed first and has closed the database by the time the
    // folder is removed.
    payrollhost::MainForm form(std::move(conn), "系统管理员");
    tessik::Grid *grid = form.wageGrid();
    // The column is searched by title because its position is not fixed here; -1 means not found
    // and stops the test below.
    int column = -1;
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->column(c).title == "金额")
            column = c;
    ASSERT_GE(column, 0);
    QAbstractItemModel *model = grid->view()->model();
    // The first row stores 7 although 2 x 3 is 6, which shows that the stored amount wins. The
    // second has none, so 12.5 x 0.33 = 4.125 is shown and marked as computed. The third has no
    // price and stays blank, not 0.
    const struct {
        const char *shown;
        bool computed;
    } rows[] = { { "7", false }, { "4.125", true }, { "", false } }; // ordered by ry_no
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(model->index(r, column).data().toString().toStdString(), rows[r].shown) << r;
        EXPECT_EQ(form.amountComputed(r), rows[r].computed) << r;
    }
    // The footer adds stored and computed amounts alike: 7 + 4.125 = 11.125, with the blank row
    // adding nothing.
    EXPECT_EQ(grid->footerText(column).toStdString(), "11.125");
}

} // namespace

// Both dialects must give the same amounts and footer, though the dates are written differently in
// each.
TEST(MainFormInProcess, WageAmountIsStoredOrQuantityTimesPrice)
{
    checkWageAmounts(hostdb::Dialect::Server);
    checkWageAmounts(hostdb::Dialect::Desktop);
}

TEST_F(HostProcess, PagesThreeToSixGenerateOnANewDemoServer)
{
    // The demo's allocation items are there: a batch on each of pages 3 to 6 at once, with
    // the first-start messages of the provisioning before them. Both dialects.
    const QString text = "open 集体计件\n"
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
                         "sql select g.GP_type, j.ry_no, j.ip_uuld from f_jijm j, F_GroupPW g "
                         "where j.GP_ID=g.GP_ID order by g.GP_type, j.ry_no\n";
    for (const bool desktop : { false, true }) {
        // A new folder in each round, because the provisioning messages belong to the first start;
        // on a used folder the message count below would not hold.
        QTemporaryDir dir;
        QStringList args { "--server", dir.filePath("server"), "--user", "系统管理员", "--script",
            script(desktop ? "d.txt" : "s.txt", text) };
        if (desktop)
            args << "--desktop";
        const HostRun r = host(args);
        ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
        const QStringList messages = r.lines("MESSAGE\t");
        // Two provisioning messages and one confirmation for each of the four batches. Fatal, as
        // the entries are indexed below.
        ASSERT_EQ(messages.size(), 6) << r.out.toStdString();
        EXPECT_TRUE(messages[0].contains("集体计件明细表可用"));
        EXPECT_TRUE(messages[1].contains("您的软件版本太低"));
        for (int i = 2; i < 6; ++i)
            EXPECT_TRUE(messages[i].startsWith("MESSAGE\t确认\t")) << messages[i].toStdString();
        QStringList rows;
        // Result rows have three values and so two tabs. A MESSAGE line has two tabs as well and
        // must be left out by its prefix.
        for (const QString &l : r.out.split('\n'))
            if (l.count('\t') == 2 && !l.startsWith("MESSAGE"))
                rows << l;
        // Pages 3 to 6 are stored as types 2 to 5, and each shares out its quantity by weight.
        // Type 2 divides 120 in the ratio 8:13:10, so R0001 gets 120 x 8/31 = 30.9677. Type 3 uses
        // hours, 6 against 8: 100 x 6/14 = 42.8571. Type 4 multiplies coefficient and hours, 0.8 x
        // 6 = 4.8 against 1.3 x 4 = 5.2, giving 48 and 52. Type 5 counts overtime one and a half
        // times: 8 + 2 x 1.5 = 11 against 8, so 100 x 11/19 = 57.8947.
        EXPECT_EQ(rows,
            (QStringList { "2\tR0001\t30.9677", "2\tR0002\t50.3226", "2\tR0003\t38.7097",
                "3\tR0001\t42.8571", "3\tR0002\t57.1429", "4\tR0001\t48", "4\tR0002\t52",
                "5\tR0001\t57.8947", "5\tR0002\t42.1053" }))
            << (desktop ? "desktop" : "server") << r.out.toStdString();
    }
}
