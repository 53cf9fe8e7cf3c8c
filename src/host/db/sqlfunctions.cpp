// SQL functions that translated statements call, registered on every SQLite handle.
// Datetime values are texts "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss" (also with "T" and
// fractional seconds); functions given anything else return NULL.

#include "collation.h"
#include "translator.h"

#include <QDateTime>
#include <QString>

#include <sqlite3.h>

#include <cmath>
#include <cstdint>

namespace hostdb {

namespace {

// The zero defaults make a text without a time midnight. hasTime records whether the text carried
// a time at all, so that dateadd and convert can return a plain date for a plain date.
struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool hasTime = false;
};

// Reads exactly n ASCII digits and writes *out only when all of them are digits. The caller must
// have checked that n characters exist; n is at most 9 here, so the value (up to 999,999,999) fits
// an int.
bool digits(const char *s, int n, int *out)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    *out = v;
    return true;
}

// m must already be 1 to 12, because it indexes the table without a check. Century years are leap
// only when divisible by 400: February has 28 days in 1900 and 29 in 2000.
int daysInMonth(int y, int m)
{
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// Checks fixed positions, so after trimming the accepted lengths are 10 (date), 16 (to the
// minute), 19 (to the second) and 21 to 29 (with a fraction). *out is written only on success.
bool parseDateTime(const char *s, int len, DateTime *out)
{
    // Only trailing blanks are dropped; a leading blank shifts the positions and makes the text
    // fail.
    while (len > 0 && s[len - 1] == ' ')
        --len;
    // The length test comes first because s[4] and s[7] may be read only when they exist.
    if (len < 10 || s[4] != '-' || s[7] != '-')
        return false;
    DateTime d;
    if (!digits(s, 4, &d.year) || !digits(s + 5, 2, &d.month) || !digits(s + 8, 2, &d.day))
        return false;
    // The month is tested before daysInMonth, which would otherwise index outside its table.
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysInMonth(d.year, d.month))
        return false;
    if (len > 10) {
        if ((s[10] != ' ' && s[10] != 'T') || len < 16 || s[13] != ':')
            return false;
        if (!digits(s + 11, 2, &d.hour) || !digits(s + 14, 2, &d.minute))
            return false;
        // Seconds are optional: "2024-05-01 10:30" leaves second at 0, while lengths 17 and 18 are
        // rejected as half-written seconds.
        if (len > 16) {
            if (s[16] != ':' || len < 19 || !digits(s + 17, 2, &d.second))
                return false;
            if (len > 19) { // fractional seconds
                if (s[19] != '.')
                    return false;
                // The fraction must be 1 to 9 digits but its value is dropped, not rounded:
                // "10:30:05.999" gives second 5. The limit of 9 also keeps digits() within an int.
                int ignored = 0;
                if (len - 20 < 1 || len - 20 > 9 || !digits(s + 20, len - 20, &ignored))
                    return false;
            }
        }
        if (d.hour > 23 || d.minute > 59 || d.second > 59)
            return false;
        // Set even for "00:00:00", so an explicit midnight stays distinct from a date without a
        // time.
        d.hasTime = true;
    }
    *out = d;
    return true;
}

// Only values stored as text qualify. A number such as 20240501 is refused, not converted to text
// first.
bool valueDateTime(sqlite3_value *v, DateTime *out)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return false;
    return parseDateTime(
        reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v), out);
}

// Days since 1970-01-01 (proleptic Gregorian).
std::int64_t daysFromCivil(int y, int m, int d)
{
    // Years are counted from March, so January and February belong to the year before. The leap
    // day then falls at the end of a year and cannot shift the other months.
    y -= m <= 2;
    // An era is 400 years, after which the calendar repeats. Subtracting 399 from a negative year
    // turns the truncating division into a floor, so year -1 lies in era -1 and yoe stays within 0
    // to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the March-based year, from 0. (153 * k + 2) / 5 gives the days before month k: 0 for
    // March, 31 for April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + unsigned(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01. For
    // 1970-01-01 itself, era 4 gives 584388 and doe is 135080; their sum less 719468 is 0.
    return era * 146097 + std::int64_t(doe) - 719468;
}

// The inverse of daysFromCivil, for negative day counts too; dateadd uses the pair to go to a
// linear count and back.
void civilFromDays(std::int64_t z, int *y, int *m, int *d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes the leap days out of the day of the era before dividing by 365. Without these
    // corrections the last days of a leap cycle would land in the following year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0 to February as 11. The month has to be stored before the
    // year, since the year is raised by one when *m is January or February.
    const unsigned mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(yy + (*m <= 2));
}

