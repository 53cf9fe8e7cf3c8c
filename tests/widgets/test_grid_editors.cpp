// Cell editors and message boxes: whatever a typed value or a key typed into a cell editor
// sets off (the model's refusal, a refused post, a handler of the dataset's edit state, a
// page's key handler) shows its box with no editor left under it. Real editors opened by
// real keys, real modal boxes answered by a timer. A box's event loop running under an
// editor that is still in one of its events lets the editor be freed under its own commit;
// the library that touches it then is not instrumented, so each box also checks that no
// editor is open under it.

#include "boxanswerer.h"
#include "widgetstest.h"

#include <host/widgets/grid.h>
#include <host/widgets/gridview.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>

using namespace tessik;
using widgetstest::BoxAnswerer;

namespace {

class GridEditors : public widgetstest::WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        makeWorkers();
        openWorkers();
        m_grid = std::make_unique<Grid>();
        m_grid->resize(640, 320);
        m_grid->setDataSource(source());
        m_grid->show();
        m_grid->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_grid.get()));
    }
    void TearDown() override
    {
        TearDownChecks();
        m_grid.reset();
        WidgetTest::TearDown();
    }

    // Opens an editor on (row, field) by typing the first character of `text` into the
    // cell, types the rest into the editor; returns the editor.
    QLineEdit *type(int row, const QString &field, const QString &text)
    {
        // back in the grid's window after a box, as the window manager does it
        m_grid->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_grid.get()));
        QTableView *view = m_grid->view();
        view->setFocus();
        view->setCurrentIndex(view->model()->index(row, m_grid->columnOfField(field)));
        QTest::keyClicks(view, text.left(1));
        QLineEdit *editor = openEditor();
        EXPECT_TRUE(editor) << "no cell editor opened";
        if (editor)
            QTest::keyClicks(editor, text.mid(1));
        return editor;
    }

    // The cell editor shown in the grid's view, or nullptr.
    QLineEdit *openEditor() const
    {
        for (QLineEdit *e : m_grid->view()->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                return e;
        return nullptr;
    }

    void settle(int ms = 60) { QTest::qWait(ms); }

    // Boxes answered `how`; each counts in boxesOverAnEditor when a cell editor is shown
    // under it.
    std::unique_ptr<BoxAnswerer> answerBoxes(BoxAnswerer::How how = BoxAnswerer::How::Enter)
    {
        auto boxes = std::make_unique<BoxAnswerer>(how);
        boxes->onBox = [this](QMessageBox *) {
            if (openEditor())
                ++boxesOverAnEditor;
        };
        boxes->onEditorClosedUnderABox = [this] { ++editorsClosedUnderABox; };
        return boxes;
    }
    void TearDownChecks()
    {
        EXPECT_EQ(boxesOverAnEditor, 0) << "a box ran over an open cell editor";
        EXPECT_EQ(editorsClosedUnderABox, 0) << "a cell editor was closed inside a box's loop";
    }

    std::unique_ptr<Grid> m_grid;
    int boxesOverAnEditor = 0;
    int editorsClosedUnderABox = 0;
};

