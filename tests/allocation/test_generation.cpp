// Batch generation on pages 1 to 6, driven through the module's window on a demo database.
#include "test_generation_window.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QTableView>
#include <QStandardPaths>

using namespace allocationtest;

namespace {

// Caption of the candidate tab. The confirmation question quotes the active tab's caption, so the
// page 1 test builds its expected text from this.
const QString kCandidates = QStringLiteral("备选人员区");

// Workers R0001..R0003 with coefficients 1, 1, 2; R0004 without a coefficient.
void coefficients(hostdb::Connection *conn)
{
    // Together the three updates fix the divisors used below: R0001 to R0003 sum to 1 + 1 + 2 = 4.
    // R0005 is emptied along with R0004, so that ticking these two gives a sum of zero.
    exec(conn, QStringLiteral("update f_rfyr set ry_xishu=1 where ry_no in ('R0001','R0002')"));
    exec(conn, QStringLiteral("update f_rfyr set ry_xishu=2 where ry_no='R0003'"));
    exec(conn, QStringLiteral("update f_rfyr set ry_xishu=null where ry_no in ('R0004','R0005')"));
}

// The date, the product and the process of the work, as a clerk types them.
void typeWork(ModuleWindow &w, const QString &price = QStringLiteral("2.5"))
{
    // No quantity is typed here, because its place depends on the page: the input record on page
    // 1, a page field on page 2, the shared items from page 3 on. Each test adds its own.
    w.input(QStringLiteral("riqi"), today());
    w.input(QStringLiteral("ip_no"), QStringLiteral("CP001"));
    // Single and double quotes in one memo: the page 1 test reads the text back unchanged, which
    // would fail if a quote ended the SQL text early.
    w.input(QStringLiteral("jj_memo"), QStringLiteral("夜班 'A' \"组\""));
    w.input(QStringLiteral("ip_djjw"), price);
}

// Sets the platform before each test body builds its window. Qt reads the variable when the
// application object is created, so setting it after that would have no effect.
class Generation : public ::testing::Test {
protected:
    void SetUp() override { qputenv("QT_QPA_PLATFORM", "offscreen"); }
};

// Page 1 does not divide: both workers receive the full 12, and the header stores 12 with 2
// persons rather than a sum of 24. GP_type holds the page index, here 0.
TEST_F(Generation, Page1PlainBatchGivesEveryWorkerTheSameRecord)
{
    ModuleWindow w;
    ASSERT_TRUE(w.opened);
    w.page(0);
    typeWork(w);
    w.input(QStringLiteral("ip_uuld"), QStringLiteral("12"));
    w.tickCandidates({QStringLiteral("R0001"), QStringLiteral("R0002")});
    ASSERT_TRUE(w.generate());
    const qint64 gp = w.lastBatch();
    ASSERT_GT(gp, 0);
    EXPECT_EQ(rows(w.conn(),
                   QStringLiteral("select GP_type,GP_Quantity,zhidan,Persons from F_GroupPW "
                                  "where GP_ID=?"),
                   {gp}),
              (QList<QStringList> {{"0", "12", clerkName(), "2"}}));
    const QString memo = QStringLiteral("夜班 'A' \"组\"");
    // The product name is not typed by the test. Typing CP001 as the number must be enough for the
    // name to reach each record.
    const QString shirt = QStringLiteral("男式衬衫");
    // Sorted by worker number, because the expected rows are compared as an ordered list. The name
    // is tested for presence alone, so the demo data may change it.
    EXPECT_EQ(
        rows(w.conn(),
             QStringLiteral("select ry_no,ry_name is not null,ip_uuld,ip_djjw,State_id,"
                            "zhidan,jj_memo,ip_no,ip_name from f_jijm where GP_ID=? "
                            "order by ry_no"),
             {gp}),
        (QList<QStringList> {{"R0001", "1", "12", "2.5", "3", clerkName(), memo, "CP001", shirt},
                             {"R0002", "1", "12", "2.5", "3", clerkName(), memo, "CP001", shirt}}));
    // The confirmation names the active personnel tab and the count.
    EXPECT_TRUE(w.messages->contains(
        QStringLiteral("确定以下信息为依据,以 \"") + kCandidates + QStringLiteral("\" 的人员连续新增这2条记录吗?")));
    // Progress per worker and the elapsed time in status panel 2.
    ASSERT_EQ(w.progress->records.size(), 2);
    // The counter starts at 0, so the first of two workers reads 0/2. The worker's name in the
    // middle is left open.
    EXPECT_TRUE(w.progress->records[0].text.startsWith(QStringLiteral("0/2,生成 ")));
    EXPECT_TRUE(w.progress->records[0].text.endsWith(QStringLiteral(" 工资信息......")));
    EXPECT_TRUE(w.form->statusText(2).startsWith(QStringLiteral("此次操作耗时：")));
    // The measured time differs from run to run, so the start and the end of the text are checked
    // and the number is not.
    EXPECT_TRUE(w.form->statusText(2).endsWith(QStringLiteral("秒")));
    // The new batch is the current row of the batch list and its records are in the detail.
    EXPECT_EQ(w.batches()->groupQuery()->value(QStringLiteral("GP_ID")).toLongLong(), gp);
    // The detail follows the current batch: two rows here mean that the list was reloaded and
    // placed on the new header.
    EXPECT_EQ(w.batches()->detailQuery()->rowCount(), 2);
    // No piece type on page 1.
    EXPECT_EQ(rows(w.conn(),
                   QStringLiteral("select count(*) from f_jijm where GP_ID=? and jj_type is "
                                  "not null"),
                   {gp}),
              (QList<QStringList> {{"0"}}));
}

TEST_F(Generation, Page2SharesThePlannedQuantityEqually)
{
    ModuleWindow w;
    w.page(1);
    typeWork(w);
    // On this page the quantity to divide comes from the page's own field LEdit2 and not from
    // ip_uuld of the input record, which stays untyped. The three shares are 10 / 3 each.
    w.number(QStringLiteral("LEdit2"), QStringLiteral("10"));
    w.tickCandidates({QStringLiteral("R0001"), QStringLiteral("R0002"), QStringLiteral("R0003")});
    ASSERT_TRUE(w.generate());
    const qint64 gp = w.lastBatch();
    // Money keeps 4 decimals; the sum is not forced back to 10.
    EXPECT_EQ(w.shares(gp), (QList<QStringList>{{"R0001", "3.3333"}, {"R0002", "3.3333"},
                                                {"R0003", "3.3333"}}));
    EXPECT_EQ(rows(w.conn(),
                   QStringLiteral("select GP_type,GP_Quantity from F_GroupPW where GP_ID=?"), {gp}),
              (QList<QStringList> {{"1", "10"}}));
    // The piece type is stored with its surrounding blanks, and the comparison is exact. Trimming
    // the text anywhere on the way to the record would break this and the similar checks on pages
    // 3 and 5.
    EXPECT_EQ(
        rows(w.conn(), QStringLiteral("select distinct jj_type from f_jijm where GP_ID=?"), {gp}),
        (QList<QStringList> {{QStringLiteral("  ②均摊   ")}}));
}

TEST_F(Generation, Page2RefusesAZeroPlannedQuantity)
{
    ModuleWindow w;
    w.page(1);
    typeWork(w);
    w.number(QStringLiteral("LEdit2"), QStringLiteral("0"));
    w.tickCandidates({QStringLiteral("R0001")});
    // The result is true even though the quantity is refused, so it does not tell whether a batch
    // was written. The message, the missing question and the batch count do.
    EXPECT_TRUE(w.generate());
    EXPECT_TRUE(w.messages->contains(QStringLiteral("数量不能为零！")));
    EXPECT_FALSE(w.confirmationAsked());
    EXPECT_EQ(w.batchCount(), 0);
}

TEST_F(Generation, Page3SharesByCoefficient)
{
    // The function receives the connection and prepares the data this window works on. The index
    // given to setPageItems must match the later page call: 2 is page 3.
    ModuleWindow w(clerkName(), [](hostdb::Connection *c) {
        coefficients(c);
        setPageItems(c, 2, QStringLiteral("数量,"));
    });
    w.page(2);
    typeWork(w);
    // Work of yesterday: the header takes the input record's date on this page.
    const QDate yesterday = QDate::currentDate().addDays(-1);
    // Must follow typeWork, which has just typed today's date into the same field.
    w.input(QStringLiteral("riqi"), yesterday.toString(Qt::ISODate));
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("100"));
    w.tickCandidates({QStringLiteral("R0001"), QStringLiteral("R0002"), QStringLiteral("R0003")});
    // JEdit3 shows the divisor as soon as the workers are ticked: 1 + 1 + 2 = 4. One unit of
    // coefficient is then worth 100 / 4 = 25, so R0003 with coefficient 2 gets 50.
    EXPECT_EQ(w.numberText(QStringLiteral("JEdit3")), QStringLiteral("4"));
    ASSERT_TRUE(w.generate());
    const qint64 gp = w.lastBatch();
    EXPECT_EQ(w.shares(gp),
              (QList<QStringList> {{"R0001", "25"}, {"R0002", "25"}, {"R0003", "50"}}));
    EXPECT_EQ(rows(w.conn(), QStringLiteral("select GP_type,GP_Quantity,Persons from F_GroupPW "
                                            "where GP_ID=?"), {gp}),
              (QList<QStringList>{{"2", "100", "3"}}));
    // A day difference of 0 compares calendar days, so a time of day stored with the date does not
    // matter. Header and records are checked separately, since both must carry yesterday.
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from F_GroupPW where GP_ID=? and "
                                             "datediff(day,riqi,?)=0"),
                              w.conn(), {gp, yesterday}),
              1);
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from f_jijm where GP_ID=? and "
                                             "datediff(day,riqi,?)=0"),
                              w.conn(), {gp, yesterday}),
              3);
    EXPECT_EQ(rows(w.conn(),
                   QStringLiteral("select distinct jj_type,State_id from f_jijm where GP_ID=?"),
                   {gp}),
              (QList<QStringList> {{QStringLiteral("  ③按系数   "), "3"}}));
}