// Division rounded towards negative infinity, where C++ rounds towards zero: -1 / 86400 is 0, but
// here it is -1, the day before the epoch. b must not be zero.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

enum class Unit { Year, Quarter, Month, Week, Day, Hour, Minute, Second, Invalid };

// Case and outer blanks are ignored. "mm" and "m" mean month, so minutes are "mi" or "n". A value
// that is not text, NULL included, yields Invalid, which the callers turn into an SQL error.
Unit unitOf(sqlite3_value *v)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return Unit::Invalid;
    const QString u = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)))
                          .trimmed()
                          .toLower();
    // T-SQL names and abbreviations, and the Access interval texts
    if (u == QLatin1String("year") || u == QLatin1String("yy") || u == QLatin1String("yyyy"))
        return Unit::Year;
    if (u == QLatin1String("quarter") || u == QLatin1String("qq") || u == QLatin1String("q"))
        return Unit::Quarter;
    if (u == QLatin1String("month") || u == QLatin1String("mm") || u == QLatin1String("m"))
        return Unit::Month;
    if (u == QLatin1String("week") || u == QLatin1String("wk") || u == QLatin1String("ww"))
        return Unit::Week;
    // A step of one weekday or one day of the year is one day, so these names share Unit::Day.
    if (u == QLatin1String("day") || u == QLatin1String("dd") || u == QLatin1String("d")
        || u == QLatin1String("dayofyear") || u == QLatin1String("dy") || u == QLatin1String("y")
        || u == QLatin1String("w") || u == QLatin1String("weekday") || u == QLatin1String("dw"))
        return Unit::Day;
    if (u == QLatin1String("hour") || u == QLatin1String("hh") || u == QLatin1String("h"))
        return Unit::Hour;
    if (u == QLatin1String("minute") || u == QLatin1String("mi") || u == QLatin1String("n"))
        return Unit::Minute;
    if (u == QLatin1String("second") || u == QLatin1String("ss") || u == QLatin1String("s"))
        return Unit::Second;
    return Unit::Invalid;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns; utf8 is local and is
