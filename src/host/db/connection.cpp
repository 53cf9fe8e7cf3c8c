// The host connection: opening the server folder or an ODBC source, running statement
// texts through the translation and the engine, schema questions.
#include "collation.h"
#include "connection_p.h"
#include "postgres/pgengine.h"
#include "postgres/pgtarget.h"
#include "engineparams.h"
#include "translator_guard.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include <optional>

#include <sqlite3.h>

#include <atomic>
#include <ctime>
#include <functional>

namespace hostdb {

namespace {

// The number goes into the name of a Qt database connection, and Qt keeps those names in one
// registry for the whole process. It is atomic so that connections made at the same moment on
// different threads still get different numbers.
std::atomic<int> s_connectionCounter { 0 };

// What the translator may ask, answered from the open handle.
class EngineSchema : public SchemaLookup {
public:
    // The pointer is borrowed. translateText makes this object on its own stack for one
    // translation, so it does not outlive the connection data it asks.
    explicit EngineSchema(Connection::Private *d)
        : m_d(d)
    {
    }
    // Const for the translator, yet the call can do work on the connection: for a three-part name
    // tableColumns may attach another database file, and what it reads goes into the cache.
    std::optional<QList<ColumnInfo>> columns(
        const QString &database, const QString &table) const override
    {
        return m_d->tableColumns(database, table);
    }
    QString currentDatabase() const override { return m_d->currentDb; }

private:
    Connection::Private *m_d;
};

// SQLite calls this from inside sqlite3_step for an inserted, updated or deleted row, so it must
// not run statements on the same handle. It keeps the first table name and ignores later ones;
// exec() and query() clear the name before a text runs and hand it to changed() afterwards.
void updateHook(void *arg, int, const char *, const char *table, sqlite3_int64)
{
    auto *d = static_cast<Connection::Private *>(arg);
    if (d->changedTable.isEmpty())
        d->changedTable = QString::fromUtf8(table);
}

// Named values by lower-case name without ':' or '@'; the first of two spellings wins, as
// the keys are read in order.
QHash<QString, QVariant> foldedNames(const QVariantMap &named)
{
    QHash<QString, QVariant> out;
    out.reserve(named.size());
    for (auto it = named.constBegin(); it != named.constEnd(); ++it) {
        QString k = it.key();
        if (k.startsWith(QLatin1Char(':')) || k.startsWith(QLatin1Char('@')))
            k.remove(0, 1);
        k = k.toLower();
        // QVariantMap iterates in key order, and ':' sorts before '@'. With ":ID" = 2 and "@Id" =
        // 1, ":ID" is read first, "id" becomes 2, and the later "@Id" is passed over.
        if (!out.contains(k))
            out.insert(k, it.value());
    }
    return out;
}

QString firstKeyword(const QString &sql)
{
    return engine::firstKeywordOf(sql);
}

} // namespace

QString engine::firstKeywordOf(const QString &sql)
{
    int i = 0;
    const int n = int(sql.size());
    while (i < n) {
        if (sql[i].isSpace()) {
            ++i;
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            const int end = int(sql.indexOf(QLatin1String("*/"), i + 2));
            // A block comment that is not closed swallows the rest of the text, so the keyword
            // comes out empty. Otherwise the scan goes on behind the two closing characters.
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    int j = i;
    while (j < n && (sql[j].isLetter() || sql[j] == QLatin1Char('_')))
        ++j;
    return sql.mid(i, j - i).toUpper();
}

namespace {

bool isTransactionControl(const QString &keyword)
{
    // One of these words at the head of a step makes run() leave out its own savepoint or
    // transaction. VACUUM is among them because SQLite refuses it inside a transaction, and the
    // words that begin or end a transaction would collide with one opened around them.
    static const QSet<QString> words = {
        QStringLiteral("BEGIN"),
        QStringLiteral("COMMIT"),
        QStringLiteral("END"),
        QStringLiteral("ROLLBACK"),
        QStringLiteral("SAVEPOINT"),
        QStringLiteral("RELEASE"),
        QStringLiteral("VACUUM"),
        QStringLiteral("ATTACH"),
        QStringLiteral("DETACH"),
    };
    return words.contains(keyword);
}

// Transaction statements that leave the schema as it is: what the cache keeps still holds
// after them (a rollback, an attach or a vacuum may not).
bool keepsSchema(const QString &keyword)
{
    // ROLLBACK is left out on purpose: it can undo a CREATE or ALTER whose result the cache has
    // already read. Callers invalidate the cache for a keyword that is not accepted here.
    return keyword == QLatin1String("BEGIN") || keyword == QLatin1String("COMMIT")
        || keyword == QLatin1String("END") || keyword == QLatin1String("SAVEPOINT")
        || keyword == QLatin1String("RELEASE");
}

// "begin", "begin transaction", "begin deferred [transaction]" (with or without ';').
bool isDeferredBegin(const QString &statement)
{
    // Most texts are no begin at all: told by their first letter, without a copy.
    for (const QChar ch : statement) {
        if (ch.isSpace())
            continue;
        if (ch != QLatin1Char('b') && ch != QLatin1Char('B'))
            return false;
        break;
    }
    // Runs of blanks are folded and trailing semicolons dropped, so "begin   transaction ;"
    // becomes "BEGIN TRANSACTION" and matches. "BEGIN IMMEDIATE" matches none of the four forms
    // and goes to the engine as written.
    QString t = statement.simplified().toUpper();
    while (t.endsWith(QLatin1Char(';')))
        t = t.chopped(1).trimmed();
    return t == QLatin1String("BEGIN") || t == QLatin1String("BEGIN TRANSACTION")
        || t == QLatin1String("BEGIN DEFERRED") || t == QLatin1String("BEGIN DEFERRED TRANSACTION");
}

// Collects the rows of a run into a QueryResult it does not own. The kind of a column comes from
// its declaration where there is one; for an expression it is settled by the first value that is
// not null. begin() has to come before row(), because row() sizes itself by the kinds set there.
class QuerySink : public RowSink {
public:
    explicit QuerySink(QueryResult *out)
        : m_out(out)
    {
    }
    void begin(sqlite3_stmt *stmt) override
    {
        // A text can hold several statements with columns, and run() may start a text over with
        // the write lock. Clearing here means the last result set replaces the earlier ones and a
        // second attempt does not add its rows to those of the first.
        m_out->columns.clear();
        m_out->kinds.clear();
        m_out->rows.clear();
        m_declared.clear();
        const int n = sqlite3_column_count(stmt);
        for (int c = 0; c < n; ++c) {
            m_out->columns << QString::fromUtf8(sqlite3_column_name(stmt, c));
            const FieldKind k = engine::declaredKind(stmt, c);
            // Kept apart from kinds, because row() later fills in the kind of an undeclared
            // column. Without this flag such a column would look declared from its second row on.
            m_declared << (k != FieldKind::Unknown);
            m_out->kinds << k;
        }
    }
    void row(sqlite3_stmt *stmt) override
    {
        const int n = int(m_out->kinds.size());
        QVariantList values;
        values.reserve(n);
        for (int c = 0; c < n; ++c) {
            // A null leaves the kind Unknown, so the next row may still decide it: an undeclared
            // column with the values null, 3, 'a' is reported as Integer, and the later text does
            // not change that.
            if (!m_declared[c] && m_out->kinds[c] == FieldKind::Unknown) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    m_out->kinds[c] = FieldKind::Integer;
                    break;
                case SQLITE_FLOAT:
                    m_out->kinds[c] = FieldKind::Float;
                    break;
                case SQLITE_TEXT:
                    m_out->kinds[c] = FieldKind::Text;
                    break;
                case SQLITE_BLOB:
                    m_out->kinds[c] = FieldKind::Blob;
                    break;
                default:
                    break;
                }
            }
            // An undeclared column is read as Unknown even once its kind is settled, so a value is
            // not forced into the kind that an earlier row happened to have.
            values << engine::readValue(
                stmt, c, m_declared[c] ? m_out->kinds[c] : FieldKind::Unknown);
        }
        m_out->rows << values;
    }

private:
    QueryResult *m_out;
    QList<bool> m_declared;
};

} // namespace

// ---------------------------------------------------------------------------------------
// Opening

namespace {

// Every datetime the engine hands out is a local QDateTime, and while TZ is unset the C
// library looks at its zone file again for every local-time conversion (a file check per
// datetime value read). Naming the file the library reads anyway makes it read it once.
void settleLocalTimeZone()
{
#if defined(Q_OS_UNIX)
    // A function-local static runs its initializer once, however many connections are made and on
    // whichever threads. A TZ that is already set is respected. The variable belongs to the whole
    // process, not to this connection.
    static const bool settled = [] {
        if (!qEnvironmentVariableIsSet("TZ")
            && QFileInfo::exists(QStringLiteral("/etc/localtime"))) {
            qputenv("TZ", ":/etc/localtime");
            tzset();
        }
        return true;
    }();
    (void)settled;
#endif
}

} // namespace

Connection::Connection()
    : d(std::make_unique<Private>())
{
    registerMetaTypes();
    settleLocalTimeZone();
    // fetch_add returns the value before the addition, so the first connection is hostdb_1. The
    // name has to be unique, since addDatabase with a name in use replaces the connection
    // registered under it.
    d->connectionName = QStringLiteral("hostdb_%1").arg(s_connectionCounter.fetch_add(1) + 1);
}

Connection::~Connection()
{
    d->closeHandle();
    // The member is a reference to the registered connection. It has to be dropped before
    // removeDatabase, which otherwise warns that the connection is still in use and leaves this
    // copy unusable.
    d->db = QSqlDatabase();
    QSqlDatabase::removeDatabase(d->connectionName);
}

QString Connection::Private::fileOf(const QString &database) const
{
    // The name becomes part of a path without a check here. openServer and schemaOf test it with
    // isIdentifier before they open the file.
    return QDir(folder).filePath(database + QStringLiteral(".db"));
}

QString Connection::Private::readOnlyUri(const QString &file)
{
    // An immutable file: the engine neither locks it nor looks for a write-ahead log it could
    // not make in a folder it cannot write.
    return QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1");
}

bool Connection::Private::openHandle(const QString &database, QString *error)
{
    const QString file = fileOf(database);
    // A folder or a database file this process cannot write is opened for reading only.
    readOnly = (QFileInfo::exists(file) && !QFileInfo(file).isWritable())
        || !QFileInfo(folder).isWritable();
    if (readOnly) {
        // With SQLITE_OPEN_READONLY a missing file is an error and is not created, so a read-only
        // folder must already hold the database. The URI option is also what lets schemaOf attach
        // further files by the same kind of URI on this handle.
        db.setDatabaseName(readOnlyUri(file));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    } else {
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout));
    }
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    // The driver gives its native handle as a QVariant, and the type name is compared before the
    // cast because another driver would hold a different pointer there. The handle still belongs
    // to the QSqlDatabase: it is closed through db.close(), not with sqlite3_close.
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) {
        if (error)
            *error = QStringLiteral("the SQLite driver gave no handle");
        db.close();
        return false;
    }
    handle = *static_cast<sqlite3 *const *>(h.constData());
    // Set on the handle as well, since the read-only branch above passes no timeout in its connect
    // options. setBusyTimeout changes the same setting later while the handle is open.
    sqlite3_busy_timeout(handle, busyTimeout);
    // The hook keeps a plain pointer to this object, so closeHandle takes it off again before the
    // handle goes.
    sqlite3_update_hook(handle, &updateHook, this);
    // Both settings concern writing: WAL lets readers go on while one connection writes, and FULL
    // syncs the log at each commit. A handle opened for reading skips them, as switching the
    // journal mode would have to write to the file.
    for (const char *pragma : { "PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL" }) {
        if (readOnly)
            break;
        char *msg = nullptr;
        if (sqlite3_exec(handle, pragma, nullptr, nullptr, &msg) != SQLITE_OK) {
            if (error)
                *error = QString::fromUtf8(msg ? msg : "pragma failed");
            sqlite3_free(msg);
            closeHandle();
            return false;
        }
    }
    // The functions are registered before any text runs on the handle. The guard goes in after
    // adoptFile, so the declarations that adoptFile makes anew run before the guard is installed.
    registerSqlFunctions(handle);
    engine::registerRuleFunctions(handle, dialect);
    collation::adoptFile(handle, "main");
    engine::installGuard(handle, &guard);
    // A new handle has no attached databases, so the list left by an earlier handle is cleared.
    // Kept, it would make schemaOf return names that this handle cannot resolve.
    currentDb = database;
    attached.clear();
    cache.attachHandle(handle);
    return true;
}

