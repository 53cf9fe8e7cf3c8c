// The engine's text order, decimal arithmetic and datetime comparisons as the server engines
// give them: the collation alone, then statement texts in both dialects.
#include "dbtest.h"

#include <host/db/collation.h>
#include <host/db/translator.h>

#include <QDir>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <string>

using hostdb::Dialect;
using hostdb::collation::compare;
using hostdb::collation::compareByCollator;

namespace {

// Reduces a comparison result to -1, 0 or 1. The tests compare two functions that may return
// different magnitudes, so only the sign can be checked: 7 gives 1 - 0 = 1, and -7 gives 0 - 1 =
// -1.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

// One pair of texts for the fixed order table. The test also checks the swapped pair, so a pair
// needs to be listed in one direction only.
struct OrderCase {
    const char *a;
    const char *b;
    int expected; // sign of compare(a, b)
};

// Pins the order with hand-written expectations. The random tests below only show that compare and
// compareByCollator agree, so an error common to both would show up here.
TEST(Collation, ComparesAsTheChineseServer)
{
    const OrderCase cases[] = {
        { "包装", "裁剪", -1 }, // bao < cai (code points: 包 U+5305 < 裁 U+88C1 too)
        { "裁剪", "缝制", -1 }, // cai < feng
        { "缝制", "质检", -1 }, // feng < zhi (code points: 缝 U+7F1D > 质 U+8D28 ... )
        { "质检", "包装", 1 },
        { "张三", "李四", 1 }, // zhang > li
        { "阿", "把", -1 }, // a < ba
        { "f_jijm ", "f_jijm", 0 }, // trailing blanks do not count
        { "裁剪  ", "裁剪", 0 },
        { " a", "a", -1 }, // leading ones do
        { "F_JIJM", "f_jijm", 0 }, // case-insensitive
        { "Ａ", "a", 0 }, // width-insensitive
        { "abc", "包装", -1 }, // Latin before Chinese
        { "9", "a", -1 },
        { "a", "ab", -1 },
        { "a1", "a10", -1 },
        { "", "", 0 },
        { "", "a", -1 },
    };
    // Checks both directions, since sorting needs an antisymmetric comparison. With expected -1
    // the swapped call must give 1; an expected 0 stays 0.
    for (const OrderCase &c : cases) {
        EXPECT_EQ(sign(compare(c.a, c.b)), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(sign(compare(c.b, c.a)), -c.expected) << c.b << " / " << c.a;
    }
    // Only inequality is asserted here; which of the two sorts first is left open.
    EXPECT_NE(compare("é", "e"), 0); // accent-sensitive
    EXPECT_NE(compare("裁剪", "裁"), 0);
}

// The table of ASCII weights gives what the collator gives, for every pair of characters
// and for random texts of them.
TEST(Collation, AsciiTableAgreesWithTheCollator)
{
    // Covers 128 * 128 = 16384 pairs, control characters included. The (count, char) constructor
    // keeps character 0 as a text of length one, where building from a C string would give an
    // empty text.
    for (int x = 0; x < 128; ++x)
        for (int y = 0; y < 128; ++y) {
            const std::string a(1, char(x)), b(1, char(y));
            ASSERT_EQ(sign(compare(a, b)), sign(compareByCollator(a, b))) << x << " " << y;
        }
    // The fixed seed makes each run draw the same texts, so a failing pair can be reproduced.
    QRandomGenerator random(12);
    const std::string alphabet = "aAbBzZ09 _-.,'!~\t\x01";
    for (int i = 0; i < 20000; ++i) {
        std::string a, b;
        // bounded(6) excludes its limit, so lengths run from 0 to 5 and empty texts take part.
        const int na = int(random.bounded(6)), nb = int(random.bounded(6));
        for (int k = 0; k < na; ++k)
            a += alphabet[random.bounded(int(alphabet.size()))];
        // Half the time b starts as a prefix of a, from nothing up to all of a, because unrelated
        // random texts would mostly differ at the first character. The loop then fills b up to nb:
        // with a = "aB0", a prefix of 2 and nb = 4, b is "aB" plus two random characters. A prefix
        // already longer than nb stays as it is.
        b = random.bounded(2) ? a.substr(0, std::size_t(random.bounded(na + 1))) : std::string();
        for (int k = int(b.size()); k < nb; ++k)
            b += alphabet[random.bounded(int(alphabet.size()))];
        ASSERT_EQ(sign(compare(a, b)), sign(compareByCollator(a, b))) << a << " / " << b;
    }
}

// The same for Chinese texts, mixed with ASCII and with characters the table does not hold
// (accents, full-width letters, combining marks, ideographs outside the common block).
TEST(Collation, HanTableAgreesWithTheCollator)
{
    // Held as code points so that each entry is one whole character. In UTF-16 the last ideograph
    // takes two units, and picking single units could cut it in half.
    const QList<uint> alphabet = QStringLiteral("包装裁剪缝制质检张三李四王工人车间组长阿把a Z1_é"
                                                "Ａ〇\u0301㐀𠀀")
                                     .toUcs4();
    QRandomGenerator random(7);
    // Builds a text of n random code points and returns it as UTF-8. The combining accent can land
    // after any character or at the start of the text.
    const auto text = [&](int n) {
        QList<uint> cps;
        for (int k = 0; k < n; ++k)
            cps << alphabet[random.bounded(int(alphabet.size()))];
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(cps.constData()), cps.size())
            .toStdString();
    };
    for (int i = 0; i < 50000; ++i) {
        const std::string a = text(int(random.bounded(5)));
        // Half the time b is a with 0 to 3 characters added, which gives equal texts, pure
        // extensions and an accent that attaches to the last character of a.
        std::string b = random.bounded(2) ? a : std::string();
        b += text(int(random.bounded(4)));
        ASSERT_EQ(sign(compare(a, b)), sign(compareByCollator(a, b))) << a << " / " << b;
    }
}

// Texts that begin alike (as consecutive voucher codes and names do) and then differ: the
// comparison skips the common beginning, which must not change a result. After the shared part
// come characters the table does not hold (a combining accent, a full-width letter, an
// ideograph outside the common block) and broken UTF-8 (a lone continuation byte, a cut
// three-byte character), where the collator decides over the whole texts.
TEST(Collation, TextsWithACommonBeginningAgreeWithTheCollator)
{
    // The bytes e8 a3 are the first two of a three-byte character. Followed by the ending 80 they
    // form a complete one, so a shared beginning can stop in the middle of a character.
    const std::string beginnings[] = { "", "BM-000", "bm-000", "裁剪车间", "A级 ", "L码\t", "é",
                                       "\xe8\xa3", "\x80", "𠀀" };
    // The bytes e5 8c 85 are 包 written out, which must behave like the literal in the same list.
    const std::string endings[] = { "", "1", "12", "A", "a", " ", "  ", "\u0301", "\u0301x",
                                    "Ａ", "包", "装", "㐀", "\xe8\xa3", "\xa3\x81", "\x80",
                                    "\xe5\x8c\x85", "\x01", "-", "_" };
    // 10 beginnings with 20 * 20 endings give 4000 pairs. Each pair of endings comes in both
    // orders, and equal endings give identical texts.
    for (const std::string &p : beginnings)
        for (const std::string &x : endings)
            for (const std::string &y : endings) {
                const std::string a = p + x, b = p + y;
                // PrintToString escapes bytes that are not printable, which keeps a failure
                // message readable when the text is broken UTF-8.
                ASSERT_EQ(sign(compare(a, b)), sign(compareByCollator(a, b)))
                    << testing::PrintToString(a) << " / " << testing::PrintToString(b);
            }
    QRandomGenerator random(31);
    // Pieces are strings because some are several bytes long and two are single bytes of no
    // complete character. If the common part ends in e8 and one tail is 80 80, the three bytes
    // join into one character across the boundary.
    const std::string alphabet[] = { "B", "M", "-", "0", "1", "9", "b", " ", "裁", "剪", "A级",
                                     "\u0301", "\xe8", "\x80", "Ａ", "㐀" };
    const auto text = [&](int n) {
        std::string s;
        for (int k = 0; k < n; ++k)
            s += alphabet[random.bounded(int(std::size(alphabet)))];
        return s;
    };
    for (int i = 0; i < 50000; ++i) {
        // Up to 7 shared pieces and tails of at most 2 keep most of the text common, so the
        // skipping of the beginning is exercised in nearly every round.
        const std::string common = text(int(random.bounded(8)));
        const std::string a = common + text(int(random.bounded(3)));
        const std::string b = common + text(int(random.bounded(3)));
        ASSERT_EQ(sign(compare(a, b)), sign(compareByCollator(a, b)))
            << testing::PrintToString(a) << " / " << testing::PrintToString(b);
        // the same text in another buffer
        ASSERT_EQ(compare(a, std::string(a)), 0) << testing::PrintToString(a);
    }
}

// Adds the dialect as a test parameter to the server fixture, so each TEST_P below runs once per
// dialect on the same statements. Where the dialects should differ, the test asks server() for the
// expected value.
class EngineValues : public dbtest::ServerTest, public ::testing::WithParamInterface<Dialect> {
protected:
    Dialect dialect() const override { return GetParam(); }
    bool server() const { return GetParam() == Dialect::Server; }
    // The rows of `sql`, values joined by "|" and rows by ";".
    QString rows(const QString &sql)
    {
        // A failing query is recorded as a test failure and the method carries on, so it must not
        // be used for statements that are expected to fail. Nulls are written as "<null>" to keep
        // them apart from empty texts. A double prints without a needless fraction: 3.0 gives "3".
        const hostdb::QueryResult q = conn().query(sql);
        EXPECT_TRUE(q.ok()) << qPrintable(q.result.describe());
        QStringList out;
        for (const QVariantList &row : q.rows) {
            QStringList values;
            for (const QVariant &v : row)
                values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << values.join(QLatin1Char('|'));
        }
        return out.join(QLatin1Char(';'));
    }
    // The ids do not follow the name order, so a missing sort shows. Row 4 has a trailing blank in
    // its name. Rows 3 and 5 lie one second either side of midnight on the 22nd or just before it,
    // and row 4 lies exactly on the end of the ranges used later. Changing a value here changes
    // expectations in several tests.
    void makeWorkTable()
    {
        run(QStringLiteral("create table gx (id int, gx_name nvarchar(20), amount money, "
                           "riqi datetime)"));
        run(QStringLiteral("insert into gx values (1, '质检', 3, '2026-12-22')"));
        run(QStringLiteral("insert into gx values (2, '包装', 1.5, '2026-12-22 08:30:00')"));
        run(QStringLiteral("insert into gx values (3, '缝制', 0.0001, '2026-12-21 23:59:59')"));
        run(QStringLiteral("insert into gx values (4, '裁剪 ', 2, '2026-12-23')"));
        run(QStringLiteral("insert into gx values (5, 'Abc', 6, '2026-12-22 00:00:01')"));
    }
};

TEST_P(EngineValues, TextColumnsOrderGroupAndCompareInPinyin)
{
    makeWorkTable();
    run(QStringLiteral("insert into gx values (6, 'ABC ', 1, '2026-12-24')"));
    // 'Abc' and 'ABC ' are equal, as case and trailing blanks do not count, so id decides 5 before
    // 6. Then come bao (2), cai (4), feng (3) and zhi (1).
    EXPECT_EQ(rows(QStringLiteral("select id from gx order by gx_name, id")),
        QStringLiteral("5;6;2;4;3;1"));
    // Grouping must use the same equality as sorting: rows 5 and 6 form one group of two, and the
    // other four names stand alone.
    EXPECT_EQ(rows(QStringLiteral("select count(*) from gx group by gx_name order by gx_name")),
        QStringLiteral("2;1;1;1;1"));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from (select distinct gx_name from gx) d")),
        QStringLiteral("5"));
    // The id limit leaves out the Latin names, which would otherwise be the minimum.
    EXPECT_EQ(rows(QStringLiteral("select min(gx_name), max(gx_name) from gx where id < 5")),
        QStringLiteral("包装|质检"));
    EXPECT_EQ(
        rows(QStringLiteral("select id from gx where gx_name = '裁剪'")), QStringLiteral("4"));
    EXPECT_EQ(rows(QStringLiteral("select id from gx where gx_name = 'abc' order by id")),
        QStringLiteral("5;6"));
    // Row 4 is stored as '裁剪 ' and equals the literal, so a strict comparison must leave it out.
    EXPECT_EQ(rows(QStringLiteral("select id from gx where gx_name > '裁剪' order by id")),
        QStringLiteral("1;3"));
    EXPECT_EQ(
        rows(QStringLiteral("select id from gx where gx_name like '裁%'")), QStringLiteral("4"));
}

