// The steps the embedded engine carries out with schema knowledge: select ... into, adding an
// identity column to a table with rows, switching the current database, and the triggers
// that keep money columns at 4 decimals.
#include "collation.h"
#include "connection_p.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace hostdb {

using engine::quoteSqlite;

namespace {

// Carries out steps for which SQLite has no single statement: making a table from a select, adding
// an identity column by rebuilding the table, changing the current database, and holding columns
// to their declared types with triggers. selectInto and addIdentity both gather Column values,
// turn them into a CREATE TABLE text, fill the new table and end in refreshColumnRules, so the
// rules arrive after the copied rows. refreshColumnRules first clears the old triggers through
// dropColumnRules, then writes new ones from the declared types. Those triggers call
// hostdb_rule_error, so registerRuleFunctions must have run on a handle before a ruled table is
// written through it.
struct Column {
    QString name;
    QString declaredType;
    // Upper case as read from the engine; empty or "BINARY" counts as no collation of its own.
    QString collation;
    bool notNull = false;
    // At most one column of a table may have this set: it becomes the primary key, and SQLite
    // refuses a second one.
    bool identity = false;
    // SQL text of the default expression, not a value. Only addIdentity fills it, so a table made
    // by select into has no defaults.
    QString defaultValue;
};

// Builds one column's part of CREATE TABLE. A text column without a collation of its own gets the
// layer's collation, so that comparisons in a rebuilt or copied table follow it too; other columns
// get a COLLATE only when they had one other than BINARY.
QString columnDefinition(const Column &c)
{
    QString def = quoteSqlite(c.name);
    // AUTOINCREMENT is accepted only after exactly INTEGER PRIMARY KEY, so the declared type, NOT
    // NULL, default and collation are left out for an identity.
    if (c.identity)
        return def + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    if (!c.declaredType.isEmpty())
        def += QLatin1Char(' ') + c.declaredType;
    if (c.notNull)
        def += QStringLiteral(" NOT NULL");
    // SQLite wants parentheses around a default that is an expression; around a plain literal they
    // do no harm, so 0 becomes DEFAULT (0).
    if (!c.defaultValue.isEmpty())
        def += QStringLiteral(" DEFAULT (") + c.defaultValue + QLatin1Char(')');
    const FieldKind kind = kindOfDeclaredType(c.declaredType);
    if (kind == FieldKind::Text
        || (!c.collation.isEmpty() && c.collation != QLatin1String("BINARY")))
        def += QStringLiteral(" COLLATE ")
            + (c.collation.isEmpty() || c.collation == QLatin1String("BINARY")
                    ? QString::fromLatin1(collation::kName)
                    : c.collation);
    return def;
}

// Each part is quoted by itself, so a dot inside a table name stays part of that name.
QString qualified(const QString &schema, const QString &table)
{
    return quoteSqlite(schema) + QLatin1Char('.') + quoteSqlite(table);
}

} // namespace

