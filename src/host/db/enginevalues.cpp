// Values between Qt and SQLite: binding, reading, the datetime storage text.
#include "connection_p.h"

#include <QHash>
#include <QStringEncoder>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hostdb::engine {

namespace {

// Digits of `value` into `out` (width places, leading zeros).
void putDigits(char16_t *out, int value, int width)
{
    // Filled from the right, so 7 in two places gives 07. Digits beyond the width are lost and a
    // negative value gives no proper digits, so callers test the year with plainYear first.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
}

// "yyyy-MM-dd" (and " HH:mm:ss") written directly: every bound and stored date passes here.
QString dateText(const QDate &date, const QTime *time)
{
    // The text starts uninitialized, so the writes below must cover each of its 10 or 19 places.
    QString text(time ? 19 : 10, Qt::Uninitialized);
    char16_t *p = reinterpret_cast<char16_t *>(text.data());
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    putDigits(p, y, 4);
    p[4] = u'-';
    putDigits(p + 5, m, 2);
    p[7] = u'-';
    putDigits(p + 8, d, 2);
    if (time) {
        p[10] = u' ';
        putDigits(p + 11, time->hour(), 2);
        p[13] = u':';
        putDigits(p + 14, time->minute(), 2);
        p[16] = u':';
        putDigits(p + 17, time->second(), 2);
    }
    return text;
}

// Years that fill four digits without a sign. The hand-written forms handle only these; other
// dates are left to Qt's own formatting.
bool plainYear(const QDate &date)
{
    return date.isValid() && date.year() >= 1 && date.year() <= 9999;
}

} // namespace

QString canonicalDate(const QDate &value)
{
    if (plainYear(value))
        return dateText(value, nullptr);
    return value.toString(QStringLiteral("yyyy-MM-dd"));
}

