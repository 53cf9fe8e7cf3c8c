#include "datetyping.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>

namespace tessik {

namespace {

class DateTyping : public QObject {
public:
    explicit DateTyping(QDateTimeEdit *edit)
        : QObject(edit), m_edit(edit), m_line(edit->findChild<QLineEdit *>())
    {
        m_edit->installEventFilter(this);
        // A click lands on the text line: the part typed before is no longer the one before.
        if (m_line)
            m_line->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            return watched == m_edit && keyPress(static_cast<QKeyEvent *>(event));
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::MouseButtonPress:
            m_digitSection = -1;
            return false;
        default:
            return false;
        }
    }

private:
    bool keyPress(const QKeyEvent *key)
    {
        const QString text = key->text();
        const bool plain = !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
        if (text.size() != 1 || !plain) {
            m_digitSection = -1;
            return false;
        }
        const QChar c = text.at(0);
        if (c.isDigit()) {
            if (m_line && m_line->hasSelectedText() && m_line->selectedText() == m_line->text()
                && m_edit->sectionCount() > 0) {
                m_edit->setCurrentSectionIndex(0);
                m_edit->setSelectedSection(m_edit->sectionAt(0));
            }
            m_digitSection = m_edit->currentSectionIndex();
            return false;
        }
        const int after = m_digitSection;
        m_digitSection = -1;
        // The digit before completed its section and the field moved on to the next: the
        // separator is the move made, not one more.
        return c.isPrint() && !c.isLetterOrNumber() && after >= 0
            && m_edit->currentSectionIndex() == after + 1;
    }

    QDateTimeEdit *m_edit;
    QLineEdit *m_line;
    int m_digitSection = -1; // the section the last key, a digit, was typed into
};

} // namespace

void typeDatesAsWritten(QDateTimeEdit *edit)
{
    if (!edit)
        return;
    new DateTyping(edit);
    if (edit->calendarPopup())
        useCalendarConvention(edit->calendarWidget());
}

void useCalendarConvention(QCalendarWidget *calendar)
{
    if (!calendar)
        return;
    calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
}

} // namespace tessik
