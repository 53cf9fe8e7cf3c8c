// Grid export: names and filters, the tables over datasets, grids and models, the progress
// pacer and the writing of a file through a new file beside it (replacefile_p.h).

#include "export_p.h"
#include "replacefile_p.h"

#include <host/db/dataset.h>
#include <host/tools/messages.h>
#include <host/widgets/grid.h>
#include <host/widgets/gridmodel.h>

#include <QAbstractItemModel>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTableView>
#include <QTimeZone>
#include <QUrl>

#include <cstring>

#include <cmath>
#include <vector>

namespace tessik {

// Turns a dataset, a grid or an item model into a table of typed cells and writes that table to a
// file in one of six formats. exportDataset(), exportGrid() and exportModel() wrap their source in
// an ExportTable and hand it to exportTable(), which settles the format, checks the target, runs
// one writer and then commits or cancels the new file. Cell values take two routes: cell() goes
// through QVariant and valueCell(), while a Utf8Cells reader makes the same text as bytes straight
// from the stored values. The two must agree to the byte, so a change to how numbers, dates or
// blanks are written belongs in both.
ExportTable::~ExportTable() = default;

namespace {

using hostdb::FieldKind;

struct FormatName {
    ExportFormat format;
    const char *suffix;
};
// Read in both directions: exportSuffix() looks up by format, exportFormatOfFile() by suffix. Auto
// has no row, so its suffix comes back empty, and callers use that as the sign of an unresolved
// format.
constexpr FormatName kFormats[] = {
    { ExportFormat::Xls, "xls" },
    { ExportFormat::Csv, "csv" },
    { ExportFormat::Html, "htm" },
    { ExportFormat::Rtf, "rtf" },
    { ExportFormat::Text, "txt" },
    { ExportFormat::Xlsx, "xlsx" },
};

// The dialog's five entries, in order.
constexpr ExportFormat kDialogFormats[] = { ExportFormat::Xls, ExportFormat::Csv,
    ExportFormat::Html, ExportFormat::Rtf, ExportFormat::Text };

// Fills from the last position back, so short values get leading zeros: 7 with width 2 gives "07".
// Digits beyond the width are dropped, so the caller picks a width that fits. p is left behind the
// last digit.
void putDigits(QChar *&p, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        p[i] = QChar(char16_t(u'0' + value % 10));
        value /= 10;
    }
    p += width;
}

// The grid's date text: "yyyy-MM-dd", with " hh:mm:ss" when the time is not midnight.
QString dateText(const QDateTime &dt, bool *dateOnly)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    *dateOnly = t == QTime(0, 0);
    if (d.year() < 1000 || d.year() > 9999)   // outside four-digit years: Qt's own text
        return *dateOnly ? d.toString(QStringLiteral("yyyy-MM-dd"))
                         : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // 10 characters are "yyyy-MM-dd" and 19 add " hh:mm:ss". The string starts uninitialized, so
    // the puts below must fill exactly this many.
    QString text(*dateOnly ? 10 : 19, Qt::Uninitialized);
    QChar *p = text.data();
    putDigits(p, d.year(), 4);
    *p++ = u'-';
    putDigits(p, d.month(), 2);
    *p++ = u'-';
    putDigits(p, d.day(), 2);
    if (!*dateOnly) {
        *p++ = u' ';
        putDigits(p, t.hour(), 2);
        *p++ = u':';
        putDigits(p, t.minute(), 2);
        *p++ = u':';
        putDigits(p, t.second(), 2);
    }
    return text;
}

// The grid's text of a float, QString::number(v, 'g', 15), without its cost for the common
// values: a number with at most four decimals below 1e11 is the decimal it stands for.
QString floatText(double v)
{
    // Below 1e11 there are at most 11 digits before the point, and with four decimals that makes
    // 15, the precision of the 'g' form. The smallest step, 0.0001, is also still written by 'g'
    // without an exponent, so both ways give the same text.
    if (std::isfinite(v) && std::fabs(v) < 1e11) {
        const long long units = std::llround(v * 10000.0);
        // Dividing back proves that nothing was rounded away: 12.5 gives 125000 units and returns
        // to 12.5, while 1/3 gives 3333 units, which is 0.3333 and not v, and goes to
        // QString::number. Negative zero goes there too, since the units have lost its sign.
        if (double(units) / 10000.0 == v && (units != 0 || !std::signbit(v))) {
            const unsigned long long a = units < 0 ? 0ULL - (unsigned long long)units : units;
            QString text = QString::number(a / 10000);
            unsigned frac = unsigned(a % 10000);
            if (frac) {
                int width = 4;
                // Strips trailing zeros but keeps the leading ones through the width: 0.05 has 500
                // units, which shrinks to 5 with width 2 and is written as "05" after the point.
                while (frac % 10 == 0) {
                    frac /= 10;
                    --width;
                }
                text += QLatin1Char('.');
                const qsizetype at = text.size();
                text.resize(at + width);
                QChar *p = text.data() + at;
                putDigits(p, int(frac), width);
            }
            if (units < 0)
                text.prepend(QLatin1Char('-'));
            return text;
        }
    }
    return QString::number(v, 'g', 15);
}

