#pragma once
// Real modal message boxes answered the way a clerk answers them: while it lives, a timer
// looks for the application's active modal QMessageBox and answers it with Enter, with Esc
// or with a click on its default button; the text of each box is kept. Messages go through
// the desktop implementation (DesktopMessages), so every box runs its own event loop, as on
// the clerk's screen.

#include <host/tools/messages.h>
#include <host/widgets/desktopservices.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

namespace widgetstest {

class BoxAnswerer : public QObject {
public:
    enum class How { Enter, Click, Escape };

    explicit BoxAnswerer(How how = How::Enter)
        : m_how(how)
    {
        tessik::setMessages(std::make_shared<tessik::DesktopMessages>());
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
        qApp->installEventFilter(this);
    }
    ~BoxAnswerer() override
    {
        qApp->removeEventFilter(this);
        m_timer.stop();
        tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
    }
    BoxAnswerer(const BoxAnswerer &) = delete;
    BoxAnswerer &operator=(const BoxAnswerer &) = delete;

    void setHow(How how) { m_how = how; }
    // The texts of the boxes answered so far, in order.
    QStringList texts;
    // Called with each box before it is answered (to look at what lies under it).
    std::function<void(QMessageBox *)> onBox;
    // Cell editors of item views closed while a box was open: an editor closed inside a box's
    // event loop may be one still in the middle of an event (its commit, its key) that goes on
    // into it once the box is answered.
    int editorsClosedUnderABox = 0;
    std::function<void()> onEditorClosedUnderABox;

    // Lets events through until `count` boxes were answered in all (or `ms` passed).
    bool waitForBoxes(int count, int ms = 3000)
    {
        QElapsedTimer clock;
        clock.start();
        while (texts.size() < count && clock.elapsed() < ms)
            QTest::qWait(10);
        return texts.size() >= count;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && qobject_cast<QLineEdit *>(watched)
            && qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            auto *w = static_cast<QWidget *>(watched);
            QWidget *viewport = w->parentWidget();
            if (viewport && qobject_cast<QAbstractItemView *>(viewport->parentWidget())) {
                ++editorsClosedUnderABox;
                if (onEditorClosedUnderABox)
                    onEditorClosedUnderABox();
            }
        }
        return false;
    }

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == m_answering)
            return;
        m_answering = box;
        texts << box->text();
        if (onBox)
            onBox(box);
        // through the box's window, as the window system delivers keys and clicks
        QWindow *window = box->windowHandle();
        switch (m_how) {
        case How::Enter:
        case How::Escape: {
            const Qt::Key key = m_how == How::Enter ? Qt::Key_Return : Qt::Key_Escape;
            if (window)
                QTest::keyClick(window, key);
            else
                QTest::keyClick(box, key);
            break;
        }
        case How::Click: {
            QAbstractButton *button = box->defaultButton();
            if (!button && !box->buttons().isEmpty())
                button = box->buttons().first();
            if (button && window)
                QTest::mouseClick(window, Qt::LeftButton, {}, button->mapTo(box, button->rect().center()));
            else if (button)
                QTest::mouseClick(button, Qt::LeftButton);
            break;
        }
        }
    }

    How m_how;
    QTimer m_timer;
    QPointer<QMessageBox> m_answering;
};

} // namespace widgetstest
