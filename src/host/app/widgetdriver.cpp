/*
 * Operates the widgets of the running program by object name, much as a user would with mouse and
 * keyboard, and says in words why a step was not possible. A typical command looks the object up
 * on a shown window through find, casts it to the kind it needs, asks usable whether a person
 * could reach it, then changes it and sends the signals that a user's action would cause. Grid
 * commands share the checks in gridOf and gridAtRow. A context menu is handled in two parts joined
 * by member state: menu sets up the choice before the menu opens, and pickMenu makes it.
 */
#include "widgetdriver.h"

#include <host/db/dataset.h>
#include <host/tools/choice.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/grid.h>
#include <host/widgets/navigator.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

namespace payrollhost {

namespace {

// Reduces a caption to what a user reads: "&Save", a tab and "Ctrl+S" become "Save". Comparisons
// put both sides through it, so a script may write a caption with or without the marks.
QString plain(QString text)
{
    const int tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        text.truncate(tab);
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

QString describe(QObject *o)
{
    return QStringLiteral("%1 (%2)").arg(
        o->objectName(), QString::fromLatin1(o->metaObject()->className()));
}

// Focus comes to the widget as a Tab would bring it; leaving it sends the focus away again.
void enter(QWidget *w)
{
    if (QWidget *win = w->window(); win && win->isVisible())
        win->activateWindow();
    w->setFocus(Qt::TabFocusReason);
    // Qt may withhold the focus, for example when the window is not active. The event is then sent
    // by hand, so that code reacting to the focus runs all the same.
    if (!w->hasFocus()) {
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(w, &in);
    }
}

void leave(QWidget *w)
{
    // Counterpart of enter. Fields that take over their text on losing the focus depend on it, so
    // the event is sent even if the widget never really had the focus.
    if (w->hasFocus()) {
        w->clearFocus();
    } else {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(w, &out);
    }
}

// The tab control whose page `w` is, with the page's index; nullptr when it is none.
QTabWidget *tabPageOf(QWidget *w, int *index)
{
    // QTabWidget keeps its pages in an inner stack widget, so the tab control is the page's
    // grandparent, not its parent.
    QWidget *stack = w->parentWidget();
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    *index = tabs ? tabs->indexOf(w) : -1;
    return *index >= 0 ? tabs : nullptr;
}

// What a person can reach: the widget is enabled, and neither it nor anything it lies in on
// its window is hidden. A page of a tab control that is only not the current one counts as
// reachable (one click on its tab brings it); a page whose tab is hidden or disabled does not.
bool usable(QWidget *w, QString *error)
{
    // Disabling a parent widget disables its children too, so this one test covers the containers,
    // while hiding needs the walk below.
    if (!w->isEnabled()) {
        *error = QStringLiteral("%1 is disabled").arg(describe(w));
        return false;
    }
    // Asks isHidden, not isVisible, since a widget on a page in the background is not visible
    // although nobody hid it. The page itself is hidden by its tab control, so for a page the
    // state of its tab decides instead.
    for (QWidget *p = w; p && !p->isWindow(); p = p->parentWidget()) {
        int index = -1;
        QTabWidget *tabs = tabPageOf(p, &index);
        const bool hidden = tabs ? !tabs->isTabVisible(index) || !tabs->isTabEnabled(index)
                                 : p->isHidden();
        if (hidden) {
            *error = p == w ? QStringLiteral("%1 is hidden").arg(describe(w))
                            : QStringLiteral("%1 is hidden (inside %2)").arg(describe(w), describe(p));
            return false;
        }
    }
    return true;
}

bool toInt(const QString &text, int *value, QString *error, const QString &what)
{
    bool ok = false;
    *value = text.trimmed().toInt(&ok);
    if (!ok) {
        *error = QStringLiteral("%1 \"%2\" is not a number").arg(what, text);
        return false;
    }
    return true;
}

tessik::Grid *gridOf(const QString &name, QString *error)
{
    QObject *o = WidgetDriver::find(name, error);
    if (!o)
        return nullptr;
    auto *grid = qobject_cast<tessik::Grid *>(o);
    if (!grid) {
        *error = QStringLiteral("%1 is not a grid").arg(describe(o));
        return nullptr;
    }
    if (!usable(grid, error))
        return nullptr;
    // Callers rely on this: a grid returned from here has an open dataset, so they use it without
    // a further test.
    if (!grid->dataset() || !grid->dataset()->isOpen()) {
        *error = QStringLiteral("grid %1 shows no open dataset").arg(name);
        return nullptr;
    }
    return grid;
}

bool gridRow(tessik::Grid *grid, const QString &text, int *row, QString *error)
{
    if (!toInt(text, row, error, QStringLiteral("row")))
        return false;
    // Rows count from 0, so a grid of three rows takes 0 to 2. An empty dataset has no valid row
    // at all.
    const int count = grid->dataset()->rowCount();
    if (*row < 0 || *row >= count) {
        *error = QStringLiteral("grid %1 has no row %2 (%3 rows)")
                     .arg(grid->objectName())
                     .arg(*row)
                     .arg(count);
        return false;
    }
    return true;
}

// The grid NAME and its row ROW-TEXT, checked; nullptr (and error) when either is wrong.
tessik::Grid *gridAtRow(const QString &name, const QString &rowText, int *row, QString *error)
{
    tessik::Grid *grid = gridOf(name, error);
    return grid && gridRow(grid, rowText, row, error) ? grid : nullptr;
}

// Moves the current row as a click into the row's first cell does.
void clickRow(tessik::Grid *grid, int row)
{
    // The record moves first, so that a handler of the click signal already reads the new row.
    grid->dataset()->setCurrentRow(row);
    emit grid->cellClick(row, 0);
}

bool typeInto(QLineEdit *edit, const QString &text, QString *error)
{
    if (edit->isReadOnly()) {
        *error = QStringLiteral("%1 is read-only").arg(describe(edit));
        return false;
    }
    enter(edit);
    // Replacing the selection with insert makes the line edit validate the result, which setText
    // would not do.
    edit->selectAll();
    edit->insert(text);
    // A refused insertion leaves the field with something other than the wanted text; the
    // comparison is how the refusal is noticed. The field is still left properly before the error
    // is returned.
    if (edit->validator() && edit->text() != text) {
        // What the field's validator refuses cannot be typed there.
        leave(edit);
        *error = QStringLiteral("%1 does not take \"%2\"").arg(describe(edit), text);
        return false;
    }
    leave(edit);
    return true;
}

// Names are lower case because key lowers its input before the lookup. Some keys have two names,
// such as esc and escape, and both enter and return stand for the main Return key.
const QHash<QString, int> &keyNames()
{
    static const QHash<QString, int> keys {
        { QStringLiteral("f1"), Qt::Key_F1 },
        { QStringLiteral("f2"), Qt::Key_F2 },
        { QStringLiteral("f3"), Qt::Key_F3 },
        { QStringLiteral("f4"), Qt::Key_F4 },
        { QStringLiteral("f5"), Qt::Key_F5 },
        { QStringLiteral("f6"), Qt::Key_F6 },
        { QStringLiteral("f7"), Qt::Key_F7 },
        { QStringLiteral("f8"), Qt::Key_F8 },
        { QStringLiteral("f9"), Qt::Key_F9 },
        { QStringLiteral("f10"), Qt::Key_F10 },
        { QStringLiteral("f11"), Qt::Key_F11 },
        { QStringLiteral("f12"), Qt::Key_F12 },
        { QStringLiteral("esc"), Qt::Key_Escape },
        { QStringLiteral("escape"), Qt::Key_Escape },
        { QStringLiteral("enter"), Qt::Key_Return },
        { QStringLiteral("return"), Qt::Key_Return },
        { QStringLiteral("up"), Qt::Key_Up },
        { QStringLiteral("down"), Qt::Key_Down },
        { QStringLiteral("left"), Qt::Key_Left },
        { QStringLiteral("right"), Qt::Key_Right },
        { QStringLiteral("tab"), Qt::Key_Tab },
        { QStringLiteral("space"), Qt::Key_Space },
        { QStringLiteral("delete"), Qt::Key_Delete },
        { QStringLiteral("home"), Qt::Key_Home },
        { QStringLiteral("end"), Qt::Key_End },
        { QStringLiteral("pageup"), Qt::Key_PageUp },
        { QStringLiteral("pagedown"), Qt::Key_PageDown },
    };
    return keys;
}

// Searches depth first and returns the first match. An entry is compared before its own sub-menu
// is entered, and invisible entries are passed over together with whatever lies below them.
QAction *findAction(QMenu *menu, const QString &caption)
{
    const QString wanted = plain(caption);
    for (QAction *a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        if (plain(a->text()) == wanted)
            return a;
        if (QMenu *sub = a->menu())
            if (QAction *found = findAction(sub, caption))
                return found;
    }
    return nullptr;
}

} // namespace

WidgetDriver::WidgetDriver(QObject *parent)
    : QObject(parent)
{
}

namespace {

// The widget an object lives on: itself, or its nearest widget parent (actions, button
// groups); an action of a menu lives where the menu hangs.
QWidget *widgetOf(QObject *o)
{
    for (; o; o = o->parent())
        if (o->isWidgetType() && !o->inherits("QMenu"))
            return static_cast<QWidget *>(o);
    return nullptr;
}

// A window a user can see: shown, not a menu or tooltip. A dialog parented to another window
// is a window of its own; once closed it is hidden, even though its parent still holds it.
bool shownWindow(const QWidget *w)
{
    return w && w->isWindow() && w->isVisible() && !w->inherits("QMenu")
        && w->windowType() != Qt::ToolTip;
}

// The object lies on window `win` itself (not on another window inside it) and that window
// is shown.
bool onShownWindow(QObject *o, const QWidget *win)
{
    const QWidget *w = widgetOf(o);
    return w && w->window() == win && shownWindow(win);
}

} // namespace

QWidget *WidgetDriver::activeWindow()
{
    // A modal dialog comes first because it blocks the other windows. If Qt reports no active
    // window either, the last shown one in its list of top-level windows is taken, so commands
    // still work while the program is in the background.
    if (QWidget *w = QApplication::activeModalWidget(); shownWindow(w))
        return w;
    if (QWidget *w = QApplication::activeWindow(); shownWindow(w))
        return w;
    QWidget *last = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (shownWindow(w))
            last = w;
    return last;
}

QObject *WidgetDriver::find(const QString &name, QString *error)
{
    // The active window is searched first, so that a name used on several windows means the one
    // the user is working in.
    QList<QWidget *> windows;
    if (QWidget *w = activeWindow())
        windows << w;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (shownWindow(w) && !windows.contains(w))
            windows << w;
    for (QWidget *w : windows) {
        if (w->objectName() == name)
            return w;
        // findChildren also descends into dialogs parented to this window, including closed ones
        // that still exist. The test keeps only objects whose own window is this one.
        for (QObject *o : w->findChildren<QObject *>(name))
            if (onShownWindow(o, w))
                return o;
    }
    // This pass only improves the message: it tells an object on a window not shown from a name
    // that does not exist.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name || w->findChild<QObject *>(name)) {
            *error = QStringLiteral("%1 is on a window that is not shown").arg(name);
            return nullptr;
        }
    }
    *error = QStringLiteral("no window has an object named %1").arg(name);
    return nullptr;
}

