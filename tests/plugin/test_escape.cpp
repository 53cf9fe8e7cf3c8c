// Esc on the main window, typed as a clerk types: with nothing typed it closes at once; with
// typed input that no batch holds it asks first (No, the default, keeps the window and the
// input); once a batch was made of the input it closes at once again.

#include "shellfixture.h"

#include <allocation/allocationpages.h>
#include <allocation/batchlist.h>
#include <personnel/personnellists.h>

#include <host/db/dataset.h>
#include <host/widgets/desktopservices.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/fieldeditors.h>
#include <host/widgets/grid.h>
#include <host/widgets/navigator.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace shelltest;

namespace {

struct Asked {
    bool shown = false;
    QString text;
    bool noIsDefault = false;
};

// Answers the next message box with `answer` by a click, noting what it asked. The timer
// belongs to `scope` (the test), so that a box that never came leaves nothing behind.
void answerNextBox(QObject *scope, Asked *asked, QMessageBox::StandardButton answer)
{
    auto *timer = new QTimer(scope);
    auto waited = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box && ++*waited < 150)
            return;
        timer->stop();
        timer->deleteLater();
        if (!box)
            return;
        asked->shown = true;
        asked->text = box->text();
        asked->noIsDefault
            = static_cast<QAbstractButton *>(box->defaultButton()) == box->button(QMessageBox::No);
        box->button(answer)->click();
    });
    timer->start();
}

QLineEdit *lineOf(tessik::EntryPanel *panel, const QString &field)
{
    for (tessik::FieldEditor *editor : panel->editors())
        if (editor->def.field.compare(field, Qt::CaseInsensitive) == 0)
            return qobject_cast<QLineEdit *>(editor->editWidget());
    return nullptr;
}

class EscapeKey : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(f.open(kClerk));
        form = f.form();
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(form->isVisible());
        QApplication::setActiveWindow(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        tessik::setMessages(std::make_shared<tessik::DesktopMessages>());
        panel = form->pages()->inputPanel();
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override { tessik::setMessages(f.messages); }

    // Clicks into a field of the input panel and types `text` with key presses.
    QLineEdit *typeInto(const QString &field, const QString &text)
    {
        QLineEdit *line = lineOf(panel, field);
        EXPECT_NE(line, nullptr) << field.toStdString();
        if (!line)
            return nullptr;
        // (the offscreen platform gives the window back its activation only when told)
        QApplication::setActiveWindow(form);
        QTest::mouseClick(line, Qt::LeftButton);
        EXPECT_TRUE(line->hasFocus());
        QTest::keyClicks(line, text);
        m_typed = line;
        return line;
    }
    // A key on the field typed last (it holds the focus), else on the window.
    void press(Qt::Key key)
    {
        QWidget *target = m_typed ? static_cast<QWidget *>(m_typed) : form;
        QTest::keyClick(target, key);
    }
    void pressEscape() { press(Qt::Key_Escape); }
    QLineEdit *m_typed = nullptr;

    ShellFixture f;
    QObject m_scope; // the answering timers of the test
    korvex::QuivForm *form = nullptr;
    tessik::EntryPanel *panel = nullptr;
};

TEST_F(EscapeKey, NothingTypedClosesAtOnce)
{
    Asked asked;
    answerNextBox(&m_scope, &asked, QMessageBox::Yes);
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_FALSE(asked.shown);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(EscapeKey, TypedAndNotLeftAsksAndNoKeepsIt)
{
    QLineEdit *quantity = typeInto(QStringLiteral("ip_uuld"), QStringLiteral("25"));
    ASSERT_NE(quantity, nullptr);
    EXPECT_EQ(form->unsavedInput(), QStringList { "数量" });
    Asked asked;
    answerNextBox(&m_scope, &asked, QMessageBox::No);
    pressEscape();
    ASSERT_TRUE(asked.shown);
    EXPECT_TRUE(asked.text.startsWith("有尚未生成计件的输入：数量。")) << asked.text.toStdString();
    EXPECT_TRUE(asked.text.endsWith("确定要关闭集体计件吗？")) << asked.text.toStdString();
    EXPECT_TRUE(asked.noIsDefault);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(quantity->text(), "25");

    // Typed into a second field and left with Enter: Yes closes the window.
    typeInto(QStringLiteral("ip_djjw"), QStringLiteral("1.5"));
    press(Qt::Key_Return);
    Asked again;
    answerNextBox(&m_scope, &again, QMessageBox::Yes);
    pressEscape();
    ASSERT_TRUE(again.shown);
    EXPECT_TRUE(again.text.contains("数量")) << again.text.toStdString();
    EXPECT_TRUE(again.text.contains("单价")) << again.text.toStdString();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(EscapeKey, InputMadeIntoABatchClosesAtOnce)
{
    // 自动清除临时数据 unticked: the input stays in the fields after the batch.
    auto *clearInput = form->findChild<QCheckBox *>(QStringLiteral("CheckBox1"));
    ASSERT_NE(clearInput, nullptr);
    QTest::mouseClick(clearInput, Qt::LeftButton, {}, QPoint(8, clearInput->height() / 2));
    ASSERT_FALSE(clearInput->isChecked());
    typeInto(QStringLiteral("riqi"), QDate::currentDate().toString("yyyy-MM-dd"));
    press(Qt::Key_Return);
    typeInto(QStringLiteral("ip_uuld"), QStringLiteral("12"));
    press(Qt::Key_Return);
    // The batch of two workers is made (its questions answered by the recorder).
    tessik::Grid *candidates = form->personnel()->candidateGrid();
    candidates->clearSelection();
    candidates->setRowSelected(0, true);
    candidates->setRowSelected(1, true);
    tessik::setMessages(f.messages);
    f.messages->clear();
    const int before = f.count("select count(*) from F_GroupPW");
    form->navigator()->press(tessik::NavButton::Insert);
    ASSERT_EQ(f.count("select count(*) from F_GroupPW"), before + 1)
        << f.messages->texts().join('|').toStdString();
    tessik::setMessages(std::make_shared<tessik::DesktopMessages>());
    ASSERT_EQ(lineOf(panel, QStringLiteral("ip_uuld"))->text(), "12");
    // The input is in the batch: nothing to ask.
    Asked asked;
    answerNextBox(&m_scope, &asked, QMessageBox::No);
    pressEscape();
    EXPECT_FALSE(asked.shown) << asked.text.toStdString();
    EXPECT_FALSE(form->isVisible());
}

} // namespace
