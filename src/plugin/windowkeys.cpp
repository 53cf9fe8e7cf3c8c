/*
 * Turns key presses in the main window into focus moves, closing or a page command before the
 * focused control sees them. The filter narrows the application's events to this window, actionFor
 * decides from the key and the focused widget alone, and run carries the decision out. A true
 * result consumes the key, while false lets it travel on to the control.
 */
#include "windowkeys.h"

#include "quivform.h"

#include <host/widgets/grid.h>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace korvex {

namespace {

// Starts with the widget itself and tests the window before stopping there, so an editor nested
// inside a list or spin box is recognised by its container. A null widget gives nullptr.
template <typename T> T *ancestorOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *found = qobject_cast<T *>(w))
            return found;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

WindowKeys::WindowKeys(QuivForm *form)
    : QObject(form)
    , m_form(form)
{
    // Installed on the application, the filter sees the events of every object, which is why
    // eventFilter has to check the window.
    qApp->installEventFilter(this);
}

WindowKeys::Action WindowKeys::actionFor(const QKeyEvent &event, QWidget *focus)
{
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    // Shift passes this test: Shift+F2 still gives Fun2, and only Enter treats it apart.
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return Action::None;
    QAbstractItemView *view = ancestorOf<QAbstractItemView>(focus);
    const bool multiLine = ancestorOf<QPlainTextEdit>(focus) || ancestorOf<QTextEdit>(focus);
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Lists use Enter themselves (the candidate list copies with it).
        if (view || multiLine)
            return Action::None;
        return (mods & Qt::ShiftModifier) ? Action::None : Action::Next;
    case Qt::Key_Down:
    case Qt::Key_Up:
        // Lists, combo boxes, number and date fields step through their own values.
        if (view || multiLine || ancestorOf<QComboBox>(focus)
            || ancestorOf<QAbstractSpinBox>(focus))
            return Action::None;
        return event.key() == Qt::Key_Down ? Action::Next : Action::Previous;
    case Qt::Key_Escape:
        // Esc while a cell is being edited (the focus is in the cell's editor, inside the
        // list) cancels the edit only.
        if (view && focus != view)
            return Action::None;
        return Action::Close;
    case Qt::Key_F1:
        return Action::Fun1;
    case Qt::Key_F2:
        return Action::Fun2;
    case Qt::Key_F3:
        return Action::Fun3;
    case Qt::Key_F4:
        return Action::Fun4;
    default:
        return Action::None;
    }
}

bool WindowKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !m_form->isVisible())
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_form)
        return false;
    // Qt offers an ignored key to each parent in turn, and the filter sees it each time. Judging
    // by the focus instead of the watched widget keeps the answer the same.
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus->window() != m_form)
        return false;
    const Action action = actionFor(*static_cast<QKeyEvent *>(event), focus ? focus : widget);
    // A command's boxes must not run under a cell editor: the typed text is written first.
    if (action >= Action::Fun1 && action <= Action::Fun4) {
        // Relies on Fun1 to Fun4 being consecutive: Fun3 is 6 and Fun1 is 4, so 6 - 4 + 1 gives
        // button 3.
        QPushButton *button = m_form->functionButton(int(action) - int(Action::Fun1) + 1);
        if (button && !button->isHidden()
            && tessik::Grid::afterCellEditor(focus, [this, action] { run(action); }))
            return true;
    }
    return run(action);
}

bool WindowKeys::run(Action action)
{
    const auto command = [this](int number, void (QuivForm::*handler)()) {
        QPushButton *button = m_form->functionButton(number);
        // isHidden reads the button's own state, so a button whose parent page is not showing
        // still counts; a missing or hidden one leaves the key unconsumed.
        if (!button || button->isHidden())
            return false;
        (m_form->*handler)();
        return true;
    };
    switch (action) {
    case Action::None:
        return false;
    case Action::Next:
    case Action::Previous:
        m_form->moveFocus(action == Action::Next);
        return true;
    case Action::Close:
        m_form->closeByEscape();
        return true;
    case Action::Fun1:
        return command(1, &QuivForm::FUN1Click);
    case Action::Fun2:
        return command(2, &QuivForm::FUN2Click);
    case Action::Fun3:
        return command(3, &QuivForm::FUN3Click);
    case Action::Fun4:
        return command(4, &QuivForm::FUN4Click);
    }
    return false;
}

} // namespace korvex
