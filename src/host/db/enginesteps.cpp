// The steps the embedded engine carries out with schema knowledge: select ... into, adding an
// identity column to a table with rows, switching the current database, and the triggers
// that keep money columns at 4 decimals.
#include "connection_p.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace hostdb {

using engine::quoteSqlite;

namespace {

struct Column {
    QString name;
    QString declaredType;
    QString collation;
    bool notNull = false;
    bool identity = false;
    QString defaultValue;
};

QString columnDefinition(const Column &c)
{
    QString def = quoteSqlite(c.name);
    if (c.identity)
        return def + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    if (!c.declaredType.isEmpty())
        def += QLatin1Char(' ') + c.declaredType;
    if (c.notNull)
        def += QStringLiteral(" NOT NULL");
    if (!c.defaultValue.isEmpty())
        def += QStringLiteral(" DEFAULT (") + c.defaultValue + QLatin1Char(')');
    const FieldKind kind = kindOfDeclaredType(c.declaredType);
    if (kind == FieldKind::Text
        || (!c.collation.isEmpty() && c.collation != QLatin1String("BINARY")))
        def += QStringLiteral(" COLLATE ")
            + (c.collation.isEmpty() || c.collation == QLatin1String("BINARY")
                    ? QStringLiteral("NOCASE")
                    : c.collation);
    return def;
}

QString qualified(const QString &schema, const QString &table)
{
    return quoteSqlite(schema) + QLatin1Char('.') + quoteSqlite(table);
}

} // namespace

DbResult Connection::Private::selectInto(
    const EngineStep &step, const Params &params, int *nextPositional, const QString &callerSql)
{
    QString error;
    const QString schema = schemaOf(step.database, &error);
    if (schema.isEmpty())
        return DbResult::failure(QStringLiteral("engine"), error, callerSql);
    if (tableColumns(step.database, step.table))
        return DbResult::failure(QStringLiteral("engine"),
            QStringLiteral("There is already an object named '%1' in the database.")
                .arg(step.table),
            callerSql);

    // Read the rows first (the definition needs the origin columns of the select).
    class Collect : public RowSink {
    public:
        QList<Column> columns;
        QList<QVariantList> rows;
        QSet<QString> tables;
        sqlite3 *handle = nullptr;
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
                        if (pk && autoinc && !identityTaken) {
                            col.identity = true;
                            identityTaken = true;
                        }
                    }
                }
                columns << col;
                if (table)
                    tables.insert(QString::fromUtf8(db ? db : "") + QLatin1Char('.')
                        + QString::fromUtf8(table));
            }
            // Like the server: a select over a join makes no identity column.
            if (tables.size() > 1)
                for (Column &c : columns)
                    c.identity = false;
        }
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
                    default:
                        break;
                    }
                }
                const int storage = sqlite3_column_type(stmt, c);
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
    DbResult r = runSql(step.sql, params, nextPositional, &collect, callerSql);
    if (!r)
        return r;
    if (collect.columns.isEmpty())
        return DbResult::failure(
            QStringLiteral("engine"), QStringLiteral("select into needs a select"), callerSql);
    QStringList defs;
    QStringList names;
    QSet<QString> seen;
    for (const Column &c : collect.columns) {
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
    schemaChanged = true;
    if (!collect.rows.isEmpty()) {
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
            for (int c = 0; c < row.size(); ++c)
                engine::bindValue(stmt, c + 1, row[c]);
            if (sqlite3_step(stmt) != SQLITE_DONE) {
                const QString msg = QString::fromUtf8(sqlite3_errmsg(handle));
                sqlite3_finalize(stmt);
                return DbResult::failure(QStringLiteral("engine"), msg, callerSql);
            }
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
    }
    return refreshMoneyTriggers(step.database, step.table, callerSql);
}

