/*
 * Rewrites one statement of the embedded engine's SQL for PostgreSQL and maps column types in both
 * directions. toPostgres splits the text into tokens, optionally fixes the column names of the
 * outer select list, rewrites function calls from right to left, and at last writes the tokens out
 * while it handles parameters, collations, LIKE and declared types. The passes change one shared
 * token list; SQL that is already finished goes back into it as an Op token, which the output pass
 * copies as it stands. The type table serves both postgresType and the output pass.
 */
#include "pgtarget.h"

#include "../tokenizer.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace hostdb::pg {

using sqltok::Token;
using sqltok::TokenType;
using Tokens = QList<Token>;

namespace {

// `space` is the text written before the token. A word gets one blank by default, so that it does
// not run into the token before it.
Token word(const QString &text, const QString &space = QStringLiteral(" "))
{
    Token t;
    t.type = TokenType::Word;
    t.text = text;
    t.space = space;
    return t;
}

// Also used for names that are already quoted: the output pass folds Quoted and Bracketed tokens
// to lower case, but leaves an Op alone.
Token op(const QString &text, const QString &space = QString())
{
    Token t;
    t.type = TokenType::Op;
    t.text = text;
    t.space = space;
    return t;
}

// Expects the "(" itself at `open` and returns the index of its partner, or -1 when the bracket is
// never closed. Brackets inside a string do not count, as a string is a single token.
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

// The arguments of the call whose "(" is at `open`: [begin, end) of each, at depth 0.
QList<QPair<int, int>> arguments(const Tokens &t, int open, int close)
{
    QList<QPair<int, int>> out;
    int depth = 0;
    int begin = open + 1;
    for (int i = open + 1; i < close; ++i) {
        if (t[i].isOp('('))
            ++depth;
        else if (t[i].isOp(')'))
            --depth;
        else if (depth == 0 && t[i].isOp(',')) {
            out.append({ begin, i });
            begin = i + 1;
        }
    }
    // An empty call f() gives no argument at all, while f(a,) gives two, the second an empty
    // range.
    if (begin < close || !out.isEmpty())
        out.append({ begin, close });
    return out;
}

// PostgreSQL folds unquoted names to lower case by itself. Folding the quoted ones too makes
// [Orders] and Orders name the same table.
QString folded(const QString &name)
{
    return sqltok::quoteName(name.toLower());
}

// One token as PostgreSQL reads it; names folded to lower case.
QString renderOne(const Token &t)
{
    switch (t.type) {
    case TokenType::Bracketed:
    case TokenType::Quoted:
        return folded(t.text);
    case TokenType::Word:
        // Left as written: keywords need no change, and the server folds plain names itself.
        return t.text;
    case TokenType::String:
    case TokenType::NString:
        // Both kinds of string come out the same; the N prefix of a national string is not carried
        // over.
        return sqltok::quoteString(t.text);
    default:
        return sqltok::render(t);
    }
}

// Renders the half-open range [from, to). The space before the first token is included, which is
// why callers trim the result.
QString render(const Tokens &t, int from, int to)
{
    QString out;
    for (int i = from; i < to; ++i)
        out += t[i].space + renderOne(t[i]);
    return out;
}

// Keys are lower case, so look up with a lowered word. A value may carry its own precision, as
// money does, and such a type must not get the length of the original appended.
const QHash<QString, QString> &typeWords()
{
    static const QHash<QString, QString> words = {
        { QStringLiteral("money"), QStringLiteral("numeric(19,4)") },
        { QStringLiteral("smallmoney"), QStringLiteral("numeric(10,4)") },
        { QStringLiteral("datetime"), QStringLiteral("timestamp(3)") },
        { QStringLiteral("datetime2"), QStringLiteral("timestamp") },
        { QStringLiteral("smalldatetime"), QStringLiteral("timestamp(0)") },
        { QStringLiteral("ntext"), QStringLiteral("text") },
        { QStringLiteral("memo"), QStringLiteral("text") },
        { QStringLiteral("longtext"), QStringLiteral("text") },
        { QStringLiteral("nvarchar"), QStringLiteral("varchar") },
        { QStringLiteral("nchar"), QStringLiteral("char") },
        { QStringLiteral("bit"), QStringLiteral("smallint") },
        { QStringLiteral("tinyint"), QStringLiteral("smallint") },
        { QStringLiteral("float"), QStringLiteral("double precision") },
        { QStringLiteral("image"), QStringLiteral("bytea") },
        { QStringLiteral("varbinary"), QStringLiteral("bytea") },
        { QStringLiteral("uniqueidentifier"), QStringLiteral("uuid") },
    };
    return words;
}

// A text type of a typed cast: varchar/char with its length (30 when none, as convert has).
bool textCastType(const QString &type, QString *pgType, int *length)
{
    // Group 1 tells varchar from char and group 3 holds the length; a leading n is accepted and
    // dropped. nvarchar(50) gives varchar and 50, char gives char and 30, varchar(max) gives
    // varchar and 0, where 0 means no limit.
    static const QRegularExpression re(
        QStringLiteral("^\\s*n?(var)?char\\s*(\\(\\s*(\\d+|max)\\s*\\))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(type);
    if (!m.hasMatch()) {
        if (type.trimmed().compare(QLatin1String("text"), Qt::CaseInsensitive) == 0
            || type.trimmed().compare(QLatin1String("ntext"), Qt::CaseInsensitive) == 0) {
            *pgType = QStringLiteral("text");
            *length = 0;
            return true;
        }
        return false;
    }
    const QString n = m.captured(3);
    *length = n.isEmpty() ? 30 : n.compare(QLatin1String("max"), Qt::CaseInsensitive) == 0 ? 0 : n.toInt();
    *pgType = m.captured(1).isEmpty() ? QStringLiteral("char") : QStringLiteral("varchar");
    return true;
}

// convert_value('type', v[, style]) as PostgreSQL's typed cast; empty when not known.
QString typedCast(const QString &type, const QString &value, const QString &style)
{
    // The comparisons below are on the trimmed lower-case type. An empty result tells toPostgres
    // to leave the call as it is.
    const QString t = type.trimmed().toLower();
    static const QRegularExpression numericType(
        QStringLiteral("^(numeric|decimal)\\s*(\\(\\s*\\d+\\s*(,\\s*\\d+\\s*)?\\))?$"));
    if (t == QLatin1String("int") || t == QLatin1String("integer") || t == QLatin1String("smallint")
        || t == QLatin1String("tinyint") || t == QLatin1String("bigint")) {
        // A plain cast from numeric to integer rounds in PostgreSQL, so trunc comes first: 2.7
        // becomes 2 and -2.7 becomes -2. tinyint shares smallint, as PostgreSQL has no one-byte
        // integer.
        const QString pgType = t == QLatin1String("bigint") ? QStringLiteral("bigint")
            : t == QLatin1String("int") || t == QLatin1String("integer") ? QStringLiteral("integer")
                                                                       : QStringLiteral("smallint");
        // the server cuts decimals toward zero
        return QStringLiteral("CAST(trunc(CAST(%1 AS numeric)) AS %2)").arg(value, pgType);
    }
    if (t == QLatin1String("money") || t == QLatin1String("smallmoney"))
        return QStringLiteral("CAST(round(CAST(%1 AS numeric), 4) AS numeric(19,4))").arg(value);
    // The type text goes into the cast unchanged, precision and scale included; the pattern lets
    // nothing but digits through there.
    if (numericType.match(t).hasMatch())
        return QStringLiteral("CAST(%1 AS %2)").arg(value, t);
    if (t == QLatin1String("float") || t == QLatin1String("real"))
        return QStringLiteral("CAST(%1 AS double precision)").arg(value);
    if (t == QLatin1String("datetime") || t == QLatin1String("smalldatetime") || t == QLatin1String("date")
        || t == QLatin1String("datetime2"))
        return QStringLiteral("CAST(%1 AS timestamp%2)")
            .arg(value, t == QLatin1String("datetime") ? QStringLiteral("(3)") : QString());
    if (t == QLatin1String("bit"))
        return QStringLiteral("hostdb.to_bit(%1)").arg(value);
    // These two round where int cuts: 2.7 becomes 3.
    if (t == QLatin1String("cint") || t == QLatin1String("clng"))
        return QStringLiteral("CAST(round(CAST(%1 AS numeric)) AS integer)").arg(value);
    QString pgType;
    int length = 0;
    // Text goes through a function of the schema hostdb rather than a cast, because the style has
    // to be passed along; a missing style is passed as 0.
    if (textCastType(t, &pgType, &length))
        return QStringLiteral("hostdb.convert_text(%1, %2, %3)")
            .arg(value, QString::number(length), style.isEmpty() ? QStringLiteral("0") : style);
    return {};
}

bool isWordAt(const Tokens &t, int i, QLatin1String w)
{
    return i >= 0 && i < t.size() && t[i].isWord(w);
}

// Names of the outer select list, kept as written: a plain column gets `AS "as written"`, an
// alias is quoted as written. Returns the aliases (lower case -> as written).
QHash<QString, QString> keepSelectNames(Tokens &t)
{
    QHash<QString, QString> aliases;
    // Only a statement that begins with SELECT is handled; for others no names are kept and the
    // alias table stays empty.
    if (t.isEmpty() || !t[0].isWord(QLatin1String("select")))
        return aliases;
    int at = 1;
    if (isWordAt(t, at, QLatin1String("distinct")) || isWordAt(t, at, QLatin1String("all")))
        ++at;
    int depth = 0;
    int end = -1;
    // The list ends at the first such keyword outside brackets, so the FROM of a subquery in the
    // list is passed over. Stopping at UNION is enough for the names, since PostgreSQL takes the
    // result's column names from the first SELECT.
    for (int i = at; i < t.size(); ++i) {
        if (t[i].isOp('('))
            ++depth;
        else if (t[i].isOp(')'))
            --depth;
        else if (depth == 0
            && (t[i].isWord(QLatin1String("from")) || t[i].isWord(QLatin1String("into"))
                || t[i].isWord(QLatin1String("where")) || t[i].isWord(QLatin1String("union"))
                || t[i].isWord(QLatin1String("order")) || t[i].isWord(QLatin1String("group"))
                || t[i].isWord(QLatin1String("limit")) || t[i].type == TokenType::Semicolon)) {
            end = i;
            break;
        }
    }
    if (end < 0)
        end = int(t.size());
    // items from the back, so that inserted tokens do not move the ones still to do
    QList<QPair<int, int>> items;
    depth = 0;
    int begin = at;
    for (int i = at; i < end; ++i) {
        if (t[i].isOp('('))
            ++depth;
        else if (t[i].isOp(')'))
            --depth;
        else if (depth == 0 && t[i].isOp(',')) {
            items.append({ begin, i });
            begin = i + 1;
        }
    }
    items.append({ begin, end });
    for (int k = int(items.size()) - 1; k >= 0; --k) {
        const int b = items[k].first;
        const int e = items[k].second;
        if (e <= b)
            continue;
        const Token &last = t[e - 1];
        const bool lastIsName = last.type == TokenType::Word || last.type == TokenType::Quoted
            || last.type == TokenType::Bracketed;
        // An item that ends in something else, such as `*`, a number or a closing bracket, has no
        // name to keep.
        if (!lastIsName)
            continue;
        // alias: `expr AS name` or `expr name`
        const bool hasAs = e - 2 >= b && t[e - 2].isWord(QLatin1String("as"));
        const bool implicitAlias = !hasAs && e - 2 >= b && !t[e - 2].isOp('.')
            && (t[e - 2].isOp(')') || t[e - 2].type == TokenType::Word
                || t[e - 2].type == TokenType::Quoted || t[e - 2].type == TokenType::Bracketed
                || t[e - 2].type == TokenType::String || t[e - 2].type == TokenType::Number);
        if (hasAs || implicitAlias) {
            // As an Op the alias escapes the lower-case folding of renderOne: `x AS Total` is
            // written as `x AS "Total"`.
            Token &alias = t[e - 1];
            aliases.insert(alias.text.toLower(), alias.text);
            alias.type = TokenType::Op; // rendered as it stands
            alias.text = sqltok::quoteName(alias.text);
            continue;
        }
        // a plain column: name or qualifier.name
        bool plain = true;
        // Names and dots must alternate: `o.Name` passes, `a + b` does not.
        for (int i = b; i < e; ++i) {
            const bool expectName = (i - b) % 2 == 0;
            if (expectName ? !(t[i].type == TokenType::Word || t[i].type == TokenType::Quoted
                                 || t[i].type == TokenType::Bracketed)
                           : !t[i].isOp('.'))
                plain = false;
        }
        if (!plain || (e - b) % 2 == 0 || t[e - 1].isWord(QLatin1String("null")))
            continue;
        // These bare words are values and get no name. The test is for Word tokens only, so [true]
        // in brackets still counts as a column.
        static const QSet<QString> notColumns = { QStringLiteral("true"), QStringLiteral("false"),
            QStringLiteral("current_timestamp"), QStringLiteral("current_date") };
        if (t[e - 1].type == TokenType::Word && notColumns.contains(t[e - 1].text.toLower()))
            continue;
        // A plain column is entered as well, because it now has a quoted output name that ORDER BY
        // can refer to.
        aliases.insert(last.text.toLower(), last.text);
        // Both inserts use the same index, so AS, inserted second, lands before the name. `last`
        // points into the list and must not be used after the first insert, which can move the
        // tokens.
        t.insert(e, op(sqltok::quoteName(last.text), QStringLiteral(" ")));
        t.insert(e, word(QStringLiteral("AS")));
    }
    return aliases;
}

} // namespace

// Works on the type text of one column. The part before the bracket is looked up; a type not in
// the table, such as varchar(20), comes back as written. nvarchar and nchar keep their length, so
// nvarchar(50) becomes varchar(50), while others lose it: datetime2(7) becomes timestamp.
QString postgresType(const QString &declaredType)
{
    const QString t = declaredType.trimmed();
    const QString lower = t.toLower();
    const int paren = lower.indexOf(QLatin1Char('('));
    const QString head = (paren < 0 ? lower : lower.left(paren)).trimmed();
    if (head == QLatin1String("counter") || head == QLatin1String("autoincrement"))
        return QStringLiteral("integer");
    if (lower.contains(QLatin1String("(max)")))
        return QStringLiteral("text");
    const auto it = typeWords().constFind(head);
    if (it == typeWords().constEnd())
        return t;
    if (paren >= 0 && (head == QLatin1String("nvarchar") || head == QLatin1String("nchar")))
        return *it + t.mid(paren);
    return *it;
}

// The reverse of postgresType, but not an exact one, since several types share a PostgreSQL type:
// a column declared bit is a smallint there and comes back as smallint. Types without a rule are
// returned in lower case.
QString declaredTypeOf(const QString &formatType)
{
    const QString t = formatType.trimmed().toLower();
    if (t == QLatin1String("numeric(19,4)"))
        return QStringLiteral("money");
    // Matched by prefix, because the server's type text can go on with a precision and a time zone
    // part, as in `timestamp(3) without time zone`.
    if (t.startsWith(QLatin1String("timestamp")) || t == QLatin1String("date"))
        return QStringLiteral("datetime");
    // Must be tested before "character", which is a prefix of it. The 17 characters of the name
    // are cut off, so `character varying(50)` gives varchar(50).
    if (t.startsWith(QLatin1String("character varying")))
        return QStringLiteral("varchar") + t.mid(17);
    if (t.startsWith(QLatin1String("character")))
        return QStringLiteral("char") + t.mid(9);
    if (t == QLatin1String("integer"))
        return QStringLiteral("int");
    if (t == QLatin1String("double precision"))
        return QStringLiteral("float");
    if (t == QLatin1String("bytea"))
        return QStringLiteral("image");
    if (t == QLatin1String("boolean"))
        return QStringLiteral("bit");
    return t;
}

PgStatement toPostgres(const QString &engineSql, bool keepNames)
{
    PgStatement out;
    sqltok::TokenList list = sqltok::tokenize(engineSql);
    if (!list.ok) {
        out.sql = engineSql; // the server reports it
        return out;
    }
    Tokens t = list.tokens;
    if (t.isEmpty()) {
        out.sql = engineSql;
        return out;
    }
    // Type words are replaced only in these statements, so a column called money in a query keeps
    // its name.
    const bool ddl = t[0].isWord(QLatin1String("create")) || t[0].isWord(QLatin1String("alter"));

    // truncate's identity restart (the embedded engine forgets its sequence row)
    if (t.size() >= 7 && t[0].isWord(QLatin1String("delete")) && t[1].isWord(QLatin1String("from"))) {
        // The statement is recognised by token positions: the table name sits at `at` and the
        // string four tokens later, as in `DELETE FROM x.sqlite_sequence WHERE name = 'T'`. With a
        // schema, `at` moves on by two.
        int at = 2;
        QString schema;
        if (at + 2 < t.size() && t[at + 1].isOp('.')) {
            schema = t[at].text;
            at += 2;
        }
        if (t[at].text.compare(QLatin1String("sqlite_sequence"), Qt::CaseInsensitive) == 0
            && at + 4 < t.size() && t[at + 4].type == TokenType::String) {
            const QString table = t[at + 4].text.toLower();
            QString qualified = sqltok::quoteName(table);
            // The prefix temp is left off, so the server looks the table up by its bare name.
            // Otherwise schema and table are quoted separately, and the pair is passed to the
            // function as one string.
            if (!schema.isEmpty() && schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) != 0)
                qualified = sqltok::quoteName(schema.toLower()) + QLatin1Char('.') + qualified;
            out.sql = QStringLiteral("SELECT hostdb.restart_identity(%1)")
                          .arg(sqltok::quoteString(qualified));
            return out;
        }
    }

    QHash<QString, QString> aliases;
    // Has to come before the calls are rewritten. In `iif(a, 1, 2) n` the alias is known by the
    // ")" before it, and that bracket is gone once the call has become a single token.
    if (keepNames)
        aliases = keepSelectNames(t);

    // functions and typed casts, from the back (arguments are done before their call)
    for (int i = int(t.size()) - 2; i >= 0; --i) {
        if (t[i].type != TokenType::Word || !t[i + 1].isOp('('))
            continue;
        // A name after a dot belongs to a schema or table and is not one of the engine's
        // functions.
        if (i > 0 && t[i - 1].isOp('.'))
            continue;
        const QString name = t[i].text.toLower();
        if (name == QLatin1String("ifnull")) {
            // Here and in the other plain renames only the name changes; the arguments stay in the
            // list as tokens.
            t[i].text = QStringLiteral("coalesce");
        } else if (name == QLatin1String("last_insert_rowid")) {
            t[i].text = QStringLiteral("lastval");
        } else if (name == QLatin1String("left_text")) {
            t[i].text = QStringLiteral("left");
        } else if (name == QLatin1String("right_text")) {
            t[i].text = QStringLiteral("right");
        } else if (name == QLatin1String("total")) {
            t[i].text = QStringLiteral("sum");
        } else if (name == QLatin1String("group_concat")) {
            const int close = matchingClose(t, i + 1);
            const auto args = close < 0 ? QList<QPair<int, int>>() : arguments(t, i + 1, close);
            // Only the form with one argument is rewritten. string_agg needs a text value and an
            // explicit separator, hence the cast and the comma, which is group_concat's default.
            if (args.size() == 1) {
                const QString a = render(t, args[0].first, args[0].second);
                t.erase(t.begin() + i + 1, t.begin() + close + 1);
                t[i].text = QStringLiteral("string_agg(CAST(%1 AS text), ',')").arg(a.trimmed());
                t[i].type = TokenType::Op;
            }
        } else if (name == QLatin1String("iif") || name == QLatin1String("convert_value")) {
            const int close = matchingClose(t, i + 1);
            if (close < 0)
                continue;
            const auto args = arguments(t, i + 1, close);
            QString replacement;
            if (name == QLatin1String("iif") && args.size() == 3) {
                // PostgreSQL has no iif. CASE likewise evaluates only the branch it takes.
                replacement = QStringLiteral("CASE WHEN %1 THEN %2 ELSE %3 END")
                                  .arg(render(t, args[0].first, args[0].second).trimmed(),
                                      render(t, args[1].first, args[1].second).trimmed(),
                                      render(t, args[2].first, args[2].second).trimmed());
            } else if (name == QLatin1String("convert_value") && args.size() >= 2
                && args[0].second == args[0].first + 1 && t[args[0].first].type == TokenType::String) {
                replacement = typedCast(t[args[0].first].text,
                    render(t, args[1].first, args[1].second).trimmed(),
                    args.size() > 2 ? render(t, args[2].first, args[2].second).trimmed() : QString());
            }
            // A wrong number of arguments, a type that is not a string literal or an unknown type
            // leaves the call untouched.
            if (replacement.isEmpty())
                continue;
            t.erase(t.begin() + i + 1, t.begin() + close + 1);
            t[i].type = TokenType::Op;
            t[i].text = replacement;
        }
    }

    QString sql;
    int anonymous = 0;
    QHash<QString, int> named;
    // Gives the $ number of a parameter. A plain ? takes the next number, ?5 takes 5 and lifts the
    // counter so that a following ? becomes 6, and a named one takes a number at its first use and
    // keeps it, whatever its case: `@a, ?, @A` gives $1, $2, $1.
    auto slotFor = [&](const QString &param) -> int {
        if (param == QLatin1String("?"))
            return ++anonymous;
        if (param.startsWith(QLatin1Char('?'))) {
            const int n = param.mid(1).toInt();
            anonymous = qMax(anonymous, n);
            return n;
        }
        const QString key = param.mid(1).toLower();
        const auto it = named.constFind(key);
        if (it != named.constEnd())
            return *it;
        const int n = ++anonymous;
        named.insert(key, n);
        return n;
    };
    QHash<int, QString> slotNames;
    for (int i = 0; i < t.size(); ++i) {
        const Token &tok = t[i];
        if (tok.type == TokenType::Param) {
            const int n = slotFor(tok.text);
            if (!tok.text.startsWith(QLatin1Char('?')))
                slotNames.insert(n, tok.text.mid(1));
            sql += tok.space + QLatin1Char('$') + QString::number(n);
            continue;
        }
        // The token after the number must end the condition, so `where 1 = 0` is left alone. A
        // lone 0 becomes (0 <> 0), which is false.
        if (tok.type == TokenType::Number && i > 0 && t[i - 1].isWord(QLatin1String("where"))
            && (i + 1 == t.size() || t[i + 1].type == TokenType::Semicolon
                || t[i + 1].isWord(QLatin1String("order")) || t[i + 1].isWord(QLatin1String("group"))
                || t[i + 1].isWord(QLatin1String("limit")) || t[i + 1].isOp(')'))) {
            // "where 0": a number as a condition, which the server takes only as a boolean
            sql += tok.space + QStringLiteral("(%1 <> 0)").arg(tok.text);
            continue;
        }
        if (tok.type == TokenType::Word) {
            const QString lower = tok.text.toLower();
            if (lower == QLatin1String("collate") && i + 1 < t.size()) {
                const QString c = t[i + 1].text.toLower();
                sql += tok.space + QStringLiteral("COLLATE");
                // The pinyin collation is written with its schema, so it is found whatever the
                // search path is. Both tokens are consumed here.
                if (c == QLatin1String("hostdb_pinyin") || c == QLatin1String("nocase"))
                    sql += t[i + 1].space + QStringLiteral("hostdb.hostdb_pinyin");
                else if (c == QLatin1String("binary"))
                    sql += t[i + 1].space + QStringLiteral("\"C\"");
                else
                    sql += t[i + 1].space + renderOne(t[i + 1]);
                ++i;
                continue;
            }
            if (lower == QLatin1String("like")) {
                // the pinyin collation is nondeterministic: LIKE matches in "C", ASCII case folded
                sql += QStringLiteral(" COLLATE \"C\"") + tok.space + QStringLiteral("ILIKE");
                continue;
            }
            // BY DEFAULT still lets an INSERT supply its own key value, which GENERATED ALWAYS
            // would refuse. Four tokens are consumed, three here and one by the loop.
            if (ddl && lower == QLatin1String("integer") && isWordAt(t, i + 1, QLatin1String("primary"))
                && isWordAt(t, i + 2, QLatin1String("key"))
                && isWordAt(t, i + 3, QLatin1String("autoincrement"))) {
                sql += tok.space
                    + QStringLiteral("integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
                i += 3;
                continue;
            }
            // The token before must be a name: in `(money money)` the first word follows a bracket
            // and stays the column's name, the second becomes numeric(19,4).
            if (ddl && i > 0
                && (t[i - 1].type == TokenType::Word || t[i - 1].type == TokenType::Quoted
                    || t[i - 1].type == TokenType::Bracketed)) {
                // a declared type after its column's name
                const auto it = typeWords().constFind(lower);
                if (it != typeWords().constEnd()) {
                    if (i + 3 < t.size() && t[i + 1].isOp('(') && t[i + 2].isWord(QLatin1String("max"))
                        && t[i + 3].isOp(')')) {
                        sql += tok.space + QStringLiteral("text");
                        i += 3;
                        continue;
                    }
                    // Only the word is replaced; a length after it is copied by the next rounds,
                    // so nvarchar(50) ends as varchar(50).
                    sql += tok.space + *it;
                    continue;
                }
                // varchar and char are not in the type table, as PostgreSQL knows them, so their
                // (max) needs a check of its own.
                if ((lower == QLatin1String("varchar") || lower == QLatin1String("char"))
                    && i + 3 < t.size() && t[i + 1].isOp('(') && t[i + 2].isWord(QLatin1String("max"))
                    && t[i + 3].isOp(')')) {
                    sql += tok.space + QStringLiteral("text");
                    i += 3;
                    continue;
                }
            }
            // a later reference to an alias of the outer select list (order by)
            if (!aliases.isEmpty() && !(i > 0 && t[i - 1].isOp('.'))
                && !(i + 1 < t.size() && (t[i + 1].isOp('.') || t[i + 1].isOp('(')))) {
                const auto it = aliases.constFind(lower);
                if (it != aliases.constEnd() && i > 0) {
                    bool inOrder = false;
                    // Looks back for the clause the word stands in: ORDER found before any SELECT
                    // or FROM means a sort key. In `where name = 1` the search meets FROM first
                    // and the word stays as it is.
                    for (int j = i - 1; j >= 0; --j) {
                        if (t[j].isWord(QLatin1String("order"))) {
                            inOrder = true;
                            break;
                        }
                        if (t[j].isWord(QLatin1String("select")) || t[j].isWord(QLatin1String("from")))
                            break;
                    }
                    if (inOrder) {
                        sql += tok.space + sqltok::quoteName(*it);
                        continue;
                    }
                }
            }
        }
        sql += tok.space + renderOne(tok);
    }
    sql += list.trailing;
    out.sql = sql;
    // One entry for each number up to the highest, at index n - 1. A named parameter gives its
    // name without the prefix character; positional ones and unused numbers give an empty string.
    for (int n = 1; n <= anonymous; ++n)
        out.parameters << slotNames.value(n);
    return out;
}

} // namespace hostdb::pg
