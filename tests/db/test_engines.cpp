// The connection on each engine: the embedded server folder and a PostgreSQL server (the
// private cluster scripts/pgcluster starts for the run). The same statement texts give the
// same rows, a failing text leaves nothing, a lock held by another workstation gives the same
// message, and the server's errors come out in the words the modules already show.

#include "engines.h"

#include <host/db/transaction.h>

#include <QDateTime>

#include <thread>

using hostdb::Connection;
using hostdb::Dialect;
using enginetest::EngineTest;
using enginetest::Kind;

namespace {

// Rows as text: columns by "|", rows by ";", NULL as "<null>"; datetimes without a midnight
// time, money as its exact text.
QString rowsText(const hostdb::QueryResult &q)
{
    // Columns and rows are joined without escaping, so an empty result and a single empty text
    // both give "". The expectations therefore use values that are not empty, or count(*).
    QStringList rows;
    for (const QVariantList &row : q.rows) {
        QStringList cols;
        // The null test comes first because a null QVariant still has a type: a null datetime
        // would otherwise be formatted as empty text. Booleans are written as 1 and 0 since
        // QVariant would give "true" and "false". A datetime of 2024-01-05 00:00 becomes
        // "2024-01-05", one at 08:30 becomes "2024-01-05 08:30:00".
        for (const QVariant &v : row) {
            if (v.isNull() || !v.isValid())
                cols << QStringLiteral("<null>");
            else if (v.metaType().id() == QMetaType::QDateTime)
                cols << (v.toDateTime().time() == QTime(0, 0)
                        ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd"))
                        : v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            else if (v.metaType().id() == QMetaType::Bool)
                cols << (v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
            else
                cols << v.toString();
        }
        rows << cols.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char(';'));
}

// The order of the inserts matters: the identity column numbers the two batches 1 and 2, and the
// f_jijm rows refer to those numbers, two rows to batch 1 and one to batch 2. Expectations such as
// "1|2" for the grouped count and 30.0001 for the sum (10 + 20 + 0.0001) come from these rows.
const char *const kSchema[] = {
    "create table F_GroupPW (GP_ID int IDENTITY(1,1),GP_NO varchar(20),riqi datetime,GP_type int,"
    "GP_Quantity money)",
    "alter table F_GroupPW add zhidan varchar(20)",
    "create table f_jijm (ry_no varchar(20), ry_name nvarchar(20), riqi datetime, ip_uuld money, "
    "ip_djjw money, GP_ID int, jj_type varchar(20), State_id int)",
    "insert into F_GroupPW (GP_NO,riqi,GP_type,GP_Quantity,zhidan) values "
    "('202401050001','2024-01-05',0,100,'张三')",
    "insert into F_GroupPW (GP_NO,riqi,GP_type,GP_Quantity,zhidan) values "
    "('202401050002','2024-01-05 23:00:00',2,12.5,'li')",
    "insert into f_jijm values ('001','王五','2024-01-05',10,1.1111,1,'普通计件',3)",
    "insert into f_jijm values ('002','阿强','2024-01-05',20,2.2222,1,'普通计件',3)",
    "insert into f_jijm values ('A01','Bob','2024-01-06 08:30:00',0.0001,3,2,'平均分摊',3)",
};

// The label does more than name a failure: the loop below compares it with two fixed texts to
// prepare or round a case, so renaming one of those means changing the loop too. The expected rows
// are in the form rowsText gives.
struct Case {
    const char *what;
    const char *sql;
    const char *rows;
};

// Each text runs on both engines and must give these rows.
const Case kCases[] = {
    { "text compares without case", "select GP_NO from F_GroupPW where zhidan='LI'", "202401050002" },
    { "result names as written", "select gp_no, F_GroupPW.GP_type as Kind from F_GroupPW where GP_ID=1",
        "202401050001|0" },
    { "pinyin order, digits and Latin first", "select ry_name from f_jijm order by ry_name",
        "Bob;阿强;王五" },
    { "top n", "select top 1 ry_no from f_jijm order by ry_no desc", "A01" },
    { "money exact", "select sum(ip_uuld) from f_jijm", "30.0001" },
    { "money column", "select ip_djjw from f_jijm where ry_no='001'", "1.1111" },
    { "datediff counts boundaries", "select datediff(day, riqi, '2024-01-06 01:00:00') from F_GroupPW "
                                    "where GP_ID=2",
        "1" },
    { "dateadd month end", "select dateadd(month, 1, '2024-01-31')", "2024-02-29" },
    { "convert with style 120", "select convert(varchar(10), riqi, 120) from f_jijm where ry_no='A01'",
        "2024-01-06" },
    { "isnull and len", "select isnull(jj_type,'x'), len('ab  ') from f_jijm where ry_no='001'",
        "普通计件|2" },
    { "charindex without case", "select charindex('B', 'xabc')", "3" },
    { "+ between texts", "select ry_no + '-' + ry_name from f_jijm where ry_no='002'", "002-阿强" },
    { "like without case", "select count(*) from f_jijm where ry_name like 'b%'", "1" },
    { "date literal finds the day", "select count(*) from f_jijm where riqi='2024/01/05'", "2" },
    { "range takes the day's times",
        "select count(*) from F_GroupPW where riqi>='2024-01-05' and riqi<'2024-01-06'", "2" },
    { "update from another table",
        "update F_GroupPW set F_GroupPW.zhidan=f_jijm.ry_no from f_jijm where F_GroupPW.GP_ID=f_jijm.GP_ID "
        "and f_jijm.ry_no='A01'; select zhidan from F_GroupPW where GP_ID=2",
        "A01" },
    { "if exists", "if exists (select 1 from F_GroupPW where GP_ID=2) select 'yes' else select 'no'",
        "yes" },
    { "select into keeps the identity",
        "select * into TMP_PW from F_GroupPW where 1=2; insert into TMP_PW (GP_NO) values ('x'); "
        "select GP_ID, GP_NO from TMP_PW",
        "1|x" },
    { "truncate restarts the identity",
        "truncate table F_GroupPW; insert into F_GroupPW (GP_NO) values ('n'); select GP_ID from F_GroupPW",
        "1" },
    { "temporary table", "select ry_no into #t from f_jijm where GP_ID=1; select count(*) from #t", "2" },
    { "group by and having", "select GP_ID, count(*) from f_jijm group by GP_ID having count(*)>1", "1|2" },
    { "convert to int cuts toward zero", "select convert(int, 12.7)", "12" },
    { "divide money", "select ip_uuld / 3 from f_jijm where ry_no='002'", "6.6667" },
    { "in a database of the folder",
        "use UFTData_001; create table RK (a int); insert into RK values (7); use host; select db_name()",
        "host" },
    { "three-part names", "select a from [UFTData_001].[dbo].[RK]", "7" },
};

TEST_P(EngineTest, StatementTextsGiveTheSameRows)
{
    // The tables are made by the same connection calls as the cases, so the create, alter and
    // insert texts are themselves checked on each engine.
    for (const char *s : kSchema)
        ASSERT_DB_OK(conn().exec(QString::fromUtf8(s)));
    // The cases share one database and run in order. The truncate case leaves F_GroupPW with the
    // single row 'n', so a case that needs batch 2 must stand before it; the later ones read
    // f_jijm, which no case changes. RK, made in one case, is read by the next. For datediff,
    // batch 2 is dated 23:00 and compared with 01:00 the next day: two hours apart, but one
    // midnight crossed, so 1.
    for (const Case &c : kCases) {
        // The case begins with "use UFTData_001", so that database has to exist before the text is
        // sent.
        if (QByteArray(c.what) == "in a database of the folder")
            makeDatabase(QStringLiteral("UFTData_001"));
        // Where a text holds several statements, the rows expected are those of its last select:
        // the update case ends in a select of zhidan and must give "A01".
        const hostdb::QueryResult q = conn().query(QString::fromUtf8(c.sql));
        // A refused text ends the whole test, as later cases may rest on what it should have
        // written. A wrong value further down is only recorded, and the loop goes on.
        ASSERT_TRUE(q.ok()) << c.what << ": " << qPrintable(q.result.describe());
        QString got = rowsText(q);
        // 20 / 3 has no finite decimal form and the engines need not return the same number of
        // digits, so the result is rounded to four places: 6.6667.
        if (QByteArray(c.what) == "divide money")
            got = QString::number(got.toDouble(), 'f', 4);
        EXPECT_EQ(got, QString::fromUtf8(c.rows)) << c.what;
    }
}

TEST_P(EngineTest, ResultColumnsKeepTheNamesAsWritten)
{
    // The table stays empty: the column names have to come with the result even when it has no
    // rows.
    ASSERT_DB_OK(conn().exec(QStringLiteral("create table F_GroupPW (GP_ID int IDENTITY(1,1), GP_NO varchar(20))")));
    // PostgreSQL folds unquoted names to lower case, so GP_NO and Batch would come back as gp_no
    // and batch if the connection did nothing about it. Sorting by the alias checks that it can
    // still be used inside the statement.
    const hostdb::QueryResult q
        = conn().query(QStringLiteral("select GP_NO, GP_ID as Batch from F_GroupPW order by Batch"));
    ASSERT_TRUE(q.ok()) << qPrintable(q.result.describe());
    EXPECT_EQ(q.columns, (QStringList { QStringLiteral("GP_NO"), QStringLiteral("Batch") }));
}

TEST_P(EngineTest, ValuesAreBoundWithTheirKinds)
{
    ASSERT_DB_OK(conn().exec(QStringLiteral(
        "create table t (id int IDENTITY(1,1), n varchar(20), m money, d datetime, k int)")));
    const QDateTime when(QDate(2024, 3, 1), QTime(8, 15, 0));
    // The text holds a quote, a semicolon, a comment mark and a question mark. Pasted into the
    // statement it would end the literal early, or its "?" would be taken for a fifth parameter.
    // Money counts in ten-thousandths, so 123456 units are 12.3456.
    ASSERT_DB_OK(conn().exec(QStringLiteral("insert into t (n, m, d, k) values (?, ?, ?, ?)"),
        { QStringLiteral("O'Brien; -- ?"), QVariant::fromValue(hostdb::Money::fromUnits(123456)), when, 7 }));
    EXPECT_EQ(conn().lastInsertId(), 1);
    // One key is written with its colon and the other without; both must find their parameter.
    ASSERT_DB_OK(conn().exec(QStringLiteral("insert into t (n, k) values (:name, :k)"),
        QVariantMap { { QStringLiteral(":name"), QStringLiteral("b") }, { QStringLiteral("k"), 8 } }));
    // The number must follow the latest insert, not stay at the first one.
    EXPECT_EQ(conn().lastInsertId(), 2);
    const hostdb::QueryResult q = conn().query(QStringLiteral("select n, m, d, k from t where id = ?"), { 1 });
    ASSERT_TRUE(q.ok()) << qPrintable(q.result.describe());
    ASSERT_EQ(q.rows.size(), 1);
    EXPECT_EQ(q.rows[0][0].toString(), QStringLiteral("O'Brien; -- ?"));
    // Money is compared as Money, so a value that passed through a floating-point number and lost
    // a unit would be noticed.
    EXPECT_EQ(q.rows[0][1].value<hostdb::Money>(), hostdb::Money::fromUnits(123456));
    EXPECT_EQ(q.rows[0][2].toDateTime(), when);
    EXPECT_EQ(q.rows[0][3].toLongLong(), 7);
    // The kinds run parallel to the columns of the select, so index 1 is m and index 2 is d.
    EXPECT_EQ(q.kinds[1], hostdb::FieldKind::Money);
    EXPECT_EQ(q.kinds[2], hostdb::FieldKind::DateTime);
}

TEST_P(EngineTest, AFailingTextLeavesNothingAndTheBatchGoesOn)
{
    // The width of 3 is what the failing inserts below exceed: 'toolong' has seven characters and
    // 'dddd' four.
    ASSERT_DB_OK(conn().exec(QStringLiteral("create table t (a int, n varchar(3))")));
    // alone: the first insert of the text is undone with it
    const hostdb::DbResult r
        = conn().exec(QStringLiteral("insert into t values (1, 'a'); insert into t values (2, 'toolong')"));
    EXPECT_FALSE(r.ok);
    // The first 41 characters are exactly this sentence; whatever an engine adds after it is left
    // out of the comparison.
    EXPECT_EQ(r.engineMessage.left(41), QStringLiteral("String or binary data would be truncated."));
    // Zero rows shows that (1, 'a'), valid by itself, went away with the text that failed after
    // it.
    EXPECT_EQ(rowsText(conn().query(QStringLiteral("select count(*) from t"))), QStringLiteral("0"));
    // inside a batch: the refused text is undone alone, the batch's other writes stay
    {
        hostdb::BatchTransaction batch(&conn());
        ASSERT_TRUE(batch.isActive()) << qPrintable(batch.lastError().describe());
        EXPECT_DB_OK(conn().exec(QStringLiteral("insert into t values (3, 'c')")));
        // PostgreSQL refuses every further statement of a transaction after an error until it is
        // rolled back, at least to a savepoint. The inserts that follow therefore succeed only if
        // this failure was undone by itself.
        EXPECT_FALSE(conn().exec(QStringLiteral("insert into nosuch values (1)")).ok);
        // beginRecord and endRecord enclose the writes of one record, and endRecord is told
        // whether they succeeded. Here it gets false, and the batch must still accept row 5 and
        // commit.
        batch.beginRecord();
        const bool kept = conn().exec(QStringLiteral("insert into t values (4, 'dddd')")).ok;
        batch.endRecord(kept);
        EXPECT_FALSE(kept);
        EXPECT_DB_OK(conn().exec(QStringLiteral("insert into t values (5, 'e')")));
        EXPECT_TRUE(batch.commit()) << qPrintable(batch.lastError().describe());
    }
    // Rows 3 and 5 were accepted on either side of two failures; 1 and 4 must be missing.
    EXPECT_EQ(rowsText(conn().query(QStringLiteral("select a from t order by a"))), QStringLiteral("3;5"));
    // a batch never committed leaves nothing
    {
        // The inner block ends without a commit, so the batch's destructor has to undo row 6. The
        // count below is taken after the block for that reason, and stays at 2.
        hostdb::BatchTransaction batch(&conn());
        EXPECT_DB_OK(conn().exec(QStringLiteral("insert into t values (6, 'f')")));
    }
    EXPECT_EQ(rowsText(conn().query(QStringLiteral("select count(*) from t"))), QStringLiteral("2"));
}

// The message is what the embedded engine's text must contain. The label is also compared in the
// test to choose PostgreSQL's wording, so the two have to be changed together.
struct Refusal {
    const char *what;
    const char *sql;
    const char *message;
};

// The texts need the table t with n as varchar(3), which the test makes first; 'abcd' is one
// character too long for it.
const Refusal kRefusals[] = {
    { "missing table", "select * from nosuch", "no such table: nosuch" },
    { "too long for its column", "insert into t (n) values ('abcd')", "String or binary data would be truncated." },
    { "missing column", "select nosuchcol from t", "no such column: nosuchcol" },
};

TEST_P(EngineTest, ServerErrorsInTheModulesWords)
{
    ASSERT_DB_OK(conn().exec(QStringLiteral("create table t (a int, n varchar(3))")));
    for (const Refusal &c : kRefusals) {
        const hostdb::DbResult r = conn().exec(QString::fromUtf8(c.sql));
        EXPECT_FALSE(r.ok) << c.what;
        // On PostgreSQL the whole message must be equal, with its own wording for a missing table
        // and a missing column; the truncation sentence is the same on both engines. On the
        // embedded engine it is enough that the sentence occurs somewhere in the message.
        if (GetParam() == Kind::Postgres) {
            const QString expected = QByteArray(c.what) == "missing table"
                ? QStringLiteral("Invalid object name 'nosuch'.")
                : QByteArray(c.what) == "missing column" ? QStringLiteral("Invalid column name 'nosuchcol'.")
                                                          : QString::fromUtf8(c.message);
            EXPECT_EQ(r.engineMessage, expected) << c.what;
        } else {
            EXPECT_TRUE(r.engineMessage.contains(QString::fromUtf8(c.message))) << c.what << ": "
                                                                               << qPrintable(r.engineMessage);
        }
    }
}

TEST_P(EngineTest, AWriteWaitingPastTheTimeoutGivesTheLockMessage)
{
    ASSERT_DB_OK(conn().exec(QStringLiteral("create table t (a int, n varchar(10))")));
    ASSERT_DB_OK(conn().exec(QStringLiteral("insert into t values (1, 'x')")));
    auto other = openAnother();
    ASSERT_TRUE(other);
    // The batch keeps the update below uncommitted, and with it the lock, until the rollback. It
    // is declared after the connection it uses, so it is also destroyed first if an assertion ends
    // the test early.
    hostdb::BatchTransaction holding(other.get());
    ASSERT_DB_OK(other->exec(QStringLiteral("update t set n='held' where a=1")));
    // The wait has to run out completely before the failure can be seen, so the timeout is set
    // short.
    conn().setBusyTimeout(300);
    const hostdb::DbResult r = conn().exec(QStringLiteral("update t set n='mine' where a=1"));
    EXPECT_FALSE(r.ok);
    // Three layers are checked: the code for programs, the engine-style sentence, and the Chinese
    // text for the user, which says another workstation is writing.
    EXPECT_EQ(r.code, QStringLiteral("locked"));
    EXPECT_TRUE(r.engineMessage.startsWith(QStringLiteral("Lock request time out period exceeded.")))
        << qPrintable(r.engineMessage);
    EXPECT_TRUE(r.userMessage.contains(QStringLiteral("正由另一工作站写入"))) << qPrintable(r.userMessage);
    // Once the lock is gone the very same statement must succeed, which shows that the timeout did
    // not leave the connection unusable.
    holding.rollback();
    EXPECT_DB_OK(conn().exec(QStringLiteral("update t set n='mine' where a=1")));
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineTest, ::testing::Values(Kind::Sqlite, Kind::Postgres),
    [](const ::testing::TestParamInfo<Kind> &info) {
        // Google Test would otherwise number the parameters 0 and 1; with this the engine's name
        // stands at the end of each test name.
        return info.param == Kind::Sqlite ? std::string("Sqlite") : std::string("Postgres");
    });

// PostgreSQL only: what the embedded engine has no counterpart for.
using PostgresTest = EngineTest;

// The alias gives the same fixture a second suite name, so these tests get their own instantiation
// and do not run on the embedded engine.
TEST_P(PostgresTest, InterruptStopsTheRunningStatement)
{
    // exec blocks the test's own thread, so the interrupt must come from another one. The 300 ms
    // give the statement time to start on the server.
    std::thread stopper([this]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        conn().interrupt();
    });
    const hostdb::DbResult r = conn().exec(QStringLiteral("select pg_sleep(30)"));
    // The join stands before the checks because destroying a thread that is still joinable ends
    // the whole program.
    stopper.join();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, QStringLiteral("interrupted"));
    // The interrupt must hit just the statement that was running; the next one on the same
    // connection works normally.
    EXPECT_DB_OK(conn().exec(QStringLiteral("select 1")));
}

TEST_P(PostgresTest, CompatibilityObjectsAreMadeOnceAndVersioned)
{
    // Opening the connection must have left exactly one row for 'compat': 0 would mean nothing was
    // made, 2 that it was recorded twice.
    const hostdb::QueryResult q = conn().query(QStringLiteral(
        "select count(*) from hostdb.objects where name='compat' and version>=1"));
    ASSERT_TRUE(q.ok()) << qPrintable(q.result.describe());
    EXPECT_EQ(rowsText(q), QStringLiteral("1"));
    // a second workstation finds them made
    auto other = openAnother();
    ASSERT_TRUE(other);
    // The times are two minutes apart but lie on either side of midnight, so one hour boundary is
    // crossed and the answer is 1.
    EXPECT_EQ(rowsText(other->query(QStringLiteral("select datediff(hour, '2024-01-05 23:59', '2024-01-06 00:01')"))),
        QStringLiteral("1"));
}

INSTANTIATE_TEST_SUITE_P(Engines, PostgresTest, ::testing::Values(Kind::Postgres),
    [](const ::testing::TestParamInfo<Kind> &) { return std::string("Postgres"); });

} // namespace
