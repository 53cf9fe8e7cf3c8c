/*
 * Opens the host database, logs a user in and runs the main window, or runs SQL statements on the
 * same kind of connection and ends. HostApp::run goes from cheap refusals to costly steps: command
 * line, display and script are checked before a database is opened or created. The connection then
 * serves the login and is handed to MainForm. An Automation object takes the user's place when a
 * script or screenshot was asked for. The SQL console leaves run early and needs no login.
 */
#include "hostapp.h"

#include "automation.h"
#include "demoserver.h"
#include "hostoptions.h"
#include "language.h"
#include "loginform.h"
#include "mainform.h"
#include "scriptcommand.h"
#include "sqlprint.h"
#include "usersettings.h"

#include <host/db/connection.h>
#include <host/tools/messages.h>
#include <host/widgets/desktopservices.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <atomic>
#include <csignal>

namespace payrollhost {

namespace {

QString readOnlyNotice()
{
    return QStringLiteral("服务器文件夹是只读的，数据只能查看，不能保存修改。");
}

// Applies to all three ways of connecting, so --desktop also sets the dialect for --odbc and --pg.
hostdb::Dialect dialectOf(const HostOptions &o)
{
    return o.desktop ? hostdb::Dialect::Desktop : hostdb::Dialect::Server;
}

// Tries ODBC, then PostgreSQL, then the server folder. HostOptions::parse refuses --pg beside the
// others but lets --odbc and --server through together, and then --odbc wins. Returns null with
// `error` set on failure.
std::unique_ptr<hostdb::Connection> openConnection(const HostOptions &o, QString *error)
{
    if (!o.odbc.isEmpty())
        return hostdb::Connection::openOdbc(o.odbc, dialectOf(o), error);
    if (!o.pg.isEmpty())
        return DemoServer::openOrCreateOnServer(o.pg, dialectOf(o), error);
    const QString folder = o.server.isEmpty() ? DemoServer::defaultFolder() : o.server;
    // A mistyped folder must not pass for a new server unnoticed.
    if (!DemoServer::exists(folder))
        SqlPrint::err(QStringLiteral("payroll-host: new server folder %1 with the demo data")
                          .arg(QDir::toNativeSeparators(folder)));
    // Creates the database when the folder has none, so the exists() test has to come before it;
    // afterwards the new folder could not be told from an old one.
    std::unique_ptr<hostdb::Connection> conn
        = DemoServer::openOrCreate(folder, dialectOf(o), error);
    if (conn && conn->isReadOnly())
        SqlPrint::err(QStringLiteral("payroll-host: %1 (%2)")
                          .arg(readOnlyNotice(),
                              QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath())));
    return conn;
}

QString pluginFolder(const HostOptions &o)
{
    if (!o.pluginDir.isEmpty())
        return o.pluginDir;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Plugins"));
}

// Ctrl+C in the SQL console: the running statement is interrupted; a second one ends the
// process at once.
std::atomic<hostdb::Connection *> s_consoleConnection { nullptr };
// Written by the signal handler and read by the statement loop, hence volatile sig_atomic_t.
volatile std::sig_atomic_t s_consoleInterrupted = 0;

// The flag is set before interrupt(), so it is already 1 when the broken-off query returns.
// Restoring SIG_DFL is what makes the second Ctrl+C end the process.
extern "C" void onConsoleInterrupt(int)
{
    s_consoleInterrupted = 1;
    if (hostdb::Connection *c = s_consoleConnection.load())
        c->interrupt();
    std::signal(SIGINT, SIG_DFL);
}

// Scope guard that routes SIGINT to one connection and puts the previous handler back at its end.
// The state is static, so only one may exist at a time, and the connection must outlive it.
class ConsoleInterrupt {
public:
    explicit ConsoleInterrupt(hostdb::Connection *conn)
    {
        s_consoleInterrupted = 0;
        // The connection is published before the handler is installed, so the first signal already
        // finds it.
        s_consoleConnection.store(conn);
        // Zero-initialised, so sa_flags lacks SA_RESTART and a blocking system call may return
        // early with EINTR.
        struct sigaction action = {};
        action.sa_handler = &onConsoleInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_previous);
    }
    ~ConsoleInterrupt()
    {
        sigaction(SIGINT, &m_previous, nullptr);
        s_consoleConnection.store(nullptr);
    }
    static bool happened() { return s_consoleInterrupted != 0; }

private:
    struct sigaction m_previous = {};
};

} // namespace

