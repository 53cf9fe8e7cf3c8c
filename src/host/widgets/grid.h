#pragma once
// Grid: the list component. Rows of a dataset through a DataSource; multi-select with row
// check boxes and record numbers in an indicator column; frozen columns; footer rows with
// sums; title click sorts with a marker; a search panel that filters while typing; row
// height; column widths saved and restored as text; a per-cell draw hook for colours.

#include <host/tools/tessik_export.h>

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QTableView;
class QLineEdit;
class QPainter;
class QMenu;

namespace hostdb { class DataSource; class Dataset; }

namespace tessik {

// The title's sort marker: Down (the ascending state) is drawn "▲", Up (descending) "▼". The
// grid only toggles the marker; the title-click handler decides the order (the handlers sort
// ascending when the clicked title shows Down, so the first click on a title gives ascending
// order under "▲").
enum class SortMarker { None, Up, Down };

struct GridColumn {
    QString field;             // dataset field (case-insensitive)
    QString title;             // caption; the field name when empty
    int width = 80;
    bool visible = true;
    bool readOnly = false;
    QString footer;            // "" none, "sum", "count", "avg", "min", "max", or a fixed text
    // Shown instead of a stored value: a cell whose trimmed text is keyList[i] shows
    // pickList[i] (a code column showing its meaning). Sorting and editing keep the value.
    QStringList keyList {};
    QStringList pickList {};
    QString footerCaption {};  // shown before a computed footer value
};

// What a draw hook may change for one cell.
struct CellStyle {
    QColor background;         // invalid: default
    QColor foreground;         // invalid: default
    QFont font;
    bool customFont = false;
};

class TESSIK_EXPORT Grid : public QWidget {
    Q_OBJECT
public:
    explicit Grid(QWidget *parent = nullptr);
    ~Grid() override;

    void setDataSource(hostdb::DataSource *source);   // nullptr detaches (no rows, no columns)
    hostdb::DataSource *dataSource() const;
    hostdb::Dataset *dataset() const;

    // Columns. With no columns set the grid shows every dataset field (columns() then lists
    // them). Every int column index of this class counts the visible columns in their order,
    // as the view shows them.
    void setColumns(const QList<GridColumn> &columns);
    QList<GridColumn> columns() const;
    void clearColumns();
    int columnCount() const;                          // visible columns
    int columnOfField(const QString &field) const;    // -1 when absent
    GridColumn column(int index) const;
    void setColumn(int index, const GridColumn &column);
    void setColumnTitle(const QString &field, const QString &title);
    void setColumnVisible(const QString &field, bool visible);

    // Editing and selection.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;
    void setRowSelect(bool wholeRow);                 // whole-row highlight
    bool rowSelect() const;
    void setMultiSelect(bool on);                     // row check boxes in the indicator
    bool multiSelect() const;
    int selectedCount() const;
    QList<qint64> selectedRowIds() const;             // in the dataset's current row order
    QList<int> selectedRows() const;                  // view rows, ascending
    bool isRowSelected(int row) const;
    void setRowSelected(int row, bool selected);
    void selectAll();
    void clearSelection();

    void setFrozenColumns(int count);
    int frozenColumns() const;
    void setFooterRows(int count);                    // 0 or 1
    void recalcFooters();                             // recomputes sums now
    QString footerText(int column) const;
    void setAlternateRowColors(bool on);
    void setRowHeight(int pixels);                    // 0: the grid's default height
    int rowHeight() const;
    void setTitleHint(const QString &hint);           // tooltip of the title row

    // Search panel (filters the dataset while typing).
    void setSearchPanel(bool on);
    bool searchPanel() const;
    QLineEdit *searchEdit() const;
    bool searchActive() const;                        // a filter text is in force
    void cancelSearch();

    // The width a column of `field` under `title` needs for its caption (with a sort marker)
    // and the texts of the first rows, in the grid's font; 40 to 300 pixels.
    int fittingWidth(const QString &field, const QString &title) const;
    // Column widths as text "field=width,field=width"; unknown fields are ignored.
    QString columnWidths() const;
    void setColumnWidths(const QString &text);

    // Sort markers: the grid toggles the clicked title's marker (None/Up -> Down, Down -> Up)
    // before titleBtnClick is emitted.
    SortMarker sortMarker(int column) const;
    void setSortMarker(int column, SortMarker marker);

    // Per-cell draw hook; called for every painted data cell (view row, field name).
    using DrawHook = std::function<void(int row, const QString &field, CellStyle &style)>;
    void setDrawHook(DrawHook hook);

    void setContextMenu(QMenu *menu);                 // shown on right click
    QMenu *contextMenu() const;
    // Opens the context menu at a global position, as a right click does (the menu's
    // popupComponent names this grid).
    void popupContextMenu(const QPoint &globalPos);
    // The grid on which `menu` was last opened; nullptr when none.
    static Grid *popupComponent(const QMenu *menu);
    QTableView *view() const;
    int currentViewRow() const;
    // Moves the current row (view order), posting a row being edited first; false when the
    // row does not exist or the post failed.
    bool setCurrentViewRow(int row);
    // Types `text` into a cell and posts the row, as a user does; false (with a message) when
    // the text is refused or the post fails.
    bool setCellText(int row, const QString &field, const QString &text);

    // Cell editors. The text typed into an editor is written when the editor closes (Enter,
    // Tab, another cell, the focus going elsewhere), after the editor is gone, and keys typed
    // into it reach keyPress from the event loop, an Enter after its text was written and
    // posted (not at all when the text was refused). So a message box or window that
    // handlers show never runs under an editor; a refused text comes back in a new editor.
    bool cellEditorOpen() const;
    // Writes the open editor's text and posts its row, as Enter does, and closes it; false
    // when the text or the post was refused. True when no editor is open.
    bool finishCellEdit();
    // For keys a window handles while the focus may be in a cell editor: when `focus` is a
    // grid's cell editor, queues `work` to run from the event loop once that editor is
    // finished (not at all when its text is refused) and returns true; otherwise returns
    // false and runs nothing.
    static bool afterCellEditor(QWidget *focus, std::function<void()> work);

    // Enter on a row of a multi-select grid acts as a double-click on it (off by default):
    // on a ticked row every tick stays, another row is chosen alone first.
    void setEnterActsAsDblClick(bool on);

signals:
    void titleBtnClick(int column, const QString &field);
    void cellClick(int row, int column);
    void dblClick();
    void mouseUp();
    void keyPress(int key, const QString &text);      // before the grid handles it
    void selectionChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tessik
