// Report engine: the template text (round trip, faults refused with their position), the
// layout into pages with group subtotals exact to 4 decimals, the PDF file and its page
// count, the spreadsheet export of a report, the preview's page navigation and zoom, and the
// designer's controls.

#include "readers.h"

#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/report/report.h>
#include <host/report/reportdesigner.h>
#include <host/report/reportengine.h>
#include <host/report/reportpreview.h>
#include <host/report/reporttemplate.h>
#include <host/tools/messages.h>
#include <host/widgets/grid.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace tessik;

namespace {

// Every body line of a document, made one after the other.
QList<ReportLine> allLines(const ReportDocument &doc)
{
    QList<ReportLine> out;
    // A document makes a line from its source when asked, so the lines have to be collected while
    // the rows behind them are unchanged; an out-of-date document gives lines without texts.
    for (int i = 0; i < doc.lineCount(); ++i)
        out << doc.line(i);
    return out;
}

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The path leads into the source tree, so the tests read the template file that is delivered
// rather than a copy made for them.
QString shippedTemplatePath()
{
    return QStringLiteral(KORVEX_SOURCE_DIR "/data/") + QStringLiteral("员工出勤一览表.fr3");
}

// Gives neighbouring settings different values, such as margins of 10, 11, 12 and 13, so that two
// settings swapped in writing or parsing make the round trip unequal. The malformed-text cases
// search the text made from this template for exact pieces such as a width of 30 or the one total
// flag that is true. Change a value here and the matching case must change with it.
ReportTemplate fullTemplate()
{
    ReportTemplate t;
    t.title = QStringLiteral("员工出勤一览表");
    t.landscape = true;
    t.marginLeft = 10;
    t.marginTop = 11;
    t.marginRight = 12;
    t.marginBottom = 13;
    t.fontSize = 10.5;
    t.pageHeader = {QStringLiteral("{title}"), QString(), QStringLiteral("打印日期：{date}")};
    t.pageFooter = {QString(), QStringLiteral("第 {page} 页 / 共 {pages} 页"), QStringLiteral("{time}")};
    t.columns = {
        {QStringLiteral("riqi"), QStringLiteral("日期"), 24, ReportAlign::Center, QStringLiteral("yyyy-MM-dd"), false},
        {QStringLiteral("dept_name"), QStringLiteral("部门"), 30, ReportAlign::Left, QString(), false},
        {QStringLiteral("chuqin"), QStringLiteral("出勤"), 18, ReportAlign::Right, QStringLiteral("#,##0.0000"), true},
    };
    t.groupField = QStringLiteral("dept_name");
    t.groupHeader = QStringLiteral("部门：{value}");
    t.groupFooter = QStringLiteral("{value} 小计 {count} 行");
    // The caption is filled in although the total is switched off, because the text must keep a
    // setting even while it has no effect.
    t.grandTotal = false;
    t.grandTotalCaption = QStringLiteral("总计");
    return t;
}

// Attendance-like rows: `n` persons over departments of different sizes, money values with
// 4 decimals.
ReportData attendanceRows(int n)
{
    ReportData d;
    d.fields = {QStringLiteral("riqi"), QStringLiteral("ry_no"), QStringLiteral("ry_name"),
                QStringLiteral("dept_name"), QStringLiteral("chuqin"), QStringLiteral("jiaban")};
    // The index (i * i + i / 7) % 3 mixes the departments without any random numbers, so each run
    // sees the same rows. The first nine rows get the indexes 0, 1, 1, 0, 1, 1, 0, 2, 2: all three
    // departments occur and the first two are interleaved.
    const QStringList depts = {QStringLiteral("一车间"), QStringLiteral("二车间"), QStringLiteral("包装组")};
    for (int i = 0; i < n; ++i) {
        QVariantList r;
        // The day wraps after 28, so the date stays valid however many rows are asked for. Money
        // is counted in ten-thousandths: row 1 gets 70000 + 3331 = 73331 units, which is 7.3331,
        // and row 7 gets 70000 + 23317 % 20001 = 73316 units. Every fifth row, starting with row
        // 0, has a null in jiaban, so sums must cope with missing values.
        r << QDateTime(QDate(2026, 12, 1 + i % 28), QTime(0, 0)) << QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'))
          << QStringLiteral("员工%1").arg(i) << depts[(i * i + i / 7) % 3]
          << QVariant::fromValue(hostdb::Money::fromUnits(70000 + (i * 3331) % 20001))   // 7.0000 .. 9.0000
          << (i % 5 == 0 ? QVariant() : QVariant::fromValue(hostdb::Money::fromUnits((i * 17) % 10001)));
        d.rows << r;
    }
    return d;
}

ReportTemplate attendanceTemplate()
{
    ReportTemplate t;
    QString error;
    // An ASSERT would need a function that returns void, so a fault is recorded with EXPECT and
    // the default template is returned. A test that calls this goes on after such a failure and
    // may then report further ones that follow from it.
    EXPECT_TRUE(parseReportTemplate(readText(shippedTemplatePath()), &t, &error)) << error.toStdString();
    return t;
}

int pdfPageCount(const QByteArray &pdf)
{
    // The page tree's root: "/Type /Pages ... /Count N".
    static const QRegularExpression re(QStringLiteral("/Type\\s*/Pages\\b[^>]*/Count\\s+(\\d+)"));
    // Latin-1 turns each byte into one character, so the compressed streams in the file can't
    // upset the conversion. The pattern stops at the first closing bracket and therefore finds the
    // count only within the dictionary that names the page tree. Without a match the result is -1,
    // which no real page count equals.
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(pdf));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

int pdfPageObjects(const QByteArray &pdf)
{
    // The lookahead leaves out the page tree's own type, which begins with the same letters.
    // Counting the page objects gives a second figure that doesn't rest on the count written in
    // the tree.
    static const QRegularExpression re(QStringLiteral("/Type\\s*/Page(?!s)"));
    int n = 0;
    for (auto it = re.globalMatch(QString::fromLatin1(pdf)); it.hasNext(); it.next())
        ++n;
    return n;
}

} // namespace

// --- template text ------------------------------------------------------------------------

TEST(ReportTemplateText, RoundTripKeepsEverySetting)
{
    const ReportTemplate t = fullTemplate();
    ReportTemplate back;
    QString error;
    // Both directions are tested together: a setting the writer leaves out or the parser drops
    // comes back with its default and makes the comparison fail, provided the default differs from
    // the value set above.
    ASSERT_TRUE(parseReportTemplate(reportTemplateToText(t), &back, &error)) << error.toStdString();
    EXPECT_EQ(back, t);
    // and once more through the text: stable
    EXPECT_EQ(reportTemplateToText(back), reportTemplateToText(t));
}

