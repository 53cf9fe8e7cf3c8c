// Desktop message boxes and the progress window.

#include "desktopservices.h"
#include "detailsbox.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>

namespace tessik {

namespace {

// Gives Qt's label the one kind of line break it draws well. The pair is replaced before the lone
// \r: the other way round, "a\r\nb" would become "a\n\nb" and show a blank line.
QString lines(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// NoButton and Details have no counterpart in the standard box and map to its NoButton.
QMessageBox::StandardButton standard(MsgButton b)
{
    switch (b) {
    case Yes:
        return QMessageBox::Yes;
    case No:
        return QMessageBox::No;
    case OK:
        return QMessageBox::Ok;
    case Cancel:
        return QMessageBox::Cancel;
    case NoButton:
    case Details:
        break;
    }
    return QMessageBox::NoButton;
}

// NoButton here means that the box ended without one of the four known answers; messageDlg() then
// works out the answer itself.
MsgButton fromStandard(int b)
{
    switch (b) {
    case QMessageBox::Yes:
        return Yes;
    case QMessageBox::No:
        return No;
    case QMessageBox::Ok:
        return OK;
    case QMessageBox::Cancel:
        return Cancel;
    default:
        return NoButton;
    }
}

QMessageBox::Icon iconOf(MsgType type)
{
    switch (type) {
    case MsgType::Warning:
        return QMessageBox::Warning;
    case MsgType::Error:
        return QMessageBox::Critical;
    case MsgType::Information:
        return QMessageBox::Information;
    case MsgType::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void DesktopMessages::alertMess(const QString &title, const QString &text)
{
    QMessageBox box(iconOf(alertType(title, text)), alertTitle(title), lines(text), QMessageBox::Ok,
        QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

// An accepted empty text comes back as an empty string, a cancelled box as nullopt, so callers can
// tell the two apart.
std::optional<QString> DesktopMessages::inputBox(
    const QString &title, const QString &prompt, const QString &text)
{
    QInputDialog box(QApplication::activeWindow());
    box.setObjectName(QStringLiteral("InputBox"));
    box.setWindowTitle(alertTitle(title));
    box.setLabelText(prompt);
    box.setTextValue(text);
    box.resize(420, box.sizeHint().height());
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return box.textValue();
}

MsgButton DesktopMessages::messageDlg(
    const QString &text, MsgType type, int buttons, MsgButton defaultButton)
{
    QMessageBox::StandardButtons set;
    // Only these four bits count; a Details bit in `buttons` adds nothing to this box.
    for (MsgButton b : { Yes, No, OK, Cancel }) {
        if (buttons & b)
            set |= standard(b);
    }
    // A mask without one of the four, such as 0, still needs a button to close the box with.
    if (!set)
        set = QMessageBox::Ok;
    QMessageBox box(
        iconOf(type), dialogTitle(type), lines(text), set, QApplication::activeWindow());
    // A default that is not among the offered buttons is ignored and the choice left to Qt.
    if (defaultButton != NoButton && (buttons & defaultButton))
        box.setDefaultButton(standard(defaultButton));
    // Cancel goes before No: with Yes, No and Cancel offered Esc means Cancel, with Yes and No it
    // means No. The fallback after exec() keeps the same order.
    if (buttons & Cancel)
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons & No)
        box.setEscapeButton(QMessageBox::No);
    const int r = box.exec();
    const MsgButton answer = fromStandard(r);
    if (answer != NoButton)
        return answer;
    // closed by the window's close box: the escape answer, else the default
    if (buttons & Cancel)
        return Cancel;
    if (buttons & No)
        return No;
    return defaultButton != NoButton ? defaultButton : OK;
}

MsgButton DesktopMessages::questionWithDetails(const QString &text, MsgType type, int buttons,
    MsgButton defaultButton, const MessageDetails &details)
{
    // Without a maker there is nothing to unfold, so the plain box asks.
    if (!details.make)
        return messageDlg(text, type, buttons, defaultButton);
    return DetailsBox::ask(text, type, buttons, defaultButton, details, false);
}

ProgressWindow::~ProgressWindow()
{
    // The dialog is a child of the window active when it was made. If that window was destroyed
    // first, the QPointer is already null and the delete does nothing.
    delete m_dialog.data();
}

void ProgressWindow::showpress(int position, int maximum, const QString &text)
{
    // A step inside a pass waits for the pacer; the first and the last are always shown.
    const bool fresh = !m_dialog || !m_dialog->isVisible();
    // Step 3 of 10 is dropped while the pacer is not due and the window is up; step 10 of 10
    // passes because position has reached maximum.
    if (!m_pacer.due() && !fresh && position < maximum)
        return;
    if (!m_dialog) {
        m_dialog = new QProgressDialog(QApplication::activeWindow());
        m_dialog->setCancelButton(nullptr);
        // By default a QProgressDialog resets and hides itself on reaching its maximum; here
        // hiding is left to close().
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        m_dialog->setWindowTitle(QStringLiteral("请稍候"));
        m_dialog->setMinimumWidth(320);
    }
    // A maximum of 0 would turn the bar into a busy indicator, so it is at least 1. The value is
    // clamped to the same range: step 7 of 5 shows as 5, and 0 of 0 as 0 of 1.
    m_dialog->setMaximum(std::max(1, maximum));
    m_dialog->setValue(std::clamp(position, 0, std::max(1, maximum)));
    m_dialog->setLabelText(lines(text));
    m_dialog->show();
    // The work runs in the GUI thread, so the window repaints only if events are handled here.
    // Pending input is delivered too, and its handlers run before this call returns.
    QCoreApplication::processEvents();
}

void ProgressWindow::close()
{
    // The dialog is kept for the next pass, whose first step finds it hidden and is shown whatever
    // the pacer says.
    m_pacer.restart();
    if (m_dialog)
        m_dialog->hide();
}

} // namespace tessik
