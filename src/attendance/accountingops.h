#pragma once
// The administrator's accounting scripts (rows of f_sqlcase) and their work on the database,
// apart from the page that edits them: the list statements, the statement of one script for
// one day, the run for a day or the wage period's month, and the estimate of a script.
//
// A script's text is SQL written by the administrator and run as it stands; the program only
// completes it with the day's date text. Everything else (the day in the update's own
// condition, module and table names looked up) goes in as a parameter or a checked name.

#include <host/db/connection.h>

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace korvex::attendance {

inline const QString kScriptTable = QStringLiteral("F_Sqlcase");

// One row of the list, as far as the run and the estimate read it.
struct AccountingScript {
    int index = 0;             // Script_index
    QString name;              // script_name
    QString column;            // index_name: the F_Attendance column a custom procedure writes
    bool independent = false;  // MultiTable set
    QString text;              // Script
    QString range;             // Script_Exp: condition on F_Attendance columns, may be empty
};

enum class ScriptForm { ThreePart, SubQuery, Independent };
ScriptForm scriptForm(const AccountingScript &script);

// The list statements: mode 0 all, 1 custom procedures, 2 independent procedures; with
// `enabledOnly` the run's list of enabled scripts.
QString scriptListSql(int mode, bool enabledOnly = false);

// Adds Script_Exp to f_sqlcase when it is missing (with the message of that first run).
void ensureScriptRange(hostdb::Connection *conn);

// The wage period text YYYYMM as year and month; false when it is no such text.
bool wagePeriod(const QString &text, int *year, int *month);

// The day the run accounts for day number `n` of the wage period's month; invalid (the
// run's sentinel 1899-01-01) when the month has no such day.
QDate periodDay(int year, int month, int n);

// The date text a script is completed with: yyyy-MM-dd.
QString scriptDate(const QDate &day);

// The source table of a query part: the text after its "from", trimmed.
QString sourceTable(const QString &part);

// The update a custom procedure runs for `day` (with the day as parameter :d); empty with
// `error` (a statement text to show) when a query of a three-part script failed or the
// column to update is no column name.
QString customStatement(hostdb::Connection *conn, const AccountingScript &script, const QDate &day,
    QString *error);

// Runs one script for one day; every failing statement is shown under "脚本错误" and the
// next one runs. Returns the number of failed statements.
int runScript(hostdb::Connection *conn, const AccountingScript &script, const QDate &day);

// The accounting run ("核算"): period 0 the calendar's day, 1 the whole month, -1 none chosen;
// `calendarDay` gives the day number for period 0. The wage period is read from gz_stat.
// False (with its message, nothing run) when no period is chosen or the wage period is no
// YYYYMM text.
bool runAccounting(hostdb::Connection *conn, const QList<AccountingScript> &scripts, int period,
    const QDate &calendarDay);

// The estimate ("测算") of a custom procedure for `day`.
struct Estimate {
    bool ok = false;           // false: nothing to estimate (message shown)
    ScriptForm form = ScriptForm::ThreePart;
    QString message;           // the text shown under "测算"
    // Three-part script: the two source statements; their tab captions.
    QString totalSql, countSql;
    QString totalCaption, countCaption;
    // The range preview's statement (parameter :d); for a sub-query script it lists the
    // persons the run writes, each with its value in the column 测算值.
    QString rangeSql;
    int persons = 0;           // sub-query script: persons evaluated
    double sum = 0;            // sub-query script: the sum of their values
};
Estimate estimate(hostdb::Connection *conn, const AccountingScript &script, const QDate &day);

// The condition script generator's texts: the values quoted (quotes doubled) and joined;
// `field = 'v'` for one value, `field in ('a','b')` for several, empty for none.
QString generatedCondition(const QString &field, const QStringList &values);
// The quoted texts of a range condition, unquoted: the values the generator ticks.
QStringList quotedValues(const QString &condition);

} // namespace korvex::attendance
