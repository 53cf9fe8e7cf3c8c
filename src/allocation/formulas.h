#pragma once
// The share rules of a collective piece-work batch, without widgets: the divisor check of
// each page, the worker's weight, the share, and the texts generation shows.

#include <QString>

#include <optional>

namespace korvex::formulas {

// Allocation page indexes that share by a per-field loop.
inline constexpr int kPageCoefficient = 2;      // ③ by skill coefficient
inline constexpr int kPageAttendance = 3;       // ④ by attendance hours
inline constexpr int kPageCoefAttendance = 4;   // ⑤ coefficient × attendance
inline constexpr int kPageOvertime = 5;         // ⑥ attendance + overtime × 1.5

// The overtime factor is kept in single precision, as the stored rule has always had it.
inline constexpr float kOvertimeFactor = 1.5f;

// True for the pages whose shares come from the allocation items record (③ to ⑥).
bool sharesByItems(int page);

// The message shown when the page's divisor is 0; empty for pages without a divisor.
QString zeroDivisorMessage(int page);

// One worker's values from the worker grid; nullopt where the cell is empty.
struct WorkerValues {
    std::optional<double> coefficient;   // 技能系数
    std::optional<double> attendance;    // 出勤
    std::optional<double> overtime;      // 加班
};

// How the weight of a worker came out.
struct Weight {
    enum class Status { Ok, MissingAttendance };
    Status status = Status::Ok;
    long double value = 0;
};

// The worker's weight on `page`. On page ④ an empty attendance takes the standard hours
// when the personnel source is 人员 (fromAttendanceSheet false) and is refused otherwise.
// Other empty values count as 0. On page ⑥ the overtime counts `overtimeFactor` times (the
// overtime rules may give the batch's day another factor than 1.5).
Weight workerWeight(int page, const WorkerValues &worker, double standardHours,
                    bool fromAttendanceSheet, long double overtimeFactor = kOvertimeFactor);

// total ÷ divisor formed first in extended precision, then times the weight. The caller
// has checked that divisor is not 0.
double share(double total, double divisor, long double weight);

// "确定以下信息为依据,以 "<tab>" 的人员连续新增这<n>条记录吗?"
QString confirmationText(const QString &personnelTabCaption, int count);
// "<i>/<n>,生成 <name> 工资信息......" (name trimmed)
QString progressText(int index, int count, const QString &name);
// "此次操作耗时：<seconds>秒", the seconds as the shortest number text ("1.234", "0.05", "2").
QString elapsedText(qint64 milliseconds);
// The warning after a record could not be saved, with the engine's own text first.
QString saveErrorText(const QString &error);
// "<name> 此人出勤为空，不能完成计算！"
QString missingAttendanceText(const QString &name);

} // namespace korvex::formulas
