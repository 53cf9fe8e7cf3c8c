#pragma once
// Compact row storage of a Dataset: one 16-byte cell per value, texts and blobs in one
// byte pool. Values become QVariants only when read, so that opening a large table costs
// little more than stepping through it.

#include "types.h"

#include <QByteArray>
#include <QVariant>

#include <memory>
#include <vector>

struct sqlite3_stmt;

namespace hostdb {

class CellStore {
public:
    void clear(int width);
    int width() const { return m_width; }
    int rows() const { return int(m_rowSlot.size()); }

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
    // Values of `count` columns of one row as stored, without QVariants, into `out` (a type
    // with members type, integer, real, data and size; type 0 null, 1 integer, 2 real, 3
    // text, 4 blob): texts and blobs as their bytes in the pool (UTF-8 for texts), valid
    // until the store changes.
    template <typename Out>
    void rawRow(int row, const int *cols, int count, Out *out) const
    {
        const Cell *cells = rowCells(row);
        for (int k = 0; k < count; ++k) {
            const Cell &c = cells[cols[k]];
            Out &o = out[k];
            o.type = decltype(o.type)(c.type);
            switch (c.type) {
            case Integer: o.integer = c.i; break;
            case Real: o.real = c.d; break;
            case Text:
            case Blob:
                o.data = bytes(c);
                o.size = c.t.size;
                break;
            default: break;
            }
        }
    }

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
        quint32 chunk = 0; // pool chunk of a text or blob
    };
    // Cells live in chunks of whole rows (no copying while a large result is read); a row's
    // slot stays put, deleting a row only drops it from m_rowSlot.
    Cell *rowCells(int row) const
    {
        const quint32 slot = m_rowSlot[size_t(row)];
        return m_cells[slot / m_rowsPerChunk].get() + size_t(slot % m_rowsPerChunk) * m_width;
    }
    const Cell &cell(int row, int col) const { return rowCells(row)[col]; }
    Cell &cell(int row, int col) { return rowCells(row)[col]; }
    Cell *newRow();
    void fromStatement(Cell &c, sqlite3_stmt *stmt, int col);
    void fromBytes(Cell &c, Type type, const char *data, quint32 size);
    // Room for `size` bytes of the cell's text or blob at the end of the pool.
    char *reserveBytes(Cell &c, Type type, quint32 size);
    const char *bytes(const Cell &c) const { return m_pool[c.chunk].get() + c.t.offset; }
    QString text(const Cell &c) const { return QString::fromUtf8(bytes(c), c.t.size); }

    int m_width = 0;
    quint32 m_rowsPerChunk = 1;
    quint32 m_slots = 0;
    // Chunks are shared by copies (a refresh keeps the old rows while it reads the new ones).
    std::vector<std::shared_ptr<Cell[]>> m_cells;
    std::vector<quint32> m_rowSlot;
    std::vector<std::shared_ptr<char[]>> m_pool;
    quint32 m_poolUsed = 0; // bytes used in the last pool chunk
    quint32 m_poolSize = 0; // size of the last pool chunk
};

} // namespace hostdb