// destroyed right after.
void resultText(sqlite3_context *ctx, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// SQLite converts a number to its text here, so callers may pass any storage type. The byte count
// is passed along, so a zero byte inside the text does not cut it short.
QString valueText(sqlite3_value *v)
{
    return QString::fromUtf8(
        reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

// The caller decides about the time part, because it may want to drop an existing time or show
// midnight for a plain date. The separator is a blank even when the input had a "T".
QString formatDateTime(const DateTime &d, bool withTime)
{
    QString s = QString::asprintf("%04d-%02d-%02d", d.year, d.month, d.day);
    if (withTime)
        s += QString::asprintf(" %02d:%02d:%02d", d.hour, d.minute, d.second);
    return s;
}

// datediff(unit, a, b): the number of unit boundaries crossed from a to b, as T-SQL counts.
void fnDateDiff(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const Unit unit = unitOf(argv[0]);
    DateTime a, b;
    // The unit is checked before the dates, so an unknown unit is an error even when a date is
    // NULL.
    if (unit == Unit::Invalid) {
        sqlite3_result_error(ctx, "datediff: unknown interval", -1);
        return;
    }
    if (!valueDateTime(argv[1], &a) || !valueDateTime(argv[2], &b)) {
        sqlite3_result_null(ctx);
        return;
    }
    // The units from week down to second are computed from these day counts. When b is before a,
    // the result is negative.
    const std::int64_t da = daysFromCivil(a.year, a.month, a.day);
    const std::int64_t db = daysFromCivil(b.year, b.month, b.day);
    std::int64_t r = 0;
    switch (unit) {
    case Unit::Year:
        // Only the year numbers count: 2023-12-31 to 2024-01-01 is 1.
        r = b.year - a.year;
        break;
    case Unit::Quarter:
        // Quarters are numbered continuously across years: November 2023 is 2023 * 4 + 3 = 8095
        // and February 2024 is 2024 * 4 + 0 = 8096, a difference of 1.
        r = (b.year * 4 + (b.month - 1) / 3) - (a.year * 4 + (a.month - 1) / 3);
        break;
    case Unit::Month:
        r = (b.year * 12 + b.month) - (a.year * 12 + a.month);
        break;
    case Unit::Week:
        // Day 0 was a Thursday, so adding 4 puts each Sunday on a multiple of 7. Saturday
        // 1970-01-03 gives 6 / 7 = 0 and Sunday 1970-01-04 gives 7 / 7 = 1. The floor keeps this
        // true before 1970.
        r = floorDiv(db + 4, 7) - floorDiv(da + 4, 7);
        break; // weeks start on Sunday
    case Unit::Day:
        r = db - da;
        break;
    case Unit::Hour:
        // Smaller parts are left out on purpose of the count: 10:59 to 11:00 is one hour, 10:00 to
        // 10:59 is none.
        r = (db * 24 + b.hour) - (da * 24 + a.hour);
        break;
    case Unit::Minute:
        r = (db * 1440 + b.hour * 60 + b.minute) - (da * 1440 + a.hour * 60 + a.minute);
        break;
    case Unit::Second:
        r = (db * 86400 + b.hour * 3600 + b.minute * 60 + b.second)
            - (da * 86400 + a.hour * 3600 + a.minute * 60 + a.second);
        break;
    case Unit::Invalid:
        break;
    }
    sqlite3_result_int64(ctx, r);
}

// Months, quarters and years move on a count of months, the other units on a count of seconds. A
// NULL amount or an unreadable date gives NULL, an unknown unit an error.
void fnDateAdd(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const Unit unit = unitOf(argv[0]);
    DateTime d;
    if (unit == Unit::Invalid) {
        sqlite3_result_error(ctx, "dateadd: unknown interval", -1);
        return;
    }
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || !valueDateTime(argv[2], &d)) {
        sqlite3_result_null(ctx);
        return;
    }
    // The amount loses its fraction towards zero: 1.9 adds 1 and -1.9 adds -1.
    const std::int64_t n = std::int64_t(std::trunc(sqlite3_value_double(argv[1])));
    bool withTime = d.hasTime;
    if (unit == Unit::Year || unit == Unit::Quarter || unit == Unit::Month) {
        const std::int64_t months = n * (unit == Unit::Year ? 12 : unit == Unit::Quarter ? 3 : 1);
        // Months since year 0, with January as 0. For 2024-01-31 plus one month, total is 24288 +
        // 0 + 1 = 24289, which splits into year 2024 and month 2.
        const std::int64_t total = std::int64_t(d.year) * 12 + (d.month - 1) + months;
        d.year = int(floorDiv(total, 12));
        // With the floored year the remainder is 0 to 11 even for a negative total, so the month
        // is valid for daysInMonth.
        d.month = int(total - std::int64_t(d.year) * 12) + 1;
        // Needs the new year and month set first. The 31st becomes the last day of a shorter
        // month: 2024-01-31 plus one month is 2024-02-29.
        d.day = std::min(d.day, daysInMonth(d.year, d.month));
    } else {
        // These units have a fixed length in seconds. No time zone is involved, so a day is 86400
        // seconds everywhere.
        std::int64_t seconds = daysFromCivil(d.year, d.month, d.day) * 86400 + d.hour * 3600
            + d.minute * 60 + d.second;
        switch (unit) {
        case Unit::Week:
            seconds += n * 7 * 86400;
            break;
        case Unit::Day:
            seconds += n * 86400;
            break;
        case Unit::Hour:
            seconds += n * 3600;
            break;
        case Unit::Minute:
            seconds += n * 60;
            break;
        // Only seconds reach this branch: Invalid returned earlier and the month-based units took
        // the other path.
        default:
            seconds += n;
            break;
        }
        // The floor keeps rest within 0 to 86399 for moments before 1970, so the time parts cannot
        // become negative.
        const std::int64_t days = floorDiv(seconds, 86400);
        const std::int64_t rest = seconds - days * 86400;
        civilFromDays(days, &d.year, &d.month, &d.day);
        d.hour = int(rest / 3600);
        d.minute = int(rest % 3600 / 60);
        d.second = int(rest % 60);
        // A plain date gains a time only when the result is not at midnight: 2024-01-01 plus 24
        // hours is "2024-01-02", plus 1 hour is "2024-01-01 01:00:00".
        withTime = withTime || d.hour || d.minute || d.second;
    }
    resultText(ctx, formatDateTime(d, withTime));
}

// The date is checked before the unit, the reverse of datediff: an unreadable date gives NULL
// whatever the unit. For a plain date the time parts are 0.
void fnDatePart(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const Unit unit = unitOf(argv[0]);
    DateTime d;
    if (!valueDateTime(argv[1], &d)) {
        sqlite3_result_null(ctx);
        return;
    }
    switch (unit) {
    case Unit::Year:
        sqlite3_result_int(ctx, d.year);
        break;
    case Unit::Quarter:
        // May gives (5 - 1) / 3 + 1 = 2.
        sqlite3_result_int(ctx, (d.month - 1) / 3 + 1);
        break;
    case Unit::Month:
        sqlite3_result_int(ctx, d.month);
        break;
    case Unit::Day:
        sqlite3_result_int(ctx, d.day);
        break;
    case Unit::Hour:
        sqlite3_result_int(ctx, d.hour);
        break;
    case Unit::Minute:
        sqlite3_result_int(ctx, d.minute);
        break;
    case Unit::Second:
        sqlite3_result_int(ctx, d.second);
        break;
    // Units without a case above, week among them, end here together with Invalid.
    default:
        sqlite3_result_error(ctx, "datepart: unknown interval", -1);
    }
}

// The clock is cut to whole seconds and written in a form parseDateTime accepts, so the result can
// be passed to the other date functions.
void fnLocalNow(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void fnLocalDate(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

// Part is fixed at compile time, since SQLite needs a separate function pointer for each of year
// (0), month (1) and day (2).
template <int Part> void fnDatePartOf(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    DateTime d;
    if (!valueDateTime(argv[0], &d)) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, Part == 0 ? d.year : Part == 1 ? d.month : d.day);
}

// T-SQL len: characters without the trailing blanks.
void fnLen(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QString s = valueText(argv[0]);
    int n = int(s.size());
    // Only blanks are skipped, so a trailing tab or line break still counts.
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    // Counts code points, not UTF-16 units: a character stored as a surrogate pair counts as 1.
    sqlite3_result_int(ctx, int(QStringView(s).left(n).toUcs4().size()));
}

// One body for both ends of the text; Left selects the first n characters, otherwise the last n.
template <bool Left> void fnSide(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Working on code points ensures that the cut cannot fall inside a surrogate pair.
    const QList<uint> s = valueText(argv[0]).toUcs4();
    // A negative count is treated as 0 and one beyond the length as the whole text, so neither
    // call of mid leaves the range.
    const qsizetype n = qBound<qsizetype>(0, sqlite3_value_int64(argv[1]), s.size());
    const QList<uint> part = Left ? s.mid(0, n) : s.mid(s.size() - n);
    resultText(
        ctx, QString::fromUcs4(reinterpret_cast<const char32_t *>(part.constData()), part.size()));
}

// charindex(find, text[, start]): 1-based position, 0 when absent; case-insensitive like
// the server's default collation.
void fnCharIndex(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString find = valueText(argv[0]);
    const QString text = valueText(argv[1]);
    // Turns the 1-based start into an index; a start below 1 searches from the beginning. Start 3
    // becomes index 2.
    qsizetype start = argc > 2 ? qMax<qsizetype>(1, sqlite3_value_int64(argv[2])) - 1 : 0;
    // indexOf would find an empty search text at the start position, so that case is set to
    // "absent" here.
    const qsizetype at = find.isEmpty() ? -1 : text.indexOf(find, start, Qt::CaseInsensitive);
    sqlite3_result_int64(ctx, at < 0 ? 0 : at + 1);
}

// The chosen argument is passed on as it is, so a number stays a number. The literal used when no
// second argument exists lives as long as the program, hence SQLITE_STATIC and no copy.
void fnNz(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL)
        sqlite3_result_value(ctx, argv[0]);
    else if (argc > 1)
        sqlite3_result_value(ctx, argv[1]);
    else
        sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
}

// convert_value(type, value[, style]): T-SQL convert and cast.
void fnConvert(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // The target type name selects one of the blocks below, each of which sets a result or an
    // error and returns. NULL converts to NULL for every type, so the blocks need not test for it.
    sqlite3_value *v = argv[1];
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString type = valueText(argv[0]).trimmed().toLower();
    // base is the bare name for the comparisons, while type keeps the arguments for reading
    // length, precision and scale: "VarChar(10)" gives base "varchar" and type "varchar(10)".
    const QString base = type.section(QLatin1Char('('), 0, 0).trimmed();
    const int style = argc > 2 ? sqlite3_value_int(argv[2]) : 0;
    // A substring test, so char, varchar, nchar, nvarchar, text and ntext all come here.
    if (base.contains(QLatin1String("char")) || base.contains(QLatin1String("text"))) {
        QString text = valueText(v);
        DateTime d;
        // A style matters only for a value that reads as a datetime; other text is kept unchanged.
        // Style 0 stands for an omitted argument.
        if (style != 0 && valueDateTime(v, &d)) {
            switch (style) {
            case 112:
                text = QString::asprintf("%04d%02d%02d", d.year, d.month, d.day);
                break;
            case 111:
                text = QString::asprintf("%04d/%02d/%02d", d.year, d.month, d.day);
                break;
            case 108:
                text = QString::asprintf("%02d:%02d:%02d", d.hour, d.minute, d.second);
                break;
            case 23:
                text = formatDateTime(d, false);
                break;
            // The time is written even for a plain date, as 00:00:00.
            default:
                text = formatDateTime(d, true);
                break; // 120, 20, 121
            }
        } else if (sqlite3_value_type(v) == SQLITE_FLOAT) {
            // 15 significant digits hide binary rounding noise: 0.30000000000000004 becomes "0.3".
            text = QString::number(sqlite3_value_double(v), 'g', 15);
        }
        const int open = type.indexOf(QLatin1Char('('));
        if (open > 0) {
            bool ok = false;
            // A length that is not a number, as in "varchar(max)", leaves ok false and the text
            // uncut. With "varchar(3)", "abcdef" becomes "abc".
            const int n = type.mid(open + 1).section(QLatin1Char(')'), 0, 0).trimmed().toInt(&ok);
            if (ok && n >= 0)
                text = text.left(n);
        }
        resultText(ctx, text);
        return;
    }
    if (base == QLatin1String("cint") || base == QLatin1String("clng")) {
        // Access: a number or a numeric text, rounded half to even, in the range of an
        // Integer (16 bits) or a Long (32 bits)
        double d = 0;
        if (sqlite3_value_type(v) == SQLITE_TEXT) {
            bool ok = false;
            // The whole text must be a number: "12abc" is a type mismatch, not 12.
            d = valueText(v).trimmed().toDouble(&ok);
            if (!ok) {
                sqlite3_result_error(ctx, "Type mismatch", -1);
                return;
            }
        } else if (sqlite3_value_type(v) == SQLITE_INTEGER) {
            d = double(sqlite3_value_int64(v));
        } else {
            d = sqlite3_value_double(v);
        }
        const double r = std::nearbyint(d); // the default rounding: half to even
        const double limit = base == QLatin1String("cint") ? 32767.0 : 2147483647.0;
        // The range is tested after rounding: for cint 32767.4 becomes 32767 and passes, 32767.5
        // becomes 32768 and overflows. The negated form also rejects NaN, for which both
        // comparisons are false.
        if (!(r >= -limit - 1 && r <= limit)) {
            sqlite3_result_error(ctx, "Overflow", -1);
            return;
        }
        sqlite3_result_int64(ctx, std::int64_t(r));
        return;
    }
    if (base == QLatin1String("int") || base == QLatin1String("integer")
        || base == QLatin1String("bigint") || base == QLatin1String("smallint")
        || base == QLatin1String("tinyint") || base == QLatin1String("bit")) {
        // the range of the target type; bit takes any number (non-zero is 1 on the server,
        // kept here as it was)
        const bool bit = base == QLatin1String("bit");
        const QString typeName = base == QLatin1String("integer") ? QStringLiteral("int") : base;
        // The full 64-bit range stays in force for bigint and bit; the narrower types replace it
        // below.
        std::int64_t low = INT64_MIN, high = INT64_MAX;
        if (base == QLatin1String("int") || base == QLatin1String("integer")) {
            low = INT32_MIN;
            high = INT32_MAX;
        } else if (base == QLatin1String("smallint")) {
            low = INT16_MIN;
            high = INT16_MAX;
        } else if (base == QLatin1String("tinyint")) {
            low = 0;
            high = 255;
        }
        // Only sets the error; each caller must return afterwards, or a later result call would
        // replace it. SQLite copies the message, so the temporary string may go away.
        const auto overflow = [&] {
            sqlite3_result_error(ctx,
                QStringLiteral("Arithmetic overflow error converting expression to data type %1.")
                    .arg(typeName)
                    .toUtf8()
                    .constData(),
                -1);
        };
        std::int64_t result = 0;
        if (sqlite3_value_type(v) == SQLITE_TEXT) {
            const QString text = valueText(v).trimmed();
            // Accepts an optional sign followed by ASCII digits. "12.5" and "1e3" fail as text
            // although the real 12.5 converts to 12. A lone sign is refused by the size test, and
            // digits of other scripts by the 0x80 test.
            bool allDigits = !text.isEmpty();
            for (int i = 0; i < text.size(); ++i)
                if (!(text[i].isDigit() && text[i].unicode() < 0x80)
                    && !(i == 0 && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))
                        && text.size() > 1))
                    allDigits = false;
            if (!allDigits) {
                sqlite3_result_error(ctx,
                    QStringLiteral("Conversion failed when converting the "
                                   "varchar value '%1' to data type %2.")
                        .arg(valueText(v), typeName)
                        .toUtf8()
                        .constData(),
                    -1);
                return;
            }
            bool ok = false;
            // The form is already verified, so a failure here can only mean a number beyond 64
            // bits, which is an overflow and not a conversion error.
            result = text.toLongLong(&ok);
            if (!ok) {
                overflow();
                return;
            }
        } else if (sqlite3_value_type(v) == SQLITE_INTEGER) {
            result = sqlite3_value_int64(v);
        } else {
            // Reals lose their fraction towards zero, -3.9 to -3, unlike cint and clng, which
            // round.
            const double d = std::trunc(sqlite3_value_double(v));
            // doubles of the int64 range: [-2^63, 2^63)
            if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) {
                overflow();
                return;
            }
            result = std::int64_t(d);
        }
        if (!bit && (result < low || result > high)) {
            overflow();
            return;
        }
        sqlite3_result_int64(ctx, result);
        return;
    }
    if (base == QLatin1String("datetime") || base == QLatin1String("date")
        || base == QLatin1String("smalldatetime") || base == QLatin1String("datetime2")) {
        DateTime d;
        // A value that does not read as a datetime is an error here, where the date functions
        // return NULL.
        if (!valueDateTime(v, &d)) {
            sqlite3_result_error(ctx,
                "Conversion failed when converting date and/or time from "
                "character string.",
                -1);
            return;
        }
        // "date" drops the time; the other types keep one only if the text had it. Any fraction is
        // gone, and a "T" becomes a blank.
        resultText(ctx, formatDateTime(d, base != QLatin1String("date") && d.hasTime));
        return;
    }
    if (base == QLatin1String("money") || base == QLatin1String("smallmoney")) {
        // Rounds to ten-thousandths: 1.23456 becomes 12346 / 10000 = 1.2346. The sums below
        // recognise such values and add them exactly.
        const double d = std::round(sqlite3_value_double(v) * 10000.0) / 10000.0;
        const double limit = base == QLatin1String("money") ? 922337203685477.5807 : 214748.3647;
        // The negative side reaches one ten-thousandth further, as in a two's complement range:
        // -214748.3648 is a valid smallmoney.
        if (!(d >= -limit - 0.0001 && d <= limit)) {
            sqlite3_result_error(ctx,
                QStringLiteral("Arithmetic overflow error converting expression to data type %1.")
                    .arg(base)
                    .toUtf8()
                    .constData(),
                -1);
            return;
        }
        sqlite3_result_double(ctx, d);
        return;
    }
    if (base == QLatin1String("numeric") || base == QLatin1String("decimal")) {
        const int comma = type.indexOf(QLatin1Char(','));
        // "numeric(10,2)" gives scale 2 and precision 10. Without a comma the scale is 0, and
        // without parentheses the precision is 18.
        const int scale
            = comma > 0 ? type.mid(comma + 1).section(QLatin1Char(')'), 0, 0).toInt() : 0;
        const int open = type.indexOf(QLatin1Char('('));
        const int precision = open > 0
            ? type.mid(open + 1).section(QLatin1Char(','), 0, 0).section(QLatin1Char(')'), 0, 0)
                  .trimmed()
                  .toInt()
            : 18;
        const double f = std::pow(10.0, scale);
        // Rounding comes before the range check, because it can add a digit: for numeric(5,2) the
        // limit is 1000, and 999.999 rounds to 1000 and overflows.
        const double d = std::round(sqlite3_value_double(v) * f) / f;
        // digits before the point: at most precision - scale
        if (!(std::fabs(d) < std::pow(10.0, qMax(0, (precision > 0 ? precision : 18) - scale)))) {
            sqlite3_result_error(ctx,
                "Arithmetic overflow error converting expression to data type numeric.", -1);
            return;
        }
        sqlite3_result_double(ctx, d);
        return;
    }
    if (base == QLatin1String("float") || base == QLatin1String("real")) {
        sqlite3_result_double(ctx, sqlite3_value_double(v));
        return;
    }
    // A type name not handled above leaves the value and its storage type unchanged.
    sqlite3_result_value(ctx, v);
}