// Stops at the first statement that fails or is interrupted; rows of earlier statements are
// already printed by then. Returns 0 when all ran, 1 on a database error and 130 after Ctrl+C.
int HostApp::runSqlConsole(const HostOptions &options)
{
    QString error;
    std::unique_ptr<hostdb::Connection> conn = openConnection(options, &error);
    if (!conn) {
        SqlPrint::err(QStringLiteral("payroll-host sql: %1").arg(error));
        return 1;
    }
    // Declared after conn and therefore destroyed before it, so the handler never holds a closed
    // connection.
    const ConsoleInterrupt interrupt(conn.get());
    for (const QString &statement : options.statements) {
        const hostdb::QueryResult r = conn->query(statement);
        // Tested before r.ok(), since an interrupted query may also report an error and would then
        // end with 1. 130 is the shell's 128 plus SIGINT (2).
        if (ConsoleInterrupt::happened()) {
            SqlPrint::err(QStringLiteral("payroll-host sql: Query was cancelled by user."));
            return 130;
        }
        if (!r.ok()) {
            SqlPrint::err(
                r.result.engineMessage.isEmpty() ? r.result.userMessage : r.result.engineMessage);
            return 1;
        }
        const QString rows = SqlPrint::rows(r);
        if (!rows.isEmpty())
            SqlPrint::out(rows);
    }
    return 0;
}

