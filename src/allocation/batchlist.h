#pragma once
// The batch list (F_GroupPW headers of a date range) and the detail of the current batch
// (its f_jijm records) on the bottom tab "集体计件": queries, colours, title sorting, the
// navigator's ordinary buttons.

#include <context/context.h>

#include <QObject>

#include <memory>

class QDateEdit;
class QTabWidget;
class QWidget;

namespace hostdb { class Dataset; class DataSource; }
namespace tessik { class Grid; class Navigator; class SidePanel; enum class NavButton; }

namespace korvex {

class BatchList : public QObject {
    Q_OBJECT
public:
    // batchTab: the page "集体计件" of PageControl3; this class builds the batch list grid, the
    // inner tabs "计件明细表" (detail grid, side panel) and "产品等级数量" (left empty for page 7).
    BatchList(PluginContext &ctx, QWidget *batchTab, tessik::Navigator *navigator,
              QDateEdit *dateFrom, QDateEdit *dateTo, QObject *parent = nullptr);
    ~BatchList() override;

    // Context creation: today's batches, grids from the field dictionary, widths, detail query.
    void openToday();
    // Refresh for the date range (BitBtn1Click).
    void BitBtn1Click();
    // The navigator's ordinary click (MyNavigator1Click).
    void MyNavigator1Click(tessik::NavButton button);
    // Navigator buttons for the page (0..6) and whether the bottom tab "集体计件" is active.
    void setNavigatorFor(int page, bool batchTabActive);
    // The detail grid is editable on page 1 only.
    void setDetailEditable(bool editable);
    void setPage7Active(bool active);               // detail change handling only off page 7
    // What the allocation page switch sets here: navigator buttons, detail editing, page 7.
    void followPage(int page);
    // Whether the bottom tab "集体计件" is the current one of PageControl3.
    bool batchTabActive() const;

    // The current batch as the deletion question names it: number, date and its records
    // ("单据编号：…，日期：…，计件明细N条"); empty when the list has no row.
    QString describeCurrent() const;

    // Recomputes the detail grid's footer totals.
    void recalcDetailFooters();
    // Sorting by a title of any grid of the window (shared handler).
    static void DBGridEhGTitleBtnClick(tessik::Grid *grid, int column);

    tessik::Grid *batchGrid() const;                // DBGridEhG
    tessik::Grid *detailGrid() const;               // DBGridEhL
    hostdb::Dataset *groupQuery() const;            // GroupQuery
    hostdb::Dataset *detailQuery() const;           // GroupListPer
    hostdb::DataSource *groupSource() const;        // GroupDS
    hostdb::DataSource *detailSource() const;       // GroupDetail
    tessik::SidePanel *sidePanel() const;           // Myscr1
    QTabWidget *innerTabs() const;                  // 计件明细表 / 产品等级数量
    QWidget *gradeTab() const;                      // the page "产品等级数量"

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace korvex