void Connection::Private::closeHandle()
{
    // Kept statements first: the engine does not close a handle with statements open.
    cache.attachHandle(nullptr);
    if (handle)
        sqlite3_update_hook(handle, nullptr, nullptr);
    // Forgotten before the driver closes it, so that inTransaction, interrupt and run find null
    // and not a closed handle. Both the handle and db are tested, so the function can also be
    // called when nothing was opened.
    handle = nullptr;
    if (db.isOpen())
        db.close();
}

std::unique_ptr<Connection> Connection::openServer(
    const QString &folder, Dialect dialect, const QString &database, QString *error)
{
    // The name becomes a file name in the folder and a schema name in ATTACH. isIdentifier refuses
    // dots, slashes and blanks, so "a/b" or "x.db" stops here, before the folder is made.
    if (!isIdentifier(database)) {
        if (error)
            *error = QStringLiteral("invalid database name: %1").arg(database);
        return nullptr;
    }
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create the server folder %1").arg(folder);
        return nullptr;
    }
    std::unique_ptr<Connection> c(new Connection);
    c->d->dialect = dialect;
    c->d->embedded = true;
    // Stored as an absolute path, so that databases attached later are still looked up in the same
    // folder if the process changes its working directory.
    c->d->folder = QDir(folder).absolutePath();
    c->d->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), c->d->connectionName);
    // On failure the unique_ptr destroys the half-made connection, and its destructor also takes
    // the name back out of Qt's registry.
    if (!c->d->openHandle(database, error))
        return nullptr;
    return c;
}

std::unique_ptr<Connection> Connection::openPostgres(
    const QString &conninfo, Dialect dialect, const QString &database, QString *error)
{
    if (!isIdentifier(database)) {
        if (error)
            *error = QStringLiteral("invalid database name: %1").arg(database);
        return nullptr;
    }
    auto engine = pg::PgEngine::open(conninfo, dialect, database, error);
    if (!engine)
        return nullptr;
    std::unique_ptr<Connection> c(new Connection);
    c->d->dialect = dialect;
    c->d->embedded = false;
    // Taken from the engine and not from the argument, so currentDb holds the name the engine
    // itself reports. runOnServer reads it again after each text.
    c->d->currentDb = engine->currentDatabase();
    c->d->server = std::move(engine);
    return c;
}

std::unique_ptr<Connection> Connection::openOdbc(
    const QString &connectionString, Dialect dialect, QString *error)
{
    std::unique_ptr<Connection> c(new Connection);
    c->d->dialect = dialect;
    c->d->embedded = false;
    c->d->db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), c->d->connectionName);
    // addDatabase returns an invalid object when the Qt plugin is missing. This is told apart from
    // a failed open(), whose message comes from the driver.
    if (!c->d->db.isValid()) {
        if (error)
            *error = QStringLiteral("the ODBC driver is not available");
        return nullptr;
    }
    c->d->db.setDatabaseName(connectionString);
    if (!c->d->db.open()) {
        if (error)
            *error = c->d->db.lastError().text();
        return nullptr;
    }
    if (dialect == Dialect::Server) {
        QSqlQuery q(c->d->db);
        // Without it the server sends a row count for each statement of a batch, and such a count
        // can stand ahead of the result set a caller wants to read. A failure of either query here
        // does not fail the opening; currentDb then stays empty.
        q.exec(QStringLiteral("SET NOCOUNT ON"));
        QSqlQuery name(c->d->db);
        if (name.exec(QStringLiteral("SELECT DB_NAME()")) && name.next())
            c->d->currentDb = name.value(0).toString();
    }
    return c;
}

