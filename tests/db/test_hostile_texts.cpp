// Statement texts that must be refused or bounded: NUL characters, statements that reach the
// engine's files, settings and extensions, endless recursive common table expressions, and a
// statement stopped from outside. Both dialects.
#include "dbtest.h"

#include <host/db/dataset.h>

#include <QDir>
#include <QFileInfo>

#include <thread>

using hostdb::Dialect;

namespace {

// Feeds statement texts that must be stopped to a connection and checks both the refusal and that
// the data and the connection survive it. The fixture opens one connection per test on a temporary
// folder and fills t with three rows; the count of 3 is the measure for "nothing changed". The
// tests cover refused statements and functions, the same refusal through a dataset, the limit on
// recursive expressions, and an interrupt sent from another thread. The suite is run once for each
// dialect, and the steps that need a second database run only in the Server dialect.
class HostileTexts : public ::testing::TestWithParam<Dialect> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        m_conn = hostdb::Connection::openServer(m_dir.path(), GetParam(), QStringLiteral("host"), &error);
        ASSERT_TRUE(m_conn) << qPrintable(error);
        // The parent column makes a chain: 1 (a) is the root, 2 (b) hangs below 1 and 3 (c) below
        // 2. The tree cases further down expect exactly the order a, b, c.
        ASSERT_DB_OK(m_conn->exec(QStringLiteral("create table t (n int, parent int, name varchar(10))")));
        ASSERT_DB_OK(m_conn->exec(
            QStringLiteral("insert into t (n, parent, name) values (1, null, 'a')")));
        ASSERT_DB_OK(m_conn->exec(QStringLiteral("insert into t (n, parent, name) values (2, 1, 'b')")));
        ASSERT_DB_OK(m_conn->exec(QStringLiteral("insert into t (n, parent, name) values (3, 2, 'c')")));
    }
    bool server() const { return GetParam() == Dialect::Server; }
    // Declared before m_conn, so it is destroyed after it: the connection closes first and the
    // folder is removed last.
    QTemporaryDir m_dir;
    std::unique_ptr<hostdb::Connection> m_conn;
};

struct Refused {
    const char *note;
    // A QString because some texts contain U+0000, at which a plain C string would end.
    QString sql;
    const char *message; // part of the error text
};

TEST_P(HostileTexts, AreRefusedWithAMessageAndChangeNothing)
{
    // The file that the attach and vacuum cases name. It is never made by the test, so finding it
    // after a case means that a statement got through.
    const QString outside = QDir(m_dir.path()).filePath(QStringLiteral("outside.db"));
    const QString nul(QChar(0));
    // Some cases put an insert of 9 in front of the refused part: the whole text must be refused,
    // or the count would become 4. The case ending in "select ]" cannot be translated, which
    // checks that the refusal does not depend on a successful translation.
    const Refused cases[] = {
        { "NUL after a complete statement", QStringLiteral("select 1;") + nul, "U+0000" },
        { "NUL after a statement and blanks", QStringLiteral("select 1 ") + nul + QStringLiteral(" "),
            "U+0000" },
        { "NUL in a string", QStringLiteral("insert into t (n) values (9); select 'a") + nul
                + QStringLiteral("b'"),
            "U+0000" },
        { "NUL first", nul + QStringLiteral("select 1"), "U+0000" },
        { "attach", QStringLiteral("attach '%1' as x").arg(outside), "'ATTACH' is not allowed" },
        { "attach after a statement",
            QStringLiteral("insert into t (n) values (9); attach database '%1' as x").arg(outside),
            "'ATTACH' is not allowed" },
        { "attach in a text the translation cannot read",
            QStringLiteral("attach '%1' as x; select ]").arg(outside), "'ATTACH' is not allowed" },
        { "detach", QStringLiteral("detach database main"), "'DETACH' is not allowed" },
        { "pragma", QStringLiteral("pragma journal_mode=delete"), "'PRAGMA' is not allowed" },
        { "pragma as a table", QStringLiteral("select * from pragma_table_info('t')"),
            "'pragma_table_info' is not allowed" },
        { "vacuum", QStringLiteral("vacuum"), "'VACUUM' is not allowed" },
        { "vacuum into a file", QStringLiteral("vacuum into '%1'").arg(outside),
            "'VACUUM' is not allowed" },
        { "load_extension", QStringLiteral("select load_extension('/tmp/x.so')"),
            "'load_extension' is not allowed" },
        { "load_extension in a condition",
            QStringLiteral("delete from t where n = 1 and load_extension('/tmp/x.so') is null"),
            "'load_extension' is not allowed" },
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.note);
        const hostdb::QueryResult r = m_conn->query(c.sql);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.result.engineMessage.contains(QLatin1String(c.message)))
            << qPrintable(r.result.engineMessage);
        EXPECT_FALSE(QFileInfo::exists(outside));
        const hostdb::QueryResult count = m_conn->query(QStringLiteral("select count(*) from t"));
        ASSERT_TRUE(count.ok());
        // QList::value gives an empty value when there is no row or column, so a missing result
        // reads as 0 and fails the check without reaching outside the list.
        EXPECT_EQ(count.rows.value(0).value(0).toInt(), 3);
    }
    // the connection's own steps still attach, read the schema and rebuild tables
    EXPECT_DB_OK(m_conn->exec(QStringLiteral("select * into t2 from t where n > 1")));
    EXPECT_EQ(m_conn->columns(QStringLiteral("t2"))->size(), 3);
    if (server()) {
        auto other = hostdb::Connection::openServer(m_dir.path(), GetParam(), QStringLiteral("other"));
        ASSERT_TRUE(other);
        ASSERT_DB_OK(other->exec(QStringLiteral("create table o (x int)")));
        // Closed before the first connection reads from it, so other.dbo.o is found through the
        // folder and not through a connection that is still open.
        other.reset();
        EXPECT_DB_OK(m_conn->exec(QStringLiteral("select count(*) from other.dbo.o")));
        EXPECT_DB_OK(m_conn->exec(QStringLiteral("alter table t2 add id int identity(1,1)")));
    }
}

