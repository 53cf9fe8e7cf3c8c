#pragma once
// The host connection: the embedded engine (a server folder of SQLite files) or an ODBC
// connection, in one of the two dialects. Every statement text the plug-in sends is a
// SQL Server or Access form; on the embedded engine it is translated on tokens before it
// runs. Values always travel as bound parameters: positional "?" or named ":name".
//
// On the embedded engine a datetime value is stored as the text "yyyy-MM-dd" when its time
// is midnight and "yyyy-MM-dd HH:mm:ss" otherwise, so that comparisons with date literals
// ('2024-05-01') give what the server engines give. Money columns keep 4 decimals (the
// engine rounds what is stored); text columns made by this layer compare without case.

#include "types.h"

#include <QObject>
#include <QSqlDatabase>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace hostdb {

class Translator;

// Rows read by a query.
struct QueryResult {
    DbResult result;
    QStringList columns;          // result column names (aliases as written)
    QList<FieldKind> kinds;       // kind of each result column (from origin column or value)
    QList<QVariantList> rows;
    bool ok() const { return result.ok; }
};

// Parameters: either positional (for "?") or named (for ":name"; keys with or without ':').
struct Params {
    Params() = default;
    Params(QVariantList positional) : positional(std::move(positional)) {}
    Params(QVariantMap named) : named(std::move(named)) {}
    Params(std::initializer_list<QVariant> values) : positional(values) {}
    QVariantList positional;
    QVariantMap named;
    bool isEmpty() const { return positional.isEmpty() && named.isEmpty(); }
};

class Connection : public QObject {
    Q_OBJECT
public:
    ~Connection() override;

    // Opens (and creates when missing) the server folder `folder`; `database` is the current
    // database, one file "<database>.db" in the folder. Other databases of the folder are
    // reached by "use X" and three-part names [X].[dbo].[T] (attached on demand).
    static std::unique_ptr<Connection> openServer(const QString &folder, Dialect dialect = Dialect::Server,
                                                  const QString &database = QStringLiteral("host"),
                                                  QString *error = nullptr);
    // A PostgreSQL server (libpq connection string, e.g. "host=db1 dbname=payroll user=clerk"):
    // the server for several workstations. The statement texts are translated for it; the
    // databases of a server folder are schemas of the PostgreSQL database ("host" the current
    // one, made when missing).
    static std::unique_ptr<Connection> openPostgres(const QString &conninfo,
        Dialect dialect = Dialect::Server, const QString &database = QStringLiteral("host"),
        QString *error = nullptr);
    // A QODBC connection string (SQL Server through FreeTDS, or Access). No translation.
    static std::unique_ptr<Connection> openOdbc(const QString &connectionString, Dialect dialect,
                                                QString *error = nullptr);

    Dialect dialect() const;
    bool isEmbedded() const;
    // True on a PostgreSQL server (openPostgres).
    bool isPostgres() const;
    // "ACCESS" on the desktop dialect, "MSSQL" on the server dialect.
    QString conType() const;
    QString serverFolder() const;           // empty on ODBC
    QString currentDatabase() const;        // what db_name() returns
    QSqlDatabase &database();               // the Qt connection (tests, the SQL console)

    // Workstations on one server folder wait for each other's writes: a text that writes
    // takes the folder's write lock when it starts and waits up to this long for another
    // workstation to finish (default 10 s); only then it fails with code "locked".
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const;
    // True when the server folder or its database file cannot be written: the connection
    // reads, and every text that writes fails with code "readonly" and one clear message.
    bool isReadOnly() const;

    // Runs one statement text (which may translate to several engine statements; they run as
    // one unit: when one fails nothing of the text remains). Rows, if any, are discarded.
    DbResult exec(const QString &sql, const Params &params = {});
    // Runs a statement and returns its rows.
    QueryResult query(const QString &sql, const Params &params = {});
    // Stops the statement running now; callable from another thread or a signal handler.
    // The statement fails ("interrupted") and nothing of its text remains.
    void interrupt();
    // The identity value made by the last successful insert on this connection.
    qint64 lastInsertId() const;
    // The error of the last failed exec/query (ok when the last call succeeded).
    const DbResult &lastError() const;

    // Schema questions, in the current database unless the name is qualified.
    bool tableExists(const QString &table);
    bool columnExists(const QString &table, const QString &column);
    bool databaseExists(const QString &name);
    std::optional<QList<ColumnInfo>> columns(const QString &table);

    // The engine statements a text becomes (for tests and the docs); error set when refused.
    QStringList translate(const QString &sql, QString *error = nullptr);

    // Identifier check: letters (any script), digits, '_', '#', '@', '$'; not starting with a digit.
    static bool isIdentifier(const QString &name);
    // The identifier quoted for this dialect: [name] on both T-SQL and Access.
    static QString quoteIdentifier(const QString &name);

signals:
    // Emitted after every successful statement that changed data or schema (table name when known).
    void changed(const QString &table);

public:
    struct Private;   // the engine's inner state (connection_p.h)

private:
    Connection();
    std::unique_ptr<Private> d;
    friend class Dataset;
    friend class BatchTransaction;
};

} // namespace hostdb