TEST(ReportTemplateText, ShippedAttendanceTemplateIsValid)
{
    const ReportTemplate t = attendanceTemplate();
    EXPECT_EQ(t.title, QStringLiteral("员工出勤一览表"));
    EXPECT_EQ(t.dataset, QStringLiteral("frxDBDataset1"));
    EXPECT_EQ(t.groupField, QStringLiteral("dept_name"));
    // The order matters as well as the set: the layout tests address chuqin, jiaban and ry_xishu
    // as columns 5, 6 and 7 of this template, and the spreadsheet tests expect the columns in the
    // same order.
    QStringList fields;
    for (const ReportColumn &c : t.columns)
        fields << c.field;
    EXPECT_EQ(fields, QStringList({"riqi", "ry_no", "ry_name", "dept_name", "dept_bjzu", "chuqin", "jiaban", "ry_xishu"}));
    ReportTemplate back;
    ASSERT_TRUE(parseReportTemplate(reportTemplateToText(t), &back, nullptr));
    EXPECT_EQ(back, t);
}

TEST(ReportTemplateText, MalformedTextIsRefusedWithItsPosition)
{
    // Most cases start from valid text and spoil one spot. If a search text no longer occurs in
    // it, the replacement does nothing, the parser accepts the text and the case fails at the
    // first check.
    const QString good = reportTemplateToText(fullTemplate());
    struct Case {
        const char *name;
        QString text;
        QString expected;   // part of the message
    };
    const QString missingComma = QStringLiteral(
        "{\n  \"format\": \"korvex-report\",\n  \"version\": 1\n  \"title\": \"x\"\n}");
    // Faults in the syntax are expected with a line number, faults in the content with the path of
    // the setting. Columns count from zero in such a path: the only left-aligned column is the
    // second one, so its bad alignment is reported as columns[1].align. The misspelt orientation
    // is a bad value and not an unknown key, so its message names page.orientation.
    const QList<Case> cases = {
        {"missing comma", missingComma, QStringLiteral("第 4 行")},
        {"unterminated text", QStringLiteral("{\"format\": \"korvex-report\", \"title\": \"abc"),
         QStringLiteral("第 1 行")},
        {"empty", QString(), QStringLiteral("第 1 行第 1 列")},
        {"list at top", QStringLiteral("[1, 2]"), QStringLiteral("应为 { 开头的对象")},
        {"not ours", QString(good).replace(QStringLiteral("korvex-report"), QStringLiteral("other")),
         QStringLiteral("（format）")},
        {"newer version", QString(good).replace(QStringLiteral("\"version\": 1"), QStringLiteral("\"version\": 2")),
         QStringLiteral("（version）：版本 2")},
        {"bad alignment", QString(good).replace(QStringLiteral("\"align\": \"left\""), QStringLiteral("\"align\": \"middle\"")),
         QStringLiteral("（columns[1].align）")},
        {"bad format", QString(good).replace(QStringLiteral("#,##0.0000"), QStringLiteral("$0.00")),
         QStringLiteral("（columns[2].format）")},
        {"width zero", QString(good).replace(QStringLiteral("\"width\": 30"), QStringLiteral("\"width\": 0")),
         QStringLiteral("（columns[1].width）")},
        {"unknown key", QString(good).replace(QStringLiteral("\"columns\""), QStringLiteral("\"colums\"")),
         QStringLiteral("（colums）：不认识的项目")},
        {"total not a flag", QString(good).replace(QStringLiteral("\"total\": true"), QStringLiteral("\"total\": \"yes\"")),
         QStringLiteral("（columns[2].total）")},
        {"no field", QString(good).replace(QStringLiteral("\"field\": \"riqi\""), QStringLiteral("\"field\": \"\"")),
         QStringLiteral("（columns[0].field）")},
        {"landscape typo", QString(good).replace(QStringLiteral("\"landscape\""), QStringLiteral("\"landscap\"")),
         QStringLiteral("（page.orientation）")},
    };
    for (const Case &c : cases) {
        // The target is already filled when the parser is called, so the last check can compare it
        // with its state before the call: a refused text must leave the caller's template as it
        // was.
        ReportTemplate t = fullTemplate();
        const ReportTemplate before = t;
        QString error;
        EXPECT_FALSE(parseReportTemplate(c.text, &t, &error)) << c.name;
        EXPECT_TRUE(error.startsWith(QStringLiteral("报表模板有误"))) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(c.expected)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(t, before) << c.name;
    }
}