// With an index the engine looks texts up through the index: the same rows, and a LIKE
// prefix is not turned into a range of it.
TEST_P(EngineValues, IndexedTextColumnFindsTheSameRows)
{
    makeWorkTable();
    // The index is created between the inserts, so it covers both rows present when it was built
    // and rows added afterwards.
    run(QStringLiteral("create index gx_name_ix on gx (gx_name)"));
    run(QStringLiteral("insert into gx values (7, 'a_b', 1, '2026-12-24')"));
    run(QStringLiteral("insert into gx values (8, 'a-b', 1, '2026-12-24')"));
    run(QStringLiteral("insert into gx values (9, 'áb', 1, '2026-12-24')"));
    EXPECT_EQ(
        rows(QStringLiteral("select id from gx where gx_name = '裁剪'")), QStringLiteral("4"));
    // The underscore stands for any one character, so 'Abc', 'a_b' and 'a-b' match. 'áb' does not,
    // because the accent counts.
    EXPECT_EQ(rows(QStringLiteral("select id from gx where gx_name like 'a_%' order by id")),
        QStringLiteral("5;7;8"));
    EXPECT_EQ(rows(QStringLiteral("select id from gx where gx_name like 'a\\_%' escape '\\'")),
        QStringLiteral("7"));
    EXPECT_EQ(rows(QStringLiteral("select id from gx where gx_name like 'A%' order by id")),
        QStringLiteral("5;7;8"));
    // Punctuation sorts before letters, giving 'a_b', 'a-b'. 'áb' precedes 'Abc' because the
    // letters ab end before abc; the accent does not outweigh that.
    EXPECT_EQ(rows(QStringLiteral("select id from gx order by gx_name")),
        QStringLiteral("7;8;9;5;2;4;3;1"));
    // The three names added here and 'Abc' lie between 'a' and 'b'; the Chinese names sort after
    // 'b'.
    EXPECT_EQ(rows(QStringLiteral("select count(*) from gx where gx_name between 'a' and 'b'")),
        QStringLiteral("4"));
}