// Access Format(value, pattern) for dates: yyyy, mm, dd, hh, nn, ss; other values as text.
void fnFormat(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    DateTime d;
    // Without a pattern, or for a value that is not a datetime, the value's own text is the
    // result.
    if (argc < 2 || !valueDateTime(argv[0], &d)) {
        resultText(ctx, valueText(argv[0]));
        return;
    }
    const QString pattern = valueText(argv[1]);
    QString out;
    for (int i = 0; i < pattern.size();) {
        // Compares the pattern at i without regard to case. Near the end mid returns a shorter
        // text, which cannot match, so no length check is needed.
        auto run = [&](QLatin1String p) {
            return pattern.mid(i, p.size()).compare(p, Qt::CaseInsensitive) == 0;
        };
        // The longest run has to be tested first: with "yy" ahead of it, "yyyy" would print 2024
        // as "2424".
        if (run(QLatin1String("yyyy"))) {
            out += QString::asprintf("%04d", d.year);
            i += 4;
        } else if (run(QLatin1String("yy"))) {
            out += QString::asprintf("%02d", d.year % 100);
            i += 2;
        } else if (run(QLatin1String("mm"))) {
            // "mm" is the month wherever it stands, even after "hh"; minutes are written "nn". So
            // "dd.mm.yyyy hh:nn" gives "01.05.2024 10:30".
            out += QString::asprintf("%02d", d.month);
            i += 2;
        } else if (run(QLatin1String("dd"))) {
            out += QString::asprintf("%02d", d.day);
            i += 2;
        } else if (run(QLatin1String("hh"))) {
            out += QString::asprintf("%02d", d.hour);
            i += 2;
        } else if (run(QLatin1String("nn"))) {
            out += QString::asprintf("%02d", d.minute);
            i += 2;
        } else if (run(QLatin1String("ss"))) {
            out += QString::asprintf("%02d", d.second);
            i += 2;
        } else {
            // Characters that start none of the runs are copied, which keeps separators in the
            // output.
            out += pattern[i];
            ++i;
        }
    }
    resultText(ctx, out);
}