TEST_P(HostileTexts, ADatasetIsRefusedTheSame)
{
    // texts the translation cannot read go to the engine as written
    for (const char *sql : { "select name from pragma_table_info('t'); select ']",
             "select name from t where n = 1; pragma journal_mode=delete; select ']",
             "select load_extension('/tmp/x.so') from t; select ']" }) {
        SCOPED_TRACE(sql);
        hostdb::Dataset ds;
        ds.setConnection(m_conn.get());
        ds.setSql(QString::fromLatin1(sql));
        EXPECT_FALSE(ds.open());
        // The unclosed quote at the end of each text is enough to make open() fail, so the message
        // has to be checked to know that the refusal was the reason.
        EXPECT_TRUE(ds.lastError().engineMessage.contains(QLatin1String("is not allowed")))
            << qPrintable(ds.lastError().engineMessage);
    }
}

// One recursive query and its outcome. A message that is not null marks a case that must fail;
// otherwise rows is compared.
struct Recursion {
    const char *note;
    const char *sql;
    const char *rows; // first column of the rows joined by ","; empty when it fails
    const char *message; // part of the error text when it fails
};

TEST_P(HostileTexts, RecursiveExpressionsStopAtTheirLimit)
{
    // The anchor row is level 0 and each further step is one level. With n < 101 the last row is n
    // = 101 at level 100, which is allowed; n < 102 would need level 101 and fails. In the cycle,
    // row 1 joins itself and union all keeps duplicates, so only the limit can end it. With
    // maxrecursion 0 there is no limit, and 5000 rows pass.
    const Recursion cases[] = {
        { "101 rows are 100 levels",
            "with r as (select 1 n union all select n + 1 from r where n < 101) "
            "select count(*) from r",
            "101", nullptr },
        { "one level more",
            "with r as (select 1 n union all select n + 1 from r where n < 102) "
            "select count(*) from r",
            "", "The statement terminated. The maximum recursion 100 has been exhausted before "
                "statement completion." },
        { "endless", "with r (n) as (select 1 union all select n + 1 from r) select n from r", "",
            "The maximum recursion 100 has been exhausted" },
        { "a higher limit",
            "with r (n) as (select 1 union all select n + 1 from r where n < 1000) "
            "select max(n) from r option (maxrecursion 1000)",
            "1000", nullptr },
        { "a lower limit",
            "with r (n) as (select 1 union all select n + 1 from r) select n from r "
            "option (maxrecursion 5)",
            "", "The statement terminated. The maximum recursion 5 has been exhausted" },
        { "no limit",
            "with r (n) as (select 1 union all select n + 1 from r where n < 5000) "
            "select count(*) from r option (maxrecursion 0)",
            "5000", nullptr },
        { "a tree with an alias, the names of the anchor",
            "with tree as (select n, name, 0 as depth from t where parent is null "
            "union all select c.n, c.name, p.depth + 1 from t as c inner join tree p "
            "on c.parent = p.n) select name from tree order by depth",
            "a,b,c", nullptr },
        { "star of one table",
            "with tree as (select * from t where parent is null union all "
            "select t.* from t inner join tree on t.parent = tree.n) "
            "select name from tree order by n",
            "a,b,c", nullptr },
        { "a cycle",
            "with tree as (select n, parent from t where n = 1 union all "
            "select t.n, t.parent from t inner join tree on t.n = tree.n) select n from tree",
            "", "maximum recursion 100" },
        { "a second expression after a plain one",
            "with base as (select 3 m), r (n) as (select 1 union all "
            "select n + 1 from r, base where n < m) select n from r",
            "1,2,3", nullptr },
        { "a column without a name",
            "with r as (select 1 union all select 2 from r) select * from r", "",
            "No column name was specified for column 1 of 'r'." },
    };
    for (const Recursion &c : cases) {
        SCOPED_TRACE(c.note);
        const hostdb::QueryResult r = m_conn->query(QString::fromLatin1(c.sql));
        if (c.message) {
            EXPECT_FALSE(r.ok());
            EXPECT_TRUE(r.result.engineMessage.contains(QLatin1String(c.message)))
                << qPrintable(r.result.engineMessage);
            // A failed query has no rows to compare, so the rows text of such a case is never
            // looked at.
            continue;
        }
        ASSERT_TRUE(r.ok()) << qPrintable(r.result.describe());
        QStringList first;
        for (const QVariantList &row : r.rows)
            first << row.value(0).toString();
        EXPECT_EQ(first.join(QLatin1Char(',')), QString::fromLatin1(c.rows));
        // The number of names must match the number of values in a row, so a helper column would
        // show up here if it were left in only one of the two.
        EXPECT_EQ(r.columns.size(), r.rows.isEmpty() ? 0 : r.rows[0].size());
    }
    // the columns keep their names; the level the limit counts is not one of them
    const hostdb::QueryResult names = m_conn->query(QStringLiteral(
        "with r (n) as (select 1 union all select n + 1 from r where n < 3) select * from r"));
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(names.columns, QStringList { QStringLiteral("n") });
}

