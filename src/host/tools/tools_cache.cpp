// What the package reads from the field dictionary, the value limits and the schema for every
// record it edits, kept per connection as long as it cannot have changed.

#include "tools.h"
#include "tools_internal.h"

#include <host/db/transaction.h>

#include <QHash>
#include <QSqlDriver>
#include <QSqlQuery>

#include <memory>
#include <unordered_map>

namespace tessik::detail {

namespace {

const QString kUnique = QStringLiteral("唯一性");

// The table part of a name as the connection reports it in changed(): no database, schema or
// brackets, lower case.
QString bareName(const QString &table)
{
    QString name = table.trimmed();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name = name.mid(dot + 1);
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')) && name.size() >= 2)
        name = name.mid(1, name.size() - 2);
    return name.toLower();
}

class ConnectionCache {
public:
    explicit ConnectionCache(Connection *conn)
        : m_conn(conn)
    {
    }

    // Whether what is kept may be used. Drops it first when the database may have changed it
    // since: another connection committed, the schema changed, or the connection now works
    // on another database (or reopened its file).
    bool validate()
    {
        if (m_conn->isPostgres()) {
            // A server for several workstations: what is read is kept for one batch only (its
            // records need the same dictionary rows and limits); outside a batch nothing is.
            const hostdb::BatchTransaction *batch = hostdb::BatchTransaction::current(m_conn);
            if (!batch) {
                forget();
                return false;
            }
            if (m_batchSerial != batch->serial()) {
                clear();
                m_batchSerial = batch->serial();
            }
            return true;
        }
        QSqlDatabase &db = m_conn->database();
        const QSqlDriver *driver = db.isOpen() ? db.driver() : nullptr;
        const QVariant h = driver ? driver->handle() : QVariant();
        const void *handle = h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0
            ? *static_cast<void *const *>(h.constData())
            : nullptr;
        if (!handle) {
            forget();
            return false;
        }
        if (handle != m_handle || m_conn->currentDatabase() != m_database) {
            forget();
            m_handle = handle;
            m_database = m_conn->currentDatabase();
        }
        // data_version: changes committed by other connections (this one's own changes come
        // through changed()); schema_version: every schema change, this connection's too.
        // The two statements are prepared once per opened file; closing the file finalizes
        // them, and then they fail and are prepared again.
        // Inside a batch that holds the write lock no other connection commits or changes
        // the schema, and a schema change of this connection arrives through changed():
        // the versions are read once per batch.
        const hostdb::BatchTransaction *batch = hostdb::BatchTransaction::current(m_conn);
        const bool locked = batch && batch->excludesOthers();
        if (locked && m_batchSerial == batch->serial())
            return true;
        const std::optional<qint64> schema = version(m_schemaQuery, "PRAGMA schema_version");
        const std::optional<qint64> data = version(m_dataQuery, "PRAGMA data_version");
        m_batchSerial = locked ? batch->serial() : 0;
        if (!schema || !data) {
            forget();
            return false;
        }
        if (*schema != m_schemaVersion || *data != m_dataVersion) {
            clear();
            m_schemaVersion = *schema;
            m_dataVersion = *data;
        }
        return true;
    }

    // A statement of this connection changed `table` (empty: the schema or an unknown table).
    void tableChanged(const QString &table)
    {
        const QString name = bareName(table);
        if (name.isEmpty()) {
            clear();
            m_batchSerial = 0; // the schema changed: read the versions again
        } else if (name == QLatin1String("f_system")) {
            dictionary.clear();
        } else if (name == QLatin1String("f_datalimit")) {
            limits.clear();
        }
    }

    QHash<QString, QList<DictRow>> dictionary; // table as the caller names it
    QHash<QString, Limits> limits; // table as the caller names it
    QHash<QString, QSet<QString>> identities; // lower-case table of the current database

private:
    void clear()
    {
        dictionary.clear();
        limits.clear();
        identities.clear();
    }
    void forget()
    {
        clear();
        m_schemaQuery.reset();
        m_dataQuery.reset();
        m_handle = nullptr;
        m_database.clear();
        m_schemaVersion = -1;
        m_dataVersion = -1;
        m_batchSerial = 0;
    }

    // The number a one-value pragma returns; the statement is reset afterwards, so that it
    // holds no read transaction open.
    std::optional<qint64> version(std::unique_ptr<QSqlQuery> &query, const char *pragma)
    {
        if (!query) {
            query = std::make_unique<QSqlQuery>(m_conn->database());
            query->setForwardOnly(true);
            if (!query->prepare(QLatin1String(pragma))) {
                query.reset();
                return std::nullopt;
            }
        }
        if (!query->exec() || !query->next()) {
            query.reset();
            return std::nullopt;
        }
        bool ok = false;
        const qint64 value = query->value(0).toLongLong(&ok);
        query->finish();
        if (!ok) {
            query.reset();
            return std::nullopt;
        }
        return value;
    }

