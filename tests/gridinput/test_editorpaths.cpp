// The module's own paths from a cell editor to a message box, as a clerk takes them: a real
// cell editor opened by typing, real keys, real modal boxes (the desktop messages) answered
// by a timer with Enter or a click. Each box must come up with no cell editor under it (a box
// over an editor that is still in one of its events lets the editor be freed under it and
// the window die); what was typed must be written before the page acts on it.

#include "../allocation/test_generation_window.h"
#include "../attendance/attendancefixture.h"
#include "../personnel/roomsfixture.h"
#include "../widgets/boxanswerer.h"

#include <attendance/attendance.h>

#include <QCalendarWidget>
#include <QLineEdit>
#include <QTableView>

using widgetstest::BoxAnswerer;

namespace {

// The cell editor shown in a grid, or nullptr.
QLineEdit *openEditor(tessik::Grid *grid)
{
    for (QLineEdit *e : grid->view()->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            return e;
    return nullptr;
}

// Brings the grid's window forward (as the window manager does after a box), makes
// (row, field) current and types `text` into it: the first character opens the editor.
QLineEdit *typeInto(tessik::Grid *grid, int row, const QString &field, const QString &text)
{
    QWidget *window = grid->window();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    QTableView *view = grid->view();
    view->setFocus();
    const int col = grid->columnOfField(field);
    EXPECT_GE(col, 0) << field.toStdString();
    view->setCurrentIndex(view->model()->index(row, col));
    QTest::keyClicks(view, text.left(1));
    QLineEdit *editor = openEditor(grid);
    EXPECT_TRUE(editor) << "no cell editor on " << field.toStdString();
    if (editor)
        QTest::keyClicks(editor, text.mid(1));
    return editor;
}

// Answers boxes `how` and counts those shown over an open editor of `grid`.
struct Boxes {
    Boxes(tessik::Grid *const *grid, BoxAnswerer::How how)
        : answerer(how)
    {
        answerer.onBox = [this, grid](QMessageBox *) {
            if (*grid && openEditor(*grid))
                ++overAnEditor;
        };
    }
    BoxAnswerer answerer;
    int overAnEditor = 0;
};

const BoxAnswerer::How kAnswers[] = { BoxAnswerer::How::Enter, BoxAnswerer::How::Click };

// Page ④, candidate list, column 出勤: a value and Enter copy the worker into 已选择人员 with
// the value typed; a value and Enter again on the same row give "此人已选，不能重复选择。",
// answered with Enter or a click; the second value is kept in the list, nothing is copied
// twice.
TEST(EditorPaths, CandidateListEnterCopiesAfterTheTypedAttendance)
{
    for (const BoxAnswerer::How how : kAnswers) {
        roomstest::Rooms r;
        r.page(3);
        tessik::Grid *grid = r.personnel->candidateGrid();
        ASSERT_GE(grid->columnOfField(QStringLiteral("出勤")), 0);
        Boxes boxes(&grid, how);
        const QString selected = r.ctx.selectedTable();
        const QString snapshot = r.ctx.snapshotTable();

        QLineEdit *editor = typeInto(grid, 0, QStringLiteral("出勤"), QStringLiteral("8"));
        ASSERT_TRUE(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::qWait(80);
        EXPECT_TRUE(boxes.answerer.texts.isEmpty());
        EXPECT_EQ(roomstest::scalar(r.conn(), QStringLiteral("select count(*) from ") + selected), "1");
        EXPECT_EQ(roomstest::scalar(r.conn(), QStringLiteral("select chuqin from ") + selected).toDouble(), 8.0);

        editor = typeInto(grid, 0, QStringLiteral("出勤"), QStringLiteral("9"));
        ASSERT_TRUE(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(boxes.answerer.waitForBoxes(1));
        QTest::qWait(80);
        ASSERT_EQ(boxes.answerer.texts.size(), 1);
        EXPECT_TRUE(boxes.answerer.texts[0].endsWith(QStringLiteral(" 此人已选，不能重复选择。")))
            << boxes.answerer.texts[0].toStdString();
        EXPECT_EQ(boxes.overAnEditor, 0);
    EXPECT_EQ(boxes.answerer.editorsClosedUnderABox, 0);
        EXPECT_EQ(boxes.answerer.editorsClosedUnderABox, 0);
        EXPECT_EQ(roomstest::scalar(r.conn(), QStringLiteral("select count(*) from ") + selected), "1");
        EXPECT_EQ(roomstest::scalar(r.conn(),
                      QStringLiteral("select chuqin from ") + snapshot + QStringLiteral(" where ry_no='R0001'"))
                      .toDouble(),
            9.0);
        EXPECT_FALSE(r.personnel->candidateQuery()->isEditing());
        grid = nullptr;
    }
}

class AttendanceSheet : public attendancetest::AttendanceBase, public ::testing::Test {
public:
    AttendanceSheet()
        : AttendanceBase(hostdb::Dialect::Server)
    {
    }
    ~AttendanceSheet() override { delete window; }

    korvex::attendance::TAttendance *open(const QString &user = korvex::kAdministrator)
    {
        EXPECT_TRUE(generate(attendancetest::kDay));
        ctx.user = user;
        window = new korvex::attendance::TAttendance(&ctx);
        window->prepareEnvironment();
        window->bindAndShow(false);
        auto *calendar = window->findChild<QCalendarWidget *>(QStringLiteral("MonthCalendar1"));
        EXPECT_TRUE(calendar);
        if (calendar) {
            calendar->setSelectedDate(attendancetest::kDay);
            emit calendar->clicked(attendancetest::kDay);
        }
        grid = window->grid();
        return window;
    }
    QString chuqin(const QString &ryNo)
    {
        return attendancetest::scalar(conn(),
            QStringLiteral("select chuqin from F_Attendance where ry_no=:n and riqi=:d"),
            hostdb::Params(QVariantMap { { "n", ryNo }, { "d", attendancetest::kDay } }));
    }
    int rowOf(const QString &ryNo) const
    {
        hostdb::Dataset *ds = window->sheet();
        for (int r = 0; r < ds->rowCount(); ++r)
            if (ds->value(r, ds->fieldIndex(QStringLiteral("ry_no"))).toString().trimmed() == ryNo)
                return r;
        return -1;
    }

    korvex::attendance::TAttendance *window = nullptr;
    tessik::Grid *grid = nullptr;
};

// 出勤与拓展, sheet DBGridEh_CQ: "abc" and Enter give "只能填写数字", answered with Enter or a
// click; the cell offers "abc" again; "7.5" and Enter store it and move to the next column.
TEST_F(AttendanceSheet, TextInANumberCellIsRefusedAndOfferedAgain)
{
    open();
    const int row = rowOf(QStringLiteral("R0001"));
    ASSERT_GE(row, 0);
    for (const BoxAnswerer::How how : kAnswers) {
        Boxes boxes(&grid, how);
        QLineEdit *editor = typeInto(grid, row, QStringLiteral("chuqin"), QStringLiteral("abc"));
        ASSERT_TRUE(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(boxes.answerer.waitForBoxes(1));
        QTest::qWait(80);
        EXPECT_EQ(boxes.answerer.texts, QStringList { QStringLiteral("只能填写数字") });
        EXPECT_EQ(boxes.overAnEditor, 0);
    EXPECT_EQ(boxes.answerer.editorsClosedUnderABox, 0);
        EXPECT_EQ(boxes.answerer.editorsClosedUnderABox, 0);
        EXPECT_EQ(chuqin(QStringLiteral("R0001")), QStringLiteral("<null>"));
        QLineEdit *again = openEditor(grid);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->text(), QStringLiteral("abc"));
        again->selectAll();
        QTest::keyClicks(again, QStringLiteral("7.5"));
        QTest::keyClick(again, Qt::Key_Return);
        QTest::qWait(80);
        EXPECT_EQ(boxes.answerer.texts.size(), 1);
        EXPECT_EQ(chuqin(QStringLiteral("R0001")).toDouble(), 7.5);
        EXPECT_EQ(grid->view()->currentIndex().column(), grid->columnOfField(QStringLiteral("chuqin")) + 1);
        EXPECT_FALSE(openEditor(grid));
        // for the next round
        ASSERT_TRUE(grid->setCellText(row, QStringLiteral("chuqin"), QString()));
    }
}

// A clerk without the right 修改 on F_Attendance types into the sheet: "您没有修改权限！" once,
// with no editor under it, and nothing is stored.
TEST_F(AttendanceSheet, EditWithoutTheRightIsRefusedOnce)
{
    open(allocationtest::clerkName());
    const int row = rowOf(QStringLiteral("R0002"));
    ASSERT_GE(row, 0);
    Boxes boxes(&grid, BoxAnswerer::How::Enter);
    QLineEdit *editor = typeInto(grid, row, QStringLiteral("chuqin"), QStringLiteral("6"));
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(boxes.answerer.waitForBoxes(1));
    QTest::qWait(120);
    EXPECT_EQ(boxes.answerer.texts, QStringList { QStringLiteral("您没有修改权限！") });
    EXPECT_EQ(boxes.overAnEditor, 0);
    EXPECT_EQ(boxes.answerer.editorsClosedUnderABox, 0);
    EXPECT_EQ(chuqin(QStringLiteral("R0002")), QStringLiteral("<null>"));
    EXPECT_FALSE(window->sheet()->isEditing());
}

// F2 (a page ⑦ command) pressed while the focus is in the candidate list's 出勤 editor: the
// typed value is written first, then the command runs and shows its box, with no editor under
// it.
TEST(EditorPaths, CommandKeyFromAnEditorRunsAfterTheTypedValue)
{
    allocationtest::ModuleWindow w(allocationtest::adminName(), [](hostdb::Connection *conn) {
        // a T+ system on the server: page ⑦ and its commands are set up
        QString error;
        auto system = hostdb::Connection::openServer(
            conn->serverFolder(), hostdb::Dialect::Server, QStringLiteral("UFTSystem"), &error);
        ASSERT_TRUE(system) << error.toStdString();
        allocationtest::exec(
            system.get(), QStringLiteral("create table EAP_Account (cAcc_Name nvarchar(50), DsName nvarchar(50))"));
    });
    ASSERT_TRUE(w.opened);
    w.form->show();
    w.page(6);
    w.page(3);
    ASSERT_FALSE(w.form->functionButton(2)->isHidden());
    tessik::Grid *grid = w.personnel()->candidateGrid();
    Boxes boxes(&grid, BoxAnswerer::How::Enter);
    QString atTheCommand;
    boxes.answerer.onBox = [&](QMessageBox *) {
        if (openEditor(grid))
            ++boxes.overAnEditor;
        atTheCommand = allocationtest::rows(w.conn(),
            QStringLiteral("select chuqin from ") + w.form->context().snapshotTable()
                + QStringLiteral(" where ry_no='R0001'"))
                           .value(0)
                           .value(0);
    };
    QLineEdit *editor = typeInto(grid, 0, QStringLiteral("出勤"), QStringLiteral("6.5"));
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_F2);
    ASSERT_TRUE(boxes.answerer.waitForBoxes(1));
    QTest::qWait(80);
    EXPECT_EQ(boxes.overAnEditor, 0);
    EXPECT_EQ(boxes.answerer.editorsClosedUnderABox, 0);
    EXPECT_EQ(atTheCommand.toDouble(), 6.5);
    EXPECT_FALSE(openEditor(grid));
}

} // namespace