TEST_P(EngineValues, MoneyDividesAsDecimalsAndIntegersAsIntegers)
{
    makeWorkTable();
    // Access divides every number as a double; T-SQL divides integers as integers
    EXPECT_EQ(rows(QStringLiteral("select amount / 6, id / 2 from gx where id = 1")),
        server() ? QStringLiteral("0.5|0") : QStringLiteral("0.5|0.5"));
    EXPECT_EQ(rows(QStringLiteral("select 6 / amount from gx where id = 5")), QStringLiteral("1"));
    EXPECT_EQ(
        rows(QStringLiteral("select gx.amount / 6 from gx where id = 1")), QStringLiteral("0.5"));
    // The amounts 3 and 6 add up to 9, a whole number. The sum must still count as money, or
    // T-SQL's integer division would give 2 instead of 2.25.
    EXPECT_EQ(rows(QStringLiteral("select sum(amount) / 4 from gx where id in (1, 5)")),
        QStringLiteral("2.25"));
    EXPECT_EQ(rows(QStringLiteral("select (amount + 1) / 8 from gx where id = 1")),
        QStringLiteral("0.5"));
    EXPECT_EQ(rows(QStringLiteral("select 7 / 2")),
        server() ? QStringLiteral("3") : QStringLiteral("3.5"));
    // Run for the server dialect only, as convert with a type name is T-SQL syntax.
    if (server()) {
        EXPECT_EQ(rows(QStringLiteral("select convert(money, 3) / 6")), QStringLiteral("0.5"));
    }
}

