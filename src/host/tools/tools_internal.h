#pragma once
// Helpers shared by the sources of the tools package; not part of its interface.

#include <host/db/connection.h>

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

// Caption of a field from the dictionary, or the field name.
QString fieldCaption(const QString &table, const QString &field, hostdb::Connection *conn);

} // namespace tessik::detail
