// The share options in the module's window, in both dialects: the preview under "明细" of the
// question before a batch is written (what is written is what it showed), exact sums, the
// overtime rules with the holiday calendar, and the minimum wage list after generation.
#include "test_generation_window.h"

#include <allocation/minwage.h>
#include <allocation/overtimerules.h>
#include <allocation/previewtable.h>
#include <allocation/shareoptions.h>
#include <allocation/sharepreview.h>
#include <allocation/wagepreview.h>

#include <host/widgets/desktopservices.h>
#include <host/widgets/detailsbox.h>

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

using namespace allocationtest;

namespace {

// Drives the module's window and dialogs through their own controls, then compares what was shown
// with what reached the tables. Two kinds of modal window appear and each has its own way past:
// the fixture replaces the hook that shows a PreviewDialog and records its rows, while
// answerDetailsBox polls for the question box, reads it and clicks a button. Both must be in place
// before the call that opens the window, because that call returns only once the window is
// answered. Tests that generate fill a page first, press 新增 or call generate(), then read the last
// batch back from f_jijm.
const QString kDay = QStringLiteral("2025-06-09"); // a Monday
// Seven numbers, used as row keys in the candidate grid. The hour arrays in pageSix are indexed by
// position in this list, so they must keep the same length.
const QStringList kWorkers = { QStringLiteral("R0001"), QStringLiteral("R0002"), QStringLiteral("R0003"),
    QStringLiteral("R0004"), QStringLiteral("R0005"), QStringLiteral("R0006"), QStringLiteral("R0007") };

// Runs its tests once per dialect and keeps each PreviewDialog's content instead of showing it.
// GoogleTest builds a new object for each test, so the recorded lists start empty.
class ShareOptionsTest : public ::testing::TestWithParam<hostdb::Dialect> {
protected:
    void SetUp() override
    {
        // The offscreen platform lets windows be created, focused and sent keys on a machine
        // without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The minimum wage list is looked at, not waited for.
        korvex::PreviewDialog::showModal() = [this](korvex::PreviewDialog *dialog) {
            // The text is copied out here, since the dialog belongs to the code that opened it and
            // is not kept after this call.
            QStringList rows;
            const korvex::PreviewModel *model = dialog->panel()->model();
            // Only the body rows are recorded; closing rows such as sums lie after bodyRows() and
            // would upset comparisons by worker.
            for (int r = 0; r < model->bodyRows(); ++r) {
                QStringList cells;
                for (int c = 0; c < model->columnCount(); ++c)
                    cells << model->text(r, c);
                rows << cells.join(QLatin1Char('|'));
            }
            // Rows and heading are appended together, so lists[n] and headings[n] describe the
            // same dialog and lists.size() tells how many were opened.
            lists << rows;
            headings << dialog->panel()->heading();
        };
    }
    // The hook outlives the test, and the lambda set in SetUp holds this fixture's address.
    // Putting the plain exec() back keeps a later dialog from writing into a destroyed fixture.
    void TearDown() override
    {
        korvex::PreviewDialog::showModal() = [](korvex::PreviewDialog *dialog) { dialog->exec(); };
    }
    hostdb::Dialect dialect() const { return GetParam(); }

    // One entry per dialog opened, each a list of rows with the cells joined by "|".
    QList<QStringList> lists;
    QList<QStringList> headings;
};

// Fills page 6 (index 5, as pages count from 0) up to the point where only 新增 is left to press.
// The callers first set that page's items to 数量 and 金额, the two totals typed here.
void pageSix(ModuleWindow &w)
{
    w.page(5);
    w.input(QStringLiteral("riqi"), kDay);
    w.input(QStringLiteral("ip_no"), QStringLiteral("CP001"));
    w.input(QStringLiteral("ip_djjw"), QStringLiteral("2.2"));
    tessik::Grid *grid = w.personnel()->candidateGrid();
    // Read the two arrays downward, one column per worker: R0001 has 7.5 hours and 2 overtime,
    // R0003 has overtime but an empty attendance cell, R0004 and R0006 have no overtime. The mix
    // gives uneven shares, so rounding shows up in the sums.
    const char *att[] = { "7.5", "8", "", "6.25", "8", "3", "9" };
    const char *ot[] = { "2", "0.5", "1", "", "3.5", "", "1.25" };
    for (int i = 0; i < kWorkers.size(); ++i) {
        ModuleWindow::cell(grid, kWorkers[i], QStringLiteral("出勤"), QString::fromLatin1(att[i]));
        ModuleWindow::cell(grid, kWorkers[i], QStringLiteral("加班"), QString::fromLatin1(ot[i]));
    }
    // 600 is the total that the preview test later finds as 600.0001 when the shares are rounded
    // one by one.
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("600"));
    w.item(QStringLiteral("jjje"), QStringLiteral("123.45"));
    w.tickCandidates(kWorkers);
}

