// payroll-host: the host application stand-in.
#include "hostapp.h"
#include "hostoptions.h"

#include <QApplication>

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
