// The allocation pages driven the way a clerk drives them: page switches, the input record,
// the number fields, ticked workers, and what the database holds afterwards.

#include <personnel/roomsfixture.h>

#include <allocation/allocationrules.h>
#include <host/app/demoserver.h>

#include <QDir>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QHeaderView>
#include <QFontMetrics>
#include <QTableView>
#include <QTest>

using namespace roomstest;
using korvex::AllocationPages;

namespace {

// Four workers, so a quantity of 40 shared equally gives the round 10 the tests look for in
// LEdit4.
const QStringList kFour = { "R0001", "R0002", "R0003", "R0004" };

// Reads the input record itself and not a field on the page, so a test can tell that a computed
// figure reached the record and was not merely displayed.
QVariant inputValue(Rooms &r, const char *field)
{
    return r.pages->inputQuery()->value(QString::fromLatin1(field));
}

// Page arguments count from 0, so page(1) is the page captioned ②. In mode 0 the price comes from
// the record: amount 2.5 * 40 = 100, and each of the four workers gets 40 / 4 = 10. That share is
// also written back to ip_uuld, while ip_djjw keeps its 2.5.
TEST(AllocationPages, EqualShareModeZeroTakesThePriceOfTheInputRecord)
{
    Rooms r;
    r.page(1);
    r.input("ip_djjw", "2.5");
    r.type("LEdit2", "40");
    r.tickCandidates(kFour);
    EXPECT_EQ(r.text("LEdit3"), "2.5");
    EXPECT_EQ(r.text("LEdit1"), "100");
    EXPECT_EQ(r.text("LEdit4"), "10");
    EXPECT_DOUBLE_EQ(inputValue(r, "ip_uuld").toDouble(), 10);
    EXPECT_DOUBLE_EQ(inputValue(r, "ip_djjw").toDouble(), 2.5);
    EXPECT_TRUE(r.messages->records.isEmpty());
}

// Mode 1 derives the unit price from amount and quantity; mode 2 derives the amount from price and
// quantity. In both, LEdit4 is the quantity divided by the number of ticked workers.
TEST(AllocationPages, EqualShareModesOneAndTwo)
{
    Rooms r;
    r.page(1);
    r.pages->setCalcMode(1);
    // The click handler is called directly, so the mode is applied to the fields before any number
    // is typed into them.
    r.pages->RadioGroup1Click();
    r.type("LEdit3", "7");
    r.type("LEdit1", "50");
    // With quantity 0 there is nothing to divide 50 by, so the price of 7 typed earlier has to
    // survive the recalculation.
    r.type("LEdit2", "0");
    r.tickCandidates({ "R0001", "R0002" });
    EXPECT_EQ(r.text("LEdit3"), "7") << "quantity 0 keeps the unit price";

    r.type("LEdit2", "20");
    r.type("LEdit5", "3");
    // Recalculates with all fields filled: price 50 / 20 = 2.5, quantity share 20 / 2 = 10, and
    // the separate figure in LEdit5 is shared the same way, 3 / 2 = 1.5.
    r.pages->Change(nullptr);
    EXPECT_EQ(r.text("LEdit3"), "2.5");
    EXPECT_EQ(r.text("LEdit4"), "10");
    EXPECT_EQ(r.text("LEdit6"), "1.5");

    r.pages->setCalcMode(2);
    r.pages->RadioGroup1Click();
    r.type("LEdit3", "0.35");
    r.type("LEdit2", "3");
    // Two workers are still ticked: the amount becomes 0.35 * 3 = 1.05 and each share 3 / 2 = 1.5.
    // The typed price must also reach the record, as the last check shows.
    r.pages->Change(nullptr);
    EXPECT_EQ(r.text("LEdit1"), "1.05");
    EXPECT_EQ(r.text("LEdit4"), "1.5");
    EXPECT_DOUBLE_EQ(inputValue(r, "ip_djjw").toDouble(), 0.35);
}

// 10 / 3 has no finite decimal form. The field shows 15 significant digits, one before the point
// and fourteen after, the same text rules::numberText gives for that value.
TEST(AllocationPages, EqualShareTenByThreeIsWrittenWithFifteenDigits)
{
    Rooms r;
    r.page(1);
    r.input("ip_djjw", "1");
    r.type("LEdit2", "10");
    r.tickCandidates({ "R0001", "R0002", "R0003" });
    EXPECT_EQ(r.text("LEdit4"), "3.33333333333333");
}

// "1a" already fails on its characters, while "1.2.3" and "--" consist of permitted characters and
// fail only when read as a number. Either way there is one warning and the earlier result stays in
// both the field and the record.
TEST(AllocationPages, NumberCheckStopsPageTwoOnTextsThatAreNoNumbers)
{
    for (const char *bad : { "1a", "1.2.3", "--" }) {
        // Each text gets its own window and message list, so the count of 1 can't include a
        // warning from the text before it.
        Rooms r;
        r.page(1);
        r.input("ip_djjw", "2.5");
        r.type("LEdit2", "40");
        r.tickCandidates(kFour);
        ASSERT_EQ(r.text("LEdit4"), "10");
        r.type("LEdit2", bad);
        // The ticked workers change from four to two, which would alter the share if it were
        // computed. LEdit4 staying at 10 therefore shows that the check stopped the calculation.
        r.tickCandidates({ "R0001", "R0002" });
        EXPECT_EQ(r.countOf("只能填写数字"), 1) << bad;
        EXPECT_EQ(r.messages->records.value(0).type, tessik::MsgType::Warning);
        EXPECT_EQ(r.text("LEdit4"), "10") << bad;
        EXPECT_DOUBLE_EQ(inputValue(r, "ip_uuld").toDouble(), 10) << bad;
    }
}

// An empty attendance takes the standard hours from SEdit1 when several workers are ticked: 6
// typed for R0001 plus 8 for R0002 makes 14.
TEST(AllocationPages, AttendanceHoursWithStandardHoursAsDefault)
{
    Rooms r;
    r.page(3);
    tessik::Grid *grid = r.personnel->candidateGrid();
    EXPECT_FALSE(grid->isReadOnly());
    Rooms::cell(grid, "R0001", "出勤", "6");
    r.type("SEdit1", "8");
    r.tickCandidates({ "R0001", "R0002" });
    EXPECT_EQ(r.text("SEdit2"), "14");
    // With a single ticked worker the default is not applied, so an empty attendance gives 0 and
    // not 8. This is the "one empty row counts 0" case of rules::columnSum.
    r.tickCandidates({ "R0002" });
    EXPECT_EQ(r.text("SEdit2"), "0");
    // Attendance typed into the list lives in the snapshot.
    EXPECT_EQ(
        scalar(r.conn(), "select chuqin from " + r.ctx.snapshotTable() + " where ry_no='R0001'")
            .toDouble(),
        6);
}

// A bad text in the total field SEdit2 is met while SEdit1 is being typed. The check reports it
// once and sets SEdit1 to 0, yet the calculation continues: 6 for R0001 plus 0 for the empty R0002
// replaces the bad text with 6.
TEST(AllocationPages, StandardHoursResetWhileTheRecalculationGoesOn)
{
    Rooms r;
    r.page(3);
    Rooms::cell(r.personnel->candidateGrid(), "R0001", "出勤", "6");
    r.tickCandidates({ "R0001", "R0002" });
    // Blocked signals keep the change handler from running on "1x", so the bad text is still there
    // when typing into SEdit1 starts the check.
    r.field("SEdit2")->blockSignals(true);
    r.field("SEdit2")->setText("1x");
    r.field("SEdit2")->blockSignals(false);
    r.type("SEdit1", "9");
    EXPECT_EQ(r.countOf("只能填写数字"), 1);
    EXPECT_EQ(r.text("SEdit1"), "0");
    EXPECT_EQ(r.text("SEdit2"), "6") << "6 + empty counted with the standard hours now 0";
}

// Here the standard hours themselves are no number. Unlike a bad text in SEdit2, this ends the
// calculation, and the total of 14 from the last good input stays.
TEST(AllocationPages, NonNumberStandardHoursAreReportedAndNothingIsComputed)
{
    Rooms r;
    r.page(3);
    Rooms::cell(r.personnel->candidateGrid(), "R0001", "出勤", "6");
    r.type("SEdit1", "8");
    r.tickCandidates({ "R0001", "R0002" });
    ASSERT_EQ(r.text("SEdit2"), "14");
    r.messages->clear();
    r.type("SEdit1", "8小时");
    EXPECT_EQ(r.countOf("只能填写数字"), 1);
    EXPECT_EQ(r.text("SEdit2"), "14");

    // The same reading for the generation's default attendance fields.
    double value = -1;
    r.field("LCEdit3")->setText("abc");
    // Cleared after the text is set, because the change of LCEdit3 may itself report the text; the
    // count below then belongs to the direct readNumber call alone.
    r.messages->clear();
    EXPECT_FALSE(AllocationPages::readNumber(r.field("LCEdit3"), &value));
    EXPECT_EQ(r.countOf("只能填写数字"), 1);
    r.field("LCEdit3")->setText(" 7.5 ");
    EXPECT_TRUE(AllocationPages::readNumber(r.field("LCEdit3"), &value));
    EXPECT_DOUBLE_EQ(value, 7.5);
    // An empty field reads as 0 and succeeds, although rules::parseNumber refuses an empty text.
    // Callers can therefore treat a false result as a text that was already reported to the user.
    r.field("LCEdit3")->setText("");
    EXPECT_TRUE(AllocationPages::readNumber(r.field("LCEdit3"), &value));
    EXPECT_DOUBLE_EQ(value, 0);
}

// Coefficients are summed on page 2: 1.2 + 0.8 = 2. Page 4 weights the hours with them: 1.2 * 8 +
// 0.8 * 4 = 12.8. Page 5 counts overtime one and a half times: 8 + 2 * 1.5 = 11 for one worker.
// Page 6 shows the number of ticked workers.
TEST(AllocationPages, CoefficientAndOvertimeTotals)
{
    Rooms r(kAdmin, [](hostdb::Connection *c) {
        exec(c, "update f_rfyr set ry_xishu=1.2 where ry_no='R0001'");
        exec(c, "update f_rfyr set ry_xishu=0.8 where ry_no='R0002'");
    });
    r.page(2);
    r.tickCandidates({ "R0001", "R0002" });
    EXPECT_EQ(r.text("JEdit3"), "2");

    r.page(4);
    Rooms::cell(r.personnel->candidateGrid(), "R0001", "出勤", "8");
    Rooms::cell(r.personnel->candidateGrid(), "R0002", "出勤", "4");
    r.tickCandidates({ "R0001", "R0002" });
    EXPECT_EQ(r.text("JCEdit1"), "12.8");
    EXPECT_EQ(r.text("JCEdit2"), "2");

    r.page(5);
    Rooms::cell(r.personnel->candidateGrid(), "R0003", "出勤", "8");
    Rooms::cell(r.personnel->candidateGrid(), "R0003", "加班", "2");
    r.tickCandidates({ "R0003" });
    EXPECT_EQ(r.text("CJLEdit1"), "11");
    EXPECT_EQ(r.text("CJLEdit2"), "1");

    r.page(6);
    r.tickCandidates({ "R0001", "R0002", "R0003" });
    EXPECT_EQ(r.text("GWLEdit2"), "3");
}

// Real mouse clicks are used because they move the current row and the selection separately. The
// three coefficients differ, so a total taken from the wrong rows would show a different number.
TEST(AllocationPages, TotalsFollowTheClickedWorkersNeverTheCurrentRowAlone)
{
    Rooms r(kAdmin, [](hostdb::Connection *c) {
        exec(c, "update f_rfyr set ry_xishu=1.2 where ry_no='R0001'");
        exec(c, "update f_rfyr set ry_xishu=0.8 where ry_no='R0002'");
        exec(c, "update f_rfyr set ry_xishu=1.5 where ry_no='R0003'");
    });
    r.page(2);
    tessik::Grid *grid = r.personnel->candidateGrid();
    QTableView *view = grid->view();
    const auto click = [&](const char *ryNo, Qt::KeyboardModifiers mods) {
        const QModelIndex cell = view->model()->index(Rooms::rowOf(grid, ryNo), 3);
        // The click goes to a position inside the viewport, so the row must be scrolled into view
        // first; otherwise visualRect could lie outside the visible area and the click would miss
        // it.
        view->scrollTo(cell);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, view->visualRect(cell).center());
    };
    // The steps build on each other. Ctrl adds R0002 (1.2 + 0.8 = 2), then takes R0001 away again
    // (0.8) but leaves it as the start of the next range. Shift on R0003 selects from there, 1.2 +
    // 0.8 + 1.5 = 3.5, and the plain click drops all but R0002.
    const struct {
        const char *ryNo;
        Qt::KeyboardModifiers mods;
        const char *total;
        int count;
    } clicks[] = {
        { "R0001", {}, "1.2", 1 },
        { "R0002", Qt::ControlModifier, "2", 2 },
        { "R0001", Qt::ControlModifier, "0.8", 1 }, // the current row is no longer ticked
        { "R0003", Qt::ShiftModifier, "3.5", 3 },
        { "R0002", {}, "0.8", 1 },
    };
    for (const auto &c : clicks) {
        click(c.ryNo, c.mods);
        EXPECT_EQ(r.text("JEdit3"), c.total) << "after the click on " << c.ryNo;
        EXPECT_EQ(r.pages->getcount(), c.count) << "after the click on " << c.ryNo;
    }
    // On the tab 已选择人员 the whole list is chosen, whatever is ticked or current there.
    r.copy({ "R0001", "R0002", "R0003" });
    r.personnelTab(1);
    // Nothing is selected in this list any more, yet the recalculation must still give 3.5 and 3,
    // because here the rows count by being in the list.
    r.personnel->selectedGrid()->clearSelection();
    r.pages->Change(nullptr);
    EXPECT_EQ(r.text("JEdit3"), "3.5");
    EXPECT_EQ(r.pages->getcount(), 3);
}

