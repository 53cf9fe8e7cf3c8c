// The computing rules of the allocation pages, as tables of cases.

#include <allocation/allocationrules.h>

#include <gtest/gtest.h>

#include <QMap>

using namespace korvex;

namespace {

// A number and the exact text numberText must give for it.
struct TextCase {
    double value;
    const char *text;
};

// Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 is 0.30000000000000004
// as a double and is written 0.3. Trailing zeros go, minus zero loses its sign, and 1e-5 is
// written out without an exponent.
TEST(PageRules, NumberTextIsShortestWithFifteenDigits)
{
    const TextCase cases[] = {
        { 2.5, "2.5" },
        { 100, "100" },
        { 0, "0" },
        { -0.0, "0" },
        { 10.0 / 3, "3.33333333333333" },
        { 0.1 + 0.2, "0.3" },
        { -1.25, "-1.25" },
        { 1e-5, "0.00001" },
        { 123456789012345.0, "123456789012345" },
        { 2.0 / 3, "0.666666666666667" },
        { 40 * 2.5, "100" },
        { 0.35 * 3, "1.05" },
        { 1234.5678, "1234.5678" },
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(rules::numberText(c.value).toStdString(), c.text) << c.value;
}

// parseNumber refuses exponents, so numberText may not produce one even for 1e-7. Only readability
// is checked, not equality: 1e14 + 0.5 needs 16 digits, one more than the text keeps.
TEST(PageRules, NumberTextReadsBackAsNumber)
{
    for (double v : { 1e-7, 3.14159, 99999.99991, 7.0 / 9, 1e14 + 0.5 })
        EXPECT_TRUE(rules::parseNumber(rules::numberText(v)).has_value()) << v;
}

// An empty optional means refused and differs from a valid 0. Blanks around the number are
// accepted; exponents, commas, full-width digits, a minus inside the number and an empty text are
// not.
TEST(PageRules, ParseNumberRefusesWhatIsNoNumber)
{
    const QMap<QString, std::optional<double>> cases = {
        { "12", 12.0 },
        { " 2.5 ", 2.5 },
        { "-1.5", -1.5 },
        { ".5", 0.5 },
        { "0", 0.0 },
        { "1.2.3", {} },
        { "--", {} },
        { "-", {} },
        { ".", {} },
        { "1a", {} },
        { "", {} },
        { "1e5", {} },
        { "1-2", {} },
        { "１２", {} },
        { "1,5", {} },
    };
    for (auto it = cases.begin(); it != cases.end(); ++it)
        EXPECT_EQ(rules::parseNumber(it.key()), it.value()) << it.key().toStdString();
}

// This test looks at the characters alone, not at their order, so "1.2.3" and "--" pass here and
// are refused by parseNumber. Blanks are tolerated at the ends but not between digits.
TEST(PageRules, CharacterTest)
{
    EXPECT_TRUE(rules::passesCharacterTest("1.2.3"));
    EXPECT_TRUE(rules::passesCharacterTest("--"));
    EXPECT_TRUE(rules::passesCharacterTest(" 12 "));
    EXPECT_FALSE(rules::passesCharacterTest("1a"));
    EXPECT_FALSE(rules::passesCharacterTest("1 2"));
}

struct CheckCase {
    const char *name;
    QMap<QString, QString> texts; // control -> text; absent controls are skipped
    // Both ends are included; the number is appended to the prefix, so 1 to 3 asks for LEdit1,
    // LEdit2 and LEdit3.
    int first, last;
    bool ok;
    // Names of the controls that were blank and are taken as 0.
    QStringList emptied;
    // Name of the first control that holds no number, empty when the check succeeds.
    QString failed;
};

// The check goes through the controls in order and ends at the first bad one: with "1a" in LEdit2
// and "x" in LEdit3 it names LEdit2. A bad text outside the range, such as LEdit1 with the range 2
// to 2, is not looked at.
TEST(PageRules, NumberCheckOverPrefixedControls)
{
    const CheckCase cases[] = {
        { "all numbers", { { "LEdit1", "1" }, { "LEdit2", "40" }, { "LEdit3", "2.5" } }, 1, 3, true,
            {}, "" },
        { "empty becomes 0", { { "LEdit1", "" }, { "LEdit2", " " } }, 1, 2, true,
            { "LEdit1", "LEdit2" }, "" },
        { "letter stops", { { "LEdit1", "1" }, { "LEdit2", "1a" }, { "LEdit3", "x" } }, 1, 3, false,
            {}, "LEdit2" },
        { "two points", { { "LEdit1", "1.2.3" } }, 1, 1, false, {}, "LEdit1" },
        { "dashes", { { "LEdit1", "--" } }, 1, 1, false, {}, "LEdit1" },
        { "missing controls skipped", { { "LEdit3", "4" } }, 1, 6, true, {}, "" },
        { "range limits", { { "LEdit1", "bad" }, { "LEdit2", "3" } }, 2, 2, true, {}, "" },
    };
    for (const CheckCase &c : cases) {
        // The lookup answers nullopt for a control that doesn't exist, which is skipped, and an
        // empty string for a blank one, which is listed in emptied.
        const rules::NumberCheck r = rules::checkNumbers(
            "LEdit", c.first, c.last, [&](const QString &name) -> std::optional<QString> {
                if (c.texts.contains(name))
                    return c.texts.value(name);
                return std::nullopt;
            });
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(r.emptied, c.emptied) << c.name;
        EXPECT_EQ(r.failed, c.failed) << c.name;
    }
}

struct SumCase {
    const char *name;
    QList<QVariant> values;
    double defaultValue;
    double sum;
};

// The default stands in for empty values only when there are several rows: 6 and an empty one with
// default 8 give 14, but one empty row alone gives 0. An empty text counts as empty too, so "2"
// and "" with 1.5 give 3.5.
TEST(PageRules, ColumnSum)
{
    const SumCase cases[] = {
        { "no row", {}, 8, 0 },
        { "one row", { 6.0 }, 8, 6 },
        { "one empty row counts 0", { QVariant() }, 8, 0 },
        { "several, empty takes default", { 6.0, QVariant() }, 8, 14 },
        { "empty text is empty", { QString("2"), QString("") }, 1.5, 3.5 },
        { "default 0", { 1.2, QVariant(), 0.8 }, 0, 2 },
    };
    for (const SumCase &c : cases)
        EXPECT_DOUBLE_EQ(rules::columnSum(c.values, c.defaultValue), c.sum) << c.name;
}

// An empty value counts as 0 here: 1.2 * 8 + 0.8 * 0 + 0 * 4 = 9.6. Overtime hours weigh 1.5, so 8
// + 2 * 1.5 = 11, and 8 hours in one row with 1 overtime hour in another give 9.5.
TEST(PageRules, ProductAndOvertimeSums)
{
    EXPECT_DOUBLE_EQ(rules::productSum({ 1.2, 0.8, QVariant() }, { 8.0, QVariant(), 4.0 }), 9.6);
    EXPECT_DOUBLE_EQ(rules::productSum({}, {}), 0);
    EXPECT_DOUBLE_EQ(rules::attendanceOvertimeSum({ 8.0 }, { 2.0 }), 11);
    EXPECT_DOUBLE_EQ(rules::attendanceOvertimeSum({ 8.0, QVariant() }, { QVariant(), 1.0 }), 9.5);
}

// The keys name rows in the tempconfig table, so changing one would lose settings already stored
// under it. The select lists end in "from " with its blank because the table name is appended
// directly. A page past the last one gets an empty key.
TEST(PageRules, PageFacts)
{
    const struct {
        int page;
        const char *caption;
        const char *key;
        const char *lastColumns;
    } cases[] = {
        { 0, "  ①批量新增", "F_jijm_NOFT", "dept_bjzu as 班组 from " },
        { 1, "  ②均摊   ", "F_jijm_JTFT", "dept_bjzu as 班组 from " },
        { 2, "  ③按系数   ", "F_jijm_XSFT", "ry_xishu as 技能系数 from " },
        { 3, "  ④按出勤时间", "F_jijm_CQFT", "chuqin as 出勤 from " },
        { 4, "  ⑤系数+出勤时间  ", "F_jijm_XSCQFT", "ry_xishu as 技能系数,chuqin as 出勤 from " },
        { 5, "  ⑥出勤+加班", "F_jijm_CQJBFT", "chuqin as 出勤,jiaban as 加班 from " },
        { 6, " ⑦质量等级+出勤T+", "F_jijm_ZLDJFT", "chuqin as 出勤 from " },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(rules::pageCaption(c.page).toStdString(), c.caption);
        EXPECT_EQ(rules::pageKey(c.page).toStdString(), c.key);
        const QString list = rules::selectList(c.page);
        EXPECT_TRUE(list.startsWith("select ry_no as 人员编号,ry_name as 姓名,dept_name as 部门,"))
            << c.page;
        EXPECT_TRUE(list.endsWith(QString::fromUtf8(c.lastColumns))) << list.toStdString();
    }
    EXPECT_EQ(rules::pageKey(7), QString());
    EXPECT_EQ(rules::personTypeKey(3), "Person_type3");
}

// The stored form ends each caption with a comma, including the last. Reading drops empty parts,
// so the closing comma adds no blank caption and ",,数量" still gives one.
TEST(PageRules, ItemTexts)
{
    EXPECT_EQ(rules::itemCaptions("数量,金额,"), (QStringList { "数量", "金额" }));
    EXPECT_EQ(rules::itemCaptions(""), QStringList());
    EXPECT_EQ(rules::itemCaptions(",,数量"), QStringList { "数量" });
    EXPECT_EQ(rules::itemText({ "数量", "金额" }), "数量,金额,");
    EXPECT_EQ(rules::itemText({}), "");
}

TEST(PageRules, CandidateStatements)
{
    EXPECT_EQ(rules::candidatesFromTable(0, "[T2]"),
        "select ry_no as 人员编号,ry_name as 姓名,dept_name as 部门,dept_bjzu as 班组 from "
        "[T2]  order by ry_no");
    const QString att = rules::candidatesFromAttendance(3, "[T2]", true);
    EXPECT_TRUE(
        att.contains("from F_Attendance where chuqin >0 and chuqin is not null and ry_no in "
                     "(select ry_no from [T2]) and riqi=:riqi order by ry_no"))
        << att.toStdString();
    EXPECT_TRUE(
        rules::candidatesFromAttendance(3, "[T2]", false).endsWith(" order by dept_name,ry_no"));
    // The where clause is put together from the parts present: the like on a column, the extra
    // condition, both joined by "and", or no where at all when neither applies.
    EXPECT_TRUE(rules::quickSearch(0, "[T2]", "[dept_name]", false, "")
                    .endsWith("[T2] where [dept_name] like :pat order by ry_no"));
    EXPECT_TRUE(rules::quickSearch(0, "[T2]", "[dept_name]", false, "(a=1)")
                    .endsWith("[T2] where [dept_name] like :pat and (a=1) order by ry_no"));
    EXPECT_TRUE(rules::quickSearch(0, "[T2]", "", true, "(a=1)")
                    .endsWith("[T2] where (a=1) order by ry_no"));
    EXPECT_TRUE(rules::quickSearch(0, "[T2]", "", true, "").endsWith("[T2] order by ry_no"));
    // The quote stays single because the pattern is passed as the value of :pat and never becomes
    // part of the statement text; only the outer blanks are removed.
    EXPECT_EQ(rules::searchPattern(" 王' "), "%王'%");
    EXPECT_EQ(rules::selectedTabCaption(10), "已选择人员10人");
}

} // namespace
