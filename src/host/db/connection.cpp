// The host connection: opening the server folder or an ODBC source, running statement
// texts through the translation and the engine, schema questions.
#include "connection_p.h"
#include "engineparams.h"
#include "translator_guard.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <atomic>

namespace hostdb {

namespace {

std::atomic<int> s_connectionCounter { 0 };

// What the translator may ask, answered from the open handle.
class EngineSchema : public SchemaLookup {
public:
    explicit EngineSchema(Connection::Private *d)
        : m_d(d)
    {
    }
    std::optional<QList<ColumnInfo>> columns(
        const QString &database, const QString &table) const override
    {
        return m_d->tableColumns(database, table);
    }
    QString currentDatabase() const override { return m_d->currentDb; }

private:
    Connection::Private *m_d;
};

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

class QuerySink : public RowSink {
public:
    explicit QuerySink(QueryResult *out)
        : m_out(out)
    {
    }
    void begin(sqlite3_stmt *stmt) override
    {
        m_out->columns.clear();
        m_out->kinds.clear();
        m_out->rows.clear();
        m_declared.clear();
        const int n = sqlite3_column_count(stmt);
        for (int c = 0; c < n; ++c) {
            m_out->columns << QString::fromUtf8(sqlite3_column_name(stmt, c));
            const FieldKind k = engine::declaredKind(stmt, c);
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

Connection::Connection()
    : d(std::make_unique<Private>())
{
    registerMetaTypes();
    d->connectionName = QStringLiteral("hostdb_%1").arg(s_connectionCounter.fetch_add(1) + 1);
}

Connection::~Connection()
{
    d->closeHandle();
    d->db = QSqlDatabase();
    QSqlDatabase::removeDatabase(d->connectionName);
}

QString Connection::Private::fileOf(const QString &database) const
{
    return QDir(folder).filePath(database + QStringLiteral(".db"));
}

bool Connection::Private::openHandle(const QString &database, QString *error)
{
    db.setDatabaseName(fileOf(database));
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) {
        if (error)
            *error = QStringLiteral("the SQLite driver gave no handle");
        db.close();
        return false;
    }
    handle = *static_cast<sqlite3 *const *>(h.constData());
    sqlite3_busy_timeout(handle, 10000);
    sqlite3_update_hook(handle, &updateHook, this);
    for (const char *pragma : { "PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL" }) {
        char *msg = nullptr;
        if (sqlite3_exec(handle, pragma, nullptr, nullptr, &msg) != SQLITE_OK) {
            if (error)
                *error = QString::fromUtf8(msg ? msg : "pragma failed");
            sqlite3_free(msg);
            closeHandle();
            return false;
        }
    }
    registerSqlFunctions(handle);
    engine::installGuard(handle, &guard);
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
    handle = nullptr;
    if (db.isOpen())
        db.close();
}

std::unique_ptr<Connection> Connection::openServer(
    const QString &folder, Dialect dialect, const QString &database, QString *error)
{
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
    c->d->folder = QDir(folder).absolutePath();
    c->d->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), c->d->connectionName);
    if (!c->d->openHandle(database, error))
        return nullptr;
    return c;
}

std::unique_ptr<Connection> Connection::openOdbc(
    const QString &connectionString, Dialect dialect, QString *error)
{
    std::unique_ptr<Connection> c(new Connection);
    c->d->dialect = dialect;
    c->d->embedded = false;
    c->d->db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), c->d->connectionName);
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
qint64 Connection::lastInsertId() const
{
    return d->lastInsertId;
}
void Connection::interrupt()
{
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
    return handle && !sqlite3_get_autocommit(handle);
}

QString Connection::Private::schemaOf(const QString &database, QString *error)
{
    if (database.isEmpty() || database.compare(currentDb, Qt::CaseInsensitive) == 0)
        return QStringLiteral("main");
    const QString key = database.toLower();
    if (attached.contains(key))
        return attached.value(key);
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
        engine::bindValue(stmt, 1, fileOf(database));
        rc = sqlite3_step(stmt);
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(handle));
        return {};
    }
    const QString q = engine::quoteSqlite(database);
    for (const QString &p : { QStringLiteral("PRAGMA %1.journal_mode=WAL"),
             QStringLiteral("PRAGMA %1.synchronous=FULL") })
        sqlite3_exec(handle, p.arg(q).toUtf8().constData(), nullptr, nullptr, nullptr);
    attached.insert(key, database);
    cache.invalidate(); // the names now reach another file
    return database;
}

