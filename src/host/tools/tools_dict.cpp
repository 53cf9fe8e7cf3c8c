// Field dictionary rows and the host's key lookups and field-change rules.

#include "tools.h"
#include "tools_internal.h"

#include <host/db/dataset.h>

#include <QHash>
#include <QSet>

namespace tessik {

using namespace detail;

// Maintains rows of the field dictionary and fills fields of a record being edited from other
// tables. SetSysField updates or inserts the f_system row found by table and field name.
// GetKeyValue copies one worker row of f_rfyr into a dataset; KeyValueLookup does the same for
// many records, reading the rows ahead in its constructor and turning to GetKeyValue in fill() for
// a key it does not hold. Both leave out identity and bookkeeping columns. Mygetchange reacts to a
// changed product or process number. The fills set only fields the dataset has and need it to be
// in edit mode.
bool SetSysField(int fieldIndex, int gridIndex, const QString &tableName,
    const QString &tableCaption, const QString &fieldName, const QString &fieldCaption,
    const QString &fieldType, int fieldWidth, const QString &fieldVisible, const QString &fieldKind,
    const QString &modParent, int fieldAttribute, Connection *conn)
{
    if (!conn || tableName.trimmed().isEmpty() || fieldName.trimmed().isEmpty())
        return false;
    const int existing = GetSqli(
        QStringLiteral("select count(*) from f_system where table_name=? and field_name=?"), conn,
        { tableName, fieldName });
    if (existing > 0) {
        // Columns not named here, such as field_default, field_mark and field_unique, keep their
        // values when the row exists. The values are bound in the order of the marks, with the two
        // names of the where clause last.
        return RunSqlCommand(
            QStringLiteral("update f_system set field_index=?,Grid_index=?,table_caption=?,"
                           "field_caption=?,field_type=?,field_width=?,field_visible=?,"
                           "field_kind=?,mod_parent=?,field_attribute=? "
                           "where table_name=? and field_name=?"),
            conn,
            { fieldIndex, gridIndex, tableCaption, fieldCaption, fieldType, fieldWidth,
                fieldVisible, fieldKind, modParent, fieldAttribute, tableName, fieldName });
    }
    return RunSqlCommand(
        QStringLiteral("insert into f_system (field_index,Grid_index,table_name,table_caption,"
                       "field_name,field_caption,field_type,field_width,field_visible,field_kind,"
                       "mod_parent,field_attribute) values (?,?,?,?,?,?,?,?,?,?,?,?)"),
        conn,
        { fieldIndex, gridIndex, tableName, tableCaption, fieldName, fieldCaption, fieldType,
            fieldWidth, fieldVisible, fieldKind, modParent, fieldAttribute });
}

namespace {

// Fields a key lookup never overwrites: the record's own bookkeeping.
bool isBookkeepingField(const QString &field)
{
    static const QStringList fields
        = { QStringLiteral("riqi"), QStringLiteral("State_id"), QStringLiteral("locked"),
              QStringLiteral("UnUsed"), QStringLiteral("zhidan"), QStringLiteral("GP_ID"),
              QStringLiteral("Pat_id"), QStringLiteral("dj_no"), QStringLiteral("jj_type") };
    // Case is ignored because the names come from the query result, in whatever spelling the table
    // uses.
    return fields.contains(field, Qt::CaseInsensitive);
}

bool sameField(const QString &a, const char *b)
{
    // Only `a` is trimmed, so `b` must be given without blanks.
    return a.trimmed().compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

void setIfPresent(hostdb::Dataset *dataset, const QString &field, const QVariant &value)
{
    if (dataset->hasField(field))
        dataset->setValue(field, value);
}

} // namespace

bool GetKeyValue(const QString &keyField, const QVariant &value, const QString &table,
    Connection *conn, hostdb::Dataset *dataset)
{
    if (!conn || !dataset || !dataset->isEditing() || isEmptyValue(value))
        return false;
    if (!sameField(keyField, "ry_name") && !sameField(keyField, "ry_no"))
        return false;

    // The value is tried as a number first, even when the key field is ry_name. `table` plays no
    // part in the search; it only adds its identity columns to those left out.
    QueryResult worker
        = conn->query(QStringLiteral("select * from f_rfyr where ry_no=?"), { valueText(value) });
    if (worker.ok() && worker.rows.isEmpty() && sameField(keyField, "ry_name")) {
        worker = conn->query(
            QStringLiteral("select * from f_rfyr where ry_name=?"), { valueText(value) });
        // A name may belong to several workers. Two matches give false and leave the record
        // untouched rather than filling it from an arbitrary one.
        if (worker.rows.size() != 1)
            return false;
    }
    if (!worker.ok() || worker.rows.isEmpty())
        return false;

    // identity columns of the worker's table and of the record's are never copied
    const QSet<QString> identities
        = identityColumns({ QStringLiteral("f_rfyr"), table, dataset->baseTable() }, conn);

    const QVariantList &row = worker.rows.first();
    for (int i = 0; i < worker.columns.size() && i < row.size(); ++i) {
        const QString column = worker.columns.at(i);
        const QString lower = column.toLower();
        // identityColumns returns lower-case names, so the lower-case spelling must be looked up.
        if (identities.contains(lower) || isBookkeepingField(column))
            continue;
        setIfPresent(dataset, column, row.at(i));
    }
    return true;
}

struct KeyValueLookup::Private {
    QString keyField;
    QString table;
    Connection *conn = nullptr;
    // Stays false when the constructor gives up early. Rows already gathered from earlier pieces
    // are then ignored, and fill() uses the single lookup for each value.
    bool read = false;                     // the pass succeeded
    // The positions here are also the positions in each row of `rows`, and the numbers in `copied`
    // and `sets` refer to them.
    QStringList columns;                   // of the worker rows
    QHash<QString, QVariantList> rows;     // lower-case key text -> first row of that number
    QString identitiesFor;                 // base table the identities below were read for
    QSet<QString> identities;
    QList<int> copied;                     // columns a fill sets (no identity, no bookkeeping)
    // The copied columns the target has: (column, field index of the target), for the target
    // and its fields as they stood when found.
    const hostdb::Dataset *target = nullptr;
    // Compared with the dataset's names at each fill: a changed field list can move the indexes
    // held in `sets`.
    QStringList targetFields;
    QList<QPair<int, int>> sets;
};

KeyValueLookup::KeyValueLookup(const QString &keyField, const QList<QVariant> &values,
    const QString &table, Connection *conn, const hostdb::Dataset *target)
    : d(std::make_unique<Private>())
{
    d->keyField = keyField;
    d->table = table;
    d->conn = conn;
    // fill() still works after any early return here as long as there is a connection, at the cost
    // of a query per value.
    if (!conn || (!sameField(keyField, "ry_name") && !sameField(keyField, "ry_no")))
        return;
    // Only the columns a fill of the target can set (and the number itself).
    QString selectList = QStringLiteral("*");
    if (target) {
        const auto columns = conn->columns(QStringLiteral("f_rfyr"));
        if (!columns)
            return;
        const QSet<QString> identities
            = identityColumns({ QStringLiteral("f_rfyr"), table, target->baseTable() }, conn);
        // ry_no is always selected, even if the target lacks it, because the rows are filed under
        // it. The loop skips it so that it is not selected twice.
        QStringList wanted { QStringLiteral("ry_no") };
        for (const hostdb::ColumnInfo &c : *columns) {
            if (sameField(c.name, "ry_no") || identities.contains(c.name.toLower())
                || isBookkeepingField(c.name) || !target->hasField(c.name))
                continue;
            const auto q = quoted(c.name);
            if (!q)
                return;
            wanted << *q;
        }
        selectList = wanted.join(QLatin1Char(','));
    }
    QStringList keys;
    QSet<QString> seen;
    // Empty values are dropped and repeated ones asked for once. The comparison is exact, so "a1"
    // and "A1" are both sent, though they share one lower-case key in `rows`.
    for (const QVariant &v : values) {
        if (isEmptyValue(v))
            continue;
        const QString text = valueText(v);
        if (!seen.contains(text)) {
            seen.insert(text);
            keys << text;
        }
    }
    // Most of the workers: one read of them all (the rows kept are those a key names, in the
    // order the engine gives them); otherwise in pieces, as the server takes at most some
    // 2,000 parameters in one statement.
    constexpr int kPiece = 500;
    const QString selectFrom = QStringLiteral("select ") + selectList + QStringLiteral(" from f_rfyr");
    // With 600 keys and 1,000 workers, 1,200 >= 1,000 and the table is read once. With 3,000
    // workers the keys go in two pieces, of 500 and 100. Up to 500 keys always fit in one piece,
    // and the workers are not even counted.
    const bool readAll = keys.size() > kPiece
        && qint64(keys.size()) * 2 >= GetSqli(QStringLiteral("select count(*) from f_rfyr"), conn);
    QSet<QString> wantedKeys;
    if (readAll)
        for (const QString &k : std::as_const(keys))
            wantedKeys.insert(k.toLower());
    // When all is read, the step is the whole key count, so the loop runs once. Without keys it
    // does not run, and the pass still counts as read, with no rows.
    for (int at = 0; at < keys.size(); at += readAll ? int(keys.size()) : kPiece) {
        QueryResult r;
        if (readAll) {
            r = conn->query(selectFrom);
        } else {
            const QStringList piece = keys.mid(at, kPiece);
            QStringList marks;
            QVariantList params;
            for (const QString &k : piece) {
                marks << QStringLiteral("?");
                params << k;
            }
            r = conn->query(selectFrom + QStringLiteral(" where ry_no in (")
                    + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                Params(params));
        }
        if (!r.ok())
            return;
        // Each piece uses the same select list, so the columns of the first result serve for the
        // rows of all pieces.
        if (d->columns.isEmpty())
            d->columns = r.columns;
        const int no = int(r.columns.indexOf(QStringLiteral("ry_no")));
        int keyColumn = no;
        // Runs only when the exact spelling was not found, for a result that reports the column in
        // another case.
        for (int c = 0; keyColumn < 0 && c < r.columns.size(); ++c)
            if (sameField(r.columns.at(c), "ry_no"))
                keyColumn = c;
        if (keyColumn < 0)
            return;
        for (const QVariantList &row : r.rows) {
            const QString key = valueText(row.value(keyColumn)).toLower();
            // The first row of a number is kept, as GetKeyValue also takes the first. The
            // wanted-key test matters only for the full read; a piece returns just the rows asked
            // for.
            if ((!readAll || wantedKeys.contains(key)) && !d->rows.contains(key))
                d->rows.insert(key, row);
        }
    }
    d->read = true;
}

KeyValueLookup::~KeyValueLookup() = default;

bool KeyValueLookup::fill(const QVariant &value, hostdb::Dataset *dataset)
{
    if (!d->conn || !dataset || !dataset->isEditing() || isEmptyValue(value))
        return false;
    // The key is lowered as in the constructor. Without a completed pass the end iterator stands
    // for "not found", which leads to the single lookup.
    const auto found = d->read ? d->rows.constFind(valueText(value).toLower()) : d->rows.cend();
    // The number as the engine compares it (blanks, collation) or by name: the single lookup.
    if (found == d->rows.cend())
        return GetKeyValue(d->keyField, value, d->table, d->conn, dataset);
    // The columns to copy depend on the identities of the dataset's base table, so they are worked
    // out on the first fill and again when that table changes.
    if (d->identitiesFor != dataset->baseTable() || d->copied.isEmpty()) {
        d->identitiesFor = dataset->baseTable();
        d->identities = identityColumns(
            { QStringLiteral("f_rfyr"), d->table, dataset->baseTable() }, d->conn);
        d->copied.clear();
        for (int i = 0; i < d->columns.size(); ++i) {
            const QString &column = d->columns.at(i);
            if (!d->identities.contains(column.toLower()) && !isBookkeepingField(column))
                d->copied << i;
        }
        // The pairs in `sets` were made from the old `copied` list; clearing the target makes the
        // next step rebuild them, even for the same dataset.
        d->target = nullptr;
    }
    // Finding the field indexes once saves a name search per column and record. Worker column 3
    // that is field 7 of the target becomes the pair (3, 7).
    if (d->target != dataset || dataset->fieldNames() != d->targetFields) {
        d->target = dataset;
        d->targetFields = dataset->fieldNames();
        d->sets.clear();
        for (int i : std::as_const(d->copied))
            if (const int f = dataset->fieldIndex(d->columns.at(i)); f >= 0)
                d->sets.append({ i, f });
    }
    const QVariantList &row = *found;
    for (const auto &[i, f] : std::as_const(d->sets))
        if (i < row.size())
            dataset->setValue(f, row.at(i));
    return true;
}

namespace {

// ip_gsxu and ip_djjw of process `process` in `table` ("f_ipgx" with the product id, or
// "f_bvgx"); the row of the record's grade when the table has grades. False when none.
bool fillProcess(hostdb::Dataset *dataset, const QString &table, const QVariant &productId,
    const QString &process, Connection *conn)
{
    // zldj is selected as the third column only if the table has it; value(2) below is read under
    // the same condition.
    const bool hasGrade = conn->columnExists(table, QStringLiteral("zldj"));
    QString sql = QStringLiteral("select ip_gsxu, ip_djjw");
    sql += hasGrade ? QStringLiteral(", zldj from ") : QStringLiteral(" from ");
    sql += Connection::quoteIdentifier(table) + QStringLiteral(" where gsxu_no=?");
    Params params { process };
    // An invalid productId means the table has no product condition. The id is added after the
    // process, in the order of the marks.
    if (productId.isValid()) {
        sql += QStringLiteral(" and ip_id=?");
        params.positional << productId;
    }
    const QueryResult r = conn->query(sql, params);
    if (!r.ok() || r.rows.isEmpty())
        return false;

    // Row 0 stands when the record has no grade or no row matches it. With rows graded A and B, a
    // record graded B takes row 1, and one graded C takes row 0.
    int chosen = 0;
    const QString grade = dataset->hasField(QStringLiteral("zldj"))
        ? dataset->text(QStringLiteral("zldj")).trimmed()
        : QString();
    if (hasGrade && !grade.isEmpty()) {
        for (int i = 0; i < r.rows.size(); ++i) {
            if (valueText(r.rows.at(i).value(2)).trimmed() == grade) {
                chosen = i;
                break;
            }
        }
    }
    setIfPresent(dataset, QStringLiteral("ip_gsxu"), r.rows.at(chosen).value(0));
    setIfPresent(dataset, QStringLiteral("ip_djjw"), r.rows.at(chosen).value(1));
    return true;
}

} // namespace

void Mygetchange(hostdb::Dataset *dataset, const QString &field, const QString &table,
    const QString &code, Connection *conn)
{
    if (!conn || !dataset || !dataset->isEditing() || !dataset->hasField(field))
        return;
    // A non-blank `code` goes before the field's own text; the dataset must have the field even
    // then.
    const QString value
        = code.trimmed().isEmpty() ? dataset->text(field).trimmed() : code.trimmed();
    if (value.isEmpty())
        return;

    if (sameField(field, "ip_no")) {
        const QueryResult r = conn->query(
            QStringLiteral("select ip_name, ip_gvge from f_ijpn where ip_no=?"), { value });
        // An unknown product number leaves the old name and ip_gvge in the record.
        if (!r.ok() || r.rows.isEmpty())
            return;
        setIfPresent(dataset, QStringLiteral("ip_name"), r.rows.first().value(0));
        setIfPresent(dataset, QStringLiteral("ip_gvge"), r.rows.first().value(1));
        return;
    }

    if (sameField(field, "gsxu_no")) {
        const QString product = dataset->hasField(QStringLiteral("ip_no"))
            ? dataset->text(QStringLiteral("ip_no")).trimmed()
            : QString();
        // The product's own process row goes first: ip_no gives ip_id, and that id with the
        // process number selects in f_ipgx. If any step finds nothing, the general f_bvgx is tried
        // below.
        if (!product.isEmpty() && conn->tableExists(QStringLiteral("f_ipgx"))) {
            const QueryResult p = conn->query(
                QStringLiteral("select ip_id from f_ijpn where ip_no=?"), { product });
            // The null test is needed because a null value can still be a valid QVariant:
            // fillProcess would add the ip_id condition, and in SQL a comparison with null matches
            // no row.
            if (p.ok() && !p.rows.isEmpty() && !p.rows.first().value(0).isNull()
                && fillProcess(
                    dataset, QStringLiteral("f_ipgx"), p.rows.first().value(0), value, conn))
                return;
        }
        // The invalid QVariant tells fillProcess to search by process number alone. Its result is
        // not used: when nothing is found, the fields keep their values.
        if (conn->tableExists(QStringLiteral("f_bvgx")))
            fillProcess(dataset, QStringLiteral("f_bvgx"), QVariant(), value, conn);
    }
    Q_UNUSED(table);
}

} // namespace tessik