bool WidgetDriver::tab(const QString &name, const QString &page, QString *error)
{
    QObject *o = find(name, error);
    if (!o)
        return false;
    auto *tabs = qobject_cast<QTabWidget *>(o);
    if (!tabs) {
        *error = QStringLiteral("%1 is not a tab control").arg(describe(o));
        return false;
    }
    if (!usable(tabs, error))
        return false;
    int index = -1;
    bool number = false;
    // A valid position wins over a caption: "1" is the second tab even if another tab is titled
    // "1". A number out of range, or any other text, is compared with the captions.
    const int n = page.trimmed().toInt(&number);
    if (number && n >= 0 && n < tabs->count())
        index = n;
    for (int i = 0; index < 0 && i < tabs->count(); ++i)
        if (plain(tabs->tabText(i)) == plain(page))
            index = i;
    if (index < 0) {
        *error = QStringLiteral("tab control %1 has no tab \"%2\"").arg(name, page);
        return false;
    }
    if (!tabs->isTabVisible(index) || !tabs->isTabEnabled(index)) {
        *error = QStringLiteral("tab %1 of %2 is hidden or disabled").arg(index).arg(name);
        return false;
    }
    // A click on a tab: the bar reports the click, then the tab becomes current.
    emit tabs->tabBarClicked(index);
    tabs->setCurrentIndex(index);
    return true;
}

