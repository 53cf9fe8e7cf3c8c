// Ticked lines taken as a clerk takes them, with real clicks and keys: a double-click or Enter
// on a ticked line of the stock-in summary lines (入库汇总表) or the page ⑦ process list takes
// every ticked line; a click into a worker's 出勤 cell keeps the other ticks.

#include "../allocation/test_generation_window.h"
#include "../personnel/roomsfixture.h"

#include <gradeoutput/gradeoutput.h>
#include <schema/provisioning.h>
#include <tplus/tplusroom.h>

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

enum class Take { DoubleClick, Enter };
const Take kTakes[] = { Take::DoubleClick, Take::Enter };

QPoint cellCenter(tessik::Grid *grid, int row, int column)
{
    QTableView *v = grid->view();
    return v->visualRect(v->model()->index(row, column)).center();
}

// Ticks `rows` with Ctrl+clicks, then takes `on` (one of them) by a double-click or Enter.
void tickAndTake(tessik::Grid *grid, const QList<int> &rows, int on, Take take)
{
    QWidget *viewport = grid->view()->viewport();
    const int col = grid->columnCount() - 1;
    for (int r : rows)
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, cellCenter(grid, r, col));
    ASSERT_EQ(grid->selectedRows(), rows);
    if (take == Take::DoubleClick) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCenter(grid, on, col));
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, cellCenter(grid, on, col));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, cellCenter(grid, on, col));
    } else {
        ASSERT_TRUE(grid->setCurrentViewRow(on));
        grid->view()->setFocus();
        QTest::keyClick(grid->view(), Qt::Key_Return);
    }
}

// A T+ system, a page ⑦ batch in state 1 with two summary lines (A级 300, B级 200) and the
// processes 包装 A级, 检验 A级 and 检验 B级, as the page ⑦ tests set them up.
void stockInBatch(hostdb::Connection *conn, const QString &maker)
{
    using allocationtest::exec;
    QString error;
    auto system = hostdb::Connection::openServer(conn->serverFolder(), hostdb::Dialect::Server,
        QStringLiteral("UFTSystem"), &error);
    ASSERT_TRUE(system) << error.toStdString();
    exec(system.get(), QStringLiteral("create table EAP_Account (cAcc_Name nvarchar(50), DsName nvarchar(50))"));
    exec(conn, QStringLiteral("create table f_UFRKH (VoucherCode nvarchar(30),VoucherDate datetime)"));
    exec(conn, QStringLiteral("insert into f_UFRKH values ('RK-0001',?)"), { QDate::currentDate() });
    exec(conn, QStringLiteral("create table f_UFRK_HZB (VoucherCode nvarchar(30),Warehouse nvarchar(20),"
                              "[质量等级] nvarchar(20),Department nvarchar(20),InventoryCode nvarchar(20),"
                              "Inventory nvarchar(40),ReceiveQuantity money,state_id int,RKHZ_ID int,"
                              "GP_ID int)"));
    exec(conn, QStringLiteral("insert into F_GroupPW (GP_NO,riqi,GP_type,GP_Quantity,zhidan,Persons,"
                              "state_id) values ('P7-1',?,6,500,?,0,1)"),
        { QDate::currentDate(), maker });
    const qint64 gp = conn->lastInsertId();
    exec(conn, QStringLiteral("insert into f_UFRK_HZB ([质量等级],Department,ReceiveQuantity,RKHZ_ID,GP_ID) "
                              "values ('A级','一车间',300,1,?)"), { gp });
    exec(conn, QStringLiteral("insert into f_UFRK_HZB ([质量等级],Department,ReceiveQuantity,RKHZ_ID,GP_ID) "
                              "values ('B级','一车间',200,1,?)"), { gp });
    for (const char *c : { "zldj nvarchar(20)", "dgrs int" })
        if (!conn->columnExists(QStringLiteral("f_bvgx"), QString::fromLatin1(c).section(u' ', 0, 0)))
            exec(conn, QStringLiteral("alter table f_bvgx add ") + QString::fromLatin1(c));
    exec(conn, QStringLiteral("insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,ip_hsdw,zldj,dgrs) "
                              "values ('101','包装',240,'件','A级',5)"));
    exec(conn, QStringLiteral("insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,ip_hsdw,zldj,dgrs) "
                              "values ('102','检验',250,'件','A级',2)"));
    exec(conn, QStringLiteral("insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,ip_hsdw,zldj,dgrs) "
                              "values ('102','检验',100,'件','B级',2)"));
}

