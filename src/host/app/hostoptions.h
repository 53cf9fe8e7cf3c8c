#pragma once
// The command line of payroll-host.
//   payroll-host [--server DIR] [--user NAME [--password TEXT]] [--desktop] [--odbc "STRING"]
//                [--pg "CONNINFO"]
//                [--open CAPTION] [--plugin-dir DIR] [--screenshot FILE] [--script FILE]
//                [--lang NAME]
//   payroll-host sql [--server DIR] [--desktop] [--odbc "STRING"] [--pg "CONNINFO"]
//                    -e "STATEMENT" [-e ...]

#include <QString>
#include <QStringList>

namespace payrollhost {

struct HostOptions {
    bool sqlConsole = false;
    QString server; // empty: the default folder
    QString user;
    QString password;
    bool passwordGiven = false;
    bool desktop = false; // Access dialect
    QString odbc;
    QString pg; // a PostgreSQL server (libpq connection string) instead of a server folder
    QString open;
    QString pluginDir; // empty: <exe dir>/Plugins
    QString screenshot;
    QString script;
    QStringList statements; // sql console
    QString lang; // empty: LANG, else zh_CN
    bool help = false;

    bool automated() const { return !screenshot.isEmpty() || !script.isEmpty(); }
    // Parses the arguments after the program name. False with `error` on a bad line.
    static bool parse(const QStringList &arguments, HostOptions *options, QString *error);
    static QString usage();
    // The one line printed when the windows have no display to appear on.
    static QString noDisplayMessage();
};

} // namespace payrollhost