// A text that is no number, Enter: "只能填写数字" in a real box, answered by Enter, Esc or a
// click; the editor comes back with the typed text; mended and entered again, it is posted
// and the grid's Enter handler (as the attendance sheet's, "回车下一列") moves on.
TEST_F(GridEditors, RefusedTextIsShownAfterTheEditorClosedAndOfferedAgain)
{
    QTableView *view = m_grid->view();
    QObject::connect(m_grid.get(), &Grid::keyPress, m_grid.get(), [view](int key, const QString &) {
        if (key != Qt::Key_Return)
            return;
        const QModelIndex next = view->model()->index(view->currentIndex().row(), view->currentIndex().column() + 1);
        QMetaObject::invokeMethod(view, [view, next] { view->setCurrentIndex(next); }, Qt::QueuedConnection);
    });
    const BoxAnswerer::How ways[] = { BoxAnswerer::How::Enter, BoxAnswerer::How::Click,
        BoxAnswerer::How::Escape };
    int row = 0;
    for (const BoxAnswerer::How how : ways) {
        auto answerer = answerBoxes(how);
        BoxAnswerer &boxes = *answerer;
        const int before = scalar(QStringLiteral("select n from w where id=?"), { row + 1 }).toInt();
        QLineEdit *editor = type(row, QStringLiteral("n"), QStringLiteral("abc"));
        ASSERT_TRUE(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(boxes.waitForBoxes(1));
        settle();
        EXPECT_EQ(boxes.texts, QStringList { QStringLiteral("只能填写数字") });
        EXPECT_EQ(scalar(QStringLiteral("select n from w where id=?"), { row + 1 }).toInt(), before);
        QLineEdit *again = openEditor();
        ASSERT_TRUE(again) << "the refused text is offered again";
        EXPECT_EQ(again->text(), QStringLiteral("abc"));
        again->selectAll();
        QTest::keyClicks(again, QStringLiteral("41"));
        QTest::keyClick(again, Qt::Key_Return);
        settle();
        EXPECT_EQ(boxes.texts.size(), 1);
        EXPECT_FALSE(ds()->isEditing());
        EXPECT_EQ(scalar(QStringLiteral("select n from w where id=?"), { row + 1 }).toInt(), 41);
        EXPECT_FALSE(openEditor());
        EXPECT_EQ(view->currentIndex().column(), m_grid->columnOfField(QStringLiteral("n")) + 1);
        ++row;
    }
}

// A date that is no date, and a refused text left with a click on another row: one box, the
// row is left, nothing written.
TEST_F(GridEditors, RefusedTextLeftForAnotherRow)
{
    auto answerer = answerBoxes();
    BoxAnswerer &boxes = *answerer;
    QLineEdit *editor = type(0, QStringLiteral("riqi"), QStringLiteral("2026-13-45"));
    ASSERT_TRUE(editor);
    QTableView *view = m_grid->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
        view->visualRect(view->model()->index(3, m_grid->columnOfField(QStringLiteral("ry_name")))).center());
    ASSERT_TRUE(boxes.waitForBoxes(1));
    settle();
    EXPECT_EQ(boxes.texts, QStringList { QStringLiteral("日期格式不正确，请按 年-月-日 填写") });
    EXPECT_EQ(ds()->currentRow(), 3);
    EXPECT_FALSE(ds()->isEditing());
    EXPECT_EQ(scalar(QStringLiteral("select riqi from w where id=1")).toDateTime().date(), QDate(2026, 12, 1));
}

// A post the database refuses (a NOT NULL column emptied), Enter: the engine's message in a
// box after the editor closed; the row stays in edit until Esc.
TEST_F(GridEditors, RefusedPostIsShownAfterTheEditorClosed)
{
    widgetstest::exec(conn(),
        QStringLiteral("create table v (id int identity(1,1) primary key, code nvarchar(10) not null)"));
    widgetstest::exec(conn(), QStringLiteral("insert into v (code) values ('A1')"));
    openWorkers(QStringLiteral("select * from v"));
    m_grid->setDataSource(source());
    auto answerer = answerBoxes();
    BoxAnswerer &boxes = *answerer;
    QLineEdit *editor = type(0, QStringLiteral("code"), QStringLiteral("x"));
    ASSERT_TRUE(editor);
    editor->clear();
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(boxes.waitForBoxes(1));
    settle();
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select code from v")).toString(), QStringLiteral("A1"));
    EXPECT_TRUE(ds()->isEditing());
    QTest::keyClick(m_grid->view(), Qt::Key_Escape);
    ds()->cancel();
    EXPECT_FALSE(ds()->isEditing());
}

// A handler of the edit state that refuses the edit with a box (as a rights check does):
// one box, shown with no editor open, nothing written, no second message.
TEST_F(GridEditors, EditRefusedByAStateHandler)
{
    auto answerer = answerBoxes();
    BoxAnswerer &boxes = *answerer;
    bool editorOpenAtTheBox = true;
    QObject::connect(ds(), &hostdb::Dataset::stateChanged, m_grid.get(), [&](hostdb::Dataset::State state) {
        if (state != hostdb::Dataset::State::Edit)
            return;
        editorOpenAtTheBox = m_grid->cellEditorOpen();
        messages().alertMess(QStringLiteral("提示："), QStringLiteral("您没有修改权限！"));
        ds()->cancel();
    });
    QLineEdit *editor = type(1, QStringLiteral("qty"), QStringLiteral("7"));
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(boxes.waitForBoxes(1));
    settle();
    EXPECT_EQ(boxes.texts, QStringList { QStringLiteral("您没有修改权限！") });
    EXPECT_FALSE(editorOpenAtTheBox);
    EXPECT_FALSE(ds()->isEditing());
    EXPECT_EQ(scalar(QStringLiteral("select qty from w where id=2")).toDouble(), 2.2);
    EXPECT_FALSE(openEditor());
}

