/*
 * Computes how a batch total is split between workers and words the messages that go with it,
 * without widgets or database access. workerWeight() turns one worker's values into a weight, and
 * share() applies total ÷ divisor to it; the caller supplies the divisor. No call leaves state
 * behind for the next.
 */
#include "formulas.h"

#include "allocationrules.h"

namespace korvex::formulas {

bool sharesByItems(int page)
{
    // Relies on the four page constants being consecutive, 2 to 5.
    return page >= kPageCoefficient && page <= kPageOvertime;
}

QString zeroDivisorMessage(int page)
{
    switch (page) {
    case kPageCoefficient: return QStringLiteral("系数总和为0，不能完成计算！");
    case kPageAttendance: return QStringLiteral("出勤总和为0，不能完成计算！");
    case kPageCoefAttendance: return QStringLiteral("总和为0，不能完成计算！");
    case kPageOvertime: return QStringLiteral("出勤加班总和为0，不能完成计算！");
    default: return {};
    }
}

Weight workerWeight(int page, const WorkerValues &worker, double standardHours,
                    bool fromAttendanceSheet, long double overtimeFactor)
{
    // On page ⑤ one empty value is enough to make the weight 0, since the two are multiplied.
    const long double coef = worker.coefficient.value_or(0.0);
    const long double att = worker.attendance.value_or(0.0);
    const long double over = worker.overtime.value_or(0.0);
    Weight w;
    switch (page) {
    case kPageCoefficient:
        w.value = coef;
        break;
    case kPageAttendance:
        // Tests for an empty cell, not for zero: an entered 0 gives weight 0 and never takes the
        // standard hours.
        if (worker.attendance) {
            w.value = att;
        } else if (fromAttendanceSheet) {
            w.status = Weight::Status::MissingAttendance;
        } else {
            w.value = standardHours;
        }
        break;
    case kPageCoefAttendance:
        w.value = coef * att;
        break;
    case kPageOvertime:
        // 8 hours and 2 overtime hours at factor 1.5 weigh 8 + 3 = 11.
        w.value = att + over * overtimeFactor;
        break;
    default:
        w.value = 0;
        break;
    }
    return w;
}

double share(double total, double divisor, long double weight)
{
    // 1000 over a divisor of 40 gives 25, and weight 8 gets 200. The result is not rounded here.
    const long double quotient =
        static_cast<long double>(total) / static_cast<long double>(divisor);
    return static_cast<double>(quotient * weight);
}

QString confirmationText(const QString &personnelTabCaption, int count)
{
    return QStringLiteral("确定以下信息为依据,以 \"") + personnelTabCaption
           + QStringLiteral("\" 的人员连续新增这") + QString::number(count)
           + QStringLiteral("条记录吗?");
}

QString progressText(int index, int count, const QString &name)
{
    // Written into one string: every record of a batch shows one.
    static const QString middle = QStringLiteral(",生成 ");
    static const QString tail = QStringLiteral(" 工资信息......");
    const QStringView shown = QStringView(name).trimmed();
    // The views returned below point into this buffer, so each must be appended before the next
    // number is formed.
    char16_t digits[24];
    auto number = [&digits](qint64 n) {
        // Decimal digits of n as QString::number writes them.
        const bool negative = n < 0;
        // Negating as unsigned also works for the smallest qint64, which has no positive
        // counterpart.
        quint64 v = negative ? quint64(0) - quint64(n) : quint64(n);
        int at = 24;
        do {
            digits[--at] = char16_t(u'0' + v % 10);
            v /= 10;
        } while (v);
        if (negative)
            digits[--at] = u'-';
        return QStringView(digits + at, 24 - at);
    };
    QString text;
    text.reserve(24 + middle.size() + shown.size() + tail.size());
    text.append(number(index));
    text.append(QLatin1Char('/'));
    text.append(number(count));
    text.append(middle);
    text.append(shown);
    text.append(tail);
    return text;
}

QString elapsedText(qint64 milliseconds)
{
    return QStringLiteral("此次操作耗时：") + rules::numberText(double(milliseconds) / 1000.0)
           + QStringLiteral("秒");
}

QString saveErrorText(const QString &error)
{
    return error + QStringLiteral("\r\r保存异常，有以下可能：\r\r1、存在重复记录！\r2、非法数据格式！\r"
                                  "3、最会一次读取后，数据已更新！\r\r请重新尝试保存。");
}

QString missingAttendanceText(const QString &name)
{
    return name + QStringLiteral(" 此人出勤为空，不能完成计算！");
}

} // namespace korvex::formulas