TEST_P(EngineValues, SumsOfMoneyAreExact)
{
    run(QStringLiteral("create table m (v money)"));
    run(QStringLiteral("create table d (i int)"));
    for (int i = 0; i < 10; ++i)
        run(QStringLiteral("insert into d values (%1)").arg(i));
    // Joins the ten rows with themselves five times: 10^5 = 100000 rows of 0.0001, whose sum is
    // exactly 10. Adding that many binary fractions one by one would gather rounding error.
    run(QStringLiteral("insert into m select 0.0001 from d a, d b, d c, d e, d f"));
    const hostdb::QueryResult q = conn().query(QStringLiteral("select sum(v), avg(v) from m"));
    ASSERT_TRUE(q.ok()) << qPrintable(q.result.describe());
    // Compared without a tolerance on purpose, since exactness is what is being tested.
    EXPECT_EQ(q.rows[0][0].toDouble(), 10.0);
    EXPECT_EQ(q.rows[0][1].toDouble(), 0.0001);
    run(QStringLiteral("delete from m"));
    run(QStringLiteral("insert into m values (0.1)"));
    run(QStringLiteral("insert into m values (0.2)"));
    run(QStringLiteral("insert into m values (0.7)"));
    EXPECT_EQ(scalar(QStringLiteral("select sum(v) from m")).toDouble(), 1.0);
    EXPECT_EQ(rows(QStringLiteral("select sum(v * 3) from m")), QStringLiteral("3"));
    // The frame holds two rows at most: 0.1, then 0.1 + 0.2 = 0.3, then 0.2 + 0.7 = 0.9 once 0.1
    // has left. Any rounding residue would appear in the printed text.
    EXPECT_EQ(rows(QStringLiteral("select sum(v) over (order by v rows between 1 preceding "
                                  "and current row) from m order by v")),
        QStringLiteral("0.1;0.3;0.9"));
    // integers stay integers, and their overflow is an error as before
    EXPECT_EQ(rows(QStringLiteral("select sum(x) from (select 2 as x union all select 3)")),
        QStringLiteral("5"));
    // The first value is the largest 64-bit integer, so adding 1 overflows. The query is called
    // directly because rows() would report its failure as a test failure.
    EXPECT_FALSE(conn()
                     .query(QStringLiteral("select sum(x) from (select 9223372036854775807 as x "
                                           "union all select 1)"))
                     .ok());
    // No stored value exceeds 5, and a sum over no rows is null, not 0.
    EXPECT_EQ(rows(QStringLiteral("select sum(v) from m where v > 5")), QStringLiteral("<null>"));
}

