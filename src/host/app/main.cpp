// payroll-host: the host application stand-in.
#include "hostapp.h"
#include "hostoptions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>

namespace {

// A window system the windows can appear on: an X11 or Wayland display, or a platform chosen
// by QT_QPA_PLATFORM that needs none (offscreen, minimal, vnc...).
bool haveDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool windowSystem = platform.isEmpty() || platform.startsWith("xcb")
        || platform.startsWith("wayland");
    if (!windowSystem)
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen modes, the SQL console and the help need no display.
    bool offscreen = false;
    bool sqlConsole = argc > 1 && qstrcmp(argv[1], "sql") == 0;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--screenshot") == 0 || qstrcmp(argv[i], "--script") == 0
            || qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0)
            offscreen = true;
    if ((offscreen || sqlConsole) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen pictures show the windows as on a clerk's 1366x768 screen: the windows fit
    // the screen they open on, and Qt's own offscreen screen is 800x800.
    QTemporaryFile screen(QDir::tempPath() + QStringLiteral("/payroll-host-screen-XXXXXX.json"));
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screen.open()) {
        screen.write(R"({"screens":[{"name":"offscreen","x":0,"y":0,"width":1366,"height":768,)"
                     R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
        screen.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen.fileName()));
    }
    // Without a display Qt would abort while starting; one line says what to do instead.
    if (!offscreen && !sqlConsole && !haveDisplay()) {
        std::fprintf(stderr, "%s\n", payrollhost::HostOptions::noDisplayMessage().toUtf8().constData());
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("payroll-host"));
    QApplication::setOrganizationName(QStringLiteral("payroll-host"));
    QApplication::setQuitOnLastWindowClosed(true);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    return payrollhost::HostApp::run(arguments);
}