// The T+ tab after the day's fetch, as the stock-in tests set it up.
struct TPlusTab {
    TPlusTab()
        : f(fixtures::HostFixtureOptions { hostdb::Dialect::Server, true, true })
    {
        messages = std::make_shared<tessik::RecordingMessages>();
        tessik::setMessages(messages);
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
        ctx.conn = f.conn();
        ctx.user = korvex::kAdministrator;
        korvex::Provisioning::run(ctx, {});
        ctx.tables[0] = QStringLiteral("TMP_INPUTREC");
        ctx.tables[5] = QStringLiteral("TMP_GRADEDEPT");
        f.conn()->exec(QStringLiteral("select * into TMP_INPUTREC from f_jijm where 1=0"));
        auto *layout = new QVBoxLayout(&tab);
        auto *bar = new QWidget(&tab);
        bar->setObjectName(QStringLiteral("Panel13"));
        auto *barLayout = new QHBoxLayout(bar);
        fun5 = new QPushButton(QStringLiteral("导入入库单"), bar);
        fun5->setObjectName(QStringLiteral("FUN5"));
        barLayout->addWidget(fun5);
        layout->addWidget(bar);
        layout->addStretch(1);
        new QVBoxLayout(&options);
        korvex::TPlusLinks links;
        links.batchMade = [this](qint64 id) { made << id; };
        room = std::make_unique<korvex::TPlusRoom>(ctx, &tab, &options, fun5, links);
        tab.resize(1300, 800);
        tab.show();
        room->pageEntered();
        tab.findChild<QDateEdit *>(QStringLiteral("DateTimePicker3"))->setDate(QDate::currentDate());
        room->BitBtn9Click();
        messages->clear();
    }
    ~TPlusTab()
    {
        room.reset();
        tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
    }
    fixtures::HostFixture f;
    korvex::PluginContext ctx;
    QWidget tab, options;
    QPushButton *fun5 = nullptr;
    std::unique_ptr<korvex::TPlusRoom> room;
    std::shared_ptr<tessik::RecordingMessages> messages;
    QList<qint64> made;
};

// 入库汇总表: three lines ticked, a double-click or Enter on one of them makes the batch of all
// three (the input record's quantity is their sum).
TEST(TickedLines, SummaryLinesAreTakenTogether)
{
    for (const Take take : kTakes) {
        TPlusTab t;
        hostdb::Dataset *lines = t.room->summaryLines();
        ASSERT_GT(lines->rowCount(), 2);
        tessik::Grid *grid = t.room->summaryLineGrid();
        ASSERT_TRUE(grid->isVisible());
        const int q = lines->fieldIndex(QStringLiteral("ReceiveQuantity"));
        double sum = 0;
        for (int r : { 0, 1, 2 })
            sum += lines->value(r, q).toDouble();
        tickAndTake(grid, { 0, 1, 2 }, 1, take);
        ASSERT_EQ(t.made.size(), 1) << t.messages->texts().join(u'|').toStdString();
        EXPECT_DOUBLE_EQ(tessik::GetSqlFloat(QStringLiteral("select ip_uuld from TMP_INPUTREC"), t.ctx.conn), sum)
            << (take == Take::Enter ? "Enter" : "double-click");
    }
}

