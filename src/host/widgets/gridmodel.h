#pragma once
// GridModel: the table model behind Grid. Shows the visible columns of a Grid over the rows
// of a dataset, follows the data source's change signals, keeps the row selection by stable
// row id and the sort markers by field.

#include "grid.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>

#include <QAbstractTableModel>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QSet>

namespace tessik {

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(QObject *parent = nullptr);
    ~GridModel() override;

    void setDataSource(hostdb::DataSource *source);
    hostdb::DataSource *dataSource() const { return m_source; }
    hostdb::Dataset *dataset() const;

    // Columns: explicit ones, or (when none are set) one per dataset field.
    void setColumns(const QList<GridColumn> &columns);
    void clearColumns();
    bool explicitColumns() const { return m_explicit; }
    // The font the view draws with: a column made for a dataset field (no explicit columns)
    // starts as wide as its caption with a sort marker and the texts of its first rows need.
    void setTextFont(const QFont &font) { m_font = font; m_fontSet = true; }
    const QList<GridColumn> &allColumns() const { return m_columns; }
    int visibleColumnCount() const { return int(m_visible.size()); }
    int allIndexOfVisible(int column) const; // -1 when out of range
    int visibleIndexOfField(const QString &field) const;
    GridColumn visibleColumn(int column) const;
    void replaceVisibleColumn(int column, const GridColumn &def);
    void setColumnVisible(const QString &field, bool visible);
    void setColumnTitle(const QString &field, const QString &title);
    void setColumnWidth(int column, int width); // keeps the width of a visible column
    bool setFieldWidth(const QString &field, int width); // any column; false when absent
    int datasetField(int column) const; // dataset field index, -1 when absent

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    void setTitleHint(const QString &hint);

    SortMarker sortMarker(int column) const;
    void setSortMarker(int column, SortMarker marker);

    // Row selection by row id.
    bool isRowSelected(int row) const;
    bool setRowSelected(int row, bool selected); // true when it changed
    bool selectAllRows();
    bool clearRowSelection();
    QList<qint64> selectedIds() const; // visible ones, in row order
    bool hasSelection() const { return !m_selected.isEmpty(); } // shown or filtered out
    QList<int> selectedRows() const;
    // Chooses exactly these row ids (ids of rows no longer shown are dropped).
    void setSelectedIds(const QList<qint64> &ids);
    // Counts the (re)openings and closings of the dataset: row ids taken under one count
    // name the same rows only while it stays.
    quint64 rowIdGeneration() const { return m_generation; }

    // Display text of a cell, as the grid and the footer format it.
    static QString displayText(const QVariant &value);
    static bool isNumericKind(int kind);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool submit() override; // does nothing (see postEdits)
    bool postEdits(); // posts the row being edited

    // Why the last setData refused: the text is no value of the field's kind (Text), or the
    // row could not be edited or written (Row; a handler of the dataset's state may have
    // refused the edit and told the user). None after a setData that wrote.
    enum class Refusal { None, Text, Row };
    Refusal lastRefusal() const { return m_refusal; }

    // Converts typed text to a value of the field's kind; false on text that is no value.
    static bool textToValue(const QString &text, int kind, QVariant *out);

    // Rebuilds rows and columns from the dataset: one reset when the shape changed (or when
    // forced), otherwise a repaint of every row.
    void sync(bool force = false);

    // The width `title` with a sort marker and the first rows' texts of `field` need.
    int fittingWidth(const QString &field, const QString &title) const;

signals:
    void rowsSynced(); // after every sync (the grid re-applies widths, current row)
    void selectionChanged();
    void datasetOpened(); // the dataset was (re)opened: row ids and fields are new

private:
    void rebuildColumns();
    void onDataChange(const QString &field);
    void onDatasetChanged();
    void pruneSelection();

    QPointer<hostdb::DataSource> m_source;
    QPointer<hostdb::Dataset> m_linked;
    QList<QMetaObject::Connection> m_links;
    QList<QMetaObject::Connection> m_datasetLinks;
    QList<GridColumn> m_columns;
    // Without columns set: what each field's column was given (title, width), kept while the
    // dataset is closed, so that a close and open keeps the titles and widths.
    QHash<QString, GridColumn> m_remembered;
    QList<int> m_visible; // indexes into m_columns
    QList<int> m_fieldIndex; // per visible column
    QList<int> m_kinds; // per visible column (hostdb::FieldKind)
    QStringList m_fieldNames; // dataset fields at the last sync
    bool m_explicit = false;
    QFont m_font;
    bool m_fontSet = false;
    bool m_readOnly = false;
    int m_rows = 0;
    QString m_hint;
    QHash<QString, SortMarker> m_markers; // by lower-case field
    QSet<qint64> m_selected;
    quint64 m_generation = 0;
    Refusal m_refusal = Refusal::None;
};

} // namespace tessik