// Goes by the type the variant really holds, not by the column's kind, so an integer in a float
// column is still written as an integer. Money and the remaining types get the grid's own display
// text.
QString numberText(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Double:
        return floatText(v.toDouble());
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Int:
        return QString::number(v.toInt());
    default:
        return GridModel::displayText(v);
    }
}

QDateTime parseDateTime(const QString &text)
{
    // The texts a datetime column may hold, as the grid reads them.
    static const QStringList formats = { QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-M-d"),
        QStringLiteral("yyyy-MM-dd hh:mm:ss"), QStringLiteral("yyyy-MM-dd hh:mm"),
        QStringLiteral("yyyy-M-d h:m:s"), QStringLiteral("yyyy/M/d"),
        QStringLiteral("yyyy/M/d h:m:s"), QStringLiteral("yyyy-MM-ddThh:mm:ss"),
        QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz") };
    // A format has to match the whole text, and the first valid result wins. Forms without a time
    // give midnight, which dateText() then writes as a bare date. An invalid result tells
    // valueCell() to fall back to plain text.
    for (const QString &f : formats) {
        const QDateTime dt = QDateTime::fromString(text, f);
        if (dt.isValid())
            return dt;
    }
    return {};
}

// --- the datasets' stored values as bytes ------------------------------------------------
// Each gives exactly the UTF-8 of the text valueCell() makes of the value the dataset hands
// out, or says that it cannot (and the general path runs).

// Decimal digits of `v` at `p`; the end.
char *putDecimal(char *p, unsigned long long v)
{
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324"
                                    "25262728293031323334353637383940414243444546474849"
                                    "50515253545556575859606162636465666768697071727374"
                                    "75767778798081828384858687888990919293949596979899";
    // The number of digits first, then the digits from the last one back, in place.
    static constexpr unsigned long long powers[] = { 10ULL, 100ULL, 1000ULL, 10000ULL,
        100000ULL, 1000000ULL, 10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL,
        100000000000ULL, 1000000000000ULL, 10000000000000ULL, 100000000000000ULL,
        1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL,
        1000000000000000000ULL, 10000000000000000000ULL };
    // Counting the digits first fixes where the number ends, so it can be written backwards
    // without a second buffer. The test n < 20 keeps the index inside the 19 powers, 20 digits
    // being the most an unsigned 64-bit value can have.
    int n = 1;
    while (n < 20 && v >= powers[n - 1])
        ++n;
    char *end = p + n;
    char *d = end;
    // Two digits per division: 1234 puts "34" in the last two places and leaves 12 for the step
    // below. No terminating zero is written; the returned end is the only mark of the length.
    while (v >= 100) {
        const unsigned two = unsigned(v % 100);
        v /= 100;
        d -= 2;
        std::memcpy(d, pairs + 2 * two, 2);
    }
    if (v >= 10) {
        d -= 2;
        std::memcpy(d, pairs + 2 * v, 2);
    } else {
        *--d = char('0' + v);
    }
    return end;
}

char *putSigned(char *p, long long v)
{
    if (v < 0) {
        *p++ = '-';
        // Negating in unsigned arithmetic also works for the smallest long long, whose positive
        // counterpart does not fit the signed type.
        return putDecimal(p, 0ULL - (unsigned long long)v);
    }
    return putDecimal(p, (unsigned long long)v);
}

// Ten-thousandths as Money::toString writes them: "12.5", "-0.0001", "0".
char *putUnits(char *p, long long units)
{
    const bool negative = units < 0;
    const unsigned long long a = negative ? 0ULL - (unsigned long long)units : (unsigned long long)units;
    if (negative)
        *p++ = '-';
    // 125000 units give "12" here, then a fraction of 5000, which is cut to 5 with width 1, so the
    // whole is "12.5". The whole part is written even when it is 0.
    p = putDecimal(p, a / 10000);
    unsigned frac = unsigned(a % 10000);
    if (frac) {
        int width = 4;
        while (frac % 10 == 0) {
            frac /= 10;
            --width;
        }
        *p++ = '.';
        for (int i = width - 1; i >= 0; --i) {
            p[i] = char('0' + frac % 10);
            frac /= 10;
        }
        p += width;
    }
    return p;
}

// floatText's common values; false for the others.
bool putFloat(char *&p, double v)
{
    // These limits and the round-trip test below have to stay the same as in floatText();
    // otherwise the byte route would write numbers that the text route formats differently. On
    // false p has not moved and nothing has been written.
    if (!std::isfinite(v) || std::fabs(v) >= 1e11)
        return false;
    const long long units = std::llround(v * 10000.0);
    if (double(units) / 10000.0 != v || (units == 0 && std::signbit(v)))
        return false;
    p = putUnits(p, units);
    return true;
}

// Well-formed UTF-8 (as QString::fromUtf8 takes it without replacement characters).
bool validUtf8(const unsigned char *s, qsizetype n)
{
    // Plain ASCII, as most stored texts are: eight bytes at a time, the last word overlapping.
    if (n >= 8) {
        quint64 high = 0, w;
        // The loop stops before the last word, which is read separately from n - 8 and may overlap
        // the one before. For 20 bytes the words start at 0, 8 and 12, so no read passes the end.
        for (qsizetype at = 0; at + 8 < n; at += 8) {
            std::memcpy(&w, s + at, 8);
            high |= w;
        }
        std::memcpy(&w, s + n - 8, 8);
        // A set top bit in one of the bytes means the text is not pure ASCII. That is no failure
        // yet: the careful walk below starts again from the first byte.
        if (((high | w) & 0x8080808080808080ULL) == 0)
            return true;
    } else if (n >= 4) {
        quint32 lo, hi;
        std::memcpy(&lo, s, 4);
        std::memcpy(&hi, s + n - 4, 4);
        if (((lo | hi) & 0x80808080U) == 0)
            return true;
    }
    const unsigned char *p = s, *end = s + n;
    while (p < end) {
        // Eight plain ASCII bytes at a time.
        if (end - p >= 8) {
            quint64 eight;
            std::memcpy(&eight, p, 8);
            if ((eight & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
        } else if ((c & 0xF0) == 0xE0) {   // three bytes: the Chinese characters
            // The length is tested first, so a cut-off sequence at the end is not read past. The
            // bounds on the second byte refuse overlong forms after E0 and the surrogates D800 to
            // DFFF after ED.
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80
                || (c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0))
                return false;
            // Two-byte leads start at C2 because C0 and C1 could only form overlong ASCII. In the
            // four-byte case, F0 needs a second byte from 90 up for the same reason, and F4 one
            // below 90 to stay within U+10FFFF.
            p += 3;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80)
                return false;
            p += 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (end - p < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80
                || (p[3] & 0xC0) != 0x80 || (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90))
                return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

// The first and the last character of well-formed UTF-8 are no blanks (trimmed() keeps it).
bool untrimmable(const unsigned char *s, qsizetype n)
{
    const auto decode = [&](qsizetype at) {
        const unsigned char c = s[at];
        if (c < 0x80)
            return char32_t(c);
        const int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. E3 80 80 gives 3, then 0xC0, then 0x3000, the ideographic space, which
        // counts as blank.
        char32_t cp = c & (0x7F >> len);
        for (int k = 1; k < len; ++k)
            cp = (cp << 6) | (s[at + k] & 0x3F);
        return cp;
    };
    // QChar::isSpace: the separators of Unicode and the blank controls.
    const auto blank = [](char32_t c) {
        if (c < 0x80)
            return c == ' ' || (c >= 9 && c <= 13);
        return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
            || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    };
    // Beyond ASCII only characters led by C2, E1, E2 or E3 can be blanks: the others (the
    // Chinese characters among them) need no decoding.
    const auto mayBlank = [](unsigned char lead) {
        return lead < 0x80 || lead == 0xC2 || (lead >= 0xE1 && lead <= 0xE3);
    };
    qsizetype last = n - 1;
    // Continuation bytes have the form 10xxxxxx, so stepping back over them finds the lead byte of
    // the last character.
    while (last > 0 && (s[last] & 0xC0) == 0x80)
        --last;
    return (!mayBlank(s[0]) || !blank(decode(0))) && (!mayBlank(s[last]) || !blank(decode(last)));
}

// Two digits at s, -1 when they are none.
int twoDigits(const char *s)
{
    if (s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9')
        return -1;
    return (s[0] - '0') * 10 + (s[1] - '0');
}

// A stored datetime text in its storage form ("yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss", also with
// "T") as dateText writes it; false for anything else.
bool putStoredDate(char *&p, const char *s, qsizetype n)
{
    // The length test must come first, because the fixed positions read below exist only in texts
    // of 10 or 19 characters. p moves only after the last check, so a refusal leaves the buffer
    // untouched.
    if ((n != 10 && n != 19) || s[4] != '-' || s[7] != '-')
        return false;
    const int y1 = twoDigits(s), y2 = twoDigits(s + 2), mo = twoDigits(s + 5), d = twoDigits(s + 8);
    // Years 1000 to 9999 of the Gregorian calendar, as QDate takes them.
    if (y1 < 10 || y2 < 0 || mo < 1 || mo > 12 || d < 1)
        return false;
    // Each month has at least 28 days, so only later days need the table. February stands there
    // with 29, and the leap rule then decides: 2000-02-29 passes, 1900-02-29 does not.
    if (d > 28) {
        const int year = y1 * 100 + y2;
        static constexpr int monthDays[] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
        if (d > monthDays[mo - 1])
            return false;
        if (mo == 2 && d == 29 && !(year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)))
            return false;
    }
    bool midnight = true;
    if (n == 19) {
        if ((s[10] != ' ' && s[10] != 'T') || s[13] != ':' || s[16] != ':')
            return false;
        const int h = twoDigits(s + 11), mi = twoDigits(s + 14), sec = twoDigits(s + 17);
        if (h < 0 || mi < 0 || sec < 0 || h > 23 || mi > 59 || sec > 59)
            return false;
        midnight = h == 0 && mi == 0 && sec == 0;
    }
    // Where daylight saving time moves a skipped local time, QDateTime's text is the one to
    // write.
    static const bool shifts = QTimeZone::systemTimeZone().hasDaylightTime();
    if (shifts)
        return false;
    // The digits are already checked and zero-padded, so copying equals formatting. Midnight drops
    // the time as dateText() does: "2024-03-05T00:00:00" becomes "2024-03-05", and
    // "2024-03-05T08:30:00" gets a blank in place of the T.
    std::memcpy(p, s, 10);
    p += 10;
    if (!midnight) {
        *p++ = ' ';
        std::memcpy(p, s + 11, 8);
        p += 8;
    }
    return true;
}

// `kind` says how the column is exported, raw.readAs how the dataset reads the field; both must
// fit for a direct conversion. A false return may leave the type already set, so the caller has to
// mark the cell itself. The longest text written into the buffer is 21 bytes: a sign, 15 digits, a
// point and 4 decimals from putUnits().
inline bool storedBytes(const hostdb::Dataset::RawValue &raw, FieldKind kind, exportimpl::Utf8Cell *out)
{
    using Raw = hostdb::Dataset::RawValue;
    const FieldKind as = raw.readAs;
    char *p = out->buffer;
    if (raw.type == Raw::Null) {
        out->type = ExportCell::Empty;
        out->data = out->buffer;
        out->size = 0;
        return true;
    }
    switch (kind) {
    case FieldKind::Text:
        if (raw.type == Raw::Text && (as == FieldKind::Text || as == FieldKind::Unknown)) {
            const auto *s = reinterpret_cast<const unsigned char *>(raw.data);
            if (raw.size == 0) {
                out->type = ExportCell::Empty;
                out->data = out->buffer;
                out->size = 0;
                return true;
            }
            // Text that trimmed() would shorten, or that has malformed bytes, needs the QString
            // route, because the bytes are handed on as they are.
            if (!validUtf8(s, raw.size) || !untrimmable(s, raw.size))
                return false;
            out->type = ExportCell::Text;
            // Points at the stored bytes themselves instead of copying them into the buffer, so
            // the cell is good only as long as those bytes are.
            out->data = raw.data;
            out->size = raw.size;
            return true;
        }
        if (raw.type == Raw::Integer && as != FieldKind::Boolean && as != FieldKind::Money
            && as != FieldKind::Float) {
            out->type = ExportCell::Text;
            p = putSigned(p, raw.integer);
            break;
        }
        return false;
    case FieldKind::Integer:
    case FieldKind::Float:
    case FieldKind::Money:
        out->type = ExportCell::Number;
        if (raw.type == Raw::Integer) {
            if (as == FieldKind::Boolean)
                return false;
            // The money bound keeps the amount in range as ten-thousandths: 9e14 becomes 9e18
            // units, just under the signed 64-bit limit of about 9.22e18. The float bound is the
            // one floatText() uses for its direct form.
            if ((as == FieldKind::Money && std::llabs(raw.integer) > 900000000000000LL)
                || (as == FieldKind::Float && std::llabs(raw.integer) >= 100000000000LL))
                return false;
            p = putSigned(p, raw.integer);
            break;
        }
        if (raw.type == Raw::Real) {
            if (as == FieldKind::Money) {
                p = putUnits(p, hostdb::Money::fromDouble(raw.real).units());
                break;
            }
            if (as == FieldKind::Text || as == FieldKind::Boolean || !putFloat(p, raw.real))
                return false;
            break;
        }
        return false;
    case FieldKind::DateTime:
        if (raw.type != Raw::Text || as != FieldKind::DateTime)
            return false;
        out->type = ExportCell::DateTime;
        if (!putStoredDate(p, raw.data, raw.size))
            return false;
        break;
    default:
        return false;
    }
    // Reached by the cases that wrote into the buffer and left p at the end. Empty cells and
    // directly referenced text have returned before.
    out->data = out->buffer;
    out->size = p - out->buffer;
    return true;
}

// One value as the grid shows it, typed for the spreadsheets.
void valueCell(const QVariant &v, FieldKind kind, bool needText, ExportCell *out)
{
    out->text.clear();
    if (!v.isValid() || v.isNull()) {
        out->type = ExportCell::Empty;
        return;
    }
    switch (kind) {
    case FieldKind::Integer:
    case FieldKind::Float:
    case FieldKind::Money: {
        bool ok = true;
        if (v.metaType() == QMetaType::fromType<hostdb::Money>())
            out->number = v.value<hostdb::Money>().toDouble();
        else
            out->number = v.toDouble(&ok);
        if (ok) {
            out->type = ExportCell::Number;
            if (needText)
                out->text = numberText(v);
            return;
        }
        // A value that does not convert to a number leaves the switch and is exported as display
        // text instead of being lost. Dates that cannot be parsed do the same.
        break;
    }
    case FieldKind::DateTime: {
        QDateTime dt;
        // A bare QDate becomes the first moment of its day, which is valid even where a clock
        // change skips midnight.
        if (v.metaType().id() == QMetaType::QDateTime)
            dt = v.toDateTime();
        else if (v.metaType().id() == QMetaType::QDate)
            dt = v.toDate().startOfDay();
        else
            dt = parseDateTime(v.toString().trimmed());
        if (dt.isValid()) {
            out->type = ExportCell::DateTime;
            out->dateTime = dt;
            if (needText)
                out->text = dateText(dt, &out->dateOnly);
            else
                out->dateOnly = dt.time() == QTime(0, 0);
            return;
        }
        break;
    }
    case FieldKind::Text:
        // Text of nothing but blanks becomes an Empty cell, the same type a null gets.
        out->text = v.toString().trimmed();
        out->type = out->text.isEmpty() ? ExportCell::Empty : ExportCell::Text;
        return;
    default:
        break;
    }
    out->text = GridModel::displayText(v);
    out->type = out->text.isEmpty() ? ExportCell::Empty : ExportCell::Text;
}

ExportKind exportKind(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Integer:
    case FieldKind::Float:
    case FieldKind::Money:
        return ExportKind::Number;
    case FieldKind::DateTime:
        return ExportKind::DateTime;
    default:
        return ExportKind::Text;
    }
}

// Borrows the dataset, which must outlive the table. The builders add columns only when there is a
// dataset, so cell() can use m_ds without a test of its own.
class DatasetTable : public ExportTable, public exportimpl::Utf8Cells {
public:
    struct Col {
        ExportColumn column;
        // Index in the dataset, or -1 for a column whose field the dataset does not have. Such a
        // column keeps its heading and place, and its cells are empty.
        int field = -1;
        FieldKind kind = FieldKind::Text;
    };
    DatasetTable(const hostdb::Dataset *ds, QList<Col> cols) : m_ds(ds), m_cols(std::move(cols))
    {
    }
    int columnCount() const override { return int(m_cols.size()); }
    ExportColumn column(int c) const override { return m_cols.at(c).column; }
    int rowCount() const override { return m_ds && m_ds->isOpen() ? m_ds->rowCount() : 0; }
    void cell(int row, int c, bool needText, ExportCell *out) const override
    {
        const Col &col = m_cols.at(c);
        if (col.field < 0) {
            out->type = ExportCell::Empty;
            out->text.clear();
            return;
        }
        valueCell(m_ds->value(row, col.field), col.kind, needText, out);
    }
    std::unique_ptr<exportimpl::Utf8Cells::Reader> utf8Reader() const override
    {
        // The reader keeps a pointer into this table's column list, so the table must outlive it.
        // It also holds scratch values for one row, so each thread needs its own reader.
        return std::make_unique<Reader>(*this);
    }

private:
    // Its own field list and values, so that readers on other threads share nothing but the
    // dataset's stored rows, which they only read.
    class Reader : public exportimpl::Utf8Cells::Reader {
    public:
        explicit Reader(const DatasetTable &t) : m_ds(t.m_ds), m_cols(t.m_cols.constData()), m_n(int(t.m_cols.size()))
        {
            m_raw.resize(size_t(m_n));
            for (int c = 0; c < m_n; ++c) {
                // rawValues() takes one field index per column, so a column without a field asks
                // for field 0 as a filler. row() tests the original index and ignores what was
                // read for it.
                m_fields.push_back(std::max(0, m_cols[c].field));
                m_raw[size_t(c)].readAs = m_ds->valueKind(m_fields.back());
            }
        }
        // `out` must have room for one cell per column. A null data pointer is the signal to fetch
        // that single cell through cell(); the others in the row stay usable. If the row cannot be
        // read raw at all, each column with a field gets that signal.
        void row(int row, exportimpl::Utf8Cell *out) override
        {
            const int n = m_n;
            const bool ok = n > 0 && m_ds->rawValues(row, m_fields.data(), n, m_raw.data());
            const Col *cols = m_cols;
            for (int c = 0; c < n; ++c) {
                exportimpl::Utf8Cell &cell = out[c];
                if (cols[c].field < 0) {
                    cell.type = ExportCell::Empty;
                    cell.data = cell.buffer;
                    cell.size = 0;
                } else if (!ok || !storedBytes(m_raw[size_t(c)], cols[c].kind, &cell)) {
                    cell.data = nullptr;
                }
            }
        }

    private:
        const hostdb::Dataset *m_ds;
        const Col *m_cols;
        int m_n;
        std::vector<int> m_fields;
        std::vector<hostdb::Dataset::RawValue> m_raw;
    };

    const hostdb::Dataset *m_ds;
    QList<Col> m_cols;
};

// For models without dataset fields behind them. The columns carry only a caption, and the type is
// judged anew for each cell, so one column may mix numbers and text. The model is borrowed.
class ModelTable : public ExportTable {
public:
    explicit ModelTable(const QAbstractItemModel *model) : m_model(model) { }
    int columnCount() const override { return m_model ? m_model->columnCount() : 0; }
    ExportColumn column(int c) const override
    {
        ExportColumn col;
        col.caption = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        return col;
    }
    int rowCount() const override { return m_model ? m_model->rowCount() : 0; }
    void cell(int row, int c, bool needText, ExportCell *out) const override
    {
        const QVariant v = m_model->data(m_model->index(row, c), Qt::DisplayRole);
        FieldKind kind = FieldKind::Unknown;
        switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            // One kind serves for all plain numbers, since it only selects the number branch of
            // valueCell(); numberText() looks at the variant again, so an Int does not turn into a
            // float's text.
            kind = FieldKind::Float;
            break;
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            kind = FieldKind::DateTime;
            break;
        default:
            if (v.metaType() == QMetaType::fromType<hostdb::Money>())
                kind = FieldKind::Money;
            break;
        }
        valueCell(v, kind, needText, out);
    }

private:
    const QAbstractItemModel *m_model;
};

QString writeError(const QString &file, const QString &reason)
{
    // Both values go into one arg() call, which replaces in a single pass, so a "%2" inside a path
    // is not taken for a placeholder.
    return QStringLiteral("数据导出失败，文件无法写入：%1\r%2").arg(QDir::toNativeSeparators(file), reason);
}

} // namespace

// --- names -------------------------------------------------------------------------------

QString exportSuffix(ExportFormat format)
{
    for (const FormatName &f : kFormats) {
        if (f.format == format)
            return QString::fromLatin1(f.suffix);
    }
    return {};
}

ExportFormat exportFormatOfFile(const QString &file)
{
    // Only the part after the last dot counts, in any case: "a.b.CSV" is Csv. "html" is handled
    // apart because the table knows just "htm". An unknown or absent suffix gives Auto.
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("html"))
        return ExportFormat::Html;
    for (const FormatName &f : kFormats) {
        if (suffix == QLatin1String(f.suffix))
            return f.format;
    }
    return ExportFormat::Auto;
}