// What the preview's table shows, row by row (cells joined with "|").
QStringList previewRows(const QTableView *view, bool closing = false)
{
    // A null view model or one of another type gives an empty list, so the caller's comparison
    // fails instead of the test crashing.
    const auto *model = qobject_cast<const korvex::PreviewModel *>(view->model());
    QStringList rows;
    if (!model)
        return rows;
    // The model keeps workers in rows 0 to bodyRows()-1 and the closing rows from there to
    // rowCount()-1. With seven workers and three closing rows, `closing` selects rows 7 to 9.
    const int from = closing ? model->bodyRows() : 0;
    const int to = closing ? model->rowCount() : model->bodyRows();
    for (int r = from; r < to; ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->text(r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Finds a column by its caption, so the tests do not depend on the column order. Returns -1 when
// no header matches.
int columnOf(const QTableView *view, const QString &caption)
{
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (view->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == caption)
            return c;
    return -1;
}

// The next details box (the question with "明细"): `look` sees it with the details shown,
// then `button` (DetailsYes, DetailsNo) answers it.
void answerDetailsBox(const std::function<void(tessik::DetailsBox *)> &look, const QString &button)
{
    // The box runs its own event loop inside the call under test, so the test cannot go on to
    // touch it afterwards. A timer set up beforehand still fires in that loop and reaches the box
    // from within.
    auto *timer = new QTimer;
    timer->setInterval(5);
    // The callbacks are copied into the lambda because this function returns long before the box
    // appears. What `look` itself captures by reference stays valid as long as the caller is still
    // inside the call that opened the box.
    QObject::connect(timer, &QTimer::timeout, [timer, look, button] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<tessik::DetailsBox *>(top);
            // Other top-level widgets, the module's window among them, are passed over, and so is
            // a box that exists but is not yet shown.
            if (!box || !box->isVisible())
                continue;
            // Stopped before `look` runs, because looking may process events and a further tick
            // would then handle the same box twice. deleteLater() is used since the timer is still
            // emitting its signal.
            timer->stop();
            timer->deleteLater();
            look(box);
            // The click comes after `look` has returned, even when a failed ASSERT inside it
            // returned early, so the box is still answered.
            if (auto *b = box->findChild<QPushButton *>(button))
                b->click();
            return;
        }
    });
    timer->start();
}

// The stored ip_uuld and jjje of the last batch, in the order written.
QStringList storedShares(ModuleWindow &w)
{
    // Each line reads number|quantity|amount, the same form previewShares builds, which lets the
    // two lists be compared directly. Ordering by jj_id makes the order of writing part of that
    // comparison.
    QStringList out;
    for (const QStringList &r : rows(w.conn(),
             QStringLiteral("select ry_no,ip_uuld,jjje from f_jijm where GP_ID=? order by jj_id"),
             { w.lastBatch() }))
        out << r.join(QLatin1Char('|'));
    return out;
}

// The preview's counterpart to storedShares: it picks three columns by caption and leaves out the
// closing rows, keeping the order in which the preview lists the workers.
QStringList previewShares(const QTableView *view)
{
    const int number = columnOf(view, QStringLiteral("人员编号"));
    const int quantity = columnOf(view, QStringLiteral("数量"));
    const int amount = columnOf(view, QStringLiteral("金额"));
    QStringList out;
    const auto *model = qobject_cast<const korvex::PreviewModel *>(view->model());
    for (int r = 0; r < model->bodyRows(); ++r)
        out << model->text(r, number) + QLatin1Char('|') + model->text(r, quantity) + QLatin1Char('|')
                + model->text(r, amount);
    return out;
}

// --- the preview ----------------------------------------------------------------------------

TEST_P(ShareOptionsTest, WhatIsWrittenIsWhatThePreviewShowed)
{
    // Each round opens a new window, so the remark column made by the exact round cannot be seen
    // by the plain one.
    for (const bool exact : { false, true }) {
        ModuleWindow w(clerkName(), [](hostdb::Connection *c) { setPageItems(c, 5, QStringLiteral("数量,金额,")); },
                       dialect());
        ASSERT_TRUE(w.opened);
        if (exact)
            w.pages()->shareOptions()->exactBox()->click();
        pageSix(w);
        // Filled by the lambda while press() is blocked and checked after it returns. If the box
        // never shows its table, `shown` stays empty and the size check below stops the test.
        QStringList shown, closing, heading;
        answerDetailsBox(
            [&](tessik::DetailsBox *box) {
                box->setDetailsShown(true);
                auto *view = box->findChild<QTableView *>(QStringLiteral("SharePreview"));
                // Inside the lambda an ASSERT leaves only the lambda, so the box still gets its
                // answer and the test continues after press().
                ASSERT_NE(view, nullptr);
                shown = previewShares(view);
                // The closing rows are read while the box is open, because the view goes away with
                // it.
                closing = previewRows(view, true);
                heading = box->findChild<QLabel *>(QStringLiteral("PreviewHeading"))->text().split(u'\n');
                // The question's own text is unchanged.
                EXPECT_EQ(box->findChild<QLabel *>(QStringLiteral("DetailsText"))->text(),
                          korvex::formulas::confirmationText(QStringLiteral("备选人员区"), 7));
            },
            QStringLiteral("DetailsYes"));
        w.messages->queueAnswer(tessik::Details);
        ASSERT_TRUE(w.press(QStringLiteral("新增")));
        // Comparing sizes first keeps two empty lists from passing as equal.
        ASSERT_EQ(shown.size(), 7);
        EXPECT_EQ(shown, storedShares(w)) << "exact " << exact;
        // The sums, the totals and the difference close the list.
        ASSERT_EQ(closing.size(), 3);
        const QList<QStringList> sums = rows(w.conn(),
            QStringLiteral("select sum(ip_uuld) from f_jijm where GP_ID=?"), { w.lastBatch() });
        ASSERT_EQ(sums.size(), 1);
        // The sum comes from the database, so the preview's closing row is checked against what
        // was really stored and not against its own arithmetic.
        const QString sum = sums[0][0];
        // The bars on both sides force a whole cell to match: "|600|" is not found in
        // "|600.0001|", which a search for the bare number would accept.
        EXPECT_TRUE(closing[0].contains(QLatin1Char('|') + sum + QLatin1Char('|'))) << closing[0].toStdString();
        // Shares are kept to four decimals. Rounded one by one, these seven end 0.0001 above the
        // 600 that was typed; with exact sums that last unit is taken out and the total is met.
        EXPECT_EQ(sum, exact ? QStringLiteral("600") : QStringLiteral("600.0001"));
        // Row 2 is the difference between sum and total: 600.0001 - 600 = 0.0001 for plain
        // rounding, and 0 with exact sums.
        EXPECT_TRUE(closing[2].contains(exact ? QStringLiteral("|0|") : QStringLiteral("|0.0001|")))
            << closing[2].toStdString();
        EXPECT_TRUE(heading.contains(korvex::exactSumsLine(exact))) << heading.join('/').toStdString();
        EXPECT_TRUE(heading.contains(QStringLiteral("加班系数 1.5（未启用加班规则）")));
        // The header says when the option was used.
        const bool remarkColumn = w.conn()->columnExists(QStringLiteral("F_GroupPW"), QStringLiteral("GP_memo"));
        // The remark column is made only when a batch needs it.
        EXPECT_EQ(remarkColumn, exact);
        // The column must be known to exist before it is selected, otherwise the query itself
        // would fail in the plain round.
        if (remarkColumn)
            EXPECT_EQ(rows(w.conn(), QStringLiteral("select GP_memo from F_GroupPW where GP_ID=?"),
                           { w.lastBatch() }),
                      (QList<QStringList> { { exact ? korvex::exactSumsRemark() : QStringLiteral("<null>") } }));
    }
}

// Answered No after looking at the details: nothing is written.
TEST_P(ShareOptionsTest, NoAfterTheDetailsWritesNothing)
{
    ModuleWindow w(clerkName(), [](hostdb::Connection *c) { setPageItems(c, 5, QStringLiteral("数量,金额,")); },
                   dialect());
    pageSix(w);
    // Stays false if the box never opens, so the test cannot pass merely because nothing was asked
    // and nothing written.
    bool looked = false;
    answerDetailsBox([&](tessik::DetailsBox *box) { looked = box->detailsShown(); }, QStringLiteral("DetailsNo"));
    // A queued Details answer makes the question open as a real box, which the timer armed above
    // then answers with No.
    w.messages->queueAnswer(tessik::Details);
    w.press(QStringLiteral("新增"));
    EXPECT_TRUE(looked);
    EXPECT_EQ(w.batchCount(), 0);
}

// Page 2 and page 4 with the exact sums: the shares add up, the preview lists every worker.
TEST_P(ShareOptionsTest, ExactSumsOnPagesTwoAndFour)
{
    ModuleWindow w(clerkName(), [](hostdb::Connection *c) { setPageItems(c, 3, QStringLiteral("数量,")); },
                   dialect());
    // Clicked once, before the first page is chosen; the choice still holds after the switch to
    // page 4 further down.
    w.pages()->shareOptions()->exactBox()->click();
    w.page(1);
    w.input(QStringLiteral("riqi"), kDay);
    w.input(QStringLiteral("ip_djjw"), QStringLiteral("1"));
    w.number(QStringLiteral("LEdit2"), QStringLiteral("10"));
    w.tickCandidates({ kWorkers[0], kWorkers[1], kWorkers[2] });
    ASSERT_TRUE(w.generate());
    // 10 / 3 rounds to 3.3333, and three of those make 9.9999. The missing 0.0001 goes to the
    // first worker: 3.3334 + 3.3333 + 3.3333 = 10.
    EXPECT_EQ(w.shares(w.lastBatch()),
              (QList<QStringList> { { "R0001", "3.3334" }, { "R0002", "3.3333" }, { "R0003", "3.3333" } }));
    w.page(3);
    w.input(QStringLiteral("riqi"), kDay);
    tessik::Grid *grid = w.personnel()->candidateGrid();
    // Equal hours give equal thirds: 100 / 3 rounds to 33.3333 and three of them make 99.9999, so
    // the sum below reaches 100 only if the remainder is handed out here too.
    ModuleWindow::cell(grid, kWorkers[0], QStringLiteral("出勤"), QStringLiteral("7"));
    ModuleWindow::cell(grid, kWorkers[1], QStringLiteral("出勤"), QStringLiteral("7"));
    ModuleWindow::cell(grid, kWorkers[2], QStringLiteral("出勤"), QStringLiteral("7"));
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("100"));
    w.tickCandidates({ kWorkers[0], kWorkers[1], kWorkers[2] });
    ASSERT_TRUE(w.generate());
    EXPECT_EQ(rows(w.conn(), QStringLiteral("select sum(ip_uuld) from f_jijm where GP_ID=?"), { w.lastBatch() }),
              (QList<QStringList> { { "100" } }));
}