// Returns 64 for a bad command line, 2 for a missing display or an unusable script, 1 for a failed
// connection or login; otherwise the status of the event loop or of the automation.
int HostApp::run(const QStringList &arguments)
{
    HostOptions options;
    QString error;
    if (!HostOptions::parse(arguments, &options, &error)) {
        SqlPrint::err(QStringLiteral("payroll-host: %1").arg(error));
        SqlPrint::err(HostOptions::usage());
        return 64;
    }
    if (options.help) {
        SqlPrint::out(HostOptions::usage());
        return 0;
    }
    if (options.sqlConsole)
        return runSqlConsole(options);

    // Qt's own texts (message box buttons, calendars) in the system's language.
    QString problem;
    // A missing translation is only reported; the start goes on with Qt's English texts.
    if (!Language::install(Language::choose(options.lang, qEnvironmentVariable("LANG")), &problem))
        SqlPrint::err(QStringLiteral("payroll-host: %1").arg(problem));

    // Qt's own settings (the file dialogs') stay out of the user's shared QtProject.conf.
    UserSettings::beforeLogin(options);

    // Offscreen, a login dialog or main window would wait for a user who cannot see it.
    const QString platform = QGuiApplication::platformName();
    if (!options.automated()
        && (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))) {
        SqlPrint::err(HostOptions::noDisplayMessage());
        return 2;
    }

    // The script is read first: a script that cannot run should not start anything.
    QList<ScriptCommand> commands;
    if (!options.script.isEmpty()) {
        QFile f(options.script);
        if (!f.open(QIODevice::ReadOnly)) {
            SqlPrint::err(QStringLiteral("payroll-host: cannot read %1").arg(options.script));
            return 2;
        }
        QString parseError;
        if (!ScriptParser::parse(QString::fromUtf8(f.readAll()), &commands, &parseError)) {
            SqlPrint::err(QStringLiteral("%1:%2").arg(options.script, parseError));
            return 2;
        }
    }

    std::unique_ptr<Automation> automation;
    // Message handling is set up before the connection is opened, because the failures below
    // already go through tessik::messages(). The recorder's base name is the screenshot without
    // .png (out/a.PNG gives out/a), else the script's path without its last suffix (t/a.b.txt
    // gives t/a.b).
    if (options.automated()) {
        automation = std::make_unique<Automation>(nullptr);
        QString base;
        if (!options.screenshot.isEmpty())
            base = options.screenshot.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)
                ? options.screenshot.left(options.screenshot.size() - 4)
                : options.screenshot;
        else
            base = QFileInfo(options.script)
                       .dir()
                       .filePath(QFileInfo(options.script).completeBaseName());
        automation->installRecorder(base);
    } else {
        tessik::setMessages(std::make_shared<tessik::DesktopMessages>());
        tessik::setProgress(std::make_shared<tessik::ProgressWindow>());
    }

    std::unique_ptr<hostdb::Connection> conn = openConnection(options, &error);
    if (!conn) {
        SqlPrint::err(QStringLiteral("payroll-host: %1").arg(error));
        if (!automation)
            tessik::messages().alertMess(
                QStringLiteral("提示："), QStringLiteral("无法打开数据库：") + error);
        return 1;
    }
    if (conn->isReadOnly() && !automation)
        tessik::messages().alertMess(QStringLiteral("提示："), readOnlyNotice());

    // Login: a user given on the command line with a matching password logs in directly;
    // the offscreen modes trust --user alone (they drive a server folder the caller owns).
    QString user = options.user;
    // A given password is checked in both modes, even an empty one. Interactively, --user without
    // --password falls through to the login form, which gets the name as its preset.
    if (!user.isEmpty() && (options.passwordGiven || options.automated())) {
        const LoginResult r = options.passwordGiven
            ? Login::check(conn.get(), user, options.password)
            : (Login::userExists(conn.get(), user) ? LoginResult::Ok : LoginResult::UnknownUser);
        if (r != LoginResult::Ok) {
            tessik::messages().alertMess(QStringLiteral("提示："), Login::refusal(r));
            return 1;
        }
    } else if (options.automated()) {
        tessik::messages().alertMess(
            QStringLiteral("提示："), QStringLiteral("请指定登录用户（--user）。"));
        return 1;
    } else {
        LoginForm login(conn.get(), user);
        if (login.exec() != QDialog::Accepted)
            return 1;
        user = login.user();
    }

    // The settings of this server and user (Usertem.ini, window places, the dialogs' folder).
    UserSettings::install(
        options, options.server.isEmpty() ? DemoServer::defaultFolder() : options.server, user);

    // conn is empty from here on, as the form takes the connection over; anything that needs it
    // has to come earlier. Plugin problems are printed but don't stop the start.
    auto *form = new MainForm(std::move(conn), user);
    const QStringList problems = form->loadPlugins(pluginFolder(options));
    for (const QString &p : problems)
        SqlPrint::err(QStringLiteral("payroll-host: %1").arg(p));
    form->show();

    int code = 0;
    if (automation) {
        automation->setForm(form);
        automation->setScriptName(options.script);
        // --open is queued ahead of the script, so the script's first command already runs after
        // that module was asked for.
        if (!options.open.isEmpty()) {
            ScriptCommand open;
            open.name = QStringLiteral("open");
            open.args << options.open;
            automation->appendCommand(open);
        }
        for (const ScriptCommand &c : commands)
            automation->appendCommand(c);
        automation->setScreenshot(options.screenshot);
        automation->start();
        // The loop's own return value is dropped; the automation decides the exit status.
        QApplication::exec();
        code = automation->exitCode();
    } else {
        if (!options.open.isEmpty()) {
            const QString caption = options.open;
            // Runs once the event loop has started, so a module's dialogs appear over a visible
            // main window. With form as context, the call is dropped if the form is gone by then.
            QTimer::singleShot(0, form, [form, caption] {
                QString why;
                if (!form->openModule(caption, &why) && !why.isEmpty())
                    tessik::messages().alertMess(QStringLiteral("提示："), why);
            });
        }
        code = QApplication::exec();
    }
    // The modules end their work while the host's connection and windows still exist.
    form->closeModules();
    delete form;
    return code;
}

} // namespace payrollhost
