// The host connection on a server folder: parameters, failures, identities, collation,
// money, identity columns added later, select into, databases of the folder, WAL.
#include "dbtest.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlQuery>

#include <cmath>

using hostdb::Connection;
using hostdb::Dialect;
using hostdb::Money;
using hostdb::Params;

namespace {

// Exercises a host connection from the caller's side, against real files in a temporary folder.
// Statements go in as dialect text, and the results are read back through the same connection, or
// through a raw QSqlQuery on its handle where the stored form or an engine setting matters. Tests
// on the fixture start from its open connection and make their own tables; the plain tests at the
// end cover what needs no table, such as names, the money value and the mapping of declared types.
class ConnectionTest : public dbtest::ServerTest { };

// The texts hold quotes, comment marks and placeholder marks. A value pasted into the statement,
// or scanned for placeholders, would break or change at least one of them.
TEST_F(ConnectionTest, ParametersCarryAwkwardTextUnchanged)
{
    run(QStringLiteral("create table t (id int, name nvarchar(100))"));
    const QStringList texts = {
        QStringLiteral("O'Brien"),
        QStringLiteral("a;b -- c"),
        QStringLiteral("[x]]y]"),
        QStringLiteral("计件 批量 ' \"引号\""),
        QStringLiteral("/* not a comment */"),
        QStringLiteral(":name ? @p"),
    };
    for (int i = 0; i < texts.size(); ++i)
        run(QStringLiteral("insert into t (id, name) values (?, ?)"), { i, texts[i] });
    // Each text is looked up in both directions: by id, to see it come back unchanged, and as a
    // condition, to see it match itself. The first map key has no colon and the second has one;
    // both spellings name the same placeholder.
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(scalar(QStringLiteral("select name from t where id = :id"),
                      Params(QVariantMap { { QStringLiteral("id"), i } }))
                      .toString(),
            texts[i]);
        EXPECT_EQ(scalar(QStringLiteral("select id from t where name = :n"),
                      Params(QVariantMap { { QStringLiteral(":n"), texts[i] } }))
                      .toInt(),
            i);
    }
}