Dialect Connection::dialect() const
{
    return d->dialect;
}
bool Connection::isEmbedded() const
{
    return d->embedded;
}
bool Connection::isPostgres() const
{
    return d->server && d->server->target() == Target::Postgres;
}
QString Connection::conType() const
{
    return d->dialect == Dialect::Desktop ? QStringLiteral("ACCESS") : QStringLiteral("MSSQL");
}
QString Connection::serverFolder() const
{
    return d->embedded ? d->folder : QString();
}
QString Connection::currentDatabase() const
{
    return d->currentDb;
}
QSqlDatabase &Connection::database()
{
    return d->db;
}
void Connection::setBusyTimeout(int milliseconds)
{
    // A negative value becomes 0, which means no waiting at all: a busy database is reported at
    // once. The value is kept even with no handle open, and openHandle applies it later.
    d->busyTimeout = qMax(0, milliseconds);
    if (d->server)
        d->server->setLockTimeout(d->busyTimeout);
    if (d->handle)
        sqlite3_busy_timeout(d->handle, d->busyTimeout);
}
int Connection::busyTimeout() const
{
    return d->busyTimeout;
}
bool Connection::isReadOnly() const
{
    return d->embedded && d->readOnly;
}
qint64 Connection::lastInsertId() const
{
    if (d->server)
        return d->server->lastInsertId();
    return d->lastInsertId;
}
void Connection::interrupt()
{
    if (d->server) {
        d->server->interrupt();
        return;
    }
    // The running statement ends with SQLITE_INTERRUPT. engineFailure counts that as neither busy
    // nor read-only, so the caller gets an "engine" failure and the text is undone like any other
    // that failed.
    if (sqlite3 *h = d->handle)
        sqlite3_interrupt(h);
}

const DbResult &Connection::lastError() const
{
    return d->lastError;
}

// ---------------------------------------------------------------------------------------
// Databases of the folder

bool Connection::Private::inTransaction() const
{
    if (server)
        return server->inTransaction();
    // SQLite leaves autocommit mode for a BEGIN and also for an outermost SAVEPOINT, so the
    // savepoint runSteps opens counts as a transaction here too.
    return handle && !sqlite3_get_autocommit(handle);
}

QString Connection::Private::schemaOf(const QString &database, QString *error)
{
    // Gives the schema name under which a database of the folder can be reached, attaching its
    // file on first use. An empty name and the current database are both "main". An empty result
    // means failure, which is what callers test for.
    if (database.isEmpty() || database.compare(currentDb, Qt::CaseInsensitive) == 0)
        return QStringLiteral("main");
    const QString key = database.toLower();
    if (attached.contains(key))
        return attached.value(key);
    // The file has to exist beforehand, because ATTACH on a writable handle would create an empty
    // database under a mistyped name.
    if (!isIdentifier(database) || !QFileInfo::exists(fileOf(database))) {
        if (error)
            *error = QStringLiteral("Database '%1' does not exist. Make sure that the name is "
                                    "entered correctly.")
                         .arg(database);
        return {};
    }
    // Attach under the database's own name, so that translated three-part names resolve.
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql
        = (QStringLiteral("ATTACH DATABASE ? AS ") + engine::quoteSqlite(database)).toUtf8();
    int rc = sqlite3_prepare_v2(handle, sql.constData(), -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        // The file is bound as a value, so quotes or other special characters in the folder path
        // need no escaping in the statement. Only the schema name is written into the text,
        // quoted.
        engine::bindValue(stmt, 1, readOnly ? readOnlyUri(fileOf(database)) : fileOf(database));
        rc = sqlite3_step(stmt);
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(handle));
        return {};
    }
    const QString q = engine::quoteSqlite(database);
    // Journal mode and sync level belong to each database file, so the settings of "main" do not
    // reach an attached one. Their results are ignored here, unlike in openHandle: the attached
    // file stays usable with the settings it has.
    for (const QString &p : { QStringLiteral("PRAGMA %1.journal_mode=WAL"),
             QStringLiteral("PRAGMA %1.synchronous=FULL") })
        sqlite3_exec(handle, p.arg(q).toUtf8().constData(), nullptr, nullptr, nullptr);
    collation::adoptFile(handle, database.toUtf8().constData());
    // Stored by lower-case key with the first spelling as its value. Asking for "Sales" and later
    // for "SALES" therefore gives "Sales" both times and attaches the file once.
    attached.insert(key, database);
    cache.invalidate(); // the names now reach another file
    return database;
}

bool Connection::databaseExists(const QString &name)
{
    if (name.isEmpty())
        return false;
    if (d->server)
        return d->server->databaseExists(name);
    if (!d->embedded) {
        // This branch goes through query(), so a plain question about a name also replaces what
        // lastError() returns.
        const QueryResult r = query(
            QStringLiteral("SELECT 1 FROM master.dbo.sysdatabases WHERE name = ?"), { name });
        return r.ok() && !r.rows.isEmpty();
    }
    if (name.compare(d->currentDb, Qt::CaseInsensitive) == 0
        || d->attached.contains(name.toLower()))
        return true;
    return isIdentifier(name) && QFileInfo::exists(d->fileOf(name));
}

void Connection::Private::splitName(const QString &qualified, QString *database, QString *table)
{
    // Splits at dots that stand outside brackets and double quotes, and drops those quoting
    // characters. "[a.b].dbo.[T 1]" gives the parts "a.b", "dbo" and "T 1".
    QStringList parts;
    QString cur;
    bool inBracket = false;
    bool inQuote = false;
    for (const QChar ch : qualified.trimmed()) {
        if (inBracket) {
            if (ch == QLatin1Char(']'))
                inBracket = false;
            else
                cur += ch;
        } else if (inQuote) {
            if (ch == QLatin1Char('"'))
                inQuote = false;
            else
                cur += ch;
        } else if (ch == QLatin1Char('[')) {
            inBracket = true;
        } else if (ch == QLatin1Char('"')) {
            inQuote = true;
        } else if (ch == QLatin1Char('.')) {
            parts << cur;
            cur.clear();
        } else {
            cur += ch;
        }
    }
    // The last part is the table and the third from the end the database; the owner between them
    // is ignored. "db..T" gives db and T, "srv.db.dbo.T" also db and T, while "dbo.T" leaves the
    // database empty, which stands for the current one.
    parts << cur;
    *table = parts.last().trimmed();
    *database = parts.size() >= 3 ? parts[parts.size() - 3].trimmed() : QString();
}

std::optional<QList<ColumnInfo>> Connection::Private::tableColumns(
    const QString &database, const QString &table)
{
    if (!handle || table.isEmpty())
        return std::nullopt;
    QString schema;
    if (!database.isEmpty()) {
        // Answering would need an ATTACH, which is not tried while a transaction is open. The
        // lookup is marked as refused so that translateText does not keep a translation made
        // without these columns.
        if (inTransaction() && database.compare(currentDb, Qt::CaseInsensitive) != 0
            && !attached.contains(database.toLower())) {
            lookupRefused = true; // answered once the transaction is over
            return std::nullopt;
        }
        schema = schemaOf(database, nullptr);
        if (schema.isEmpty()) {
            lookupRefused = true; // the database may be made later
            return std::nullopt;
        }
    } else {
        // The current database only (and the connection's temporary tables), never a table
        // of an attached database of the same name.
        auto cols = tableColumnsIn(QStringLiteral("main"), table);
        // A permanent table wins over a temporary one of the same name; "temp" is asked when
        // "main" has no such table.
        return cols ? cols : tableColumnsIn(QStringLiteral("temp"), table);
    }
    return tableColumnsIn(schema, table);
}

std::optional<QList<ColumnInfo>> Connection::Private::tableColumnsIn(
    const QString &schema, const QString &table)
{
    if (const auto *known = cache.columns(schema, table))
        return *known;
    std::optional<QList<ColumnInfo>> cols = readColumns(schema, table);
    // A table that was not found is stored as well, so asking for it again costs no new read. That
    // answer holds until the cache is invalidated, which is why schema statements and newly
    // attached databases do so.
    cache.setColumns(schema, table, cols);
    return cols;
}

