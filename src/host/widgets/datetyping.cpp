#include "datetyping.h"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>

namespace tessik {

namespace {

class DateTyping : public QObject {
public:
    explicit DateTyping(QDateTimeEdit *edit)
        : QObject(edit), m_edit(edit)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_edit)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            return keyPress(static_cast<QKeyEvent *>(event));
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
            const QLineEdit *line = m_edit->findChild<QLineEdit *>();
            if (line && line->hasSelectedText() && line->selectedText() == line->text()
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
    int m_digitSection = -1; // the section the last key, a digit, was typed into
};

} // namespace

void typeDatesAsWritten(QDateTimeEdit *edit)
{
    if (!edit)
        return;
    edit->installEventFilter(new DateTyping(edit));
}

} // namespace tessik
