/*
 * Builds and runs the SQL that creates, upgrades, fills and empties F_Attendance, one row per
 * person and day. prepareEnvironment has to come first, since the other functions take its columns
 * for granted. A mapping text passes through parseMapping before generateDay or syncSql turns it
 * into a statement, and a statement that fails goes back to the caller as readable text through
 * shownSql. An empty chuqin is the state the functions share: the fills write only where it is
 * null, and clearAttendance restores it. No state is kept here between calls; everything lives in
 * the database.
 */
#include "attendanceops.h"

#include <schema/tableindex.h>

#include <host/db/transaction.h>
#include <host/tools/tools.h>

#include <QDebug>
#include <QLocale>
#include <QRegularExpression>

namespace korvex::attendance {

using hostdb::Connection;
using hostdb::Params;

namespace {

const QString kRyNo = QStringLiteral("ry_no");

// The value is bound by name, so a statement may mention :d several times, as the insert of
// generateDay does, and still needs this one entry.
Params dayParams(const QDate &day) { return Params(QVariantMap { { QStringLiteral("d"), day } }); }
Params dayCountParams(const QDate &day, double n)
{
    return Params(QVariantMap { { QStringLiteral("d"), day }, { QStringLiteral("n"), n } });
}

// Three things depend on this answer: the type of the counter column, the way a column is renamed
// and the form of an update that reads a second table.
bool isAccess(Connection *conn) { return tessik::GetConType(conn) == QStringLiteral("ACCESS"); }

// The order goes in twice because SetSysField takes two position arguments, and both get the same
// number here. The table, its caption, the edit control and the parent module are the same for
// every column of F_Attendance.
void dictionaryRow(int order, const QString &field, const QString &caption, const QString &type,
    int width, const QString &visible, Connection *conn)
{
    tessik::SetSysField(order, order, kTable, kTableCaption, field, caption, type, width, visible,
        QStringLiteral("TMyDBEdit"), QStringLiteral("工资管理"), 0, conn);
}

// A table name cannot be a bound parameter, so the snapshot's name is joined into the SQL text.
// The functions that run such a statement ask this first and give up when the name is no plain
// identifier.
bool snapshotOk(const QString &snapshot) { return Connection::isIdentifier(snapshot); }

} // namespace

// Each step looks at the database before it changes anything, so a repeated run over an up-to-date
// database shows no message and gets straight to the index. The order counts: the column checks
// need the table to exist, and the index needs the day column under its present name riqi.
void prepareEnvironment(Connection *conn)
{
    if (!conn)
        return;
    const QString chr = QStringLiteral("字符型");
    const QString money = QStringLiteral("货币型");
    const QString shown = QStringLiteral("显示");
    if (!tessik::TableExists(kTable, conn)) {
        tessik::AlertMess(QString(), QStringLiteral("第一次运行，创建运行环境....."));
        // The database numbers At_ID itself, from 1 in steps of 1. Access calls such a column
        // COUNTER, the other dialect IDENTITY; the remaining columns are the same in both.
        tessik::RunSqlCommand(isAccess(conn)
                ? QStringLiteral("create table F_Attendance (At_ID COUNTER(1,1),riqi datetime,ry_no "
                                 "varchar(20),ry_name varchar(20),dept_name varchar(20),chuqin money)")
                : QStringLiteral("create table F_Attendance (At_ID int IDENTITY(1,1),riqi datetime,"
                                 "ry_no varchar(20),ry_name varchar(20),dept_name varchar(20),"
                                 "chuqin money)"),
            conn);
        dictionaryRow(0, QStringLiteral("At_ID"), QStringLiteral("At_ID"), QStringLiteral("整数型"),
            4, QStringLiteral("隐藏"), conn);
        dictionaryRow(1, QStringLiteral("riqi"), QStringLiteral("日期"), chr, 4, shown, conn);
        dictionaryRow(2, kRyNo, QStringLiteral("编号"), chr, 4, shown, conn);
        dictionaryRow(3, QStringLiteral("ry_name"), QStringLiteral("姓名"), chr, 4, shown, conn);
        dictionaryRow(4, QStringLiteral("dept_name"), QStringLiteral("部门"), chr, 20, shown, conn);
        dictionaryRow(5, QStringLiteral("chuqin"), QStringLiteral("出勤"), money, 4, shown, conn);
        // The host's module registry keeps mod_show as a number where the text is refused.
        if (!tessik::RunSqlCommand(
                QStringLiteral("insert into f_moduinfo (mod_name,mod_table,mod_parent,mod_show) "
                               "values ('出勤明细表','F_Attendance','工资管理','是')"),
                conn))
            tessik::RunSqlCommand(
                QStringLiteral("insert into f_moduinfo (mod_name,mod_table,mod_parent,mod_show) "
                               "values ('出勤明细表','F_Attendance','工资管理',1)"),
                conn);
    }
    // This column and the next two are not part of the create statement above. A new table and an
    // older one therefore get them by the same checks, each together with its dictionary row.
    if (!tessik::GetFieldExistCon(kTable, QStringLiteral("dept_bjzu"), conn)) {
        tessik::RunSqlCommand(QStringLiteral("alter table F_Attendance add dept_bjzu nvarchar(20)"), conn);
        dictionaryRow(4, QStringLiteral("dept_bjzu"), QStringLiteral("班组"), chr, 20, shown, conn);
    }
    if (!tessik::GetFieldExistCon(kTable, QStringLiteral("ry_xishu"), conn)) {
        tessik::RunSqlCommand(QStringLiteral("alter table F_Attendance add ry_xishu money"), conn);
        dictionaryRow(6, QStringLiteral("ry_xishu"), QStringLiteral("技能系数"), money, 4, shown, conn);
    }
    if (!tessik::GetFieldExistCon(kTable, QStringLiteral("jiaban"), conn)) {
        tessik::RunSqlCommand(QStringLiteral("alter table F_Attendance add jiaban money"), conn);
        dictionaryRow(6, QStringLiteral("jiaban"), QStringLiteral("加班"), money, 4, shown, conn);
    }
    if (tessik::GetFieldExistCon(kTable, QStringLiteral("At_riqi"), conn)) {
        // Access has no sp_rename, so the column is rebuilt in three steps: add riqi, copy the
        // days, drop at_riqi. The copy must stand before the drop, or the days of all existing
        // rows are lost.
        if (isAccess(conn)) {
            tessik::RunSqlCommand(QStringLiteral("alter table F_Attendance add riqi datetime "), conn);
            tessik::RunSqlCommand(QStringLiteral("update F_Attendance set riqi=at_riqi "), conn);
            tessik::RunSqlCommand(QStringLiteral("alter table F_Attendance DROP at_riqi "), conn);
        } else {
            tessik::RunSqlCommand(
                QStringLiteral("EXEC sp_rename 'F_Attendance.at_riqi', 'riqi', 'column'"), conn);
        }
        // The dictionary refers to the column by name, so its row has to follow the rename;
        // otherwise it would still describe at_riqi, which is gone by now.
        tessik::RunSqlCommand(QStringLiteral("update f_system set field_name='riqi' where "
                                             "table_name='F_Attendance' and field_name='at_riqi'"),
            conn);
        tessik::RunSqlCommand(
            QStringLiteral("update f_moduinfo set mod_name='出勤明细表' where mod_table='F_Attendance'"),
            conn);
        tessik::RunSqlCommand(QStringLiteral("update f_system set table_caption='出勤明细表' where "
                                             "table_name='F_Attendance'"),
            conn);
        tessik::AlertMess(QString(), QStringLiteral("配置运行环境....."));
    }
    // The table is tested first because the field test alone would also report a missing column
    // when f_sqlcase itself is absent, and the alter would then have nothing to work on.
    if (tessik::TableExists(QStringLiteral("f_sqlcase"), conn)
        && !tessik::GetFieldExistCon(QStringLiteral("f_sqlcase"), QStringLiteral("Script_Exp"), conn))
        tessik::RunSqlCommand(QStringLiteral("alter table f_sqlcase add Script_Exp ntext"), conn);
    // Every statement of the sheet, of its generation and of the accounting finds its day's
    // rows through this index; without it each reads every day of the table's history.
    if (tessik::TableExists(kTable, conn)) {
        QString error;
        // The day leads the index because the statements fix one day and then match the persons. A
        // failure is only logged: the index affects speed, not results, so the sheet stays usable.
        if (tableindex::ensure(conn, kTable, { QStringLiteral("riqi"), kRyNo }, &error) == tableindex::Outcome::Failed)
            qWarning().noquote() << "attendance: index of F_Attendance not made -" << error;
    }
}

// The mapping is reset to the fixed set first and filled only after the last check. After a false
// it therefore looks like the fixed set too, and callers must go by the return value. For example
// "ry_no,dept_bjzu;ry_no,dept_name" gives two lists of two names, paired by position: dept_bjzu is
// fed from dept_name.
bool parseMapping(const QString &text, SyncMapping *mapping, QString *error)
{
    *mapping = SyncMapping();
    if (text.trimmed().isEmpty())
        return true;
    const QString format = QStringLiteral("\r格式：考勤字段1,考勤字段2;人员字段1,人员字段2，"
                                          "两边字段个数相同，且都含 ry_no。");
    const QStringList parts = tessik::GetStringList(QStringLiteral(";"), text, 1);
    if (parts.size() != 2) {
        *error = (parts.size() < 2 ? QStringLiteral("人员与考勤同步内容设置有误：缺少人员字段部分。")
                                   : QStringLiteral("人员与考勤同步内容设置有误：只能有一个分号。"))
            + format;
        return false;
    }
    const QStringList a = tessik::GetStringList(QStringLiteral(","), parts.at(0), 1);
    const QStringList p = tessik::GetStringList(QStringLiteral(","), parts.at(1), 1);
    // These names become part of SQL text, so both lists are checked in one pass. They are not
    // trimmed here; the message tells the user that spaces around a name are not accepted.
    for (const QString &name : a + p)
        if (!Connection::isIdentifier(name)) {
            *error = QStringLiteral("人员与考勤同步内容设置有误：“%1”不是字段名（字段名前后不能有空格）。")
                         .arg(name)
                + format;
            return false;
        }
    // Names are paired by position, so with lists of unequal length some column would have no
    // partner.
    if (a.size() != p.size()) {
        *error = QStringLiteral("人员与考勤同步内容设置有误：考勤字段 %1 个，人员字段 %2 个，个数必须相同。")
                     .arg(a.size())
                     .arg(p.size())
            + format;
        return false;
    }
    bool found = false;
    // Without ry_no among the attendance columns the generated rows would carry no person number,
    // and every later statement finds its rows by that number. Upper and lower case count as
    // equal.
    for (const QString &name : a)
        found = found || name.compare(kRyNo, Qt::CaseInsensitive) == 0;
    if (!found) {
        *error = QStringLiteral("人员与考勤同步内容设置有误：考勤字段中没有 ry_no。") + format;
        return false;
    }
    mapping->fixed = false;
    mapping->attendance = a;
    mapping->personnel = p;
    return true;
}

// Accepts digits with an optional point and further digits, after trimming: " 7.5 " gives 7.5 and
// "8" gives 8, while "-1", ".5", "7,5" and an empty text are refused. The C locale keeps the point
// as decimal sign whatever the system's language is. On false the value is left as it was.
bool countValue(const QString &text, double *value)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch())
        return false;
    *value = QLocale::c().toDouble(t);
    return true;
}

