// The candidate and selected lists driven like a clerk does: copying with the duplicate and
// disabled checks, the clear command, the quick search, the tab caption, the personnel source.

#include "roomsfixture.h"

#include <host/app/demoserver.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>

using namespace roomstest;

namespace {

// Reads the table behind the selected list, not the grid, so it shows what was really stored.
// Sorting by number makes the result independent of the order of copying.
QStringList selectedNumbers(Rooms &r)
{
    QStringList out;
    const hostdb::QueryResult q
        = r.conn()->query("select ry_no from " + r.ctx.selectedTable() + " order by ry_no");
    for (const QVariantList &row : q.rows)
        out << row.value(0).toString();
    return out;
}

// A duplicate is reported and skipped while the other ticked people are still copied: R0002 is
// there already, so R0001 and R0003 bring the list to three.
TEST(PersonnelCopy, ThreeSelectedWithOneDuplicateAppendTwo)
{
    Rooms r;
    r.copy({ "R0002" });
    ASSERT_EQ(selectedNumbers(r), QStringList { "R0002" });
    // Messages and progress of the first copy are dropped, so the counts below belong to the
    // second one.
    r.messages->clear();
    r.progress->records.clear();

    r.copy({ "R0001", "R0002", "R0003" });
    EXPECT_EQ(selectedNumbers(r), (QStringList { "R0001", "R0002", "R0003" }));
    ASSERT_EQ(r.messages->records.size(), 1);
    EXPECT_EQ(r.messages->records[0].title, "提醒");
    EXPECT_TRUE(r.messages->records[0].text.endsWith(" 此人已选，不能重复选择。"));
    // After a copy of several ticked rows the ticks are gone, so a test that needs ticks later
    // must set them after the copy.
    EXPECT_EQ(r.personnel->candidateGrid()->selectedCount(), 0);
    // One record per ticked row, the refused duplicate included. For 3 rows the last position is 2
    // and equals the maximum, so positions count from 0.
    ASSERT_EQ(r.progress->records.size(), 3);
    EXPECT_EQ(r.progress->records[2].position, 2);
    EXPECT_EQ(r.progress->records[2].maximum, 2);
    EXPECT_EQ(r.progress->records[2].text, "正在复制。。。。");
    // The copied values reach the selected list under the page's captions.
    EXPECT_EQ(
        scalar(r.conn(), "select ry_name from " + r.ctx.selectedTable() + " where ry_no='R0003'"),
        scalar(r.conn(), "select ry_name from f_rfyr where ry_no='R0003'"));
}

// With a single tick the cursor decides, not the tick: R0005 is ticked, the cursor stands on
// R0007, and R0007 is copied. The tick is left in place, unlike after a copy of several rows.
TEST(PersonnelCopy, OneTickedCopiesTheRowUnderTheCursor)
{
    Rooms r;
    tessik::Grid *grid = r.personnel->candidateGrid();
    grid->setRowSelected(Rooms::rowOf(grid, "R0005"), true);
    grid->dataset()->setCurrentRow(Rooms::rowOf(grid, "R0007"));
    r.personnel->DBGridEhDblClick();
    EXPECT_EQ(selectedNumbers(r), QStringList { "R0007" });
    EXPECT_EQ(grid->selectedCount(), 1) << "the selection stays";
}

TEST(PersonnelCopy, PersonDisabledAfterOpeningIsRefused)
{
    Rooms r;
    // The candidate list was filled before this update and still offers R0004, so the copy has to
    // look at f_rfyr again for each person.
    exec(r.conn(), "update f_rfyr set UnUsed=1 where ry_no='R0004'");
    r.copy({ "R0004" });
    EXPECT_TRUE(selectedNumbers(r).isEmpty());
    ASSERT_EQ(r.messages->records.size(), 1);
    const QString name = scalar(r.conn(), "select ry_name from f_rfyr where ry_no='R0004'");
    EXPECT_EQ(r.messages->records[0].text, name + " 此人已经禁用，不能选择。");
    EXPECT_EQ(r.messages->records[0].title, "提醒");
}

TEST(PersonnelCopy, TrailingBlanksStillCountAsDuplicate)
{
    Rooms r;
    // Written straight into the table with three trailing blanks, so the duplicate check must
    // compare R0006 with a padded number.
    exec(r.conn(),
        "insert into " + r.ctx.selectedTable() + " (ry_no,ry_name) values ('R0006   ',N'某人')");
    r.personnel->reloadSelected();
    r.copy({ "R0006" });
    EXPECT_EQ(r.selectedRows(), 1);
    EXPECT_EQ(r.countOf("此人已选，不能重复选择。"), 1);
}

// Enter copies the ticked rows just as the double-click does; another key leaves the list alone.
TEST(PersonnelCopy, EnterInTheCandidateListCopiesAndTheCaptionCounts)
{
    Rooms r;
    QStringList ten;
    // Pads the number to four digits with zeros, so 1 gives R0001 and 10 gives R0010.
    for (int i = 1; i <= 10; ++i)
        ten << QString("R%1").arg(i, 4, 10, QChar('0'));
    ten.removeAll("R0013");
    r.tickCandidates(ten);
    r.personnel->DBGridEh3KeyPress(Qt::Key_Return);
    EXPECT_EQ(r.selectedRows(), 10);
    EXPECT_EQ(r.pc2->tabText(1), "已选择人员10人");
    r.personnel->DBGridEh3KeyPress(Qt::Key_A);
    EXPECT_EQ(r.selectedRows(), 10);
}

// The name is changed in the snapshot, not in f_rfyr, because the copied values come from the
// candidate list, which is then read again.
TEST(PersonnelCopy, ValuesWithQuotesReachTheListAsValues)
{
    Rooms r;
    // Two quotes inside an SQL literal stand for one, so the stored name is O'Brien 王. It must
    // arrive with its single quote, which a copy that pasted values into its statement would break
    // on.
    exec(r.conn(),
        "update " + r.ctx.snapshotTable() + " set ry_name=N'O''Brien 王' where ry_no='R0008'");
    r.personnel->reloadCandidates("select ry_no as 人员编号,ry_name as 姓名 from "
        + r.ctx.snapshotTable() + " order by ry_no");
    r.copy({ "R0008" });
    EXPECT_EQ(scalar(r.conn(), "select ry_name from " + r.ctx.selectedTable()), "O'Brien 王");
}

// The current tab chooses the list to clear. On the selected tab the people go, and with them the
// input rows and the typed fields, but the tick among the candidates stays.
TEST(PersonnelClear, PageTwoWithBothOptionsOnTheSelectedTab)
{
    Rooms r;
    r.page(1);
    r.input("ip_djjw", "2");
    r.copy({ "R0001", "R0002" });
    // Ticked after the copy, because the copy of two rows clears the ticks.
    r.tickCandidates({ "R0003" });
    for (const char *name : { "LEdit1", "LEdit2", "LEdit3", "LEdit4", "LEdit5", "LEdit6" })
        r.field(name)->setText("5");
    r.personnelTab(1);
    r.personnel->BitBtn2Click();
    for (const char *name : { "LEdit1", "LEdit2", "LEdit3", "LEdit4", "LEdit5", "LEdit6" })
        EXPECT_EQ(r.text(name), "0") << name;
    EXPECT_EQ(scalar(r.conn(), "select count(*) from " + r.ctx.inputTable()), "0");
    EXPECT_EQ(r.selectedRows(), 0);
    EXPECT_EQ(r.pc2->tabText(1), "已选择人员0人");
    EXPECT_EQ(r.personnel->candidateGrid()->selectedCount(), 1);
}

// On the candidate tab the command clears ticks and attendance but removes nobody: both selected
// people remain, with their chuqin emptied.
TEST(PersonnelClear, PageFourOnTheCandidateTabEmptiesTypedAttendance)
{
    Rooms r;
    r.page(3);
    tessik::Grid *grid = r.personnel->candidateGrid();
    Rooms::cell(grid, "R0001", "出勤", "8");
    r.copy({ "R0001", "R0002" });
    // Gives both selected rows an attendance and a jiaban of 1, so the checks can tell the cleared
    // column from the one that must survive.
    exec(r.conn(), "update " + r.ctx.selectedTable() + " set chuqin=4, jiaban=1");
    r.tickCandidates({ "R0003", "R0004" });
    ASSERT_EQ(r.personnel->personSource(), 0);
    r.personnel->BitBtn2Click();
    EXPECT_EQ(grid->selectedCount(), 0);
    EXPECT_EQ(r.selectedRows(), 2);
    EXPECT_EQ(scalar(r.conn(),
                  "select count(*) from " + r.ctx.snapshotTable() + " where chuqin is not null"),
        "0");
    EXPECT_EQ(scalar(r.conn(),
                  "select count(*) from " + r.ctx.selectedTable() + " where chuqin is not null"),
        "0");
    // Two rows with 1 each still add up to 2, so jiaban was not touched.
    EXPECT_EQ(scalar(r.conn(), "select sum(jiaban) from " + r.ctx.selectedTable()).toDouble(), 2);
    // The open list must show the emptied value as well, not only the table behind it.
    EXPECT_EQ(r.personnel->candidateQuery()->text("出勤"), "");
}

// Each option guards its own part: without the first the typed field keeps its 3, without the
// second the selected person stays.
TEST(PersonnelClear, OptionsOffKeepEverything)
{
    Rooms r;
    r.page(2);
    r.copy({ "R0001" });
    r.type("JEdit4", "3");
    r.personnel->clearTempOption()->setChecked(false);
    r.personnel->clearListOption()->setChecked(false);
    r.personnelTab(1);
    r.personnel->BitBtn2Click();
    EXPECT_EQ(r.text("JEdit4"), "3");
    EXPECT_EQ(r.selectedRows(), 1);
}

TEST(PersonnelSearch, AllValuesAndPatterns)
{
    Rooms r;
    QComboBox *chooser = r.personnel->fieldChooser();
    QComboBox *values = r.personnel->valueBox();
    r.personnel->fillFieldChooser({ "人员编号", "部门", "姓名" });
    // Filling the chooser shows a prompt and offers no values; they are read when a field is
    // picked.
    EXPECT_EQ(chooser->currentText(), "选择项目");
    EXPECT_EQ(values->count(), 0);
    chooser->setCurrentText("部门");
    EXPECT_EQ(values->itemText(0), "---全部---");
    EXPECT_EQ(values->currentText(), "请选择内容");
    // The first entry stands for all, so more than 2 entries means at least two different
    // departments to search among.
    EXPECT_GT(values->count(), 2);

    // The first entry lifts the restriction and must bring back as many rows as the snapshot
    // holds.
    values->setCurrentIndex(0);
    hostdb::Dataset *candidates = r.personnel->candidateQuery();
    const int all = scalar(r.conn(), "select count(*) from " + r.ctx.snapshotTable()).toInt();
    EXPECT_EQ(candidates->rowCount(), all);
    QStringList numbers;
    for (int i = 0; i < candidates->rowCount(); ++i)
        numbers << candidates->value(i, candidates->fieldIndex("人员编号")).toString();
    // Comparing the numbers with a sorted copy of themselves proves the order without fixing which
    // people the data contains.
    QStringList sorted = numbers;
    sorted.sort();
    EXPECT_EQ(numbers, sorted);

    const QString dept = values->itemText(1);
    values->setCurrentIndex(1);
    EXPECT_EQ(candidates->rowCount(),
        scalar(r.conn(), "select count(*) from " + r.ctx.snapshotTable() + " where dept_name=:d",
            hostdb::Params(QVariantMap { { "d", dept } }))
            .toInt());

    // The text is compared as one value. Were it pasted into the condition, its quotes would close
    // the literal and the or would match every row; as a value it matches nobody and causes no
    // error.
    values->setEditText("x' or '1'='1");
    EXPECT_EQ(candidates->rowCount(), 0);
    EXPECT_TRUE(r.messages->records.isEmpty());

    // A chooser text that is no caption builds no statement.
    const int before = candidates->rowCount();
    chooser->setEditText("不是字段");
    values->setEditText("A");
    EXPECT_EQ(candidates->rowCount(), before);
    EXPECT_TRUE(r.messages->records.isEmpty());
}

// The row condition stored for the user is joined to every search, so even the entry for all shows
// only the people of 裁剪车间.
TEST(PersonnelSearch, TheUsersRowConditionNarrowsTheSearch)
{
    const QString clerk = QString::fromUtf8(payrollhost::DemoServer::Clerk.name);
    // The condition is stored while the database is being prepared, so it is already there when
    // the rooms open.
    Rooms r(clerk, [&](hostdb::Connection *c) {
        exec(c,
            "insert into usermod (user_name,mod_table,mod_type,mod_func,mod_script) values "
            "(:u,'f_rfyr','行权限','裁剪',:s)",
            hostdb::Params(QVariantMap { { "u", clerk }, { "s", "dept_name='裁剪车间'" } }));
    });
    QComboBox *chooser = r.personnel->fieldChooser();
    chooser->addItems({ "部门", "姓名" });
    chooser->setCurrentText("姓名");
    r.personnel->valueBox()->setCurrentIndex(0);
    hostdb::Dataset *candidates = r.personnel->candidateQuery();
    const int cut = scalar(
        r.conn(), "select count(*) from " + r.ctx.snapshotTable() + " where dept_name=N'裁剪车间'")
                        .toInt();
    // With no such people in the snapshot the loop below would check nothing, so the test stops
    // here.
    ASSERT_GT(cut, 0);
    EXPECT_EQ(candidates->rowCount(), cut);
    for (int i = 0; i < candidates->rowCount(); ++i)
        EXPECT_EQ(candidates->value(i, candidates->fieldIndex("部门")).toString(), "裁剪车间");
    // Typed text is looked for anywhere in the name and narrows the result further; it never
    // widens it beyond the user's condition.
    r.personnel->valueBox()->setEditText("敏");
    EXPECT_LE(candidates->rowCount(), cut);
    for (int i = 0; i < candidates->rowCount(); ++i)
        EXPECT_TRUE(candidates->value(i, candidates->fieldIndex("姓名")).toString().contains("敏"));
}

// The same copy, duplicate check and clear on the other dialect. Clearing on the selected tab
// empties that list and also the attendance typed among the candidates.
TEST(PersonnelDesktop, CopyAndClearOnAnAccessDatabase)
{
    Rooms r(kAdmin, {}, hostdb::Dialect::Desktop);
    r.page(3);
    Rooms::cell(r.personnel->candidateGrid(), "R0001", "出勤", "8");
    r.copy({ "R0001", "R0002", "R0003" });
    EXPECT_EQ(r.selectedRows(), 3);
    r.copy({ "R0001" });
    EXPECT_EQ(r.countOf("此人已选，不能重复选择。"), 1);
    r.personnelTab(1);
    r.personnel->BitBtn2Click();
    EXPECT_EQ(r.selectedRows(), 0);
    EXPECT_EQ(scalar(r.conn(),
                  "select count(*) from " + r.ctx.snapshotTable() + " where chuqin is not null"),
        "0");
}

// The stored choice selects attendance as the source when the page opens, but no attendance table
// was made, so exactly one message is expected. Going back to source 0 fills the list without it.
TEST(PersonnelSource, AttendanceWithoutItsTableIsReported)
{
    Rooms r(kAdmin, [](hostdb::Connection *c) {
        exec(c, "insert into tempconfig (key_name,key_index) values ('Person_type3',1)");
    });
    r.page(3);
    EXPECT_EQ(r.countOf("出勤明细表不存在"), 1);
    r.messages->clear();
    r.personnel->setPersonSource(0);
    // Setting the source alone does not refill the list; the click handler does, so it has to be
    // called after setPersonSource.
    r.personnel->person_typeClick();
    EXPECT_TRUE(r.messages->records.isEmpty());
    EXPECT_GT(r.personnel->candidateQuery()->rowCount(), 10);
}

// People with no hours are left out: of the three entries for today R0003 has 0, so two rows
// remain.
TEST(PersonnelSource, ClickReadsTheDaysAttendance)
{
    Rooms r(kAdmin, [](hostdb::Connection *c) {
        createAttendance(c);
        addAttendance(c, today(), "R0009", 8);
        addAttendance(c, today(), "R0002", 6);
        addAttendance(c, today(), "R0003", 0);
    });
    r.page(4);
    // Before the switch the page lists the whole personnel, which shows that the two rows below
    // come from the click.
    EXPECT_GT(r.personnel->candidateQuery()->rowCount(), 10);
    r.personnel->setPersonSource(1);
    r.personnel->person_typeClick();
    hostdb::Dataset *c = r.personnel->candidateQuery();
    ASSERT_EQ(c->rowCount(), 2);
    EXPECT_TRUE(r.messages->records.isEmpty());
    // Attendance typed into the list is written into the attendance sheet itself.
    Rooms::cell(r.personnel->candidateGrid(), "R0009", "出勤", "7");
    EXPECT_EQ(
        scalar(r.conn(), "select chuqin from F_Attendance where ry_no='R0009'").toDouble(), 7);
}

TEST(PersonnelTabs, PanelFollowsTheTabAndWidthsFollowThePageKey)
{
    Rooms r;
    r.page(6);
    tessik::Grid *grid = r.personnel->candidateGrid();
    // Stores 151 under the key of this page and then sets 60 on screen only. Changing the tab
    // reads the stored widths again, so 151 must return.
    grid->setColumnWidths("人员编号=151");
    tessik::SetGridWidth("F_jijm_ZLDJFTW", r.conn(), grid);
    grid->setColumnWidths("人员编号=60");
    r.personnelTab(1);
    // There is one options panel for both tabs; it is given a new parent on each change.
    EXPECT_EQ(r.personnel->optionsPanel()->parentWidget(), r.pc2->widget(1));
    r.personnelTab(0);
    EXPECT_EQ(r.personnel->optionsPanel()->parentWidget(), r.pc2->widget(0));
    EXPECT_TRUE(grid->columnWidths().contains("人员编号=151"))
        << grid->columnWidths().toStdString();
}

// Pages count from 0, so pages four to seven are the indexes 3 to 6. The same limit opens the
// candidate list for typing, as attendance is entered there.
TEST(PersonnelTabs, SourceOptionOnlyOnPagesFourToSeven)
{
    Rooms r;
    for (int page = 0; page < 7; ++page) {
        r.page(page);
        EXPECT_EQ(
            r.personnel->personTypeGroup()->isVisibleTo(r.personnel->optionsPanel()), page >= 3)
            << page;
        EXPECT_EQ(r.personnel->candidateGrid()->isReadOnly(), page < 3) << page;
    }
}

} // namespace

