// Allocation page 7 in the module window: a batch whose stock-in lines were chosen (state 1)
// goes through confirming output (F1), the allocation (F2), the daily wage estimate (F3) and
// the wage records (F4), with the clerk's refusals on the way.
#include "../allocation/test_generation_window.h"

#include <gradeoutput/gradeoutput.h>
#include <gradeoutput/gradetables.h>
#include <tplus/tplusroom.h>

#include <host/db/transaction.h>

#include <QPushButton>
#include <QTemporaryDir>

#include <functional>

using namespace allocationtest;

namespace {

const QString kProcessA = QStringLiteral("包装");
const QString kProcessB = QStringLiteral("检验");

// A T+ system on the server: page 7 is set up only where there is one.
void tplusSystem(hostdb::Connection *conn)
{
    QString error;
    auto system = hostdb::Connection::openServer(conn->serverFolder(), hostdb::Dialect::Server,
                                                 QStringLiteral("UFTSystem"), &error);
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves just this helper.
    // The error text of the connection goes into the message.
    ASSERT_TRUE(system) << error.toStdString();
    exec(system.get(), QStringLiteral("create table EAP_Account (cAcc_Name nvarchar(50), DsName nvarchar(50))"));
}

// The stock-in tables as an extraction and a summary leave them, a page 7 batch in state 1
// and its summary lines; processes with a grade and fixed posts.
void stockInBatch(hostdb::Connection *conn, const QString &maker)
{
    // The T+ system comes first, because page 7 sets itself up only on a server that has one.
    tplusSystem(conn);
    exec(conn, QStringLiteral("create table f_UFRKH (VoucherCode nvarchar(30),VoucherDate datetime)"));
    exec(conn, QStringLiteral("insert into f_UFRKH values ('RK-0001',?)"), {QDate::currentDate()});
    exec(conn, QStringLiteral("create table f_UFRK_HZB (VoucherCode nvarchar(30),Warehouse nvarchar(20),"
                              "[质量等级] nvarchar(20),Department nvarchar(20),InventoryCode nvarchar(20),"
                              "Inventory nvarchar(40),ReceiveQuantity money,state_id int,RKHZ_ID int,"
                              "GP_ID int)"));
    // GP_type 6 with state 1 is a page 7 batch whose lines are chosen but not yet confirmed. It is
    // dated today because SetUp finds it through openToday(), and its quantity of 500 is the sum
    // of the two lines below, 300 and 200.
    exec(conn, QStringLiteral("insert into F_GroupPW (GP_NO,riqi,GP_type,GP_Quantity,zhidan,Persons,"
                              "state_id) values ('P7-1',?,6,500,?,0,1)"),
         {QDate::currentDate(), maker});
    // Read before the next insert, which would replace the last id. The two lines that follow are
    // tied to the batch by it.
    const qint64 gp = conn->lastInsertId();
    exec(conn, QStringLiteral("insert into f_UFRK_HZB ([质量等级],Department,ReceiveQuantity,RKHZ_ID,GP_ID) "
                              "values ('A级','一车间',300,1,?)"), {gp});
    exec(conn, QStringLiteral("insert into f_UFRK_HZB ([质量等级],Department,ReceiveQuantity,RKHZ_ID,GP_ID) "
                              "values ('B级','一车间',200,1,?)"), {gp});
    // A free line of another summary stays free.
    exec(conn, QStringLiteral("insert into f_UFRK_HZB ([质量等级],Department,ReceiveQuantity,RKHZ_ID) "
                              "values ('A级','二车间',50,2)"));
    // The host table may already have the two columns, and adding a column a second time is an
    // error.
    if (!conn->columnExists(QStringLiteral("f_bvgx"), QStringLiteral("zldj")))
        exec(conn, QStringLiteral("alter table f_bvgx add zldj nvarchar(20)"));
    if (!conn->columnExists(QStringLiteral("f_bvgx"), QStringLiteral("dgrs")))
        exec(conn, QStringLiteral("alter table f_bvgx add dgrs int"));
    // 包装 at 240 per 1000: 500 pieces make 120 for one post.
    exec(conn, QStringLiteral("insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,ip_hsdw,zldj,dgrs) "
                              "values ('101',?,240,'件','A级',5)"), {kProcessA});
    // Process 102 has two rows under one number, A级 at 250 and B级 at 100 per 1000. Tests that want
    // one of them have to name the grade; without a grade both are taken.
    exec(conn, QStringLiteral("insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,ip_hsdw,zldj,dgrs) "
                              "values ('102',?,250,'件','A级',2)"), {kProcessB});
    exec(conn, QStringLiteral("insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,ip_hsdw,zldj,dgrs) "
                              "values ('102',?,100,'件','B级',2)"), {kProcessB});
}

// Leaves each test with today's batch in state 1, an input record of 500 pieces, two department
// rows (A级 300, B级 200) and no recorded messages. Tests then drive the commands through the
// helpers below and compare both the stored rows and the alerts. A derived fixture changes the
// user by overriding user().
class Page7 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // user() is virtual and is called here, not in a constructor, where the override of a
        // derived fixture would not be in effect yet.
        const QString maker = user();
        w = std::make_unique<ModuleWindow>(maker, [maker](hostdb::Connection *conn) {
            stockInBatch(conn, maker);
            // A clerk may run the four page 7 commands.
            exec(conn, QStringLiteral("insert into usermod (user_name,mod_table,mod_type,mod_func,mod_script) "
                                      "values (?,'f_UFRK_HZB','用友入库单','功能权限','FUN1,FUN2,FUN3,FUN4,')"),
                 {maker});
        });
        ASSERT_TRUE(w->opened);
        // Pages are counted from 0, so 6 is page 7.
        w->page(6);
        // The voucher header list as the day's extraction leaves it.
        hostdb::Dataset *vouchers = w->form->tplus()->voucherHeaders();
        // No extraction runs in the test, so the dataset gets its connection and its query by
        // hand.
        vouchers->setConnection(conn());
        vouchers->setSql(QStringLiteral("select * from f_UFRKH"));
        ASSERT_TRUE(vouchers->open());
        grade = w->form->gradeOutput();
        ASSERT_NE(grade, nullptr);
        w->batches()->openToday();
        // All later steps work on the current batch. Without one the id below would be 0 and every
        // query by GP_ID would find nothing, so the set-up stops here.
        ASSERT_FALSE(grade->currentBatch().isNull());
        gp = grade->currentBatch().toLongLong();
        // The input record of the chosen lines: product and their summed quantity.
        const QString input = w->form->context().inputTable();
        exec(conn(), QStringLiteral("insert into ") + input
                         + QStringLiteral(" (riqi,ip_no,ip_name,ip_gvge,ip_uuld) values (?,'P01',"
                                          "'衬衫','XL',500)"),
             {QDate::currentDate()});
        // The row was inserted by SQL past the dataset, which shows it only after being opened
        // again. The department rows below need the same.
        w->pages()->inputQuery()->close();
        w->pages()->inputQuery()->open();
        // Copies the lines of the batch, and no others, into the department table: A级 300 and B级
        // 200 for 一车间. The free line of 二车间 has no GP_ID and stays out.
        tessik::RunSqlCommand(QStringLiteral("insert into ") + w->form->context().gradeDeptTable()
                                  + QStringLiteral(" (zldj,Department,ip_uuld) select [质量等级],"
                                                   "Department,ReceiveQuantity from f_UFRK_HZB where GP_ID=")
                                  + QString::number(gp),
                              conn());
        grade->deptQuery()->close();
        grade->deptQuery()->open();
        // Messages of the set-up are dropped, so that alerts() returns what the test itself
        // caused.
        w->messages->clear();
    }
    virtual QString user() const { return adminName(); }
    hostdb::Connection *conn() const { return w->conn(); }
    QLineEdit *field(const char *name) const { return grade->field(QString::fromLatin1(name)); }
    void type(const char *name, const QString &text) const
    {
        // Typed as a clerk types: the field is emptied and the keys go in one by one.
        QLineEdit *e = field(name);
        ASSERT_NE(e, nullptr) << name;
        // A field that already holds the text gets no key events at all, so typing the same value
        // again does not count as an edit.
        if (e->text() == text)
            return;
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        for (const QChar ch : text) {
            if (ch.unicode() < 128) {
                QTest::keyClick(e, char(ch.unicode()));
            } else {
                // A character outside ASCII cannot go through the char overload of keyClick. It is
                // sent as a press and a release that carry the character as their text, as for the
                // 元 in "12元".
                QTest::sendKeyEvent(QTest::Press, e, Qt::Key_unknown, QString(ch), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, e, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            }
        }
        // Compares what the field kept with what was typed, so a character it refused shows up
        // here and not as an odd amount later on.
        ASSERT_EQ(e->text(), text) << name;
    }
    // The process rows of `no` (and, when given, `grade`) selected in the process list; then
    // the double-click.
    void addProcess(const QString &no, const QStringList &grades = {})
    {
        hostdb::Dataset *ds = grade->processQuery();
        ASSERT_TRUE(ds->isOpen());
        // Rows selected by an earlier call would otherwise be added again together with the new
        // ones.
        grade->processGrid()->clearSelection();
        for (int r = 0; r < ds->rowCount(); ++r) {
            const bool ofProcess = ds->value(r, ds->fieldIndex(QStringLiteral("gsxu_no"))).toString() == no;
            const QString g = ds->value(r, ds->fieldIndex(QStringLiteral("zldj"))).toString();
            // An empty grade list means every grade of the process. For 102 that selects two rows,
            // and the last match ends up as the current row.
            if (ofProcess && (grades.isEmpty() || grades.contains(g))) {
                grade->processGrid()->setRowSelected(r, true);
                ds->setCurrentRow(r);
            }
        }
        grade->DBGridEh_bvgxDblClick();
    }
    // Workers with their attendance, ticked in the candidate list.
    void workers(const QList<QPair<QString, QString>> &attendance)
    {
        QStringList numbers;
        for (const auto &[no, hours] : attendance) {
            // The attendance is written for every worker before the ticks are set, so the hours
            // are in place when the candidates are chosen.
            ModuleWindow::cell(w->personnel()->candidateGrid(), no, QStringLiteral("出勤"), hours);
            numbers << no;
        }
        w->tickCandidates(numbers);
    }
    // One confirmed process of `posts` posts for the workers.
    void confirm(const QString &no, const QString &posts, const QList<QPair<QString, QString>> &people,
                 const QStringList &grades = {})
    {
        // The process has to be added first: doing so fills GWLEdit1 with the number of posts from
        // the process row, which would overwrite a number typed earlier. Nothing is asserted about
        // the outcome, since some tests expect the command to be refused.
        addProcess(no, grades);
        type("GWLEdit1", posts);
        workers(people);
        grade->FUN1Click();
    }
    QStringList texts(const QString &sql) const
    {
        // The query needs exactly one placeholder, which is bound to the id of the batch. Each row
        // becomes one text with its columns joined by a bar, and a null column reads <null>, so 0
        // and null stay apart in the expected values.
        QStringList out;
        for (const QStringList &row : rows(conn(), sql, {gp}))
            out << row.join(u'|');
        return out;
    }
    int state() const
    {
        // Reads the stored state and not the list in the window, which may lag behind when another
        // connection has changed the batch.
        return tessik::GetSqli(QStringLiteral("select state_id from F_GroupPW where GP_ID=?"), conn(), {gp});
    }
    QStringList alerts() const
    {
        QStringList out;
        // Confirmation questions are left out, so a test that answers one can still expect an
        // empty list of alerts.
        for (const tessik::MessageRecord &r : w->messages->records)
            if (r.type != tessik::MsgType::Confirmation)
                out << r.text;
        return out;
    }
    bool enabled(int n) const { return w->form->functionButton(n)->isEnabled(); }
    void share()
    {
        // The command asks before it allocates. The answer has to be queued first, because
        // FUN2Click does not return until the question is settled.
        w->messages->queueAnswer(tessik::OK);
        grade->FUN2Click();
    }
    // The worked example: one process, 5 posts, 4 workers (6, 6, 6 and 3 hours).
    void workedExample()
    {
        // The default attendance of 6 hours is what F3 divides by. The wage of a post is 240 × 500
        // ÷ 1000 = 120. The empty fifth post gives 120 ÷ 4 = 30 more to each worker, so a full day
        // is worth 150 and the process 600.
        type("GWLEdit6", QStringLiteral("6"));
        confirm(QStringLiteral("101"), QStringLiteral("5"),
                {{QStringLiteral("R0001"), QStringLiteral("6")}, {QStringLiteral("R0002"), QStringLiteral("6")},
                 {QStringLiteral("R0003"), QStringLiteral("6")}, {QStringLiteral("R0004"), QStringLiteral("3")}});
    }

    std::unique_ptr<ModuleWindow> w;
    // Belongs to the form inside w and dies with it, so it has to be fetched again whenever the
    // form is rebuilt.
    korvex::GradeOutput *grade = nullptr;
    qint64 gp = 0;
};

