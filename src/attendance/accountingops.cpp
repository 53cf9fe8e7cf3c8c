#include "accountingops.h"

#include <host/db/transaction.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <cmath>

namespace korvex::attendance {

using hostdb::Connection;
using hostdb::Params;

namespace {

const QString kScriptError = QStringLiteral("脚本错误");

Params dayParam(const QDate &day) { return Params(QVariantMap { { QStringLiteral("d"), day } }); }

// The equals sign is part of the text, because it is appended to script text that ends in a column
// name: "riqi" becomes "riqi='2024-03-05'".
QString quotedDate(const QDate &day) { return QStringLiteral("='") + scriptDate(day) + u'\''; }

// The first value of a query part as a number; false with the statement and the engine's
// words when it fails (a count that cannot be read is no count of 0).
bool number(Connection *conn, const QString &sql, double *value, QString *error)
{
    const hostdb::QueryResult r = conn->query(sql);
    if (!r.ok()) {
        *error = sql + QStringLiteral("\r") + r.result.describe();
        return false;
    }
    *value = 0;
    // No row, or a value that is no number, leaves 0 and still counts as success; only a failed
    // query returns false.
    if (!r.rows.isEmpty() && !r.rows.first().isEmpty()) {
        bool ok = false;
        const double v = r.rows.first().first().toDouble(&ok);
        if (ok)
            *value = v;
    }
    return true;
}

// The range condition put after " and ", bracketed so that an "or" in it stays inside.
QString rangeClause(const AccountingScript &script)
{
    const QString range = script.range.trimmed();
    return range.isEmpty() ? QString() : QStringLiteral(" and  (") + range + u')';
}

// The text of a sub-query script without a closing ";" and blanks.
QString subQueryText(const QString &text)
{
    QString t = text.trimmed();
    // Loops because blanks may stand between semicolons: "where riqi ; ;" ends up as "where riqi".
    // The date condition is appended to this end, so nothing may follow the column name.
    while (t.endsWith(u';'))
        t = t.chopped(1).trimmed();
    return t;
}

// QString::number writes a decimal point in any locale, which SQL text needs. Fifteen digits drop
// the binary remainder, so 0.1 + 0.2 is written as 0.3.
QString decimalText(double v) { return QString::number(v, 'g', 15); }

// A value as the column of F_Attendance it goes into keeps it: money to four decimals, an
// integer cut toward zero, other columns as the statement writes it.
QString storedText(Connection *conn, const QString &column, double v)
{
    const QString text = decimalText(v);
    const auto columns = conn ? conn->columns(QStringLiteral("F_Attendance")) : std::nullopt;
    if (!columns)
        return text;
    for (const hostdb::ColumnInfo &c : *columns) {
        if (c.name.compare(column.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        if (c.kind == hostdb::FieldKind::Money) {
            hostdb::Money m;
            return hostdb::Money::fromString(text, &m) ? m.toString() : text;
        }
        if (c.kind == hostdb::FieldKind::Integer)
            return QString::number(qint64(std::trunc(v)));
        break;
    }
    return text;
}

} // namespace

ScriptForm scriptForm(const AccountingScript &script)
{
    // The independent flag wins, however many semicolons the text has.
    if (script.independent)
        return ScriptForm::Independent;
    // Three pieces are the query for the total, the query for the count and a condition ending in
    // the date column. Pieces after the third are not read.
    return tessik::GetStringList(QStringLiteral(";"), script.text, 0).size() >= 3 ? ScriptForm::ThreePart
                                                                                 : ScriptForm::SubQuery;
}

QString scriptListSql(int mode, bool enabledOnly)
{
    const QString tail = QStringLiteral("script_type='效益插件' and script_table='f_gzfh'");
    // With enabledOnly the mode is ignored.
    if (enabledOnly)
        return QStringLiteral("select * from f_sqlcase where  ") + tail
            + QStringLiteral(" and Script_Active=1 order by Script_index");
    switch (mode) {
    case 1:
        // Rows where MultiTable is null belong to this group too; a plain <>1 would drop them,
        // since a comparison with null is not true in SQL.
        return QStringLiteral("select * from f_sqlcase where (MultiTable<>1 or MultiTable is null ) and ") + tail
            + QStringLiteral(" order by Script_index");
    case 2:
        return QStringLiteral("select * from f_sqlcase where MultiTable=1 and ") + tail
            + QStringLiteral(" order by Script_index");
    default:
        return QStringLiteral("select * from f_sqlcase where  ") + tail + QStringLiteral(" order by Script_index");
    }
}

void ensureScriptRange(Connection *conn)
{
    // Does nothing once the column exists, so it can be called repeatedly.
    if (!conn || !tessik::TableExists(QStringLiteral("f_sqlcase"), conn)
        || tessik::GetFieldExistCon(QStringLiteral("f_sqlcase"), QStringLiteral("Script_Exp"), conn))
        return;
    tessik::AlertMess(QString(), QStringLiteral("创建自定义公式运行环境....."));
    tessik::RunSqlCommand(QStringLiteral("alter table f_sqlcase add Script_Exp ntext"), conn);
}

// "202403" gives 2024 and 3, while "202413" is refused. year and month are written only on
// success.
bool wagePeriod(const QString &text, int *year, int *month)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{4})([0-9]{2})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    const int y = m.captured(1).toInt();
    const int mo = m.captured(2).toInt();
    if (y < 1900 || mo < 1 || mo > 12)
        return false;
    *year = y;
    *month = mo;
    return true;
}

QDate periodDay(int year, int month, int n)
{
    const QDate first(year, month, 1);
    // The month is checked before its last day is asked for. Day 31 of April gives an invalid
    // date, which runAccounting takes as the end of the month.
    if (!first.isValid() || n < 1 || n > tessik::LastDayOfMonth(first).day())
        return QDate();
    return QDate(year, month, n);
}

QString scriptDate(const QDate &day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

QString sourceTable(const QString &part)
{
    // The word boundaries keep a column such as date_from from matching. The text after the first
    // "from" is returned whole, so an alias stays: "select sum(je) from f_a b" gives "f_a b".
    static const QRegularExpression from(QStringLiteral("\\bfrom\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = from.match(part);
    if (!m.hasMatch())
        return QString();
    return part.mid(m.capturedEnd()).trimmed();
}

QString customStatement(Connection *conn, const AccountingScript &script, const QDate &day, QString *error)
{
    const QString column = script.column.trimmed();
    const QString head = QStringLiteral("update F_Attendance set ") + column;
    // The column name goes into the statement unquoted, so anything but a plain identifier is
    // refused. An empty return value together with error is how each failure here is reported.
    if (!Connection::isIdentifier(column)) {
        *error = head + QStringLiteral("\r“更新内容”必须是出勤明细表的一个字段名。");
        return QString();
    }
    QString value;
    if (scriptForm(script) == ScriptForm::ThreePart) {
        const QStringList parts = tessik::GetStringList(QStringLiteral(";"), script.text, 0);
        // The third piece ends in a column name and quotedDate completes it. Total and count share
        // this condition, so both cover the same day.
        const QString cond = QStringLiteral(" where ") + parts.at(2) + quotedDate(day);
        double count = 0, total = 0;
        if (!number(conn, parts.at(1) + cond, &count, error))
            return QString();
        // With a count of 0 the value is 0 and the total is not queried. Otherwise a total of 1200
        // over a count of 8 writes " = 150 ", the same figure for each row of the day.
        if (count == 0)
            value = QStringLiteral(" = 0 ");
        else if (!number(conn, parts.at(0) + cond, &total, error))
            return QString();
        else
            value = QStringLiteral(" = ") + decimalText(total / count) + u' ';
    } else {
        // The script stays a sub-query inside the update, so the database evaluates it for each
        // row and it can refer to that row's person.
        value = QStringLiteral(" = (") + subQueryText(script.text) + quotedDate(day) + QStringLiteral(") ");
    }
    // The day stays the parameter :d, which runScript binds. Only rows with attendance are
    // written, narrowed further by the script's range.
    return head + value + QStringLiteral("where chuqin>0 and riqi =:d") + rangeClause(script);
}

namespace {

// The failures of one script on one day, each as the text shown under "脚本错误".
void runScriptInto(Connection *conn, const AccountingScript &script, const QDate &day, QStringList *failures)
{
    // Inside a day's transaction each statement gets its own savepoint, so that a statement
    // the database refuses leaves nothing while the others of the day stay.
    hostdb::BatchTransaction *batch = hostdb::BatchTransaction::current(conn);
    const auto run = [&](const QString &sql, const hostdb::Params &params) {
        if (batch)
            batch->beginRecord();
        const hostdb::DbResult r = conn->exec(sql, params);
        if (batch)
            batch->endRecord(r.ok);
        return r;
    };
    if (script.independent) {
        for (QString part : tessik::GetStringList(QStringLiteral(";"), script.text, 1)) {
            if (part.trimmed().isEmpty())
                continue;
            part.replace(u'@', quotedDate(day));
            const hostdb::DbResult r = run(part, {});
            if (!r.ok)
                *failures << part + QStringLiteral("\r") + r.describe();
        }
        return;
    }
    QString error;
    const QString sql = customStatement(conn, script, day, &error);
    if (sql.isEmpty()) {
        *failures << error;
        return;
    }
    const hostdb::DbResult r = run(sql, dayParam(day));
    if (!r.ok) {
        QString shown = sql;
        shown.replace(QStringLiteral(":d"), u'\'' + scriptDate(day) + u'\'');
        *failures << shown + QStringLiteral("\r") + r.describe();
    }
}

void showFailures(const QStringList &failures)
{
    for (const QString &f : failures)
        tessik::AlertMess(kScriptError, f);
}

// The record of the month runs: a header row per run (riqi null; state_id 0 while it runs, 1
// when it went through to the end) and one row per day done, written in the day's own
// transaction. A run that was killed leaves its header open; the next month run of the same
// wage period carries it on and leaves out the days it finds. Two workstations running the
// month at the same time share one run the same way.
const QString kRunTable = QStringLiteral("F_AttendanceRun");

bool ensureRunTable(Connection *conn, QString *error)
{
    if (tessik::TableExists(kRunTable, conn))
        return true;
    const hostdb::DbResult r = conn->exec(
        QStringLiteral("create table F_AttendanceRun (gz_ym varchar(6),run_no int,riqi datetime,state_id int)"));
    // Another workstation may have made it meanwhile.
    if (r.ok || tessik::TableExists(kRunTable, conn))
        return true;
    *error = r.userMessage;
    return false;
}

Params runParams(const QString &ym, int run, const QDate &day = QDate())
{
    QVariantMap m { { QStringLiteral("y"), ym }, { QStringLiteral("r"), run } };
    if (day.isValid())
        m.insert(QStringLiteral("d"), day);
    return Params(m);
}

// The open run of the wage period, or a new one; `done` gets the days it has done already.
// 0 with `error` when the record cannot be read or written.
int beginMonthRun(Connection *conn, const QString &ym, int *done, QString *error)
{
    hostdb::BatchTransaction batch(conn);
    if (!batch.isActive()) {
        *error = batch.lastError().userMessage;
        return 0;
    }
    const hostdb::QueryResult open = conn->query(
        QStringLiteral("select max(run_no) from F_AttendanceRun where gz_ym=:y and riqi is null and state_id=0"),
        Params(QVariantMap { { QStringLiteral("y"), ym } }));
    if (!open.ok()) {
        *error = open.result.userMessage;
        return 0;
    }
    int run = open.rows.isEmpty() ? 0 : open.rows.first().value(0).toInt();
    if (run > 0) {
        *done = tessik::GetSqli(
            QStringLiteral("select count(*) from F_AttendanceRun where gz_ym=:y and run_no=:r and riqi is not null"),
            conn, runParams(ym, run));
    } else {
        *done = 0;
        run = tessik::GetSqli(QStringLiteral("select max(run_no) from F_AttendanceRun where gz_ym=:y"), conn,
                  Params(QVariantMap { { QStringLiteral("y"), ym } }))
            + 1;
        const hostdb::DbResult r = conn->exec(
            QStringLiteral("insert into F_AttendanceRun (gz_ym,run_no,state_id) values (:y,:r,0)"), runParams(ym, run));
        if (!r.ok) {
            *error = r.userMessage;
            return 0;
        }
    }
    if (!batch.commit()) {
        *error = batch.lastError().userMessage;
        return 0;
    }
    return run;
}

enum class DayOutcome { Done, AlreadyDone, Failed };

// One day: every script in order, in one transaction. With a month run (`run` > 0) the day is
// left out when the run has done it, and is recorded as done with its own statements, so
// that a kill takes back the whole day or nothing. The failures of the statements are shown
// after the commit, so that no message waits for the clerk while the day holds the write lock.
DayOutcome runDay(Connection *conn, const QList<AccountingScript> &scripts, const QDate &day, const QString &ym,
    int run, bool oneDay, QString *error)
{
    QStringList failures;
    {
        hostdb::BatchTransaction batch(conn);
        if (!batch.isActive()) {
            *error = batch.lastError().userMessage;
            return DayOutcome::Failed;
        }
        if (run > 0
            && tessik::GetSqli(
                   QStringLiteral("select count(*) from F_AttendanceRun where gz_ym=:y and run_no=:r and riqi=:d"),
                   conn, runParams(ym, run, day))
                > 0)
            return DayOutcome::AlreadyDone;
        tessik::Progress &progress = tessik::progress();
        for (int i = 0; i < scripts.size(); ++i) {
            const AccountingScript &s = scripts.at(i);
            if (oneDay)
                progress.showpress(i + 1, int(scripts.size()), QStringLiteral("核算  %1、%2").arg(s.index).arg(s.name));
            runScriptInto(conn, s, day, &failures);
        }
        if (run > 0) {
            const hostdb::DbResult r = conn->exec(
                QStringLiteral("insert into F_AttendanceRun (gz_ym,run_no,riqi,state_id) values (:y,:r,:d,1)"),
                runParams(ym, run, day));
            if (!r.ok) {
                *error = r.userMessage;
                return DayOutcome::Failed;
            }
        }
        if (!batch.commit()) {
            *error = batch.lastError().userMessage;
            return DayOutcome::Failed;
        }
    }
    showFailures(failures);
    return DayOutcome::Done;
}

} // namespace

int runScript(Connection *conn, const AccountingScript &script, const QDate &day)
{
    QStringList failures;
    runScriptInto(conn, script, day, &failures);
    showFailures(failures);
    return int(failures.size());
}

bool runAccounting(Connection *conn, const QList<AccountingScript> &scripts, int period,
    const QDate &calendarDay)
{
    if (!conn)
        return false;
    const QString ym = tessik::GetSqlStr(QStringLiteral("select gz_ym from gz_stat"), conn);
    if (period != 0 && period != 1) {
        tessik::AlertMess(QString(), QStringLiteral("请选择核算周期！"));
        return false;
    }
    int year = 0, month = 0;
    if (!wagePeriod(ym, &year, &month)) {
        tessik::AlertMess(QStringLiteral("提示："),
            QStringLiteral("工资期间“%1”不是六位年月（YYYYMM），没有核算。\r请先在工资发放中设置工资期间。")
                .arg(ym.trimmed()));
        return false;
    }
    const QString period6 = ym.trimmed();
    const bool oneDay = period == 0;
    int firstDay = 1, lastDay = 31;
    int run = 0;
    QString error;
    if (oneDay) {
        firstDay = lastDay = calendarDay.day();
    } else {
        tessik::AlertMess(QString(), QStringLiteral("按月核算"));
        int done = 0;
        if (!ensureRunTable(conn, &error) || (run = beginMonthRun(conn, period6, &done, &error)) == 0) {
            tessik::AlertMess(QStringLiteral("提示："),
                QStringLiteral("按月核算的进度不能记录，没有核算。\r") + error);
            return false;
        }
        if (done > 0)
            tessik::AlertMess(QStringLiteral("提示："),
                QStringLiteral("%1 的按月核算上次没有做完（或另一工作站正在核算）：已核算的 %2 天不再重复核算，"
                               "接着核算其余的天。")
                    .arg(period6)
                    .arg(done));
    }
    tessik::Progress &progress = tessik::progress();
    bool complete = true;
    // Each day holds the write lock while it runs. Days back to back would leave other
    // workstations waiting for a gap until their statements time out (10 s), so a run that has
    // gone on for a second leaves the lock free for a moment longer than a waiting writer's
    // longest pause between tries.
    QElapsedTimer sinceGap;
    sinceGap.start();
    for (int n = firstDay; n <= lastDay; ++n) {
        const QDate day = periodDay(year, month, n);
        if (!day.isValid()) {
            progress.showpress(31, 31, QStringLiteral("核算完成"));
            break;
        }
        const QString t = scriptDate(day);
        progress.showpress(n, lastDay, QStringLiteral("正在核算") + t + QStringLiteral("工资..."));
        if (runDay(conn, scripts, day, period6, run, oneDay, &error) == DayOutcome::Failed) {
            progress.close();
            tessik::AlertMess(QStringLiteral("提示："),
                t + QStringLiteral(" 的核算没有保存，核算停止")
                    + (oneDay ? QStringLiteral("。\r") : QStringLiteral("（已核算的天保留，再按“核算”接着做其余的天）。\r"))
                    + error);
            complete = false;
            break;
        }
        tessik::letMessagesThrough();
        if (sinceGap.elapsed() >= 1000) {
            QThread::msleep(120);
            sinceGap.restart();
        }
        if (n == lastDay) {
            if (oneDay)
                tessik::AlertMess(QStringLiteral("提示："), t + QStringLiteral("计算完成。"));
            else
                tessik::AlertMess(QStringLiteral("提示"), QStringLiteral("本月计算完成！"));
        }
    }
    if (run > 0 && complete)
        conn->exec(QStringLiteral("update F_AttendanceRun set state_id=1 where gz_ym=:y and run_no=:r and riqi is null"),
            runParams(period6, run));
    progress.close();
    return true;
}

Estimate estimate(Connection *conn, const AccountingScript &script, const QDate &day)
{
    Estimate e;
    e.form = scriptForm(script);
    const QString t = scriptDate(day);
    if (e.form == ScriptForm::Independent) {
        tessik::AlertMess(QStringLiteral("测算"), QStringLiteral("此过程不适合估算"));
        return e;
    }
    const QString range = script.range.trimmed();
    if (e.form == ScriptForm::ThreePart) {
        const QStringList parts = tessik::GetStringList(QStringLiteral(";"), script.text, 0);
        const QString cond = QStringLiteral(" where ") + parts.at(2) + quotedDate(day);
        const QString totalText = tessik::GetSqlStr(parts.at(0) + cond, conn);
        const QString countText = tessik::GetSqlStr(parts.at(1) + cond, conn);
        const double total = tessik::GetSqlFloat(parts.at(0) + cond, conn);
        const double count = tessik::GetSqlFloat(parts.at(1) + cond, conn);
        e.message = QStringLiteral("日期：") + t + QStringLiteral("\r合计：") + totalText
            + QStringLiteral("\r人数：") + countText + QStringLiteral("\r平均：")
            + storedText(conn, script.column, count == 0 ? 0 : total / count);
        const QString where = QStringLiteral(" where ") + parts.at(2) + quotedDate(day);
        const auto source = [&](const QString &part, const QString &label, QString *sql, QString *caption) {
            const QString table = sourceTable(part);
            *sql = QStringLiteral("select * from ") + table + where;
            const QString first = table.section(u' ', 0, 0);
            *caption = label
                + tessik::GetSqlStr(QStringLiteral("select mod_name from f_moduinfo where mod_table=:t"), conn,
                    Params(QVariantMap { { QStringLiteral("t"), first } }));
        };
        source(parts.at(0), QStringLiteral("合计值来源："), &e.totalSql, &e.totalCaption);
        source(parts.at(1), QStringLiteral("人数统计来源："), &e.countSql, &e.countCaption);
        e.rangeSql = range.isEmpty()
            ? QStringLiteral("select * from F_Attendance where riqi=:d")
            : QStringLiteral("select * from F_Attendance where (") + range + QStringLiteral(") and riqi=:d");
        tessik::AlertMess(QStringLiteral("测算"), e.message);
        e.ok = true;
        return e;
    }
    // A sub-query script names F_Attendance.ry_no of the update it was written for: it is
    // evaluated for each row the run would write (the day's persons with attendance, in range).
    const QString value = QStringLiteral("(") + subQueryText(script.text) + quotedDate(day) + u')';
    const QString rows = QStringLiteral(" from F_Attendance where chuqin>0 and riqi=:d") + rangeClause(script);
    const QString sql = QStringLiteral("select ry_no,") + value + QStringLiteral(" as cs_value") + rows;
    const hostdb::QueryResult r = conn->query(sql, dayParam(day));
    if (!r.ok()) {
        QString shown = sql;
        shown.replace(QStringLiteral(":d"), u'\'' + t + u'\'');
        tessik::AlertMess(QStringLiteral("脚本错误"), shown + QStringLiteral("  ") + r.result.describe());
        return e;
    }
    for (const QVariantList &row : r.rows) {
        ++e.persons;
        bool ok = false;
        const double v = row.value(1).toDouble(&ok);
        if (ok)
            e.sum += storedText(conn, script.column, v).toDouble();
    }
    e.message = t + QStringLiteral("  人数：") + QString::number(e.persons) + QStringLiteral("  合计：")
        + decimalText(e.sum);
    e.rangeSql = QStringLiteral("select F_Attendance.*,") + value + QStringLiteral(" as [测算值]") + rows
        + QStringLiteral(" order by ry_no");
    tessik::AlertMess(QStringLiteral("测算"), e.message);
    e.ok = true;
    return e;
}

QString generatedCondition(const QString &field, const QStringList &values)
{
    QStringList quoted;
    // Quotes inside a value are doubled, so O'Neil becomes 'O''Neil' and does not end the literal
    // early.
    for (QString v : values)
        quoted << u'\'' + v.replace(u'\'', QStringLiteral("''")) + u'\'';
    // An empty list gives no condition at all, as "in ()" is not valid SQL.
    if (quoted.isEmpty())
        return QString();
    if (quoted.size() == 1)
        return field + QStringLiteral(" = ") + quoted.first();
    return field + QStringLiteral(" in (") + quoted.join(u',') + u')';
}

QStringList quotedValues(const QString &condition)
{
    // Reads back what generatedCondition writes. A doubled quote is taken as part of the value, so
    // "in ('a','b''c')" gives a and b'c.
    static const QRegularExpression literal(QStringLiteral("'((?:[^']|'')*)'"));
    QStringList out;
    for (auto it = literal.globalMatch(condition); it.hasNext();)
        out << it.next().captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
    return out;
}

} // namespace korvex::attendance
