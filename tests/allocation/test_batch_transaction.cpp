// A batch is one transaction: a refused record is undone alone, an abandoned batch leaves
// nothing, and nothing of a batch is visible to another workstation before it is complete.
#include "test_generation_window.h"

#include <host/db/transaction.h>

#include <QSqlQuery>

using namespace allocationtest;

namespace {

struct Abandoned {};

// Progress that watches the database from another workstation while the batch is written, and
// abandons the pass (as an error thrown deep inside would) at step `abortAt`.
class WatchingProgress : public tessik::Progress {
public:
    WatchingProgress(const fixtures::HostFixture &host, int abortAt, hostdb::Dialect dialect)
        : m_other(host.reopen(dialect))
        , m_abortAt(abortAt)
    {
    }
    void showpress(int position, int, const QString &) override
    {
        seen << QStringLiteral("%1:%2/%3")
                    .arg(position)
                    .arg(tessik::GetSqli(QStringLiteral("select count(*) from F_GroupPW"),
                                         m_other.get()))
                    .arg(tessik::GetSqli(
                        QStringLiteral("select count(*) from f_jijm where GP_ID is not null"),
                        m_other.get()));
        if (position == m_abortAt)
            throw Abandoned {};
    }
    void close() override {}
    QStringList seen; // "step:headers/records" as the other workstation saw them

private:
    std::unique_ptr<hostdb::Connection> m_other;
    int m_abortAt;
};

class BatchTransactionTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("QT_QPA_PLATFORM", "offscreen"); }

    static void typeWork(ModuleWindow &w)
    {
        w.page(0);
        w.input(QStringLiteral("riqi"), today());
        w.input(QStringLiteral("ip_no"), QStringLiteral("CP001"));
        w.input(QStringLiteral("ip_uuld"), QStringLiteral("12"));
        w.tickCandidates({ QStringLiteral("R0001"), QStringLiteral("R0002"),
            QStringLiteral("R0003"), QStringLiteral("R0004") });
    }
};

// The same on the server's and on the desktop database's dialect.
class BatchTransactionDialects : public BatchTransactionTest,
                                 public ::testing::WithParamInterface<hostdb::Dialect> {};

TEST_P(BatchTransactionDialects, ARefusedRecordInTheMiddleIsUndoneAloneAndTheRestIsCommitted)
{
    ModuleWindow w(clerkName(), {}, GetParam());
    ASSERT_TRUE(w.opened);
    // The database refuses the second worker's record.
    QSqlQuery trigger(w.conn()->database());
    ASSERT_TRUE(trigger.exec(QStringLiteral(
        "CREATE TRIGGER refuse_r0002 BEFORE INSERT ON f_jijm WHEN NEW.ry_no = 'R0002' "
        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")));
    typeWork(w);
    const int before = w.batchCount();
    ASSERT_TRUE(w.generate());
    const qint64 gp = w.lastBatch();
    EXPECT_EQ(w.batchCount(), before + 1);
    EXPECT_EQ(w.shares(gp), (QList<QStringList> { { "R0001", "12" }, { "R0003", "12" },
                                { "R0004", "12" } }));
    // The refusal was shown with its save-error lines, once.
    int warnings = 0;
    for (const tessik::MessageRecord &r : w.messages->records)
        if (r.text.contains(QStringLiteral("refused by the test"))
            && r.text.contains(QStringLiteral("保存异常，有以下可能：")))
            ++warnings;
    EXPECT_EQ(warnings, 1);
    // Committed: another workstation sees the header and the three records.
    auto other = w.host.reopen(GetParam());
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from F_GroupPW where GP_ID=?"),
                  other.get(), { gp }),
        1);
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from f_jijm where GP_ID=?"),
                  other.get(), { gp }),
        3);
    EXPECT_EQ(hostdb::BatchTransaction::current(w.conn()), nullptr);
}

