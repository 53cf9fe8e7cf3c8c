// The shares of a batch worked out before writing, the exact sums, and the checks of what the
// administrator types for the overtime rules, the holiday calendar and the minimum wage.
#include <allocation/minwage.h>
#include <allocation/overtimerules.h>
#include <allocation/shareplan.h>

#include <gtest/gtest.h>

using namespace korvex;
using hostdb::FieldKind;
using hostdb::Money;

namespace {

QString text(const QVariant &v)
{
    if (!v.isValid())
        return QStringLiteral("<none>");
    // Money is a custom type, which QVariant::toString() can turn into text only through a
    // registered converter, so it is unpacked and printed by its own toString().
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toString();
    return v.toString();
}

// Builds a worker whose number and name are the same text. A value left out stays an empty
// optional, which is not the same as 0: the attendance test depends on that.
shareplan::Worker worker(const char *no, std::optional<double> coef, std::optional<double> att = {},
                         std::optional<double> over = {})
{
    shareplan::Worker w;
    w.number = QString::fromLatin1(no);
    w.name = QString::fromLatin1(no);
    w.values.coefficient = coef;
    w.values.attendance = att;
    w.values.overtime = over;
    return w;
}

// Builds a column to share out. The total is given in whole currency or pieces, not in
// ten-thousandths as in the split cases below.
shareplan::Item item(const char *field, double total, FieldKind kind = FieldKind::Money)
{
    shareplan::Item i;
    i.field = QString::fromLatin1(field);
    i.caption = i.field;
    i.recordField = 0;
    i.kind = kind;
    i.total = total;
    return i;
}

// --- the exact split -------------------------------------------------------------------------

struct SplitCase {
    // Becomes the suffix of the test's name, so it must be unique in the suite and hold only ASCII
    // letters, digits and underscores.
    const char *name;
    // Counted in the smallest unit. For money that is a ten-thousandth, so 600 is written 6000000.
    std::int64_t total;
    QList<__int128> weights;
    // In the order of the weights, one share for each.
    QList<std::int64_t> shares;
};

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, AddsUpToTheTotalByLargestRemainder)
{
    const SplitCase &c = GetParam();
    QList<std::int8_t> rest;
    const QList<std::int64_t> got = shareplan::splitExactly(c.total, c.weights, &rest);
    EXPECT_EQ(got, c.shares);
    std::int64_t sum = 0;
    for (const std::int64_t s : got)
        sum += s;
    // With no weight above or below 0 nobody receives anything, so the shares add up to 0 and not
    // to the total. The sum is compared only when some weight counts.
    bool anyWeight = false;
    for (const __int128 w : c.weights)
        anyWeight = anyWeight || w != 0;
    if (anyWeight)
        EXPECT_EQ(sum, c.total);
}

// Worked through for largestRemainder: 100 × 11/31, 7/31 and 13/31 round down to 35, 22 and 41,
// which is 98. The two units left go to 13 and then 7, giving 42 and 23. The negative case fits
// the same steps when rounding down means towards minus infinity: three times -33334 is -100002,
// and the two units left raise the first two workers to -33333.
INSTANTIATE_TEST_SUITE_P(Cases, Split,
    ::testing::Values(
        // 600 among three equal workers: 200 each, nothing left.
        SplitCase { "even", 6000000, { 1, 1, 1 }, { 2000000, 2000000, 2000000 } },
        // 10 among three: the first in list order gets the last ten-thousandth.
        SplitCase { "tiesInListOrder", 100000, { 1, 1, 1 }, { 33334, 33333, 33333 } },
        // 100 by 11, 7, 13: the remainders (.48, .58, .94) decide, not the order.
        SplitCase { "largestRemainder", 100, { 11, 7, 13 }, { 35, 23, 42 } },
        // Two units left: to the two largest remainders.
        SplitCase { "twoLeft", 5, { 1, 1, 1 }, { 2, 2, 1 } },
        // A weight of 0 gets nothing, even of the rest.
        SplitCase { "zeroWeight", 100, { 0, 1, 2 }, { 0, 33, 67 } },
        // Every weight 0: nothing to share.
        SplitCase { "allZero", 100, { 0, 0 }, { 0, 0 } },
        // A negative total is split the same way.
        SplitCase { "negative", -100000, { 1, 1, 1 }, { -33333, -33333, -33334 } }),
    [](const auto &info) { return std::string(info.param.name); });

// --- the plan -------------------------------------------------------------------------------

