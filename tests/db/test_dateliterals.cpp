// Access date literals with a time of day: 12 AM is midnight and 12 PM is noon, the other
// hours follow the half of the day; a time that is none is refused.

#include "dbtest.h"

#include <QDateTime>

namespace {

class AccessDateLiterals : public dbtest::ServerTest {
protected:
    hostdb::Dialect dialect() const override { return hostdb::Dialect::Desktop; }
};

TEST_F(AccessDateLiterals, TwelveOClockAndTheHalvesOfTheDay)
{
    run(QStringLiteral("create table t (k int, d datetime)"));
    struct Case {
        const char *literal;
        QDateTime expected;
    };
    const QDate day(2024, 1, 5); // month first on Access
    const Case cases[] = {
        { "#1/5/2024 12:30:00 PM#", QDateTime(day, QTime(12, 30)) },
        { "#1/5/2024 12:30:00 AM#", QDateTime(day, QTime(0, 30)) },
        { "#1/5/2024 12:00:00 AM#", QDateTime(day, QTime(0, 0)) },
        { "#1/5/2024 12:00 PM#", QDateTime(day, QTime(12, 0)) },
        { "#1/5/2024 1:05:09 PM#", QDateTime(day, QTime(13, 5, 9)) },
        { "#1/5/2024 11:59:59 pm#", QDateTime(day, QTime(23, 59, 59)) },
        { "#1/5/2024 1:00:00 AM#", QDateTime(day, QTime(1, 0)) },
        { "#2024-01-05 12:30:00 PM#", QDateTime(day, QTime(12, 30)) },
        { "#2024-01-05 12:30:00#", QDateTime(day, QTime(12, 30)) },
        { "#1/5/2024#", QDateTime(day, QTime(0, 0)) },
    };
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.literal);
        ++k;
        ASSERT_DB_OK(conn().exec(QStringLiteral("insert into t (k, d) values (%1, %2)")
                                     .arg(k)
                                     .arg(QString::fromLatin1(c.literal))));
        EXPECT_EQ(scalar(QStringLiteral("select d from t where k=?"), { k }).toDateTime(),
            c.expected);
        // and as a condition
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from t where k=? and d=%1")
                             .arg(QString::fromLatin1(c.literal)),
                      { k })
                      .toInt(),
            1);
    }
    // 25 o'clock is no time of day
    EXPECT_FALSE(
        conn().exec(QStringLiteral("insert into t (k, d) values (99, #1/5/2024 25:00:00#)")).ok);
}

} // namespace