bool Connection::databaseExists(const QString &name)
{
    if (name.isEmpty())
        return false;
    if (!d->embedded) {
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
    cache.setColumns(schema, table, cols);
    return cols;
}

std::optional<QList<ColumnInfo>> Connection::Private::readColumns(
    const QString &schema, const QString &table)
{
    sqlite3_stmt *stmt = nullptr;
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
        pk << (sqlite3_column_int(stmt, 2) > 0);
        cols << c;
    }
    sqlite3_finalize(stmt);
    if (cols.isEmpty())
        return std::nullopt;
    const QByteArray schemaUtf8 = schema.toUtf8();
    const QByteArray tableUtf8 = table.toUtf8();
    for (int i = 0; i < cols.size(); ++i) {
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
    if (d->embedded) {
        if (!d->handle)
            return std::nullopt;
        d->checkSchema();
        return d->tableColumns(database, name);
    }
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
    q.replace(QLatin1Char(']'), QStringLiteral("]]"));
    return QLatin1Char('[') + q + QLatin1Char(']');
}

// ---------------------------------------------------------------------------------------
// Running statements

QStringList Connection::translate(const QString &sql, QString *error)
{
    if (!d->embedded)
        return { sql };
    const Translation t = d->translateText(sql);
    if (!t.ok) {
        if (error)
            *error = t.error;
        return {};
    }
    QStringList out;
    for (const EngineStep &s : t.steps) {
        switch (s.kind) {
        case EngineStep::Kind::Sql:
            out << s.sql;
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
        }
    }
    return out;
}

DbResult Connection::exec(const QString &sql, const Params &params)
{
    DbResult r;
    d->changedTable.clear();
    d->schemaChanged = false;
    if (!d->embedded)
        r = d->runOdbc(sql, params, nullptr);
    else
        r = d->run(sql, params, nullptr);
    d->lastError = r;
    if (r.ok && (d->schemaChanged || !d->changedTable.isEmpty()))
        emit changed(d->changedTable);
    return r;
}

QueryResult Connection::query(const QString &sql, const Params &params)
{
    QueryResult out;
    d->changedTable.clear();
    d->schemaChanged = false;
    if (!d->embedded) {
        out.result = d->runOdbc(sql, params, &out);
    } else {
        QuerySink sink(&out);
        out.result = d->run(sql, params, &sink);
    }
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
        for (const QString &name : t.databases) {
            QString error;
            if (schemaOf(name, &error).isEmpty())
                return DbResult::failure(QStringLiteral("engine"), error, sql);
        }
        steps = t.steps;
    } else {
        EngineStep s;
        s.sql = sql;
        steps << s;
    }
    // A text with the caller's own transaction statements (an administrator's script with
    // "begin tran ... commit") runs as it is: the caller decides what is kept.
    bool callerTransaction = false;
    for (const EngineStep &step : std::as_const(steps))
        if (step.kind == EngineStep::Kind::Sql && isTransactionControl(firstKeyword(step.sql)))
            callerTransaction = true;
    if (callerTransaction) {
        int next = 0;
        for (const EngineStep &step : std::as_const(steps)) {
            DbResult r;
            switch (step.kind) {
            case EngineStep::Kind::Sql:
                r = runCallerSql(step.sql, params, &next, sink, sql, translate);
                break;
            case EngineStep::Kind::SelectInto:
                r = selectInto(step, params, &next, sql);
                break;
            case EngineStep::Kind::AddIdentity:
                r = addIdentity(step, sql);
                break;
            case EngineStep::Kind::UseDatabase:
                r = useDatabase(step, sql);
                break;
            case EngineStep::Kind::AfterSchemaChange:
                r = refreshMoneyTriggers(step.database, step.table, sql);
                break;
            }
            if (step.kind != EngineStep::Kind::Sql)
                cache.invalidate(); // the step changed the schema or the database
            if (!r)
                return r;
        }
        return DbResult::success();
    }

    int nextPositional = 0;
    bool open = false;
    auto begin = [&]() -> DbResult {
        if (!open) {
            DbResult r = execPlain(QStringLiteral("SAVEPOINT hostdb_text"), sql);
            if (!r)
                return r;
            open = true;
        }
        return DbResult::success();
    };
    auto finish = [&](bool commit) {
        if (!open)
            return;
        if (!commit) {
            execPlain(QStringLiteral("ROLLBACK TO hostdb_text"), sql);
            cache.invalidate(); // what the text did to the schema is undone
        }
        execPlain(QStringLiteral("RELEASE hostdb_text"), sql);
        open = false;
    };
    const qint64 lastIdBefore = lastInsertId;
    for (const EngineStep &step : steps) {
        DbResult r;
        if (step.kind == EngineStep::Kind::UseDatabase) {
            finish(true); // a database switch cannot happen inside a transaction
            r = useDatabase(step, sql);
        } else {
            r = begin();
            if (r) {
                switch (step.kind) {
                case EngineStep::Kind::Sql:
                    r = runCallerSql(step.sql, params, &nextPositional, sink, sql, translate);
                    break;
                case EngineStep::Kind::SelectInto:
                    r = selectInto(step, params, &nextPositional, sql);
                    break;
                case EngineStep::Kind::AddIdentity:
                    r = addIdentity(step, sql);
                    break;
                case EngineStep::Kind::AfterSchemaChange:
                    r = refreshMoneyTriggers(step.database, step.table, sql);
                    break;
                case EngineStep::Kind::UseDatabase:
                    break;
                }
            }
        }
        if (step.kind != EngineStep::Kind::Sql)
            cache.invalidate(); // the step changed the schema or the database
        if (!r) {
            finish(false);
            lastInsertId = lastIdBefore;
            return r;
        }
    }
    const int positional = int(params.positional.size());
    if (nextPositional < positional && params.named.isEmpty()) {
        finish(false);
        lastInsertId = lastIdBefore;
        return DbResult::failure(QStringLiteral("param"),
            QStringLiteral("%1 values were given for %2 parameters")
                .arg(positional)
                .arg(nextPositional),
            sql);
    }
    finish(true);
    return DbResult::success();
}

