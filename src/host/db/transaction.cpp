// BatchTransaction: one transaction per batch, a savepoint per record.
#include "transaction.h"
#include "connection_p.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

namespace hostdb {

namespace {

// The open batch of each connection (commands run on the GUI thread only).
QHash<const Connection *, BatchTransaction *> &openBatches()
{
    // Built on first use and kept for the life of the process. Holds the innermost open batch of a
    // connection, as a plain pointer that owns nothing; finish() puts the outer batch back or
    // removes the entry.
    static QHash<const Connection *, BatchTransaction *> batches;
    return batches;
}

sqlite3 *handleOf(Connection *conn)
{
    // The driver hands over its native handle in a QVariant. The type name is checked before the
    // cast, because another driver's handle has another type; null makes the constructor report a
    // closed connection.
    const QVariant h = conn->database().driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

// Only counts up, so nested batches get distinct savepoint names: hostdb_batch1, then
// hostdb_batch2, even after the first has ended.
int s_nesting = 0; // names of nested batches
quint64 s_serial = 0;

} // namespace

struct BatchTransaction::Private {
    Connection *conn = nullptr;
    BatchTransaction *outer = nullptr;     // the batch this one nests in
    // At most one of handle and server is set. With both null the batch runs through the ODBC
    // driver.
    sqlite3 *handle = nullptr;             // embedded engine
    Engine *server = nullptr;              // a server engine (PostgreSQL)
    bool active = false;
    bool nested = false;                   // a savepoint inside the caller's transaction
    bool recordOpen = false;
    QByteArray batchName;                  // savepoint name when nested
    quint64 serial = ++s_serial;
    DbResult lastError;
    // The per-record statements, prepared once.
    sqlite3_stmt *saveRecord = nullptr;
    sqlite3_stmt *releaseRecord = nullptr;
    sqlite3_stmt *undoRecord = nullptr;

