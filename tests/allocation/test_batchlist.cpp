// The batch list: its queries, colours, sorting and the deletion of a batch.
#include "test_generation_window.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QTableView>

using namespace allocationtest;

namespace {

// A header row with `records` f_jijm rows; returns its GP_ID.
qint64 addBatch(hostdb::Connection *conn, const QString &no, const QDate &day, const QString &maker,
                int records = 0, const QVariant &state = {})
{
    // A state left out goes in as an empty value, which the colour test relies on for its rows
    // without a state. Persons gets the same number as the loop below writes records.
    exec(conn,
         QStringLiteral("insert into F_GroupPW (GP_NO,riqi,GP_type,GP_Quantity,zhidan,Persons,"
                        "state_id) values (?,?,0,1,?,?,?)"),
         {no, day, maker, records, state});
    // Read before the records go in, because their inserts would replace the connection's last id.
    const qint64 id = conn->lastInsertId();
    // The worker code is the counter padded to four digits, so i = 0 gives R0001 and i = 1 gives
    // R0002. The tests pick single records of a batch by these codes. With records = 0 the batch
    // is a bare header.
    for (int i = 0; i < records; ++i)
        exec(conn, QStringLiteral("insert into f_jijm (ry_no,riqi,GP_ID,State_id,ip_uuld) "
                                  "values (?,?,?,3,1)"),
             {QStringLiteral("R%1").arg(i + 1, 4, 10, QLatin1Char('0')), day, id});
    return id;
}

// The GP_NO values in the order the dataset shows its rows, so a comparison checks the filter and
// the sorting together.
QStringList numbers(hostdb::Dataset *ds)
{
    QStringList out;
    const int col = ds->fieldIndex(QStringLiteral("GP_NO"));
    for (int r = 0; r < ds->rowCount(); ++r)
        out << ds->value(r, col).toString();
    return out;
}

// Taken once, so that the dates written to the rows and the dates expected from the lists are the
// same value.
const QDate kToday = QDate::currentDate();

// Batches of today and of five days ago, by the clerk and by someone else.
void someBatches(hostdb::Connection *conn)
{
    // B3 is written before B1, so a list that merely kept the order of writing would not pass for
    // one sorted by GP_NO.
    addBatch(conn, QStringLiteral("B3"), kToday, clerkName());
    addBatch(conn, QStringLiteral("B1"), kToday.addDays(-5), clerkName());
    // Same day as B3 but another maker: this row shows up as soon as a list is not limited to the
    // user's own batches.
    addBatch(conn, QStringLiteral("B2"), kToday, QStringLiteral("王会计"));
    // 40 days back lies outside the default range of 30 days, so B0 is missing from the refreshed
    // list even for the administrator.
    addBatch(conn, QStringLiteral("B0"), kToday.addDays(-40), clerkName());
}

TEST(BatchList, TodaysListThenTheRefreshedRangeOnlyTheUsersOwn)
{
    // The open path refreshes; the first list of the context is today's.
    ModuleWindow w(clerkName(), someBatches);
    // The same dataset serves today's list and the refreshed range, so the pointer is taken once
    // and read after each call.
    hostdb::Dataset *group = w.batches()->groupQuery();
    w.batches()->openToday();
    EXPECT_EQ(numbers(group), QStringList{QStringLiteral("B3")});
    // Refresh with the default range (30 days): ordered by GP_NO, the clerk's own only.
    w.batches()->BitBtn1Click();
    // B1 is 5 days old and inside the range, B0 at 40 days is outside, and B2 belongs to another
    // maker.
    EXPECT_EQ(numbers(group), (QStringList{QStringLiteral("B1"), QStringLiteral("B3")}));
    EXPECT_EQ(w.form->dateFrom()->date(), kToday.addDays(-30));
    EXPECT_EQ(w.form->dateTo()->date(), kToday);
}

TEST(BatchList, AdministratorSeesEveryUsersBatches)
{
    ModuleWindow w(adminName(), someBatches);
    hostdb::Dataset *group = w.batches()->groupQuery();
    w.batches()->BitBtn1Click();
    // B2 joins the list because the maker no longer counts, but B0 stays out: the administrator is
    // still bound by the date range.
    EXPECT_EQ(numbers(group), (QStringList{QStringLiteral("B1"), QStringLiteral("B2"),
                                           QStringLiteral("B3")}));
    w.batches()->openToday();
    QStringList todays = numbers(group);
    // Sorted here because the order of today's list is not what this test checks.
    todays.sort();
    EXPECT_EQ(todays, (QStringList{QStringLiteral("B2"), QStringLiteral("B3")}));
}

TEST(BatchList, MakersNameIsAValueNotStatementText)
{
    // The name holds a single quote, a double quote and a condition that is true for every row.
    // Pasted into the statement it would either break the syntax or change the filter; as a bound
    // value it simply matches no maker.
    const QString odd = QStringLiteral("O'Brien\" or 1=1 --");
    ModuleWindow w(odd, someBatches);
    w.batches()->openToday();
    EXPECT_EQ(w.batches()->groupQuery()->rowCount(), 0);
    // An empty result would also fit a query that failed to run; the open dataset shows that it
    // ran and found nothing.
    EXPECT_TRUE(w.batches()->groupQuery()->isOpen());
}

// The colour inside the cell of `row` in the grid's first column past the frozen ones, read
// from a picture of the whole grid.
QColor cellColour(tessik::Grid *grid, int row)
{
    QTableView *view = grid->view();
    // Column indexes start at 0, so the number of frozen columns is also the index of the first
    // column after them.
    const QRect rect = view->visualRect(view->model()->index(row, grid->frozenColumns()));
    // visualRect answers in the coordinates of the view's viewport, while the picture is taken of
    // the whole grid with its headers, so the point has to be moved over before the pixel is read.
    const QPoint inside = view->viewport()->mapTo(grid, rect.center());
    const QImage image = grid->grab().toImage();
    // With this variable set the picture is also kept for inspection. The file is named after the
    // grid, so each further call for the same grid overwrites it.
    if (qEnvironmentVariableIsSet("KORVEX_SHOTS_DIR"))
        image.save(qEnvironmentVariable("KORVEX_SHOTS_DIR") + QStringLiteral("/")
                   + grid->objectName() + QStringLiteral(".png"));
    return image.pixelColor(inside);
}

TEST(BatchList, HeaderRowsArePaintedByState)
{
    ModuleWindow w(adminName(), [](hostdb::Connection *c) {
        // The batches are numbered S0 to S7 and listed by GP_NO, so a state's place in this array
        // is its row in the grid. The last one exists just to carry the current-row highlight.
        const QVariant states[] = {QVariant(), 1, 2, 3, 4, 5, 7, QVariant()};
        int n = 0;
        for (const QVariant &s : states)
            addBatch(c, QStringLiteral("S%1").arg(n++), kToday, adminName(), 0, s);
    });
    w.form->show();
    w.batches()->BitBtn1Click();
    tessik::Grid *grid = w.batches()->batchGrid();
    // Alternating backgrounds would give neighbouring rows different colours by themselves and
    // spoil the comparison of rows without a state colour.
    grid->setAlternateRowColors(false);
    // Makes room for all the rows: a row scrolled out of the viewport has no pixel in the picture
    // to read.
    grid->setMinimumHeight(320);
    w.batches()->groupQuery()->setCurrentRow(7);   // the highlighted row is out of the way
    // Lets the pending layout and paint events run, so the cell positions and colours are the
    // final ones when the picture is taken.
    QApplication::processEvents();
    // Row and state agree here: row 1 holds state 1, up to row 5 with state 5.
    const struct { int row; QColor colour; } expected[] = {
        {1, QColor(0xC0, 0xDC, 0xC0)}, {2, QColor(0x80, 0x80, 0x00)}, {3, QColor(0x00, 0xFF, 0xFF)},
        {4, QColor(0x00, 0x66, 0xCC)}, {5, QColor(0xA6, 0xCA, 0xF0)}};
    for (const auto &e : expected)
        EXPECT_EQ(cellColour(grid, e.row).name().toStdString(), e.colour.name().toStdString())
            << "row " << e.row;
    // State empty and 7: the default colour, the same as each other.
    EXPECT_EQ(cellColour(grid, 0).name(), cellColour(grid, 6).name());
    // State 7 must not take the colour of state 5, which a rule written as "5 and above" would
    // give it.
    EXPECT_NE(cellColour(grid, 6).name(), QColor(0xA6, 0xCA, 0xF0).name());
}

TEST(BatchList, CategoryShowsThePageCaptionInFull)
{
    ModuleWindow w(adminName(), [](hostdb::Connection *c) {
        // GP_type counts pages from 0 while the captions count from 1: 0 shows ①, 2 shows ③ and 5
        // shows ⑥. The numbers C0, C2 and C5 keep the rows in the order of the captions array.
        for (int page : {0, 2, 5})
            exec(c, QStringLiteral("insert into F_GroupPW (GP_NO,riqi,GP_type,zhidan) "
                                   "values (?,?,?,?)"),
                 {QStringLiteral("C%1").arg(page), kToday, page, adminName()});
    });
    w.batches()->BitBtn1Click();
    tessik::Grid *grid = w.batches()->batchGrid();
    const int column = grid->columnOfField(QStringLiteral("GP_type"));
    ASSERT_GE(column, 0);
    EXPECT_EQ(grid->column(column).title, QStringLiteral("类别"));
    const QFontMetrics metrics(grid->fontMetrics());
    const char *const captions[] = {"①批量新增", "③按系数", "⑥出勤+加班"};
    for (int row = 0; row < 3; ++row) {
        // The display role gives the text the user sees, not the page number stored in the field.
        const QString shown
            = grid->view()->model()->index(row, column).data(Qt::DisplayRole).toString();
        EXPECT_EQ(shown, QString::fromUtf8(captions[row])) << row;
        // The column must hold the whole caption plus 8 pixels of margin, otherwise the view would
        // cut the text short.
        EXPECT_GE(grid->view()->columnWidth(column), metrics.horizontalAdvance(shown) + 8);
    }
}

TEST(BatchList, DetailRecordsAuditedSkyBlueNotMadeByABatchRed)
{
    ModuleWindow w(adminName(), [](hostdb::Connection *c) {
        // Three records: R0001 is made audited below, R0002 loses its State_id, and R0003 stays as
        // written for comparison.
        const qint64 id = addBatch(c, QStringLiteral("D1"), kToday, adminName(), 3);
        exec(c, QStringLiteral("update f_jijm set locked='审核员' where ry_no='R0001' and GP_ID=?"),
             {id});
        exec(c, QStringLiteral("update f_jijm set State_id=null where ry_no='R0002' and GP_ID=?"),
             {id});
    });
    w.form->show();
    w.batches()->BitBtn1Click();
    hostdb::Dataset *detail = w.batches()->detailQuery();
    ASSERT_EQ(detail->rowCount(), 3);
    // Sorting by worker code ties the rows to the records: row 0 is R0001 and row 2 is R0003.
    detail->setSort(QStringLiteral("ry_no"));
    tessik::Grid *grid = w.batches()->detailGrid();
    grid->setAlternateRowColors(false);
    grid->setMinimumHeight(320);
    QApplication::processEvents();
    EXPECT_EQ(cellColour(grid, 0).name(), QColor(0xA6, 0xCA, 0xF0).name());
    EXPECT_NE(cellColour(grid, 2).name(), QColor(0xA6, 0xCA, 0xF0).name());
}

TEST(BatchList, TitleClicksAlternateTheOrder)
{
    ModuleWindow w(adminName(), [](hostdb::Connection *c) {
        // Written as T2, T1, T3, which is neither the ascending nor the descending order, so the
        // result cannot come from the order of writing.
        addBatch(c, QStringLiteral("T2"), kToday, adminName());
        addBatch(c, QStringLiteral("T1"), kToday, adminName());
        addBatch(c, QStringLiteral("T3"), kToday, adminName());
    });
    w.batches()->BitBtn1Click();
    tessik::Grid *grid = w.batches()->batchGrid();
    hostdb::Dataset *group = w.batches()->groupQuery();
    const int col = grid->columnOfField(QStringLiteral("GP_NO"));
    ASSERT_GE(col, 0);
    const QStringList up{QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T3")};
    const QStringList down{QStringLiteral("T3"), QStringLiteral("T2"), QStringLiteral("T1")};
    // A click on the title: the grid marks it (None -> Down -> Up -> Down) and the window's
    // handler sorts by the marker, so the order alternates.
    QHeaderView *header = grid->view()->horizontalHeader();
    // The first mark, Down, goes with ascending order. The refreshed list is ascending already, so
    // it is the second and third clicks that prove the order really changes.
    const QList<QStringList> expected{up, down, up};
    for (const QStringList &order : expected) {
        // The middle of the title is clicked because a press near its edge would start a column
        // resize instead. The position is worked out anew for each click.
        const int x = header->sectionViewportPosition(col) + header->sectionSize(col) / 2;
        // A header view receives its mouse events on its viewport, so the click is sent there and
        // not to the header itself.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        EXPECT_EQ(numbers(group), order);
    }
}

TEST(BatchList, NavigatorButtonsFollowThePage)
{
    ModuleWindow w;
    using tessik::NavButton;
    tessik::Navigator *nav = w.form->navigator();
    w.batches()->setNavigatorFor(2, true);
    EXPECT_TRUE(nav->isButtonVisible(NavButton::Insert));
    EXPECT_TRUE(nav->isButtonVisible(NavButton::Delete));
    EXPECT_FALSE(nav->isButtonVisible(NavButton::Edit));
    EXPECT_FALSE(nav->isButtonVisible(NavButton::Post));
    // With 6 there is no Insert, but the batch can still be deleted as long as the second argument
    // is true.
    w.batches()->setNavigatorFor(6, true);
    EXPECT_FALSE(nav->isButtonVisible(NavButton::Insert));
    EXPECT_TRUE(nav->isButtonVisible(NavButton::Delete));
    // The second argument alone takes Delete away for the same page; Help does not depend on it.
    w.batches()->setNavigatorFor(6, false);
    EXPECT_FALSE(nav->isButtonVisible(NavButton::Delete));
    EXPECT_TRUE(nav->isButtonVisible(NavButton::Help));
}

// --- deletion -------------------------------------------------------------------------------

// Page 7 tables with rows of batch `id` and of another batch `other`.
void page7Rows(hostdb::Connection *c, qint64 id, qint64 other)
{
    exec(c,
         QStringLiteral(
             "create table F_UFRKDJ (DJP_ID int IDENTITY(1,1), GP_ID int, gsxu_no varchar(20))"));
    // These rows carry no GP_ID. They belong to a batch only through the DJP_ID of F_UFRKDJ, so a
    // deletion has to find them by way of that table.
    exec(c,
         QStringLiteral("create table F_UFRKDJ_P (DJP_ID int, ry_no nvarchar(20), chuqin money)"));
    exec(c, QStringLiteral("create table f_UFRK_HZB (RKHZ_ID int, GP_ID int, state_id int)"));
    for (qint64 gp : {id, other}) {
        exec(c, QStringLiteral("insert into F_UFRKDJ (GP_ID,gsxu_no) values (?,'001')"), {gp});
        // The identity value of the row just written, needed as the link for its F_UFRKDJ_P row.
        const qint64 djp = c->lastInsertId();
        exec(c, QStringLiteral("insert into F_UFRKDJ_P (DJP_ID,ry_no,chuqin) values (?,'R0001',8)"),
             {djp});
    }
    exec(c, QStringLiteral("insert into f_UFRK_HZB (RKHZ_ID,GP_ID,state_id) values (1,?,3)"), {id});
    exec(c, QStringLiteral("insert into f_UFRK_HZB (RKHZ_ID,GP_ID,state_id) values (2,?,2)"), {id});
    exec(c, QStringLiteral("insert into f_UFRK_HZB (RKHZ_ID,GP_ID,state_id) values (3,?,3)"),
         {other});
}

TEST(BatchDeletion, AuditedRecordRefusesThenTheBatchGoesWithItsPage7Rows)
{
    // Declared before the window because its constructor runs the lambda, which fills both by
    // reference; the test uses them afterwards.
    qint64 id = 0, other = 0;
    ModuleWindow w(clerkName(), [&](hostdb::Connection *c) {
        id = addBatch(c, QStringLiteral("X1"), kToday, clerkName(), 2);
        other = addBatch(c, QStringLiteral("X2"), kToday, clerkName(), 1);
        // One audited record out of two is enough to refuse the deletion of the whole batch.
        exec(c, QStringLiteral("update f_jijm set locked='审核员' where GP_ID=? and ry_no='R0002'"),
             {id});
        page7Rows(c, id, other);
    });
    w.batches()->BitBtn1Click();
    hostdb::Dataset *group = w.batches()->groupQuery();
    // The delete button acts on the current row of the list, so the batch has to be located first.
    ASSERT_TRUE(group->locate(QStringLiteral("GP_ID"), id));

    // Queued before the press, since the question is asked and answered while the press is being
    // handled.
    w.messages->queueAnswer(tessik::Yes);
    w.press(QStringLiteral("删除"));
    EXPECT_TRUE(w.messages->contains(QStringLiteral("集体计件明细存在审核数据不能删除！\r取消审核后才能删除！")));
    // Both records are still there, the unaudited R0001 too: a refusal removes nothing at all.
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from f_jijm where GP_ID=?"), w.conn(),
                              {id}),
              2);
    EXPECT_EQ(w.batchCount(), 2);

