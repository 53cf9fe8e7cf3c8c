// What a connection keeps between statements (column lists, translations, prepared
// statements) never outlives the schema it was read from: changes made by this connection
// and by a second connection on the same folder are seen at once.
#include "dbtest.h"

#include <host/db/dataset.h>
#include <host/db/enginecache.h>

#include <functional>

using hostdb::Connection;
using hostdb::Dataset;
using hostdb::Params;

namespace {

// Checks that nothing a connection remembers about the schema is used after the schema has
// changed. Most tests follow one pattern: the first connection, conn(), is asked something so that
// it keeps the answer, then the schema is changed through other(), a second connection on the same
// folder, and the first is asked again. Other tests change the schema through conn() itself, roll
// it back, or switch databases. SetUp makes the table t with id, a and b, which most of the tests
// start from. The first question matters: without it there would be no kept answer to go stale.
class EngineCacheTest : public dbtest::ServerTest {
protected:
    void SetUp() override
    {
        dbtest::ServerTest::SetUp();
        QString error;
        m_other = Connection::openServer(m_dir.path(), dialect(), QStringLiteral("host"), &error);
        ASSERT_TRUE(m_other) << qPrintable(error);
        run(QStringLiteral("create table t (id int identity(1,1) primary key, a int, b int)"));
    }
    Connection &other() { return *m_other; }
    // The engine text of a statement on the first connection, steps joined.
    QString translated(const QString &sql) { return conn().translate(sql).join(QLatin1Char('|')); }

    // As a member of the derived class it is destroyed before the members of the base fixture, so
    // this connection is closed while the folder in m_dir still exists.
    std::unique_ptr<Connection> m_other;
};

// Each case: what the second connection does (to tables named with the case's number),
// then what the first must now see.
struct SchemaCase {
    const char *name;
    // %1 stands for the table that exists before the change, %2 for a name that is still free.
    const char *change;
    // Gets the first connection, which did not make the change itself, and the two table names of
    // the case.
    std::function<void(Connection &, const QString &t, const QString &u)> expect;
};

TEST_F(EngineCacheTest, SchemaChangedByASecondConnectionIsSeen)
{
    const SchemaCase cases[] = {
        { "column added", "alter table %1 add c varchar(10)",
            [](Connection &c, const QString &t, const QString &) {
                EXPECT_TRUE(c.columnExists(t, QStringLiteral("c")));
                EXPECT_EQ(c.columns(t)->size(), 3);
            } },
        { "table made", "create table %2 (x int)",
            [](Connection &c, const QString &, const QString &u) {
                EXPECT_TRUE(c.tableExists(u));
            } },
        { "table dropped", "drop table %1",
            [](Connection &c, const QString &t, const QString &) {
                EXPECT_FALSE(c.tableExists(t));
                EXPECT_FALSE(c.columnExists(t, QStringLiteral("a")));
            } },
    };
    int n = 0;
    for (const SchemaCase &sc : cases) {
        SCOPED_TRACE(sc.name);
        // Each case has its own pair, t1 and u1, then t2 and u2, so that a table made or dropped
        // in one case cannot decide the next.
        const QString t = QStringLiteral("t%1").arg(++n);
        const QString u = QStringLiteral("u%1").arg(n);
        run(QStringLiteral("create table %1 (a int, b int)").arg(t));
        // Asked once, so that the answers are kept.
        ASSERT_TRUE(conn().tableExists(t));
        // The answers "no" matter as much as the "yes" above: a kept "there is no such table" or
        // "no such column" must also give way once the second connection makes it.
        ASSERT_FALSE(conn().tableExists(u));
        ASSERT_FALSE(conn().columnExists(t, QStringLiteral("c")));
        QString change = QString::fromUtf8(sc.change);
        // Replaced by name because QString::arg fills the lowest number present: in "create table
        // %2 (x int)" the first arg would put t where u belongs.
        change.replace(QLatin1String("%1"), t).replace(QLatin1String("%2"), u);
        ASSERT_DB_OK(other().exec(change));
        sc.expect(conn(), t, u);
    }
}

TEST_F(EngineCacheTest, TranslationFollowsColumnTypesChangedElsewhere)
{
    // '+' of two numbers stays '+'; of two texts it becomes the concatenation.
    const QString sql = QStringLiteral("select a + b from t");
    // This first call also makes the connection keep the translation for two int columns. The text
    // of the statement stays the same below, so only the new column types can change the result.
    EXPECT_FALSE(translated(sql).contains(QLatin1String("||")));
    ASSERT_DB_OK(other().exec(QStringLiteral("drop table t")));
    ASSERT_DB_OK(other().exec(QStringLiteral("create table t (a varchar(5), b varchar(5))")));
    EXPECT_TRUE(translated(sql).contains(QLatin1String("||"))) << qPrintable(translated(sql));
    ASSERT_DB_OK(other().exec(QStringLiteral("insert into t (a, b) values ('x', 'y')")));
    const hostdb::QueryResult r = conn().query(sql);
    ASSERT_TRUE(r.ok()) << qPrintable(r.result.describe());
    ASSERT_EQ(r.rows.size(), 1);
    // An addition of the two texts would not give "xy", so this proves that the query ran with the
    // new translation too.
    EXPECT_EQ(r.rows[0][0].toString(), QStringLiteral("xy"));
}

TEST_F(EngineCacheTest, ColumnAddedElsewhereIsSeenByTheNextDatasetOpenAndPost)
{
    Dataset ds;
    ds.setConnection(&conn());
    ds.setSql(QStringLiteral("select * from t"));
    ASSERT_TRUE(ds.open()) << qPrintable(ds.lastError().describe());
    EXPECT_EQ(ds.fieldIndex(QStringLiteral("c")), -1);
    ds.close();

    ASSERT_DB_OK(other().exec(QStringLiteral("alter table t add c varchar(10)")));
    ASSERT_TRUE(ds.open()) << qPrintable(ds.lastError().describe());
    // The statement was not set again, so the star has to be spread anew on reopening: id 0, a 1,
    // b 2, c 3. The capital C shows that names are found without regard to case.
    ASSERT_EQ(ds.fieldIndex(QStringLiteral("C")), 3);
    ASSERT_TRUE(ds.append());
    ASSERT_TRUE(ds.setValue(QStringLiteral("a"), 1));
    ASSERT_TRUE(ds.setValue(QStringLiteral("c"), QStringLiteral("新列")));
    ASSERT_TRUE(ds.post()) << qPrintable(ds.lastError().describe());
    EXPECT_EQ(ds.value(QStringLiteral("c")).toString(), QStringLiteral("新列"));

    // Read through the second connection, so the posted row must have been stored and not only be
    // shown by the dataset.
    const hostdb::QueryResult r = other().query(QStringLiteral("select a, c from t"));
    ASSERT_TRUE(r.ok()) << qPrintable(r.result.describe());
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0][0].toInt(), 1);
    EXPECT_EQ(r.rows[0][1].toString(), QStringLiteral("新列"));
}