TEST_F(ConnectionTest, MissingOrSurplusValuesAreRefused)
{
    run(QStringLiteral("create table t (id int)"));
    // SQLite reads an unbound parameter as null, so without this check a missing value would
    // quietly insert a null row. Surplus values are refused in the same way, and the count below
    // shows that neither call wrote anything.
    EXPECT_EQ(
        conn().exec(QStringLiteral("insert into t values (?)")).code, QStringLiteral("param"));
    EXPECT_EQ(conn().exec(QStringLiteral("insert into t values (?)"), { 1, 2 }).code,
        QStringLiteral("param"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from t")).toInt(), 0);
}

TEST_F(ConnectionTest, FailedTextChangesNothingAndReportsTheCallersStatement)
{
    run(QStringLiteral("create table t (id int primary key, v int)"));
    run(QStringLiteral("insert into t values (1, 10)"));
    // The update is valid and runs first; the insert then repeats key 1. The text counts as one
    // unit, so the update is undone with it and v is 10 again.
    const QString bad = QStringLiteral("update t set v = 20; insert into t values (1, 30)");
    const hostdb::DbResult r = conn().exec(bad);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.code, QStringLiteral("engine"));
    // The whole text is reported, not only the insert that failed.
    EXPECT_EQ(r.statement, bad);
    EXPECT_TRUE(r.engineMessage.contains(QStringLiteral("UNIQUE"))) << qPrintable(r.engineMessage);
    // lastError follows the latest statement, so it has to be read before anything else runs; the
    // successful select further down clears it.
    EXPECT_FALSE(conn().lastError().ok);
    EXPECT_EQ(scalar(QStringLiteral("select v from t where id = 1")).toInt(), 10);
    run(QStringLiteral("select 1"));
    EXPECT_TRUE(conn().lastError().ok);
}

TEST_F(ConnectionTest, IdentityIsReadableAfterInsertAndStartsAtOne)
{
    run(QStringLiteral("create table t (id int identity(1,1) primary key, name varchar(10))"));
    run(QStringLiteral("insert into t (name) values (?)"), { QStringLiteral("a") });
    // The first number is 1 and not 0, and it is available right after the insert without a
    // further query.
    EXPECT_EQ(conn().lastInsertId(), 1);
    run(QStringLiteral("insert into t (name) values (?)"), { QStringLiteral("b") });
    EXPECT_EQ(conn().lastInsertId(), 2);
    const auto cols = conn().columns(QStringLiteral("t"));
    ASSERT_TRUE(cols);
    // The flag belongs to the single column: id carries it, while name beside it does not.
    EXPECT_TRUE(cols->at(0).identity);
    EXPECT_FALSE(cols->at(1).identity);
    EXPECT_EQ(cols->at(1).kind, hostdb::FieldKind::Text);
}

TEST_F(ConnectionTest, SchemaQuestionsTakeQualifiedAndQuotedNames)
{
    run(QStringLiteral("create table f_jijm (ry_no varchar(10))"));
    // Case, brackets, schema and database are all accepted around the name, also with the schema
    // left empty as in [host]..[f_jijm]. A text that is no name, or that names an unknown
    // database, answers false instead of raising an error.
    const struct {
        const char *name;
        bool exists;
    } cases[] = {
        { "f_jijm", true },
        { "F_JIJM", true },
        { "[f_jijm]", true },
        { "dbo.f_jijm", true },
        { "[dbo].[f_jijm]", true },
        { "host.dbo.f_jijm", true },
        { "[host]..[f_jijm]", true },
        { "nothere", false },
        { "f_jijm; drop table f_jijm", false },
        { "", false },
        { "nowhere.dbo.f_jijm", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(conn().tableExists(QString::fromLatin1(c.name)), c.exists) << c.name;
    EXPECT_TRUE(conn().columnExists(QStringLiteral("[dbo].[f_jijm]"), QStringLiteral("RY_NO")));
    EXPECT_FALSE(conn().columnExists(QStringLiteral("f_jijm"), QStringLiteral("ry_name")));
    // Asked once more because one of the names above contained a drop statement, which must have
    // been taken as a name and not run.
    EXPECT_TRUE(conn().tableExists(QStringLiteral("f_jijm")));
}

TEST_F(ConnectionTest, TextComparesWithoutCase)
{
    run(QStringLiteral("create table t (name varchar(20), note ntext)"));
    run(QStringLiteral("insert into t values (?, ?)"),
        { QStringLiteral("Zhang"), QStringLiteral("ABC") });
    // The conditions differ from the stored texts in opposite directions, upper case for the
    // varchar column and lower case for the ntext one, and nothing in the query asks for a
    // collation.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from t where name = 'ZHANG' and note = 'abc'"))
                  .toInt(),
        1);
}

TEST_F(ConnectionTest, MoneyKeepsFourDecimals)
{
    run(QStringLiteral("create table t (id int, m money, note varchar(10))"));
    run(QStringLiteral("insert into t values (1, ?, 'x')"), { 1.23456789 });
    // One unit is a ten-thousandth, so this stores 0.0005, small enough for the division below to
    // depend on rounding.
    run(QStringLiteral("insert into t values (2, ?, 'y')"),
        { QVariant::fromValue(Money::fromUnits(5)) });
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select m from t where id = 1")).toDouble(), 1.2346);
    // The results are rounded when they are stored: 1.2346 / 3 = 0.41153 becomes 0.4115, and
    // 0.0005 / 3 = 0.00017 becomes 0.0002.
    run(QStringLiteral("update t set m = m / 3"));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select m from t where id = 1")).toDouble(), 0.4115);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select m from t where id = 2")).toDouble(), 0.0002);
    // Arithmetic on the stored column still works, and the result is exact to 4 decimals.
    const double sum = scalar(QStringLiteral("select sum(m) * 2 from t")).toDouble();
    // (0.4115 + 0.0002) * 2 = 0.8234. The sum is computed in floating point, hence the small
    // tolerance.
    EXPECT_NEAR(sum, 0.8234, 1e-9);
    const QVariant m = scalar(QStringLiteral("select m from t where id = 1"));
    // A money column must arrive as Money and not as a plain double, so that callers can compare
    // it exactly, here as 4115 units.
    EXPECT_EQ(m.typeId(), qMetaTypeId<Money>());
    EXPECT_EQ(m.value<Money>(), Money::fromUnits(4115));
}

