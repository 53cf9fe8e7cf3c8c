// Grid: the list component over a dataset.

#include "grid.h"
#include "gridmodel.h"
#include "gridview.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/messages.h>

#include <QApplication>

#include <cmath>
#include <optional>
#include <QKeyEvent>
#include <QLineEdit>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tessik {

namespace {
// Shows a dataset as a table with an indicator strip, a footer bar and a filter line, and turns
// clicks, keys and cell edits into dataset calls. The dataset's current row leads: syncViewCurrent
// copies it into the view, and onViewCurrentChanged carries a move made in the view back, posting
// a row in edit first. Rows chosen in multi-select are kept by the model, apart from the views'
// own selection. Private filters the events of both views and of open cell editors, so the views
// must be destroyed while it still exists.
const char *const kPopupProperty = "popupComponent";

// An expression column takes its kind from its first value: 7 and 4.125 are no integer sum.
bool integralValues(const hostdb::Dataset *ds, int field, int rows)
{
    // Nulls are passed over, so an integer column with no values counts as integral and its sum is
    // shown as 0.
    for (int r = 0; r < rows; ++r) {
        const QVariant v = ds->value(r, field);
        if (!v.isNull() && v.metaType().id() == QMetaType::Double)
            return false;
    }
    return true;
}

// "sum", "avg", "min" or "max" of a column's values (empty values left out); "" when the
// column holds no value for avg, min and max. Money adds up exactly in its units.
QString aggregateText(const hostdb::Dataset *ds, int fi, int rows, const QString &kind)
{
    const bool money = ds->fieldKind(fi) == hostdb::FieldKind::Money;
    // The scan over the rows runs only for columns declared as integer; the other kinds are
    // settled by the first test.
    const bool integral = ds->fieldKind(fi) == hostdb::FieldKind::Integer && integralValues(ds, fi, rows);
    // Low and high are kept twice: the doubles serve the comparison, the units give money back
    // without a detour through double.
    std::int64_t units = 0, sumInt = 0, lowUnits = 0, highUnits = 0;
    double sum = 0, low = 0, high = 0;
    int count = 0;
    for (int r = 0; r < rows; ++r) {
        const QVariant v = ds->value(r, fi);
        if (v.isNull())
            continue;
        // A value in a money column that is not held as Money is converted from double first, so
        // that everything adds up in the same units.
        const std::int64_t u = !money ? 0
            : v.metaType() == QMetaType::fromType<hostdb::Money>() ? v.value<hostdb::Money>().units()
                                                                   : hostdb::Money::fromDouble(v.toDouble()).units();
        const double x = money ? double(u) : v.toDouble();
        units += u;
        if (integral)
            sumInt += v.toLongLong();
        sum += x;
        // The first value sets both low and high; without the count test the starting 0 would pass
        // for the minimum of 5 and 9.
        if (count == 0 || x < low) {
            low = x;
            lowUnits = u;
        }
        if (count == 0 || x > high) {
            high = x;
            highUnits = u;
        }
        ++count;
    }
    if (kind == QLatin1String("sum")) {
        if (money)
            return hostdb::Money::fromUnits(units).toString();
        // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 is shown as
        // 0.3.
        return integral ? QString::number(sumInt) : QString::number(sum, 'g', 15);
    }
    // Placed after the sum, so a column without values still has the sum 0 but no average, minimum
    // or maximum.
    if (count == 0)
        return {};
    if (kind == QLatin1String("avg")) {
        // For money, sum is already in units, so the average is too and is rounded to a whole one:
        // 100 and 101 units give 100.5, which becomes 101.
        const double avg = sum / count;
        return money ? hostdb::Money::fromUnits(std::llround(avg)).toString()
                     : QString::number(avg, 'g', 15);
    }
    const bool min = kind == QLatin1String("min");
    if (money)
        return hostdb::Money::fromUnits(min ? lowUnits : highUnits).toString();
    return QString::number(min ? low : high, 'g', 15);
}
// Marks a widget as a cell editor. It is set when a delegate creates one, and eventFilter reads it
// to tell keys typed into an editor from keys meant for the grid.
const char *const kCellEditorProperty = "gridCellEditor";
}

struct Grid::Private : public QObject {
    Grid *q = nullptr;
    GridModel *model = nullptr;
    GridView *view = nullptr;
    IndicatorHeader *indicator = nullptr;
    FooterBar *footer = nullptr;
    QLineEdit *search = nullptr;
    GridDelegate *delegate = nullptr;
    GridDelegate *frozenDelegate = nullptr;
    DrawHook hook;
    QPointer<QMenu> menu;
    QList<QMetaObject::Connection> sourceLinks;
    QStringList footerTexts;
    bool readOnly = false;
    bool rowSelect = false;
    bool multi = false;
    int footerRows = 0;
    int rowHeight = 0;
    int defaultRowHeight = 0;
    int anchor = -1;
    bool syncingCurrent = false;
    bool destroying = false; // the views are going: their last events are not looked at
    // A hidden grid puts off what only serves the drawing after a new set of rows (column
    // widths, the frozen view, geometry, the current cell) and its footer sums until it is
    // shown or they are asked for.
    bool layoutPending = false;
    bool footersPending = false;
    bool enterActsAsDblClick = false;

