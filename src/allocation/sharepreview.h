#pragma once
// The share preview ("明细") of the question before a batch is generated: one row per chosen
// worker with number, name, the values the page weighs him by, his weight, the share of each
// allocation item as the column keeps it, the amount and a note; then the sums, the totals
// shared and the difference.

#include "shareplan.h"

#include <QStringList>

#include <memory>

class QWidget;

namespace korvex {

class PreviewModel;
class PreviewPanel;

// The preview's rows over the plan (kept alive by the model).
PreviewModel *sharePreviewModel(std::shared_ptr<const shareplan::Plan> plan);
// The panel with the heading lines above the table ("SharePreview").
PreviewPanel *makeSharePreview(std::shared_ptr<const shareplan::Plan> plan, const QStringList &heading,
                               QWidget *parent);
// The heading's line about the exact-sum option and the remark a batch header gets with it.
QString exactSumsLine(bool on);
QString exactSumsRemark();

} // namespace korvex