TEST_F(ConnectionTest, IdentityAddedToATableWithRowsNumbersFromOne)
{
    run(QStringLiteral("create table t (name varchar(10), m money)"));
    // The names are inserted out of alphabetical order, so the numbers given later show which
    // order was followed.
    for (const char *n : { "c", "a", "b" })
        run(QStringLiteral("insert into t (name, m) values (?, 1.5)"), { QString::fromLatin1(n) });
    // The rows already present are numbered in the order they were inserted: c gets 1, a gets 2
    // and b gets 3.
    run(QStringLiteral("alter table t add id int identity(1,1)"));
    const hostdb::QueryResult q
        = conn().query(QStringLiteral("select id, name from t order by id"));
    ASSERT_TRUE(q.ok()) << qPrintable(q.result.describe());
    ASSERT_EQ(q.rows.size(), 3);
    EXPECT_EQ(q.rows[0][0].toInt(), 1);
    EXPECT_EQ(q.rows[0][1].toString(), QStringLiteral("c"));
    EXPECT_EQ(q.rows[2][0].toInt(), 3);
    EXPECT_EQ(q.rows[2][1].toString(), QStringLiteral("b"));
    run(QStringLiteral("insert into t (name) values ('d')"));
    // The counter has to continue after the rows numbered by the change, so the fourth row gets 4.
    EXPECT_EQ(conn().lastInsertId(), 4);
    // Collation and money rounding survive the rebuild.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from t where name = 'D'")).toInt(), 1);
    // 1.234567 must be stored as 1.2346; the full value would mean that the rebuilt table had lost
    // its rounding.
    run(QStringLiteral("update t set m = 1.234567"));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select max(m) from t")).toDouble(), 1.2346);
}

TEST_F(ConnectionTest, IdentityAddedKeepsIndexesTriggersAndViews)
{
    // The text key matters at the end of the test: 'A' must be refused because it equals the
    // stored 'a' when case is ignored.
    run(QStringLiteral("create table t (code varchar(10) primary key, n int)"));
    run(QStringLiteral("create table log (code varchar(10))"));
    run(QStringLiteral("create index t_n on t (n)"));
    // An engine trigger (no dialect form), made on the engine directly.
    QSqlQuery raw(conn().database());
    // Run on the connection's own handle, past the translation of dialect texts.
    ASSERT_TRUE(raw.exec(QStringLiteral("create trigger t_log after insert on t begin "
                                        "insert into log values (new.code); end")));
    run(QStringLiteral("create view v as select code, n from t"));
    // These two rows fire the trigger before the table is changed, so the log already holds two
    // entries when the identity is added.
    run(QStringLiteral("insert into t values ('a', 1), ('b', 2)"));
    run(QStringLiteral("alter table t add id int identity(1,1)"));
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from sqlite_master where name = 't_n'")).toInt(), 1);
    run(QStringLiteral("insert into t (code, n) values ('c', 3)"));
    // Two entries from before and one from the new row make 3. Had the trigger fired again while
    // the two rows were carried over, the log would hold 5.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from log")).toInt(), 3);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from v")).toInt(), 3);
    EXPECT_EQ(scalar(QStringLiteral("select id from t where code = 'c'")).toInt(), 3);
    // The old key stays unique.
    EXPECT_FALSE(conn().exec(QStringLiteral("insert into t (code, n) values ('A', 4)")).ok);
}