// Midnight is stored as the bare date: 2024-03-05 00:00:00 becomes 2024-03-05, and parseDateTime
// turns that back into midnight. As text, the bare date still sorts before the later times of its
// day. canonicalDateTimeBytes follows the same rules, so the two must change together.
QString canonicalDateTime(const QDateTime &value)
{
    const QDate date = value.date();
    const QTime t = value.time();
    // An invalid time has hour -1, so it is not taken for midnight. Milliseconds count here
    // although they are never written: half a second past midnight is stored with 00:00:00 after
    // its date.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0 && t.msec() == 0)
        return canonicalDate(date);
    if (plainYear(date) && t.isValid())
        return dateText(date, &t);
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Digits at [at, at + n) of s as a number, -1 when one is not a digit.
static int digitsAt(const QString &s, int at, int n)
{
    int v = 0;
    for (int i = at; i < at + n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

QDateTime parseDateTime(const QString &text)
{
    // The storage forms first, by hand: this runs for every datetime a grid shows.
    const int n = int(text.size());
    // The length is tested first, so the fixed positions read here and below stay inside the text.
    if ((n == 10 || n == 19) && text[4] == QLatin1Char('-') && text[7] == QLatin1Char('-')) {
        const int y = digitsAt(text, 0, 4), mo = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
        if (y >= 0 && mo >= 0 && d >= 0) {
            const QDate date(y, mo, d);
            if (n == 10)
                return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
            if ((text[10] == QLatin1Char(' ') || text[10] == QLatin1Char('T'))
                && text[13] == QLatin1Char(':') && text[16] == QLatin1Char(':')) {
                const int h = digitsAt(text, 11, 2), mi = digitsAt(text, 14, 2),
                          sec = digitsAt(text, 17, 2);
                const QTime time(h, mi, sec);
                // A text of the right shape with an impossible value, such as 2024-02-30 10:00:00,
                // ends as invalid here without trying the slower forms.
                if (date.isValid() && h >= 0 && mi >= 0 && sec >= 0 && time.isValid())
                    return QDateTime(date, time);
                return {};
            }
        }
    }
    // Padded texts, fractions of a second and times without seconds come here, because they fail
    // the length or position tests above.
    const QString s = text.trimmed();
    if (s.size() == 10) {
        const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    static const QString forms[] = {
        QStringLiteral("yyyy-MM-dd HH:mm:ss"),
        QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"),
        QStringLiteral("yyyy-MM-dd HH:mm"),
        QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
        QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"),
    };
    for (const QString &f : forms) {
        const QDateTime dt = QDateTime::fromString(s, f);
        if (dt.isValid())
            return dt;
    }
    return {};
}

// A double quote inside the name is doubled, so a"b becomes "a""b" and does not end the identifier
// early.
QString quoteSqlite(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Binds the UTF-8 text [text, end) (room for one more byte at end). A text without a NUL of
// its own is bound with its terminator, so that the engine knows it is terminated and
// functions reading it (the column rules' length() and trim()) need no terminated copy.
static int bindTerminated(
    sqlite3_stmt *stmt, int index, char *text, char *end, void (*release)(void *))
{
    *end = '\0';
    const size_t size = size_t(end - text);
    // A text of a, NUL, b has size 3 but strlen 1, so it takes the second call, whose explicit
    // length keeps all three bytes. The first call takes no length beyond int, hence the limit.
    if (size < 0x7fffffff && std::strlen(text) == size)
        return sqlite3_bind_text(stmt, index, text, -1, release);
    return sqlite3_bind_text64(stmt, index, text, sqlite3_uint64(size), release, SQLITE_UTF8);
}

int bindValue(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(stmt, index);
    const int type = value.typeId();
    // Money's type id is assigned at run time, so it cannot be a case label below. The amount is
    // stored as a real, which readValue turns back with Money::fromDouble.
    if (type == qMetaTypeId<Money>())
        return sqlite3_bind_double(stmt, index, value.value<Money>().toDouble());
    switch (type) {
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return sqlite3_bind_int64(stmt, index, qint64(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::QDateTime: {
        const QByteArray t = canonicalDateTime(value.toDateTime()).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; t is gone at the closing
        // brace.
        return sqlite3_bind_text(stmt, index, t.constData(), -1, SQLITE_TRANSIENT);
    }
    case QMetaType::QDate: {
        const QByteArray t = canonicalDate(value.toDate()).toUtf8();
        return sqlite3_bind_text(stmt, index, t.constData(), -1, SQLITE_TRANSIENT);
    }
    case QMetaType::QTime: {
        const QByteArray t = value.toTime().toString(QStringLiteral("HH:mm:ss")).toUtf8();
        return sqlite3_bind_text(stmt, index, t.constData(), -1, SQLITE_TRANSIENT);
    }
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        return sqlite3_bind_blob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    default: {
        // As UTF-8, the databases' encoding, written once into memory the engine takes over.
        const QString s = value.toString();
        // An empty text stays text, distinct from NULL. The literal outlives the statement, so
        // nothing is allocated or copied.
        if (s.isEmpty())
            return sqlite3_bind_text(stmt, index, "", 0, SQLITE_STATIC);
        QStringEncoder utf8(QStringEncoder::Utf8);
        // requiredSpace is an upper bound for the encoded length; the extra byte is for the
        // terminator that bindTerminated writes.
        char *text = static_cast<char *>(sqlite3_malloc64(utf8.requiredSpace(s.size()) + 1));
        if (!text)
            return SQLITE_NOMEM;
        char *end = utf8.appendToBuffer(text, s);
        // SQLite calls sqlite3_free on the buffer even when the bind fails, so it must not be
        // freed here as well.
        return bindTerminated(stmt, index, text, end, sqlite3_free);
    }
    }
}

// Writes the same text as canonicalDateTime in ASCII and returns its length, 10 or 19, without a
// terminator. The caller provides at least 19 bytes. It returns -1 before writing anything when
// the year or time does not fit, and the caller then takes the QString path.
int canonicalDateTimeBytes(const QDateTime &value, char *out)
{
    const QDate date = value.date();
    if (!plainYear(date))
        return -1;
    const QTime t = value.time();
    const bool midnight = t.hour() == 0 && t.minute() == 0 && t.second() == 0 && t.msec() == 0;
    if (!midnight && !t.isValid())
        return -1;
    auto digits = [](char *p, int v, int width) {
        for (int i = width - 1; i >= 0; --i) {
            p[i] = char('0' + v % 10);
            v /= 10;
        }
    };
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    digits(out, y, 4);
    out[4] = '-';
    digits(out + 5, m, 2);
    out[7] = '-';
    digits(out + 8, d, 2);
    if (midnight)
        return 10;
    out[10] = ' ';
    digits(out + 11, t.hour(), 2);
    out[13] = ':';
    digits(out + 14, t.minute(), 2);
    out[16] = ':';
    digits(out + 17, t.second(), 2);
    return 19;
}

// Hands out the next bytes of the current block. When the rest is too small a new block is
// started, and the old ones stay in m_blocks, so pointers given out earlier remain valid. A
// request larger than the usual block gets a block of exactly its size.
char *BindArena::take(size_t size)
{
    if (m_size - m_used < size) {
        m_size = std::max(size, kInline * 4);
        m_blocks.push_back(std::make_unique<char[]>(m_size));
        m_block = m_blocks.back().get();
        m_used = 0;
    }
    char *p = m_block + m_used;
    m_used += size;
    return p;
}

// Binds without a copy by SQLite: the bytes lie in the arena and are passed as SQLITE_STATIC. The
// arena must therefore keep them unchanged until the parameter is bound anew or the statement is
// finalized. Without an arena, and for types other than strings and datetimes, the copying
// overload does the work.
int bindValue(sqlite3_stmt *stmt, int index, const QVariant &value, BindArena *arena)
{
    if (!arena || !value.isValid() || value.isNull())
        return bindValue(stmt, index, value);
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString &s = *static_cast<const QString *>(value.constData());
        if (s.isEmpty())
            return sqlite3_bind_text(stmt, index, "", 0, SQLITE_STATIC);
        QStringEncoder utf8(QStringEncoder::Utf8);
        const size_t room = size_t(utf8.requiredSpace(s.size())) + 1;
        char *text = arena->take(room);
        char *end = utf8.appendToBuffer(text, s);
        // Returns the unused tail but keeps the terminator: with room 31 and 10 bytes written, 20
        // go back and 11 stay. This must follow its take directly, before another one moves the
        // end.
        arena->giveBack(room - size_t(end - text) - 1);
        return bindTerminated(stmt, index, text, end, SQLITE_STATIC);
    }
    case QMetaType::QDateTime: {
        // Room for the longest form, 19 bytes, and its terminator. A bare date gives back 9 of
        // them and keeps 11.
        char *text = arena->take(20);
        const int n = canonicalDateTimeBytes(
            *static_cast<const QDateTime *>(value.constData()), text);
        if (n < 0) {
            arena->giveBack(20);
            return bindValue(stmt, index, value);
        }
        arena->giveBack(size_t(19 - n));
        return bindTerminated(stmt, index, text, text + n, SQLITE_STATIC);
    }
    default:
        return bindValue(stmt, index, value);
    }
}

static QString columnText(sqlite3_stmt *stmt, int col)
{
    // The text is fetched before the byte count, because this call may convert the value and the
    // count must be that of the converted UTF-8.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
    const int bytes = sqlite3_column_bytes(stmt, col);
    return QString::fromUtf8(p, bytes);
}

QVariant readValue(sqlite3_stmt *stmt, int col, FieldKind kind)
{
    // Read before any column access below, since SQLite leaves the type undefined once a value has
    // been converted. A value that does not suit its kind is not dropped: it comes back as
    // unparsed text or by its storage class.
    const int storage = sqlite3_column_type(stmt, col);
    if (storage == SQLITE_NULL)
        return {};
    switch (kind) {
    case FieldKind::Money:
        // Units are ten-thousandths, so a stored 12 becomes 120000 units.
        if (storage == SQLITE_INTEGER)
            return QVariant::fromValue(Money::fromUnits(sqlite3_column_int64(stmt, col) * 10000));
        if (storage == SQLITE_FLOAT)
            return QVariant::fromValue(Money::fromDouble(sqlite3_column_double(stmt, col)));
        if (storage == SQLITE_TEXT) {
            Money m;
            const QString t = columnText(stmt, col);
            if (Money::fromString(t, &m))
                return QVariant::fromValue(m);
            return t;
        }
        break;
    case FieldKind::DateTime:
        if (storage == SQLITE_TEXT) {
            const QString t = columnText(stmt, col);
            const QDateTime dt = parseDateTime(t);
            if (dt.isValid())
                return dt;
            return t;
        }
        break;
    case FieldKind::Boolean:
        if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
            return sqlite3_column_double(stmt, col) != 0.0;
        if (storage == SQLITE_TEXT) {
            const QString t = columnText(stmt, col).trimmed().toLower();
            if (t == QLatin1String("true") || t == QLatin1String("1"))
                return true;
            if (t == QLatin1String("false") || t == QLatin1String("0"))
                return false;
            // Read again so that an unrecognized text comes back as stored, not trimmed and
            // lowercased.
            return columnText(stmt, col);
        }
        break;
    case FieldKind::Float:
        if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
            return sqlite3_column_double(stmt, col);
        break;
    case FieldKind::Text:
        if (storage != SQLITE_BLOB)
            return columnText(stmt, col);
        break;
    default:
        break;
    }
    switch (storage) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, col);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, col)),
            sqlite3_column_bytes(stmt, col));
    default:
        return columnText(stmt, col);
    }
}

FieldKind declaredKind(sqlite3_stmt *stmt, int col)
{
    // SQLite gives no declared type for an expression or subquery, only for a result that is
    // directly a table column.
    const char *decl = sqlite3_column_decltype(stmt, col);
    if (!decl)
        return FieldKind::Unknown;
    // A schema has few distinct declared types: each is parsed once.
    thread_local QHash<QByteArray, FieldKind> known;
    // The lookup key borrows SQLite's memory without copying. The insert below makes its own copy,
    // since the borrowed text does not outlive the statement.
    const QByteArray key = QByteArray::fromRawData(decl, qsizetype(qstrlen(decl)));
    const auto it = known.constFind(key);
    if (it != known.constEnd())
        return *it;
    const FieldKind kind = kindOfDeclaredType(QString::fromUtf8(key));
    // The limit bounds the memory each thread spends; further types are still parsed, just not
    // remembered.
    if (known.size() < 512)
        known.insert(QByteArray(decl), kind);
    return kind;
}

} // namespace hostdb::engine
