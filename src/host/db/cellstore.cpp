// Compact row storage of a Dataset.
#include "cellstore.h"

#include "connection_p.h"

#include <QStringEncoder>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace hostdb {

namespace {
// 64 KiB of cells a chunk: a result of a thousand rows does not pay for a megabyte it
// leaves empty, and a chunk stays below the allocator's threshold for a mapping of its own.
constexpr quint32 kChunkCells = 1 << 12;
// The usual size of a pool chunk, 1,048,576 bytes. A larger value gets a chunk of exactly its own
// size.
constexpr quint32 kPoolChunk = 1 << 20;
} // namespace

// Has to run before the first append, because the cell layout follows from the width set here.
// Only this store's references to the chunks are dropped, so a copy taken earlier keeps its rows
// and bytes.
void CellStore::clear(int width)
{
    m_width = width;
    // A row never straddles two chunks, which lets rowCells() return one plain array. With 10
    // columns, 4096 / 10 gives 409 rows a chunk; above 4096 columns each row has a chunk to
    // itself. The inner max keeps a width of 0 from dividing by zero.
    m_rowsPerChunk = std::max<quint32>(1, kChunkCells / quint32(std::max(width, 1)));
    m_slots = 0;
    m_cells.clear();
    m_rowSlot.clear();
    m_pool.clear();
    m_poolUsed = 0;
    m_poolSize = 0;
}

// Points the cell at the bytes and returns them unfilled; the caller must write them. Bytes of a
// value the cell held before are not reclaimed until clear().
char *CellStore::reserveBytes(Cell &c, Type type, quint32 size)
{
    // Only the last chunk is ever filled, and a value is never split. With 1,048,000 bytes used, a
    // text of 1,000 does not fit, so it starts a new chunk at offset 0 and the last 576 bytes stay
    // empty.
    if (m_pool.empty() || m_poolUsed + size > m_poolSize) {
        m_poolSize = std::max(kPoolChunk, size);
        m_pool.push_back(std::shared_ptr<char[]>(new char[m_poolSize]));
        m_poolUsed = 0;
    }
    c.type = type;
    // An index and an offset stay right as the pool grows: the vector may move its pointers, but
    // the chunks stay where they are.
    c.chunk = quint32(m_pool.size() - 1);
    c.t.offset = m_poolUsed;
    c.t.size = size;
    char *to = m_pool.back().get() + m_poolUsed;
    m_poolUsed += size;
    return to;
}

void CellStore::fromBytes(Cell &c, Type type, const char *data, quint32 size)
{
    char *to = reserveBytes(c, type, size);
    // SQLite gives a null pointer for an empty blob, and memcpy must not get one even for zero
    // bytes.
    if (size)
        std::memcpy(to, data, size);
}

void CellStore::fromStatement(Cell &c, sqlite3_stmt *stmt, int col)
{
    // One look-up of the column, then its value read directly (the connection is used by one
    // thread at a time, so the value needs no protection of its own).
    sqlite3_value *v = sqlite3_column_value(stmt, col);
    // The type belongs to the value, not to the column, so one column may hold different types
    // from row to row.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        c.type = Integer;
        c.i = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT:
        c.type = Real;
        c.d = sqlite3_value_double(v);
        break;
    case SQLITE_TEXT: {
        const char *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
        // The text is fetched before its length: the fetch may convert it to UTF-8, and the byte
        // count has to be that of the converted text.
        fromBytes(c, Text, p, quint32(sqlite3_value_bytes(v)));
        break;
    }
    case SQLITE_BLOB: {
        const char *p = static_cast<const char *>(sqlite3_value_blob(v));
        fromBytes(c, Blob, p, quint32(sqlite3_value_bytes(v)));
        break;
    }
    default:
        c.type = Null;
        break;
    }
}

// Slots are handed out in rising order and not reused after removeRow(), so a row's index and its
// slot can differ.
CellStore::Cell *CellStore::newRow()
{
    const quint32 slot = m_slots++;
    // With 409 rows a chunk, slot 409 is the first to give 1 and so to need a second chunk.
    if (slot / m_rowsPerChunk >= m_cells.size())
        m_cells.push_back(std::shared_ptr<Cell[]>(new Cell[size_t(m_rowsPerChunk) * m_width]));
    m_rowSlot.push_back(slot);
    return rowCells(int(m_rowSlot.size()) - 1);
}

void CellStore::appendRow(sqlite3_stmt *stmt, int offset)
{
    Cell *cells = newRow();
    for (int col = 0; col < m_width; ++col)
        fromStatement(cells[col], stmt, col + offset);
}

void CellStore::appendNullRow()
{
    Cell *cells = newRow();
    for (int col = 0; col < m_width; ++col)
        cells[col] = Cell();
}

// Later rows move up by one index, so indexes held by a caller go stale. The row must exist; its
// cells and bytes stay allocated until clear().
void CellStore::removeRow(int row)
{
    m_rowSlot.erase(m_rowSlot.begin() + row);
}

void CellStore::set(int row, int col, sqlite3_stmt *stmt, int stmtCol)
{
    fromStatement(cell(row, col), stmt, stmtCol);
}

