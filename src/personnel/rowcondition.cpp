/*
 * Decides whether a text can stand as one condition after "where", and words the message for a
 * refusal. The text is split into tokens, which are then walked once while the depth of open
 * parentheses is counted. Statement words, semicolons and line comments are refused at any depth,
 * clause words only at depth 0. The check looks at the form alone: whether columns exist or the
 * expression is complete is left to the database.
 */
#include "rowcondition.h"

#include <host/db/tokenizer.h>

#include <QSet>

namespace korvex::personnel {

using hostdb::sqltok::TokenType;

bool isRowCondition(const QString &condition)
{
    // A blank text means no restriction and is accepted.
    if (condition.trimmed().isEmpty())
        return true;
    // C string interfaces stop at a null character, so the text checked and the text run could
    // differ.
    if (condition.contains(QChar(0)))
        return false;
    const hostdb::sqltok::TokenList list = hostdb::sqltok::tokenize(condition);
    // A text that is not blank but yields no tokens, such as a lone comment, is refused too.
    if (!list.ok || list.tokens.isEmpty())
        return false;
    // Words that begin or carry a statement of their own: never part of a condition.
    static const QSet<QString> statementWords = {
        QStringLiteral("INSERT"),
        QStringLiteral("UPDATE"),
        QStringLiteral("DELETE"),
        QStringLiteral("MERGE"),
        QStringLiteral("TRUNCATE"),
        QStringLiteral("DROP"),
        QStringLiteral("CREATE"),
        QStringLiteral("ALTER"),
        QStringLiteral("EXEC"),
        QStringLiteral("EXECUTE"),
        QStringLiteral("DECLARE"),
        QStringLiteral("SET"),
        QStringLiteral("INTO"),
        QStringLiteral("GRANT"),
        QStringLiteral("REVOKE"),
        QStringLiteral("DENY"),
        QStringLiteral("BEGIN"),
        QStringLiteral("COMMIT"),
        QStringLiteral("ROLLBACK"),
        QStringLiteral("SAVE"),
        QStringLiteral("GO"),
        QStringLiteral("USE"),
        QStringLiteral("ATTACH"),
        QStringLiteral("DETACH"),
        QStringLiteral("PRAGMA"),
        QStringLiteral("VACUUM"),
        QStringLiteral("REINDEX"),
        QStringLiteral("SHUTDOWN"),
        QStringLiteral("BACKUP"),
        QStringLiteral("RESTORE"),
        QStringLiteral("DBCC"),
        QStringLiteral("KILL"),
        QStringLiteral("WAITFOR"),
        QStringLiteral("RECONFIGURE"),
        QStringLiteral("BULK"),
        QStringLiteral("OPENROWSET"),
        QStringLiteral("OPENDATASOURCE"),
        QStringLiteral("OPENQUERY"),
        QStringLiteral("PRINT"),
        QStringLiteral("RAISERROR"),
        QStringLiteral("THROW"),
        QStringLiteral("RETURN"),
        QStringLiteral("WHILE"),
        QStringLiteral("IF"),
        QStringLiteral("GOTO"),
    };
    // Outside parentheses these end the condition and begin another clause or statement;
    // inside, a subquery ("ry_no in (select ...)") may use them.
    static const QSet<QString> clauseWords = {
        QStringLiteral("SELECT"),
        QStringLiteral("FROM"),
        QStringLiteral("WHERE"),
        QStringLiteral("GROUP"),
        QStringLiteral("ORDER"),
        QStringLiteral("HAVING"),
        QStringLiteral("UNION"),
        QStringLiteral("INTERSECT"),
        QStringLiteral("EXCEPT"),
        QStringLiteral("OPTION"),
        QStringLiteral("FOR"),
        QStringLiteral("COMPUTE"),
        QStringLiteral("LIMIT"),
        QStringLiteral("WITH"),
        QStringLiteral("VALUES"),
    };
    // Number of parentheses open at the current token.
    int depth = 0;
    // A line comment would swallow what the statement appends after the condition.
    if (list.trailing.contains(QLatin1String("--")))
        return false;
    for (const hostdb::sqltok::Token &t : list.tokens) {
        // Only the space before a token is searched, so dashes within a token's own text do not
        // count.
        if (t.space.contains(QLatin1String("--")))
            return false;
        switch (t.type) {
        case TokenType::Semicolon:
            return false;
        case TokenType::Op:
            // A closing parenthesis without an opening one is refused at once: "a=1) or (b=2"
            // balances in number but reaches -1 at the first ")".
            if (t.isOp('('))
                ++depth;
            else if (t.isOp(')') && --depth < 0)
                return false;
            break;
        case TokenType::Word: {
            // Whole words are compared in upper case: "Drop" matches, while a column called
            // updated does not match UPDATE.
            const QString word = t.text.toUpper();
            if (statementWords.contains(word))
                return false;
            // "ry_no in (select ry_no from t)" passes because select and from stand at depth 1;
            // "1=1 order by ry_no" fails at order, at depth 0.
            if (depth == 0 && clauseWords.contains(word))
                return false;
            break;
        }
        default:
            break;
        }
    }
    // A parenthesis left open, as in "(a=1", ends with depth 1 and is refused, since it would take
    // in whatever the statement appends.
    return depth == 0;
}

QString rowConditionRefusal(const QString &condition)
{
    // The refused text follows unchanged, so the administrator can recognise the setting to
    // correct.
    return QStringLiteral(
               "本用户的人员数据权限设置不是一个条件，人员信息未读取，请系统管理员修改：\r")
        + condition;
}

} // namespace korvex::personnel
