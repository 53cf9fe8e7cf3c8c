/*
 * Lets an administrator set, per user, which departments, warehouses and functions of the stock-in
 * import are allowed, and keeps these rights as rows of usermod. showFor builds the modal dialog,
 * openLists fills the user grid and the check lists, and a change of the grid's current row
 * reloads the ticks through DataSource1DataChange. The save button turns the ticks back into a
 * StockInRights and hands it to saveStockInRights. The load, save and clear functions work on a
 * connection and a user name alone, without the dialog.
 */
#include "rightsdialog.h"
#include "tplusrules.h"

#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/grid.h>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvex::tplus {

using hostdb::Connection;
using hostdb::Params;

namespace {

// These texts are data as well as words: kType is matched against mod_type and the next three
// against mod_func. Changing one would leave the rows already stored under the old text unread.
const QString kType = QStringLiteral("用友入库单");
const QString kDepartments = QStringLiteral("部门权限");
const QString kWarehouses = QStringLiteral("库位权限");
const QString kFunctions = QStringLiteral("功能权限");

// Reads the names back from the comma-joined mod_script that storeList writes, so both must keep
// the same separator and the same three key values.
QStringList storedList(const QString &user, const QString &func, Connection *conn)
{
    return tessik::GetStringList(QStringLiteral(","),
        tessik::GetSqlStr(QStringLiteral("select mod_script from usermod where user_name=? and "
                                         "mod_type=? and mod_func=?"),
            conn, { user, kType, func }),
        1);
}

// The user's row of `func` made when missing; its script the names joined with "," (null
// when there are none).
void storeList(const QString &user, const QString &func, const QStringList &names, Connection *conn)
{
    // The order user, type, function fits the placeholders of both the count and the insert, so
    // one parameter list serves both.
    const Params key { user, kType, func };
    if (tessik::GetSqli(QStringLiteral("select count(*) from usermod where user_name=? and "
                                       "mod_type=? and mod_func=?"),
            conn, key)
        == 0)
        tessik::RunSqlCommand(
            QStringLiteral("insert into usermod (user_name,mod_type,mod_func) values (?,?,?)"), conn,
            key);
    // The insert sets just the key columns, so a new row and an existing one both get their script
    // from this update. Names A and B are stored as "A,B"; with no names the row stays and its
    // script becomes null.
    const QVariant script = names.isEmpty() ? QVariant() : QVariant(names.join(QLatin1Char(',')));
    tessik::RunSqlCommand(QStringLiteral("update usermod set mod_script=? where user_name=? and "
                                         "mod_type=? and mod_func=?"),
        conn, { script, user, kType, func });
}

// Rebuilds the list with nothing ticked, so tickNames has to run afterwards. Setting the check
// state is also what makes Qt draw a check box for the item.
void fillCheckList(QListWidget *list, const QStringList &names)
{
    list->clear();
    for (const QString &name : names) {
        auto *item = new QListWidgetItem(name, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

// Sets both states, so ticks of the previously shown user disappear. The match is exact, including
// case, and a stored name that has no item in the list is not shown.
void tickNames(QListWidget *list, const QStringList &names)
{
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        item->setCheckState(names.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
}

QStringList tickedNames(QListWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            names << list->item(i)->text();
    return names;
}

} // namespace

// The order of the three lists must follow the order of the fields in StockInRights, since they
// are filled by position.
StockInRights loadStockInRights(const QString &user, Connection *conn)
{
    return { storedList(user, kDepartments, conn), storedList(user, kWarehouses, conn),
        storedList(user, kFunctions, conn) };
}

// Replaces all three lists of the user; a name left out of rights is dropped from the stored
// script.
void saveStockInRights(const QString &user, const StockInRights &rights, Connection *conn)
{
    storeList(user, kDepartments, rights.departments, conn);
    storeList(user, kWarehouses, rights.warehouses, conn);
    storeList(user, kFunctions, rights.functions, conn);
    // The import right is held twice: as FUN5 in the function list and as a separate usermod row
    // that also names the table f_UFRK_HZB. This part keeps the second in step with the first:
    // with FUN5 the row is inserted unless it is there, without it the row is deleted.
    const Params importRight { user, QStringLiteral("功能"), QStringLiteral("导入"),
        QStringLiteral("f_UFRK_HZB") };
    if (rights.functions.contains(QStringLiteral("FUN5"))) {
        if (tessik::GetSqli(QStringLiteral("select count(*) from usermod where user_name=? and "
                                           "mod_type=? and mod_func=? and mod_table=?"),
                conn, importRight)
            == 0)
            tessik::RunSqlCommand(QStringLiteral("insert into usermod (user_name,mod_type,"
                                                 "mod_func,mod_table) values (?,?,?,?)"),
                conn, importRight);
    } else {
        tessik::RunSqlCommand(QStringLiteral("delete from usermod where user_name=? and "
                                             "mod_type=? and mod_func=? and mod_table=?"),
            conn, importRight);
    }
}

// Deletes the row itself, whereas saving an empty list keeps the row with a null script. The
// warehouse and function rows are not touched.
void clearDepartmentRights(const QString &user, Connection *conn)
{
    tessik::RunSqlCommand(
        QStringLiteral("delete from usermod where user_name=? and mod_type=? and mod_func=?"), conn,
        { user, kType, kDepartments });
}

TForm_UFRKR::TForm_UFRKR(Connection *conn, const QString &user, QWidget *parent)
    : QDialog(parent)
    , m_conn(conn)
    , m_user(user)
{
    setObjectName(QStringLiteral("Form_UFRKR"));
    setWindowTitle(QStringLiteral("用友T+入库单读取权限设定"));
    setModal(true);
    // showFor deletes the dialog after exec returns, so closing must not delete it too.
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_users = new hostdb::Dataset(this);
    m_users->setObjectName(QStringLiteral("ADOQuery1"));
    m_source = new hostdb::DataSource(m_users, this);
    m_source->setObjectName(QStringLiteral("DataSource1"));

    auto *outer = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const char *captions[] = { "清除", "保存" };
    for (int tag = 1; tag <= 2; ++tag) {
        auto *button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("ToolButton%1").arg(tag));
        button->setText(QString::fromUtf8(captions[tag - 1]));
        button->setProperty("tag", tag);
        button->setMinimumWidth(64);
        bar->addWidget(button);
        // The tag is captured by value, so each button passes its own number to TBClick: 1 clears,
        // 2 saves.
        connect(button, &QToolButton::clicked, this, [this, tag] { TBClick(tag); });
    }
    outer->addWidget(bar);

    auto *body = new QHBoxLayout;
    outer->addLayout(body, 1);

    m_grid = new tessik::Grid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setDataSource(m_source);
    m_grid->setReadOnly(true);
    m_grid->setRowSelect(true);
    m_grid->setSearchPanel(true);
    m_grid->setMinimumWidth(230);
    body->addWidget(m_grid, 0);

    auto *right = new QVBoxLayout;
    body->addLayout(right, 1);
    auto *lists = new QHBoxLayout;
    right->addLayout(lists, 1);
    auto makeList = [this, lists](const char *title, const char *box, const char *name) {
        auto *group = new QGroupBox(QString::fromUtf8(title), this);
        group->setObjectName(QString::fromLatin1(box));
        auto *l = new QVBoxLayout(group);
        auto *list = new QListWidget(group);
        list->setObjectName(QString::fromLatin1(name));
        l->addWidget(list);
        lists->addWidget(group, 1);
        return list;
    };
    m_departments = makeList("生产线权限", "GroupBox1", "ListView1");
    m_warehouses = makeList("库位", "GroupBox2", "ListView2");

    const char *funCaptions[] = { "①确认产量", "②计算分摊", "③测算日薪", "④审核并生成工资",
        "导入入库单", "合并入库单", "删除导入的入库单", "删除入库单" };
    auto *functions = new QGroupBox(QStringLiteral("功能权限"), this);
    functions->setObjectName(QStringLiteral("GroupBox3"));
    auto *fl = new QGridLayout(functions);
    auto *special = new QGroupBox(QStringLiteral("特定功能"), this);
    special->setObjectName(QStringLiteral("GroupBox4"));
    auto *sl = new QHBoxLayout(special);
    // The object name is the word stored in the function list, so the order of the captions fixes
    // their meaning: index 4, the import caption, is FUN5, which saveStockInRights tests for. The
    // first five boxes fill a grid three wide, so index 4 lands in row 1, column 1; the rest go to
    // the second group.
    for (int i = 0; i < 8; ++i) {
        auto *box = new QCheckBox(QString::fromUtf8(funCaptions[i]), i < 5 ? functions : special);
        box->setObjectName(QStringLiteral("FUN%1").arg(i + 1));
        m_fun[i] = box;
        if (i < 5)
            fl->addWidget(box, i / 3, i % 3);
        else
            sl->addWidget(box);
    }
    sl->addStretch(1);
    // FUN8 is created but hidden, and the loops that load and save the ticks stop before it, at
    // index 6.
    m_fun[7]->setVisible(false);
    right->addWidget(functions);
    right->addWidget(special);

    connect(m_source, &hostdb::DataSource::currentChanged, this, [this](int) { DataSource1DataChange(); });
    // A fixed dialog border: the size is the dialog's own.
    setFixedSize(760, 460);
}

TForm_UFRKR::~TForm_UFRKR() = default;

void TForm_UFRKR::openLists()
{
    m_users->close();
    m_users->setConnection(m_conn);
    // The system administrator is left out of the grid, so that account's rights cannot be picked
    // here.
    m_users->setSql(QStringLiteral("select * from userinfo where user_name<>'系统管理员'"));
    m_users->open();
    QList<tessik::GridColumn> columns;
    tessik::GridColumn number;
    number.field = QStringLiteral("user_no");
    number.title = QStringLiteral("用户编号");
    number.width = 80;
    tessik::GridColumn name;
    name.field = QStringLiteral("user_name");
    name.title = QStringLiteral("用户名称");
    name.width = 120;
    columns << number << name;
    m_grid->setColumns(columns);

    fillCheckList(m_departments,
        tessik::GetSqlList(
            QStringLiteral("SELECT distinct Department  FROM f_UFRK_HZB order by Department"), m_conn));
    fillCheckList(m_warehouses,
        tessik::GetSqlList(
            QStringLiteral("SELECT distinct Warehouse  FROM f_UFRK_HZB order by Warehouse"), m_conn));
    // The lists were just refilled without ticks, after the query was opened, so the current
    // user's rights are applied explicitly here instead of relying on a row change signal.
    DataSource1DataChange();
}

// Gives the user picked in the grid, whose rights are edited, as opposed to m_user, which the
// dialog was opened with. Empty means no query is open or no row is current, and the callers then
// do nothing.
QString TForm_UFRKR::currentUser() const
{
    if (!m_users->isOpen() || m_users->currentRow() < 0)
        return QString();
    return m_users->value(QStringLiteral("user_name")).toString();
}

void TForm_UFRKR::DataSource1DataChange()
{
    const QString user = currentUser();
    if (user.isEmpty())
        return;
    const StockInRights rights = loadStockInRights(user, m_conn);
    tickNames(m_departments, rights.departments);
    tickNames(m_warehouses, rights.warehouses);
    for (int i = 0; i < 7; ++i)
        m_fun[i]->setChecked(rights.functions.contains(m_fun[i]->objectName()));
}

void TForm_UFRKR::TBClick(int tag)
{
    // The check is made on m_user, not on the picked user, and comes before either command touches
    // the database.
    if (!adminCommand(m_user))
        return;
    const QString user = currentUser();
    if (user.isEmpty())
        return;
    if (tag == 1) {
        if (tessik::messages().messageDlg(QStringLiteral("确定要清除该操作员的入库权限吗?"),
                tessik::MsgType::Confirmation, tessik::OK | tessik::Cancel, tessik::Cancel)
            != tessik::OK)
            return;
        clearDepartmentRights(user, m_conn);
        // Removes the ticks by hand because deleting the rows does not move the grid's current
        // row, so no reload follows.
        tickNames(m_departments, {});
        tessik::messages().alertMess(QStringLiteral("提醒"), QStringLiteral("部门权限已经清除"));
    } else if (tag == 2) {
        // Starts from empty lists and collects what is ticked now, so an unticked entry is removed
        // from the stored rights by the save.
        StockInRights rights;
        rights.departments = tickedNames(m_departments);
        rights.warehouses = tickedNames(m_warehouses);
        for (int i = 0; i < 7; ++i)
            if (m_fun[i]->isChecked())
                rights.functions << m_fun[i]->objectName();
        saveStockInRights(user, rights, m_conn);
        tessik::messages().alertMess(QStringLiteral("提醒"), QStringLiteral("权限已经保存"));
    }
}

void TForm_UFRKR::showFor(Connection *conn, const QString &user, QWidget *owner)
{
    // Refused before a dialog is built, so the other methods can count on a connection that is not
    // null.
    if (!conn || tessik::GetConType(conn) == QStringLiteral("ACCESS")) {
        tessik::messages().messageDlg(
            kAccessRefusal, tessik::MsgType::Warning, tessik::OK, tessik::OK);
        return;
    }
    // The search goes by the object name set in the constructor; the two texts must stay equal or
    // a second dialog could open.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("Form_UFRKR"))
            return;   // one is already open
    // exec runs its own event loop, during which the owner window may be destroyed and take the
    // dialog with it as its child. The QPointer then turns null and the delete below does nothing,
    // instead of freeing the dialog twice.
    QPointer<TForm_UFRKR> form = new TForm_UFRKR(conn, user, owner ? owner->window() : nullptr);
    form->openLists();
    form->exec();
    delete form.data();
}

} // namespace korvex::tplus