void Connection::Private::checkSchema()
{
    cache.checkSchema(attached.values());
}

Translation Connection::Private::translateText(const QString &sql)
{
    checkSchema();
    const QString key = QString::number(int(dialect)) + QChar(0x1f) + currentDb.toLower()
        + QChar(0x1f) + sql;
    if (const Translation *known = cache.translation(key))
        return *known;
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
        rc = sqlite3_step(kept->stmt);
        const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
        const QString text = ok ? QString() : QString::fromUtf8(sqlite3_errmsg(handle));
        cache.release(kept);
        if (!ok)
            return DbResult::failure(
                QStringLiteral("engine"), text, callerSql.isEmpty() ? sql : callerSql);
        return DbResult::success();
    }
    char *msg = nullptr;
    const int result = sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, &msg);
    // Schema statements, pragmas and rollbacks: what is kept may no longer hold.
    cache.invalidate();
    if (result != SQLITE_OK) {
        const QString text = QString::fromUtf8(msg ? msg : sqlite3_errmsg(handle));
        sqlite3_free(msg);
        return DbResult::failure(
            QStringLiteral("engine"), text, callerSql.isEmpty() ? sql : callerSql);
    }
    return DbResult::success();
}

DbResult Connection::Private::runCallerSql(const QString &sql, const Params &params,
    int *nextPositional, RowSink *sink, const QString &callerSql, bool statementText)
{
    if (!statementText)
        return runSql(sql, params, nextPositional, sink, callerSql);
    engine::UserText scope(guard);
    DbResult r = runSql(sql, params, nextPositional, sink, callerSql);
    if (!r && !guard.refusal.isEmpty())
        r.engineMessage = r.userMessage = translate::refusedByEngine(guard.refusal);
    return r;
}