TEST(ReportTemplateText, ReportKeepsItsTemplateWhenLoadingFails)
{
    Report report;
    ASSERT_TRUE(report.loadFromText(reportTemplateToText(fullTemplate())));
    QString error;
    // This text breaks off after the colon, so the failure comes from the parser; the path further
    // down fails earlier, when the file is read. In both cases the report must go on with the
    // template it already has.
    EXPECT_FALSE(report.loadFromText(QStringLiteral("{ \"format\": "), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(report.reportTemplate(), fullTemplate());
    EXPECT_FALSE(report.loadFromFile(QStringLiteral("/nonexistent/员工出勤一览表.fr3"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("无法读取")));
    EXPECT_EQ(report.reportTemplate(), fullTemplate());
}

TEST(ReportFormat, ValuesAreShownAsTheFormatSays)
{
    struct Case {
        QVariant value;
        const char *format;
        const char *expected;
    };
    // Money units are ten-thousandths, so 12345 is 1.2345 and is shown as 1.23, and 80000 without
    // a format is shown as 8 with no trailing zeros. The double 2.675 is stored slightly below
    // that value, yet 2.68 is expected, so rounding the bare binary value would not do. A text
    // that doesn't suit the format passes through unchanged, a null gives an empty text, and a
    // time of midnight is left out when no format is given.
    const QList<Case> cases = {
        {QVariant::fromValue(hostdb::Money::fromUnits(12345)), "0.00", "1.23"},
        {QVariant::fromValue(hostdb::Money::fromUnits(12355)), "0.00", "1.24"},        // half away from zero
        {QVariant::fromValue(hostdb::Money::fromUnits(-12355)), "0.00", "-1.24"},
        {QVariant::fromValue(hostdb::Money::fromUnits(-1)), "0.00", "0.00"},           // no "-0.00"
        {QVariant::fromValue(hostdb::Money::fromUnits(12345678901)), "#,##0.0000", "1,234,567.8901"},
        {QVariant::fromValue(hostdb::Money::fromUnits(80000)), "", "8"},
        {QVariant(2.675), "0.00", "2.68"},
        {QVariant(qlonglong(1234567)), "#,##0", "1,234,567"},
        {QVariant(qlonglong(7)), "0.00", "7.00"},
        {QVariant(QDateTime(QDate(2026, 12, 3), QTime(0, 0))), "yyyy-MM-dd", "2026-12-03"},
        {QVariant(QDateTime(QDate(2026, 12, 3), QTime(0, 0))), "", "2026-12-03"},
        {QVariant(QStringLiteral("2026-12-03")), "yyyy-MM-dd", "2026-12-03"},
        {QVariant(QStringLiteral("张三")), "0.00", "张三"},
        {QVariant(), "0.00", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatReportValue(c.value, QString::fromLatin1(c.format)), QString::fromUtf8(c.expected))
            << c.format << " " << c.value.toString().toStdString();
}

// --- layout -------------------------------------------------------------------------------

TEST(ReportLayout, RowsFillPagesByTheDocumentedGeometry)
{
    // No title, no bands, no grouping: each page holds the column titles and as many rows as
    // fit; the grand total follows the last row.
    ReportTemplate t;
    t.columns = {{QStringLiteral("ry_no"), QStringLiteral("编号"), 30, ReportAlign::Left, QString(), false}};
    t.grandTotal = true;
    // Points become millimetres (25.4 / 72), and a line takes 1.7 times the font height. A 10
    // point font would be 3.53 mm high and need a line of 6.00 mm.
    const double lh = t.fontSize * 25.4 / 72 * 1.7;
    const double body = 297 - t.marginTop - t.marginBottom;
    // The tiny addend keeps a body that is an exact multiple of the line height from losing a line
    // to floating-point error. One line is taken off for the column titles, which are repeated on
    // each page.
    const int perPage = int(std::floor(body / lh + 1e-9)) - 1;
    // The sizes lie around the page boundary. With perPage - 1 rows the grand total takes the last
    // free line of page 1; with perPage rows it moves alone to page 2; with 10 * perPage + 3 rows
    // there are 11 pages. No rows at all still give one page, which holds the total.
    for (int n : {0, 1, perPage - 1, perPage, perPage + 1, 10 * perPage + 3}) {
        ReportDocument doc;
        QString error;
        ASSERT_TRUE(layoutReport(t, attendanceRows(n), {}, QDateTime::currentDateTime(), &doc, &error));
        const int lines = n + 1;
        EXPECT_EQ(doc.pageCount(), std::max(1, (lines + perPage - 1) / perPage)) << n;
        int cells = 0;
        for (int p = 0; p < doc.pageCount(); ++p)
            for (const ReportItem &it : doc.page(p).items) {
                // The template has one column, so a row yields exactly one cell, and the sum over
                // all pages shows that no row is lost or repeated at a page break. The total line
                // must not count as a cell.
                cells += it.kind == ReportItem::Cell;
                EXPECT_GE(it.rect.top(), t.marginTop - 1e-6);
                EXPECT_LE(it.rect.bottom(), 297 - t.marginBottom + 1e-6);
            }
        EXPECT_EQ(cells, n);
    }
}

TEST(ReportLayout, GroupsHaveExactSubtotalsAndNoHeaderStandsAlone)
{
    const ReportTemplate t = attendanceTemplate();
    ReportData data = attendanceRows(700);
    // The template's columns that these rows lack.
    data.fields << QStringLiteral("dept_bjzu") << QStringLiteral("ry_xishu");
    // The two added values go at the end of the row, which keeps the positions of the earlier
    // fields and matches the order in which the field names were appended.
    for (QVariantList &r : data.rows)
        r << QStringLiteral("甲班") << QVariant::fromValue(hostdb::Money::fromUnits(12500));
    ReportDocument doc;
    QString error;
    const QHash<QString, QString> vars;
    ASSERT_TRUE(layoutReport(t, data, vars, QDateTime(QDate(2026, 12, 24), QTime(9, 5)), &doc, &error))
        << error.toStdString();

    // Expected sums in ten-thousandths, per department in order of first appearance.
    QStringList order;
    QHash<QString, std::int64_t> chuqin, jiaban;
    QHash<QString, int> count;
    // These indexes are positions in the source row: 3 is the department, 4 chuqin and 5 jiaban.
    // The document's totals are indexed by template column instead, where the same two values
    // stand at 5 and 6. Comparing whole units keeps the sums exact, with no rounding that could
    // hide a small difference.
    for (const QVariantList &r : data.rows) {
        const QString dept = r[3].toString();
        if (!order.contains(dept))
            order << dept;
        chuqin[dept] += r[4].value<hostdb::Money>().units();
        if (r[5].isValid())
            jiaban[dept] += r[5].value<hostdb::Money>().units();
        ++count[dept];
    }
    const int chuqinCol = 5, jiabanCol = 6, xishuCol = 7;
    ASSERT_EQ(doc.groups.size(), order.size());
    std::int64_t all = 0;
    for (int g = 0; g < order.size(); ++g) {
        EXPECT_EQ(doc.groups[g].value, order[g]);
        EXPECT_EQ(doc.groups[g].rows, count[order[g]]);
        EXPECT_EQ(doc.groups[g].totals[chuqinCol], chuqin[order[g]]) << g;
        EXPECT_EQ(doc.groups[g].totals[jiabanCol], jiaban[order[g]]) << g;
        // Each row holds 12500 units in this column, so a total of 0 shows that a column is summed
        // only if the template asks for it.
        EXPECT_EQ(doc.groups[g].totals[xishuCol], 0) << "no total asked";
        all += chuqin[order[g]];
    }
    EXPECT_EQ(doc.grandTotal.totals[chuqinCol], all);
    EXPECT_EQ(doc.grandTotal.rows, 700);

    // The subtotal lines show the sums (format 0.00) under their department's rows only.
    int subtotal = 0;
    QString dept;
    for (const ReportLine &line : allLines(doc)) {
        if (line.kind == ReportLine::GroupHeader)
            dept = order[subtotal];
        if (line.kind == ReportLine::Row) {
            EXPECT_EQ(line.values[3].toString(), dept);
        }
        if (line.kind == ReportLine::Subtotal) {
            EXPECT_EQ(line.texts[0], order[subtotal] + QStringLiteral(" 小计"));
            // The line carries the unrounded sum as its value, while its text is rounded to two
            // decimals. Both are checked, because a sum made from rounded texts could differ from
            // the exact one.
            EXPECT_EQ(line.values[chuqinCol].value<hostdb::Money>().units(), chuqin[order[subtotal]]);
            EXPECT_EQ(line.texts[chuqinCol],
                      formatReportValue(QVariant::fromValue(hostdb::Money::fromUnits(chuqin[order[subtotal]])),
                                        QStringLiteral("0.00")));
            ++subtotal;
        }
    }
    EXPECT_EQ(subtotal, order.size());
    EXPECT_EQ(doc.line(doc.lineCount() - 1).kind, ReportLine::GrandTotal);
    EXPECT_EQ(doc.line(doc.lineCount() - 1).texts[0], QStringLiteral("合计（700 人次）"));

    // Bands: page n of N and the date on every page; a group header never ends a page.
    ASSERT_GT(doc.pageCount(), 3);
    for (int p = 0; p < doc.pageCount(); ++p) {
        QStringList footers, headers;
        const ReportItem *lastBody = nullptr;
        // The page is kept in a variable because lastBody points into its items and is still used
        // after the loop. The check relies on the items being listed from top to bottom, so that
        // the last one found is the lowest on the page.
        const ReportPage page = doc.page(p);
        for (const ReportItem &it : page.items) {
            if (it.kind == ReportItem::PageFooter)
                footers << it.text;
            else if (it.kind == ReportItem::PageHeader)
                headers << it.text;
            else if (it.kind != ReportItem::Title)
                lastBody = &it;
        }
        // The template fills one of the three footer fields, so the page must have exactly one
        // footer item. Pages count from zero in the code and from one in print.
        EXPECT_EQ(footers, QStringList(QStringLiteral("第 %1 页 / 共 %2 页").arg(p + 1).arg(doc.pageCount())));
        EXPECT_TRUE(headers.contains(QStringLiteral("打印日期：2026-12-24")));
        ASSERT_TRUE(lastBody);
        EXPECT_NE(lastBody->kind, ReportItem::GroupHeader) << "page " << p + 1;
    }
}

TEST(ReportLayout, GroupHeaderIsNeverTheLastLineOfAPage)
{
    // First groups of every size around one page: one of them ends where only the next
    // group's header would still fit.
    ReportTemplate t;
    t.columns = {{QStringLiteral("dept_name"), QStringLiteral("部门"), 30, ReportAlign::Left, QString(), false},
                 {QStringLiteral("chuqin"), QStringLiteral("出勤"), 20, ReportAlign::Right, QStringLiteral("0.00"), true}};
    t.groupField = QStringLiteral("dept_name");
    for (int first = 30; first < 60; ++first) {
        ReportData d = attendanceRows(first + 5);
        // The departments made by the row generator are overwritten: the first group gets exactly
        // the number of rows under test, and the five remaining rows form the second group.
        for (int r = 0; r < d.rows.size(); ++r)
            d.rows[r][3] = r < first ? QStringLiteral("甲") : QStringLiteral("乙");
        ReportDocument doc;
        ASSERT_TRUE(layoutReport(t, d, {}, QDateTime::currentDateTime(), &doc, nullptr));
        for (int p = 0; p < doc.pageCount(); ++p) {
            const ReportItem *lastBody = nullptr;
            const ReportPage page = doc.page(p);
            for (const ReportItem &it : page.items)
                if (it.kind != ReportItem::PageHeader && it.kind != ReportItem::PageFooter)
                    lastBody = &it;
            ASSERT_TRUE(lastBody);
            EXPECT_NE(lastBody->kind, ReportItem::GroupHeader) << first << " rows, page " << p + 1;
        }
    }
}

TEST(ReportLayout, UngroupedRowsOfOneGroupComeTogether)
{
    ReportTemplate t = attendanceTemplate();
    // The generated rows have no such fields, and the layout refuses a template whose column has
    // no field. Both columns stand behind the department, which therefore keeps index 3.
    t.columns.removeIf([](const ReportColumn &c) { return c.field == "dept_bjzu" || c.field == "ry_xishu"; });
    ReportData d = attendanceRows(9);   // departments interleaved
    ReportDocument doc;
    ASSERT_TRUE(layoutReport(t, d, {}, QDateTime::currentDateTime(), &doc, nullptr));
    QStringList seen;
    QString last;
    // A change of department starts a new run of rows. If the department was already seen, its
    // rows were split by another group; rows 0, 3 and 6 belong together here although others lie
    // between them in the data.
    for (const ReportLine &line : allLines(doc))
        if (line.kind == ReportLine::Row && line.values[3].toString() != last) {
            last = line.values[3].toString();
            EXPECT_FALSE(seen.contains(last)) << last.toStdString() << " split";
            seen << last;
        }
}

TEST(ReportLayout, MissingFieldIsRefused)
{
    const ReportTemplate t = attendanceTemplate();
    ReportDocument doc;
    QString error;
    EXPECT_FALSE(layoutReport(t, attendanceRows(3), {}, QDateTime::currentDateTime(), &doc, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("dept_bjzu"))) << error.toStdString();
    // A refused layout must leave no half-made pages behind.
    EXPECT_EQ(doc.pageCount(), 0);
}

// A source that counts the values read from it.
class CountingSource : public ReportSource {
public:
    explicit CountingSource(ReportData data) : m_data(std::move(data)) { }
    QStringList fields() const override { return m_data.fields; }
    int rowCount() const override { return int(m_data.rows.size()); }
    // The method is const in the interface, so the counters are mutable. Repeated reads of one
    // value count each time in reads, while rowsRead holds a row once however often it is read.
    QVariant value(int row, int field) const override
    {
        ++reads;
        rowsRead.insert(row);
        return m_data.rows.at(row).value(field);
    }
    mutable qint64 reads = 0;
    mutable QSet<int> rowsRead;

private:
    ReportData m_data;
};

// The layout reads the rows once and keeps none of their texts; a page is made from its own
// rows only, when it is asked for, and again the same; a body line likewise.
TEST(ReportLayout, PagesAreMadeFromTheirRowsWhenAsked)
{
    ReportTemplate t = attendanceTemplate();
    t.columns.removeIf([](const ReportColumn &c) { return c.field == "dept_bjzu" || c.field == "ry_xishu"; });
    const int n = 2000;
    // The test keeps its own pointer to the source, so it can see and reset the counters while the
    // document goes on reading from the same object.
    auto source = std::make_shared<CountingSource>(attendanceRows(n));
    ReportDocument doc;
    ASSERT_TRUE(layoutReport(t, source, {}, QDateTime::currentDateTime(), &doc, nullptr));
    ASSERT_GT(doc.pageCount(), 20);
    EXPECT_EQ(source->rowsRead.size(), n);
    // Six columns are left, and the group field may be read once more per row, so at most 2000 * 7
    // = 14000 reads are allowed. A second pass over the rows would go beyond that.
    EXPECT_LE(source->reads, qint64(n) * (t.columns.size() + 1));

    // The second document is laid out from an equal set of rows held apart from the counting
    // source, so comparing its pages leaves the counters alone.
    const ReportDocument whole = [&] {
        ReportDocument copy;
        layoutReport(t, attendanceRows(n), {}, QDateTime::currentDateTime(), &copy, nullptr);
        return copy;
    }();
    for (int p : {0, 7, doc.pageCount() - 1}) {
        source->reads = 0;
        source->rowsRead.clear();
        const ReportPage page = doc.page(p);
        int cells = 0;
        for (const ReportItem &it : page.items)
            cells += it.kind == ReportItem::Cell;
        // A row that is read must give one cell per column and nothing else may be read. Subtotals
        // on the page therefore have to come from the sums made during layout: adding them up
        // again would read rows whose cells aren't on this page.
        EXPECT_EQ(source->rowsRead.size() * t.columns.size(), cells) << "page " << p + 1;
        EXPECT_EQ(source->reads, cells) << "page " << p + 1;
        // The same items as the layout of a copy of the rows gives.
        const ReportPage other = whole.page(p);
        ASSERT_EQ(page.items.size(), other.items.size());
        for (int i = 0; i < page.items.size(); ++i) {
            EXPECT_EQ(page.items[i].text, other.items[i].text);
            EXPECT_EQ(page.items[i].rect, other.items[i].rect);
        }
    }
    source->reads = 0;
    // Rows far outnumber headers and subtotals, so the middle of the document falls inside a
    // group. Making that one line must cost one read per column.
    const ReportLine line = doc.line(doc.lineCount() / 2);
    EXPECT_EQ(line.kind, ReportLine::Row);
    EXPECT_EQ(source->reads, t.columns.size());
}

// --- the report over a dataset: PDF, spreadsheet, picture ---------------------------------

class ReportFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        m_conn = hostdb::Connection::openServer(m_dir.filePath(QStringLiteral("server")), hostdb::Dialect::Server,
                                                QStringLiteral("host"), &error);
        ASSERT_TRUE(m_conn) << error.toStdString();
        exec(QStringLiteral("create table F_Attendance (At_ID int IDENTITY(1,1),riqi datetime,ry_no varchar(20),"
                            "ry_name varchar(20),dept_name varchar(20),chuqin money,dept_bjzu nvarchar(20),"
                            "ry_xishu money,jiaban money)"));
        const QStringList depts = {QStringLiteral("一车间"), QStringLiteral("二车间")};
        // Even numbers go to the first department and odd ones to the second, 60 persons each. The
        // person number is padded to three digits so that sorting it as text in the query gives
        // the numeric order.
        for (int i = 0; i < 120; ++i)
            exec(QStringLiteral("insert into F_Attendance (riqi,ry_no,ry_name,dept_name,chuqin,dept_bjzu,ry_xishu,jiaban) "
                                "values (?,?,?,?,?,?,?,?)"),
                 hostdb::Params(QVariantList{QStringLiteral("2026-12-%1").arg(1 + i % 20, 2, 10, QLatin1Char('0')),
                                 QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("员工%1").arg(i),
                                 depts[i % 2], i % 7 == 0 ? QStringLiteral("7.5") : QStringLiteral("8"),
                                 QStringLiteral("甲班"), QStringLiteral("1.2"), i % 3 == 0 ? QStringLiteral("1.25") : QString()}));
        // (an empty text in the money column jiaban: an empty cell in a spreadsheet, which
        // the xls reader refuses when it is written as an empty string)
        m_ds.setConnection(m_conn.get());
        m_ds.setSql(QStringLiteral("select * from F_Attendance order by dept_name,ry_no"));
        ASSERT_TRUE(m_ds.open()) << m_ds.lastError().describe().toStdString();
        ASSERT_TRUE(m_report.loadFromFile(shippedTemplatePath(), &error)) << error.toStdString();
        // The report finds its rows by this name, which must be the one the template gives as its
        // dataset.
        m_report.setDataset(QStringLiteral("frxDBDataset1"), &m_ds);
    }

    void exec(const QString &sql, const hostdb::Params &params = {})
    {
        const hostdb::DbResult r = m_conn->exec(sql, params);
        // A failed ASSERT leaves this helper and not its caller. The test is marked as failed but
        // carries on with the statements after the call.
        ASSERT_TRUE(r.ok) << r.describe().toStdString();
    }

    // Members are destroyed in reverse order: the report goes before the dataset it reads, the
    // dataset before its connection, and the folder with the database files last. Keep this order
    // when adding members.
    QTemporaryDir m_dir;
    std::unique_ptr<hostdb::Connection> m_conn;
    hostdb::Dataset m_ds;
    Report m_report;
};

TEST_F(ReportFileTest, PdfHasTheReportsPages)
{
    QString error;
    ASSERT_TRUE(m_report.prepare(&error)) << error.toStdString();
    const int pages = m_report.document().pageCount();
    ASSERT_GE(pages, 3);
    const QString file = m_dir.filePath(QStringLiteral("员工出勤一览表.pdf"));
    ASSERT_TRUE(m_report.exportPdf(file, &error)) << error.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // The count in the page tree and the number of page objects are taken separately, so a tree
    // that doesn't match its pages is noticed.
    EXPECT_EQ(pdfPageCount(pdf), pages);
    EXPECT_EQ(pdfPageObjects(pdf), pages);

    // A folder that does not exist: refused, nothing written.
    const QString bad = m_dir.filePath(QStringLiteral("无此目录/报表.pdf"));
    EXPECT_FALSE(m_report.exportPdf(bad, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("无法写入")));
    EXPECT_FALSE(QFile::exists(bad));

    // The first page as a picture: something drawn in the title's place.
    const QImage img = reportPageImage(m_report.document(), 0, 100);
    // The page is A4 upright at 100 dots per inch: 210 / 25.4 * 100 is 826.8, rounded to 827
    // pixels.
    EXPECT_EQ(img.width(), qRound(210 / 25.4 * 100));
    // Only the top eighth of the picture is searched, about 37 mm. The threshold of 50 dark pixels
    // rules out an empty page without depending on the font that is installed.
    int dark = 0;
    for (int y = 0; y < img.height() / 8; ++y)
        for (int x = 0; x < img.width(); ++x)
            dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(dark, 50);
    // KORVEX_REPORT_PNG=folder: every page as a picture, to look at.
    if (qEnvironmentVariableIsSet("KORVEX_REPORT_PNG"))
        for (int p = 0; p < pages; ++p)
            reportPageImage(m_report.document(), p, 100)
                .save(QStringLiteral("%1/page%2.png").arg(qEnvironmentVariable("KORVEX_REPORT_PNG")).arg(p + 1));
}

TEST_F(ReportFileTest, SpreadsheetHoldsGroupsRowsAndSubtotals)
{
    const QString file = m_dir.filePath(QStringLiteral("员工出勤一览表.csv"));
    const ExportResult r = m_report.exportSpreadsheet(file);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The byte order mark would otherwise stick to the first caption. The lines are split at CRLF
    // first; if that gives a single piece, the text is split again at plain line feeds.
    QStringList lines = readText(file).remove(QChar(0xFEFF)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (lines.size() == 1)
        lines = readText(file).remove(QChar(0xFEFF)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // captions, 2 × (header + 60 rows + subtotal), grand total
    ASSERT_EQ(lines.size(), 1 + 2 * 62 + 1);
    EXPECT_EQ(lines[0], QStringLiteral("日期,编号,姓名,部门,班组,出勤,加班,技能系数"));
    // The query's order (pinyin: 二 before 一) decides the groups' order.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("部门：二车间（60 人次）"))) << lines[1].toStdString();
    // 二车间: odd persons; 7.5 for odd multiples of 7 (7, 21, …, 119: 9 persons), else 8;
    // overtime 1.25 for odd multiples of 3 (3, 9, …, 117: 20 persons).
    const QString sub = lines[62];
    EXPECT_TRUE(sub.startsWith(QStringLiteral("二车间 小计,"))) << sub.toStdString();
    EXPECT_TRUE(sub.contains(QStringLiteral(",475.50,25.00,"))) << sub.toStdString();
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("合计（120 人次）"))) << lines.last().toStdString();
}

TEST_F(ReportFileTest, XlsHoldsSubtotalsAsNumbers)
{
    const QString file = m_dir.filePath(QStringLiteral("report.xls"));
    const ExportResult r = m_report.exportSpreadsheet(file, ExportFormat::Xls);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    QList<readers::Sheet> sheets;
    QString error;
    ASSERT_TRUE(readers::readXls(file, &sheets, &error)) << error.toStdString();
    ASSERT_EQ(sheets.size(), 1);
    const readers::Sheet &sheet = sheets[0];
    ASSERT_EQ(sheet.size(), 1 + 2 * 62 + 1);
    EXPECT_EQ(sheet[62][0].text, QStringLiteral("二车间 小计"));
    // The cell must be stored as a number and not as its formatted text, so that a spreadsheet can
    // calculate with it. Column 5 is chuqin, as in the template.
    EXPECT_EQ(sheet[62][5].type, readers::Cell::Number);
    EXPECT_DOUBLE_EQ(sheet[62][5].number, 475.5);
    EXPECT_DOUBLE_EQ(sheet.last()[5].number, 951.0);   // 2 × 475.5
}

TEST_F(ReportFileTest, ExportToFileFollowsTheSuffix)
{
    struct Case {
        const char *name;
        QByteArray magic;   // the file's first bytes
    };
    // The upper-case suffix shows that letter case doesn't matter. The contents are judged by
    // their first bytes, because a wrong format under the right name would otherwise go unnoticed.
    const QList<Case> cases = {
        {"a.pdf", "%PDF-"}, {"b.PDF", "%PDF-"}, {"c.xls", "\xD0\xCF\x11\xE0"}, {"d.xlsx", "PK"},
        {"e.csv", "\xEF\xBB\xBF\xE6\x97\xA5"},   // BOM, 日
        {"f.unknown", "\xD0\xCF\x11\xE0"},         // xls when the suffix is none of ours
    };
    for (const Case &c : cases) {
        const QString file = m_dir.filePath(QString::fromLatin1(c.name));
        const ExportResult r = m_report.exportToFile(file);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error.toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_TRUE(f.read(8).startsWith(c.magic)) << c.name;
    }
}

TEST_F(ReportFileTest, PrintingGoesToThePrinterPagesItNames)
{
    ASSERT_TRUE(m_report.prepare());
    const int pages = m_report.document().pageCount();
    ASSERT_GE(pages, 3);
    struct Case {
        int from, to;
        int expected;
    };
    // A start of 0 means that no range is set, and then all pages are printed. The other two cases
    // take a range in the middle and the last page alone; ranges count from one, and the earlier
    // check for three pages makes 2-3 exist.
    for (const Case &c : {Case{0, 0, pages}, Case{2, 3, 2}, Case{pages, pages, 1}}) {
        const QString file = m_dir.filePath(QStringLiteral("print%1-%2.pdf").arg(c.from).arg(c.to));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        if (c.from > 0)
            printer.setPageRanges(QPageRanges::fromString(QStringLiteral("%1-%2").arg(c.from).arg(c.to)));
        ASSERT_TRUE(m_report.printTo(&printer));
        // The file is read straight after the call, so printing must be complete when printTo
        // returns.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(pdfPageCount(f.readAll()), c.expected) << c.from << "-" << c.to;
    }
}

// The report keeps no copy of the rows: when the dataset's rows change, a shown report is
// laid out again from them (at once while the preview is on the screen, when it comes back
// otherwise) on the same page; a document of the rows before makes no page of the new rows;
// an export after a change writes the rows as they are.
TEST_F(ReportFileTest, AShownReportFollowsItsRows)
{
    QWidget window;
    // The window owns the preview and deletes it at the end of the test, while the report in the
    // fixture still exists.
    auto *preview = new ReportPreview(&window);
    window.resize(900, 700);
    window.show();
    m_report.setPreview(preview);
    ASSERT_TRUE(m_report.showReport());
    ASSERT_EQ(m_report.document().grandTotal.rows, 120);
    preview->setCurrentPage(1);
    // This copy stands for a document someone still holds when the rows change. It can't make its
    // old pages from the new rows, so it must say that it is out of date and give empty pages and
    // lines instead of mixed ones.
    const ReportDocument before = m_report.document();

    exec(QStringLiteral("delete from F_Attendance where dept_name='二车间'"));
    ASSERT_TRUE(m_ds.refresh());
    EXPECT_TRUE(before.isOutOfDate());
    EXPECT_TRUE(before.page(before.pageCount() - 1).items.isEmpty());
    EXPECT_TRUE(before.line(before.lineCount() - 1).texts.isEmpty());
    EXPECT_FALSE(preview->shownPage().items.isEmpty()) << "the page shown stays until the new layout";
    // The new layout waits for the event loop, so the checks above see the state between the
    // change and the layout, and those below the state after it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(preview->document().isOutOfDate());
    EXPECT_EQ(preview->document().grandTotal.rows, 60);
    ASSERT_EQ(preview->document().groups.size(), 1);
    EXPECT_EQ(preview->document().groups[0].value, QStringLiteral("一车间"));
    // The remaining 60 rows still fill a second page, so the position can be kept.
    EXPECT_EQ(preview->currentPage(), 1);
    bool second = false;
    for (const ReportItem &it : preview->shownPage().items)
        second = second || it.text.contains(QStringLiteral("二车间"));
    EXPECT_FALSE(second);

    // Hidden: nothing is laid out until the preview shows again.
    window.hide();
    exec(QStringLiteral("insert into F_Attendance (riqi,ry_no,ry_name,dept_name,chuqin) "
                        "values ('2026-12-31','900','新人','三车间',8)"));
    ASSERT_TRUE(m_ds.refresh());
    QCoreApplication::processEvents();
    // The events have been processed and the document is still the old one, so it was the hidden
    // window that held the layout back. The new row then brings the total to 61 once the window
    // shows again.
    EXPECT_TRUE(preview->document().isOutOfDate());
    window.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(preview->document().isOutOfDate());
    EXPECT_EQ(preview->document().grandTotal.rows, 61);

    // Without a preview: the export lays the rows out as they are.
    Report other;
    ASSERT_TRUE(other.loadFromFile(shippedTemplatePath()));
    other.setDataset(QStringLiteral("frxDBDataset1"), &m_ds);
    // The report is prepared before the rows change, so its document is out of date when the
    // export starts and the export has to lay it out again. A report never prepared wouldn't test
    // that.
    ASSERT_TRUE(other.prepare());
    exec(QStringLiteral("delete from F_Attendance where dept_name='三车间'"));
    ASSERT_TRUE(m_ds.refresh());
    const QString file = m_dir.filePath(QStringLiteral("after.xls"));
    const ExportResult r = other.exportSpreadsheet(file, ExportFormat::Xls);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The caption row isn't included in this count, unlike in the number of rows found in the
    // sheet by the earlier tests.
    EXPECT_EQ(r.rows, 60 + 3);   // group header, rows, subtotal, grand total
    EXPECT_EQ(other.document().grandTotal.rows, 60);
}

TEST_F(ReportFileTest, EmptyReportShowsOneBlankPage)
{
    // This report has a dataset but no template. Showing it counts as success and gives one page
    // without items, so the preview has a page to show.
    Report empty;
    empty.setDataset(QStringLiteral("frxDBDataset1"), &m_ds);
    ReportPreview preview;
    empty.setPreview(&preview);
    EXPECT_TRUE(empty.showReport());
    EXPECT_EQ(preview.pageCount(), 1);
    EXPECT_TRUE(preview.document().page(0).items.isEmpty());

    // A closed dataset: refused with the dataset's name, the preview shows a blank page.
    m_ds.close();
    QString error;
    m_report.setPreview(&preview);
    EXPECT_FALSE(m_report.showReport(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("frxDBDataset1")));
    EXPECT_EQ(preview.pageCount(), 1);
}

// --- preview ------------------------------------------------------------------------------

TEST_F(ReportFileTest, PreviewNavigatesPagesAndZooms)
{
    ReportPreview preview;
    preview.resize(900, 700);
    preview.show();
    m_report.setPreview(&preview);
    ASSERT_TRUE(m_report.showReport());
    const int pages = preview.pageCount();
    ASSERT_GE(pages, 3);
    // The controls are found by their object names, so renaming one in the preview breaks this
    // test. All pointers are checked together before the first is used.
    auto *first = preview.findChild<QToolButton *>(QStringLiteral("ReportFirstPage"));
    auto *prior = preview.findChild<QToolButton *>(QStringLiteral("ReportPriorPage"));
    auto *next = preview.findChild<QToolButton *>(QStringLiteral("ReportNextPage"));
    auto *last = preview.findChild<QToolButton *>(QStringLiteral("ReportLastPage"));
    auto *number = preview.findChild<QSpinBox *>(QStringLiteral("ReportPageNumber"));
    auto *zoomIn = preview.findChild<QToolButton *>(QStringLiteral("ReportZoomIn"));
    auto *zoomOut = preview.findChild<QToolButton *>(QStringLiteral("ReportZoomOut"));
    ASSERT_TRUE(first && prior && next && last && number && zoomIn && zoomOut);

    EXPECT_EQ(preview.currentPage(), 0);
    EXPECT_FALSE(first->isEnabled());
    EXPECT_FALSE(prior->isEnabled());
    // The preview counts pages from zero and the number box from one, so the second page is 1 in
    // the first check and 2 in the second.
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_EQ(number->value(), 2);
    QTest::mouseClick(last, Qt::LeftButton);
    EXPECT_EQ(preview.currentPage(), pages - 1);
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(last->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);   // disabled: stays
    EXPECT_EQ(preview.currentPage(), pages - 1);
    QTest::mouseClick(prior, Qt::LeftButton);
    EXPECT_EQ(preview.currentPage(), pages - 2);
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(preview.currentPage(), 0);

    // Keys on the preview.
    QTest::keyClick(&preview, Qt::Key_PageDown);
    QTest::keyClick(&preview, Qt::Key_PageDown);
    EXPECT_EQ(preview.currentPage(), 2);
    QTest::keyClick(&preview, Qt::Key_PageUp);
    EXPECT_EQ(preview.currentPage(), 1);
    QTest::keyClick(&preview, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(preview.currentPage(), pages - 1);

    // A page number typed into the box.
    number->setFocus();
    number->selectAll();
    // The page changes while the number is being typed, without Enter or a change of focus.
    QTest::keyClicks(number, QStringLiteral("2"));
    EXPECT_EQ(preview.currentPage(), 1);
    number->selectAll();
    // The box may accept the first digit of a longer number and refuse the rest, so the page
    // reached isn't fixed. What must hold is that it lies within the report.
    QTest::keyClicks(number, QString::number(pages + 5));   // beyond the last page: not taken
    EXPECT_LE(preview.currentPage(), pages - 1);

    // Zoom steps and their limits.
    preview.setZoom(1.0);
    // One step is 0.25: in goes from 1.0 to 1.25, and two steps out lead over 1.0 to 0.75. A value
    // set below the minimum is raised to 0.25, where the button for zooming out is disabled.
    QTest::mouseClick(zoomIn, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(preview.zoom(), 1.25);
    QTest::mouseClick(zoomOut, Qt::LeftButton);
    QTest::mouseClick(zoomOut, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(preview.zoom(), 0.75);
    preview.setZoom(0.1);
    EXPECT_DOUBLE_EQ(preview.zoom(), 0.25);
    EXPECT_FALSE(zoomOut->isEnabled());
    const QWidget *view = preview.findChild<QWidget *>(QStringLiteral("ReportPageView"));
    ASSERT_TRUE(view);
    const int small = view->width();
    preview.setZoom(2.0);
    // From 0.25 to 2.0 the page grows eightfold. Asking for more than seven times leaves room for
    // rounding and for any part of the width that doesn't scale.
    EXPECT_GT(view->width(), 7 * small);
    preview.fitWidth();
    EXPECT_LT(preview.zoom(), 2.0);
}

// --- designer -----------------------------------------------------------------------------

TEST_F(ReportFileTest, DesignerEditsColumnsGroupingAndBands)
{
    const ReportTemplate start = m_report.reportTemplate();
    // The list at the end gives captions to fields; the column added below takes its heading for
    // At_ID from there.
    ReportDesigner designer(start, reportDataFromDataset(&m_ds),
                            {{QStringLiteral("ry_name"), QStringLiteral("姓名")}, {QStringLiteral("At_ID"), QStringLiteral("序号")}});
    designer.show();
    EXPECT_EQ(designer.reportTemplate(), start);
    EXPECT_GE(designer.preview()->pageCount(), 3);

    auto *table = designer.findChild<QTableWidget *>(QStringLiteral("ReportDesignerColumns"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), start.columns.size());

    // Remove the last column, move "姓名" to the front, add a column after it.
    table->selectRow(int(start.columns.size()) - 1);
    QTest::mouseClick(designer.findChild<QPushButton *>(QStringLiteral("ReportDesignerRemoveColumn")), Qt::LeftButton);
    table->selectRow(2);
    // The second click works without selecting again, so the selection must move along with the
    // row: ry_name goes from row 2 to row 0. The new column then goes in behind it. At_ID and
    // ry_xishu are the fields without a column at this point, and At_ID is the one expected.
    QTest::mouseClick(designer.findChild<QPushButton *>(QStringLiteral("ReportDesignerColumnUp")), Qt::LeftButton);
    QTest::mouseClick(designer.findChild<QPushButton *>(QStringLiteral("ReportDesignerColumnUp")), Qt::LeftButton);
    QTest::mouseClick(designer.findChild<QPushButton *>(QStringLiteral("ReportDesignerAddColumn")), Qt::LeftButton);
    ReportTemplate t = designer.reportTemplate();
    QStringList fields;
    for (const ReportColumn &c : t.columns)
        fields << c.field;
    EXPECT_EQ(fields, QStringList({"ry_name", "At_ID", "riqi", "ry_no", "dept_name", "dept_bjzu", "chuqin", "jiaban"}));
    EXPECT_EQ(t.columns[1].caption, QStringLiteral("序号"));

    // Typed title of a column and its width.
    auto *caption = qobject_cast<QLineEdit *>(table->cellWidget(0, 1));
    ASSERT_TRUE(caption);
    caption->selectAll();
    QTest::keyClicks(caption, QStringLiteral("Name"));
    EXPECT_EQ(designer.reportTemplate().columns[0].caption, QStringLiteral("Name"));
    // Row 7 is jiaban after the changes above, and cell 5 of a row holds its total flag. The flag
    // is set in the template at the start, so clearing it is a real change that the designer has
    // to pick up.
    auto *total = qobject_cast<QCheckBox *>(table->cellWidget(7, 5));
    ASSERT_TRUE(total);
    total->setChecked(false);
    EXPECT_FALSE(designer.reportTemplate().columns[7].total);

    // No grouping; a footer text with the page field inserted at the cursor.
    auto *group = designer.findChild<QComboBox *>(QStringLiteral("ReportDesignerGroupField"));
    // The first entry of the list stands for no grouping.
    group->setCurrentIndex(0);
    EXPECT_TRUE(designer.reportTemplate().groupField.isEmpty());
    auto *footerLeft = designer.findChild<QLineEdit *>(QStringLiteral("ReportDesignerFooterLeft"));
    footerLeft->setFocus();
    QTest::keyClicks(footerLeft, QStringLiteral("Page "));
    // The placeholder goes in behind the text just typed. The left footer is empty in the
    // template, so nothing else may remain in it.
    QTest::mouseClick(designer.findChild<QPushButton *>(QStringLiteral("ReportDesignerInsertPage")), Qt::LeftButton);
    EXPECT_EQ(designer.reportTemplate().pageFooter.left, QStringLiteral("Page {page}"));

    designer.refreshPreview();
    if (qEnvironmentVariableIsSet("KORVEX_REPORT_PNG")) {
        designer.resize(1200, 760);
        designer.grab().save(qEnvironmentVariable("KORVEX_REPORT_PNG") + QStringLiteral("/designer.png"));
    }
    const ReportDocument &doc = designer.preview()->document();
    // Without a group field the layout makes no groups, which shows that the preview follows the
    // edits. The footer item must hold the page number in place of the placeholder: page 0 prints
    // as 1.
    EXPECT_TRUE(doc.groups.isEmpty());
    bool footerShown = false;
    for (const ReportItem &it : doc.page(0).items)
        footerShown = footerShown || (it.kind == ReportItem::PageFooter && it.text == QStringLiteral("Page 1"));
    EXPECT_TRUE(footerShown);

    // What the designer made is a valid template.
    ReportTemplate back;
    QString error;
    EXPECT_TRUE(parseReportTemplate(reportTemplateToText(designer.reportTemplate()), &back, &error)) << error.toStdString();
    EXPECT_EQ(back, designer.reportTemplate());
}
