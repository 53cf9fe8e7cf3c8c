#pragma once
// A question box with a details part: the text and the buttons of the standard message
// dialog, and one more button ("明细") that shows a widget under the text without answering.
// The details widget is made the first time it is asked for. Enter answers with the default
// button, Esc with No or Cancel, as in the standard box; while the focus is inside the
// details, Enter does not answer (a clerk moving through a list does not start the work).

#include <host/tools/messages.h>
#include <host/tools/tessik_export.h>

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tessik {

class TESSIK_EXPORT DetailsBox : public QDialog {
    Q_OBJECT
public:
    DetailsBox(const QString &text, MsgType type, int buttons, MsgButton defaultButton,
               const MessageDetails &details, QWidget *parent = nullptr);
    ~DetailsBox() override;

    // Shows (and the first time makes) the details part, or hides it.
    void setDetailsShown(bool shown);
    bool detailsShown() const;
    QWidget *detailsWidget() const;          // null until first shown
    QPushButton *button(MsgButton button) const;
    QPushButton *detailsButton() const;      // "DetailsButton"
    MsgButton answer() const { return m_answer; }

    // Asks modally (the active window as parent), the details shown at once when `openDetails`.
    static MsgButton ask(const QString &text, MsgType type, int buttons, MsgButton defaultButton,
                         const MessageDetails &details, bool openDetails);

    // Esc, the close box: the escape answer (No or Cancel).
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void answerWith(MsgButton button);

    MessageDetails m_details;
    QLabel *m_text = nullptr;
    QWidget *m_area = nullptr;               // holds the details widget
    QVBoxLayout *m_areaLayout = nullptr;
    QPointer<QWidget> m_widget;
    QPushButton *m_toggle = nullptr;
    QList<QPair<MsgButton, QPushButton *>> m_buttons;
    MsgButton m_escape = NoButton;
    MsgButton m_answer = NoButton;
    QSize m_compactSize;
};

} // namespace tessik