QString exportDialogFilter()
{
    QStringList parts;
    for (ExportFormat f : kDialogFormats) {
        const QString s = exportSuffix(f);
        // Both places take the same suffix, as in "xls格式 (*.xls)". exportFormatOfFilterText()
        // finds a selected entry by comparing with this exact text, so the two stay in step by
        // sharing this method.
        parts << QStringLiteral("%1格式 (*.%1)").arg(s);
    }
    return parts.join(QStringLiteral(";;"));
}

ExportFormat exportFormatOfFilter(int index)
{
    // Filter indexes count from 1 here: 1 is Xls and 5 is Text. Zero and anything past the list
    // give Auto.
    if (index < 1 || index > int(std::size(kDialogFormats)))
        return ExportFormat::Auto;
    return kDialogFormats[index - 1];
}

ExportFormat exportFormatOfFilterText(const QString &selectedFilter)
{
    const QStringList parts = exportDialogFilter().split(QStringLiteral(";;"));
    const int i = int(parts.indexOf(selectedFilter.trimmed()));
    return i < 0 ? ExportFormat::Auto : exportFormatOfFilter(i + 1);
}

QString exportFileName(const QString &chosen, ExportFormat format)
{
    const QString suffix = exportSuffix(format);
    // A format without a suffix, such as Auto, leaves the name as chosen. With Csv, "report"
    // becomes "report.csv", while "report.CSV" is kept because the case is ignored.
    if (suffix.isEmpty())
        return chosen;
    if (chosen.right(suffix.size()).compare(suffix, Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + QLatin1Char('.') + suffix;
}

// --- tables ------------------------------------------------------------------------------

std::unique_ptr<ExportTable> datasetExportTable(
    const hostdb::Dataset *dataset, const QList<GridColumn> &columns)
{
    QList<DatasetTable::Col> cols;
    if (dataset) {
        // An empty column list means the whole dataset: every field in its own order, with the
        // field name as heading and no width set.
        if (columns.isEmpty()) {
            for (int i = 0; i < dataset->fieldCount(); ++i) {
                DatasetTable::Col c;
                c.column.caption = dataset->fieldNames().at(i);
                c.field = i;
                c.kind = dataset->fieldKind(i);
                c.column.kind = exportKind(c.kind);
                cols << c;
            }
        } else {
            for (const GridColumn &g : columns) {
                if (!g.visible)
                    continue;
                DatasetTable::Col c;
                c.column.caption = g.title.isEmpty() ? g.field : g.title;
                c.column.width = g.width;
                c.field = dataset->fieldIndex(g.field);
                // A field name the dataset does not know is kept as an empty text column, so the
                // file has the headings that were asked for.
                c.kind = c.field < 0 ? FieldKind::Text : dataset->fieldKind(c.field);
                c.column.kind = exportKind(c.kind);
                cols << c;
            }
        }
    }
    return std::make_unique<DatasetTable>(dataset, std::move(cols));
}

std::unique_ptr<ExportTable> gridExportTable(const Grid *grid)
{
    const hostdb::Dataset *ds = grid ? grid->dataset() : nullptr;
    QList<DatasetTable::Col> cols;
    if (ds) {
        const auto *model = qobject_cast<const GridModel *>(grid->view()->model());
        for (int i = 0; i < grid->columnCount(); ++i) {
            const GridColumn g = grid->column(i);
            DatasetTable::Col c;
            c.column.caption = g.title.isEmpty() ? g.field : g.title;
            const int shown = grid->view()->columnWidth(i);
            // The width on screen, as the user may have dragged it, goes before the configured
            // one. A hidden column has width 0 in the view and falls back to g.width.
            c.column.width = shown > 0 ? shown : g.width;
            // The model's own mapping from column to field is preferred; the search by name serves
            // a view whose model is not a GridModel.
            c.field = model ? model->datasetField(i) : ds->fieldIndex(g.field);
            c.kind = c.field < 0 ? FieldKind::Text : ds->fieldKind(c.field);
            c.column.kind = exportKind(c.kind);
            cols << c;
        }
    }
    return std::make_unique<DatasetTable>(ds, std::move(cols));
}

std::unique_ptr<ExportTable> modelExportTable(const QAbstractItemModel *model)
{
    // A GridModel is exported from its dataset, which gives typed columns and the raw byte route
    // that ModelTable lacks. With no visible columns it is treated like any other model.
    if (const auto *gm = qobject_cast<const GridModel *>(model)) {
        QList<GridColumn> visible;
        for (int i = 0; i < gm->visibleColumnCount(); ++i)
            visible << gm->visibleColumn(i);
        if (!visible.isEmpty())
            return datasetExportTable(gm->dataset(), visible);
    }
    return std::make_unique<ModelTable>(model);
}

// --- progress ----------------------------------------------------------------------------

namespace exportimpl {

// The delay counts from here, so build the pacer right before the work starts. Without a Progress
// of the caller's, the program's shared one is used.
ExportPacer::ExportPacer(Progress *p, int rows, const ExportOptions &options)
    : m_progress(p ? p : &progress())
    , m_rows(rows)
    , m_delay(options.progressDelayMs)
    , m_interval(options.progressIntervalMs)
{
    m_clock.start();
}

ExportPacer::~ExportPacer()
{
    finish();
}

void ExportPacer::check(int row)
{
    const qint64 now = m_clock.elapsed();
    // With a delay of 500 and an interval of 200, the first check at or after 500 ms shows the
    // progress, and the next one not before 200 ms later. Short exports therefore show nothing.
    if (now < m_delay || (m_last >= 0 && now - m_last < m_interval))
        return;
    m_last = now;
    m_shown = true;
    m_progress->showpress(row, m_rows, QStringLiteral("正在导出数据，请稍候……"));
}

void ExportPacer::finish()
{
    // The flag makes a second call do nothing, so exportTable() can call this early and the
    // destructor again, and a progress that was not shown by this pacer is not closed.
    if (m_shown) {
        m_shown = false;
        m_progress->close();
    }
}

QStringList sheetNames(const QString &base, int rows, int perSheet)
{
    const QString name = base.isEmpty() ? QStringLiteral("Sheet1") : base;
    QStringList out { name };
    // perSheet must be positive, or the loop would not end. 25 rows at 10 a sheet give base,
    // base_2 and base_3; exactly 20 rows give two names, and no rows still give one.
    for (int done = perSheet; done < rows; done += perSheet)
        out << QStringLiteral("%1_%2").arg(name).arg(out.size() + 1);
    return out;
}

double spreadsheetDate(const QDateTime &dt)
{
    // Day 0 of spreadsheet serial dates. 1900-03-01 at noon is 61 days later plus half a day, so
    // 61.5. Date and clock time are taken as they read, so time zones play no part.
    static const QDate epoch(1899, 12, 30);
    const double days = double(epoch.daysTo(dt.date()));
    return days + double(dt.time().msecsSinceStartOfDay()) / 86400000.0;
}

} // namespace exportimpl

// --- writing -----------------------------------------------------------------------------

ExportResult exportTable(const ExportTable &table, const QString &file, ExportFormat format,
                         Progress *progress, const ExportOptions &options)
{
    using namespace exportimpl;
    ExportResult result;
    result.file = file;
    // A given format wins over the file's suffix; the suffix is asked only for Auto, and Csv is
    // the last resort. After these two steps the format is no longer Auto.
    if (format == ExportFormat::Auto)
        format = exportFormatOfFile(file);
    if (format == ExportFormat::Auto)
        format = ExportFormat::Csv;
    // The target is checked before anything is opened, so these failures leave the disk alone.
    // Missing folders are reported, not created.
    if (file.trimmed().isEmpty()) {
        result.error = QStringLiteral("数据导出失败，没有指定文件名。");
        return result;
    }
    const QFileInfo info(file);
    if (info.isDir()) {
        result.error = writeError(file, QStringLiteral("这是一个文件夹。"));
        return result;
    }
    if (!info.absoluteDir().exists()) {
        result.error = writeError(file, QStringLiteral("文件夹不存在。"));
        return result;
    }

    ExportPacer pacer(progress, table.rowCount(), options);
    QString error;
    bool ok = false;
    ReplaceFile out(file);
    if (!out.open(&error)) {
        result.error = writeError(file, error);
        return result;
    }
    switch (format) {
    case ExportFormat::Xlsx:
        // libxlsxwriter writes by file name: the new file's other name.
        ok = writeXlsx(table, out.writePath(), pacer, options, &error);
        break;
    case ExportFormat::Xls:
        ok = writeXls(table, out.device(), pacer, options, &error);
        break;
    case ExportFormat::Csv:
        ok = writeDelimited(table, out.device(), pacer, ',', &error);
        break;
    case ExportFormat::Text:
        ok = writeDelimited(table, out.device(), pacer, '\t', &error);
        break;
    case ExportFormat::Html:
        ok = writeHtml(table, out.device(), pacer, options, &error);
        break;
    case ExportFormat::Rtf:
        ok = writeRtf(table, out.device(), pacer, &error);
        break;
    default:
        break;
    }
    // Only a writer that succeeded gets to commit(), and the commit can fail as well, so `ok` is
    // taken from it again and its reason reported in the same way.
    if (ok)
        ok = out.commit(&error);
    else
        out.cancel();
    // Closes the progress before the result goes back. The earlier returns rely on the pacer's
    // destructor for this.
    pacer.finish();
    if (!ok) {
        result.error = writeError(file, error);
        return result;
    }
    result.ok = true;
    result.rows = table.rowCount();
    return result;
}

ExportResult exportDataset(const hostdb::Dataset *dataset, const QList<GridColumn> &columns,
    const QString &file, ExportFormat format, Progress *progress, const ExportOptions &options)
{
    // The temporary table lives until the end of the full expression, so it is there for the whole
    // export. The same holds for the two calls below.
    return exportTable(*datasetExportTable(dataset, columns), file, format, progress, options);
}

ExportResult exportModel(const QAbstractItemModel *model, const QString &file,
    ExportFormat format, Progress *progress, const ExportOptions &options)
{
    return exportTable(*modelExportTable(model), file, format, progress, options);
}

ExportResult exportGrid(const Grid *grid, const QString &file, ExportFormat format,
    Progress *progress, const ExportOptions &options)
{
    return exportTable(*gridExportTable(grid), file, format, progress, options);
}

bool openExportedFile(const QString &file)
{
    // A relative name is made absolute first, because a file URL needs the full path. True means
    // the request was passed to the desktop, not that a program has managed to show the file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
}

} // namespace tessik
