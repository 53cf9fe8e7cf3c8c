// Dataset: reading, fields, rows, navigation, sort, filter, master-detail, display updates.
// Editing and write-back are in datasetedit.cpp.
#include "dataset_p.h"

#include "collation.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace hostdb {

namespace {

// Alias of the key column that injectRowid() puts in front of a select's own columns. StoreSink
// and the server branch of read() recognise that column by its being first, not by this name, so
// nothing may be put before it.
const char kRowidColumn[] = "hostdb_rowid";

// Top-level words of an SQLite select (strings, quoted names, comments and parenthesised
// parts skipped), upper-case, with "," kept; enough to tell a single-table select.
QStringList topLevelWords(const QString &sql)
{
    // For "SELECT a, (SELECT b FROM c) FROM [t]" the result is SELECT, A, ",", FROM, <name>: the
    // inner select lies at depth 1 and leaves no words.
    QStringList words;
    int depth = 0;
    const int n = int(sql.size());
    for (int i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')
            || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            ++i;
            while (i < n) {
                if (sql[i] == close) {
                    // A doubled closing quote is a quote inside the text, so the scan goes on
                    // behind both. Square brackets have no such escape here: the first "]" ends
                    // the name.
                    if (close != QLatin1Char(']') && i + 1 < n && sql[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
            // The placeholder holds the place of a quoted name or string without its text, so a
            // column called "union" or "from" is not taken for the keyword.
            if (depth == 0)
                words << QStringLiteral("<name>");
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int end = int(sql.indexOf(QLatin1String("*/"), i + 2));
            // A comment without an end swallows the rest of the text.
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('(')) {
            ++depth;
            ++i;
        } else if (c == QLatin1Char(')')) {
            --depth;
            ++i;
        } else if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            int j = i;
            while (j < n
                && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')
                    || sql[j] == QLatin1Char('$')))
                ++j;
            if (depth == 0)
                words << sql.mid(i, j - i).toUpper();
            i = j;
        } else {
            // The semicolon is kept as well as the comma, since isSingleTableSelect() refuses a
            // text that contains one.
            if (depth == 0 && (c == QLatin1Char(',') || c == QLatin1Char(';')))
                words << QString(c);
            ++i;
        }
    }
    return words;
}

// A select of one table without grouping, distinct rows or set operations: its rows are
// rows of that table and can be written back.
bool isSingleTableSelect(const QString &sql)
{
    const QStringList w = topLevelWords(sql);
    if (w.size() < 2 || w[0] != QLatin1String("SELECT"))
        return false;
    if (w[1] == QLatin1String("DISTINCT"))
        return false;
    // Looked for among all top-level words. A JOIN or UNION inside a parenthesised subquery does
    // not count, because topLevelWords() has left it out.
    static const QSet<QString> refused = {
        QStringLiteral("JOIN"),
        QStringLiteral("UNION"),
        QStringLiteral("INTERSECT"),
        QStringLiteral("EXCEPT"),
        QStringLiteral("GROUP"),
        QStringLiteral("HAVING"),
        QStringLiteral("WINDOW"),
        QStringLiteral(";"),
    };
    int from = -1;
    for (int i = 0; i < w.size(); ++i) {
        if (refused.contains(w[i]))
            return false;
        if (from < 0 && w[i] == QLatin1String("FROM"))
            from = i;
    }
    if (from < 0)
        return false;
    static const QSet<QString> ends
        = { QStringLiteral("WHERE"), QStringLiteral("ORDER"), QStringLiteral("LIMIT") };
    // Commas before FROM separate result columns and commas after ORDER separate sort terms;
    // between FROM and the next clause a comma means a second table. So "select a, b from t order
    // by a, b" passes and "select a from t, u" does not.
    for (int i = from + 1; i < w.size() && !ends.contains(w[i]); ++i)
        if (w[i] == QLatin1String(","))
            return false;
    return true;
}

// Turns "select a from t" into "select rowid AS hostdb_rowid, a from t". The caller must have
// checked the text with isSingleTableSelect(), so that the first "select" found is the one of the
// statement. `rowid` names the engine's row address: rowid on SQLite, ctid on the server engine.
QString injectRowid(const QString &sql, const QString &rowid = QStringLiteral("rowid"))
{
    // The select keyword is the first word (the translation renders it first).
    const int at = int(sql.indexOf(QLatin1String("select"), 0, Qt::CaseInsensitive));
    return sql.left(at + 6) + QLatin1Char(' ') + rowid + QStringLiteral(" AS ") + QLatin1String(kRowidColumn)
        + QStringLiteral(",") + sql.mid(at + 6);
}

// Three-way order of two values: below 0, 0 or above 0. Empty values come first and equal each
// other, then like kinds are compared by value, and what is left is compared as text. locate()
// uses it to test for equality, SortColumn for columns that raw cells cannot order.
int compareValues(const QVariant &a, const QVariant &b, bool caseInsensitive = true)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const int moneyId = qMetaTypeId<Money>();
    const int ta = a.typeId();
    const int tb = b.typeId();
    // Two money values are compared by their units, without a detour through double that could
    // round them.
    if (ta == moneyId && tb == moneyId) {
        const auto x = a.value<Money>().units();
        const auto y = b.value<Money>().units();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    auto numeric = [moneyId](int t) {
        return t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::Double
            || t == QMetaType::Bool || t == moneyId || t == QMetaType::UInt
            || t == QMetaType::ULongLong || t == QMetaType::Float;
    };
    if (numeric(ta) && numeric(tb)) {
        // Whole numbers are compared as 64-bit integers because a double cannot tell
        // 9007199254740992 from 9007199254740993. Pairs with any other numeric type go through
        // double below.
        if ((ta == QMetaType::LongLong || ta == QMetaType::Int)
            && (tb == QMetaType::LongLong || tb == QMetaType::Int)) {
            const qlonglong x = a.toLongLong();
            const qlonglong y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // A plain date counts as midnight of its day, so it equals a datetime at 00:00:00 of that day.
    if ((ta == QMetaType::QDateTime || ta == QMetaType::QDate)
        && (tb == QMetaType::QDateTime || tb == QMetaType::QDate)) {
        const QDateTime x = a.toDateTime();
        const QDateTime y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Mixed kinds end here too: the number 10 against the text "9" compares "10" with "9" and
    // comes first.
    return a.toString().compare(
        b.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

// One sort key of every stored row (see rebuildView).
class SortColumn {
public:
    // Reads the field's raw cell from stored rows 0 to count-1, then picks how compare() will
    // order them. Raw cells are used when the whole column has one storage class that suits its
    // kind; otherwise each cell is converted to a QVariant once, here, and not again for each
    // comparison. The raw texts are kept as pointer and length, so their bytes must stay in place
    // for as long as compare() is called.
    void fill(const CellStore &store, int field, FieldKind kind, int count)
    {
        m_raw.resize(std::size_t(count));
        // Empty cells speak against neither flag, so a column with gaps can still take a raw way.
        // In a column with nothing but empty cells both stay true, and compare() then finds all
        // rows equal.
        bool texts = true, numbers = true;
        for (int i = 0; i < count; ++i) {
            Raw &r = m_raw[std::size_t(i)];
            store.rawRow(i, &field, 1, &r);
            texts = texts && (r.type == 0 || r.type == 3);
            numbers = numbers && (r.type == 0 || r.type == 1 || r.type == 2);
        }
        if (texts && kind == FieldKind::DateTime) {
            m_way = Way::Bytes; // year-month-day texts
        } else if (texts && kind != FieldKind::Money && kind != FieldKind::Integer
            && kind != FieldKind::Float && kind != FieldKind::Boolean) {
            m_way = Way::Texts;
            rankTexts();
        } else if (numbers && kind != FieldKind::Text) {
            m_way = Way::Numbers;
        } else {
            m_way = Way::Values;
            // compare() reads just m_values on this way, so the raw cells can go.
            m_raw.clear();
            m_values.reserve(std::size_t(count));
            for (int i = 0; i < count; ++i)
                m_values.push_back(store.sortValue(i, field, kind));
        }
    }

    // <0, 0, >0 for stored rows a and b; an empty value first.
    int compare(int a, int b) const
    {
        if (m_way == Way::Values)
            return compareValues(m_values[std::size_t(a)], m_values[std::size_t(b)]);
        const Raw &x = m_raw[std::size_t(a)];
        const Raw &y = m_raw[std::size_t(b)];
        // Handled before the switch, because an empty cell has no number, place or bytes to
        // compare. The order is that of compareValues(): empty first.
        if (x.type == 0 || y.type == 0)
            return x.type == y.type ? 0 : (x.type == 0 ? -1 : 1);
        switch (m_way) {
        case Way::Numbers:
            // Two integers are compared exactly; as soon as one side is a real, both are compared
            // as doubles below.
            if (x.type == 1 && y.type == 1)
                return x.integer < y.integer ? -1 : (x.integer > y.integer ? 1 : 0);
            {
                const double p = x.type == 1 ? double(x.integer) : x.real;
                const double q = y.type == 1 ? double(y.integer) : y.real;
                return p < q ? -1 : (p > q ? 1 : 0);
            }
        case Way::Texts:
            // `integer` holds the place that rankTexts() worked out, so no text is touched while
            // the rows are sorted.
            return x.integer < y.integer ? -1 : (x.integer > y.integer ? 1 : 0);
        case Way::Bytes: {
            // Year, month, day and time have fixed widths with the largest unit first, so byte
            // order is time order. When one text is the start of the other, the shorter comes
            // first: "2024-05-01" (midnight) before "2024-05-01 08:00:00".
            const int c = std::memcmp(x.data, y.data, std::min(x.size, y.size));
            return c != 0 ? c : (x.size < y.size ? -1 : (x.size > y.size ? 1 : 0));
        }
        case Way::Values:
            break;
        }
        return 0;
    }

private:
    // Each text's place among the column's texts in the engine's order, into `integer`: the
    // distinct texts (a column repeats its names and departments) are ordered once, texts the
    // order holds equal share a place; the rows are then sorted by their places.
    void rankTexts()
    {
        // The map's keys are views of the cells' own bytes; no text is copied. With the cells "b",
        // "a", "b" and an order that puts a before b, the distinct texts sort to "a", "b" with
        // places 0 and 1, and the cells get 1, 0, 1.
        std::unordered_map<std::string_view, qint64> place;
        std::vector<std::string_view> distinct;
        for (Raw &r : m_raw) {
            if (r.type == 0)
                continue;
            // `added` is true at the first sight of a text, so each distinct text enters the list
            // to be sorted once. The place 0 is provisional until the sort is done.
            const auto [it, added] = place.try_emplace(std::string_view(r.data, r.size), 0);
            if (added)
                distinct.push_back(it->first);
        }
        std::sort(distinct.begin(), distinct.end(), [](std::string_view a, std::string_view b) {
            return collation::compare(a, b) < 0;
        });
        qint64 rank = 0;
        for (std::size_t i = 0; i < distinct.size(); ++i) {
            // The place rises only where two neighbours differ in the collation. Texts with
            // different bytes that the collation holds equal thus tie, and the next sort key
            // decides between their rows.
            if (i > 0 && collation::compare(distinct[i - 1], distinct[i]) != 0)
                ++rank;
            place[distinct[i]] = rank;
        }
        for (Raw &r : m_raw)
            if (r.type != 0)
                r.integer = place[std::string_view(r.data, r.size)];
    }

    // How compare() orders the column: Values by compareValues(), Numbers by the raw integer or
    // real, Texts by the places from rankTexts(), Bytes by the stored characters.
    enum class Way { Values, Numbers, Texts, Bytes };
    struct Raw {
        int type = 0; // 0 null, 1 integer, 2 real, 3 text, 4 blob (CellStore::rawRow)
        // The cell's integer, or after rankTexts() the place of its text.
        qint64 integer = 0;
        double real = 0;
        const char *data = nullptr;
        std::size_t size = 0;
    };
    Way m_way = Way::Values;
    // One entry per stored row, at the row's store index; empty when the way is Values.
    std::vector<Raw> m_raw;
    // Filled on the way Values alone, also by store index.
    std::vector<QVariant> m_values;
};

// Moves the result of a run on the embedded engine into the Dataset: begin() rebuilds the field
// lists and empties the store, row() appends one stored row. With `injected` set, column 0 is the
// row key from injectRowid(); it goes into keys and is left out of the fields. Since begin()
// starts afresh, a text with several selects leaves the rows of the last one.
class StoreSink : public RowSink {
public:
    StoreSink(Dataset::Private *d, bool injected)
        : m_d(d)
        , m_injected(injected)
    {
    }
    void begin(sqlite3_stmt *stmt) override
    {
        m_d->names.clear();
        m_d->kinds.clear();
        m_d->declared.clear();
        m_d->baseColumns.clear();
        m_d->keys.clear();
        m_origins.clear();
        const int n = sqlite3_column_count(stmt);
        m_offset = m_injected ? 1 : 0;
        m_d->baseTable.clear();
        m_d->baseSchema.clear();
        if (m_injected) {
            // The origin functions are part of SQLite when it is built with
            // SQLITE_ENABLE_COLUMN_METADATA. They give null for an expression; baseTable then
            // stays empty, and read() takes that as a sign to run the statement without the key.
            const char *table = sqlite3_column_table_name(stmt, 0);
            const char *db = sqlite3_column_database_name(stmt, 0);
            if (table && db) {
                m_d->baseTable = QString::fromUtf8(table);
                m_d->baseSchema = QString::fromUtf8(db);
                // "main" is the schema of the connection's current database, so its real name is
                // asked for; for any other schema the schema name itself is used.
                m_d->baseDatabase = m_d->baseSchema == QLatin1String("main")
                    ? m_d->conn->currentDatabase()
                    : m_d->baseSchema;
                // In a table with an INTEGER PRIMARY KEY column SQLite treats rowid as that column
                // and reports its name, for example "id". Otherwise it reports "rowid".
                const char *alias = sqlite3_column_origin_name(stmt, 0);
                m_d->rowidColumn = QString::fromUtf8(alias ? alias : "rowid");
            }
        }
        for (int c = m_offset; c < n; ++c) {
            m_d->names << QString::fromUtf8(sqlite3_column_name(stmt, c));
            const FieldKind k = engine::declaredKind(stmt, c);
            m_d->kinds << k;
            // Marks the fields whose kind comes from a table column. row() may set the kind of the
            // others from their data, but not of these.
            m_d->declared << (k != FieldKind::Unknown);
            QString base;
            const char *table = sqlite3_column_table_name(stmt, c);
            const char *db = sqlite3_column_database_name(stmt, c);
            const char *origin = sqlite3_column_origin_name(stmt, c);
            // Only a column of the very table the key belongs to gets a base column. Expressions
            // get an empty name instead of being skipped, so that baseColumns keeps the same
            // indexes as names.
            if (!m_d->baseTable.isEmpty() && table && db && origin
                && m_d->baseTable == QString::fromUtf8(table)
                && m_d->baseSchema == QString::fromUtf8(db))
                base = QString::fromUtf8(origin);
            m_d->baseColumns << base;
        }
        m_width = n - m_offset;
        // The store takes the new width here, before the first row arrives.
        m_d->store.clear(m_width);
    }
    void row(sqlite3_stmt *stmt) override
    {
        // One key for each appendRow() below, in the same order: keys[i] belongs to stored row i,
        // which read() relies on when it matches ids.
        if (m_injected)
            m_d->keys << sqlite3_column_int64(stmt, 0);
        // Fields without a declared kind take the kind of their first value that is not null. If
        // such a field is null in two rows and 3.5 in the third, it becomes Float at the third.
        // Once no field is waiting, later rows skip the loop.
        if (m_untyped) {
            m_untyped = false;
            for (int c = 0; c < m_width; ++c) {
                FieldKind &k = m_d->kinds[c];
                if (!m_d->declared[c] && k == FieldKind::Unknown) {
                    switch (sqlite3_column_type(stmt, c + m_offset)) {
                    case SQLITE_INTEGER:
                        k = FieldKind::Integer;
                        break;
                    case SQLITE_FLOAT:
                        k = FieldKind::Float;
                        break;
                    case SQLITE_TEXT:
                        k = FieldKind::Text;
                        break;
                    case SQLITE_BLOB:
                        k = FieldKind::Blob;
                        break;
                    default:
                        m_untyped = true;
                        break; // null: ask the next row
                    }
                }
            }
        }
        m_d->store.appendRow(stmt, m_offset);
    }

private:
    Dataset::Private *m_d;
    bool m_injected;
    // Number of leading columns that are not fields: 1 with an injected key, else 0.
    int m_offset = 0;
    int m_width = 0;
    // True while a field may still need its kind from a coming row.
    bool m_untyped = true;
    QStringList m_origins;
};

} // namespace

// ---------------------------------------------------------------------------------------

Dataset::Dataset(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    registerMetaTypes();
    // Private emits the signals through q and hands *q to the filter predicate.
    d->q = this;
}

Dataset::~Dataset()
{
    // QObject would cut these links in its own destructor, but by then d is gone, and the handlers
    // read d.
    for (const auto &c : std::as_const(d->masterLinks))
        disconnect(c);
}

void Dataset::setConnection(Connection *connection)
{
    if (d->conn == connection)
        return;
    // The rows and their keys belong to the old connection, so they are dropped before the pointer
    // changes.
    close();
    d->conn = connection;
}

Connection *Dataset::connection() const
{
    return d->conn;
}

void Dataset::setSql(const QString &sql)
{
    // The rows of the old text go; the parameter values stay, and a new text with the same names
    // takes them over.
    if (isOpen())
        close();
    d->sql = sql;
}

QString Dataset::sql() const
{
    return d->sql;
}

// ":id" and "id" name the same parameter.
static QString bareName(const QString &name)
{
    return name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
}

void Dataset::setParam(const QString &name, const QVariant &value)
{
    // Keys of params are lower-case. Whatever reads or writes the map has to fold the name the
    // same way, as bindings() and followMaster() do.
    d->params.insert(bareName(name).toLower(), value);
}

QVariant Dataset::param(const QString &name) const
{
    return d->params.value(bareName(name).toLower());
}

// Returns false in every case, so that a caller can note the error and leave with one "return
// fail(...)".
bool Dataset::Private::fail(const QString &code, const QString &message)
{
    lastError = DbResult::failure(code, message, sql);
    return false;
}

QStringList Dataset::Private::parameterNames() const
{
    // Names in the order of their first appearance and in that spelling, without repeats that
    // differ in case. "a = :Id or b = :id or c = ':x'" gives just Id, since the last one is inside
    // a string.
    QStringList out;
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // A doubled quote needs no case of its own: 'it''s' is skipped as two strings side by
        // side. A quote that is not closed ends the search with the names found so far.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const int end = int(sql.indexOf(close, i + 1));
            if (end < 0)
                break;
            i = end;
        } else if (c == QLatin1Char('#')) {
            // An Access date literal #2024-05-01 08:00:00#; a temp table name #t is not one.
            const int end = int(sql.indexOf(QLatin1Char('#'), i + 1));
            // All characters between the two signs must be able to stand in a date. In "#t join
            // #u" the text between them is "t join ", so one sign is stepped over and the scan
            // goes on right behind it, where parameters are still found.
            bool date = end > i + 1;
            for (int k = i + 1; date && k < end; ++k)
                date = sql[k].isDigit() || QStringLiteral("-/: .").contains(sql[k]);
            if (date)
                i = end;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int end = int(sql.indexOf(QLatin1String("*/"), i + 2));
            if (end < 0)
                break;
            i = end + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char(':') && i + 1 < n
            && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))
            && (i == 0 || sql[i - 1] != QLatin1Char(':'))) {
            // The checks above keep a "::" cast out: in "b::text" the first colon is followed by
            // no letter, and the second has a colon before it. A digit after the colon does not
            // start a name either, so "08:30" is left alone.
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            if (!out.contains(name, Qt::CaseInsensitive))
                out << name;
            // The loop's own step then lands on the first character after the name.
            i = j - 1;
        }
    }
    return out;
}

Params Dataset::Private::bindings() const
{
    // Holds the statement's parameters and no others, in the statement's spelling. One that was
    // not set gets an invalid QVariant, so it is still present in the map.
    QVariantMap named;
    for (const QString &name : parameterNames())
        named.insert(name, params.value(name.toLower()));
    Params p;
    p.named = named;
    return p;
}

// Runs the statement and replaces fields, stored rows, keys and ids. The view and the current row
// are left as they were, so after a success the caller has to call rebuildView(). After a failure
// the fields and rows may be partly replaced, and the caller has to clear them. With keepIds, rows
// that were there before keep their id, which lets refresh() find the current row again.
bool Dataset::Private::read(bool keepIds)
{
    if (!conn)
        return fail(QStringLiteral("state"), QStringLiteral("the dataset has no connection"));
    if (sql.trimmed().isEmpty())
        return fail(QStringLiteral("state"), QStringLiteral("the dataset has no statement"));
    Connection::Private *c = conn->d.get();
    // Whatever the outcome, the fields may be others now.
    struct FieldsChanged {
        quint64 &version;
        // Runs on each way out of read(), after the names have been set, so the next field lookup
        // makes indexFields() build its tables anew.
        ~FieldsChanged() { ++version; }
    } fieldsChanged { fieldsVersion };
    const QList<qint64> oldIds = keepIds ? ids : QList<qint64>();
    const QList<qint64> oldKeys = keepIds ? keys : QList<qint64>();
    // The old rows are copied only when they had no key, as just then the ids have to be matched
    // by the rows' values.
    const CellStore oldStore = keepIds && baseTable.isEmpty() ? store : CellStore();
    const QStringList oldNames = names;
    if (c->server) {
        // A server engine: rows and where they come from; written back by the table's key.
        Translation t = Translator::translate(sql, c->dialect, *c->server);
        // A select of one table also reads each row's physical address, the key of a table
        // without identity or primary key (what the embedded engine's rowid is to it).
        const bool injected = t.ok && t.steps.size() == 1
            && t.steps[0].kind == EngineStep::Kind::Sql && isSingleTableSelect(t.steps[0].sql);
        if (injected)
            t.steps[0].sql = injectRowid(t.steps[0].sql, QStringLiteral("ctid"));
        QueryResult r;
        RowOrigin origin;
        r.result = c->server->runForEdit(sql, t, bindings(), &r, &origin);
        // The address column was added for the key and is no field: it is taken out of the
        // columns, the kinds and each row alike, so that their indexes stay in step.
        if (r.ok() && injected && !r.columns.isEmpty()) {
            r.columns.removeFirst();
            r.kinds.removeFirst();
            for (QVariantList &row : r.rows)
                row.removeFirst();
            if (!origin.table.isEmpty()) {
                origin.columns.removeFirst();
                // The position counted the address column too: 3 becomes 2, and 0, the address
                // itself, becomes -1, which sends the key lookup below to origin.addresses.
                --origin.keyField; // -1: the row's address
            }
        }
        // Taken over before the result is checked, so it is up to date after a failed statement as
        // well.
        c->currentDb = c->server->currentDatabase();
        if (!r.ok()) {
            lastError = r.result;
            return false;
        }
        names = r.columns;
        kinds = r.kinds;
        declared = QList<bool>(names.size(), true);
        store.clear(int(names.size()));
        keys.clear();
        for (const QVariantList &row : std::as_const(r.rows)) {
            store.appendNullRow();
            for (int f = 0; f < row.size() && f < names.size(); ++f)
                store.set(store.rows() - 1, f, row[f]);
        }
        if (!origin.table.isEmpty()) {
            // One key per stored row, in row order: the value of the key field, or the row's
            // address when no field holds the key.
            for (int i = 0; i < r.rows.size(); ++i)
                keys << (origin.keyField >= 0 ? r.rows[i].value(origin.keyField).toLongLong()
                                              : origin.addresses.value(i));
        }
        baseTable = origin.table;
        baseSchema = origin.schema;
        baseDatabase = origin.schema;
        rowidColumn = origin.key;
        baseColumns = origin.table.isEmpty() ? QStringList(names.size(), QString()) : origin.columns;
    } else if (!c->embedded) {
        // The ODBC route: rows through the connection; read-only.
        const QueryResult r = conn->query(sql, bindings());
        if (!r.ok()) {
            lastError = r.result;
            return false;
        }
        names = r.columns;
        kinds = r.kinds;
        declared = QList<bool>(names.size(), true);
        // No field leads back to a table column, and with baseTable empty isReadOnly() reports
        // true.
        baseColumns = QStringList(names.size(), QString());
        baseTable.clear();
        keys.clear();
        store.clear(int(names.size()));
        for (const QVariantList &row : r.rows) {
            store.appendNullRow();
            for (int c = 0; c < row.size() && c < names.size(); ++c)
                store.set(store.rows() - 1, c, row[c]);
        }
    } else {
        const Translation t = c->translateText(sql);
        if (!t.ok)
            return fail(QStringLiteral("translate"), t.error);
        // schemaOf() attaches a database when needed. One that cannot be reached ends the read
        // here with its error, before either of the runs below.
        for (const QString &db : t.databases) {
            QString error;
            if (c->schemaOf(db, &error).isEmpty())
                return fail(QStringLiteral("engine"), error);
        }
        const Params p = bindings();
        bool done = false;
        // First try: the translated select with the row key in front, which makes the rows
        // writable. It is run with translate=false because the text is already SQLite.
        if (t.steps.size() == 1 && t.steps[0].kind == EngineStep::Kind::Sql
            && isSingleTableSelect(t.steps[0].sql)) {
            StoreSink sink(this, true);
            const DbResult r = c->run(injectRowid(t.steps[0].sql), p, &sink, false);
            // Success also needs a known base table: a key column without an origin names no table
            // that could be written to.
            done = r.ok && !baseTable.isEmpty();
        }
        // The plain run, for joins, groupings and several steps, and also when the run with the
        // key failed, as it does for a table without a rowid. The error of that first try is not
        // reported; the one of this run is. Its rows have no base table and so are read-only.
        if (!done) {
            StoreSink sink(this, false);
            const DbResult r = c->run(sql, p, &sink, true);
            if (!r) {
                lastError = r;
                return false;
            }
            baseTable.clear();
            baseSchema.clear();
            baseColumns = QStringList(names.size(), QString());
        }
    }
    const int count = storeCount();
    QHash<qint64, qint64> byKey;
    QMultiHash<QByteArray, qint64> bySignature;
    // Keys are the better match, as a row keeps its id even when other columns have changed. If
    // the earlier read had no keys, the map stays empty and the rows get new ids.
    if (keepIds && !baseTable.isEmpty()) {
        for (int i = 0; i < oldKeys.size() && i < oldIds.size(); ++i)
            byKey.insert(oldKeys[i], oldIds[i]);
    } else if (keepIds && oldNames == names) {
        // No key: a row keeps its id when a row with the same values was there before.
        for (int i = oldIds.size() - 1; i >= 0; --i)
            bySignature.insert(oldStore.signature(i), oldIds[i]);
    }
    ids.clear();
    ids.reserve(count);
    for (int i = 0; i < count; ++i) {
        qint64 id = -1;
        if (!byKey.isEmpty()) {
            id = byKey.value(keys[i], -1);
        } else if (!bySignature.isEmpty()) {
            const QByteArray sig = store.signature(i);
            // find() returns the entry inserted last, and the old rows were inserted from the end.
            // Equal rows with ids 4, 5 and 6 are therefore found as 4, 5, 6, and the erase keeps
            // one id from going to two rows.
            auto it = bySignature.find(sig);
            if (it != bySignature.end()) {
                id = *it;
                bySignature.erase(it);
            }
        }
        // nextId just counts up, so a row without a match does not get the id of a row that has
        // gone.
        ids << (id >= 0 ? id : nextId++);
    }
    if (baseTable.isEmpty())
        keys.clear();
    lastError = DbResult::success();
    return true;
}

// Builds the view, the list of store indexes in display order, from the rows that pass the filter,
// then sorts it and sets the current row. keepId is the id of the row to stay on; with -1 the
// position in `current` is kept as far as the view reaches. No signal is sent; that is left to the
// caller.
void Dataset::Private::rebuildView(qint64 keepId)
{
    touch();
    const int count = storeCount();
    view.clear();
    view.reserve(count);
    // The sort text is resolved on each rebuild, because the same name may be at another index
    // after a read.
    resolveSort();
    // A row being inserted is shown whatever the filter says, so it does not vanish while it is
    // still being filled in.
    for (int i = 0; i < count; ++i)
        if (i == insertStoreRow || !filter || filter(*q, i))
            view << i;
    if (!sortKeys.isEmpty()) {
        // The keys once per row, then the comparisons on them: a column of texts by the
        // engine's text order (pinyin) of the stored UTF-8 bytes, as each text's place among
        // the column's texts; a column of numbers by value; both read from the store without
        // conversion. Any other column (dates kept as text compare as text, mixed kinds) as
        // values.
        std::vector<SortColumn> keysOf(sortKeys.size());
        for (int k = 0; k < sortKeys.size(); ++k)
            keysOf[k].fill(store, sortKeys[k].first, readKind(sortKeys[k].first), count);
        // Stable, so rows with equal keys stay in the order in which the statement returned them.
        std::stable_sort(view.begin(), view.end(), [&](int a, int b) {
            // The row being inserted goes to the end in either direction. Compared with itself it
            // gives false, as a sort order must.
            if (a == insertStoreRow || b == insertStoreRow)
                return b == insertStoreRow && a != insertStoreRow;
            for (int k = 0; k < sortKeys.size(); ++k) {
                const int c = keysOf[k].compare(a, b);
                // Descending turns the whole comparison round, so empty values, first in ascending
                // order, come last.
                if (c != 0)
                    return sortKeys[k].second ? c > 0 : c < 0;
            }
            return false;
        });
    }
    int row = -1;
    if (keepId >= 0) {
        for (int i = 0; i < view.size(); ++i)
            if (ids[view[i]] == keepId) {
                row = i;
                break;
            }
    }
    // The row is gone or filtered out, or none was asked for: the old position is limited to the
    // view. Position 7 in a view of 5 rows becomes 4, and an empty view gives -1.
    if (row < 0)
        row = view.isEmpty() ? -1 : qBound(0, current, int(view.size()) - 1);
    current = row;
}

void Dataset::Private::notifyReset()
{
    if (!quiet())
        emit q->reset();
}

// Does not check the range; setCurrentRow() does that for its callers. `force` sends the signal
// although the index is the same, for a different row at an unchanged position.
void Dataset::Private::setCurrentIndex(int row, bool force)
{
    if (row == current && !force)
        return;
    current = row;
    if (!quiet())
        emit q->currentRowChanged(row);
}

void Dataset::Private::setState(State s)
{
    if (state == s)
        return;
    // Set before the signal, so a handler that asks state() gets the new one.
    state = s;
    if (!quiet())
        emit q->stateChanged(s);
}

bool Dataset::open()
{
    if (isOpen())
        close();
    // Comes before the read, so that the statement runs with the values of the master's current
    // row.
    d->followMaster();
    d->buffer.clear();
    d->insertStoreRow = -1;
    if (!d->read(false)) {
        // read() may have stopped halfway, so its partial result is removed. The state is still
        // Inactive here, and lastError keeps the reason.
        ++d->fieldsVersion;
        d->names.clear();
        d->store.clear(0);
        d->ids.clear();
        d->keys.clear();
        d->view.clear();
        d->touch();
        d->current = -1;
        return false;
    }
    // Together with the -1 below this selects the first row, or -1 when there are none.
    d->current = 0;
    d->rebuildView(-1);
    // The rows and the state are complete before opened, reset and currentRowChanged go out, so
    // their handlers can read the dataset. opened is sent even while the controls are disabled.
    d->setState(State::Browse);
    emit opened();
    d->notifyReset();
    if (!d->quiet())
        emit currentRowChanged(d->current);
    return true;
}

// Drops fields, rows and any pending edit without writing it. Statement, parameters, sort, filter
// and master stay, so open() brings back the same view.
void Dataset::close()
{
    if (d->state == State::Inactive)
        return;
    d->buffer.clear();
    d->insertStoreRow = -1;
    ++d->fieldsVersion;
    d->names.clear();
    d->kinds.clear();
    d->declared.clear();
    d->baseColumns.clear();
    d->baseTable.clear();
    d->store.clear(0);
    d->ids.clear();
    d->keys.clear();
    d->view.clear();
    d->touch();
    d->current = -1;
    // Comes after the clearing, so handlers of the signals find no rows and no fields.
    d->setState(State::Inactive);
    emit closed();
    d->notifyReset();
}

bool Dataset::refresh()
{
    if (!isOpen())
        return open();
    // A pending edit is given up, not written: refresh() shows what the database holds.
    if (isEditing())
        cancel();
    // The id has to be taken before the read, which replaces the ids.
    const qint64 keep = currentRowId();
    const int keepRow = d->current;
    if (!d->read(true)) {
        // The rows read so far are not the statement's rows: nothing stale stays shown.
        const DbResult error = d->lastError;
        d->state = State::Browse;
        close();
        // Set again because handlers of the signals from close() may have used this dataset and
        // changed the error.
        d->lastError = error;
        return false;
    }
    // If the kept row is no longer there, rebuildView() falls back to this position, so the cursor
    // stays near where it was.
    d->current = keepRow;
    d->rebuildView(keep);
    d->notifyReset();
    if (!d->quiet())
        emit currentRowChanged(d->current);
    return true;
}

bool Dataset::isOpen() const
{
    return d->state != State::Inactive;
}
Dataset::State Dataset::state() const
{
    return d->state;
}
bool Dataset::isEditing() const
{
    return d->state == State::Edit || d->state == State::Insert;
}
const DbResult &Dataset::lastError() const
{
    return d->lastError;
}

int Dataset::fieldCount() const
{
    return d->fieldCount();
}
QStringList Dataset::fieldNames() const
{
    return d->names;
}

void Dataset::Private::indexFields() const
{
    // The tables are built at the first lookup after a change. Code that changes names or
    // baseColumns has to raise fieldsVersion, or lookups go on with the old positions.
    if (indexedVersion == fieldsVersion)
        return;
    indexedVersion = fieldsVersion;
    exactIndex.clear();
    foldedIndex.clear();
    for (int i = 0; i < names.size(); ++i) {
        // With the fields "Id" and "ID", the folded name leads to 0, and both exact spellings
        // below then lead to 0 as well.
        const QString folded = names[i].toCaseFolded();
        if (!foldedIndex.contains(folded))
            foldedIndex.insert(folded, i); // the first field of a name
    }
    // A name as written leads to the first field equal to it but for case.
    for (int i = 0; i < names.size(); ++i)
        if (!exactIndex.contains(names[i]))
            exactIndex.insert(names[i], foldedIndex.value(names[i].toCaseFolded()));
    quotedBase.clear();
    for (const QString &column : baseColumns)
        quotedBase << engine::quoteSqlite(column);
}

int Dataset::Private::indexOfField(const QString &field) const
{
    indexFields();
    const auto exact = exactIndex.constFind(field);
    if (exact != exactIndex.constEnd())
        return *exact;
    // An unknown name gives -1, and that answer is remembered too. The bound below keeps the table
    // from growing without end: with 10 fields, spellings are added while it has fewer than 104
    // entries, and later ones are folded at each call.
    const int found = foldedIndex.value(field.toCaseFolded(), -1);
    // Callers ask with the same few spellings again and again: each is folded once.
    if (exactIndex.size() < 4 * names.size() + 64)
        exactIndex.insert(field, found);
    return found;
}

const QStringList &Dataset::Private::quotedBaseColumns() const
{
    indexFields();
    return quotedBase;
}

int Dataset::fieldIndex(const QString &field) const
{
    return d->indexOfField(field);
}

bool Dataset::hasField(const QString &field) const
{
    return fieldIndex(field) >= 0;
}

FieldKind Dataset::fieldKind(int field) const
{
    return field >= 0 && field < d->kinds.size() ? d->kinds[field] : FieldKind::Unknown;
}

QString Dataset::baseTable() const
{
    // Setting read-only hides the table but does not forget it; setReadOnly(false) makes it
    // visible again without a new read.
    return d->readOnly ? QString() : d->baseTable;
}

QString Dataset::baseColumn(int field) const
{
    return field >= 0 && field < d->baseColumns.size() ? d->baseColumns[field] : QString();
}

bool Dataset::isReadOnly() const
{
    return d->readOnly || d->baseTable.isEmpty();
}
void Dataset::setReadOnly(bool readOnly)
{
    d->readOnly = readOnly;
}

int Dataset::rowCount() const
{
    return int(d->view.size());
}
bool Dataset::isEmpty() const
{
    return d->view.isEmpty();
}
int Dataset::currentRow() const
{
    return d->current;
}

bool Dataset::setCurrentRow(int row)
{
    if (row < 0 || row >= d->view.size())
        return false;
    if (row == d->current)
        return true;
    // Leaving a row writes its pending edit. When that fails, the cursor stays on the row and the
    // edit remains the caller's to correct or cancel.
    if (isEditing() && !post())
        return false;
    d->setCurrentIndex(row);
    return true;
}

bool Dataset::first()
{
    return setCurrentRow(0);
}
bool Dataset::last()
{
    // In an empty view this asks for row -1, which setCurrentRow() refuses.
    return setCurrentRow(int(d->view.size()) - 1);
}
bool Dataset::next()
{
    // On the last row this returns false without posting a pending edit.
    return d->current + 1 < d->view.size() && setCurrentRow(d->current + 1);
}
bool Dataset::prior()
{
    return d->current > 0 && setCurrentRow(d->current - 1);
}
bool Dataset::bof() const
{
    return d->view.isEmpty() || d->current <= 0;
}
bool Dataset::eof() const
{
    // True while the cursor is on the last row, with 3 rows at index 2, because there is no
    // position behind it. A loop that tests eof() before handling the row would miss that row; the
    // end of a walk is next() returning false.
    return d->view.isEmpty() || d->current >= d->view.size() - 1;
}

int Dataset::storeRow(int row) const
{
    return d->storeRowOf(row);
}

qint64 Dataset::rowId(int row) const
{
    const int s = d->storeRowOf(row);
    return s < 0 ? -1 : d->ids[s];
}

int Dataset::rowOfId(qint64 id) const
{
    // The index is built at the first question after the view has changed, so many lookups in a
    // row cost one pass over the view. A row the filter hides has no entry and gives -1.
    if (d->indexedGeneration != d->generation) {
        d->viewRowOfId.clear();
        d->viewRowOfId.reserve(d->view.size());
        for (int i = 0; i < d->view.size(); ++i)
            d->viewRowOfId.insert(d->ids[d->view[i]], i);
        d->indexedGeneration = d->generation;
    }
    return d->viewRowOfId.value(id, -1);
}

qint64 Dataset::currentRowId() const
{
    return rowId(d->current);
}

QVariant Dataset::value(const QString &field) const
{
    return value(d->current, fieldIndex(field));
}

QVariant Dataset::value(int row, int field) const
{
    const int s = d->storeRowOf(row);
    if (s < 0 || field < 0 || field >= d->fieldCount())
        return {};
    // The row being edited shows its pending values; fields without an entry in the buffer come
    // from the store.
    if (row == d->current && isEditing()) {
        if (const QVariant *edited = d->buffer.find(field))
            return *edited;
    }
    return d->cell(s, field);
}

bool Dataset::rawValues(int row, const int *fields, int count, RawValue *out) const
{
    const int s = d->storeRowOf(row);
    // The pending values are in the buffer and not in the store, so raw cells of the edited row
    // would be out of date. The caller has to use value() for that row.
    if (s < 0 || (row == d->current && isEditing()))
        return false;
    const int width = d->fieldCount();
    // All fields are checked before the first cell is read, so `out` is untouched when the answer
    // is false.
    for (int k = 0; k < count; ++k) {
        if (fields[k] < 0 || fields[k] >= width)
            return false;
    }
    d->store.rawRow(s, fields, count, out);
    return true;
}

FieldKind Dataset::valueKind(int field) const
{
    return field >= 0 && field < d->fieldCount() ? d->readKind(field) : FieldKind::Unknown;
}

QVariant Dataset::storedValue(const QString &field) const
{
    const int f = fieldIndex(field);
    const int s = d->storeRowOf(d->current);
    // Gives the value from before the pending edit. A row being inserted has no such value, so the
    // result is empty.
    if (s < 0 || f < 0 || f >= d->fieldCount() || state() == State::Insert)
        return {};
    return d->cell(s, f);
}

QString Dataset::text(const QString &field) const
{
    const QVariant v = value(field);
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return engine::canonicalDateTime(v.toDateTime());
    case QMetaType::QDate:
        return engine::canonicalDate(v.toDate());
    case QMetaType::Double:
        // 15 significant digits hide the rounding of binary fractions: 0.1 + 0.2 gives "0.3" and
        // not "0.30000000000000004".
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

bool Dataset::isNull(const QString &field) const
{
    const QVariant v = value(field);
    return !v.isValid() || v.isNull();
}

// Addresses the store and not the view, and leaves pending edits aside. Filter predicates need
// this form, as they run while the view is still being built.
QVariant Dataset::storeValue(int storeRow, int field) const
{
    if (storeRow < 0 || storeRow >= d->storeCount() || field < 0 || field >= d->fieldCount())
        return {};
    return d->cell(storeRow, field);
}

// Searches the view from the top and moves to the first match, so rows hidden by the filter are
// not found. The comparison uses stored values, not the pending edit. An unknown field sets
// lastError; a value that is not found just returns false.
bool Dataset::locate(const QString &field, const QVariant &value, LocateOptions options)
{
    const int f = fieldIndex(field);
    if (f < 0)
        return d->fail(QStringLiteral("field"), QStringLiteral("no field %1").arg(field));
    const bool ci = options.testFlag(LocateCaseInsensitive);
    const bool partial = options.testFlag(LocatePartialKey);
    const QString wanted = value.toString();
    for (int row = 0; row < d->view.size(); ++row) {
        const QVariant v = d->cell(d->view[row], f);
        // An exact search for a null value stops at the first empty cell. A partial search skips
        // empty cells, and an empty search text matches the first row that has a value.
        bool hit;
        if (partial)
            hit = !v.isNull()
                && v.toString().startsWith(wanted, ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
        else
            hit = compareValues(v, value, ci) == 0 && (v.isNull() == value.isNull());
        // The move goes through setCurrentRow(), so it writes a pending edit first and fails when
        // that fails.
        if (hit)
            return setCurrentRow(row) || row == d->current;
    }
    return false;
}

void Dataset::Private::resolveSort()
{
    // "Name desc, [Unit Price]" becomes the field Name descending, then the field Unit Price
    // ascending. Names that are not among the fields are left out without an error.
    sortKeys.clear();
    for (const QString &part : sortText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QStringList words = part.simplified().split(QLatin1Char(' '));
        if (words.isEmpty() || words[0].isEmpty())
            continue;
        bool desc = false;
        // A single word is taken as the name, so a field called "desc" can be sorted by.
        if (words.size() > 1) {
            desc = words.last().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
            if (desc || words.last().compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0)
                words.removeLast();
        }
        QString name = words.join(QLatin1Char(' '));
        if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
            name = name.mid(1, name.size() - 2);
        const int f = q->fieldIndex(name);
        if (f >= 0)
            sortKeys << qMakePair(f, desc);
    }
}

void Dataset::setSort(const QString &sortText)
{
    d->sortText = sortText;
    // On a closed dataset the text is just kept; open() applies it through rebuildView().
    if (isOpen()) {
        d->rebuildView(currentRowId());
        d->notifyReset();
        if (!d->quiet())
            emit currentRowChanged(d->current);
    }
}

QString Dataset::sort() const
{
    return d->sortText;
}

void Dataset::setFilter(RowPredicate predicate)
{
    // The predicate is called with a store index, to be read with storeValue(). An empty one
    // removes the filter.
    d->filter = std::move(predicate);
    if (isOpen()) {
        d->rebuildView(currentRowId());
        d->notifyReset();
        if (!d->quiet())
            emit currentRowChanged(d->current);
    }
}

bool Dataset::isFiltered() const
{
    return bool(d->filter);
}

void Dataset::setFilterText(const QString &text, const QStringList &fields)
{
    if (text.isEmpty()) {
        setFilter({});
        return;
    }
    QList<int> cols;
    // Unknown names are skipped. If none is left, the filter searches all fields, the same as with
    // an empty list.
    for (const QString &f : fields) {
        const int i = fieldIndex(f);
        if (i >= 0)
            cols << i;
    }
    // The lambda outlives this call, so text and cols are captured by value. cols holds the
    // positions the fields have now.
    setFilter([text, cols](const Dataset &ds, int storeRow) {
        const int n = ds.fieldCount();
        auto hit = [&](int f) {
            return ds.storeValue(storeRow, f).toString().contains(text, Qt::CaseInsensitive);
        };
        if (!cols.isEmpty())
            return std::any_of(cols.begin(), cols.end(), hit);
        for (int f = 0; f < n; ++f)
            if (hit(f))
                return true;
        return false;
    });
}

void Dataset::disableControls()
{
    ++d->disabled;
}

void Dataset::enableControls()
{
    // A call without a matching disableControls() is ignored, so the count cannot go below zero.
    if (d->disabled == 0)
        return;
    // Calls may be nested; the outermost one sends one reset and one row change in place of the
    // signals held back meanwhile.
    if (--d->disabled == 0) {
        emit reset();
        emit currentRowChanged(d->current);
    }
}

bool Dataset::controlsDisabled() const
{
    return d->disabled > 0;
}

// ---------------------------------------------------------------------------------------
// Master-detail

void Dataset::setMasterSource(DataSource *master)
{
    // Without this the former master would go on reopening this dataset.
    for (const auto &c : std::as_const(d->masterLinks))
        disconnect(c);
    d->masterLinks.clear();
    d->master = master;
    if (!master)
        return;
    auto follow = [this] {
        if (!isOpen())
            return;
        // The copy shows whether the master's move changed a parameter. Between master rows with
        // the same value nothing is read again.
        QVariantMap before = d->params;
        d->followMaster();
        if (before != d->params)
            open();
    };
    d->masterLinks << connect(master, &DataSource::currentChanged, this, follow);
    d->masterLinks << connect(
        master, &DataSource::dataChange, this, [follow](const QString &field) {
            if (field.isEmpty())
                follow();
        });
    d->masterLinks << connect(master, &DataSource::datasetChanged, this, follow);
}

DataSource *Dataset::masterSource() const
{
    return d->master;
}

void Dataset::Private::followMaster()
{
    // Without a master the parameters stay as setParam() left them.
    if (!master || !master->dataset())
        return;
    Dataset *m = master->dataset();
    for (const QString &name : parameterNames()) {
        // A parameter that has no field of its name in the master keeps its own value, so both
        // sources can be mixed in one statement.
        if (!m->hasField(name))
            continue;
        // A closed or empty master gives a null value, so the detail does not keep the rows of the
        // previous master row: in SQL "x = NULL" matches nothing. With a row, value() includes the
        // master's pending edits.
        params.insert(name.toLower(), m->isOpen() && !m->isEmpty() ? m->value(name) : QVariant());
    }
}

} // namespace hostdb