// sum, total and avg over exact ten-thousandths: money is stored as a double rounded to 4
// decimals (or as an integer when whole), so adding the doubles themselves drifts (100,000
// times 0.0001 is not 10). A value that is exactly a number of ten-thousandths is added as
// that integer count; any other value goes to a compensated double sum. Integers only give
// an integer, as SQLite's sum does.
struct DecimalSum {
    std::int64_t integers = 0; // integer values
    std::int64_t units = 0; // ten-thousandths of the values with at most 4 decimals
    double rest = 0; // every other value, and what does not fit (Neumaier)
    double restCarry = 0;
    std::int64_t count = 0;
    // While this is 0, sum returns an integer; it falls again when such values leave a window.
    std::int64_t approx = 0; // non-integer values held
    // Never reset, so it holds for the rest of the group even if later values would bring the sum
    // back into range.
    bool overflow = false; // the integers left the 64-bit range
};

// The low bits lost in rest + v are collected in restCarry. Subtracting t from the larger operand
// first isolates them: with rest 1e16 and v 1, t is still 1e16 and the carry receives 1.
void addRest(DecimalSum *s, double v)
{
    const double t = s->rest + v;
    if (std::fabs(s->rest) >= std::fabs(v))
        s->restCarry += (s->rest - t) + v;
    else
        s->restCarry += (v - t) + s->rest;
    s->rest = t;
}