// The clerk's choice is his own: kept for him, not for another user.
TEST_P(ShareOptionsTest, OptionsAreKeptPerUser)
{
    // Declared outside the block so that the copied settings outlive the window that wrote them
    // and can be given to both later windows.
    QTemporaryDir keep;
    {
        ModuleWindow w(clerkName(), {}, dialect());
        EXPECT_FALSE(w.pages()->shareOptions()->exactSums());
        w.pages()->shareOptions()->exactBox()->click();
        w.pages()->shareOptions()->wagesBox()->click();
        // Copied while the first window still exists and after both boxes were clicked, so the
        // file holds both choices.
        ASSERT_TRUE(QFile::copy(tessik::settingsFolder() + QStringLiteral("/Usertem.ini"),
                                keep.filePath(QStringLiteral("Usertem.ini"))));
    }
    // Both users read the same file. The clerk must find his two choices in it and the
    // administrator must find neither, which shows that the settings are stored under the user's
    // name.
    for (const QString &user : { clerkName(), adminName() }) {
        ModuleWindow w(user, {}, dialect());
        // Set after the window is built, so the page switch that follows is what has to pick up
        // the stored choices.
        tessik::setSettingsFolder(keep.path());
        w.page(2); // every page switch reads the user's choice again
        EXPECT_EQ(w.pages()->shareOptions()->exactSums(), user == clerkName()) << user.toStdString();
        EXPECT_EQ(w.pages()->shareOptions()->previewWages(), user == clerkName());
    }
}

// --- the keyboard in the real box -------------------------------------------------------------

