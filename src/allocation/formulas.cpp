/*
 * Turns a batch total into one worker's share and builds the texts shown around that calculation.
 * The page index selects the rule: workerWeight gives the weight and a status to check, and share
 * applies it to the total. No state is kept, and the zero test with zeroDivisorMessage must come
 * before share, which divides unconditionally.
 */
#include "formulas.h"

#include "allocationrules.h"

namespace korvex::formulas {

bool sharesByItems(int page)
{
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
                    bool fromAttendanceSheet)
{
    const long double coef = worker.coefficient.value_or(0.0);
    const long double att = worker.attendance.value_or(0.0);
    const long double over = worker.overtime.value_or(0.0);
    Weight w;
    switch (page) {
    case kPageCoefficient:
        w.value = coef;
        break;
    case kPageAttendance:
        // A stored 0 is a real value and gives weight 0; only an empty cell reaches the branches
        // below.
        if (worker.attendance) {
            w.value = att;
        } else if (fromAttendanceSheet) {
            // The value stays 0 here, so callers must look at the status to tell a refusal from a
            // zero weight.
            w.status = Weight::Status::MissingAttendance;
        } else {
            w.value = standardHours;
        }
        break;
    case kPageCoefAttendance:
        w.value = coef * att;
        break;
    case kPageOvertime:
        // With 8 attendance and 2 overtime the weight is 8 + 2 × 1.5 = 11.
        w.value = att + over * static_cast<long double>(kOvertimeFactor);
        break;
    default:
        w.value = 0;
        break;
    }
    return w;
}

double share(double total, double divisor, long double weight)
{
    const long double quotient =
        static_cast<long double>(total) / static_cast<long double>(divisor);
    // A total of 1000 over 40 with weight 11 gives 25 × 11 = 275. Nothing is rounded here, so
    // rounded shares need not add up to the total.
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
    return QString::number(index) + QLatin1Char('/') + QString::number(count)
           + QStringLiteral(",生成 ") + name.trimmed() + QStringLiteral(" 工资信息......");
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