// Works in one of two ways. If preparing the select already gives a type for each column, the
// table is created and filled by INSERT ... SELECT. Otherwise the select runs first, its rows are
// kept in memory, the missing types come from the values, and the rows are then inserted one by
// one. Either way the select is executed once, so the positional parameters are taken once.
DbResult Connection::Private::selectInto(
    const EngineStep &step, const Params &params, int *nextPositional, const QString &callerSql)
{
    QString error;
    const QString schema = schemaOfTable(step.database, step.table, &error);
    if (schema.isEmpty())
        return DbResult::failure(QStringLiteral("engine"), error, callerSql);
    // Checked before the select is prepared or run, so an existing target costs no reading and
    // keeps its rows.
    if (tableColumns(step.database, step.table))
        return DbResult::failure(QStringLiteral("engine"),
            QStringLiteral("There is already an object named '%1' in the database.")
                .arg(step.table),
            callerSql);

    // Read the rows first (the definition needs the origin columns of the select).
    class Collect : public RowSink {
    public:
        QList<Column> columns;
        // Filled only when the select really runs through this sink; stays empty when the engine
        // copies the rows itself.
        QList<QVariantList> rows;
        QSet<QString> tables;
        // Types by column position, taken from the step; they may be fewer than the columns, so
        // the index is checked before use.
        QStringList types;
        sqlite3 *handle = nullptr;
        // Describes the columns from the prepared statement alone, without a row, which is why the
        // probe below can call it too. It clears what an earlier call left, since the probe may
        // have filled the lists before the real run.
        void begin(sqlite3_stmt *stmt) override
        {
            columns.clear();
            rows.clear();
            tables.clear();
            bool identityTaken = false;
            const int n = sqlite3_column_count(stmt);
            for (int c = 0; c < n; ++c) {
                Column col;
                col.name = QString::fromUtf8(sqlite3_column_name(stmt, c));
                const char *db = sqlite3_column_database_name(stmt, c);
                const char *table = sqlite3_column_table_name(stmt, c);
                const char *origin = sqlite3_column_origin_name(stmt, c);
                // The engine names a table and an origin only for a result column that is a plain
                // reference to a table column; for an expression both are null and the type has to
                // come from elsewhere.
                if (table && origin) {
                    const char *decl = nullptr;
                    const char *coll = nullptr;
                    int notNull = 0, pk = 0, autoinc = 0;
                    if (sqlite3_table_column_metadata(
                            handle, db, table, origin, &decl, &coll, &notNull, &pk, &autoinc)
                        == SQLITE_OK) {
                        col.declaredType = QString::fromUtf8(decl ? decl : "");
                        col.collation = QString::fromUtf8(coll ? coll : "").toUpper();
                        col.notNull = notNull;
                        // Only the first reference to the source's identity keeps that role. With
                        // SELECT id, id AS copy, id becomes the identity and copy an ordinary
                        // column of the same declared type; two primary keys would make CREATE
                        // TABLE fail.
                        if (pk && autoinc && !identityTaken) {
                            col.identity = true;
                            identityTaken = true;
                        }
                    }
                }
                if (col.declaredType.isEmpty() && !col.identity && c < types.size())
                    col.declaredType = types[c]; // an expression typed as the server types it
                columns << col;
                // The database is part of the key, so tables of the same name in two databases
                // count as two.
                if (table)
                    tables.insert(QString::fromUtf8(db ? db : "") + QLatin1Char('.')
                        + QString::fromUtf8(table));
            }
            // Like the server: a select over a join makes no identity column.
            if (tables.size() > 1)
                for (Column &c : columns)
                    c.identity = false;
        }
        // Keeps a copy of each row, because the target table can be created only when the types
        // are known. It may still complete a column's type on the way.
        void row(sqlite3_stmt *stmt) override
        {
            QVariantList values;
            const int n = int(columns.size());
            values.reserve(n);
            for (int c = 0; c < n; ++c) {
                if (columns[c].declaredType.isEmpty() && !columns[c].identity) {
                    // An expression: type it from its first value, as the server does.
                    switch (sqlite3_column_type(stmt, c)) {
                    case SQLITE_INTEGER:
                        columns[c].declaredType = QStringLiteral("int");
                        break;
                    case SQLITE_FLOAT:
                        columns[c].declaredType = QStringLiteral("float");
                        break;
                    case SQLITE_TEXT:
                        columns[c].declaredType = QStringLiteral("nvarchar(4000)");
                        break;
                    // A NULL or a blob settles nothing, so the next row is tried: the values NULL,
                    // NULL, 7 give int. If no row settles it, the column is created without a
                    // type.
                    default:
                        break;
                    }
                }
                const int storage = sqlite3_column_type(stmt, c);
                // Values are kept by the storage class of this very value, not by the column's
                // declared type, so a text standing in a number column is copied as text.
                switch (storage) {
                case SQLITE_NULL:
                    values << QVariant();
                    break;
                case SQLITE_INTEGER:
                    values << qlonglong(sqlite3_column_int64(stmt, c));
                    break;
                case SQLITE_FLOAT:
                    values << sqlite3_column_double(stmt, c);
                    break;
                default:
                    values << engine::readValue(stmt, c, FieldKind::Unknown);
                    break;
                }
            }
            rows << values;
        }
    } collect;
    collect.handle = handle;
    // Has to be set before the probe calls begin(), which looks expressions up in it.
    collect.types = step.columnTypes;
    // When the prepared select already tells every column's type (origin columns and typed
    // expressions), the rows need not pass through here: the table is made and filled by the
    // engine's own INSERT ... SELECT. Otherwise an expression is typed from its first value.
    const QByteArray selectText = step.sql.toUtf8();
    bool typed = false;
    {
        sqlite3_stmt *probe = nullptr;
        const char *rest = nullptr;
        // The short way needs a text that is one statement and only reads: it is pasted behind
        // INSERT INTO below, where a second statement or a writing one has no place. If the
        // prepare fails, typed stays false and runSql reports the error.
        if (sqlite3_prepare_v2(handle, selectText.constData(), int(selectText.size()), &probe, &rest)
                == SQLITE_OK
            && probe && sqlite3_stmt_readonly(probe) && QByteArray(rest).trimmed().isEmpty()) {
            collect.begin(probe);
            // One column without a type is enough to choose the slow way. An identity needs none,
            // as its definition is fixed.
            typed = !collect.columns.isEmpty();
            for (const Column &c : std::as_const(collect.columns))
                typed = typed && (c.identity || !c.declaredType.isEmpty());
        }
        // Runs after a failed prepare as well; finalizing a null statement does nothing.
        sqlite3_finalize(probe);
    }
    DbResult r = typed ? DbResult::success() : runSql(step.sql, params, nextPositional, &collect, callerSql);
    if (!r)
        return r;
    // A text that returns no columns, such as an update, leaves the list empty even though it ran
    // without an error.
    if (collect.columns.isEmpty())
        return DbResult::failure(
            QStringLiteral("engine"), QStringLiteral("select into needs a select"), callerSql);
    QStringList defs;
    QStringList names;
    QSet<QString> seen;
    for (const Column &c : collect.columns) {
        // Compared in lower case because SQLite treats column names that way: Id and ID would
        // clash in CREATE TABLE. An expression without a name is refused with the same message.
        if (c.name.isEmpty() || seen.contains(c.name.toLower()))
            return DbResult::failure(QStringLiteral("engine"),
                QStringLiteral("Column names in each table must be unique. Column name '%1' in "
                               "table '%2' is specified more than once.")
                    .arg(c.name, step.table),
                callerSql);
        seen.insert(c.name.toLower());
        defs << columnDefinition(c);
        names << quoteSqlite(c.name);
    }
    const QString target = qualified(schema, step.table);
    r = execPlain(
        QStringLiteral("CREATE TABLE %1 (%2)").arg(target, defs.join(QStringLiteral(", "))),
        callerSql);
    if (!r)
        return r;
    // Set as soon as the table exists, before it is filled, so that a failing insert below still
    // leaves the change noted.
    schemaChanged = true;
    if (typed) {
        // The select text is appended after arg() has run, not passed through it, so a percent
        // sign in it, as in LIKE '%1', is not taken for a place mark. The column list names the
        // identity too, so its values are copied instead of being numbered anew.
        const QByteArray insert = QStringLiteral("INSERT INTO %1 (%2) ")
                                      .arg(target, names.join(QStringLiteral(", ")))
                                      .toUtf8()
            + selectText;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(handle, insert.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            // The message is copied before the finalize, since later calls on the handle may
            // replace it.
            const QString msg = QString::fromUtf8(sqlite3_errmsg(handle));
            sqlite3_finalize(stmt);
            return DbResult::failure(QStringLiteral("engine"), msg, callerSql);
        }
        // The caller's parameters are bound here for the first time on this way, as the probe was
        // never stepped.
        r = runStatement(stmt, QStringLiteral("SELECT INTO"), params, nextPositional, nullptr, callerSql);
        sqlite3_finalize(stmt);
        if (!r)
            return r;
    } else if (!collect.rows.isEmpty()) {
        // One mark for each column, in the order of names, which is also the order of the values
        // in a collected row.
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        const QByteArray insert
            = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(target, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))
                  .toUtf8();
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(handle, insert.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(handle));
            sqlite3_finalize(stmt);
            return DbResult::failure(QStringLiteral("engine"), msg, callerSql);
        }
        for (const QVariantList &row : std::as_const(collect.rows)) {
            // SQLite counts parameters from 1, the row's values from 0.
            for (int c = 0; c < row.size(); ++c)
                engine::bindValue(stmt, c + 1, row[c]);
            if (sqlite3_step(stmt) != SQLITE_DONE) {
                const QString msg = QString::fromUtf8(sqlite3_errmsg(handle));
                sqlite3_finalize(stmt);
                return DbResult::failure(QStringLiteral("engine"), msg, callerSql);
            }
            // A statement that has been stepped takes new values only after a reset; without it
            // the binds for the second row would be refused.
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
    }
    // The triggers are made last, so the copied rows do not pass through them: they check and mend
    // later inserts and updates.
    return refreshColumnRules(step.database, step.table, callerSql);
}

