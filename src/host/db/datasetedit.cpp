// Dataset editing: the edit buffer, post/cancel/delete written back to the base table.
#include "dataset_p.h"

#include <QVarLengthArray>

#include <sqlite3.h>

namespace hostdb {

using engine::quoteSqlite;

namespace {

QString refusedText()
{
    return QStringLiteral("the dataset cannot be modified");
}

} // namespace

// Turns a caller's value into the type of the field's kind before it enters the buffer. A case
// that cannot convert breaks out of the switch to the shared error text at the end, while a null
// value succeeds and gives an empty variant.
QVariant Dataset::Private::coerce(int field, const QVariant &value, QString *error) const
{
    if (!value.isValid() || value.isNull())
        return {};
    const bool isText = value.typeId() == QMetaType::QString;
    // A cleared entry box means null for every kind but Text, which keeps the empty string. Blanks
    // are not empty: " " in an Integer field passes this test, is trimmed to "" further down,
    // fails to parse and is refused.
    if (isText && kinds[field] != FieldKind::Text && value.toString().isEmpty())
        return {};
    switch (kinds[field]) {
    case FieldKind::Money: {
        if (value.typeId() == qMetaTypeId<Money>())
            return value;
        Money m;
        if (isText) {
            if (!Money::fromString(value.toString(), &m))
                break;
            return QVariant::fromValue(m);
        }
        // Numbers reach Money through a double; text was parsed directly above, without that
        // detour.
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok)
            break;
        return QVariant::fromValue(Money::fromDouble(v));
    }
    case FieldKind::Integer: {
        bool ok = false;
        const qlonglong v
            = isText ? value.toString().trimmed().toLongLong(&ok) : value.toLongLong(&ok);
        // Converting a double to qlonglong rounds, so the result is compared with the original:
        // 3.0 gives 3 and passes, 3.5 gives 4 and is refused instead of being rounded silently.
        // The text "3.0" is refused too, since it does not parse as an integer.
        if (!ok || (value.typeId() == QMetaType::Double && value.toDouble() != double(v)))
            break;
        return v;
    }
    case FieldKind::Float: {
        bool ok = false;
        const double v = isText ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        if (!ok)
            break;
        return v;
    }
    case FieldKind::DateTime: {
        if (value.typeId() == QMetaType::QDateTime)
            return value;
        // A bare date becomes midnight at the start of that day, so the field holds one type
        // whatever the caller passed.
        if (value.typeId() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        const QDateTime dt = engine::parseDateTime(value.toString());
        if (!dt.isValid())
            break;
        return dt;
    }
    case FieldKind::Boolean:
        // Text must be one of four words after trimming and lower-casing, so " TRUE " is true and
        // "yes" is an error. Other types follow QVariant's own rule, where a number is true unless
        // it is zero.
        if (isText) {
            const QString t = value.toString().trimmed().toLower();
            if (t == QLatin1String("1") || t == QLatin1String("true"))
                return true;
            if (t == QLatin1String("0") || t == QLatin1String("false"))
                return false;
            break;
        }
        return value.toBool();
    case FieldKind::Text:
        return isText ? value : QVariant(value.toString());
    // Kinds without a case here go into the buffer unconverted, apart from the empty string, which
    // has already become null above.
    default:
        return value;
    }
    // The error text is what tells a refused value from a null one; setField tests it and not the
    // returned variant, so a caller that passes no error pointer cannot rely on the result alone.
    if (error)
        *error = QStringLiteral("'%1' is not a valid value for the field %2")
                     .arg(value.toString(), names[field]);
    return QVariant(QMetaType::fromType<void>());
}

bool Dataset::setValue(const QString &field, const QVariant &value)
{
    if (!isEditing())
        return d->fail(QStringLiteral("state"), QStringLiteral("the dataset is not in edit mode"));
    const int f = fieldIndex(field);
    if (f < 0)
        return d->fail(QStringLiteral("field"), QStringLiteral("no field %1").arg(field));
    // The caller's own spelling of the name goes along for the message; the overload by index
    // passes the dataset's name for the field instead.
    return d->setField(f, field, value);
}

bool Dataset::setValue(int field, const QVariant &value)
{
    if (!isEditing())
        return d->fail(QStringLiteral("state"), QStringLiteral("the dataset is not in edit mode"));
    if (field < 0 || field >= d->fieldCount())
        return d->fail(QStringLiteral("field"), QStringLiteral("no field %1").arg(field));
    return d->setField(field, d->names[field], value);
}

// `shown`: the field as the caller named it (for the message).
bool Dataset::Private::setField(int f, const QString &shown, const QVariant &value)
{
    // A field without a base column, such as an expression in the query, has nowhere to be
    // written. Refusing it here keeps such fields out of the buffer, so writeBuffer can use the
    // column of each buffered field without testing it.
    if (baseColumns[f].isEmpty())
        return fail(
            QStringLiteral("field"), QStringLiteral("the field %1 cannot be modified").arg(shown));
    QString error;
    QVariant v = coerce(f, value, &error);
    if (!error.isEmpty())
        return fail(QStringLiteral("value"), error);
    // The store keeps the old value until post. cancel can therefore just drop the buffer, and the
    // server update can still compare the row with what was read.
    buffer.insert(f, std::move(v));
    succeed();
    if (!quiet())
        emit q->fieldChanged(names[f]);
    return true;
}

// Adds an empty row at the end of the store and of the view and makes it current in Insert state.
// Nothing reaches the base table before post; until then insertStoreRow marks the row that cancel
// has to take out again.
bool Dataset::append()
{
    if (!isOpen())
        return d->fail(QStringLiteral("state"), QStringLiteral("the dataset is closed"));
    if (isReadOnly())
        return d->fail(QStringLiteral("state"), refusedText());
    // A pending edit is posted first, because there is one buffer for the whole dataset. If that
    // post fails, the append fails with it and the dataset stays on the unsaved row.
    if (isEditing() && !post())
        return false;
    // The store, ids and keys are parallel lists indexed by store row, so they must grow together.
    // The key is -1 until writeBuffer puts in the one the engine assigned.
    d->store.appendNullRow();
    d->ids << d->nextId++;
    d->keys << -1;
    d->insertStoreRow = d->storeCount() - 1;
    d->buffer.clear();
    d->view << d->insertStoreRow;
    d->touch();
    // The current row is a position in the view, not a store row. With 5 rows in the store and 2
    // of them in the view, the new row is store row 5 but view position 2.
    d->current = int(d->view.size()) - 1;
    d->setState(State::Insert);
    if (!d->quiet()) {
        emit rowInserted(d->current);
        emit currentRowChanged(d->current);
    }
    d->lastError = DbResult::success();
    return true;
}

// Does not insert before the current row: the new row goes to the end, as with append.
bool Dataset::insert()
{
    return append();
}

bool Dataset::edit()
{
    // A second call during an edit or insert keeps the buffer; going on to the clear below would
    // lose the values already set.
    if (isEditing())
        return true;
    if (!isOpen())
        return d->fail(QStringLiteral("state"), QStringLiteral("the dataset is closed"));
    if (isReadOnly())
        return d->fail(QStringLiteral("state"), refusedText());
    if (d->current < 0)
        return d->fail(QStringLiteral("state"), QStringLiteral("the dataset has no current row"));
    d->buffer.clear();
    d->setState(State::Edit);
    d->lastError = DbResult::success();
    return true;
}

// Assigning a field counts as a change even when the new value equals the old one, since setField
// stores it without comparing.
bool Dataset::isModified() const
{
    return isEditing() && !d->buffer.isEmpty();
}

QStringList Dataset::modifiedFields() const
{
    const QList<int> &fields = d->buffer.keys();
    QStringList out;
    for (int f : fields)
        out << d->names[f];
    return out;
}

// Removes a store row and fixes the view indexes above it.
static void eraseStoreRow(Dataset::Private *d, int storeRow)
{
    d->store.removeRow(storeRow);
    d->touch();
    d->ids.remove(storeRow);
    // The key list may be shorter than the store, hence the test; an unguarded removal would run
    // past its end.
    if (storeRow < d->keys.size())
        d->keys.remove(storeRow);
    // The row must leave the view before the higher indexes move down. Removing store row 2 from
    // the view 0, 3, 2, 4 gives 0, 3, 4 and then 0, 2, 3; in the other order the old row 3 would
    // have become 2 and been removed as well.
    d->view.removeAll(storeRow);
    for (int &v : d->view)
        if (v > storeRow)
            --v;
}

// Leaves Edit or Insert without writing. A cancelled insert also takes its placeholder row out of
// the store and view; a cancelled edit has just the buffer to drop, because the store was not
// touched.
void Dataset::cancel()
{
    if (!isEditing())
        return;
    const bool inserting = d->state == State::Insert;
    d->buffer.clear();
    if (inserting && d->insertStoreRow >= 0) {
        const int row = d->current;
        eraseStoreRow(d.get(), d->insertStoreRow);
        d->insertStoreRow = -1;
        // With 5 rows, an appended one sits at position 5; after its removal the bound gives 4,
        // the last row. The row that was current before the append is not restored. An empty view
        // gives -1, meaning no current row.
        d->current = d->view.isEmpty() ? -1 : qBound(0, row, int(d->view.size()) - 1);
        d->setState(State::Browse);
        if (!d->quiet()) {
            emit rowRemoved(row);
            emit currentRowChanged(d->current);
        }
        return;
    }
    d->setState(State::Browse);
    if (!d->quiet())
        emit rowChanged(d->current);
}

// Gives the quoted schema and table for the statements that write or reread a row. An empty result
// means that the database could not be resolved to a schema, and callers on the embedded engine
// must test for it before building SQL.
QString Dataset::Private::baseReference(QString *error) const
{
    if (conn->d->server)
        return quoteSqlite(baseSchema) + QLatin1Char('.') + quoteSqlite(baseTable);
    // The base table's database by name: after a "use" the file that was main is attached.
    QString schema = baseSchema;
    if (schema != QLatin1String("temp")) {
        schema = conn->d->schemaOf(baseDatabase, error);
        if (schema.isEmpty())
            return {};
    }
    // The quoted text is rebuilt when the schema or table differs from the last call, so a run of
    // posts to one table reuses the same string.
    if (referenceText.isEmpty() || schema != referenceSchema || baseTable != referenceTable) {
        referenceSchema = schema;
        referenceTable = baseTable;
        referenceText = quoteSqlite(schema) + QLatin1Char('.') + quoteSqlite(baseTable);
    }
    return referenceText;
}

// Writes the edit buffer on a server engine, by the table's key: an insert reads back the row
// the server made (RETURNING), an update changes the row only while the columns it sets still
// hold what was read, so that a row another workstation changed meanwhile is refused instead
// of overwritten.
bool Dataset::Private::writeBufferToServer(const QString &table)
{
    Connection::Private *c = conn->d.get();
    // current counts view rows, while keys and store are indexed by store row; mixing the two
    // would address another record as soon as the view is filtered or sorted.
    const int storeRow = storeRowOf(current);
    const QStringList &quoted = quotedBaseColumns();
    QStringList columns;
    QList<int> used;
    QVariantList params;
    QSet<QString> written;
    // columns, used and params stay in step: entry i of each belongs to the same field. When two
    // fields share a base column, the first one wins, because a column may not be set twice in one
    // statement.
    for (int f : buffer.keys()) {
        if (quoted[f].isEmpty() || written.contains(quoted[f]))
            continue;
        written.insert(quoted[f]);
        columns << quoted[f];
        used << f;
        params << *buffer.find(f);
    }
    QString text;
    // An insert with no field set needs the DEFAULT VALUES form, since an empty column list is not
    // valid SQL.
    if (state == State::Insert) {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        text = columns.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING ctid AS hostdb_rowid, *").arg(table)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING ctid AS hostdb_rowid, *")
                  .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    } else {
        if (columns.isEmpty())
            return true;
        QStringList sets;
        QStringList unchanged;
        for (const QString &col : std::as_const(columns))
            sets << col + QStringLiteral(" = ?");
        // The parameters must follow the order of the marks: new values, key, old values. Setting
        // columns a and b binds new a, new b, key, old a, old b.
        params << keyParameter(keys[storeRow]);
        for (int i = 0; i < used.size(); ++i) {
            // IS NOT DISTINCT FROM treats two nulls as equal. With a plain "=", a field that was
            // null when read would never match, and its update would be reported as a conflict.
            unchanged << QStringLiteral("%1 IS NOT DISTINCT FROM ?").arg(columns[i]);
            params << store.value(storeRow, used[i], kinds[used[i]]);
        }
        text = QStringLiteral("UPDATE %1 SET %2 WHERE %3 AND %4 RETURNING ctid AS hostdb_rowid, *")
                   .arg(table, sets.join(QStringLiteral(", ")), keyCondition(),
                       unchanged.join(QStringLiteral(" AND ")));
    }
    Translation t;
    EngineStep step;
    step.sql = text;
    step.returnsRows = true;
    t.steps << step;
    QueryResult back;
    DbResult r = c->server->run(text, t, Params(params), &back);
    if (r.ok && back.rows.isEmpty())
        r = DbResult::failure(QStringLiteral("conflict"),
            QStringLiteral("The row was changed or deleted by another workstation after it was "
                           "read; the change was not saved."),
            sql,
            QStringLiteral("该记录已被其他工作站修改或删除，本次修改未保存。请刷新后重新修改。"));
    if (!r.ok) {
        // The error carries the dataset's own query text instead of the statement built here.
        r.statement = sql;
        lastError = r;
        return false;
    }
    // the row as the server holds it now
    serverRow.clear();
    // Names are lower-cased because post looks up each field's base column in lower case.
    for (int i = 0; i < back.columns.size(); ++i)
        serverRow.insert(back.columns[i].toLower(), back.rows[0].value(i));
    // The key is taken again from the returned row: PostgreSQL gives an updated row a new ctid,
    // and a key column may itself have been set. The old key would miss the row at the next update
    // or delete.
    keys[storeRow] = rowidColumn == QLatin1String("ctid")
        ? addressKey(serverRow.value(QStringLiteral("hostdb_rowid")).toString())
        : serverRow.value(rowidColumn.toLower()).toLongLong();
    return true;
}

