// Engine behaviour around the statements: refused translations, the caller's own
// transactions, two workstations on one server folder, the datetime storage text.
#include "dbtest.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <thread>

using hostdb::Connection;
using hostdb::Dialect;

namespace {

// Sends statement texts through a connection to a temporary server folder and checks what the
// caller gets back: the error code and message, the rows that remain, the last identity and the
// type of each column. The tests mostly build a table t of their own and drive it through the
// fixture's run, scalar and conn helpers. Two of them open a further connection on the same
// folder, one in the Desktop dialect and one as a second workstation on its own thread.
// Transactions are steered by the statement texts themselves, so the order of begin, failing
// statement and commit or rollback is what is under test.
class EngineTest : public dbtest::ServerTest { };

TEST_F(EngineTest, ARefusedTranslationFailsAndChangesNothing)
{
    QString error;
    auto desktop
        = Connection::openServer(m_dir.path(), Dialect::Desktop, QStringLiteral("host"), &error);
    ASSERT_TRUE(desktop) << qPrintable(error);
    ASSERT_DB_OK(desktop->exec(QStringLiteral("create table t (id int)")));
    // The Desktop dialect refuses 'use' even for the database this connection was opened on. The
    // code "translate" shows that the refusal came before the engine, and the statement field
    // holds the text as the caller wrote it.
    const hostdb::DbResult r = desktop->exec(QStringLiteral("use host"));
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.code, QStringLiteral("translate"));
    EXPECT_EQ(r.statement, QStringLiteral("use host"));
    EXPECT_FALSE(r.engineMessage.isEmpty());
    // The same failure is kept on the connection, for a caller that did not look at the returned
    // result.
    EXPECT_EQ(desktop->lastError().code, QStringLiteral("translate"));
    EXPECT_EQ(desktop->conType(), QStringLiteral("ACCESS"));
}

TEST_F(EngineTest, UnknownShapesReachTheEngineAndFailThere)
{
    // The code "engine" instead of "translate" shows that an unknown text is passed on and that
    // the engine's own syntax message comes back.
    const hostdb::DbResult r = conn().exec(QStringLiteral("frobnicate the table"));
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.code, QStringLiteral("engine"));
    EXPECT_TRUE(r.engineMessage.contains(QStringLiteral("syntax error")))
        << qPrintable(r.engineMessage);
}