TEST_P(EngineValues, DatetimeLiteralsCompareByValue)
{
    makeWorkTable();
    // Four spellings of the same midnight. Each must find the same rows, whatever form the stored
    // value was written in.
    QStringList forms = { QStringLiteral("'2026-12-22'"), QStringLiteral("'2026-12-22 00:00:00'"),
        QStringLiteral("'2026/12/22'"), QStringLiteral("'2026-12-22T00:00:00'") };
    // Literals between # signs belong to the Access dialect only.
    if (!server())
        forms << QStringLiteral("#2026-12-22#") << QStringLiteral("#12/22/2026#");
    for (const QString &f : forms) {
        EXPECT_EQ(
            rows(QStringLiteral("select id from gx where riqi = %1").arg(f)), QStringLiteral("1"))
            << qPrintable(f);
        // The literal stands on the left here, so the conversion must not depend on which side the
        // column is.
        EXPECT_EQ(
            rows(QStringLiteral("select id from gx where %1 = riqi").arg(f)), QStringLiteral("1"))
            << qPrintable(f);
        // The end is exclusive, so row 4 at midnight on the 23rd stays out. Compared as text it
        // would slip in: '2026-12-23' sorts before '2026/12/23' because '-' comes before '/'.
        EXPECT_EQ(rows(QStringLiteral("select id from gx where riqi >= %1 and riqi < "
                                      "'2026/12/23' order by id")
                           .arg(f)),
            QStringLiteral("1;2;5"))
            << qPrintable(f);
        // BETWEEN includes both ends, so row 4 joins rows 1, 2 and 5.
        EXPECT_EQ(rows(QStringLiteral("select count(*) from gx where riqi between %1 and "
                                      "'2026/12/23 00:00:00'")
                           .arg(f)),
            QStringLiteral("4"))
            << qPrintable(f);
    }
    // stored in other forms, read back and ordered by time
    run(QStringLiteral("insert into gx (id, riqi) values (10, '2026/12/22 00:00:00')"));
    run(QStringLiteral("insert into gx values (11, 'x', 1, '2026/1/5')"));
    run(QStringLiteral("update gx set riqi = '2026/12/21 07:00' where id = 3"));
    // January 5 comes first, then row 3 at its new time. Rows 1 and 10 are the same moment in
    // different spellings, so id orders them.
    EXPECT_EQ(rows(QStringLiteral("select id from gx order by riqi, id")),
        QStringLiteral("11;3;1;10;5;2;4"));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from gx where riqi = '2026-12-22'")),
        QStringLiteral("2"));
}