TEST_F(Generation, Page3WithoutCoefficientsWritesNeitherHeaderNorRecord)
{
    ModuleWindow w(clerkName(), [](hostdb::Connection *c) {
        coefficients(c);
        setPageItems(c, 2, QStringLiteral("数量,"));
    });
    w.page(2);
    typeWork(w);
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("100"));
    // Both workers have an empty coefficient, which counts as 0. The workers and the item quantity
    // are otherwise complete, so the zero sum is the one reason left to refuse.
    w.tickCandidates({QStringLiteral("R0004"), QStringLiteral("R0005")});
    w.generate();
    EXPECT_TRUE(w.messages->contains(QStringLiteral("系数总和为0，不能完成计算！")));
    // Refused before the question: no empty batch header is left behind.
    EXPECT_FALSE(w.confirmationAsked());
    // The header is normally written ahead of the records, so a check made later than the question
    // could leave a header with nothing under it.
    EXPECT_EQ(w.batchCount(), 0);
    // The candidate list shows its rows again (display updates resumed).
    EXPECT_FALSE(w.personnel()->candidateQuery()->controlsDisabled());
    // Steps after the pass did not run: no elapsed time.
    EXPECT_FALSE(w.form->statusText(2).startsWith(QStringLiteral("此次操作耗时：")));
}

