#pragma once
// Where payroll-host keeps a user's settings: one folder per server and user below the
// settings root ($PAYROLL_HOST_SETTINGS, else ~/.config/payroll-host), so that what one server
// folder's runs leave ("Usertem.ini": row heights, the attendance day, window places, the last
// folder of the file dialogs) never reaches another server's windows:
//   <root>/servers/<server>/<user>/Usertem.ini      the desktop
//   <root>/script/<server>/<user>/Usertem.ini       --script and --screenshot runs
// Qt's own per-user settings (the file dialogs' QtProject.conf) go into the same folder, never
// into the user's shared ~/.config/QtProject.conf.

#include <QString>

namespace payrollhost {

struct HostOptions;

class UserSettings {
public:
    // The settings root, as the tools package finds it before a folder was set.
    static QString root();
    // A folder name for the server: the server folder's name and a short hash of its whole
    // path ("server-1a2b3c4d"); for an ODBC connection "odbc-" and a hash of the connection
    // text without its credentials.
    static QString serverKey(const QString &serverFolder, const QString &odbc);
    // A folder name for a user: the name itself where it is one, else the name with the
    // characters a file name cannot hold replaced and a short hash.
    static QString userKey(const QString &user);
    // The folder for this server and user below `root`.
    static QString folderFor(const QString &root, const QString &serverKey, const QString &user,
                             bool script);

    // Before the login: Qt's own settings below the root (the script modes': below
    // <root>/script), not in the user's shared folder.
    static void beforeLogin(const HostOptions &options);
    // After the login: the tools package and Qt use the folder of this server and user. On
    // the desktop a Usertem.ini of the old single folder (<root>/Usertem.ini) moves into the
    // first server and user that start after it (once; it is renamed to Usertem.ini.moved).
    // The folder used.
    static QString install(const HostOptions &options, const QString &serverFolder,
                           const QString &user);
};

} // namespace payrollhost