// The last argument names the runs, so test output shows Server or Access instead of an index.
INSTANTIATE_TEST_SUITE_P(BothDialects, EngineValues,
    ::testing::Values(Dialect::Server, Dialect::Desktop), [](const auto &info) {
        return info.param == Dialect::Server ? std::string("Server") : std::string("Access");
    });

struct ConvertCase {
    const char *expression;
    const char *expected; // value, or the error text
};

// Calls the conversion function on a bare SQLite handle, without a connection or translator in
// between, so that the exact message text can be checked.
TEST(ConvertOverflow, FailsWithTheServerMessage)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // Must come before any statement is prepared, since SQLite rejects an unknown function name at
    // that point.
    hostdb::registerSqlFunctions(db);
    // The limits are tested on both sides: 2147483647 passes and 2147483648 fails. Fractions are
    // cut before the range check, so -2147483648.9 still fits an int. numeric(5,2) leaves three
    // digits before the point, so 1234.5 overflows while 123.456 is rounded to 123.46. The text
    // '1e5' is a conversion failure, not an overflow.
    const ConvertCase cases[] = {
        { "convert_value('int', 1e300)",
            "Arithmetic overflow error converting expression to data type int." },
        { "convert_value('int', -1e300)",
            "Arithmetic overflow error converting expression to data type int." },
        { "convert_value('int', '3000000000')",
            "Arithmetic overflow error converting expression to data type int." },
        { "convert_value('int', 2147483648)",
            "Arithmetic overflow error converting expression to data type int." },
        { "convert_value('int', 2147483647)", "2147483647" },
        { "convert_value('int', -2147483648.9)", "-2147483648" },
        { "convert_value('int', ' -12 ')", "-12" },
        { "convert_value('int', 2.9)", "2" },
        { "convert_value('smallint', 40000)",
            "Arithmetic overflow error converting expression to data type smallint." },
        { "convert_value('tinyint', -1)",
            "Arithmetic overflow error converting expression to data type tinyint." },
        { "convert_value('bigint', '99999999999999999999')",
            "Arithmetic overflow error converting expression to data type bigint." },
        { "convert_value('bigint', 9.3e18)",
            "Arithmetic overflow error converting expression to data type bigint." },
        { "convert_value('bigint', '9223372036854775807')", "9223372036854775807" },
        { "convert_value('int', 1e300 * 1e300)",
            "Arithmetic overflow error converting expression to data type int." },
        { "convert_value('int', '1e5')",
            "Conversion failed when converting the varchar value '1e5' to data type int." },
        { "convert_value('money', 1e300)",
            "Arithmetic overflow error converting expression to data type money." },
        { "convert_value('numeric(5,2)', 1234.5)",
            "Arithmetic overflow error converting expression to data type numeric." },
        { "convert_value('numeric(5,2)', 123.456)", "123.46" },
    };
    for (const ConvertCase &c : cases) {
        sqlite3_stmt *stmt = nullptr;
        const std::string sql = std::string("select ") + c.expression;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
        // The functions run while the statement is stepped, so preparing succeeds even for failing
        // cases; the step decides whether there is a value or an error.
        const int rc = sqlite3_step(stmt);
        // Copied into a string before the statement is finalized, because the column text belongs
        // to the statement and the error message to the handle's latest call.
        const std::string got = rc == SQLITE_ROW
            ? std::string(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)))
            : std::string(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        EXPECT_EQ(got, c.expected) << c.expression;
    }
    sqlite3_close(db);
}