// Adds a value with sign 1 and takes it out again with sign -1. Where it goes depends on the value
// itself, apart from overflow, so both directions reach the same counter.
void sumAdd(sqlite3_context *ctx, sqlite3_value *value, int sign)
{
    // SQLite returns the same zero-filled block for each row of a group. No constructor runs, so
    // all zeros must remain the valid starting state of DecimalSum.
    auto *s = static_cast<DecimalSum *>(sqlite3_aggregate_context(ctx, sizeof(DecimalSum)));
    if (!s)
        return;
    // Text that looks like a number counts as that number. NULL is skipped before count changes,
    // so avg divides by the non-NULL values only.
    const int type = sqlite3_value_numeric_type(value);
    if (type == SQLITE_NULL)
        return;
    s->count += sign;
    if (type == SQLITE_INTEGER) {
        const std::int64_t v = sqlite3_value_int64(value);
        std::int64_t next = 0;
        if (sign > 0 ? __builtin_add_overflow(s->integers, v, &next)
                     : __builtin_sub_overflow(s->integers, v, &next)) {
            // The value still goes to the double sum, so total and avg keep working; only an
            // all-integer sum reports the overflow.
            s->overflow = true;
            addRest(s, sign * double(v));
        } else {
            s->integers = next;
        }
        return;
    }
    s->approx += sign;
    const double v = sqlite3_value_double(value);
    // Below this limit the scaled value is under 9.0e15 and so under 2^53, where a double holds
    // every integer exactly.
    if (std::fabs(v) < 9.0e11) {
        const double scaled = std::round(v * 10000.0);
        // a value stored as round(x, 4) is the double nearest to scaled / 10000; a product
        // of such values (0.1 * 3) lies within a rounding error of one
        if (scaled / 10000.0 == v || std::fabs(v * 10000.0 - scaled) < 1e-4) {
            const std::int64_t u = std::int64_t(scaled) * sign;
            std::int64_t next = 0;
            if (!__builtin_add_overflow(s->units, u, &next)) {
                s->units = next;
                return;
            }
        }
    }
    addRest(s, sign * v);
}

void fnSumStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sumAdd(ctx, argv[0], 1);
}

// SQLite calls this when a row leaves a moving window frame, with the value that fnSumStep had
// added.
void fnSumInverse(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sumAdd(ctx, argv[0], -1);
}

double sumValue(const DecimalSum &s, std::int64_t divisor)
{
    const long double exact = static_cast<long double>(s.integers)
        + static_cast<long double>(s.units) / 10000.0L;
    return double((exact + static_cast<long double>(s.rest) + s.restCarry) / divisor);
}

enum class SumKind { Sum, Total, Avg };

// Serves as both the final and the current-value callback. It only reads the state, so SQLite can
// ask for a value after each move of the window and go on adding.
template <SumKind Kind> void fnSumValue(sqlite3_context *ctx)
{
    // Size 0 asks for the existing block without creating one, so the pointer is null when no row
    // was ever added.
    auto *s = static_cast<DecimalSum *>(sqlite3_aggregate_context(ctx, 0));
    // count is also 0 when all values were NULL or have left the window. total then gives 0.0, sum
    // and avg give NULL.
    if (!s || s->count == 0) {
        if (Kind == SumKind::Total)
            sqlite3_result_double(ctx, 0.0);
        else
            sqlite3_result_null(ctx);
        return;
    }
    // The integers 1, 2 and 3 sum to the integer 6, while avg gives 2.0 and total 6.0.
    if (Kind == SumKind::Sum && s->approx == 0) {
        if (s->overflow) {
            sqlite3_result_error(ctx, "integer overflow", -1);
            return;
        }
        sqlite3_result_int64(ctx, s->integers);
        return;
    }
    sqlite3_result_double(ctx, sumValue(*s, Kind == SumKind::Avg ? s->count : 1));
}