// Checks both worker lists for room in the header and the selected list for its footer. Attendance
// and overtime add up to something meaningful in a footer; the coefficient column must stay
// without one.
TEST(AllocationPages, WorkerGridCaptionsFitAndCoefficientsAreNotSummed)
{
    Rooms r;
    r.copy({ "R0001", "R0002" });
    const struct {
        int page;
        const char *caption;
        const char *selectedFooter; // on the selected list: "sum" or none
    } cases[] = {
        { 2, "技能系数", "" },
        { 3, "出勤", "sum" },
        { 4, "技能系数", "" },
        { 5, "加班", "sum" },
        { 5, "人员编号", "count" },
    };
    for (const auto &c : cases) {
        r.page(c.page);
        for (tessik::Grid *grid : { r.personnel->candidateGrid(), r.personnel->selectedGrid() }) {
            const QFontMetrics metrics(grid->view()->horizontalHeader()->font());
            // The caption serves as the field name because the select list renames the columns, as
            // in "ry_xishu as 技能系数". A negative index means the column is absent on this page, and
            // the assertion then ends the test before the index is used.
            const int column = grid->columnOfField(QString::fromUtf8(c.caption));
            ASSERT_GE(column, 0) << c.caption;
            // The header must hold the caption together with the sort mark and 8 pixels of margin,
            // measured in the header's own font.
            EXPECT_GE(grid->view()->columnWidth(column),
                metrics.horizontalAdvance(QString::fromUtf8(c.caption) + " ▼") + 8)
                << "page " << c.page << " " << c.caption;
        }
        tessik::Grid *selected = r.personnel->selectedGrid();
        EXPECT_EQ(selected->column(selected->columnOfField(QString::fromUtf8(c.caption))).footer,
            QString::fromUtf8(c.selectedFooter))
            << "page " << c.page << " " << c.caption;
    }
}

