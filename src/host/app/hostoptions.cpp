/*
 * Turns the arguments after the program name into a HostOptions and holds the usage and no-display
 * texts. A leading "sql" selects the console, which changes the set of options accepted; rules
 * between options are checked after the loop, so their order on the line doesn't matter. The
 * caller's options are written only when everything passed.
 */
#include "hostoptions.h"

namespace payrollhost {

QString HostOptions::usage()
{
    return QStringLiteral(
        "usage: payroll-host [--server DIR] [--user NAME [--password TEXT]] [--desktop]\n"
        "                    [--odbc \"CONNECTION STRING\"] [--pg \"CONNINFO\"] [--open CAPTION]\n"
        "                    [--plugin-dir DIR]\n"
        "                    [--screenshot FILE] [--script FILE] [--lang NAME]\n"
        "       payroll-host sql [--server DIR] [--desktop] [--odbc \"STRING\"] [--pg \"CONNINFO\"] "
        "-e \"STATEMENT\" "
        "[-e ...]\n");
}

QString HostOptions::noDisplayMessage()
{
    return QStringLiteral(
        "payroll-host: no display to show the windows on; run offscreen "
        "with --screenshot FILE or --script FILE, or under Xvfb: xvfb-run -a scripts/run ...");
}

bool HostOptions::parse(const QStringList &arguments, HostOptions *options, QString *error)
{
    HostOptions o;
    int i = 0;
    // Only the first argument can choose the console; a later "sql" is an unknown argument.
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("sql")) {
        o.sqlConsole = true;
        i = 1;
    }
    for (; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        // Takes the next argument as the value and moves i past it. The value isn't inspected:
        // "--user --open" gives a user named "--open". A repeated option keeps its last value.
        const auto value = [&](QString *target) {
            if (i + 1 >= arguments.size()) {
                *error = QStringLiteral("option %1 needs a value").arg(a);
                return false;
            }
            *target = arguments.at(++i);
            return true;
        };
        bool ok = true;
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            o.help = true;
        else if (a == QLatin1String("--server"))
            ok = value(&o.server);
        else if (a == QLatin1String("--desktop"))
            o.desktop = true;
        else if (a == QLatin1String("--odbc"))
            ok = value(&o.odbc);
        else if (a == QLatin1String("--pg"))
            ok = value(&o.pg);
        else if (a == QLatin1String("-e") && o.sqlConsole) {
            // Each -e adds a statement, in the order given. On a missing value an empty one is
            // added too, but the parse then fails and o is discarded.
            QString s;
            ok = value(&s);
            o.statements << s;
        } else if (!o.sqlConsole && a == QLatin1String("--user"))
            ok = value(&o.user);
        else if (!o.sqlConsole && a == QLatin1String("--password")) {
            // Recorded apart from the text, so that --password "" still counts as a password to
            // check.
            ok = value(&o.password);
            o.passwordGiven = ok;
        } else if (!o.sqlConsole && a == QLatin1String("--open"))
            ok = value(&o.open);
        else if (!o.sqlConsole && a == QLatin1String("--plugin-dir"))
            ok = value(&o.pluginDir);
        else if (!o.sqlConsole && a == QLatin1String("--screenshot"))
            ok = value(&o.screenshot);
        else if (!o.sqlConsole && a == QLatin1String("--script"))
            ok = value(&o.script);
        else if (!o.sqlConsole && a == QLatin1String("--lang"))
            ok = value(&o.lang);
        else {
            *error = QStringLiteral("unknown argument: %1").arg(a);
            return false;
        }
        if (!ok)
            return false;
    }
    // "sql --help" is valid without a statement. Help doesn't end the parsing, so an unknown
    // argument beside it still fails.
    if (o.sqlConsole && o.statements.isEmpty() && !o.help) {
        *error = QStringLiteral("sql: no statement (-e \"STATEMENT\")");
        return false;
    }
    // Tests the texts, so an empty value, as in --pg "", counts as not given.
    if (!o.pg.isEmpty() && (!o.odbc.isEmpty() || !o.server.isEmpty())) {
        *error = QStringLiteral("--pg cannot be combined with --server or --odbc");
        return false;
    }
    if (o.passwordGiven && o.user.isEmpty()) {
        *error = QStringLiteral("--password needs --user");
        return false;
    }
    *options = o;
    return true;
}

} // namespace payrollhost
