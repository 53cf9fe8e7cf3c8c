// Schema facts, translations and prepared statements a connection keeps between statements.
#include "enginecache.h"

#include "connection_p.h"

#include <sqlite3.h>

namespace hostdb::engine {

namespace {

// Caches column lists, translated texts and prepared SQLite statements for one handle, and empties
// them together when a schema version moves. checkSchema compares the versions of main, temp and
// the attached schemas with those seen last; a difference ends in invalidate, which also raises
// the generation number. acquire lends a statement out marked busy and release hands it back, so
// the two must be paired. An entry dropped while lent out is only marked stale, and release then
// frees it.
constexpr int kTranslations = 128;
constexpr int kStatements = 64;

QString columnsKey(const QString &schema, const QString &table)
{
    // The unit separator keeps pairs apart that would otherwise join alike: "ab" + "c" and "a" +
    // "bc".
    return schema.toLower() + QChar(0x1f) + table.toLower();
}

// Statements worth keeping: queries, row changes and the savepoint bookkeeping. Schema
// statements run once and change what every other statement means.
bool keepable(const QString &keyword)
{
    static const QSet<QString> words = {
        QStringLiteral("SELECT"),
        QStringLiteral("VALUES"),
        QStringLiteral("INSERT"),
        QStringLiteral("REPLACE"),
        QStringLiteral("UPDATE"),
        QStringLiteral("DELETE"),
        QStringLiteral("WITH"),
        QStringLiteral("SAVEPOINT"),
        QStringLiteral("RELEASE"),
    };
    return words.contains(keyword);
}

// A statement the cache let go of: finalized now, or by its caller when in use.
void drop(const std::optional<CachedStatement *> &evicted)
{
    // Null entries stand for texts acquire chose not to keep; they own nothing.
    if (!evicted || !*evicted)
        return;
    CachedStatement *old = *evicted;
    if (old->busy) {
        old->stale = true;
        return;
    }
    sqlite3_finalize(old->stmt);
    delete old;
}

bool onlyBlanks(const char *from, const char *to)
{
    // A comment after the last semicolon counts as more text, so "SELECT 1; -- x" is not kept.
    for (const char *p = from; p < to; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ';')
            return false;
    return true;
}

} // namespace

EngineCache::EngineCache()
    : m_translations(kTranslations)
    , m_statements(kStatements)
{
}

EngineCache::~EngineCache()
{
    attachHandle(nullptr);
}

void EngineCache::attachHandle(sqlite3 *handle)
{
    invalidate();
    // The version statements survive invalidate because checkSchema steps them again; they belong
    // to the old handle, so they go here.
    for (sqlite3_stmt *stmt : std::as_const(m_versionStatements))
        sqlite3_finalize(stmt);
    m_versionStatements.clear();
    m_versions.clear();
    m_handle = handle;
}

void EngineCache::finalizeStatements()
{
    m_statements.forEach([](CachedStatement *&entry) { drop(entry); });
    // Busy entries leave the map here too; from then on only their borrower holds the pointer.
    m_statements.clear();
}

void EngineCache::invalidate()
{
    ++m_generation;
    m_columns.clear();
    m_translations.clear();
    finalizeStatements();
}

sqlite3_stmt *EngineCache::versionStatement(const QString &schema)
{
    const auto it = m_versionStatements.constFind(schema);
    if (it != m_versionStatements.constEnd())
        return *it;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = (QStringLiteral("PRAGMA ") + quoteSqlite(schema)
        + QStringLiteral(".schema_version"))
                               .toUtf8();
    if (sqlite3_prepare_v2(m_handle, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    // A failed prepare is stored as null as well; the schema then reads as version -1 and counts
    // as changed.
    m_versionStatements.insert(schema, stmt);
    return stmt;
}

void EngineCache::checkSchema(const QList<QString> &attached)
{
    if (!m_handle)
        return;
    QList<QString> schemas { QStringLiteral("main"), QStringLiteral("temp") };
    for (const QString &s : attached)
        schemas << s.toLower();
    bool changed = false;
    QHash<QString, qint64> now;
    for (const QString &schema : std::as_const(schemas)) {
        sqlite3_stmt *stmt = versionStatement(schema);
        qint64 version = -1;
        if (stmt) {
            if (sqlite3_step(stmt) == SQLITE_ROW)
                version = sqlite3_column_int64(stmt, 0);
            sqlite3_reset(stmt);
        }
        now.insert(schema, version);
        const auto seen = m_versions.constFind(schema);
        // An unknown version (-1) counts as a change on each call, so entries from before the call
        // are not reused.
        if (seen == m_versions.constEnd() || *seen != version || version < 0)
            changed = true;
    }
    // Catches a detached schema, which the loop over the present ones cannot see: three versions
    // before, two now.
    if (now.size() != m_versions.size())
        changed = true;
    if (changed) {
        invalidate();
        // A detached schema's version statement would fail from now on.
        for (auto it = m_versionStatements.begin(); it != m_versionStatements.end();) {
            if (!now.contains(it.key())) {
                sqlite3_finalize(it.value());
                it = m_versionStatements.erase(it);
            } else {
                ++it;
            }
        }
    }
    m_versions = now;
}

const std::optional<QList<ColumnInfo>> *EngineCache::columns(
    const QString &schema, const QString &table)
{
    const auto it = m_columns.constFind(columnsKey(schema, table));
    // Null means not asked yet, nullopt means no such table. The pointer goes into the hash and
    // may not outlast a later setColumns or invalidate.
    return it == m_columns.constEnd() ? nullptr : &*it;
}

void EngineCache::setColumns(
    const QString &schema, const QString &table, const std::optional<QList<ColumnInfo>> &cols)
{
    m_columns.insert(columnsKey(schema, table), cols);
}

const Translation *EngineCache::translation(const QString &key)
{
    return m_translations.find(key);
}

void EngineCache::setTranslation(const QString &key, const Translation &t)
{
    m_translations.insert(key, t);
}

CachedStatement *EngineCache::acquire(const QString &sql, int *rc)
{
    *rc = SQLITE_OK;
    if (!m_handle)
        return nullptr;
    if (CachedStatement **found = m_statements.find(sql)) {
        CachedStatement *entry = *found;
        // Null with SQLITE_OK is not an error: the caller has to prepare the text itself.
        if (!entry || entry->busy)
            return nullptr; // a text of several statements, or in use by an outer caller
        entry->busy = true;
        return entry;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    *rc = sqlite3_prepare_v2(m_handle, text.constData(), int(text.size()), &stmt, &tail);
    // SQLite reports OK with a null statement for a text that is empty or only a comment.
    if (*rc != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    const QString keyword = firstKeywordOf(QString::fromUtf8(sqlite3_sql(stmt)));
    if (!onlyBlanks(tail, text.constData() + text.size()) || !keepable(keyword)) {
        sqlite3_finalize(stmt);
        // Remembered as not kept, so that the next run prepares it only once.
        drop(m_statements.insert(sql, nullptr));
        return nullptr;
    }
    auto *entry = new CachedStatement;
    entry->stmt = stmt;
    entry->keyword = keyword;
    entry->busy = true;
    drop(m_statements.insert(sql, entry));
    return entry;
}

void EngineCache::release(CachedStatement *entry)
{
    if (!entry)
        return;
    entry->busy = false;
    if (entry->stale) {
        sqlite3_finalize(entry->stmt);
        delete entry;
        return;
    }
    // Reset ends the read the statement may still hold; bindings survive a reset, so they are
    // cleared separately.
    sqlite3_reset(entry->stmt);
    sqlite3_clear_bindings(entry->stmt);
}

} // namespace hostdb::engine
