#pragma once
// The host database of a server folder: the host schema (tables and field dictionary) and a
// small demo factory (departments, teams, 60 workers with skill coefficients, products,
// processes with grades, users with rights, the wage period).

#include <host/db/connection.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace payrollhost {

struct DemoUser {
    const char *name;
    const char *password;
    const char *dept;
};

class DemoServer {
public:
    // The demo users: the administrator, a clerk holding the piece-work module right, and a
    // user without it.
    static const DemoUser Administrator;
    static const DemoUser Clerk;
    static const DemoUser Viewer;
    static constexpr int WorkerCount = 60;

    // Creates `folder` when missing and the host database in it: schema, and with `withDemo`
    // the demo data. Fails (nullptr, `error` set) when the folder already holds a host database.
    static std::unique_ptr<hostdb::Connection> create(
        const QString &folder, hostdb::Dialect dialect, bool withDemo, QString *error = nullptr);
    // Opens the host database of `folder`; when there is none yet it is created with the demo,
    // the demo ERP and the allocation items of pages 3 to 6. A file that is not a host database
    // fails with "<file> is not a host database".
    static std::unique_ptr<hostdb::Connection> openOrCreate(
        const QString &folder, hostdb::Dialect dialect, QString *error = nullptr);
    // The same on a PostgreSQL server (libpq connection string): an empty database gets the
    // host schema, the demo, the demo ERP (as schemas) and the allocation items, once, also
    // when several workstations start on it at the same time.
    static std::unique_ptr<hostdb::Connection> openOrCreateOnServer(
        const QString &conninfo, hostdb::Dialect dialect, QString *error = nullptr);
    // True when the folder holds a host database file.
    static bool exists(const QString &folder);
    // True when that file is a host database (an SQLite file with the host's tables); a
    // zero-byte or a foreign file is not. The file is only read.
    static bool isHostDatabase(const QString &folder);
    // The demo T+ ERP beside the host database: the account registry UFTSystem (one account,
    // 演示账套) and its account database with stock-in vouchers of the last five days.
    // Does nothing when the folder already has a UFTSystem database.
    static bool createErp(const QString &folder, QString *error = nullptr);
    // createErp with the databases opened by `open` (a server folder's or a server's).
    static bool createErp(const std::function<std::unique_ptr<hostdb::Connection>(
                              const QString &database, QString *error)> &open,
        QString *error = nullptr);
    static const char *const ErpAccount; // "演示账套"
    static const char *const ErpDatabase; // "UFTData_001"

    // The steps, each on an open connection.
    static bool createSchema(hostdb::Connection *conn, QString *error = nullptr);
    static bool fillDemo(hostdb::Connection *conn, QString *error = nullptr);
    // The allocation items of pages 3 to 6 (数量), as the administrator sets them up.
    static bool setUpAllocationItems(hostdb::Connection *conn, QString *error = nullptr);
    // Adds a user with a salted password hash (replaces an existing one of that name).
    static bool addUser(hostdb::Connection *conn, const QString &name, const QString &password,
        const QString &dept, QString *error = nullptr);

    // A shipped SQL file (data/<name>) and its statements (separated by lines holding only GO;
    // whole-line "--" comments dropped).
    static QString loadScript(const QString &name, QString *error = nullptr);
    static QStringList splitScript(const QString &text);
    static bool runScript(hostdb::Connection *conn, const QString &name, QString *error = nullptr);

    // The default server folder: $KORVEX_SERVER, else <user data>/payroll-host/server.
    static QString defaultFolder();
};

} // namespace payrollhost