// The base table's key in a statement: its key column, or the row's address.
QString Dataset::Private::keyCondition() const
{
    return rowidColumn == QLatin1String("ctid") ? QStringLiteral("ctid = CAST(? AS tid)")
                                                : quoteSqlite(rowidColumn) + QStringLiteral(" = ?");
}

// Must match the form keyCondition chooses: an address is kept as a number in keys and goes back
// to its text form for the cast to tid, while a key column takes the number itself.
QVariant Dataset::Private::keyParameter(qint64 key) const
{
    return rowidColumn == QLatin1String("ctid") ? QVariant(addressText(key)) : QVariant(key);
}

// Writes the buffer to the base table and updates the row's key, but leaves the store's values and
// the buffer alone. On failure lastError is set and post can leave the dataset in its editing
// state for another try.
bool Dataset::Private::writeBuffer()
{
    Connection::Private *c = conn->d.get();
    if (c->server) {
        QString error;
        return writeBufferToServer(baseReference(&error));
    }
    const int storeRow = storeRowOf(current);
    QString error;
    const QString table = baseReference(&error);
    if (table.isEmpty())
        return fail(QStringLiteral("engine"), error);
    const QList<int> &fields = buffer.keys();
    QStringList columns;
    // The values in the order of the columns, as they stand in the buffer.
    QVarLengthArray<const QVariant *, 32> values;
    // These are pointers into the buffer, not copies, so the buffer must not change until the
    // statement has run.
    values.reserve(fields.size());
    if (state == State::Insert && fields == insertFields && table == insertTable
        && !insertText.isEmpty()) {
        // The same fields as the last insert: its columns (and text) hold.
        for (int f : std::as_const(insertWritten))
            values << buffer.find(f);
    } else {
        // Reached for an update, or for an insert whose fields or table differ from the last one.
        // On the short path above columns stays empty, and the insert below takes that as the sign
        // to keep its text: fields 1 and 3 twice in a row build it once, field 1 alone then builds
        // it anew.
        QSet<QString> written;
        const QStringList &quoted = quotedBaseColumns();
        QList<int> used;
        for (int f : fields) {
            const QString &column = quoted[f];
            if (written.contains(column))
                continue; // the same column under two names: the first one written wins
            written.insert(column);
            columns << column;
            values << buffer.find(f);
            used << f;
        }
        if (state == State::Insert)
            insertWritten = used;
    }
    DbResult r;
    if (state == State::Insert) {
        // The text is made once per field set: the records of a batch share it (and so the
        // prepared statement the connection keeps for it).
        if (!columns.isEmpty() || fields != insertFields || table != insertTable
            || insertText.isEmpty()) {
            if (columns.isEmpty()) {
                insertText = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
            } else {
                QStringList marks;
                for (int i = 0; i < columns.size(); ++i)
                    marks << QStringLiteral("?");
                insertText = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(table, columns.join(QStringLiteral(", ")),
                                     marks.join(QStringLiteral(", ")));
            }
            insertFields = fields;
            insertTable = table;
        }
        // One statement is atomic on its own: no savepoint around it.
        if (!c->handle) {
            r = DbResult::failure(
                QStringLiteral("state"), QStringLiteral("the connection is closed"), sql);
        } else {
            // A failed insert puts the connection's last id back, so a caller asking for it still
            // gets the id of the last insert that worked.
            const qint64 lastIdBefore = c->lastInsertId;
            // The total count includes rows changed by triggers, unlike sqlite3_changes. A
            // difference of 1 means that just the new row was written; post uses a higher one to
            // decide whether to reread.
            const sqlite3_int64 changesBefore = sqlite3_total_changes64(c->handle);
            r = c->runPositional(insertText, values.constData(), int(values.size()), insertText);
            insertChanges = sqlite3_total_changes64(c->handle) - changesBefore;
            if (!r)
                c->lastInsertId = lastIdBefore;
        }
        if (r)
            keys[storeRow] = c->lastInsertId;
    } else {
        if (columns.isEmpty())
            return true; // nothing changed: nothing to write
        QStringList sets;
        for (const QString &col : columns)
            sets << col + QStringLiteral(" = ?");
        QVariantList params;
        params.reserve(values.size() + 1);
        for (const QVariant *v : std::as_const(values))
            params << *v;
        // The row is found by the key it had when read, even if the key column is among those
        // being set.
        params << keys[storeRow];
        const QString sqlText = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                                    .arg(table, sets.join(QStringLiteral(", ")));
        r = c->run(sqlText, Params(params), nullptr, false);
        // SQLite reports success for an update that matches no row, so the change count is what
        // shows that the row is gone.
        if (r && sqlite3_changes(c->handle) > 0) {
            // A new value of the key column moves the row: follow it.
            for (int f : fields)
                if (baseColumns[f].compare(rowidColumn, Qt::CaseInsensitive) == 0
                    && !buffer.value(f).isNull())
                    keys[storeRow] = buffer.value(f).toLongLong();
        } else if (r)
            r = DbResult::failure(QStringLiteral("engine"),
                QStringLiteral("the row was changed or deleted by another user"), sql);
    }
    if (!r) {
        r.statement = sql;
        lastError = r;
        return false;
    }
    return true;
}

