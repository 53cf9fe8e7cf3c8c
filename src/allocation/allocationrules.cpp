/*
 * Turns typed field texts and grid cells into numbers, adds them up over the chosen workers and
 * builds the candidate queries as text. Typed text goes through parseNumber, which applies
 * passesCharacterTest first; grid cells go through cellNumber, on which the sums rest. The query
 * builders start from selectList, so the page number fixes the columns that come back. Pages count
 * from 0: page 2 is the one captioned ③. No state is kept between calls; the caller runs the SQL
 * and binds :riqi or :pat.
 */
#include "allocationrules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korvex::rules {

QString numberText(double value)
{
    if (!std::isfinite(value) || value == 0)
        return QStringLiteral("0"); // also for -0
    // The fewest significant digits (at most 15) that give the 15-digit rounding back.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    const double target = std::strtod(buf, nullptr);
    int digits = 15;
    // Tries ever more digits until the text reads back as target: 2.5 stops at n = 2, 100 at n = 1
    // ("1e+02"). If none does, 15 stays.
    for (int n = 1; n < 15; ++n) {
        std::snprintf(buf, sizeof buf, "%.*g", n, value);
        if (std::strtod(buf, nullptr) == target) {
            digits = n;
            break;
        }
    }
    // Written without exponent (the number check accepts digits, '-' and '.' only).
    const int exponent = int(std::floor(std::log10(std::fabs(target))));
    if (exponent >= 15 || exponent < -20) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, value);
        return QString::fromLatin1(buf);
    }
    // Digits left after the point: 2.5 has digits 2, exponent 0, so 1; 0.05 has digits 1, exponent
    // -2, so 2; 100 would give -2 and is held at 0.
    const int decimals = std::max(0, digits - 1 - exponent);
    QString text = QString::number(target, 'f', decimals);
    // Zeros are cut only behind a decimal point, otherwise "100" would shrink to "1".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

bool passesCharacterTest(const QString &text)
{
    for (const QChar c : text.trimmed()) {
        // isDigit also accepts digits of other scripts, hence the limit to ASCII.
        if (!(c.isDigit() && c.unicode() < 128) && c != u'-' && c != u'.')
            return false;
    }
    return true;
}

std::optional<double> parseNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || !passesCharacterTest(t))
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok); // C locale: one optional sign, digits, one '.'
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

NumberCheck checkNumbers(const QString &prefix, int first, int last,
    const std::function<std::optional<QString>(const QString &)> &textOf)
{
    NumberCheck result;
    for (int i = first; i <= last; ++i) {
        const QString name = prefix + QString::number(i);
        const std::optional<QString> text = textOf(name);
        if (!text)
            continue;
        QString t = text->trimmed();
        // An empty field never fails the check. With the texts "5", "" and "1.2.3" in fields 1 to
        // 3, field 2 is listed in emptied and field 3 in failed; emptied stays filled on failure.
        if (t.isEmpty()) {
            result.emptied << name;
            t = QStringLiteral("0");
        }
        if (!parseNumber(t)) {
            result.ok = false;
            result.failed = name;
            return result;
        }
    }
    return result;
}

std::optional<double> cellNumber(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The variant's own conversion comes first, so a text cell "1e3" counts as 1000 here although
    // parseNumber refuses it.
    const double v = value.toDouble(&ok);
    if (ok)
        return v;
    return parseNumber(text);
}

double columnSum(const QList<QVariant> &values, double defaultValue)
{
    if (values.isEmpty())
        return 0;
    // A single row ignores defaultValue: one empty cell gives 0, while an empty cell and a 4 with
    // default 8 give 12. Unreadable text counts like an empty cell.
    if (values.size() == 1)
        return cellNumber(values.first()).value_or(0);
    double sum = 0;
    for (const QVariant &v : values)
        sum += cellNumber(v).value_or(defaultValue);
    return sum;
}

double productSum(const QList<QVariant> &a, const QList<QVariant> &b)
{
    double sum = 0;
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        sum += cellNumber(a[i]).value_or(0) * cellNumber(b[i]).value_or(0);
    return sum;
}

double attendanceOvertimeSum(const QList<QVariant> &attendance, const QList<QVariant> &overtime,
    double factor)
{
    double sum = 0;
    // Rows beyond the shorter list are left out. Attendance 8 and empty with overtime 2 and 4 at
    // factor 1.5 gives 11 + 6 = 17.
    const qsizetype n = std::min(attendance.size(), overtime.size());
    for (qsizetype i = 0; i < n; ++i)
        sum += cellNumber(attendance[i]).value_or(0) + cellNumber(overtime[i]).value_or(0) * factor;
    return sum;
}

