// The SQL functions the translated statements call, on a bare SQLite handle.
#include <host/db/translator.h>

#include <QDate>
#include <QDateTime>
#include <QString>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

// Checks SQL functions such as datediff, len and convert_value, each test on its own in-memory
// SQLite database. SetUp opens the handle and registers the functions before a test body runs. The
// bodies pass statements to value(), which turns the outcome into one string, so that NULL, errors
// and plain values can share a table of expected texts. No tables are created: the statements work
// on literals and the clock.
class SqlFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed open leaves SetUp at once, so nothing is registered on a bad handle and the
        // test body does not run.
        ASSERT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
        hostdb::registerSqlFunctions(m_db);
    }
    void TearDown() override { sqlite3_close(m_db); }

    // The first value of `sql` as text; "<null>" for NULL, "error: ..." when it fails.
    QString value(const QString &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        // Named so that the UTF-8 bytes outlive the prepare call, which gets only a pointer to
        // them.
        const QByteArray text = sql.toUtf8();
        // The length -1 reads up to the terminating zero, and with no tail pointer only the first
        // statement of the text would run. A failed prepare leaves stmt null, so returning here
        // leaks nothing.
        if (sqlite3_prepare_v2(m_db, text.constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(m_db));
        QString out;
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            // The type is checked before the text is fetched: a NULL column gives a null pointer,
            // which would turn into an empty string and look the same as the "" expected from
            // nz(NULL).
            out = sqlite3_column_type(stmt, 0) == SQLITE_NULL
                ? QStringLiteral("<null>")
                : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        } else {
            // Errors raised while the statement runs end here, with the same prefix as compile
            // errors. A statement without rows would also take this branch. The message is read
            // before finalize, while it still belongs to this step.
            out = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(m_db));
        }
        // sqlite3_close refuses to close a handle that still has unfinalized statements, so each
        // one must end before TearDown.
        sqlite3_finalize(stmt);
        return out;
    }

    sqlite3 *m_db = nullptr;
};

// Both members point to string literals. The expected value is text even for numbers, because
// value() reads every column as text.
struct Case {
    const char *sql;
    const char *expected;
};