TEST_F(EngineTest, TheCallersTransactionHoldsSeveralTexts)
{
    run(QStringLiteral("create table t (id int)"));
    run(QStringLiteral("begin transaction"));
    run(QStringLiteral("insert into t values (1)"));
    // The failure must undo only this statement and leave the caller's transaction open. If it
    // ended the transaction, row 2 would be stored on its own and the rollback could no longer
    // bring the count to 0.
    EXPECT_FALSE(conn().exec(QStringLiteral("insert into nothere values (1)")).ok);
    run(QStringLiteral("insert into t values (2)"));
    run(QStringLiteral("rollback"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from t")).toInt(), 0);
    run(QStringLiteral("begin transaction"));
    run(QStringLiteral("insert into t values (3)"));
    run(QStringLiteral("commit"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from t")).toInt(), 1);
}

TEST_F(EngineTest, AScriptWithItsOwnTransaction)
{
    run(QStringLiteral("create table t (id int)"));
    run(QStringLiteral("begin transaction; insert into t values (1); insert into t values (2); "
                       "commit"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from t")).toInt(), 2);
    // The delete and its rollback sit in one text, so both rows must still be there afterwards.
    run(QStringLiteral("begin transaction; delete from t; rollback"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from t")).toInt(), 2);
}

TEST_F(EngineTest, FailedInsertKeepsTheLastIdentity)
{
    run(QStringLiteral("create table t (id int identity(1,1) primary key, v int not null)"));
    run(QStringLiteral("insert into t (v) values (1)"));
    // Both inserts are one text: the null breaks the second, and the first is undone with it. The
    // identity handed to the undone row must not show, so lastInsertId stays 1 and one row
    // remains.
    EXPECT_FALSE(
        conn()
            .exec(QStringLiteral("insert into t (v) values (2); insert into t (v) values (null)"))
            .ok);
    EXPECT_EQ(conn().lastInsertId(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from t")).toInt(), 1);
}

// A second workstation waits for the first one's write instead of failing.
TEST_F(EngineTest, TwoWorkstationsWaitForEachOther)
{
    run(QStringLiteral("create table t (id int)"));
    run(QStringLiteral("begin immediate transaction"));
    run(QStringLiteral("insert into t values (1)"));
    std::atomic<bool> done { false };
    bool ok = false;
    QString message;
    qint64 waited = 0;
    // The connection is opened inside the thread because a Qt database connection may be used only
    // in the thread that made it. Only done is atomic, as it is read while the thread runs; ok,
    // message and waited are read after join.
    std::thread other([&] {
        auto second = Connection::openServer(m_dir.path());
        if (!second) {
            done = true;
            return;
        }
        QElapsedTimer timer;
        timer.start();
        const hostdb::DbResult r = second->exec(QStringLiteral("insert into t values (2)"));
        waited = timer.elapsed();
        ok = r.ok;
        message = r.engineMessage;
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done.load());
    run(QStringLiteral("commit"));
    other.join();
    EXPECT_TRUE(ok) << qPrintable(message);
    // The limit is 200 and not 300 because the main thread's sleep also covers the time the other
    // thread needs to open its connection, before its timer starts.
    EXPECT_GE(waited, 200);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from t")).toInt(), 2);
}

TEST_F(EngineTest, DatetimesAreStoredAsDateOrDateAndTime)
{
    run(QStringLiteral("create table t (id int, riqi datetime)"));
    struct Case {
        QVariant value;
        const char *stored;
    };
    const Case cases[] = {
        { QDateTime(QDate(2024, 5, 1), QTime(0, 0)), "2024-05-01" },
        { QDateTime(QDate(2024, 5, 1), QTime(23, 5, 9)), "2024-05-01 23:05:09" },
        { QDate(2024, 12, 31), "2024-12-31" },
        { QStringLiteral("2024-02-29"), "2024-02-29" },
    };
    int id = 0;
    for (const Case &c : cases) {
        run(QStringLiteral("insert into t values (?, ?)"), { ++id, c.value });
        // Joining an empty text to the column makes the result a text, so the stored form is
        // compared and not a converted date. A time of midnight is dropped: 2024-05-01 00:00 is
        // stored as "2024-05-01".
        EXPECT_EQ(
            scalar(QStringLiteral("select riqi || '' from t where id = ?"), { id }).toString(),
            QString::fromLatin1(c.stored));
    }
    // A date literal compares with the stored dates like on the server engines.
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from t where riqi = '2024-05-01'")).toInt(), 1);
    // "2024-05-01 23:05:09" sorts after "2024-05-01" and before "2024-05-02", so the range finds
    // rows 1 and 2, while the equality above finds only row 1.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from t where riqi >= '2024-05-01' and "
                                    "riqi < '2024-05-02'"))
                  .toInt(),
        2);
    const QVariant v = scalar(QStringLiteral("select riqi from t where id = 2"));
    EXPECT_EQ(v.typeId(), QMetaType::QDateTime);
    EXPECT_EQ(v.toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(23, 5, 9)));
}

TEST_F(EngineTest, QueryColumnsAndKinds)
{
    run(QStringLiteral("create table t (a varchar(5), m money, n int)"));
    run(QStringLiteral("insert into t values ('x', 2.5, 3)"));
    const hostdb::QueryResult q
        = conn().query(QStringLiteral("select a as 名称, m, n * 2 as twice, 1.5 as f from t"));
    ASSERT_TRUE(q.ok());
    EXPECT_EQ(q.columns,
        (QStringList { QStringLiteral("名称"), QStringLiteral("m"), QStringLiteral("twice"),
            QStringLiteral("f") }));
    // Computed columns get a kind as well: n * 2 is Integer and the literal 1.5 is Float, while m
    // keeps Money from its column although its value is also a fraction.
    EXPECT_EQ(q.kinds,
        (QList<hostdb::FieldKind> { hostdb::FieldKind::Text, hostdb::FieldKind::Money,
            hostdb::FieldKind::Integer, hostdb::FieldKind::Float }));
    EXPECT_EQ(q.rows[0][2].toLongLong(), 6);
}

} // namespace