// The records take an automatic code (reserved as each record is begun): the refused record's
// reservation goes with it, and the next record takes its code.
TEST_P(BatchTransactionDialects, ARefusedRecordGivesBackWhatItWroteBeforeItsInsert)
{
    ModuleWindow w(clerkName(), {}, GetParam());
    ASSERT_TRUE(w.opened);
    exec(w.conn(), QStringLiteral("update f_system set field_default='自动编码', "
                                  "field_mark='YYYYMMDD0000' where table_name='F_jijm' and "
                                  "field_name='dj_no'"));
    QSqlQuery trigger(w.conn()->database());
    ASSERT_TRUE(trigger.exec(QStringLiteral(
        "CREATE TRIGGER refuse_r0002 BEFORE INSERT ON f_jijm WHEN NEW.ry_no = 'R0002' "
        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")));
    typeWork(w);
    ASSERT_TRUE(w.generate());
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    EXPECT_EQ(rows(w.conn(), QStringLiteral("select ry_no, dj_no from f_jijm where GP_ID=? "
                                            "order by ry_no"),
                  { w.lastBatch() }),
        (QList<QStringList> { { "R0001", day + "0001" }, { "R0003", day + "0002" },
            { "R0004", day + "0003" } }));
}

TEST_P(BatchTransactionDialects, AnAbandonedBatchLeavesNeitherHeaderNorRecords)
{
    ModuleWindow w(clerkName(), {}, GetParam());
    ASSERT_TRUE(w.opened);
    auto progress = std::make_shared<WatchingProgress>(w.host, 3, GetParam());
    tessik::setProgress(progress);
    typeWork(w);
    const int before = w.batchCount();
    w.messages->queueAnswer(tessik::Yes);
    EXPECT_THROW(w.form->generator()->generate(), Abandoned);
    // While the batch was written the other workstation saw nothing of it.
    EXPECT_EQ(progress->seen, (QStringList { QStringLiteral("1:%1/0").arg(before),
                                  QStringLiteral("2:%1/0").arg(before),
                                  QStringLiteral("3:%1/0").arg(before) }));
    // Rolled back: neither the header nor the two records written before the abort.
    EXPECT_EQ(w.batchCount(), before);
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from f_jijm where GP_ID is not null"),
                  w.conn()),
        0);
    EXPECT_EQ(hostdb::BatchTransaction::current(w.conn()), nullptr);
    // The next batch is written as usual.
    tessik::setProgress(w.progress);
    typeWork(w);
    ASSERT_TRUE(w.generate());
    EXPECT_EQ(w.shares(w.lastBatch()).size(), 4);
}

INSTANTIATE_TEST_SUITE_P(BothDialects, BatchTransactionDialects,
    ::testing::Values(hostdb::Dialect::Server, hostdb::Dialect::Desktop),
    [](const ::testing::TestParamInfo<hostdb::Dialect> &info) {
        return info.param == hostdb::Dialect::Server ? std::string("Server")
                                                     : std::string("Desktop");
    });

TEST_F(BatchTransactionTest, ANestedBatchIsASavepointOfTheOuterOne)
{
    fixtures::HostFixture host;
    hostdb::Connection *conn = host.conn();
    ASSERT_TRUE(conn->exec(QStringLiteral("create table t (v int)")).ok);
    {
        hostdb::BatchTransaction outer(conn);
        ASSERT_TRUE(outer.isActive());
        conn->exec(QStringLiteral("insert into t values (1)"));
        {
            hostdb::BatchTransaction inner(conn);
            ASSERT_TRUE(inner.isActive());
            EXPECT_EQ(hostdb::BatchTransaction::current(conn), &inner);
            inner.beginRecord();
            conn->exec(QStringLiteral("insert into t values (2)"));
            inner.endRecord(false); // undone alone
            inner.beginRecord();
            conn->exec(QStringLiteral("insert into t values (3)"));
            inner.endRecord(true);
        } // abandoned: 3 goes too
        EXPECT_EQ(hostdb::BatchTransaction::current(conn), &outer);
        EXPECT_TRUE(outer.commit());
    }
    EXPECT_EQ(tessik::GetSqlList(QStringLiteral("select v from t order by v"), conn),
        QStringList { QStringLiteral("1") });
}

} // namespace
