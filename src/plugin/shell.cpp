#include "shell.h"

#include "gbk.h"
#include "quivform.h"
#include "shellrules.h"

#include <host/tools/messages.h>

#include <host/widgets/windowplace.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>

#include <exception>

namespace korvex {

namespace {

// The library's single reference to the main window.
QPointer<QuivForm> g_form;

// The loop ends when the window is hidden or destroyed, whichever comes first, so the guard must
// be tested before the form is touched again.
void runModalLoop(QuivForm *form)
{
    QPointer<QuivForm> guard(form);
    QEventLoop loop;
    QObject::connect(form, &QuivForm::hidden, &loop, &QEventLoop::quit);
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
    form->raise();
    form->activateWindow();
    // A window hidden or freed while it was being shown has already sent its signal; a loop
    // started now would have nothing left to end it.
    if (guard && guard->isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (guard)
        guard->setWindowModality(Qt::NonModal);
}

ShellHooks defaultHooks()
{
    ShellHooks hooks;
    hooks.showModal = runModalLoop;
    return hooks;
}

// Built on first use and returned by reference, so a change made through shellHooks is what the
// next call here sees.
ShellHooks &hooks()
{
    static ShellHooks h = defaultHooks();
    return h;
}

QString hostFolder()
{
    QString folder = hooks().hostFolder;
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

void checkpoint(const char *stage)
{
    if (hooks().checkpoint)
        hooks().checkpoint(QString::fromLatin1(stage));
}

void showError(const QString &what)
{
    // Runs inside the catch blocks of the exported calls, so a failure of the message itself is
    // swallowed instead of leaving them as a new exception.
    try {
        tessik::progress().close();
        tessik::messages().messageDlg(QStringLiteral("集体计件运行出错：") + what,
            tessik::MsgType::Error, tessik::OK, tessik::OK);
    } catch (...) {
    }
}

// The host's connection: the component "adoconnection1" of the host form.
hostdb::Connection *hostConnection(QObject *hostForm)
{
    if (!hostForm)
        return nullptr;
    const QString name = QStringLiteral("adoconnection1");
    // The host object may itself be the connection; otherwise its children are searched at every
    // depth, and the first one with the name wins, whatever its letter case.
    auto *conn = qobject_cast<hostdb::Connection *>(hostForm);
    if (conn && conn->objectName().compare(name, Qt::CaseInsensitive) == 0)
        return conn;
    for (hostdb::Connection *c : hostForm->findChildren<hostdb::Connection *>())
        if (c->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

// The window gets the size of the host's main window and is centred on it, the first time;
// later it opens where the user left it. Either way it fits the screen it opens on.
void placeOnHost(QuivForm *form, QObject *hostForm)
{
    QWidget *host = nullptr;
    if (auto *w = qobject_cast<QWidget *>(hostForm))
        host = w->window();
    if (!host)
        host = QApplication::activeWindow();
    const bool hostSized = host && host != form && host->width() > 0 && host->height() > 0;
    tessik::placeWindow(form, QStringLiteral("QuivForm"), hostSized ? host->size() : QSize(1280, 800),
        hostSized ? host : nullptr);
}

// The open path and the showing of the window. On a refused right the context is released.
void open(QuivForm *form, const ShowText &text)
{
    checkpoint("open");
    // A refusal frees the form inside closeMyform, so nothing here may use it afterwards.
    if (!form->openPath(QStringLiteral("f_jijm"), text.user, text.caption)) {
        closeMyform();
        return;
    }
    if (!form->context().isAccess() && hooks().showModal)
        hooks().showModal(form); // the window may be freed while it shows
}

} // namespace

ShellHooks &shellHooks()
{
    return hooks();
}

void resetShellHooks()
{
    hooks() = defaultHooks();
}

QuivForm *mainForm()
{
    return g_form.data();
}

const char *getCaption()
{
    // Converted once and kept in a static, so the returned pointer stays valid between calls.
    static const QByteArray caption = toGbk(kCaptionText);
    return caption.constData();
}

bool showDllForm(quint32 handle, const QString &text, QObject *hostComponent, QObject *hostForm)
{
    Q_UNUSED(handle) // one Qt application serves host and module: its windows are the host's
    ShowText parts;
    try {
        parts = parseShowText(text);
        if (!parts.hasUser) {
            tessik::messages().messageDlg(
                QStringLiteral("无法打开%1：调用参数中没有用户名。")
                    .arg(parts.caption.isEmpty() ? kModuleCaption : parts.caption),
                tessik::MsgType::Warning, tessik::OK, tessik::OK);
            return true;
        }
        // A window that exists but is hidden only goes through the open path again; createContext
        // is not repeated here.
        if (QuivForm *form = g_form.data()) {
            if (form->isVisible()) {
                form->raise();
                form->activateWindow();
                return true;
            }
            open(form, parts);
            return true;
        }

        hostdb::Connection *conn = hostConnection(hostForm);
        if (!conn) {
            tessik::messages().messageDlg(
                QStringLiteral("无法打开%1：找不到主程序的数据库连接 adoconnection1。")
                    .arg(parts.caption),
                tessik::MsgType::Warning, tessik::OK, tessik::OK);
            return true;
        }
        PluginContext ctx;
        ctx.hostForm = hostForm;
        ctx.hostComponent = hostComponent;
        ctx.user = parts.user;
        ctx.caption = parts.caption;
        ctx.conn = conn;
        ctx.hostFolder = hostFolder();

        // Stored before createContext runs, so that closeMyform in the handlers below can find and
        // free a window whose setup threw.
        g_form = new QuivForm(ctx);
        placeOnHost(g_form, hostForm);
        checkpoint("context");
        g_form->createContext();
        open(g_form, parts);
    } catch (const std::exception &e) {
        showError(QString::fromLocal8Bit(e.what()));
        closeMyform();
    } catch (...) {
        showError(QStringLiteral("未知错误"));
        closeMyform();
    }
    return true;
}

void closeMyform()
{
    QPointer<QuivForm> form = g_form;
    // Cleared first: a nested call during the release finds nothing to free, and mainForm no
    // longer hands the window out.
    g_form = nullptr;
    if (!form)
        return;
    try {
        form->releaseContext();
    } catch (const std::exception &e) {
        showError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showError(QStringLiteral("未知错误"));
    }
    // The attendance window and the stock-in permission dialog, when they were made.
    for (const char *name : { "Attendance", "Form_UFRKR" }) {
        const QString objectName = QString::fromLatin1(name);
        // Freeing a window frees its own top-level children (popups) too, so the list is
        // taken as guarded pointers first.
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            windows << w;
        // An earlier delete may have nulled this entry. The main window is skipped because it is
        // freed last.
        for (const QPointer<QWidget> &w : windows)
            if (w && w->objectName() == objectName && w != form)
                delete w.data();
    }
    delete form.data();
}

} // namespace korvex