// One row per name and argument count. deterministic tells SQLite that equal arguments give equal
// results, so it may reuse a result within a statement.
struct Function {
    const char *name;
    int args;
    bool deterministic;
    void (*fn)(sqlite3_context *, int, sqlite3_value **);
};

} // namespace

// SQLite keeps functions per connection, so this has to run for each handle before statements use
// them. A null handle is ignored.
void registerSqlFunctions(void *handle)
{
    auto *db = static_cast<sqlite3 *>(handle);
    if (!db)
        return;
    // An optional argument takes two rows with the same name, and the function looks at argc. The
    // functions that read the clock must not be marked deterministic, or SQLite could treat their
    // result as a constant.
    static const Function functions[] = {
        { "datediff", 3, true, fnDateDiff },
        { "dateadd", 3, true, fnDateAdd },
        { "datepart", 2, true, fnDatePart },
        { "getdate", 0, false, fnLocalNow },
        { "local_now", 0, false, fnLocalNow },
        { "local_date", 0, false, fnLocalDate },
        { "year", 1, true, fnDatePartOf<0> },
        { "month", 1, true, fnDatePartOf<1> },
        { "day", 1, true, fnDatePartOf<2> },
        { "len", 1, true, fnLen },
        { "left_text", 2, true, fnSide<true> },
        { "right_text", 2, true, fnSide<false> },
        { "charindex", 2, true, fnCharIndex },
        { "charindex", 3, true, fnCharIndex },
        { "nz", 1, true, fnNz },
        { "nz", 2, true, fnNz },
        { "convert_value", 2, true, fnConvert },
        { "convert_value", 3, true, fnConvert },
        { "format_value", 1, true, fnFormat },
        { "format_value", 2, true, fnFormat },
    };
    for (const Function &f : functions) {
        const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function_v2(
            db, f.name, f.args, flags, nullptr, f.fn, nullptr, nullptr, nullptr);
    }
    // Same names and argument count as the built-in aggregates, so these replace them on this
    // handle. The window form supplies the value and inverse callbacks that sum(x) over (...)
    // needs with a moving frame.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_window_function(db, "sum", 1, flags, nullptr, fnSumStep,
        fnSumValue<SumKind::Sum>, fnSumValue<SumKind::Sum>, fnSumInverse, nullptr);
    sqlite3_create_window_function(db, "total", 1, flags, nullptr, fnSumStep,
        fnSumValue<SumKind::Total>, fnSumValue<SumKind::Total>, fnSumInverse, nullptr);
    sqlite3_create_window_function(db, "avg", 1, flags, nullptr, fnSumStep,
        fnSumValue<SumKind::Avg>, fnSumValue<SumKind::Avg>, fnSumInverse, nullptr);
    collation::registerOn(db);
}

} // namespace hostdb