TEST_F(Generation, Page3WithoutItemsRefuses)
{
    // The coefficients are set but no page items are. R0001 has coefficient 1, so the divisor is
    // fine and the refusal can come from the empty item list alone.
    ModuleWindow w(clerkName(), coefficients);
    w.page(2);
    typeWork(w);
    w.tickCandidates({QStringLiteral("R0001")});
    w.generate();
    EXPECT_TRUE(w.messages->contains(QStringLiteral("分摊项目内容为空，不能执行，请填写分摊内容！")));
    EXPECT_FALSE(w.confirmationAsked());
    EXPECT_EQ(w.batchCount(), 0);
}

// Two attempts in one window, each lacking one thing: first the date with a worker ticked, then
// the worker with the date filled in.
TEST_F(Generation, NoDateOrNoWorkerStopsBeforeAnythingIsWritten)
{
    ModuleWindow w;
    w.page(0);
    w.input(QStringLiteral("ip_uuld"), QStringLiteral("5"));
    w.tickCandidates({QStringLiteral("R0001")});
    w.generate();
    EXPECT_TRUE(w.messages->contains(QStringLiteral("日期不能为空！")));

    // Drops the message of the first attempt, so that the next check sees what the second attempt
    // says.
    w.messages->clear();
    w.input(QStringLiteral("riqi"), today());
    w.personnel()->candidateGrid()->clearSelection();
    w.generate();
    EXPECT_TRUE(w.messages->contains(QStringLiteral("您没选定人员！")));
    EXPECT_FALSE(w.confirmationAsked());
    EXPECT_EQ(w.batchCount(), 0);
}

TEST_F(Generation, ConfirmationAnsweredNoWritesNothing)
{
    ModuleWindow w;
    w.page(0);
    typeWork(w);
    w.tickCandidates({QStringLiteral("R0001")});
    // The argument is the answer to the confirmation. No quantity was typed either, and the
    // question is still asked: page 1 accepts an empty quantity up to this point, unlike page 2
    // with its zero.
    w.generate(tessik::No);
    EXPECT_TRUE(w.confirmationAsked());
    EXPECT_EQ(w.batchCount(), 0);
}

TEST_F(Generation, Page4EmptyAttendanceWithPersonnelSourceStopsBeforeTheConfirmation)
{
    ModuleWindow w(clerkName(),
                   [](hostdb::Connection *c) { setPageItems(c, 3, QStringLiteral("数量,")); });
    w.page(3);
    typeWork(w);
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("100"));
    w.tickCandidates({QStringLiteral("R0001")});
    // SEdit2 is the attendance total of the ticked workers. R0001 has no attendance and this test
    // types no standard hours, so the total is 0 and generation is refused on it.
    EXPECT_EQ(w.numberText(QStringLiteral("SEdit2")), QStringLiteral("0"));
    w.generate();
    // The whole message list is compared, so a second message or a confirmation question would
    // fail the test too.
    EXPECT_EQ(w.messages->texts(),
              QStringList{QStringLiteral("出勤总数不能为零！\r选择人员没有出勤或为空！")});
    EXPECT_EQ(w.batchCount(), 0);
}

TEST_F(Generation, Page4FillsTheDefaultAttendanceOnTheCandidateList)
{
    ModuleWindow w(clerkName(),
                   [](hostdb::Connection *c) { setPageItems(c, 3, QStringLiteral("数量,")); });
    w.page(3);
    typeWork(w);
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("140"));
    w.number(QStringLiteral("SEdit1"), QStringLiteral("8"));
    // R0001 has its own 6 hours and R0002 is left empty, so one run covers a typed value that must
    // survive and a gap to be filled with 8.
    ModuleWindow::cell(w.personnel()->candidateGrid(), QStringLiteral("R0001"),
                       QStringLiteral("出勤"), QStringLiteral("6"));
    w.tickCandidates({QStringLiteral("R0001"), QStringLiteral("R0002")});
    // The total already counts the default for the empty worker, 6 + 8 = 14, before generation
    // starts. Each hour is then worth 140 / 14 = 10, which gives 60 and 80.
    EXPECT_EQ(w.numberText(QStringLiteral("SEdit2")), QStringLiteral("14"));
    ASSERT_TRUE(w.generate());
    const qint64 gp = w.lastBatch();
    EXPECT_EQ(w.shares(gp), (QList<QStringList>{{"R0001", "60"}, {"R0002", "80"}}));
    EXPECT_EQ(rows(w.conn(),
                   QStringLiteral("select GP_type,GP_Quantity from F_GroupPW where GP_ID=?"), {gp}),
              (QList<QStringList> {{"3", "140"}}));
}

