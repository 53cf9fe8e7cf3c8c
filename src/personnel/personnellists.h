#pragma once
// The candidate list ("备选人员区") and the selected list ("已选择人员") of the personnel tabs:
// their queries and navigators, the quick search, the copy with its checks, the clear
// command with its options, the personnel source, and the personnel tab change.

#include <context/context.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QTabWidget;
class QComboBox;
class QCheckBox;
class QPushButton;
class QWidget;
class QGroupBox;
class QButtonGroup;

namespace hostdb { class Dataset; class DataSource; }
namespace tessik { class Grid; class Navigator; }

namespace korvex {

// What the personnel lists need from the allocation pages (implemented there).
class PersonnelHost {
public:
    virtual ~PersonnelHost() = default;
    virtual int pageIndex() const = 0;              // active allocation page 0..6
    virtual QString pageKey() const = 0;            // "F_jijm_NOFT" ... "F_jijm_ZLDJFT"
    virtual QString selectList() const = 0;         // select list of the active page, ends in "from "
    virtual void recalc(QObject *sender) = 0;       // the recalculation of the active page
    virtual QString inputDateText() const = 0;      // the input record's riqi as yyyy-MM-dd, or ""
    // The clear command's first two steps: the active page's number fields set to "0", and
    // the input record (pages 3 and 5: also the allocation items record) emptied.
    virtual void clearPageNumbers() {}
    virtual void clearInputRecords() {}
};

class PersonnelLists : public QObject {
    Q_OBJECT
public:
    // Builds the contents of the tabs 0 ("备选人员区") and 1 ("已选择人员") of PageControl2
    // and the options panel Panel16.
    PersonnelLists(PluginContext &ctx, QTabWidget *pageControl2, QObject *parent = nullptr);
    ~PersonnelLists() override;

    void setHost(PersonnelHost *host);

    // Context creation: the candidate query over the snapshot, the selected-workers query
    // with the active page's select list; both opened. Without `readCandidates` the candidate
    // query gets its statement but is read only by the page switch that follows.
    void initQueries(bool readCandidates = true);

    // Widgets and datasets (object names as the users' documentation calls them).
    tessik::Grid *candidateGrid() const;            // DBGridEh
    tessik::Grid *selectedGrid() const;             // DBGridEhT
    hostdb::Dataset *candidateQuery() const;        // TemPerson
    hostdb::Dataset *selectedQuery() const;         // TempADOQuery
    tessik::Navigator *candidateNavigator() const;  // MyNavigator5
    tessik::Navigator *selectedNavigator() const;   // MyNavigator2
    QComboBox *fieldChooser() const;                // ComboBox0
    QComboBox *valueBox() const;                    // ComboBox1
    QCheckBox *clearTempOption() const;             // CheckBox1 "自动清除临时数据"
    QCheckBox *clearListOption() const;             // CheckBox2 "自动清除选中名单"
    QCheckBox *jumpGroupsOption() const;            // CheckBox3 "自动跳转自定义分组"
    QGroupBox *personTypeGroup() const;             // person_type "人员信息来源选项"

    // The chosen workers come from the candidate list while tab 0 is active.
    bool candidatesActive() const;
    tessik::Grid *workerGrid() const;               // candidate list or selected list
    int personSource() const;                       // 0 人员, 1 出勤
    void setPersonSource(int index);
    void setPersonSourceVisible(bool visible);
    // Rebuilds the candidate query with a statement (detaching and reattaching the grid).
    void reloadCandidates(const QString &sql, const hostdb::Params &params = {});
    // Rebuilds the selected list with the active page's select list.
    void reloadSelected();

    // Handlers.
    void person_typeClick();
    void ComboBox0Change();
    void ComboBox1Change();
    void DBGridEhDblClick();                        // the copy, then the recalculation
    void BitBtn2Click();                            // the clear command
    void PageControl2Change();
    void DataSource1DataChange();                   // count in the tab caption
    void DBGridEh3KeyPress(int key);                // Enter in the candidate list copies

    // Pages 1 to 3: read-only with whole-row selection; pages 4 to 7: editable cells.
    void setCandidatesEditable(bool editable);
    QWidget *optionsPanel() const;                  // Panel16
    // The open path fills the quick-search chooser; its text stays "选择项目" and no search runs.
    void fillFieldChooser(const QStringList &captions);
    // The opening state of the panel's options: the first two ticked, the third not.
    void resetOptions();
    QTabWidget *pageControl() const;                // PageControl2
    // The copy of Algorithms "copy to the selected list" on its own (without the
    // recalculation): returns the number of rows appended.
    int copyToSelected();
    // The active allocation page's key ("F_jijm_NOFT" ... "F_jijm_ZLDJFT").
    QString pageKey() const;
    // The chosen workers changed outside the lists' own handlers (a group applied, the
    // context menu's select all or none): the recalculation of the active page runs.
    void chosenChanged(QObject *sender);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace korvex
