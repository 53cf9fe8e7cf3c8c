#include "tableindex.h"

#include <QCryptographicHash>

namespace korvex::tableindex {

using hostdb::Connection;

namespace {

// The key columns of an index from its definition text, as the embedded engine keeps it
// ("CREATE [UNIQUE] INDEX name ON table (a, "b" COLLATE X DESC, ...)"); an expression key
// gives an empty name (it serves no lookup by a column). nullopt for a partial index
// (WHERE after the list), which serves only some rows, or a text that is no such definition.
std::optional<QStringList> keyColumns(const QString &sql)
{
    const auto closing = [](QChar open) {
        return open == u'[' ? u']' : open;
    };
    // The first '(' outside quotes opens the column list.
    qsizetype i = 0;
    const qsizetype n = sql.size();
    const auto skipQuoted = [&](qsizetype at) {
        const QChar end = closing(sql.at(at));
        qsizetype j = at + 1;
        while (j < n && sql.at(j) != end)
            ++j;
        return j; // at the closing quote (or the end)
    };
    for (; i < n && sql.at(i) != u'('; ++i)
        if (sql.at(i) == u'"' || sql.at(i) == u'[' || sql.at(i) == u'`' || sql.at(i) == u'\'')
            i = skipQuoted(i);
    if (i >= n)
        return std::nullopt;
    QStringList elements;
    QString current;
    int depth = 0;
    qsizetype j = i + 1;
    for (; j < n; ++j) {
        const QChar c = sql.at(j);
        if (c == u'"' || c == u'[' || c == u'`' || c == u'\'') {
            const qsizetype end = skipQuoted(j);
            current += sql.mid(j, end - j + 1);
            j = end;
            continue;
        }
        if (c == u'(')
            ++depth;
        else if (c == u')' && depth-- == 0)
            break;
        if (c == u',' && depth == 0) {
            elements << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    if (j >= n)
        return std::nullopt;
    elements << current.trimmed();
    if (sql.mid(j + 1).contains(QLatin1String("where"), Qt::CaseInsensitive))
        return std::nullopt;
    QStringList columns;
    for (const QString &e : std::as_const(elements)) {
        QString name, rest;
        if (!e.isEmpty() && (e.front() == u'"' || e.front() == u'[' || e.front() == u'`')) {
            const qsizetype end = e.indexOf(closing(e.front()), 1);
            if (end > 0) {
                name = e.mid(1, end - 1);
                rest = e.mid(end + 1);
            }
        } else {
            qsizetype k = 0;
            while (k < e.size() && (e.at(k).isLetterOrNumber() || e.at(k) == u'_' || e.at(k) == u'$'))
                ++k;
            name = e.left(k);
            rest = e.mid(k);
        }
        // What may follow a column: its text order and direction; anything else is an expression.
        const QString tail = rest.trimmed();
        if (tail.contains(u'(') || tail.contains(u'|') || tail.contains(u'+') || tail.contains(u'-')
            || tail.contains(u'*') || tail.contains(u'/'))
            name.clear();
        columns << name;
    }
    return columns;
}

} // namespace

std::optional<QList<QStringList>> indexes(Connection *conn, const QString &table)
{
    if (!conn || !Connection::isIdentifier(table) || !conn->tableExists(table))
        return std::nullopt;
    QList<QStringList> out;
    if (conn->isEmbedded()) {
        const hostdb::QueryResult r = conn->query(
            QStringLiteral("select sql from sqlite_master where type='index' and lower(tbl_name)=lower(?)"),
            { table });
        if (!r.ok())
            return std::nullopt;
        for (const QVariantList &row : r.rows) {
            // The engine's own indexes of unique constraints keep no text: their keys are not
            // read, and they are not needed to serve the module's lookups.
            if (row.value(0).isNull())
                continue;
            if (const auto columns = keyColumns(row.value(0).toString()))
                out << *columns;
        }
        return out;
    }
    if (conn->dialect() != hostdb::Dialect::Server)
        return std::nullopt;
    const hostdb::QueryResult r = conn->query(
        QStringLiteral("select i.name, c.name from sys.indexes i join sys.index_columns ic on "
                       "ic.object_id=i.object_id and ic.index_id=i.index_id join sys.columns c on "
                       "c.object_id=ic.object_id and c.column_id=ic.column_id where "
                       "i.object_id=object_id(?) and ic.key_ordinal>0 and i.has_filter=0 "
                       "order by i.name, ic.key_ordinal"),
        { table });
    if (!r.ok())
        return std::nullopt;
    QString last;
    for (const QVariantList &row : r.rows) {
        const QString name = row.value(0).toString();
        if (out.isEmpty() || name != last)
            out << QStringList();
        out.last() << row.value(1).toString();
        last = name;
    }
    return out;
}

bool serves(const QList<QStringList> &indexes, const QStringList &columns, bool inOrder)
{
    if (columns.isEmpty())
        return false;
    for (const QStringList &index : indexes) {
        if (index.size() < columns.size())
            continue;
        bool all = true;
        for (qsizetype i = 0; all && i < columns.size(); ++i) {
            if (inOrder) {
                all = index.at(i).compare(columns.at(i), Qt::CaseInsensitive) == 0;
            } else {
                all = false;
                for (const QString &c : columns)
                    all = all || index.at(i).compare(c, Qt::CaseInsensitive) == 0;
            }
        }
        // In any order: the leading columns are the wanted ones, each once.
        if (all && !inOrder) {
            QStringList lead = index.mid(0, columns.size());
            for (QString &c : lead)
                c = c.toLower();
            lead.removeDuplicates();
            all = lead.size() == columns.size();
        }
        if (all)
            return true;
    }
    return false;
}

QString indexName(const QString &table, const QStringList &columns)
{
    QString name = QStringLiteral("IX_") + table + u'_' + columns.join(u'_');
    if (name.size() > 64) {
        const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
        name = name.left(55) + u'_' + QString::fromLatin1(hash);
    }
    return name;
}

QString createStatement(const QString &name, const QString &table, const QStringList &columns)
{
    if (!Connection::isIdentifier(name) || !Connection::isIdentifier(table) || columns.isEmpty())
        return QString();
    QStringList quoted;
    for (const QString &c : columns) {
        if (!Connection::isIdentifier(c))
            return QString();
        quoted << Connection::quoteIdentifier(c);
    }
    return QStringLiteral("create index ") + Connection::quoteIdentifier(name) + QStringLiteral(" on ")
        + Connection::quoteIdentifier(table) + QStringLiteral(" (") + quoted.join(QStringLiteral(", ")) + u')';
}

Outcome ensure(Connection *conn, const QString &table, const QStringList &columns, QString *error)
{
    const std::optional<QList<QStringList>> known = indexes(conn, table);
    if (known && serves(*known, columns, true))
        return Outcome::Present;
    // Only columns of the table: the engine would index a name it does not know as a text
    // constant, an index that serves nothing.
    const auto own = conn ? conn->columns(table) : std::nullopt;
    QStringList names;
    for (const QString &c : columns)
        for (const hostdb::ColumnInfo &info : own.value_or(QList<hostdb::ColumnInfo>()))
            if (info.name.compare(c, Qt::CaseInsensitive) == 0) {
                names << info.name;
                break;
            }
    const QString statement
        = names.size() == columns.size() ? createStatement(indexName(table, names), table, names) : QString();
    if (!conn || statement.isEmpty()) {
        if (error)
            *error = QStringLiteral("表 %1 没有可建索引的字段 %2。").arg(table, columns.join(QStringLiteral(", ")));
        return Outcome::Failed;
    }
    const hostdb::DbResult r = conn->exec(statement);
    if (r.ok)
        return Outcome::Made;
    if (!known && conn->tableExists(table))
        return Outcome::Present;
    if (error)
        *error = r.userMessage.isEmpty() ? r.engineMessage : r.userMessage;
    return Outcome::Failed;
}

} // namespace korvex::tableindex