// The two lists hold different numbers of workers, three copied and two ticked, so getcount tells
// which one a tab works with. Tabs other than the candidates use the selected list, and going back
// to tab 0 finds the two ticks still in place.
TEST(AllocationPages, OtherPersonnelTabsUseTheSelectedList)
{
    Rooms r;
    r.page(2);
    r.copy({ "R0001", "R0002", "R0003" });
    r.tickCandidates({ "R0010", "R0011" });
    r.personnelTab(3); // 自定义分组
    EXPECT_EQ(r.pages->getcount(), 3);
    tessik::Grid *selected = r.personnel->selectedGrid();
    EXPECT_EQ(r.personnel->workerGrid(), selected);
    selected->selectAll();
    r.pages->Change(nullptr);
    // The coefficients are left as the fixture has them, so the expected sum is read from the
    // table and formatted with numberText, the form the totals are shown in.
    const double expected = scalar(r.conn(),
        "select sum(ry_xishu) from f_rfyr where ry_no in "
        "('R0001','R0002','R0003')")
                                .toDouble();
    EXPECT_EQ(r.text("JEdit3"), korvex::rules::numberText(expected));
    r.personnelTab(0);
    EXPECT_EQ(r.pages->getcount(), 2) << "the candidates ticked after the copy";
}