bool generateDay(Connection *conn, const QString &snapshot, const QDate &day,
    const QString &mappingText, const QString &condition, QString *error, QString *failedSql)
{
    // Cleared at the start, so that a text found here afterwards belongs to this run. A caller has
    // to look at it even after true, because a failed insert is told by this text and not by the
    // return value.
    failedSql->clear();
    SyncMapping mapping;
    if (!parseMapping(mappingText, &mapping, error))
        return false;
    if (!snapshotOk(snapshot)) {
        *error = QStringLiteral("人员临时表不存在，请重新打开集体计件。");
        return false;
    }
    QString sql;
    // Both branches put the day first and then the columns in the same order on each side. With
    // the mapping "ry_no,dept_bjzu;ry_no,dept_name" the result is "Insert into F_Attendance
    // (riqi,ry_no,dept_bjzu) select :d, ry_no,dept_name from" and the snapshot.
    if (mapping.fixed)
        sql = QStringLiteral("Insert into F_Attendance (riqi,ry_no,ry_name,dept_name,dept_bjzu)"
                             " select :d, ry_no,ry_name,dept_name,dept_bjzu from ")
            + snapshot;
    else
        sql = QStringLiteral("Insert into F_Attendance (riqi,") + mapping.attendance.join(u',')
            + QStringLiteral(") select :d, ") + mapping.personnel.join(u',')
            + QStringLiteral(" from ") + snapshot;
    // Persons who already have a row on this day are passed over, so generating a day again adds
    // the missing ones and leaves entered attendance alone. The inner ry_no is that of
    // F_Attendance, the outer one that of the snapshot.
    sql += QStringLiteral(" where ry_no not in (select ry_no from F_Attendance where riqi=:d)");
    if (!condition.trimmed().isEmpty())
        sql += QStringLiteral(" and ") + condition.trimmed();
    if (!tessik::RunSqlCommand(sql, conn, dayParams(day)))
        *failedSql = shownSql(sql, day, conn);
    return true;
}