    // The cell editor that is open (one at a time) and the view it is open in.
    QPointer<QWidget> editor;
    QPointer<QTableView> editorView;
    // The value of an editor that commits, kept until the editor is closed (see takeValue).
    struct PendingValue {
        QPersistentModelIndex index;
        QVariant value;
        QPointer<QTableView> view;
    };
    std::optional<PendingValue> pending;
    // The last value written from an editor was refused, or its row could not be posted: the
    // Enter that committed it goes no further.
    bool editRefused = false;
    // A value is being written (its message box may be open): an Enter typed into the editor
    // waits for the end of the write, and goes on only when the write went through.
    bool writing = false;
    std::optional<std::pair<int, QString>> heldEnter;
    // A plain press on a ticked row chooses it alone; when the press turns out to be the
    // first of a double-click, the ticks before it come back.
    QList<qint64> ticksBeforePress;
    int pressRow = -1;
    quint64 pressGeneration = 0;

    hostdb::Dataset *dataset() const { return model->dataset(); }
    void applyEditTriggers();
    void applyWidths();
    void flushLayout();
    void flushFooters();
    void applySelectionBehavior();
    void syncViewCurrent();
    void onViewCurrentChanged(const QModelIndex &current, const QModelIndex &previous);
    void onTitleClick(int column);
    void onIndicatorPressed(int row, Qt::KeyboardModifiers modifiers);
    void toggleRow(int row);
    void clickRow(int row, Qt::KeyboardModifiers modifiers);
    void selectRange(int from, int to);
    void applyFilter(const QString &text);
    void showMenu(QWidget *source, const QPoint &pos);
    void fitFooters();
    void takeValue(QTableView *v, const QModelIndex &index, const QVariant &value);
    void editorClosed(QWidget *closed, QAbstractItemDelegate::EndEditHint hint);
    bool writePending(bool post);
    void releaseHeldEnter();
    void retryLater(const PendingValue &value);
    bool finishEditor();
    void afterKey(int key, const QString &text);
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// ---- editors ------------------------------------------------------------------------------
//
// Whatever a typed value sets off (the model's refusal, the row's post, the handlers of the
// dataset's state and fields, the page's key handlers) may show a message box or a window,
// whose event loop must not run under a cell editor that is still in one of its events: the
// editor may be closed and freed meanwhile, and the event it was handling goes on into it. So
// the grid keeps the editor's value when the delegate commits it, writes it only once the
// view has closed the editor, and hands the keys typed into an editor to the grid's handlers
// from the event loop, after the commit of an Enter. A refused text is offered again in a new
// editor.

void Grid::Private::takeValue(QTableView *v, const QModelIndex &index, const QVariant &value)
{
    pending = PendingValue { QPersistentModelIndex(index), value, v };
    // The view closes the editor right after the commit; should it not, the value is written
    // from the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (pending && !destroying) {
                writePending(false);
                releaseHeldEnter();
            }
        },
        Qt::QueuedConnection);
}

void Grid::Private::editorClosed(QWidget *closed, QAbstractItemDelegate::EndEditHint hint)
{
    if (closed == editor)
        editor = nullptr;
    if (destroying)
        return;
    const bool post = hint == QAbstractItemDelegate::SubmitModelCache;
    if (pending) {
        writePending(post);
    } else if (post) {
        const QScopedValueRollback guard(writing, true);
        if (!model->postEdits())
            editRefused = true;
    }
    releaseHeldEnter();
}

void Grid::Private::releaseHeldEnter()
{
    if (writing || !heldEnter)
        return;
    const auto key = *std::exchange(heldEnter, std::nullopt);
    if (!editRefused)
        QMetaObject::invokeMethod(
            this,
            [this, key] {
                if (!destroying)
                    emit q->keyPress(key.first, key.second);
            },
            Qt::QueuedConnection);
}

bool Grid::Private::writePending(bool post)
{
    const QScopedValueRollback guard(writing, true);
    const PendingValue p = *std::exchange(pending, std::nullopt);
    if (!p.index.isValid() || p.index.model() != model)
        return false;
    if (!model->setData(p.index, p.value, Qt::EditRole)) {
        editRefused = true;
        if (model->lastRefusal() == GridModel::Refusal::Text)
            retryLater(p);
        return false;
    }
    // A new current row posts the row it leaves itself (onViewCurrentChanged).
    const QModelIndex current = view->currentIndex();
    if (post && (!current.isValid() || current.row() == p.index.row()) && !model->postEdits()) {
        editRefused = true;
        return false;
    }
    return true;
}

void Grid::Private::retryLater(const PendingValue &p)
{
    // The refused text comes back in an editor on the same cell, for the user to mend, when
    // the cell is still the current one.
    QMetaObject::invokeMethod(
        this,
        [this, p] {
            if (destroying || !p.view || !p.index.isValid() || editor || !p.view->isVisible()
                || p.view->currentIndex() != QModelIndex(p.index))
                return;
            p.view->edit(p.index);
            if (!editor)
                return;
            const QByteArray name = GridDelegate::valueProperty(editor);
            if (!name.isEmpty())
                editor->setProperty(name.constData(), p.value);
            if (auto *line = qobject_cast<QLineEdit *>(editor.data()))
                line->deselect();
        },
        Qt::QueuedConnection);
}