bool WidgetDriver::set(const QString &name, const QString &text, QString *error)
{
    QObject *o = find(name, error);
    if (!o)
        return false;
    auto *w = qobject_cast<QWidget *>(o);
    if (!w) {
        *error = QStringLiteral("%1 is no edit").arg(describe(o));
        return false;
    }
    if (!usable(w, error))
        return false;
    // Tested before the plain Qt classes, so that a field editor gets its text through its own
    // setText, whatever widget class it builds on.
    if (auto *editor = qobject_cast<tessik::FieldEditor *>(w)) {
        editor->setText(text);
        return true;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return typeInto(edit, text, error);
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        if (combo->isEditable()) {
            enter(combo);
            combo->setEditText(text);
            // An editable box accepts any text. If the text equals an item, that item is also
            // chosen and reported; otherwise it stays free text and no activated signal is sent.
            const int i = combo->findText(text);
            if (i >= 0) {
                combo->setCurrentIndex(i);
                emit combo->activated(i);
                emit combo->textActivated(text);
            }
            leave(combo);
            return true;
        }
        int index = -1;
        // Here the caption comes before the number, the reverse of tab. With the items "10" and
        // "20", the text "20" matches a caption, while "1" matches none and picks position 1,
        // which is "20" again.
        for (int i = 0; i < combo->count() && index < 0; ++i)
            if (plain(combo->itemText(i)) == plain(text))
                index = i;
        bool number = false;
        const int n = text.trimmed().toInt(&number);
        if (index < 0 && number && n >= 0 && n < combo->count())
            index = n;
        if (index < 0) {
            *error = QStringLiteral("combo box %1 has no item \"%2\"").arg(name, text);
            return false;
        }
        enter(combo);
        combo->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so
        // handlers of that signal would miss the change without these two lines.
        emit combo->activated(index);
        emit combo->textActivated(combo->itemText(index));
        leave(combo);
        return true;
    }
    if (auto *date = qobject_cast<QDateTimeEdit *>(w)) {
        const QString t = text.trimmed();
        // The full form with a time is tried first; a bare date then counts as midnight of that
        // day.
        QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        if (!dt.isValid() || !dt.date().isValid()) {
            *error = QStringLiteral("\"%1\" is no date (yyyy-MM-dd)").arg(text);
            return false;
        }
        enter(date);
        // An editor that shows no time gets only the date, so the time part it holds unseen is not
        // overwritten.
        if (date->displayedSections() & QDateTimeEdit::TimeSections_Mask)
            date->setDateTime(dt);
        else
            date->setDate(dt.date());
        leave(date);
        emit date->editingFinished();
        return true;
    }
    if (auto *spin = qobject_cast<QSpinBox *>(w)) {
        int v = 0;
        if (!toInt(text, &v, error, QStringLiteral("value")))
            return false;
        enter(spin);
        // setValue keeps the number within the box's range: 500 in a box that ends at 100 becomes
        // 100, and the command still succeeds.
        spin->setValue(v);
        leave(spin);
        emit spin->editingFinished();
        return true;
    }
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(w)) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok) {
            *error = QStringLiteral("\"%1\" is not a number").arg(text);
            return false;
        }
        enter(spin);
        spin->setValue(v);
        leave(spin);
        emit spin->editingFinished();
        return true;
    }
    if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
        enter(memo);
        // A script command is a single line, so a line break is written as a backslash followed by
        // n and turned into a real one here.
        memo->setPlainText(QString(text).replace(QLatin1String("\\n"), QLatin1String("\n")));
        leave(memo);
        return true;
    }
    if (auto *memo = qobject_cast<QTextEdit *>(w)) {
        enter(memo);
        memo->setPlainText(QString(text).replace(QLatin1String("\\n"), QLatin1String("\n")));
        leave(memo);
        return true;
    }
    *error = QStringLiteral("%1 is no edit, number, date or combo box").arg(describe(o));
    return false;
}