// Works without the snapshot: whoever has a row in f_jijm on the same day is filled, whether or
// not the snapshot lists them. Values already entered stay, because only null cells match.
bool fillFromPieceWork(Connection *conn, const QDate &day, double count)
{
    return tessik::RunSqlCommand(
        QStringLiteral("update  F_Attendance set chuqin=:n where chuqin is null and  riqi=:d and "
                       "ry_no in (select distinct ry_no from f_jijm where riqi=:d)"),
        conn, dayCountParams(day, count));
}

bool fillFull(Connection *conn, const QString &snapshot, const QDate &day, double count, int *filled)
{
    // Set to 0 before anything can fail, so the caller never reads an old number; the real count
    // is written only once the update has gone through.
    if (filled)
        *filled = 0;
    if (!snapshotOk(snapshot))
        return false;
    // Counted and filled in one transaction, so that the number told is the number filled.
    hostdb::BatchTransaction batch(conn);
    // The count has to come before the update. It looks for null cells under the same condition,
    // and after the update those cells are no longer null.
    const int empty = tessik::GetSqli(
        QStringLiteral("select count(*) from F_Attendance where chuqin is null and riqi=:d and ry_no in "
                       "(select ry_no from ")
            + snapshot + QLatin1Char(')'),
        conn, dayParams(day));
    if (!tessik::RunSqlCommand(
            QStringLiteral("update  F_Attendance set chuqin=:n where chuqin is null and  riqi=:d and "
                           "ry_no in (select ry_no from ")
                + snapshot + QLatin1Char(')'),
            conn, dayCountParams(day, count)))
        return false;
    // With no active transaction there is nothing to commit, and the update counts as done.
    if (batch.isActive() && !batch.commit())
        return false;
    if (filled)
        *filled = empty;
    return true;
}