// A file made while the engine still ordered texts by SQLite's NOCASE: its text indexes are
// built again at the first opening, then the lookups through them find the rows.
TEST(CollationFile, OlderFileIsReindexedOnce)
{
    QTemporaryDir dir;
    const QByteArray path = QDir(dir.path()).filePath(QStringLiteral("host.db")).toUtf8();
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.constData(), &raw), SQLITE_OK);
    // NOCASE puts '1' before '_a', while the engine's order puts '_a' first. The old index is
    // therefore really out of order for the engine, and the test would notice if it were kept.
    ASSERT_EQ(sqlite3_exec(raw,
                  "CREATE TABLE t (n varchar(20) COLLATE NOCASE); CREATE INDEX t_n ON t (n);"
                  "INSERT INTO t VALUES ('质检'), ('包装'), ('_a'), ('1'), ('b');",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(raw);
    QString error;
    // Opens the same host.db through the engine; the rebuild happens during this call.
    auto conn = hostdb::Connection::openServer(
        dir.path(), Dialect::Server, QStringLiteral("host"), &error);
    ASSERT_TRUE(conn) << qPrintable(error);
    // checked on a handle of its own that knows the engine's order
    ASSERT_EQ(sqlite3_open(path.constData(), &raw), SQLITE_OK);
    // Gives this handle the engine's collation, which the integrity check needs to judge the order
    // of the index entries.
    hostdb::registerSqlFunctions(raw);
    const auto rawValue = [&](const char *sql) {
        sqlite3_stmt *stmt = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            out = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return out;
    };
    // The check compares index entries with the table and with their collation order, so a stale
    // index would not give "ok".
    EXPECT_EQ(rawValue("PRAGMA integrity_check"), "ok");
    // SQLite starts a new file at user_version 0, so another value shows that the opening marked
    // the file.
    EXPECT_NE(rawValue("PRAGMA user_version"), "0");
    sqlite3_close(raw);
    // value(0) returns a default when a row is missing, so a failed lookup gives 0 and a plain
    // mismatch instead of a crash.
    EXPECT_EQ(conn->query(QStringLiteral("select count(*) from t where n = '包装'"))
                  .rows.value(0)
                  .value(0)
                  .toInt(),
        1);
    QStringList order;
    for (const QVariantList &row : conn->query(QStringLiteral("select n from t order by n")).rows)
        order << row.value(0).toString();
    EXPECT_EQ(order.join(QLatin1Char(',')), QStringLiteral("_a,1,b,包装,质检"));
}

} // namespace
