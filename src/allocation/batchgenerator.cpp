#include "batchgenerator.h"

#include "allocationpages.h"
#include "allocationrules.h"
#include "batchlist.h"
#include "formulas.h"
#include "minwage.h"
#include "overtimerules.h"
#include "shareoptions.h"
#include "shareplan.h"
#include "sharepreview.h"
#include "previewtable.h"

#include <personnel/personnellists.h>
#include <schema/provisioning.h>

#include <host/db/dataset.h>
#include <host/db/transaction.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/grid.h>
#include <host/widgets/navigator.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSet>
#include <QTabWidget>
#include <QWidget>

namespace korvex {

namespace {

const QString kJijm = QStringLiteral("f_jijm");
const QString kGroupTable = QStringLiteral("F_GroupPW");
const QString kPrompt = QStringLiteral("提示：");
const QString kCandidatesTab = QStringLiteral("备选人员区");
const QString kGroupsTab = QStringLiteral("自定义分组");

// Worker grid columns (the select lists' captions).
const QString kNumberCol = QStringLiteral("人员编号");
const QString kNameCol = QStringLiteral("姓名");
const QString kCoefCol = QStringLiteral("技能系数");
const QString kAttendanceCol = QStringLiteral("出勤");
const QString kOvertimeCol = QStringLiteral("加班");

// The derived total each sharing page divides by.
QString totalFieldOf(int page)
{
    switch (page) {
    case formulas::kPageCoefficient: return QStringLiteral("JEdit3");       // 系数合计
    case formulas::kPageAttendance: return QStringLiteral("SEdit2");        // 实际总工时
    case formulas::kPageCoefAttendance: return QStringLiteral("JCEdit1");   // 系数*出勤合计
    case formulas::kPageOvertime: return QStringLiteral("CJLEdit1");        // 出勤+加班*1.5
    default: return {};
    }
}

bool isEmptyValue(const QVariant &value)
{
    return !value.isValid() || value.isNull() || value.toString().isEmpty();
}

// Pending window messages, paced by time (the progress window and the grids repaint).
void letMessagesThrough()
{
    tessik::letMessagesThrough();
}

} // namespace

namespace {

// The worker grid's columns a record reads, by index for the fields as they stand (found
// again should the worker list get other fields).
struct WorkerColumns {
    QStringList fields;
    int number = -1, name = -1, coefficient = -1, attendance = -1, overtime = -1;

    void follow(const hostdb::Dataset *workers)
    {
        const QStringList now = workers->fieldNames();
        if (!fields.isEmpty() && now == fields)
            return;
        fields = now;
        number = workers->fieldIndex(kNumberCol);
        name = workers->fieldIndex(kNameCol);
        coefficient = workers->fieldIndex(kCoefCol);
        attendance = workers->fieldIndex(kAttendanceCol);
        overtime = workers->fieldIndex(kOvertimeCol);
    }
    // The current worker's value of a column (null when the list has no such column).
    static QVariant value(const hostdb::Dataset *workers, int field)
    {
        return field >= 0 ? workers->value(workers->currentRow(), field) : QVariant();
    }
    // Dataset::text of the name column.
    QString nameText(const hostdb::Dataset *workers) const
    {
        if (name >= 0) {
            const QVariant v = workers->value(workers->currentRow(), name);
            if (v.typeId() == QMetaType::QString)
                return v.toString();
        }
        return workers->text(kNameCol);
    }
};

} // namespace

struct BatchGenerator::Private {
    PluginContext &ctx;
    QWidget *window = nullptr;
    AllocationPages *pages = nullptr;
    PersonnelLists *personnel = nullptr;
    BatchList *batches = nullptr;
    std::function<void(int, const QString &)> statusText;
    bool busy = false;
    WorkerColumns workerColumns; // of the batch being written

    explicit Private(PluginContext &c) : ctx(c) {}

    QString fieldText(const QString &name) const
    {
        QLineEdit *edit = pages->numberField(name);
        return edit ? edit->text() : QString();
    }
    void focusField(const QString &name) const
    {
        if (QLineEdit *edit = pages->numberField(name))
            edit->setFocus();
    }
    // A number field that no check covers: a non-number is reported and focused.
    std::optional<double> numberOf(const QString &name) const
    {
        double value = 0;
        if (!AllocationPages::readNumber(pages->numberField(name), &value))
            return std::nullopt;
        return value;
    }
    void warn(const QString &text) const
    {
        tessik::messages().messageDlg(text, tessik::MsgType::Warning, tessik::OK, tessik::OK);
    }

