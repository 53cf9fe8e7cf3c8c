// Page 7 and the T+ stock-in tab in one window on the demo ERP: the first fetch sets the page
// up, chosen summary lines fill the grade quantities by department, page 7 asks for vouchers
// when none were fetched, the department rows come back from the chosen lines after each
// confirmation, the batch's own lines can be chosen again, and the commands wait for each other.
#include "../allocation/test_generation_window.h"

#include <gradeoutput/gradeoutput.h>
#include <host/app/demoserver.h>
#include <tplus/tplusroom.h>

#include <QPushButton>
#include <QRadioButton>

using namespace allocationtest;

namespace {

class Page7StockIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = std::make_unique<ModuleWindow>(adminName(), [](hostdb::Connection *conn) {
            QString error;
            ASSERT_TRUE(payrollhost::DemoServer::createErp(conn->serverFolder(), &error))
                << error.toStdString();
        });
        ASSERT_TRUE(w->opened);
        grade = w->form->gradeOutput();
        tplus = w->form->tplus();
        ASSERT_NE(tplus, nullptr);
    }
    hostdb::Connection *conn() const { return w->conn(); }
    QWidget *w_widget(const QString &name) const { return w->form->findChild<QWidget *>(name); }
    // The page entered, today fetched.
    void fetch()
    {
        w->page(6);
        tplus->BitBtn9Click();
        w->messages->clear();
    }
    // Every summary line of today chosen for a new batch; its id.
    qint64 chooseAll()
    {
        tessik::Grid *lines = tplus->summaryLineGrid();
        for (int r = 0; r < lines->dataset()->rowCount(); ++r)
            lines->setRowSelected(r, true);
        emit lines->dblClick();
        return grade->currentBatch().toLongLong();
    }
    int chosenLines(qint64 gp) const
    {
        return tessik::GetSqli(QStringLiteral("select count(*) from f_UFRK_HZB where GP_ID=?"), conn(), {gp});
    }
    QStringList alerts() const
    {
        QStringList out;
        for (const tessik::MessageRecord &r : w->messages->records)
            if (r.type != tessik::MsgType::Confirmation)
                out << r.text;
        return out;
    }
    // The process row `no`/`zldj` alone selected and double-clicked.
    void addProcess(const QString &no, const QString &zldj)
    {
        hostdb::Dataset *ds = grade->processQuery();
        ASSERT_TRUE(ds->isOpen());
        grade->processGrid()->clearSelection();
        for (int r = 0; r < ds->rowCount(); ++r)
            if (ds->value(r, ds->fieldIndex(QStringLiteral("gsxu_no"))).toString() == no
                && ds->value(r, ds->fieldIndex(QStringLiteral("zldj"))).toString() == zldj) {
                grade->processGrid()->setRowSelected(r, true);
                ds->setCurrentRow(r);
            }
        emit grade->processGrid()->dblClick();
    }
    void confirm()
    {
        w->tickCandidates({ QStringLiteral("R0001"), QStringLiteral("R0002") });
        w->form->FUN1Click();
    }

    std::unique_ptr<ModuleWindow> w;
    korvex::GradeOutput *grade = nullptr;
    korvex::TPlusRoom *tplus = nullptr;
};

} // namespace

TEST_F(Page7StockIn, TheCommandsWaitForEachOtherFromTheFirstOpening)
{
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(w->form->functionButton(n)->isEnabled(), n == 1) << n;
    w->page(6);
    w->form->FUN2Click();
    EXPECT_EQ(alerts(), QStringList { QStringLiteral("请先分摊产量") });
}

TEST_F(Page7StockIn, TheFirstFetchSetsUpThePageAndAChoiceFillsItsGradeQuantities)
{
    w->page(6);
    // No extraction yet: the page's lists stay closed.
    EXPECT_FALSE(grade->gradeQuery()->isOpen());
    fetch();
    // The summary lines fit their texts (the dictionary's data widths would push the quantity
    // out of view).
    tessik::Grid *summary = tplus->summaryLineGrid();
    const int gradeColumn = summary->columnOfField(QStringLiteral("质量等级"));
    ASSERT_GE(gradeColumn, 0);
    EXPECT_LT(summary->column(gradeColumn).width, 150);
    EXPECT_TRUE(grade->gradeQuery()->isOpen());
    ASSERT_TRUE(grade->processQuery()->isOpen());
    EXPECT_FALSE(grade->processQuery()->isEmpty());
    const qint64 gp = chooseAll();
    ASSERT_GT(gp, 0);
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select state_id from F_GroupPW where GP_ID=?"), conn(), {gp}), 1);
    // One department row per chosen line, shown on the page.
    EXPECT_GT(chosenLines(gp), 1);
    EXPECT_EQ(grade->deptQuery()->rowCount(), chosenLines(gp));
    // With 调用通用工序 the process list stays on the general processes.
    EXPECT_TRUE(grade->processQuery()->sql().contains(QStringLiteral("f_bvgx")));
}