// SQLite's ALTER TABLE cannot add a primary key column, so the table is rebuilt: its columns, key,
// indexes and triggers are read, a second table with the extra column is filled from it, the old
// one is dropped and the new one takes its name. The checks come first, so a refused request
// changes nothing.
DbResult Connection::Private::addIdentity(const EngineStep &step, const QString &callerSql)
{
    QString error;
    const QString schema = schemaOfTable(step.database, step.table, &error);
    if (schema.isEmpty())
        return DbResult::failure(QStringLiteral("engine"), error, callerSql);
    const auto info = tableColumns(step.database, step.table);
    if (!info)
        return DbResult::failure(QStringLiteral("engine"),
            QStringLiteral("no such table: %1").arg(step.table), callerSql);
    // One pass covers both refusals: a table that already has an identity, and a column name in
    // use, compared without regard to case.
    for (const ColumnInfo &c : *info) {
        if (c.identity)
            return DbResult::failure(QStringLiteral("engine"),
                QStringLiteral("Multiple identity columns specified for table '%1'. Only one "
                               "identity column per table is allowed.")
                    .arg(step.table),
                callerSql);
        if (c.name.compare(step.column, Qt::CaseInsensitive) == 0)
            return DbResult::failure(QStringLiteral("engine"),
                QStringLiteral("Column names in each table must be unique. Column name '%1' in "
                               "table '%2' is specified more than once.")
                    .arg(step.column, step.table),
                callerSql);
    }
    if (!isIdentifier(step.column))
        return DbResult::failure(QStringLiteral("engine"),
            QStringLiteral("invalid column name: %1").arg(step.column), callerSql);

    // The full column facts (collation, not null, default, key) of the old table.
    QList<Column> cols;
    QStringList keyColumns;
    {
        sqlite3_stmt *stmt = nullptr;
        const char *sql
            = "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1, ?2) "
              "ORDER BY cid";
        sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr);
        engine::bindValue(stmt, 1, step.table);
        engine::bindValue(stmt, 2, schema);
        QList<QPair<int, QString>> pk;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            Column c;
            c.name = engine::readValue(stmt, 0, FieldKind::Text).toString();
            c.declaredType = engine::readValue(stmt, 1, FieldKind::Text).toString();
            c.notNull = sqlite3_column_int(stmt, 2);
            c.defaultValue = engine::readValue(stmt, 3, FieldKind::Text).toString();
            if (sqlite3_column_int(stmt, 4) > 0)
                pk << qMakePair(sqlite3_column_int(stmt, 4), c.name);
            const char *coll = nullptr;
            if (sqlite3_table_column_metadata(handle, schema.toUtf8().constData(),
                    step.table.toUtf8().constData(), c.name.toUtf8().constData(), nullptr, &coll,
                    nullptr, nullptr, nullptr)
                == SQLITE_OK)
                c.collation = QString::fromUtf8(coll ? coll : "").toUpper();
            cols << c;
        }
        sqlite3_finalize(stmt);
        // Restores the order of the key, which may differ from that of the columns: for columns a,
        // b with PRIMARY KEY (b, a), the pairs (2, a), (1, b) sort to b, a.
        std::sort(pk.begin(), pk.end());
        for (const auto &p : pk)
            keyColumns << quoteSqlite(p.second);
    }
    // Indexes and triggers of the table are made again on the new table (the money
    // triggers are renewed below).
    QStringList indexSql;
    {
        sqlite3_stmt *stmt = nullptr;
        // Must be read before the table is dropped, as its indexes and triggers go with it.
        // Indexes the engine makes itself for UNIQUE or a key have no sql and come back with the
        // table definition. Sorting by type puts indexes before triggers.
        const QString sql
            = QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type IN ('index', 'trigger') "
                             "AND tbl_name = ?1 COLLATE NOCASE AND sql IS NOT NULL "
                             "AND name NOT LIKE 'hostdb\\_%' ESCAPE '\\' "
                             "ORDER BY type")
                  .arg(quoteSqlite(schema));
        sqlite3_prepare_v2(handle, sql.toUtf8().constData(), -1, &stmt, nullptr);
        engine::bindValue(stmt, 1, step.table);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            indexSql << engine::readValue(stmt, 0, FieldKind::Text).toString();
        sqlite3_finalize(stmt);
    }

    QStringList defs;
    QStringList names;
    for (const Column &c : cols) {
        // Definitions and names run in step over the old columns. The identity is added to the
        // definitions only, so the copy leaves it out and the engine numbers the rows: three rows
        // get 1, 2 and 3 in the order of their old rowid.
        defs << columnDefinition(c);
        names << quoteSqlite(c.name);
    }
    Column identity;
    identity.name = step.column;
    identity.identity = true;
    defs << columnDefinition(identity);
    if (!keyColumns.isEmpty()) // the old key stays unique; the identity takes the rowid
        defs << QStringLiteral("UNIQUE (%1)").arg(keyColumns.join(QStringLiteral(", ")));

    // The new table needs a name of its own while both exist, since the rows are copied from one
    // to the other.
    const QString tempName = QStringLiteral("hostdb_rebuild_") + step.table;
    const QString list = names.join(QStringLiteral(", "));
    // legacy_alter_table: views naming the table must not stop the rename of the new one.
    const QStringList statements = {
        QStringLiteral("PRAGMA legacy_alter_table = ON"),
        QStringLiteral("CREATE TABLE %1 (%2)")
            .arg(qualified(schema, tempName), defs.join(QStringLiteral(", "))),
        QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY rowid")
            .arg(qualified(schema, tempName), list, qualified(schema, step.table)),
        QStringLiteral("DROP TABLE %1").arg(qualified(schema, step.table)),
        QStringLiteral("ALTER TABLE %1 RENAME TO %2")
            .arg(qualified(schema, tempName), quoteSqlite(step.table)),
    };
    // The order matters: the copy needs both tables, and the rename needs the old name to be free.
    // The setting belongs to the connection, so it is switched back on failure as well as after
    // success.
    for (const QString &s : statements) {
        DbResult r = execPlain(s, callerSql);
        if (!r) {
            execPlain(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
            return r;
        }
    }
    execPlain(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
    // Runs only after the rename, when the table these texts name is the rebuilt one.
    for (const QString &s : indexSql) {
        // Index texts name their table; they were made for this very table name.
        DbResult r = execPlain(s, callerSql);
        if (!r)
            return r;
    }
    schemaChanged = true;
    // The layer's own triggers went with the old table and were left out of the list above, so
    // they are written anew from the columns.
    return refreshColumnRules(step.database, step.table, callerSql);
}

// Gives the schema name for the engine's SQL. An empty result means failure, and the callers then
// report what error holds. A '#' name counts as temporary only when no database is given.
QString Connection::Private::schemaOfTable(
    const QString &database, const QString &table, QString *error)
{
    // #name and ##name: the connection's own temporary tables
    if (database.isEmpty() && table.startsWith(QLatin1Char('#')))
        return QStringLiteral("temp");
    return schemaOf(database, error);
}

// Everything that can refuse the switch is asked before the handle is closed, so a refused one
// leaves the connection as it was. Naming the current database succeeds at once, even inside a
// transaction.
DbResult Connection::Private::useDatabase(const EngineStep &step, const QString &callerSql)
{
    const QString name = step.database;
    if (name.compare(currentDb, Qt::CaseInsensitive) == 0)
        return DbResult::success();
    if (!isIdentifier(name) || !QFileInfo::exists(fileOf(name)))
        return DbResult::failure(QStringLiteral("engine"),
            QStringLiteral("Database '%1' does not exist. Make sure that the "
                           "name is entered correctly.")
                .arg(name),
            callerSql);
    // The switch closes the handle, and closing a SQLite connection rolls an open transaction
    // back.
    if (inTransaction())
        return DbResult::failure(QStringLiteral("engine"),
            QStringLiteral("USE cannot run inside a transaction."), callerSql);
    // Kept so that the old database can be opened again if the new one does not open.
    const QString previous = currentDb;
    closeHandle();
    QString error;
    if (!openHandle(name, &error)) {
        QString again;
        // The second error goes to a variable of its own, so the caller still gets the reason why
        // the new database failed.
        openHandle(previous, &again);
        return DbResult::failure(QStringLiteral("engine"), error, callerSql);
    }
    return DbResult::success();
}

namespace {

// What the rules of one column check and mend after each insert or update.
enum class Rule { None, Integer, Bit, Money, Float, Decimal, Text };

// The base type name ("int", "nvarchar") and the length of "varchar(20)" (0: none or max).
QString baseType(const QString &declared, int *length)
{
    QString t = declared.trimmed().toLower();
    *length = 0;
    const int paren = int(t.indexOf(QLatin1Char('(')));
    if (paren >= 0) {
        // Reads the first number inside the parentheses: "decimal(18, 4)" gives "decimal" and 18.
        // "nvarchar(max)" gives no number, so its length stays 0.
        const QString inner = t.mid(paren + 1).section(QLatin1Char(')'), 0, 0).trimmed();
        bool ok = false;
        const int n = inner.section(QLatin1Char(','), 0, 0).trimmed().toInt(&ok);
        if (ok && n > 0)
            *length = n;
        t = t.left(paren).trimmed();
    }
    return t;
}

// Chooses the rule from the declared type and hands back the name used in error messages. The
// length matters only for Text; for a decimal it is the precision and is not checked.
Rule ruleOf(const QString &declared, int *length, QString *typeName)
{
    *typeName = baseType(declared, length);
    const QString &t = *typeName;
    switch (kindOfDeclaredType(declared)) {
    case FieldKind::Money:
        return Rule::Money;
    case FieldKind::Boolean:
        return Rule::Bit;
    case FieldKind::Integer:
        // These number themselves, like an identity, and need no check.
        if (t == QLatin1String("counter") || t == QLatin1String("autoincrement"))
            return Rule::None;
        // Brings other spellings to the name that the conversion message shows, "data type int".
        if (t == QLatin1String("integer") || t == QLatin1String("long"))
            *typeName = QStringLiteral("int");
        return Rule::Integer;
    case FieldKind::Float:
        // Both are the same field kind but need different rules: a decimal refuses an empty text,
        // while a float stores it as 0.
        return t == QLatin1String("decimal") || t == QLatin1String("numeric") ? Rule::Decimal
                                                                              : Rule::Float;
    case FieldKind::Text:
        // Without a length, as for nvarchar(max), there is nothing to measure, so the column gets
        // no trigger.
        return *length > 0 && t.contains(QLatin1String("char")) ? Rule::Text : Rule::None;
    default:
        return Rule::None;
    }
}

// hostdb_rule_error(what, value): fails the statement with the message the real engine of
// the connection's dialect gives for a value its column cannot take.
void ruleErrorFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    // The user data is the dialect's number itself, put into the pointer by registerRuleFunctions;
    // it is not an address and must not be followed.
    const auto dialect = Dialect(reinterpret_cast<quintptr>(sqlite3_user_data(context)));
    const QString what = argc > 0
        ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])))
        : QString();
    QString value = argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL
        ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[1])))
        : QString();
    QString message;
    // This dialect tells only two cases apart, a text that is too long and any other mismatch;
    // type name and value do not appear in its messages.
    if (dialect == Dialect::Desktop) {
        message = what == QLatin1String("length")
            ? QStringLiteral("The field is too small to accept the amount of data you attempted "
                             "to add. Try inserting or pasting less data.")
            : QStringLiteral("Data type mismatch in criteria expression.");
    } else if (what == QLatin1String("length")) {
        message = QStringLiteral("String or binary data would be truncated.");
    } else if (what == QLatin1String("money") || what == QLatin1String("smallmoney")) {
        message = QStringLiteral(
            "Cannot convert a char value to money. The char value has incorrect syntax.");
    } else if (what == QLatin1String("float") || what == QLatin1String("real")
        || what == QLatin1String("double")) {
        message = QStringLiteral("Error converting data type varchar to float.");
    } else if (what == QLatin1String("decimal") || what == QLatin1String("numeric")) {
        message = QStringLiteral("Error converting data type varchar to numeric.");
    } else {
        // Quotes are doubled as in an SQL literal, so O'Neil shows as 'O''Neil'. The types without
        // a branch above, such as int and bit, end here.
        value.replace(QLatin1Char('\''), QStringLiteral("''"));
        message = QStringLiteral("Conversion failed when converting the varchar value '%1' to "
                                 "data type %2.")
                      .arg(value, what);
    }
    const QByteArray text = message.toUtf8();
    // SQLite copies the text during this call, so the local buffer may go out of scope afterwards.
    sqlite3_result_error(context, text.constData(), int(text.size()));
}

} // namespace