bool Grid::Private::finishEditor()
{
    if (!editor || !editorView)
        return true;
    auto *delegate = qobject_cast<QAbstractItemDelegate *>(editorView->itemDelegate());
    if (!delegate)
        return true;
    QWidget *open = editor;
    editRefused = false;
    emit delegate->commitData(open);
    emit delegate->closeEditor(open, QAbstractItemDelegate::SubmitModelCache);
    return !editRefused;
}

void Grid::Private::afterKey(int key, const QString &text)
{
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter)
        editRefused = false;
    // The delegate commits an Enter from the event loop; this comes after it.
    QMetaObject::invokeMethod(
        this,
        [this, key, text, enter] {
            if (destroying || (enter && editRefused))
                return;
            if (enter && writing) { // the box of the write is open: after the write
                heldEnter = std::make_pair(key, text);
                return;
            }
            emit q->keyPress(key, text);
        },
        Qt::QueuedConnection);
}

void Grid::Private::applyEditTriggers()
{
    // The frozen columns are shown by a second table view, so a setting made on one view has to be
    // repeated on the other or the two halves of a row behave differently.
    const auto triggers = readOnly
        ? QAbstractItemView::NoEditTriggers
        : QAbstractItemView::EditTriggers(QAbstractItemView::DoubleClicked
            | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    view->setEditTriggers(triggers);
    view->frozenView()->setEditTriggers(triggers);
}

void Grid::Private::applySelectionBehavior()
{
    const auto behavior
        = rowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems;
    view->setSelectionBehavior(behavior);
    view->frozenView()->setSelectionBehavior(behavior);
    syncViewCurrent();
}

void Grid::Private::applyWidths()
{
    for (int c = 0; c < model->visibleColumnCount(); ++c) {
        const int w = model->visibleColumn(c).width;
        if (w > 0 && view->columnWidth(c) != w)
            view->setColumnWidth(c, w);
    }
    fitFooters();
    view->refreshFrozen();
}

void Grid::Private::fitFooters()
{
    // A sum is never cut: a column narrower than its footer text grows to show it.
    if (!footer || footerRows == 0 || destroying)
        return;
    const QFontMetrics metrics(footer->font());
    for (int c = 0; c < footerTexts.size() && c < model->columnCount(); ++c) {
        const QString &t = footerTexts.at(c);
        if (t.isEmpty())
            continue;
        const int needed = metrics.horizontalAdvance(t) + 12; // the cell's margins and border
        if (view->columnWidth(c) < needed && !view->isColumnHidden(c))
            view->setColumnWidth(c, needed);
    }
}

void Grid::Private::flushLayout()
{
    if (!layoutPending || destroying || !view)
        return;
    layoutPending = false;
    applyWidths();
    view->relayout();
    const QModelIndex before = view->currentIndex();
    syncViewCurrent();
    // the current cell may have been set while the widths were not yet applied
    if (before.isValid() && before == view->currentIndex())
        view->scrollTo(before);
}

void Grid::Private::flushFooters()
{
    if (!footersPending || destroying)
        return;
    footersPending = false;
    q->recalcFooters();
}

void Grid::Private::syncViewCurrent()
{
    hostdb::Dataset *ds = dataset();
    const int row = ds ? ds->currentRow() : -1;
    // Without a dataset the row is -1, and a dataset may name a row the model does not hold. The
    // view then stays where it is and only the indicator is repainted.
    if (row < 0 || row >= model->rowCount() || model->columnCount() == 0) {
        indicator->viewport()->update();
        return;
    }
    const QModelIndex cur = view->currentIndex();
    // The column is kept across row moves, but cut to the last one when columns have gone: column
    // 5 of a grid that now has 3 becomes 2.
    const int col = cur.isValid() ? std::min(cur.column(), model->columnCount() - 1) : 0;
    // Nothing to move, so the view is not scrolled and its selection is not set again.
    if (cur.isValid() && cur.row() == row && cur.column() == col) {
        indicator->viewport()->update();
        return;
    }
    // setCurrentIndex emits currentChanged before it returns, so the flag has to be up before the
    // call and come down only after it.
    syncingCurrent = true;
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if (rowSelect)
        flags |= QItemSelectionModel::Rows;
    view->selectionModel()->setCurrentIndex(model->index(row, col), flags);
    view->scrollTo(model->index(row, col));
    syncingCurrent = false;
    indicator->viewport()->update();
}

void Grid::Private::onViewCurrentChanged(const QModelIndex &current, const QModelIndex &)
{
    if (syncingCurrent || !current.isValid())
        return;
    hostdb::Dataset *ds = dataset();
    // A move to another column of the same row ends here, so it does not post a row that is still
    // being edited.
    if (!ds || ds->currentRow() == current.row())
        return;
    // A row is posted before it is left. When that fails the dataset is not moved, the user sees
    // the error, and the view is led back to the dataset's row.
    if (ds->isEditing() && !ds->post()) {
        messages().messageDlg(ds->lastError().userMessage, MsgType::Warning, OK, OK);
        // Queued because this runs inside the view's own change of its current cell; setting
        // another cell from here would nest one change in the other.
        QMetaObject::invokeMethod(
            this, [this] { syncViewCurrent(); }, Qt::QueuedConnection);
        return;
    }
    ds->setCurrentRow(current.row());
    indicator->viewport()->update();
}

void Grid::Private::onTitleClick(int column)
{
    if (column < 0 || column >= model->visibleColumnCount())
        return;
    // An unsorted column starts with Down and then alternates between Down and Up; a click does
    // not bring it back to None.
    const SortMarker next
        = model->sortMarker(column) == SortMarker::Down ? SortMarker::Up : SortMarker::Down;
    // Only one column carries a marker after a click, so those of the others are taken away first.
    for (int c = 0; c < model->visibleColumnCount(); ++c) {
        if (c != column && model->sortMarker(c) != SortMarker::None)
            model->setSortMarker(c, SortMarker::None);
    }
    model->setSortMarker(column, next);
    // Sent after the markers are set, so a receiver can ask sortMarker(column) for the new
    // direction.
    emit q->titleBtnClick(column, model->visibleColumn(column).field);
}

void Grid::Private::toggleRow(int row)
{
    model->setRowSelected(row, !model->isRowSelected(row));
    // Switching a row off makes it the start of the next Shift range just as switching it on does.
    anchor = row;
}

void Grid::Private::selectRange(int from, int to)
{
    // Without a starting row the range is the clicked row alone. Otherwise it runs either way:
    // from 5 to 2 covers rows 2 to 5, both ends included.
    if (from < 0)
        from = to;
    for (int r = std::min(from, to); r <= std::max(from, to); ++r)
        model->setRowSelected(r, true);
}

void Grid::Private::clickRow(int row, Qt::KeyboardModifiers modifiers)
{
    // As in every desktop list: a plain click chooses the row alone, Ctrl+click adds or
    // removes it, Shift+click chooses the range from the last plain or Ctrl click (Ctrl+Shift
    // adds the range to what is chosen).
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (modifiers & Qt::ShiftModifier) {
        if (!ctrl)
            model->clearRowSelection();
        // The anchor stays put after a Shift+click, so the next one spans from the same start:
        // with the anchor at 3, clicks on 7 and then on 5 leave rows 3 to 5 chosen.
        selectRange(anchor, row);
        if (anchor < 0)
            anchor = row;
    } else if (ctrl) {
        toggleRow(row);
    } else {
        model->clearRowSelection();
        model->setRowSelected(row, true);
        anchor = row;
    }
}

void Grid::Private::onIndicatorPressed(int row, Qt::KeyboardModifiers modifiers)
{
    if (row < 0 || row >= model->rowCount())
        return;
    // The header takes no focus: an open editor is finished first, as leaving its row does.
    if (!finishEditor())
        return;
    if (multi) {
        if (modifiers & Qt::ShiftModifier)
            selectRange(anchor, row);
        else
            toggleRow(row);
        anchor = row;
    }
    q->setCurrentViewRow(row);
}

void Grid::Private::applyFilter(const QString &text)
{
    hostdb::Dataset *ds = dataset();
    if (!ds)
        return;
    QStringList fields;
    // Only visible columns that have a field in the dataset are searched, so a match in a hidden
    // column does not keep a row.
    for (int c = 0; c < model->visibleColumnCount(); ++c) {
        if (model->datasetField(c) >= 0)
            fields << model->visibleColumn(c).field;
    }
    // A text with no field to search in leaves the filter as it was. An empty text goes through
    // even then, so that a filter can be removed.
    if (text.isEmpty() || !fields.isEmpty())
        ds->setFilterText(text, fields);
}

void Grid::Private::showMenu(QWidget *source, const QPoint &pos)
{
    if (!menu)
        return;
    // The position is relative to the viewport, while the popup is placed in screen coordinates.
    q->popupContextMenu(source->mapToGlobal(pos));
}

bool Grid::Private::eventFilter(QObject *watched, QEvent *event)
{
    // While the views are destroyed their children still send events here; the frozen view
    // may already be gone.
    if (destroying || !view)
        return QObject::eventFilter(watched, event);
    const bool isViewport
        = watched == view->viewport() || watched == view->frozenView()->viewport();
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (watched != view) {
            // Keys typed into a cell editor reach the grid's handler too, once the editor has
            // handled them; the key the view hands on to the editor it opens was told already.
            const bool toldByView = view->handlingKey();
            if (watched->property(kCellEditorProperty).toBool() && !toldByView)
                afterKey(ke->key(), ke->text());
            break;
        }
        // a key an open cell editor passed on to the view was told already
        const QWidget *focus = QApplication::focusWidget();
        if (!focus || !focus->property(kCellEditorProperty).toBool())
            emit q->keyPress(ke->key(), ke->text());
        if (multi && ke->key() == Qt::Key_Space && ke->modifiers() == Qt::NoModifier) {
            const int row = q->currentViewRow();
            if (row >= 0)
                toggleRow(row);
            return true;
        }
        // Enter from an open cell editor: the delegate writes the value and then posts (its
        // closeEditor); posting here first would drop the typed text of a row already in edit.
        bool editorOpen = false;
        for (const QWidget *w : view->viewport()->findChildren<QWidget *>())
            editorOpen = editorOpen || (w->isVisible() && w->property(kCellEditorProperty).toBool());
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        if (enter && !editorOpen) {
            hostdb::Dataset *ds = dataset();
            if (ds && ds->isEditing() && !model->postEdits())
                return true;
            // Enter on a row acts as a double-click on it: a ticked row keeps the other ticks,
            // another row is chosen alone.
            const int row = q->currentViewRow();
            if (enterActsAsDblClick && multi && ke->modifiers() == Qt::NoModifier && row >= 0) {
                if (!model->isRowSelected(row))
                    clickRow(row, Qt::NoModifier);
                emit q->dblClick();
                return true;
            }
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        if (!isViewport)
            break;
        auto *me = static_cast<QMouseEvent *>(event);
        auto *v = qobject_cast<QTableView *>(static_cast<QWidget *>(watched)->parentWidget());
        const QModelIndex idx = v ? v->indexAt(me->position().toPoint()) : QModelIndex();
        ticksBeforePress.clear();
        pressRow = -1;
        if (multi && idx.isValid() && me->button() == Qt::LeftButton) {
            const bool plain = !(me->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier));
            // A plain click into a cell that can be typed into keeps the ticks there are (the
            // clerk types a chosen worker's attendance); with none it chooses the row as any
            // click does. Ctrl and Shift choose as anywhere.
            const bool typable
                = model->flags(idx) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
            if (!plain || !typable || !model->hasSelection()) {
                if (plain && model->isRowSelected(idx.row())) {
                    ticksBeforePress = model->selectedIds();
                    pressRow = idx.row();
                    pressGeneration = model->rowIdGeneration();
                }
                clickRow(idx.row(), me->modifiers());
            }
        }
        if (watched == view->frozenView()->viewport())
            view->setFocus(Qt::MouseFocusReason);
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (!isViewport)
            break;
        auto *me = static_cast<QMouseEvent *>(event);
        auto *v = qobject_cast<QTableView *>(static_cast<QWidget *>(watched)->parentWidget());
        const QModelIndex idx = v ? v->indexAt(me->position().toPoint()) : QModelIndex();
        if (idx.isValid() && me->button() == Qt::LeftButton)
            emit q->cellClick(idx.row(), idx.column());
        emit q->mouseUp();
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (isViewport) {
            auto *me = static_cast<QMouseEvent *>(event);
            auto *v = qobject_cast<QTableView *>(static_cast<QWidget *>(watched)->parentWidget());
            const QModelIndex idx = v ? v->indexAt(me->position().toPoint()) : QModelIndex();
            // the first click of a double-click on a ticked row took the other ticks away
            if (multi && !ticksBeforePress.isEmpty() && idx.isValid() && idx.row() == pressRow
                && pressGeneration == model->rowIdGeneration())
                model->setSelectedIds(ticksBeforePress);
            ticksBeforePress.clear();
            pressRow = -1;
            emit q->dblClick();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- Grid -----------------------------------------------------------------------------

Grid::Grid(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
    d->model = new GridModel(this);
    d->view = new GridView(this);
    d->view->setObjectName(QStringLiteral("view"));
    d->indicator = new IndicatorHeader(d->model, d->view);
    d->view->setVerticalHeader(d->indicator);
    d->view->setModel(d->model);
    d->model->setTextFont(d->view->font());
    // one delegate per view: a view refuses to commit an editor that another view opened
    d->delegate = new GridDelegate(d->model, &d->hook, this);
    d->view->setItemDelegate(d->delegate);
    d->frozenDelegate = new GridDelegate(d->model, &d->hook, this);
    d->view->frozenView()->setItemDelegate(d->frozenDelegate);
    d->view->setSelectionMode(QAbstractItemView::SingleSelection);
    d->view->frozenView()->setSelectionMode(QAbstractItemView::SingleSelection);
    d->view->horizontalHeader()->setSectionsMovable(false);
    d->view->horizontalHeader()->setHighlightSections(false);
    d->view->frozenView()->horizontalHeader()->setHighlightSections(false);
    d->view->setCornerButtonEnabled(false);
    d->view->setWordWrap(false);
    d->view->frozenView()->setWordWrap(false);
    d->defaultRowHeight = d->view->fontMetrics().height() + 8;
    d->view->verticalHeader()->setDefaultSectionSize(d->defaultRowHeight);
    d->view->frozenView()->verticalHeader()->setDefaultSectionSize(d->defaultRowHeight);

    d->search = new QLineEdit(this);
    d->search->setObjectName(QStringLiteral("searchPanel"));
    d->search->setPlaceholderText(QStringLiteral("输入内容过滤..."));
    d->search->setClearButtonEnabled(true);
    d->search->hide();

    d->footer = new FooterBar(d->view, this);
    d->footer->text = [this](int c) { return footerText(c); };
    d->footer->rightAligned = [this](int c) {
        const QString f = d->model->visibleColumn(c).footer;
        return f == QLatin1String("sum") || f == QLatin1String("count")
            || f == QLatin1String("avg") || f == QLatin1String("min") || f == QLatin1String("max");
    };
    d->footer->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(d->search);
    layout->addWidget(d->view, 1);
    layout->addWidget(d->footer);

    d->applyEditTriggers();
    d->applySelectionBehavior();

    connect(d->model, &GridModel::rowsSynced, this, [this] {
        hostdb::Dataset *ds = d->dataset();
        const bool footers = !ds || !ds->controlsDisabled();
        if (!isVisible()) {
            d->layoutPending = true;
            d->footersPending = d->footersPending || footers;
            return;
        }
        d->layoutPending = false;
        d->applyWidths();
        d->view->relayout();
        d->syncViewCurrent();
        if (footers)
            recalcFooters();
    });
    // A committed value is kept until the view has closed the editor, then written; Enter
    // (and leaving the row) posts the row.
    for (GridDelegate *delegate : { d->delegate, d->frozenDelegate }) {
        QTableView *v = delegate == d->delegate ? static_cast<QTableView *>(d->view)
                                                : d->view->frozenView();
        connect(delegate, &GridDelegate::editorCreated, this, [this, v](QWidget *editor) {
            editor->setProperty(kCellEditorProperty, true);
            editor->installEventFilter(d.get());
            d->editor = editor;
            d->editorView = v;
        });
        connect(delegate, &GridDelegate::valueCommitted, this,
            [this, v](QWidget *, const QModelIndex &index, const QVariant &value) {
                d->takeValue(v, index, value);
            });
        // connected after the view's own slot: the editor is closed when this runs
        connect(delegate, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
                d->editorClosed(editor, hint);
            });
    }
    // a filter typed before a new statement is applied to the new fields
    connect(d->model, &GridModel::datasetOpened, this, [this] {
        if (!d->search->text().isEmpty())
            d->applyFilter(d->search->text());
    });
    connect(d->model, &GridModel::selectionChanged, this, [this] {
        d->indicator->viewport()->update();
        emit selectionChanged();
    });
    connect(d->view->selectionModel(), &QItemSelectionModel::currentChanged, d.get(),
        &Private::onViewCurrentChanged);
    for (QHeaderView *h :
        { d->view->horizontalHeader(), d->view->frozenView()->horizontalHeader() }) {
        h->setSectionsClickable(true);
        connect(h, &QHeaderView::sectionClicked, this, [this](int c) { d->onTitleClick(c); });
    }
    connect(d->view->horizontalHeader(), &QHeaderView::sectionResized, this,
        [this](int logical, int, int size) {
            d->model->setColumnWidth(logical, size);
            d->footer->update();
        });
    connect(d->view->horizontalScrollBar(), &QAbstractSlider::valueChanged, d->footer,
        qOverload<>(&QWidget::update));
    connect(d->indicator, &IndicatorHeader::indicatorPressed, this,
        [this](int row, Qt::KeyboardModifiers m) { d->onIndicatorPressed(row, m); });
    connect(d->indicator, &IndicatorHeader::indicatorReleased, this, &Grid::mouseUp);
    connect(
        d->search, &QLineEdit::textChanged, this, [this](const QString &t) { d->applyFilter(t); });

    for (QTableView *v : { static_cast<QTableView *>(d->view), d->view->frozenView() }) {
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(v, &QWidget::customContextMenuRequested, this,
            [this, v](const QPoint &pos) { d->showMenu(v->viewport(), pos); });
        v->viewport()->installEventFilter(d.get());
    }
    d->view->installEventFilter(d.get());
}

Grid::~Grid()
{
    // The views, editors and the model go first, while the private part their signals reach
    // still exists.
    d->destroying = true;
    // The data source may outlive the grid, so its links are cut before the parts they reach are
    // deleted.
    for (const auto &c : std::as_const(d->sourceLinks))
        disconnect(c);
    d->sourceLinks.clear();
    // The footer was built on the view and the view reads the model, so they are deleted in that
    // order. The pointers are cleared because eventFilter tests the view.
    delete d->footer;
    d->footer = nullptr;
    delete d->view;
    d->view = nullptr;
    delete d->model;
    d->model = nullptr;
}

void Grid::setDataSource(hostdb::DataSource *source)
{
    for (const auto &c : std::as_const(d->sourceLinks))
        disconnect(c);
    d->sourceLinks.clear();
    d->model->setDataSource(source);
    if (source) {
        d->sourceLinks << connect(source, &hostdb::DataSource::currentChanged, this,
            [this](int) { d->syncViewCurrent(); });
        d->sourceLinks << connect(source, &hostdb::DataSource::stateChange, this,
            [this] { d->indicator->viewport()->update(); });
        d->sourceLinks << connect(
            source, &hostdb::DataSource::dataChange, this, [this](const QString &field) {
                hostdb::Dataset *ds = d->dataset();
                if (!field.isEmpty() && d->footerRows > 0 && ds && !ds->controlsDisabled()) {
                    if (isVisible())
                        recalcFooters();
                    else
                        d->footersPending = true;
                }
            });
    }
    d->syncViewCurrent();
}

hostdb::DataSource *Grid::dataSource() const
{
    return d->model->dataSource();
}
hostdb::Dataset *Grid::dataset() const
{
    return d->model->dataset();
}

void Grid::setColumns(const QList<GridColumn> &columns)
{
    d->model->setColumns(columns);
}
QList<GridColumn> Grid::columns() const
{
    return d->model->allColumns();
}
void Grid::clearColumns()
{
    d->model->clearColumns();
}
int Grid::columnCount() const
{
    // Hidden columns are not counted, although columns() returns them. The indexes taken by
    // column, setColumn and columnOfField's result are positions among the visible ones.
    return d->model->visibleColumnCount();
}
int Grid::columnOfField(const QString &field) const
{
    return d->model->visibleIndexOfField(field);
}
GridColumn Grid::column(int index) const
{
    return d->model->visibleColumn(index);
}
void Grid::setColumn(int index, const GridColumn &column)
{
    d->model->replaceVisibleColumn(index, column);
}
void Grid::setColumnTitle(const QString &field, const QString &title)
{
    d->model->setColumnTitle(field, title);
}
void Grid::setColumnVisible(const QString &field, bool visible)
{
    d->model->setColumnVisible(field, visible);
}

void Grid::setReadOnly(bool readOnly)
{
    d->readOnly = readOnly;
    // The model is told as well as the views, since setCellText writes through the model without
    // an editor and relies on its cell flags.
    d->model->setReadOnly(readOnly);
    d->applyEditTriggers();
}

bool Grid::isReadOnly() const
{
    return d->readOnly;
}

void Grid::setRowSelect(bool wholeRow)
{
    d->rowSelect = wholeRow;
    d->applySelectionBehavior();
}

bool Grid::rowSelect() const
{
    return d->rowSelect;
}

void Grid::setMultiSelect(bool on)
{
    // Setting the same mode again leaves the chosen rows alone.
    if (d->multi == on)
        return;
    d->multi = on;
    d->indicator->setMultiSelect(on);
    // Without multi-select there is no way to see or change the choice by clicking, so it is
    // dropped.
    if (!on)
        d->model->clearRowSelection();
    d->view->relayout();
}

bool Grid::multiSelect() const
{
    return d->multi;
}
int Grid::selectedCount() const
{
    return int(d->model->selectedIds().size());
}
QList<qint64> Grid::selectedRowIds() const
{
    return d->model->selectedIds();
}
QList<int> Grid::selectedRows() const
{
    return d->model->selectedRows();
}
bool Grid::isRowSelected(int row) const
{
    return d->model->isRowSelected(row);
}
void Grid::setRowSelected(int row, bool selected)
{
    d->model->setRowSelected(row, selected);
}
void Grid::selectAll()
{
    d->model->selectAllRows();
}
void Grid::clearSelection()
{
    d->model->clearRowSelection();
}

void Grid::setFrozenColumns(int count)
{
    d->view->setFrozenCount(count);
}
int Grid::frozenColumns() const
{
    return d->view->frozenCount();
}

void Grid::setFooterRows(int count)
{
    // Any count above 0 gives a single footer row: 3 is stored as 1, and a negative count as 0.
    d->footerRows = count > 0 ? 1 : 0;
    d->footer->setVisible(d->footerRows > 0);
    recalcFooters();
}

void Grid::recalcFooters()
{
    d->footersPending = false;
    QStringList texts;
    hostdb::Dataset *ds = d->dataset();
    const int rows = d->model->rowCount();
    for (int c = 0; c < d->model->visibleColumnCount(); ++c) {
        const GridColumn &column = d->model->visibleColumn(c);
        const QString footer = column.footer.trimmed();
        const int fi = d->model->datasetField(c);
        const auto is = [&footer](const char *word) {
            return footer.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
        };
        QString text;
        if (footer.isEmpty()) {
        } else if (is("count")) {
            text = QString::number(rows);
        } else if (is("sum") || is("avg") || is("min") || is("max")) {
            if (ds && fi >= 0)
                text = aggregateText(ds, fi, rows, footer.toLower());
        } else {
            texts << footer; // a fixed text
            continue;
        }
        texts << (text.isEmpty() && !is("count") ? text : column.footerCaption + text);
    }
    d->footerTexts = texts;
    d->fitFooters();
    d->footer->update();
}

QString Grid::footerText(int column) const
{
    d->flushFooters();
    return d->footerTexts.value(column);
}

void Grid::setAlternateRowColors(bool on)
{
    d->view->setAlternatingRowColors(on);
    d->view->frozenView()->setAlternatingRowColors(on);
}

void Grid::setRowHeight(int pixels)
{
    d->rowHeight = std::max(0, pixels);
    const int h = d->rowHeight > 0 ? d->rowHeight : d->defaultRowHeight;
    // The minimum goes down with a small height so that it does not stand above the height asked
    // for: 5 gives a minimum of 5, while 30 gives 8.
    d->view->verticalHeader()->setMinimumSectionSize(std::min(h, 8));
    d->view->verticalHeader()->setDefaultSectionSize(h);
    d->view->frozenView()->verticalHeader()->setMinimumSectionSize(std::min(h, 8));
    d->view->frozenView()->verticalHeader()->setDefaultSectionSize(h);
}

int Grid::rowHeight() const
{
    return d->rowHeight;
}

void Grid::setTitleHint(const QString &hint)
{
    d->model->setTitleHint(hint);
    d->view->horizontalHeader()->setToolTip(hint);
    d->view->frozenView()->horizontalHeader()->setToolTip(hint);
}

void Grid::setSearchPanel(bool on)
{
    // Hiding the line also removes its filter; otherwise rows would stay away with nothing on
    // screen to tell why.
    if (!on && searchActive())
        cancelSearch();
    d->search->setVisible(on);
}

bool Grid::searchPanel() const
{
    // isHidden asks about the line itself. isVisible would also be false while the grid or its
    // window is not shown yet.
    return !d->search->isHidden();
}
QLineEdit *Grid::searchEdit() const
{
    return d->search;
}
bool Grid::searchActive() const
{
    return !d->search->text().isEmpty();
}

void Grid::cancelSearch()
{
    const bool had = !d->search->text().isEmpty();
    {
        // Blocked so that clearing the line does not run applyFilter. The filter is taken off once
        // below, also when it was set by other means while the line was empty.
        const QSignalBlocker blocker(d->search);
        d->search->clear();
    }
    hostdb::Dataset *ds = d->dataset();
    if (ds && (had || ds->isFiltered()))
        ds->setFilterText(QString());
}

int Grid::fittingWidth(const QString &field, const QString &title) const
{
    return d->model->fittingWidth(field, title);
}

QString Grid::columnWidths() const
{
    QStringList parts;
    // Hidden columns are included, so their widths survive a round trip through setColumnWidths.
    // The text has the form "A=80,B=120".
    for (const GridColumn &c : d->model->allColumns())
        parts << c.field + QLatin1Char('=') + QString::number(c.width);
    return parts.join(QLatin1Char(','));
}

void Grid::setColumnWidths(const QString &text)
{
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        // Parts without a name or without a number from 1 to 4999 are skipped and the rest still
        // counts: "A=80,=50,B=x,C=6000" sets only A. Columns that are not named keep their width.
        if (eq <= 0)
            continue;
        bool ok = false;
        const int w = part.mid(eq + 1).trimmed().toInt(&ok);
        if (ok && w > 0 && w < 5000)
            d->model->setFieldWidth(part.left(eq).trimmed(), w);
    }
    d->applyWidths();
    d->footer->update();
}

SortMarker Grid::sortMarker(int column) const
{
    return d->model->sortMarker(column);
}
void Grid::setSortMarker(int column, SortMarker marker)
{
    d->model->setSortMarker(column, marker);
}

void Grid::setDrawHook(DrawHook hook)
{
    d->hook = std::move(hook);
    // Cells already on screen were drawn with the former hook, so both halves are repainted.
    d->view->viewport()->update();
    d->view->frozenView()->viewport()->update();
}

void Grid::setContextMenu(QMenu *menu)
{
    d->menu = menu;
}
QMenu *Grid::contextMenu() const
{
    return d->menu;
}

void Grid::popupContextMenu(const QPoint &globalPos)
{
    if (!d->menu)
        return;
    // One menu can serve several grids, so it is stamped with this one before it opens; its
    // actions find the grid again through popupComponent.
    d->menu->setProperty(kPopupProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    d->menu->popup(globalPos);
}

Grid *Grid::popupComponent(const QMenu *menu)
{
    if (!menu)
        return nullptr;
    // A menu that no grid has opened has no such property, and the result is null.
    return qobject_cast<Grid *>(menu->property(kPopupProperty).value<QObject *>());
}

QTableView *Grid::view() const
{
    // whoever looks at the view sees it laid out for the rows it has
    d->flushLayout();
    return d->view;
}

int Grid::currentViewRow() const
{
    hostdb::Dataset *ds = d->dataset();
    // The row comes from the dataset and not from the view's current cell; without a dataset or
    // rows it is -1.
    if (ds && d->model->rowCount() > 0)
        return ds->currentRow();
    return -1;
}

void Grid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    d->flushLayout();
    d->flushFooters();
}

bool Grid::setCurrentViewRow(int row)
{
    hostdb::Dataset *ds = d->dataset();
    if (!ds || row < 0 || row >= d->model->rowCount())
        return false;
    if (ds->currentRow() != row) {
        // As when the user moves in the view, a row in edit is posted first. On failure the
        // dataset keeps its row and the caller gets false.
        if (ds->isEditing() && !ds->post()) {
            messages().messageDlg(ds->lastError().userMessage, MsgType::Warning, OK, OK);
            return false;
        }
        ds->setCurrentRow(row);
    }
    d->syncViewCurrent();
    // Read back from the dataset, so true means that it really stands on the row asked for.
    return ds->currentRow() == row;
}

bool Grid::cellEditorOpen() const
{
    return d->editor && d->editor->isVisible();
}

bool Grid::finishCellEdit()
{
    return d->finishEditor();
}

bool Grid::afterCellEditor(QWidget *focus, std::function<void()> work)
{
    if (!focus || !focus->property(kCellEditorProperty).toBool())
        return false;
    Grid *grid = nullptr;
    for (QWidget *w = focus->parentWidget(); w && !grid; w = w->parentWidget())
        grid = qobject_cast<Grid *>(w);
    if (!grid)
        return false;
    QMetaObject::invokeMethod(
        grid,
        [grid, work = std::move(work)] {
            if (grid->finishCellEdit() && work)
                work();
        },
        Qt::QueuedConnection);
    return true;
}

void Grid::setEnterActsAsDblClick(bool on)
{
    d->enterActsAsDblClick = on;
}

bool Grid::setCellText(int row, const QString &field, const QString &text)
{
    const int col = columnOfField(field);
    // The field is checked first, so an unknown one does not move the current row or post an edit.
    if (col < 0 || !setCurrentViewRow(row))
        return false;
    const QModelIndex idx = d->model->index(row, col);
    // The text is written past any editor, so the model's flags are asked here whether the cell
    // may be changed at all.
    if (!(d->model->flags(idx) & Qt::ItemIsEditable))
        return false;
    if (!d->model->setData(idx, text, Qt::EditRole))
        return false;
    // The value is posted at once and the row does not stay in edit; true means that both the
    // writing and the posting succeeded.
    return d->model->postEdits();
}

} // namespace tessik