DbResult Connection::Private::runSql(const QString &sql, const Params &params, int *nextPositional,
    RowSink *sink, const QString &callerSql)
{
    // A text of one statement run before: its prepared statement is reused.
    int rc = SQLITE_OK;
    if (engine::CachedStatement *kept = cache.acquire(sql, &rc)) {
        const DbResult r
            = runStatement(kept->stmt, kept->keyword, params, nextPositional, sink, callerSql);
        cache.release(kept);
        return r;
    }
    const QByteArray text = sql.toUtf8();
    const char *tail = text.constData();
    const char *end = tail + text.size();
    while (tail < end) {
        sqlite3_stmt *stmt = nullptr;
        const char *next = nullptr;
        rc = sqlite3_prepare_v2(handle, tail, int(end - tail), &stmt, &next);
        if (rc != SQLITE_OK) {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(handle));
            sqlite3_finalize(stmt);
            return DbResult::failure(QStringLiteral("engine"), msg, callerSql);
        }
        if (!stmt && next == tail)
            return DbResult::failure(QStringLiteral("engine"),
                translate::refusedText(sql).isEmpty()
                    ? QStringLiteral("the engine read nothing of the rest of the text")
                    : translate::refusedText(sql),
                callerSql);
        tail = next;
        if (!stmt)
            continue; // blanks or a comment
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
    const int count = sqlite3_bind_parameter_count(stmt);
    QHash<QString, QVariant> folded;
    const QList<QByteArray> names = count > 0 ? engine::parameterNames(stmt) : QList<QByteArray>();
    for (int i = 1; i <= count; ++i) {
        const char *rawName = names[i - 1].isEmpty() ? nullptr : names[i - 1].constData();
        QVariant value;
        bool found = false;
        if (rawName && rawName[0] != '?') {
            const QString name = QString::fromUtf8(rawName + 1);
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
    if (rc != SQLITE_DONE)
        return DbResult::failure(
            QStringLiteral("engine"), QString::fromUtf8(sqlite3_errmsg(handle)), callerSql);
    if (!sqlite3_stmt_readonly(stmt)) {
        if (keyword == QLatin1String("INSERT") || keyword == QLatin1String("REPLACE")) {
            if (sqlite3_total_changes64(handle) > changesBefore)
                lastInsertId = sqlite3_last_insert_rowid(handle);
        } else if (keyword != QLatin1String("UPDATE") && keyword != QLatin1String("DELETE")
            && keyword != QLatin1String("WITH")) {
            schemaChanged = true;
            cache.invalidate(); // a schema statement: the kept facts no longer hold
        }
    } else if (isTransactionControl(keyword)) {
        cache.invalidate(); // a rollback may undo schema changes
    }
    return DbResult::success();
}

// ---------------------------------------------------------------------------------------
// ODBC

DbResult Connection::Private::runOdbc(const QString &sql, const Params &params, QueryResult *rows)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Numerics as exact text: money and decimals must not pass through a double.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql))
        return DbResult::failure(QStringLiteral("engine"), q.lastError().text(), sql);
    for (const QVariant &v : params.positional) {
        if (v.typeId() == qMetaTypeId<Money>())
            q.addBindValue(v.value<Money>().toString());
        else
            q.addBindValue(v);
    }
    for (auto it = params.named.constBegin(); it != params.named.constEnd(); ++it) {
        const QString key
            = it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key();
        q.bindValue(key,
            it.value().typeId() == qMetaTypeId<Money>()
                ? QVariant(it.value().value<Money>().toString())
                : it.value());
    }
    if (!q.exec())
        return DbResult::failure(QStringLiteral("engine"), q.lastError().text(), sql);
    schemaChanged = !q.isSelect();
    if (rows && q.isSelect()) {
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i) {
            rows->columns << rec.fieldName(i);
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
                if (v.isNull() || v.typeId() != QMetaType::QString
                    || (rows->kinds[i] != FieldKind::Float && rows->kinds[i] != FieldKind::Money)) {
                    values << v;
                    continue;
                }
                Money m;
                if (rows->kinds[i] == FieldKind::Money && Money::fromString(v.toString(), &m))
                    values << QVariant::fromValue(m);
                else
                    values << v.toString().toDouble();
            }
            rows->rows << values;
        }
    }
    if (firstKeyword(sql) == QLatin1String("INSERT")) {
        QSqlQuery id(db);
        if (id.exec(QStringLiteral("SELECT @@IDENTITY")) && id.next() && !id.value(0).isNull())
            lastInsertId = id.value(0).toLongLong();
    }
    return DbResult::success();
}

} // namespace hostdb