// The columns are process, quantity, posts, workers, wage of a post, share of the posts, share of
// the time-work, daily amount of a worker and total of the process. The order by DJP_ID fixes
// which process comes first in the expected lists.
const QString kOutputs = QStringLiteral(
    "select ip_gsxu,ip_uuld,dgrs,cqrs,jjxc,jjft,jsft,rx,gxrx from F_UFRKDJ where GP_ID=? order by DJP_ID");
// Sorted by process and then by worker: someone who works in two processes has a row in each.
const QString kPeople = QStringLiteral(
    "select ry_no,chuqin,CQGZ,QQKK from F_UFRKDJ_P where DJP_ID in (select DJP_ID from F_UFRKDJ "
    "where GP_ID=?) order by DJP_ID,ry_no");

// A clerk holding the rights to the four commands.
class Page7Clerk : public Page7 {
protected:
    // SetUp takes the maker of the batch, the rights row and the user of the window from this one
    // method, so the whole test runs as the clerk.
    QString user() const override { return clerkName(); }
};

TEST_F(Page7, WorkedExampleToTheLastDigitThroughAllFourCommands)
{
    EXPECT_TRUE(conn()->tableExists(QStringLiteral("F_UFRKDJ_S")));
    workedExample();
    EXPECT_EQ(alerts(), QStringList());
    EXPECT_EQ(state(), 2);
    // Confirming stores the quantity, the posts, the workers and the wage of a post. The four
    // amounts stay null until F2 computes them.
    EXPECT_EQ(texts(kOutputs), QStringList{kProcessA + QStringLiteral("|500|5|4|120|<null>|<null>|<null>|<null>")});
    EXPECT_EQ(texts(QStringLiteral("select zldj,ip_djjw,ip_uuld from F_UFRKDJ_S where DJP_ID in "
                                   "(select DJP_ID from F_UFRKDJ where GP_ID=?)")),
              QStringList{QStringLiteral("A级|240|500")});
    // The quality grades are emptied; the next process can be prepared from the same lines.
    EXPECT_TRUE(grade->gradeQuery()->isEmpty());
    // 包装 has a single grade, which took the 500 pieces of the input record, so the two department
    // rows are still unused.
    EXPECT_EQ(grade->deptQuery()->rowCount(), 2);
    EXPECT_EQ(field("GWLEdit1")->text(), QStringLiteral("0"));

    share();
    EXPECT_EQ(state(), 3);
    // jjft is 120 × (5 − 4) ÷ 4 = 30 and jsft is 0 without time-work, so rx is 120 + 30 + 0 = 150
    // and gxrx is 150 × 4 = 600.
    EXPECT_EQ(texts(kOutputs), QStringList{kProcessA + QStringLiteral("|500|5|4|120|30|0|150|600")});
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select Persons from F_GroupPW where GP_ID=?"), conn(), {gp}), 4);
    // Both lines of the batch move to state 3 with the allocation. The free line of the other
    // summary must keep its null state.
    EXPECT_EQ(texts(QStringLiteral("select RKHZ_ID,state_id from f_UFRK_HZB where GP_ID=? or GP_ID is null "
                                   "order by RKHZ_ID,ReceiveQuantity")),
              (QStringList{QStringLiteral("1|3"), QStringLiteral("1|3"), QStringLiteral("2|<null>")}));

    grade->FUN3Click();
    EXPECT_EQ(state(), 4);
    // Three hours of six earn 150 ÷ 6 × 3 = 75. The 75 held back goes to the three full-time
    // workers, 25 each, so they get 175. Their QQKK is negative because it is a bonus and not a
    // deduction.
    EXPECT_EQ(texts(kPeople), (QStringList{QStringLiteral("R0001|6|175|-25"), QStringLiteral("R0002|6|175|-25"),
                                           QStringLiteral("R0003|6|175|-25"), QStringLiteral("R0004|3|75|75")}));
    // Running the estimate again gives the same amounts.
    grade->FUN3Click();
    // The estimate has to start from rx each time. Adding the bonus to the stored 175 would give
    // 200 on the second run.
    EXPECT_EQ(texts(kPeople), (QStringList{QStringLiteral("R0001|6|175|-25"), QStringLiteral("R0002|6|175|-25"),
                                           QStringLiteral("R0003|6|175|-25"), QStringLiteral("R0004|3|75|75")}));

    grade->FUN4Click();
    // The clerk is told how many records were made, with the information icon.
    EXPECT_EQ(alerts(), QStringList{QStringLiteral("已生成 4 条计件工资记录。")});
    // last() on an empty list is undefined behaviour, so the test stops here if no message was
    // recorded.
    ASSERT_FALSE(w->messages->records.isEmpty());
    EXPECT_EQ(w->messages->records.last().type, tessik::MsgType::Information);
    EXPECT_EQ(state(), 5);
    EXPECT_EQ(texts(QStringLiteral("select ry_no,jjje,gsxu_no,ip_gsxu,ip_no,ip_name,ip_gvge,State_id,zhidan,"
                                   "jj_type from f_jijm where GP_ID=? order by ry_no"))
                  .first(),
              QStringLiteral("R0001|175|101|") + kProcessA + QStringLiteral("|P01|衬衫|XL|3|") + adminName()
                  + QStringLiteral("| ⑦质量等级+出勤T+"));
    // Four records add up to the gxrx of 600. count(ry_name) skips nulls, so its 4 shows that each
    // record got a worker name.
    EXPECT_EQ(texts(QStringLiteral("select sum(jjje),count(*),count(ry_name) from f_jijm where GP_ID=?")),
              QStringList{QStringLiteral("600|4|4")});
    // The chain starts again from F1; the input record and the department grades are empty.
    EXPECT_TRUE(enabled(1));
    EXPECT_FALSE(enabled(2) || enabled(3) || enabled(4) || enabled(5));
    EXPECT_TRUE(w->pages()->inputQuery()->isEmpty());
    EXPECT_TRUE(grade->deptQuery()->isEmpty());
    w->messages->clear();
    grade->FUN4Click();
    // The list of the window already knows state 5, in which F4 is not on offer, so the command
    // refuses with its usual order message and makes no second set of records.
    EXPECT_EQ(alerts(), QStringList{QStringLiteral("请先测算日薪！")});
}