bool WidgetDriver::item(const QString &name, const QString &text, const QString &state, QString *error)
{
    QObject *o = find(name, error);
    if (!o)
        return false;
    auto *list = qobject_cast<QListWidget *>(o);
    if (!list) {
        *error = QStringLiteral("%1 is not a list box").arg(describe(o));
        return false;
    }
    if (!usable(list, error))
        return false;
    QListWidgetItem *found = nullptr;
    for (int i = 0; i < list->count() && !found; ++i)
        if (plain(list->item(i)->text()) == plain(text))
            found = list->item(i);
    if (!found) {
        *error = QStringLiteral("list box %1 has no entry \"%2\"").arg(name, text);
        return false;
    }
    // The entry becomes current before the state is looked at, so the selection has moved even
    // when the state turns out to be wrong.
    list->setCurrentItem(found);
    const QString s = state.trimmed().toLower();
    // An empty state means a plain click on the entry, without touching a check box.
    if (s.isEmpty()) {
        emit list->itemClicked(found);
        return true;
    }
    if (s != QLatin1String("on") && s != QLatin1String("off")) {
        *error = QStringLiteral("tick needs on or off, not \"%1\"").arg(state);
        return false;
    }
    // setCheckState would work on an entry that gives the user no box to tick, so the flag is
    // tested first.
    if (!(found->flags() & Qt::ItemIsUserCheckable)) {
        *error = QStringLiteral("entry \"%1\" of %2 has no check box").arg(text, name);
        return false;
    }
    found->setCheckState(s == QLatin1String("on") ? Qt::Checked : Qt::Unchecked);
    emit list->itemClicked(found);
    return true;
}