std::optional<QList<ColumnInfo>> Connection::Private::readColumns(
    const QString &schema, const QString &table)
{
    sqlite3_stmt *stmt = nullptr;
    // The table-valued form of table_info takes both names as bound values, so neither needs
    // quoting. Ordering by cid gives the columns in the order of their declaration.
    const char *sql = "SELECT name, type, pk FROM pragma_table_info(?1, ?2) ORDER BY cid";
    if (sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return std::nullopt;
    engine::bindValue(stmt, 1, table);
    engine::bindValue(stmt, 2, schema);
    QList<ColumnInfo> cols;
    QList<bool> pk;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ColumnInfo c;
        c.name = engine::readValue(stmt, 0, FieldKind::Text).toString();
        c.declaredType = engine::readValue(stmt, 1, FieldKind::Text).toString();
        c.kind = kindOfDeclaredType(c.declaredType);
        // The pk value is 0 for a column outside the primary key and otherwise its position in the
        // key, counted from 1. The second column of a compound key has 2, hence the test for
        // greater than 0.
        pk << (sqlite3_column_int(stmt, 2) > 0);
        cols << c;
    }
    sqlite3_finalize(stmt);
    if (cols.isEmpty())
        return std::nullopt;
    const QByteArray schemaUtf8 = schema.toUtf8();
    const QByteArray tableUtf8 = table.toUtf8();
    for (int i = 0; i < cols.size(); ++i) {
        // SQLite allows AUTOINCREMENT on a primary key column alone, so the metadata call is
        // spared for the others.
        if (!pk[i])
            continue;
        int autoinc = 0;
        if (sqlite3_table_column_metadata(handle, schemaUtf8.constData(), tableUtf8.constData(),
                cols[i].name.toUtf8().constData(), nullptr, nullptr, nullptr, nullptr, &autoinc)
                == SQLITE_OK
            && autoinc)
            cols[i].identity = true;
    }
    return cols;
}

bool Connection::tableExists(const QString &table)
{
    return columns(table).has_value();
}

