#include "scriptindex.h"

#include <attendance/attendanceops.h>
#include <schema/tableindex.h>

#include <host/db/tokenizer.h>
#include <host/tools/tools.h>

#include <optional>

namespace korvex::attendance {

using hostdb::Connection;
using hostdb::sqltok::Token;

namespace {

struct TableRef {
    QString name;
    QString alias;
    bool plain = true; // one part: a table of the current database
};

struct ColumnRef {
    QString qualifier;
    QString column;
    bool valid() const { return !column.isEmpty(); }
};

bool isWordIn(const Token &t, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (t.isWord(QLatin1String(w)))
            return true;
    return false;
}

bool ends(const Token &t) { return isWordIn(t, { "where", "group", "order", "having", "union" }); }
bool joins(const Token &t) { return isWordIn(t, { "inner", "left", "right", "full", "outer", "cross", "join" }); }

// The tables of the first from clause at the top level, with their aliases. nullopt when the
// clause holds a sub-select or anything else than names, commas, joins and their conditions.
std::optional<QList<TableRef>> fromTables(const QList<Token> &t)
{
    qsizetype i = 0;
    int depth = 0;
    for (; i < t.size(); ++i) {
        if (t[i].isOp('('))
            ++depth;
        else if (t[i].isOp(')'))
            --depth;
        else if (depth == 0 && t[i].isWord(QLatin1String("from")))
            break;
    }
    if (i >= t.size())
        return std::nullopt;
    QList<TableRef> refs;
    bool expectTable = true;
    for (++i; i < t.size();) {
        const Token &tok = t[i];
        if (ends(tok) || tok.type == hostdb::sqltok::TokenType::Semicolon)
            break;
        if (expectTable) {
            if (!tok.isName())
                return std::nullopt; // a sub-select, a function: not a table we can look at
            TableRef ref;
            ref.name = tok.text;
            ++i;
            while (i + 1 < t.size() && t[i].isOp('.') && t[i + 1].isName()) {
                ref.name += u'.' + t[i + 1].text;
                ref.plain = false;
                i += 2;
            }
            if (i < t.size() && t[i].isWord(QLatin1String("as")))
                ++i;
            if (i < t.size() && t[i].isName() && !ends(t[i]) && !joins(t[i]) && !t[i].isWord(QLatin1String("on")))
                ref.alias = t[i++].text;
            refs << ref;
            expectTable = false;
            continue;
        }
        if (tok.isOp(',')) {
            expectTable = true;
            ++i;
        } else if (joins(tok)) {
            while (i < t.size() && joins(t[i]) && !t[i].isWord(QLatin1String("join")))
                ++i;
            if (i < t.size() && t[i].isWord(QLatin1String("join")))
                ++i;
            expectTable = true;
        } else if (tok.isWord(QLatin1String("on"))) {
            int d = 0;
            for (++i; i < t.size(); ++i) {
                if (t[i].isOp('('))
                    ++d;
                else if (t[i].isOp(')'))
                    --d;
                else if (d == 0 && (ends(t[i]) || joins(t[i]) || t[i].isOp(',')))
                    break;
            }
        } else {
            return std::nullopt;
        }
    }
    if (refs.isEmpty())
        return std::nullopt;
    return refs;
}

// A column reference `name` or `qualifier.name` ending at token `last` (inclusive).
ColumnRef columnEndingAt(const QList<Token> &t, qsizetype last)
{
    if (last < 0 || last >= t.size() || !t[last].isName())
        return {};
    ColumnRef ref;
    ref.column = t[last].text;
    if (last >= 2 && t[last - 1].isOp('.') && t[last - 2].isName())
        ref.qualifier = t[last - 2].text;
    return ref;
}

// A column reference starting at token `first`.
ColumnRef columnStartingAt(const QList<Token> &t, qsizetype first)
{
    if (first < 0 || first >= t.size() || !t[first].isName())
        return {};
    ColumnRef ref;
    if (first + 2 < t.size() && t[first + 1].isOp('.') && t[first + 2].isName()
        && !(first + 3 < t.size() && t[first + 3].isOp('.'))) {
        ref.qualifier = t[first].text;
        ref.column = t[first + 2].text;
    } else if (!(first + 1 < t.size() && t[first + 1].isOp('.'))) {
        ref.column = t[first].text;
    }
    return ref;
}

bool isAttendancePerson(const ColumnRef &ref)
{
    return ref.qualifier.compare(kTable, Qt::CaseInsensitive) == 0
        && ref.column.compare(QLatin1String("ry_no"), Qt::CaseInsensitive) == 0;
}

// The column compared with F_Attendance.ry_no (either side of an "="), the script's person.
ColumnRef personColumn(const QList<Token> &t)
{
    for (qsizetype i = 1; i + 1 < t.size(); ++i) {
        if (!t[i].isOp('='))
            continue;
        const ColumnRef left = columnEndingAt(t, i - 1);
        const ColumnRef right = columnStartingAt(t, i + 1);
        if (!left.valid() || !right.valid())
            continue;
        if (isAttendancePerson(right) && !isAttendancePerson(left))
            return left;
        if (isAttendancePerson(left) && !isAttendancePerson(right))
            return right;
    }
    return {};
}

// The table a column reference belongs to: by its qualifier (alias or name), or the only table.
const TableRef *tableOf(const QList<TableRef> &tables, const ColumnRef &ref)
{
    if (ref.qualifier.isEmpty())
        return tables.size() == 1 ? &tables.first() : nullptr;
    for (const TableRef &t : tables)
        if ((!t.alias.isEmpty() && t.alias.compare(ref.qualifier, Qt::CaseInsensitive) == 0)
            || (t.alias.isEmpty() && t.name.compare(ref.qualifier, Qt::CaseInsensitive) == 0))
            return &t;
    return nullptr;
}

// The table's own spelling of a column; empty when it has none of that name.
QString ownColumn(const QList<hostdb::ColumnInfo> &columns, const QString &name)
{
    for (const hostdb::ColumnInfo &c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return c.name;
    return QString();
}

// The lookup of one query on its tables: by `day` (and `person` when given), checked against
// the table's columns. Empty table when it cannot be told.
SourceLookup lookupOf(Connection *conn, const QList<TableRef> &tables, const ColumnRef &day, const ColumnRef &person)
{
    const TableRef *table = tableOf(tables, day);
    if (!table || !table->plain || !Connection::isIdentifier(table->name))
        return {};
    const auto columns = conn->columns(table->name);
    if (!columns)
        return {};
    SourceLookup l;
    l.table = table->name;
    l.day = ownColumn(*columns, day.column);
    if (l.day.isEmpty())
        return {};
    if (person.valid() && tableOf(tables, person) == table)
        l.person = ownColumn(*columns, person.column);
    return l;
}

QList<Token> tokensOf(const QString &text)
{
    const hostdb::sqltok::TokenList list = hostdb::sqltok::tokenize(text);
    return list.ok ? list.tokens : QList<Token>();
}

} // namespace

QStringList SourceLookup::columns() const
{
    return person.isEmpty() ? QStringList { day } : QStringList { day, person };
}

QList<SourceLookup> sourceLookups(Connection *conn, const AccountingScript &script)
{
    QList<SourceLookup> out;
    if (!conn || script.independent)
        return out;
    const auto add = [&out](const SourceLookup &l) {
        if (l.table.isEmpty())
            return;
        for (const SourceLookup &o : std::as_const(out))
            if (o.table.compare(l.table, Qt::CaseInsensitive) == 0 && o.day == l.day && o.person == l.person)
                return;
        out << l;
    };
    if (scriptForm(script) == ScriptForm::ThreePart) {
        // Both queries are completed with " where " part 3 "='day'": part 3 ends with the day.
        const QStringList parts = tessik::GetStringList(QStringLiteral(";"), script.text, 0);
        const QList<Token> condition = tokensOf(parts.at(2));
        const ColumnRef day = columnEndingAt(condition, condition.size() - 1);
        if (!day.valid())
            return out;
        for (int p = 0; p < 2; ++p)
            if (const auto tables = fromTables(tokensOf(parts.at(p))))
                add(lookupOf(conn, *tables, day, {}));
        return out;
    }
    // A sub-query script ends with its day column and is compared with the attendance row's
    // person somewhere in its condition.
    QString text = script.text.trimmed();
    while (text.endsWith(u';'))
        text = text.chopped(1).trimmed();
    const QList<Token> tokens = tokensOf(text);
    const auto tables = fromTables(tokens);
    if (!tables)
        return out;
    add(lookupOf(conn, *tables, columnEndingAt(tokens, tokens.size() - 1), personColumn(tokens)));
    return out;
}

QString MissingIndex::warning() const
{
    if (lookup.person.isEmpty())
        return QStringLiteral("来源表 %1 按日期（%2）查找，没有索引，整月核算会很慢。").arg(lookup.table, lookup.day);
    return QStringLiteral("来源表 %1 按人员和日期（%2、%3）查找，没有索引，整月核算会很慢。")
        .arg(lookup.table, lookup.person, lookup.day);
}

QList<MissingIndex> missingIndexes(Connection *conn, const AccountingScript &script)
{
    QList<MissingIndex> out;
    for (const SourceLookup &l : sourceLookups(conn, script)) {
        const auto indexes = tableindex::indexes(conn, l.table);
        if (!indexes)
            continue;
        const bool served = l.person.isEmpty() ? tableindex::serves(*indexes, { l.day }, true)
                                               : tableindex::serves(*indexes, { l.day, l.person }, false);
        if (served)
            continue;
        MissingIndex m;
        m.lookup = l;
        m.name = tableindex::indexName(l.table, l.columns());
        m.statement = tableindex::createStatement(m.name, l.table, l.columns());
        if (!m.statement.isEmpty())
            out << m;
    }
    return out;
}

} // namespace korvex::attendance