// SQL functions belong to one connection, while the triggers that call this one are stored in the
// database. A handle without it cannot prepare an insert into a ruled table, so each newly opened
// handle needs this call.
void engine::registerRuleFunctions(sqlite3 *db, Dialect dialect)
{
    sqlite3_create_function_v2(db, "hostdb_rule_error", 2, SQLITE_UTF8,
        reinterpret_cast<void *>(quintptr(dialect)), &ruleErrorFunction, nullptr, nullptr,
        nullptr);
}

// Removes the layer's triggers from one table. IF EXISTS makes it harmless for a table that has
// none, so it can run before each refresh.
DbResult Connection::Private::dropColumnRules(
    const QString &database, const QString &table, const QString &callerSql)
{
    if (table.isEmpty())
        return DbResult::success();
    QString error;
    const QString schema = schemaOfTable(database, table, &error);
    if (schema.isEmpty())
        return DbResult::failure(QStringLiteral("engine"), error, callerSql);
    // Also the money triggers of earlier versions of the layer.
    for (const char *prefix :
        { "hostdb_rules_ai_", "hostdb_rules_au_", "hostdb_money_ai_", "hostdb_money_au_" }) {
        DbResult r = execPlain(QStringLiteral("DROP TRIGGER IF EXISTS %1")
                                   .arg(qualified(schema, QLatin1String(prefix) + table)),
            callerSql);
        if (!r)
            return r;
    }
    // The update triggers of the single columns ("hostdb_rules_au_T@column"), found by their
    // table, so that a table whose name continues another's keeps its own.
    QStringList perColumn;
    {
        const QByteArray sql = QStringLiteral(
            "SELECT name, tbl_name FROM %1.sqlite_master WHERE type = 'trigger' AND name LIKE "
            "'hostdb\\_rules\\_au\\_%@%' ESCAPE '\\'")
                                   .arg(quoteSqlite(schema))
                                   .toUtf8();
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(handle, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return DbResult::failure(
                QStringLiteral("engine"), QString::fromUtf8(sqlite3_errmsg(handle)), callerSql);
        }
        auto text = [stmt](int i) {
            return QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)), sqlite3_column_bytes(stmt, i));
        };
        // The names are only gathered here and dropped after the statement is finalized: SQLite
        // refuses to drop something while a read of the schema table is still open.
        while (sqlite3_step(stmt) == SQLITE_ROW)
            if (text(1).compare(table, Qt::CaseInsensitive) == 0)
                perColumn << text(0);
        sqlite3_finalize(stmt);
    }
    for (const QString &name : perColumn) {
        DbResult r = execPlain(
            QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(qualified(schema, name)), callerSql);
        if (!r)
            return r;
    }
    return DbResult::success();
}

