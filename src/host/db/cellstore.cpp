// Compact row storage of a Dataset.
#include "cellstore.h"

#include "connection_p.h"

#include <sqlite3.h>

#include <cstring>

namespace hostdb {

void CellStore::clear(int width)
{
    m_width = width;
    m_cells.clear();
    m_pool.clear();
}

CellStore::Cell CellStore::fromBytes(Type type, const char *data, qsizetype size)
{
    Cell c;
    c.type = type;
    c.t.offset = quint32(m_pool.size());
    c.t.size = quint32(size);
    m_pool.append(data, size);
    return c;
}

CellStore::Cell CellStore::fromStatement(sqlite3_stmt *stmt, int col)
{
    Cell c;
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
        c.type = Integer;
        c.i = sqlite3_column_int64(stmt, col);
        break;
    case SQLITE_FLOAT:
        c.type = Real;
        c.d = sqlite3_column_double(stmt, col);
        break;
    case SQLITE_TEXT: {
        const char *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
        c = fromBytes(Text, p, sqlite3_column_bytes(stmt, col));
        break;
    }
    case SQLITE_BLOB: {
        const char *p = static_cast<const char *>(sqlite3_column_blob(stmt, col));
        c = fromBytes(Blob, p, sqlite3_column_bytes(stmt, col));
        break;
    }
    default:
        break;
    }
    return c;
}

void CellStore::appendRow(sqlite3_stmt *stmt, int offset)
{
    for (int col = 0; col < m_width; ++col)
        m_cells.push_back(fromStatement(stmt, col + offset));
}

void CellStore::appendNullRow()
{
    m_cells.resize(m_cells.size() + size_t(m_width));
}

void CellStore::removeRow(int row)
{
    const auto at = m_cells.begin() + std::ptrdiff_t(row) * m_width;
    m_cells.erase(at, at + m_width);
}

void CellStore::set(int row, int col, sqlite3_stmt *stmt, int stmtCol)
{
    cell(row, col) = fromStatement(stmt, stmtCol);
}

void CellStore::set(int row, int col, const QVariant &value)
{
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
            c = fromBytes(Blob, b.constData(), b.size());
        } else {
            const QString s = t == QMetaType::QDateTime ? engine::canonicalDateTime(value.toDateTime())
                              : t == QMetaType::QDate   ? engine::canonicalDate(value.toDate())
                                                        : value.toString();
            const QByteArray u = s.toUtf8();
            c = fromBytes(Text, u.constData(), u.size());
        }
    }
    cell(row, col) = c;
}

QVariant CellStore::value(int row, int col, FieldKind kind) const
{
    const Cell &c = cell(row, col);
    switch (c.type) {
    case Null:
        return {};
    case Integer:
        switch (kind) {
        case FieldKind::Money: return QVariant::fromValue(Money::fromUnits(c.i * 10000));
        case FieldKind::Float: return double(c.i);
        case FieldKind::Boolean: return c.i != 0;
        case FieldKind::Text: return QString::number(c.i);
        default: return qlonglong(c.i);
        }
    case Real:
        switch (kind) {
        case FieldKind::Money: return QVariant::fromValue(Money::fromDouble(c.d));
        case FieldKind::Boolean: return c.d != 0.0;
        case FieldKind::Text: return QString::number(c.d, 'g', 15);
        default: return c.d;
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
        return QByteArray(m_pool.constData() + c.t.offset, c.t.size);
    }
    return {};
}

QVariant CellStore::sortValue(int row, int col, FieldKind kind) const
{
    const Cell &c = cell(row, col);
    if (c.type == Text && kind == FieldKind::DateTime)
        return text(c);
    return value(row, col, kind);
}

QByteArray CellStore::signature(int row) const
{
    QByteArray out;
    for (int col = 0; col < m_width; ++col) {
        const Cell &c = cell(row, col);
        out.append(char('0' + c.type));
        switch (c.type) {
        case Integer:
        case Real:
            out.append(reinterpret_cast<const char *>(&c.i), sizeof c.i);
            break;
        case Text:
        case Blob:
            out.append(m_pool.constData() + c.t.offset, c.t.size);
            break;
        default:
            break;
        }
        out.append('\x1f');
    }
    return out;
}

} // namespace hostdb