QString pageCaption(int page)
{
    static const char *const captions[kPageCount] = { "  ①批量新增", "  ②均摊   ", "  ③按系数   ",
        "  ④按出勤时间", "  ⑤系数+出勤时间  ", "  ⑥出勤+加班", " ⑦质量等级+出勤T+" };
    if (page < 0 || page >= kPageCount)
        return {};
    return QString::fromUtf8(captions[page]);
}

QString pageKey(int page)
{
    static const char *const keys[kPageCount] = { "F_jijm_NOFT", "F_jijm_JTFT", "F_jijm_XSFT",
        "F_jijm_CQFT", "F_jijm_XSCQFT", "F_jijm_CQJBFT", "F_jijm_ZLDJFT" };
    if (page < 0 || page >= kPageCount)
        return {};
    return QString::fromLatin1(keys[page]);
}

QString selectList(int page)
{
    // The batch generator finds the worker columns by these aliases, so renaming one here means
    // renaming its constant there; otherwise the column is not found and its values stay empty.
    const QString base
        = QStringLiteral("select ry_no as 人员编号,ry_name as 姓名,dept_name as 部门,"
                         "dept_bjzu as 班组");
    switch (page) {
    case 2:
        return base + QStringLiteral(",ry_xishu as 技能系数 from ");
    case 3:
    case 6:
        return base + QStringLiteral(",chuqin as 出勤 from ");
    case 4:
        return base + QStringLiteral(",ry_xishu as 技能系数,chuqin as 出勤 from ");
    case 5:
        return base + QStringLiteral(",chuqin as 出勤,jiaban as 加班 from ");
    default:
        return base + QStringLiteral(" from ");
    }
}

QString personTypeKey(int page)
{
    return QStringLiteral("Person_type") + QString::number(page);
}

bool hasItemsPanel(int page)
{
    return page >= 2 && page <= 6;
}
bool hasPersonSource(int page)
{
    return page >= 3 && page <= 6;
}

QStringList itemCaptions(const QString &gridwidthText)
{
    QStringList out;
    for (const QString &part : gridwidthText.split(u',')) {
        // The text from itemText ends in a comma, which leaves an empty last part: "A,B," must
        // give back just A and B. A caption containing a comma would come back as two.
        if (!part.isEmpty())
            out << part;
    }
    return out;
}

QString itemText(const QStringList &tickedCaptions)
{
    QString text;
    for (const QString &c : tickedCaptions)
        text += c + u',';
    return text.trimmed();
}

QString candidatesFromTable(int page, const QString &table)
{
    return selectList(page) + table + QStringLiteral("  order by ry_no");
}

QString candidatesFromAttendance(int page, const QString &snapshot, bool orderByNumber)
{
    return selectList(page)
        + QStringLiteral("F_Attendance where chuqin >0 and chuqin is not null and ry_no in "
                         "(select ry_no from ")
        + snapshot + QStringLiteral(") and riqi=:riqi")
        + (orderByNumber ? QStringLiteral(" order by ry_no")
                         : QStringLiteral(" order by dept_name,ry_no"));
}

QString quickSearch(
    int page, const QString &snapshot, const QString &field, bool all, const QString &rowCondition)
{
    QString sql = selectList(page) + snapshot;
    const QString c = rowCondition.trimmed();
    // With all set the text has no :pat, so the pattern is bound only in the other case. An empty
    // row condition must add no "where" or "and", or the statement would break off before "order
    // by".
    if (all) {
        if (!c.isEmpty())
            sql += QStringLiteral(" where ") + c;
    } else {
        sql += QStringLiteral(" where ") + field + QStringLiteral(" like :pat");
        if (!c.isEmpty())
            sql += QStringLiteral(" and ") + c;
    }
    return sql + QStringLiteral(" order by ry_no");
}

QString searchPattern(const QString &value)
{
    // An empty value gives "%%", which matches every non-null text; a % or _ typed by the user
    // keeps its wildcard meaning.
    return u'%' + value.trimmed() + u'%';
}

QString selectedTabCaption(int count)
{
    return QStringLiteral("已选择人员") + QString::number(count) + QStringLiteral("人");
}

} // namespace korvex::rules
