// Statement translation: the shape of each statement (select into, create/alter table,
// sp_rename, update joins, use) becomes engine steps; expressions are rewritten in
// translator_expr.cpp.

#include "translator_guard.h"
#include "translator_p.h"

#include "collation.h"

#include <algorithm>

namespace hostdb {

using namespace translate;
using sqltok::quoteName;

namespace {

// Shared by execute() and statement() for the T-SQL statements Access does not have: exec, if,
// truncate and use.
const QString kAccessUnknownStatement = QStringLiteral(
    "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.");

bool server(const Context &ctx)
{
    return ctx.dialect == Dialect::Server;
}

// A keyword is a name only when bracketed. Double quotes enclose a name in T-SQL but a string in
// Access, so a quoted token counts only for the server dialect.
bool nameToken(const Token &t, const Context &ctx)
{
    if (t.type == TokenType::Word)
        return !isKeyword(t);
    return t.type == TokenType::Bracketed || (server(ctx) && t.type == TokenType::Quoted);
}

// A table name at `at`: name or db.name. Returns the index after it, or -1.
int readTableName(const Tokens &t, int at, const Context &ctx, QString *database, QString *table)
{
    if (at >= t.size() || !nameToken(t[at], ctx))
        return -1;
    // In "create table X.T (" the name starts at 2, X and T are taken as database and table, and 5
    // is returned, the index of the parenthesis. On -1 neither output has been touched.
    if (at + 2 < t.size() && t[at + 1].isOp('.') && nameToken(t[at + 2], ctx)) {
        *database = t[at].text;
        *table = t[at + 2].text;
        return at + 3;
    }
    // Cleared explicitly, so that a value the caller had there does not pass for this table's
    // database.
    database->clear();
    *table = t[at].text;
    return at + 1;
}

QString qualified(const QString &database, const QString &table)
{
    return database.isEmpty() ? quoteName(table)
                              : quoteName(database) + QLatin1Char('.') + quoteName(table);
}

EngineStep sqlStep(const QString &sql)
{
    // Wraps a finished text and decides from its first word whether it gives rows.
    EngineStep s;
    s.sql = sql.trimmed();
    // Seven characters are enough: the longest word tested has six, and the seventh shows whether
    // the word ends there. "SELECT(" counts as select, "selection" does not, because an "i"
    // follows.
    const QStringView head = QStringView(s.sql).left(7);
    auto starts = [&](QLatin1String w) {
        return head.startsWith(w, Qt::CaseInsensitive)
            && (head.size() == w.size() || !head[w.size()].isLetterOrNumber());
    };
    s.returnsRows = starts(QLatin1String("select")) || starts(QLatin1String("with"))
        || starts(QLatin1String("pragma")) || starts(QLatin1String("values"));
    return s;
}

// Marks that the named table has changed. It is appended after the statements that change it,
// since the steps are kept in the order they are to run.
EngineStep schemaStep(const QString &database, const QString &table)
{
    EngineStep s;
    s.kind = EngineStep::Kind::AfterSchemaChange;
    s.table = table;
    s.database = database;
    return s;
}

// Decides which columns columnDefinition() gives the default collation. The argument is the bare
// type name without its length, in either case.
bool isTextType(const QString &typeName)
{
    static const QStringList names = {
        QStringLiteral("varchar"),
        QStringLiteral("nvarchar"),
        QStringLiteral("char"),
        QStringLiteral("nchar"),
        QStringLiteral("text"),
        QStringLiteral("ntext"),
        QStringLiteral("memo"),
        QStringLiteral("longtext"),
        QStringLiteral("string"),
        QStringLiteral("character"),
        QStringLiteral("varchar2"),
    };
    return names.contains(typeName.toLower());
}

// One column definition of create table / alter table add.
struct ColumnDef {
    QString name;
    QString sql; // as SQLite reads it
    // Read by both callers: createTable() counts these columns, and alterTable() makes an
    // AddIdentity step instead of using sql.
    bool identity = false;
};

// Reads the tokens from b up to but not including e as name, optional type and remaining clauses,
// and builds the SQLite text from these three. `number` is the position in the list from 1 and
// serves only the error text. False means that ctx has the error.
bool columnDefinition(const Tokens &t, int b, int e, int number, Context &ctx, ColumnDef *out)
{
    if (b >= e || !nameToken(t[b], ctx))
        return ctx.fail(QStringLiteral("Syntax error in field definition."));
    out->name = t[b].text;
    int i = b + 1;
    QString type;
    bool typeText = false;
    // Only a plain word is read as a type. Without one, type stays empty and the remaining tokens
    // are copied as they are.
    if (i < e && t[i].type == TokenType::Word) {
        const QString typeName = t[i].text;
        // Ends up behind the closing parenthesis of the arguments, so that numeric(10,2) stays one
        // type.
        int typeEnd = i + 1;
        if (typeEnd < e && t[typeEnd].isOp('(')) {
            const int close = matchingClose(t, typeEnd);
            if (close < 0 || close >= e)
                return ctx.fail(QStringLiteral("Syntax error in field definition."));
            typeEnd = close + 1;
        }
        const QString lower = typeName.toLower();
        // Access's own names for an identity column. They leave type empty, as the column becomes
        // INTEGER anyway, while the server dialect reports an unknown data type.
        if (lower == QLatin1String("counter") || lower == QLatin1String("autoincrement")) {
            if (server(ctx))
                return ctx.fail(
                    QStringLiteral("Column, parameter, or variable #%1: Cannot find data type %2.")
                        .arg(number)
                        .arg(typeName));
            out->identity = true;
        } else {
            Tokens typeTokens = t.mid(i, typeEnd - i);
            // The blank before the type is added when sql is put together, so the written space is
            // dropped here.
            typeTokens.first().space.clear();
            type = renderTokens(typeTokens);
            typeText = isTextType(typeName);
        }
        i = typeEnd;
    }
    Tokens rest;
    bool collate = false;
    for (int j = i; j < e; ++j) {
        if (t[j].isWord(QLatin1String("identity"))) {
            if (!server(ctx))
                return ctx.fail(QStringLiteral("Syntax error in field definition."));
            out->identity = true;
            // Seed and increment are skipped: j moves to the closing parenthesis and the loop goes
            // on behind it. "id int identity(1,1) not null" becomes "id" INTEGER PRIMARY KEY
            // AUTOINCREMENT.
            if (j + 1 < e && t[j + 1].isOp('(')) {
                const int close = matchingClose(t, j + 1);
                if (close < 0 || close >= e)
                    return ctx.fail(QStringLiteral("Incorrect syntax near '('."));
                j = close;
            }
            continue;
        }
        // After the identity these words would repeat what the generated text already says, and
        // SQLite refuses a second primary key.
        if (out->identity
            && (t[j].isWord(QLatin1String("primary")) || t[j].isWord(QLatin1String("key"))
                || t[j].isWord(QLatin1String("not")) || t[j].isWord(QLatin1String("null"))))
            continue; // implied by the identity column
        // A collation written in the statement wins over the default one added below.
        if (t[j].isWord(QLatin1String("collate")))
            collate = true;
        rest.append(t[j]);
    }
    QString sql = quoteName(out->name);
    if (out->identity) {
        // SQLite accepts AUTOINCREMENT only on a column declared INTEGER PRIMARY KEY, so the
        // declared type, such as int or bigint, is not written.
        sql += QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    } else if (!type.isEmpty()) {
        sql += QLatin1Char(' ') + type;
        // Follows the type directly and stands before the other clauses: for "Name varchar(20) not
        // null" the collation comes between varchar(20) and not null.
        if (typeText && !collate)
            sql += QStringLiteral(" COLLATE ") + QLatin1String(collation::kName);
    }
    if (!rest.isEmpty()) {
        rest.first().space = QStringLiteral(" ");
        sql += QLatin1Char(' ') + renderTokens(rest).trimmed();
    }
    out->sql = sql;
    return true;
}

// Rebuilds the statement column by column. Forms it does not recognise go to the engine as one
// unchanged step, and then no schema step follows. The caller has already run
// translateExpressions() on the tokens.
bool createTable(const Tokens &t, Context &ctx, QList<EngineStep> *steps)
{
    QString database, table;
    int at = readTableName(t, 2, ctx, &database, &table);
    if (at < 0 || at >= t.size() || !t[at].isOp('(')) {
        steps->append(sqlStep(renderTokens(t)));
        return true;
    }
    const int close = matchingClose(t, at);
    if (close < 0) {
        steps->append(sqlStep(renderTokens(t)));
        return true;
    }
    QStringList defs;
    int number = 0;
    int identities = 0;
    // Splits at the commas outside parentheses, so the comma in numeric(10,2) does not start a new
    // column.
    for (const auto &[b, e] : splitTopLevel(t, at + 1, close)) {
        ++number;
        // A table constraint, not a column. A column named like one of these words must be
        // bracketed, and a bracketed token does not match isWord().
        if (b < e
            && (t[b].isWord(QLatin1String("constraint")) || t[b].isWord(QLatin1String("primary"))
                || t[b].isWord(QLatin1String("unique")) || t[b].isWord(QLatin1String("foreign"))
                || t[b].isWord(QLatin1String("check")))) {
            defs.append(renderTokens(t, b, e).trimmed());
            continue;
        }
        ColumnDef def;
        if (!columnDefinition(t, b, e, number, ctx, &def))
            return false;
        // Counted over the whole list, because an identity column becomes the primary key and a
        // table has only one.
        identities += def.identity ? 1 : 0;
        defs.append(def.sql);
    }
    if (identities > 1)
        return ctx.fail(server(ctx)
                ? QStringLiteral("Multiple identity columns specified for table '%1'. "
                                 "Only one identity column per table is allowed.")
                      .arg(table)
                : QStringLiteral("Syntax error in CREATE TABLE statement."));
    // #name and ##name: a temporary table of this connection
    const bool temporary = database.isEmpty() && table.startsWith(QLatin1Char('#'));
    // The # stays part of the quoted name: "create table #t (a int)" becomes CREATE TEMP TABLE
    // "#t" ("a" int).
    QString sql = (temporary ? QStringLiteral("CREATE TEMP TABLE ") : QStringLiteral("CREATE TABLE "))
        + qualified(database, table) + QStringLiteral(" (") + defs.join(QStringLiteral(", ")) + QLatin1Char(')');
    // Whatever follows the column list is copied for the engine to judge.
    if (close + 1 < t.size())
        sql += QLatin1Char(' ') + renderTokens(t, close + 1, int(t.size())).trimmed();
    steps->append(sqlStep(sql));
    steps->append(schemaStep(database, table));
    return true;
}

// Handles add and drop of columns, with the table name expected at token 2. Other forms go to the
// engine unchanged.
bool alterTable(const Tokens &t, Context &ctx, QList<EngineStep> *steps)
{
    QString database, table;
    const int at = readTableName(t, 2, ctx, &database, &table);
    if (at < 0 || at >= t.size()) {
        steps->append(sqlStep(renderTokens(t)));
        return true;
    }
    const QString target = QStringLiteral("ALTER TABLE ") + qualified(database, table);
    const int n = int(t.size());
    if (t[at].isWord(QLatin1String("add"))) {
        int b = at + 1;
        if (b < n && t[b].isWord(QLatin1String("constraint"))) {
            steps->append(sqlStep(renderTokens(t)));
            return true;
        }
        // Access writes "add column", T-SQL just "add", so the extra word is an error on the
        // server side.
        if (b < n && t[b].isWord(QLatin1String("column"))) {
            if (server(ctx))
                return ctx.fail(QStringLiteral("Incorrect syntax near the keyword 'column'."));
            ++b;
        }
        int number = 0;
        // SQLite adds one column per ALTER TABLE, so the list becomes several statements: "add a
        // int, b money" gives two ADD COLUMN steps and one schema step after both.
        for (const auto &[cb, ce] : splitTopLevel(t, b, n)) {
            ++number;
            ColumnDef def;
            if (!columnDefinition(t, cb, ce, number, ctx, &def))
                return false;
            // SQLite cannot add a primary key column with ALTER TABLE. The work goes to a step
            // kind of its own, which needs only the names, and def.sql is not used.
            if (def.identity) {
                EngineStep s;
                s.kind = EngineStep::Kind::AddIdentity;
                s.table = table;
                s.column = def.name;
                s.database = database;
                steps->append(s);
            } else {
                steps->append(sqlStep(target + QStringLiteral(" ADD COLUMN ") + def.sql));
            }
        }
        steps->append(schemaStep(database, table));
        return true;
    }
    if (t[at].isWord(QLatin1String("drop"))) {
        int b = at + 1;
        if (b < n && t[b].isWord(QLatin1String("constraint"))) {
            steps->append(sqlStep(renderTokens(t)));
            return true;
        }
        if (b < n && t[b].isWord(QLatin1String("column"))) {
            ++b;
        } else if (server(ctx)) {
            // T-SQL reads "drop name" as dropping a constraint
            return ctx.fail(
                QStringLiteral("'%1' is not a constraint.").arg(b < n ? t[b].text : QString()));
        }
        // Made from the schema step with only the kind changed. It must stand before the first
        // DROP COLUMN.
        EngineStep before = schemaStep(database, table);
        before.kind = EngineStep::Kind::BeforeSchemaChange; // rules naming the column go first
        steps->append(before);
        for (const auto &[cb, ce] : splitTopLevel(t, b, n)) {
            // Each entry must be a single name. "drop column a, b" gives two DROP COLUMN steps, as
            // SQLite drops one column per statement.
            if (ce - cb != 1 || !nameToken(t[cb], ctx))
                return ctx.fail(server(ctx)
                        ? QStringLiteral("Incorrect syntax near ','.")
                        : QStringLiteral("Syntax error in ALTER TABLE statement."));
            steps->append(
                sqlStep(target + QStringLiteral(" DROP COLUMN ") + quoteName(t[cb].text)));
        }
        steps->append(schemaStep(database, table));
        return true;
    }
    // alter column and other forms have no SQLite counterpart: the engine reports them
    steps->append(sqlStep(renderTokens(t)));
    return true;
}

// Takes off one enclosing pair of brackets, so "[Old]" becomes Old; a name without both brackets
// is only trimmed.
QString unbracket(QString name)
{
    name = name.trimmed();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    return name;
}

// Of the procedures only sp_rename is translated, into SQLite's ALTER TABLE ... RENAME. Other
// calls go on unchanged, and for Access exec is an unknown statement.
bool execute(const Tokens &t, Context &ctx, QList<EngineStep> *steps)
{
    if (!server(ctx))
        return ctx.fail(kAccessUnknownStatement);
    if (t.size() < 2 || !t[1].isWord(QLatin1String("sp_rename"))) {
        steps->append(sqlStep(renderTokens(t)));
        return true;
    }
    QStringList args;
    // Each argument must be exactly one string token; named parameters and expressions are
    // refused.
    for (const auto &[b, e] : splitTopLevel(t, 2, int(t.size()))) {
        if (e - b != 1 || t[b].type != TokenType::String)
            return ctx.fail(QStringLiteral("Incorrect syntax near 'sp_rename'."));
        args.append(t[b].text);
    }
    if (args.size() < 2)
        return ctx.fail(QStringLiteral("Procedure or function 'sp_rename' expects parameter "
                                       "'@newname', which was not supplied."));
    // value() gives an empty string when the third argument is absent, which means a rename of the
    // table itself.
    const QString kind = args.value(2).trimmed().toLower();
    if (kind == QLatin1String("column")) {
        // The last dot separates the column from its table: 'dbo.T.Old' splits into dbo.T and Old,
        // and the schema is cut off below. A dot at position 0 or none at all leaves no table,
        // which is an error.
        const int dot = args[0].lastIndexOf(QLatin1Char('.'));
        if (dot <= 0)
            return ctx.fail(QStringLiteral("Either the parameter @objname is ambiguous or the "
                                           "claimed @objtype (column) is wrong."));
        QString objectPart = args[0].left(dot);
        QString database;
        const int schemaDot = objectPart.lastIndexOf(QLatin1Char('.'));
        if (schemaDot >= 0)
            objectPart = objectPart.mid(schemaDot + 1); // dbo.T
        const QString table = unbracket(objectPart);
        const QString column = unbracket(args[0].mid(dot + 1));
        // The old names lose their brackets, but the new name is quoted just as it was given, with
        // brackets as part of it.
        steps->append(sqlStep(QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                                  .arg(quoteName(table), quoteName(column), quoteName(args[1]))));
        steps->append(schemaStep(database, table));
        return true;
    }
    if (kind.isEmpty() || kind == QLatin1String("object")) {
        // Only the part after the last dot counts, so 'dbo.T' renames T.
        const QString table = unbracket(args[0].section(QLatin1Char('.'), -1));
        steps->append(sqlStep(QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                                  .arg(quoteName(table), quoteName(args[1]))));
        // Both names are reported: the old one no longer exists and the new one has just appeared.
        steps->append(schemaStep(QString(), table));
        steps->append(schemaStep(QString(), args[1]));
        return true;
    }
    steps->append(sqlStep(renderTokens(t)));
    return true;
}

// One table or sub-select of a from list.
struct Source {
    // A half-open range: end is the index after the last token. table stays empty for a
    // sub-select, and the later code recognises a sub-select by that.
    int begin = 0, end = 0; // tokens of the source, alias included
    QString table, alias;
};

struct FromItem {
    QString join; // "" for the first, "," or the join kind ("inner", "left", ...)
    Source source;
    // Both stay -1 for a source without a condition, such as the first one or one behind a comma.
    int onBegin = -1, onEnd = -1; // condition tokens of a join
};

// Includes "outer", so that joinStart() can walk back over all of "left outer join" and a
// condition ends before such a phrase.
bool joinWord(const Token &k)
{
    return k.isWord(QLatin1String("inner")) || k.isWord(QLatin1String("left"))
        || k.isWord(QLatin1String("right")) || k.isWord(QLatin1String("full"))
        || k.isWord(QLatin1String("cross")) || k.isWord(QLatin1String("join"))
        || k.isWord(QLatin1String("outer"));
}

// Reads one source with its optional alias, from `at` up to `end`, and returns the index after it,
// or -1 when there is none or its parenthesis does not close in the range.
int readSource(const Tokens &t, int at, int end, const Context &ctx, Source *out)
{
    out->begin = at;
    if (at >= end)
        return -1;
    if (t[at].isOp('(')) {
        const int close = matchingClose(t, at);
        if (close < 0 || close >= end)
            return -1;
        at = close + 1;
    } else {
        // The database name is not kept in the Source. It is still in the rendered text, which is
        // made from the token range.
        QString database;
        at = readTableName(t, at, ctx, &database, &out->table);
        if (at < 0)
            return -1;
    }
    if (at < end && t[at].isWord(QLatin1String("as")))
        ++at;
    // nameToken() refuses keywords, so a keyword that opens the next clause is not taken for an
    // alias.
    if (at < end && nameToken(t[at], ctx)) {
        out->alias = t[at].text;
        ++at;
    }
    out->end = at;
    return at;
}

// Reads a flat list of sources from left to right. A parenthesised join is read as one source
// without a table name. On failure the sources read so far stay in items, which ExpressionTyper
// makes use of.
bool parseFromList(const Tokens &t, int b, int e, const Context &ctx, QList<FromItem> *items)
{
    FromItem first;
    int at = readSource(t, b, e, ctx, &first.source);
    if (at < 0)
        return false;
    items->append(first);
    while (at < e) {
        FromItem item;
        if (t[at].isOp(',')) {
            item.join = QStringLiteral(",");
            ++at;
        } else if (joinWord(t[at])) {
            // Only the first word is kept as the kind: "left outer join" is "left", and a bare
            // "join" is "inner". The loop below then skips to the word join itself.
            item.join = t[at].isWord(QLatin1String("join")) ? QStringLiteral("inner")
                                                            : t[at].text.toLower();
            while (at < e && !t[at].isWord(QLatin1String("join")))
                ++at;
            if (at >= e)
                return false;
            ++at;
        } else {
            return false;
        }
        at = readSource(t, at, e, ctx, &item.source);
        if (at < 0)
            return false;
        if (at < e && t[at].isWord(QLatin1String("on"))) {
            item.onBegin = at + 1;
            // The condition runs to the next comma or join word outside parentheses, or to the end
            // of the list.
            const int stop = findTopLevel(
                t, at + 1, e, [](const Token &k) { return k.isOp(',') || joinWord(k); });
            item.onEnd = stop < 0 ? e : stop;
            at = item.onEnd;
        }
        items->append(item);
    }
    return true;
}

// An empty first name never matches, so a source without an alias, or a sub-select without a
// table, is not mistaken for the one looked for.
bool sameName(const QString &a, const QString &b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// SQLite's update has one target and a separate FROM list. So the target leaves the written join,
// and the conditions of the inner joined sources go into WHERE. "update s set cost = p.cost from
// Stock s inner join Price p on p.id = s.id where p.cost > 0" becomes UPDATE "Stock" AS "s" SET
// cost = p.cost FROM Price p WHERE (p.id = s.id) AND (p.cost > 0).
class UpdateBuilder {
public:
    UpdateBuilder(const Tokens &t, Context &ctx)
        : m_t(t)
        , m_ctx(ctx)
    {
    }

    // The targets must be read before the assignments, because assignment() compares the
    // qualifiers with m_table and m_alias, which the target methods set.
    bool build(QList<EngineStep> *steps)
    {
        const int n = int(m_t.size());
        const int setAt = findWord(m_t, 1, n, QLatin1String("set"));
        if (setAt < 0) {
            steps->append(sqlStep(renderTokens(m_t)));
            return true;
        }
        const int whereAt = findWord(m_t, setAt, n, QLatin1String("where"));
        const int setEnd = whereAt < 0 ? n : whereAt;
        // Searched only up to the where, so that a from inside the condition is not taken for the
        // update's own.
        const int fromAt = findWord(m_t, setAt, setEnd, QLatin1String("from"));
        // The first entry of the list; the join conditions are later put in front of it.
        if (whereAt >= 0)
            m_conditions.append(renderTokens(m_t, whereAt + 1, n).trimmed());

        if (server(m_ctx)) {
            if (!serverTarget(1, setAt))
                return false;
            if (fromAt >= 0 && !serverFrom(fromAt + 1, setEnd))
                return false;
        } else {
            if (fromAt >= 0) {
                // The message quotes the text from the last assigned value on: for "set a = 1, b =
                // c from X" it is 'c from X'.
                const int eq = lastAssignment(setAt + 1, fromAt);
                return m_ctx.fail(
                    QStringLiteral("Syntax error (missing operator) in query expression '%1'.")
                        .arg(sourceText(m_t, eq, setEnd).trimmed()));
            }
            if (!accessTargets(1, setAt))
                return false;
        }
        QStringList assignments;
        for (const auto &[b, e] : splitTopLevel(m_t, setAt + 1, fromAt >= 0 ? fromAt : setEnd)) {
            QString a;
            if (!assignment(b, e, &a))
                return false;
            assignments.append(a);
        }
        QString sql = QStringLiteral("UPDATE ") + qualified(m_database, m_table);
        if (!m_alias.isEmpty())
            sql += QStringLiteral(" AS ") + quoteName(m_alias);
        sql += QStringLiteral(" SET ") + assignments.join(QStringLiteral(", "));
        // The pieces carry their own separators, a comma or a blank, so they are joined with
        // nothing between them.
        if (!m_from.isEmpty())
            sql += QStringLiteral(" FROM ") + m_from.join(QString());
        if (!m_conditions.isEmpty()) {
            // With several conditions each gets parentheses, since AND binds tighter than OR: "a
            // or b" joined with "c" must become (a or b) AND (c).
            if (m_conditions.size() == 1) {
                sql += QStringLiteral(" WHERE ") + m_conditions.first();
            } else {
                QStringList wrapped;
                for (const QString &c : std::as_const(m_conditions))
                    wrapped.append(QLatin1Char('(') + c + QLatin1Char(')'));
                sql += QStringLiteral(" WHERE ") + wrapped.join(QStringLiteral(" AND "));
            }
        }
        steps->append(sqlStep(sql));
        return true;
    }

private:
    // Index of the first token behind the last assignment's "=", or of that assignment's start
    // when it has none.
    int lastAssignment(int b, int e) const
    {
        int at = b;
        for (const auto &[pb, pe] : splitTopLevel(m_t, b, e)) {
            const int eq = findTopLevel(m_t, pb, pe, [](const Token &k) { return k.isOp('='); });
            at = eq < 0 ? pb : eq + 1;
        }
        return at;
    }

    bool serverTarget(int b, int e)
    {
        const int comma
            = findTopLevel(m_t, b, e, [](const Token &k) { return k.isOp(',') || joinWord(k); });
        if (comma >= 0)
            return m_ctx.fail(m_t[comma].isOp(',')
                    ? QStringLiteral("Incorrect syntax near ','.")
                    : QStringLiteral("Incorrect syntax near the keyword '%1'.")
                          .arg(m_t[comma].text.toLower()));
        // The name must fill everything between update and set. The comparison with e catches both
        // leftover tokens and the -1 of an unreadable name.
        const int after = readTableName(m_t, b, m_ctx, &m_database, &m_table);
        if (after != e)
            return m_ctx.fail(
                QStringLiteral("Incorrect syntax near '%1'.")
                    .arg(after >= 0 && after < m_t.size() ? m_t[after].text : QString()));
        return true;
    }

    // T-SQL from list of an update; the target may appear in it, by name or under an alias.
    bool serverFrom(int b, int e)
    {
        QList<FromItem> items;
        if (!parseFromList(m_t, b, e, m_ctx, &items))
            return m_ctx.fail(unsupported());
        int targetAt = -1;
        for (int i = 0; i < items.size(); ++i) {
            // The target is the source whose alias is the updated name, or the table of that name
            // without an alias. With a single source its table name is enough, so "update T set
            // ... from T x" finds T under x; in a longer list an aliased T is a separate source.
            const Source &s = items[i].source;
            if (sameName(s.alias, m_table) || (sameName(s.table, m_table) && s.alias.isEmpty())
                || (sameName(s.table, m_table) && targetAt < 0 && items.size() == 1)) {
                targetAt = i;
                break;
            }
        }
        if (targetAt < 0) {
            // The target is not in the list, so the list can stay as written: SQLite joins it with
            // the target by itself.
            m_from.append(renderTokens(m_t, b, e).trimmed());
            return true;
        }
        // The target is joined in the from list: it leaves the list, its joins become conditions.
        const Source target = items[targetAt].source;
        // The statement updated an alias. For "update s ... from Stock s", m_table changes from s
        // to Stock and s becomes m_alias.
        if (sameName(target.alias, m_table) && !target.table.isEmpty()) {
            m_alias = target.alias;
            m_table = target.table;
        } else if (!target.alias.isEmpty()) {
            m_alias = target.alias;
        }
        // The name matched the alias of a sub-select, which has no table that could be updated.
        if (target.table.isEmpty())
            return m_ctx.fail(unsupported());
        bool first = true;
        for (int i = 0; i < items.size(); ++i) {
            const FromItem &item = items[i];
            if (i == targetAt) {
                // The source behind the target can move into FROM only when it is joined by a
                // comma or an inner join. An outer join would lose its left side when the target
                // leaves the list.
                if (i + 1 < items.size() && items[i + 1].join != QLatin1String(",")
                    && items[i + 1].join != QLatin1String("inner"))
                    return m_ctx.fail(unsupported());
                continue;
            }
            const bool inner = item.join == QLatin1String("inner")
                || item.join == QLatin1String(",") || item.join.isEmpty();
            if (!inner && i == targetAt + 1)
                return m_ctx.fail(unsupported());
            QString piece = renderTokens(m_t, item.source.begin, item.source.end).trimmed();
            if (inner) {
                m_from.append((first ? QString() : QStringLiteral(", ")) + piece);
                // The order of the conditions may change here, because statement() has already
                // numbered the positional parameters.
                if (item.onBegin >= 0)
                    m_conditions.prepend(renderTokens(m_t, item.onBegin, item.onEnd).trimmed());
            } else {
                // An outer join further down the list keeps its join words and its condition, as
                // moving the condition to WHERE would drop the unmatched rows.
                const QString join = renderTokens(
                    m_t, joinStart(item), item.onEnd >= 0 ? item.onEnd : item.source.end)
                                         .trimmed();
                m_from.append(QLatin1Char(' ') + join);
            }
            first = false;
        }
        return true;
    }

    int joinStart(const FromItem &item) const
    {
        // Starts on the word before the source and walks back while join words precede it, so for
        // "left outer join B" it ends on "left".
        int at = item.source.begin - 1; // the join keyword
        while (at > 0 && joinWord(m_t[at - 1]))
            --at;
        return at;
    }

    // Access update targets: "A, B" or "A inner join B on c".
    bool accessTargets(int b, int e)
    {
        // The joins stand before set, and the qualifier of the first assigned column picks the
        // target. "update A inner join B on A.id = B.id set B.x = A.y" updates B, with A in FROM
        // and A.id = B.id in WHERE.
        QList<FromItem> items;
        if (!parseFromList(m_t, b, e, m_ctx, &items))
            return m_ctx.fail(QStringLiteral("Syntax error in UPDATE statement."));
        // the target is the table whose columns are set
        int targetAt = 0;
        const int setAt = e;
        // Empty when the first column has no qualifier. It then matches no source and the first
        // one stays the target.
        const QString qualifier = firstQualifier(setAt + 1);
        for (int i = 0; i < items.size(); ++i) {
            if (sameName(items[i].source.alias, qualifier)
                || sameName(items[i].source.table, qualifier)) {
                targetAt = i;
                break;
            }
        }
        for (int i = 0; i < items.size(); ++i) {
            const FromItem &item = items[i];
            // Outer joins and sub-selects are refused, since the rewriting below only knows tables
            // whose condition can move to WHERE.
            if (item.join != QLatin1String(",") && !item.join.isEmpty()
                && item.join != QLatin1String("inner"))
                return m_ctx.fail(unsupported());
            if (item.source.table.isEmpty())
                return m_ctx.fail(unsupported());
            // Done before the test for the target, so a condition written behind the target's own
            // join is kept too.
            if (item.onBegin >= 0)
                m_conditions.prepend(renderTokens(m_t, item.onBegin, item.onEnd).trimmed());
            if (i == targetAt) {
                m_table = item.source.table;
                m_alias = item.source.alias;
                continue;
            }
            m_from.append((m_from.isEmpty() ? QString() : QStringLiteral(", "))
                + renderTokens(m_t, item.source.begin, item.source.end).trimmed());
        }
        return true;
    }

    QString firstQualifier(int from) const
    {
        if (from + 2 < m_t.size() && nameToken(m_t[from], m_ctx) && m_t[from + 1].isOp('.'))
            return m_t[from].text;
        return {};
    }

    bool assignment(int b, int e, QString *out)
    {
        // The first "=" outside parentheses separates the column from its value; a later one
        // belongs to the value.
        const int eq = findTopLevel(m_t, b, e, [](const Token &k) { return k.isOp('='); });
        if (eq < 0)
            return m_ctx.fail(server(m_ctx) ? QStringLiteral("Incorrect syntax near '%1'.")
                                                  .arg(sourceText(m_t, b, e).trimmed())
                                            : QStringLiteral("Syntax error in UPDATE statement."));
        int column = b;
        // Three tokens before the "=" are qualifier, dot and column. SQLite accepts no qualifier
        // in SET, so it is checked against the target and then left out. Another table's column is
        // refused, as one UPDATE writes one table.
        if (eq - b == 3 && m_t[b + 1].isOp('.')) {
            const QString q = m_t[b].text;
            if (!sameName(q, m_table) && !sameName(q, m_alias))
                return m_ctx.fail(QStringLiteral(
                    "An update of columns of two tables in one statement is not supported: %1")
                                      .arg(sourceText(m_t, b, eq).trimmed()));
            column = b + 2;
        } else if (eq - b != 1) {
            // Longer column names, such as those with a database or schema part, end here.
            return m_ctx.fail(unsupported());
        }
        *out = sqltok::render(m_t[column]) + QStringLiteral(" = ")
            + renderTokens(m_t, eq + 1, e).trimmed();
        return true;
    }

    static QString unsupported()
    {
        return QStringLiteral("This form of update with a join is not supported by the embedded "
                              "engine; join the other tables with inner joins.");
    }

    // References to the caller's list and context, so the builder must not outlive the statement
    // it works on.
    const Tokens &m_t;
    Context &m_ctx;
    QString m_database, m_table, m_alias;
    QStringList m_from;
    QStringList m_conditions;
};

// Declared types of the select items of `select ... into` that keep a type of their own, as
// the server types them: rtrim, ltrim, isnull, left, substring keep their first argument's
// type (nvarchar(50) stays nvarchar(50)); sum keeps a money or integer column's type.
class ExpressionTyper {
public:
    ExpressionTyper(const Tokens &t, Context &ctx)
        : m_t(t)
        , m_ctx(ctx)
    {
    }

    // Gives one entry per select item, in order, empty where the type is not known, or an empty
    // list when no item has one. The items lie between select and into, the sources behind the new
    // table's name.
    QStringList types(int intoAt, int afterInto)
    {
        const int n = int(m_t.size());
        const int fromAt = findWord(m_t, afterInto, n, QLatin1String("from"));
        if (fromAt >= 0) {
            int end = n;
            // Each word found shortens the range for the next search, so end finishes at the
            // earliest of these clauses.
            for (const char *w : { "where", "group", "order", "having", "union", "limit" }) {
                const int at = findWord(m_t, fromAt + 1, end, QLatin1String(w));
                if (at >= 0)
                    end = at;
            }
            // The result may be ignored: the sources read before a failure still serve, and a
            // column that is not found simply has no type.
            parseFromList(m_t, fromAt + 1, end, m_ctx, &m_from);
        }
        int begin = 1;
        if (begin < intoAt
            && (m_t[begin].isWord(QLatin1String("distinct")) || m_t[begin].isWord(QLatin1String("all"))))
            ++begin;
        QStringList out;
        bool any = false;
        for (const auto &[b, e] : splitTopLevel(m_t, begin, intoAt)) {
            // The alias is cut off so that only the expression is typed. In "T.Name" the last
            // token follows a dot and is the column, not an alias.
            int end = e;
            // the alias: "as name" or a name after the expression
            if (end - b >= 3 && m_t[end - 2].isWord(QLatin1String("as")))
                end -= 2;
            else if (end - b >= 2 && nameToken(m_t[end - 1], m_ctx) && !m_t[end - 2].isOp('.'))
                end -= 1;
            const QString type = typeOf(b, end);
            any = any || !type.isEmpty();
            out << type;
        }
        return any ? out : QStringList();
    }

private:
    // Goes through the forms from simple to complex: a column, a qualified column, a parenthesised
    // expression, a single function call, then arithmetic. It calls itself on the inner part, so
    // ifnull(rtrim(Name), '') ends at the declared type of Name.
    QString typeOf(int b, int e)
    {
        if (e - b == 1 && nameToken(m_t[b], m_ctx))
            return columnType(QString(), m_t[b].text);
        if (e - b == 3 && nameToken(m_t[b], m_ctx) && m_t[b + 1].isOp('.')
            && nameToken(m_t[b + 2], m_ctx))
            return columnType(m_t[b].text, m_t[b + 2].text);
        // The parentheses are removed only when the first one closes at the very end; "(a) + (b)"
        // fails this test and is handled as arithmetic.
        if (e - b >= 2 && m_t[b].isOp('(') && matchingClose(m_t, b) == e - 1)
            return typeOf(b + 1, e - 1);
        // Not one call that spans the whole range, for example rtrim(a) + b.
        if (e - b < 3 || m_t[b].type != TokenType::Word || !m_t[b + 1].isOp('(')
            || matchingClose(m_t, b + 1) != e - 1)
            return arithmeticType(b, e);
        const QString name = m_t[b].text.toLower();
        const auto args = splitTopLevel(m_t, b + 2, e - 1);
        // The wanted type is the string in the first argument: convert_value('money', v) is typed
        // money whatever v is.
        if (name == QLatin1String("convert_value") && args.size() >= 2
            && args[0].second - args[0].first == 1 && m_t[args[0].first].type == TokenType::String)
            return m_t[args[0].first].text; // convert(type, v) and cast(v as type)
        static const QStringList keeping = { QStringLiteral("rtrim"), QStringLiteral("ltrim"),
            QStringLiteral("trim"), QStringLiteral("ifnull"), QStringLiteral("left_text"),
            QStringLiteral("right_text"), QStringLiteral("substr"), QStringLiteral("upper"),
            QStringLiteral("lower") };
        if (keeping.contains(name))
            return typeOf(args[0].first, args[0].second);
        if (name == QLatin1String("sum") || name == QLatin1String("max")
            || name == QLatin1String("min")) {
            // max and min return a value of the column, so they keep whatever type it has. sum
            // keeps it only for money, integer and float; in the other cases the item has no type.
            const QString inner = typeOf(args[0].first, args[0].second);
            const FieldKind kind = kindOfDeclaredType(inner);
            if (name != QLatin1String("sum") || kind == FieldKind::Money
                || kind == FieldKind::Integer || kind == FieldKind::Float)
                return inner;
        }
        return {};
    }

    // Money arithmetic stays money on the server: a + - * / of money columns, integer
    // columns and number literals is money when one of them is money.
    QString arithmeticType(int b, int e)
    {
        // Qty * Price * 1.5 is money when Price is money and Qty an integer column. Integers alone
        // give no type, and a string, a column of another kind or a function call ends the
        // attempt.
        bool money = false;
        for (int i = b; i < e; ++i) {
            const Token &k = m_t[i];
            if (k.type == TokenType::Number || k.isOp('(') || k.isOp(')') || k.isOp('+')
                || k.isOp('-') || k.isOp('*') || k.isOp('/'))
                continue;
            if (!nameToken(k, m_ctx))
                return {};
            QString qualifier;
            // Moves i to the column token, so that the checks below and the loop's own step
            // continue from the end of the qualified name.
            if (i + 2 < e && m_t[i + 1].isOp('.') && nameToken(m_t[i + 2], m_ctx)) {
                qualifier = k.text;
                i += 2;
            }
            if (i + 1 < e && m_t[i + 1].isOp('('))
                return {}; // a function call inside
            const FieldKind kind = kindOfDeclaredType(columnType(qualifier, m_t[i].text));
            if (kind == FieldKind::Money)
                money = true;
            else if (kind != FieldKind::Integer)
                return {};
        }
        return money ? QStringLiteral("money") : QString();
    }

    QString columnType(const QString &qualifier, const QString &column)
    {
        // An unqualified column takes its type from the first source that has one of that name.
        // Sub-selects and tables without known columns are passed over, and an empty text means
        // not found.
        for (const FromItem &item : std::as_const(m_from)) {
            const Source &s = item.source;
            if (s.table.isEmpty())
                continue;
            if (!qualifier.isEmpty() && !sameName(qualifier, s.alias)
                && !sameName(qualifier, s.table))
                continue;
            const auto &cols = m_ctx.columns(QString(), s.table);
            if (!cols)
                continue;
            for (const ColumnInfo &c : *cols)
                if (c.name.compare(column, Qt::CaseInsensitive) == 0)
                    return c.declaredType;
        }
        return {};
    }

    const Tokens &m_t;
    Context &m_ctx;
    QList<FromItem> m_from;
};

QStringList expressionTypes(const Tokens &t, int intoAt, int afterInto, Context &ctx)
{
    return ExpressionTyper(t, ctx).types(intoAt, afterInto);
}

// Without "into" the select is one step that gives rows. With it, the rows fill a new table, and
// the step has the select, the table's name and the column types apart.
bool selectStatement(Tokens &t, Context &ctx, QList<EngineStep> *steps)
{
    const int n = int(t.size());
    const int fromAt = findWord(t, 1, n, QLatin1String("from"));
    // Searched only in front of the from, where select ... into has its place.
    const int intoAt = findWord(t, 1, fromAt < 0 ? n : fromAt, QLatin1String("into"));
    if (intoAt < 0) {
        steps->append(sqlStep(renderTokens(t)));
        return true;
    }
    EngineStep s;
    s.kind = EngineStep::Kind::SelectInto;
    const int after = readTableName(t, intoAt + 1, ctx, &s.database, &s.table);
    if (after < 0)
        return ctx.fail(server(ctx) ? QStringLiteral("Incorrect syntax near the keyword 'into'.")
                                    : QStringLiteral("Syntax error in query."));
    // The select without its into part: "select a into N from T" becomes "select a from T".
    Tokens select = t.mid(0, intoAt);
    select.append(t.mid(after));
    s.sql = renderTokens(select).trimmed();
    // Gets the full list t and not the shortened select, because intoAt and after are positions in
    // t.
    s.columnTypes = expressionTypes(t, intoAt, after, ctx);
    s.returnsRows = false;
    steps->append(s);
    steps->append(schemaStep(s.database, s.table));
    return true;
}

// Declared ahead because ifExists() translates its branches with it, while statement() itself
// calls ifExists().
bool statement(Tokens t, Context &ctx, QList<EngineStep> *steps);

// Access names no other database in a statement: [X].[dbo].[T], X.dbo.T and X..T.
bool accessThreePartName(const Tokens &t, const Context &ctx)
{
    // X..T is a name, two dots and a name; X.dbo.T is five tokens. A two-part X.T matches neither
    // form and passes.
    for (int i = 0; i + 3 < t.size(); ++i) {
        if (!nameToken(t[i], ctx) || !t[i + 1].isOp('.'))
            continue;
        if (t[i + 2].isOp('.') && nameToken(t[i + 3], ctx))
            return true;
        if (i + 4 < t.size() && nameToken(t[i + 2], ctx) && t[i + 3].isOp('.')
            && nameToken(t[i + 4], ctx))
            return true;
    }
    return false;
}

QString accessSyntaxError(const Token &head)
{
    if (head.isWord(QLatin1String("insert")))
        return QStringLiteral("Syntax error in INSERT INTO statement.");
    if (head.isWord(QLatin1String("update")))
        return QStringLiteral("Syntax error in UPDATE statement.");
    if (head.isWord(QLatin1String("select")) || head.isWord(QLatin1String("delete")))
        return QStringLiteral("Syntax error in FROM clause.");
    return QStringLiteral("Syntax error in query. Incomplete query clause.");
}

// T-SQL if [not] exists (select ...) statement [else statement]: the test becomes an engine
// step, each branch the steps of its statement.
bool ifExists(const Tokens &t, Context &ctx, QList<EngineStep> *steps)
{
    const int n = int(t.size());
    // Token 0 is the if; `at` stops on exists, behind an optional not.
    int at = 1;
    bool negate = false;
    if (at < n && t[at].isWord(QLatin1String("not"))) {
        negate = true;
        ++at;
    }
    if (at + 1 >= n || !t[at].isWord(QLatin1String("exists")) || !t[at + 1].isOp('('))
        return ctx.fail(QStringLiteral("The embedded engine runs only \"if [not] exists (select "
                                       "...) statement [else statement]\": %1")
                            .arg(sourceText(t, 0, n)));
    const int close = matchingClose(t, at + 1);
    if (close < 0 || close + 1 >= n)
        return ctx.fail(QStringLiteral("Incorrect syntax near ')'."));
    // the else of this if: at depth 0 and outside case ... end
    int elseAt = -1;
    // In "set a = case when b = 1 then 2 else 3 end else ..." the first else is met with cases at
    // 1 and skipped. The end brings it back to 0, and the second else is taken.
    int depth = 0, cases = 0;
    for (int i = close + 1; i < n; ++i) {
        if (t[i].isOp('('))
            ++depth;
        else if (t[i].isOp(')'))
            --depth;
        else if (depth == 0 && t[i].isWord(QLatin1String("case")))
            ++cases;
        else if (depth == 0 && t[i].isWord(QLatin1String("end")) && cases > 0)
            --cases;
        else if (depth == 0 && cases == 0 && t[i].isWord(QLatin1String("else"))) {
            elseAt = i;
            break;
        }
    }
    const int thenEnd = elseAt < 0 ? n : elseAt;
    if (t[close + 1].isWord(QLatin1String("begin")))
        return ctx.fail(QStringLiteral("Statement blocks (begin ... end) after if are not supported "
                                       "by the embedded engine; write one statement per branch."));
    // The tokens between the parentheses: at + 2 is the first behind the opening one, and close is
    // left out.
    Tokens test = t.mid(at + 2, close - at - 2);
    if (test.isEmpty() || !test.first().isWord(QLatin1String("select")))
        return ctx.fail(QStringLiteral("Incorrect syntax near ')'."));
    test.first().space.clear();
    // The test is translated here, since statement() translates only the branches handed to it.
    if (!translateExpressions(test, ctx))
        return false;
    EngineStep check;
    check.kind = EngineStep::Kind::IfExists;
    check.returnsRows = true;
    check.sql = QStringLiteral("SELECT %1EXISTS (%2)")
                    .arg(negate ? QStringLiteral("NOT ") : QString(), renderTokens(test).trimmed());
    // The index is kept and not a reference, because appending the branches may move the list's
    // elements.
    const int checkAt = int(steps->size());
    steps->append(check);
    // The count is of steps, not statements: a branch "drop table T" gives two, the drop and its
    // schema step, so thenSteps is 2.
    if (!statement(t.mid(close + 1, thenEnd - close - 1), ctx, steps))
        return false;
    (*steps)[checkAt].thenSteps = int(steps->size()) - checkAt - 1;
    if (elseAt >= 0) {
        // The else steps follow directly behind the then steps, so the two counts alone tell where
        // each branch begins and ends.
        const int before = int(steps->size());
        if (elseAt + 1 >= n)
            return ctx.fail(QStringLiteral("Incorrect syntax near 'else'."));
        if (!statement(t.mid(elseAt + 1), ctx, steps))
            return false;
        (*steps)[checkAt].elseSteps = int(steps->size()) - before;
    }
    // No step came from the first branch, as when else follows the test directly. This is refused.
    if ((*steps)[checkAt].thenSteps == 0)
        return ctx.fail(QStringLiteral("Incorrect syntax near ')'."));
    return true;
}

// begin tran[saction] [name], commit / rollback [tran[saction]] [name]: SQLite's forms.
bool transactionStatement(const Tokens &t, Context &ctx, QList<EngineStep> *steps)
{
    // Checks the words strictly, then writes one of SQLite's plain forms. Anything left over at
    // the end is a syntax error.
    const Token &head = t.first();
    const bool begin = head.isWord(QLatin1String("begin"));
    int at = 1;
    QString mode; // SQLite's deferred / immediate / exclusive
    // SQLite's own modes are accepted too, with or without a following "transaction".
    if (begin && at < t.size()
        && (t[at].isWord(QLatin1String("deferred")) || t[at].isWord(QLatin1String("immediate"))
            || t[at].isWord(QLatin1String("exclusive"))))
        mode = QLatin1Char(' ') + t[at++].text.toUpper();
    if (at < t.size()
        && (t[at].isWord(QLatin1String("tran")) || t[at].isWord(QLatin1String("transaction"))
            || t[at].isWord(QLatin1String("work"))))
        ++at;
    else if (begin && (mode.isEmpty() || at < t.size()))
        return ctx.fail(QStringLiteral("Statement blocks (begin ... end) are not supported by "
                                       "the embedded engine: %1")
                            .arg(sourceText(t, 0, int(t.size()))));
    if (at < t.size() && nameToken(t[at], ctx))
        ++at; // the transaction's name
    if (at < t.size())
        return ctx.fail(QStringLiteral("Incorrect syntax near '%1'.").arg(t[at].text));
    steps->append(sqlStep(begin ? QStringLiteral("BEGIN") + mode
            : head.isWord(QLatin1String("commit")) ? QStringLiteral("COMMIT")
                                                    : QStringLiteral("ROLLBACK")));
    return true;
}

// Translates one statement: refusals first, then the forms that need their own handling, then the
// expressions, and last the shape by the first word. The list is taken by value because it is
// rewritten on the way. An empty statement, as between two semicolons, gives no step.
bool statement(Tokens t, Context &ctx, QList<EngineStep> *steps)
{
    if (t.isEmpty())
        return true;
    t.first().space.clear();
    if (!refuseEngineControl(t, ctx))
        return false;
    const Token head = t.first(); // a copy: the rewriting below changes the list
    // Variables are refused; #name and ##name are temporary tables, which SQLite reads as
    // quoted names.
    for (int i = 0; i < t.size(); ++i) {
        const Token &k = std::as_const(t)[i]; // const: no copy of the shared texts
        if (k.type != TokenType::Word || k.text.isEmpty())
            continue;
        const QChar first = k.text.at(0);
        if (first == QLatin1Char('@') && !k.isWord(QLatin1String("@@identity")))
            return ctx.fail(QStringLiteral("Variables (%1) are not supported by the embedded "
                                           "engine; the text must be one statement without "
                                           "declare, set @ or @@ values.")
                                .arg(k.text));
        if (first == QLatin1Char('#') && server(ctx))
            t[i].type = TokenType::Bracketed;
    }
    if (head.isWord(QLatin1String("declare")))
        return ctx.fail(QStringLiteral("Variables (declare) are not supported by the embedded "
                                       "engine."));
    if (server(ctx)) {
        // These forms return before the general translation below; the branches of an if come back
        // through this function and are translated then.
        if (head.isWord(QLatin1String("if")))
            return ifExists(t, ctx, steps);
        if (head.isWord(QLatin1String("begin")) || head.isWord(QLatin1String("commit"))
            || head.isWord(QLatin1String("rollback")))
            return transactionStatement(t, ctx, steps);
        if (head.isWord(QLatin1String("truncate"))) {
            QString database, table;
            // The name must reach to the end of the statement. The -1 for a missing "table" or a
            // bad name can never equal the size, so one comparison covers these cases too.
            const int after = t.size() > 1 && t[1].isWord(QLatin1String("table"))
                ? readTableName(t, 2, ctx, &database, &table)
                : -1;
            if (after != t.size())
                return ctx.fail(QStringLiteral("Incorrect syntax near 'truncate'."));
            // This path returns before the general translation, so the table name is translated by
            // itself.
            Tokens name = t.mid(2);
            if (!translateExpressions(name, ctx))
                return false;
            const QString target = renderTokens(name).trimmed();
            // SQLite has no truncate; a delete without a condition empties the table.
            steps->append(sqlStep(QStringLiteral("DELETE FROM ") + target));
            // like the server, the identity starts again from 1
            // (a table made earlier in the same text is not known yet: reset it too)
            const auto &cols = ctx.columns(database, table);
            QList<ColumnInfo> known;
            if (cols)
                known = *cols;
            else
                known.append(ColumnInfo { {}, {}, FieldKind::Integer, true });
            for (const ColumnInfo &c : std::as_const(known)) {
                if (!c.identity)
                    continue;
                // Each SQLite database has its own sqlite_sequence. With Y as the current
                // database, "truncate table X.T" resets "X".sqlite_sequence for 'T'; a table of
                // the current database needs no prefix.
                const QString schema = table.startsWith(QLatin1Char('#'))
                    ? QStringLiteral("temp.")
                    : database.isEmpty() || database.compare(ctx.currentDatabase, Qt::CaseInsensitive) == 0
                    ? QString()
                    : quoteName(database) + QLatin1Char('.');
                steps->append(sqlStep(QStringLiteral("DELETE FROM %1sqlite_sequence WHERE name = %2")
                                          .arg(schema, sqltok::quoteString(table))));
                // One row in sqlite_sequence serves the whole table, so one reset is enough.
                break;
            }
            return true;
        }
    } else {
        if (head.isWord(QLatin1String("if")) || head.isWord(QLatin1String("truncate"))
            || head.isWord(QLatin1String("declare")))
            return ctx.fail(kAccessUnknownStatement);
        // Runs on the tokens as written, before the expression rewriting can change the names.
        if (accessThreePartName(t, ctx))
            return ctx.fail(accessSyntaxError(head));
    }
    if (head.isWord(QLatin1String("use"))) {
        if (!server(ctx))
            return ctx.fail(kAccessUnknownStatement);
        if (t.size() < 2 || !nameToken(t[1], ctx))
            return ctx.fail(QStringLiteral("Incorrect syntax near 'use'."));
        EngineStep s;
        s.kind = EngineStep::Kind::UseDatabase;
        s.database = t[1].text;
        steps->append(s);
        // Changed already during translation, so that the statements that follow in the same text
        // are translated for the new database.
        ctx.currentDatabase = s.database;
        return statement(t.mid(2), ctx, steps); // T-SQL runs what follows in one batch
    }
    // The join conditions of an update move behind its assignments, and `top n` goes to the
    // end of its select: positional parameters get their numbers in the order written, so that
    // the values still meet their places.
    const bool moves = head.isWord(QLatin1String("update"))
        || std::any_of(
            t.cbegin(), t.cend(), [](const Token &k) { return k.isWord(QLatin1String("top")); });
    if (moves) {
        int number = 0;
        // Must happen before the first rewriting. In "update A inner join B on A.k = ? set A.x =
        // ?" the condition gets ?1 and the value ?2, and they keep these numbers although SET is
        // written before WHERE in the result. Named parameters are left alone.
        for (Token &k : t) {
            if (k.type == TokenType::Param && k.text == QLatin1String("?"))
                k.text = QStringLiteral("?%1").arg(++number);
        }
    }
    // Comes before the shapes are handled, so that the functions below work on tokens already in
    // the engine's form; ExpressionTyper, for one, looks for ifnull and convert_value.
    if (!translateExpressions(t, ctx))
        return false;
    if (!limitRecursion(t, ctx))
        return false;
    if (head.isWord(QLatin1String("select")))
        return selectStatement(t, ctx, steps);
    if (head.isWord(QLatin1String("update")))
        return UpdateBuilder(t, ctx).build(steps);
    if (head.isWord(QLatin1String("create")) && t.size() > 1 && t[1].isWord(QLatin1String("table")))
        return createTable(t, ctx, steps);
    if (head.isWord(QLatin1String("alter")) && t.size() > 1 && t[1].isWord(QLatin1String("table")))
        return alterTable(t, ctx, steps);
    if (head.isWord(QLatin1String("exec")) || head.isWord(QLatin1String("execute")))
        return execute(t, ctx, steps);
    if (head.isWord(QLatin1String("drop")) && t.size() > 2 && t[1].isWord(QLatin1String("table"))) {
        QString database, table;
        // The name is read only for the schema step; the drop itself is passed on from the tokens.
        readTableName(t, 2, ctx, &database, &table);
        steps->append(sqlStep(renderTokens(t)));
        steps->append(schemaStep(database, table));
        return true;
    }
    if (head.isWord(QLatin1String("delete")) && !server(ctx) && t.size() > 2 && t[1].isOp('*')
        && t[2].isWord(QLatin1String("from"))) {
        t.removeAt(1); // Access: delete * from T
    }
    if (head.isWord(QLatin1String("insert")) && t.size() > 1 && !t[1].isWord(QLatin1String("into"))
        && server(ctx)) {
        t.insert(1, makeWord(QStringLiteral("INTO"))); // T-SQL: insert T ...
    }
    // The remaining statements keep their shape; only their expressions were rewritten.
    steps->append(sqlStep(renderTokens(t)));
    return true;
}

} // namespace

// Splits the text into statements and collects the steps of all of them in one list. The result is
// either complete or an error without steps.
Translation Translator::translate(const QString &sql, Dialect dialect, const SchemaLookup &schema)
{
    Translation out;
    // Looks at the raw text, before it is split into tokens.
    if (const QString refusal = refusedText(sql); !refusal.isEmpty()) {
        out.ok = false;
        out.error = refusal;
        return out;
    }
    const sqltok::TokenList tokens = sqltok::tokenize(sql);
    if (!tokens.ok) {
        // unbalanced quotes or brackets: the engine rejects the text as it is
        out.steps.append(sqlStep(sql));
        return out;
    }
    // One context for the whole text: a use in one statement acts on the next ones, and an error
    // set in it ends the translation.
    Context ctx;
    ctx.dialect = dialect;
    ctx.schema = &schema;
    ctx.currentDatabase = schema.currentDatabase();
    Tokens current;
    current.reserve(tokens.tokens.size());
    auto flush = [&]() {
        // After the move the list's contents are unspecified, so it is replaced by an empty one
        // before the next statement is collected.
        const bool ok = statement(std::move(current), ctx, &out.steps);
        current = Tokens();
        return ok;
    };
    // Semicolons are separate tokens here, so one inside a string or a bracketed name does not
    // split the text.
    for (const Token &k : tokens.tokens) {
        if (k.type == TokenType::Semicolon) {
            if (!flush())
                break;
            continue;
        }
        current.append(k);
    }
    // Translates the last statement, which needs no semicolon. After an error it is skipped, so
    // the first message stays.
    if (ctx.error.isEmpty())
        flush();
    if (!ctx.error.isEmpty()) {
        out.ok = false;
        out.error = ctx.error;
        // The steps of earlier statements are dropped too, so that a text with an error in its
        // last statement does not run in part.
        out.steps.clear();
        return out;
    }
    out.databases = ctx.databases;
    return out;
}

} // namespace hostdb
