// Confirming output (F1) and generating wages (F4) write one batch each: a row the database
// refuses in the middle is undone alone while the others are committed, and a run abandoned
// half-way leaves nothing of it; on both dialects.
#include "../allocation/test_generation_window.h"

#include <allocation/allocationpages.h>
#include <gradeoutput/gradeoutput.h>
#include <tplus/tplusroom.h>

#include <host/db/transaction.h>

#include <QPushButton>
#include <QSqlQuery>

using namespace allocationtest;

namespace {

struct Abandoned {};

// Progress that watches the page 7 tables from another workstation while a command writes, and
// abandons the command (as an error thrown deep inside would) at the `abortAt`-th step whose
// text contains `marker`.
class WatchingProgress : public tessik::Progress {
public:
    WatchingProgress(const fixtures::HostFixture &host, hostdb::Dialect dialect, QString marker, int abortAt)
        : m_other(host.reopen(dialect))
        , m_marker(std::move(marker))
        , m_abortAt(abortAt)
    {
    }
    void showpress(int, int, const QString &text) override
    {
        if (!text.contains(m_marker))
            return;
        seen << QStringLiteral("%1/%2/%3")
                    .arg(tessik::GetSqli(QStringLiteral("select count(*) from F_UFRKDJ"), m_other.get()))
                    .arg(tessik::GetSqli(QStringLiteral("select count(*) from F_UFRKDJ_P"), m_other.get()))
                    .arg(tessik::GetSqli(QStringLiteral("select count(*) from f_jijm where GP_ID is not null"),
                                         m_other.get()));
        if (++m_steps == m_abortAt)
            throw Abandoned {};
    }
    void close() override {}
    QStringList seen; // "outputs/attendance rows/wage records" as the other workstation saw them

private:
    std::unique_ptr<hostdb::Connection> m_other;
    QString m_marker;
    int m_abortAt;
    int m_steps = 0;
};

// A T+ system on the server: page 7 is set up only where there is one.
void tplusSystem(hostdb::Connection *conn)
{
    QString error;
    auto system = hostdb::Connection::openServer(conn->serverFolder(), hostdb::Dialect::Server,
                                                 QStringLiteral("UFTSystem"), &error);
    ASSERT_TRUE(system) << error.toStdString();
    exec(system.get(), QStringLiteral("create table EAP_Account (cAcc_Name nvarchar(50), DsName nvarchar(50))"));
}

// The stock-in tables as an extraction and a summary leave them, a page 7 batch in state 1 with
// its summary lines, and one process (240 per 1000 pieces, 5 posts).
void stockInBatch(hostdb::Connection *conn)
{
    if (conn->dialect() == hostdb::Dialect::Server)
        tplusSystem(conn);
    exec(conn, QStringLiteral("create table f_UFRKH (VoucherCode nvarchar(30),VoucherDate datetime)"));
    exec(conn, QStringLiteral("insert into f_UFRKH values ('RK-0001',?)"), {QDate::currentDate()});
    exec(conn, QStringLiteral("create table f_UFRK_HZB ([质量等级] nvarchar(20),Department nvarchar(20),"
                              "ReceiveQuantity money,state_id int,RKHZ_ID int,GP_ID int)"));
    exec(conn, QStringLiteral("insert into F_GroupPW (GP_NO,riqi,GP_type,GP_Quantity,zhidan,Persons,"
                              "state_id) values ('P7-1',?,6,500,?,0,1)"),
         {QDate::currentDate(), adminName()});
    exec(conn, QStringLiteral("insert into f_UFRK_HZB ([质量等级],Department,ReceiveQuantity,RKHZ_ID,GP_ID) "
                              "values ('A级','一车间',500,1,?)"),
         {conn->lastInsertId()});
    if (!conn->columnExists(QStringLiteral("f_bvgx"), QStringLiteral("zldj")))
        exec(conn, QStringLiteral("alter table f_bvgx add zldj nvarchar(20)"));
    if (!conn->columnExists(QStringLiteral("f_bvgx"), QStringLiteral("dgrs")))
        exec(conn, QStringLiteral("alter table f_bvgx add dgrs int"));
    exec(conn, QStringLiteral("insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,ip_hsdw,zldj,dgrs) "
                              "values ('T901','包装',240,'件','A级',5)"));
}

// The desktop database offers no stock-in interface on the page: the tables the page makes on
// the server are made here in the desktop's own forms.
void desktopTables(hostdb::Connection *conn)
{
    exec(conn, QStringLiteral("create table F_UFRKDJ (gsxu_no varchar(20),ip_gsxu varchar(40),zldj varchar(20),"
                              "ip_djjw currency,ip_uuld currency,dgrs int,cqrs int,jjxc currency,jjft currency,"
                              "jsft currency,GP_ID int,DJP_ID counter,rx currency,gxrx currency)"));
    exec(conn, QStringLiteral("create table F_UFRKDJ_S (gsxu_no varchar(20),ip_gsxu varchar(40),zldj varchar(20),"
                              "ip_djjw currency,ip_uuld currency,DJP_ID int,A_ID counter)"));
    exec(conn, QStringLiteral("create table F_UFRKDJ_P (DJP_ID int,ry_no varchar(20),ry_name varchar(20),"
                              "chuqin currency,QQKK currency,CQGZ currency)"));
}

class Page7Batches : public ::testing::TestWithParam<hostdb::Dialect> {
protected:
    void SetUp() override
    {
        const bool desktop = GetParam() == hostdb::Dialect::Desktop;
        w = std::make_unique<ModuleWindow>(
            adminName(),
            [desktop](hostdb::Connection *conn) {
                stockInBatch(conn);
                if (desktop)
                    desktopTables(conn);
            },
            GetParam());
        ASSERT_TRUE(w->opened);
        w->page(6);
        // The voucher header list as the day's extraction leaves it.
        hostdb::Dataset *vouchers = w->form->tplus()->voucherHeaders();
        vouchers->setConnection(conn());
        vouchers->setSql(QStringLiteral("select * from f_UFRKH"));
        ASSERT_TRUE(vouchers->open());
        grade = w->form->gradeOutput();
        ASSERT_NE(grade, nullptr);
        if (desktop) {
            ASSERT_TRUE(grade->pageSetup());
        }
        w->batches()->openToday();
        ASSERT_FALSE(grade->currentBatch().isNull());
        gp = grade->currentBatch().toLongLong();
        exec(conn(), QStringLiteral("insert into ") + w->form->context().inputTable()
                         + QStringLiteral(" (riqi,ip_no,ip_name,ip_gvge,ip_uuld) values (?,'P01','衬衫','XL',500)"),
             {QDate::currentDate()});
        w->pages()->inputQuery()->close();
        w->pages()->inputQuery()->open();
        grade->field(QStringLiteral("GWLEdit6"))->setText(QStringLiteral("6"));
        w->messages->clear();
    }
    hostdb::Connection *conn() const { return w->conn(); }
    // Typed as a clerk types: the field emptied, then the keys one by one.
    void type(const char *name, const QString &text) const
    {
        QLineEdit *e = grade->field(QString::fromLatin1(name));
        ASSERT_NE(e, nullptr) << name;
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        for (const QChar ch : text)
            QTest::keyClick(e, char(ch.unicode()));
        ASSERT_EQ(e->text(), text) << name;
    }
    // The process 包装 with its whole quantity, 5 posts, for four workers (6, 6, 6 and 3 hours).
    void prepareConfirmation()
    {
        hostdb::Dataset *ds = grade->processQuery();
        ASSERT_TRUE(ds->isOpen());
        int row = -1;
        for (int r = 0; r < ds->rowCount(); ++r)
            if (ds->value(r, ds->fieldIndex(QStringLiteral("gsxu_no"))).toString() == QLatin1String("T901"))
                row = r;
        ASSERT_GE(row, 0);
        ds->setCurrentRow(row);
        grade->processGrid()->clearSelection();
        grade->processGrid()->setRowSelected(row, true);
        grade->DBGridEh_bvgxDblClick();
        grade->field(QStringLiteral("GWLEdit1"))->setText(QStringLiteral("5"));
        const QStringList hours {QStringLiteral("6"), QStringLiteral("6"), QStringLiteral("6"), QStringLiteral("3")};
        QStringList numbers;
        for (int i = 0; i < hours.size(); ++i) {
            numbers << QStringLiteral("R000%1").arg(i + 1);
            ModuleWindow::cell(w->personnel()->candidateGrid(), numbers.last(), QStringLiteral("出勤"), hours[i]);
        }
        w->tickCandidates(numbers);
    }
    // Confirmed, shared out and estimated: 175, 175, 175 and 75 for the four workers.
    void estimated()
    {
        prepareConfirmation();
        grade->FUN1Click();
        w->messages->queueAnswer(tessik::OK);
        grade->FUN2Click();
        grade->FUN3Click();
        ASSERT_EQ(state(), 4);
        w->messages->clear();
    }
    void refuse(const QString &table, const QString &ryNo) const
    {
        QSqlQuery trigger(conn()->database());
        ASSERT_TRUE(trigger.exec(QStringLiteral("CREATE TRIGGER refuse_worker BEFORE INSERT ON %1 WHEN NEW.ry_no = '%2' "
                                                "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                                     .arg(table, ryNo)));
    }
    void allowAgain() const
    {
        QSqlQuery drop(conn()->database());
        ASSERT_TRUE(drop.exec(QStringLiteral("DROP TRIGGER refuse_worker")));
    }
    int state() const
    {
        return tessik::GetSqli(QStringLiteral("select state_id from F_GroupPW where GP_ID=?"), conn(), {gp});
    }
    // What another workstation sees: the rows of `sql` (one parameter, the batch) as texts.
    QStringList committed(const QString &sql) const
    {
        auto other = w->host.reopen(GetParam());
        QStringList out;
        for (const QStringList &row : rows(other.get(), sql, {gp}))
            out << row.join(u'|');
        return out;
    }
    int committedRows(const QString &table) const
    {
        auto other = w->host.reopen(GetParam());
        return tessik::GetSqli(QStringLiteral("select count(*) from ") + table, other.get());
    }
    int refusals() const
    {
        int n = 0;
        for (const tessik::MessageRecord &r : w->messages->records)
            if (r.text.contains(QStringLiteral("refused by the test")))
                ++n;
        return n;
    }

    std::unique_ptr<ModuleWindow> w;
    korvex::GradeOutput *grade = nullptr;
    qint64 gp = 0;
};

const QString kWorkers = QStringLiteral(
    "select ry_no,chuqin from F_UFRKDJ_P where DJP_ID in (select DJP_ID from F_UFRKDJ where GP_ID=?) order by ry_no");
const QString kRecords = QStringLiteral("select ry_no,jjje from f_jijm where GP_ID=? order by ry_no");

TEST_P(Page7Batches, AWorkerRowRefusedInTheMiddleOfAConfirmationIsUndoneAlone)
{
    refuse(QStringLiteral("F_UFRKDJ_P"), QStringLiteral("R0002"));
    prepareConfirmation();
    grade->FUN1Click();
    EXPECT_EQ(refusals(), 1);
    // Committed: the output with its grade and the three other workers; the batch is confirmed.
    EXPECT_EQ(committed(QStringLiteral("select ip_gsxu,ip_uuld,jjxc,dgrs from F_UFRKDJ where GP_ID=?")),
              QStringList{QStringLiteral("包装|500|120|5")});
    EXPECT_EQ(committed(QStringLiteral("select count(*) from F_UFRKDJ_S where DJP_ID in (select DJP_ID from F_UFRKDJ "
                                       "where GP_ID=?)")),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(committed(kWorkers), (QStringList{QStringLiteral("R0001|6"), QStringLiteral("R0003|6"),
                                                QStringLiteral("R0004|3")}));
    EXPECT_EQ(state(), 2);
    EXPECT_EQ(hostdb::BatchTransaction::current(conn()), nullptr);
    // The lists show what was written.
    EXPECT_EQ(grade->outputQuery()->rowCount(), 1);
    EXPECT_EQ(grade->workerQuery()->rowCount(), 3);
    EXPECT_TRUE(grade->gradeQuery()->isEmpty());
}

TEST_P(Page7Batches, AnAbandonedConfirmationLeavesNothingOfIt)
{
    auto progress = std::make_shared<WatchingProgress>(w->host, GetParam(), QStringLiteral("正在复制"), 3);
    tessik::setProgress(progress);
    prepareConfirmation();
    EXPECT_THROW(grade->FUN1Click(), Abandoned);
    // While the rows were written the other workstation saw none of them.
    EXPECT_EQ(progress->seen, (QStringList{QStringLiteral("0/0/0"), QStringLiteral("0/0/0"), QStringLiteral("0/0/0")}));
    EXPECT_EQ(committed(QStringLiteral("select count(*) from F_UFRKDJ where GP_ID=?")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(committedRows(QStringLiteral("F_UFRKDJ_S")), 0);
    EXPECT_EQ(committedRows(QStringLiteral("F_UFRKDJ_P")), 0);
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(hostdb::BatchTransaction::current(conn()), nullptr);
    // The process being prepared is still there; the confirmation runs as usual.
    tessik::setProgress(w->progress);
    EXPECT_EQ(grade->gradeQuery()->rowCount(), 1);
    w->tickCandidates({QStringLiteral("R0001"), QStringLiteral("R0002"), QStringLiteral("R0003"), QStringLiteral("R0004")});
    grade->FUN1Click();
    EXPECT_EQ(committed(kWorkers).size(), 4);
    EXPECT_EQ(state(), 2);
}

TEST_P(Page7Batches, AWageRecordRefusedInTheMiddleIsUndoneAloneAndTheNextRunWritesOnlyIt)
{
    estimated();
    refuse(QStringLiteral("f_jijm"), QStringLiteral("R0002"));
    grade->FUN4Click();
    EXPECT_EQ(refusals(), 1);
    EXPECT_EQ(committed(kRecords), (QStringList{QStringLiteral("R0001|175"), QStringLiteral("R0003|175"),
                                                QStringLiteral("R0004|75")}));
    // Not finished: the batch keeps its state and the command stays offered.
    EXPECT_EQ(state(), 4);
    EXPECT_TRUE(w->form->functionButton(4)->isEnabled());
    EXPECT_EQ(hostdb::BatchTransaction::current(conn()), nullptr);
    // Run again once the database takes the record: only the missing one is written.
    allowAgain();
    w->messages->clear();
    grade->FUN4Click();
    EXPECT_EQ(refusals(), 0);
    EXPECT_EQ(committed(kRecords), (QStringList{QStringLiteral("R0001|175"), QStringLiteral("R0002|175"),
                                                QStringLiteral("R0003|175"), QStringLiteral("R0004|75")}));
    EXPECT_EQ(committed(QStringLiteral("select sum(jjje) from f_jijm where GP_ID=?")), QStringList{QStringLiteral("600")});
    EXPECT_EQ(state(), 5);
}

TEST_P(Page7Batches, AnAbandonedWageRunLeavesNoRecord)
{
    estimated();
    auto progress = std::make_shared<WatchingProgress>(w->host, GetParam(), QStringLiteral("计件工资"), 3);
    tessik::setProgress(progress);
    EXPECT_THROW(grade->FUN4Click(), Abandoned);
    // Two records were written before the third step; the other workstation saw none.
    EXPECT_EQ(progress->seen, (QStringList{QStringLiteral("1/4/0"), QStringLiteral("1/4/0"), QStringLiteral("1/4/0")}));
    EXPECT_EQ(committed(QStringLiteral("select count(*) from f_jijm where GP_ID=?")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(state(), 4);
    EXPECT_EQ(hostdb::BatchTransaction::current(conn()), nullptr);
    tessik::setProgress(w->progress);
    grade->FUN4Click();
    EXPECT_EQ(committed(QStringLiteral("select count(*),sum(jjje) from f_jijm where GP_ID=?")),
              QStringList{QStringLiteral("4|600")});
    EXPECT_EQ(state(), 5);
}

// Two grades whose piece wages each end in half a ten-thousandth, and a default attendance of
// 7.5 typed by the clerk: the piece wage of the post is summed exactly and rounded once, and
// every amount after it follows, on both dialects.
TEST_P(Page7Batches, TwoGradesOfHalfTenThousandthsAndADefaultAttendanceOfSevenAndAHalf)
{
    // 缝合 A级 at 12.55 and B级 at 10.05 per 1000 pieces, 4 posts; 101 and 99 pieces.
    exec(conn(), QStringLiteral("insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,ip_hsdw,zldj,dgrs) "
                                "values ('T902','缝合',12.55,'件','A级',4)"));
    exec(conn(), QStringLiteral("insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,ip_hsdw,zldj,dgrs) "
                                "values ('T902','缝合',10.05,'件','B级',4)"));
    hostdb::Dataset *processes = grade->processQuery();
    processes->refresh();
    const QString dept = w->form->context().gradeDeptTable();
    // The desktop database never sets the page up: its department grade table in its own form.
    if (!conn()->tableExists(dept)) {
        exec(conn(), QStringLiteral("create table ") + dept
                         + QStringLiteral(" (A_ID counter,zldj varchar(20),Department varchar(20),ip_uuld currency)"));
        grade->deptQuery()->setSql(QStringLiteral("select * from ") + dept);
        grade->deptQuery()->open();
    }
    exec(conn(), QStringLiteral("insert into ") + dept
                     + QStringLiteral(" (zldj,Department,ip_uuld) values ('A级','一车间',101),('B级','二车间',99)"));
    grade->deptQuery()->refresh();
    grade->processGrid()->clearSelection();
    for (int r = 0; r < processes->rowCount(); ++r)
        if (processes->value(r, processes->fieldIndex(QStringLiteral("gsxu_no"))).toString() == QLatin1String("T902")) {
            grade->processGrid()->setRowSelected(r, true);
            processes->setCurrentRow(r);
        }
    grade->DBGridEh_bvgxDblClick();
    ASSERT_EQ(grade->gradeQuery()->rowCount(), 2);
    ASSERT_EQ(w->messages->records.size(), 0);
    type("GWLEdit6", QStringLiteral("7.5"));
    type("GWLEdit1", QStringLiteral("4"));
    // R0001 without attendance takes the default; R0003 worked 3 of the 7.5 hours.
    ModuleWindow::cell(w->personnel()->candidateGrid(), QStringLiteral("R0001"), QStringLiteral("出勤"), QString());
    ModuleWindow::cell(w->personnel()->candidateGrid(), QStringLiteral("R0002"), QStringLiteral("出勤"),
                       QStringLiteral("7.5"));
    ModuleWindow::cell(w->personnel()->candidateGrid(), QStringLiteral("R0003"), QStringLiteral("出勤"),
                       QStringLiteral("3"));
    w->tickCandidates({QStringLiteral("R0001"), QStringLiteral("R0002"), QStringLiteral("R0003")});
    grade->FUN1Click();
    const QString outputs = QStringLiteral("select ip_uuld,dgrs,cqrs,jjxc,jjft,jsft,rx,gxrx from F_UFRKDJ where GP_ID=?");
    // J = 1.26755 + 0.99495 = 2.2625 (each grade rounded first: 2.2626).
    EXPECT_EQ(committed(outputs), QStringList{QStringLiteral("200|4|3|2.2625|<null>|<null>|<null>|<null>")});
    // Time-work: 1.5 hours at 12.35 = 18.525 over 3 workers.
    type("GWLEdit3", QStringLiteral("1.5"));
    type("GWLEdit7", QStringLiteral("12.35"));
    w->messages->queueAnswer(tessik::OK);
    grade->FUN2Click();
    // V = 2.2625 × (4 − 3): 0.7542 each; rx = 2.2625 + 0.7542 + 6.175.
    EXPECT_EQ(committed(outputs), QStringList{QStringLiteral("200|4|3|2.2625|0.7542|6.175|9.1917|27.5751")});
    grade->FUN3Click();
    // 9.1917 ÷ 7.5 × 3 = 3.67668; its 5.515 goes to the two full-time workers, 2.7575 each.
    EXPECT_EQ(committed(QStringLiteral("select ry_no,chuqin,CQGZ,QQKK from F_UFRKDJ_P where DJP_ID in (select DJP_ID "
                                       "from F_UFRKDJ where GP_ID=?) order by ry_no")),
              (QStringList{QStringLiteral("R0001|7.5|11.9492|-2.7575"), QStringLiteral("R0002|7.5|11.9492|-2.7575"),
                           QStringLiteral("R0003|3|3.6767|5.515")}));
    grade->FUN4Click();
    EXPECT_EQ(committed(kRecords), (QStringList{QStringLiteral("R0001|11.9492"), QStringLiteral("R0002|11.9492"),
                                                QStringLiteral("R0003|3.6767")}));
    EXPECT_EQ(committed(QStringLiteral("select sum(jjje) from f_jijm where GP_ID=?")), QStringList{QStringLiteral("27.5751")});
    EXPECT_EQ(state(), 5);
}

// Two workers refused in one confirmation: the others are written and one message says it.
TEST_P(Page7Batches, RefusedWorkerRowsAreToldOnceWithTheirCount)
{
    QSqlQuery trigger(conn()->database());
    ASSERT_TRUE(trigger.exec(QStringLiteral("CREATE TRIGGER refuse_worker BEFORE INSERT ON F_UFRKDJ_P WHEN NEW.ry_no "
                                            "IN ('R0002','R0003') BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")));
    prepareConfirmation();
    grade->FUN1Click();
    EXPECT_EQ(refusals(), 1);
    auto name = [this](const char *no) {
        return tessik::GetSqlStr(QStringLiteral("select ry_name from f_rfyr where ry_no=?"), conn(),
                                 {QString::fromLatin1(no)});
    };
    EXPECT_TRUE(w->messages->contains(QStringLiteral("2 人的出勤记录保存失败（%1、%2）：\r")
                                          .arg(name("R0002"), name("R0003"))));
    EXPECT_EQ(committed(kWorkers), (QStringList{QStringLiteral("R0001|6"), QStringLiteral("R0004|3")}));
    EXPECT_EQ(state(), 2);
}

// Every worker of the candidate list confirmed for the process three times: more records than
// one statement takes, on both dialects the same records as the dataset writes them one by one.
TEST_P(Page7Batches, ManyRecordsOverSeveralProcessesAreWrittenAsOneByOneAndARefusedOneAloneMissing)
{
    tessik::Grid *candidates = w->personnel()->candidateGrid();
    const int workers = candidates->dataset()->rowCount();
    ASSERT_GE(workers, 50);
    for (int p = 0; p < 3; ++p) {
        prepareConfirmation();
        candidates->selectAll();
        emit candidates->mouseUp();
        grade->FUN1Click();
    }
    ASSERT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from F_UFRKDJ_P"), conn()), 3 * workers);
    w->messages->queueAnswer(tessik::OK);
    grade->FUN2Click();
    grade->FUN3Click();
    ASSERT_EQ(state(), 4);
    w->messages->clear();
    // The worker of the 150th record is refused: the worker's record of each process is
    // undone alone, in whichever statement it goes.
    const QString refusedWorker = tessik::GetSqlStr(
        QStringLiteral("select ry_no from F_UFRKDJ_P order by DJP_ID,ry_no limit 1 offset 149"), conn());
    refuse(QStringLiteral("f_jijm"), refusedWorker);
    grade->FUN4Click();
    // One message for the three refused records, with what was written.
    EXPECT_EQ(refusals(), 1);
    const QString refusedName = tessik::GetSqlStr(QStringLiteral("select ry_name from f_rfyr where ry_no=?"), conn(),
                                                  {refusedWorker});
    EXPECT_TRUE(w->messages->contains(QStringLiteral("已生成 %1 条计件工资记录，3 条计件工资记录保存失败（%2、%2、%2）：")
                                          .arg(3 * workers - 3)
                                          .arg(refusedName)));
    EXPECT_EQ(committed(QStringLiteral("select count(*) from f_jijm where GP_ID=? and ry_no<>'") + refusedWorker
                        + QStringLiteral("'")),
              QStringList{QString::number(3 * workers - 3)});
    EXPECT_EQ(committed(QStringLiteral("select count(*) from f_jijm where GP_ID=? and ry_no='") + refusedWorker
                        + QStringLiteral("'")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(state(), 4);
    allowAgain();
    w->messages->clear();
    grade->FUN4Click();
    EXPECT_EQ(refusals(), 0);
    EXPECT_EQ(state(), 5);
    // The fields every record shares, with the types they are stored as.
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    EXPECT_EQ(committed(QStringLiteral("select typeof(riqi),riqi,typeof(jjje),typeof(GP_ID),typeof(State_id),State_id,"
                                       "zhidan,jj_type,ip_no,ip_name,ip_gvge,gsxu_no,ip_gsxu,count(*) from f_jijm "
                                       "where GP_ID=? group by typeof(riqi),riqi,typeof(jjje),typeof(GP_ID),"
                                       "typeof(State_id),State_id,zhidan,jj_type,ip_no,ip_name,ip_gvge,gsxu_no,ip_gsxu")),
              QStringList{QStringLiteral("text|") + day + QStringLiteral("T00:00:00.000|real|integer|integer|3|") + adminName()
                          + QStringLiteral("|") + korvex::AllocationPages::pageCaption(6)
                          + QStringLiteral("|P01|衬衫|XL|T901|包装|") + QString::number(3 * workers)});
    // Each record is its worker's attendance wage, in the order of the attendance rows (the
    // refused worker's come last, from the second run), with the worker's own fields.
    const QString others = QStringLiteral(" and ry_no<>'") + refusedWorker + QStringLiteral("'");
    EXPECT_EQ(committed(QStringLiteral("select ry_no,jjje from f_jijm where GP_ID=?") + others
                        + QStringLiteral(" order by jj_id"))
                  .join(u' '),
              committed(QStringLiteral("select ry_no,CQGZ from F_UFRKDJ_P where DJP_ID in (select DJP_ID from "
                                       "F_UFRKDJ where GP_ID=?)")
                        + others + QStringLiteral(" order by DJP_ID,ry_no"))
                  .join(u' '));
    EXPECT_EQ(committed(QStringLiteral("select count(*) from f_jijm j join f_rfyr r on r.ry_no=j.ry_no where j.GP_ID=? "
                                       "and j.ry_name=r.ry_name and j.dept_name=r.dept_name and "
                                       "j.dept_bjzu=r.dept_bjzu")),
              QStringList{QString::number(3 * workers)});
    EXPECT_EQ(committed(QStringLiteral("select sum(jjje) from f_jijm where GP_ID=?")),
              committed(QStringLiteral("select sum(gxrx) from F_UFRKDJ where GP_ID=?")));
}

INSTANTIATE_TEST_SUITE_P(BothDialects, Page7Batches,
                         ::testing::Values(hostdb::Dialect::Server, hostdb::Dialect::Desktop),
                         [](const ::testing::TestParamInfo<hostdb::Dialect> &info) {
                             return info.param == hostdb::Dialect::Desktop ? std::string("Access")
                                                                          : std::string("Server");
                         });

} // namespace