// A page handler of Enter typed into an editor (the candidate list's copy) runs after the
// typed value was written and posted, and its box has no editor under it; a refused text
// does not reach it.
TEST_F(GridEditors, EnterFromAnEditorReachesTheHandlerAfterThePost)
{
    auto answerer = answerBoxes();
    BoxAnswerer &boxes = *answerer;
    QStringList seen;
    QObject::connect(m_grid.get(), &Grid::keyPress, m_grid.get(), [&](int key, const QString &) {
        if (key != Qt::Key_Return)
            return;
        seen << (m_grid->cellEditorOpen() ? QStringLiteral("editor open") : QString())
                + QString::number(scalar(QStringLiteral("select qty from w where id=1")).toDouble());
        messages().alertMess(QStringLiteral("提醒"), QStringLiteral("张三 此人已选，不能重复选择。"));
    });
    for (const QString &text : { QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("x") }) {
        QLineEdit *editor = type(0, QStringLiteral("qty"), text);
        ASSERT_TRUE(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(boxes.waitForBoxes(int(seen.size()) + 1));
        settle();
        if (auto *again = openEditor()) { // the refused "x"
            QTest::keyClick(again, Qt::Key_Escape);
            settle();
        }
    }
    EXPECT_EQ(seen, (QStringList { QStringLiteral("8"), QStringLiteral("9") }));
    EXPECT_EQ(boxes.texts,
        (QStringList { QStringLiteral("张三 此人已选，不能重复选择。"),
            QStringLiteral("张三 此人已选，不能重复选择。"), QStringLiteral("只能填写数字") }));
    EXPECT_FALSE(ds()->isEditing());
}

// A click on a row's check box while an editor is open finishes the editor first.
TEST_F(GridEditors, CheckBoxClickFinishesTheEditorFirst)
{
    m_grid->setMultiSelect(true);
    QLineEdit *editor = type(0, QStringLiteral("n"), QStringLiteral("66"));
    ASSERT_TRUE(editor);
    auto *header = static_cast<IndicatorHeader *>(m_grid->view()->verticalHeader());
    const QRect section(0, header->sectionViewportPosition(2), header->width(), header->sectionSize(2));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->checkRect(section).center());
    settle();
    EXPECT_EQ(scalar(QStringLiteral("select n from w where id=1")).toInt(), 66);
    EXPECT_EQ(ds()->currentRow(), 2);
    EXPECT_EQ(m_grid->selectedRows(), QList<int> { 2 });
    EXPECT_FALSE(openEditor());
}

// A window's key that runs a command (F1..F4) with the focus in a cell editor: the command
// runs from the event loop once the typed text is written; not at all when it is refused.
TEST_F(GridEditors, CommandsWaitForTheEditor)
{
    auto answerer = answerBoxes();
    BoxAnswerer &boxes = *answerer;
    QStringList ran;
    QLineEdit *editor = type(2, QStringLiteral("qty"), QStringLiteral("5.5"));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(Grid::afterCellEditor(editor, [&] {
        ran << QString::number(scalar(QStringLiteral("select qty from w where id=3")).toDouble());
        messages().alertMess(QStringLiteral("提醒"), QStringLiteral("请先分摊产量"));
    }));
    EXPECT_TRUE(ran.isEmpty()); // not under the key
    ASSERT_TRUE(boxes.waitForBoxes(1));
    settle();
    EXPECT_EQ(ran, QStringList { QStringLiteral("5.5") });
    EXPECT_FALSE(openEditor());

    editor = type(2, QStringLiteral("qty"), QStringLiteral("z"));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(Grid::afterCellEditor(editor, [&] { ran << QStringLiteral("refused"); }));
    ASSERT_TRUE(boxes.waitForBoxes(2));
    settle();
    EXPECT_EQ(boxes.texts.last(), QStringLiteral("只能填写数字"));
    EXPECT_EQ(ran.size(), 1);
    EXPECT_FALSE(Grid::afterCellEditor(m_grid->view(), [&] { ran << QStringLiteral("no editor"); }));
}

} // namespace
