// The share rules and texts of batch generation.
#include <allocation/formulas.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace korvex::formulas;

namespace {

// One row of the share table: the worker's values give a weight, and total / divisor * weight must
// give expected. The braces of worker hold coefficient, attendance and overtime in that order, and
// {} means the value is empty, which is different from 0.
struct ShareCase {
    // Becomes the suffix of the generated test's name, so it must be unique and hold only letters,
    // digits or underscores.
    const char *name;
    int page;
    WorkerValues worker;
    double standardHours;
    bool fromAttendanceSheet;
    double total;
    // Written by hand as the sum of the weights of all workers in the example, not computed here:
    // 14 is 6 + 8 for the two attendance rows.
    double divisor;
    double expected;
};

class ShareTest : public ::testing::TestWithParam<ShareCase> {};

TEST_P(ShareTest, ShareOfOneWorker)
{
    const ShareCase &c = GetParam();
    const Weight w = workerWeight(c.page, c.worker, c.standardHours, c.fromAttendanceSheet);
    // Stops here on a refused weight, since its value would make the share below meaningless.
    ASSERT_EQ(w.status, Weight::Status::Ok);
    EXPECT_DOUBLE_EQ(share(c.total, c.divisor, w.value), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ShareTest,
    ::testing::Values(
        // Page 3: coefficients 1, 1, 2 over a total of 100.
        ShareCase{"coef1", kPageCoefficient, {1.0, {}, {}}, 8, false, 100, 4, 25},
        ShareCase{"coef2", kPageCoefficient, {2.0, {}, {}}, 8, false, 100, 4, 50},
        ShareCase{"coefEmpty", kPageCoefficient, {{}, 8.0, {}}, 8, false, 100, 4, 0},
        // Page 4: attendance; empty attendance with the personnel source takes the standard hours.
        ShareCase{"hours6", kPageAttendance, {{}, 6.0, {}}, 8, false, 140, 14, 60},
        ShareCase{"hoursEmpty", kPageAttendance, {{}, {}, {}}, 8, false, 140, 14, 80},
        // Page 5: coefficient x attendance; an empty attendance counts 0.
        ShareCase{"coefHours", kPageCoefAttendance, {1.5, 8.0, {}}, 8, false, 240, 24, 120},
        ShareCase{"coefNoHours", kPageCoefAttendance, {1.5, {}, {}}, 8, false, 240, 24, 0},
        // Page 6: 8 + 2 x 1.5 and 8 + 0 over 19 with a total of 190.
        ShareCase{"overtime", kPageOvertime, {{}, 8.0, 2.0}, 8, false, 190, 19, 110},
        ShareCase{"noOvertime", kPageOvertime, {{}, 8.0, {}}, 8, false, 190, 19, 80}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Formulas, QuotientFirstThenWeight)
{
    // 10 / 3 first, then times 3: the exact fraction times the weight, not 10 * 3 / 3.
    const long double q = static_cast<long double>(10.0) / 3.0L;
    EXPECT_DOUBLE_EQ(share(10, 3, 3), static_cast<double>(q * 3));
    // The tolerance of 1e-15 leaves room for about two rounding steps of a double near 3.33.
    EXPECT_NEAR(share(10, 3, 1), 3.3333333333333335, 1e-15);
    // The overtime factor is single precision 1.5 (exact in binary).
    EXPECT_EQ(kOvertimeFactor, 1.5f);
}

TEST(Formulas, EmptyAttendanceFromTheSheetIsRefused)
{
    const Weight w = workerWeight(kPageAttendance, {{}, {}, {}}, 8, true);
    EXPECT_EQ(w.status, Weight::Status::MissingAttendance);
    // Only an empty attendance is refused; a typed 0 is a valid weight.
    EXPECT_EQ(workerWeight(kPageAttendance, {{}, 0.0, {}}, 8, true).status, Weight::Status::Ok);
}

TEST(Formulas, ZeroDivisorMessages)
{
    // An empty text marks a page that does not share by items, so each row states the expected
    // result of both functions checked below.
    const struct { int page; const char *text; } cases[] = {
        {0, ""},
        {1, ""},
        {kPageCoefficient, "系数总和为0，不能完成计算！"},
        {kPageAttendance, "出勤总和为0，不能完成计算！"},
        {kPageCoefAttendance, "总和为0，不能完成计算！"},
        {kPageOvertime, "出勤加班总和为0，不能完成计算！"},
        {6, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(zeroDivisorMessage(c.page), QString::fromUtf8(c.text)) << c.page;
        // Ties the two functions together: a page that shares by items must also have a message
        // for a zero divisor, and the others must have none.
        EXPECT_EQ(sharesByItems(c.page), !QString::fromUtf8(c.text).isEmpty()) << c.page;
    }
}

TEST(Formulas, Texts)
{
    EXPECT_EQ(confirmationText(QStringLiteral("已选择人员3人"), 3),
              QStringLiteral("确定以下信息为依据,以 \"已选择人员3人\" 的人员连续新增这3条记录吗?"));
    EXPECT_EQ(progressText(0, 12, QStringLiteral(" 张三  ")),
              QStringLiteral("0/12,生成 张三 工资信息......"));
    // Index and count are printed as given, even at the limits of int, while tabs and the wide
    // space U+3000 are trimmed from the name. A blank name leaves two spaces in a row. The lowest
    // int is written as a subtraction because 2147483648 does not fit in an int.
    const struct { int index, count; const char *name, *text; } progress[] = {
        {4999, 5000, "工人5000", "4999/5000,生成 工人5000 工资信息......"},
        {-1, 2147483647, "\t李四\u3000", "-1/2147483647,生成 李四 工资信息......"},
        {-2147483647 - 1, 0, "", "-2147483648/0,生成  工资信息......"},
        {10, 100, "  ", "10/100,生成  工资信息......"},
    };
    for (const auto &p : progress)
        EXPECT_EQ(progressText(p.index, p.count, QString::fromUtf8(p.name)),
                  QString::fromUtf8(p.text)) << p.index;
    // Milliseconds become seconds without trailing zeros: 50 gives 0.05 and 2000 gives 2.
    const struct { qint64 ms; const char *text; } elapsed[] = {
        {1234, "此次操作耗时：1.234秒"},
        {50, "此次操作耗时：0.05秒"},
        {2000, "此次操作耗时：2秒"},
        {0, "此次操作耗时：0秒"},
    };
    for (const auto &e : elapsed)
        EXPECT_EQ(elapsedText(e.ms), QString::fromUtf8(e.text));
    // The database's own error comes first, and the lines are parted by bare \r, which the exact
    // comparison keeps fixed.
    EXPECT_EQ(saveErrorText(QStringLiteral("UNIQUE constraint failed")),
              QStringLiteral("UNIQUE constraint failed\r\r保存异常，有以下可能：\r\r1、存在重复记录！\r"
                             "2、非法数据格式！\r3、最会一次读取后，数据已更新！\r\r请重新尝试保存。"));
    EXPECT_EQ(missingAttendanceText(QStringLiteral("李四")),
              QStringLiteral("李四 此人出勤为空，不能完成计算！"));
}

} // namespace