// Two records live side by side: the items record belongs to the page and is rebuilt when a page
// with items is entered, while the input record must keep the date across the switches.
TEST(AllocationPages, ItemsRecordIsMadeAnewAtEveryPageSwitchAndTheInputRecordStays)
{
    Rooms r(kAdmin, [](hostdb::Connection *c) { setPageItems(c, "F_jijm_XSFT", "数量,金额,"); });
    r.page(2);
    ASSERT_NE(r.pages->itemsPanel()->editor("ip_uuld"), nullptr);
    ASSERT_NE(r.pages->itemsPanel()->editor("jjje"), nullptr);
    r.input("riqi", "2026-12-01");
    r.pages->itemsPanel()->editor("ip_uuld")->setText("100");
    // A record still being edited may not count as a row yet, so an open edit is accepted as well
    // as a stored row.
    ASSERT_EQ(
        r.pages->itemsQuery()->rowCount() + (r.pages->itemsQuery()->isEditing() ? 1 : 0) > 0, true);
    EXPECT_TRUE(r.pages->itemsList()->findItems("数量", Qt::MatchExactly).first()->checkState()
        == Qt::Checked);

    // Page 4 has no items: the page-3 table and record stay.
    r.page(3);
    EXPECT_TRUE(r.pages->itemsQuery()->hasField("ip_uuld"));
    EXPECT_DOUBLE_EQ(r.pages->itemsQuery()->value("ip_uuld").toDouble(), 100);

    // Coming back to a page with items builds the record again: the 100 typed before is gone and
    // no edit is left open, while the date typed into the input record is still there.
    r.page(2);
    EXPECT_TRUE(r.pages->itemsQuery()->isEmpty());
    EXPECT_FALSE(r.pages->itemsQuery()->isEditing());
    EXPECT_EQ(r.pages->inputDateText(), "2026-12-01");
}

