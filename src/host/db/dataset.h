#pragma once
// Dataset: the query component over the host connection. A statement with named
// parameters; open/close/refresh; a current row; browse/edit/insert states with an edit
// buffer that holds only the changed fields; append/edit/post/cancel/delete written back to
// the base table (aliased columns map back to their base columns; statements over joins,
// groups or unions are read-only); master-detail by parameter name; locate; client-side sort
// and filter; suspended display updates; stable row ids for grid selection.

#include "connection.h"

#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>

namespace hostdb {

class DataSource;

class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    Q_ENUM(State)

    enum LocateOption { LocateExact = 0, LocateCaseInsensitive = 1, LocatePartialKey = 2 };
    Q_DECLARE_FLAGS(LocateOptions, LocateOption)

    explicit Dataset(QObject *parent = nullptr);
    ~Dataset() override;

    void setConnection(Connection *connection);
    Connection *connection() const;

    // Statement text in the connection's dialect; named parameters ":name".
    void setSql(const QString &sql);
    QString sql() const;
    void setParam(const QString &name, const QVariant &value);   // name with or without ':'
    QVariant param(const QString &name) const;

    // Master-detail: every parameter whose name is a field of the master's current row takes
    // that value; the dataset re-opens whenever the master's current row changes.
    void setMasterSource(DataSource *master);
    DataSource *masterSource() const;

    bool open();                 // false with lastError() on failure; state stays Inactive
    void close();
    bool refresh();              // re-reads; keeps the current row by row id / key when it still exists
                                 // (an edit in progress is cancelled; a failed re-read closes)
    bool isOpen() const;
    State state() const;
    bool isEditing() const;      // Edit or Insert
    const DbResult &lastError() const;

    // Fields (result columns). Names compare without regard to case.
    int fieldCount() const;
    QStringList fieldNames() const;
    int fieldIndex(const QString &field) const;                  // -1 when absent
    bool hasField(const QString &field) const;
    FieldKind fieldKind(int field) const;
    QString baseTable() const;                                   // empty when read-only
    QString baseColumn(int field) const;                         // origin column of an alias
    bool isReadOnly() const;
    void setReadOnly(bool readOnly);                             // refuse every change

    // Rows in view order (after sort and filter).
    int rowCount() const;
    bool isEmpty() const;
    int currentRow() const;                                      // -1 when empty
    bool setCurrentRow(int row);
    bool first();
    bool prior();
    bool next();
    bool last();
    bool bof() const;
    bool eof() const;

    // Stable row ids: valid while the dataset is open, kept by sort, filter and refresh.
    qint64 rowId(int row) const;
    // The stored row behind view row `row` (rows are stored in the statement's order); -1
    // outside the view.
    int storeRow(int row) const;
    int rowOfId(qint64 id) const;                                // -1 when not (or no longer) visible
    qint64 currentRowId() const;

    // Values. On the current row the edit buffer wins while editing.
    // Integer fields give qlonglong, float fields double, money fields hostdb::Money, bit
    // fields bool, text fields QString, datetime fields QDateTime (local time; a date-only
    // value is a QDateTime at midnight, so toDate() gives the date), null gives an invalid
    // QVariant. setValue() converts to the field's kind (a money value is rounded to 4
    // decimals, a text "2024-05-01" becomes a datetime) and refuses what does not convert.
    QVariant value(const QString &field) const;
    QVariant value(int row, int field) const;
    // Values of a row as the dataset keeps them, for writers that copy many values (an
    // export) without a QVariant each: per field of `fields` the storage type and the number
    // or the UTF-8 bytes of a text (valid until the dataset changes). False when only value()
    // gives them (the edited row, a field out of range). readAs is not filled: valueKind()
    // is the kind value() reads a field's stored values as.
    struct RawValue {
        enum Type { Null, Integer, Real, Text, Blob };
        Type type = Null;
        qint64 integer = 0;
        double real = 0;
        const char *data = nullptr;
        qsizetype size = 0;
        FieldKind readAs = FieldKind::Unknown;
    };
    bool rawValues(int row, const int *fields, int count, RawValue *out) const;
    FieldKind valueKind(int field) const;
    QString text(const QString &field) const;                    // display text ("" for null)
    bool isNull(const QString &field) const;
    // Only while editing or inserting; false (and lastError) otherwise or on an unknown field.
    bool setValue(const QString &field, const QVariant &value);
    // The same by field index (fieldIndex()), for callers that set the same fields row after row.
    bool setValue(int field, const QVariant &value);

    // Editing.
    bool append();               // Insert state with an empty buffer; row shown at the end
    bool insert();               // same as append (rows have no physical order)
    bool edit();                 // Edit state on the current row
    bool post();                 // writes the buffer; on failure stays in Edit/Insert with lastError
    void cancel();               // drops the buffer
    bool deleteRow();            // deletes the current row in the base table
    bool isModified() const;     // the buffer holds a change
    QStringList modifiedFields() const;
    // The value of `field` in the current row as it was read, also while it is being edited
    // (null for a row being inserted).
    QVariant storedValue(const QString &field) const;

    bool locate(const QString &field, const QVariant &value, LocateOptions options = LocateExact);

    // Client-side sort: "field", "field DESC", several separated by ','. Empty: query order.
    void setSort(const QString &sortText);
    QString sort() const;
    // Client-side filter: a row stays visible when the predicate is true. Empty: all rows.
    using RowPredicate = std::function<bool(const Dataset &, int storeRow)>;
    void setFilter(RowPredicate predicate);
    bool isFiltered() const;
    // Convenience: rows where any of the given fields (all when empty) contains `text`
    // (case-insensitive); an empty text removes the filter.
    void setFilterText(const QString &text, const QStringList &fields = {});
    // Value of a stored row ignoring sort/filter (for RowPredicate).
    QVariant storeValue(int storeRow, int field) const;

    // Display updates: while disabled no change signals are emitted; enableControls() emits
    // one reset. Calls nest.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;

signals:
    void opened();
    void closed();
    void reset();                          // rows or fields replaced (open, refresh, sort, filter)
    void stateChanged(hostdb::Dataset::State state);
    void currentRowChanged(int row);
    void rowChanged(int row);              // a row's values changed (post, setValue on current)
    void rowInserted(int row);
    void rowRemoved(int row);
    void fieldChanged(const QString &field);   // a value of the current row/buffer changed
    void afterPost();
    void afterDelete();

public:
    struct Private;   // inner state (dataset_p.h)

private:
    std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Dataset::LocateOptions)

} // namespace hostdb
