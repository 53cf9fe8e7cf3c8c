#pragma once
// Rows of a query as the console modes print them: one line per row, values separated by
// tabs, null as an empty text, dates as yyyy-MM-dd (with the time when it is not midnight),
// money with its exact decimals.

#include <QString>
#include <QVariant>

namespace hostdb {
struct QueryResult;
}

namespace payrollhost {

class SqlPrint {
public:
    static QString value(const QVariant &v);
    static QString rows(const hostdb::QueryResult &result); // "" when there are no rows
    // Message texts on one line: a carriage return or line break becomes "\r" / "\n".
    static QString oneLine(const QString &text);
    // Writes a line (UTF-8) to stdout / stderr and flushes it.
    static void out(const QString &line);
    static void err(const QString &line);
};

} // namespace payrollhost