bool Connection::columnExists(const QString &table, const QString &column)
{
    const auto cols = columns(table);
    if (!cols)
        return false;
    for (const ColumnInfo &c : *cols)
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::optional<QList<ColumnInfo>> Connection::columns(const QString &table)
{
    QString database;
    QString name;
    Private::splitName(table, &database, &name);
    if (d->server)
        return d->server->columns(database, name);
    if (d->embedded) {
        if (!d->handle)
            return std::nullopt;
        // Another workstation may have changed the schema since the columns were cached.
        // translateText makes the same call ahead of its lookups; here there is no translation, so
        // it has to be made directly.
        d->checkSchema();
        return d->tableColumns(database, name);
    }
    // The ODBC driver gets the name exactly as the caller wrote it, not the parts split above. An
    // empty record means that the driver found no such table.
    const QSqlRecord rec = d->db.record(table);
    if (rec.isEmpty())
        return std::nullopt;
    QList<ColumnInfo> cols;
    for (int i = 0; i < rec.count(); ++i) {
        ColumnInfo c;
        c.name = rec.fieldName(i);
        c.identity = rec.field(i).isAutoValue();
        const int t = rec.field(i).metaType().id();
        c.kind = t == QMetaType::QString                         ? FieldKind::Text
            : t == QMetaType::Double                             ? FieldKind::Float
            : t == QMetaType::QDateTime || t == QMetaType::QDate ? FieldKind::DateTime
            : t == QMetaType::Bool                               ? FieldKind::Boolean
            : t == QMetaType::QByteArray                         ? FieldKind::Blob
            : t == QMetaType::Int || t == QMetaType::LongLong    ? FieldKind::Integer
                                                                 : FieldKind::Unknown;
        cols << c;
    }
    return cols;
}

// ---------------------------------------------------------------------------------------
// Identifiers

bool Connection::isIdentifier(const QString &name)
{
    // Accepts 1 to 128 characters that do not start with a digit: letters, digits and the signs _
    // # @ $. "data2024" passes, "2024data" and "my data" do not. Letters are Unicode letters, so a
    // Chinese name passes too.
    if (name.isEmpty() || name.size() > 128 || name[0].isDigit())
        return false;
    for (const QChar ch : name) {
        if (!(ch.isLetterOrNumber() || ch == QLatin1Char('_') || ch == QLatin1Char('#')
                || ch == QLatin1Char('@') || ch == QLatin1Char('$')))
            return false;
    }
    return true;
}

QString Connection::quoteIdentifier(const QString &name)
{
    QString q = name;
    // A closing bracket inside the name is doubled so that it does not end the quoted name: "a]b"
    // becomes "[a]]b]".
    q.replace(QLatin1Char(']'), QStringLiteral("]]"));
    return QLatin1Char('[') + q + QLatin1Char(']');
}

// ---------------------------------------------------------------------------------------
// Running statements

QStringList Connection::translate(const QString &sql, QString *error)
{
    // An ODBC source takes the caller's text as it is, so there is nothing to translate. For the
    // other two the steps are described and not run, though looking up a three-part name can still
    // attach its database.
    if (!d->embedded && !d->server)
        return { sql };
    const Translation t = d->server ? Translator::translate(sql, d->dialect, *d->server)
                                    : d->translateText(sql);
    if (!t.ok) {
        if (error)
            *error = t.error;
        return {};
    }
    QStringList out;
    for (const EngineStep &s : t.steps) {
        // Steps without a statement of their own are shown as SQL comments. A select into table T
        // comes out as "-- select into T: " followed by its select.
        switch (s.kind) {
        case EngineStep::Kind::Sql:
            out << (d->server ? pg::toPostgres(s.sql, s.returnsRows).sql : s.sql);
            break;
        case EngineStep::Kind::SelectInto:
            out << QStringLiteral("-- select into %1: %2").arg(s.table, s.sql);
            break;
        case EngineStep::Kind::AddIdentity:
            out << QStringLiteral("-- add identity %1.%2").arg(s.table, s.column);
            break;
        case EngineStep::Kind::UseDatabase:
            out << QStringLiteral("-- use %1").arg(s.database);
            break;
        case EngineStep::Kind::AfterSchemaChange:
            out << QStringLiteral("-- after schema change %1").arg(s.table);
            break;
        case EngineStep::Kind::BeforeSchemaChange:
            out << QStringLiteral("-- before schema change %1").arg(s.table);
            break;
        case EngineStep::Kind::IfExists:
            out << QStringLiteral("-- if (%1): %2 then, %3 else")
                       .arg(s.sql)
                       .arg(s.thenSteps)
                       .arg(s.elseSteps);
            break;
        }
    }
    return out;
}

DbResult Connection::exec(const QString &sql, const Params &params)
{
    DbResult r;
    // Both marks are cleared before the run, since the update hook keeps the first table it sees
    // and would otherwise hold the one from the previous text.
    d->changedTable.clear();
    d->schemaChanged = false;
    if (d->server)
        r = d->runOnServer(sql, params, nullptr);
    else if (!d->embedded)
        r = d->runOdbc(sql, params, nullptr);
    else
        r = d->run(sql, params, nullptr);
    d->lastError = r;
    // The signal is sent after the text has succeeded, so a text that was rolled back announces
    // nothing. An empty table name means that something changed but the table is not known, as
    // after a schema statement or on a server connection.
    if (r.ok && (d->schemaChanged || !d->changedTable.isEmpty()))
        emit changed(d->changedTable);
    return r;
}

QueryResult Connection::query(const QString &sql, const Params &params)
{
    QueryResult out;
    d->changedTable.clear();
    d->schemaChanged = false;
    if (d->server) {
        out.result = d->runOnServer(sql, params, &out);
    } else if (!d->embedded) {
        out.result = d->runOdbc(sql, params, &out);
    } else {
        QuerySink sink(&out);
        out.result = d->run(sql, params, &sink);
    }
    // Rows may already have arrived when a later row or statement fails. They are thrown away, so
    // a failed query does not look like a short but complete result.
    if (!out.result.ok) {
        out.columns.clear();
        out.kinds.clear();
        out.rows.clear();
    }
    d->lastError = out.result;
    if (out.result.ok && (d->schemaChanged || !d->changedTable.isEmpty()))
        emit changed(d->changedTable);
    return out;
}

namespace {

// Whether a text's steps write: a statement that begins with a writing keyword, or a step of
// the engine's own that makes or changes a table. A write hidden behind another first word
// (a CTE, a second statement) is found by the engine and run again with the lock.
bool textWrites(const QList<EngineStep> &steps)
{
    static const QSet<QString> writing = {
        QStringLiteral("INSERT"),
        QStringLiteral("UPDATE"),
        QStringLiteral("DELETE"),
        QStringLiteral("REPLACE"),
        QStringLiteral("CREATE"),
        QStringLiteral("DROP"),
        QStringLiteral("ALTER"),
    };
    for (const EngineStep &step : steps) {
        switch (step.kind) {
        case EngineStep::Kind::Sql:
            // "UPDATE t SET ..." counts as writing here. "WITH x AS (...) INSERT ..." has WITH as
            // its first word and does not; run() finds out when the engine reports the lock.
            if (writing.contains(firstKeyword(step.sql)))
                return true;
            break;
        case EngineStep::Kind::SelectInto:
        case EngineStep::Kind::AddIdentity:
        case EngineStep::Kind::AfterSchemaChange:
        case EngineStep::Kind::BeforeSchemaChange:
            return true;
        case EngineStep::Kind::UseDatabase:
        case EngineStep::Kind::IfExists: // its branches are steps of their own
            break;
        }
    }
    return false;
}

} // namespace

// The steps in order; an if-exists step decides which of its branches runs. `before` is
// called ahead of every step (it opens the text's savepoint, or ends it for a use).
DbResult Connection::Private::runAllSteps(const QString &sql, const QList<EngineStep> &steps,
    const Params &params, RowSink *sink, int *nextPositional, bool statementText,
    const std::function<DbResult(const EngineStep &)> &before)
{
    QHash<int, int> jumps; // first step of an else branch -> the step after it
    for (int i = 0; i < steps.size(); ++i) {
        // A loop and not a single test, because the step after one else branch can be the first
        // step of an outer else branch that has to be skipped as well. A jump may also lead past
        // the last step, hence the range check that follows.
        while (jumps.contains(i))
            i = jumps.take(i);
        if (i >= steps.size())
            break;
        const EngineStep &step = steps[i];
        // Called ahead of the condition of an if-exists step too, so the condition is read in the
        // same savepoint or transaction as the branch it selects.
        DbResult r = before(step);
        if (!r)
            return r;
        if (step.kind == EngineStep::Kind::IfExists) {
            // Keeps the truth of the first column in the last row read. A condition that returns
            // no row leaves it false.
            class Value : public RowSink {
            public:
                bool yes = false;
                void begin(sqlite3_stmt *) override { }
                void row(sqlite3_stmt *stmt) override
                {
                    yes = sqlite3_column_int(stmt, 0) != 0;
                }
            } value;
            r = runCallerSql(step.sql, params, nextPositional, &value, sql, statementText);
            if (!r)
                return r;
            // With the condition at step 0, two then steps and one else step, false moves i to 2
            // and the loop goes on at 3, the else branch. True notes the jump 3 -> 4, so steps 1
            // and 2 run and the else step at 3 is passed over. Without else steps no jump is
            // needed.
            if (!value.yes)
                i += step.thenSteps;
            else if (step.elseSteps > 0)
                jumps.insert(i + step.thenSteps + 1, i + step.thenSteps + step.elseSteps + 1);
            continue;
        }
        r = runStep(step, params, nextPositional, sink, sql, statementText);
        // Done before the result is looked at, since a step that failed halfway may already have
        // changed part of the schema.
        if (step.kind != EngineStep::Kind::Sql)
            cache.invalidate(); // the step changed the schema or the database
        if (!r)
            return r;
    }
    return DbResult::success();
}

DbResult Connection::Private::run(
    const QString &sql, const Params &params, RowSink *sink, bool translate)
{
    if (!handle)
        return DbResult::failure(
            QStringLiteral("state"), QStringLiteral("the connection is closed"), sql);
    QList<EngineStep> steps;
    if (translate) {
        const Translation t = translateText(sql);
        if (!t.ok)
            return DbResult::failure(QStringLiteral("translate"), t.error, sql);
        // Databases named in the text are attached here, before runSteps opens its savepoint or
        // transaction. A database that does not exist fails the text before any step has run.
        for (const QString &name : t.databases) {
            QString error;
            if (schemaOf(name, &error).isEmpty())
                return DbResult::failure(QStringLiteral("engine"), error, sql);
        }
        steps = t.steps;
    } else {
        // A text that is not to be translated becomes one plain step. With translate false it also
        // runs outside the guard's user scope, see runCallerSql.
        EngineStep s;
        s.sql = sql;
        steps << s;
    }
    // A text with the caller's own transaction statements (an administrator's script with
    // "begin tran ... commit") runs as it is: the caller decides what is kept. A transaction
    // the text opened and left open when it failed is rolled back.
    bool callerTransaction = false;
    for (const EngineStep &step : std::as_const(steps))
        if (step.kind == EngineStep::Kind::Sql && isTransactionControl(firstKeyword(step.sql)))
            callerTransaction = true;
    if (callerTransaction) {
        // Remembered so that only a transaction begun by this text is rolled back on failure. If
        // the caller had one open before, it stays open and the caller ends it.
        const bool autocommitBefore = !inTransaction();
        int next = 0;
        DbResult r = runAllSteps(sql, steps, params, sink, &next, translate,
            [](const EngineStep &) { return DbResult::success(); });
        if (!r && autocommitBefore && inTransaction()) {
            execPlain(QStringLiteral("ROLLBACK"), sql);
            cache.invalidate();
        }
        return r;
    }

    // Workstations wait for each other as on a server. A text that writes takes the write
    // lock when it starts (BEGIN IMMEDIATE waits up to the busy timeout); a text that looks
    // like a read runs in a savepoint, and when its first write finds another workstation's
    // write under way (the engine refuses to upgrade a read snapshot at once, without waiting)
    // it is rolled back and run again from the start with the write lock.
    const bool ownTransaction = !inTransaction();
    // Refused before any lock is asked for. A write that textWrites does not recognise gets the
    // same refusal from engineFailure, when the engine answers SQLITE_READONLY.
    if (readOnly && textWrites(steps))
        return readOnlyRefusal(sql);
    bool immediate = ownTransaction && textWrites(steps);
    const QString changedBefore = changedTable;
    const bool schemaChangedBefore = schemaChanged;
    // Runs at most twice. The second round has immediate set, and then its result is returned
    // whatever it is. Inside a transaction of the caller there is no second round, because
    // starting over would mean undoing the caller's earlier work.
    for (;;) {
        const DbResult r = runSteps(sql, steps, params, sink, immediate, translate);
        if (r.ok || r.code != QLatin1String("locked") || immediate || !ownTransaction)
            return r;
        immediate = true;
        // The update hook may have noted a table during the first attempt, whose changes have been
        // rolled back. Without putting the old values back, changed() could name a table that the
        // second attempt did not touch.
        changedTable = changedBefore;
        schemaChanged = schemaChangedBefore;
    }
}

namespace {

bool changesRows(const QString &keyword)
{
    return keyword == QLatin1String("INSERT") || keyword == QLatin1String("UPDATE")
        || keyword == QLatin1String("DELETE") || keyword == QLatin1String("REPLACE");
}

} // namespace

bool Connection::Private::isOneRowChange(const QList<EngineStep> &steps, bool statementText)
{
    // Outside a transaction the answer is false, and runSteps then opens its own savepoint.
    // Despite the name, the number of rows does not matter: a DELETE of many rows qualifies as
    // long as it is the single step of the text.
    if (steps.size() != 1 || steps.first().kind != EngineStep::Kind::Sql || !inTransaction())
        return false;
    // Prepared as the run will prepare it (a caller's text under the guard), and kept for it.
    std::optional<engine::UserText> scope;
    if (statementText)
        scope.emplace(guard);
    int rc = SQLITE_OK;
    // A text for which the cache gives no statement counts as not qualifying, which merely costs a
    // savepoint. The statement has to be released again, since the run acquires it anew.
    engine::CachedStatement *kept = cache.acquire(steps.first().sql, &rc);
    if (!kept)
        return false;
    const bool change = changesRows(kept->keyword);
    cache.release(kept);
    return change;
}

DbResult Connection::Private::runSteps(const QString &sql, const QList<EngineStep> &steps,
    const Params &params, RowSink *sink, bool immediate, bool statementText)
{
    // One counter for the whole text. If the first statement has two question marks and the second
    // has one, the second takes the value at index 2.
    int nextPositional = 0;
    bool open = false;
    // One statement that changes rows, inside a transaction, is atomic on its own (the engine
    // undoes a failed statement): it runs without a savepoint of its own, which would keep a
    // copy of every page the statement touches (a large delete spills them to a file).
    const bool ownSavepoint = immediate || !isOneRowChange(steps, statementText);
    auto begin = [&]() -> DbResult {
        // Opened lazily, by the first step that needs it and again by the first step after a
        // database switch. SAVEPOINT outside a transaction starts a deferred one, so a text that
        // reads does not hold the write lock.
        if (!open && ownSavepoint) {
            DbResult r = execPlain(immediate ? QStringLiteral("BEGIN IMMEDIATE")
                                             : QStringLiteral("SAVEPOINT hostdb_text"),
                sql);
            if (!r)
                return r;
            open = true;
        }
        return DbResult::success();
    };
    auto finish = [&](bool commit) -> DbResult {
        if (!open)
            return DbResult::success();
        // Cleared before the commit is tried. If the commit fails, the rollback is done right
        // here, and the finish(false) that the failure leads to then finds nothing open.
        open = false;
        if (immediate) {
            DbResult r;
            if (commit) {
                r = execPlain(QStringLiteral("COMMIT"), sql);
                if (r)
                    return r;
            }
            execPlain(QStringLiteral("ROLLBACK"), sql);
            cache.invalidate(); // what the text did to the schema is undone
            return r;
        }
        if (!commit) {
            // ROLLBACK TO undoes the changes but leaves the savepoint itself on the stack. The
            // RELEASE that follows removes it, and with it the transaction if the savepoint was
            // the outermost one.
            execPlain(QStringLiteral("ROLLBACK TO hostdb_text"), sql);
            cache.invalidate(); // what the text did to the schema is undone
        }
        execPlain(QStringLiteral("RELEASE hostdb_text"), sql);
        return DbResult::success();
    };
    // SQLite's rollback does not reach this field. It is put back by hand when the text fails, so
    // lastInsertId() does not give the id of a row that was undone.
    const qint64 lastIdBefore = lastInsertId;
    DbResult r = runAllSteps(sql, steps, params, sink, &nextPositional, statementText,
        [&](const EngineStep &step) -> DbResult {
            // What ran before the switch is committed at this point, so a later failure in the
            // same text undoes only the steps after it.
            if (step.kind == EngineStep::Kind::UseDatabase)
                return finish(true); // a database switch cannot happen inside a transaction
            return begin();
        });
    if (r) {
        const int positional = int(params.positional.size());
        // Checked while the transaction is still open, so a text with surplus values leaves no
        // changes behind. Three values for two question marks give 2 < 3 and "3 values were given
        // for 2 parameters". With named values present the check is skipped.
        if (nextPositional < positional && params.named.isEmpty())
            r = DbResult::failure(QStringLiteral("param"),
                QStringLiteral("%1 values were given for %2 parameters")
                    .arg(positional)
                    .arg(nextPositional),
                sql);
    }
    if (!r) {
        finish(false);
        lastInsertId = lastIdBefore;
        return r;
    }
    const DbResult committed = finish(true);
    if (!committed)
        lastInsertId = lastIdBefore;
    return committed;
}

DbResult Connection::Private::runOnServer(const QString &sql, const Params &params, QueryResult *rows)
{
    const Translation t = Translator::translate(sql, dialect, *server);
    if (!t.ok)
        return DbResult::failure(QStringLiteral("translate"), t.error, sql);
    DbResult r = server->run(sql, t, params, rows);
    // Read after a failure too, since the text may have switched the database before a later
    // statement failed. lockTimeout below also names currentDb in its message.
    currentDb = server->currentDatabase();
    if (!r.ok && r.code == QLatin1String("locked"))
        r = lockTimeout(sql); // the same text and message as the embedded engine's wait
    // No update hook watches a server connection, so a successful text that writes is reported
    // through this flag and without a table name.
    if (r.ok && textWrites(t.steps))
        schemaChanged = true; // the tools' caches forget what they read
    return r;
}

DbResult Connection::Private::engineFailure(const QString &callerSql, int code) const
{
    // A negative code means that the caller has none at hand, and the handle is asked for its last
    // error. Callers that run anything else on the handle in between must pass the code, or they
    // would get the error of the later call.
    if (code < 0)
        code = handle ? sqlite3_extended_errcode(handle) : SQLITE_ERROR;
    // The low byte of an extended code is the primary code. SQLITE_BUSY_SNAPSHOT is 517 = 2 * 256
    // + 5, and 517 & 0xff = 5 = SQLITE_BUSY, so a read that cannot become a write is also
    // "locked", the code on which run() starts over.
    if ((code & 0xff) == SQLITE_BUSY)
        return lockTimeout(callerSql);
    if ((code & 0xff) == SQLITE_READONLY)
        return readOnlyRefusal(callerSql);
    return DbResult::failure(QStringLiteral("engine"),
        handle ? QString::fromUtf8(sqlite3_errstr(code)) : QStringLiteral("engine error"),
        callerSql);
}

namespace {

// The beginning of a statement text, for a message that names it.
QString excerpt(const QString &sql)
{
    QString text = sql.simplified();
    // Blanks are folded first, so line breaks do not use up the room. A text of 121 characters or
    // more is cut to 117 plus three dots, which makes 120.
    if (text.size() > 120)
        text = text.left(117) + QStringLiteral("...");
    return text;
}

} // namespace

DbResult Connection::Private::lockTimeout(const QString &callerSql) const
{
    // Three significant digits without trailing zeros: 5000 ms gives "5", 1500 gives "1.5" and
    // 12345 gives "12.3".
    const QString seconds = QString::number(busyTimeout / 1000.0, 'g', 3);
    const QString engineText = dialect == Dialect::Desktop
        ? QStringLiteral("Could not update; currently locked.")
        : QStringLiteral("Lock request time out period exceeded.");
    // The values go into one arg() call, which replaces the placeholders in a single pass. A "%1"
    // inside the caller's statement is therefore shown as it stands and not filled in.
    return DbResult::failure(QStringLiteral("locked"),
        QStringLiteral("%1 Waited %2 s for another workstation's write to database '%3': %4")
            .arg(engineText, seconds, currentDb, excerpt(callerSql)),
        callerSql,
        QStringLiteral("数据库 %1 正由另一工作站写入，已等待 %2 秒仍未完成，本操作未执行：\r%3")
            .arg(currentDb, seconds, excerpt(callerSql)));
}

DbResult Connection::Private::readOnlyRefusal(const QString &callerSql) const
{
    const QString engineText = dialect == Dialect::Desktop
        ? QStringLiteral("Cannot update. Database or object is read-only.")
        : QStringLiteral("Failed to update database \"%1\" because the database is read-only.")
              .arg(currentDb);
    return DbResult::failure(QStringLiteral("readonly"), engineText, callerSql,
        QStringLiteral("服务器文件夹 %1 是只读的，不能保存任何修改，本操作未执行。")
            .arg(QDir::toNativeSeparators(folder)));
}

DbResult Connection::Private::runStep(const EngineStep &step, const Params &params,
    int *nextPositional, RowSink *sink, const QString &callerSql, bool statementText)
{
    switch (step.kind) {
    case EngineStep::Kind::Sql:
        return runCallerSql(step.sql, params, nextPositional, sink, callerSql, statementText);
    case EngineStep::Kind::SelectInto:
        return selectInto(step, params, nextPositional, callerSql);
    case EngineStep::Kind::AddIdentity:
        return addIdentity(step, callerSql);
    case EngineStep::Kind::UseDatabase:
        return useDatabase(step, callerSql);
    case EngineStep::Kind::AfterSchemaChange:
        return refreshColumnRules(step.database, step.table, callerSql);
    case EngineStep::Kind::BeforeSchemaChange:
        return dropColumnRules(step.database, step.table, callerSql);
    case EngineStep::Kind::IfExists:
        break; // decided by run()
    }
    return DbResult::success();
}

void Connection::Private::checkSchema()
{
    cache.checkSchema(attached.values());
}

Translation Connection::Private::translateText(const QString &sql)
{
    checkSchema();
    // The same text can translate differently in another dialect or with another current database,
    // so both are part of the key. The unit separator 0x1f keeps the three parts from running into
    // each other.
    const QString key
        = QString::number(int(dialect)) + QChar(0x1f) + currentDb.toLower() + QChar(0x1f) + sql;
    if (const Translation *known = cache.translation(key))
        return *known;
    // A lookup can attach a database during the translation, and schemaOf then invalidates the
    // cache. Comparing the generation afterwards shows whether the facts the translation began
    // with are still the current ones.
    const quint64 generation = cache.generation();
    lookupRefused = false;
    EngineSchema schema(this);
    Translation t = Translator::translate(sql, dialect, schema);
    // Kept only when every lookup was answered from the schema as it stands.
    if (!lookupRefused && cache.generation() == generation)
        cache.setTranslation(key, t);
    lookupRefused = false;
    return t;
}

DbResult Connection::Private::execPlain(const QString &sql, const QString &callerSql)
{
    int rc = SQLITE_OK;
    if (engine::CachedStatement *kept = cache.acquire(sql, &rc)) {
        // The statements run here return no rows of interest, so a row counts as success like the
        // end of the statement. The error text and code are read before release(), because later
        // calls on the handle may replace them.
        rc = sqlite3_step(kept->stmt);
        const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
        const QString text = ok ? QString() : QString::fromUtf8(sqlite3_errmsg(handle));
        const int code = ok ? SQLITE_OK : sqlite3_extended_errcode(handle);
        cache.release(kept);
        if (!ok) {
            DbResult r = engineFailure(callerSql.isEmpty() ? sql : callerSql, code);
            // For a plain engine error the general text of the code is replaced by SQLite's own
            // message, which names the table or column. The "locked" and "readonly" results keep
            // the messages made for the user.
            if (r.code == QLatin1String("engine"))
                r.engineMessage = r.userMessage = text;
            return r;
        }
        return DbResult::success();
    }
    char *msg = nullptr;
    const int result = sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, &msg);
    // Schema statements, pragmas and rollbacks: what is kept may no longer hold.
    if (!keepsSchema(firstKeyword(sql)))
        cache.invalidate();
    // The cache has been dealt with before this test, as a statement that failed may still have
    // taken partial effect. The message buffer comes from SQLite and is given back with
    // sqlite3_free, which accepts null.
    if (result != SQLITE_OK) {
        const QString text = QString::fromUtf8(msg ? msg : sqlite3_errmsg(handle));
        sqlite3_free(msg);
        DbResult r = engineFailure(callerSql.isEmpty() ? sql : callerSql, result);
        if (r.code == QLatin1String("engine"))
            r.engineMessage = r.userMessage = text;
        return r;
    }
    return DbResult::success();
}

