// The desktop message boxes as a clerk sees them: a box without a title of its own says
// "提示" (not the program's name), a message reporting work done carries the information icon,
// and the input box is the one the scripts type into.

#include "widgetstest.h"

#include <host/tools/tools.h>
#include <host/widgets/desktopservices.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <memory>

#include <functional>

using namespace tessik;

namespace {

// Runs `act` on the next modal box of kind Box as soon as it shows; a box of another kind, or
// none within two seconds, is closed and leaves `act` uncalled.
template <class Box> void onNextBox(std::function<void(Box *)> act)
{
    auto *timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal && ++*waited < 200)
            return;
        timer->stop();
        timer->deleteLater();
        if (auto *box = qobject_cast<Box *>(modal))
            act(box);
        else if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    });
    timer->start();
}

TEST(MessageBoxes, TitleAndIconAsTheClerkSeesThem)
{
    DesktopMessages m;
    struct Case {
        const char *title;
        const char *text;
        const char *shownTitle;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        { "", "信息同步完成.", "提示", QMessageBox::Information },
        { "", "单机版无此功能！", "提示", QMessageBox::Warning },
        { "提示：", "数据导出完毕，文件位置/tmp/a.csv", "提示：", QMessageBox::Information },
        { "提醒", "人员备选列表为空，不能执行分组！", "提醒", QMessageBox::Warning },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        onNextBox<QMessageBox>([&](QMessageBox *box) {
            title = box->windowTitle();
            icon = box->icon();
            QTest::keyClick(box, Qt::Key_Return);
        });
        m.alertMess(QString::fromUtf8(c.title), QString::fromUtf8(c.text));
        EXPECT_EQ(title, QString::fromUtf8(c.shownTitle));
        EXPECT_EQ(icon, c.icon);
    }
}

TEST(MessageBoxes, InputBoxTakesTypedTextOrEsc)
{
    DesktopMessages m;
    QString name, title, prompt, proposal;
    onNextBox<QInputDialog>([&](QInputDialog *box) {
        name = box->objectName();
        title = box->windowTitle();
        prompt = box->labelText();
        auto *line = box->findChild<QLineEdit *>();
        proposal = line->text();
        line->selectAll();
        QTest::keyClicks(line, "A2");
        QTest::keyClick(line, Qt::Key_Return);
    });
    EXPECT_EQ(m.inputBox("保存分组", "分组名称：", "分组1"), std::optional<QString>("A2"));
    EXPECT_EQ(name, "InputBox");
    EXPECT_EQ(title, "保存分组");
    EXPECT_EQ(prompt, "分组名称：");
    EXPECT_EQ(proposal, "分组1");

    onNextBox<QInputDialog>([&](QInputDialog *box) {
        QTest::keyClick(box->findChild<QLineEdit *>(), Qt::Key_Escape);
    });
    EXPECT_EQ(m.inputBox("保存分组", "分组名称：", "分组1"), std::nullopt);
}

} // namespace
