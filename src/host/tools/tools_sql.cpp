// Statement functions of the tools package and the helpers the other sources share.

#include "tools.h"
#include "tools_internal.h"

#include <host/db/dataset.h>
#include <host/db/transaction.h>

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>
#include <limits>

// Runs the package's statements and turns engine values, table names and dates into the forms the
// other sources use. The single-value functions go through runQuery and firstValue and then one of
// the converters. A failed statement is logged and comes back as empty text, 0 or false, the same
// as an empty result; RunSqlCommand alone reports success. Names go through quoted or quotedTable
// before they enter a statement. Inside a batch, serverDate and serverToday keep one reading of
// the clock.
Q_LOGGING_CATEGORY(lcToolsSql, "tessik.sql")

namespace tessik {

const char *const AdministratorName = "系统管理员";

namespace detail {

std::optional<QString> quoted(const QString &name)
{
    // A name cannot be bound as a parameter like a value, so one that is no identifier is refused
    // before it gets into a statement.
    if (!Connection::isIdentifier(name))
        return std::nullopt;
    return Connection::quoteIdentifier(name);
}

// Splits at the dots into one to three parts and takes one pair of brackets off each:
// "[X].[dbo].[T]" gives X, dbo and T. One bad part makes the whole name invalid.
static std::optional<QStringList> tableParts(const QString &name)
{
    const QStringList raw = name.trimmed().split(QLatin1Char('.'));
    if (raw.isEmpty() || raw.size() > 3)
        return std::nullopt;
    QStringList parts;
    for (int i = 0; i < raw.size(); ++i) {
        QString p = raw.at(i).trimmed();
        if (p.startsWith(QLatin1Char('[')) && p.endsWith(QLatin1Char(']')) && p.size() >= 2)
            p = p.mid(1, p.size() - 2);
        // "X..T" leaves the schema empty; only the middle part may be empty
        if (p.isEmpty() && raw.size() == 3 && i == 1) {
            // Kept as an empty part, so that joining gives "X..T" again and the server picks the
            // schema.
            parts << p;
            continue;
        }
        if (!Connection::isIdentifier(p))
            return std::nullopt;
        parts << p;
    }
    return parts;
}

std::optional<QString> quotedTable(const QString &name)
{
    const auto parts = tableParts(name);
    if (!parts)
        return std::nullopt;
    QStringList q;
    // An empty schema must stay empty; quoted, it would become a name of no characters.
    for (const QString &p : *parts)
        q << (p.isEmpty() ? QString() : Connection::quoteIdentifier(p));
    return q.join(QLatin1Char('.'));
}

std::optional<QString> plainTable(const QString &name)
{
    const auto parts = tableParts(name);
    if (!parts)
        return std::nullopt;
    return parts->join(QLatin1Char('.'));
}

QString valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // Money is no built-in type, so the switch below could not tell it apart by a fixed id.
    if (value.metaType() == QMetaType::fromType<hostdb::Money>())
        return value.value<hostdb::Money>().toString();
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Midnight is taken as a date without a time: 2024-03-05 00:00:00 shows as "2024-03-05".
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding, so the sum of 0.1 and 0.2 shows as 0.3.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

// The flag tells a real 0 from a value that is no number; without it both look alike. Text must be
// a number as a whole once trimmed, so "12 kg" fails.
double valueFloat(const QVariant &value, bool *ok)
{
    bool good = false;
    double d = 0.0;
    if (value.isValid() && !value.isNull()) {
        if (value.metaType() == QMetaType::fromType<hostdb::Money>()) {
            d = value.value<hostdb::Money>().toDouble();
            good = true;
        } else if (value.metaType().id() == QMetaType::QString) {
            d = value.toString().trimmed().toDouble(&good);
        } else if (value.metaType().id() == QMetaType::Bool) {
            d = value.toBool() ? 1.0 : 0.0;
            good = true;
        } else {
            d = value.toDouble(&good);
        }
    }
    // Infinity and NaN count as unreadable, which keeps them out of comparisons and of the
    // conversion to whole numbers.
    if (!good || !std::isfinite(d)) {
        d = 0.0;
        good = false;
    }
    if (ok)
        *ok = good;
    return d;
}

qint64 valueInt(const QVariant &value)
{
    bool ok = false;
    const double d = valueFloat(value, &ok);
    if (!ok)
        return 0;
    // As a double the largest qint64 rounds up to 2^63, which no longer fits, hence >= rather than
    // >. Converting a value outside the range would be undefined.
    if (d >= double(std::numeric_limits<qint64>::max())
        || d <= double(std::numeric_limits<qint64>::min()))
        return 0;
    // Cuts toward zero for numbers and texts alike: 7.5 gives 7 and -7.5 gives -7.
    return qint64(std::trunc(d));
}

int valueInt32(const QVariant &value)
{
    const qint64 v = valueInt(value);
    // A number too large gives 0 instead of a wrapped one: 3000000000 does not turn negative.
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return 0;
    return int(v);
}

bool isEmptyValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    // Only text can be blank. A number 0 or a false is a value, so limits and duplicate checks
    // still apply to it.
    if (value.metaType().id() == QMetaType::QString)
        return value.toString().trimmed().isEmpty();
    return false;
}

QString administrator()
{
    return QString::fromUtf8(AdministratorName);
}

QString fieldCaption(const QString &table, const QString &field, Connection *conn)
{
    const QString caption = GetSqlStr(
        QStringLiteral("select field_caption from f_system where table_name=? and field_name=?"),
        conn, { table, field });
    return caption.isEmpty() ? field : caption;
}

} // namespace detail