// Keeps "no rows" (0) apart from "could not be counted" (-1), so a caller must test for the
// negative value before using the number.
int dayRows(Connection *conn, const QString &snapshot, const QDate &day, bool withAttendance)
{
    if (!snapshotOk(snapshot))
        return -1;
    const hostdb::QueryResult r = conn->query(
        QStringLiteral("select count(*) from F_Attendance where ")
            + (withAttendance ? QStringLiteral("chuqin is not null and ") : QString())
            + QStringLiteral("riqi=:d and ry_no in (select ry_no from ") + snapshot + QLatin1Char(')'),
        dayParams(day));
    if (!r.ok() || r.rows.isEmpty())
        return -1;
    return r.rows.first().value(0).toInt();
}

// Writes null and not 0, because null is what the fills look for: cleared rows can be filled
// again, whereas a 0 would count as entered.
bool clearAttendance(Connection *conn, const QString &snapshot, const QDate &day)
{
    if (!snapshotOk(snapshot))
        return false;
    return tessik::RunSqlCommand(
        QStringLiteral("update  F_Attendance set chuqin=null where   riqi=:d and ry_no in (select "
                       "ry_no from ")
            + snapshot + QLatin1Char(')'),
        conn, dayParams(day));
}

// Removes the whole rows, so these persons count as missing on that day and generateDay can insert
// them anew.
bool clearPersons(Connection *conn, const QString &snapshot, const QDate &day)
{
    if (!snapshotOk(snapshot))
        return false;
    return tessik::RunSqlCommand(
        QStringLiteral("delete from  F_Attendance  where   riqi=:d and ry_no in (select ry_no from ")
            + snapshot + QLatin1Char(')'),
        conn, dayParams(day));
}

