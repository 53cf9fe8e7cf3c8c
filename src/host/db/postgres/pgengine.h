#pragma once
// The PostgreSQL engine on libpq: a server for several workstations. The databases of a
// server folder become schemas of one PostgreSQL database ("use X" sets the search path,
// [X].[dbo].[T] is x.t), money is numeric(19,4), text columns carry the pinyin collation, and
// the SQL functions the translation emits live in the schema "hostdb" (pgcompat.cpp).
//
// Every caller text runs as one unit: inside an open transaction under a savepoint of its
// own (PostgreSQL aborts the whole transaction on an error, SQL Server undoes the statement
// only), else in a transaction of its own when it has more than one step. A write that waits
// for another workstation's row longer than the lock timeout fails with code "locked".

#include "../engine.h"

#include <QHash>

#include <memory>

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace hostdb::pg {

struct PgStatement;

class PgEngine : public Engine {
public:
    // Connects with a libpq connection string; makes the schema of `database` and the
    // compatibility objects when they are missing.
    static std::unique_ptr<PgEngine> open(const QString &conninfo, Dialect dialect,
        const QString &database, QString *error);
    ~PgEngine() override;

    Target target() const override { return Target::Postgres; }
    DbResult run(const QString &callerSql, const Translation &translation, const Params &params,
        QueryResult *rows) override;
    DbResult runForEdit(const QString &callerSql, const Translation &translation,
        const Params &params, QueryResult *rows, RowOrigin *origin) override;
    DbResult command(const QString &engineSql) override;
    bool inTransaction() const override;
    bool databaseExists(const QString &name) override;
    qint64 lastInsertId() override;
    void interrupt() override;
    void setLockTimeout(int milliseconds) override;
    void invalidateSchema() override;

    // SchemaLookup
    std::optional<QList<ColumnInfo>> columns(const QString &database, const QString &table) const override;
    QString currentDatabase() const override { return m_currentDb; }

    // Prepared statements kept now (tests).
    int preparedCount() const { return int(m_prepared.size()); }

private:
    PgEngine() = default;
    struct Values;
    DbResult runSteps(const QString &callerSql, const QList<EngineStep> &steps, const Params &params,
        int *nextPositional, QueryResult *rows);
    DbResult runStatement(const PgStatement &st, const Params &params, int *nextPositional,
        QueryResult *rows, const QString &callerSql, bool keep, RowOrigin *origin = nullptr);
    void findOrigin(pg_result *res, RowOrigin *origin);
    pg_result *pipelined(const PgStatement &st, const QByteArray &sql,
        const QList<const char *> &values, bool keep);
    DbResult selectInto(const EngineStep &step, const Params &params, int *nextPositional,
        const QString &callerSql);
    DbResult useDatabase(const QString &database, const QString &callerSql);
    DbResult plain(const QString &sql, const QString &callerSql = {});
    DbResult failure(pg_result *res, const QString &callerSql) const;
    bool ensureCompat(QString *error);
    void forgetPrepared();
    QString schemaName(const QString &database) const;

    pg_conn *m_conn = nullptr;
    pg_cancel *m_cancel = nullptr;
    Dialect m_dialect = Dialect::Server;
    QString m_currentDb;
    QHash<QString, QByteArray> m_prepared; // statement text -> prepared statement name
    int m_nextPrepared = 0;
    mutable QHash<QString, std::optional<QList<ColumnInfo>>> m_columns;
    struct TableFacts {
        QString schema;
        QString table;
        int key = 0; // attnum of the key column, 0 when none
        QHash<int, QString> columns; // attnum -> name
    };
    QHash<unsigned int, TableFacts> m_tables; // by table oid
    QStringList m_pending; // savepoint commands of a batch's records, sent with the next statement
    bool m_wrapNext = false; // the next statement runs under the text's savepoint, pipelined
    bool m_textOpen = false; // that savepoint is still open after a failure
    bool m_insertSinceId = false;
    qint64 m_lastId = 0;
};

} // namespace hostdb::pg