TEST_P(ShareOptionsTest, TheBoxWorksWithTheKeyboard)
{
    ModuleWindow w(clerkName(), [](hostdb::Connection *c) { setPageItems(c, 5, QStringLiteral("数量,金额,")); },
                   dialect());
    // From here on the real desktop boxes open instead of the recorder answering from its queue,
    // which is why no answer is queued in this test.
    tessik::setMessages(std::make_shared<tessik::DesktopMessages>());
    pageSix(w);
    // Results are noted inside the timer's callback and checked after press() returns. They start
    // as false, so a step that was never reached counts as failed.
    bool detailsByKey = false, enterKeptItOpen = false, pageDownMoved = false;
    int rowsShown = 0;
    auto *timer = new QTimer;
    timer->setInterval(5);
    // Capturing by reference works here because press() blocks in this function until the box
    // closes, so the locals are still alive when the timer fires.
    QObject::connect(timer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<tessik::DetailsBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Must stop before the first wait: qWait and qWaitForWindowActive process events, and a
        // running timer would enter this callback again for the same box.
        timer->stop();
        timer->deleteLater();
        // Whatever happens below, the box does not stay open.
        const auto close = qScopeGuard([box] {
            // After Esc the box is already hidden and nothing happens here. On an early return it
            // is still open, and without the reject() press() would never come back.
            if (box->isVisible())
                box->reject();
        });
        box->activateWindow();
        // Shortcuts and focusWidget() depend on the active window, so the keys are sent only once
        // the box has become active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(box));
        // Keys through the window, as the window system delivers them (shortcuts included).
        QWindow *window = box->windowHandle();
        QTest::keyClick(window, Qt::Key_D, Qt::AltModifier);
        // A button's mnemonic clicks it a moment later, as it shows the press.
        for (int waited = 0; !box->detailsShown() && waited < 2000; waited += 20)
            QTest::qWait(20);
        // The wait above ends as soon as the details appear or after about 2000 ms, so a shortcut
        // that does nothing gives false here and not an endless loop.
        detailsByKey = box->detailsShown();
        // Grown for the list, the box stays on its screen.
        EXPECT_TRUE(box->screen()->availableGeometry().contains(box->frameGeometry()))
            << box->frameGeometry().x() << "," << box->frameGeometry().y() << " "
            << box->frameGeometry().width() << "x" << box->frameGeometry().height();
        auto *view = box->findChild<QTableView *>(QStringLiteral("SharePreview"));
        if (!view)
            return;
        // Counts the closing rows as well: seven workers and three closing rows make the 10
        // expected below.
        rowsShown = view->model()->rowCount();
        // Opening the details must move the focus into the table, otherwise the paging keys below
        // would go to a button.
        EXPECT_EQ(QApplication::focusWidget(), view);
        const int before = view->currentIndex().row();
        QTest::keyClick(window, Qt::Key_PageDown);
        pageDownMoved = view->currentIndex().row() > before;
        // Ctrl+End goes to the last row of the whole model, so the closing rows can be reached by
        // keyboard too.
        QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(view->currentIndex().row(), view->model()->rowCount() - 1);
        // Enter in the table must not press the box's default button; a reader of the list would
        // otherwise write the batch by accident.
        QTest::keyClick(window, Qt::Key_Return);
        enterKeptItOpen = box->isVisible();
        QTest::keyClick(window, Qt::Key_Escape); // Esc answers No
    });
    timer->start();
    w.press(QStringLiteral("新增"));
    EXPECT_TRUE(detailsByKey);
    EXPECT_TRUE(pageDownMoved);
    EXPECT_TRUE(enterKeptItOpen);
    EXPECT_EQ(rowsShown, 7 + 3);
    // The box was left with Esc, so the count proves that Esc is taken as No.
    EXPECT_EQ(w.batchCount(), 0);
    // Alt+Y answers Yes.
    auto *yes = new QTimer;
    // A second timer is needed because the first one stopped and deleted itself. The page's input
    // is still in place after the No, so 新增 can be pressed again without filling it in.
    yes->setInterval(5);
    QObject::connect(yes, &QTimer::timeout, [yes] {
        if (auto *box = qobject_cast<tessik::DetailsBox *>(QApplication::activeModalWidget())) {
            yes->stop();
            yes->deleteLater();
            box->activateWindow();
            QTest::qWaitForWindowActive(box);
            // The mnemonic clicks the button with a short delay, so the loop below lets events run
            // until the box has closed.
            QTest::keyClick(box->windowHandle(), Qt::Key_Y, Qt::AltModifier);
            for (int waited = 0; box->isVisible() && waited < 2000; waited += 20)
                QTest::qWait(20);
            // If Alt+Y did not work, the box is closed as refused and the missing batch shows up
            // in the count, so the test fails instead of hanging.
            if (box->isVisible())
                box->reject();
        }
    });
    yes->start();
    w.press(QStringLiteral("新增"));
    EXPECT_EQ(w.batchCount(), 1);
}

// A large list scrolls and keeps its rows: the preview of 60 workers on a small screen.
TEST_P(ShareOptionsTest, ALargeListScrolls)
{
    ModuleWindow w(clerkName(), [](hostdb::Connection *c) { setPageItems(c, 2, QStringLiteral("数量,")); },
                   dialect());
    w.page(2);
    w.input(QStringLiteral("riqi"), kDay);
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("1000"));
    // selectAll() involves no mouse, so the grid's mouseUp signal is sent by hand to let the
    // window take notice of the new selection.
    w.personnel()->candidateGrid()->selectAll();
    emit w.personnel()->candidateGrid()->mouseUp();
    int bodyRows = 0;
    bool scrolled = false;
    answerDetailsBox(
        [&](tessik::DetailsBox *box) {
            box->setDetailsShown(true);
            auto *view = box->findChild<QTableView *>(QStringLiteral("SharePreview"));
            bodyRows = qobject_cast<korvex::PreviewModel *>(view->model())->bodyRows();
            QScrollBar *bar = view->verticalScrollBar();
            const int before = bar->value();
            QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
            // Both conditions are needed: a maximum above 0 shows that the list is longer than the
            // view, and the larger value shows that the key really moved it.
            scrolled = bar->maximum() > 0 && bar->value() > before;
        },
        QStringLiteral("DetailsNo"));
    w.messages->queueAnswer(tessik::Details);
    w.press(QStringLiteral("新增"));
    EXPECT_EQ(bodyRows, w.personnel()->candidateGrid()->selectedCount());
    // Makes sure the demo data holds enough workers for a long list; the equality above would also
    // hold for an empty selection.
    EXPECT_GT(bodyRows, 40);
    EXPECT_TRUE(scrolled);
}