// The page's own shares are what the formula gives, stored as the column keeps it.
TEST(SharePlan, PageSharesAreTheFormulasAsTheColumnKeepsThem)
{
    // The exact option is left at its default here, so each worker is computed alone and nothing
    // corrects the sum.
    shareplan::Inputs in;
    in.page = formulas::kPageCoefficient;
    in.divisor = 3;
    in.items = { item("ip_uuld", 100), item("jjje", 10, FieldKind::Float) };
    const shareplan::Plan plan
        = shareplan::Plan::make(in, { worker("A", 1), worker("B", 1), worker("C", 1) });
    ASSERT_EQ(plan.workerCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // The value to be written is compared with the formula's double without tolerance, so the
        // plan must not round it beforehand. Rounding shows only in the stored form: four decimals
        // for Money, while the Float column below keeps the formula's value.
        EXPECT_EQ(plan.written(i, 0).toDouble(), formulas::share(100, 3, 1));
        EXPECT_EQ(text(plan.stored(i, 0)), "33.3333");
        EXPECT_EQ(plan.stored(i, 1).toDouble(), formulas::share(10, 3, 1));
    }
    // Three times 33.3333 is 99.9999. The difference is sum minus total, so a negative one means
    // that too little was handed out.
    EXPECT_EQ(text(plan.sum(0)), "99.9999");
    EXPECT_EQ(text(plan.difference(0)), "-0.0001");
    EXPECT_FALSE(plan.exact());
}

TEST(SharePlan, ExactSumsAddUpAndSayWhoGotTheRest)
{
    // The same kind of input with the exact option on: three columns of different kinds, each of
    // which must add up to its own total. Before any rounding the third weight is 10 + 2.1666 ×
    // 1.5 = 13.2499, just under the figure noted below.
    shareplan::Inputs in;
    in.page = formulas::kPageOvertime;
    in.divisor = 33.5;
    in.exact = true;
    in.items = { item("ip_uuld", 600), item("jjje", 100.01), item("cnt", 7, FieldKind::Integer) };
    // weights 11, 8.5 + 0.5 × 1.5 = 9.25, 13.25
    const shareplan::Plan plan = shareplan::Plan::make(
        in, { worker("A", {}, 8, 2), worker("B", {}, 8.5, 0.5), worker("C", {}, 10, 2.1666) });
    ASSERT_TRUE(plan.exact());
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(text(plan.difference(j)), "0") << j;
    EXPECT_EQ(text(plan.sum(0)), "600");
    EXPECT_EQ(text(plan.sum(1)), "100.01");
    EXPECT_EQ(text(plan.sum(2)), "7");
    // Whole numbers for a whole-number column.
    EXPECT_EQ(plan.written(0, 2).typeId(), QMetaType::LongLong);
    // In ten-thousandths, 6000000 × 11 / 33.5 is 1970149.25…, and the other two shares are not
    // whole either. Rounding all three down leaves at least one unit, and restUnits() tells which
    // worker received it.
    int rest = 0;
    for (int i = 0; i < 3; ++i)
        rest += plan.restUnits(i, 0);
    EXPECT_GE(rest, 1);
}

// Page 2 shares the planned quantity; exactly, the first worker gets the last digit.
TEST(SharePlan, PageTwoExactly)
{
    shareplan::Inputs in;
    in.page = 1;
    in.exact = true;
    // There are no items in this test: the quantity itself takes column 0, so stored() and sum()
    // are asked for that column.
    in.quantityField = 0;
    // One worker's equal part, beside the planned quantity of 10 that the exact split has to
    // reach. In ten-thousandths, 100000 among three gives 33334, 33333 and 33333.
    in.quantity = 10.0 / 3;
    in.plannedQuantity = 10;
    in.price = 1.7;
    const shareplan::Plan plan
        = shareplan::Plan::make(in, { worker("A", {}), worker("B", {}), worker("C", {}) });
    EXPECT_EQ(text(plan.stored(0, 0)), "3.3334");
    EXPECT_EQ(text(plan.stored(1, 0)), "3.3333");
    EXPECT_EQ(text(plan.sum(0)), "10");
    // The amount: quantity × price, rounded to the money column.
    ASSERT_TRUE(plan.hasAmountColumn());
    // 3.3334 × 1.7 = 5.66678 becomes 5.6668, and 3.3333 × 1.7 = 5.66661 becomes 5.6666 for each of
    // the other two. The rounded amounts add up to exactly 17.
    EXPECT_EQ(text(plan.amount(0)), "5.6668");
    EXPECT_EQ(text(plan.amountTotal()), "17");
}

// Page 4 with the attendance sheet: a worker without attendance stops the pass there.
TEST(SharePlan, MissingAttendanceStopsAtTheWorker)
{
    shareplan::Inputs in;
    in.page = formulas::kPageAttendance;
    in.divisor = 14;
    in.fromAttendanceSheet = true;
    in.items = { item("ip_uuld", 140) };
    const shareplan::Plan plan
        = shareplan::Plan::make(in, { worker("A", {}, 6), worker("B", {}), worker("C", {}, 8) });
    // A zero-based index into the workers: B. A, who comes before the stop, still gets 140 × 6 /
    // 14 = 60. C has attendance but comes after it, so C has no value to write.
    EXPECT_EQ(plan.stopAt(), 1);
    EXPECT_EQ(text(plan.stored(0, 0)), "60");
    EXPECT_FALSE(plan.written(1, 0).isValid());
    EXPECT_FALSE(plan.written(2, 0).isValid());
}

