#pragma once
// The T+ stock-in tab of page 7 ("用友T+12.20"): the bar with date, condition, "提取入库单" and
// the state filter; the voucher header and line lists ("入库明细表"); the summary header and
// line lists ("入库汇总表"); and the T+ panel of the options tab with its parameters.
// The room reaches the batch list and page 7 only through the links it is given.

#include "tplusrules.h"

#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace hostdb { class Dataset; class DataSource; }
namespace tessik { class Grid; }

namespace korvex {

// What the shell and page 7 do for this room. Every link may be empty.
struct TPlusLinks {
    // A new page 7 batch was made: reopen the batch list on it and show "产品等级数量".
    std::function<void(qint64 groupId)> batchMade;
    // Make the batch list's batch of this voucher line current; false when it is not listed.
    std::function<bool(const QVariant &voucherId)> showBatchOfVoucher;
    // The input record table was written: re-read it.
    std::function<void()> inputRecordChanged;
    // Reopen page 7's process list on the product processes (query with :ip_no, the code).
    std::function<void(const QString &sql, const QVariant &productCode)> productProcesses;
    // An extraction has been made (the stock-in tables exist now).
    std::function<void()> fetched;
};

class TPlusRoom : public QObject {
    Q_OBJECT
public:
    // tab: TabSheet11 (with the bar Panel13 holding FUN5); optionsPanel: the T+ panel of the
    // options tab (may be null); fun5: the import button of the bar.
    TPlusRoom(PluginContext &ctx, QWidget *tab, QWidget *optionsPanel, QPushButton *fun5,
              TPlusLinks links, QObject *parent = nullptr);
    ~TPlusRoom() override;

    // The T+ steps of entering page 7, and the loading of the T+ panel's parameters. False
    // when the rest of page 7's setup is to be skipped (desktop database, no T+ system).
    bool pageEntered();
    void BitBtn9Click();            // 提取入库单
    void RBClick();                 // state filter
    void PageControl5Change();      // the state filter only on "入库汇总表"
    void DBGridEh_HZBDblClick();    // summary lines -> new batch
    void DBGridEh_UFBDblClick();    // voucher line -> new batch or its batch
    // The batch's stock-in list (DBGridEh_SelectRK of page 7) double-clicked: its chosen lines
    // prepared again for a further process of the batch.
    void DBGridEh_SelectRKDblClick(tessik::Grid *grid, qint64 groupId);
    void FUN5Click();               // 导入入库单 (summaryimport.h)
    void BitBtn8Click();            // 保存参数
    // Page 7 asks for stock-in vouchers: the summary lines that are not processed yet.
    void showOpenLines();
    // The voucher header list holds vouchers (an extraction was made in this window).
    bool hasVouchers() const;
    // The page 7 grade quantities by department from the rows chosen in the summary line
    // list, which take the batch's GP_ID. False (nothing written) when no row is chosen or a
    // chosen row is used or belongs to another batch (as stored).
    bool fillGradeQuantitiesFromChosen(qint64 groupId);
    // Page 7 shared out or paid a batch: the summary line list is read again, with its widths
    // and titles, so that it shows the lines' new state.
    void rereadSummaryLines();
    void BitBtn13Click();           // 入库单权限

    // Grid menu commands 15 (on the summary header or line list), 17 and 21.
    void deleteImported(tessik::Grid *sender);
    void mergeSelected();
    void deleteAbnormal();

    tplus::StateFilter stateFilter() const;
    tplus::DateCondition dateCondition() const;
    QDate chosenDate() const;

    tessik::Grid *voucherHeaderGrid() const;   // DBGridEh_UFH
    tessik::Grid *voucherLineGrid() const;     // DBGridEh_UFB
    tessik::Grid *summaryHeaderGrid() const;   // DBGridEh_HZH
    tessik::Grid *summaryLineGrid() const;     // DBGridEh_HZB
    hostdb::Dataset *summaryLines() const;
    hostdb::Dataset *summaryHeaders() const;
    hostdb::Dataset *voucherHeaders() const;
    hostdb::Dataset *voucherLines() const;
    QTabWidget *innerTabs() const;             // PageControl5

signals:
    // "入库单权限" on a server database: the rights dialog opens (when a room offers it).
    void rightsDialogWanted();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace korvex