TEST_F(EngineCacheTest, FieldNamesFollowTheStatementOpenedLast)
{
    Dataset ds;
    ds.setConnection(&conn());
    ds.setSql(QStringLiteral("select b, a, a as B2, id from t"));
    ASSERT_TRUE(ds.open()) << qPrintable(ds.lastError().describe());
    EXPECT_EQ(ds.fieldIndex(QStringLiteral("A")), 1);
    EXPECT_EQ(ds.fieldIndex(QStringLiteral("b2")), 2);
    EXPECT_EQ(ds.fieldIndex(QStringLiteral("nowhere")), -1);
    // A new statement is set on the open dataset and opened without a close in between; the names
    // of the first statement, such as B2, must be gone.
    ds.setSql(QStringLiteral("select id, b as a, a from t"));
    ASSERT_TRUE(ds.open()) << qPrintable(ds.lastError().describe());
    EXPECT_EQ(ds.fieldIndex(QStringLiteral("a")), 1); // the first of two fields named a
    EXPECT_EQ(ds.fieldIndex(QStringLiteral("B2")), -1);
    // Written back through the new fields: b receives the value of the field named a.
    ASSERT_TRUE(ds.append());
    // Name "A" finds field 1, which is column b under the alias a. The 7 must therefore land in b,
    // not in the column really called a.
    ASSERT_TRUE(ds.setValue(QStringLiteral("A"), 7));
    ASSERT_TRUE(ds.post()) << qPrintable(ds.lastError().describe());
    EXPECT_EQ(scalar(QStringLiteral("select b from t")).toInt(), 7);
    ds.close();
    // A closed dataset has no fields, so a name that was found a moment ago gives -1.
    EXPECT_EQ(ds.fieldIndex(QStringLiteral("a")), -1);
}

TEST_F(EngineCacheTest, OwnSchemaChangesAndTheirRollbackAreSeen)
{
    // Asked before the change so that a "no" is kept, which the connection's own alter table must
    // then overturn.
    ASSERT_FALSE(conn().columnExists(QStringLiteral("t"), QStringLiteral("c")));
    run(QStringLiteral("alter table t add c int"));
    EXPECT_TRUE(conn().columnExists(QStringLiteral("t"), QStringLiteral("c")));

    // A text that fails leaves nothing: the table it made is gone again.
    EXPECT_FALSE(conn().exec(QStringLiteral("create table v (x int); insert into nowhere values (1)")));
    EXPECT_FALSE(conn().tableExists(QStringLiteral("v")));

    // The caller's own transaction, rolled back after the table was asked about.
    run(QStringLiteral("begin transaction"));
    run(QStringLiteral("create table w (x int)"));
    // The "yes" is learned while w exists only inside the open transaction; the rollback takes the
    // table away again without any drop statement.
    EXPECT_TRUE(conn().tableExists(QStringLiteral("w")));
    run(QStringLiteral("rollback"));
    EXPECT_FALSE(conn().tableExists(QStringLiteral("w")));
}