// --- the overtime rules -------------------------------------------------------------------

// The administrator types the rules and a calendar; a bad entry changes nothing.
TEST_P(ShareOptionsTest, RulesAndCalendarRefuseBadInputAndChangeNothing)
{
    ModuleWindow w(adminName(), {}, dialect());
    w.page(5);
    korvex::overtime::RulesGroup *rules = w.pages()->rulesPanel();
    ASSERT_NE(rules, nullptr);
    EXPECT_FALSE(w.pages()->rulesGroup()->isHidden());
    EXPECT_FALSE(rules->onBox()->isChecked());
    // Factors 0, 1 and 2 belong to workdays, rest days and holidays. With nothing stored yet the
    // panel shows the defaults 1.5, 2 and 3.
    EXPECT_EQ(rules->factorEdit(0)->text(), "1.5");
    EXPECT_EQ(rules->factorEdit(1)->text(), "2");
    EXPECT_EQ(rules->factorEdit(2)->text(), "3");
    // A factor that is no number.
    rules->onBox()->click();
    // Only the rest day's factor is spoilt while the switch and the other two stay valid, so the
    // count of 0 below proves that no part of the rules was saved on its own.
    rules->factorEdit(1)->setText(QStringLiteral("abc"));
    EXPECT_FALSE(rules->saveClick());
    EXPECT_TRUE(w.messages->contains(QStringLiteral("休息日加班系数必须是大于0的数字！")));
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from tempconfig where key_name like 'JBGZ%'"),
                              w.conn()),
              0);
    // The calendar: a row without a date, then the same day twice.
    korvex::overtime::CalendarDialog calendar(w.form->context(), 2025);
    QTableWidget *table = calendar.table();
    // Writes straight into the table's items, column 0 being the date and column 1 the kind. The
    // row must already exist, hence the two clicks on HolidayAdd first.
    auto type = [table](int row, const QString &date, const QString &kind) {
        table->item(row, 0)->setText(date);
        table->item(row, 1)->setText(kind);
    };
    calendar.findChild<QPushButton *>(QStringLiteral("HolidayAdd"))->click();
    calendar.findChild<QPushButton *>(QStringLiteral("HolidayAdd"))->click();
    type(0, kDay, QStringLiteral("法定节假日"));
    type(1, QString(), QStringLiteral("休息日"));
    EXPECT_FALSE(calendar.saveYear());
    EXPECT_TRUE(w.messages->contains(QStringLiteral("第2行没有日期！")));
    // Spelled without leading zeros on purpose: it is the same day as row 1, so duplicates have to
    // be found by date and not by text. The message names the day in its full form.
    type(1, QStringLiteral("2025-6-9"), QStringLiteral("休息日"));
    EXPECT_FALSE(calendar.saveYear());
    EXPECT_TRUE(w.messages->contains(QStringLiteral("日期2025-06-09重复（第1行和第2行）！")));
    // Row 1 was valid in both attempts, yet nothing is stored: the year is saved as a whole or not
    // at all.
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from F_Holiday"), w.conn()), 0);
    // Mended: saved, and read back for the year.
    type(1, QStringLiteral("2025-06-14"), QStringLiteral("调休上班"));
    EXPECT_TRUE(calendar.saveYear());
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from F_Holiday"), w.conn()), 2);
    EXPECT_EQ(korvex::overtime::loadCalendar(w.conn(), 2025).size(), 2);
    EXPECT_TRUE(korvex::overtime::loadCalendar(w.conn(), 2024).isEmpty());
    // A calendar row outranks the weekday. Monday the 9th is listed as a holiday, and Saturday the
    // 14th is listed as 调休上班 and so becomes a workday. Sunday the 15th and Tuesday the 10th are
    // not listed and follow the week.
    EXPECT_EQ(korvex::overtime::dayKind(w.conn(), QDate(2025, 6, 9)), korvex::overtime::DayKind::Holiday);
    EXPECT_EQ(korvex::overtime::dayKind(w.conn(), QDate(2025, 6, 14)), korvex::overtime::DayKind::Workday);
    EXPECT_EQ(korvex::overtime::dayKind(w.conn(), QDate(2025, 6, 15)), korvex::overtime::DayKind::RestDay);
    EXPECT_EQ(korvex::overtime::dayKind(w.conn(), QDate(2025, 6, 10)), korvex::overtime::DayKind::Workday);
}