TEST_F(Generation, Page4FillsTheDefaultAttendanceOnTheSelectedList)
{
    ModuleWindow w(clerkName(),
                   [](hostdb::Connection *c) { setPageItems(c, 3, QStringLiteral("数量,")); });
    w.page(3);
    // Copying fills the selected list but does not move to it. The tab change decides which list
    // generation reads, so both calls are needed.
    w.copyToSelected({QStringLiteral("R0001"), QStringLiteral("R0002")});
    w.personnelTab(1);
    ModuleWindow::cell(w.personnel()->selectedGrid(), QStringLiteral("R0002"), QStringLiteral("出勤"),
                       QStringLiteral("12"));
    // The clerk highlights the whole list, so that the total covers it.
    w.personnel()->selectedGrid()->selectAll();
    // Highlighting rows from code involves no mouse, so the release that ends a clerk's selection
    // is signalled by hand to bring the total up to date.
    emit w.personnel()->selectedGrid()->mouseUp();
    typeWork(w);
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("200"));
    w.number(QStringLiteral("SEdit1"), QStringLiteral("8"));
    // R0001 is still empty in the list and counts with the 8 standard hours: 8 + 12 = 20.
    EXPECT_EQ(w.numberText(QStringLiteral("SEdit2")), QStringLiteral("20"));
    // Answered No: the default attendance filled before the question stays filled.
    ASSERT_TRUE(w.generate(tessik::No));
    EXPECT_EQ(w.batchCount(), 0);
    // Read from the selected list's own table: the empty R0001 now holds 8, while the 12 typed for
    // R0002 is not overwritten.
    EXPECT_EQ(rows(w.conn(),
                   QStringLiteral("select ry_no,chuqin from ") + w.form->context().selectedTable()
                       + QStringLiteral(" order by ry_no")),
              (QList<QStringList> {{"R0001", "8"}, {"R0002", "12"}}));
    // Nothing is typed again after the No, so the refused run must have kept the date, the
    // quantity and the list. 200 / 20 = 10 per hour gives 80 and 120.
    ASSERT_TRUE(w.generate());
    EXPECT_EQ(w.shares(w.lastBatch()), (QList<QStringList>{{"R0001", "80"}, {"R0002", "120"}}))
        << w.messages->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(Generation, Page4WithAttendanceSource)
{
    // With source 1 the candidates come from the attendance sheet made here, hours included.
    // Nothing is typed into the attendance column in this test.
    ModuleWindow w(clerkName(), [](hostdb::Connection *c) {
        setPageItems(c, 3, QStringLiteral("数量,"));
        setPersonSource(c, 3, 1);
        makeAttendance(c, {{QStringLiteral("R0001"), 6}, {QStringLiteral("R0002"), 10}});
    });
    w.page(3);
    typeWork(w);
    // Two rows because the sheet lists two workers. Other personnel must not appear, and the
    // assertion stops the test before missing rows are ticked.
    ASSERT_EQ(w.personnel()->candidateQuery()->rowCount(), 2);
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("160"));
    w.tickCandidates({QStringLiteral("R0001"), QStringLiteral("R0002")});
    // The hours come from the sheet: 6 + 10 = 16. 160 / 16 = 10 per hour gives 60 and 100.
    EXPECT_EQ(w.numberText(QStringLiteral("SEdit2")), QStringLiteral("16"));
    ASSERT_TRUE(w.generate());
    EXPECT_EQ(w.shares(w.lastBatch()), (QList<QStringList>{{"R0001", "60"}, {"R0002", "100"}}));
}

TEST_F(Generation, Page4NonNumberStandardHoursIsReportedAndNothingIsWritten)
{
    ModuleWindow w(clerkName(),
                   [](hostdb::Connection *c) { setPageItems(c, 3, QStringLiteral("数量,")); });
    w.page(3);
    typeWork(w);
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("100"));
    // R0001 gets real attendance, so the total is not zero and the unreadable standard hours
    // remain the one thing to object to.
    ModuleWindow::cell(w.personnel()->candidateGrid(), QStringLiteral("R0001"),
                       QStringLiteral("出勤"), QStringLiteral("6"));
    w.tickCandidates({QStringLiteral("R0001")});
    // The text starts with a digit on purpose: it must be refused as a whole and not read as 8.
    w.pages()->numberField(QStringLiteral("SEdit1"))->setText(QStringLiteral("8小时"));
    w.messages->clear();
    w.generate();
    EXPECT_TRUE(w.messages->contains(QStringLiteral("只能填写数字")));
    EXPECT_FALSE(w.confirmationAsked());
    EXPECT_EQ(w.batchCount(), 0);
}

