#pragma once
// The tables of the quality-grade output, made on the first use of allocation page 7: the
// process grade and post columns of the process tables, the process outputs F_UFRKDJ with
// their grade details F_UFRKDJ_S and worker attendance rows F_UFRKDJ_P, and the context's
// two temporary tables (quality grades being prepared, grade quantities by department).

#include <context/context.h>

namespace korvex::gradetables {

inline const QString kOutputs = QStringLiteral("F_UFRKDJ");
inline const QString kGrades = QStringLiteral("F_UFRKDJ_S");
inline const QString kWorkers = QStringLiteral("F_UFRKDJ_P");
inline const QString kSummaryLines = QStringLiteral("f_UFRK_HZB");

// Page 7's tables. False (nothing made) while the summary line table does not exist yet: no
// extraction has been made on this database. `productProcesses`: the process columns go to
// f_ipgx (product processes), else to f_bvgx (general processes).
bool ensure(const PluginContext &ctx, bool productProcesses);

// The summary line table's GP_ID column; false when the table does not exist.
bool ensureSummaryBatchColumn(const PluginContext &ctx);

// The quality-grade table anew, empty (dropped first when it exists).
bool remakeGradeTable(const PluginContext &ctx);
// The department grade table, made when it does not exist.
bool ensureDeptTable(const PluginContext &ctx);

// The department grade table filled again from the batch's summary lines: one row per line
// (grade, department, quantity). The table is emptied first.
bool refillDeptTable(const PluginContext &ctx, const QVariant &groupId);

} // namespace korvex::gradetables