bool WidgetDriver::entry(
    const QString &panelName, const QString &field, const QString &text, QString *error)
{
    QObject *o = find(panelName, error);
    if (!o)
        return false;
    auto *panel = qobject_cast<tessik::EntryPanel *>(o);
    if (!panel) {
        *error = QStringLiteral("%1 is not a data-entry panel").arg(describe(o));
        return false;
    }
    tessik::FieldEditor *editor = panel->editor(field);
    if (!editor) {
        *error = QStringLiteral("panel %1 has no editor for field %2").arg(panelName, field);
        return false;
    }
    if (!usable(editor, error))
        return false;
    editor->setText(text);
    return true;
}

bool WidgetDriver::check(const QString &name, const QString &state, QString *error)
{
    QObject *o = find(name, error);
    if (!o)
        return false;
    auto *button = qobject_cast<QAbstractButton *>(o);
    if (!button || !button->isCheckable()) {
        *error = QStringLiteral("%1 is not a check box").arg(describe(o));
        return false;
    }
    const QString s = state.trimmed().toLower();
    bool on;
    if (s == QLatin1String("on") || s == QLatin1String("1") || s == QLatin1String("true"))
        on = true;
    else if (s == QLatin1String("off") || s == QLatin1String("0") || s == QLatin1String("false"))
        on = false;
    else {
        *error = QStringLiteral("check needs on or off, not \"%1\"").arg(state);
        return false;
    }
    if (!usable(button, error))
        return false;
    // Clicks only when the state differs, which makes repeating a command harmless. Using click
    // instead of setChecked also sends the clicked signal that handlers may wait for.
    if (button->isChecked() != on)
        button->click();
    return true;
}

bool WidgetDriver::radio(const QString &name, const QString &indexText, QString *error)
{
    QObject *o = find(name, error);
    if (!o)
        return false;
    int index = 0;
    if (!toInt(indexText, &index, error, QStringLiteral("index")))
        return false;
    QList<QAbstractButton *> buttons;
    auto *group = qobject_cast<QButtonGroup *>(o);
    // The name may be that of a button group or of a widget around the buttons. For a widget the
    // first group found inside it is used, and without a group its radio buttons in the order
    // findChildren returns them.
    if (!group) {
        if (auto *w = qobject_cast<QWidget *>(o)) {
            group = w->findChild<QButtonGroup *>();
            if (!group)
                for (QRadioButton *r : w->findChildren<QRadioButton *>())
                    buttons << r;
        }
    }
    if (group) {
        // Items by id when the group numbers them, otherwise in the order they were added.
        buttons = group->buttons();
        // With the ids 10 and 20, "20" finds the button by id, and the list shrinks to it, so the
        // index restarts at 0. "1" is no id there and falls back to the second button. Qt gives
        // negative ids to buttons added without one, hence the test for 0 or more.
        if (QAbstractButton *byId = group->button(index); byId && group->id(byId) >= 0)
            buttons = { byId }, index = 0;
    }
    if (buttons.isEmpty()) {
        *error = QStringLiteral("%1 is not a radio group").arg(describe(o));
        return false;
    }
    if (index < 0 || index >= buttons.size()) {
        *error = QStringLiteral("radio group %1 has no item %2").arg(name).arg(indexText);
        return false;
    }
    QAbstractButton *b = buttons.at(index);
    if (!usable(b, error))
        return false;
    b->click();
    return true;
}

bool WidgetDriver::select(const QString &gridName, const QString &rows, QString *error)
{
    tessik::Grid *grid = gridOf(gridName, error);
    if (!grid)
        return false;
    const QString what = rows.trimmed().toLower();
    if (what == QLatin1String("all")) {
        grid->selectAll();
    } else if (what == QLatin1String("none")) {
        grid->clearSelection();
    } else {
        // Rows may be separated by spaces or commas, so "1, 3 4" gives 1, 3 and 4. All are checked
        // before the old selection is cleared, so a wrong row changes nothing. An empty text gives
        // an empty list and simply clears the selection.
        QList<int> list;
        const QStringList parts
            = rows.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
        for (const QString &p : parts) {
            int r = 0;
            if (!gridRow(grid, p, &r, error))
                return false;
            list << r;
        }
        if (list.size() > 1 && !grid->multiSelect()) {
            *error = QStringLiteral("grid %1 does not select several rows").arg(gridName);
            return false;
        }
        grid->clearSelection();
        for (int r : list)
            grid->setRowSelected(r, true);
    }
    // Sent for "all" and "none" as well, so that listeners learn of the new selection whichever
    // way it was made.
    emit grid->mouseUp();
    return true;
}

bool WidgetDriver::current(const QString &gridName, const QString &rowText, QString *error)
{
    int row = 0;
    tessik::Grid *grid = gridAtRow(gridName, rowText, &row, error);
    if (!grid)
        return false;
    clickRow(grid, row);
    emit grid->mouseUp();
    return true;
}