TEST_P(HostileTexts, AStatementStopsWhenInterrupted)
{
    // The interrupt has to come from another thread because this one is held inside the query. The
    // pause gives the query time to start.
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m_conn->interrupt();
    });
    // There is no where and no limit, so this never ends by itself. As count(*) gives its row only
    // at the end, the interrupt has to work while the engine is still computing the first row.
    const hostdb::QueryResult r = m_conn->query(QStringLiteral(
        "with r (n) as (select 1 union all select n + 1 from r) select count(*) from r "
        "option (maxrecursion 0)"));
    // Joined before the ASSERT below, which may leave the function: a std::thread destroyed
    // without being joined ends the whole program.
    stopper.join();
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.result.engineMessage.contains(QLatin1String("interrupt")))
        << qPrintable(r.result.engineMessage);
    // The interrupt must stop only the running statement; the next one on the same connection has
    // to work as usual.
    const hostdb::QueryResult after = m_conn->query(QStringLiteral("select count(*) from t"));
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.rows.value(0).value(0).toInt(), 3);
}

INSTANTIATE_TEST_SUITE_P(BothDialects, HostileTexts,
    ::testing::Values(Dialect::Server, Dialect::Desktop),
    [](const ::testing::TestParamInfo<Dialect> &i) {
        // Becomes the last part of the test name, so a failure tells which dialect it belongs to.
        // The names must differ from each other and may hold only letters, digits and underscores.
        return i.param == Dialect::Server ? std::string("Server") : std::string("Desktop");
    });

} // namespace
