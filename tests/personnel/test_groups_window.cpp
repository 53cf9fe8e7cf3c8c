// The saved groups in the main window as the host opens it: the candidate and selected lists
// offer PopupMenu2, the open path reads the user's groups, and a group applied shows the
// candidates' tab with its members chosen.

#include "../plugin/shellfixture.h"

#include <personnel/personnelgroups.h>
#include <personnel/personnellists.h>

#include <host/db/dataset.h>
#include <host/widgets/desktopservices.h>
#include <host/widgets/grid.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>

#include <functional>

using namespace shelltest;

namespace {

void choose(QMenu *menu, const QString &caption)
{
    for (QAction *a : menu->actions())
        if (a->text() == caption) {
            a->trigger();
            return;
        }
    ADD_FAILURE() << "no entry " << caption.toStdString();
}

TEST(GroupsWindow, SavedFromTheWindowAndAppliedAgain)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kClerk));
    korvex::QuivForm *form = f.form();
    ASSERT_NE(form, nullptr);
    korvex::PersonnelLists *lists = form->personnel();
    korvex::PersonnelGroups *groups = form->groups();
    ASSERT_NE(groups, nullptr);
    tessik::Grid *candidates = lists->candidateGrid();
    EXPECT_EQ(candidates->contextMenu(), groups->popupMenu());
    EXPECT_EQ(lists->selectedGrid()->contextMenu(), groups->popupMenu());
    // the member list carries the grids' shared menu PopupMenu1
    auto *members = form->findChild<tessik::Grid *>(QStringLiteral("DBGridEh_RYB"));
    ASSERT_NE(members, nullptr);
    ASSERT_NE(members->contextMenu(), nullptr);
    EXPECT_EQ(members->contextMenu()->objectName(), QStringLiteral("PopupMenu1"));
    EXPECT_EQ(groups->groupGrid()->parentWidget()->parentWidget(), form->personnelTab(3));

    candidates->setRowSelected(1, true);
    candidates->setRowSelected(3, true);
    candidates->popupContextMenu(QPoint(0, 0));
    groups->popupMenu()->close();
    choose(groups->popupMenu(), "保存分组");
    EXPECT_EQ(f.rows("select count(*) from F_GroupRYH where user_name='王计件'").value(0).value(0).toInt(), 1);
    EXPECT_EQ(groups->memberQuery()->rowCount(), 2);

    candidates->clearSelection();
    form->pageControl2()->setCurrentIndex(3);
    groups->DBGridEh_RYHDblClick();
    EXPECT_EQ(form->pageControl2()->currentIndex(), 0);
    EXPECT_EQ(candidates->selectedRows(), (QList<int> { 1, 3 }));
}

// Runs `act` on the next modal box of kind Box as soon as it shows (a box that does not come
// within two seconds leaves `act` uncalled). The timer lives at most as long as the test.
QObject *g_scope = nullptr;

template <class Box> void onNextBox(std::function<void(Box *)> act)
{
    auto *timer = new QTimer(g_scope);
    auto waited = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto *box = qobject_cast<Box *>(QApplication::activeModalWidget());
        if (!box && ++*waited < 200)
            return;
        timer->stop();
        timer->deleteLater();
        if (box)
            act(box);
    });
    timer->start();
}

// Key presses for any text (QTest::keyClicks takes Latin letters only).
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

struct Typed {
    bool shown = false;
    QString title, prompt, proposal;
};

// Answers the next input box with keys: the text typed over the proposal, then Enter (or Esc
// when `text` is null).
void typeIntoNextInputBox(Typed *seen, const QString &text)
{
    onNextBox<QInputDialog>([=](QInputDialog *box) {
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->prompt = box->labelText();
        auto *line = box->findChild<QLineEdit *>();
        seen->proposal = line ? line->text() : QString();
        if (!line) {
            box->reject();
            return;
        }
        if (text.isNull()) {
            QTest::keyClick(line, Qt::Key_Escape);
            return;
        }
        line->selectAll();
        typeText(line, text);
        QTest::keyClick(line, Qt::Key_Return);
    });
}

class GroupsWithRealBoxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(f.open(kClerk)); // the first opening's messages recorded
        tessik::setMessages(std::make_shared<tessik::DesktopMessages>());
        form = f.form();
        ASSERT_NE(form, nullptr);
        groups = form->groups();
        candidates = form->personnel()->candidateGrid();
        g_scope = &scope;
        // A box nobody answers fails the test instead of waiting for ever.
        watchdog.setInterval(500);
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            QWidget *box = QApplication::activeModalWidget();
            stale = box && box == lastBox ? stale + 1 : 0;
            lastBox = box;
            if (stale >= 8) {
                ADD_FAILURE() << "unanswered box: " << box->windowTitle().toStdString();
                if (auto *dialog = qobject_cast<QDialog *>(box))
                    dialog->reject();
            }
        });
        watchdog.start();
    }
    void TearDown() override { g_scope = nullptr; }
    int groupCount()
    {
        return f.rows("select count(*) from F_GroupRYH where user_name='王计件'").value(0).value(0).toInt();
    }
    void saveTicked(const QList<int> &rows)
    {
        candidates->clearSelection();
        for (int row : rows)
            candidates->setRowSelected(row, true);
        groups->saveGroup(candidates);
    }

    ShellFixture f; // its recorder is replaced by the desktop boxes
    QObject scope;  // the answering timers of the test
    QTimer watchdog;
    QWidget *lastBox = nullptr;
    int stale = 0;
    korvex::QuivForm *form = nullptr;
    korvex::PersonnelGroups *groups = nullptr;
    tessik::Grid *candidates = nullptr;
};

TEST_F(GroupsWithRealBoxes, TheNameIsAskedForAndTyped)
{
    Typed seen;
    typeIntoNextInputBox(&seen, QStringLiteral("早班组"));
    saveTicked({ 0, 2, 4 });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "保存分组");
    EXPECT_EQ(seen.prompt, "分组名称（3人）：");
    EXPECT_EQ(seen.proposal, "分组1");
    EXPECT_EQ(f.rows("select GP_Name from F_GroupRYH").value(0).value(0).toString(), "早班组");
    EXPECT_EQ(groups->memberQuery()->rowCount(), 3);

    // The next proposal counts the groups with the new one; taken as proposed.
    Typed second;
    onNextBox<QInputDialog>([&](QInputDialog *box) {
        second.proposal = box->textValue();
        if (auto *line = box->findChild<QLineEdit *>())
            QTest::keyClick(line, Qt::Key_Return);
    });
    saveTicked({ 1 });
    EXPECT_EQ(second.proposal, "分组2");
    EXPECT_EQ(groupCount(), 2);
}

TEST_F(GroupsWithRealBoxes, CancelledOrEmptyNameSavesNothing)
{
    Typed escaped;
    typeIntoNextInputBox(&escaped, QString());
    saveTicked({ 0, 1 });
    ASSERT_TRUE(escaped.shown);
    EXPECT_EQ(groupCount(), 0);
    EXPECT_EQ(f.rows("select count(*) from F_GroupRYB").value(0).value(0).toInt(), 0);

    // A name of blanks only: said so, nothing saved.
    Typed blank;
    typeIntoNextInputBox(&blank, QStringLiteral("   "));
    QString said;
    onNextBox<QMessageBox>([&](QMessageBox *box) {
        said = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    saveTicked({ 0, 1 });
    ASSERT_TRUE(blank.shown);
    EXPECT_EQ(said, "分组名称不能为空，分组没有保存。");
    EXPECT_EQ(groupCount(), 0);
}

TEST_F(GroupsWithRealBoxes, AMemberDoubleClickedIsNamedAndAskedFor)
{
    Typed seen;
    typeIntoNextInputBox(&seen, QStringLiteral("包装组"));
    saveTicked({ 0, 1 });
    ASSERT_EQ(groups->memberQuery()->rowCount(), 2);
    form->show();
    form->pageControl2()->setCurrentIndex(3);
    tessik::Grid *members = groups->memberGrid();
    QTableView *view = members->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    const QString first = groups->memberQuery()->value(0, groups->memberQuery()->fieldIndex("RY_NO")).toString();
    const QString name = f.rows("select ry_name from f_rfyr where ry_no=?", { first }).value(0).value(0).toString();

    for (const auto answer : { QMessageBox::No, QMessageBox::Yes }) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        QString asked;
        bool noIsDefault = false;
        onNextBox<QMessageBox>([&](QMessageBox *box) {
            asked = box->text();
            noIsDefault = static_cast<QAbstractButton *>(box->defaultButton()) == box->button(QMessageBox::No);
            // the member is still listed while the question shows
            EXPECT_EQ(groups->memberQuery()->rowCount(), 2);
            box->button(answer)->click();
        });
        const QRect cell = view->visualRect(view->model()->index(0, 1));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_EQ(asked, "确定要从分组“包装组”中删除 " + first + " " + name + " 吗？");
        EXPECT_TRUE(noIsDefault);
        EXPECT_EQ(groups->memberQuery()->rowCount(), answer == QMessageBox::Yes ? 1 : 2);
    }
}

} // namespace
