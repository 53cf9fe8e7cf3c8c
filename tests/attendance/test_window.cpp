// The attendance window as a clerk uses it: typed count, options, generation through the
// window, paste of a spreadsheet block, closing with a pending change, the last day shown,
// the administrator's mapping box and the condition dialog.

#include "attendancefixture.h"

#include <attendance/accountingpage.h>
#include <attendance/attendance.h>
#include <attendance/conditiondialog.h>

#include <host/db/dataset.h>
#include <host/tools/choice.h>
#include <host/widgets/desktopservices.h>
#include <host/widgets/grid.h>
#include <host/widgets/navigator.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace attendancetest;
using korvex::attendance::TAttendance;
using namespace korvex::attendance;

namespace {

// Owns at most one window at a time. The destructor body runs before the AttendanceBase part is
// destroyed, so the window goes first, while the base it was built on still exists.
class AttendanceWindow : public AttendanceBase, public ::testing::Test {
public:
    AttendanceWindow() : AttendanceBase(hostdb::Dialect::Server) { }
    ~AttendanceWindow() override { delete window; }

    // Overwrites the window pointer without deleting the old window, so a test that reopens must
    // delete it first and reset the pointer. The user is set before construction because the
    // window is given the context there.
    TAttendance *open(const QString &user = korvex::kAdministrator)
    {
        ctx.user = user;
        window = new TAttendance(&ctx);
        window->prepareEnvironment();
        window->bindAndShow(false);
        return window;
    }
    // Gives the stored value on kDay as text, read from the database and not from the sheet. An
    // empty attendance comes back as "<null>", so tests compare with that or convert to a number.
    QString chuqin(const QString &ryNo)
    {
        return scalar(conn(), QStringLiteral("select chuqin from F_Attendance where ry_no=:n and riqi=:d"),
            hostdb::Params(QVariantMap { { "n", ryNo }, { "d", kDay } }));
    }
    // A click on the day in the calendar.
    void chooseDay(const QDate &d)
    {
        auto *calendar = window->findChild<QCalendarWidget *>(QStringLiteral("MonthCalendar1"));
        ASSERT_TRUE(calendar);
        // Selecting a date by code does not emit clicked, which Qt sends for a mouse click, so the
        // signal is emitted by hand.
        calendar->setSelectedDate(d);
        emit calendar->clicked(d);
        // A failed ASSERT in a helper leaves the helper only; the calling test runs on with the
        // failure recorded.
        ASSERT_EQ(window->day(), d);
    }
    // Sets the row through the grid first and the column through the view after it, so that paste
    // and copy have a definite current cell. A negative column means the grid does not show the
    // field.
    void pointAt(int row, const QString &field)
    {
        tessik::Grid *grid = window->grid();
        ASSERT_TRUE(grid->setCurrentViewRow(row));
        const int col = grid->columnOfField(field);
        ASSERT_GE(col, 0);
        grid->view()->setCurrentIndex(grid->view()->model()->index(row, col));
    }

    TAttendance *window = nullptr;
};

TEST_F(AttendanceWindow, TypedDecimalCountWarnsOnceAndIsStored)
{
    open();
    auto *edit = window->findChild<QLineEdit *>(QStringLiteral("LabeledEdit1"));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), QStringLiteral("8"));
    // With the old text selected, the first key replaces the 8. The field then passes through "7",
    // "7." and "7.5", and the warning may appear once over the whole sequence.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("7.5"));
    EXPECT_EQ(messages->texts().count(QStringLiteral("必须是数字")), 1);
    EXPECT_EQ(tessik::GetConfigParaS(kCountKey, QString(), conn()), QStringLiteral("7.5"));
    // A new window has to read the count from the stored configuration, so this shows that the
    // value outlives the widget it was typed into.
    delete window;
    window = nullptr;
    open();
    EXPECT_EQ(window->findChild<QLineEdit *>(QStringLiteral("LabeledEdit1"))->text(), QStringLiteral("7.5"));
}