namespace {

// Types TEXT into a cell of a QTableWidget (COLUMN by its caption, ROW from 0), as a user
// does: the cell is made current and its item gets the text.
bool tableCell(QTableWidget *table, const QString &rowText, const QString &column,
    const QString &text, QString *error)
{
    bool ok = false;
    const int row = rowText.trimmed().toInt(&ok);
    if (!ok || row < 0 || row >= table->rowCount()) {
        *error = QStringLiteral("table %1 has no row %2 (%3 rows)")
                     .arg(table->objectName(), rowText)
                     .arg(table->rowCount());
        return false;
    }
    int col = -1;
    // The loop does not stop at a match, so of several columns with the same caption the last one
    // is used.
    for (int c = 0; c < table->columnCount(); ++c) {
        const QTableWidgetItem *h = table->horizontalHeaderItem(c);
        if (h && h->text().trimmed() == column.trimmed())
            col = c;
    }
    if (col < 0) {
        *error = QStringLiteral("table %1 has no column \"%2\"").arg(table->objectName(), column);
        return false;
    }
    // Stricter than usable: the table must really be visible, so one on a background tab page is
    // refused until its tab has been opened.
    if (!table->isEnabled() || !table->isVisible()
        || table->editTriggers() == QAbstractItemView::NoEditTriggers) {
        *error = QStringLiteral("table %1 cannot be edited").arg(table->objectName());
        return false;
    }
    // No editor opens on the way: the text goes into the cell as typed and left.
    const QAbstractItemView::EditTriggers triggers = table->editTriggers();
    // A table set to edit on a change of the current cell would otherwise open an editor when the
    // cell is made current. The former triggers return right after the move.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setCurrentCell(row, col);
    table->setEditTriggers(triggers);
    QTableWidgetItem *item = table->item(row, col);
    // A cell never filled has no item object. The new one belongs to the table as soon as it is
    // set.
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row, col, item);
    }
    if (!(item->flags() & Qt::ItemIsEditable)) {
        *error = QStringLiteral("cell %1 of table %2 cannot be edited").arg(column, table->objectName());
        return false;
    }
    item->setText(text);
    return true;
}

} // namespace

bool WidgetDriver::cell(const QString &gridName, const QString &rowText, const QString &column,
    const QString &text, QString *error)
{
    // A table of a dialog's own (the holiday calendar, the minimum wage): the cell's text.
    QString notFound;
    // The lookup error goes into a throwaway text, because a name that is no table may still be a
    // grid. An unknown name is looked up again below, and that second search reports it.
    if (auto *table = qobject_cast<QTableWidget *>(find(gridName, &notFound)))
        return tableCell(table, rowText, column, text, error);
    int row = 0;
    tessik::Grid *grid = gridAtRow(gridName, rowText, &row, error);
    if (!grid)
        return false;
    hostdb::Dataset *ds = grid->dataset();
    QString field;
    bool readOnly = false;
    const QList<tessik::GridColumn> columns = grid->columns();
    for (const tessik::GridColumn &c : columns) {
        if (!c.visible)
            continue;
        // A column can be named by its title or, ignoring case, by its field. Hidden columns are
        // skipped, as a user could not type there, and the first match decides.
        if (plain(c.title) == plain(column) || c.field.compare(column, Qt::CaseInsensitive) == 0) {
            field = c.field;
            readOnly = c.readOnly;
            break;
        }
    }
    // A grid without any column definitions has nothing to match, so the name is then taken
    // directly as a field of the dataset.
    if (field.isEmpty() && columns.isEmpty() && ds->hasField(column))
        field = column;
    if (field.isEmpty()) {
        *error = QStringLiteral("grid %1 has no column \"%2\"").arg(gridName, column);
        return false;
    }
    // Each level can forbid the change on its own: the grid, the single column or the dataset.
    if (grid->isReadOnly() || readOnly || ds->isReadOnly()) {
        *error = QStringLiteral("column \"%1\" of grid %2 cannot be edited").arg(column, gridName);
        return false;
    }
    ds->setCurrentRow(row);
    // An empty text is stored as null, not as an empty string.
    const QVariant value = text.isEmpty() ? QVariant() : QVariant(text);
    // The steps run in this order and stop at the first that fails. The engine's message is read
    // before cancel gives up the change begun; the row stays the current one.
    if (!ds->edit() || !ds->setValue(field, value) || !ds->post()) {
        *error = QStringLiteral("grid %1 row %2: %3")
                     .arg(gridName)
                     .arg(row)
                     .arg(ds->lastError().engineMessage);
        ds->cancel();
        return false;
    }
    return true;
}