TEST_F(ConnectionTest, SelectIntoKeepsCollationAndIdentity)
{
    run(QStringLiteral(
        "create table src (id int identity(1,1) primary key, name varchar(10), m money)"));
    run(QStringLiteral("insert into src (name, m) values ('Abc', 2.5), ('def', 3)"));
    // Takes three columns as they are and one computed from money, which gives four columns in the
    // copy.
    run(QStringLiteral("select id, name, m, m * 2 as twice into dst from src where id > 0"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from dst where name = 'ABC'")).toInt(), 1);
    const auto cols = conn().columns(QStringLiteral("dst"));
    ASSERT_TRUE(cols);
    ASSERT_EQ(cols->size(), 4);
    EXPECT_TRUE(cols->at(0).identity);
    EXPECT_EQ(cols->at(2).kind, hostdb::FieldKind::Money);
    run(QStringLiteral("insert into dst (name) values ('x')"));
    // The copied rows keep ids 1 and 2, and the counter of the copy goes on from there.
    EXPECT_EQ(conn().lastInsertId(), 3);
    // An empty copy: the usual way of making a work table.
    run(QStringLiteral("select * into empty_copy from src where 1 = 0"));
    EXPECT_TRUE(conn().tableExists(QStringLiteral("empty_copy")));
    EXPECT_TRUE(conn().columnExists(QStringLiteral("empty_copy"), QStringLiteral("NAME")));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from empty_copy")).toInt(), 0);
    // Over a join the copy gets no identity, as on the server.
    run(QStringLiteral("create table other (k int)"));
    run(QStringLiteral("insert into other values (1)"));
    // Two rows in src and one in other give two rows in the join, the count expected below.
    run(QStringLiteral("select s.id, o.k into joined from src s, other o"));
    const auto joined = conn().columns(QStringLiteral("joined"));
    ASSERT_TRUE(joined);
    EXPECT_FALSE(joined->at(0).identity);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from joined")).toInt(), 2);
    // A second select into the same name fails and changes nothing.
    EXPECT_FALSE(conn().exec(QStringLiteral("select * into dst from src")).ok);
    // The two copied rows and the one inserted afterwards are still there, so the refused copy
    // neither replaced nor extended the table.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from dst")).toInt(), 3);
}

// A copy whose columns all have their types (the usual case: columns of a table) is filled
// by the engine itself; a copy with an untyped expression reads its rows first. Both copy the
// rows the condition and its values choose, each value as it was stored, under its own name.
TEST_F(ConnectionTest, SelectIntoCopiesTheChosenRowsValueForValue)
{
    run(QStringLiteral("create table src (id int identity(1,1), n int, t nvarchar(20), d datetime, "
                       "m money, f float)"));
    // The condition below selects the second and third rows, and between them each of t, d, m and
    // f is null once and filled once. The outer two rows are there to be left out.
    const QVariantList rows[] = {
        { 1, QStringLiteral("甲 O'B"), QDateTime(QDate(2026, 12, 20), QTime(0, 0)), 2.5, 0.125 },
        { 2, QVariant(), QDateTime(QDate(2026, 12, 21), QTime(7, 30, 15)), QVariant(), 1e-9 },
        { 3, QStringLiteral("b"), QVariant(), 12345.6789, QVariant() },
        { 4, QStringLiteral("c"), QDateTime(QDate(2027, 1, 1), QTime(0, 0)), -1, 3.0 },
    };
    for (const QVariantList &r : rows)
        run(QStringLiteral("insert into src (n, t, d, m, f) values (?, ?, ?, ?, ?)"), r);
    // The columns are asked for in another order than the table declares them, so a copy that
    // matched them by declared position would mix up the values.
    const QString wanted = QStringLiteral("select f, m, d, t, n from src where n > 1 and n < 4 order by n");
    // The two texts differ in the column z: a bare null has no type, which sends the second copy
    // down the path that reads its rows first.
    for (const QString &copy : { QStringLiteral("select f, m, d, t, n into typed from src where n > ? and n < :top"),
             QStringLiteral("select f, m, d, t, n, null as z into untyped from src where n > ? and n < :top") }) {
        // One statement takes a positional and a named value together, so both lists of Params are
        // filled.
        Params values;
        values.positional = { 1 };
        values.named = { { QStringLiteral("top"), 4 } };
        const hostdb::DbResult r = conn().exec(copy, values);
        ASSERT_TRUE(r.ok) << copy.toStdString() << ": " << r.describe().toStdString();
    }
    // The positional value and the named one both reach the condition.
    EXPECT_DB_OK(conn().exec(QStringLiteral("select n into positional from src where n > ? and n < ?"), { 1, 4 }));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from positional")).toInt(), 2);
    // Source and copies are read through the raw handle, so the comparison sees what the engine
    // holds and not what the connection makes of it for callers.
    QSqlQuery expected(conn().database());
    ASSERT_TRUE(expected.exec(wanted));
    QList<QVariantList> want;
    while (expected.next())
        want.append({ expected.value(0), expected.value(1), expected.value(2), expected.value(3), expected.value(4) });
    // Guards the comparison below, which would also succeed between two empty lists.
    ASSERT_EQ(want.size(), 2);
    for (const QString &table : { QStringLiteral("typed"), QStringLiteral("untyped") }) {
        QSqlQuery got(conn().database());
        ASSERT_TRUE(got.exec(QStringLiteral("select f, m, d, t, n, typeof(d), typeof(m) from ") + table + QStringLiteral(" order by n")));
        QList<QVariantList> have;
        QStringList storage;
        while (got.next()) {
            have.append({ got.value(0), got.value(1), got.value(2), got.value(3), got.value(4) });
            storage << got.value(5).toString() + u'/' + got.value(6).toString();
        }
        EXPECT_EQ(have, want) << table.toStdString();
        // typeof gives the engine's storage class. The row with n = 2 has a date and no money, the
        // one with n = 3 the reverse; a date must stay text and money a real number in both
        // copies.
        EXPECT_EQ(storage, (QStringList { QStringLiteral("text/null"), QStringLiteral("null/real") }))
            << table.toStdString();
        const auto cols = conn().columns(table);
        ASSERT_TRUE(cols);
        EXPECT_EQ(cols->at(1).kind, hostdb::FieldKind::Money);
        EXPECT_EQ(cols->at(2).kind, hostdb::FieldKind::DateTime);
    }
    // The copy keeps the rules of its columns: a text too long for it is refused.
    EXPECT_FALSE(conn().exec(QStringLiteral("insert into typed (t) values ('%1')").arg(QString(21, u'x'))).ok);
}

TEST_F(ConnectionTest, DatabasesOfTheFolder)
{
    {
        // The inner scope closes this connection before the checks, so the fixture's connection
        // has to find the second database by its file in the folder.
        QString error;
        auto other = Connection::openServer(
            m_dir.path(), Dialect::Server, QStringLiteral("UFTSystem"), &error);
        ASSERT_TRUE(other) << qPrintable(error);
        ASSERT_DB_OK(other->exec(QStringLiteral("create table EAP_Account (cAcc_Id varchar(10))")));
        ASSERT_DB_OK(other->exec(QStringLiteral("insert into EAP_Account values ('001')")));
    }
    EXPECT_TRUE(conn().databaseExists(QStringLiteral("UFTSystem")));
    EXPECT_TRUE(conn().databaseExists(QStringLiteral("host")));
    EXPECT_FALSE(conn().databaseExists(QStringLiteral("nowhere")));
    // A name that would lead out of the folder is answered like an unknown one.
    EXPECT_FALSE(conn().databaseExists(QStringLiteral("../x")));
    EXPECT_EQ(
        scalar(QStringLiteral("select cAcc_Id from [UFTSystem].[dbo].[EAP_Account]")).toString(),
        QStringLiteral("001"));
    EXPECT_TRUE(conn().tableExists(QStringLiteral("UFTSystem.dbo.EAP_Account")));
    // A name without a file must fail. The later "use nowhere" fails too, so this attempt did not
    // bring such a database into being.
    EXPECT_FALSE(conn().exec(QStringLiteral("select * from [nowhere].[dbo].[t]")).ok);

    run(QStringLiteral("create table mine (x int)"));
    run(QStringLiteral("use UFTSystem"));
    EXPECT_EQ(conn().currentDatabase(), QStringLiteral("UFTSystem"));
    // The name has no qualifier, so it is found only if the current database really changed.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from EAP_Account")).toInt(), 1);
    // The table is empty, so 0 is the right answer; the point is that host stays reachable by its
    // three-part name after the switch.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from host.dbo.mine")).toInt(), 0);
    EXPECT_FALSE(conn().exec(QStringLiteral("use nowhere")).ok);
    // A failed switch leaves the connection where it was.
    EXPECT_EQ(conn().currentDatabase(), QStringLiteral("UFTSystem"));
    run(QStringLiteral("use host"));
    EXPECT_TRUE(conn().tableExists(QStringLiteral("mine")));
}

TEST_F(ConnectionTest, FilesRunInWalModeWithFullSync)
{
    // read on the engine's handle: statement texts may not run pragmas
    QSqlQuery raw(conn().database());
    ASSERT_TRUE(raw.exec(QStringLiteral("pragma journal_mode")) && raw.next());
    EXPECT_EQ(raw.value(0).toString().toLower(), QStringLiteral("wal"));
    ASSERT_TRUE(raw.exec(QStringLiteral("pragma synchronous")) && raw.next());
    // 2 is FULL in SQLite's numbering. The setting belongs to the handle and is not kept in the
    // file, so a separate handle would only report its own value.
    EXPECT_EQ(raw.value(0).toInt(), 2);
    raw.finish();
    EXPECT_TRUE(QFileInfo::exists(QDir(m_dir.path()).filePath(QStringLiteral("host.db"))));
}

TEST_F(ConnectionTest, ChangedIsEmittedForChangesOnly)
{
    run(QStringLiteral("create table t (id int)"));
    // Attached after the table is made, so that the create statement is not counted.
    QSignalSpy spy(&conn(), &Connection::changed);
    run(QStringLiteral("select * from t"));
    EXPECT_EQ(spy.count(), 0);
    run(QStringLiteral("insert into t values (1)"));
    ASSERT_EQ(spy.count(), 1);
    // The signal's first argument is the name of the changed table.
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("t"));
    EXPECT_FALSE(conn().exec(QStringLiteral("insert into nothere values (1)")).ok);
    // The refused insert leaves the count at 1: a failure is not announced as a change.
    EXPECT_EQ(spy.count(), 1);
}

TEST(ConnectionBasics, TypeNamesIdentifiersAndQuoting)
{
    QTemporaryDir dir;
    // The first call leaves the database name to its default and the second names its own, so the
    // two dialects do not share a file.
    auto server = Connection::openServer(dir.path(), Dialect::Server);
    auto desktop = Connection::openServer(dir.path(), Dialect::Desktop, QStringLiteral("desk"));
    ASSERT_TRUE(server && desktop);
    EXPECT_EQ(server->conType(), QStringLiteral("MSSQL"));
    EXPECT_EQ(desktop->conType(), QStringLiteral("ACCESS"));
    server->setObjectName(QStringLiteral("adoconnection1"));
    EXPECT_EQ(server->objectName(), QStringLiteral("adoconnection1"));

    struct Case {
        const char *name;
        bool ok;
    };
    // A leading # or @ is allowed for temporary tables and variables, and letters are not limited
    // to ASCII. A qualified name such as t.x is refused, because the check is for a single part.
    const Case cases[] = { { "ry_no", true }, { "计件", true }, { "#tmp", true }, { "@v", true },
        { "1abc", false }, { "a b", false }, { "a;drop", false }, { "a]", false }, { "", false },
        { "t.x", false } };
    for (const Case &c : cases)
        EXPECT_EQ(Connection::isIdentifier(QString::fromUtf8(c.name)), c.ok) << c.name;
    // Inside brackets only the closing one needs doubling, so a]b becomes [a]]b].
    EXPECT_EQ(Connection::quoteIdentifier(QStringLiteral("a]b")), QStringLiteral("[a]]b]"));
    EXPECT_FALSE(Connection::openServer(dir.path(), Dialect::Server, QStringLiteral("../up")));
}

TEST(ConnectionBasics, OdbcWithoutAServerFailsCleanly)
{
    QString error;
    // The driver does not exist, so the attempt ends without any server being contacted. The
    // caller must get an empty pointer and a text that says why.
    auto c = Connection::openOdbc(
        QStringLiteral("DRIVER={NoSuchDriver};SERVER=127.0.0.1;"), Dialect::Server, &error);
    EXPECT_FALSE(c);
    EXPECT_FALSE(error.isEmpty());
}

TEST(MoneyValue, ParsesRoundsAndPrints)
{
    // No connection is opened in this test, so the types are registered by hand before Money is
    // converted inside a QVariant below.
    hostdb::registerMetaTypes();
    struct Case {
        const char *text;
        bool ok;
        qint64 units;
        const char *printed;
    };
    // Units are ten-thousandths: 12.5 is 125000, and 3.33335 is 33333.5 units, rounded to 33334.
    // Printing drops trailing zeros and a plus sign, and an exponent is accepted on input.
    const Case cases[] = {
        { "12.5", true, 125000, "12.5" },
        { "-0.0001", true, -1, "-0.0001" },
        { "3.33335", true, 33334, "3.3334" },
        { "0", true, 0, "0" },
        { "+7", true, 70000, "7" },
        { "abc", false, 0, "" },
        { "", false, 0, "" },
        { "1.2.3", false, 0, "" },
        { "1e2", true, 1000000, "100" },
    };
    for (const Case &c : cases) {
        Money m;
        // The value is looked at only when parsing succeeded, so nothing is promised about m after
        // a failure.
        EXPECT_EQ(Money::fromString(QString::fromLatin1(c.text), &m), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(m.units(), c.units) << c.text;
        EXPECT_EQ(m.toString(), QString::fromLatin1(c.printed)) << c.text;
    }
    // Half a unit rounds away from zero on either side: 20000.5 units become 20001, and the
    // negative value mirrors it.
    EXPECT_EQ(Money::fromDouble(2.00005).units(), 20001);
    EXPECT_EQ(Money::fromDouble(-2.00005).units(), -20001);
    EXPECT_EQ(Money::fromDouble(std::nan("")).units(), 0);
    // A double beyond the range is held at the largest value instead of wrapping around, whereas a
    // text beyond the range is refused, as the next check shows.
    EXPECT_EQ(Money::fromDouble(1e300).units(), INT64_MAX);
    EXPECT_FALSE(Money::fromString(QStringLiteral("99999999999999999999"), nullptr));
    const QVariant v = QVariant::fromValue(Money::fromUnits(12345));
    EXPECT_DOUBLE_EQ(v.toDouble(), 1.2345);
    EXPECT_EQ(v.toString(), QStringLiteral("1.2345"));
    EXPECT_TRUE(v == QVariant::fromValue(Money::fromUnits(12345)));
    // Less proves a real ordering; QVariant answers Unordered for values it cannot compare.
    EXPECT_TRUE(QVariant::compare(v, QVariant::fromValue(Money::fromUnits(20000)))
        == QPartialOrdering::Less);
}

TEST(FieldKinds, DeclaredTypesOfBothDialects)
{
    using hostdb::FieldKind;
    struct Case {
        const char *type;
        FieldKind kind;
    };
    // One mapping serves both dialects, so COUNTER and YESNO stand beside int and bit. Case and
    // length do not matter. numeric(18,2) counts as Float and not as Money in spite of its fixed
    // decimals, and a column without a declared type is Unknown.
    const Case cases[] = {
        { "varchar(20)", FieldKind::Text },
        { "NVARCHAR(50)", FieldKind::Text },
        { "ntext", FieldKind::Text },
        { "money", FieldKind::Money },
        { "Currency", FieldKind::Money },
        { "int", FieldKind::Integer },
        { "INTEGER", FieldKind::Integer },
        { "COUNTER", FieldKind::Integer },
        { "bigint", FieldKind::Integer },
        { "datetime", FieldKind::DateTime },
        { "smalldatetime", FieldKind::DateTime },
        { "bit", FieldKind::Boolean },
        { "YESNO", FieldKind::Boolean },
        { "float", FieldKind::Float },
        { "numeric(18,2)", FieldKind::Float },
        { "image", FieldKind::Blob },
        { "", FieldKind::Unknown },
    };
    for (const Case &c : cases)
        EXPECT_EQ(hostdb::kindOfDeclaredType(QString::fromLatin1(c.type)), c.kind) << c.type;
}

} // namespace