using namespace detail;

namespace {

QueryResult runQuery(const QString &sql, Connection *conn, const Params &params)
{
    if (!conn) {
        // Builds a failed result, so callers need only the one ok() test, connection or not.
        QueryResult r;
        r.result = hostdb::DbResult::failure(
            QStringLiteral("connect"), QStringLiteral("no connection"), sql);
        return r;
    }
    QueryResult r = conn->query(sql, params);
    if (!r.ok())
        qCWarning(lcToolsSql).noquote() << r.result.describe();
    return r;
}

QVariant firstValue(const QString &sql, Connection *conn, const Params &params)
{
    const QueryResult r = runQuery(sql, conn, params);
    // A failed query, no rows and a row without columns all give an invalid value, which the
    // converters turn into empty text or 0.
    if (!r.ok() || r.rows.isEmpty() || r.rows.first().isEmpty())
        return {};
    return r.rows.first().first();
}

} // namespace

QString GetSqlStr(const QString &sql, Connection *conn, const Params &params)
{
    return valueText(firstValue(sql, conn, params));
}

int GetSqli(const QString &sql, Connection *conn, const Params &params)
{
    return valueInt32(firstValue(sql, conn, params));
}

double GetSqlFloat(const QString &sql, Connection *conn, const Params &params)
{
    return valueFloat(firstValue(sql, conn, params));
}

bool GetSqlboolean(const QString &sql, Connection *conn, const Params &params)
{
    const QVariant v = firstValue(sql, conn, params);
    // Some databases keep flags as words. Other texts go on to the number test, where "1" is true
    // and "no" is false because it does not parse.
    if (v.metaType().id() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QStringLiteral("是"))
            return true;
    }
    return valueFloat(v) != 0.0;
}

QStringList GetSqlList(const QString &sql, Connection *conn, const Params &params)
{
    QStringList out;
    const QueryResult r = runQuery(sql, conn, params);
    if (!r.ok())
        return out;
    // One entry per row, with empty text for a null, so the list is as long as the result. A
    // failed query gives an empty list.
    for (const QVariantList &row : r.rows)
        out << (row.isEmpty() ? QString() : valueText(row.first()));
    return out;
}

bool RunSqlCommand(const QString &sql, Connection *conn, const Params &params)
{
    if (!conn)
        return false;
    const hostdb::DbResult r = conn->exec(sql, params);
    if (!r.ok)
        qCWarning(lcToolsSql).noquote() << r.describe();
    return r.ok;
}

bool TableExists(const QString &table, Connection *conn)
{
    const auto name = plainTable(table);
    return conn && name && conn->tableExists(*name);
}

bool GetFieldExistCon(const QString &table, const QString &field, Connection *conn)
{
    const auto name = plainTable(table);
    return conn && name && Connection::isIdentifier(field) && conn->columnExists(*name, field);
}

bool GetFieldExist(const hostdb::Dataset *dataset, const QString &field)
{
    return dataset && !field.isEmpty() && dataset->hasField(field);
}

bool DatabaseExist(const QString &name, Connection *conn)
{
    QString n = name.trimmed();
    if (n.startsWith(QLatin1Char('[')) && n.endsWith(QLatin1Char(']')) && n.size() >= 2)
        n = n.mid(1, n.size() - 2);
    return conn && Connection::isIdentifier(n) && conn->databaseExists(n);
}

