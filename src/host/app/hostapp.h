#pragma once
// payroll-host's start: options, the connection, login, the main window and the mode
// (interactive, script, screenshot, SQL console).

#include <QStringList>

namespace payrollhost {

struct HostOptions;

class HostApp {
public:
    // Runs the program on an existing QApplication; returns the exit status.
    static int run(const QStringList &arguments);
    // The SQL console: every statement in order on one connection; rows tab-separated.
    static int runSqlConsole(const HostOptions &options);
};

} // namespace payrollhost