QString daySql(const QString &rowCondition)
{
    // The condition goes inside the subquery and so speaks of columns of f_rfyr. "dept_bjzu='A'"
    // gives "... from f_rfyr where dept_bjzu='A')"; an empty one leaves the word where out, which
    // would otherwise stand alone.
    QString where = rowCondition.trimmed();
    if (!where.isEmpty())
        where = QStringLiteral(" where ") + where;
    return QStringLiteral("select * from F_Attendance where riqi=:d and ry_no in (select ry_no "
                          "from f_rfyr")
        + where + QLatin1Char(')');
}

// Modes 1 and 2 divide the rows of mode 0 between them without overlap. With :n as 1, a row
// holding 1 belongs to mode 1, while rows holding 0.5 or nothing belong to mode 2. Any other
// number is treated as mode 0, whose statement has no :n.
QString displaySql(int mode, const QString &snapshot)
{
    const QString b = QStringLiteral("riqi=:d and ry_no in (select ry_no from ") + snapshot
        + QLatin1Char(')');
    switch (mode) {
    case 1:
        return QStringLiteral("select * from F_Attendance where  chuqin=:n and ") + b;
    case 2:
        // The null test is needed because in SQL an empty value satisfies neither comparison, and
        // rows without attendance would otherwise appear in neither mode.
        return QStringLiteral("select * from F_Attendance where  (chuqin<:n or chuqin>:n or "
                              "chuqin is null) and ")
            + b;
    default:
        return QStringLiteral("select * from F_Attendance where ") + b;
    }
}

// Reads from f_rfyr itself and not from the snapshot that generateDay uses. Access names both
// tables after update, the other dialect adds a from clause; the assignments and the join are the
// same.
QString syncSql(bool access, const QString &mappingText, QString *error)
{
    SyncMapping mapping;
    if (!parseMapping(mappingText, &mapping, error))
        return QString();
    const QString where
        = QStringLiteral(" where F_Attendance.ry_no=f_rfyr.ry_no and F_Attendance.riqi= :d");
    if (mapping.fixed) {
        const QString set = QStringLiteral(
            "F_Attendance.ry_name=f_rfyr.ry_name ,F_Attendance.dept_name=f_rfyr.dept_name,"
            "F_Attendance.dept_bjzu=f_rfyr.dept_bjzu  ");
        return access ? QStringLiteral("update F_Attendance,f_rfyr set ") + set + where
                      : QStringLiteral("update F_Attendance set ") + set
                + QStringLiteral("from f_rfyr ") + where;
    }
    // Copies are taken because the ry_no pair is removed from both lists at the same index, which
    // keeps the remaining pairs aligned. ry_no joins the two tables, so assigning it would change
    // nothing.
    QStringList a = mapping.attendance;
    QStringList p = mapping.personnel;
    for (int i = 0; i < a.size(); ++i)
        if (a.at(i).compare(kRyNo, Qt::CaseInsensitive) == 0) {
            a.removeAt(i);
            p.removeAt(i);
            break;
        }
    QStringList assignments;
    // From "ry_no,dept_bjzu;ry_no,dept_name" one assignment is left: "
    // F_Attendance.dept_bjzu=f_rfyr.dept_name".
    for (int i = 0; i < a.size(); ++i)
        assignments << QStringLiteral(" F_Attendance.") + a.at(i) + QStringLiteral("=f_rfyr.") + p.at(i);
    const QString set = assignments.join(u',');
    return access ? QStringLiteral("update F_Attendance,f_rfyr set ") + set + where
                  : QStringLiteral("update F_Attendance set ") + set + QStringLiteral(" from f_rfyr")
            + where;
}

// Follows the same convention as generateDay: false means nothing was sent to the database, true
// with a text in failedSql means the statement was sent and failed.
bool synchronise(Connection *conn, const QDate &day, const QString &mappingText, QString *error,
    QString *failedSql)
{
    failedSql->clear();
    const QString sql = syncSql(isAccess(conn), mappingText, error);
    if (sql.isEmpty())
        return false;
    if (!tessik::RunSqlCommand(sql, conn, dayParams(day)))
        *failedSql = shownSql(sql, day, conn);
    return true;
}

// For display only; the statement that runs keeps its bound parameter. The replacement is purely
// textual and hits every ":d", so it suits statements with the day as their parameter, not the
// range statements with :d1 and :d2.
QString shownSql(const QString &sql, const QDate &day, Connection *conn)
{
    QString s = sql;
    s.replace(QStringLiteral(":d"), tessik::DateLiteral(day, conn));
    return s;
}

} // namespace korvex::attendance