TEST_F(EngineCacheTest, ARepeatedStatementTakesNewValuesAndSeesNewRows)
{
    const QString insert = QStringLiteral("insert into t (a, b) values (?, ?)");
    for (int i = 1; i <= 3; ++i) {
        ASSERT_DB_OK(conn().exec(insert, { i, i * 10 }));
        // The table starts empty and its identity counts from 1, so the loop leaves the rows (1,
        // 10), (2, 20) and (3, 30) with ids equal to i.
        EXPECT_EQ(conn().lastInsertId(), i);
    }
    const QString count = QStringLiteral("select count(*), sum(b) from t where a >= ?");
    hostdb::QueryResult r = conn().query(count, { 2 });
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.rows[0][0].toInt(), 2);
    // Rows 2 and 3 match a >= 2, giving 20 + 30 = 50. After the second connection adds (4, 40) the
    // same text must give three rows and 90, so results are not kept with the statement.
    EXPECT_EQ(r.rows[0][1].toInt(), 50);
    ASSERT_DB_OK(other().exec(insert, { 4, 40 }));
    r = conn().query(count, { 2 });
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.rows[0][0].toInt(), 3);
    EXPECT_EQ(r.rows[0][1].toInt(), 90);
    // Too few values for the kept statement are still refused, and change nothing.
    EXPECT_FALSE(conn().exec(insert, { 5 }));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from t")).toInt(), 4);
}

TEST_F(EngineCacheTest, KeptStatementOfADroppedTableFailsCleanly)
{
    const QString insert = QStringLiteral("insert into t (a) values (?)");
    ASSERT_DB_OK(conn().exec(insert, { 1 }));
    ASSERT_DB_OK(other().exec(QStringLiteral("drop table t")));
    // The insert was prepared while t existed. Running it now must report the missing table as an
    // ordinary failed result.
    const hostdb::DbResult r = conn().exec(insert, { 2 });
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.engineMessage.contains(QLatin1String("no such table"))) << qPrintable(r.describe());
    // Made again with other columns: the same text now runs against the new table.
    ASSERT_DB_OK(other().exec(QStringLiteral("create table t (z int, a int)")));
    ASSERT_DB_OK(conn().exec(insert, { 3 }));
    // In the new table a is the second column and z was not named in the insert, so the 3 must be
    // in a and z must be null.
    EXPECT_EQ(scalar(QStringLiteral("select a from t where z is null")).toInt(), 3);
}

TEST_F(EngineCacheTest, DatabasesMadeLaterAndSwitchedToAreSeen)
{
    // Asked while no database called later exists, so that a "no" for the three-part name is there
    // to be overturned.
    EXPECT_FALSE(conn().tableExists(QStringLiteral("later.dbo.x")));
    {
        QString error;
        auto later = Connection::openServer(
            m_dir.path(), dialect(), QStringLiteral("later"), &error);
        ASSERT_TRUE(later) << qPrintable(error);
        ASSERT_DB_OK(later->exec(QStringLiteral("create table x (n int)")));
    }
    EXPECT_TRUE(conn().tableExists(QStringLiteral("later.dbo.x")));
    ASSERT_TRUE(conn().tableExists(QStringLiteral("t")));
    run(QStringLiteral("use later"));
    // A bare name belongs to the current database, so the "yes" for t learned in host must not be
    // used in later. The full name host.dbo.t still finds it.
    EXPECT_FALSE(conn().tableExists(QStringLiteral("t")));
    EXPECT_TRUE(conn().tableExists(QStringLiteral("x")));
    EXPECT_TRUE(conn().tableExists(QStringLiteral("host.dbo.t")));
    run(QStringLiteral("use host"));
    EXPECT_TRUE(conn().tableExists(QStringLiteral("t")));
    EXPECT_FALSE(conn().tableExists(QStringLiteral("x")));
}

} // namespace

// The map's shortcut for the string of its last hit never hands out a value that was
// replaced, evicted or cleared since, and the order of use stays as without it.
TEST(LruMapTest, TheLastHitIsFoundAgainOnlyWhileItStands)
{
    hostdb::engine::LruMap<int> map(2);
    const QString a = QStringLiteral("select a from t where id = ?").repeated(2);
    const QString b = QStringLiteral("select b");
    map.insert(a, 1);
    map.insert(b, 2);
    ASSERT_NE(map.find(a), nullptr);
    EXPECT_EQ(*map.find(a), 1); // the same string again
    EXPECT_EQ(*map.find(QString(a.constData(), a.size())), 1); // equal text, other string
    map.insert(a, 3); // replaced
    EXPECT_EQ(*map.find(a), 3);
    // a was used last: a third key evicts b, then a fourth evicts a.
    map.insert(QStringLiteral("c"), 4);
    EXPECT_EQ(map.find(b), nullptr);
    EXPECT_EQ(*map.find(a), 3);
    map.insert(QStringLiteral("d"), 5);
    map.insert(QStringLiteral("e"), 6);
    EXPECT_EQ(map.find(a), nullptr);
    EXPECT_EQ(*map.find(QStringLiteral("e")), 6);
    map.insert(a, 7);
    EXPECT_EQ(*map.find(a), 7);
    map.clear();
    EXPECT_EQ(map.find(a), nullptr);
    EXPECT_EQ(map.size(), 0);
}