    bool runPlain(const QByteArray &sql)
    {
        // The engine allocates this text. It is copied into lastError before sqlite3_free releases
        // it; freeing null does nothing.
        char *msg = nullptr;
        if (sqlite3_exec(handle, sql.constData(), nullptr, nullptr, &msg) == SQLITE_OK)
            return true;
        lastError = DbResult::failure(QStringLiteral("engine"),
            QString::fromUtf8(msg ? msg : sqlite3_errmsg(handle)), QString::fromUtf8(sql));
        sqlite3_free(msg);
        return false;
    }
    bool step(sqlite3_stmt *stmt)
    {
        // A statement that could not be prepared counts as a failed step, so beginRecord() then
        // returns false.
        if (!stmt)
            return false;
        // The result is kept before the reset, which makes the statement ready for the next
        // record.
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE;
    }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        return stmt;
    }
    void finalize()
    {
        // Setting the pointers to null makes a second call harmless: commit() finalizes, and then
        // finish() or rollback() does it again.
        for (sqlite3_stmt **s : { &saveRecord, &releaseRecord, &undoRecord }) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
    }
    bool odbcServer() const { return !handle && conn->dialect() == Dialect::Server; }
    void finish()
    {
        // Last step of commit() and rollback(). The connection goes back to the outer batch,
        // otherwise current() would return a batch that has ended.
        active = false;
        recordOpen = false;
        finalize();
        auto &open = openBatches();
        if (outer)
            open.insert(conn, outer);
        else
            open.remove(conn);
    }
};

BatchTransaction::BatchTransaction(Connection *connection)
    : d(std::make_unique<Private>())
{
    // A null connection leaves the batch inactive, and the other methods then return at their
    // check of active.
    d->conn = connection;
    if (!connection)
        return;
    // Must be read before this batch enters itself in the map below.
    d->outer = openBatches().value(connection, nullptr);
    if (connection->d->server) {
        d->server = connection->d->server.get();
        // The open transaction may be an outer batch's or one the caller began; in both cases this
        // batch becomes a savepoint in it.
        if (d->server->inTransaction()) {
            d->nested = true;
            d->batchName = "hostdb_batch" + QByteArray::number(++s_nesting);
            d->lastError = d->server->command(QStringLiteral("SAVEPOINT ") + QString::fromLatin1(d->batchName));
        } else {
            d->lastError = d->server->command(QStringLiteral("BEGIN"));
        }
        if (!d->lastError.ok)
            return;
    } else if (connection->isEmbedded()) {
        d->handle = handleOf(connection);
        if (!d->handle) {
            d->lastError = DbResult::failure(
                QStringLiteral("state"), QStringLiteral("the connection is closed"));
            return;
        }
        // Autocommit is off exactly while a transaction is open on the connection.
        if (!sqlite3_get_autocommit(d->handle)) {
            d->nested = true;
            d->batchName = "hostdb_batch" + QByteArray::number(++s_nesting);
            if (!d->runPlain("SAVEPOINT " + d->batchName))
                return;
        } else if (!d->runPlain("BEGIN IMMEDIATE")) {
            // immediate: the write lock is taken now (waiting for other writers), so
            // that reading before the first write cannot make the batch fail half-way
            return;
        }
        // The name is the same for each record and in nested batches. SQLite resolves it to the
        // most recent savepoint, so an inner record hides the outer one.
        d->saveRecord = d->prepare("SAVEPOINT hostdb_record");
        d->releaseRecord = d->prepare("RELEASE hostdb_record");
        d->undoRecord = d->prepare("ROLLBACK TO hostdb_record");
    } else {
        QSqlDatabase &db = connection->database();
        if (d->outer) {
            d->nested = true; // the driver has one transaction: the outer batch's
        } else if (!db.transaction()) {
            d->lastError = DbResult::failure(
                QStringLiteral("engine"), db.lastError().text(), QStringLiteral("BEGIN"));
            return;
        }
    }
    // Reached only when the start succeeded. After a failed start the batch stays inactive and
    // unregistered, the destructor does nothing and lastError() has the reason.
    d->active = true;
    openBatches().insert(connection, this);
}

BatchTransaction::~BatchTransaction()
{
    if (d->active)
        rollback();
}

bool BatchTransaction::isActive() const
{
    return d->active;
}

const DbResult &BatchTransaction::lastError() const
{
    return d->lastError;
}

BatchTransaction *BatchTransaction::current(Connection *connection)
{
    return openBatches().value(connection, nullptr);
}

quint64 BatchTransaction::serial() const
{
    return d->serial;
}

bool BatchTransaction::excludesOthers() const
{
    if (!d->active || !d->handle)
        return false;
    // If each batch up the chain is nested, the outermost sits in the caller's own transaction,
    // whose kind of lock is not known here, so the answer is false.
    for (const BatchTransaction *b = this; b; b = b->d->outer)
        if (!b->d->nested)
            return true; // the outermost one began with BEGIN IMMEDIATE
    return false;
}

bool BatchTransaction::beginRecord()
{
    if (!d->active)
        return false;
    // A record left open is kept and closed first, so that record savepoints do not pile up inside
    // each other.
    if (d->recordOpen)
        endRecord(true);
    if (d->handle) {
        d->recordOpen = d->step(d->saveRecord);
    } else if (d->server) {
        d->recordOpen = d->server->command(QStringLiteral("SAVEPOINT hostdb_record")).ok;
    } else if (d->odbcServer()) {
        d->recordOpen = d->conn->exec(QStringLiteral("SAVE TRANSACTION hostdb_record")).ok;
    } else {
        d->recordOpen = true; // Access: a refused statement leaves nothing
    }
    return d->recordOpen;
}

void BatchTransaction::endRecord(bool keep)
{
    if (!d->active || !d->recordOpen)
        return;
    d->recordOpen = false;
    if (d->handle) {
        // Rolling back to a savepoint undoes its writes but leaves it on the stack, so the release
        // must follow in both cases.
        if (!keep)
            d->step(d->undoRecord);
        d->step(d->releaseRecord);
    } else if (d->server) {
        if (!keep)
            d->server->command(QStringLiteral("ROLLBACK TO SAVEPOINT hostdb_record"));
        d->server->command(QStringLiteral("RELEASE SAVEPOINT hostdb_record"));
    } else if (d->odbcServer() && !keep) {
        // SQL Server has no statement to release a savepoint, so a kept record needs no command
        // here.
        d->conn->exec(QStringLiteral("ROLLBACK TRANSACTION hostdb_record"));
    }
}

qint64 BatchTransaction::changes() const
{
    // The count runs from the opening of the connection; what one step wrote is the difference of
    // two readings.
    return d->active && d->handle ? qint64(sqlite3_total_changes64(d->handle)) : -1;
}

bool BatchTransaction::commit()
{
    if (!d->active)
        return false;
    if (d->recordOpen)
        endRecord(true);
    bool ok = true;
    if (d->handle) {
        d->finalize();
        ok = d->runPlain(d->nested ? "RELEASE " + d->batchName : QByteArray("COMMIT"));
    } else if (d->server) {
        d->lastError = d->server->command(d->nested
                ? QStringLiteral("RELEASE SAVEPOINT ") + QString::fromLatin1(d->batchName)
                : QStringLiteral("COMMIT"));
        ok = d->lastError.ok;
    } else if (!d->nested) {
        // A nested batch sends nothing here and returns true; its rows become durable with the
        // outer batch's commit.
        QSqlDatabase &db = d->conn->database();
        ok = db.commit();
        if (!ok)
            d->lastError = DbResult::failure(
                QStringLiteral("engine"), db.lastError().text(), QStringLiteral("COMMIT"));
    }
    if (!ok) {
        // The commands of rollback() may overwrite lastError, so the error of the commit is saved
        // and put back.
        const DbResult error = d->lastError;
        rollback();
        d->lastError = error;
        return false;
    }
    d->finish();
    return true;
}

void BatchTransaction::rollback()
{
    if (!d->active)
        return;
    d->finalize();
    if (d->handle) {
        if (d->nested) {
            d->runPlain("ROLLBACK TO " + d->batchName);
            d->runPlain("RELEASE " + d->batchName);
        } else if (!sqlite3_get_autocommit(d->handle)) {
            // After some errors SQLite has already rolled back by itself. Autocommit is then on
            // again and a ROLLBACK would fail, hence the check.
            d->runPlain("ROLLBACK");
        }
    } else if (d->server) {
        if (d->nested) {
            d->server->command(QStringLiteral("ROLLBACK TO SAVEPOINT ") + QString::fromLatin1(d->batchName));
            d->server->command(QStringLiteral("RELEASE SAVEPOINT ") + QString::fromLatin1(d->batchName));
        } else if (d->server->inTransaction()) {
            d->server->command(QStringLiteral("ROLLBACK"));
        }
    } else if (!d->nested) {
        d->conn->database().rollback();
    }
    d->finish();
}

} // namespace hostdb