TEST_F(Page7, FourAndAHalfHoursOfSixAndTheBonusOfTheFullTimeWorker)
{
    // 检验 at 250 per 1000 for 500 pieces: 125 for each of its 2 posts, fully staffed.
    type("GWLEdit6", QStringLiteral("6"));
    confirm(QStringLiteral("102"), QStringLiteral("2"),
            {{QStringLiteral("R0001"), QStringLiteral("4.5")}, {QStringLiteral("R0002"), QStringLiteral("6")}},
            {QStringLiteral("A级")});
    // Two workers on two posts leave nothing to share, so rx stays 125. The short day earns 125 ÷
    // 6 × 4.5 = 93.75 and the missing 31.25 goes to the one full-time worker: 93.75 + 156.25 =
    // 250.
    share();
    EXPECT_EQ(texts(kOutputs), QStringList{kProcessB + QStringLiteral("|500|2|2|125|0|0|125|250")});
    grade->FUN3Click();
    EXPECT_EQ(texts(kPeople), (QStringList{QStringLiteral("R0001|4.5|93.75|31.25"),
                                           QStringLiteral("R0002|6|156.25|-31.25")}));
    grade->FUN4Click();
    EXPECT_EQ(texts(QStringLiteral("select ry_no,jjje from f_jijm where GP_ID=? order by ry_no")),
              (QStringList{QStringLiteral("R0001|93.75"), QStringLiteral("R0002|156.25")}));
}