TEST_F(Generation, Page5EmptyAttendanceInTheSelectedListCountsZero)
{
    ModuleWindow w(clerkName(), [](hostdb::Connection *c) {
        coefficients(c);
        setPageItems(c, 4, QStringLiteral("数量,"));
    });
    w.page(4);
    // Copied out of number order, with R0002 last. The shares are compared in number order, so the
    // order of copying must not reach the result.
    w.copyToSelected({QStringLiteral("R0001"), QStringLiteral("R0003"), QStringLiteral("R0002")});
    w.personnelTab(1);
    // R0002's attendance is deliberately not set. Page 4 would fill such a gap with the standard
    // hours; page 5 has to count it as 0.
    ModuleWindow::cell(w.personnel()->selectedGrid(), QStringLiteral("R0001"), QStringLiteral("出勤"),
                       QStringLiteral("8"));
    ModuleWindow::cell(w.personnel()->selectedGrid(), QStringLiteral("R0003"), QStringLiteral("出勤"),
                       QStringLiteral("4"));
    typeWork(w);
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("160"));
    // One unit of weight is worth 160 / 16 = 10, so 1 x 8 and 2 x 4 both give 80. R0002 still gets
    // a record, with 0, and is not skipped.
    ASSERT_TRUE(w.generate());
    // Divisor 1*8 + 2*4 = 16; R0002 without attendance gets 0.
    EXPECT_EQ(w.shares(w.lastBatch()),
              (QList<QStringList>{{"R0001", "80"}, {"R0002", "0"}, {"R0003", "80"}}));
    EXPECT_EQ(rows(w.conn(), QStringLiteral("select distinct jj_type from f_jijm where GP_ID=?"),
                   {w.lastBatch()}),
              (QList<QStringList>{{QStringLiteral("  ⑤系数+出勤时间  ")}}));
}

TEST_F(Generation, Page6SharesByAttendanceAndOvertime)
{
    ModuleWindow w(clerkName(),
                   [](hostdb::Connection *c) { setPageItems(c, 5, QStringLiteral("数量,金额,")); });
    w.page(5);
    typeWork(w);
    // Two items are shared in one batch, quantity and money. Both use the same weights, each with
    // its own total.
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("190"));
    w.item(QStringLiteral("jjje"), QStringLiteral("19"));
    tessik::Grid *grid = w.personnel()->candidateGrid();
    ModuleWindow::cell(grid, QStringLiteral("R0001"), QStringLiteral("出勤"), QStringLiteral("8"));
    ModuleWindow::cell(grid, QStringLiteral("R0001"), QStringLiteral("加班"), QStringLiteral("2"));
    ModuleWindow::cell(grid, QStringLiteral("R0002"), QStringLiteral("出勤"), QStringLiteral("8"));
    w.tickCandidates({QStringLiteral("R0001"), QStringLiteral("R0002")});
    // Overtime hours count one and a half times: 8 + 2 x 1.5 = 11 for R0001 and 8 for R0002,
    // together 19. The quantity gives 10 per unit, so 110 and 80; the money gives 1 per unit, so
    // 11 and 8.
    EXPECT_EQ(w.numberText(QStringLiteral("CJLEdit1")), QStringLiteral("19"));
    ASSERT_TRUE(w.generate());
    EXPECT_EQ(rows(w.conn(), QStringLiteral("select ry_no,ip_uuld,jjje from f_jijm where GP_ID=? "
                                            "order by ry_no"), {w.lastBatch()}),
              (QList<QStringList>{{"R0001", "110", "11"}, {"R0002", "80", "8"}}));
}

TEST_F(Generation, SelectedListConfirmationCountsEveryRow)
{
    ModuleWindow w;
    w.page(0);
    w.copyToSelected({QStringLiteral("R0001"), QStringLiteral("R0002"), QStringLiteral("R0003")});
    w.personnelTab(1);
    // Only one row highlighted: all three are chosen all the same.
    tessik::Grid *selected = w.personnel()->selectedGrid();
    // On the selected list the highlight does not choose the workers, in contrast to the candidate
    // list, where the ticked rows do. One highlighted row out of three makes the difference
    // visible.
    selected->clearSelection();
    selected->setRowSelected(0, true);
    typeWork(w);
    w.input(QStringLiteral("ip_uuld"), QStringLiteral("3"));
    w.messages->clear();
    // The caption carries the number of workers and is read from the tab itself, so the question
    // is checked against what the clerk sees.
    const QString tab = w.personnel()->pageControl()->tabText(1);
    EXPECT_EQ(tab, QStringLiteral("已选择人员3人"));
    ASSERT_TRUE(w.generate());
    EXPECT_TRUE(w.messages->contains(QStringLiteral("确定以下信息为依据,以 \"") + tab
                                     + QStringLiteral("\" 的人员连续新增这3条记录吗?")))
        << w.messages->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w.shares(w.lastBatch()).size(), 3);
}