// On a holiday with the rules on, overtime counts three times: in the page's total, the
// shares and the preview's heading.
TEST_P(ShareOptionsTest, RulesOnAHolidayTripleTheOvertime)
{
    ModuleWindow w(clerkName(),
        [](hostdb::Connection *c) {
            setPageItems(c, 5, QStringLiteral("数量,"));
            korvex::overtime::Settings on;
            // The factors keep their defaults, so a holiday counts overtime with 3 and a workday
            // with 1.5.
            on.on = true;
            ASSERT_TRUE(korvex::overtime::save(c, on));
            QString error;
            ASSERT_TRUE(korvex::overtime::saveCalendar(c, 2025,
                { { QDate(2025, 6, 9), korvex::overtime::kHolidayRow, QStringLiteral("节日") } }, &error))
                << error.toStdString();
        },
        dialect());
    w.page(5);
    w.input(QStringLiteral("riqi"), kDay);
    tessik::Grid *grid = w.personnel()->candidateGrid();
    ModuleWindow::cell(grid, kWorkers[0], QStringLiteral("出勤"), QStringLiteral("8"));
    ModuleWindow::cell(grid, kWorkers[0], QStringLiteral("加班"), QStringLiteral("2"));
    ModuleWindow::cell(grid, kWorkers[1], QStringLiteral("出勤"), QStringLiteral("8"));
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("220"));
    w.tickCandidates({ kWorkers[0], kWorkers[1] });
    // The first worker has 8 + 2 x 3 = 14 hours and the second 8, together 22. With the workday
    // factor it would be 19.
    EXPECT_EQ(w.numberText(QStringLiteral("CJLEdit1")), QStringLiteral("22"));
    EXPECT_TRUE(w.form->findChild<QLabel *>(QStringLiteral("Label_JBXS"))->text().contains(QStringLiteral("法定节假日")));
    QStringList heading;
    answerDetailsBox(
        [&](tessik::DetailsBox *box) {
            box->setDetailsShown(true);
            heading = box->findChild<QLabel *>(QStringLiteral("PreviewHeading"))->text().split(u'\n');
        },
        QStringLiteral("DetailsYes"));
    w.messages->queueAnswer(tessik::Details);
    ASSERT_TRUE(w.press(QStringLiteral("新增")));
    // 220 spread over 22 hours is 10 per hour: 14 x 10 = 140 and 8 x 10 = 80.
    EXPECT_EQ(w.shares(w.lastBatch()), (QList<QStringList> { { "R0001", "140" }, { "R0002", "80" } }));
    EXPECT_TRUE(heading.contains(QStringLiteral("加班系数 3（2025-06-09 法定节假日），按加班规则")))
        << heading.join('/').toStdString();
    // The next day is a workday: 1.5 again.
    w.page(5);
    w.input(QStringLiteral("riqi"), QStringLiteral("2025-06-10"));
    // The hours are typed again for the new day. They are the same as before, so the changed total
    // can only come from the date's factor.
    ModuleWindow::cell(grid, kWorkers[0], QStringLiteral("出勤"), QStringLiteral("8"));
    ModuleWindow::cell(grid, kWorkers[0], QStringLiteral("加班"), QStringLiteral("2"));
    ModuleWindow::cell(grid, kWorkers[1], QStringLiteral("出勤"), QStringLiteral("8"));
    w.tickCandidates({ kWorkers[0], kWorkers[1] });
    // 8 + 2 x 1.5 = 11 for the first worker and 8 for the second, together 19.
    EXPECT_EQ(w.numberText(QStringLiteral("CJLEdit1")), QStringLiteral("19"));
}

// --- the minimum wage ---------------------------------------------------------------------------

TEST_P(ShareOptionsTest, MinimumWageListAfterGeneration)
{
    ModuleWindow w(clerkName(),
        [](hostdb::Connection *c) {
            setPageItems(c, 4, QStringLiteral("数量,金额,"));
            QString error;
            // Money counts in units of 1/10000, so the three rows mean 10, 25 and 99 per hour. The
            // batch's day lies between the second and the third start, so picking the oldest or
            // the newest row would give a wrong list.
            ASSERT_TRUE(korvex::minwage::save(c,
                { { QDate(2020, 1, 1), hostdb::Money::fromUnits(100000) },
                    { QDate(2025, 6, 1), hostdb::Money::fromUnits(250000) },
                    { QDate(2025, 7, 1), hostdb::Money::fromUnits(990000) } },
                &error))
                << error.toStdString();
        },
        dialect());
    w.page(4);
    w.input(QStringLiteral("riqi"), kDay);
    w.copyToSelected({ kWorkers[0], kWorkers[1], kWorkers[2] });
    w.personnelTab(1);
    tessik::Grid *selected = w.personnel()->selectedGrid();
    // Coefficients 1 and 1.3 (demo); the third has no hours and is not listed.
    ModuleWindow::cell(selected, kWorkers[0], QStringLiteral("出勤"), QStringLiteral("8"));
    ModuleWindow::cell(selected, kWorkers[1], QStringLiteral("出勤"), QStringLiteral("8"));
    // Cleared explicitly, so that the row has no hours whatever the copy brought along.
    ModuleWindow::cell(selected, kWorkers[2], QStringLiteral("出勤"), {});
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("100"));
    w.item(QStringLiteral("jjje"), QStringLiteral("400"));
    ASSERT_TRUE(w.generate());
    // Exactly one dialog for one generation; the recorded messages are printed to explain a
    // missing one.
    ASSERT_EQ(lists.size(), 1) << w.messages->texts().join('|').toStdString();
    const QList<QStringList> stored = rows(w.conn(),
        QStringLiteral("select ry_no,jjje from f_jijm where GP_ID=? order by ry_no"), { w.lastBatch() });
    // All three workers have a record, including the one without hours; he is only absent from the
    // minimum wage list.
    ASSERT_EQ(stored.size(), 3);
    // 25 per hour applies on 2025-06-09: below it is whoever has less than 200 for 8 hours.
    QStringList expected;
    // The expected list is derived from the stored amounts, so it does not repeat how the 400 is
    // divided. Ordering by ry_no above matters, since the comparison with the dialog's rows
    // depends on order.
    for (const QStringList &r : stored) {
        if (r[0] == kWorkers[2])
            continue;
        const double amount = r[1].toDouble();
        // 25 x 8 hours = 200. The comparison is strict: earning exactly the minimum is not below
        // it.
        if (amount < 200)
            expected << r[0];
    }
    QStringList listed;
    // The worker's number is the first cell of a recorded row.
    for (const QString &row : lists[0])
        listed << row.section(u'|', 0, 0);
    EXPECT_EQ(listed, expected);
    EXPECT_FALSE(listed.contains(kWorkers[2]));
    EXPECT_TRUE(headings[0].join(QLatin1Char('/')).contains(QStringLiteral("日期 2025-06-09，最低小时工资 25 元（自2025-06-01起执行）")))
        << headings[0].join(QLatin1Char('/')).toStdString();
    // Nothing changed by the list: the records are as written.
    EXPECT_EQ(rows(w.conn(), QStringLiteral("select sum(jjje) from f_jijm where GP_ID=?"), { w.lastBatch() }),
              (QList<QStringList> { { "400" } }));
}