bool WidgetDriver::click(const QString &name, QString *error)
{
    QObject *o = find(name, error);
    if (!o)
        return false;
    // Actions are not widgets, so they have their own enabled and visible flags. The widget they
    // live on is checked as well, and a menu entry is triggered without its menu being opened.
    if (auto *action = qobject_cast<QAction *>(o)) {
        if (!action->isEnabled() || !action->isVisible()) {
            *error = QStringLiteral("%1 is disabled or hidden").arg(describe(o));
            return false;
        }
        if (QWidget *w = widgetOf(action); w && !usable(w, error))
            return false;
        action->trigger();
        return true;
    }
    auto *button = qobject_cast<QAbstractButton *>(o);
    if (!button) {
        *error = QStringLiteral("%1 is not a button").arg(describe(o));
        return false;
    }
    if (!usable(button, error))
        return false;
    // The click may open a modal dialog and return only after that has closed, when the button may
    // be gone. Nothing touches the button after this line.
    button->click();
    return true;
}

bool WidgetDriver::dblclick(const QString &gridName, const QString &rowText, QString *error)
{
    int row = 0;
    tessik::Grid *grid = gridAtRow(gridName, rowText, &row, error);
    if (!grid)
        return false;
    // A double click starts with a click, so the row is already current when a handler of dblClick
    // reads it.
    clickRow(grid, row);
    emit grid->dblClick();
    return true;
}

bool WidgetDriver::nav(const QString &name, const QString &caption, QString *error)
{
    QObject *o = find(name, error);
    if (!o)
        return false;
    auto *navigator = qobject_cast<tessik::Navigator *>(o);
    if (!navigator) {
        *error = QStringLiteral("%1 is not a navigator").arg(describe(o));
        return false;
    }
    if (!usable(navigator, error))
        return false;
    if (!navigator->pressCaption(caption.trimmed())) {
        *error = QStringLiteral("navigator %1 shows no button \"%2\"").arg(name, caption);
        return false;
    }
    return true;
}

bool WidgetDriver::menu(const QString &gridName, const QString &caption, QString *error)
{
    QObject *o = find(gridName, error);
    if (!o)
        return false;
    // Does not go through gridOf, since a context menu can be used without an open dataset.
    auto *grid = qobject_cast<tessik::Grid *>(o);
    if (!grid) {
        *error = QStringLiteral("%1 is not a grid").arg(describe(o));
        return false;
    }
    if (!usable(grid, error))
        return false;
    // In Qt's scrolling views the viewport receives the context menu event, and the position has
    // to be relative to that widget.
    QWidget *target = grid->view() ? grid->view()->viewport() : grid;
    QPoint pos = target->rect().center();
    if (QTableView *view = grid->view(); view && view->model() && view->model()->rowCount() > 0) {
        // Without a current row the first one is used. The click lands in the middle of its first
        // cell, or stays at the viewport's centre if that cell has no valid rectangle.
        const int row = qMax(0, grid->currentViewRow());
        const QRect r = view->visualRect(view->model()->index(row, 0));
        if (r.isValid())
            pos = r.center();
    }
    // This state must be complete before the event is sent, because pickMenu can run while
    // sendEvent is still waiting inside the menu's own loop.
    m_menuPending = true;
    m_menuCaption = caption;
    m_menuGrid = gridName;
    m_menuError.clear();
    // A menu run with exec() is chosen from inside its own loop, one shown with popup() as
    // soon as the event has been delivered.
    QTimer::singleShot(0, this, &WidgetDriver::pickMenu);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
    QCoreApplication::sendEvent(target, &event);
    // Still pending means that the menu did not run a loop of its own, so the timer has had no
    // chance yet. The choice is made now, and the timer's later call finds nothing to do.
    if (m_menuPending)
        pickMenu();
    if (!m_menuError.isEmpty()) {
        *error = m_menuError;
        return false;
    }
    return true;
}

void WidgetDriver::pickMenu()
{
    // Called both by the timer and directly by menu; the flag lets only the first call act.
    if (!m_menuPending)
        return;
    m_menuPending = false;
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!popup) {
        m_menuError = QStringLiteral("grid %1 shows no context menu").arg(m_menuGrid);
        return;
    }
    QAction *action = findAction(popup, m_menuCaption);
    if (!action || !action->isEnabled()) {
        m_menuError = QStringLiteral("the context menu of %1 has no usable entry \"%2\"")
                          .arg(m_menuGrid, m_menuCaption);
        // A menu left open would keep its loop running and block the script, so it is closed on
        // failure too.
        popup->close();
        return;
    }
    QMenu *owner = popup;
    for (QMenu *m = popup; m;) {
        QMenu *next = nullptr;
        for (QAction *a : m->actions())
            if (a->menu() && a->menu()->actions().contains(action))
                next = a->menu();
        if (m->actions().contains(action)) {
            owner = m;
            break;
        }
        m = next;
    }
    if (owner != popup) {
        // Entries of sub-menus are triggered directly.
        popup->close();
        action->trigger();
        return;
    }
    // Return on the active entry makes the menu close itself and lets a waiting exec return this
    // action. Triggering the action directly would leave the menu open.
    popup->setActiveAction(action);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(popup, &press);
}