// The rules of the columns of a table, as triggers: one after insert for all ruled columns, and
// one after update of each ruled column (so that an update names in its statement only the
// rules of the columns it sets). Each trigger runs its body only for a row that breaks a rule: a text
// that is no number in a numeric column fails the statement with the server's message, a
// text longer than its char column fails it too; a bit takes 'True'/'False' and any number
// (stored as 1/0), '' in a number column is 0, and money is rounded to 4 decimals. A row that
// keeps every rule costs only the trigger's condition.
DbResult Connection::Private::refreshColumnRules(
    const QString &database, const QString &table, const QString &callerSql)
{
    // The new triggers are made without IF NOT EXISTS and reuse the old names, so the old ones
    // have to go first. This also removes the rules of a table whose columns no longer need any.
    DbResult r = dropColumnRules(database, table, callerSql);
    if (!r || table.isEmpty())
        return r;
    QString error;
    const QString schema = schemaOfTable(database, table, &error);
    const auto cols = tableColumns(database, table);
    if (!cols)
        return DbResult::success(); // the table was dropped
    QStringList failures; // CASE branches that fail the statement
    QStringList mends; // assignments that mend a value
    QStringList conditions; // one per ruled column: the row needs the body
    QStringList ruled; // columns with rules
    struct ColumnRule {
        QString column, failure, mend, condition;
    };
    // The same parts once more by column: the insert trigger joins the lists above, while each
    // update trigger needs only its own column's part.
    QList<ColumnRule> perColumn;
    int perColumnFailures = 0, perColumnMends = 0;
    for (const ColumnInfo &c : *cols) {
        int length = 0;
        QString typeName;
        // An identity gets no rule, since the engine itself allows only integers in an INTEGER
        // PRIMARY KEY.
        const Rule rule = c.identity ? Rule::None : ruleOf(c.declaredType, &length, &typeName);
        if (rule == Rule::None)
            continue;
        const QString q = quoteSqlite(c.name);
        const QString v = QStringLiteral("NEW.") + q;
        const QString typeLiteral = QLatin1Char('\'') + typeName + QLatin1Char('\'');
        ruled << q;
        switch (rule) {
        case Rule::Integer:
        case Rule::Money:
        case Rule::Float: {
            // a text the column's affinity did not turn into a number
            failures << QStringLiteral("WHEN typeof(%1) = 'text' AND trim(%1) <> '' THEN "
                                       "hostdb_rule_error(%2, %1)")
                            .arg(v, typeLiteral);
            // An open CASE that the rule types below extend and the assignment closes. The
            // failures run before the mends, so a text that reaches this point is blank and
            // becomes 0.
            QString fix = QStringLiteral("CASE WHEN typeof(%1) = 'text' THEN 0").arg(q);
            if (rule == Rule::Money) {
                fix += QStringLiteral(" WHEN typeof(%1) IN ('real', 'integer') THEN round(%1, 4)")
                           .arg(q);
                // also true for any text (a text never equals a number)
                conditions << QStringLiteral("%1 <> round(%1, 4)").arg(v);
            } else if (rule == Rule::Integer) {
                // a number with decimals loses them, as the server converts it
                fix += QStringLiteral(" WHEN typeof(%1) = 'real' THEN CAST(%1 AS INTEGER)").arg(q);
                // With this, 3.7 in an integer column is stored as 3 and -3.7 as -3, since the
                // cast cuts towards zero. NULL meets no condition and stays.
                conditions << QStringLiteral("typeof(%1) IN ('text', 'real')").arg(v);
            } else {
                conditions << QStringLiteral("typeof(%1) = 'text'").arg(v);
            }
            mends << QStringLiteral("%1 = %2 ELSE %1 END").arg(q, fix);
            break;
        }
        case Rule::Decimal:
            // A blank text fails here as well, so there is nothing left to mend and no assignment
            // is added.
            failures << QStringLiteral("WHEN typeof(%1) = 'text' THEN hostdb_rule_error(%2, %1)")
                            .arg(v, typeLiteral);
            conditions << QStringLiteral("typeof(%1) = 'text'").arg(v);
            break;
        case Rule::Bit:
            failures << QStringLiteral("WHEN typeof(%1) = 'text' AND lower(trim(%1)) NOT IN "
                                       "('true', 'false', '') THEN hostdb_rule_error('bit', %1)")
                            .arg(v);
            // 5 passes the failures and is mended to 1, ' True ' is trimmed and becomes 1, ''
            // becomes 0. For NULL the condition is itself NULL, so the trigger does not run.
            conditions << QStringLiteral("%1 NOT IN (0, 1)").arg(v); // also any text
            mends << QStringLiteral("%1 = CASE WHEN typeof(%1) = 'text' THEN (CASE lower(trim(%1)) "
                                    "WHEN 'true' THEN 1 ELSE 0 END) WHEN typeof(%1) IN ('real', "
                                    "'integer') THEN (%1 <> 0) ELSE %1 END")
                         .arg(q);
            break;
        case Rule::Text: {
            // The server's varchar(n)/char(n) hold n bytes of the Chinese code page: a Chinese
            // character takes 2 (UTF-8 3 bytes + 1 character, halved); nvarchar(n) holds n
            // characters. Access's text(n) holds n characters.
            const bool bytes = dialect == Dialect::Server && !typeName.startsWith(QLatin1Char('n'));
            // For varchar(5), "ab" with two Chinese characters measures (8 bytes + 4 characters) /
            // 2 = 6 and is refused; with one it is (5 + 3) / 2 = 4 and fits. A plain ASCII
            // character counts (1 + 1) / 2 = 1.
            const QString bad = bytes
                ? QStringLiteral("(length(CAST(%1 AS BLOB)) + length(%1)) / 2 > %2").arg(v).arg(length)
                : QStringLiteral("length(%1) > %2").arg(v).arg(length);
            // The message for a text that is too long does not show the value, so NULL is passed
            // in its place.
            failures << QStringLiteral("WHEN %1 THEN hostdb_rule_error('length', NULL)").arg(bad);
            conditions << bad;
            break;
        }
        case Rule::None:
            break;
        }
        // what this column added to the lists above
        perColumn << ColumnRule { q, failures.size() > perColumnFailures ? failures.constLast() : QString(),
            mends.size() > perColumnMends ? mends.constLast() : QString(), conditions.constLast() };
        // Moving the marks on lets the next column see whether it added an entry of its own;
        // without this a decimal, which has no mend, would take over the mend of the column before
        // it.
        perColumnFailures = int(failures.size());
        perColumnMends = int(mends.size());
    }
    if (ruled.isEmpty())
        return DbResult::success();
    const QString q = quoteSqlite(table);
    // The update inside a trigger does not fire that trigger again (recursive triggers are
    // off), and it sets only columns whose own triggers are the one running or none.
    auto bodyOf = [&q](const QStringList &fails, const QStringList &fixes) {
        // The failing SELECT stands before the UPDATE, so a refused row is never mended. CASE
        // evaluates only the branch that matches, so the error function is called only for a
        // broken rule; with no match the result is NULL and the body goes on.
        QString body = QStringLiteral("BEGIN ");
        if (!fails.isEmpty())
            body += QStringLiteral("SELECT CASE %1 END; ").arg(fails.join(QLatin1Char(' ')));
        // Inside a trigger SQLite does not allow a schema before the table to be updated; the name
        // is looked up in the trigger's own schema.
        if (!fixes.isEmpty())
            body += QStringLiteral("UPDATE %1 SET %2 WHERE rowid = NEW.rowid; ")
                        .arg(q, fixes.join(QStringLiteral(", ")));
        return body + QStringLiteral("END");
    };
    // One broken rule starts the body for the whole row, and all mends are then applied. Each of
    // them must therefore leave a good value as it is, which their ELSE branches do.
    QStringList statements = {
        QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 WHEN %3 %4")
            .arg(qualified(schema, QStringLiteral("hostdb_rules_ai_") + table), q,
                conditions.join(QStringLiteral(" OR ")), bodyOf(failures, mends)),
    };
    for (int i = 0; i < perColumn.size(); ++i) {
        const ColumnRule &c = perColumn.at(i);
        const QStringList fails = c.failure.isEmpty() ? QStringList() : QStringList { c.failure };
        const QStringList fixes = c.mend.isEmpty() ? QStringList() : QStringList { c.mend };
        // The number after @ counts ruled columns, not table columns: with an identity id, a price
        // of type money and a qty of type int, price gets @1 and qty @2. Adding a column may shift
        // the numbers, which is why the old triggers are found by their table and not by these
        // names.
        statements << QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 WHEN %4 %5")
                          .arg(qualified(schema,
                                   QStringLiteral("hostdb_rules_au_%1@%2").arg(table).arg(i + 1)),
                              c.column, q, c.condition, bodyOf(fails, fixes));
    }
    for (const QString &s : statements) {
        r = execPlain(s, callerSql);
        if (!r)
            return r;
    }
    return DbResult::success();
}

} // namespace hostdb
