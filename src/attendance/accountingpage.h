#pragma once
// TAccountingPage: the attendance window's page "自定义核算公式（按天）" of the administrator's
// accounting scripts: the script list with its filter, edits and order, the estimate with its
// three previews and the condition script generator. The run ("核算") is started from the
// window's first page through BitBtn7Click. Every handler of the page itself refuses any user
// but "系统管理员" ("此操作系统管理员可用。"); the run is every user's.

#include <attendance/accountingops.h>
#include <attendance/scriptindex.h>

#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace hostdb { class Connection; class Dataset; class DataSource; }
namespace tessik { class Grid; class Navigator; enum class NavButton; }

namespace korvex::attendance {

class TAccountingPage : public QWidget {
    Q_OBJECT
public:
    explicit TAccountingPage(QWidget *parent = nullptr);
    ~TAccountingPage() override;

    // Binds the page to the connection and the user, makes sure f_sqlcase has Script_Exp,
    // opens the list and the generator's first values.
    void prepare(hostdb::Connection *conn, const QString &user);
    // The calendar's day, for the estimate.
    void setDayProvider(std::function<QDate()> day) { m_day = std::move(day); }

    // Handlers.
    void BitBtn7Click(int period, const QDate &calendarDay);   // 核算 (period 0 当天, 1 整月, -1 none)
    void MyNavigator2Click();                                  // 测算
    void Header1SectionClick(int section);                     // 0 向上, 1 向下
    void RadioGroup2Click(int index);
    void ComboBox1Change();
    void ListBox1Click();
    void ListView1Click();
    void PageControl2Change(int index);
    // "建立索引" beside "测算": the administrator's command that makes the indexes the last
    // estimate found missing on the script's source tables, each asked first.
    void MakeIndexClick();

    // A script being edited (typed into the edits and not saved yet).
    bool isEditing() const;
    // Saves it (false with the host's message when it cannot be saved) / drops it.
    bool savePending();
    void cancelPending();

    hostdb::Dataset *list() const { return m_list; }
    tessik::Grid *listGrid() const { return m_listGrid; }
    QList<AccountingScript> scripts() const;   // the list's rows, in order
    AccountingScript current() const;

signals:
    // 导出 beside the previews: the shown preview's grid is to be exported.
    void exportWanted(tessik::Grid *grid);

private:
    void buildLeft(QWidget *panel);
    void buildRight(QWidget *panel);
    void openList(const QString &sql);
    void showScripts(int index);   // the list as "显示方式" item `index` shows it
    void loadEdits();           // the current row into the edits
    void editField(const QString &field, const QVariant &value);
    void navigatorEditor(tessik::NavButton button);
    void tickValues();          // DataSource_SQLDataChange: values found in Script_Exp
    void fillValues(const QStringList &values);
    void openPreview(hostdb::Dataset *set, tessik::Grid *grid, const QString &sql, const QString &table,
        const QDate &day, bool withDay);
    static AccountingScript scriptAt(const hostdb::Dataset *set, int row);

    void forgetMissingIndexes();

    hostdb::Connection *m_conn = nullptr;
    QList<MissingIndex> m_missing; // of the script last estimated
    QString m_user;
    std::function<QDate()> m_day;
    bool m_loading = false;
    QString m_moduleTable;

    hostdb::Dataset *m_list = nullptr;
    hostdb::DataSource *m_source = nullptr;
    tessik::Grid *m_listGrid = nullptr;
    QWidget *m_header = nullptr;
    QButtonGroup *m_filter = nullptr;
    tessik::Navigator *m_navigator = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_column = nullptr;
    QCheckBox *m_independent = nullptr;
    QPlainTextEdit *m_script = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QPlainTextEdit *m_range = nullptr;
    QTabWidget *m_tabs = nullptr;
    QComboBox *m_modules = nullptr;
    QListWidget *m_fields = nullptr;
    QListWidget *m_values = nullptr;
    QPlainTextEdit *m_generated = nullptr;
    QPushButton *m_export = nullptr;
    hostdb::Dataset *m_preview[3] = {};
    hostdb::DataSource *m_previewSource[3] = {};
    tessik::Grid *m_previewGrid[3] = {};
};

} // namespace korvex::attendance