bool WidgetDriver::key(const QString &keyName, QString *error)
{
    const auto it = keyNames().constFind(keyName.trimmed().toLower());
    if (it == keyNames().constEnd()) {
        *error = QStringLiteral("unknown key \"%1\"").arg(keyName);
        return false;
    }
    QWidget *window = activeWindow();
    if (!window) {
        *error = QStringLiteral("no active window for key %1").arg(keyName);
        return false;
    }
    // The key goes to the focus widget only if that lies on the active window. Otherwise the
    // window's own remembered focus widget gets it, and failing that the window itself.
    QWidget *target = QApplication::focusWidget();
    if (!target || target->window() != window)
        target = window->focusWidget() ? window->focusWidget() : window;
    QPointer<QWidget> guard(target);
    QKeyEvent press(QEvent::KeyPress, *it, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    if (guard) { // the press may have closed and freed the window
        QKeyEvent release(QEvent::KeyRelease, *it, Qt::NoModifier);
        QCoreApplication::sendEvent(guard, &release);
    }
    return true;
}

bool WidgetDriver::date(const QString &calendar, const QString &day, QString *error)
{
    QObject *o = find(calendar, error);
    if (!o)
        return false;
    auto *cal = qobject_cast<QCalendarWidget *>(o);
    if (!cal) {
        *error = QStringLiteral("%1 is no calendar").arg(describe(o));
        return false;
    }
    if (!usable(cal, error))
        return false;
    const QDate d = QDate::fromString(day.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) {
        *error = QStringLiteral("\"%1\" is no date (yyyy-MM-dd)").arg(day);
        return false;
    }
    if (d < cal->minimumDate() || d > cal->maximumDate()) {
        *error = QStringLiteral("%1 is outside the calendar's range").arg(day);
        return false;
    }
    enter(cal);
    cal->setSelectedDate(d);
    // Selecting a date from code does not send clicked, so it is emitted here for handlers that
    // wait for the mouse.
    emit cal->clicked(d);
    return true;
}

bool WidgetDriver::choice(const QString &name, const QString &field, const QString &op,
    const QString &value, QString *error)
{
    QObject *o = find(name, error);
    if (!o)
        return false;
    auto *builder = qobject_cast<tessik::Choice *>(o);
    if (!builder) {
        *error = QStringLiteral("%1 is no condition builder").arg(describe(o));
        return false;
    }
    if (!usable(builder, error))
        return false;
    // The parts are found by fixed object names inside the condition builder; renaming one there
    // makes this command fail with the message below.
    auto *fieldBox = builder->findChild<QComboBox *>(QStringLiteral("ChoiceField"));
    auto *opBox = builder->findChild<QComboBox *>(QStringLiteral("ChoiceOperator"));
    auto *valueEdit = builder->findChild<QLineEdit *>(QStringLiteral("ChoiceValue"));
    auto *add = builder->findChild<QAbstractButton *>(QStringLiteral("ChoiceAdd"));
    if (!fieldBox || !opBox || !valueEdit || !add) {
        *error = QStringLiteral("%1 lacks its boxes").arg(describe(o));
        return false;
    }
    // Field and operator are both looked up before any box changes, so an unknown one leaves the
    // builder as it was.
    const int f = fieldBox->findText(field.trimmed());
    if (f < 0) {
        *error = QStringLiteral("condition builder %1 has no field \"%2\"").arg(name, field);
        return false;
    }
    const int k = opBox->findText(op.trimmed());
    if (k < 0) {
        *error = QStringLiteral("condition builder %1 has no operator \"%2\"").arg(name, op);
        return false;
    }
    fieldBox->setCurrentIndex(f);
    opBox->setCurrentIndex(k);
    // The old value is always cleared, so an empty value adds the condition with an empty box
    // instead of the previous text. A value the box refuses stops the command before the add
    // button is pressed.
    valueEdit->clear();
    if (!value.isEmpty() && !typeInto(valueEdit, value, error))
        return false;
    add->click();
    return true;
}

} // namespace payrollhost