TEST_F(Generation, AFailedRecordIsReportedAndTheOthersAreWritten)
{
    ModuleWindow w;
    // The second worker's record is refused by the database.
    exec(w.conn(), QStringLiteral("create unique index ux_test on f_jijm (ry_no, jj_memo)"));
    // This row belongs to no batch and occupies the pair R0002 and dup in the unique index. R0001
    // and R0003 do not collide with it, so exactly one of the three inserts fails.
    exec(w.conn(), QStringLiteral("insert into f_jijm (ry_no,jj_memo) values ('R0002','dup')"));
    w.page(0);
    w.input(QStringLiteral("riqi"), today());
    w.input(QStringLiteral("jj_memo"), QStringLiteral("dup"));
    w.tickCandidates({QStringLiteral("R0001"), QStringLiteral("R0002"), QStringLiteral("R0003")});
    // A failed record does not end the pass, and the result stays true. The failure shows in the
    // messages and in the missing record.
    ASSERT_TRUE(w.generate());
    bool reported = false;
    // Searched as a part of the text, because the database's own error, which differs between
    // databases, stands in front of it.
    for (const QString &t : w.messages->texts())
        reported = reported || t.contains(QStringLiteral("保存异常，有以下可能：\r\r1、存在重复记录！"));
    EXPECT_TRUE(reported) << w.messages->texts().join(QLatin1Char('|')).toStdString();
    // R0002 sits in the middle, so the presence of R0003 shows that the pass went on after the
    // failure. The row inserted beforehand has no batch number and is not counted.
    EXPECT_EQ(w.shares(w.lastBatch(), QStringLiteral("jj_memo")),
              (QList<QStringList>{{"R0001", "dup"}, {"R0003", "dup"}}));
}

// The limit allows 0 to 50 and the quantity is 60. With the option set, the first breach ends the
// pass, in contrast to a failed insert, which is reported and passed over.
TEST_F(Generation, LimitBreachWithCheckvaluesStopsThePass)
{
    ModuleWindow w;
    exec(w.conn(),
         QStringLiteral("insert into f_datalimit (table_name,field_name,min_value,max_value) "
                        "values ('f_jijm','ip_uuld',0,50)"));
    exec(w.conn(),
         QStringLiteral("insert into tempconfig (key_name,key_index) values ('checkvalues',1)"));
    w.page(0);
    typeWork(w);
    w.input(QStringLiteral("ip_uuld"), QStringLiteral("60"));
    w.tickCandidates({QStringLiteral("R0001"), QStringLiteral("R0002")});
    w.generate();
    // The header was written before the first record was checked, and it stays. The batch count is
    // therefore 1 although no worker has a record.
    EXPECT_EQ(w.batchCount(), 1);
    EXPECT_EQ(w.shares(w.lastBatch()).size(), 0);
}

} // namespace

// Pictures of pages 3 and 6 with chosen workers and their totals, after generation, as a
// clerk sees the window. KORVEX_SHOTS_DIR keeps them; otherwise a temporary folder is used.
TEST_F(Generation, PicturesOfPages3And6)
{
    // The temporary folder is deleted when this object goes out of scope, so it must outlive the
    // pictures, which are read back at the end.
    QTemporaryDir temp;
    const QString folder = qEnvironmentVariableIsSet("KORVEX_SHOTS_DIR")
                               ? qEnvironmentVariable("KORVEX_SHOTS_DIR")
                               : temp.path();
    QDir().mkpath(folder);
    ModuleWindow w(clerkName(), [](hostdb::Connection *c) {
        coefficients(c);
        setPageItems(c, 2, QStringLiteral("数量,"));
        setPageItems(c, 5, QStringLiteral("数量,金额,"));
    });
    w.form->resize(1400, 900);
    w.form->show();
    w.personnel()->clearListOption()->setChecked(false);
    w.personnel()->clearTempOption()->setChecked(false);

    w.page(2);
    typeWork(w);
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("100"));
    w.tickCandidates({QStringLiteral("R0001"), QStringLiteral("R0002"), QStringLiteral("R0003")});
    // Lets pending layout and paint events run first; otherwise the picture could show the window
    // before the ticks and totals appear.
    QApplication::processEvents();
    const QString page3 = folder + QStringLiteral("/page3.png");
    ASSERT_TRUE(w.form->grab().save(page3));
    ASSERT_TRUE(w.generate());
    // The clerk scrolls the detail to the quantity column.
    tessik::Grid *detail = w.batches()->detailGrid();
    // The quantity column may lie outside the visible part of the detail. Its position is looked
    // up by field name, so a changed column order does no harm.
    detail->view()->scrollTo(
        detail->view()->model()->index(0, detail->columnOfField(QStringLiteral("ip_uuld"))));
    QApplication::processEvents();
    ASSERT_TRUE(w.form->grab().save(folder + QStringLiteral("/page3_batch.png")));

    // typeWork is not called again: page 6 generates with the date typed for page 3, so that entry
    // has to survive the first batch.
    w.page(5);
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("190"));
    w.item(QStringLiteral("jjje"), QStringLiteral("19"));
    tessik::Grid *grid = w.personnel()->candidateGrid();
    ModuleWindow::cell(grid, QStringLiteral("R0001"), QStringLiteral("出勤"), QStringLiteral("8"));
    ModuleWindow::cell(grid, QStringLiteral("R0001"), QStringLiteral("加班"), QStringLiteral("2"));
    ModuleWindow::cell(grid, QStringLiteral("R0002"), QStringLiteral("出勤"), QStringLiteral("8"));
    w.tickCandidates({QStringLiteral("R0001"), QStringLiteral("R0002")});
    QApplication::processEvents();
    const QString page6 = folder + QStringLiteral("/page6.png");
    ASSERT_TRUE(w.form->grab().save(page6));
    EXPECT_EQ(w.numberText(QStringLiteral("CJLEdit1")), QStringLiteral("19"));
    ASSERT_TRUE(w.generate());
    detail->view()->scrollTo(
        detail->view()->model()->index(0, detail->columnOfField(QStringLiteral("jjje"))));
    QApplication::processEvents();
    ASSERT_TRUE(w.form->grab().save(folder + QStringLiteral("/page6_batch.png")));
    // An image that cannot be loaded has width 0, so this also proves that the file is a readable
    // picture. The window was set 1400 wide, which leaves room above 1000.
    EXPECT_GT(QImage(page3).width(), 1000);
    EXPECT_GT(QImage(page6).width(), 1000);
}