    Connection *m_conn;
    quint64 m_batchSerial = 0; // the batch whose data_version was read
    std::unique_ptr<QSqlQuery> m_schemaQuery;
    std::unique_ptr<QSqlQuery> m_dataQuery;
    const void *m_handle = nullptr;
    QString m_database;
    qint64 m_schemaVersion = -1;
    qint64 m_dataVersion = -1;
};

std::unordered_map<const Connection *, std::unique_ptr<ConnectionCache>> &registry()
{
    static std::unordered_map<const Connection *, std::unique_ptr<ConnectionCache>> caches;
    return caches;
}

// The valid cache of the connection, made on first use; nullptr when nothing may be kept.
ConnectionCache *cacheOf(Connection *conn)
{
    if (!conn || (!conn->isEmbedded() && !conn->isPostgres()))
        return nullptr;
    auto &caches = registry();
    auto it = caches.find(conn);
    if (it == caches.end()) {
        QObject::connect(conn, &Connection::changed, conn, [conn](const QString &table) {
            const auto found = registry().find(conn);
            if (found != registry().end())
                found->second->tableChanged(table);
        });
        QObject::connect(conn, &QObject::destroyed, [conn]() { registry().erase(conn); });
        it = caches.emplace(conn, std::make_unique<ConnectionCache>(conn)).first;
    }
    return it->second->validate() ? it->second.get() : nullptr;
}

std::optional<QList<DictRow>> readDictionary(const QString &table, Connection *conn)
{
    const QueryResult r = conn->query(
        QStringLiteral("select field_name, field_caption, field_default, field_mark, field_unique "
                       "from f_system where table_name=? order by field_index, Grid_index"),
        { table });
    if (!r.ok())
        return std::nullopt;
    QList<DictRow> out;
    for (const QVariantList &row : r.rows) {
        DictRow d;
        d.field = valueText(row.value(0)).trimmed();
        d.caption = valueText(row.value(1)).trimmed();
        d.defaultText = valueText(row.value(2)).trimmed();
        d.mark = valueText(row.value(3)).trimmed();
        d.unique = valueText(row.value(4)).trimmed() == kUnique;
        if (d.caption.isEmpty())
            d.caption = d.field;
        if (Connection::isIdentifier(d.field))
            out << d;
    }
    return out;
}

std::optional<Limits> readLimits(const QString &table, Connection *conn)
{
    Limits limits;
    limits.tableExists = conn->tableExists(QStringLiteral("f_datalimit"));
    if (!limits.tableExists)
        return limits;
    const QueryResult r = conn->query(
        QStringLiteral(
            "select field_name, min_value, max_value from f_datalimit where table_name=?"),
        { table });
    if (!r.ok())
        return std::nullopt;
    for (const QVariantList &row : r.rows)
        limits.rows << LimitRow { valueText(row.value(0)).trimmed(), row.value(1), row.value(2) };
    return limits;
}

QSet<QString> readIdentities(const QString &table, Connection *conn)
{
    QSet<QString> out;
    if (const auto cols = conn->columns(table)) {
        for (const auto &c : *cols) {
            if (c.identity)
                out.insert(c.name.toLower());
        }
    }
    return out;
}

} // namespace

std::optional<QList<DictRow>> dictionaryRules(const QString &table, Connection *conn)
{
    if (!conn)
        return std::nullopt;
    ConnectionCache *cache = cacheOf(conn);
    if (cache) {
        const auto it = cache->dictionary.constFind(table);
        if (it != cache->dictionary.constEnd())
            return *it;
    }
    // What is read now is at least as new as the versions just checked; a later change moves
    // them on, and the next call drops it.
    auto rules = readDictionary(table, conn);
    if (rules && cache)
        cache->dictionary.insert(table, *rules);
    return rules;
}

std::optional<Limits> valueLimits(const QString &table, Connection *conn)
{
    if (!conn)
        return std::nullopt;
    ConnectionCache *cache = cacheOf(conn);
    if (cache) {
        const auto it = cache->limits.constFind(table);
        if (it != cache->limits.constEnd())
            return *it;
    }
    auto limits = readLimits(table, conn);
    if (limits && cache)
        cache->limits.insert(table, *limits);
    return limits;
}

QSet<QString> identityColumns(const QStringList &tables, Connection *conn)
{
    QSet<QString> ids;
    if (!conn)
        return ids;
    ConnectionCache *cache = cacheOf(conn);
    for (const QString &table : tables) {
        const auto plain = plainTable(table);
        if (table.isEmpty() || !plain)
            continue;
        // Tables of other databases are not kept: only the current database's schema
        // version is watched.
        if (!cache || plain->contains(QLatin1Char('.'))) {
            ids.unite(readIdentities(*plain, conn));
            continue;
        }
        const QString key = plain->toLower();
        auto it = cache->identities.constFind(key);
        if (it == cache->identities.constEnd())
            it = cache->identities.insert(key, readIdentities(*plain, conn));
        ids.unite(*it);
    }
    return ids;
}

} // namespace tessik::detail
