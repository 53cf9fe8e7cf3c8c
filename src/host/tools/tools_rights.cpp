// Users and rights (usermod) and the operation log (f_oplog).

#include "tools.h"
#include "tools_internal.h"

#include "messages.h"

namespace tessik {

using namespace detail;

// Answers what a user may do from the rights in usermod and writes the operation log. The
// administrator passes without a lookup. Getmodwhere joins the user's row conditions with "or"
// into one bracketed piece of a where clause, so "a=1" and "b=2" give "((a=1) or (b=2))"; empty
// text means no restriction. Checkfunc answers the other way round from what one might expect:
// true means refused.
QString Getmodwhere(const QString &user, const QString &table, Connection *conn)
{
    if (!conn || user.isEmpty() || table.isEmpty() || user == administrator())
        return {};
    const QStringList scripts = GetSqlList(
        QStringLiteral("select mod_script from usermod where user_name=? and mod_table=? "
                       "and mod_type=?"),
        conn, { user, table, QStringLiteral("行权限") });
    QStringList parts;
    for (const QString &s : scripts) {
        const QString condition = s.trimmed();
        if (!condition.isEmpty())
            parts << QLatin1Char('(') + condition + QLatin1Char(')');
    }
    if (parts.isEmpty())
        return {};
    return QLatin1Char('(') + parts.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

bool Checkfunc(
    const QString &user, const QString &table, const QString &operation, Connection *conn)
{
    if (user == administrator())
        return false;
    // No connection or no user name counts as not granted, so the operation is refused in doubt.
    const bool granted = conn && !user.isEmpty()
        && GetSqli(QStringLiteral("select count(*) from usermod where user_name=? and mod_table=? "
                                  "and mod_type=? and mod_func=?"),
               conn, { user, table, QStringLiteral("操作"), operation.trimmed() })
            > 0;
    if (granted)
        return false;
    AlertMess(QStringLiteral("提示："),
        QStringLiteral("您没有") + operation.trimmed() + QStringLiteral("权限！"));
    return true;
}

void SetOperationLog(
    const QString &text, const QString &table, const QString &user, Connection *conn)
{
    if (!conn)
        return;
    // The log table is made at its first use, so no separate set-up is needed.
    if (!conn->tableExists(QStringLiteral("f_oplog"))) {
        RunSqlCommand(QStringLiteral("create table f_oplog (log_id int IDENTITY(1,1), "
                                     "log_time datetime, user_name nvarchar(20), "
                                     "table_name nvarchar(50), log_text nvarchar(200))"),
            conn);
    }
    // Texts are cut to the column lengths declared above, so that an overlong one does not make
    // the insert fail.
    RunSqlCommand(QStringLiteral("insert into f_oplog (log_time,user_name,table_name,log_text) "
                                 "values (?,?,?,?)"),
        conn, { QDateTime::currentDateTime(), user.left(20), table.left(50), text.left(200) });
}

} // namespace tessik