TEST(AllocationPages, WithoutAnyItemsTheItemsRecordIsEmpty)
{
    Rooms r;
    for (int page : { 2, 3, 4, 5 }) {
        r.page(page);
        EXPECT_TRUE(r.pages->itemsPanel()->editors().isEmpty()) << page;
        // Both a closed dataset and an open one without rows are accepted; what must not appear is
        // a row left over from another page.
        EXPECT_FALSE(r.pages->itemsQuery()->isOpen() && !r.pages->itemsQuery()->isEmpty());
    }
}

// With source 1 stored for page 3 the candidates come from the attendance of the input date, which
// starts as today, hence R0004 first. R0002 has 0 hours on 2026-12-01 and must not be listed
// beside R0001.
TEST(AllocationPages, AttendanceSourceFollowsTheInputDate)
{
    Rooms r(kAdmin, [](hostdb::Connection *c) {
        createAttendance(c);
        addAttendance(c, "2026-12-01", "R0001", 8);
        addAttendance(c, "2026-12-01", "R0002", 0);
        addAttendance(c, "2026-12-02", "R0003", 7.5);
        addAttendance(c, today(), "R0004", 8);
        exec(c, "insert into tempconfig (key_name,key_index) values ('Person_type3',1)");
    });
    r.page(3);
    EXPECT_TRUE(r.personnel->personTypeGroup()->isVisible());
    EXPECT_EQ(r.personnel->personSource(), 1);
    // The same dataset is used throughout: changing riqi has to refill it. The row count is
    // asserted before each read, because the values are taken from its current row.
    hostdb::Dataset *candidates = r.personnel->candidateQuery();
    ASSERT_EQ(candidates->rowCount(), 1);
    EXPECT_EQ(candidates->text("人员编号"), "R0004");

    r.input("riqi", "2026-12-01");
    ASSERT_EQ(candidates->rowCount(), 1);
    EXPECT_EQ(candidates->text("人员编号"), "R0001");
    r.input("riqi", "2026-12-02");
    ASSERT_EQ(candidates->rowCount(), 1);
    EXPECT_EQ(candidates->text("人员编号"), "R0003");
    EXPECT_DOUBLE_EQ(candidates->value("出勤").toDouble(), 7.5);
    EXPECT_TRUE(r.messages->records.isEmpty()) << r.messages->texts().join("|").toStdString();
}

