#pragma once
// The computing rules of the allocation pages, without widgets: the number check over the
// page fields, number texts, the worker-column sums, the page facts (captions, keys, select
// lists) and the statement texts of the candidate queries.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace korvex::rules {

inline constexpr int kPageCount = 7;

// --- numbers -----------------------------------------------------------------------------
// The shortest text of `value` with up to 15 significant digits ("2.5", "100", "3.33333333333333").
QString numberText(double value);
// The number a text stands for (trimmed; "" is no number). Accepts what the number check lets
// through and what the conversion understands: "12", "-1.5", ".5"; refuses "1.2.3", "--", "1a".
std::optional<double> parseNumber(const QString &text);
// True when every character of the trimmed text is a digit, '-' or '.' (the character test).
bool passesCharacterTest(const QString &text);

// The number check over the controls prefix+first .. prefix+last. `textOf` returns the text of
// a control by name (names compare without regard to case in the caller), nullopt when there
// is no such control (it is skipped). Empty texts count as "0" and are listed in `emptied` so
// the caller can write "0" into them. A text that fails the character test, or passes it but
// is no number, fails the check: `failed` names that control and the check stops there.
struct NumberCheck {
    bool ok = true;
    QStringList emptied;
    QString failed;
};
NumberCheck checkNumbers(const QString &prefix, int first, int last,
    const std::function<std::optional<QString>(const QString &)> &textOf);

// --- sums over the chosen rows of a worker grid ------------------------------------------
// The values of one column over the chosen rows (an invalid or null QVariant, or an empty
// text, is an empty cell). One row: its value, empty counting as 0; several: empty counting as
// `defaultValue`. No row: 0.
double columnSum(const QList<QVariant> &values, double defaultValue);
// Σ a × b, empty counting as 0. The lists are paired by position.
double productSum(const QList<QVariant> &a, const QList<QVariant> &b);
// Σ (attendance + overtime × factor), empty counting as 0; the factor is 1.5 unless the
// overtime rules give the day another.
double attendanceOvertimeSum(const QList<QVariant> &attendance, const QList<QVariant> &overtime,
    double factor = 1.5);
// The number of a cell, nullopt when empty or no number.
std::optional<double> cellNumber(const QVariant &value);

// --- page facts ---------------------------------------------------------------------------
QString pageCaption(int page); // "  ①批量新增" ... " ⑦质量等级+出勤T+"; "" out of range
QString pageKey(int page); // "F_jijm_NOFT" ... "F_jijm_ZLDJFT"; "" out of range
QString selectList(int page); // the page's select list, ending in "from "
QString personTypeKey(int page); // "Person_type" + page
// Pages with the allocation items panel (③ to ⑦) and those with the personnel source (④ to ⑦).
bool hasItemsPanel(int page);
bool hasPersonSource(int page);
// The item captions stored under a page key: split at commas, empty parts left out.
QStringList itemCaptions(const QString &gridwidthText);
// The text 应用 stores: every ticked caption followed by ",", trimmed.
QString itemText(const QStringList &tickedCaptions);

// --- statements ---------------------------------------------------------------------------
// Candidates from a table: select list + table + "  order by ry_no".
QString candidatesFromTable(int page, const QString &table);
// Candidates from the attendance of a day: select list + "F_Attendance where chuqin >0 and
// chuqin is not null and ry_no in (select ry_no from <snapshot>) and riqi=:riqi order by
// dept_name,ry_no" (the date as the parameter :riqi). orderByNumber: the page switch's order
// (ry_no only).
QString candidatesFromAttendance(int page, const QString &snapshot, bool orderByNumber);
// The quick search: select list + snapshot, for "---全部---" (all true) or "field like :pat";
// the user's row condition appended. `field` must be checked as identifier by the caller.
QString quickSearch(
    int page, const QString &snapshot, const QString &field, bool all, const QString &rowCondition);
// The pattern of a searched value: "%" + value trimmed + "%".
QString searchPattern(const QString &value);
// "已选择人员" + n + "人"
QString selectedTabCaption(int count);

inline const QString kAllValues = QStringLiteral("---全部---");
inline const QString kNumbersOnly = QStringLiteral("只能填写数字");

} // namespace korvex::rules
