#pragma once
// The window-wide keys of the main window: previewed before its controls while the window
// shows. Enter and Down move the focus to the next control, Up to the previous one, Esc
// closes the window, F1..F4 run the page 7 commands whose buttons are shown. Lists keep their
// own keys (arrows, Enter for the copy, Esc while a cell is edited). Esc asks first when typed
// input would be left behind (QuivForm::closeByEscape).

#include <QObject>

class QKeyEvent;
class QWidget;

namespace korvex {

class QuivForm;

class WindowKeys : public QObject {
    Q_OBJECT
public:
    enum class Action { None, Next, Previous, Close, Fun1, Fun2, Fun3, Fun4 };

    explicit WindowKeys(QuivForm *form);

    // What a key does with the keyboard focus on `focus` (nullptr: the window itself).
    static Action actionFor(const QKeyEvent &event, QWidget *focus);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool run(Action action);
    QuivForm *m_form;
};

} // namespace korvex
