/*
 * Turns a finished share plan into the rows of the preview table. The columns depend on the page,
 * the closing rows are summed up front, and the body cells come from a callback that reads the
 * plan by row and column. A second list, kept in step with the columns, tells the closing rows and
 * the callback what each column holds. Shares, amounts and differences are taken from the plan as
 * they are; only the sum of the weights is added up here.
 */
#include "sharepreview.h"

#include "previewtable.h"

namespace korvex {

namespace {

enum class Col { Number, Name, Coefficient, Attendance, Overtime, Weight, Item, Amount, Note };

// The item index points into the plan's items and is set only for Col::Item; the other kinds leave
// it at -1.
struct ColumnOf {
    Col kind;
    int item = -1;
};

// One last digit of the item's column, the step in which the rest is handed out: 1 for whole
// numbers, 0.0001 otherwise.
QString restText(const shareplan::Item &item)
{
    return item.kind == hostdb::FieldKind::Integer ? QStringLiteral("1") : QStringLiteral("0.0001");
}

} // namespace

QString exactSumsLine(bool on)
{
    return on ? QStringLiteral("尾差分配：开启（每人分摊额保留4位小数，尾差按余数从大到小逐个分配，合计等于总数）")
              : QStringLiteral("尾差分配：关闭（每人分摊额按字段精度保存，合计与总数可能相差最后一位小数）");
}

QString exactSumsRemark()
{
    return QStringLiteral("尾差分配：各人分摊额保留4位小数，尾差按最大余数分配");
}

PreviewModel *sharePreviewModel(std::shared_ptr<const shareplan::Plan> plan)
{
    const int page = plan->page();
    QList<PreviewModel::Column> columns;
    QList<ColumnOf> kinds;
    // Appends to both lists at once. The closing rows and the cell callback rely on the same index
    // meaning the same column in each.
    auto add = [&](Col kind, const QString &caption, bool number, int item = -1) {
        columns.append({ caption, number });
        kinds.append({ kind, item });
    };
    add(Col::Number, QStringLiteral("人员编号"), false);
    add(Col::Name, QStringLiteral("姓名"), false);
    if (page == formulas::kPageCoefficient || page == formulas::kPageCoefAttendance)
        add(Col::Coefficient, QStringLiteral("技能系数"), true);
    // A range test on the page constants: renumbering them would change which pages show
    // attendance.
    if (page >= formulas::kPageAttendance && page <= formulas::kPageOvertime)
        add(Col::Attendance, QStringLiteral("出勤"), true);
    if (page == formulas::kPageOvertime)
        add(Col::Overtime, QStringLiteral("加班"), true);
    if (formulas::sharesByItems(page))
        add(Col::Weight, QStringLiteral("权重"), true);
    // On pages 1 and 2 the plan's item is the quantity field, so this loop also gives those pages
    // their quantity column.
    for (int j = 0; j < plan->itemCount(); ++j)
        add(Col::Item, plan->item(j).caption, true, j);
    if (plan->hasAmountColumn())
        add(Col::Amount, QStringLiteral("计件金额"), true);
    add(Col::Note, QStringLiteral("说明"), false);

    const int stop = plan->stopAt();
    // A stop of -1 means that all records are written. With a stop of 2, workers 0 and 1 are
    // written and worker 2 and those after him are not.
    auto written = [stop](int i) { return stop < 0 || i < stop; };
    // The closing rows: sums, the totals shared, the difference.
    long double weightSum = 0;
    // Adds up in extended precision and narrows to double only for display. Workers from the stop
    // on, or without a valid weight, are left out, just as their weight cells stay blank.
    for (int i = 0; i < plan->workerCount(); ++i)
        if (written(i) && plan->weight(i).status == formulas::Weight::Status::Ok)
            weightSum += plan->weight(i).value;
    QVariantList sums, totals, differences;
    // Each pass adds exactly one value to each of the three lists, blank where nothing applies, so
    // that they line up with the columns.
    for (const ColumnOf &c : kinds) {
        switch (c.kind) {
        case Col::Name:
            sums << QStringLiteral("合计");
            totals << QStringLiteral("应分总额");
            differences << QStringLiteral("差额");
            break;
        case Col::Weight:
            sums << double(weightSum);
            totals << plan->inputs().divisor;
            differences << QVariant();
            break;
        case Col::Item:
            sums << plan->sum(c.item);
            totals << plan->total(c.item);
            differences << plan->difference(c.item);
            break;
        case Col::Amount:
            sums << plan->amountSum();
            totals << plan->amountTotal();
            differences << plan->amountDifference();
            break;
        default:
            sums << QVariant();
            totals << QVariant();
            differences << QVariant();
            break;
        }
    }

    // Captures the shared pointer and the column kinds by value, because the callback is used
    // after this function has returned; it keeps the plan alive.
    auto cell = [plan, kinds, written, stop](int i, int column) -> QVariant {
        const ColumnOf &c = kinds[column];
        const shareplan::Worker &w = plan->worker(i);
        switch (c.kind) {
        case Col::Number:
            return w.number.toString();
        case Col::Name:
            return w.name;
        case Col::Coefficient:
            return w.values.coefficient ? QVariant(*w.values.coefficient) : QVariant();
        case Col::Attendance:
            // Shows the hours that counted for the weight instead of a blank; the note column says
            // where they came from.
            if (plan->tookStandardHours(i))
                return plan->inputs().standardHours;
            return w.values.attendance ? QVariant(*w.values.attendance) : QVariant();
        case Col::Overtime:
            return w.values.overtime ? QVariant(*w.values.overtime) : QVariant();
        case Col::Weight:
            if (!written(i) || plan->weight(i).status != formulas::Weight::Status::Ok)
                return {};
            return double(plan->weight(i).value);
        case Col::Item:
            // The value as the column keeps it, not as it was computed, so the rows agree with the
            // sum below them.
            return plan->stored(i, c.item);
        case Col::Amount:
            return plan->amount(i);
        case Col::Note: {
            // The stop is tested before the other notes: with a stop of 2, worker 2 gets the
            // reason, worker 3 and later only "不生成", and notes on hours or rest digits appear just
            // for written workers.
            if (i == stop)
                return QStringLiteral("出勤为空，不能完成计算，生成到此停止");
            if (stop >= 0 && i > stop)
                return QStringLiteral("不生成");
            QStringList notes;
            if (plan->tookStandardHours(i))
                notes << QStringLiteral("出勤为空，按个人标准工时");
            for (int j = 0; j < plan->itemCount(); ++j)
                if (plan->restUnits(i, j))
                    notes << plan->item(j).caption + QStringLiteral("尾差+") + restText(plan->item(j));
            return notes.join(QStringLiteral("；"));
        }
        }
        return {};
    };
    return new PreviewModel(columns, plan->workerCount(), cell, { sums, totals, differences });
}

PreviewPanel *makeSharePreview(std::shared_ptr<const shareplan::Plan> plan, const QStringList &heading,
                               QWidget *parent)
{
    PreviewModel *model = sharePreviewModel(std::move(plan));
    return new PreviewPanel(QStringLiteral("集体计件分摊明细"), heading, model,
                            QStringLiteral("SharePreview"), parent);
}

} // namespace korvex