TEST_F(AttendanceWindow, PieceWorkOptionIsStoredAndAskedBeforeGeneration)
{
    open();
    auto *box = window->findChild<QCheckBox *>(QStringLiteral("CheckBox1"));
    // Clicks near the left edge, on the indicator. The centre of a wide check box can lie beyond
    // its label, where a click does not toggle it.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    ASSERT_TRUE(box->isChecked());
    EXPECT_EQ(tessik::GetConfigParaI(kPieceKey, QString(), conn()), 1);
    EXPECT_TRUE(messages->contains(QStringLiteral("慎重使用此选项")));
    chooseDay(kDay);
    bool asked = false;
    // Stands in for the condition dialog and records whether generation got as far as asking for a
    // condition.
    window->setConditionAsker([&](QString *) { asked = true; return true; });
    // Cancel answers the piece-work question, which comes before the condition, so the asker is
    // not reached and no rows are made.
    messages->queueAnswer(tessik::Cancel);
    window->ToolButtonClick(2);
    EXPECT_FALSE(asked);
    EXPECT_EQ(rows(kDay), 0);
    // Only R0001 gets a piece-work record on this day. With the option on, generation therefore
    // fills in the default 8 for R0001 and leaves R0002 empty, although both get a row.
    exec(conn(), QStringLiteral("insert into f_jijm (riqi,ry_no) values (:d,'R0001')"), day(kDay));
    messages->queueAnswer(tessik::OK);
    window->ToolButtonClick(2);
    EXPECT_TRUE(asked);
    EXPECT_GT(rows(kDay), 0) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(chuqin(QStringLiteral("R0001")).toDouble(), 8.0);
    EXPECT_EQ(chuqin(QStringLiteral("R0002")), QStringLiteral("<null>"));
    // The open sheet must show the generated rows without being reopened.
    EXPECT_EQ(window->sheet()->rowCount(), rows(kDay));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    EXPECT_EQ(tessik::GetConfigParaI(kPieceKey, QString(), conn()), 0);
}

TEST_F(AttendanceWindow, CancelledConditionAndUnusableMappingChangeNothing)
{
    open();
    chooseDay(kDay);
    // Returning false is the dialog's Cancel: generation stops before it writes a row.
    window->setConditionAsker([](QString *) { return false; });
    window->ToolButtonClick(2);
    EXPECT_EQ(rows(kDay), 0);
    window->setConditionAsker([](QString *c) { *c = QStringLiteral("(dept_name='质检部')"); return true; });
    // Passing a value stores it; the calls that read the mapping back pass QString(). This mapping
    // has no second list after a semicolon, so generation refuses it even though the condition was
    // accepted.
    tessik::GetConfigParaStr(kSyncKey, QStringLiteral("ry_no,ry_name"), conn());
    window->ToolButtonClick(2);
    EXPECT_EQ(rows(kDay), 0);
    EXPECT_TRUE(messages->contains(QStringLiteral("缺少人员字段部分")));
    // Drops the earlier messages so that the next check looks at the synchronisation alone.
    messages->clear();
    window->BitBtn9Click();
    EXPECT_FALSE(messages->contains(QStringLiteral("信息同步完成.")));
    // 清除 removes the stored mapping and keeps the memo's text.
    auto *memo = window->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    memo->setPlainText(QStringLiteral("ry_no,ry_name"));
    window->BitBtn8Click();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ry_no,ry_name"));
    EXPECT_TRUE(tessik::GetConfigParaStr(kSyncKey, QString(), conn()).isEmpty());
    // With the stored mapping gone generation works again. The asker set above is still in place,
    // so only people of the department it names are added, which the count below confirms.
    window->ToolButtonClick(2);
    EXPECT_GT(rows(kDay), 0);
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from F_Attendance where dept_name<>'质检部'")), QStringLiteral("0"));
    window->BitBtn9Click();
    EXPECT_TRUE(messages->contains(QStringLiteral("信息同步完成.")));
}