// Reads the stored row back by its rowid, so that defaults, trigger changes and conversions made
// by the engine show up in the dataset.
bool Dataset::Private::reloadRow(int storeRow)
{
    Connection::Private *c = conn->d.get();
    const QString table = baseReference(nullptr);
    // The select and its field list depend on the fields and the table and are rebuilt together
    // when either changes. Fields without a base column are left out and keep the value they have
    // in the store.
    if (reloadFields != fieldsVersion || reloadTable != table) {
        QStringList cols;
        QList<int> fields;
        for (int f = 0; f < fieldCount(); ++f) {
            if (baseColumns[f].isEmpty())
                continue;
            cols << quotedBaseColumns()[f];
            fields << f;
        }
        reloadFields = fieldsVersion;
        reloadTable = table;
        reloadFieldList = fields;
        reloadText = cols.isEmpty() || table.isEmpty()
            ? QString()
            : QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                  .arg(cols.join(QStringLiteral(", ")), table);
    }
    if (reloadFieldList.isEmpty())
        return true;
    if (table.isEmpty())
        return false;
    const QString &text = reloadText;
    const QList<int> &fields = reloadFieldList;
    // The same text after every post of the dataset: its prepared statement is kept.
    int rc = SQLITE_OK;
    // Without a cached statement the code prepares one of its own, for example when the cached one
    // is busy in an outer run.
    engine::CachedStatement *kept = c->cache.acquire(text, &rc);
    sqlite3_stmt *stmt = kept ? kept->stmt : nullptr;
    if (!kept
        && sqlite3_prepare_v2(c->handle, text.toUtf8().constData(), -1, &stmt, nullptr)
            != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    sqlite3_bind_int64(stmt, 1, keys[storeRow]);
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        // Result column i belongs to fields[i], not to field i: if field 1 is an expression,
        // result column 1 fills field 2.
        for (int i = 0; i < fields.size(); ++i) {
            const int f = fields[i];
            store.set(storeRow, f, stmt, i);
        }
    }
    // A cached statement still belongs to the cache and must be released, not finalized, or the
    // cache would hold a dangling pointer. One prepared here has no other owner.
    if (kept)
        c->cache.release(kept);
    else
        sqlite3_finalize(stmt);
    return true;
}

