// Expression-level rewriting: functions, literals, three-part names, `top`, text `+`.

#include "translator_p.h"

#include "collation.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>
#include <QTime>

namespace hostdb::translate {

using sqltok::quoteString;

// Looks a table up once per key and keeps the answer, including nullopt for a table that does not
// exist, so a repeated miss costs no second schema query. The key is lower-cased, so `Orders` and
// `ORDERS` share one entry. Without a schema object the result is nullopt. The returned reference
// points into the cache; insertedDates and columnKind both finish with it before asking for
// another table, and new callers should do the same.
const std::optional<QList<ColumnInfo>> &Context::columns(
    const QString &database, const QString &table)
{
    const QString key = database.toLower() + QLatin1Char('.') + table.toLower();
    auto it = m_columns.find(key);
    if (it == m_columns.end())
        it = m_columns.insert(key, schema ? schema->columns(database, table) : std::nullopt);
    return it.value();
}

Token makeToken(TokenType type, const QString &text, const QString &space)
{
    Token t;
    t.type = type;
    t.text = text;
    t.space = space;
    return t;
}

Token makeWord(const QString &text, const QString &space)
{
    return makeToken(TokenType::Word, text, space);
}

Token makeOp(const QString &text, const QString &space)
{
    return makeToken(TokenType::Op, text, space);
}

// `open` must be the index of a '('. Returns the index of the ')' that balances it, or -1 when the
// brackets do not close, which callers must test before they use it as a range end.
int matchingClose(const Tokens &t, int open)
{
    int depth = 0;
    for (int i = open; i < t.size(); ++i) {
        if (t[i].isOp('('))
            ++depth;
        else if (t[i].isOp(')') && --depth == 0)
            return i;
    }
    return -1;
}

// Mirror of matchingClose, walking backwards from a ')' at `close`; -1 when there is no partner.
// leftKind uses it to find where a bracketed left operand begins.
int matchingOpen(const Tokens &t, int close)
{
    int depth = 0;
    for (int i = close; i >= 0; --i) {
        if (t[i].isOp(')'))
            ++depth;
        else if (t[i].isOp('(') && --depth == 0)
            return i;
    }
    return -1;
}

// Splits the half-open range [from, to) at commas outside brackets and returns half-open index
// pairs. For the tokens `a , f ( b , c )` over 0 to 8 the result is {0,1} and {2,8}, as the inner
// comma sits at depth 1. An empty range still gives one empty part, so a caller that needs content
// has to look at the part's bounds.
QList<QPair<int, int>> splitTopLevel(const Tokens &t, int from, int to)
{
    QList<QPair<int, int>> parts;
    int depth = 0;
    int start = from;
    for (int i = from; i < to; ++i) {
        if (t[i].isOp('('))
            ++depth;
        else if (t[i].isOp(')'))
            --depth;
        else if (depth == 0 && t[i].isOp(',')) {
            parts.append({ start, i });
            start = i + 1;
        }
    }
    parts.append({ start, to });
    return parts;
}

int findWord(const Tokens &t, int from, int to, QLatin1String word)
{
    return findTopLevel(t, from, to, [word](const Token &k) { return k.isWord(word); });
}

// The space in front of the first token is left out, so a type name cut from the middle of a call
// comes out without a leading blank. The reserve is just an estimate of the final length.
QString renderTokens(const Tokens &t, int from, int to)
{
    QString out;
    out.reserve((to - from) * 8);
    for (int i = from; i < to; ++i) {
        if (i > from)
            out += t[i].space;
        out += sqltok::render(t[i]);
    }
    return out;
}

QString renderTokens(const Tokens &t)
{
    return renderTokens(t, 0, int(t.size()));
}

// Writes the tokens back in their source quoting: brackets, double quotes and the N prefix are
// restored from the token type, where renderTokens would give the form meant for SQLite.
QString sourceText(const Tokens &t, int from, int to)
{
    QString out;
    for (int i = from; i < to; ++i) {
        if (i > from)
            out += t[i].space;
        switch (t[i].type) {
        case TokenType::Bracketed:
            out += QLatin1Char('[') + t[i].text + QLatin1Char(']');
            break;
        case TokenType::String:
            out += quoteString(t[i].text);
            break;
        case TokenType::NString:
            out += QLatin1Char('N') + quoteString(t[i].text);
            break;
        case TokenType::Quoted:
            out += QLatin1Char('"') + t[i].text + QLatin1Char('"');
            break;
        default:
            out += sqltok::render(t[i]);
        }
    }
    return out;
}

// Decides whether a bare word is syntax or may be a name. tablesOf depends on this to tell an
// alias from the next clause: in `from T where` or in `from T LIMIT 5`, as rewriteTop leaves it,
// the word after T must not be taken as an alias.
bool isKeyword(const Token &t)
{
    // The bounds follow the list: two letters for `on` or `by`, eight for `distinct`. A longer
    // word added to the set would not be found until the upper bound is raised.
    if (t.type != TokenType::Word || t.text.size() > 8 || t.text.size() < 2)
        return false;
    static const QSet<QString> words = {
        QStringLiteral("select"),
        QStringLiteral("from"),
        QStringLiteral("where"),
        QStringLiteral("inner"),
        QStringLiteral("left"),
        QStringLiteral("right"),
        QStringLiteral("full"),
        QStringLiteral("outer"),
        QStringLiteral("cross"),
        QStringLiteral("join"),
        QStringLiteral("on"),
        QStringLiteral("set"),
        QStringLiteral("group"),
        QStringLiteral("order"),
        QStringLiteral("having"),
        QStringLiteral("union"),
        QStringLiteral("as"),
        QStringLiteral("values"),
        QStringLiteral("into"),
        QStringLiteral("and"),
        QStringLiteral("or"),
        QStringLiteral("not"),
        QStringLiteral("in"),
        QStringLiteral("is"),
        QStringLiteral("null"),
        QStringLiteral("like"),
        QStringLiteral("between"),
        QStringLiteral("exists"),
        QStringLiteral("case"),
        QStringLiteral("when"),
        QStringLiteral("then"),
        QStringLiteral("else"),
        QStringLiteral("end"),
        QStringLiteral("distinct"),
        QStringLiteral("all"),
        QStringLiteral("top"),
        QStringLiteral("by"),
        QStringLiteral("limit"),
        QStringLiteral("with"),
        QStringLiteral("update"),
        QStringLiteral("delete"),
        QStringLiteral("insert"),
        QStringLiteral("asc"),
        QStringLiteral("desc"),
    };
    for (QChar c : t.text) {
        if (c.unicode() >= 128)
            return false; // every keyword is ASCII
    }
    return words.contains(t.text.toLower());
}

// Turns a date text into `yyyy-MM-dd` or `yyyy-MM-dd HH:mm:ss`; an empty result means it is not a
// valid date. `3/4/2020 2:05 PM` gives month 3, day 4 and hour 2 + 12, so `2020-03-04 14:05:00`.
// Its own output comes back unchanged, so a literal that passes through twice is not harmed.
QString normaliseDateLiteral(const QString &text)
{
    static const QRegularExpression iso(
        QStringLiteral(
            "^(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})(?:[ T](\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?"
            "(?:\\.\\d+)?\\s*(AM|PM)?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression us(
        QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})(?: "
                       "(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*(AM|PM)?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    int y = 0, m = 0, d = 0;
    QRegularExpressionMatch match = iso.match(text.trimmed());
    if (match.hasMatch()) {
        y = match.captured(1).toInt();
        m = match.captured(2).toInt();
        d = match.captured(3).toInt();
    } else {
        // Access reads slashed dates month first
        match = us.match(text.trimmed());
        if (!match.hasMatch())
            return {};
        m = match.captured(1).toInt();
        d = match.captured(2).toInt();
        y = match.captured(3).toInt();
    }
    // The patterns check digit counts, not ranges, so the calendar check happens here:
    // `2023-02-30` matches but is rejected.
    const QDate date(y, m, d);
    if (!date.isValid())
        return {};
    // Both patterns number the time groups alike, 4 to 6 for hour, minute and second and 7 for the
    // half of the day, so the code below serves either match. A missing seconds group converts to
    // 0, and fractions of a second are matched but dropped.
    if (match.captured(4).isEmpty())
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    int h = match.captured(4).toInt();
    const QString half = match.captured(7).toUpper();
    // 12 PM stays 12 and 12 AM becomes 0; the other PM hours move up by twelve. An hour past 23
    // then fails the time check below.
    if (half == QLatin1String("PM") && h < 12)
        h += 12;
    if (half == QLatin1String("AM") && h == 12)
        h = 0;
    const QTime time(h, match.captured(5).toInt(), match.captured(6).toInt());
    if (!time.isValid())
        return {};
    // Midnight is written as the bare date, so `2020-03-04 00:00:00` and `2020-03-04` end up as
    // the same text and compare equal.
    if (time == QTime(0, 0))
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
        + time.toString(QStringLiteral("HH:mm:ss"));
}

namespace {

bool isServer(const Context &ctx)
{
    return ctx.dialect == Dialect::Server;
}

QString serverNoFunction(const QString &name)
{
    return QStringLiteral("'%1' is not a recognized built-in function name.").arg(name);
}

QString accessNoFunction(const QString &name)
{
    return QStringLiteral("Undefined function '%1' in expression.").arg(name);
}

// True for a token that can name a table, column or database. A double-quoted token counts just
// for the server dialect, because in Access it is a text literal.
bool isName(const Token &t, const Context &ctx)
{
    if (t.type == TokenType::Word)
        return !isKeyword(t);
    return t.type == TokenType::Bracketed || (isServer(ctx) && t.type == TokenType::Quoted);
}

// Literals and quoting that differ between the dialects.
bool rewriteLiterals(Tokens &t, Context &ctx)
{
    for (Token &k : t) {
        switch (k.type) {
        case TokenType::Quoted:
            if (!isServer(ctx))
                k.type = TokenType::String; // Access reads "text" as a text literal
            break;
        case TokenType::NString:
            if (!isServer(ctx))
                return ctx.fail(
                    QStringLiteral("Syntax error (missing operator) in query expression 'N'%1''.")
                        .arg(k.text));
            k.type = TokenType::String;
            break;
        case TokenType::Date: {
            if (isServer(ctx))
                return ctx.fail(QStringLiteral("Incorrect syntax near '#'."));
            const QString iso = normaliseDateLiteral(k.text);
            // An Access date that cannot be read refuses the whole statement, unlike a plain text
            // beside a datetime column, which normaliseDate leaves as it was.
            if (iso.isEmpty())
                return ctx.fail(
                    QStringLiteral("Syntax error in date in query expression '#%1#'.").arg(k.text));
            k.type = TokenType::String;
            k.text = iso;
            break;
        }
        default:
            break;
        }
    }
    return true;
}

// [X].[dbo].[T], X.dbo.T and X..T become "X"."T"; the current database is left out.
void rewriteThreePartNames(Tokens &t, Context &ctx)
{
    for (int i = 0; i + 3 < t.size(); ++i) {
        if (!t[i + 1].isOp('.') || !isName(t[i], ctx))
            continue;
        int tableAt = -1;
        if (t[i + 2].isOp('.') && isName(t[i + 3], ctx)) {
            tableAt = i + 3;
        } else if (i + 4 < t.size() && isName(t[i + 2], ctx) && t[i + 3].isOp('.')
            && isName(t[i + 4], ctx)
            && t[i + 2].text.compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0) {
            tableAt = i + 4;
        }
        if (tableAt < 0)
            continue;
        const QString database = t[i].text;
        Token table = t[tableAt];
        table.type = TokenType::Bracketed;
        // For the current database the whole name shrinks to the table token, which takes over the
        // space that stood before the database name; otherwise it would run into the word in front
        // of it.
        if (database.compare(ctx.currentDatabase, Qt::CaseInsensitive) == 0) {
            table.space = t[i].space;
            t.erase(t.begin() + i, t.begin() + tableAt + 1);
            t.insert(i, table);
        } else {
            // Each other database is recorded once, whatever its letter case, so that it can be
            // attached before the statement runs.
            if (!ctx.databases.contains(database, Qt::CaseInsensitive))
                ctx.databases.append(database);
            Token db = t[i];
            db.type = TokenType::Bracketed;
            table.space.clear();
            t.erase(t.begin() + i, t.begin() + tableAt + 1);
            t.insert(i, db);
            t.insert(i + 1, makeOp(QStringLiteral(".")));
            t.insert(i + 2, table);
        }
    }
}

// dbo.T: the only schema there is; the table itself.
void dropDefaultSchema(Tokens &t, Context &ctx)
{
    for (int i = 0; i + 2 < t.size(); ++i) {
        if (t[i].text.compare(QLatin1String("dbo"), Qt::CaseInsensitive) != 0 || !isName(t[i], ctx)
            || !t[i + 1].isOp('.') || !isName(t[i + 2], ctx) || (i > 0 && t[i - 1].isOp('.')))
            continue;
        t[i + 2].space = t[i].space;
        t.erase(t.begin() + i, t.begin() + i + 2);
    }
}

// COLLATE with a name the engine's text order stands for: the server's default collation of a
// Chinese database, the database's default, and NOCASE, the name an older engine gave the
// order. Other names stay (SQLite refuses them: "no such collation sequence").
void rewriteCollations(Tokens &t)
{
    for (int i = 0; i + 1 < t.size(); ++i) {
        if (!t[i].isWord(QLatin1String("collate")))
            continue;
        Token &name = t[i + 1];
        if (name.type != TokenType::Word && name.type != TokenType::Bracketed
            && name.type != TokenType::Quoted)
            continue;
        if (name.text.compare(QLatin1String("Chinese_PRC_CI_AS"), Qt::CaseInsensitive) == 0
            || name.text.compare(QLatin1String("database_default"), Qt::CaseInsensitive) == 0
            || name.text.compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0) {
            // The type is reset to Word as well, so a name written in brackets or quotes is
            // replaced by the plain collation name.
            name.type = TokenType::Word;
            name.text = QLatin1String(collation::kName);
        }
    }
}

void renameCall(Tokens &t, int i, const QString &name)
{
    t[i].text = name;
}

// datediff(day, ...) / dateadd(d, ...): the interval word becomes a text argument.
bool quoteInterval(Tokens &t, int nameAt, Context &ctx)
{
    const int arg = nameAt + 2;
    if (arg >= t.size())
        return true;
    Token &unit = t[arg];
    if (isServer(ctx)) {
        if (unit.type != TokenType::Word)
            return ctx.fail(QStringLiteral("Invalid parameter 1 specified for %1.")
                                .arg(t[nameAt].text.toLower()));
        unit.type = TokenType::String;
        unit.text = unit.text.toLower();
    }
    return true;
}

// Maps function calls to names SQLite or the registered functions know, or refuses those the
// dialect lacks. The loop moves one token at a time and finds the closing bracket anew for each
// call, so calls nested in the arguments are reached later even after tokens were inserted or
// removed. Each branch must keep the brackets balanced for that to work.
bool rewriteFunctions(Tokens &t, Context &ctx)
{
    const bool server = isServer(ctx);
    for (int i = 0; i < t.size(); ++i) {
        Token &k = t[i];
        if (k.type != TokenType::Word)
            continue;
        if (k.isWord(QLatin1String("@@identity"))) {
            // The brackets become part of this one token's text, so no tokens are inserted and the
            // later indices do not move.
            t[i].text = QStringLiteral("last_insert_rowid()");
            continue;
        }
        // A name after a dot is not treated as a built-in. Because dropDefaultSchema has run by
        // now, `dbo.len(x)` has already become `len(x)` and is recognised.
        const bool call = i + 1 < t.size() && t[i + 1].isOp('(') && !(i > 0 && t[i - 1].isOp('.'));
        if (!call)
            continue;
        const QString name = k.text.toLower();
        const int close = matchingClose(t, i + 1);
        if (close < 0)
            continue; // SQLite reports the missing bracket
        const bool noArgs = close == i + 2;
        if (name == QLatin1String("getdate")) {
            if (!server)
                return ctx.fail(accessNoFunction(k.text));
        } else if (name == QLatin1String("date") && noArgs) {
            // SQLite has a `date` function of its own, so the argument-free Access call gets a
            // separate name. `date(x)` with arguments does not enter this branch and passes
            // through.
            if (server)
                return ctx.fail(serverNoFunction(k.text));
            renameCall(t, i, QStringLiteral("local_date"));
        } else if (name == QLatin1String("now") && noArgs) {
            if (server)
                return ctx.fail(serverNoFunction(k.text));
            renameCall(t, i, QStringLiteral("local_now"));
        } else if (name == QLatin1String("datediff") || name == QLatin1String("dateadd")
            || name == QLatin1String("datepart")) {
            if (!quoteInterval(t, i, ctx))
                return false;
        } else if (name == QLatin1String("db_name") && noArgs) {
            if (!server)
                return ctx.fail(accessNoFunction(k.text));
            // `k` refers into the token list, so the space is copied before the erase makes that
            // reference useless. The name is known at translation time, which lets a literal
            // replace the whole call.
            const QString space = k.space;
            t.erase(t.begin() + i, t.begin() + close + 1);
            t.insert(i, makeToken(TokenType::String, ctx.currentDatabase, space));
        } else if (name == QLatin1String("scope_identity") && noArgs) {
            renameCall(t, i, QStringLiteral("last_insert_rowid"));
        } else if (name == QLatin1String("isnull")) {
            if (server) {
                renameCall(t, i, QStringLiteral("ifnull"));
            } else {
                // Access IsNull(x) is a test: ((x) IS NULL)
                t[i] = makeOp(QStringLiteral("("), k.space);
                t.insert(close + 1, makeWord(QStringLiteral("IS")));
                t.insert(close + 2, makeWord(QStringLiteral("NULL")));
                t.insert(close + 3, makeOp(QStringLiteral(")")));
            }
        } else if (name == QLatin1String("len")) {
            // T-SQL `len` leaves trailing blanks out of the count while SQLite's `length` includes
            // them, so the server dialect cannot be mapped to `length`.
            renameCall(t, i, server ? QStringLiteral("len") : QStringLiteral("length"));
        } else if (name == QLatin1String("left")) {
            // `left` and `right` are also join words and stand in isKeyword. With the new names
            // leftKind and rightKind see an ordinary call, and textFunction can report it as text.
            renameCall(t, i, QStringLiteral("left_text"));
        } else if (name == QLatin1String("right")) {
            renameCall(t, i, QStringLiteral("right_text"));
        } else if (name == QLatin1String("substring") || name == QLatin1String("mid")) {
            renameCall(t, i, QStringLiteral("substr"));
        } else if (name == QLatin1String("charindex")) {
            if (!server)
                return ctx.fail(accessNoFunction(k.text));
        } else if (name == QLatin1String("ucase") || name == QLatin1String("lcase")) {
            if (server)
                return ctx.fail(serverNoFunction(k.text));
            renameCall(t, i,
                name == QLatin1String("ucase") ? QStringLiteral("upper") : QStringLiteral("lower"));
        } else if (name == QLatin1String("nz")) {
            if (server)
                return ctx.fail(serverNoFunction(k.text));
        } else if (name == QLatin1String("format")) {
            renameCall(t, i, QStringLiteral("format_value"));
        } else if (name == QLatin1String("convert")) {
            if (!server)
                return ctx.fail(accessNoFunction(k.text));
            // convert(type, value[, style]) -> convert_value('type', value[, style])
            const auto args = splitTopLevel(t, i + 2, close);
            if (args.size() < 2)
                continue;
            // The type is rendered before its tokens are erased. In `convert(varchar(20), x, 120)`
            // the bracketed length does not split the first argument, so the call becomes
            // `convert_value('varchar(20)', x, 120)`. Lower case matters beyond looks: callKind
            // searches this text for `char`, `money` and the like with case-sensitive tests.
            const QString type = renderTokens(t, args[0].first, args[0].second);
            const int typeEnd = args[0].second;
            t.erase(t.begin() + i + 2, t.begin() + typeEnd);
            t.insert(i + 2, makeToken(TokenType::String, type.toLower(), QString()));
            renameCall(t, i, QStringLiteral("convert_value"));
        } else if (name == QLatin1String("cint") || name == QLatin1String("clng")) {
            if (server)
                return ctx.fail(serverNoFunction(k.text));
            // CInt(v) -> convert_value('cint', v): Access rounding and range
            t.insert(i + 2, makeToken(TokenType::String, name, QString()));
            t.insert(i + 3, makeOp(QStringLiteral(",")));
            renameCall(t, i, QStringLiteral("convert_value"));
        } else if (name == QLatin1String("cast")) {
            if (!server)
                return ctx.fail(accessNoFunction(k.text));
            // The search stays at the top level of the argument, so the `as` of a nested cast
            // inside the value is not mistaken for this one.
            const int as = findWord(t, i + 2, close, QLatin1String("as"));
            if (as < 0)
                continue;
            // cast(value as type) -> convert_value('type', value)
            const QString type = renderTokens(t, as + 1, close).toLower();
            // The tail is cut first because inserting at the front would shift `as` and `close`.
            // `cast(a + b as decimal(10,2))` loses `as decimal(10,2)` and then gains the type in
            // front: `convert_value('decimal(10,2)', a + b)`.
            t.erase(t.begin() + as, t.begin() + close);
            t.insert(i + 2, makeToken(TokenType::String, type, QString()));
            t.insert(i + 3, makeOp(QStringLiteral(",")));
            renameCall(t, i, QStringLiteral("convert_value"));
        }
    }
    return true;
}

// select [distinct] top n ... -> select [distinct] ... LIMIT n
void rewriteTop(Tokens &t)
{
    for (int i = 0; i < t.size(); ++i) {
        if (!t[i].isWord(QLatin1String("select")))
            continue;
        int at = i + 1;
        if (at < t.size()
            && (t[at].isWord(QLatin1String("distinct")) || t[at].isWord(QLatin1String("all"))))
            ++at;
        if (at + 1 >= t.size() || !t[at].isWord(QLatin1String("top")))
            continue;
        Tokens count;
        int after = at + 1;
        if (t[after].type == TokenType::Number || t[after].type == TokenType::Param) {
            count.append(t[after]);
            after += 1;
        } else if (t[after].isOp('(')) {
            const int close = matchingClose(t, after);
            if (close < 0)
                continue;
            // The brackets are kept with the count, so an expression such as `top (2 + 3)` moves
            // as one unit.
            count = t.mid(after, close - after + 1);
            after = close + 1;
        } else {
            continue;
        }
        if (after < t.size() && t[after].isWord(QLatin1String("percent")))
            continue; // no SQLite form; the engine reports it
        // the end of this select: the bracket that closes it, or the end of the statement
        int end = int(t.size());
        int depth = 0;
        for (int j = after; j < t.size(); ++j) {
            if (t[j].isOp('('))
                ++depth;
            else if (t[j].isOp(')') && --depth < 0) {
                end = j;
                break;
            } else if (depth == 0 && t[j].isWord(QLatin1String("union"))) {
                end = j;
                break;
            }
        }
        if (!count.isEmpty())
            count.first().space = QStringLiteral(" ");
        Tokens limit;
        limit.append(makeWord(QStringLiteral("LIMIT")));
        limit.append(count);
        // Inserting at one fixed index from last to first leaves the tokens in their proper order.
        // This comes before the erase because `end` lies behind `at` and `after`, so those two
        // stay valid.
        for (int j = int(limit.size()) - 1; j >= 0; --j)
            t.insert(end, limit[j]);
        const QString space = t[at].space;
        t.erase(t.begin() + at, t.begin() + after);
        // The first select item inherits the gap that stood before `top`, so it does not stick to
        // the previous word or carry the count's spacing.
        if (at < t.size())
            t[at].space = space;
    }
}

// An empty `database` means the current one, as Context::columns expects, and an empty `alias`
// means none was written.
struct TableRef {
    QString database;
    QString table;
    QString alias;
};

// Tables named after from, join, update and into, with their aliases.
QList<TableRef> tablesOf(const Tokens &t, const Context &ctx)
{
    QList<TableRef> refs;
    bool inList = false;
    for (int i = 0; i < t.size(); ++i) {
        const Token &k = t[i];
        bool start = k.isWord(QLatin1String("from")) || k.isWord(QLatin1String("join"))
            || k.isWord(QLatin1String("update")) || k.isWord(QLatin1String("into"));
        if (!start && inList && k.isOp(','))
            start = true;
        if (k.isWord(QLatin1String("where")) || k.isWord(QLatin1String("set"))
            || k.isWord(QLatin1String("on")) || k.isWord(QLatin1String("group"))
            || k.isWord(QLatin1String("order")) || k.isOp('(') || k.isOp(')')
            || k.isWord(QLatin1String("select")))
            inList = false;
        if (!start)
            continue;
        // After `from` or `update` a comma introduces another table, as in `from A a, B b`; after
        // `join` or `into` it does not. The clause words and brackets tested above end the list,
        // so commas in `order by x, y` start nothing.
        inList = !k.isWord(QLatin1String("join")) && !k.isWord(QLatin1String("into"));
        int j = i + 1;
        if (j >= t.size() || !isName(t[j], ctx))
            continue;
        TableRef ref;
        ref.table = t[j].text;
        if (j + 2 < t.size() && t[j + 1].isOp('.') && isName(t[j + 2], ctx)) {
            ref.database = ref.table;
            ref.table = t[j + 2].text;
            j += 2;
        }
        ++j;
        if (j < t.size() && t[j].isWord(QLatin1String("as")))
            ++j;
        // A name directly followed by a bracket is a call or something similar, not an alias.
        if (j < t.size() && isName(t[j], ctx) && !(j + 1 < t.size() && t[j + 1].isOp('(')))
            ref.alias = t[j].text;
        refs.append(ref);
    }
    return refs;
}

// Holds the names as they stand after rewriteFunctions, such as `left_text` for `left`. A function
// that is renamed there must be listed here under its new name.
bool textFunction(const QString &lowerName)
{
    static const QSet<QString> names = {
        QStringLiteral("left_text"),
        QStringLiteral("right_text"),
        QStringLiteral("substr"),
        QStringLiteral("ltrim"),
        QStringLiteral("rtrim"),
        QStringLiteral("trim"),
        QStringLiteral("upper"),
        QStringLiteral("lower"),
        QStringLiteral("replace"),
        QStringLiteral("char"),
        QStringLiteral("nchar"),
        QStringLiteral("space"),
        QStringLiteral("replicate"),
        QStringLiteral("str"),
        QStringLiteral("format_value"),
    };
    return names.contains(lowerName);
}

// Date functions are listed with the numeric ones because `getdate() + 1` must stay an addition;
// for `+` the question is just whether the operand rules out joining texts.
bool numberFunction(const QString &lowerName)
{
    static const QSet<QString> names = {
        QStringLiteral("len"),
        QStringLiteral("length"),
        QStringLiteral("datediff"),
        QStringLiteral("datepart"),
        QStringLiteral("charindex"),
        QStringLiteral("instr"),
        QStringLiteral("count"),
        QStringLiteral("sum"),
        QStringLiteral("avg"),
        QStringLiteral("year"),
        QStringLiteral("month"),
        QStringLiteral("day"),
        QStringLiteral("abs"),
        QStringLiteral("round"),
        QStringLiteral("last_insert_rowid"),
        QStringLiteral("getdate"),
        QStringLiteral("local_date"),
        QStringLiteral("local_now"),
        QStringLiteral("dateadd"),
    };
    return names.contains(lowerName);
}

// `+` concatenates when one side is text and the other is not a number or a date: T-SQL
// converts a text to the other side's type when that type ranks higher.
// `/` with a money or decimal side divides as decimals (SQLite divides two integers as
// integers, and a whole money value is stored as an integer).
// A text literal compared with (or assigned to) a datetime column is written in the form
// the engine stores datetimes in, so that the texts compare by value.
class ConcatRewriter {
public:
    // Decimal is kept apart from Number for the sake of `/`, and DateTime for the sake of text
    // literals; for `+` the three behave alike. Unknown covers parameters, subqueries and names
    // not found in the schema.
    enum class Kind { Text, Number, Decimal, DateTime, Unknown };

    static bool numberLike(Kind k)
    {
        return k == Kind::Number || k == Kind::Decimal || k == Kind::DateTime;
    }

    static bool comparison(const Token &k)
    {
        return k.type == TokenType::Op
            && (k.text == QLatin1String("=") || k.text == QLatin1String("<>")
                || k.text == QLatin1String("!=") || k.text == QLatin1String("<")
                || k.text == QLatin1String(">") || k.text == QLatin1String("<=")
                || k.text == QLatin1String(">="));
    }

    // Whether the statement holds anything this pass rewrites.
    static bool wanted(const Tokens &t)
    {
        bool insert = false;
        for (int i = 0; i < t.size(); ++i) {
            const Token &k = t[i];
            if (k.type == TokenType::Op) {
                if (k.isOp('+') || k.isOp('/'))
                    return true;
            } else if (k.type == TokenType::String) {
                // a literal next to a comparison, or any literal of an insert
                if (insert
                    || (i > 0
                        && (comparison(t[i - 1]) || t[i - 1].isWord(QLatin1String("between"))))
                    || (i + 1 < t.size() && comparison(t[i + 1])))
                    return true;
            } else if (i == 0 && k.isWord(QLatin1String("insert"))) {
                insert = true;
            }
        }
        return false;
    }

    ConcatRewriter(Tokens &t, Context &ctx)
        : m_t(t)
        , m_ctx(ctx)
        , m_tables(tablesOf(t, ctx))
    {
    }

    // Goes left to right, so in `(a + 'x') + b` the inner operator is already `||` when the outer
    // one is judged, and groupKind recognises the group as text. Edits change token text and do
    // not add or remove tokens, so indices stay valid throughout.
    void run()
    {
        for (int i = 0; i < m_t.size(); ++i) {
            if (m_t[i].type == TokenType::String) {
                dateLiteral(i);
                continue;
            }
            if (m_t[i].isWord(QLatin1String("insert"))) {
                insertedDates(i);
                continue;
            }
            if (i == 0 || i + 1 >= m_t.size())
                continue;
            if (m_t[i].isOp('/')) {
                // Access divides every number as a double
                if (!isServer(m_ctx) || leftKind(i - 1) == Kind::Decimal
                    || rightKind(i + 1) == Kind::Decimal)
                    m_t[i].text = QStringLiteral("* 1.0 /");
                continue;
            }
            if (!m_t[i].isOp('+'))
                continue;
            const Kind left = leftKind(i - 1);
            const Kind right = rightKind(i + 1);
            // One side must be known text. `name + ?` concatenates because an unknown side does
            // not object, `'5' + 1` stays an addition, and two unknown sides are left as `+`.
            if ((left == Kind::Text && !numberLike(right))
                || (right == Kind::Text && !numberLike(left)))
                m_t[i].text = QStringLiteral("||");
        }
    }

private:
    // A text that is not a readable date stays as it is, so the statement still runs with the
    // literal the caller wrote.
    void normaliseDate(Token &k)
    {
        const QString d = normaliseDateLiteral(k.text);
        if (!d.isEmpty())
            k.text = d;
    }

    // 'text' <op> datetime column, datetime column <op> 'text', between 'a' and 'b'
    void dateLiteral(int i)
    {
        bool date = false;
        if (i >= 2 && comparison(m_t[i - 1]))
            date = leftKind(i - 2) == Kind::DateTime;
        if (!date && i + 2 < m_t.size() && comparison(m_t[i + 1]))
            date = rightKind(i + 2) == Kind::DateTime;
        if (!date && i >= 2 && m_t[i - 1].isWord(QLatin1String("between"))
            && leftKind(i - 2) == Kind::DateTime) {
            date = true;
            // The upper bound is handled together with the lower one: when the loop reaches it,
            // its neighbour is `and`, which gives no hint of the column.
            if (i + 2 < m_t.size() && m_t[i + 1].isWord(QLatin1String("and"))
                && m_t[i + 2].type == TokenType::String)
                normaliseDate(m_t[i + 2]);
        }
        if (date)
            normaliseDate(m_t[i]);
    }

    // insert [into] T [(columns)] values (...), (...): texts going to datetime columns
    void insertedDates(int at)
    {
        int j = at + 1;
        if (j < m_t.size() && m_t[j].isWord(QLatin1String("into")))
            ++j;
        if (j >= m_t.size() || !isName(m_t[j], m_ctx))
            return;
        QString database;
        QString table = m_t[j].text;
        if (j + 2 < m_t.size() && m_t[j + 1].isOp('.') && isName(m_t[j + 2], m_ctx)) {
            database = table;
            table = m_t[j + 2].text;
            j += 2;
        }
        ++j;
        const auto &cols = m_ctx.columns(database, table);
        if (!cols)
            return;
        // With a column list there is one entry per listed name, and a name the table lacks counts
        // as not dated. Without a list the table's own column order supplies the entries.
        QList<bool> dated; // per value position
        if (j < m_t.size() && m_t[j].isOp('(')) {
            const int close = matchingClose(m_t, j);
            if (close < 0)
                return;
            for (const auto &part : splitTopLevel(m_t, j + 1, close)) {
                bool isDate = false;
                if (part.second == part.first + 1)
                    for (const ColumnInfo &c : *cols)
                        if (c.name.compare(m_t[part.first].text, Qt::CaseInsensitive) == 0)
                            isDate = c.kind == FieldKind::DateTime;
                dated << isDate;
            }
            j = close + 1;
        } else {
            for (const ColumnInfo &c : *cols)
                dated << (c.kind == FieldKind::DateTime);
        }
        if (!dated.contains(true) || j >= m_t.size() || !m_t[j].isWord(QLatin1String("values")))
            return;
        ++j;
        while (j < m_t.size() && m_t[j].isOp('(')) {
            const int close = matchingClose(m_t, j);
            if (close < 0)
                return;
            const auto parts = splitTopLevel(m_t, j + 1, close);
            // Bounded by both lists, so a row with too many or too few values is not read past its
            // end. Just a lone text literal is changed; a parameter or an expression is left
            // alone.
            for (int p = 0; p < parts.size() && p < dated.size(); ++p)
                if (dated[p] && parts[p].second == parts[p].first + 1
                    && m_t[parts[p].first].type == TokenType::String)
                    normaliseDate(m_t[parts[p].first]);
            j = close + 1;
            if (j < m_t.size() && m_t[j].isOp(','))
                ++j;
        }
    }

    // Looks the column up in the collected tables and takes the first that has it, so an
    // unqualified name shared by two tables gets the kind of the one written earlier. A qualifier
    // may be the alias or the table name.
    Kind columnKind(const QString &qualifier, const QString &column)
    {
        for (const TableRef &ref : m_tables) {
            if (!qualifier.isEmpty() && qualifier.compare(ref.alias, Qt::CaseInsensitive) != 0
                && qualifier.compare(ref.table, Qt::CaseInsensitive) != 0)
                continue;
            const auto &cols = m_ctx.columns(ref.database, ref.table);
            if (!cols)
                continue;
            for (const ColumnInfo &c : *cols) {
                if (c.name.compare(column, Qt::CaseInsensitive) != 0)
                    continue;
                if (c.kind == FieldKind::Text)
                    return Kind::Text;
                if (c.kind == FieldKind::Unknown || c.kind == FieldKind::Blob)
                    return Kind::Unknown;
                // Money has a field kind of its own, while decimal and numeric columns are
                // recognised by their declared type, so `decimal(10,2)` is caught here before the
                // general Number result.
                if (c.kind == FieldKind::Money
                    || c.declaredType.contains(QLatin1String("decimal"), Qt::CaseInsensitive)
                    || c.declaredType.contains(QLatin1String("numeric"), Qt::CaseInsensitive))
                    return Kind::Decimal;
                if (c.kind == FieldKind::DateTime)
                    return Kind::DateTime;
                return Kind::Number;
            }
        }
        return Kind::Unknown;
    }

    // A group (expr): text when it holds a concatenation, else the kind of its first element.
    Kind groupKind(int open, int close)
    {
        if (close < 0)
            return Kind::Unknown;
        int depth = 0;
        for (int j = open + 1; j < close; ++j) {
            if (m_t[j].isOp('('))
                ++depth;
            else if (m_t[j].isOp(')'))
                --depth;
            else if (depth == 0 && m_t[j].isOp(QLatin1String("||")))
                return Kind::Text;
        }
        // A subquery's first token says nothing about its value, so its kind stays open.
        if (open + 1 < close && m_t[open + 1].isWord(QLatin1String("select")))
            return Kind::Unknown;
        return open + 1 < close ? rightKind(open + 1) : Kind::Unknown;
    }

    // `nameAt` is the function name and the next token must be its '('. The name is compared in
    // its rewritten form.
    Kind callKind(int nameAt, int close)
    {
        if (close < 0)
            return Kind::Unknown;
        const QString name = m_t[nameAt].text.toLower();
        if (name == QLatin1String("sum") || name == QLatin1String("avg")
            || name == QLatin1String("min") || name == QLatin1String("max")
            || name == QLatin1String("abs") || name == QLatin1String("round")) {
            // the argument's type: sum of money is money
            if (groupKind(nameAt + 1, close) == Kind::Decimal)
                return Kind::Decimal;
        }
        if (textFunction(name))
            return Kind::Text;
        if (numberFunction(name))
            return Kind::Number;
        // The first argument is the type text that rewriteFunctions put there. `'varchar(20)'`
        // contains `char` and is Text, `'decimal(10,2)'` is Decimal, and the rest, such as
        // `'cint'` or `'datetime'`, counts as Number so that `+` remains an addition.
        if (name == QLatin1String("convert_value") && nameAt + 2 < m_t.size()) {
            const Token &type = m_t[nameAt + 2];
            if (type.type != TokenType::String)
                return Kind::Unknown;
            if (type.text.contains(QLatin1String("money"))
                || type.text.contains(QLatin1String("decimal"))
                || type.text.contains(QLatin1String("numeric")))
                return Kind::Decimal;
            return type.text.contains(QLatin1String("char"))
                    || type.text.contains(QLatin1String("text"))
                ? Kind::Text
                : Kind::Number;
        }
        // These return one of their arguments, so the first one decides: `ifnull(name, '')` is
        // text when `name` is a text column.
        if (name == QLatin1String("ifnull") || name == QLatin1String("coalesce")
            || name == QLatin1String("nz"))
            return groupKind(nameAt + 1, close);
        return Kind::Unknown;
    }

    // `at` is the last part of the name; a name before the dot in front of it becomes the
    // qualifier.
    Kind nameKind(int at)
    {
        QString qualifier;
        if (at >= 2 && m_t[at - 1].isOp('.') && isName(m_t[at - 2], m_ctx))
            qualifier = m_t[at - 2].text;
        return columnKind(qualifier, m_t[at].text);
    }

    Kind literalKind(const Token &k)
    {
        if (k.type == TokenType::String)
            return Kind::Text;
        if (k.type == TokenType::Number)
            return Kind::Number;
        return Kind::Unknown;
    }

    // Kind of the operand that ends at `at`. It sees the nearest element, not the whole chain: for
    // the second operator in `a + 'x' + b` the left side is `'x'`.
    Kind leftKind(int at)
    {
        const Token &k = m_t[at];
        if (k.type == TokenType::String || k.type == TokenType::Number)
            return literalKind(k);
        if (k.isOp(')')) {
            const int open = matchingOpen(m_t, at);
            if (open < 0)
                return Kind::Unknown;
            // A plain word before the bracket makes it a call, while a keyword, as in `and (a)`,
            // leaves it an ordinary group.
            if (open > 0 && m_t[open - 1].type == TokenType::Word && !isKeyword(m_t[open - 1]))
                return callKind(open - 1, at);
            return groupKind(open, at);
        }
        if (isName(k, m_ctx))
            return nameKind(at);
        return Kind::Unknown;
    }

    // Kind of the operand that begins at `at`, the counterpart of leftKind. For `T.col` it steps
    // two tokens on, because nameKind expects the column and looks back for the qualifier.
    Kind rightKind(int at)
    {
        const Token &k = m_t[at];
        if (k.type == TokenType::String || k.type == TokenType::Number)
            return literalKind(k);
        if (k.isOp('('))
            return groupKind(at, matchingClose(m_t, at));
        if (!isName(k, m_ctx))
            return Kind::Unknown;
        if (at + 1 < m_t.size() && m_t[at + 1].isOp('('))
            return callKind(at, matchingClose(m_t, at + 1));
        if (at + 2 < m_t.size() && m_t[at + 1].isOp('.') && isName(m_t[at + 2], m_ctx))
            return nameKind(at + 2);
        return nameKind(at);
    }

    Tokens &m_t;
    Context &m_ctx;
    // Collected once in the constructor. It stays correct during run() because table names and
    // aliases are not among the tokens that get edited.
    QList<TableRef> m_tables;
};

} // namespace

// The order of the passes matters. Names are shortened before functions are matched, functions are
// renamed before ConcatRewriter looks up their kinds, and literals come first of all. On false the
// tokens may be half rewritten and must not be used.
bool translateExpressions(Tokens &t, Context &ctx)
{
    if (!rewriteLiterals(t, ctx))
        return false;
    rewriteThreePartNames(t, ctx);
    if (isServer(ctx))
        dropDefaultSchema(t, ctx);
    if (!rewriteFunctions(t, ctx))
        return false;
    rewriteTop(t);
    rewriteCollations(t);
    // Done before ConcatRewriter so that a group joined with `&` already holds `||` and is judged
    // as text. In T-SQL `&` is the bitwise operator and stays.
    for (Token &k : t) {
        if (!isServer(ctx) && k.isOp('&'))
            k.text = QStringLiteral("||"); // Access text concatenation
    }
    if (ConcatRewriter::wanted(t))
        ConcatRewriter(t, ctx).run();
    return true;
}

} // namespace hostdb::translate