TEST_F(Page7StockIn, AddingAProcessWithoutFetchedVouchersShowsTheOpenLines)
{
    fetch();
    chooseAll();
    // As after opening the module again: the voucher header list holds nothing.
    tplus->voucherHeaders()->close();
    addProcess(QStringLiteral("001"), QStringLiteral("A级"));
    EXPECT_EQ(alerts(), QStringList { QStringLiteral("请从用友T+提取入库单。") });
    EXPECT_TRUE(grade->gradeQuery()->isEmpty());
    EXPECT_EQ(w->form->pageControl3()->currentWidget()->objectName(), QStringLiteral("TabSheet11"));
    EXPECT_EQ(tplus->innerTabs()->currentIndex(), 1);
    EXPECT_TRUE(w->form->findChild<QRadioButton *>(QStringLiteral("RadioButton1"))->isChecked());
    EXPECT_EQ(tplus->stateFilter(), korvex::tplus::StateFilter::Open);
}

TEST_F(Page7StockIn, AfterAConfirmationTheChosenLinesGiveTheDepartmentRowsAgain)
{
    fetch();
    const qint64 gp = chooseAll();
    const int lines = chosenLines(gp);
    // The whole quantity to 001 A级; then the department rows are the chosen lines again.
    addProcess(QStringLiteral("001"), QStringLiteral("A级"));
    EXPECT_EQ(alerts(), QStringList());
    confirm();
    EXPECT_EQ(alerts(), QStringList());
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from F_UFRKDJ where GP_ID=?"), conn(), {gp}), 1);
    EXPECT_EQ(grade->deptQuery()->rowCount(), lines);
    // The rows chosen in the summary line list count, not every line of the batch.
    tplus->summaryLineGrid()->setRowSelected(0, false);
    addProcess(QStringLiteral("002"), QStringLiteral("A级"));
    confirm();
    EXPECT_EQ(grade->deptQuery()->rowCount(), lines - 1);
    // A chosen line that another batch holds leaves the department rows to the batch's own.
    hostdb::Dataset *summary = tplus->summaryLines();
    const QVariant taken = summary->value(1, summary->fieldIndex(QStringLiteral("ReceiveQuantity")));
    conn()->exec(QStringLiteral("update f_UFRK_HZB set GP_ID=? where GP_ID=? and ReceiveQuantity=?"),
                 { gp + 1000, gp, taken });
    summary->refresh();
    for (int r = 0; r < summary->rowCount(); ++r)
        tplus->summaryLineGrid()->setRowSelected(r, true);
    const int own = chosenLines(gp);
    ASSERT_LT(own, lines);
    addProcess(QStringLiteral("003"), QStringLiteral("A级"));
    confirm();
    EXPECT_EQ(grade->deptQuery()->rowCount(), own);
}

TEST_F(Page7StockIn, TheBatchsOwnLinesChosenAgainAndNotAfterTheWages)
{
    fetch();
    const qint64 gp = chooseAll();
    tessik::Grid *own = grade->stockInGrid();
    ASSERT_TRUE(own->dataset()->isOpen());
    ASSERT_GE(own->dataset()->rowCount(), 2);
    // The department rows used up, then two of the batch's lines chosen again.
    conn()->exec(QStringLiteral("delete from ") + w->form->context().gradeDeptTable());
    own->clearSelection();
    own->setRowSelected(0, true);
    own->setRowSelected(1, true);
    own->dataset()->setCurrentRow(1);
    emit own->dblClick();
    EXPECT_EQ(alerts(), QStringList());
    EXPECT_EQ(grade->deptQuery()->rowCount(), 2);
    const int q = own->dataset()->fieldIndex(QStringLiteral("ReceiveQuantity"));
    const double sum = own->dataset()->value(0, q).toDouble() + own->dataset()->value(1, q).toDouble();
    EXPECT_DOUBLE_EQ(w->pages()->inputQuery()->value(QStringLiteral("ip_uuld")).toDouble(), sum);
    // After the wage records the batch's lines are not chosen again.
    conn()->exec(QStringLiteral("update F_GroupPW set state_id=5 where GP_ID=?"), { gp });
    emit own->dblClick();
    EXPECT_EQ(alerts(), QStringList { QStringLiteral("已经生成工资数据，不准变更！！") });
}

