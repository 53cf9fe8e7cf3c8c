// The statement corpus (statements.txt): every statement text the plug-in sends becomes the
// engine steps written there, in its dialect, or is refused with the real engine's error.
// Plus the tokenizer's and translator's behaviour on texts that must never be mistranslated.
#include "test_translation_fixture.h"

#include <host/db/tokenizer.h>
#include <host/db/translator_p.h>

#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QUuid>

#include <gtest/gtest.h>

#include <sqlite3.h>

using hostdb::Dialect;
using hostdb::Translator;
using namespace translationtest;
namespace sqltok = hostdb::sqltok;

namespace {

QString corpusPath()
{
    return QStringLiteral(KORVEX_DB_TEST_DIR) + QStringLiteral("/statements.txt");
}

QList<CorpusEntry> loadCorpus()
{
    // A file that can't be opened gives an empty list and no error here; the minimum sizes the
    // corpus tests ask for turn that into a failure.
    QFile f(corpusPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parseCorpus(QString::fromUtf8(f.readAll()));
}

// An in-memory host database for schema answers.
class MemoryHost {
public:
    // Qt keeps its connections in a global list by name, and a second one with the same name would
    // replace the first. A fresh UUID lets several hosts exist side by side.
    MemoryHost()
    {
        m_name = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        db.open();
        // the tables declare the engine's text order, which the engine registers
        const QVariant handle = db.driver()->handle();
        // The driver hands out its native handle inside a QVariant. The type name is checked
        // before the cast, because the pointer would be meaningless if the handle were of another
        // type.
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            hostdb::registerSqlFunctions(*static_cast<sqlite3 *const *>(handle.constData()));
        // This comes after the registration, since SQLite rejects a column whose collation it does
        // not know.
        QSqlQuery q(db);
        for (const QString &s : hostTables())
            q.exec(s);
    }
    ~MemoryHost()
    {
        // The connection object used for closing is a temporary and is gone before removeDatabase
        // runs; Qt warns when a connection is removed while a copy of it is still in use. Closing
        // also discards the in-memory data.
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // This hands out the same named connection each time. That matters because another connection
    // to ":memory:" would be a separate, empty database. Copies must not outlive the host, so the
    // tests declare the schema after it.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name); }
    void run(const QString &sql)
    {
        QSqlQuery q(db());
        q.exec(sql);
    }

private:
    // The name is kept in place of a QSqlDatabase member, which would still be alive in the
    // destructor when the connection is removed.
    QString m_name;
};

QList<Dialect> dialectsOf(const CorpusEntry &e)
{
    // Any mark other than "server" and "access" means both dialects, so such an entry is checked
    // twice against the same expected steps.
    if (e.dialects == QLatin1String("server"))
        return { Dialect::Server };
    if (e.dialects == QLatin1String("access"))
        return { Dialect::Desktop };
    return { Dialect::Server, Dialect::Desktop };
}

TEST(TranslationCorpus, EveryStatementBecomesItsSteps)
{
    const QList<CorpusEntry> entries = loadCorpus();
    // Without a minimum, a missing or shortened corpus would pass with little or nothing checked.
    // The path is printed so that a wrong location is noticed.
    ASSERT_GE(entries.size(), 200) << qPrintable(corpusPath());
    QSet<QString> ids;
    for (const CorpusEntry &e : entries) {
        ASSERT_FALSE(e.statement.isEmpty()) << "entry " << qPrintable(e.id);
        ASSERT_FALSE(e.expected.isEmpty()) << "entry " << qPrintable(e.id) << " has no expectation";
        EXPECT_FALSE(ids.contains(e.id)) << "duplicate entry " << qPrintable(e.id);
        ids.insert(e.id);
        for (Dialect d : dialectsOf(e)) {
            // Each entry gets a new host for each dialect, so the tables one setup makes or alters
            // can't influence another translation.
            MemoryHost host;
            // Setup items that begin with "@" are not SQL for the host and are left out here.
            for (const QString &s : e.setup) {
                if (!s.startsWith(QLatin1Char('@')))
                    host.run(s);
            }
            // The schema is made after the setup has run, so that the entry's own tables are there
            // to be looked up.
            const SqliteSchema schema(host.db(), QStringLiteral("host"));
            // The whole translation is turned into lines of text and compared as one block, so a
            // missing, extra or reordered step shows up as a difference.
            const QStringList got = describe(Translator::translate(e.statement, d, schema));
            EXPECT_EQ(got.join(QLatin1Char('\n')), e.expected.join(QLatin1Char('\n')))
                << "statements.txt:" << e.line << " entry " << qPrintable(e.id) << " ("
                << (d == Dialect::Server ? "server" : "access") << ")\n  "
                << qPrintable(e.statement);
        }
    }
}

TEST(TranslationCorpus, CoversBothDialectsAndRefusals)
{
    const QList<CorpusEntry> entries = loadCorpus();
    int server = 0, access = 0, refused = 0;
    for (const CorpusEntry &e : entries) {
        // An entry for both dialects is neither "access" nor "server", so it adds one to both
        // counts, and the two sums may exceed the number of entries.
        server += e.dialects != QLatin1String("access");
        access += e.dialects != QLatin1String("server");
        refused += e.refused();
    }
    EXPECT_GE(server, 150);
    EXPECT_GE(access, 100);
    EXPECT_GE(refused, 15);
}

// Types and texts are parallel lists and must be equally long: just the types are compared with
// the number of tokens, while the texts are read by the same index.
struct TokenCase {
    const char *text;
    QList<sqltok::TokenType> types;
    QStringList texts;
};

TEST(Tokenizer, ReadsEveryKindOfToken)
{
    using T = sqltok::TokenType;
    // The texts are the contents without their delimiters, with doubled closing marks halved: [a
    // b]]c] gives a b]c, and 'it''s' gives it's. Comments produce no token. A "#" starts a date in
    // #2024-01-05# but a plain word in #tmp.
    const QList<TokenCase> cases = {
        { "select [a b]]c], \"x\"\"y\" from t",
            { T::Word, T::Bracketed, T::Op, T::Quoted, T::Word, T::Word },
            { "select", "a b]c", ",", "x\"y", "from", "t" } },
        { "'it''s' N'计件' #2024-01-05#", { T::String, T::NString, T::Date },
            { "it's", "计件", "2024-01-05" } },
        { "a=? and b=:name;",
            { T::Word, T::Op, T::Param, T::Word, T::Word, T::Op, T::Param, T::Semicolon },
            { "a", "=", "?", "and", "b", "=", ":name", ";" } },
        { "x<>1.5e3 -- note\n/* c */ #tmp", { T::Word, T::Op, T::Number, T::Word },
            { "x", "<>", "1.5e3", "#tmp" } },
        { "@@IDENTITY+0x1F", { T::Word, T::Op, T::Number }, { "@@IDENTITY", "+", "0x1F" } },
    };
    for (const TokenCase &c : cases) {
        const sqltok::TokenList list = sqltok::tokenize(QString::fromUtf8(c.text));
        ASSERT_TRUE(list.ok) << c.text;
        // This has to stop the test, as the loop below indexes the tokens up to the expected
        // count.
        ASSERT_EQ(list.tokens.size(), c.types.size()) << c.text;
        for (int i = 0; i < c.types.size(); ++i) {
            EXPECT_EQ(list.tokens[i].type, c.types[i]) << c.text << " token " << i;
            EXPECT_EQ(list.tokens[i].text, c.texts[i]) << c.text << " token " << i;
        }
    }
}

TEST(Tokenizer, RefusesUnbalancedText)
{
    // Besides the openings that are never closed, the list has a closing bracket with no opening
    // and a "#" that begins neither a date nor a name.
    for (const char *text : { "select 'abc", "select [abc", "select \"abc", "select 1 /* open",
             "select N'x", "select abc]", "select # 1" }) {
        EXPECT_FALSE(sqltok::tokenize(QString::fromUtf8(text)).ok) << text;
    }
}

// Malformed texts go to the engine exactly as written, in one step, so that SQLite refuses
// them with its own error instead of running something else.
TEST(Translator, MalformedTextPassesThroughUntouched)
{
    MemoryHost host;
    const SqliteSchema schema(host.db(), QStringLiteral("host"));
    for (const char *text :
        { "select * into x from f_rfyr where ry_no='a", "update [f_rfyr set a=1",
            "select getdate( from t", "alter table t add a int IDENTITY(1,1" }) {
        for (Dialect d : { Dialect::Server, Dialect::Desktop }) {
            const hostdb::Translation t = Translator::translate(QString::fromUtf8(text), d, schema);
            if (!t.ok)
                continue; // a refusal is as safe as the engine's own error
            // More than one step would mean that part of a broken text had been taken for a
            // statement of its own.
            ASSERT_EQ(t.steps.size(), 1) << text;
            QSqlQuery q(host.db());
            // The step is really run in SQLite, with the host's tables present, so an error here
            // can't be put down to an empty database alone.
            EXPECT_FALSE(q.exec(t.steps[0].sql))
                << text << " ran as " << qPrintable(t.steps[0].sql);
        }
    }
}

TEST(Translator, ParametersStayInOrderAndIntact)
{
    MemoryHost host;
    const SqliteSchema schema(host.db(), QStringLiteral("host"));
    // The update with a from clause and the datediff both invite rewriting, and named and
    // positional parameters are mixed. That makes it a hard case for keeping each one once and in
    // place.
    const QString text = QStringLiteral(
        "update f_rfyr set ry_name=:name+'x', dept_name=? from f_jijm where f_rfyr.ry_no=:no and "
        "datediff(day, f_jijm.riqi, :day)=0");
    const hostdb::Translation t = Translator::translate(text, Dialect::Server, schema);
    ASSERT_TRUE(t.ok) << qPrintable(t.error);
    ASSERT_EQ(t.steps.size(), 1);
    QStringList params;
    // The output is read with the tokenizer and not searched for ":" and "?", so such characters
    // inside a literal would not be counted as parameters.
    for (const sqltok::Token &k : sqltok::tokenize(t.steps[0].sql).tokens) {
        if (k.type == sqltok::TokenType::Param)
            params.append(k.text);
    }
    // The order matters because a "?" is bound by its position: moved, dropped or doubled, it
    // would receive another parameter's value.
    EXPECT_EQ(params,
        (QStringList { QStringLiteral(":name"), QStringLiteral("?"), QStringLiteral(":no"),
            QStringLiteral(":day") }));
}

TEST(Translator, DateLiteralsOfAccess)
{
    // With slashes and the year last, the month comes first: 1/5/2024 is 5 January, and 13/1/2024
    // is refused, not swapped. A midnight time is dropped, 11:05:09 PM becomes 23:05:09, and
    // missing seconds are filled in. An empty result stands for a refused literal, such as 29
    // February in 2023, which was no leap year.
    const QList<QPair<QString, QString>> cases = {
        { QStringLiteral("2024-01-05"), QStringLiteral("2024-01-05") },
        { QStringLiteral("2024/1/5"), QStringLiteral("2024-01-05") },
        { QStringLiteral("1/5/2024"), QStringLiteral("2024-01-05") },
        { QStringLiteral("12/31/2023 11:05:09 PM"), QStringLiteral("2023-12-31 23:05:09") },
        { QStringLiteral("2024-01-05 00:00:00"), QStringLiteral("2024-01-05") },
        { QStringLiteral("2024-02-29 08:30"), QStringLiteral("2024-02-29 08:30:00") },
        { QStringLiteral("2023-02-29"), QString() },
        { QStringLiteral("13/1/2024"), QString() },
        { QStringLiteral("2024-01-05 25:00"), QString() },
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(hostdb::translate::normaliseDateLiteral(in), out) << qPrintable(in);
}

// `+` joins texts and adds numbers, with the kinds taken from the tables of the statement.
TEST(Translator, PlusConcatenatesOnlyTexts)
{
    MemoryHost host;
    const SqliteSchema schema(host.db(), QStringLiteral("host"));
    // "+" becomes "||" when both sides count as text; a parameter beside a text does. With a
    // number, or a column of an unknown table, it stays. In (ry_no + 'x') + GP_ID the inner sign
    // is changed and the outer one kept. A wrong choice would be silent, since SQLite's "+" turns
    // texts into numbers and adds them.
    const QList<QPair<const char *, const char *>> cases = {
        { "select ry_no + GP_ID from f_jijm", "select ry_no + GP_ID from f_jijm" },
        { "select ip_uuld + 1, riqi + 1 from f_jijm", "select ip_uuld + 1, riqi + 1 from f_jijm" },
        { "select '1' + 2", "select '1' + 2" },
        { "select a.ry_no + b.ry_name from f_jijm a, f_rfyr b",
            "select a.ry_no || b.ry_name from f_jijm a, f_rfyr b" },
        { "select ry_no + :p from f_jijm", "select ry_no || :p from f_jijm" },
        { "select ry_no + ltrim(ry_name) from f_jijm",
            "select ry_no || ltrim(ry_name) from f_jijm" },
        { "select (ry_no + 'x') + GP_ID from f_jijm", "select (ry_no || 'x') + GP_ID from f_jijm" },
        { "select (ry_no + 'x') + ry_name from f_jijm",
            "select (ry_no || 'x') || ry_name from f_jijm" },
        { "select isnull(ry_no,'') + ry_name from f_jijm",
            "select ifnull(ry_no,'') || ry_name from f_jijm" },
        { "select len(ry_no) + 1 from f_jijm", "select len(ry_no) + 1 from f_jijm" },
        { "select x + y from nowhere", "select x + y from nowhere" },
        { "select ry_no + '+' + 'a+b' from f_jijm", "select ry_no || '+' || 'a+b' from f_jijm" },
    };
    for (const auto &[in, out] : cases) {
        const hostdb::Translation t
            = Translator::translate(QString::fromUtf8(in), Dialect::Server, schema);
        ASSERT_TRUE(t.ok) << in << ": " << qPrintable(t.error);
        // value(0) gives a default step when the list is empty, so a translation without steps
        // appears as a mismatch and not as a failed index.
        EXPECT_EQ(t.steps.value(0).sql, QString::fromUtf8(out)) << in;
    }
}

// No text makes the translator fail other than by a refusal: random runs of statement pieces
// in both dialects.
TEST(Translator, RandomTextsNeverBreakIt)
{
    // The host only answers questions about tables and columns here; none of the random texts is
    // executed, so one schema serves all the rounds.
    MemoryHost host;
    const SqliteSchema schema(host.db(), QStringLiteral("host"));
    const QStringList pieces = {
        "select",
        "update",
        "set",
        "from",
        "where",
        "into",
        "insert",
        "values",
        "delete",
        "create",
        "table",
        "alter",
        "add",
        "drop",
        "column",
        "exec",
        "sp_rename",
        "use",
        "top",
        "2",
        "(",
        ")",
        ",",
        ".",
        "=",
        "+",
        "&",
        "*",
        "'x'",
        "N'y'",
        "#2024-01-05#",
        "\"q\"",
        "[f_jijm]",
        "ry_no",
        "GP_ID",
        "f_rfyr",
        "a",
        "inner",
        "join",
        "left",
        "on",
        "as",
        "identity",
        "(1,1)",
        "counter",
        "int",
        "varchar(20)",
        "datediff",
        "day",
        "getdate()",
        "date()",
        "isnull",
        "len",
        "left",
        "right",
        "convert",
        "cast",
        "?",
        ":p",
        ";",
        "and",
        "dbo",
        "db_name",
        "()",
        "@@identity",
        "'column'",
        "'T.a'",
        "iif",
        "nz",
        "format",
        "union",
        "order",
        "by",
        "--",
        "/*",
        "*/",
        "[",
        "]",
        "'",
        "#",
    };
    // The fixed seed makes every run produce the same texts, so a failure can be repeated.
    QRandomGenerator random(20240105);
    for (int n = 0; n < 20000; ++n) {
        QStringList parts;
        // bounded(14) gives 0 to 13, so a text has 1 to 14 pieces and is never empty.
        const int length = 1 + random.bounded(14);
        for (int i = 0; i < length; ++i)
            parts.append(pieces[random.bounded(int(pieces.size()))]);
        // In about one text of three the draw is 0 and the pieces are joined without spaces. Words
        // then run together, and quotes, brackets and comment marks meet in ways that spaces would
        // prevent.
        const QString text = parts.join(random.bounded(3) ? QStringLiteral(" ") : QString());
        for (Dialect d : { Dialect::Server, Dialect::Desktop }) {
            const hostdb::Translation t = Translator::translate(text, d, schema);
            if (t.ok) {
                for (const hostdb::EngineStep &s : t.steps) {
                    // Only steps of the Sql kind must carry a text; other kinds are let through
                    // without this check.
                    if (s.kind == hostdb::EngineStep::Kind::Sql) {
                        EXPECT_FALSE(s.sql.isEmpty()) << qPrintable(text);
                    }
                }
            } else {
                // A refusal needs a message to show and must leave no steps, so that a caller
                // can't run the first part of a statement that was refused.
                EXPECT_FALSE(t.error.isEmpty()) << qPrintable(text);
                EXPECT_TRUE(t.steps.isEmpty()) << qPrintable(text);
            }
        }
    }
}

} // namespace
