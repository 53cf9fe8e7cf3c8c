#pragma once
// MySearch (the package's TMysearch): the tool bar's "搜索" button with its search bar, for
// finding a row by one field, filtering by it and typing one field row after row.
//
// The bar (bar(), placed by the owner, usually between the tool bar and the grid; hidden
// until the button or Ctrl+F opens it) holds:
//   字段  the grid's shown column to search in (default: setSearchField);
//   内容  typing moves to the first row whose text in that column begins with what is typed
//         (or else holds it); Enter goes on to the next such row, or, with an entry field
//         chosen, to 值;
//   过滤  ticked: only the rows whose text in that column holds what is typed;
//   录入  the column to type into ("" none): 值 and Enter (or 录入) write the value into the
//         found row as typing into its cell does (the grid's checks and the owner's rights
//         apply) and go back to 内容 for the next row;
// and a line saying what was found or written. Esc in the bar closes it.

#include <host/tools/tessik_export.h>

#include <QPointer>
#include <QPushButton>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace hostdb { class Connection; class DataSource; }

namespace tessik {

class Grid;

class TESSIK_EXPORT MySearch : public QPushButton {
    Q_OBJECT
public:
    explicit MySearch(QWidget *parent = nullptr);
    ~MySearch() override;

    // The binding the host gives the component.
    void setADOConnection(hostdb::Connection *conn) { m_conn = conn; }
    void setTableName(const QString &table) { m_table = table; }
    void setCur_user(const QString &user) { m_user = user; }
    void setDataSource(hostdb::DataSource *source);
    // The grid whose columns are searched and typed into.
    void setGrid(Grid *grid);
    // The column chosen first (field name).
    void setSearchField(const QString &field) { m_searchField = field; }
    // Columns never offered for typing (the row's identity, its key fields).
    void setReadOnlyFields(const QStringList &fields) { m_readOnly = fields; }

    // The bar; made with the button, owned by the caller's layout once placed.
    QWidget *bar() const { return m_bar; }
    // Re-reads the grid's columns into the two choices (after the grid was laid out again).
    void refreshFields();
    void openBar();
    void closeBar();

    // The bar's actions, as its keys and buttons run them (also for scripts and tests).
    bool find(const QString &text, bool next = false);   // false: no such row
    bool enterValue(const QString &value);               // false: nothing written
    QString statusText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyFilter();
    QString searchFieldName() const;
    QString entryFieldName() const;
    QString cellText(int row, const QString &field) const;
    void say(const QString &text);

    hostdb::Connection *m_conn = nullptr;
    QString m_table;
    QString m_user;
    QPointer<hostdb::DataSource> m_source;
    QPointer<Grid> m_grid;
    QString m_searchField;
    QStringList m_readOnly;
    bool m_filtering = false;
    int m_found = -1;   // view row found last

    QWidget *m_bar = nullptr;
    QComboBox *m_fields = nullptr;
    QLineEdit *m_text = nullptr;
    QCheckBox *m_filter = nullptr;
    QComboBox *m_entry = nullptr;
    QLineEdit *m_value = nullptr;
    QPushButton *m_enter = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace tessik