// The two clears name the day and what goes and ask first; No (the default) keeps everything.
TEST_F(AttendanceWindow, ClearsNameWhatGoesAndAskFirst)
{
    ASSERT_TRUE(generate(kDay));
    // The second day is the control: its row count is compared after every clear.
    ASSERT_TRUE(generate(kOtherDay));
    // Without a day in the condition this fills three people on both days. The question must still
    // say 3 and not 6, because it counts the chosen day only.
    exec(conn(), QStringLiteral("update F_Attendance set chuqin=8 where ry_no in ('R0001','R0002','R0003')"));
    open();
    chooseDay(kDay);
    const int persons = rows(kDay);
    // The rows run in order on the same data, each starting from what the one before left. The
    // entered count stays 3 after No, drops to 0 after Yes, and the next click finds nothing to
    // clear. ToolButton5 then keeps the people on Cancel and deletes them on Yes. NoButton marks a
    // row where a plain notice is expected instead of a question.
    const struct { const char *button; const char *asked; tessik::MsgButton answer; int entered; int persons; } cases[] = {
        { "ToolButton4", "清空 2026-12-20 的考勤数据：3 人已填写的出勤将变为空", tessik::No, 3, persons },
        { "ToolButton4", "清空 2026-12-20 的考勤数据：3 人已填写的出勤将变为空", tessik::Yes, 0, persons },
        { "ToolButton4", "2026-12-20 没有已填写的考勤数据，没有清空。", tessik::NoButton, 0, persons },
        { "ToolButton5", "清空 2026-12-20 的出勤人员：将删除 %1 人的出勤记录（其中 0 人已填写出勤）", tessik::Cancel, 0, persons },
        { "ToolButton5", "清空 2026-12-20 的出勤人员：将删除 %1 人的出勤记录", tessik::Yes, 0, 0 },
        { "ToolButton5", "2026-12-20 没有出勤人员，没有清空。", tessik::NoButton, 0, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        messages->clear();
        if (c.answer != tessik::NoButton)
            messages->queueAnswer(c.answer);
        QTest::mouseClick(window->findChild<QPushButton *>(QString::fromLatin1(c.button)), Qt::LeftButton);
        // Exactly one message per click: the question or the notice, with no further report after
        // a clear.
        ASSERT_EQ(messages->records.size(), 1);
        // The %1 in the table is the number of people, known only at run time; texts without it
        // are left as they are. Comparing the start lets the message go on with more detail.
        EXPECT_TRUE(messages->records.first().text.startsWith(QString::fromUtf8(c.asked).arg(persons)))
            << messages->records.first().text.toStdString();
        EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from F_Attendance where chuqin is not null and riqi=:d"),
                      day(kDay)).toInt(),
            c.entered);
        EXPECT_EQ(rows(kDay), c.persons);
        // The sheet on screen has to agree with the database after each click.
        EXPECT_EQ(window->sheet()->rowCount(), c.persons);
        EXPECT_EQ(rows(kOtherDay), persons) << "another day is never touched";
    }
}