// The page ⑦ process list: two grades of a process ticked, a double-click or Enter on one of
// them adds both to the quality-grade list.
TEST(TickedLines, ProcessesAreAddedTogether)
{
    for (const Take take : kTakes) {
        allocationtest::ModuleWindow w(allocationtest::adminName(), [](hostdb::Connection *conn) {
            stockInBatch(conn, allocationtest::adminName());
        });
        ASSERT_TRUE(w.opened);
        w.form->show();
        w.page(6);
        korvex::GradeOutput *grade = w.form->gradeOutput();
        ASSERT_NE(grade, nullptr);
        hostdb::Connection *conn = w.conn();
        // the voucher header list as the day's extraction leaves it
        hostdb::Dataset *vouchers = w.form->tplus()->voucherHeaders();
        vouchers->setConnection(conn);
        vouchers->setSql(QStringLiteral("select * from f_UFRKH"));
        ASSERT_TRUE(vouchers->open());
        // the chosen stock-in lines: the input record and the grade quantities by department
        allocationtest::exec(conn, QStringLiteral("insert into ") + w.form->context().inputTable()
                + QStringLiteral(" (riqi,ip_no,ip_name,ip_uuld) values (?,'P01','衬衫',500)"),
            { QDate::currentDate() });
        w.pages()->inputQuery()->close();
        w.pages()->inputQuery()->open();
        allocationtest::exec(conn, QStringLiteral("insert into ") + w.form->context().gradeDeptTable()
                + QStringLiteral(" (zldj,Department,ip_uuld) select [质量等级],Department,ReceiveQuantity "
                                 "from f_UFRK_HZB where GP_ID is not null"));
        grade->deptQuery()->close();
        grade->deptQuery()->open();
        tessik::Grid *grid = w.form->findChild<tessik::Grid *>(QStringLiteral("DBGridEh_bvgx"));
        ASSERT_TRUE(grid);
        // 检验 A级 and 检验 B级
        hostdb::Dataset *proc = grid->dataset();
        QList<int> inspection;
        for (int r = 0; r < proc->rowCount(); ++r)
            if (proc->value(r, proc->fieldIndex(QStringLiteral("ip_gsxu"))).toString() == QStringLiteral("检验"))
                inspection << r;
        ASSERT_EQ(inspection.size(), 2);
        ASSERT_TRUE(grid->isVisible());
        tickAndTake(grid, inspection, inspection[1], take);
        EXPECT_EQ(allocationtest::rows(conn, QStringLiteral("select zldj,ip_uuld from ")
                          + w.form->context().gradeTable() + QStringLiteral(" order by zldj")),
            (QList<QStringList> { { "A级", "300" }, { "B级", "200" } }))
            << (take == Take::Enter ? "Enter" : "double-click") << " "
            << w.messages->texts().join(u'|').toStdString();
    }
}

// Page ④: three workers ticked; a click into the 出勤 cell of one of them (to type its
// attendance) keeps all three; the typed value and Enter copy the three, with the value.
TEST(TickedLines, ClickIntoTheAttendanceCellKeepsTheWorkers)
{
    roomstest::Rooms r;
    r.page(3);
    tessik::Grid *grid = r.personnel->candidateGrid();
    const int col = grid->columnOfField(QStringLiteral("出勤"));
    ASSERT_GE(col, 0);
    QWidget *viewport = grid->view()->viewport();
    const int name = grid->columnOfField(QStringLiteral("姓名"));
    for (int row : { 0, 1, 2 })
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, cellCenter(grid, row, name));
    ASSERT_EQ(grid->selectedRows(), (QList<int> { 0, 1, 2 }));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCenter(grid, 1, col));
    EXPECT_EQ(grid->selectedRows(), (QList<int> { 0, 1, 2 }));
    r.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&r.window));
    grid->view()->setFocus();
    QTest::keyClicks(grid->view(), QStringLiteral("7"));
    QLineEdit *editor = nullptr;
    for (QLineEdit *e : viewport->findChildren<QLineEdit *>())
        if (e->isVisible())
            editor = e;
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_EQ(roomstest::scalar(r.conn(), QStringLiteral("select count(*) from ") + r.ctx.selectedTable()), "3");
    EXPECT_EQ(roomstest::scalar(r.conn(), QStringLiteral("select chuqin from ") + r.ctx.selectedTable()
                      + QStringLiteral(" where ry_no='R0002'"))
                  .toDouble(),
        7.0);
}

} // namespace