void CellStore::set(int row, int col, const QVariant &value)
{
    // Built aside and assigned at the end, so an invalid or null value simply leaves the default
    // Null cell to be stored.
    Cell c;
    if (value.isValid() && !value.isNull()) {
        const int t = value.typeId();
        if (t == qMetaTypeId<Money>()) {
            c.type = Real;
            c.d = value.value<Money>().toDouble();
        } else if (t == QMetaType::Bool || t == QMetaType::Int || t == QMetaType::LongLong
            || t == QMetaType::UInt || t == QMetaType::Short || t == QMetaType::Long) {
            c.type = Integer;
            c.i = value.toLongLong();
        } else if (t == QMetaType::Double || t == QMetaType::Float) {
            c.type = Real;
            c.d = value.toDouble();
        } else if (t == QMetaType::QByteArray) {
            const QByteArray b = value.toByteArray();
            fromBytes(c, Blob, b.constData(), quint32(b.size()));
        } else if (t == QMetaType::QString) {
            // Written as UTF-8 straight into the pool.
            const QString &s = *static_cast<const QString *>(value.constData());
            QStringEncoder utf8(QStringEncoder::Utf8);
            const quint32 room = quint32(utf8.requiredSpace(s.size()));
            char *to = reserveBytes(c, Text, room);
            const quint32 size = quint32(utf8.appendToBuffer(to, s) - to);
            c.t.size = size;
            // The encoder's room is an upper estimate, and the surplus goes back: with room 12 and
            // 3 bytes written, 9 are returned. This works only while the text is the last
            // reservation in the pool.
            m_poolUsed -= room - size;
        } else {
            char date[19];
            // Any other type gets -1 and takes the string path below, as does a datetime for which
            // the call returns a negative size.
            const int dateSize = t == QMetaType::QDateTime
                ? engine::canonicalDateTimeBytes(
                      *static_cast<const QDateTime *>(value.constData()), date)
                : -1;
            if (dateSize >= 0) {
                fromBytes(c, Text, date, quint32(dateSize));
            } else {
                const QString s = t == QMetaType::QDateTime
                    ? engine::canonicalDateTime(value.toDateTime())
                    : t == QMetaType::QDate ? engine::canonicalDate(value.toDate())
                                            : value.toString();
                const QByteArray u = s.toUtf8();
                fromBytes(c, Text, u.constData(), quint32(u.size()));
            }
        }
    }
    cell(row, col) = c;
}

// The stored type is looked at first and the kind only converts within it. Text that does not read
// as its kind comes back as the string itself, so callers must expect mixed QVariant types in one
// column.
QVariant CellStore::value(int row, int col, FieldKind kind) const
{
    const Cell &c = cell(row, col);
    switch (c.type) {
    case Null:
        return {};
    case Integer:
        switch (kind) {
        // An integer 5 becomes 50000 units. The range is tested before multiplying, since the
        // product would overflow above 922337203685477.
        case FieldKind::Money:
            // beyond the range of money (a number stored around the column's rules): saturated
            // as a number of that size converts
            return QVariant::fromValue(c.i > INT64_MAX / 10000 || c.i < INT64_MIN / 10000
                    ? Money::fromDouble(double(c.i))
                    : Money::fromUnits(c.i * 10000));
        case FieldKind::Float:
            return double(c.i);
        case FieldKind::Boolean:
            return c.i != 0;
        case FieldKind::Text:
            return QString::number(c.i);
        default:
            return qlonglong(c.i);
        }
    case Real:
        switch (kind) {
        case FieldKind::Money:
            return QVariant::fromValue(Money::fromDouble(c.d));
        case FieldKind::Boolean:
            return c.d != 0.0;
        case FieldKind::Text:
            // Fifteen significant digits hide binary rounding: 0.30000000000000004 reads as 0.3.
            return QString::number(c.d, 'g', 15);
        default:
            return c.d;
        }
    case Text: {
        const QString s = text(c);
        switch (kind) {
        case FieldKind::Money: {
            Money m;
            if (Money::fromString(s, &m))
                return QVariant::fromValue(m);
            return s;
        }
        case FieldKind::DateTime: {
            const QDateTime dt = engine::parseDateTime(s);
            if (dt.isValid())
                return dt;
            return s;
        }
        case FieldKind::Boolean: {
            // Blanks and case are ignored only for the test: " TRUE " gives true, while "yes"
            // comes back unchanged.
            const QString t = s.trimmed().toLower();
            if (t == QLatin1String("true") || t == QLatin1String("1"))
                return true;
            if (t == QLatin1String("false") || t == QLatin1String("0"))
                return false;
            return s;
        }
        default:
            return s;
        }
    }
    case Blob:
        // Makes a deep copy, so the result outlives the pool.
        return QByteArray(bytes(c), c.t.size);
    }
    return {};
}

QVariant CellStore::sortValue(int row, int col, FieldKind kind) const
{
    const Cell &c = cell(row, col);
    // Skips parsing a date for each cell.
    if (c.type == Text && kind == FieldKind::DateTime)
        return text(c);
    return value(row, col, kind);
}

QByteArray CellStore::signature(int row) const
{
    QByteArray out;
    for (int col = 0; col < m_width; ++col) {
        const Cell &c = cell(row, col);
        // The type digit keeps integer 1 apart from text "1". A row of NULL and "ab" gives 0, the
        // separator, 3ab and the separator again.
        out.append(char('0' + c.type));
        switch (c.type) {
        case Integer:
        case Real:
            // The integer and the double share the same eight bytes, so this appends either one's
            // bit pattern, zero bytes included.
            out.append(reinterpret_cast<const char *>(&c.i), sizeof c.i);
            break;
        case Text:
        case Blob:
            out.append(bytes(c), c.t.size);
            break;
        default:
            break;
        }
        out.append('\x1f');
    }
    return out;
}

} // namespace hostdb
