#pragma once
// TAttendance: the attendance window "员工出勤明细表" with its first page, the single-day
// attendance sheet: the calendar, generation, fills and clears, display modes, the default
// count and the options, data entry with the edit rights, clipboard, print preview and the
// synchronisation mapping box.

#include <context/context.h>

#include <QDate>
#include <QDialog>
#include <QString>

#include <functional>

class QAction;
class QButtonGroup;
class QCalendarWidget;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace hostdb { class Dataset; class DataSource; }
namespace tessik {
class Grid;
class KeyedImport;
class MyDesign;
class MySearch;
class Navigator;
class SidePanel;
enum class NavButton;
}

namespace korvex::attendance {

class TAccountingPage;
class AttendanceReport;

class TAttendance : public QDialog {
    Q_OBJECT
public:
    // The window reads the connection, the user and the snapshot from `ctx` (the main
    // window's context, which outlives it).
    explicit TAttendance(const PluginContext *ctx, QWidget *parent = nullptr);
    ~TAttendance() override;

    // "出勤与拓展": finds the window named "Attendance" or makes it (with the environment
    // preparation), binds it to the context and shows it modally.
    static TAttendance *chuqinClick(const PluginContext *ctx);
    // The window when it exists.
    static TAttendance *instance();

    void prepareEnvironment();   // once, when the window is made
    void bindAndShow(bool modal = true);

    // Handlers.
    void FormShow();
    void MonthCalendar1Click(const QDate &day);
    void ToolButtonClick(int tag);
    void RadioGroup1Click(int index);
    void LabeledEdit1Change();
    void CheckBox1Click(QCheckBox *box);
    void BitBtn6Click();   // 保存同步内容
    void BitBtn8Click();   // 清除
    void BitBtn9Click();   // 人员资料同步
    void ToolButton1Click(); // 打印
    void EditExecute(int tag); // 1 cut, 2 copy, 3 paste, 4 select all
    void DBGridEh_CQTitleBtnClick(int column, const QString &field);

    // Clipboard text: the current column's cells of the chosen rows (the current cell when at
    // most one row is chosen), one a line. Paste of a tab-separated block at the current cell.
    // False with the message shown when the block does not fit or holds a wrong value.
    QString copyText() const;
    bool pasteText(const QString &text);

    // Typed input not stored yet: a sheet row being edited, a script being edited on the
    // administrator's page, a synchronisation mapping typed into the box and not saved.
    bool hasUnsavedInput() const;

    // The calendar's day.
    QDate day() const;
    hostdb::Dataset *sheet() const { return m_sheet; }
    // The queries, the report page and the exports.
    AttendanceReport *reportPage() const { return m_report; }
    tessik::Grid *grid() const { return m_grid; }
    TAccountingPage *accountingPage() const { return m_accounting; }
    // The tools package's components of the sheet's tool bar and its side panel.
    tessik::MySearch *searchComponent() const { return m_search; }
    tessik::MyDesign *designComponent() const { return m_design; }
    tessik::KeyedImport *importComponent() const { return m_import; }
    tessik::SidePanel *sidePanel() const { return m_side; }
    void MyImport1Click();   // 导入
    void BitBtn7Click();   // 核算

    // Test seam: replaces the condition dialog (return false for Cancel).
    using ConditionAsker = std::function<bool(QString *condition)>;
    void setConditionAsker(ConditionAsker asker) { m_asker = std::move(asker); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    friend class AttendanceReport;
    void buildLeft(QWidget *panel);
    void buildRight(QWidget *panel);
    void loadDay(const QDate &day);
    bool synchroniseDay();   // false when the mapping cannot become a statement
    void refresh();
    void fitColumns();
    void layoutSheet();      // columns from the dictionary, the side panel and the search's fields
    void afterDesign();
    bool pendingSaved();     // a pending change posted before the sheet is replaced
    bool mappingTyped() const;
    void navigatorEditor(tessik::NavButton button);
    void gridKey(int key);
    bool askCondition(QString *condition);
    QString countText() const;
    QList<int> copiedRows() const;

    const PluginContext *m_ctx;
    bool m_loading = false;
    bool m_countWarned = false;
    ConditionAsker m_asker;

    QTabWidget *m_pages = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    QLineEdit *m_count = nullptr;
    QRadioButton *m_enterColumn = nullptr;
    QRadioButton *m_enterRow = nullptr;
    QGroupBox *m_displayBox = nullptr;
    QButtonGroup *m_display = nullptr;
    QCheckBox *m_pieceWork = nullptr;
    QCheckBox *m_syncOnGenerate = nullptr;
    QButtonGroup *m_period = nullptr;
    QGroupBox *m_syncBox = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    tessik::Navigator *m_navigator = nullptr;
    tessik::Grid *m_grid = nullptr;
    hostdb::Dataset *m_sheet = nullptr;
    hostdb::DataSource *m_source = nullptr;
    TAccountingPage *m_accounting = nullptr;
    AttendanceReport *m_report = nullptr;
    tessik::MySearch *m_search = nullptr;
    tessik::MyDesign *m_design = nullptr;
    tessik::KeyedImport *m_import = nullptr;
    tessik::SidePanel *m_side = nullptr;
};

} // namespace korvex::attendance
