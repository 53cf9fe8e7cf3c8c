#pragma once
// Compact row storage of a Dataset: one 16-byte cell per value, texts and blobs in one
// byte pool. Values become QVariants only when read, so that opening a large table costs
// little more than stepping through it.

#include "types.h"

#include <QByteArray>
#include <QVariant>

#include <vector>

struct sqlite3_stmt;

namespace hostdb {

class CellStore {
public:
    void clear(int width);
    int width() const { return m_width; }
    int rows() const { return m_width ? int(m_cells.size() / m_width) : 0; }

    // Appends the current row of `stmt`, columns offset .. offset + width - 1.
    void appendRow(sqlite3_stmt *stmt, int offset);
    void appendNullRow();
    void removeRow(int row);
    // Replaces one value from a statement column or from a QVariant.
    void set(int row, int col, sqlite3_stmt *stmt, int stmtCol);
    void set(int row, int col, const QVariant &value);

    bool isNull(int row, int col) const { return cell(row, col).type == Null; }
    // The value as handed out for a column of `kind` (Unknown: as stored).
    QVariant value(int row, int col, FieldKind kind) const;
    // A value fit for sorting: like value(), but datetimes stay as their (sortable) text.
    QVariant sortValue(int row, int col, FieldKind kind) const;
    // The row's stored contents as one text (rows with equal values give equal texts).
    QByteArray signature(int row) const;

private:
    enum Type : quint8 { Null, Integer, Real, Text, Blob };
    struct Cell {
        union {
            qint64 i;
            double d;
            struct {
                quint32 offset;
                quint32 size;
            } t;
        };
        Type type = Null;
    };
    const Cell &cell(int row, int col) const { return m_cells[size_t(row) * m_width + col]; }
    Cell &cell(int row, int col) { return m_cells[size_t(row) * m_width + col]; }
    Cell fromStatement(sqlite3_stmt *stmt, int col);
    Cell fromBytes(Type type, const char *data, qsizetype size);
    QString text(const Cell &c) const
    {
        return QString::fromUtf8(m_pool.constData() + c.t.offset, c.t.size);
    }

    int m_width = 0;
    std::vector<Cell> m_cells;
    QByteArray m_pool;
};

} // namespace hostdb