// Lists the fields that show the key column, which may be several since a query can select it
// under more than one name. Post fills them with the new key after an insert it does not reread.
const QList<int> &Dataset::Private::rowidFieldList()
{
    if (rowidFieldsVersion != fieldsVersion || rowidFieldsColumn != rowidColumn) {
        rowidFieldsVersion = fieldsVersion;
        rowidFieldsColumn = rowidColumn;
        rowidFields.clear();
        for (int f = 0; f < fieldCount(); ++f)
            if (baseColumns[f].compare(rowidColumn, Qt::CaseInsensitive) == 0)
                rowidFields << f;
    }
    return rowidFields;
}

// Tells whether an inserted row can differ from the buffer in more than its key, which would cost
// a select after each insert. The answer is kept until the schema generation or the fields change.
bool Dataset::Private::insertNeedsReread()
{
    Connection::Private *c = conn->d.get();
    if (rereadGeneration == c->cache.generation() && rereadFields == fieldsVersion)
        return rereadNeeded;
    rereadGeneration = c->cache.generation();
    rereadFields = fieldsVersion;
    // The cautious answer is set first, so each early return below, including a failed lookup or
    // prepare, leaves a reread as the remembered result.
    rereadNeeded = true;
    rereadWhenMended = false;
    // Every field of a known kind: what the engine stores is what the buffer holds.
    for (int f = 0; f < fieldCount(); ++f)
        if (!baseColumns[f].isEmpty()
            && (kinds[f] == FieldKind::Unknown || kinds[f] == FieldKind::Blob))
            return true;
    QString error;
    const QString schema = baseSchema == QLatin1String("temp")
        ? baseSchema
        : c->schemaOf(baseDatabase, &error);
    if (schema.isEmpty())
        return true;
    // Counts three things: columns with a default, triggers outside the two hostdb_ families, and
    // hostdb_rules_ triggers. The underscores are escaped because a bare one in LIKE matches any
    // character.
    const QString text = QStringLiteral(
        "SELECT (SELECT count(*) FROM pragma_table_info(?1, ?2) WHERE dflt_value IS NOT NULL), "
        "(SELECT count(*) FROM %1.sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 "
        "COLLATE NOCASE AND name NOT LIKE 'hostdb\\_money\\_%' ESCAPE '\\' "
        "AND name NOT LIKE 'hostdb\\_rules\\_%' ESCAPE '\\'), "
        "(SELECT count(*) FROM %1.sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 "
        "COLLATE NOCASE AND name LIKE 'hostdb\\_rules\\_%' ESCAPE '\\')")
                             .arg(quoteSqlite(schema));
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(c->handle, text.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return true;
    }
    const QByteArray t = baseTable.toUtf8();
    const QByteArray sch = schema.toUtf8();
    sqlite3_bind_text(stmt, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, sch.constData(), int(sch.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        // A default or a foreign trigger forces a reread after each insert, as a field left out of
        // the buffer may then not be null. With rules triggers alone, the reread waits for an
        // insert that changed more than one row.
        rereadNeeded = sqlite3_column_int(stmt, 0) > 0 || sqlite3_column_int(stmt, 1) > 0;
        rereadWhenMended = !rereadNeeded && sqlite3_column_int(stmt, 2) > 0;
    }
    sqlite3_finalize(stmt);
    return rereadNeeded;
}

// Writes the buffer first and brings the store up to date afterwards, so a refused write leaves
// the row as it was. Returns true at once when nothing is being edited, which lets callers post
// without testing the state.
bool Dataset::post()
{
    if (!isEditing())
        return true;
    if (!d->conn)
        return d->fail(QStringLiteral("state"), QStringLiteral("the dataset has no connection"));
    const bool inserted = d->state == State::Insert;
    if (!d->writeBuffer())
        return false; // stays in Edit/Insert; the row is unchanged
    const int storeRow = d->storeRowOf(d->current);
    if (d->conn->d->server) {
        // what the server returned: its defaults, identity and conversions included
        for (int f : d->buffer.keys())
            d->store.set(storeRow, f, *d->buffer.find(f));
        for (int f = 0; f < d->fieldCount(); ++f) {
            const auto it = d->serverRow.constFind(d->baseColumns[f].toLower());
            if (!d->baseColumns[f].isEmpty() && it != d->serverRow.constEnd())
                d->store.set(storeRow, f, *it);
        }
    } else if (inserted && !d->insertNeedsReread() && (!d->rereadWhenMended || d->insertChanges <= 1)) {
        // Nothing the engine adds of its own but the key: the row is what was written.
        for (int f : d->buffer.keys())
            d->store.set(storeRow, f, *d->buffer.find(f));
        // The key exists only once the insert has run, so the buffer cannot supply it. Fields that
        // were not set stay null from append, which is right because no column has a default here.
        for (int f : d->rowidFieldList())
            d->store.set(storeRow, f, QVariant(d->keys[storeRow]));
    } else {
        d->reloadRow(storeRow);
    }
    // Must be worked out before the buffer is cleared and the state goes back to Browse. An insert
    // counts even with an empty buffer, since it still created a row.
    const bool wroteSomething = !d->buffer.isEmpty() || d->state == State::Insert;
    d->buffer.clear();
    d->insertStoreRow = -1;
    d->setState(State::Browse);
    d->lastError = DbResult::success();
    if (!d->quiet())
        emit rowChanged(d->current);
    // afterPost is sent in quiet mode too, and also when an edit had nothing to write; the
    // connection's changed signal needs a real write.
    emit afterPost();
    if (wroteSomething && d->conn)
        emit d->conn->changed(d->baseTable);
    return true;
}

// Deletes the current row from the base table and then from the store and view. A row still being
// inserted is not in the base table yet, so cancelling it is the whole deletion.
bool Dataset::deleteRow()
{
    if (d->state == State::Insert) {
        cancel();
        return true;
    }
    if (!isOpen() || d->current < 0)
        return d->fail(QStringLiteral("state"), QStringLiteral("the dataset has no current row"));
    if (isReadOnly())
        return d->fail(QStringLiteral("state"), refusedText());
    // The pending values belong to the row about to go; left in the buffer, they would apply to
    // whichever row becomes current next.
    if (d->state == State::Edit)
        cancel();
    const int storeRow = d->storeRowOf(d->current);
    Connection::Private *c = d->conn->d.get();
    QString error;
    const QString table = d->baseReference(&error);
    if (table.isEmpty())
        return d->fail(QStringLiteral("engine"), error);
    DbResult r;
    if (c->server) {
        const QString text = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, d->keyCondition());
        Translation t;
        EngineStep step;
        step.sql = text;
        t.steps << step;
        r = c->server->run(text, t, Params { d->keyParameter(d->keys[storeRow]) }, nullptr);
    } else {
        const QString text = QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(table);
        r = c->run(text, Params { QVariant(d->keys[storeRow]) }, nullptr, false);
    }
    if (!r) {
        r.statement = d->sql;
        d->lastError = r;
        return false;
    }
    const int row = d->current;
    // The store row goes after the engine has accepted the delete; a failure returns above with
    // the row still in view.
    eraseStoreRow(d.get(), storeRow);
    // The position is kept, so the following row becomes current: deleting position 0 of 3 stays
    // at 0, while deleting position 2 of 3 moves back to 1.
    d->current = d->view.isEmpty() ? -1 : qBound(0, row, int(d->view.size()) - 1);
    d->lastError = DbResult::success();
    if (!d->quiet()) {
        emit rowRemoved(row);
        emit currentRowChanged(d->current);
    }
    emit afterDelete();
    emit d->conn->changed(d->baseTable);
    return true;
}

} // namespace hostdb
