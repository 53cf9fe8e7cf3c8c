#pragma once
// Allocation page 7, the quality-grade output: the process list, the quality grades being
// prepared and the grade quantities by department on the page; the process outputs, their
// worker attendance wages and grade details in the batch list's tab "产品等级数量"; and the
// four commands confirm output (F1), share out (F2), estimate the daily wage (F3) and audit
// into wage records (F4), each one moving the current batch to its next state.

#include <context/context.h>

#include <QObject>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace hostdb { class Dataset; class DataSource; }
namespace tessik { class Grid; }

namespace korvex {

class AllocationPages;
class BatchList;
class PersonnelLists;

class GradeOutput : public QObject {
    Q_OBJECT
public:
    // Where the window puts page 7's parts.
    struct Places {
        QWidget *allocationGroup = nullptr;   // page 7's group box "分摊相关"
        QWidget *page = nullptr;              // page 7's sheet of PageControl1
        QWidget *gradeTab = nullptr;          // the batch list's inner tab "产品等级数量"
        std::array<QPushButton *, 5> fun {};  // FUN1..FUN5
        // Shows the bottom tab "用友T+12.20" with the inner tab "产品等级数量" and makes the
        // former the active bottom tab (after wage generation).
        std::function<void()> showStockInTab;
    };

    GradeOutput(PluginContext &ctx, AllocationPages *pages, PersonnelLists *personnel,
                BatchList *batches, const Places &places, QObject *parent = nullptr);
    ~GradeOutput() override;

    // The page 7 setup of the page switch, after the stock-in steps. False when no
    // extraction has been made on the database yet (nothing is made, the lists stay closed).
    // `loadParameters` false: the fields keep what they hold (the setup that follows the
    // first extraction, when the clerk may have typed into them since entering the page).
    bool pageSetup(bool loadParameters = true);

    // Handlers.
    void DBGridEh_bvgxDblClick();           // add the selected processes
    void DBGridEh_DJSLDblClick();           // give the current grade its quantity
    void DBGridEh_Del(QObject *sender);     // the quality-grade list or the process output list
    void FUN1Click();                       // confirm output
    void FUN2Click();                       // compute the allocation
    void FUN3Click();                       // estimate the daily wage
    void FUN4Click();                       // audit and generate the wage records

    // The current batch's state (F_GroupPW.state_id), saved at once; the batch list follows.
    bool setBatchState(int state);
    // FUN2 to FUN4 enabled (each when visible) by the current batch's stored state: F2 from
    // state 2 to 4, F3 at 3 and 4, F4 at 4. A batch goes on where it stopped, in this window
    // or a new one. Run whenever the batch list's current batch or its state changes.
    void followBatchState();
    // The current batch's GP_ID (null without a batch) and state (0 when empty).
    QVariant currentBatch() const;
    int currentState() const;

    // What the stock-in room supplies. Whether the voucher header list holds vouchers
    // (default: f_UFRKH has rows); the department grade table filled again from the rows
    // chosen in the summary line list (default: the current batch's summary lines); the
    // bottom tab "用友T+12.20" with the state filter "未处理" (asked for stock-in vouchers).
    std::function<bool()> hasVouchers;
    std::function<void()> refillDeptTable;
    std::function<void()> askForVouchers;
    // Asked before F4 writes the batch's wage records (false: nothing is written), and told
    // after F3 has estimated the batch (the share options: wage preview, minimum wage).
    std::function<bool(const QVariant &batch)> beforeWages;
    std::function<void(const QVariant &batch)> afterEstimate;

    // Widgets and datasets, by their object names.
    QLineEdit *field(const QString &name) const;   // GWLEdit1..GWLEdit8 (2 and 6 the page's)
    tessik::Grid *processGrid() const;        // DBGridEh_bvgx
    tessik::Grid *gradeGrid() const;          // DBGridEh_ZL
    tessik::Grid *deptGrid() const;           // DBGridEh_DJSL
    tessik::Grid *outputGrid() const;         // DBGridEh_UFRKDJ
    tessik::Grid *workerGrid() const;         // DBGridEh_DJGP
    tessik::Grid *detailGrid() const;         // DBGridEh_Gxsl
    tessik::Grid *stockInGrid() const;        // DBGridEh_SelectRK
    hostdb::Dataset *processQuery() const;    // ADOQuery1_bvgx
    hostdb::Dataset *gradeQuery() const;      // ADOQuery_ZL
    hostdb::Dataset *deptQuery() const;       // ADOQuery_DJSL
    hostdb::Dataset *outputQuery() const;     // ADOQuery_UFRKDJ
    hostdb::Dataset *workerQuery() const;     // ADOQuery_DJGP

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace korvex