TEST_F(SqlFunctions, DateDiffCountsBoundariesLikeTheServer)
{
    // The result counts boundaries crossed, not time elapsed: 23:00 to 01:00 is two hours but one
    // day. From 2023-12-31 to 2024-03-01 is 1 + 31 + 29 = 61 days. 'm' means month and 'n' minute,
    // and weeks begin on Sunday. An unreadable or impossible date gives NULL, while an unknown
    // interval is an error.
    const std::vector<Case> cases = {
        { "select datediff('day', '2024-01-05 23:00:00', '2024-01-06 01:00:00')", "1" },
        { "select datediff('day', '2024-01-06 01:00:00', '2024-01-05 23:00:00')", "-1" },
        { "select datediff('day', '2024-01-05', '2024-01-05 23:59:59')", "0" },
        { "select datediff('dd', '2023-12-31', '2024-03-01')", "61" },
        { "select datediff('d', '2024-01-05T08:00:00', '2024-01-07 00:00:00.123')", "2" },
        { "select datediff('month', '2024-01-31', '2024-02-01')", "1" },
        { "select datediff('m', '2024-03-01', '2024-01-31')", "-2" },
        { "select datediff('year', '2023-12-31 23:59:59', '2024-01-01')", "1" },
        { "select datediff('yyyy', '2024-01-01', '2024-12-31')", "0" },
        { "select datediff('hour', '2024-01-05 10:59:59', '2024-01-05 11:00:00')", "1" },
        { "select datediff('h', '2024-01-05 23:30:00', '2024-01-06 00:10:00')", "1" },
        { "select datediff('minute', '2024-01-05 10:00:59', '2024-01-05 10:01:00')", "1" },
        { "select datediff('n', '2024-01-05', '2024-01-06')", "1440" },
        { "select datediff('second', '2024-01-05 10:00:00', '2024-01-05 10:00:30')", "30" },
        { "select datediff('s', '2024-01-05', '2024-01-05 00:01:00')", "60" },
        { "select datediff('week', '2024-01-06', '2024-01-07')", "1" }, // Saturday to Sunday
        { "select datediff('week', '2024-01-07', '2024-01-13')", "0" }, // Sunday to Saturday
        { "select datediff('day', NULL, '2024-01-05')", "<null>" },
        { "select datediff('day', 'not a date', '2024-01-05')", "<null>" },
        { "select datediff('day', '2024-02-30', '2024-03-01')", "<null>" },
        { "select datediff('fortnight', '2024-01-05', '2024-01-06')",
            "error: datediff: unknown interval" },
    };
    // EXPECT lets the loop go on after a mismatch, and the streamed SQL tells which row failed.
    for (const Case &c : cases)
        EXPECT_EQ(value(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
}

TEST_F(SqlFunctions, DateAddAndParts)
{
    // A day missing from the target month becomes its last day: January 31 plus one month is
    // February 29 in 2024. A date without a time stays that way when days or months are added, but
    // 90 minutes bring in 01:30:00. The parts are plain numbers, hence "2024-1-5" without zeros.
    const std::vector<Case> cases = {
        { "select dateadd('day', 1, '2024-02-28')", "2024-02-29" },
        { "select dateadd('d', -1, '2024-03-01')", "2024-02-29" },
        { "select dateadd('month', 1, '2024-01-31')", "2024-02-29" },
        { "select dateadd('yyyy', 1, '2024-02-29 10:00:00')", "2025-02-28 10:00:00" },
        { "select dateadd('hour', 2, '2024-01-05 23:00:00')", "2024-01-06 01:00:00" },
        { "select dateadd('n', 90, '2024-01-05')", "2024-01-05 01:30:00" },
        { "select dateadd('day', NULL, '2024-01-05')", "<null>" },
        { "select year('2024-01-05 10:00:00') || '-' || month('2024-01-05') || '-' || "
          "day('2024-01-05')",
            "2024-1-5" },
        { "select datepart('hour', '2024-01-05 10:20:30')", "10" },
        { "select year('x')", "<null>" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(value(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
}

TEST_F(SqlFunctions, CurrentDateAndTimeAreLocal)
{
    const QString before
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString now = value(QStringLiteral("select getdate()"));
    const QString after
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The fixed-width, zero-padded format makes text order the same as time order. Equality is
    // allowed because all three readings may fall in the same second.
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    EXPECT_EQ(value(QStringLiteral("select local_now()")).size(), 19);
    const QString today = value(QStringLiteral("select local_date()"));
    // Midnight may pass between the query and this check, so the day before is accepted too.
    EXPECT_TRUE(today == QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
        || today == QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(value(QStringLiteral("select datediff('day', local_date(), getdate())")),
        QStringLiteral("0"));
}

TEST_F(SqlFunctions, TextFunctions)
{
    // Lengths count characters, not bytes, and len drops trailing but not leading spaces: two
    // spaces plus two characters give 4. charindex counts from 1, ignores case and returns 0 when
    // nothing is found; starting at 3 in 'abcb' skips the b at 2.
    const std::vector<Case> cases = {
        { "select len('ab  ')", "2" },
        { "select len('  计件')", "4" },
        { "select len('')", "0" },
        { "select len(NULL)", "<null>" },
        { "select len(12.5)", "4" },
        { "select left_text('张三丰', 2)", "张三" },
        { "select right_text('张三丰', 1)", "丰" },
        { "select left_text('abc', 10)", "abc" },
        { "select right_text('abc', -1)", "" },
        { "select charindex('车', '一车间')", "2" },
        { "select charindex('B', 'abcb', 3)", "4" },
        { "select charindex('x', 'abc')", "0" },
        { "select nz(NULL, '无')", "无" },
        { "select nz(NULL)", "" },
        { "select nz(5, 0)", "5" },
        { "select format_value('2024-01-05 08:09:10', 'yyyy-mm-dd hh:nn:ss')",
            "2024-01-05 08:09:10" },
        { "select format_value('2024-01-05', 'yyyymmdd')", "20240105" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(value(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
}

TEST_F(SqlFunctions, ConvertAndCast)
{
    // Text is cut to the declared length, so varchar(10) keeps just the date of a style 120
    // timestamp. int drops the fraction, while money and numeric round to their scale. Unlike in
    // datediff, a bad date is an error here.
    const std::vector<Case> cases = {
        { "select convert_value('varchar(10)', '2024-01-05 13:14:15', 120)", "2024-01-05" },
        { "select convert_value('varchar(19)', '2024-01-05 13:14:15', 120)",
            "2024-01-05 13:14:15" },
        { "select convert_value('char(8)', '2024-01-05', 112)", "20240105" },
        { "select convert_value('varchar(2)', '001')", "00" },
        { "select convert_value('nvarchar(20)', 12.5)", "12.5" },
        { "select convert_value('int', 60.7)", "60" },
        { "select convert_value('int', '42')", "42" },
        { "select convert_value('int', 'abc')",
            "error: Conversion failed when converting the varchar value 'abc' to data type int." },
        { "select convert_value('money', 1.23456)", "1.2346" },
        { "select convert_value('numeric(18,2)', 2.345)", "2.35" },
        { "select convert_value('datetime', '2024-01-05T10:00:00')", "2024-01-05 10:00:00" },
        { "select convert_value('datetime', '2024-13-05')",
            "error: Conversion failed when converting date and/or time from character string." },
        { "select convert_value('int', NULL)", "<null>" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(value(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
}

} // namespace
