// The desktop services: message boxes answered by a click, the progress window.

#include "widgetstest.h"

#include <host/widgets/desktopservices.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

using namespace tessik;

namespace {

// Copies of what the box showed, taken while it is open, so a test can check them after the
// blocking call has returned.
struct Seen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
};

// Answers the next message box with `answer` as soon as it is shown (never blocks: a box
// that does not appear within two seconds fails the test through a rejected box).
void answerNextBox(Seen *seen, QMessageBox::StandardButton answer)
{
    // The timer and the counter live on the heap because this function returns before the first
    // tick. The ticks arrive later, from the event loop the modal box runs, so this must be called
    // before the box is opened.
    auto *timer = new QTimer;
    auto *waited = new int(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Only ticks without a box are counted: 200 ticks of 10 ms give the two seconds. After
        // that the helper cleans up and leaves seen at its defaults.
        if (!box && ++*waited < 200)
            return;
        // Stopped before the click so that no further tick can reach the freed counter;
        // deleteLater() is used because the timer is still sending its signal.
        timer->stop();
        timer->deleteLater();
        delete waited;
        if (!box)
            return;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        for (QAbstractButton *b : box->buttons())
            seen->buttons << b->text();
        if (box->defaultButton())
            seen->defaultButton = box->defaultButton()->text();
        // If the box lacks the wanted button it is rejected instead, so the caller's modal call
        // still returns.
        if (QAbstractButton *b = box->button(answer))
            b->click();
        else
            box->reject();
    });
    timer->start();
}

TEST(DesktopServices, AlertMessShowsTitleTextAndOk)
{
    DesktopMessages m;
    Seen seen;
    answerNextBox(&seen, QMessageBox::Ok);
    m.alertMess(QStringLiteral("提醒"), QStringLiteral("第一行\r第二行"));
    EXPECT_EQ(seen.title, "提醒");
    // The carriage return in the message must reach the box as a line feed.
    EXPECT_EQ(seen.text, "第一行\n第二行");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.buttons.size(), 1);
}

TEST(DesktopServices, MessageDlgByTypeWithButtonsAndDefault)
{
    DesktopMessages m;
    struct Case {
        MsgType type;
        int buttons;
        MsgButton def;
        QMessageBox::StandardButton click;
        MsgButton expected;
        QMessageBox::Icon icon;
    };
    // The first case clicks Yes while the default is No, so the result must come from the click
    // and not from the default.
    const Case cases[] = {
        { MsgType::Confirmation, Yes | No, No, QMessageBox::Yes, Yes, QMessageBox::Question },
        { MsgType::Confirmation, Yes | No | Cancel, Yes, QMessageBox::Cancel, Cancel,
            QMessageBox::Question },
        { MsgType::Warning, OK, OK, QMessageBox::Ok, OK, QMessageBox::Warning },
        { MsgType::Error, OK, OK, QMessageBox::Ok, OK, QMessageBox::Critical },
        { MsgType::Information, OK, OK, QMessageBox::Ok, OK, QMessageBox::Information },
    };
    for (const Case &c : cases) {
        Seen seen;
        answerNextBox(&seen, c.click);
        const MsgButton answer
            = m.messageDlg(QStringLiteral("确定要删除吗？\r请确认"), c.type, c.buttons, c.def);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(seen.title, dialogTitle(c.type));
        EXPECT_EQ(seen.text, "确定要删除吗？\n请确认");
        EXPECT_EQ(seen.icon, c.icon);
        // Each button is one bit in the mask, so Yes | No | Cancel has three bits set and the box
        // must show three buttons.
        EXPECT_EQ(seen.buttons.size(), __builtin_popcount(c.buttons));
        EXPECT_FALSE(seen.defaultButton.isEmpty());
    }
}

TEST(DesktopServices, ProgressWindowShowsWithoutCancelAndHides)
{
    ProgressWindow p;
    p.showpress(3, 10, QStringLiteral("正在复制。。。。"));
    QProgressDialog *dialog = nullptr;
    // The dialog is searched for among the application's top-level widgets, and hidden ones are
    // skipped.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<QProgressDialog *>(w); d && d->isVisible())
            dialog = d;
    }
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->value(), 3);
    EXPECT_EQ(dialog->maximum(), 10);
    EXPECT_EQ(dialog->labelText(), "正在复制。。。。");
    EXPECT_FALSE(dialog->findChild<QPushButton *>());
    p.showpress(10, 10, QStringLiteral("完成"));
    // By default a QProgressDialog resets itself on reaching its maximum; the value must stay at
    // 10 here.
    EXPECT_EQ(dialog->value(), 10);
    p.close();
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace
