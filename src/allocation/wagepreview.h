#pragma once
// The wages of a page 7 batch before F4 writes them, for a clerk who ticked "生成工资前预览":
// one row per worker and process output with the estimated wage (CQGZ), their sum against the
// wages of the processes (Σ gxrx) and the difference, under "明细" of the question
// "确定审核并生成工资吗？". Without the option F4 asks nothing, as before.

#include <context/context.h>

#include <QStringList>
#include <QVariant>

class QWidget;

namespace korvex {

class PreviewModel;
class ShareOptions;

namespace wagepreview {

// The rows of the batch (one query for the workers, one for the process wages).
PreviewModel *model(PluginContext &ctx, const QVariant &batch, QStringList *heading);
// "确定审核并生成工资吗？\r将生成N条计件工资记录。"
QString questionText(int records);
// True when F4 may go on: the option is off, or the clerk answered Yes.
bool ask(PluginContext &ctx, const QVariant &batch, const ShareOptions *options);

} // namespace wagepreview
} // namespace korvex