DbResult Connection::Private::runCallerSql(const QString &sql, const Params &params,
    int *nextPositional, RowSink *sink, const QString &callerSql, bool statementText)
{
    // Text that comes from a translated caller's statement runs inside a UserText scope of the
    // guard; the engine's own text runs without one.
    if (!statementText)
        return runSql(sql, params, nextPositional, sink, callerSql);
    engine::UserText scope(guard);
    DbResult r = runSql(sql, params, nextPositional, sink, callerSql);
    // When the guard turned the statement down, SQLite's message speaks only of the refusal in
    // general. The text built from guard.refusal takes its place, while the result code stays as
    // it was.
    if (!r && !guard.refusal.isEmpty())
        r.engineMessage = r.userMessage = translate::refusedByEngine(guard.refusal);
    return r;
}

DbResult Connection::Private::runSql(const QString &sql, const Params &params, int *nextPositional,
    RowSink *sink, const QString &callerSql)
{
    // A caller's own transaction writes: it takes the write lock at its start, so that its
    // first write never finds another workstation's write under way after it has read.
    if (isDeferredBegin(sql))
        return execPlain(QStringLiteral("BEGIN IMMEDIATE"), callerSql);
    // A text of one statement run before: its prepared statement is reused.
    int rc = SQLITE_OK;
    if (engine::CachedStatement *kept = cache.acquire(sql, &rc)) {
        // nextPositional is passed on as a pointer, so values used up by this statement are not
        // offered again to the next step of the text.
        const DbResult r
            = runStatement(kept->stmt, kept->keyword, params, nextPositional, sink, callerSql);
        cache.release(kept);
        return r;
    }
    const QByteArray text = sql.toUtf8();
    const char *tail = text.constData();
    const char *end = tail + text.size();
    // Statements are prepared one at a time, each after the one before it has run. "CREATE TABLE t
    // ...; INSERT INTO t ..." depends on this, since the second cannot be prepared until the table
    // exists.
    while (tail < end) {
        sqlite3_stmt *stmt = nullptr;
        const char *next = nullptr;
        rc = sqlite3_prepare_v2(handle, tail, int(end - tail), &stmt, &next);
        if (rc != SQLITE_OK) {
            // Copied before sqlite3_finalize and the other calls below, which may change the last
            // error kept on the handle.
            const QString msg = QString::fromUtf8(sqlite3_errmsg(handle));
            const int code = sqlite3_extended_errcode(handle);
            sqlite3_finalize(stmt);
            DbResult r = engineFailure(callerSql, code);
            if (r.code == QLatin1String("engine"))
                r.engineMessage = r.userMessage = msg;
            return r;
        }
        // No statement and no progress would leave tail where it is, and the loop would not end.
        // An empty statement that did move forward is blanks or a comment and is skipped below.
        if (!stmt && next == tail)
            return DbResult::failure(QStringLiteral("engine"),
                translate::refusedText(sql).isEmpty()
                    ? QStringLiteral("the engine read nothing of the rest of the text")
                    : translate::refusedText(sql),
                callerSql);
        tail = next;
        if (!stmt)
            continue; // blanks or a comment
        // The same replacement as at the top of the function, for a begin that stands among other
        // statements: "begin; update ...; commit" takes the write lock at its first statement.
        if (isDeferredBegin(QString::fromUtf8(sqlite3_sql(stmt)))) {
            sqlite3_finalize(stmt);
            const DbResult r = execPlain(QStringLiteral("BEGIN IMMEDIATE"), callerSql);
            if (!r)
                return r;
            continue;
        }
        const DbResult r = runStatement(stmt, firstKeyword(QString::fromUtf8(sqlite3_sql(stmt))),
            params, nextPositional, sink, callerSql);
        sqlite3_finalize(stmt);
        if (!r)
            return r;
    }
    return DbResult::success();
}

