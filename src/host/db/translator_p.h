#pragma once
// Internals of the statement translator, shared by its source files.

#include "tokenizer.h"
#include "translator.h"

#include <QHash>

namespace hostdb::translate {

using sqltok::Token;
using sqltok::TokenType;
using Tokens = QList<Token>;

// What one translation knows while it works.
struct Context {
    Dialect dialect = Dialect::Server;
    const SchemaLookup *schema = nullptr;
    QString currentDatabase; // changes with `use X` inside the text
    QStringList databases; // other databases named by three-part names
    QString error; // first refusal

    // Columns of a table, asked once per translation.
    const std::optional<QList<ColumnInfo>> &columns(const QString &database, const QString &table);
    bool fail(const QString &message)
    {
        if (error.isEmpty())
            error = message;
        return false;
    }

private:
    QHash<QString, std::optional<QList<ColumnInfo>>> m_columns;
};

Token makeToken(TokenType type, const QString &text, const QString &space = QStringLiteral(" "));
Token makeWord(const QString &text, const QString &space = QStringLiteral(" "));
Token makeOp(const QString &text, const QString &space = QString());

// Index of the bracket matching the "(" at `open`, or -1.
int matchingClose(const Tokens &t, int open);
// Index of the "(" matching the ")" at `close`, or -1.
int matchingOpen(const Tokens &t, int close);
// Splits [from, to) at commas of depth 0; each piece as [begin, end).
QList<QPair<int, int>> splitTopLevel(const Tokens &t, int from, int to);
// First index in [from, to) at depth 0 where `pred` holds, or -1.
template <typename Pred> int findTopLevel(const Tokens &t, int from, int to, Pred pred)
{
    int depth = 0;
    for (int i = from; i < to; ++i) {
        if (t[i].isOp('(')) {
            ++depth;
        } else if (t[i].isOp(')')) {
            --depth;
        } else if (depth == 0 && pred(t[i]))
            return i;
    }
    return -1;
}
int findWord(const Tokens &t, int from, int to, QLatin1String word);

// The text of tokens [from, to) as SQLite reads it, spacing kept as written.
QString renderTokens(const Tokens &t, int from, int to);
QString renderTokens(const Tokens &t);
// The tokens as the user wrote them (for error texts).
QString sourceText(const Tokens &t, int from, int to);

bool isKeyword(const Token &t);

// Rewrites functions, literals, names and operators of one statement for SQLite.
// Returns false (ctx.error set) when the dialect refuses a construct.
bool translateExpressions(Tokens &t, Context &ctx);

// Date literal text (#...#) as "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss"; empty when invalid.
QString normaliseDateLiteral(const QString &text);

} // namespace hostdb::translate