DbResult Connection::Private::addIdentity(const EngineStep &step, const QString &callerSql)
{
    QString error;
    const QString schema = schemaOf(step.database, &error);
    if (schema.isEmpty())
        return DbResult::failure(QStringLiteral("engine"), error, callerSql);
    const auto info = tableColumns(step.database, step.table);
    if (!info)
        return DbResult::failure(QStringLiteral("engine"),
            QStringLiteral("no such table: %1").arg(step.table), callerSql);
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
        std::sort(pk.begin(), pk.end());
        for (const auto &p : pk)
            keyColumns << quoteSqlite(p.second);
    }
    // Indexes and triggers of the table are made again on the new table (the money
    // triggers are renewed below).
    QStringList indexSql;
    {
        sqlite3_stmt *stmt = nullptr;
        const QString sql
            = QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type IN ('index', 'trigger') "
                             "AND tbl_name = ?1 COLLATE NOCASE AND sql IS NOT NULL "
                             "AND name NOT LIKE 'hostdb\\_money\\_%' ESCAPE '\\' "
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
        defs << columnDefinition(c);
        names << quoteSqlite(c.name);
    }
    Column identity;
    identity.name = step.column;
    identity.identity = true;
    defs << columnDefinition(identity);
    if (!keyColumns.isEmpty()) // the old key stays unique; the identity takes the rowid
        defs << QStringLiteral("UNIQUE (%1)").arg(keyColumns.join(QStringLiteral(", ")));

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
    for (const QString &s : statements) {
        DbResult r = execPlain(s, callerSql);
        if (!r) {
            execPlain(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
            return r;
        }
    }
    execPlain(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
    for (const QString &s : indexSql) {
        // Index texts name their table; they were made for this very table name.
        DbResult r = execPlain(s, callerSql);
        if (!r)
            return r;
    }
    schemaChanged = true;
    return refreshMoneyTriggers(step.database, step.table, callerSql);
}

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
    if (inTransaction())
        return DbResult::failure(QStringLiteral("engine"),
            QStringLiteral("USE cannot run inside a transaction."), callerSql);
    const QString previous = currentDb;
    closeHandle();
    QString error;
    if (!openHandle(name, &error)) {
        QString again;
        openHandle(previous, &again);
        return DbResult::failure(QStringLiteral("engine"), error, callerSql);
    }
    return DbResult::success();
}

DbResult Connection::Private::refreshMoneyTriggers(
    const QString &database, const QString &table, const QString &callerSql)
{
    if (table.isEmpty())
        return DbResult::success();
    QString error;
    const QString schema = schemaOf(database, &error);
    if (schema.isEmpty())
        return DbResult::failure(QStringLiteral("engine"), error, callerSql);
    const QString insertTrigger = QStringLiteral("hostdb_money_ai_") + table;
    const QString updateTrigger = QStringLiteral("hostdb_money_au_") + table;
    for (const QString &t : { insertTrigger, updateTrigger }) {
        DbResult r = execPlain(
            QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(qualified(schema, t)), callerSql);
        if (!r)
            return r;
    }
    const auto cols = tableColumns(database, table);
    if (!cols)
        return DbResult::success(); // the table was dropped
    QStringList moneyColumns;
    for (const ColumnInfo &c : *cols)
        if (c.kind == FieldKind::Money)
            moneyColumns << quoteSqlite(c.name);
    if (moneyColumns.isEmpty())
        return DbResult::success();
    QStringList sets;
    QStringList unrounded;
    for (const QString &c : moneyColumns) {
        sets << QStringLiteral("%1 = CASE WHEN typeof(%1) IN ('real', 'integer') THEN "
                               "round(%1, 4) ELSE %1 END")
                    .arg(c);
        unrounded << QStringLiteral("(typeof(NEW.%1) IN ('real', 'integer') AND NEW.%1 <> "
                                    "round(NEW.%1, 4))")
                         .arg(c);
    }
    // The update inside the trigger does not fire it again (recursive triggers are off) and
    // only touches rows holding a value with more than 4 decimals.
    const QString q = quoteSqlite(table);
    const QString body = QStringLiteral("BEGIN UPDATE %1 SET %2 WHERE rowid = NEW.rowid; END")
                             .arg(q, sets.join(QStringLiteral(", ")));
    const QString when = unrounded.join(QStringLiteral(" OR "));
    const QStringList statements = {
        QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 WHEN %3 %4")
            .arg(qualified(schema, insertTrigger), q, when, body),
        QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 WHEN %4 %5")
            .arg(qualified(schema, updateTrigger), moneyColumns.join(QStringLiteral(", ")), q, when,
                body),
    };
    for (const QString &s : statements) {
        DbResult r = execPlain(s, callerSql);
        if (!r)
            return r;
    }
    return DbResult::success();
}

} // namespace hostdb