DbResult Connection::Private::runStatement(sqlite3_stmt *stmt, const QString &keyword,
    const Params &params, int *nextPositional, RowSink *sink, const QString &callerSql)
{
    // Finds a value for each parameter and then steps the statement. A named parameter is looked
    // up by name first; a question mark, or a name that is not found, takes the next positional
    // value. A parameter left without a value fails the statement before it runs. A name used
    // twice in a statement is one parameter to SQLite and uses one value.
    const int count = sqlite3_bind_parameter_count(stmt);
    QHash<QString, QVariant> folded;
    const QList<QByteArray> names = count > 0 ? engine::parameterNames(stmt) : QList<QByteArray>();
    for (int i = 1; i <= count; ++i) {
        const char *rawName = names[i - 1].isEmpty() ? nullptr : names[i - 1].constData();
        QVariant value;
        bool found = false;
        if (rawName && rawName[0] != '?') {
            const QString name = QString::fromUtf8(rawName + 1);
            // For "@Id" the keys ":Id", "Id" and "@Id" are tried in this order, with their case.
            // If none exists, the lower-case "id" is looked up among the folded names.
            for (const QString &key :
                { QLatin1Char(':') + name, name, QString(QLatin1Char(rawName[0])) + name }) {
                auto it = params.named.constFind(key);
                if (it != params.named.constEnd()) {
                    value = *it;
                    found = true;
                    break;
                }
            }
            if (!found) {
                // by name without case, the keys read once per statement
                if (folded.isEmpty() && !params.named.isEmpty())
                    folded = foldedNames(params.named);
                auto it = folded.constFind(name.toLower());
                if (it != folded.constEnd()) {
                    value = *it;
                    found = true;
                }
            }
        }
        // For "a = :x AND b = ?" with x named and one positional value, :x takes the named one and
        // the question mark the value at index 0. Without x among the names, :x would take index 0
        // and the question mark would have none left.
        if (!found && *nextPositional < params.positional.size()) {
            value = params.positional.at((*nextPositional)++);
            found = true;
        }
        if (!found) {
            const QString which
                = rawName ? QString::fromUtf8(rawName) : QStringLiteral("?%1").arg(i);
            return DbResult::failure(QStringLiteral("param"),
                QStringLiteral("no value for parameter %1").arg(which), callerSql);
        }
        engine::bindValue(stmt, i, value);
    }
    return stepStatement(stmt, keyword, sink, callerSql);
}

