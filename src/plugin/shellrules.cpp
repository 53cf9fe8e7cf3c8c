/*
 * Pure text functions for the shell: each builds its result from its arguments or from constants,
 * with no window, database or stored state, so they can be called in any order.
 */
#include "shellrules.h"

#include <host/tools/tools.h>

namespace korvex {

QString moduleFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Plugins\\korvex.dll");
#else
    return QStringLiteral("Plugins/korvex.so");
#endif
}

QString provisioningKey(const QString &crcText)
{
    return QStringLiteral("JTJJ") + crcText;
}

ShowText parseShowText(const QString &text)
{
    const QStringList parts = tessik::GetStringList(QStringLiteral(","), text, 0);
    ShowText result;
    if (!parts.isEmpty())
        result.caption = parts.at(0);
    if (parts.size() > 1) {
        result.user = parts.at(1);
        // Only the test trims; user itself is stored as it was split off. A part made of blanks
        // alone counts as no user.
        result.hasUser = !result.user.trimmed().isEmpty();
    }
    return result;
}

QString snapshotStatement(const QString &table, const QString &condition, bool hasUnUsed)
{
    QString sql = QStringLiteral("select * into ") + table + QStringLiteral(" from f_rfyr");
    const bool hasWhere = !condition.trimmed().isEmpty();
    if (hasWhere)
        sql += QStringLiteral(" where ") + condition;
    // For table TMP_A without a condition the result is: select * into TMP_A from f_rfyr where
    // (UnUsed=0 or UnUsed is null).
    if (hasUnUsed) {
        // The statement holds a where clause exactly when a condition was added (the table
        // name is a drawn identifier, never the word itself).
        if (hasWhere)
            sql += QStringLiteral(" and (UnUsed=0 or UnUsed is null)");
        else
            sql += QStringLiteral(" where (UnUsed=0 or UnUsed is null)");
    }
    return sql;
}

QStringList functionButtonsOf(const QString &rightList)
{
    QStringList names;
    for (const QString &part : rightList.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        for (const QString &button : kFunctionButtons) {
            // The spelling of kFunctionButtons is returned, once for each button:
            // "fun2,FUN6,,FUN2" gives just FUN2.
            if (button.compare(name, Qt::CaseInsensitive) == 0 && !names.contains(button))
                names << button;
        }
    }
    return names;
}

} // namespace korvex