// The overtime factor of the rules replaces 1.5 in the weight.
TEST(SharePlan, OvertimeFactorOfTheDay)
{
    shareplan::Inputs in;
    in.page = formulas::kPageOvertime;
    in.overtimeFactor = 3;
    in.divisor = 22;
    in.items = { item("ip_uuld", 220) };
    // A weighs 8 + 2 × 3 = 14 and gets 220 × 14 / 22 = 140; with 1.5 it would be 110. B has no
    // overtime value, which counts as none and does not stop the plan, so B's weight is 8.
    const shareplan::Plan plan = shareplan::Plan::make(in, { worker("A", {}, 8, 2), worker("B", {}, 8) });
    EXPECT_EQ(text(plan.stored(0, 0)), "140");
    EXPECT_EQ(text(plan.stored(1, 0)), "80");
}

TEST(SharePlan, ColumnsKeepWhatTheyCan)
{
    // Half a ten-thousandth rounds away from zero on both sides. 2.00005 has no exact binary form,
    // so the rounding must also cope with a double that lies slightly off the tie.
    EXPECT_EQ(text(shareplan::Plan::storedForm(FieldKind::Money, 2.00005)), "2.0001");
    EXPECT_EQ(text(shareplan::Plan::storedForm(FieldKind::Money, -2.00005)), "-2.0001");
    EXPECT_EQ(text(shareplan::Plan::storedForm(FieldKind::Integer, 4.0)), "4");
    // A fraction does not fit a whole-number column. The result is an invalid value, not a rounded
    // 4 or 5, and an empty input stays empty as well.
    EXPECT_FALSE(shareplan::Plan::storedForm(FieldKind::Integer, 4.5).isValid());
    EXPECT_FALSE(shareplan::Plan::storedForm(FieldKind::Money, QVariant()).isValid());
}

// --- what the administrator types -------------------------------------------------------------

struct FactorCase {
    // The three factors as typed text, so that empty fields and stray characters can be tested
    // too.
    const char *workday, *restDay, *holiday;
    bool ok;
    const char *message;
};

class Factors : public ::testing::TestWithParam<FactorCase> {};

// Each failing case has one bad field, and the message must name that very factor.
TEST_P(Factors, AreNumbersAboveZero)
{
    const FactorCase &c = GetParam();
    const overtime::FactorCheck check = overtime::checkFactors(
        QString::fromUtf8(c.workday), QString::fromUtf8(c.restDay), QString::fromUtf8(c.holiday));
    EXPECT_EQ(check.ok, c.ok);
    EXPECT_EQ(check.message, QString::fromUtf8(c.message));
}

// A number followed by other characters, such as "3x", is refused as a whole and not read as 3.
// Text that is no number and a number not above 0 share one message here, unlike in the minimum
// wage check.
INSTANTIATE_TEST_SUITE_P(Cases, Factors,
    ::testing::Values(FactorCase { "1.5", "2", "3", true, "" },
        FactorCase { "1.5", "两倍", "3", false, "休息日加班系数必须是大于0的数字！" },
        FactorCase { "", "2", "3", false, "工作日加班系数必须是大于0的数字！" },
        FactorCase { "1.5", "2", "-3", false, "法定节假日加班系数必须是大于0的数字！" },
        FactorCase { "0", "2", "3", false, "工作日加班系数必须是大于0的数字！" },
        FactorCase { "1.5", "2", "3x", false, "法定节假日加班系数必须是大于0的数字！" }));

struct CalendarCase {
    const char *name;
    QList<overtime::CalendarRow> rows;
    bool ok;
    // Zero-based index of the row at fault, or -1 when all is well. The message counts rows from
    // 1, so row 1 goes with "第2行".
    int row;
    const char *message;
};

class Calendar : public ::testing::TestWithParam<CalendarCase> {};

TEST_P(Calendar, RowsNeedADateOfTheYearAKindAndNoDayTwice)
{
    const CalendarCase &c = GetParam();
    const overtime::CalendarCheck check = overtime::checkCalendar(2026, c.rows);
    EXPECT_EQ(check.ok, c.ok);
    EXPECT_EQ(check.row, c.row);
    EXPECT_EQ(check.message, QString::fromUtf8(c.message));
    // A refused calendar must hand back no days at all, not even those of its good rows, so that a
    // caller can't take over half a calendar.
    if (!check.ok)
        EXPECT_TRUE(check.days.isEmpty());
}