DbResult Connection::Private::runPositional(
    const QString &sql, const QVariant *const *values, int count, const QString &callerSql)
{
    int rc = SQLITE_OK;
    engine::CachedStatement *kept = isDeferredBegin(sql) ? nullptr : cache.acquire(sql, &rc);
    // The direct path needs a kept statement whose parameters are all bare question marks, for
    // which SQLite reports no name. Named and numbered ones ("?2") go through runSql, as does a
    // deferred begin, which has to be replaced there.
    bool plain = kept != nullptr;
    const int params = kept ? sqlite3_bind_parameter_count(kept->stmt) : 0;
    for (int i = 1; plain && i <= params; ++i)
        plain = sqlite3_bind_parameter_name(kept->stmt, i) == nullptr;
    if (!plain) {
        if (kept)
            cache.release(kept);
        // Here the values are copied into a list. The direct path below binds from the caller's
        // pointers instead, so they must stay valid until this call returns.
        QVariantList list;
        list.reserve(count);
        for (int i = 0; i < count; ++i)
            list << *values[i];
        int next = 0;
        return runSql(sql, Params(list), &next, nullptr, callerSql);
    }
    DbResult r;
    {
        // The texts stay in the arena until release() has cleared the bindings.
        engine::BindArena arena;
        for (int i = 1; i <= params; ++i) {
            // With two values for three question marks the third gives "no value for parameter
            // ?3". The statement is then not stepped, but it is still released below.
            if (i > count) {
                r = DbResult::failure(QStringLiteral("param"),
                    QStringLiteral("no value for parameter %1").arg(QStringLiteral("?%1").arg(i)),
                    callerSql);
                break;
            }
            engine::bindValue(kept->stmt, i, *values[i - 1], &arena);
        }
        if (r)
            r = stepStatement(kept->stmt, kept->keyword, nullptr, callerSql);
        cache.release(kept);
    }
    return r;
}

DbResult Connection::Private::stepStatement(
    sqlite3_stmt *stmt, const QString &keyword, RowSink *sink, const QString &callerSql)
{
    // The total lets the insert branch below see whether a row really went in. "INSERT OR IGNORE"
    // on an existing key leaves it unchanged, and lastInsertId keeps the id of the earlier insert,
    // not one that SQLite remembers from elsewhere.
    const sqlite3_int64 changesBefore = sqlite3_total_changes64(handle);
    int rc = sqlite3_step(stmt);
    // The columns are taken after the first step: a statement prepared before another
    // connection changed the table is prepared again by that step, with the new columns.
    if (sink && (rc == SQLITE_ROW || rc == SQLITE_DONE) && sqlite3_column_count(stmt) > 0)
        sink->begin(stmt);
    while (rc == SQLITE_ROW) {
        if (sink)
            sink->row(stmt);
        rc = sqlite3_step(stmt);
    }
    // Rows may have reached the sink before the error; query() clears them. A busy or read-only
    // database already has its message from engineFailure, so only a plain engine error takes
    // SQLite's text.
    if (rc != SQLITE_DONE) {
        DbResult r = engineFailure(callerSql, sqlite3_extended_errcode(handle));
        if (r.code == QLatin1String("engine"))
            r.engineMessage = r.userMessage = QString::fromUtf8(sqlite3_errmsg(handle));
        return r;
    }
    if (!sqlite3_stmt_readonly(stmt)) {
        if (keyword == QLatin1String("INSERT") || keyword == QLatin1String("REPLACE")) {
            if (sqlite3_total_changes64(handle) > changesBefore)
                lastInsertId = sqlite3_last_insert_rowid(handle);
        } else if (keyword != QLatin1String("UPDATE") && keyword != QLatin1String("DELETE")
            && keyword != QLatin1String("WITH")) {
            // Reached by a writing statement whose first word is none of the five tested above,
            // such as CREATE, DROP or ALTER. The flag makes exec() and query() send changed() even
            // if the update hook saw no row.
            schemaChanged = true;
            cache.invalidate(); // a schema statement: the kept facts no longer hold
        }
    } else if (isTransactionControl(keyword) && !keepsSchema(keyword)) {
        cache.invalidate(); // a rollback may undo schema changes
    }
    return DbResult::success();
}

// ---------------------------------------------------------------------------------------
// ODBC

DbResult Connection::Private::runOdbc(const QString &sql, const Params &params, QueryResult *rows)
{
    QSqlQuery q(db);
    // The rows are read once from front to back, so the driver need not keep those already passed.
    q.setForwardOnly(true);
    // Numerics as exact text: money and decimals must not pass through a double.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql))
        return DbResult::failure(QStringLiteral("engine"), q.lastError().text(), sql);
    // Money is a type of this program that the ODBC driver does not know. It is bound as decimal
    // text, which the server converts without rounding through a double.
    for (const QVariant &v : params.positional) {
        if (v.typeId() == qMetaTypeId<Money>())
            q.addBindValue(v.value<Money>().toString());
        else
            q.addBindValue(v);
    }
    for (auto it = params.named.constBegin(); it != params.named.constEnd(); ++it) {
        // Qt expects the colon in the placeholder name, so "id" and ":id" both bind to ":id".
        const QString key
            = it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key();
        q.bindValue(key,
            it.value().typeId() == qMetaTypeId<Money>()
                ? QVariant(it.value().value<Money>().toString())
                : it.value());
    }
    if (!q.exec())
        return DbResult::failure(QStringLiteral("engine"), q.lastError().text(), sql);
    // There is no update hook on an ODBC source, so any statement without a result set counts as a
    // change, and changed() is sent with an empty table name.
    schemaChanged = !q.isSelect();
    if (rows && q.isSelect()) {
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i) {
            rows->columns << rec.fieldName(i);
            // The driver reports decimal columns as Double even though the precision policy above
            // delivers their values as text. The value loop relies on that difference to find the
            // cells that still need converting.
            const int t = rec.field(i).metaType().id();
            rows->kinds << (t == QMetaType::QString                   ? FieldKind::Text
                    : t == QMetaType::Double                          ? FieldKind::Float
                    : t == QMetaType::QDateTime                       ? FieldKind::DateTime
                    : t == QMetaType::Bool                            ? FieldKind::Boolean
                    : t == QMetaType::Int || t == QMetaType::LongLong ? FieldKind::Integer
                                                                      : FieldKind::Unknown);
        }
        // Decimals with 4 places (money, smallmoney, decimal(x,4)) are handed out as Money.
        for (int i = 0; i < rec.count(); ++i)
            if (rows->kinds[i] == FieldKind::Float && rec.field(i).precision() == 4)
                rows->kinds[i] = FieldKind::Money;
        while (q.next()) {
            QVariantList values;
            for (int i = 0; i < rec.count(); ++i) {
                const QVariant v = q.value(i);
                // Nulls, values that are not text, and text in columns that are no numbers are
                // passed on as the driver gave them. What is left is a number in text form.
                if (v.isNull() || v.typeId() != QMetaType::QString
                    || (rows->kinds[i] != FieldKind::Float && rows->kinds[i] != FieldKind::Money)) {
                    values << v;
                    continue;
                }
                Money m;
                // A value such as "12.3400" in a Money column becomes an exact Money. Text that
                // Money cannot read, and the text of a Float column, becomes a double.
                if (rows->kinds[i] == FieldKind::Money && Money::fromString(v.toString(), &m))
                    values << QVariant::fromValue(m);
                else
                    values << v.toString().toDouble();
            }
            rows->rows << values;
        }
    }
    // Asked right after the insert on the same connection, because @@IDENTITY belongs to the
    // session. It is null when the session has made no identity value, and the previous
    // lastInsertId then stays.
    if (firstKeyword(sql) == QLatin1String("INSERT")) {
        QSqlQuery id(db);
        if (id.exec(QStringLiteral("SELECT @@IDENTITY")) && id.next() && !id.value(0).isNull())
            lastInsertId = id.value(0).toLongLong();
    }
    return DbResult::success();
}

} // namespace hostdb
