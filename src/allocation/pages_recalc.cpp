// The recalculation of the allocation pages, the number check, the page 2 input modes, the
// input record's change handling and the operations generation uses.

#include "pages_p.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/grid.h>

#include <QDate>
#include <QLineEdit>
#include <QPalette>
#include <QScopeGuard>

namespace korvex {

using namespace tessik;

namespace {

const QColor kReadOnlyColour(0xC0, 0xD8, 0xF0); // clGradientInactiveCaption

// The code handed to the host's field-change rules. The host reads a non-empty code as the
// new value of the field, so none is passed and the host takes the field's own value.
const QString kModuleCode;

// Text that does not parse is stored as an empty QVariant, not as 0. The dataset must already be
// in an editing state; Change sees to that before it calls.
void setNumberValue(hostdb::Dataset *ds, const QString &field, const QString &text)
{
    if (!ds->hasField(field))
        return;
    const std::optional<double> v = rules::parseNumber(text);
    ds->setValue(field, v ? QVariant(*v) : QVariant());
}

// An empty list stands for every case without rows to work on: no grid, no dataset, a closed or an
// empty one.
QList<int> chosenRows(tessik::Grid *grid)
{
    QList<int> rows;
    hostdb::Dataset *ds = grid ? grid->dataset() : nullptr;
    if (!ds || !ds->isOpen() || ds->isEmpty())
        return rows;
    // The ticked rows, the same ones getcount counts and generation uses; never the current
    // row alone, which need not be ticked.
    return grid->selectedRows();
}

// The values of a column over the chosen workers: on the selected list its whole list.
QList<QVariant> workerValues(tessik::Grid *grid, bool wholeList, const QString &column)
{
    // Ticks matter on the candidate list only. On the selected list every row takes part, the same
    // split getcount makes, so the sums and the head count cover the same workers.
    if (!wholeList)
        return AllocationPages::chosenValues(grid, column);
    QList<QVariant> values;
    hostdb::Dataset *ds = grid ? grid->dataset() : nullptr;
    const int field = ds && ds->isOpen() ? ds->fieldIndex(column) : -1;
    // A column the dataset lacks still gives one invalid value per row. The lists of two columns
    // therefore keep the same length and order, which Change needs when it hands a pair of them to
    // productSum or attendanceOvertimeSum.
    for (int row = 0; ds && ds->isOpen() && row < ds->rowCount(); ++row)
        values << (field >= 0 ? ds->value(row, field) : QVariant());
    return values;
}

} // namespace

// --- operations -------------------------------------------------------------------------

int AllocationPages::getcount() const
{
    // The number of workers the page shares over: the ticked rows while the candidate list is
    // active, otherwise all rows of the selected list. It is 0 without personnel or with a closed
    // dataset, so a caller that divides by it has to test it first, as Change does.
    if (!d->personnel)
        return 0;
    if (d->personnel->candidatesActive()) {
        tessik::Grid *grid = d->personnel->candidateGrid();
        hostdb::Dataset *ds = grid ? grid->dataset() : nullptr;
        return ds && ds->isOpen() && !ds->isEmpty() ? grid->selectedCount() : 0;
    }
    hostdb::Dataset *ds = d->personnel->selectedQuery();
    return ds && ds->isOpen() ? ds->rowCount() : 0;
}

// One value per ticked row in the order of selectedRows, invalid where the column does not exist;
// rows are not skipped for an empty cell.
QList<QVariant> AllocationPages::chosenValues(tessik::Grid *grid, const QString &column)
{
    QList<QVariant> values;
    hostdb::Dataset *ds = grid ? grid->dataset() : nullptr;
    const int field = ds ? ds->fieldIndex(column) : -1;
    for (int row : chosenRows(grid))
        values << (field >= 0 ? ds->value(row, field) : QVariant());
    return values;
}

// Writes the text into the column for the ticked rows whose cell holds no number yet; figures
// already there are kept. Each row is posted on its own, so one refused row does not stop the
// others.
void AllocationPages::fillEmpty(tessik::Grid *grid, const QString &column, const QString &text)
{
    hostdb::Dataset *ds = grid ? grid->dataset() : nullptr;
    if (!ds || !ds->hasField(column))
        return;
    const int field = ds->fieldIndex(column);
    const QList<int> rows = chosenRows(grid);
    // The rows are remembered by id, since a post may move or drop rows and make the positions
    // stale. Each id is turned back into a position just before its write, and one that is gone is
    // skipped.
    QList<qint64> ids;
    for (int row : rows)
        ids << ds->rowId(row);
    const qint64 keep = ds->currentRowId();
    // Paired with enableControls at the end. A return added between the two would leave the bound
    // controls disconnected.
    ds->disableControls();
    for (qint64 id : ids) {
        const int row = ds->rowOfId(id);
        if (row < 0 || rules::cellNumber(ds->value(row, field)))
            continue;
        ds->setCurrentRow(row);
        if (ds->edit()) {
            // Text that parses goes in as a number, anything else as the text itself. A refused
            // post is cancelled so that the dataset is out of its edit before the cursor moves on.
            ds->setValue(column,
                rules::parseNumber(text) ? QVariant(*rules::parseNumber(text)) : QVariant(text));
            if (!ds->post())
                ds->cancel();
        }
    }
    // The cursor goes back to the row the user was on; if that row no longer exists it stays at
    // the last row written.
    if (ds->rowOfId(keep) >= 0)
        ds->setCurrentRow(ds->rowOfId(keep));
    ds->enableControls();
}

bool AllocationPages::requireField(const QString &field, const QString &caption)
{
    hostdb::Dataset *ds = d->temQuery;
    // The order matters: the dataset must be open and know the field before its value is asked
    // for. Zero is recognised by its text, exactly "0" after trimming.
    const bool empty = !ds->isOpen() || !ds->hasField(field) || ds->isNull(field)
        || ds->text(field).trimmed().isEmpty() || ds->text(field).trimmed() == QStringLiteral("0");
    if (empty)
        messages().alertMess(QStringLiteral("提示："), caption + QStringLiteral("不能为空！"));
    return !empty;
}

void AllocationPages::focusEditor(const QString &field, tessik::EntryPanel *panel)
{
    if (panel)
        panel->setmyfocus(field.trimmed());
}

// A missing editor and a blank one both read as 0 and succeed. On other text the message is shown,
// the editor gets the focus and *value stays untouched. Pass a null value to check only.
bool AllocationPages::readNumber(QLineEdit *edit, double *value)
{
    if (!edit) {
        if (value)
            *value = 0;
        return true;
    }
    const QString t = edit->text().trimmed();
    const std::optional<double> v = t.isEmpty() ? std::optional<double>(0) : rules::parseNumber(t);
    if (!v) {
        messages().messageDlg(rules::kNumbersOnly, MsgType::Warning, OK, OK);
        edit->setFocus();
        return false;
    }
    if (value)
        *value = *v;
    return true;
}

// Goes through the input panel, the items panel and then the page's own fields, and stops at the
// first bad entry, so one call reports one field and puts the focus there. Blank page fields pass.
bool AllocationPages::checkTypedNumbers(int refusalsBefore)
{
    const int page = pageIndex();
    auto refuseEditor = [&](EntryPanel *panel, FieldEditor *editor) {
        const QString type = editor->def.type.trimmed();
        const bool number = type == QStringLiteral("货币型") || type == QStringLiteral("数值型")
            || type == QStringLiteral("整数型") || type == QStringLiteral("整型");
        const QString caption = editor->def.caption.isEmpty() ? editor->def.field
                                                              : editor->def.caption;
        // A numeric editor gets the message with its caption every time. For other types
        // refusalsBefore is an earlier reading of refusalsShown(): when the counter has moved
        // since, a refusal was already shown and is not repeated. A negative value shows it
        // regardless.
        if (number)
            messages().messageDlg(caption + QStringLiteral("：") + rules::kNumbersOnly,
                MsgType::Warning, OK, OK);
        else if (refusalsBefore < 0 || FieldEditor::refusalsShown() == refusalsBefore)
            messages().alertMess(QStringLiteral("提示："), editor->refusalText());
        panel->window()->activateWindow(); // again after the message box
        panel->setmyfocus(editor->def.field);
        return false;
    };
    if (d->inputPanel) {
        if (FieldEditor *e = d->inputPanel->invalidEditor())
            return refuseEditor(d->inputPanel, e);
    }
    // PageControl1Change frees the items panel only from index 3 on, so it can still hold editors
    // built for another page; the page test keeps those out of this check.
    if (d->itemsPanel && rules::hasItemsPanel(page)) {
        if (FieldEditor *e = d->itemsPanel->invalidEditor())
            return refuseEditor(d->itemsPanel, e);
    }
    if (page >= 0 && page < rules::kPageCount) {
        for (const QString &name : std::as_const(d->pageFieldNames[page])) {
            QLineEdit *edit = d->field(name);
            if (!edit || edit->text().trimmed().isEmpty() || rules::parseNumber(edit->text()))
                continue;
            messages().messageDlg(d->labels[name.toLower()] + QStringLiteral("：")
                    + rules::kNumbersOnly,
                MsgType::Warning, OK, OK);
            edit->window()->activateWindow();
            edit->setFocus(Qt::OtherFocusReason);
            edit->selectAll();
            return false;
        }
    }
    return true;
}

bool AllocationPages::numberCheck(const QString &prefix, int first, int last, QObject *sender)
{
    // A field that does not exist is reported as nullopt, which keeps it apart from one that
    // exists and is blank.
    const rules::NumberCheck check = rules::checkNumbers(
        prefix, first, last, [this](const QString &name) -> std::optional<QString> {
            QLineEdit *e = d->field(name);
            return e ? std::optional<QString>(e->text()) : std::nullopt;
        });
    // Blank fields become 0 even when the check fails, except the failing field itself, which is
    // left out here.
    for (const QString &name : check.emptied) {
        if (!check.ok && name.compare(check.failed, Qt::CaseInsensitive) == 0)
            continue;
        d->setText(name, QStringLiteral("0"));
    }
    if (check.ok)
        return true;
    messages().messageDlg(rules::kNumbersOnly, MsgType::Warning, OK, OK);
    // The field set to 0 is the one whose change started the recalculation, and only if it belongs
    // to d->fields. With a null sender, as after a page switch, just the message appears.
    if (auto *edit = qobject_cast<QLineEdit *>(sender)) {
        for (const auto &entry : d->fields) {
            if (entry.second == edit) {
                edit->setText(QStringLiteral("0"));
                break;
            }
        }
    }
    return false;
}

// --- the recalculation --------------------------------------------------------------------

void AllocationPages::Change(QObject *sender)
{
    // The texts set below can report changes of their own, and inChange keeps those from starting
    // a second run. During a page switch nothing is calculated; PageControl1Change clears the flag
    // and then calls Change(nullptr) once.
    if (d->inChange || d->switching)
        return;
    d->inChange = true;
    auto done = qScopeGuard([this] { d->inChange = false; });

    // The index counts from 0, so case 1 below is page 2.
    const int page = pageIndex();
    tessik::Grid *grid = d->personnel ? d->personnel->workerGrid() : nullptr;
    const bool wholeList = d->personnel && !d->personnel->candidatesActive();
    const auto chosen = [&](const QString &column) { return workerValues(grid, wholeList, column); };
    hostdb::Dataset *input = d->temQuery;

    // A new input record is begun when there is none.
    if (input->isOpen() && input->isEmpty() && input->state() == hostdb::Dataset::State::Browse)
        input->append();

    const int n = getcount();
    switch (page) {
    case 1: {
        // Unlike the later pages, this one stops on a failed check, because its results are worked
        // out from the typed figures and written to the input record.
        if (!numberCheck(QStringLiteral("Ledit"), 1, 6, sender))
            return;
        const double quantity = d->number(QStringLiteral("LEdit2"));
        // Mode 0 takes the price from the input record and works out the amount, mode 1 works out
        // the price from the amount, the others the amount from the typed price. With quantity
        // 200, an amount of 500 gives a price of 2.5 in mode 1, and a price of 2.5 gives 500 in
        // the default mode. LEditEnter locks the calculated fields and must follow any change
        // here.
        switch (calcMode()) {
        case 0: {
            const QString price = input->hasField(QStringLiteral("ip_djjw"))
                ? input->text(QStringLiteral("ip_djjw")).trimmed()
                : QString();
            d->setText(QStringLiteral("LEdit3"), price);
            d->setText(QStringLiteral("LEdit1"),
                rules::numberText(quantity * rules::parseNumber(price).value_or(0)));
            break;
        }
        case 1:
            // With quantity 0 there is nothing to divide by and the price shown stays.
            if (quantity != 0)
                d->setText(QStringLiteral("LEdit3"),
                    rules::numberText(d->number(QStringLiteral("LEdit1")) / quantity));
            break;
        default:
            d->setText(QStringLiteral("LEdit1"),
                rules::numberText(quantity * d->number(QStringLiteral("LEdit3"))));
            break;
        }
        // Shares per head: quantity 200 over 8 workers puts 25 in LEdit4. Without workers the
        // earlier shares stay.
        if (n != 0) {
            d->setText(QStringLiteral("LEdit4"), rules::numberText(quantity / n));
            d->setText(QStringLiteral("LEdit6"),
                rules::numberText(d->number(QStringLiteral("LEdit5")) / n));
        }
        if (input->isOpen()) {
            // A record just appended is already being edited and is used as it is. The values are
            // only set here, not posted.
            if (input->state() == hostdb::Dataset::State::Browse && !input->isEmpty())
                input->edit();
            if (input->isEditing()) {
                setNumberValue(input, QStringLiteral("ip_uuld"), d->text(QStringLiteral("LEdit4")));
                setNumberValue(input, QStringLiteral("ip_djjw"), d->text(QStringLiteral("LEdit3")));
            }
        }
        break;
    }
    case 2:
        numberCheck(QStringLiteral("Jedit"), 1, 6, sender);
        d->setText(QStringLiteral("JEdit3"),
            rules::numberText(rules::columnSum(chosen(QStringLiteral("技能系数")), 0)));
        break;
    case 3: {
        numberCheck(QStringLiteral("Sedit"), 2, 2, sender);
        double standard = 0;
        // SEdit1 enters the sum, so text that is no number ends the run and SEdit2 keeps its
        // value; blank counts as 0.
        if (!readNumber(d->field(QStringLiteral("SEdit1")), &standard))
            return;
        d->setText(QStringLiteral("SEdit2"),
            rules::numberText(
                rules::columnSum(chosen(QStringLiteral("出勤")), standard)));
        break;
    }
    case 4:
        numberCheck(QStringLiteral("JCedit"), 1, 2, sender);
        // LCEdit3 is checked only when it is the field that changed, so a change elsewhere does
        // not raise its message. The sum below does not use it.
        if (sender == d->field(QStringLiteral("LCEdit3"))
            && !readNumber(d->field(QStringLiteral("LCEdit3")), nullptr))
            return;
        d->setText(QStringLiteral("JCEdit1"),
            rules::numberText(rules::productSum(chosen(QStringLiteral("技能系数")),
                chosen(QStringLiteral("出勤")))));
        d->setText(QStringLiteral("JCEdit2"), QString::number(n));
        break;
    case 5:
        numberCheck(QStringLiteral("CJLEdit"), 1, 2, sender);
        if (sender == d->field(QStringLiteral("CJLEdit3"))
            && !readNumber(d->field(QStringLiteral("CJLEdit3")), nullptr))
            return;
        d->setText(QStringLiteral("CJLEdit1"),
            rules::numberText(
                rules::attendanceOvertimeSum(chosen(QStringLiteral("出勤")),
                    chosen(QStringLiteral("加班")), double(overtimeFactor()))));
        d->setText(QStringLiteral("CJLEdit2"), QString::number(n));
        break;
    case 6:
        d->setText(QStringLiteral("GWLEdit2"), QString::number(n));
        break;
    default:
        break;
    }
}

// --- page 2 input modes --------------------------------------------------------------------

void AllocationPages::LEditEnter()
{
    QLineEdit *amount = d->field(QStringLiteral("LEdit1"));
    QLineEdit *price = d->field(QStringLiteral("LEdit3"));
    if (!amount || !price)
        return;
    // Both fields are unlocked first; otherwise the lock and colour of the mode before would
    // remain after a change of mode.
    for (QLineEdit *e : { amount, price }) {
        e->setReadOnly(false);
        e->setPalette(QPalette());
    }
    auto readOnly = [](QLineEdit *e) {
        e->setReadOnly(true);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, kReadOnlyColour);
        e->setPalette(p);
    };
    switch (calcMode()) {
    case 0:
        readOnly(amount);
        readOnly(price);
        break;
    case 1:
        readOnly(price);
        break;
    default:
        readOnly(amount);
        break;
    }
}

