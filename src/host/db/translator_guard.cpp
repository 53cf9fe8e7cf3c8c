// Refusals of hostile statement texts and the recursion limit of common table expressions.

#include "translator_guard.h"

using hostdb::sqltok::quoteName;

namespace hostdb::translate {

namespace {

// Checks tokenised statements before the engine sees them and words the errors for what is
// refused. A refusal is stored through ctx.fail, which keeps the first message and returns false,
// so a false result means ctx.error is set. The recursion pass cuts out the option clause, walks
// the expressions of a leading WITH, has self-referring ones rewritten as text with an added level
// column, and tokenises that text back into t. Shapes the pass does not recognise are left as
// written with a true result.
QString notAllowed(const QString &what)
{
    return QStringLiteral("'%1' is not allowed in a statement text: statements do not reach "
                          "the database files, settings or extensions of the engine.")
        .arg(what);
}

} // namespace

QString refusedText(const QString &sql)
{
    // The reported position counts from 1: a NUL right after "ab" is at position 3.
    if (sql.contains(QChar(0)))
        return QStringLiteral("The statement text contains a NUL character (U+0000) at "
                              "position %1; it is not run.")
            .arg(sql.indexOf(QChar(0)) + 1);
    return {};
}

bool refuseEngineControl(const Tokens &t, Context &ctx)
{
    if (t.isEmpty())
        return true;
    // Compared with the first token alone, so these words stay usable later in the statement, for
    // example as column names.
    for (const char *word : { "attach", "detach", "pragma", "vacuum" }) {
        if (t.first().isWord(QLatin1String(word)))
            return ctx.fail(notAllowed(QString::fromLatin1(word).toUpper()));
    }
    for (int i = 0; i + 1 < t.size(); ++i) {
        const Token &k = t[i];
        // Brackets and quotes do not hide a call: [load_extension](...) is tested like the bare
        // word.
        if (k.type != TokenType::Word && k.type != TokenType::Bracketed
            && k.type != TokenType::Quoted)
            continue;
        if (!t[i + 1].isOp('('))
            continue;
        const QString name = k.text.toLower();
        if (name == QLatin1String("load_extension"))
            return ctx.fail(notAllowed(QStringLiteral("load_extension")));
        if (name.startsWith(QLatin1String("pragma_")))
            return ctx.fail(notAllowed(k.text));
    }
    return true;
}

namespace {

bool isName(const Token &k)
{
    // A keyword is a name when bracketed or quoted but not when bare, so in `from c where` the
    // word after c is not taken for an alias.
    return (k.type == TokenType::Word && !isKeyword(k)) || k.type == TokenType::Bracketed
        || k.type == TokenType::Quoted;
}

bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Takes `option (maxrecursion n)` out of the statement; *limit is n (100 without it).
bool takeOption(Tokens &t, Context &ctx, qint64 *limit)
{
    *limit = 100;
    // The search stays at bracket depth 0, so an option clause inside a sub-select is not found.
    const int at = findTopLevel(t, 1, int(t.size()),
        [](const Token &k) { return k.isWord(QLatin1String("option")); });
    if (at < 0 || at + 1 >= t.size() || !t[at + 1].isOp('('))
        return true;
    const int close = matchingClose(t, at + 1);
    if (close < 0)
        return true;
    const auto hints = splitTopLevel(t, at + 2, close);
    for (const auto &[b, e] : hints) {
        if (e - b != 2 || !t[b].isWord(QLatin1String("maxrecursion"))
            || t[b + 1].type != TokenType::Number)
            return true; // other hints: the engine reports them
        bool ok = false;
        const qint64 n = t[b + 1].text.toLongLong(&ok);
        // 0 passes and means no limit. A number that toLongLong cannot read, such as 1.5, gets the
        // same refusal as one above 32767.
        if (!ok || n < 0 || n > 32767)
            return ctx.fail(QStringLiteral("The MAXRECURSION option exceeds the allowed maximum "
                                           "of 32767."));
        *limit = n;
    }
    t.erase(t.begin() + at, t.begin() + close + 1);
    return true;
}

struct Member {
    // Half-open range of token indexes; end is the UNION or the closing bracket that follows the
    // select.
    int begin = 0, end = 0; // the select
    bool recursive = false;
    int reference = -1; // the token naming the expression itself
};

// Index of a reference to `name` in [b, e) as a table (not a qualifier or a call), or -1.
int selfReference(const Tokens &t, int b, int e, const QString &name)
{
    // Scans at every depth, so a reference inside a sub-select counts too; the first match wins.
    for (int i = b; i < e; ++i) {
        if (!isName(t[i]) || !sameText(t[i].text, name))
            continue;
        if (i > b && t[i - 1].isOp('.'))
            continue;
        // `c.n` qualifies a column and `c(` is a call; neither reads c as a table.
        if (i + 1 < e && (t[i + 1].isOp('.') || t[i + 1].isOp('(')))
            continue;
        return i;
    }
    return -1;
}

// The names of the columns a select gives, as the engine names them; false when one cannot
// be told (*unnamed: its number, 0 when a star could not be expanded).
bool columnNames(const Tokens &t, int b, int e, Context &ctx, QStringList *names, int *unnamed)
{
    *unnamed = 0;
    int i = b + 1; // after select
    if (i < e && (t[i].isWord(QLatin1String("distinct")) || t[i].isWord(QLatin1String("all"))))
        ++i;
    const int fromAt = findWord(t, i, e, QLatin1String("from"));
    const int listEnd = fromAt < 0 ? e : fromAt;
    int number = 0;
    for (const auto &[ib, ie] : splitTopLevel(t, i, listEnd)) {
        ++number;
        if (ib >= ie)
            return false;
        // The last token of an item names the column: `t.id`, `price as id` and `price id` all
        // give id.
        const Token &last = t[ie - 1];
        if (last.isOp('*')) {
            // select * from one table: its columns
            if (fromAt < 0)
                return false;
            int at = fromAt + 1;
            QString database, table;
            if (at < e && isName(t[at])) {
                table = t[at].text;
                ++at;
                if (at + 1 < e && t[at].isOp('.') && isName(t[at + 1])) {
                    database = table;
                    table = t[at + 1].text;
                    at += 2;
                }
            }
            if (table.isEmpty())
                return false;
            // A comma or a join brings in further tables whose columns the star covers too, so the
            // lookup of a single table would give too few names.
            const int stop = findTopLevel(t, at, e, [](const Token &k) {
                return k.isOp(',') || k.isWord(QLatin1String("join"));
            });
            if (stop >= 0)
                return false;
            const auto &cols = ctx.columns(database, table);
            if (!cols)
                return false;
            for (const ColumnInfo &c : *cols)
                names->append(c.name);
            continue;
        }
        // In `select id, count(*)` the second item ends with a bracket, so *unnamed becomes 2 and
        // the caller can cite that column in its error.
        if (!isName(last)) {
            *unnamed = number;
            return false;
        }
        if (ie - ib >= 2) {
            const Token &before = t[ie - 2];
            // `a + b` ends in a name but has none itself. After a closing bracket the name is an
            // alias, as in `(a + b) total`, and after a dot it is the column in `t.id`.
            if (before.type == TokenType::Op && !before.isOp(')') && !before.isOp('.')) {
                *unnamed = number;
                return false;
            }
        }
        names->append(last.text);
    }
    return !names->isEmpty();
}

// One common table expression [open, close] (its brackets) named `name`: rewritten into
// tokens when it refers to itself; false with ctx.error set when refused, true otherwise
// (*out empty: left as it is).
bool limitOne(const Tokens &t, int open, int close, const QString &name,
    const QStringList &declared, qint64 limit, Context &ctx, QString *out)
{
    QList<Member> members;
    QList<bool> unionAll; // between member i and i + 1
    int b = open + 1;
    int depth = 0;
    // Runs up to and including close, which ends the last member as a UNION ends the earlier ones.
    // The i < close tests keep that bracket out of the depth count.
    for (int i = open + 1; i <= close; ++i) {
        if (i < close && t[i].isOp('(')) {
            ++depth;
        } else if (i < close && t[i].isOp(')')) {
            --depth;
        } else if (i == close || (depth == 0 && t[i].isWord(QLatin1String("union")))) {
            Member m;
            m.begin = b;
            m.end = i;
            m.reference = selfReference(t, b, i, name);
            m.recursive = m.reference >= 0;
            members.append(m);
            if (i == close)
                break;
            // `all` belongs to the operator, so the next member starts behind it; for a plain
            // UNION it starts one token earlier.
            const bool all = i + 1 < close && t[i + 1].isWord(QLatin1String("all"));
            unionAll.append(all);
            b = all ? i + 2 : i + 1;
        }
    }
    bool anyRecursive = false;
    for (const Member &m : members)
        anyRecursive = anyRecursive || m.recursive;
    if (!anyRecursive)
        return true;
    for (int i = 0; i < members.size(); ++i) {
        if (members[i].begin >= members[i].end || !t[members[i].begin].isWord(QLatin1String("select")))
            return true; // not a plain select: the engine reads it as written
        if (i > 0 && members[i].recursive && !unionAll[i - 1])
            return ctx.fail(QStringLiteral("Recursive common table expression '%1' does not "
                                           "contain a top-level UNION ALL operator.")
                                .arg(name));
        // Once this loop is through, the members stand in order: anchors first, then the recursive
        // ones. The level column relies on that.
        if (i > 0 && members[i - 1].recursive && !members[i].recursive)
            return true; // an anchor after a recursive part: the engine's own order rules
    }
    // A first member that refers to itself leaves no anchor to start the levels at 0.
    if (members.first().recursive)
        return ctx.fail(QStringLiteral("Recursive common table expression '%1' does not "
                                       "contain a top-level UNION ALL operator.")
                            .arg(name));
    // Declared names win; without them the first select names the columns, as it does for a union.
    QStringList names = declared;
    if (names.isEmpty()) {
        int unnamed = 0;
        if (!columnNames(t, members.first().begin, members.first().end, ctx, &names, &unnamed)) {
            if (unnamed > 0)
                return ctx.fail(QStringLiteral("No column name was specified for column %1 of "
                                               "'%2'.")
                                    .arg(unnamed)
                                    .arg(name));
            return true; // the columns are not known here: the expression runs unlimited
        }
    }
    const QString levels = quoteName(name + QStringLiteral("__levels"));
    const QString level = quoteName(QStringLiteral("hostdb_level"));
    QStringList quoted;
    for (const QString &n : names)
        quoted << quoteName(n);
    QString body;
    for (int i = 0; i < members.size(); ++i) {
        const Member &m = members[i];
        // A plain UNION can remain only between anchors here. They all carry level 0, so the extra
        // column does not change which rows count as duplicates.
        if (i > 0)
            body += unionAll[i - 1] ? QStringLiteral(" UNION ALL ") : QStringLiteral(" UNION ");
        // The select list is split from the rest so that the level can be appended as its last
        // column, matching the column order of the new header.
        const int fromAt = findWord(t, m.begin + 1, m.end, QLatin1String("from"));
        const int listEnd = fromAt < 0 ? m.end : fromAt;
        QString levelExpr = QStringLiteral("0");
        Tokens rest = t.mid(listEnd, m.end - listEnd);
        if (m.recursive) {
            const int ref = m.reference;
            // This also keeps the index ref - listEnd below from going negative, including when
            // the member has no FROM and listEnd is its end.
            if (ref < listEnd)
                return true; // referred to in a sub-select of the list: read as written
            QString qualifier = name;
            bool aliased = false;
            // An alias hides the table name, so the level has to be read through it: `from c as p`
            // and `from c p` both need p as the qualifier.
            if (ref + 2 < m.end && t[ref + 1].isWord(QLatin1String("as")) && isName(t[ref + 2])) {
                qualifier = t[ref + 2].text;
                aliased = true;
            } else if (ref + 1 < m.end && isName(t[ref + 1])) {
                qualifier = t[ref + 1].text;
                aliased = true;
            }
            Token &k = rest[ref - listEnd];
            k.type = TokenType::Word;
            // Without an alias the original name is added as one, so that references such as c.n
            // in this member still resolve after the table is renamed.
            k.text = aliased ? levels : levels + QStringLiteral(" AS ") + quoteName(name);
            // Anchors give level 0 and each recursive step passes on the level of its source row
            // plus 1, together with the limit.
            levelExpr = QStringLiteral("hostdb_recursion(%1.%2 + 1, %3)")
                            .arg(quoteName(qualifier), level)
                            .arg(limit);
        }
        body += renderTokens(t, m.begin, listEnd).trimmed() + QStringLiteral(", ") + levelExpr;
        if (!rest.isEmpty())
            body += QLatin1Char(' ') + renderTokens(rest).trimmed();
    }
    *out = QStringLiteral("%1(%2, %3) AS (%4), %5(%2) AS (SELECT %2 FROM %1)")
               .arg(levels, quoted.join(QStringLiteral(", ")), level, body, quoteName(name));
    // For c(n) as `select 1 union all select n + 1 from c`, *out holds c__levels(n, hostdb_level)
    // with the levels, then c(n) selecting just n from it. The rest of the statement therefore
    // sees c without the extra column.
    return true;
}

} // namespace

bool limitRecursion(Tokens &t, Context &ctx)
{
    if (t.isEmpty())
        return true;
    qint64 limit = 100;
    // Runs before the test for WITH, so a maxrecursion clause is also removed from statements that
    // have no common table expression.
    if (!takeOption(t, ctx, &limit))
        return false;
    if (!t.first().isWord(QLatin1String("with")))
        return true;
    const int n = int(t.size());
    int i = 1;
    // The word is dropped from the rebuilt text, which SQLite allows: it accepts recursive
    // expressions after a plain WITH.
    if (i < n && t[i].isWord(QLatin1String("recursive")))
        ++i;
    QString text = QStringLiteral("WITH ");
    bool changed = false;
    int copied = i; // tokens before it are in `text`
    while (i < n && isName(t[i])) {
        const int start = i;
        const QString name = t[i].text;
        ++i;
        QStringList declared;
        if (i < n && t[i].isOp('(')) {
            const int close = matchingClose(t, i);
            if (close < 0)
                return true;
            for (const auto &[b, e] : splitTopLevel(t, i + 1, close)) {
                // Each declared column must be a single name token. Returning here leaves t
                // unrewritten, because it is assigned only after the whole clause has been read.
                if (e - b != 1 || !isName(t[b]))
                    return true;
                declared << t[b].text;
            }
            i = close + 1;
        }
        if (i + 1 >= n || !t[i].isWord(QLatin1String("as")) || !t[i + 1].isOp('('))
            return true;
        const int open = i + 1;
        const int close = matchingClose(t, open);
        if (close < 0)
            return true;
        QString rewritten;
        if (!limitOne(t, open, close, name, declared, limit, ctx, &rewritten))
            return false;
        // Copies what lies between two expressions, such as the comma; for the first one the range
        // is empty.
        text += renderTokens(t, copied, start);
        if (!rewritten.isEmpty()) {
            // The token's own leading space is added when something was copied before it; the
            // first expression follows the blank in "WITH ".
            text += (start > copied ? t[start].space : QString()) + rewritten;
            changed = true;
        } else {
            text += (start > copied ? t[start].space : QString())
                + renderTokens(t, start, close + 1);
        }
        copied = close + 1;
        i = close + 1;
        if (i < n && t[i].isOp(',')) {
            ++i;
            continue;
        }
        break;
    }
    if (!changed)
        return true;
    text += renderTokens(t, copied, n);
    // The rewriting is plain text while callers work on tokens, so it is read again; if that
    // fails, t keeps its tokens.
    const sqltok::TokenList again = sqltok::tokenize(text);
    if (!again.ok)
        return true;
    t = again.tokens;
    if (!t.isEmpty())
        t.first().space.clear();
    return true;
}

QString refusedByEngine(const QString &what)
{
    return notAllowed(what);
}

QString recursionExhausted(qint64 levels)
{
    return QStringLiteral("The statement terminated. The maximum recursion %1 has been "
                          "exhausted before statement completion.")
        .arg(levels);
}

} // namespace hostdb::translate