TEST(Page7WithoutErp, NoTPlusSystemSetsUpNothingOfThePage)
{
    ModuleWindow w(adminName(), [](hostdb::Connection *conn) {
        exec(conn, QStringLiteral("create table f_UFRK_HZB ([质量等级] nvarchar(20),Department nvarchar(20),"
                                  "ReceiveQuantity money,state_id int)"));
    });
    w.page(6);
    QStringList texts;
    for (const tessik::MessageRecord &r : w.messages->records)
        texts << r.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("未发现用友T+系统。")));
    EXPECT_FALSE(w.conn()->tableExists(QStringLiteral("F_UFRKDJ")));
    EXPECT_FALSE(w.form->gradeOutput()->gradeQuery()->isOpen());
}

TEST_F(Page7StockIn, TabGoesAlongTheStockInBarAsItReads)
{
    const QStringList order { QStringLiteral("DateTimePicker3"), QStringLiteral("ComboBoxTj"),
        QStringLiteral("BitBtn9"), QStringLiteral("FUN5"), QStringLiteral("RadioButton1") };
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget *w = w_widget(order.at(i));
        ASSERT_NE(w, nullptr) << order.at(i).toStdString();
        // The date edit's inner line edit is part of it; panels take no focus.
        QWidget *next = w->nextInFocusChain();
        while (next && (next->parentWidget() == w || !(next->focusPolicy() & Qt::TabFocus)))
            next = next->nextInFocusChain();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->objectName(), order.at(i + 1)) << order.at(i).toStdString();
    }
}

TEST_F(Page7StockIn, ProductProcessesOfTheChosenProductWithTheListsTitles)
{
    tessik::GetConfigParaS(QStringLiteral("RB_TypeA"), QStringLiteral("0"), conn());
    fetch();
    tessik::SetGridTitle(QStringLiteral("DBGridEh_bvgxT"), QStringLiteral("ip_gsxu=工序名称"), conn(),
                         grade->processGrid());
    // The page's process list opens on the general processes; the title is applied anew below.
    tessik::GridColumn name = grade->processGrid()->column(
        grade->processGrid()->columnOfField(QStringLiteral("ip_gsxu")));
    name.title = QStringLiteral("ip_gsxu");
    grade->processGrid()->setColumn(grade->processGrid()->columnOfField(QStringLiteral("ip_gsxu")), name);
    // One line of CP002 chosen.
    tessik::Grid *lines = tplus->summaryLineGrid();
    hostdb::Dataset *ds = lines->dataset();
    int row = -1;
    for (int r = 0; r < ds->rowCount() && row < 0; ++r)
        if (ds->value(r, ds->fieldIndex(QStringLiteral("InventoryCode"))).toString() == QStringLiteral("CP002"))
            row = r;
    ASSERT_GE(row, 0);
    lines->setRowSelected(row, true);
    ds->setCurrentRow(row);
    emit lines->dblClick();
    EXPECT_EQ(alerts(), QStringList());
    hostdb::Dataset *processes = grade->processQuery();
    EXPECT_TRUE(processes->sql().contains(QStringLiteral("f_ipgx")));
    EXPECT_EQ(processes->rowCount(),
              tessik::GetSqli(QStringLiteral("select count(*) from f_ipgx where ip_id in (select ip_id from "
                                             "f_ijpn where ip_no='CP002')"),
                              conn()));
    EXPECT_GT(processes->rowCount(), 0);
    const int column = grade->processGrid()->columnOfField(QStringLiteral("ip_gsxu"));
    ASSERT_GE(column, 0);
    EXPECT_EQ(grade->processGrid()->column(column).title, QStringLiteral("工序名称"));
}