TEST_F(Page7, TwoProcessesTimePoolAndRecordsAddingUpToTheProcessesWages)
{
    // R0003 works in both processes and counts in each, so the shares are divided by 3 + 3 = 6 and
    // not by the five different people.
    type("GWLEdit6", QStringLiteral("6"));
    // 包装: 5 posts, 3 workers; 检验 (A级 300 and B级 200 from the department rows): 2 posts, 3 workers.
    confirm(QStringLiteral("101"), QStringLiteral("5"),
            {{QStringLiteral("R0001"), QStringLiteral("6")}, {QStringLiteral("R0002"), QStringLiteral("6")},
             {QStringLiteral("R0003"), QStringLiteral("6")}});
    confirm(QStringLiteral("102"), QStringLiteral("2"),
            {{QStringLiteral("R0003"), QStringLiteral("6")}, {QStringLiteral("R0004"), QStringLiteral("6")},
             {QStringLiteral("R0005"), QStringLiteral("6")}},
            {QStringLiteral("A级"), QStringLiteral("B级")});
    EXPECT_EQ(alerts(), QStringList());
    // Time-work: 2 × 15 + 1.5 × 14 + 9 = 60 over 6 workers.
    type("GWLEdit3", QStringLiteral("2"));
    type("GWLEdit7", QStringLiteral("15"));
    type("GWLEdit4", QStringLiteral("1.5"));
    type("GWLEdit8", QStringLiteral("14"));
    type("GWLEdit5", QStringLiteral("9"));
    // 102 has one worker more than posts and takes its wage of 95 away from the pool, where 101
    // puts in 240 for two empty posts. The share is the same in both: 120 + 24.1667 + 10 =
    // 154.1667 and 95 + 24.1667 + 10 = 129.1667, each times 3 workers.
    share();
    // V = 120 × 2 + (0.25 × 300 + 0.1 × 200) × (2 − 3) = 145; ÷ 6 = 24.1667.
    EXPECT_EQ(texts(kOutputs),
              (QStringList{kProcessA + QStringLiteral("|500|5|3|120|24.1667|10|154.1667|462.5001"),
                           kProcessB + QStringLiteral("|500|2|3|95|24.1667|10|129.1667|387.5001")}));
    grade->FUN3Click();
    grade->FUN4Click();
    EXPECT_EQ(state(), 5);
    // Six records, R0003 once per process; each process's records add up to its gxrx.
    EXPECT_EQ(texts(QStringLiteral("select count(*) from f_jijm where GP_ID=?")), QStringList{QStringLiteral("6")});
    // The key lookup's worker fields are on every record, the second one of R0003 too.
    EXPECT_EQ(texts(QStringLiteral("select ry_no,count(*) from f_jijm where GP_ID=? and ry_name is not null and "
                                   "dept_name is not null group by ry_no order by ry_no")),
              (QStringList{QStringLiteral("R0001|1"), QStringLiteral("R0002|1"), QStringLiteral("R0003|2"),
                           QStringLiteral("R0004|1"), QStringLiteral("R0005|1")}));
    // The odd 0.0001 comes from three workers at a rounded amount: 154.1667 × 3 = 462.5001. The
    // records have to add up to that stored total and not to the exact 462.5.
    EXPECT_EQ(texts(QStringLiteral("select gsxu_no,sum(jjje) from f_jijm where GP_ID=? group by gsxu_no "
                                   "order by gsxu_no")),
              (QStringList{QStringLiteral("101|462.5001"), QStringLiteral("102|387.5001")}));
}

TEST_F(Page7, AttendanceAboveTheDefaultCountsAsFullAttendance)
{
    type("GWLEdit6", QStringLiteral("6"));
    // Four posts for four workers leave no share, so rx is plainly 120. Paid by the hour, 8 hours
    // would come to 160 and the records would no longer add up to 480.
    confirm(QStringLiteral("101"), QStringLiteral("4"),
            {{QStringLiteral("R0001"), QStringLiteral("8")}, {QStringLiteral("R0002"), QStringLiteral("6")},
             {QStringLiteral("R0003"), QStringLiteral("6")}, {QStringLiteral("R0004"), QStringLiteral("3")}});
    share();
    grade->FUN3Click();
    // rx 120: the 3-hour worker's 60 goes to the three full-time workers, 8 hours included.
    EXPECT_EQ(texts(kPeople), (QStringList{QStringLiteral("R0001|8|140|-20"), QStringLiteral("R0002|6|140|-20"),
                                           QStringLiteral("R0003|6|140|-20"), QStringLiteral("R0004|3|60|60")}));
    grade->FUN4Click();
    EXPECT_EQ(texts(QStringLiteral("select sum(jjje),count(jjje) from f_jijm where GP_ID=?")),
              QStringList{QStringLiteral("480|4")});
}

TEST_F(Page7, ABonusThatDoesNotDivideEvenlyStillAddsUpToTheProcessWages)
{
    type("GWLEdit6", QStringLiteral("6"));
    confirm(QStringLiteral("101"), QStringLiteral("5"),
            {{QStringLiteral("R0001"), QStringLiteral("6")}, {QStringLiteral("R0002"), QStringLiteral("6")},
             {QStringLiteral("R0003"), QStringLiteral("6")}, {QStringLiteral("R0004"), QStringLiteral("1")}});
    share();
    // rx 150, gxrx 600: the 1-hour worker's 125 over three full-time workers is 41.6667 each,
    // 0.0001 more than there is; the first of them gets 0.0001 less.
    const QStringList expected{QStringLiteral("R0001|6|191.6666|-41.6666"), QStringLiteral("R0002|6|191.6667|-41.6667"),
                               QStringLiteral("R0003|6|191.6667|-41.6667"), QStringLiteral("R0004|1|25|125")};
    grade->FUN3Click();
    // 191.6666 + 2 × 191.6667 + 25 = 600. The second run has to take the 0.0001 from the same
    // worker, or the stored amounts would change from one estimate to the next.
    EXPECT_EQ(texts(kPeople), expected);
    grade->FUN3Click();
    EXPECT_EQ(texts(kPeople), expected);
    grade->FUN4Click();
    EXPECT_EQ(texts(QStringLiteral("select sum(jjje),count(jjje) from f_jijm where GP_ID=?")),
              QStringList{QStringLiteral("600|4")});
}

TEST_F(Page7, NoFullTimeWorkerKeepsTheDeductionsWithTheShortTimeWorkers)
{
    type("GWLEdit6", QStringLiteral("6"));
    confirm(QStringLiteral("101"), QStringLiteral("2"),
            {{QStringLiteral("R0001"), QStringLiteral("3")}, {QStringLiteral("R0002"), QStringLiteral("1")}});
    share();
    // With nobody at 6 hours there is no one to receive the deductions, and no division by a count
    // of zero may happen. The two workers earn 20 an hour and together get 80 of the 240.
    grade->FUN3Click();
    // rx = 120 + 120 × 0 ÷ 2 = 120.
    EXPECT_EQ(texts(kPeople), (QStringList{QStringLiteral("R0001|3|60|60"), QStringLiteral("R0002|1|20|100")}));
}

