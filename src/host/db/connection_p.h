#pragma once

#include <functional>
// Inner workings of Connection shared with Dataset: the SQLite handle, value conversion and
// the statement runner. Not part of the public interface.

#include "connection.h"
#include "engine.h"
#include "enginecache.h"
#include "engineguard.h"
#include "translator.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace hostdb {

namespace engine {

// Datetime storage text: "yyyy-MM-dd" when the time is midnight, else
// "yyyy-MM-dd HH:mm:ss". Dates then compare with date literals ('2024-05-01') the way the
// server engines compare a datetime with a date.
QString canonicalDateTime(const QDateTime &value);
QString canonicalDate(const QDate &value);
// Parses what canonicalDateTime writes (and ISO forms with 'T' or milliseconds).
QDateTime parseDateTime(const QString &text);

// Binds one value to parameter `index` (1-based).
int bindValue(sqlite3_stmt *stmt, int index, const QVariant &value);

// Memory for the texts of one run of a statement, bound without a copy of their own: it must
// outlive the statement's step and stay until its bindings are cleared.
class BindArena {
public:
    BindArena() = default;
    BindArena(const BindArena &) = delete;
    BindArena &operator=(const BindArena &) = delete;
    // `size` bytes that stay where they are until the arena goes.
    char *take(size_t size);
    // Gives back what the last take() did not use.
    void giveBack(size_t unused) { m_used -= unused; }

private:
    static constexpr size_t kInline = 2048;
    char m_inline[kInline];
    char *m_block = m_inline;
    size_t m_size = kInline;
    size_t m_used = 0;
    std::vector<std::unique_ptr<char[]>> m_blocks;
};
// bindValue with texts and datetimes written into `arena` (the same bytes bindValue binds).
int bindValue(sqlite3_stmt *stmt, int index, const QVariant &value, BindArena *arena);
// The storage text of a datetime (canonicalDateTime) as UTF-8 into `out` (19 bytes at
// least); its length, or -1 when only canonicalDateTime writes it.
int canonicalDateTimeBytes(const QDateTime &value, char *out);
// Reads column `col` of the current row as a value of `kind`.
QVariant readValue(sqlite3_stmt *stmt, int col, FieldKind kind);
// Kind of a result column from its declared type (origin column), Unknown for expressions.
FieldKind declaredKind(sqlite3_stmt *stmt, int col);
// Identifier quoted for SQLite: "name" with embedded quotes doubled.
QString quoteSqlite(const QString &name);
// hostdb_rule_error(what, value), which the column rule triggers call: fails with the
// message of the dialect's real engine.
void registerRuleFunctions(sqlite3 *db, Dialect dialect);
// First keyword of an SQLite statement text, upper-case (comments and blanks skipped).
QString firstKeywordOf(const QString &sql);

} // namespace engine

// Receives the rows of the statements a text runs. begin() is called for each statement that
// returns columns (so the last one wins), row() for every row.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void begin(sqlite3_stmt *stmt) = 0;
    virtual void row(sqlite3_stmt *stmt) = 0;
};

struct Connection::Private {
    Dialect dialect = Dialect::Server;
    bool embedded = true;
    QString folder;
    QString currentDb;
    QString connectionName;
    QSqlDatabase db;
    sqlite3 *handle = nullptr;
    qint64 lastInsertId = 0;
    DbResult lastError;
    QHash<QString, QString> attached; // lower-case database name -> schema alias
    QString changedTable; // first table the update hook saw
    bool schemaChanged = false;
    // Schema facts, translations and prepared statements kept between statements.
    engine::EngineCache cache;
    bool lookupRefused = false; // a lookup was not answered (a database not attachable now)
    int busyTimeout = 10000; // ms a writer waits for another workstation's write
    bool readOnly = false; // the folder or the file cannot be written
    engine::Guard guard; // what a caller's statement text may not reach
    // A server engine behind the engine interface (PostgreSQL); null on the embedded engine
    // and on ODBC.
    std::unique_ptr<Engine> server;

    // A caller's text on the server engine: translated with its schema, run by it.
    DbResult runOnServer(const QString &sql, const Params &params, QueryResult *rows);

    bool openHandle(const QString &database, QString *error);
    void closeHandle();
    QString fileOf(const QString &database) const;
    static QString readOnlyUri(const QString &file);
    // The SQLite schema a database name is reached by ("main" for the current one); attaches
    // the file when needed. Empty with *error set when the database does not exist.
    QString schemaOf(const QString &database, QString *error);
    bool inTransaction() const;

