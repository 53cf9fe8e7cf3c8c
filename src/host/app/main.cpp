// payroll-host: the host application stand-in.
#include "hostapp.h"

#include <QApplication>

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

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("payroll-host"));
    QApplication::setOrganizationName(QStringLiteral("payroll-host"));
    QApplication::setQuitOnLastWindowClosed(true);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    return payrollhost::HostApp::run(arguments);
}