namespace {

// An empty attendance found during the pass stops it there, without undoing what is already
// written. R0001 comes first and keeps its record; the header stays as well.
TEST(GenerationStops, EmptyAttendanceWithAttendanceSourceKeepsHeaderAndEarlierRecords)
{
    ModuleWindow w(clerkName(), [](hostdb::Connection *c) {
        setPageItems(c, 3, QStringLiteral("数量,"));
        setPersonSource(c, 3, 1);
        makeAttendance(c, {{QStringLiteral("R0001"), 6}, {QStringLiteral("R0002"), 10}});
    });
    w.page(3);
    w.copyToSelected({QStringLiteral("R0001"), QStringLiteral("R0002")});
    w.personnelTab(1);
    // Clears the 10 hours that came along with the copy from the attendance sheet.
    ModuleWindow::cell(w.personnel()->selectedGrid(), QStringLiteral("R0002"),
                       QStringLiteral("出勤"), {});
    // On the saved-groups tab the selected list is used and nothing is filled.
    w.personnelTab(3);
    w.personnel()->selectedGrid()->selectAll();
    w.input(QStringLiteral("riqi"), today());
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("140"));
    w.number(QStringLiteral("SEdit1"), QStringLiteral("8"));
    // The total counts the empty worker with the standard hours, 6 + 8 = 14, although the cell
    // itself stays empty on this tab. That is why the total check lets the batch through and the
    // gap is met later, at the record.
    ASSERT_EQ(w.numberText(QStringLiteral("SEdit2")), QStringLiteral("14"));
    w.messages->clear();
    w.generate();
    // The message uses the worker's name and not the number, so the name is fetched from the
    // personnel table.
    const QString name =
        rows(w.conn(), QStringLiteral("select ry_name from f_rfyr where ry_no='R0002'"))[0][0];
    EXPECT_TRUE(w.messages->contains(name + QStringLiteral(" 此人出勤为空，不能完成计算！")))
        << w.messages->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w.batchCount(), 1);
    // 140 / 14 x 6 = 60. The share was computed with the divisor of both workers and is not
    // corrected after the stop.
    EXPECT_EQ(w.shares(w.lastBatch()), (QList<QStringList>{{"R0001", "60"}}));
    // The list's display is switched off during the pass. It must come back on this early exit
    // too, or the list would stay frozen.
    EXPECT_FALSE(w.personnel()->selectedQuery()->controlsDisabled());
    EXPECT_FALSE(w.form->statusText(2).startsWith(QStringLiteral("此次操作耗时：")));
}

TEST(GenerationOptions, DataCheckOffSavesTheHeaderThroughThePackageAndJumpsToGroups)
{
    ModuleWindow w(clerkName(), [](hostdb::Connection *c) {
        exec(c, QStringLiteral("insert into tempconfig (key_name,key_index,gridwidth) values "
                               "('jj_checkvalue',1,'1')"));
    });
    // With this option on, a finished batch moves the clerk to the tab with index 3, which is
    // checked after each batch.
    w.personnel()->jumpGroupsOption()->setChecked(true);
    w.page(0);
    // Two batches are needed, since a single one could not show that the automatic numbers differ.
    for (int batch = 0; batch < 2; ++batch) {
        typeWork(w);
        // The batch before has jumped to the saved groups, so the second round must return to the
        // candidate list before ticking. The work is typed again for each round as well.
        w.personnelTab(0);
        w.tickCandidates({QStringLiteral("R0001")});
        ASSERT_TRUE(w.generate());
        EXPECT_EQ(w.personnel()->pageControl()->currentIndex(), 3);
    }
    // Both headers carry an automatic number of today, and they differ.
    const QList<QStringList> numbers =
        rows(w.conn(), QStringLiteral("select GP_NO from F_GroupPW order by GP_ID"));
    // The query has no filter, so two rows also mean that the database started without batches.
    // The assertion protects the indexing below.
    ASSERT_EQ(numbers.size(), 2);
    const QString prefix = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    EXPECT_TRUE(numbers[0][0].startsWith(prefix));
    EXPECT_TRUE(numbers[1][0].startsWith(prefix));
    EXPECT_NE(numbers[0][0], numbers[1][0]);
}

} // namespace