// 自动全勤 and 保存同步内容 say what they did.
TEST_F(AttendanceWindow, AutoFullAttendanceAndSavedMappingSayWhatWasDone)
{
    open();
    chooseDay(kDay);
    ASSERT_TRUE(generate(kDay));
    exec(conn(), QStringLiteral("update F_Attendance set chuqin=4 where ry_no='R0001'"));
    // R0001 already has 4, so one person fewer than the day's rows is due for the default.
    const int empty = rows(kDay) - 1;
    auto *full = window->findChild<QPushButton *>(QStringLiteral("ToolButton3"));
    messages->clear();
    QTest::mouseClick(full, Qt::LeftButton);
    // Comparing the whole list also proves that no second message was shown.
    EXPECT_EQ(messages->texts(), QStringList { QStringLiteral("已为 2026-12-20 的 %1 人填入默认出勤 8。").arg(empty) });
    messages->clear();
    // The first click left no empty attendance, so the second has nothing to fill and must say so.
    QTest::mouseClick(full, Qt::LeftButton);
    EXPECT_EQ(messages->texts(), QStringList { QStringLiteral("2026-12-20 没有出勤为空的人员，没有填写。") });

    auto *memo = window->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    auto *save = window->findChild<QPushButton *>(QStringLiteral("BitBtn6"));
    // Each row depends on the one before. The mapping without a semicolon part is stored, but with
    // a remark that it cannot be used for synchronising. The empty text is not stored, so the
    // value of the second row remains.
    const struct { const char *typed; const char *said; const char *stored; } cases[] = {
        { "ry_no,ry_name;ry_no,ry_name", "同步内容已保存：ry_no,ry_name;ry_no,ry_name", "ry_no,ry_name;ry_no,ry_name" },
        { "ry_no,ry_name", "同步内容已保存：ry_no,ry_name\r但此设置不能用于同步", "ry_no,ry_name" },
        { "", "同步内容为空，没有保存。", "ry_no,ry_name" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        memo->setFocus();
        memo->selectAll();
        // Deletes explicitly instead of typing over the selection: the last case types no keys,
        // and the old text would otherwise stay.
        QTest::keyClick(memo, Qt::Key_Delete);
        QTest::keyClicks(memo, QString::fromUtf8(c.typed));
        messages->clear();
        QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_EQ(messages->records.size(), 1);
        EXPECT_TRUE(messages->records.first().text.startsWith(QString::fromUtf8(c.said)))
            << messages->records.first().text.toStdString();
        EXPECT_EQ(tessik::GetConfigParaStr(kSyncKey, QString(), conn()), QString::fromUtf8(c.stored));
    }
}

TEST_F(AttendanceWindow, PastedColumnBlockIsWrittenWholeOrNotAtAll)
{
    // Three people fix the size of the sheet, so the blocks below can be made to overrun it by a
    // known amount.
    ASSERT_TRUE(generate(kDay, {}, QStringLiteral("ry_no in ('R0001','R0002','R0003')")));
    open();
    chooseDay(kDay);
    window->DBGridEh_CQTitleBtnClick(0, QString()); // no field: nothing happens
    ASSERT_EQ(window->sheet()->rowCount(), 3);
    // Snapshot of the whole column, compared after every refused block.
    const QString before = column(conn(), kDay, QStringLiteral("chuqin"));
    struct Case { const char *block; const char16_t *message; };
    // In the second block the first line is a valid 8 and only the second is bad, so an unchanged
    // column shows that the block is checked before anything is written. The third block is one
    // line of ten values, more columns than the sheet has to the right of the starting cell.
    const Case refused[] = {
        { "8\n7.5\n9\n6\n", u"超出了表格" },   // four rows from the first of three
        { "8\nabc\n", u"不是数字" },
        { "8\t1\t2\t3\t4\t5\t6\t7\t8\t9\n", u"超出了表格" },
    };
    for (const Case &c : refused) {
        messages->clear();
        // Every attempt starts from the first row again, so the place of the paste does not depend
        // on the previous case.
        pointAt(0, QStringLiteral("chuqin"));
        EXPECT_FALSE(window->pasteText(QString::fromLatin1(c.block))) << c.block;
        EXPECT_TRUE(messages->contains(QString::fromUtf16(c.message))) << c.block << " "
            << messages->texts().join(u'|').toStdString();
        EXPECT_EQ(column(conn(), kDay, QStringLiteral("chuqin")), before);
    }
    // Starting from the second row, two values fill R0002 and R0003 exactly. The final line break
    // must not count as a third, empty row, which would overrun the sheet, and R0001 keeps its
    // null.
    pointAt(1, QStringLiteral("chuqin"));
    EXPECT_TRUE(window->pasteText(QStringLiteral("7.5\r\n9\r\n")));
    EXPECT_EQ(column(conn(), kDay, QStringLiteral("chuqin")), QStringLiteral("R0001=<null> R0002=7.5 R0003=9"));
    // The date column does not accept a paste. Had the date been written, the row would have left
    // this day and the count would be 2.
    pointAt(0, QStringLiteral("riqi"));
    EXPECT_FALSE(window->pasteText(QStringLiteral("2026-01-01")));
    EXPECT_EQ(rows(kDay), 3);
    // Copy gives the current cell, or the current column of the chosen rows, back as a block
    // that pastes again.
    pointAt(2, QStringLiteral("chuqin"));
    EXPECT_EQ(window->copyText().toDouble(), 9.0);
    window->grid()->selectAll();
    // The empty attendance of R0001 becomes an empty first line, so the values keep their row
    // positions, and there is no line break after the last one.
    EXPECT_EQ(window->copyText(), QStringLiteral("\n7.5\n9"));
    window->grid()->clearSelection();
    pointAt(0, QStringLiteral("chuqin"));
    EXPECT_TRUE(window->pasteText(QStringLiteral("6\n6\n6")));
    EXPECT_EQ(column(conn(), kDay, QStringLiteral("chuqin")), QStringLiteral("R0001=6 R0002=6 R0003=6"));
}

TEST_F(AttendanceWindow, ClosingWithPendingChangeAsksAndCancelKeepsIt)
{
    ASSERT_TRUE(generate(kDay, {}, QStringLiteral("ry_no='R0001'")));
    open();
    chooseDay(kDay);
    hostdb::Dataset *sheet = window->sheet();
    // Puts the row into edit state and leaves the change unposted; this pending edit is what makes
    // close() ask.
    ASSERT_TRUE(sheet->edit());
    ASSERT_TRUE(sheet->setValue(QStringLiteral("chuqin"), 5));
    messages->queueAnswer(tessik::Cancel);
    window->close();
    EXPECT_TRUE(window->isVisible());
    // Cancel must leave the edit open as well as the window, otherwise the typed 5 would be lost
    // unnoticed.
    EXPECT_TRUE(sheet->isEditing());
    EXPECT_TRUE(messages->contains(QStringLiteral("数据还没保存，保存退出吗?")));
    messages->queueAnswer(tessik::No);
    window->close();
    EXPECT_FALSE(window->isVisible());
    // No discards the 5, so the database still holds the null from generation.
    EXPECT_EQ(chuqin(QStringLiteral("R0001")), QStringLiteral("<null>"));
    // Closing only hides the window, so the same object can be shown and edited again.
    window->show();
    ASSERT_TRUE(sheet->edit());
    ASSERT_TRUE(sheet->setValue(QStringLiteral("chuqin"), 6));
    messages->queueAnswer(tessik::Yes);
    // Yes posts the pending edit before the window closes, and the 6 is read back from the
    // database.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(chuqin(QStringLiteral("R0001")).toDouble(), 6.0);
}

// Esc with typed input that is not saved yet asks the closing question first, whichever
// field holds it; without such input it closes at once.
TEST_F(AttendanceWindow, EscWithUnsavedInputAsksFirst)
{
    // Stored before the window opens, so the memo starts with a saved mapping that No can return
    // to.
    tessik::GetConfigParaStr(kSyncKey, QStringLiteral("ry_no,ry_name;ry_no,ry_name"), conn());
    open();
    auto *memo = window->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    auto *name = window->findChild<QLineEdit *>(QStringLiteral("DBEdit1"));
    auto *pages = window->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    ASSERT_TRUE(memo && name && pages);
    const QString stored = QStringLiteral("ry_no,ry_name;ry_no,ry_name");
    const QString typed = QStringLiteral("ry_no,dept_name;ry_no,dept_name");
    enum Where { Memo, Script, Nothing };
    // The stored state carries over between rows. The third row saves the typed mapping, so every
    // later row expects it, and the script count goes to 1 only at "script, Yes". The flag open
    // says whether the window is still visible after the key.
    const struct { const char *what; Where where; tessik::MsgButton answer; bool open; const char *mapping; int scripts; } cases[] = {
        { "mapping, Cancel", Memo, tessik::Cancel, true, "ry_no,ry_name;ry_no,ry_name", 0 },
        { "mapping, No", Memo, tessik::No, false, "ry_no,ry_name;ry_no,ry_name", 0 },
        { "mapping, Yes", Memo, tessik::Yes, false, "ry_no,dept_name;ry_no,dept_name", 0 },
        { "script, Cancel", Script, tessik::Cancel, true, "ry_no,dept_name;ry_no,dept_name", 0 },
        { "script, Yes", Script, tessik::Yes, false, "ry_no,dept_name;ry_no,dept_name", 1 },
        { "nothing typed", Nothing, tessik::NoButton, false, "ry_no,dept_name;ry_no,dept_name", 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Rows that closed the window leave it hidden, and a hidden window could not take the next
        // keys.
        if (!window->isVisible())
            window->show();
        messages->clear();
        QWidget *focus = nullptr;
        if (c.where == Memo) {
            // The page is brought to the front first, because a widget on a hidden page cannot
            // take the focus.
            pages->setCurrentIndex(0);
            memo->setFocus();
            memo->selectAll();
            QTest::keyClick(memo, Qt::Key_Delete);
            QTest::keyClicks(memo, typed);
            focus = memo;
        } else if (c.where == Script) {
            pages->setCurrentWidget(window->accountingPage());
            // After "script, Cancel" the record is still being edited, so the next row goes on
            // with it. Pressing 新增 again is left out there.
            if (!window->accountingPage()->isEditing()) {
                ASSERT_TRUE(window->findChild<tessik::Navigator *>(QStringLiteral("MyNavigator2"))
                                ->pressCaption(QStringLiteral("新增")));
            }
            name->setFocus();
            QTest::keyClicks(name, QStringLiteral("x"));
            focus = name;
        } else {
            pages->setCurrentIndex(0);
            focus = window->grid()->view();
        }
        if (c.answer != tessik::NoButton)
            messages->queueAnswer(c.answer);
        // The key goes to the widget that holds the input, since the memo and the line edit handle
        // keys themselves and must not swallow Esc.
        QTest::keyClick(focus, Qt::Key_Escape);
        // The question appears exactly when something was typed; the last row closes without it.
        EXPECT_EQ(messages->texts().contains(QStringLiteral("数据还没保存，保存退出吗?")), c.where != Nothing);
        EXPECT_EQ(window->isVisible(), c.open);
        EXPECT_EQ(tessik::GetConfigParaStr(kSyncKey, QString(), conn()), QString::fromUtf8(c.mapping));
        EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from f_sqlcase where script_type='效益插件'")).toInt(),
            c.scripts);
        // Cancel leaves the unsaved text in the box, so the clerk can go on typing.
        if (c.where == Memo && c.answer == tessik::Cancel) {
            EXPECT_EQ(memo->toPlainText(), typed);
        }
        if (c.where == Memo && c.answer == tessik::No) {
            EXPECT_EQ(memo->toPlainText(), stored) << "the box shows what is stored again";
        }
    }
}

// The same question in a real message box, answered by a timer: Esc in the box is its
// Cancel, and the window stays with the typed text.
TEST_F(AttendanceWindow, EscAsksInARealBoxAndItsEscKeepsTheWindow)
{
    open();
    auto *memo = window->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("ry_no;ry_no"));
    // Replaces the recording messages with the desktop ones, so that closing opens a modal box on
    // screen.
    tessik::setMessages(std::make_shared<tessik::DesktopMessages>());
    QString asked;
    // Must be scheduled before Esc is sent: that call does not return while the box is open, and
    // the timer fires inside the box's own event loop. The 200 ms give the box time to appear.
    QTimer::singleShot(200, [&] {
        QWidget *box = QApplication::activeModalWidget();
        // Without a box the text stays empty, and the check for the question below fails.
        if (!box)
            return;
        for (QLabel *l : box->findChildren<QLabel *>())
            asked += l->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::keyClick(memo, Qt::Key_Escape);
    // The recording messages go back in before the checks, so that whatever the window asks from
    // here on does not open another box.
    tessik::setMessages(messages);
    EXPECT_TRUE(asked.contains(QStringLiteral("数据还没保存，保存退出吗?"))) << asked.toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ry_no;ry_no"));
}

TEST_F(AttendanceWindow, TitleClickSortsByTheMarker)
{
    ASSERT_TRUE(generate(kDay, {}, QStringLiteral("ry_no in ('R0001','R0002','R0003')")));
    open();
    chooseDay(kDay);
    tessik::Grid *grid = window->grid();
    const int col = grid->columnOfField(QStringLiteral("ry_no"));
    ASSERT_GE(col, 0);
    // The marker is set by hand because the handler takes the direction from it. Down sorts
    // ascending, giving the plain field name, and Up adds DESC.
    grid->setSortMarker(col, tessik::SortMarker::Down);
    window->DBGridEh_CQTitleBtnClick(col, QStringLiteral("ry_no"));
    EXPECT_EQ(window->sheet()->sort(), QStringLiteral("ry_no"));
    EXPECT_EQ(window->sheet()->value(QStringLiteral("ry_no")).toString(), QStringLiteral("R0001"));
    grid->setSortMarker(col, tessik::SortMarker::Up);
    window->DBGridEh_CQTitleBtnClick(col, QStringLiteral("ry_no"));
    EXPECT_EQ(window->sheet()->sort(), QStringLiteral("ry_no DESC"));
    // Moves to the first row explicitly, so the check reads the top of the descending order: R0003
    // of the three.
    window->sheet()->first();
    EXPECT_EQ(window->sheet()->value(QStringLiteral("ry_no")).toString(), QStringLiteral("R0003"));
}

TEST_F(AttendanceWindow, ReopensOnTheLastDayShown)
{
    open();
    chooseDay(kOtherDay);
    // The day has to come from storage, since nothing of the first window is left when the second
    // opens.
    delete window;
    window = nullptr;
    open();
    EXPECT_EQ(window->day(), kOtherDay);
    // The sheet's query must have been given the restored day too, not just the calendar.
    EXPECT_EQ(window->sheet()->param(QStringLiteral("d")).toDate(), kOtherDay);
}

TEST_F(AttendanceWindow, MappingBoxOnlyForTheAdministratorAndEditsNeedTheRight)
{
    ASSERT_TRUE(generate(kDay, {}, QStringLiteral("ry_no='R0001'")));
    open(QStringLiteral("王计件"));
    // isVisibleTo asks whether the box would show along with the window, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(window->findChild<QGroupBox *>(QStringLiteral("GroupBox_Sync"))->isVisibleTo(window));
    chooseDay(kDay);
    hostdb::Dataset *sheet = window->sheet();
    // With one row present, the refused edit below comes from the missing right and not from an
    // empty sheet.
    ASSERT_EQ(sheet->rowCount(), 1);
    sheet->edit();
    EXPECT_FALSE(sheet->isEditing());
    EXPECT_TRUE(messages->contains(QStringLiteral("您没有修改权限！")));
    delete window;
    window = nullptr;
    // The same box in a window opened for the administrator shows that the user decides, not the
    // layout.
    open();
    EXPECT_TRUE(window->findChild<QGroupBox *>(QStringLiteral("GroupBox_Sync"))->isVisibleTo(window));
}

TEST_F(AttendanceWindow, ConditionDialogReturnsTheBuiltConditionOnOkOnly)
{
    // Has to be called before ask(), which blocks in a modal dialog. The zero timer then fires in
    // the dialog's event loop, fills in the condition and presses BitBtn1 for OK or BitBtn2 for
    // Cancel.
    auto drive = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            auto *form = qobject_cast<korvex::attendance::TForm4 *>(QApplication::activeModalWidget());
            ASSERT_TRUE(form);
            EXPECT_EQ(form->windowTitle(), QStringLiteral("设置生成条件"));
            QString error;
            // The condition is added in both runs, so the button alone accounts for the different
            // results.
            EXPECT_TRUE(form->choice()->addCondition(QStringLiteral("部门"), QStringLiteral("等于"),
                QStringLiteral("质检部"), QString(), &error));
            QTest::mouseClick(form->findChild<QPushButton *>(ok ? QStringLiteral("BitBtn1")
                                                                : QStringLiteral("BitBtn2")),
                Qt::LeftButton);
        });
    };
    // A recognisable starting value shows that Cancel does not write to the result, not even an
    // empty text.
    QString condition = QStringLiteral("unchanged");
    drive(false);
    EXPECT_FALSE(korvex::attendance::TForm4::ask(nullptr, QStringLiteral("设置生成条件"),
        QStringLiteral("F_rfyr"), conn(), ctx.user, &condition));
    EXPECT_EQ(condition, QStringLiteral("unchanged"));
    drive(true);
    EXPECT_TRUE(korvex::attendance::TForm4::ask(nullptr, QStringLiteral("设置生成条件"),
        QStringLiteral("F_rfyr"), conn(), ctx.user, &condition));
    // The captions chosen in the dialog come back as SQL: 部门 as dept_name and 等于 as an equals
    // sign, with the value quoted and the whole in brackets.
    EXPECT_EQ(condition, QStringLiteral("(dept_name='质检部')"));
}

} // namespace
