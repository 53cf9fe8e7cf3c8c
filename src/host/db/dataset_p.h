#pragma once
// Inner state of Dataset, shared by its source files.

#include "cellstore.h"
#include "connection_p.h"
#include "dataset.h"
#include "datasource.h"

#include <QPointer>

#include <vector>

namespace hostdb {

// The changed fields of the row being edited: a value slot per field and the changed fields
// in ascending order (what a record of a batch sets, without a hash node per value).
class EditBuffer {
public:
    bool isEmpty() const { return m_fields.isEmpty(); }
    // The changed fields, ascending.
    const QList<int> &keys() const { return m_fields; }
    const QVariant *find(int field) const
    {
        return field >= 0 && size_t(field) < m_set.size() && m_set[size_t(field)]
            ? &m_values[size_t(field)]
            : nullptr;
    }
    QVariant value(int field) const
    {
        const QVariant *v = find(field);
        return v ? *v : QVariant();
    }
    void insert(int field, QVariant value)
    {
        if (size_t(field) >= m_set.size()) {
            m_set.resize(size_t(field) + 1, 0);
            m_values.resize(size_t(field) + 1);
        }
        m_values[size_t(field)] = std::move(value);
        if (m_set[size_t(field)])
            return;
        m_set[size_t(field)] = 1;
        // Fields are mostly set in ascending order: the new one goes to the end.
        qsizetype at = m_fields.size();
        while (at > 0 && m_fields[at - 1] > field)
            --at;
        m_fields.insert(at, field);
    }
    void clear()
    {
        for (int f : std::as_const(m_fields)) {
            m_set[size_t(f)] = 0;
            m_values[size_t(f)] = QVariant();
        }
        m_fields.clear();
    }

private:
    std::vector<QVariant> m_values;
    std::vector<quint8> m_set;
    QList<int> m_fields;
};

struct Dataset::Private {
    Dataset *q = nullptr;
    QPointer<Connection> conn;
    QString sql;
    QVariantMap params; // names without ':'
    QPointer<DataSource> master;
    QList<QMetaObject::Connection> masterLinks;

    State state = State::Inactive;
    DbResult lastError;
    bool readOnly = false;

    // Fields.
    QStringList names;
    QList<FieldKind> kinds;
    QList<bool> declared; // kind from a declared type (else from values)
    QStringList baseColumns; // origin column in the base table, empty when none
    QString baseTable; // empty: read-only statement
    QString baseSchema; // SQLite schema of the base table
    QString baseDatabase; // the database of the base table, by name
    QString rowidColumn; // the column that is the rowid (INTEGER PRIMARY KEY) or "rowid"
                         // (on a server engine: the table's key column)
    QHash<QString, QVariant> serverRow; // the row a server returned after the last write

    // Stored rows, the row id and the base rowid of each.
    CellStore store;
    QList<qint64> ids;
    QList<qint64> keys;
    qint64 nextId = 1;

    // View over the store: sorted and filtered.
    QList<int> view;
    int current = -1; // index into view
    QList<QPair<int, bool>> sortKeys; // field, descending
    QString sortText;
    RowPredicate filter;

    // Edit buffer.
    EditBuffer buffer;
    int insertStoreRow = -1; // the pending row while inserting

    int disabled = 0;

    // Row id -> view row, rebuilt on demand after the rows or the view changed.
    quint64 generation = 0;
    mutable quint64 indexedGeneration = ~quint64(0);
    mutable QHash<qint64, int> viewRowOfId;
    void touch() { ++generation; }

    // Counts every change of the fields (names, base columns): read(), open(), close().
    quint64 fieldsVersion = 0;
    // Field name -> first field of that name, exact and case-folded, and the quoted base
    // columns; rebuilt when the fields changed since.
    mutable quint64 indexedVersion = ~quint64(0);
    mutable QHash<QString, int> exactIndex;
    mutable QHash<QString, int> foldedIndex;
    mutable QStringList quotedBase;
    int indexOfField(const QString &field) const;
    const QStringList &quotedBaseColumns() const;
    void indexFields() const;

    int fieldCount() const { return int(names.size()); }
    int storeCount() const { return store.rows(); }
    int storeRowOf(int viewRow) const
    {
        return viewRow >= 0 && viewRow < view.size() ? view[viewRow] : -1;
    }
    FieldKind readKind(int field) const
    {
        return declared[field] ? kinds[field] : FieldKind::Unknown;
    }

    // A stored value as handed out (built when read: opening a large table converts nothing).
    QVariant cell(int storeRow, int field) const
    {
        return store.value(storeRow, field, readKind(field));
    }

    bool fail(const QString &code, const QString &message);
    // lastError back to success (nothing to do when it is already: a record sets many fields).
    void succeed()
    {
        if (!lastError.ok || lastError.cancelled || !lastError.code.isNull()
            || !lastError.userMessage.isNull() || !lastError.engineMessage.isNull()
            || !lastError.statement.isNull())
            lastError = DbResult::success();
    }
    bool read(bool keepIds);
    QString signature(
        const QList<QVariant> &rows, int row) const; // runs the statement into the store
    void rebuildView(qint64 keepId);
    // The sort text's fields as they stand now (a new statement may have other fields).
    void resolveSort();
    void setCurrentIndex(int row, bool force = false);
    void setState(State s);
    Params bindings() const;
    QStringList parameterNames() const;
    void followMaster();
    bool writeBuffer();
    bool writeBufferToServer(const QString &table);
    QString keyCondition() const;
    QVariant keyParameter(qint64 key) const;
    // The insert text of the last field set written (the same for every record of a batch).
    QList<int> insertFields;
    QList<int> insertWritten; // the fields whose values the text takes, in its order
    QString insertTable;
    QString insertText;
    // Whether a posted insert must be read back: the base table has a column default or a
    // trigger of its own (known for one schema generation and field set). The layer's own
    // column-rule triggers change a row only when it breaks a rule, with an update of its
    // own: an insert that changed no other row than itself left the row as it was written.
    quint64 rereadGeneration = ~quint64(0);
    quint64 rereadFields = ~quint64(0);
    bool rereadNeeded = true;
    bool rereadWhenMended = false;  // only the layer's column-rule triggers
    qint64 insertChanges = 0;       // rows the last insert changed, triggers included
    bool insertNeedsReread();
    QString baseReference(QString *error) const; // "schema"."table" of the base table now
    // The fields that are the base table's rowid column (kept for one field set).
    quint64 rowidFieldsVersion = ~quint64(0);
    QString rowidFieldsColumn;
    QList<int> rowidFields;
    const QList<int> &rowidFieldList();
    // The last reference made, for its schema and table.
    mutable QString referenceSchema;
    mutable QString referenceTable;
    mutable QString referenceText;
    bool reloadRow(int storeRow);
    // The read-back text of the fields as they stand (kept for one field set and table).
    quint64 reloadFields = ~quint64(0);
    QString reloadTable;
    QString reloadText;
    QList<int> reloadFieldList;
    QVariant coerce(int field, const QVariant &value, QString *error) const;
    bool setField(int field, const QString &shown, const QVariant &value);

    // Display notifications, held back while controls are disabled.
    bool quiet() const { return disabled > 0; }
    void notifyReset();
};

} // namespace hostdb