TEST(AllocationPages, PageTwoInputModesColourTheReadOnlyFields)
{
    Rooms r;
    r.page(1);
    // In mode 0 both figures are derived and locked, in mode 1 the amount is typed and the price
    // locked, in mode 2 the reverse. This matches which of the two the calculation fills in for
    // each mode.
    const struct {
        int mode;
        bool amountReadOnly;
        bool priceReadOnly;
    } cases[] = { { 0, true, true }, { 1, false, true }, { 2, true, false } };
    for (const auto &c : cases) {
        r.pages->setCalcMode(c.mode);
        r.pages->RadioGroup1Click();
        for (const auto &[name, readOnly] :
            { std::pair { "LEdit1", c.amountReadOnly }, std::pair { "LEdit3", c.priceReadOnly } }) {
            QLineEdit *e = r.field(name);
            EXPECT_EQ(e->isReadOnly(), readOnly) << c.mode << name;
            // Compared with readOnly and not simply with true, so a field that becomes editable
            // again must also lose the blue background.
            EXPECT_EQ(e->palette().color(QPalette::Base) == QColor(0xC0, 0xD8, 0xF0), readOnly)
                << c.mode << name;
        }
    }
}

// The title counts pages from 1 and the loop from 0, so pages three to seven are the values 2 to
// 6. The rules group belongs to value 5 alone and the T+ panel to value 6 alone.
TEST(AllocationPages, AdministratorSettingsShowOnPagesThreeToSeven)
{
    Rooms admin;
    const int settings = 2;
    for (int page = 0; page < 7; ++page) {
        admin.page(page);
        EXPECT_EQ(admin.pc2->isTabVisible(settings), page >= 2) << page;
        // isVisibleTo asks whether the group would show if the tab page were visible, so the
        // answer holds even while another tab is in front.
        EXPECT_EQ(admin.pages->rulesGroup()->isVisibleTo(admin.pc2->widget(settings)), page == 5);
        EXPECT_EQ(admin.pages->tplusPanel()->isVisibleTo(admin.pc2->widget(settings)), page == 6);
    }
    admin.page(2);
    // The title starts with the text of rules::pageCaption(2), including its leading and trailing
    // spaces, so a change to that caption shows up here.
    EXPECT_EQ(admin.pages->itemsGroup()->title(), "  ③按系数    项目设置");
    EXPECT_GT(admin.pages->itemsList()->count(), 2);

    Rooms clerk(QString::fromUtf8(payrollhost::DemoServer::Clerk.name));
    clerk.page(2);
    EXPECT_FALSE(clerk.pc2->isTabVisible(settings));
}

TEST(AllocationPages, InputPanelShowsTheFieldsTheUserHolds)
{
    Rooms admin;
    admin.page(0);
    EXPECT_NE(admin.pages->inputPanel()->editor("locked"), nullptr);
    EXPECT_NE(admin.pages->inputPanel()->editor("ip_no"), nullptr);
    // These fields get no editor even for the administrator, so the rights of the user are not
    // what keeps them out of the panel.
    for (const char *never : { "ry_no", "ry_name", "dj_no", "State_id" })
        EXPECT_EQ(admin.pages->inputPanel()->editor(never), nullptr) << never;

    Rooms clerk(QString::fromUtf8(payrollhost::DemoServer::Clerk.name));
    clerk.page(0);
    EXPECT_EQ(clerk.pages->inputPanel()->editor("locked"), nullptr);
    EXPECT_NE(clerk.pages->inputPanel()->editor("ip_no"), nullptr);
    EXPECT_NE(clerk.pages->inputPanel()->editor("riqi"), nullptr);
}