// --- the input record -------------------------------------------------------------------------

void AllocationPages::TemDatasourceDataChange(const QString &field)
{
    hostdb::Dataset *input = d->temQuery;
    // A record being appended counts as present even while the dataset is still empty. The flag
    // stops the field rules from setting themselves off again when they write to the same record.
    if (d->inDataChange || !input->isOpen() || (input->isEmpty() && !input->isEditing()))
        return;
    d->inDataChange = true;
    auto done = qScopeGuard([this] { d->inDataChange = false; });
    if (!field.isEmpty())
        Mygetchange(input, field, QStringLiteral("f_jijm"), kModuleCode, d->ctx.conn);
    const int page = pageIndex();
    // With person source 1 the candidates come from the attendance of the record's day, so a new
    // date needs a new list. An empty field name matches neither this nor the rules above.
    if (field.compare(QStringLiteral("riqi"), Qt::CaseInsensitive) == 0 && d->personnel && page >= 3
        && page <= 5 && d->personnel->personSource() == 1) {
        reloadCandidatesForPage(page, inputDateText());
        d->personnel->PageControl2Change();
    }
}

// --- the clear command's steps ------------------------------------------------------------------

void AllocationPages::clearPageNumbers()
{
    static const QStringList page2 = { "LEdit1", "LEdit2", "LEdit3", "LEdit4", "LEdit5", "LEdit6" };
    QStringList names;
    switch (pageIndex()) {
    case 1:
        names = page2;
        break;
    case 2:
        names = { QStringLiteral("JEdit3"), QStringLiteral("JEdit4") };
        break;
    case 3:
        names = { QStringLiteral("SEdit1"), QStringLiteral("SEdit2") };
        break;
    default:
        break;
    }
    // On pages without a case the list is empty and nothing is reset.
    for (const QString &name : names)
        d->setText(name, QStringLiteral("0"));
}

void AllocationPages::clearInputRecords()
{
    Connection *conn = d->ctx.conn;
    if (!conn)
        return;
    // Deletes all rows of the table without asking. A name that quoted() turns into nothing, or a
    // table that does not exist, is passed over.
    auto empty = [conn](const QString &name, hostdb::Dataset *ds) {
        const QString table = pages::quoted(name);
        if (table.isEmpty() || !TableExists(name, conn))
            return;
        // An edit in progress is dropped before its table is emptied, so it cannot be posted back
        // afterwards.
        if (ds->isEditing())
            ds->cancel();
        RunSqlCommand(QStringLiteral("delete from ") + table, conn);
        // Reopening makes the dataset show the emptied table; one that is closed and has no SQL is
        // left alone.
        if (ds->isOpen() || !ds->sql().isEmpty()) {
            ds->close();
            ds->open();
        }
    };
    empty(d->ctx.inputTable(), d->temQuery);
    const int page = pageIndex();
    // The items table is emptied on indexes 2 and 4 only; on the others its rows stay.
    if (page == 2 || page == 4)
        empty(d->ctx.itemsTable(), d->itemsQuery);
}

} // namespace korvex