namespace {

// Both commands read the selected list again, which must not put the columns back to their default
// widths.
TEST(PersonnelTabs, CopyAndClearKeepTheSelectedListsWidths)
{
    Rooms r;
    tessik::Grid *selected = r.personnel->selectedGrid();
    selected->setColumnWidths("姓名=133");
    r.copy({ "R0001", "R0002" });
    EXPECT_TRUE(selected->columnWidths().contains("姓名=133"))
        << selected->columnWidths().toStdString();
    EXPECT_EQ(selected->footerText(0), "2");
    r.personnelTab(1);
    // A second value, different from 133, so the check after the clear cannot pass on a width left
    // from the copy.
    selected->setColumnWidths("姓名=134");
    r.personnel->BitBtn2Click();
    EXPECT_TRUE(selected->columnWidths().contains("姓名=134"));
    EXPECT_EQ(r.selectedRows(), 0);
}

} // namespace

namespace {

TEST(PersonnelTabs, TitleClickSortsBothLists)
{
    Rooms r;
    r.copy({ "R0001", "R0002", "R0003" });
    for (tessik::Grid *grid : { r.personnel->candidateGrid(), r.personnel->selectedGrid() }) {
        const int column = grid->columnOfField("人员编号");
        ASSERT_GE(column, 0);
        // The marker is set before the signal because the handler takes the direction from it; Up
        // gives a descending sort.
        grid->setSortMarker(column, tessik::SortMarker::Up);
        emit grid->titleBtnClick(column, "人员编号");
        EXPECT_EQ(grid->dataset()->sort(), "人员编号 DESC");
        // Descending order puts the highest number on top. In the selected list of three that is
        // R0003, and among the candidates it is at least R0003, so both exceed R0002.
        EXPECT_EQ(
            grid->dataset()->value(0, grid->dataset()->fieldIndex("人员编号")).toString() > "R0002",
            true);
    }
}

} // namespace
