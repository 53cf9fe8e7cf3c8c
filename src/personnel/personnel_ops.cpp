// The quick search, the copy into the selected list and the clear command.

#include "personnel_p.h"
#include "rowcondition.h"

#include <host/db/datasource.h>
#include <host/db/transaction.h>
#include <host/widgets/navigator.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QScopedValueRollback>
#include <QSet>
#include <QTabWidget>

namespace korvex {

using namespace tessik;

namespace {

// Stands for "no filter". ComboBox0Change puts it at the head of the values and ComboBox1Change
// compares the box text with it, so both must keep using this constant.
const QString kAllValues = QStringLiteral("---全部---");

// The personnel field behind a caption of the field chooser, checked as identifier; "" when
// the caption names no field.
QString fieldOfCaption(const QString &caption, Connection *conn)
{
    // The caption is bound as a parameter. The field name found goes through quoted(), which
    // returns "" for text that is no identifier, so callers may join the result into SQL once they
    // have tested it for "".
    const QString f = GetSqlStr(QStringLiteral("select field_name from f_system where "
                                               "table_name='f_rfyr' and field_caption=:c"),
        conn,
        Params(QVariantMap { { QStringLiteral("c"),
            caption } })).trimmed();
    return personnel::quoted(f);
}

// Zero and false count as values here, because their text is "0" and "false". Null, invalid and
// zero-length values count as empty, and copyOne then leaves the target column untouched.
bool isEmptyValue(const QVariant &v)
{
    return !v.isValid() || v.isNull() || v.toString().isEmpty();
}

} // namespace

// --- quick search ----------------------------------------------------------------------------

void PersonnelLists::ComboBox0Change()
{
    Connection *conn = d->ctx.conn;
    const QString snapshot = personnel::quoted(d->ctx.snapshotTable());
    if (!conn || snapshot.isEmpty())
        return;
    // The rollback object puts the flag back on each way out, including the early return for a
    // caption without a field.
    const QScopedValueRollback filling(d->filling, true);
    d->combo1->clear();
    const QString f = fieldOfCaption(d->combo0->currentText(), conn);
    if (f.isEmpty()) {
        d->combo1->setEditText(QStringLiteral("选择内容"));
        return;
    }
    QStringList values = GetSqlList(QStringLiteral("select  distinct ") + f
            + QStringLiteral("  from ") + snapshot + QStringLiteral(" order by ") + f,
        conn);
    values.prepend(kAllValues);
    d->combo1->addItems(values);
    // Adding items to an empty combo box makes the first one current. Index -1 undoes that, so
    // "---全部---" does not look chosen before the user has picked something.
    d->combo1->setCurrentIndex(-1);
    d->combo1->setEditText(QStringLiteral("请选择内容"));
}

void PersonnelLists::ComboBox1Change()
{
    Connection *conn = d->ctx.conn;
    const QString snapshot = personnel::quoted(d->ctx.snapshotTable());
    if (!conn || snapshot.isEmpty())
        return;
    const QString f = fieldOfCaption(d->combo0->currentText(), conn);
    if (f.isEmpty())
        return;
    // The user's row condition becomes part of the statement as plain text and cannot be bound, so
    // isRowCondition() has to accept it first. A refused condition ends the search with a message
    // and leaves the candidate list as it was.
    const QString c = Getmodwhere(d->ctx.user, QStringLiteral("f_rfyr"), conn).trimmed();
    if (!personnel::isRowCondition(c)) {
        AlertMess(QStringLiteral("提示："), personnel::rowConditionRefusal(c));
        return;
    }
    const QString value = d->combo1->currentText();
    const int page = d->host ? d->host->pageIndex() : 0;
    QString sql = personnel::selectList(d->host, page) + snapshot;
    Params params;
    if (value == kAllValues) {
        if (!c.isEmpty())
            sql += QStringLiteral(" where ") + c;
    } else {
        // The field name is already quoted and the value is bound. "张" gives the pattern "%张%"; an
        // empty box gives "%%", which matches each row whose field is not null.
        sql += QStringLiteral(" where ") + f + QStringLiteral(" like :pat");
        if (!c.isEmpty())
            sql += QStringLiteral(" and ") + c;
        params = Params(QVariantMap { { QStringLiteral("pat"), u'%' + value.trimmed() + u'%' } });
    }
    sql += QStringLiteral(" order by ry_no");
    reloadCandidates(sql, params);
    PageControl2Change();
}

// --- copy into the selected list ------------------------------------------------------------

int PersonnelLists::copyToSelected()
{
    Connection *conn = d->ctx.conn;
    const QString selected = personnel::quoted(d->ctx.selectedTable());
    hostdb::Dataset *source = d->temPerson;
    hostdb::Dataset *target = d->tempQuery;
    // 0 also means that there was nothing to work on: no connection, no valid table name, a closed
    // list or an empty candidate list.
    if (!conn || selected.isEmpty() || !source->isOpen() || source->isEmpty() || !target->isOpen())
        return 0;
    const QScopedValueRollback quiet(d->quiet, true);

    // Without the column UnUsed nobody is treated as disabled, and the query below, which names
    // that column, is not run.
    const bool hasUnUsed
        = GetFieldExistCon(QStringLiteral("f_rfyr"), QStringLiteral("UnUsed"), conn);
    const QString numberField = QStringLiteral("人员编号");
    const QString nameField = QStringLiteral("姓名");
    const QStringList fields = source->fieldNames();
    int appended = 0;

    // Both checks are read once for the whole copy, so that copying many rows stays linear:
    // the disabled state of every person as f_rfyr holds it now (the first row of a number,
    // as the single-row lookup reads it), and the numbers already in the selected list
    // (trailing blanks cut); numbers compare without regard to case, as the server compares.
    QHash<QString, bool> disabled;
    if (hasUnUsed) {
        const hostdb::QueryResult r
            = conn->query(QStringLiteral("select ry_no,UnUsed from f_rfyr"));
        for (const QVariantList &row : r.rows) {
            const QString no = row.value(0).toString().toLower();
            // QHash::insert() replaces an existing entry, so this test is what lets the first row
            // of a number win.
            if (!disabled.contains(no))
                disabled.insert(no, row.value(1).toBool());
        }
    }
    // Gives "A12  " and "a12" the same key "a12". Both filling and testing the set must go through
    // it, or a duplicate slips by.
    auto key = [](const QString &number) {
        QString k = number;
        while (!k.isEmpty() && k.back() == u' ')
            k.chop(1);
        return k.toLower();
    };
    QSet<QString> chosen;
    {
        const hostdb::QueryResult r = conn->query(QStringLiteral("select ry_no from ") + selected);
        for (const QVariantList &row : r.rows)
            chosen.insert(key(row.value(0).toString()));
    }

    // Copies the current row of the candidate list, so the caller has to position the source
    // first. A disabled or already chosen person is reported by name and left out of the count.
    auto copyOne = [&] {
        const QString number = source->text(numberField);
        const QString name = source->text(nameField).trimmed();
        if (hasUnUsed && disabled.value(number.toLower(), false)) {
            messages().alertMess(
                QStringLiteral("提醒"), name + QStringLiteral(" 此人已经禁用，不能选择。"));
            return;
        }
        if (chosen.contains(key(number.trimmed()))) {
            messages().alertMess(
                QStringLiteral("提醒"), name + QStringLiteral(" 此人已选，不能重复选择。"));
            return;
        }
        if (!target->append())
            return;
        // Columns are matched by name. Those the selected list lacks are passed over, so the two
        // tables need not have the same fields.
        for (const QString &field : fields) {
            const QVariant v = source->value(field);
            if (!isEmptyValue(v) && target->hasField(field))
                target->setValue(field, v); // a value the target refuses is skipped
        }
        // The number joins the set only after a successful post, so a second ticked row with the
        // same number is refused within the same run. On failure the error text is read before
        // cancel(), which drops the pending row so that the next append starts afresh.
        if (target->post()) {
            ++appended;
            chosen.insert(key(number.trimmed()));
        } else {
            const QString why = target->lastError().engineMessage;
            target->cancel();
            messages().alertMess(
                QStringLiteral("提醒"), name + QStringLiteral(" 复制失败：") + why);
        }
    };

    // Neither list repaints or re-sorts per copied row: both are shown once at the end. The
    // rows go in one transaction.
    const QList<qint64> ids = d->grid->selectedRowIds();
    {
        hostdb::BatchTransaction batch(conn);
        target->disableControls();
        // With fewer than two ticked rows the ids are not looked at and the current row is copied.
        // Code that ticks a single person must therefore make that row current too.
        if (ids.size() >= 2) {
            source->disableControls();
            const int count = int(ids.size());
            for (int i = 0; i < count; ++i) {
                // For three rows the calls report 0 of 2, 1 of 2 and 2 of 2. The branch needs at
                // least two ids, so the end value is never 0.
                progress().showpress(i, count - 1, QStringLiteral("正在复制。。。。"));
                // The ids are row identities, not positions, so each is looked up anew. An id
                // without a row, or a row that cannot become current, is skipped.
                const int row = source->rowOfId(ids[i]);
                if (row < 0 || !source->setCurrentRow(row))
                    continue;
                copyOne();
            }
            progress().close();
            source->enableControls();
            d->grid->clearSelection();
        } else {
            copyOne();
        }
        // After a failed commit the count goes back to 0, so the caller does not take the rows for
        // copied. The reopening below then shows what the table really holds.
        if (!batch.commit() && appended > 0) {
            appended = 0;
            messages().alertMess(QStringLiteral("提醒"),
                QStringLiteral("复制失败：") + batch.lastError().engineMessage);
        }
        // Read again while still quiet: the selected list is shown once, with its new rows.
        target->close();
        target->open();
        target->enableControls();
    }
    // The quiet flag stays set until the method returns, so d->recalc() does nothing if these
    // steps reach it.
    d->gridT->recalcFooters();
    DataSource1DataChange();
    return appended;
}

// --- the clear command -----------------------------------------------------------------------

void PersonnelLists::BitBtn2Click()
{
    Connection *conn = d->ctx.conn;
    if (!conn)
        return;
    const QScopedValueRollback quiet(d->quiet, true);
    if (d->check1->isChecked() && d->host) {
        d->host->clearPageNumbers();
        d->host->clearInputRecords();
    }
    if (d->check2->isChecked()) {
        // On the candidate tab only the ticks go and no row is deleted. On the other tab the table
        // of the selected list is emptied in the database and then read again.
        if (candidatesActive()) {
            d->grid->clearSelection();
        } else {
            const QString selected = personnel::quoted(d->ctx.selectedTable());
            if (!selected.isEmpty() && TableExists(d->ctx.selectedTable(), conn)) {
                RunSqlCommand(QStringLiteral("delete from ") + selected, conn);
                reloadSelected();
            }
        }
    }
    const int page = d->host ? d->host->pageIndex() : 0;
    // This part does not depend on the two check boxes. On pages 3 to 5 with person source 0,
    // chuqin is set to null in both the snapshot and the selected table.
    if (page >= 3 && page <= 5 && personSource() == 0) {
        const QString snapshot = personnel::quoted(d->ctx.snapshotTable());
        const QString selected = personnel::quoted(d->ctx.selectedTable());
        if (!snapshot.isEmpty())
            RunSqlCommand(
                QStringLiteral("update ") + snapshot + QStringLiteral(" set chuqin=null"), conn);
        if (!selected.isEmpty())
            RunSqlCommand(
                QStringLiteral("update ") + selected + QStringLiteral(" set chuqin=null"), conn);
        // The updates bypass the open dataset, so it is closed and opened again to read the nulls.
        // A list that has no statement yet stays closed, without a message.
        const QString sql = d->temPerson->sql();
        d->temPerson->close();
        if (!sql.isEmpty() && !d->temPerson->open())
            d->reportOpenFailure(d->temPerson);
        reloadSelected();
    }
}

} // namespace korvex