// The page entered before the database's first fetch, the stored parameters shown, then the
// clerk types: the fetch that sets the page up keeps what was typed.
TEST_F(Page7StockIn, WhatTheClerkTypedBeforeTheFirstFetchStays)
{
    tessik::GetConfigParaS(QStringLiteral("GWLEdit6"), QStringLiteral("8"), conn());
    tessik::GetConfigParaS(QStringLiteral("GWLEdit7"), QStringLiteral("20"), conn());
    w->page(6);
    ASSERT_FALSE(grade->gradeQuery()->isOpen());
    QLineEdit *attendance = grade->field(QStringLiteral("GWLEdit6"));
    QLineEdit *rate = grade->field(QStringLiteral("GWLEdit7"));
    ASSERT_NE(attendance, nullptr);
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(attendance->text(), QStringLiteral("8"));
    EXPECT_EQ(rate->text(), QStringLiteral("20"));
    for (const auto &[edit, text] : { std::pair { attendance, QStringLiteral("7.5") },
                                      std::pair { rate, QStringLiteral("16.5") } }) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
        ASSERT_EQ(edit->text(), text);
    }
    tplus->BitBtn9Click();
    w->messages->clear();
    ASSERT_TRUE(grade->gradeQuery()->isOpen());
    EXPECT_EQ(attendance->text(), QStringLiteral("7.5"));
    EXPECT_EQ(rate->text(), QStringLiteral("16.5"));
    // A worker without attendance is confirmed with the typed default.
    const qint64 gp = chooseAll();
    addProcess(QStringLiteral("001"), QStringLiteral("A级"));
    ModuleWindow::cell(w->personnel()->candidateGrid(), QStringLiteral("R0001"), QStringLiteral("出勤"), QString());
    w->tickCandidates({ QStringLiteral("R0001") });
    w->form->FUN1Click();
    EXPECT_EQ(alerts(), QStringList());
    EXPECT_EQ(tessik::GetSqlStr(QStringLiteral("select chuqin from F_UFRKDJ_P where DJP_ID in (select DJP_ID from "
                                               "F_UFRKDJ where GP_ID=?)"),
                                conn(), { gp }),
              QStringLiteral("7.5"));
    // Entering the page again loads the stored parameters, as every entry does.
    w->page(0);
    w->page(6);
    EXPECT_EQ(attendance->text(), QStringLiteral("8"));
}

// A page 7 batch deleted from the batch list takes its product, quantity, grade quantities
// and the ticks of its summary lines with it.
TEST_F(Page7StockIn, ADeletedBatchLeavesNothingOfItsChoiceOnThePage)
{
    fetch();
    const qint64 gp = chooseAll();
    ASSERT_GT(gp, 0);
    hostdb::Dataset *input = w->pages()->inputQuery();
    ASSERT_FALSE(input->isEmpty());
    ASSERT_FALSE(input->value(QStringLiteral("ip_no")).toString().isEmpty());
    ASSERT_GT(grade->deptQuery()->rowCount(), 0);
    ASSERT_FALSE(tplus->summaryLineGrid()->selectedRows().isEmpty());
    // A grade being prepared from the lines, too.
    addProcess(QStringLiteral("001"), QStringLiteral("A级"));
    ASSERT_EQ(grade->gradeQuery()->rowCount(), 1);
    w->messages->queueAnswer(tessik::Yes);
    ASSERT_TRUE(w->form->generator()->deleteBatch());
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from F_GroupPW where GP_ID=?"), conn(), { gp }), 0);
    EXPECT_TRUE(input->isEmpty() || input->value(QStringLiteral("ip_no")).isNull());
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from ") + w->form->context().inputTable(), conn()), 0);
    EXPECT_TRUE(grade->deptQuery()->isEmpty());
    EXPECT_TRUE(grade->gradeQuery()->isEmpty());
    EXPECT_TRUE(tplus->summaryLineGrid()->selectedRows().isEmpty());
    // The lines are free again, and shown so.
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from f_UFRK_HZB where GP_ID=?"), conn(), { gp }), 0);
    hostdb::Dataset *lines = tplus->summaryLines();
    for (int r = 0; r < lines->rowCount(); ++r)
        EXPECT_TRUE(lines->value(r, lines->fieldIndex(QStringLiteral("GP_ID"))).isNull()) << r;
    // Adding a process now asks for a choice first.
    w->messages->clear();
    addProcess(QStringLiteral("001"), QStringLiteral("A级"));
    EXPECT_EQ(alerts(), QStringList { QStringLiteral("请先选择入库单。") });
}
