#pragma once
// The engine interface of the host connection: what a server engine behind the dialect fronts
// answers. The connection translates a caller's text with the engine's schema knowledge into
// engine steps (translator.h) and hands them to the engine, which runs them as one unit.
//
// The embedded engine (a server folder of SQLite files) is the connection's own, built into
// Connection (connection.cpp, enginesteps.cpp, enginevalues.cpp); the PostgreSQL engine on
// libpq stands behind this interface (postgres/).

#include "connection.h"
#include "translator.h"

#include <optional>

namespace hostdb {

// The statement form the steps' SQL is written in for the engine.
enum class Target { Sqlite, Postgres };

// Where the rows of a query come from, for a dataset that writes them back: one base table
// and the column that is its key (identity, else a one-column primary key), which is among
// the result columns. Empty table: the rows are read-only.
struct RowOrigin {
    QString schema;
    QString table;
    QStringList columns; // base column of each result column, empty for an expression
    QString key; // "ctid": the row's physical address (a table without identity or key)
    int keyField = -1; // result column of the key; -1 with key "ctid"
    QList<qint64> addresses; // with key "ctid": each row's address (see ctid functions)
};

// A row's physical address on PostgreSQL ("(block,offset)") as a number and back.
qint64 addressKey(const QString &tid);
QString addressText(qint64 key);

class Engine : public SchemaLookup {
public:
    ~Engine() override = default;
    virtual Target target() const = 0;
    // Runs the steps of one caller text as one unit: when a step fails, nothing of the text
    // remains (a savepoint inside an open transaction, else a transaction of its own). The
    // rows of the last step that returns rows go into `rows` when given.
    virtual DbResult run(const QString &callerSql, const Translation &translation,
        const Params &params, QueryResult *rows)
        = 0;
    // run() of a query whose rows a dataset may write back: also tells where they come from.
    virtual DbResult runForEdit(const QString &callerSql, const Translation &translation,
        const Params &params, QueryResult *rows, RowOrigin *origin)
        = 0;
    // A transaction command of the connection's own (BEGIN, COMMIT, ROLLBACK, SAVEPOINT x,
    // RELEASE x, ROLLBACK TO x), not translated.
    virtual DbResult command(const QString &engineSql) = 0;
    virtual bool inTransaction() const = 0;
    virtual bool databaseExists(const QString &name) = 0;
    // The identity made by the last insert of this connection (0 when none).
    virtual qint64 lastInsertId() = 0;
    // Stops the running statement; callable from another thread or a signal handler.
    virtual void interrupt() = 0;
    // How long a write waits for a row or table another workstation holds.
    virtual void setLockTimeout(int milliseconds) = 0;
    // Forgets what it keeps about the schema (another workstation may have changed it).
    virtual void invalidateSchema() = 0;
};

} // namespace hostdb
