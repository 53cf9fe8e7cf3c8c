#pragma once
// MyDesign (the package's TMydesign): the tool bar's "项目" button. A click opens the design
// dialog DesignForm over the field dictionary of its table: every column of the table with
// its dictionary row (caption, type, width, shown or hidden, order), columns the dictionary
// does not know yet ("未登记", such as a column an accounting script writes), and new items
// ("新增项目": a new column of the table with its row). Saving writes the changed rows (and
// adds the new columns) in one transaction and says what it did; designed() follows, so that
// the owner lays its grid out again.
//
// Only the administrator designs; any other user is told so and nothing opens.

#include <host/tools/tessik_export.h>

#include <QDialog>
#include <QList>
#include <QPushButton>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace hostdb { class Connection; }

namespace tessik {

// One item of the design: a column of the table and its dictionary row.
struct DesignItem {
    QString field;
    QString caption;
    QString type;              // dictionary type text: 字符型 货币型 数值型 整数型 日期时间型 ...
    int width = 10;
    bool shown = true;         // field_visible 显示 (or 不激活) / 隐藏
    int order = 0;             // field_index and Grid_index
    QString visibleText;       // the stored visibility text (kept when the tick is unchanged)
    enum State { Registered, Unregistered, New, Missing } state = Registered;
    bool changed = false;
};

class TESSIK_EXPORT DesignForm : public QDialog {
    Q_OBJECT
public:
    DesignForm(hostdb::Connection *conn, const QString &table, QWidget *parent = nullptr);
    ~DesignForm() override;

    QList<DesignItem> items() const { return m_items; }
    // Makes the row of `field` the current one, as a click on it does; false when absent.
    bool chooseField(const QString &field);
    // "新增项目" with the field name given (the button asks for it).
    bool addItem(const QString &field);
    // Saves; false (with the message shown, nothing written) when an item is refused.
    bool save();
    // What the last save did, for its message: new columns and changed rows.
    int addedCount() const { return m_added; }
    int changedCount() const { return m_changed; }

    // Esc, 取消 or closing with changes not saved asks first.
    void reject() override;

private:
    void load();
    void fillRow(int row);
    void showCurrent();
    void takeEdits();
    int rowOfField(const QString &field) const;

    hostdb::Connection *m_conn;
    QString m_table;
    QString m_tableCaption;
    QString m_modParent;
    QList<DesignItem> m_items;
    int m_added = 0;
    int m_changed = 0;
    bool m_loading = false;

    QTableWidget *m_grid = nullptr;
    QLineEdit *m_caption = nullptr;
    QComboBox *m_type = nullptr;
    QSpinBox *m_width = nullptr;
    QCheckBox *m_shown = nullptr;
    QSpinBox *m_order = nullptr;
    QLabel *m_fieldLabel = nullptr;
};

class TESSIK_EXPORT MyDesign : public QPushButton {
    Q_OBJECT
public:
    explicit MyDesign(QWidget *parent = nullptr);

    void setADOConnection(hostdb::Connection *conn) { m_conn = conn; }
    void setCur_user(const QString &user) { m_user = user; }
    void setTableName(const QString &table) { m_table = table; }

    // A click: the dialog (administrator only). True when something was saved.
    bool Click();

    // Test seam: runs instead of the dialog's own loop (the dialog is shown, not executed).
    using Runner = std::function<void(DesignForm *)>;
    void setRunner(Runner runner) { m_runner = std::move(runner); }

signals:
    void designed();

private:
    hostdb::Connection *m_conn = nullptr;
    QString m_user;
    QString m_table;
    Runner m_runner;
};

// The dictionary type text of a column type, and the column type a new item of a dictionary
// type gets ("" for a type text it does not know).
TESSIK_EXPORT QString designTypeOfColumn(const QString &declaredType);
TESSIK_EXPORT QString designColumnType(const QString &dictionaryType, int width);

} // namespace tessik
