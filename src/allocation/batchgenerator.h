#pragma once
// Generation of a batch (the navigator's "新增") on pages 1 to 6 and deletion of a batch
// (its "删除"): MyNavigator1DatasetEditor. The share formulas live in formulas.h.

#include <context/context.h>

#include <QObject>

#include <functional>
#include <memory>

namespace korvex::shareplan { class Plan; }

class QWidget;

namespace tessik { enum class NavButton; }

namespace korvex {

class AllocationPages;
class PersonnelLists;
class BatchList;

class BatchGenerator : public QObject {
    Q_OBJECT
public:
    // window: the main window (focus moves, repaint); statusText(panel, text) writes a
    // status bar panel.
    BatchGenerator(PluginContext &ctx, QWidget *window, AllocationPages *pages,
                   PersonnelLists *personnel, BatchList *batches,
                   std::function<void(int, const QString &)> statusText, QObject *parent = nullptr);
    ~BatchGenerator() override;

    void MyNavigator1DatasetEditor(tessik::NavButton button);
    bool generate();        // true when a batch was written to its end
    bool deleteBatch();     // true when the current batch was deleted
    // The shares the window's chosen workers would get now, worked out as generation works
    // them out (the preview's numbers); nothing is filled, asked or written.
    std::shared_ptr<const shareplan::Plan> sharePlan() const;

signals:
    // A batch is gone, with its records (GP_type: the allocation page that made it).
    void batchDeleted(qint64 groupId, int pageType);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace korvex