    exec(w.conn(), QStringLiteral("update f_jijm set locked=null where GP_ID=?"), {id});
    // Drops the messages of the refused attempt, so that the first record read below is the
    // question of this one.
    w.messages->clear();
    ASSERT_TRUE(group->locate(QStringLiteral("GP_ID"), id));
    w.messages->queueAnswer(tessik::Yes);
    w.press(QStringLiteral("删除"));
    // The question names the batch: its number, date and how many records go with it.
    ASSERT_FALSE(w.messages->records.isEmpty());
    EXPECT_EQ(w.messages->records.first().text,
        QStringLiteral("确定要删除当前集体计件吗？\r单据编号：X1，日期：%1，计件明细2条\r"
                       "该集体计件明细也将删除。请确认")
            .arg(kToday.toString(QStringLiteral("yyyy-MM-dd"))));
    hostdb::Connection *c = w.conn();
    EXPECT_EQ(rows(c, QStringLiteral("select GP_ID from F_GroupPW")),
              (QList<QStringList> {{QString::number(other)}}));
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from f_jijm where GP_ID=?"), c, {id}),
              0);
    EXPECT_EQ(
        tessik::GetSqli(QStringLiteral("select count(*) from f_jijm where GP_ID=?"), c, {other}),
        1);
    EXPECT_EQ(rows(c, QStringLiteral("select GP_ID from F_UFRKDJ")),
              (QList<QStringList> {{QString::number(other)}}));
    // page7Rows wrote one such row per batch; the one left is the other batch's.
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from F_UFRKDJ_P"), c), 1);
    EXPECT_EQ(
        rows(c, QStringLiteral("select RKHZ_ID,GP_ID,state_id from f_UFRK_HZB order by RKHZ_ID")),
        (QList<QStringList> {{"1", "<null>", "<null>"},
                             {"2", QString::number(id), "2"},
                             {"3", QString::number(other), "3"}}));
    // The list went from two rows to one without another press of refresh, so the deletion updates
    // it itself.
    EXPECT_EQ(group->rowCount(), 1);
}