TEST_F(Page7Clerk, AnEmptyAttendanceStopsTheEstimateBeforeAnythingIsWritten)
{
    workedExample();
    share();
    // Cleared in the table after the allocation, so the estimate is the step that has to notice
    // it.
    exec(conn(), QStringLiteral("update F_UFRKDJ_P set chuqin=null where ry_no='R0002'"));
    w->messages->clear();
    grade->FUN3Click();
    // The message starts with the name of the worker, which is looked up in the host table so that
    // the test does not depend on it.
    const QString name = tessik::GetSqlStr(QStringLiteral("select ry_name from f_rfyr where ry_no='R0002'"), conn());
    EXPECT_EQ(alerts(), QStringList{name + QStringLiteral(" 此人出勤为空，不能完成计算！")});
    // R0001 comes before the worker without attendance and could be computed; the count of 0 shows
    // that not even that row was written.
    EXPECT_EQ(texts(QStringLiteral("select count(*) from F_UFRKDJ_P where (CQGZ is not null or QQKK is not null) and "
                                   "DJP_ID in (select DJP_ID from F_UFRKDJ where GP_ID=?)")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(state(), 3);
    EXPECT_FALSE(enabled(4));
}

TEST_F(Page7, TimeWorkFieldsThatAreNoNumbersAndNoWorkerOnDutyChangeNothing)
{
    workedExample();
    type("GWLEdit7", QStringLiteral("12元"));
    share();
    EXPECT_EQ(alerts(), QStringList{QStringLiteral("男工价只能填写数字")});
    EXPECT_EQ(texts(kOutputs), QStringList{kProcessA + QStringLiteral("|500|5|4|120|<null>|<null>|<null>|<null>")});
    EXPECT_EQ(state(), 2);

    // The field has to be a number again, or the check on it would stop the command before it gets
    // to the workers.
    type("GWLEdit7", QStringLiteral("0"));
    // The share is divided by the sum of cqrs, so a sum of 0 has to be refused before the
    // division. Persons, jjft and the state are then checked to be as they were.
    exec(conn(), QStringLiteral("update F_UFRKDJ set cqrs=0 where GP_ID=?"), {gp});
    w->messages->clear();
    share();
    EXPECT_TRUE(alerts().contains(QStringLiteral("出勤人数合计为0，不能计算分摊！")));
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select Persons from F_GroupPW where GP_ID=?"), conn(), {gp}), 0);
    EXPECT_EQ(texts(QStringLiteral("select count(*) from F_UFRKDJ where GP_ID=? and jjft is not null")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(state(), 2);
}

TEST_F(Page7Clerk, EachCommandWaitsForTheOneBeforeIt)
{
    EXPECT_TRUE(enabled(1));
    EXPECT_FALSE(enabled(2) || enabled(3) || enabled(4));
    EXPECT_TRUE(w->form->functionButton(5)->isHidden());
    // The handlers are called directly, past the disabled buttons, so each one has to refuse by
    // itself and name the step that is missing.
    share();
    grade->FUN3Click();
    grade->FUN4Click();
    EXPECT_EQ(alerts(), (QStringList{QStringLiteral("请先分摊产量"), QStringLiteral("请先计算分摊"),
                                     QStringLiteral("请先测算日薪！")}));
    EXPECT_EQ(state(), 1);
    workedExample();
    EXPECT_TRUE(enabled(2));
    EXPECT_FALSE(enabled(3));
    share();
    EXPECT_TRUE(enabled(3));
    EXPECT_FALSE(enabled(4));
    grade->FUN3Click();
    EXPECT_TRUE(enabled(4));
    grade->FUN4Click();
    EXPECT_EQ(state(), 5);
    EXPECT_TRUE(enabled(1));
    EXPECT_FALSE(enabled(2) || enabled(3) || enabled(4));
}

TEST_F(Page7Clerk, TheKeysReachTheCommandsFromAnyPage)
{
    // A hidden window does not get keys as it would on screen, so it is shown and its events are
    // processed before the first key is sent.
    w->form->show();
    QApplication::processEvents();
    w->page(0);
    QTest::keyClick(w->form.get(), Qt::Key_F2);
    // The refusal is the proof that the key arrived: with nothing confirmed, F2 can answer only
    // with this message. F1 below is recognised by its complaint about the posts.
    EXPECT_EQ(alerts(), QStringList{QStringLiteral("请先分摊产量")});
    w->messages->clear();
    QTest::keyClick(w->form.get(), Qt::Key_F1);
    EXPECT_EQ(alerts(), QStringList{QStringLiteral("定岗人数没填。")});
}

TEST_F(Page7, ConfirmationRefusalsChangeNothing)
{
    const struct {
        const char *posts;
        bool workers;
        bool process;
        const char *message;
    } cases[] = {
        { "", true, true, "定岗人数没填。" },
        { "0", true, true, "定岗人数没填。" },
        { "5", false, true, "人员没选。" },
        { "5", true, false, "工序等级数量没填！" },
    };
    for (const auto &c : cases) {
        // A refused confirmation keeps the prepared grades, so each case empties the table by hand
        // and opens the query again. The process of one case would otherwise make up for the
        // missing one in the last.
        grade->gradeQuery()->close();
        exec(conn(), QStringLiteral("delete from ") + w->form->context().gradeTable());
        grade->gradeQuery()->open();
        if (c.process)
            addProcess(QStringLiteral("101"));
        // Typed after the process is added, since that fills in its own number of posts and would
        // hide the empty and the zero case.
        type("GWLEdit1", QString::fromUtf8(c.posts));
        // Each case leaves out just one thing, so the message has to name that one. Clearing the
        // selection by code is no mouse action, so without workers the signal is sent by hand
        // below.
        w->personnel()->candidateGrid()->clearSelection();
        if (c.workers)
            workers({{QStringLiteral("R0001"), QStringLiteral("6")}});
        else
            emit w->personnel()->candidateGrid()->mouseUp();
        w->messages->clear();
        grade->FUN1Click();
        EXPECT_EQ(alerts(), QStringList{QString::fromUtf8(c.message)}) << c.message;
        EXPECT_EQ(texts(QStringLiteral("select count(*) from F_UFRKDJ where GP_ID=?")), QStringList{QStringLiteral("0")});
        EXPECT_EQ(state(), 1);
    }
}

TEST_F(Page7, AddingProcessesTakesTheGradeQuantitiesAndRefusesTheSameGradeTwice)
{
    // Two grade rows at once: each takes its department row.
    addProcess(QStringLiteral("102"));
    EXPECT_EQ(alerts(), QStringList());
    // The number of posts comes from the dgrs column of the process row, here 2.
    EXPECT_EQ(field("GWLEdit1")->text(), QStringLiteral("2"));
    EXPECT_EQ(rows(conn(), QStringLiteral("select zldj,ip_uuld from ") + w->form->context().gradeTable()
                               + QStringLiteral(" order by zldj")),
              (QList<QStringList>{{QStringLiteral("A级"), QStringLiteral("300")},
                                  {QStringLiteral("B级"), QStringLiteral("200")}}));
    // Both department rows were used up, one by each grade, so none is left that could be counted
    // a second time.
    EXPECT_TRUE(grade->deptQuery()->isEmpty());
    addProcess(QStringLiteral("102"), {QStringLiteral("A级")});
    EXPECT_EQ(alerts(), QStringList{QStringLiteral("此工序已选择。")});
}

TEST_F(Page7, DeletingTheOnlyOutputGoesBackToStateOneAndAfterTheWagesNothingChanges)
{
    workedExample();
    ASSERT_EQ(state(), 2);
    grade->outputQuery()->first();
    w->messages->queueAnswer(tessik::OK);
    grade->DBGridEh_Del(grade->outputGrid());
    // With no output left, nothing is confirmed any more and the batch is back where F1 starts.
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(texts(QStringLiteral("select count(*) from F_UFRKDJ where GP_ID=?")), QStringList{QStringLiteral("0")});
    // Counted over the whole table, without the batch: the output row that would link these rows
    // to it is gone, so rows left behind would not be found through it.
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from F_UFRKDJ_P"), conn()), 0);
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from F_UFRKDJ_S"), conn()), 0);

    workedExample();
    share();
    grade->FUN3Click();
    grade->FUN4Click();
    ASSERT_EQ(state(), 5);
    w->messages->clear();
    // No answer is queued this time, because the refusal has to come before any question.
    grade->outputQuery()->first();
    grade->DBGridEh_Del(grade->outputGrid());
    EXPECT_EQ(alerts(), QStringList{QStringLiteral("已经生成工资数据，不准变更！！")});
    EXPECT_EQ(texts(QStringLiteral("select count(*) from F_UFRKDJ where GP_ID=?")), QStringList{QStringLiteral("1")});
}

TEST_F(Page7, DeletingTheBatchReleasesItsLinesAndPage7Rows)
{
    workedExample();
    share();
    grade->FUN3Click();
    grade->FUN4Click();
    w->messages->queueAnswer(tessik::Yes);
    ASSERT_TRUE(w->form->generator()->deleteBatch());
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from f_jijm where GP_ID=?"), conn(), {gp}), 0);
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from F_UFRKDJ"), conn()), 0);
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from F_UFRKDJ_P"), conn()), 0);
    // The two lines of the batch and the line that was free all along make 3. Both columns have to
    // be null, so the state 3 set by the allocation is taken back together with the batch number.
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from f_UFRK_HZB where GP_ID is null and "
                                             "state_id is null"), conn()), 3);
}

TEST_F(Page7, RemovingTheLastGradeBeingPreparedLeavesAConfirmedBatchInItsState)
{
    workedExample();
    share();
    grade->FUN3Click();
    ASSERT_EQ(state(), 4);
    // A further process prepared, then taken away again by a double-click on its grade.
    addProcess(QStringLiteral("102"), {QStringLiteral("A级")});
    ASSERT_EQ(grade->gradeQuery()->rowCount(), 1);
    w->messages->clear();
    w->messages->queueAnswer(tessik::OK);
    // The double-click removes the prepared grade once the question is answered with OK. It must
    // not touch the state of the batch, or the finished estimate would have to be done again.
    emit grade->gradeGrid()->dblClick();
    EXPECT_TRUE(grade->gradeQuery()->isEmpty());
    // The confirmed and estimated output stays what it was: F4 is still the next step.
    EXPECT_EQ(state(), 4);
    EXPECT_TRUE(enabled(4));
    grade->FUN4Click();
    EXPECT_EQ(texts(QStringLiteral("select count(*),sum(jjje) from f_jijm where GP_ID=?")),
              QStringList{QStringLiteral("4|600")});
}

TEST_F(Page7, RemovingOneOfTwoOutputsAfterTheAllocationAsksForItAgain)
{
    workedExample();
    confirm(QStringLiteral("102"), QStringLiteral("2"), {{QStringLiteral("R0005"), QStringLiteral("6")}},
            {QStringLiteral("A级")});
    share();
    grade->FUN3Click();
    ASSERT_EQ(state(), 4);
    // The second output goes: the shares were computed with its worker and post.
    grade->outputQuery()->last();
    w->messages->queueAnswer(tessik::OK);
    emit grade->outputGrid()->dblClick();
    EXPECT_EQ(texts(QStringLiteral("select count(*) from F_UFRKDJ where GP_ID=?")), QStringList{QStringLiteral("1")});
    // The stored shares were divided among 4 + 1 workers and no longer fit. State 2 closes F3 and
    // F4 until F2 has computed them anew.
    EXPECT_EQ(state(), 2);
    EXPECT_TRUE(enabled(2));
    EXPECT_FALSE(enabled(3) || enabled(4));
    // Shared out again, the one output pays its own wage.
    share();
    grade->FUN3Click();
    grade->FUN4Click();
    // On its own, 101 again gets 120 × 1 ÷ 4 = 30 for the empty post, hence 4 × 150 = 600.
    EXPECT_EQ(texts(QStringLiteral("select count(*),sum(jjje) from f_jijm where GP_ID=?")),
              QStringList{QStringLiteral("4|600")});
}

TEST_F(Page7, TheAllocationMarksTheBatchsImportedLinesToo)
{
    // A line of an imported summary sheet (state 2) chosen for the batch.
    exec(conn(), QStringLiteral("insert into f_UFRK_HZB ([质量等级],Department,ReceiveQuantity,RKHZ_ID,GP_ID,state_id) "
                                "values ('A级','三车间',40,3,?,2)"),
         {gp});
    // An imported line of no batch keeps its state.
    exec(conn(), QStringLiteral("insert into f_UFRK_HZB ([质量等级],Department,ReceiveQuantity,RKHZ_ID,state_id) "
                                "values ('A级','三车间',60,3,2)"));
    workedExample();
    // The update has to go by the batch and not by a null state, because an imported line already
    // carries state 2. The line of 60 pieces shares the summary and the state but not the batch,
    // and shows that neither of those is used to find the lines.
    share();
    EXPECT_EQ(texts(QStringLiteral("select ReceiveQuantity,state_id from f_UFRK_HZB where RKHZ_ID=3 and "
                                   "(GP_ID=? or GP_ID is null) order by ReceiveQuantity")),
              (QStringList{QStringLiteral("40|3"), QStringLiteral("60|2")}));
}

// What another workstation did to the batch while this window still offers the command: the
// state read under the write lock decides, not the window's list.
TEST_F(Page7, CommandsOnABatchAnotherWorkstationClosedAreRefused)
{
    workedExample();
    share();
    grade->FUN3Click();
    // A second connection to the same database, whose writes the window does not see until it
    // refreshes.
    auto other = w->host.reopen(hostdb::Dialect::Server);
    // The other workstation made the wage records of the batch.
    exec(other.get(), QStringLiteral("insert into f_jijm (GP_ID,ry_no,jjje,State_id) select ?,ry_no,CQGZ,3 "
                                     "from F_UFRKDJ_P"),
         {gp});
    const QString amounts = QStringLiteral("select jjft,jsft,rx,gxrx from F_UFRKDJ where GP_ID=?");
    const QString people = QStringLiteral("select ry_no,CQGZ,QQKK from F_UFRKDJ_P where DJP_ID in (select DJP_ID "
                                          "from F_UFRKDJ where GP_ID=?) order by ry_no");
    // Taken once before the loop: after each refused command the stored amounts have to equal
    // these lists.
    const QStringList amountsBefore = texts(amounts), peopleBefore = texts(people);
    const struct {
        const char *command;
        std::function<void()> run;
    } commands[] = {
        { "F2", [this] { type("GWLEdit3", QStringLiteral("2")); share(); } },
        { "F3", [this] { grade->FUN3Click(); } },
        { "F4", [this] { grade->FUN4Click(); } },
        { "F1", [this] {
              confirm(QStringLiteral("102"), QStringLiteral("2"), {{QStringLiteral("R0005"), QStringLiteral("6")}},
                      {QStringLiteral("A级")});
          } },
        { "delete", [this] {
              grade->outputQuery()->first();
              w->messages->queueAnswer(tessik::OK);
              emit grade->outputGrid()->dblClick();
          } },
    };
    for (const auto &c : commands) {
        // The window shows the batch estimated, then the other workstation closes it.
        exec(other.get(), QStringLiteral("update F_GroupPW set state_id=4 where GP_ID=?"), {gp});
        w->batches()->groupQuery()->refresh();
        ASSERT_TRUE(enabled(2) && enabled(3) && enabled(4)) << c.command;
        // No refresh follows, so the window still believes in state 4 while 5 is stored. That gap
        // is what every command is run against.
        exec(other.get(), QStringLiteral("update F_GroupPW set state_id=5 where GP_ID=?"), {gp});
        w->messages->clear();
        c.run();
        // The exact list also shows that the command stopped at this one message and did not go on
        // to report a success.
        EXPECT_EQ(alerts(), QStringList{QStringLiteral("已经生成工资数据，不准变更！！")}) << c.command;
        EXPECT_EQ(state(), 5) << c.command;
        EXPECT_EQ(texts(amounts), amountsBefore) << c.command;
        EXPECT_EQ(texts(people), peopleBefore) << c.command;
        EXPECT_EQ(texts(QStringLiteral("select count(*) from f_jijm where GP_ID=?")), QStringList{QStringLiteral("4")})
            << c.command;
        EXPECT_EQ(texts(QStringLiteral("select count(*) from F_UFRKDJ where GP_ID=?")), QStringList{QStringLiteral("1")})
            << c.command;
        // A refusal has to end the transaction in which it read the state. One left open would
        // keep the write lock and block the other workstation in the next round.
        EXPECT_EQ(hostdb::BatchTransaction::current(conn()), nullptr) << c.command;
        // The window now shows what is stored: nothing but F1 is offered.
        EXPECT_FALSE(enabled(2) || enabled(3) || enabled(4)) << c.command;
    }
}

TEST_F(Page7, SeveralDepartmentRowsGiveOneGradeTheirSumEachCountedOnce)
{
    // Two more department rows of 一车间's A级 and one without a quantity.
    const QString dept = w->form->context().gradeDeptTable();
    exec(conn(), QStringLiteral("insert into ") + dept
                     + QStringLiteral(" (zldj,Department,ip_uuld) values ('A级','二车间',50),('A级','三车间',25.5),"
                                      "('A级','四车间',null)"));
    grade->deptQuery()->refresh();
    // 包装 alone takes the input record's whole quantity; its grade gets the rows' sum instead.
    addProcess(QStringLiteral("101"));
    // The grade holds the 500 pieces of the input record at this point, so the 375.5 checked below
    // replaces that number and is not added to it.
    ASSERT_EQ(grade->gradeQuery()->rowCount(), 1);
    hostdb::Dataset *deptRows = grade->deptQuery();
    tessik::Grid *grid = grade->deptGrid();
    auto quantityOf = [deptRows](int r) {
        return deptRows->value(r, deptRows->fieldIndex(QStringLiteral("ip_uuld"))).toString();
    };
    auto departmentOf = [deptRows](int r) {
        return deptRows->value(r, deptRows->fieldIndex(QStringLiteral("Department"))).toString();
    };
    grid->clearSelection();
    // Picks every row except the 200 of B级. The row without a quantity reads as an empty text, so
    // it is selected too, which makes four.
    for (int r = 0; r < deptRows->rowCount(); ++r)
        if (quantityOf(r) != QLatin1String("200"))
            grid->setRowSelected(r, true);
    ASSERT_EQ(grid->selectedRows().size(), 4);
    w->messages->clear();
    emit grid->dblClick();
    EXPECT_EQ(alerts(), QStringList());
    // 300 + 50 + 25.5 + nothing.
    EXPECT_EQ(rows(conn(), QStringLiteral("select ip_gsxu,zldj,ip_uuld from ") + w->form->context().gradeTable()),
              (QList<QStringList>{{kProcessA, QStringLiteral("A级"), QStringLiteral("375.5")}}));
    // The four rows are taken off the list with their sum, the one without a quantity included,
    // and the B级 row that was not selected stays.
    ASSERT_EQ(deptRows->rowCount(), 1);
    EXPECT_EQ(departmentOf(0), QStringLiteral("一车间"));
    EXPECT_EQ(quantityOf(0), QStringLiteral("200"));
    // A selection that survived the removal would let the next double-click take the remaining row
    // by accident.
    EXPECT_TRUE(grid->selectedRows().isEmpty());
    // A second double-click with nothing chosen adds nothing.
    emit grid->dblClick();
    EXPECT_EQ(alerts(), QStringList{QStringLiteral("至少选择一条记录。")});
    EXPECT_EQ(tessik::GetSqlStr(QStringLiteral("select ip_uuld from ") + w->form->context().gradeTable(), conn()),
              QStringLiteral("375.5"));
    // Confirmed: the quantity and the piece wage of the sum (240 × 375.5 ÷ 1000).
    type("GWLEdit1", QStringLiteral("5"));
    workers({{QStringLiteral("R0001"), QStringLiteral("6")}});
    grade->FUN1Click();
    EXPECT_EQ(texts(QStringLiteral("select ip_uuld,jjxc from F_UFRKDJ where GP_ID=?")),
              QStringList{QStringLiteral("375.5|90.12")});
}

// Typed numbers that a money column cannot hold are refused with the field's name and change
// nothing (before, 男工时 1000000000000000 wrapped around into −689 trillion a worker).
TEST_F(Page7, TypedAmountsBeyondTheMoneyRangeAreRefused)
{
    workedExample();
    const QString amounts = QStringLiteral("select jjft,jsft,rx,gxrx from F_UFRKDJ where GP_ID=?");
    // The common end of the messages; each case puts the name of its field and the typed value in
    // front.
    const QString range = QStringLiteral("超出允许范围（-922337203685477.5808～922337203685477.5807）！");
    const struct {
        const char *field;
        const char *text;
        const char *message;
    } cases[] = {
        { "GWLEdit3", "1000000000000000", "男工时的值1000000000000000" },
        { "GWLEdit4", "99999999999999999999", "女工时的值99999999999999999999" },
        { "GWLEdit5", "-1000000000000000", "计时金额的值-1000000000000000" },
        { "GWLEdit7", "18446744073709551616", "男工价的值18446744073709551616" },
        { "GWLEdit8", "922337203685477.5808", "女工价的值922337203685477.5808" },
    };
    for (const auto &c : cases) {
        // The other fields are set to 0 in every round, so a value left from the case before
        // cannot be the one that is refused.
        for (const char *name : { "GWLEdit3", "GWLEdit4", "GWLEdit5", "GWLEdit7", "GWLEdit8" })
            type(name, QStringLiteral("0"));
        type(c.field, QString::fromLatin1(c.text));
        w->messages->clear();
        // Called without a queued answer, unlike share(), because the range check has to come
        // before the question.
        grade->FUN2Click();
        EXPECT_EQ(alerts(), QStringList{QString::fromUtf8(c.message) + range}) << c.field;
        EXPECT_EQ(texts(amounts), QStringList{QStringLiteral("<null>|<null>|<null>|<null>")}) << c.field;
        EXPECT_EQ(state(), 2) << c.field;
    }
    // Each field fits, their product does not: the share is refused before anything is written.
    type("GWLEdit8", QStringLiteral("0"));
    // Both numbers fit a money column, but 900000000000000 × 15 is 13500000000000000, and even a
    // quarter of that, the share of one of 4 workers, is beyond the range.
    type("GWLEdit3", QStringLiteral("900000000000000"));
    type("GWLEdit7", QStringLiteral("15"));
    w->messages->clear();
    share();
    EXPECT_EQ(alerts(), QStringList{QStringLiteral("分摊金额超出金额的范围，不能计算分摊！\r请检查男工时、男工价、女工时、"
                                                   "女工价和计时金额。")});
    EXPECT_EQ(texts(amounts), QStringList{QStringLiteral("<null>|<null>|<null>|<null>")});
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select Persons from F_GroupPW where GP_ID=?"), conn(), {gp}), 0);
    // A default attendance beyond the range stops the estimate.
    type("GWLEdit3", QStringLiteral("0"));
    // With 0 hours the price of 15 left in the other field adds nothing, so the allocation goes
    // through and the estimate can be tried.
    share();
    ASSERT_EQ(state(), 3);
    type("GWLEdit6", QStringLiteral("10000000000000000"));
    w->messages->clear();
    grade->FUN3Click();
    EXPECT_EQ(alerts(), QStringList{QStringLiteral("默认出勤的值10000000000000000") + range});
    EXPECT_EQ(state(), 3);
    EXPECT_EQ(texts(QStringLiteral("select count(*) from F_UFRKDJ_P where CQGZ is not null and DJP_ID in (select "
                                   "DJP_ID from F_UFRKDJ where GP_ID=?)")),
              QStringList{QStringLiteral("0")});
}

// A batch estimated in one window (its wage run stopped by a crash, say) goes on in the next:
// the commands follow the batch's stored state, and the records take the batch's date and
// the product of its lines when the new window has no choice of its own.
class Page7Resumed : public Page7 {
protected:
    // Takes a batch to state 4, throws the form away and finishes the wage records in a new one on
    // the same connection. The new form knows nothing but what the tables hold, so this shows that
    // the commands depend on stored data alone. Both fixtures below run it, each under its own
    // user.
    void resumeInNewWindow()
    {
        workedExample();
        share();
        grade->FUN3Click();
        ASSERT_EQ(state(), 4);
        // The input record that named the product does not survive the window, so the lines of the
        // batch have to carry it for F4.
        exec(conn(), QStringLiteral("update f_UFRK_HZB set InventoryCode='P01',Inventory='衬衫' where GP_ID=?"), {gp});
        // A second batch of the day, whose lines are only chosen.
        exec(conn(), QStringLiteral("insert into F_GroupPW (GP_NO,riqi,GP_type,GP_Quantity,zhidan,Persons,state_id) "
                                    "values ('P7-2',?,6,80,?,0,1)"),
             {QDate::currentDate(), user()});
        // The window closes; the module is opened again.
        QTemporaryDir settings;
        // The context is released before the form is destroyed, and a new one is created below
        // before the path is opened.
        w->form->releaseContext();
        w->form.reset();
        korvex::PluginContext ctx;
        ctx.conn = conn();
        ctx.user = user();
        ctx.caption = korvex::kModuleCaption;
        ctx.hostFolder = settings.path() + QLatin1Char('/');
        w->form = std::make_unique<korvex::QuivForm>(ctx);
        w->form->createContext();
        ASSERT_TRUE(w->form->openPath(QStringLiteral("f_jijm"), user(), korvex::kModuleCaption));
        // The old pointer went with the old form and has to be replaced before any helper uses it.
        grade = w->form->gradeOutput();
        w->page(6);
        hostdb::Dataset *group = w->batches()->groupQuery();
        // Moving to another row of the list is what switches the buttons. State 4 leaves all four
        // commands open, since F1 to F3 may still be repeated before the wage records exist.
        ASSERT_TRUE(group->locate(QStringLiteral("GP_ID"), gp));
        EXPECT_TRUE(enabled(1) && enabled(2) && enabled(3) && enabled(4));
        // The other batch offers only what its state allows.
        ASSERT_TRUE(group->locate(QStringLiteral("GP_NO"), QStringLiteral("P7-2")));
        EXPECT_TRUE(enabled(1));
        EXPECT_FALSE(enabled(2) || enabled(3) || enabled(4));
        // Back to the estimated batch, because F4 works on the current row and would otherwise
        // refuse the second one.
        ASSERT_TRUE(group->locate(QStringLiteral("GP_ID"), gp));
        EXPECT_TRUE(enabled(4));
        // The new window's input record holds no choice.
        EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from ") + w->form->context().inputTable(), conn()), 0);
        // Makes sure of the starting point: with a product still in the input record, the check
        // below would not show where F4 took it from.
        EXPECT_TRUE(w->pages()->inputQuery()->value(QStringLiteral("ip_no")).isNull());
        w->messages->clear();
        grade->FUN4Click();
        EXPECT_EQ(alerts(), QStringList{QStringLiteral("已生成 4 条计件工资记录。")});
        EXPECT_EQ(state(), 5);
        const QString day = QDate::currentDate().toString(Qt::ISODate);
        // Grouped by date and product, a single row means that all four records agree on both. A
        // record without a product or with another day would add a second row.
        EXPECT_EQ(texts(QStringLiteral("select substring(convert(varchar(30),riqi,120),1,10),ip_no,ip_name,count(*),"
                                       "sum(jjje) from f_jijm where GP_ID=? group by riqi,ip_no,ip_name")),
                  QStringList{day + QStringLiteral("|P01|衬衫|4|600")});
        EXPECT_FALSE(enabled(2) || enabled(3) || enabled(4));
    }
};

class Page7ResumedClerk : public Page7Resumed {
protected:
    QString user() const override { return clerkName(); }
};

TEST_F(Page7Resumed, ABatchStoppedBeforeItsWageRecordsGoesOnInANewWindow) { resumeInNewWindow(); }
TEST_F(Page7ResumedClerk, ABatchStoppedBeforeItsWageRecordsGoesOnInANewWindow) { resumeInNewWindow(); }

TEST(Page7Setup, BeforeAnyExtractionNoTableIsMade)
{
    // No callback prepares the database, so there is neither a T+ system nor a stock-in table.
    // Opening the page then has to leave the tables unmade and the queries closed.
    ModuleWindow w(adminName());
    w.page(6);
    EXPECT_FALSE(w.conn()->tableExists(QStringLiteral("F_UFRKDJ")));
    EXPECT_FALSE(w.conn()->tableExists(w.form->context().gradeTable()));
    EXPECT_FALSE(w.form->gradeOutput()->gradeQuery()->isOpen());
    EXPECT_FALSE(w.conn()->tableExists(QStringLiteral("F_UFRKDJ_P")));
}

TEST(Page7Setup, FirstUseMakesTheTablesAndTheProcessColumnsWithTheirDictionaryRows)
{
    ModuleWindow w(adminName(), [](hostdb::Connection *conn) {
        tplusSystem(conn);
        // The table is made without GP_ID, so finding that column below shows that opening the
        // page added it.
        exec(conn, QStringLiteral("create table f_UFRK_HZB ([质量等级] nvarchar(20),Department nvarchar(20),"
                                  "ReceiveQuantity money,state_id int)"));
    });
    w.page(6);
    hostdb::Connection *conn = w.conn();
    EXPECT_TRUE(tessik::GetFieldExistCon(QStringLiteral("f_UFRK_HZB"), QStringLiteral("GP_ID"), conn));
    for (const char *column : { "ip_uuld", "dgrs", "cqrs", "jjxc", "jjft", "jsft", "GP_ID", "DJP_ID", "rx", "gxrx" })
        EXPECT_TRUE(tessik::GetFieldExistCon(QStringLiteral("F_UFRKDJ"), QString::fromLatin1(column), conn)) << column;
    for (const char *column : { "QQKK", "CQGZ", "chuqin", "ry_no" })
        EXPECT_TRUE(tessik::GetFieldExistCon(QStringLiteral("F_UFRKDJ_P"), QString::fromLatin1(column), conn)) << column;
    EXPECT_TRUE(tessik::GetFieldExistCon(QStringLiteral("F_UFRKDJ_S"), QStringLiteral("A_ID"), conn));
    EXPECT_TRUE(conn->tableExists(w.form->context().gradeTable()));
    EXPECT_TRUE(conn->tableExists(w.form->context().gradeDeptTable()));
    // The dictionary rows give the two new process columns their captions and types, with zldj
    // before dgrs by field_index.
    EXPECT_EQ(rows(conn, QStringLiteral("select field_name,field_caption,field_type from f_system where "
                                        "table_name='f_bvgx' and field_name in ('zldj','dgrs') order by field_index")),
              (QList<QStringList>{{QStringLiteral("zldj"), QStringLiteral("质量等级"), QStringLiteral("字符型")},
                                  {QStringLiteral("dgrs"), QStringLiteral("定岗人数"), QStringLiteral("整型")}}));
    // A second entry changes nothing and keeps the process list open.
    w.page(0);
    // Leaving the page and coming back runs the set-up a second time, now with all tables and
    // columns in place.
    w.page(6);
    EXPECT_TRUE(w.form->gradeOutput()->processQuery()->isOpen());
    EXPECT_TRUE(w.form->gradeOutput()->gradeQuery()->isEmpty());
}

} // namespace
