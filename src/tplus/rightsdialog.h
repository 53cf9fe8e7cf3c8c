#pragma once
// Stock-in rights per user: which departments and warehouses of the summary lines the user
// sees, which page 7 commands the user may run, and whether the user may import, merge or
// delete stock-in summaries. Stored in usermod under mod_type '用友入库单' (mod_func
// '部门权限', '库位权限', '功能权限'), with the host's import right '功能'/'导入' on
// f_UFRK_HZB held while FUN5 is granted. TForm_UFRKR is the administrator's dialog over them.

#include <context/context.h>

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QListWidget;
class QToolButton;

namespace hostdb { class Dataset; class DataSource; }
namespace tessik { class Grid; }

namespace korvex::tplus {

struct StockInRights {
    QStringList departments;   // names of the '部门权限' row, as stored (empty: none)
    QStringList warehouses;    // names of the '库位权限' row
    QStringList functions;     // "FUN1" ... of the '功能权限' row
};

// The user's stored rights (a missing row or an empty script gives an empty list).
StockInRights loadStockInRights(const QString &user, hostdb::Connection *conn);
// Stores the three rows of the user (made when missing; null script for an empty list) and
// grants the import right while "FUN5" is among the functions, withdraws it otherwise.
void saveStockInRights(const QString &user, const StockInRights &rights, hostdb::Connection *conn);
// Deletes the user's department row; warehouses and functions stay.
void clearDepartmentRights(const QString &user, hostdb::Connection *conn);

// "用友T+入库单读取权限设定": the user list, the department and warehouse check lists and the
// function check boxes FUN1..FUN7 (FUN8 "删除入库单" exists but is never shown or stored).
class TForm_UFRKR : public QDialog {
    Q_OBJECT
public:
    // user: the module's user (through the main window); only "系统管理员" changes rights here.
    TForm_UFRKR(hostdb::Connection *conn, const QString &user, QWidget *parent = nullptr);
    ~TForm_UFRKR() override;

    // Opens the user list and the two check lists (no entry ticked until a user is current).
    void openLists();

    void DataSource1DataChange();   // the current user's rights into the check boxes
    void TBClick(int tag);          // 1 清除, 2 保存

    tessik::Grid *userGrid() const { return m_grid; }
    hostdb::Dataset *users() const { return m_users; }
    QListWidget *departments() const { return m_departments; }
    QListWidget *warehouses() const { return m_warehouses; }
    QCheckBox *fun(int i) const { return m_fun[i - 1]; }   // 1..8
    QString currentUser() const;

    // Opening from the options tab ("入库单权限", whose handler lets only the administrator
    // through): refused on Access, else the dialog is made for `user` (when none named
    // "Form_UFRKR" exists), shown modally and freed when it closes.
    static void showFor(hostdb::Connection *conn, const QString &user, QWidget *owner);

private:
    hostdb::Connection *m_conn = nullptr;
    QString m_user;
    hostdb::Dataset *m_users = nullptr;        // ADOQuery1
    hostdb::DataSource *m_source = nullptr;    // DataSource1
    tessik::Grid *m_grid = nullptr;            // DBGridEh1
    QListWidget *m_departments = nullptr;      // ListView1
    QListWidget *m_warehouses = nullptr;       // ListView2
    QCheckBox *m_fun[8] = {};
};

} // namespace korvex::tplus