TEST(BatchDeletion, WithoutPage7TablesTheBatchStillGoes)
{
    qint64 id = 0;
    // page7Rows is not called here, so the deletion has to manage without the tables it would have
    // created.
    ModuleWindow w(clerkName(), [&](hostdb::Connection *c) {
        id = addBatch(c, QStringLiteral("Y1"), kToday, clerkName(), 3);
    });
    w.batches()->BitBtn1Click();
    ASSERT_TRUE(w.batches()->groupQuery()->locate(QStringLiteral("GP_ID"), id));
    w.messages->queueAnswer(tessik::Yes);
    w.press(QStringLiteral("删除"));
    EXPECT_EQ(w.batchCount(), 0);
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from f_jijm"), w.conn()), 0);
}

TEST(BatchDeletion, AnsweredNoOrWithoutTheRightNothingIsDeleted)
{
    qint64 id = 0;
    ModuleWindow w(clerkName(), [&](hostdb::Connection *c) {
        id = addBatch(c, QStringLiteral("Z1"), kToday, clerkName(), 1);
    });
    w.batches()->BitBtn1Click();
    ASSERT_TRUE(w.batches()->groupQuery()->locate(QStringLiteral("GP_ID"), id));
    w.messages->queueAnswer(tessik::No);
    w.press(QStringLiteral("删除"));
    EXPECT_EQ(w.batchCount(), 1);

    // The right is taken away while the window is already open, and the next press must respect
    // that.
    exec(w.conn(), QStringLiteral("delete from usermod where mod_type='操作' and mod_func='删除'"));
    w.messages->clear();
    // Yes is queued on purpose: if the question were asked after all, the answer would not be what
    // saves the batch.
    w.messages->queueAnswer(tessik::Yes);
    w.press(QStringLiteral("删除"));
    EXPECT_TRUE(w.messages->contains(QStringLiteral("您没有删除权限！")));
    EXPECT_EQ(w.batchCount(), 1);
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from f_jijm"), w.conn()), 1);
}