    QTabWidget *personnelTabs() const { return personnel->pageControl(); }
    QString personnelTabCaption() const
    {
        QTabWidget *tabs = personnelTabs();
        return tabs ? tabs->tabText(tabs->currentIndex()) : kCandidatesTab;
    }

    bool inputEditable() const;
    void fillSelectedAttendance(const QVariant &hours);
    bool saveHeader(int page, int count, const QString &remark, qint64 *groupId);
    // Every chosen worker's share, worked out from the worker grid and the page's inputs
    // before the question; the records are written from it.
    std::shared_ptr<shareplan::Plan> makePlan(int page, const hostdb::Dataset *workers,
        const QList<qint64> &chosen, double divisor, double standardHours) const;
    // The lines above the preview's table.
    QStringList previewHeading(const shareplan::Plan &plan, int count) const;
    // Pages 4 to 6, after the batch was written: the workers below the minimum wage.
    void checkMinimumWage(const shareplan::Plan &plan, int page, const QDate &day, const QString &number);
};

// Puts the input record into edit (a new one when there is none).
bool BatchGenerator::Private::inputEditable() const
{
    hostdb::Dataset *input = pages->inputQuery();
    if (input->isEditing())
        return true;
    if (input->isEmpty())
        return input->append();
    return input->edit();
}

// The selected-workers table's empty attendance gets `hours`; the list is read again.
void BatchGenerator::Private::fillSelectedAttendance(const QVariant &hours)
{
    const QString table = ctx.selectedTable();
    if (!hostdb::Connection::isIdentifier(table))
        return;
    tessik::RunSqlCommand(QStringLiteral("update ") + hostdb::Connection::quoteIdentifier(table)
                              + QStringLiteral(" set chuqin=:chuqin where chuqin is null"),
                          ctx.conn, hostdb::Params(QVariantMap{{QStringLiteral("chuqin"), hours}}));
    hostdb::Dataset *selected = personnel->selectedQuery();
    selected->close();
    selected->open();
}

// Begins the batch header, fills it and saves it. false (header dropped) when it could
// not be saved.
bool BatchGenerator::Private::saveHeader(int page, int count, const QString &remark, qint64 *groupId)
{
    hostdb::Dataset *group = batches->groupQuery();
    hostdb::Dataset *input = pages->inputQuery();
    hostdb::Dataset *items = pages->itemsQuery();
    if (!tessik::DatasetEditor(group, kGroupTable, ctx.conn, 1))
        return false;
    group->setValue(QStringLiteral("GP_type"), page);
    if (group->hasField(QStringLiteral("zhidan")))
        group->setValue(QStringLiteral("zhidan"), ctx.user);
    if (group->hasField(QStringLiteral("Persons")))
        group->setValue(QStringLiteral("Persons"), count);
    switch (page) {
    case 0:
        group->setValue(QStringLiteral("GP_Quantity"), input->value(QStringLiteral("ip_uuld")));
        break;
    case 1:
        group->setValue(QStringLiteral("GP_Quantity"),
                        rules::parseNumber(fieldText(QStringLiteral("LEdit2"))).value_or(0.0));
        break;
    case formulas::kPageCoefficient:
    case formulas::kPageAttendance:
        if (items->hasField(QStringLiteral("ip_uuld"))) {
            group->setValue(QStringLiteral("GP_Quantity"), items->value(QStringLiteral("ip_uuld")));
            group->setValue(QStringLiteral("riqi"), input->value(QStringLiteral("riqi")));
        }
        break;
    default:
        break;
    }
    // The exact-sum option says so in the header.
    if (!remark.isEmpty() && group->hasField(QStringLiteral("GP_memo")))
        group->setValue(QStringLiteral("GP_memo"), remark);
    const bool checksOff =
        tessik::GetConfigParaI(QStringLiteral("jj_checkvalue"), QString(), ctx.conn) == 1;
    bool saved = false;
    if (checksOff) {
        saved = tessik::DatasetEditor(group, kGroupTable, ctx.conn, 3);
    } else {
        saved = group->post();
        if (!saved)
            warn(formulas::saveErrorText(group->lastError().engineMessage));
    }
    if (!saved) {
        if (group->isEditing())
            group->cancel();
        return false;
    }
    QVariant id = group->value(QStringLiteral("GP_ID"));
    *groupId = id.isNull() ? ctx.conn->lastInsertId() : id.toLongLong();
    return true;
}

std::shared_ptr<shareplan::Plan>
BatchGenerator::Private::makePlan(int page, const hostdb::Dataset *workers, const QList<qint64> &chosen,
                                  double divisor, double standardHours) const
{
    hostdb::Connection *conn = ctx.conn;
    const hostdb::Dataset *input = pages->inputQuery();
    shareplan::Inputs in;
    in.page = page;
    in.divisor = divisor;
    in.standardHours = standardHours;
    in.fromAttendanceSheet = personnel->personSource() == 1;
    in.overtimeFactor = pages->overtimeFactor();
    in.exact = page >= 1 && pages->shareOptions() && pages->shareOptions()->exactSums();
    // The kinds of the wage record's columns decide what each keeps of a share.
    QHash<QString, hostdb::FieldKind> kinds;
    if (const auto columns = conn->columns(kJijm))
        for (const hostdb::ColumnInfo &c : *columns)
            kinds.insert(c.name.toLower(), c.kind);
    if (formulas::sharesByItems(page)) {
        const hostdb::Dataset *items = pages->itemsQuery();
        for (const QString &field : items->fieldNames()) {
            const auto kind = kinds.constFind(field.toLower());
            if (kind == kinds.constEnd())
                continue;
            shareplan::Item item;
            item.field = field;
            item.caption = field;
            if (tessik::EntryPanel *panel = pages->itemsPanel())
                if (tessik::FieldEditor *editor = panel->editor(field); editor && !editor->def.caption.isEmpty())
                    item.caption = editor->def.caption;
            item.recordField = 0;
            item.kind = *kind;
            item.total = rules::cellNumber(items->value(field)).value_or(0.0);
            in.items << item;
        }
    } else {
        const auto kind = kinds.constFind(QStringLiteral("ip_uuld"));
        in.quantityField = kind == kinds.constEnd() ? -1 : 0;
        if (kind != kinds.constEnd())
            in.quantityKind = *kind;
        in.quantity = rules::cellNumber(input->value(QStringLiteral("ip_uuld")));
        in.plannedQuantity = rules::parseNumber(fieldText(QStringLiteral("LEdit2"))).value_or(0.0);
    }
    if (input->hasField(QStringLiteral("ip_djjw")))
        in.price = rules::cellNumber(input->value(QStringLiteral("ip_djjw")));
    // The chosen workers as the grid holds them.
    const int numberField = workers->fieldIndex(kNumberCol);
    const int nameField = workers->fieldIndex(kNameCol);
    const int coefField = workers->fieldIndex(kCoefCol);
    const int attField = workers->fieldIndex(kAttendanceCol);
    const int overField = workers->fieldIndex(kOvertimeCol);
    QList<shareplan::Worker> list;
    list.reserve(chosen.size());
    for (const qint64 id : chosen) {
        const int row = workers->rowOfId(id);
        if (row < 0)
            continue;
        shareplan::Worker w;
        w.rowId = id;
        if (numberField >= 0)
            w.number = workers->value(row, numberField);
        if (nameField >= 0)
            w.name = workers->value(row, nameField).toString();
        if (coefField >= 0)
            w.values.coefficient = rules::cellNumber(workers->value(row, coefField));
        if (attField >= 0)
            w.values.attendance = rules::cellNumber(workers->value(row, attField));
        if (overField >= 0)
            w.values.overtime = rules::cellNumber(workers->value(row, overField));
        list << w;
    }
    return std::make_shared<shareplan::Plan>(shareplan::Plan::make(in, std::move(list)));
}

QStringList BatchGenerator::Private::previewHeading(const shareplan::Plan &plan, int count) const
{
    const int page = plan.page();
    QStringList lines;
    const QDate day = pages->batchDay();
    lines << AllocationPages::pageCaption(page).trimmed() + QStringLiteral("    日期 ")
            + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("    人数 ")
            + QString::number(count);
    if (formulas::sharesByItems(page)) {
        static const char *const labels[] = { "系数合计", "实际总工时", "系数*出勤合计", "出勤+加班*1.5" };
        lines << QStringLiteral("分摊依据：") + QString::fromUtf8(labels[page - formulas::kPageCoefficient])
                + QStringLiteral(" = ") + fieldText(totalFieldOf(page));
    }
    if (page == formulas::kPageOvertime) {
        const QString rule = pages->overtimeRules() ? pages->overtimeRules()->describe(day) : QString();
        lines << (rule.isEmpty() ? QStringLiteral("加班系数 1.5（未启用加班规则）")
                                 : rule + QStringLiteral("，按加班规则"));
    }
    if (page >= 1)
        lines << exactSumsLine(plan.exact());
    if (plan.stopAt() >= 0)
        lines << QStringLiteral("注意：") + plan.worker(plan.stopAt()).name.trimmed()
                + QStringLiteral(" 出勤为空，生成将在此人处停止，此后的人员不生成记录。");
    return lines;
}

void BatchGenerator::Private::checkMinimumWage(const shareplan::Plan &plan, int page, const QDate &day,
                                               const QString &number)
{
    if (page < formulas::kPageAttendance || page > formulas::kPageOvertime)
        return;
    const std::optional<minwage::Minimum> minimum = minwage::minimumOn(ctx.conn, day);
    if (!minimum || !plan.amountTotal().isValid())
        return;
    QList<minwage::Worker> list;
    const int last = plan.stopAt() < 0 ? plan.workerCount() : plan.stopAt();
    for (int i = 0; i < last; ++i) {
        const shareplan::Worker &w = plan.worker(i);
        double hours = w.values.attendance.value_or(0.0);
        if (plan.tookStandardHours(i))
            hours = plan.inputs().standardHours;
        if (page == formulas::kPageOvertime)
            hours += w.values.overtime.value_or(0.0);
        const QVariant amount = plan.amount(i);
        if (!amount.isValid())
            continue;
        const hostdb::Money money = amount.metaType() == QMetaType::fromType<hostdb::Money>()
            ? amount.value<hostdb::Money>()
            : hostdb::Money::fromDouble(amount.toDouble());
        list.append({ w.number.toString().trimmed(), w.name.trimmed(), hours, money });
    }
    const QString what = AllocationPages::pageCaption(page).trimmed() + QStringLiteral(" 单据") + number;
    minwage::showBelow(what, day, *minimum, minwage::below(list, minimum->wage), window);
}

BatchGenerator::BatchGenerator(PluginContext &ctx, QWidget *window, AllocationPages *pages,
                               PersonnelLists *personnel, BatchList *batches,
                               std::function<void(int, const QString &)> statusText,
                               QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(ctx))
{
    d->window = window;
    d->pages = pages;
    d->personnel = personnel;
    d->batches = batches;
    d->statusText = std::move(statusText);
    // The page switch decides the navigator's buttons and whether the detail is editable.
    connect(pages, &AllocationPages::pageSwitched, batches, &BatchList::followPage);
}

BatchGenerator::~BatchGenerator() = default;

void BatchGenerator::MyNavigator1DatasetEditor(tessik::NavButton button)
{
    // A press while a batch is being written (pending messages are let through) is ignored.
    if (d->busy)
        return;
    QString caption = tessik::Navigator::defaultCaption(button);
    if (auto *nav = d->window
            ? d->window->findChild<tessik::Navigator *>(QStringLiteral("MyNavigator1"))
            : nullptr) {
        if (!nav->curCaption().isEmpty())
            caption = nav->curCaption();
    }
    tessik::SetOperationLog(caption + kCaptionText, kJijm, d->ctx.user, d->ctx.conn);
    const QScopedValueRollback busy(d->busy, true);
    if (button == tessik::NavButton::Insert)
        generate();
    else if (button == tessik::NavButton::Delete)
        deleteBatch();
}

bool BatchGenerator::generate()
{
    hostdb::Connection *conn = d->ctx.conn;
    const QString &user = d->ctx.user;
    AllocationPages *pages = d->pages;
    PersonnelLists *personnel = d->personnel;

    // Right to insert.
    if (tessik::Checkfunc(user, kJijm, QStringLiteral("新增"), conn))
        return false;
    // A value still being typed is committed by moving the focus on.
    const int refusalsBefore = tessik::FieldEditor::refusalsShown();
    if (QWidget *focused = QApplication::focusWidget();
        focused && d->window && d->window->isAncestorOf(focused) && focused->nextInFocusChain())
        focused->nextInFocusChain()->setFocus(Qt::TabFocusReason);
    // Every typed number (and date) is one, before anything is checked or written.
    if (!pages->checkTypedNumbers(refusalsBefore))
        return false;
    // The date.
    if (!pages->requireField(QStringLiteral("riqi"), QStringLiteral("日期"))) {
        pages->focusEditor(QStringLiteral("riqi"), pages->inputPanel());
        return false;
    }
    const int page = pages->pageIndex();
    if (page < 0 || page > formulas::kPageOvertime)
        return false;
    hostdb::Dataset *input = pages->inputQuery();
    // The piece type: the page's caption as the tab shows it.
    if (page >= 1 && tessik::GetFieldExistCon(kJijm, QStringLiteral("jj_type"), conn)
        && d->inputEditable()) {
        QTabWidget *tabs = pages->pageControl();
        const QString caption = tabs ? tabs->tabText(page) : AllocationPages::pageCaption(page);
        input->setValue(QStringLiteral("jj_type"), caption);
    }
    // Page 2: the planned quantity.
    if (page == 1 && d->fieldText(QStringLiteral("LEdit2")).trimmed() == QLatin1String("0")) {
        tessik::AlertMess(kPrompt, QStringLiteral("数量不能为零！"));
        d->focusField(QStringLiteral("LEdit2"));
        return false;
    }
    // Pages 3-6: the allocation items record.
    hostdb::Dataset *items = pages->itemsQuery();
    if (formulas::sharesByItems(page) && items->isEmpty() && !items->isEditing()) {
        tessik::AlertMess(kPrompt, QStringLiteral("分摊项目内容为空，不能执行，请填写分摊内容！"));
        if (pages->itemsPanel())
            pages->itemsPanel()->setFocus();
        return false;
    }
    // On another tab than the candidates the whole selected list is chosen, and the totals
    // follow it, before any total is checked.
    if (!personnel->candidatesActive()) {
        if (tessik::Grid *selected = personnel->selectedGrid()) {
            selected->selectAll();
            pages->Change(nullptr);
        }
    }
    // Page 4: the hours.
    if (page == formulas::kPageAttendance) {
        if (d->fieldText(QStringLiteral("SEdit2")).trimmed() == QLatin1String("0")) {
            tessik::AlertMess(kPrompt, QStringLiteral("出勤总数不能为零！\r选择人员没有出勤或为空！"));
            d->focusField(QStringLiteral("SEdit2"));
            return false;
        }
        if (d->fieldText(QStringLiteral("SEdit1")).trimmed() == QLatin1String("0")) {
            tessik::AlertMess(kPrompt, QStringLiteral("请设置默认出勤数"));
            d->focusField(QStringLiteral("SEdit1"));
        }
    }
    // Someone must be chosen.
    if (pages->getcount() < 1) {
        tessik::AlertMess(kPrompt, QStringLiteral("您没选定人员！"));
        return false;
    }
    // The input record is saved.
    if (input->isEditing())
        input->post();

    const bool candidates = personnel->candidatesActive();
    const bool fromPersonnel = personnel->personSource() == 0;
    double standardHours = 0;
    // Page 4: the default attendance.
    if (page == formulas::kPageAttendance) {
        const auto hours = d->numberOf(QStringLiteral("SEdit1"));
        if (!hours)
            return false;
        standardHours = *hours;
        if (candidates && fromPersonnel)
            AllocationPages::fillEmpty(personnel->candidateGrid(), kAttendanceCol,
                                       d->fieldText(QStringLiteral("SEdit1")).trimmed());
        else if (!candidates && d->personnelTabs()
                 && d->personnelTabs()->currentIndex() == 1)
            d->fillSelectedAttendance(*hours);
        pages->Change(nullptr);
    }
    // Page 5: the default attendance.
    if (page == formulas::kPageCoefAttendance && candidates) {
        const auto hours = d->numberOf(QStringLiteral("LCEdit3"));
        if (!hours)
            return false;
        if (fromPersonnel)
            AllocationPages::fillEmpty(personnel->candidateGrid(), kAttendanceCol,
                                       d->fieldText(QStringLiteral("LCEdit3")).trimmed());
        d->fillSelectedAttendance(*hours);
        pages->Change(nullptr);
    }
    // The worker grid.
    tessik::Grid *grid = personnel->candidateGrid();
    if (!candidates) {
        grid = personnel->selectedGrid();
        grid->selectAll();
        pages->Change(nullptr);
    }
    hostdb::Dataset *workers = grid->dataset();
    const QList<qint64> chosen = grid->selectedRowIds();
    const int count = int(chosen.size());
    if (!workers || count < 1) {
        tessik::AlertMess(kPrompt, QStringLiteral("您没选定人员！"));
        return false;
    }
    // With the overtime rules the day decides page 6's factor: the total follows the day typed.
    if (page == formulas::kPageOvertime && pages->overtimeRules() && pages->overtimeRules()->on())
        pages->Change(nullptr);
    // The divisor is read now so that a non-number stops before anything is written.
    double divisor = 0;
    if (formulas::sharesByItems(page)) {
        const auto total = rules::parseNumber(d->fieldText(totalFieldOf(page)));
        if (!total) {
            d->warn(rules::kNumbersOnly);
            d->focusField(totalFieldOf(page));
            return false;
        }
        divisor = *total;
        // Known now: a zero divisor is refused before the question, and nothing is written.
        if (divisor == 0.0) {
            d->warn(formulas::zeroDivisorMessage(page));
            d->focusField(totalFieldOf(page));
            return false;
        }
    }
    // Every worker's share, from the grid as it stands: what the preview shows is written.
    const std::shared_ptr<const shareplan::Plan> plan
        = d->makePlan(page, workers, chosen, divisor, standardHours);
    // Confirmation, with the preview under "明细".
    tessik::MessageDetails details;
    const QStringList heading = d->previewHeading(*plan, count);
    details.make = [plan, heading](QWidget *parent) -> QWidget * {
        return makeSharePreview(plan, heading, parent);
    };
    const auto answer = tessik::messages().questionWithDetails(
        formulas::confirmationText(d->personnelTabCaption(), count), tessik::MsgType::Confirmation,
        tessik::Yes | tessik::No, tessik::Yes, details);
    if (answer != tessik::Yes)
        return false;
    // The header and the records are one transaction: committed at the end (also after a
    // stop, which keeps what was written), rolled back when the pass is abandoned.
    QElapsedTimer timer;
    timer.start();
    // The exact-sum option notes itself in the header's remark, a column made on first use.
    QString remark;
    if (plan->exact()) {
        hostdb::Dataset *group = d->batches->groupQuery();
        if (!group->hasField(QStringLiteral("GP_memo")) && Provisioning::ensureBatchRemark(d->ctx)) {
            group->close();
            group->open();
        }
        remark = exactSumsRemark();
    }
    hostdb::BatchTransaction batch(conn);
    qint64 groupId = 0;
    if (!d->saveHeader(page, count, remark, &groupId))
        return false;

    // Fields copied from the input record: f_jijm's own, not Pat_id and dj_no, no identity.
    hostdb::Dataset *record = d->batches->detailQuery();
    QSet<QString> identities;
    if (const auto columns = conn->columns(kJijm)) {
        for (const hostdb::ColumnInfo &c : *columns)
            if (c.identity)
                identities.insert(c.name.toLower());
    }
    // The input record does not change during the pass: its values are read once. The
    // record's fields stay as they are during the pass: they are set by index.
    QList<QPair<int, QVariant>> copied;
    for (const QString &field : input->fieldNames()) {
        const QString lower = field.toLower();
        if (lower == QLatin1String("pat_id") || lower == QLatin1String("dj_no")
            || identities.contains(lower))
            continue;
        const QVariant value = input->value(field);
        if (const int f = record->fieldIndex(field); !isEmptyValue(value) && f >= 0)
            copied.append({ f, value });
    }
    // The workers' key fields, read once for the whole batch.
    QList<QVariant> numbers;
    if (const int numberField = workers->fieldIndex(kNumberCol); numberField >= 0) {
        for (const qint64 id : chosen)
            if (const int row = workers->rowOfId(id); row >= 0)
                numbers << workers->value(row, numberField);
    }
    tessik::KeyValueLookup workerKeys(QStringLiteral("ry_name"), numbers, kJijm, conn, record);
    // The fields the plan's shares go into, by the record's field index.
    QList<int> shareFields;
    for (int j = 0; j < plan->itemCount(); ++j)
        shareFields << record->fieldIndex(plan->item(j).field);
    const int zhidanField = record->fieldIndex(QStringLiteral("zhidan"));
    const int stateField = record->fieldIndex(QStringLiteral("State_id"));
    const int groupField = record->fieldIndex(QStringLiteral("GP_ID"));
    const bool checkValues = tessik::GetSqli(
        QStringLiteral("select key_index from tempconfig where key_name='checkvalues'"), conn) == 1;

    // One record per worker. The detail grid is shown the new records once at the
    // end: redrawing it (indicator, footers) after every record would make a batch cost grow
    // with the square of its size.
    workers->disableControls();
    record->disableControls();
    // Display updates resumed and the progress window closed however the pass ends.
    bool resumed = false;
    auto resumeDisplay = [&] {
        if (resumed)
            return;
        resumed = true;
        if (record->isEditing())
            record->cancel();
        record->enableControls();
        workers->enableControls();
        tessik::progress().close();
    };
    const auto resumeAtExit = qScopeGuard(resumeDisplay);
    // A savepoint per record, until a record shows that nothing but its insert writes: that
    // one statement the engine undoes by itself when it refuses it, and the records after it
    // do the same work (nobody else writes while the batch is open).
    bool savepoints = true;
    bool stopped = false;
    int planned = -1;
    for (int i = 0; i < count && !stopped; ++i) {
        const int row = workers->rowOfId(chosen[i]);
        if (row < 0)
            continue;
        ++planned; // this worker's row of the plan
        workers->setCurrentRow(row);
        d->workerColumns.follow(workers);
        tessik::progress().showpress(
            i + 1, count, formulas::progressText(i, count, d->workerColumns.nameText(workers)));
        if (record->isEditing())
            record->cancel();
        const bool savepoint = savepoints;
        if (savepoint)
            batch.beginRecord();
        const qint64 changesBefore = batch.changes();
        if (!tessik::DatasetEditor(record, kJijm, conn, 1)) {
            // The package has told the user; the pass stops like the other stops.
            stopped = true;
            break;
        }
        for (const auto &[field, value] : std::as_const(copied))
            record->setValue(field, value);
        // Pending window messages once per record (the pacer lets them through every 50 ms).
        letMessagesThrough();
        if (zhidanField >= 0)
            record->setValue(zhidanField, user);
        if (groupField >= 0)
            record->setValue(groupField, groupId);
        d->workerColumns.follow(workers);
        workerKeys.fill(WorkerColumns::value(workers, d->workerColumns.number), record);
        if (page <= 1) {
            const QVariant quantity = plan->itemCount() > 0
                ? plan->written(planned, 0)
                : QVariant(rules::cellNumber(input->value(QStringLiteral("ip_uuld"))).value_or(0.0));
            record->setValue(QStringLiteral("ip_uuld"), quantity);
        } else {
            if (divisor == 0.0) {
                d->warn(formulas::zeroDivisorMessage(page));
                stopped = true;
                break;
            }
            if (planned == plan->stopAt()) {
                d->warn(formulas::missingAttendanceText(workers->text(kNameCol)));
                stopped = true;
                break;
            }
            for (int j = 0; j < plan->itemCount(); ++j)
                if (const QVariant &share = plan->written(planned, j); shareFields[j] >= 0 && share.isValid())
                    record->setValue(shareFields[j], share);
        }
        if (!record->isEditing())
            continue;
        if (tessik::MyGetdataLimit(record, kJijm, conn) && checkValues) {
            stopped = true;
            break;
        }
        if (stateField >= 0)
            record->setValue(stateField, 3);
        const bool wroteBeforeInsert = changesBefore < 0 || batch.changes() != changesBefore;
        if (!savepoint && wroteBeforeInsert) {
            // Not expected: the record wrote more than its insert. This record is committed
            // as written; the records after it have their savepoints again.
            savepoints = true;
        } else if (savepoint && !wroteBeforeInsert) {
            savepoints = false;
        }
        if (record->post()) {
            batch.endRecord(true);
        } else {
            // Only this record is undone; the next worker follows.
            const QString error = record->lastError().engineMessage.isEmpty()
                                      ? record->lastError().userMessage
                                      : record->lastError().engineMessage;
            record->cancel();
            batch.endRecord(false);
            d->warn(formulas::saveErrorText(error));
        }
    }
    // A record not saved at a stop leaves nothing of its own.
    batch.endRecord(false);
    resumeDisplay();
    if (!batch.commit()) {
        d->warn(formulas::saveErrorText(batch.lastError().engineMessage));
        d->batches->groupQuery()->refresh();
        return false;
    }
    if (stopped)
        return false;
    // The batch's day and number for the minimum wage list, before the clear empties the input.
    const QDate day = pages->batchDay();
    const QString number = d->batches->groupQuery()->value(QStringLiteral("GP_NO")).toString();
    // Elapsed time, clear, tab jump.
    if (d->statusText)
        d->statusText(2, formulas::elapsedText(timer.elapsed()));
    personnel->BitBtn2Click();
    if (personnel->jumpGroupsOption() && personnel->jumpGroupsOption()->isChecked()) {
        if (QTabWidget *tabs = d->personnelTabs()) {
            for (int t = 0; t < tabs->count(); ++t) {
                if (tabs->tabText(t) == kGroupsTab) {
                    const bool blocked = tabs->blockSignals(true);
                    tabs->setCurrentIndex(t);
                    tabs->blockSignals(blocked);
                    break;
                }
            }
        }
    }
    personnel->PageControl2Change();
    // Pages 4 to 6: who earned less than the minimum wage for his hours (nothing is changed).
    d->checkMinimumWage(*plan, page, day, number);
    return true;
}

std::shared_ptr<const shareplan::Plan> BatchGenerator::sharePlan() const
{
    const int page = d->pages->pageIndex();
    tessik::Grid *grid = d->personnel->candidatesActive() ? d->personnel->candidateGrid()
                                                           : d->personnel->selectedGrid();
    if (!grid || !grid->dataset() || page < 0 || page > formulas::kPageOvertime)
        return nullptr;
    const double divisor = formulas::sharesByItems(page)
        ? rules::parseNumber(d->fieldText(totalFieldOf(page))).value_or(0.0)
        : 0.0;
    const double standardHours = rules::parseNumber(d->fieldText(QStringLiteral("SEdit1"))).value_or(0.0);
    return d->makePlan(page, grid->dataset(), grid->selectedRowIds(), divisor, standardHours);
}

bool BatchGenerator::deleteBatch()
{
    hostdb::Connection *conn = d->ctx.conn;
    hostdb::Dataset *group = d->batches->groupQuery();
    // The question names the batch it deletes.
    const QString batchText = d->batches->describeCurrent();
    const auto answer = tessik::messages().messageDlg(QStringLiteral("确定要删除当前集体计件吗？\r")
            + (batchText.isEmpty() ? QString() : batchText + QLatin1Char('\r'))
            + QStringLiteral("该集体计件明细也将删除。请确认"),
        tessik::MsgType::Confirmation, tessik::Yes | tessik::No, tessik::Yes);
    if (answer != tessik::Yes)
        return false;
    if (tessik::Checkfunc(d->ctx.user, kJijm, QStringLiteral("删除"), conn))
        return false;
    if (tessik::MyEdit_del(QString(), group, false))
        return false;
    const QVariant groupId = group->value(QStringLiteral("GP_ID"));
    if (groupId.isNull())
        return false;
    const int pageType = group->hasField(QStringLiteral("GP_type"))
        ? group->value(QStringLiteral("GP_type")).toInt()
        : -1;
    const hostdb::Params id(QVariantMap{{QStringLiteral("GP_ID"), groupId}});
    // One transaction: the batch goes with all its rows, or nothing of it goes.
    hostdb::BatchTransaction batch(conn);
    // Audited records keep the batch. The records that are not audited go first: what stays
    // of the batch is then the audited ones (one look into the index instead of a second pass
    // over the records), and the refusal undoes it all.
    const bool audits = tessik::GetFieldExistCon(kJijm, QStringLiteral("locked"), conn);
    if (audits && !batch.isActive()) {
        // No transaction to undo with: the audited records are counted before anything goes.
        if (tessik::GetSqli(QStringLiteral("select count(*) from f_jijm where GP_ID=:GP_ID and "
                                           "locked is not null"),
                conn, id)
            > 0) {
            tessik::messages().messageDlg(
                QStringLiteral("集体计件明细存在审核数据不能删除！\r取消审核后才能删除！"),
                tessik::MsgType::Warning, tessik::Yes, tessik::Yes);
            return false;
        }
    } else if (audits) {
        if (!tessik::RunSqlCommand(
                QStringLiteral("delete from f_jijm where GP_ID=:GP_ID and locked is null"), conn,
                id)) {
            d->warn(conn->lastError().userMessage);
            return false;
        }
        if (tessik::GetSqli(QStringLiteral("select count(*) from f_jijm where GP_ID=:GP_ID"), conn,
                id)
            > 0) {
            batch.rollback();
            tessik::messages().messageDlg(
                QStringLiteral("集体计件明细存在审核数据不能删除！\r取消审核后才能删除！"),
                tessik::MsgType::Warning, tessik::Yes, tessik::Yes);
            return false;
        }
    }
    // Page 7 tables exist only once page 7 was opened; without them there is nothing to clean.
    const bool outputs = tessik::TableExists(QStringLiteral("F_UFRKDJ"), conn);
    if (outputs && tessik::TableExists(QStringLiteral("F_UFRKDJ_P"), conn))
        tessik::RunSqlCommand(QStringLiteral("delete from F_UFRKDJ_P where DJP_ID in "
                                             "(select DJP_ID from F_UFRKDJ where GP_ID=:GP_ID)"),
                              conn, id);
    if (outputs)
        tessik::RunSqlCommand(QStringLiteral("delete from F_UFRKDJ where GP_ID=:GP_ID"), conn, id);
    if ((!audits || !batch.isActive())
        && !tessik::RunSqlCommand(QStringLiteral("delete from f_jijm where GP_ID=:GP_ID"), conn, id)) {
        // The header stays while its records could not be removed.
        d->warn(conn->lastError().userMessage);
        return false;
    }
    if (tessik::TableExists(QStringLiteral("f_UFRK_HZB"), conn)
        && tessik::GetFieldExistCon(QStringLiteral("f_UFRK_HZB"), QStringLiteral("GP_ID"), conn))
        tessik::RunSqlCommand(
            QStringLiteral("update f_UFRK_HZB set state_id=null,GP_ID=null "
                           "where GP_ID=:GP_ID and (state_id<>2 or state_id is null)"),
            conn, id);
    if (!group->deleteRow()) {
        d->warn(group->lastError().userMessage);
        return false;
    }
    if (!batch.commit()) {
        d->warn(batch.lastError().userMessage);
        group->refresh();
        return false;
    }
    emit batchDeleted(groupId.toLongLong(), pageType);
    return true;
}

} // namespace korvex