namespace {

// The header is saved through the package's checked save when "关闭数据检测" is ticked
// (jj_checkvalue 1) and posted directly otherwise: only the first sees the header's limits.
TEST(GenerationOptions, HeaderSaveFollowsTheDataCheckOption)
{
    // A quantity of 12 meets a header limit of 0 to 5. With value 1 the checked save refuses the
    // header, and without a header no record may follow. With value 0 the limit is not consulted,
    // and one header and one record are written.
    const struct {
        const char *value;
        int batches;
        int records;
    } cases[] = {{"1", 0, 0}, {"0", 1, 1}};
    for (const auto &c : cases) {
        ModuleWindow w(clerkName(), [&](hostdb::Connection *conn) {
            exec(conn,
                 QStringLiteral("insert into tempconfig (key_name,key_index,gridwidth) values "
                                "('jj_checkvalue',?,?)"),
                 {QString::fromLatin1(c.value).toInt(), QString::fromLatin1(c.value)});
            // The limit is set on the header's table F_GroupPW and not on f_jijm, so the records
            // themselves could not be refused by it.
            exec(conn,
                 QStringLiteral(
                     "insert into f_datalimit (table_name,field_name,min_value,max_value) "
                     "values ('F_GroupPW','GP_Quantity',0,5)"));
        });
        w.page(0);
        typeWork(w);
        w.input(QStringLiteral("ip_uuld"), QStringLiteral("12"));
        w.tickCandidates({QStringLiteral("R0001")});
        w.generate();
        EXPECT_EQ(w.batchCount(), c.batches) << c.value;
        EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from f_jijm"), w.conn()),
                  c.records)
            << c.value;
        // Holds for both cases: a refused header must not stay behind as an open edit in the batch
        // list, where a later save could still post it.
        EXPECT_FALSE(w.batches()->groupQuery()->isEditing());
    }
}

} // namespace

namespace {

// The same numbers as the page 3 test above, 100 / 4 = 25 per unit, run with the other SQL
// dialect. Deletion is included because it uses statements of its own.
TEST(GenerationDesktop, Page3OnTheDesktopDatabase)
{
    ModuleWindow w(clerkName(), [](hostdb::Connection *c) {
        coefficients(c);
        setPageItems(c, 2, QStringLiteral("数量,"));
    }, hostdb::Dialect::Desktop);
    w.page(2);
    typeWork(w);
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("100"));
    w.tickCandidates({QStringLiteral("R0001"), QStringLiteral("R0002"), QStringLiteral("R0003")});
    ASSERT_TRUE(w.generate());
    EXPECT_EQ(w.shares(w.lastBatch()),
              (QList<QStringList> {{"R0001", "25"}, {"R0002", "25"}, {"R0003", "50"}}))
        << w.messages->texts().join(QLatin1Char('|')).toStdString();
    // The batch goes again on this database too.
    w.messages->queueAnswer(tessik::Yes);
    // The answer has to be queued before the press, because the question is asked while the button
    // is being handled.
    w.press(QStringLiteral("删除"));
    EXPECT_EQ(w.batchCount(), 0);
    // Counts the whole table: deleting the header must take its three records along and leave none
    // without a batch.
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from f_jijm"), w.conn()), 0);
}

} // namespace

namespace {

// With the attendance sheet as the source, the selected list's empty attendance still gets
// the standard hours.
TEST(GenerationDefaults, Page4AttendanceSourceFillsTheSelectedList)
{
    // Same data as in the stop test above, but generation starts from the selected tab itself.
    // There the gap is filled before the pass, so both workers get a record.
    ModuleWindow w(clerkName(), [](hostdb::Connection *c) {
        setPageItems(c, 3, QStringLiteral("数量,"));
        setPersonSource(c, 3, 1);
        makeAttendance(c, {{QStringLiteral("R0001"), 6}, {QStringLiteral("R0002"), 10}});
    });
    w.page(3);
    w.copyToSelected({QStringLiteral("R0001"), QStringLiteral("R0002")});
    w.personnelTab(1);
    tessik::Grid *selected = w.personnel()->selectedGrid();
    // Empties the 10 hours copied from the sheet. R0002 must then be shared by the standard 8 and
    // not by the sheet's value.
    ModuleWindow::cell(selected, QStringLiteral("R0002"), QStringLiteral("出勤"), {});
    selected->selectAll();
    emit selected->mouseUp();
    w.input(QStringLiteral("riqi"), today());
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("140"));
    w.number(QStringLiteral("SEdit1"), QStringLiteral("8"));
    // 6 + 8 = 14, so an hour is worth 140 / 14 = 10, giving 60 and 80. Had the sheet's 10 hours
    // come back, the total would read 16.
    ASSERT_EQ(w.numberText(QStringLiteral("SEdit2")), QStringLiteral("14"));
    ASSERT_TRUE(w.generate());
    EXPECT_EQ(w.shares(w.lastBatch()), (QList<QStringList>{{"R0001", "60"}, {"R0002", "80"}}))
        << w.messages->texts().join(QLatin1Char('|')).toStdString();
}

} // namespace
