#pragma once
// What a connection keeps between statements on the embedded engine: the column lists of
// the tables it was asked about, the translations of the texts it ran and the prepared
// statements of repeated engine texts. All of it is dropped when the schema changes (by this
// connection or, seen through the schema version, by another one on the same folder).

#include "translator.h"

#include <QHash>
#include <QString>

#include <list>
#include <optional>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace hostdb::engine {

// A small least-recently-used map from text to value.
template <typename V> class LruMap {
public:
    explicit LruMap(int capacity)
        : m_capacity(capacity)
    {
    }
    // The value of `key` (now the most recently used), or null.
    V *find(const QString &key)
    {
        // The same string as the last hit (a caller running its kept text again): no hash of
        // the whole text. The copy of the key held keeps its data from being reused or changed.
        if (m_lastValid && key.constData() == m_lastKey.constData()
            && key.size() == m_lastKey.size()) {
            m_order.splice(m_order.begin(), m_order, m_last);
            return &m_order.front().second;
        }
        const auto it = m_index.constFind(key);
        if (it == m_index.constEnd())
            return nullptr;
        m_order.splice(m_order.begin(), m_order, *it);
        // Only a string with data of its own: data it shares cannot change under the copy.
        m_last = *it;
        m_lastKey = key;
        m_lastValid = m_lastKey.data_ptr().d_ptr() != nullptr;
        return &m_order.front().second;
    }
    // Stores `value`; returns the value that had to make room, if any.
    std::optional<V> insert(const QString &key, V value)
    {
        forgetLast();
        std::optional<V> evicted;
        const auto it = m_index.constFind(key);
        if (it != m_index.constEnd()) {
            evicted = std::move((*it)->second);
            m_order.erase(*it);
            m_index.remove(key);
        } else if (int(m_order.size()) >= m_capacity && !m_order.empty()) {
            evicted = std::move(m_order.back().second);
            m_index.remove(m_order.back().first);
            m_order.pop_back();
        }
        m_order.emplace_front(key, std::move(value));
        m_index.insert(key, m_order.begin());
        return evicted;
    }
    template <typename F> void forEach(F f)
    {
        for (auto &entry : m_order)
            f(entry.second);
    }
    void clear()
    {
        forgetLast();
        m_order.clear();
        m_index.clear();
    }
    int size() const { return int(m_order.size()); }

private:
    using Entry = std::pair<QString, V>;
    void forgetLast()
    {
        m_lastValid = false;
        m_lastKey = QString();
    }
    int m_capacity;
    std::list<Entry> m_order;
    QHash<QString, typename std::list<Entry>::iterator> m_index;
    // The entry of the last hit by its key's string.
    bool m_lastValid = false;
    QString m_lastKey;
    typename std::list<Entry>::iterator m_last;
};

// A prepared statement kept for its text. `busy` while a caller steps it: a nested run of
// the same text then prepares its own.
struct CachedStatement {
    sqlite3_stmt *stmt = nullptr;
    QString keyword; // first keyword, upper-case
    bool busy = false;
    bool stale = false; // dropped from the cache while busy: finalized on release
};

class EngineCache {
public:
    EngineCache();
    ~EngineCache();
    EngineCache(const EngineCache &) = delete;
    EngineCache &operator=(const EngineCache &) = delete;

    // Binds the cache to a handle (null: none); finalizes everything of the previous one.
    void attachHandle(sqlite3 *handle);
    // Drops the schema facts, translations and statements; counts a new schema generation.
    void invalidate();
    // Reads the schema version of each SQLite schema (main, temp and `attached`) and drops
    // everything when one differs from what the cache was filled under.
    void checkSchema(const QList<QString> &attached);
    quint64 generation() const { return m_generation; }

    // Column lists by SQLite schema and table (nullopt kept too: the table does not exist).
    const std::optional<QList<ColumnInfo>> *columns(const QString &schema, const QString &table);
    void setColumns(
        const QString &schema, const QString &table, const std::optional<QList<ColumnInfo>> &cols);

    const Translation *translation(const QString &key);
    void setTranslation(const QString &key, const Translation &t);

    // A statement of the text ready for binding (reset, no bindings): from the cache, or
    // newly prepared and kept when `sql` is one statement. Null with *rc set when the text
    // does not prepare or holds several statements (the caller then prepares piece by piece).
    CachedStatement *acquire(const QString &sql, int *rc);
    // Resets the statement and clears its bindings for the next caller.
    void release(CachedStatement *entry);

private:
    void finalizeStatements();
    sqlite3_stmt *versionStatement(const QString &schema);

    sqlite3 *m_handle = nullptr;
    quint64 m_generation = 0;
    QHash<QString, qint64> m_versions; // schema (lower-case) -> schema version seen
    QHash<QString, sqlite3_stmt *> m_versionStatements;
    QHash<QString, std::optional<QList<ColumnInfo>>> m_columns;
    LruMap<Translation> m_translations;
    LruMap<CachedStatement *> m_statements;
};

} // namespace hostdb::engine