// A date may be typed with slashes or without leading zeros, and a wholly empty row is skipped,
// but a row with a kind and no date is an error. Duplicates are found by date and not by text:
// "2026-10-1" equals "2026-10-01", and the later row is the one reported.
INSTANTIATE_TEST_SUITE_P(Cases, Calendar,
    ::testing::Values(
        CalendarCase { "good",
            { { "2026-10-01", "法定节假日", "国庆" }, { "2026/10/10", "调休上班", "" }, { "", "", "" } }, true, -1,
            "" },
        CalendarCase { "noDate", { { "2026-10-01", "法定节假日", "" }, { "", "休息日", "" } }, false, 1,
            "第2行没有日期！" },
        CalendarCase { "sameDayTwice", { { "2026-10-01", "法定节假日", "" }, { "2026-10-1", "休息日", "" } },
            false, 1, "日期2026-10-01重复（第1行和第2行）！" },
        CalendarCase { "otherYear", { { "2027-01-01", "法定节假日", "" } }, false, 0,
            "第1行的日期2027-01-01不在2026年内！" },
        CalendarCase { "noDay", { { "2026-02-30", "法定节假日", "" } }, false, 0,
            "第1行的日期“2026-02-30”不是日期（例如 2026-10-01）！" },
        CalendarCase { "badKind", { { "2026-10-01", "节日", "" } }, false, 0,
            "第1行的类型只能是法定节假日、休息日或调休上班！" }),
    [](const auto &info) { return std::string(info.param.name); });

struct MinWageCase {
    const char *name;
    // Date and wage as typed, both still text.
    QList<minwage::Row> rows;
    bool ok;
    const char *message;
};

class MinWageRows : public ::testing::TestWithParam<MinWageCase> {};

TEST_P(MinWageRows, NeedADateAndAWageAboveZero)
{
    const MinWageCase &c = GetParam();
    const minwage::Check check = minwage::checkRows(c.rows);
    EXPECT_EQ(check.ok, c.ok);
    EXPECT_EQ(check.message, QString::fromUtf8(c.message));
}

// "-1" is a number and fails for not being above 0, while "二十" fails as no number and is quoted
// back. As in the calendar, "2025-1-1" and "2025-01-01" are the same day.
INSTANTIATE_TEST_SUITE_P(Cases, MinWageRows,
    ::testing::Values(MinWageCase { "good", { { "2025-01-01", "24" }, { "2025-07-01", "25.5" } }, true, "" },
        MinWageCase { "minusOne", { { "2025-01-01", "-1" } }, false, "第1行的小时最低工资必须大于0！" },
        MinWageCase { "zero", { { "2025-01-01", "0" } }, false, "第1行的小时最低工资必须大于0！" },
        MinWageCase { "noNumber", { { "2025-01-01", "二十" } }, false, "第1行的小时最低工资“二十”不是数字！" },
        MinWageCase { "noDate", { { "2025-01-01", "24" }, { "", "25" } }, false, "第2行没有执行日期！" },
        MinWageCase { "sameDay", { { "2025-01-01", "24" }, { "2025-1-1", "25" } }, false,
            "执行日期2025-01-01重复（第1行和第2行）！" }),
    [](const auto &info) { return std::string(info.param.name); });

// Below the minimum: amount ÷ hours under the hourly minimum; nobody without hours.
TEST(MinWage, ListsWhoEarnsLessThanTheMinimumForHisHours)
{
    const QList<minwage::Worker> workers = {
        { "R1", "甲", 8, Money::fromUnits(2000000) },   // 200 for 8 h: 25 per hour, not below 25
        { "R2", "乙", 8, Money::fromUnits(1999999) },   // 199.9999: below
        { "R3", "丙", 0, Money::fromUnits(100) },       // no hours: not listed
        { "R4", "丁", 7.5, Money::fromUnits(1500000) }, // 150 for 7.5 h: 20 per hour
        { "R5", "戊", 0, Money::fromUnits(-100000) },   // a deduction and no hours: not listed
    };
    // The minimum is 25 per hour. The expected list keeps the order of the workers.
    const QList<minwage::Below> below = minwage::below(workers, Money::fromUnits(250000));
    ASSERT_EQ(below.size(), 2);
    // 199.9999 / 8 is 24.9999875, which rounds to 25.0000 at four decimals. A comparison using the
    // rounded hourly rate would miss this worker.
    EXPECT_EQ(below[0].worker.number, "R2");
    EXPECT_EQ(below[0].shortfall.toString(), "0.0001");
    EXPECT_EQ(below[1].worker.number, "R4");
    EXPECT_EQ(below[1].rate.value<Money>().toString(), "20");
    // The shortfall is for all the hours, not per hour: 25 × 7.5 = 187.5, less the 150 earned.
    EXPECT_EQ(below[1].shortfall.toString(), "37.5");
}

} // namespace