// The administrator's minimum wages: a bad row is refused and nothing changes; rows that are
// right replace what was stored.
TEST_P(ShareOptionsTest, MinimumWageRefusesBadRowsAndChangesNothing)
{
    ModuleWindow w(adminName(), {}, dialect());
    w.page(3);
    EXPECT_FALSE(w.pages()->minWageGroup()->isHidden());
    EXPECT_EQ(w.form->findChild<QLabel *>(QStringLiteral("Label_MinWage"))->text(),
              QStringLiteral("未设置最低工资标准，不作检查。"));
    korvex::minwage::MinWageDialog dialog(w.form->context());
    QTableWidget *table = dialog.table();
    // Adds through the dialog's own button and then fills the last row, so it relies on new rows
    // being appended at the end.
    auto add = [&](const QString &date, const QString &wage) {
        dialog.findChild<QPushButton *>(QStringLiteral("MinWageAdd"))->click();
        table->item(table->rowCount() - 1, 0)->setText(date);
        table->item(table->rowCount() - 1, 1)->setText(wage);
    };
    add(QStringLiteral("2025-01-01"), QStringLiteral("-1"));
    EXPECT_FALSE(dialog.saveRows());
    EXPECT_TRUE(w.messages->contains(QStringLiteral("第1行的小时最低工资必须大于0！")));
    // The first row is mended before the next fault is entered, so each refusal below has a single
    // cause.
    table->item(0, 1)->setText(QStringLiteral("24"));
    add(QString(), QStringLiteral("25"));
    EXPECT_FALSE(dialog.saveRows());
    EXPECT_TRUE(w.messages->contains(QStringLiteral("第2行没有执行日期！")));
    // Another spelling of 2025-01-01; as in the calendar, duplicates are found by the date it
    // stands for.
    table->item(1, 0)->setText(QStringLiteral("2025/1/1"));
    EXPECT_FALSE(dialog.saveRows());
    EXPECT_TRUE(w.messages->contains(QStringLiteral("执行日期2025-01-01重复（第1行和第2行）！")));
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from F_MinWage"), w.conn()), 0);
    table->item(1, 0)->setText(QStringLiteral("2025-07-01"));
    EXPECT_TRUE(dialog.saveRows());
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from F_MinWage"), w.conn()), 2);
    // The last day before the next row starts still has the old wage, 24.
    const auto june = korvex::minwage::minimumOn(w.conn(), QDate(2025, 6, 30));
    ASSERT_TRUE(june.has_value());
    EXPECT_EQ(june->wage.toString(), "24");
    // A row applies from its own start date on, so 25 is in force on July 1st itself.
    EXPECT_EQ(korvex::minwage::minimumOn(w.conn(), QDate(2025, 7, 1))->wage.toString(), "25");
    // Before the first start date the result is empty rather than a wage of 0, which lets callers
    // tell "no minimum set" from a number.
    EXPECT_FALSE(korvex::minwage::minimumOn(w.conn(), QDate(2024, 12, 31)).has_value());
}

// Page 7 after the estimate: the batch's workers by their day's attendance and wages.
TEST_P(ShareOptionsTest, MinimumWageAfterTheEstimate)
{
    // Works on a bare database without the module's window, so the tables the check reads are
    // created here by hand.
    fixtures::HostFixture host(fixtures::HostFixtureOptions { dialect(), true });
    hostdb::Connection *c = host.conn();
    korvex::PluginContext ctx;
    ctx.conn = c;
    ctx.user = adminName();
    // The two dialects spell a self-numbering column differently. Numbering starts at 1 in both,
    // and the rows below rely on that when they refer to batch 1 and processes 1 and 2.
    const QString identity = dialect() == hostdb::Dialect::Desktop ? QStringLiteral("COUNTER(1,1)")
                                                                   : QStringLiteral("int IDENTITY(1,1)");
    exec(c, QStringLiteral("create table F_MinWage (MW_ID %1,riqi datetime,MW_wage money)").arg(identity));
    exec(c, QStringLiteral("create table F_GroupPW (GP_ID %1,GP_NO varchar(20),riqi datetime,GP_type int)").arg(identity));
    exec(c, QStringLiteral("create table F_UFRKDJ (DJP_ID %1,GP_ID int,ip_gsxu nvarchar(40),gxrx money)").arg(identity));
    exec(c, QStringLiteral("create table F_UFRKDJ_P (DJP_ID int,ry_no nvarchar(20),ry_name nvarchar(20),"
                           "chuqin money,CQGZ money)"));
    // The date is bound as a parameter, so the same statement serves both dialects without a date
    // literal.
    exec(c, QStringLiteral("insert into F_GroupPW (GP_NO,riqi,GP_type) values ('202506090001',?,6)"),
         { QDateTime(QDate(2025, 6, 9), QTime(0, 0)) });
    for (const char *sql : {
             "insert into F_UFRKDJ (GP_ID,ip_gsxu,gxrx) values (1,'裁剪',300)",
             "insert into F_UFRKDJ (GP_ID,ip_gsxu,gxrx) values (1,'缝制',200)",
             "insert into F_UFRKDJ_P values (1,'R1','甲',8,150)",
             "insert into F_UFRKDJ_P values (2,'R1','甲',8,100)",
             "insert into F_UFRKDJ_P values (1,'R2','乙',4,80)",
             "insert into F_UFRKDJ_P values (2,'R3','丙',0,70)",
         })
        exec(c, QString::fromUtf8(sql));
    // Without a minimum nothing is checked.
    EXPECT_EQ(korvex::minwage::checkEstimate(ctx, 1, nullptr), 0);
    // Inserted only after the first check, so the same batch is tested without and with a minimum
    // in force.
    exec(c, QStringLiteral("insert into F_MinWage (riqi,MW_wage) values (?,25)"),
         { QDateTime(QDate(2025, 1, 1), QTime(0, 0)) });
    // 甲: 250 for 8 hours over two processes, not below; 乙: 80 for 4 hours, below; 丙: no hours.
    EXPECT_EQ(korvex::minwage::checkEstimate(ctx, 1, nullptr), 1);
    // One dialog in all: the earlier call, made without a minimum, must not have opened an empty
    // one.
    ASSERT_EQ(lists.size(), 1);
    // R2 earned 80 in 4 hours, 20 per hour against a minimum of 25, and lacks 4 x 25 - 80 = 20. R1
    // stays out because the day's 8 hours count once: 250 / 8 = 31.25, while adding them up per
    // process would give 250 / 16 and list him.
    EXPECT_EQ(lists[0], (QStringList { QStringLiteral("R2|乙|4|80|20|25|20") }));
}

