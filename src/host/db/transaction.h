#pragma once
// BatchTransaction: one transaction around a command that writes many rows (a batch header
// and its records), with a savepoint per record so that a record the database refuses is
// undone alone while the others stay. Nothing of the batch is visible to other connections,
// and nothing of it survives a crash, until commit(); a BatchTransaction that goes out of
// scope without commit() (an exception, an early return) rolls everything back.
//
//     hostdb::BatchTransaction batch(conn);
//     ... write the header ...
//     for (each record) {
//         batch.beginRecord();
//         const bool kept = dataset->post();
//         batch.endRecord(kept);           // refused: only this record is undone
//     }
//     batch.commit();
//
// On the embedded engine: BEGIN ... COMMIT with SAVEPOINTs (the per-record statements are
// prepared once). Started while a transaction is already open (a caller's own), the batch
// becomes a savepoint inside it and commit() releases that savepoint. On ODBC: the driver's
// transaction (autocommit off); SQL Server records get SAVE TRANSACTION, Access has no
// savepoints and relies on a refused statement leaving nothing.

#include "connection.h"

#include <memory>

namespace hostdb {

class BatchTransaction {
public:
    explicit BatchTransaction(Connection *connection);
    ~BatchTransaction();   // rolls back when not committed
    BatchTransaction(const BatchTransaction &) = delete;
    BatchTransaction &operator=(const BatchTransaction &) = delete;

    // True while the transaction is open (begun and neither committed nor rolled back).
    bool isActive() const;
    // The error of the last step that failed (begin, commit).
    const DbResult &lastError() const;

    // A savepoint for one record; endRecord(true) keeps what the record wrote,
    // endRecord(false) undoes it. Without an open transaction both do nothing.
    bool beginRecord();
    void endRecord(bool keep);

    // Rows written on the connection so far, triggers included (the embedded engine);
    // -1 where the engine does not count them. A record that wrote nothing but one statement
    // needs no savepoint: the engine undoes a refused statement by itself.
    qint64 changes() const;

    // Makes the batch durable. False (everything rolled back, lastError set) on failure.
    bool commit();
    void rollback();

    // The open batch transaction of a connection, if any (commands nested in a batch).
    static BatchTransaction *current(Connection *connection);
    // A number no other batch of this process has: what is read once per batch is kept by it.
    quint64 serial() const;
    // True when no other connection can commit while this batch is open (the embedded
    // engine's write lock, taken at the start).
    bool excludesOthers() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace hostdb