TEST(BatchDeletion, AGeneratedBatchIsDeletedAgain)
{
    ModuleWindow w;
    w.page(0);
    w.input(QStringLiteral("riqi"), today());
    w.tickCandidates({QStringLiteral("R0001"), QStringLiteral("R0002")});
    ASSERT_TRUE(w.generate());
    ASSERT_EQ(w.batchCount(), 1);
    // Neither a refresh nor a locate comes before the press: after generating, the new batch is
    // already the current row of the list.
    w.messages->queueAnswer(tessik::Yes);
    w.press(QStringLiteral("删除"));
    EXPECT_EQ(w.batchCount(), 0);
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from f_jijm"), w.conn()), 0);
    // Every press of the navigator is logged with the module's caption text.
    EXPECT_GE(tessik::GetSqli(QStringLiteral("select count(*) from f_oplog where log_text=?"),
                              w.conn(), {QStringLiteral("删除集体计件,f_jijm")}),
              1);
}

} // namespace

namespace {

TEST(BatchList, HelpOpensTheBatchTopicAndCloseClosesTheWindow)
{
    // The shipped help pages (ctest does not always pass the data folder on).
    if (qgetenv("KORVEX_DATA_DIR").isEmpty())
        qputenv("KORVEX_DATA_DIR", KORVEX_SOURCE_DIR "/data");
    ModuleWindow w;
    QString opened;
    // Stands in for the real help viewer: it records the path and reports success, so nothing is
    // opened on the screen.
    tessik::setHelpOpener([&](const QString &file) {
        opened = file;
        return true;
    });
    w.form->show();
    EXPECT_TRUE(w.press(QStringLiteral("帮助")));
    // The opener holds a reference to the local `opened`, so it is removed before that variable
    // goes out of scope.
    tessik::setHelpOpener({});
    EXPECT_TRUE(opened.endsWith(QStringLiteral("help/计件批量.html")))
        << opened.toStdString() << w.messages->texts().join(QLatin1Char('|')).toStdString();
    // The path has to lead to an existing page, not just end in the right name.
    EXPECT_TRUE(QFileInfo(opened).isFile());
    EXPECT_TRUE(w.form->isVisible());
    EXPECT_TRUE(w.press(QStringLiteral("关闭")));
    EXPECT_FALSE(w.form->isVisible());
}

TEST(BatchList, DisabledRecordIsOliveOverAudited)
{
    ModuleWindow w(adminName(), [](hostdb::Connection *c) {
        // The column is added before the batch is written, since the update below already sets it.
        exec(c, QStringLiteral("alter table f_jijm add UnUsed bit"));
        const qint64 id = addBatch(c, QStringLiteral("U1"), kToday, adminName(), 3);
        // R0001 is both audited and disabled, R0002 is audited only, and R0003 is neither.
        exec(c,
             QStringLiteral(
                 "update f_jijm set locked='审核员',UnUsed=1 where ry_no='R0001' and GP_ID=?"),
             {id});
        exec(c, QStringLiteral("update f_jijm set locked='审核员' where ry_no='R0002' and GP_ID=?"),
             {id});
    });
    w.form->show();
    w.batches()->BitBtn1Click();
    hostdb::Dataset *detail = w.batches()->detailQuery();
    ASSERT_EQ(detail->rowCount(), 3);
    detail->setSort(QStringLiteral("ry_no"));
    // Moves the highlight to the third record, so that it does not cover the two rows whose
    // colours are compared.
    detail->setCurrentRow(2);
    tessik::Grid *grid = w.batches()->detailGrid();
    grid->setAlternateRowColors(false);
    grid->setMinimumHeight(320);
    QApplication::processEvents();
    // Both conditions hold for this row and olive wins; the next row shows that an audited record
    // that is not disabled keeps sky blue.
    EXPECT_EQ(cellColour(grid, 0).name().toStdString(),
              QColor(0x80, 0x80, 0x00).name().toStdString());
    EXPECT_EQ(cellColour(grid, 1).name().toStdString(),
              QColor(0xA6, 0xCA, 0xF0).name().toStdString());
}

} // namespace