QString GetConType(Connection *conn)
{
    return conn ? conn->conType() : QString();
}

// The name is checked but not reserved, so the table should be created soon after. Without a
// connection the first name is returned unchecked; after 1000 names already in use the result is
// empty.
QString TableNameRand(Connection *conn)
{
    auto *rng = QRandomGenerator::system();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        QString name = QStringLiteral("TMP_");
        for (int i = 0; i < 10; ++i)
            name += QChar(u'A' + char16_t(rng->bounded(26)));
        if (!conn || !conn->tableExists(name))
            return name;
    }
    return {};
}

// --- text helpers ----------------------------------------------------------------------------

QStringList GetStringList(const QString &separator, const QString &text, int flag)
{
    // split would return one empty entry here, and callers would count a part that is not there.
    if (text.isEmpty())
        return {};
    // An empty separator would cut between all characters, so the text stays whole as a single
    // part.
    QStringList parts = separator.isEmpty() ? QStringList { text } : text.split(separator);
    // With flag 1 "a,,b" gives two parts; otherwise the empty one in the middle stays and there
    // are three.
    if (flag == 1)
        parts.removeAll(QString());
    return parts;
}

QString ReplaceStr(const QString &text, const QString &from, const QString &to)
{
    // Replacing an empty text would insert the new one between all characters.
    if (from.isEmpty())
        return text;
    QString out = text;
    return out.replace(from, to);
}

// Counts from 0 and includes empty parts: index 2 of "a,,b" is "b". An index out of range gives
// empty text.
QString getsub(const QString &text, const QString &separator, int index)
{
    const QStringList parts = GetStringList(separator, text, 0);
    return index >= 0 && index < parts.size() ? parts.at(index) : QString();
}

QDate LastDayOfMonth(const QDate &date)
{
    if (!date.isValid())
        return {};
    // Leap years are covered by daysInMonth: a day in February 2024 gives the 29th.
    return QDate(date.year(), date.month(), date.daysInMonth());
}

QString DateLiteral(const QDate &date, Connection *conn)
{
    const QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
    // Access marks dates with #, so 5 March 2024 becomes #2024-03-05# there and '2024-03-05'
    // elsewhere.
    if (GetConType(conn) == QLatin1String("ACCESS"))
        return QLatin1Char('#') + text + QLatin1Char('#');
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QDateTime GetServerDate(Connection *conn)
{
    // The embedded engine runs in this process, so the local clock is the server's clock.
    if (!conn || conn->isEmbedded())
        return QDateTime::currentDateTime();
    const QString sql = GetConType(conn) == QLatin1String("ACCESS")
        ? QStringLiteral("select Now()")
        : QStringLiteral("select GetDate()");
    const QVariant v = firstValue(sql, conn, {});
    const QDateTime dt = v.toDateTime();
    // An unreadable answer falls back to the local clock, so callers get a valid date in any case.
    return dt.isValid() ? dt : QDateTime::currentDateTime();
}

namespace {

// Both dates come from one reading, so they cannot fall on different sides of midnight. The serial
// tells which batch they belong to.
struct BatchDate {
    quint64 serial = 0;
    QDateTime now;
    QDateTime today;
};

// Null outside a batch; the callers then ask for the date afresh.
const BatchDate *batchDate(Connection *conn)
{
    const hostdb::BatchTransaction *batch = hostdb::BatchTransaction::current(conn);
    if (!batch)
        return nullptr;
    static BatchDate date;
    // A new serial means a new batch and a new reading. The validity test covers the first use,
    // when the stored serial is still the initial 0.
    if (date.serial != batch->serial() || !date.now.isValid()) {
        date.now = GetServerDate(conn);
        date.today = QDateTime(date.now.date(), QTime(0, 0));
        date.serial = batch->serial();
    }
    return &date;
}

} // namespace

QDateTime detail::serverDate(Connection *conn)
{
    const BatchDate *batch = batchDate(conn);
    return batch ? batch->now : GetServerDate(conn);
}

QDateTime detail::serverToday(Connection *conn)
{
    const BatchDate *batch = batchDate(conn);
    // Outside a batch the clock is read at each call, so a long run of single rows can pass
    // midnight and change date.
    return batch ? batch->today : QDateTime(GetServerDate(conn).date(), QTime(0, 0));
}

} // namespace tessik