// Typing a product code alone must bring the product's name and size into the record; neither is
// entered by the test.
TEST(AllocationPages, ProductCodeFillsTheInputRecord)
{
    Rooms r;
    r.page(0);
    r.input("ip_no", "CP002");
    EXPECT_EQ(r.pages->inputQuery()->text("ip_name"), "女式衬衫");
    EXPECT_EQ(r.pages->inputQuery()->text("ip_gvge"), "M码");
}

TEST(AllocationPages, PicturesOfPagesThreeAndSix)
{
    Rooms r(kAdmin, [](hostdb::Connection *c) { setPageItems(c, "F_jijm_XSFT", "数量,"); });
    // Saving a picture does not create folders, so the folder is made first, relative to the
    // directory the test runs in.
    QDir().mkpath("shots");
    r.page(2);
    r.input("riqi", "2026-12-22");
    r.input("ip_no", "CP001");
    r.input("gsxu_no", "003");
    r.pages->itemsPanel()->editor("ip_uuld")->setText("120");
    r.tickCandidates({ "R0001", "R0002", "R0003", "R0004" });
    EXPECT_NE(r.text("JEdit3"), "0");
    EXPECT_TRUE(r.window.grab().save("shots/page3.png"));

    r.page(5);
    for (const char *no : { "R0001", "R0002", "R0003" }) {
        Rooms::cell(r.personnel->candidateGrid(), no, "出勤", "8");
        Rooms::cell(r.personnel->candidateGrid(), no, "加班", "2");
    }
    r.tickCandidates({ "R0001", "R0002", "R0003" });
    // Three workers with 8 hours and 2 overtime hours each: 3 * (8 + 2 * 1.5) = 33.
    EXPECT_EQ(r.text("CJLEdit1"), "33");
    EXPECT_TRUE(r.window.grab().save("shots/page6.png"));
}

} // namespace

namespace {

TEST(AllocationPages, PicturesOfPageTwoAndTheItemSettings)
{
    Rooms r;
    QDir().mkpath("shots");
    r.page(1);
    r.input("ip_djjw", "2.5");
    r.type("LEdit2", "40");
    r.tickCandidates(kFour);
    EXPECT_TRUE(r.window.grab().save("shots/page2.png"));
    r.page(2);
    r.personnelTab(2);
    EXPECT_TRUE(r.window.grab().save("shots/settings.png"));
}

} // namespace

namespace {

// A text the number check or the number reading refuses, typed into a field whose change
// runs the recalculation: one "只能填写数字", and what the page then shows.
TEST(AllocationPages, RefusedTextsInFieldsWithAChangeHandler)
{
    // Fields under the number check, such as JEdit4, are put back to 0, while those read one at a
    // time, LCEdit3 and CJLEdit3, keep the typed text. In all four cases the total shows 2 for the
    // two ticked workers.
    const struct {
        int page;
        const char *field;
        const char *text;
        const char *fieldAfter; // the typed field afterwards
        const char *total; // the page's total field
        const char *totalAfter;
    } cases[] = {
        { 2, "JEdit4", "1.2.3", "0", "JEdit3", "2" },
        { 2, "JEdit4", "--", "0", "JEdit3", "2" },
        { 4, "LCEdit3", "abc", "abc", "JCEdit2", "2" },
        { 5, "CJLEdit3", "8h", "8h", "CJLEdit2", "2" },
    };
    for (const auto &c : cases) {
        Rooms r(kAdmin, [](hostdb::Connection *conn) {
            // A coefficient of 1 for both workers makes the JEdit3 total 1 + 1 = 2.
            exec(conn, "update f_rfyr set ry_xishu=1 where ry_no in ('R0001','R0002')");
        });
        r.page(c.page);
        r.tickCandidates({ "R0001", "R0002" });
        r.messages->clear();
        r.type(c.field, c.text);
        EXPECT_EQ(r.countOf("只能填写数字"), 1) << c.field << " " << c.text;
        EXPECT_EQ(r.text(c.field), c.fieldAfter) << c.field;
        EXPECT_EQ(r.text(c.total), c.totalAfter) << c.field;
    }
}

} // namespace