namespace {

// A product code typed into a detail record fills the product's name, except on page 7.
TEST(BatchList, DetailRecordChangesFollowTheHostsFieldRules)
{
    ModuleWindow w(clerkName(), [](hostdb::Connection *c) {
        addBatch(c, QStringLiteral("M1"), kToday, clerkName(), 2);
    });
    w.page(0);
    w.batches()->BitBtn1Click();
    hostdb::Dataset *detail = w.batches()->detailQuery();
    ASSERT_EQ(detail->rowCount(), 2);
    // Both cases change the same record in turn. CP002 fills in 女式衬衫; then CP003 is entered with
    // page 7 active and the name must still be the one CP002 left, which shows that nothing was
    // filled in. The order of the cases therefore matters.
    const struct { bool page7; const char *code; const char *name; } cases[] = {
        {false, "CP002", "女式衬衫"}, {true, "CP003", "女式衬衫"}};
    for (const auto &c : cases) {
        w.batches()->setPage7Active(c.page7);
        ASSERT_TRUE(detail->edit());
        detail->setValue(QStringLiteral("ip_no"), QString::fromLatin1(c.code));
        ASSERT_TRUE(detail->post());
        EXPECT_EQ(detail->text(QStringLiteral("ip_name")), QString::fromUtf8(c.name)) << c.code;
    }
    w.batches()->setPage7Active(false);
}

} // namespace

namespace {

// The desktop database speaks the Access forms of the day difference and the date range.
TEST(BatchList, DesktopDatabaseListsTodayAndTheRange)
{
    ModuleWindow w(clerkName(), someBatches, hostdb::Dialect::Desktop);
    // Makes sure that the Access forms are really in use; otherwise this test would just repeat
    // the one on the server's dialect.
    ASSERT_TRUE(w.form->context().isAccess());
    hostdb::Dataset *group = w.batches()->groupQuery();
    w.batches()->openToday();
    EXPECT_EQ(numbers(group), QStringList{QStringLiteral("B3")});
    w.batches()->BitBtn1Click();
    // The same rows as on the server's dialect: B0 is too old and B2 is another maker's.
    EXPECT_EQ(numbers(group), (QStringList{QStringLiteral("B1"), QStringLiteral("B3")}));
}

} // namespace