    // Runs a statement text. translate=false: the text is already SQLite (the Dataset's
    // write-back statements). The steps run in one savepoint.
    DbResult run(const QString &sql, const Params &params, RowSink *sink, bool translate = true);
    // The translation of a text with this connection's schema knowledge (kept for the next
    // run of the same text while the schema stays).
    Translation translateText(const QString &sql);
    // Drops what the cache holds when the schema changed under it (another connection).
    void checkSchema();
    // The steps of one text in one transaction (BEGIN IMMEDIATE when `immediate`, else a
    // savepoint that reads first and takes the write lock on its first write).
    DbResult runAllSteps(const QString &sql, const QList<EngineStep> &steps, const Params &params,
        RowSink *sink, int *nextPositional, bool statementText,
        const std::function<DbResult(const EngineStep &)> &before);
    // One statement of INSERT/UPDATE/DELETE/REPLACE inside an open transaction.
    bool isOneRowChange(const QList<EngineStep> &steps, bool statementText);
    DbResult runSteps(const QString &sql, const QList<EngineStep> &steps, const Params &params,
        RowSink *sink, bool immediate, bool statementText);
    // The failure of the engine's last call; a lock or a read-only file gets its own code
    // ("locked", "readonly") and message.
    DbResult engineFailure(const QString &callerSql, int code = -1) const;
    DbResult lockTimeout(const QString &callerSql) const;
    DbResult readOnlyRefusal(const QString &callerSql) const;
    DbResult runOdbc(const QString &sql, const Params &params, QueryResult *rows);

    // Runs every statement of an SQLite text with the parameters (positional ones consumed
    // from *nextPositional on).
    DbResult runSql(const QString &sql, const Params &params, int *nextPositional, RowSink *sink,
        const QString &callerSql);
    // runSql for the Sql steps of a text; statementText: a caller's statement text, which
    // the engine's guard watches.
    DbResult runCallerSql(const QString &sql, const Params &params, int *nextPositional,
        RowSink *sink, const QString &callerSql, bool statementText);
    DbResult execPlain(const QString &sql, const QString &callerSql = {});
    DbResult selectInto(const EngineStep &step, const Params &params, int *nextPositional,
        const QString &callerSql);
    DbResult addIdentity(const EngineStep &step, const QString &callerSql);
    DbResult useDatabase(const EngineStep &step, const QString &callerSql);
    // The triggers that keep the column rules of a table (types, text lengths, bit words,
    // money at 4 decimals), made anew from its columns; dropColumnRules removes them before a
    // column they name goes away.
    DbResult refreshColumnRules(
        const QString &database, const QString &table, const QString &callerSql);
    DbResult dropColumnRules(
        const QString &database, const QString &table, const QString &callerSql);
    // The SQLite schema of a table: "temp" for a #table, else schemaOf(database).
    QString schemaOfTable(const QString &database, const QString &table, QString *error);
    // Runs one step of a translation.
    DbResult runStep(
        const EngineStep &step, const Params &params, int *nextPositional, RowSink *sink,
        const QString &callerSql, bool statementText);

    std::optional<QList<ColumnInfo>> tableColumns(const QString &database, const QString &table);
    // Through the cache; readColumns asks the engine.
    std::optional<QList<ColumnInfo>> tableColumnsIn(const QString &schema, const QString &table);
    std::optional<QList<ColumnInfo>> readColumns(const QString &schema, const QString &table);
    // Runs one prepared statement: binds the parameters, steps it into the sink and notes
    // what it changed.
    DbResult runStatement(sqlite3_stmt *stmt, const QString &keyword, const Params &params,
        int *nextPositional, RowSink *sink, const QString &callerSql);
    // Steps a statement whose parameters are bound into the sink and notes what it changed.
    DbResult stepStatement(
        sqlite3_stmt *stmt, const QString &keyword, RowSink *sink, const QString &callerSql);
    // runSql of a text of one statement whose parameters are all "?", with `count` values
    // in their order (no list of copies; the prepared statement is kept as by runSql).
    DbResult runPositional(const QString &sql, const QVariant *const *values, int count,
        const QString &callerSql);
    // Splits "db.dbo.t", "[db].[dbo].[t]", "dbo.t", "t" into database and table.
    static void splitName(const QString &qualified, QString *database, QString *table);
};

} // namespace hostdb
