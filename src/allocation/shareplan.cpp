/*
 * Divides item totals among workers and reports what each would get, the sums and how far these
 * miss the totals. Plan::make() works in a fixed order: weights, then items, then the flat tables
 * m_written and m_rest sized from both, then one of two sharing methods that fill them. Cell (i,
 * j) sits at i * item count + j in both tables. The query methods afterwards only read, converting
 * each written value to the form its column holds. Sums of money and whole numbers run on
 * integers, so adding brings in no rounding error.
 */
#include "shareplan.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace korvex::shareplan {

namespace {

using hostdb::FieldKind;
using hostdb::Money;

// A typed or stored number in ten-thousandths (the values come from money columns or typed
// texts with at most four decimals).
__int128 units4(double v)
{
    // Rounds because a decimal such as 0.29 has no exact double and truncation could lose a unit;
    // 1.25 becomes 12500.
    return __int128(std::llround(v * 10000.0));
}

// numerator ÷ denominator rounded half away from zero; denominator > 0.
std::int64_t divRound(__int128 numerator, __int128 denominator)
{
    // The sign comes off first because integer division cuts toward zero: -25 / 10 goes through
    // (25 + 5) / 10 = 3 and returns -3.
    const bool negative = numerator < 0;
    const __int128 n = negative ? -numerator : numerator;
    const __int128 q = (n + denominator / 2) / denominator;
    return std::int64_t(negative ? -q : q);
}

std::int64_t pow10(int decimals)
{
    std::int64_t p = 1;
    for (int i = 0; i < decimals; ++i)
        p *= 10;
    return p;
}

bool isQuantityField(const QString &field)
{
    return field.compare(QStringLiteral("ip_uuld"), Qt::CaseInsensitive) == 0;
}

bool isAmountField(const QString &field)
{
    return field.compare(QStringLiteral("jjje"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Splits total in proportion to the weights, by largest remainder, so that the shares add up to it
// exactly. Total 10 with weights 3, 3, 1 gives 4, 4, 1 with remainders 2, 2, 3; the one unit left
// goes to the third, making 4, 4, 2. rest, if given, marks who got an extra unit.
QList<std::int64_t> splitExactly(std::int64_t total, const QList<__int128> &weights,
    QList<std::int8_t> *rest)
{
    const qsizetype n = weights.size();
    QList<std::int64_t> out(n, 0);
    if (rest)
        *rest = QList<std::int8_t>(n, 0);
    __int128 sum = 0;
    for (const __int128 w : weights)
        sum += w;
    // Weights that add up to 0 offer no proportion to split by: all shares stay 0, and their sum
    // does not reach a nonzero total.
    if (sum == 0 || n == 0)
        return out;
    const int sign = sum < 0 ? -1 : 1;
    const __int128 divisor = sum * sign;
    // Each share rounded down; the remainders decide who gets the rest.
    QList<__int128> remainder(n);
    __int128 given = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const __int128 numerator = __int128(total) * weights[i] * sign;
        __int128 q = numerator / divisor;
        __int128 r = numerator % divisor;
        // Division cuts toward zero, so a negative numerator is moved down: -10 / 3 gives -3 rest
        // -1, corrected to -4 rest 2. All remainders then lie between 0 and divisor - 1, which
        // keeps left from going negative.
        if (r < 0) { // floor for negative weights
            --q;
            r += divisor;
        }
        out[i] = std::int64_t(q);
        remainder[i] = r;
        given += q;
    }
    __int128 left = __int128(total) - given; // 0 <= left < n
    if (left <= 0)
        return out;
    QList<qsizetype> order(n);
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Stable, so equal remainders favour the earlier worker and the same input gives the same
    // result. A zero weight has remainder 0 and never gets an extra unit, since more than left of
    // the remainders are above 0.
    std::stable_sort(order.begin(), order.end(),
        [&remainder](qsizetype a, qsizetype b) { return remainder[a] > remainder[b]; });
    for (qsizetype k = 0; k < n && left > 0; ++k, --left) {
        ++out[order[k]];
        if (rest)
            (*rest)[order[k]] = 1;
    }
    return out;
}

QVariant Plan::storedForm(FieldKind kind, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const bool isMoney = value.metaType() == QMetaType::fromType<Money>();
    switch (kind) {
    case FieldKind::Money:
        return isMoney ? value : QVariant::fromValue(Money::fromDouble(value.toDouble()));
    case FieldKind::Integer: {
        if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
            return value.toLongLong();
        const double d = value.toDouble();
        const double whole = std::round(d);
        // 2.5 is refused and 2.0 becomes 2. NaN fails the first test, infinity only the second.
        if (d != whole || !std::isfinite(d))
            return {}; // the column refuses a fraction: nothing is stored
        return qlonglong(whole);
    }
    case FieldKind::Float:
        return value.toDouble();
    default:
        return value;
    }
}

Plan Plan::make(const Inputs &inputs, QList<Worker> workers)
{
    Plan plan;
    plan.m_in = inputs;
    plan.m_workers = std::move(workers);
    const int n = plan.workerCount();
    plan.m_weights.reserve(n);
    for (int i = 0; i < n; ++i) {
        formulas::Weight w;
        if (formulas::sharesByItems(inputs.page))
            w = formulas::workerWeight(inputs.page, plan.m_workers[i].values,
                inputs.standardHours, inputs.fromAttendanceSheet, inputs.overtimeFactor);
        else
            w.value = 1;
        // Only the first worker without attendance is remembered; shares from that row on stay
        // unfilled, though the later weights are still computed.
        if (w.status == formulas::Weight::Status::MissingAttendance && plan.m_stopAt < 0)
            plan.m_stopAt = i;
        plan.m_weights << w;
    }
    if (formulas::sharesByItems(inputs.page)) {
        for (const Item &item : inputs.items)
            if (item.recordField >= 0)
                plan.m_items << item;
    } else if (inputs.quantityField >= 0) {
        Item quantity;
        quantity.field = QStringLiteral("ip_uuld");
        quantity.caption = QStringLiteral("数量");
        quantity.recordField = inputs.quantityField;
        quantity.kind = inputs.quantityKind;
        // Page 1 is measured against the planned quantity; otherwise the total is the quantity
        // times the workers, 12.5 for 4 workers making 50.
        quantity.total = inputs.page == 1 ? inputs.plannedQuantity
                                          : inputs.quantity.value_or(0.0) * n;
        plan.m_items << quantity;
    }
    for (int j = 0; j < plan.itemCount(); ++j) {
        if (isAmountField(plan.m_items[j].field) && plan.m_amountItem < 0)
            plan.m_amountItem = j;
        if (isQuantityField(plan.m_items[j].field) && plan.m_quantityItem < 0)
            plan.m_quantityItem = j;
    }
    // Amounts are derived from quantity and price only when no amount item is shared itself; the
    // later uses of *m_in.price rely on this check.
    plan.m_amountColumn = plan.m_amountItem < 0 && plan.m_quantityItem >= 0 && inputs.price;
    plan.m_written.assign(size_t(n) * plan.m_items.size(), QVariant());
    plan.m_rest.assign(size_t(n) * plan.m_items.size(), 0);
    if (inputs.exact && inputs.page >= 1)
        plan.shareExactly();
    else
        plan.shareByPage();
    return plan;
}

void Plan::shareByPage()
{
    const int n = workerCount();
    const int items = itemCount();
    const int last = m_stopAt < 0 ? n : m_stopAt;
    if (!formulas::sharesByItems(m_in.page)) {
        // Every record gets the input record's quantity.
        const QVariant quantity(m_in.quantity.value_or(0.0));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < items; ++j)
                m_written[size_t(i) * items + j] = quantity;
        return;
    }
    // Each share is worked out by itself, so the shares need not add up to the total; difference()
    // shows the gap.
    for (int i = 0; i < last; ++i)
        for (int j = 0; j < items; ++j)
            m_written[size_t(i) * items + j]
                = formulas::share(m_items[j].total, m_in.divisor, m_weights[i].value);
}

void Plan::shareExactly()
{
    m_exactUsed = true;
    const int n = workerCount();
    const int items = itemCount();
    const int last = m_stopAt < 0 ? n : m_stopAt;
    // Whole-number weights on the page's own scale.
    QList<__int128> weights(n, 0);
    const __int128 factor = units4(double(m_in.overtimeFactor));
    for (int i = 0; i < n; ++i) {
        const formulas::WorkerValues &v = m_workers[i].values;
        const __int128 coef = units4(v.coefficient.value_or(0.0));
        __int128 att = units4(v.attendance.value_or(0.0));
        const __int128 over = units4(v.overtime.value_or(0.0));
        // Only ratios between workers matter, so each page may use its own scale, but the terms
        // added within a page need the same one. For overtime, 8 hours plus 2 at factor 1.5 is
        // 80000 * 10000 + 20000 * 15000 = 11 * 10^8, both terms being scaled by 10^8.
        switch (m_in.page) {
        case 1:
            weights[i] = 1;
            break;
        case formulas::kPageCoefficient:
            weights[i] = coef;
            break;
        case formulas::kPageAttendance:
            if (m_weights[i].status != formulas::Weight::Status::Ok)
                weights[i] = 0;
            else
                weights[i] = v.attendance ? att : units4(m_in.standardHours);
            break;
        case formulas::kPageCoefAttendance:
            weights[i] = coef * att;
            break;
        case formulas::kPageOvertime:
            weights[i] = att * 10000 + over * factor;
            break;
        default:
            break;
        }
    }
    for (int j = 0; j < items; ++j) {
        const std::int64_t scale = pow10(decimals(j));
        const std::int64_t total = std::llround(m_items[j].total * double(scale));
        QList<std::int8_t> rest;
        const QList<std::int64_t> shares = splitExactly(total, weights, &rest);
        // The split covers all workers, but rows from m_stopAt on are not written, so the written
        // sum can fall short of the total.
        for (int i = 0; i < last; ++i) {
            QVariant value;
            switch (m_items[j].kind) {
            case FieldKind::Integer:
                value = qlonglong(shares[i]);
                break;
            case FieldKind::Float:
                value = double(shares[i]) / double(scale);
                break;
            default:
                value = QVariant::fromValue(Money::fromUnits(shares[i]));
                break;
            }
            m_written[size_t(i) * items + j] = value;
            m_rest[size_t(i) * items + j] = rest[i];
        }
    }
}

int Plan::decimals(int j) const
{
    // Sets the unit of the exact split: whole pieces for integer columns, ten-thousandths
    // otherwise, which is also the unit handed to Money::fromUnits().
    return m_items[j].kind == FieldKind::Integer ? 0 : 4;
}

bool Plan::tookStandardHours(int i) const
{
    return m_in.page == formulas::kPageAttendance && !m_workers[i].values.attendance
        && m_weights[i].status == formulas::Weight::Status::Ok;
}

QVariant Plan::stored(int i, int j) const
{
    return storedForm(m_items[j].kind, written(i, j));
}

int Plan::restUnits(int i, int j) const
{
    return m_rest[size_t(i) * m_items.size() + j];
}

std::int64_t Plan::storedUnits(int i, int j) const
{
    const QVariant v = stored(i, j);
    if (!v.isValid())
        return 0;
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().units();
    // Whole units here, ten-thousandths in the other cases, so results compare only within one
    // item.
    if (m_items[j].kind == FieldKind::Integer)
        return v.toLongLong();
    return std::llround(v.toDouble() * 10000.0);
}

QVariant Plan::sum(int j) const
{
    const int n = workerCount();
    if (m_items[j].kind == FieldKind::Float) {
        double s = 0;
        for (int i = 0; i < n; ++i)
            s += stored(i, j).toDouble();
        return s;
    }
    std::int64_t s = 0;
    for (int i = 0; i < n; ++i)
        s += storedUnits(i, j);
    if (m_items[j].kind == FieldKind::Integer)
        return qlonglong(s);
    return QVariant::fromValue(Money::fromUnits(s));
}

QVariant Plan::total(int j) const
{
    const double t = m_items[j].total;
    switch (m_items[j].kind) {
    case FieldKind::Float:
        return t;
    case FieldKind::Integer:
        // A fractional total for an integer column stays a double, so difference() keeps the
        // fraction: a sum of 101 against 100.5 gives 0.5.
        if (t == std::round(t))
            return qlonglong(std::llround(t));
        return t;
    default:
        return QVariant::fromValue(Money::fromDouble(t));
    }
}

QVariant Plan::difference(int j) const
{
    const QVariant s = sum(j);
    const QVariant t = total(j);
    // Sum minus total, so negative means too little was given out: 99.9999 against 100 is -0.0001,
    // exact because it is taken in units.
    if (s.metaType() == QMetaType::fromType<Money>() && t.metaType() == QMetaType::fromType<Money>())
        return QVariant::fromValue(
            Money::fromUnits(s.value<Money>().units() - t.value<Money>().units()));
    if (s.typeId() == QMetaType::LongLong && t.typeId() == QMetaType::LongLong)
        return qlonglong(s.toLongLong() - t.toLongLong());
    return s.toDouble() - t.toDouble();
}

QVariant Plan::amount(int i) const
{
    if (m_amountItem >= 0)
        return stored(i, m_amountItem);
    if (!m_amountColumn)
        return {};
    const QVariant q = stored(i, m_quantityItem);
    if (!q.isValid())
        return {};
    const __int128 quantity = q.metaType() == QMetaType::fromType<Money>()
        ? __int128(q.value<Money>().units())
        : units4(q.toDouble());
    // Both factors are in ten-thousandths, so one 10000 is divided out again: 0.3333 at price 0.5
    // is 3333 * 5000 / 10000 = 1666.5, rounded to 0.1667.
    return QVariant::fromValue(Money::fromUnits(divRound(quantity * units4(*m_in.price), 10000)));
}

QVariant Plan::amountSum() const
{
    if (m_amountItem >= 0)
        return sum(m_amountItem);
    if (!m_amountColumn)
        return {};
    std::int64_t s = 0;
    for (int i = 0; i < workerCount(); ++i) {
        const QVariant a = amount(i);
        if (a.isValid())
            s += a.value<Money>().units();
    }
    return QVariant::fromValue(Money::fromUnits(s));
}

QVariant Plan::amountTotal() const
{
    if (m_amountItem >= 0)
        return total(m_amountItem);
    if (!m_amountColumn)
        return {};
    return QVariant::fromValue(Money::fromUnits(
        divRound(units4(m_items[m_quantityItem].total) * units4(*m_in.price), 10000)));
}

// Can be nonzero even when the quantities match, as amountSum() adds rounded amounts and
// amountTotal() rounds once: two workers with 0.3333 at price 0.5 sum to 0.3334 against 0.3333.
QVariant Plan::amountDifference() const
{
    if (m_amountItem >= 0)
        return difference(m_amountItem);
    if (!m_amountColumn)
        return {};
    return QVariant::fromValue(Money::fromUnits(
        amountSum().value<Money>().units() - amountTotal().value<Money>().units()));
}

} // namespace korvex::shareplan
