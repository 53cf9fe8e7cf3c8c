#pragma once
// The seven allocation pages of PageControl1: their inputs and group boxes, the input
// record panel and the allocation items panel, the page switch, the allocation items setup,
// the recalculation of every page, the page 2 input modes and the input record's change
// handling. The computing rules live in allocationrules.h.

#include <personnel/personnellists.h>
#include <context/context.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QDate>
#include <QVariant>

#include <memory>

class QTabWidget;
class QLineEdit;
class QListWidget;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace hostdb { class Dataset; class DataSource; }
namespace tessik { class EntryPanel; class Grid; }

namespace korvex {

class PersonnelLists;
class ShareOptions;
namespace overtime { class Rules; class RulesGroup; }
namespace minwage { class MinWageGroup; }

class AllocationPages : public QObject, public PersonnelHost {
    Q_OBJECT
public:
    // pageControl1 comes with its seven pages made (captions set); this class fills them.
    // optionsSettingsTab is the personnel tab "选项设置": the group "按系数分摊项目" (list view
    // ListView1, button "应用" BitBtns), the hidden group "出勤节假日加班规则" and the page 7
    // T+ panel are built into it.
    AllocationPages(PluginContext &ctx, QTabWidget *pageControl1, PersonnelLists *personnel,
                    QWidget *optionsSettingsTab, QObject *parent = nullptr);
    ~AllocationPages() override;

    // Page facts.
    static QString pageCaption(int page);           // "  ①批量新增" ... " ⑦质量等级+出勤T+"
    static QString pageKeyFor(int page);            // "F_jijm_NOFT" ...
    static QString selectListFor(int page);         // select list ending in "from "

    // PersonnelHost
    int pageIndex() const override;
    QString pageKey() const override;
    QString selectList() const override;
    void recalc(QObject *sender) override { Change(sender); }
    QString inputDateText() const override;

    // Context creation: TemQuery over the input record table, opened; the input record
    // panel gets its data source, the connection and the user.
    void initInputRecord();

    // Handlers.
    void PageControl1Change();                      // the page switch
    void Change(QObject *sender);                   // the recalculation of the active page
    void TemDatasourceDataChange(const QString &field);
    void LEditEnter();                              // page 2 input modes
    void itemsSetup();                              // the allocation items setup
    void buildItemsPanel(bool withData);            // from the ticked list view items

    // The chosen-worker count.
    int getcount() const;
    // Required check of an input record field: caption + "不能为空！" on failure.
    bool requireField(const QString &field, const QString &caption);
    // Focus to the panel's editor of `field`.
    void focusEditor(const QString &field, tessik::EntryPanel *panel);

    // The number check over the fields prefix+first .. prefix+last (names case-insensitive):
    // empty fields become "0"; on a text that is no number "只能填写数字" is shown, `sender`
    // (when it is one of the number fields) is reset to "0" and false returned.
    bool numberCheck(const QString &prefix, int first, int last, QObject *sender);
    // The one check of typed numbers before a command writes anything, the same on every
    // page: the input record panel, the allocation items panel (pages 3 to 7) and the active
    // page's own fields. At the first text that is no number: one "只能填写数字" naming the
    // field (a date field: its own date message), the focus to that field, false.
    // `refusalsBefore` is tessik::FieldEditor::refusalsShown() taken before the focus was moved
    // on to commit what was being typed: an editor that has reported itself since then is
    // only focused, not reported a second time.
    bool checkTypedNumbers(int refusalsBefore = -1);
    // The number in a field no check covers (个人标准工时, 默认出勤): empty counts as 0; a text that
    // is no number is reported with "只能填写数字" (warning, OK), the field gets the focus and
    // false is returned - compute nothing from it.
    static bool readNumber(QLineEdit *edit, double *value);
    // The values of `column` over the chosen rows of a worker grid (its ticked rows).
    static QList<QVariant> chosenValues(tessik::Grid *grid, const QString &column);
    // Fill empty: every chosen row whose `column` is empty gets `text` (edited and saved).
    static void fillEmpty(tessik::Grid *grid, const QString &column, const QString &text);
    // The mode of 计算方式 (RadioGroup1), 0..2.
    int calcMode() const;
    void setCalcMode(int mode);
    void RadioGroup1Click();
    // Entering a page 2 number field selects its whole text.
    void LEdit2Enter(QLineEdit *edit);

    // PersonnelHost: the clear command's steps on the page.
    void clearPageNumbers() override;
    void clearInputRecords() override;

    // Widgets and datasets.
    tessik::EntryPanel *inputPanel() const;         // Myscrollbox1
    tessik::EntryPanel *itemsPanel() const;         // Myscrollbox0
    hostdb::Dataset *inputQuery() const;            // TemQuery
    hostdb::DataSource *inputSource() const;        // TemDatasource
    hostdb::Dataset *itemsQuery() const;            // ADOQueryFT
    QLineEdit *numberField(const QString &name) const;   // LEdit1.., JEdit3.., SEdit1.., GWLEdit6 ...
    QListWidget *itemsList() const;                 // ListView1
    QPushButton *applyButton() const;               // BitBtns "应用"
    QGroupBox *itemsGroup() const;                  // "按系数分摊项目"
    QGroupBox *rulesGroup() const;                  // "出勤节假日加班规则"
    QWidget *tplusPanel() const;                    // page 7 T+ options panel
    QTabWidget *pageControl() const;                // PageControl1

    // The share options: the clerk's own (尾差分配, 生成工资前预览), the overtime rules of page 6
    // and the minimum wage (administrator, tab 选项设置).
    ShareOptions *shareOptions() const;
    overtime::Rules *overtimeRules() const;
    overtime::RulesGroup *rulesPanel() const;
    minwage::MinWageGroup *minWagePanel() const;
    QGroupBox *minWageGroup() const;                // "最低工资标准"
    // The day of the batch: the input record's date, today while it has none.
    QDate batchDay() const;
    // The overtime factor of the batch's day: 1.5 while the overtime rules are off.
    long double overtimeFactor() const;

signals:
    void pageSwitched(int page);                    // after every page switch

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeInputPanel(int page);
    void reloadCandidatesForPage(int page, const QString &date);
    void buildShareOptions();
    void followShareOptions(int page);
    struct Private;
    std::unique_ptr<Private> d;
    std::unique_ptr<overtime::Rules> m_rules;
    overtime::RulesGroup *m_rulesPanel = nullptr;
    ShareOptions *m_shareOptions = nullptr;
    QGroupBox *m_minWageGroup = nullptr;
    minwage::MinWageGroup *m_minWagePanel = nullptr;
    QLabel *m_factorLabel = nullptr;                // page 6: the factor of the day when the rules are on
};

} // namespace korvex
