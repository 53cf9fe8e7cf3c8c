#pragma once
// Helpers shared by the sources of the tools package; not part of its interface.

#include <host/db/connection.h>

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

namespace hostdb {
class Dataset;
}

namespace tessik {
using hostdb::QueryResult;
}

namespace tessik::detail {

// "[name]" when `name` is a plain identifier, nullopt otherwise.
std::optional<QString> quoted(const QString &name);
// A table name as callers pass it: plain or qualified ("X.dbo.T", "[X].[dbo].[T]").
// Returns the quoted text, or nullopt when a part is not an identifier.
std::optional<QString> quotedTable(const QString &name);
// The name without brackets around its parts ("[a].[b]" -> "a.b"), when valid.
std::optional<QString> plainTable(const QString &name);

// Display text of a value read from the engine: dates as yyyy-MM-dd (with hh:mm:ss when the
// time is not midnight), money and numbers in their shortest exact form.
QString valueText(const QVariant &value);
// Whole number of a value: numbers rounded to the nearest, texts parsed ("7.5" -> 7 after
// truncation of the parsed number), anything else 0.
qint64 valueInt(const QVariant &value);
// The same, 0 when it does not fit an int.
int valueInt32(const QVariant &value);
double valueFloat(const QVariant &value, bool *ok = nullptr);
bool isEmptyValue(const QVariant &value);

// The administrator's name as a QString.
QString administrator();

// tempconfig helpers: the row of a key exists / update-or-insert one column.
bool tempconfigHasKey(const QString &key, hostdb::Connection *conn);
bool tempconfigStore(const QString &key, const QString &column, const QVariant &value,
    hostdb::Connection *conn, const QString &column2 = {}, const QVariant &value2 = {});
// Adds ParaStr to tempconfig when it is missing.
bool ensureParaStr(hostdb::Connection *conn);

// The server's date and time; inside a batch transaction read once per batch (every record
// of one batch gets the same default date).
QDateTime serverDate(hostdb::Connection *conn);
// The server's date at midnight, likewise.
QDateTime serverToday(hostdb::Connection *conn);

// Caption of a field from the dictionary, or the field name.
QString fieldCaption(const QString &table, const QString &field, hostdb::Connection *conn);

// --- what the package keeps per connection -----------------------------------------------
// The dictionary rules, value limits and identity columns are read once per connection and
// kept until they can have changed: a statement of this connection that changed f_system,
// f_datalimit or the schema (Connection::changed), a change another connection committed to
// the database (PRAGMA data_version), any schema change (PRAGMA schema_version) or a switch
// to another database. Only the embedded engine is kept; on ODBC every call reads.

// One f_system row of a table as the editing rules use it.
struct DictRow {
    QString field;
    QString caption;
    QString defaultText;
    QString mark;
    bool unique = false;
};

// One f_datalimit row: the field and its bounds as read (null: no bound).
struct LimitRow {
    QString field;
    QVariant min;
    QVariant max;
};

struct Limits {
    bool tableExists = false;
    QList<LimitRow> rows;
};

// The dictionary rules of `table` in field order; fields that are no identifiers left out.
// Nullopt when the dictionary cannot be read.
std::optional<QList<DictRow>> dictionaryRules(const QString &table, hostdb::Connection *conn);
// The value limits of `table`; nullopt when f_datalimit exists but cannot be read.
std::optional<Limits> valueLimits(const QString &table, hostdb::Connection *conn);
// Lower-case names of the identity columns of the tables (none for a table that does not
// exist or whose name is empty or no table name).
QSet<QString> identityColumns(const QStringList &tables, hostdb::Connection *conn);

} // namespace tessik::detail
