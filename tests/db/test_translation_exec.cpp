// The statement corpus executed: each statement runs through the host connection on a fresh
// server folder holding the host tables, in its dialect, and is checked by its effect (the
// "==" reads of statements.txt). Refused statements must fail and change nothing.
#include "dbtest.h"
#include "test_translation_fixture.h"

#include <host/db/tokenizer.h>

#include <QDir>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

#include <sqlite3.h>

using hostdb::Connection;
using hostdb::Dialect;
using namespace translationtest;
namespace sqltok = hostdb::sqltok;

namespace {

// The value every parameter of a corpus statement gets: quotes, separators, comment marks,
// brackets, a date literal and parameter marks that must all arrive as they are.
const QString kAwkward = QStringLiteral("O'Brien; -- [x]] \"q\" 张三 #2024-01-05# :n ?");

// If the file cannot be read the list is empty, and runCases() then produces no case at all.
QList<CorpusEntry> loadCorpus()
{
    QFile f(QStringLiteral(KORVEX_DB_TEST_DIR) + QStringLiteral("/statements.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parseCorpus(QString::fromUtf8(f.readAll()));
}

// Raw SQLite on one database file of the folder, outside the connection under test.
class RawFile {
public:
    RawFile(const QString &folder, const QString &database)
        : m_name(QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        // SQLite creates a missing file on opening, which is how the host database and the extra
        // databases named in setup lines come into being. The random name lets this connection
        // coexist with others in Qt's registry.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(QDir(folder).filePath(database + QStringLiteral(".db")));
        m_ok = db.open();
        if (m_ok) {
            // the checks read with the same functions the translated statements use
            const QVariant handle = db.driver()->handle();
            // The driver hands out its native handle inside a QVariant. The type name is checked
            // before the cast, because reading another type as a sqlite3 pointer would be
            // undefined behaviour.
            if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
                hostdb::registerSqlFunctions(*static_cast<sqlite3 *const *>(handle.constData()));
        }
    }
    ~RawFile()
    {
        // Passing false keeps Qt from opening the connection again just to close it. The temporary
        // handle is gone before removeDatabase, which expects no handle to be left in use.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool ok() const { return m_ok; }
    // Success is the empty string, so callers compare with QString() and a failure prints the
    // engine's message together with the statement.
    QString run(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        return q.exec(sql) ? QString() : q.lastError().text() + QStringLiteral(" in ") + sql;
    }
    // Rows joined by ";", columns by "|", NULL as "<null>"; an error as "error: ...".
    QString read(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        if (!q.exec(sql))
            return QStringLiteral("error: ") + q.lastError().text();
        QStringList rows;
        while (q.next()) {
            QStringList cols;
            // NULL gets a spelling of its own, because toString() would make it look like an empty
            // text. The rows (1, NULL) and (2, 'x') read as "1|<null>;2|x".
            for (int i = 0; i < q.record().count(); ++i)
                cols.append(q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            rows.append(cols.join(QLatin1Char('|')));
        }
        return rows.join(QLatin1Char(';'));
    }

private:
    QString m_name;
    bool m_ok = false;
};

// Tokenizing finds the real marks and passes over a "?" or ":n" inside a literal or comment. Each
// "?" adds one value, while a repeated name fills a single map entry. This suits statements that
// use one kind of mark, since the positional list is not passed once a name was found.
hostdb::Params paramsFor(const QString &statement)
{
    QVariantList positional;
    QVariantMap named;
    for (const sqltok::Token &k : sqltok::tokenize(statement).tokens) {
        if (k.type != sqltok::TokenType::Param)
            continue;
        if (k.text == QLatin1String("?"))
            positional.append(kAwkward);
        else
            named.insert(k.text.mid(1), kAwkward);
    }
    return named.isEmpty() ? hostdb::Params(positional) : hostdb::Params(named);
}

// Covers the definition and the rows of each ordinary table, so a dropped table, an added column
// and a changed value all show up as a different text. SQLite's own tables are left out, so the
// AUTOINCREMENT counters are not compared.
QString snapshot(RawFile &raw)
{
    QString all;
    const QString tables = raw.read(QStringLiteral(
        "select group_concat(name, ',') from (select name from sqlite_master where type='table' "
        "and name not like 'sqlite_%' order by name)"));
    all += tables + QLatin1Char('\n');
    // The list is split at commas and the names go into the queries unescaped, so table names in
    // the host database must not contain commas or quotes.
    for (const QString &t : tables.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        all += raw.read(QStringLiteral("select sql from sqlite_master where name='%1'").arg(t));
        all += raw.read(QStringLiteral("select * from \"%1\"").arg(t)) + QLatin1Char('\n');
    }
    return all;
}

// Positional values of an Access update join reach their places although the join condition
// moves behind the assignments.
class AccessUpdateJoin : public dbtest::ServerTest {
protected:
    hostdb::Dialect dialect() const override { return hostdb::Dialect::Desktop; }
};

TEST_F(AccessUpdateJoin, PositionalValuesKeepTheirOrder)
{
    run(QStringLiteral("create table A (k int, y varchar(20), z int)"));
    run(QStringLiteral("create table B (k int, x varchar(20))"));
    run(QStringLiteral("insert into A values (1, 'old', 5)"));
    run(QStringLiteral("insert into A values (2, 'old', 5)"));
    run(QStringLiteral("insert into B values (1, 'pick')"));
    run(QStringLiteral("insert into B values (2, 'skip')"));
    // Both rows have z = 5, so the join condition alone decides. Row 1 joins 'pick' and gets the
    // new text; row 2 joins 'skip' and stays "old". If the first two values changed places, no row
    // of B would match and the result would be "old,old". The quote in the new value must arrive
    // unchanged.
    ASSERT_DB_OK(conn().exec(
        QStringLiteral("update A inner join B on A.k=B.k and B.x=? set A.y=? where A.z=?"),
        { QStringLiteral("pick"), QStringLiteral("new ' value"), 5 }));
    EXPECT_EQ(
        scalar(QStringLiteral("select group_concat(y, ',') from (select y from A order by k)"))
            .toString(),
        QStringLiteral("new ' value,old"));
}

class ServerTop : public dbtest::ServerTest { };

TEST_F(ServerTop, PositionalCountOfTopKeepsItsPlace)
{
    run(QStringLiteral("create table t (id int, v varchar(10))"));
    for (int i = 1; i <= 5; ++i)
        run(QStringLiteral("insert into t values (?, ?)"),
            { i, i % 2 ? QStringLiteral("odd") : QStringLiteral("even") });
    // SQLite has no TOP; its LIMIT comes last, behind the condition on v, although the count is
    // the first value given. The odd ids are 1, 3 and 5, so two of them in descending order are 5
    // and 3.
    const hostdb::QueryResult q
        = conn().query(QStringLiteral("select top (?) id from t where v=? order by id desc"),
            { 2, QStringLiteral("odd") });
    ASSERT_TRUE(q.ok()) << qPrintable(q.result.describe());
    ASSERT_EQ(q.rows.size(), 2);
    EXPECT_EQ(q.rows[0][0].toInt(), 5);
    EXPECT_EQ(q.rows[1][0].toInt(), 3);
}

// The entry is held by value, because the list it comes from is a temporary inside runCases().
struct RunCase {
    CorpusEntry entry;
    Dialect dialect;
};

class CorpusExecution : public ::testing::TestWithParam<RunCase> { };

TEST_P(CorpusExecution, RunsWithItsEffect)
{
    const CorpusEntry &e = GetParam().entry;
    const Dialect dialect = GetParam().dialect;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The block closes the raw connection before the setup lines and the tested connection
        // open the same file. hostTables() has to come first, as hostRows() fills those tables.
        RawFile host(dir.path(), QStringLiteral("host"));
        ASSERT_TRUE(host.ok());
        for (const QString &s : hostTables() + hostRows())
            ASSERT_EQ(host.run(s), QString());
    }
    for (const QString &s : e.setup) {
        QString database = QStringLiteral("host");
        QString sql = s;
        // A leading "@name" sends the line to another database file in the folder. "@other create
        // table x (a int)" runs "create table x (a int)" on other.db; a line without it goes to
        // the host database.
        if (s.startsWith(QLatin1Char('@'))) {
            database = s.mid(1).section(QLatin1Char(' '), 0, 0);
            sql = s.section(QLatin1Char(' '), 1);
        }
        RawFile raw(dir.path(), database);
        ASSERT_EQ(raw.run(sql), QString()) << "setup of entry " << qPrintable(e.id);
    }
    QString before;
    {
        RawFile raw(dir.path(), QStringLiteral("host"));
        // Taken after the setup, so that a later difference can come from the tested statement
        // alone.
        before = snapshot(raw);
    }
    {
        QString error;
        std::unique_ptr<Connection> conn
            = Connection::openServer(dir.path(), dialect, QStringLiteral("host"), &error);
        ASSERT_TRUE(conn) << qPrintable(error);
        const hostdb::Params params = paramsFor(e.statement);
        // The first expected line picks the call: rows are fetched through query(), and everything
        // else goes through exec(), refusals included. first() needs a non-empty list, so an entry
        // must have at least one expectation.
        const hostdb::DbResult r = e.expected.first().startsWith(QLatin1String("=> query"))
            ? conn->query(e.statement, params).result
            : conn->exec(e.statement, params);
        if (!e.engineError.isEmpty()) {
            EXPECT_FALSE(r.ok) << "entry " << qPrintable(e.id)
                               << " ran: " << qPrintable(e.statement);
            EXPECT_TRUE(r.engineMessage.contains(e.engineError))
                << "entry " << qPrintable(e.id) << ": " << qPrintable(r.describe());
        } else if (e.refused()) {
            EXPECT_FALSE(r.ok) << "entry " << qPrintable(e.id)
                               << " ran: " << qPrintable(e.statement);
            // "-- ERROR: " is 10 characters long, so what remains is the bare message. It may
            // appear in either the engine's or the user's message.
            const QString message = e.expected.first().mid(10);
            EXPECT_TRUE(r.engineMessage.contains(message) || r.userMessage.contains(message))
                << "entry " << qPrintable(e.id) << ": " << qPrintable(r.describe());
        } else if (e.id == QLatin1String("189") || e.id == QLatin1String("190")
            || e.id == QLatin1String("191")) {
            // These entries are picked by id because their corpus text lists ordinary steps
            // although the engine has to reject them. Renumbering statements.txt means changing
            // the ids here and in the condition below.
            EXPECT_FALSE(r.ok) << "the engine must reject entry " << qPrintable(e.id);
        } else {
            EXPECT_TRUE(r.ok) << "entry " << qPrintable(e.id) << ": " << qPrintable(r.describe());
        }
    }
    // Opened after the block above has destroyed the tested connection, so the checks read what
    // was really stored in the file.
    RawFile raw(dir.path(), QStringLiteral("host"));
    if (e.refused() || !e.engineError.isEmpty() || e.id == QLatin1String("189")
        || e.id == QLatin1String("190")) {
        // The comparison covers the host database; other files in the folder are not part of it.
        EXPECT_EQ(snapshot(raw), before) << "refused entry " << qPrintable(e.id) << " changed data";
    }
    // The reads run for refused entries too, and an SQL error in one comes back as "error: ...",
    // which then differs from the expected value.
    for (const auto &[query, value] : e.checks)
        EXPECT_EQ(raw.read(query), value)
            << "entry " << qPrintable(e.id) << ": " << qPrintable(query);
}

// An entry for both dialects becomes two cases, each with its own folder, so that neither run sees
// the other's changes.
std::vector<RunCase> runCases()
{
    std::vector<RunCase> out;
    for (const CorpusEntry &e : loadCorpus()) {
        if (e.dialects != QLatin1String("access"))
            out.push_back({ e, Dialect::Server });
        if (e.dialects != QLatin1String("server"))
            out.push_back({ e, Dialect::Desktop });
    }
    return out;
}

// GoogleTest wants parameter names that are unique and made of letters, digits and underscores, so
// ids have to keep to that as well. Entry 001 gives "s001_server" and "s001_access", which can be
// used in a test filter.
std::string caseName(const ::testing::TestParamInfo<RunCase> &info)
{
    return "s" + info.param.entry.id.toStdString()
        + (info.param.dialect == Dialect::Server ? "_server" : "_access");
}

INSTANTIATE_TEST_SUITE_P(Statements, CorpusExecution, ::testing::ValuesIn(runCases()), caseName);

} // namespace