// F4 asks only a clerk who ticked 生成工资前预览; the details list every worker's wage and
// their sum against the wages of the processes.
TEST_P(ShareOptionsTest, WagesAreShownBeforeF4OnlyWhenAsked)
{
    fixtures::HostFixture host(fixtures::HostFixtureOptions { dialect(), true });
    hostdb::Connection *c = host.conn();
    // The recorder is set by hand, since no window is opened here, and its records show whether a
    // question was asked at all.
    auto messages = std::make_shared<tessik::RecordingMessages>();
    tessik::setMessages(messages);
    // A settings folder of its own keeps the tick made below out of other tests and lets the
    // options start switched off.
    QTemporaryDir settings;
    tessik::setSettingsFolder(settings.path());
    korvex::PluginContext ctx;
    ctx.conn = c;
    ctx.user = clerkName();
    const QString identity = dialect() == hostdb::Dialect::Desktop ? QStringLiteral("COUNTER(1,1)")
                                                                   : QStringLiteral("int IDENTITY(1,1)");
    exec(c, QStringLiteral("create table F_GroupPW (GP_ID %1,GP_NO varchar(20),riqi datetime,GP_type int)").arg(identity));
    exec(c, QStringLiteral("create table F_UFRKDJ (DJP_ID %1,GP_ID int,ip_gsxu nvarchar(40),gxrx money)").arg(identity));
    exec(c, QStringLiteral("create table F_UFRKDJ_P (DJP_ID int,ry_no nvarchar(20),ry_name nvarchar(20),"
                           "chuqin money,CQGZ money)"));
    exec(c, QStringLiteral("insert into F_GroupPW (GP_NO,riqi,GP_type) values ('202506090001',?,6)"),
         { QDateTime(QDate(2025, 6, 9), QTime(0, 0)) });
    for (const char *sql : { "insert into F_UFRKDJ (GP_ID,ip_gsxu,gxrx) values (1,'裁剪',300)",
             "insert into F_UFRKDJ_P values (1,'R1','甲',8,175)", "insert into F_UFRKDJ_P values (1,'R2','乙',3,125)" })
        exec(c, QString::fromUtf8(sql));
    QWidget panel;
    korvex::ShareOptions options(ctx, &panel);
    // Off: F4 goes on without a word.
    EXPECT_TRUE(korvex::wagepreview::ask(ctx, 1, &options));
    // A true result alone would not be enough: it could also mean that a question was asked and
    // answered Yes.
    EXPECT_TRUE(messages->records.isEmpty());
    options.wagesBox()->click();
    // On: the question; No stops F4.
    messages->queueAnswer(tessik::No);
    // False tells the caller to stop before any wages are generated.
    EXPECT_FALSE(korvex::wagepreview::ask(ctx, 1, &options));
    ASSERT_EQ(messages->records.size(), 1);
    // The question names the number of workers, two in this batch.
    EXPECT_EQ(messages->records[0].text, korvex::wagepreview::questionText(2));
    // With its details: the workers, their sum, the process wages, the difference.
    QStringList shown;
    answerDetailsBox(
        [&](tessik::DetailsBox *box) {
            // Body and closing rows are joined into one list, so a single comparison covers the
            // whole table from top to bottom.
            shown = previewRows(box->findChild<QTableView *>(QStringLiteral("WagePreview")))
                + previewRows(box->findChild<QTableView *>(QStringLiteral("WagePreview")), true);
        },
        QStringLiteral("DetailsYes"));
    messages->queueAnswer(tessik::Details);
    EXPECT_TRUE(korvex::wagepreview::ask(ctx, 1, &options));
    // 175 + 125 = 300 equals the wage of the process, so the last row shows a difference of 0.
    EXPECT_EQ(shown, (QStringList { QStringLiteral("裁剪|R1|甲|8|175"), QStringLiteral("裁剪|R2|乙|3|125"),
                         QStringLiteral("|合计|||300"), QStringLiteral("|工序工资合计|||300"),
                         QStringLiteral("|差额|||0") }));
}

// The last argument names each run after its dialect, so a failure reads as Server or Desktop
// instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Dialects, ShareOptionsTest,
    ::testing::Values(hostdb::Dialect::Server, hostdb::Dialect::Desktop),
    [](const auto &info) { return info.param == hostdb::Dialect::Server ? "Server" : "Desktop"; });

} // namespace
