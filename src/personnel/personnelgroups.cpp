/*
 * Keeps named groups of workers per user and applies them to the candidate list. open() loads the
 * user's groups and, as a detail query on the current group, their members joined with the worker
 * snapshot. The popup menu saves the workers of a list as a new group; a double-click on a group
 * selects its members among the candidates, and one on a member removes it from the group. Members
 * are written with plain SQL next to the datasets, so each such write is followed by a refresh of
 * the member query.
 */
#include "personnelgroups.h"

#include "personnellists.h"

#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/grid.h>
#include <host/widgets/navigator.h>

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

namespace korvex {

using namespace tessik;

namespace {

// The column that holds the worker number in both worker lists. Without it numbersOf() returns
// nothing and exactMemberRow() returns -1.
const QString kNumberField = QStringLiteral("人员编号");
// Settings keys made of the grid name and T for titles or W for widths.
const QString kMemberTitles = QStringLiteral("DBGridEh_RYBT");
const QString kMemberWidths = QStringLiteral("DBGridEh_RYBW");
const QString kBatchWidths = QStringLiteral("DBGridEhGW");
constexpr int kGroupNameLength = 20; // F_GroupRYH.GP_Name varchar(20)

// Carried as the data of each menu action and read back in NClick(); a new entry needs a value
// here and a case there.
enum MenuTag { SaveGroup = 11, SelectAll = 12, SelectNone = 13, SaveWidths = 19 };

} // namespace

// Finds the row whose whole number equals `memberNo`, ignoring outer blanks and upper or lower
// case: " a12" finds "A12", but "12" does not find "112". The first match wins. A blank number, a
// missing column or no match gives -1.
int exactMemberRow(const hostdb::Dataset &candidates, const QString &memberNo)
{
    const int col = candidates.fieldIndex(kNumberField);
    const QString wanted = memberNo.trimmed();
    if (col < 0 || wanted.isEmpty())
        return -1;
    for (int row = 0; row < candidates.rowCount(); ++row)
        if (candidates.value(row, col).toString().trimmed().compare(wanted, Qt::CaseInsensitive)
            == 0)
            return row;
    return -1;
}

// The datasets and data sources are children of PersonnelGroups, while the grids, navigator and
// menu are children of the tab page.
struct PersonnelGroups::Private {
    explicit Private(PluginContext &c)
        : ctx(c)
    {
    }

    PluginContext &ctx;
    PersonnelLists *lists = nullptr;
    hostdb::Dataset *groups = nullptr; // ADOQuery_RYH
    hostdb::DataSource *groupSource = nullptr;
    hostdb::Dataset *members = nullptr; // ADOQuery_RYB
    hostdb::DataSource *memberSource = nullptr;
    Grid *groupGrid = nullptr;
    Grid *memberGrid = nullptr;
    Navigator *nav4 = nullptr;
    QMenu *menu = nullptr;
    // Set from outside and owned elsewhere, hence the guarded pointer: once the grid is gone this
    // reads as null.
    QPointer<Grid> batchGrid;
    QString user; // the user whose groups are open

    Connection *conn() const { return ctx.conn; }

    // The member list's columns from the dictionary, then its stored footer script, titles
    // and widths (DBGridEh_RYBF, DBGridEh_RYBT, DBGridEh_RYBW): a footer defined through
    // the grid menu is there again after the next opening.
    void memberColumns()
    {
        if (!conn())
            return;
        DisGrid(QStringLiteral("f_rfyr"), ctx.user, memberSource, conn(), memberGrid);
        GetGridIni(conn(), memberGrid);
    }

    // The group list as the open path opens it, when it is not open yet.
    bool ensureOpen(PersonnelGroups *self)
    {
        // open() returns silently when there is no connection or no valid snapshot name, so the
        // state is asked again afterwards instead of being assumed.
        if (!groups->isOpen())
            self->open(ctx.user);
        return groups->isOpen();
    }

    // The numbers of the rows of the list the menu was opened on: the selected list whole,
    // the candidate list's selected rows.
    QStringList numbersOf(Grid *grid) const
    {
        QStringList out;
        hostdb::Dataset *ds = grid ? grid->dataset() : nullptr;
        if (!ds || !ds->isOpen())
            return out;
        const int col = ds->fieldIndex(kNumberField);
        if (col < 0)
            return out;
        // Everyone in the selected list counts as chosen, so its own row selection is ignored.
        if (grid == lists->selectedGrid()) {
            for (int row = 0; row < ds->rowCount(); ++row)
                out << ds->value(row, col).toString();
        } else {
            // The selection is kept as row ids, which have to be turned into row positions first.
            // An id that no longer has a row is left out.
            for (qint64 id : grid->selectedRowIds()) {
                const int row = ds->rowOfId(id);
                if (row >= 0)
                    out << ds->value(row, col).toString();
            }
        }
        return out;
    }
};

PersonnelGroups::PersonnelGroups(
    PluginContext &ctx, PersonnelLists *lists, QWidget *groupsTab, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(ctx))
{
    d->lists = lists;
    d->groups = new hostdb::Dataset(this);
    d->groups->setObjectName(QStringLiteral("ADOQuery_RYH"));
    d->groupSource = new hostdb::DataSource(d->groups, this);
    d->groupSource->setObjectName(QStringLiteral("DataSource_RYH"));
    d->members = new hostdb::Dataset(this);
    d->members->setObjectName(QStringLiteral("ADOQuery_RYB"));
    d->memberSource = new hostdb::DataSource(d->members, this);
    d->memberSource->setObjectName(QStringLiteral("DataSource_RYB"));

    // The tab: the groups with their navigator on the left, the members on the right.
    QWidget *tab = groupsTab ? groupsTab : new QWidget;
    // Must happen before the new layout is made, because a widget that already has a layout does
    // not take another.
    delete tab->layout();
    // A column: the lists' options panel follows the active tab and goes below the lists.
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // The navigator of the group list over both lists (its buttons need the width), then the
    // groups on the left and the members of the current group on the right.
    d->nav4 = new Navigator(tab);
    d->nav4->setObjectName(QStringLiteral("MyNavigator4"));
    d->nav4->setVisibleButtons({ NavButton::Delete, NavButton::Edit, NavButton::Post,
        NavButton::Cancel, NavButton::Refresh, NavButton::First, NavButton::Prior, NavButton::Next,
        NavButton::Last });
    d->nav4->setEditorMode(true);
    d->nav4->setDataSource(d->groupSource);
    layout->addWidget(d->nav4);
    auto *splitter = new QSplitter(Qt::Horizontal, tab);
    splitter->setObjectName(QStringLiteral("Splitter_RY"));
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);

    d->groupGrid = new Grid(splitter);
    d->groupGrid->setObjectName(QStringLiteral("DBGridEh_RYH"));
    d->groupGrid->setReadOnly(true); // the name is typed after 修改 (a double-click applies)
    d->groupGrid->setToolTip(QStringLiteral("双击鼠标左键，选择该组人员。"));
    d->groupGrid->setDataSource(d->groupSource);
    // Room for the row indicator and the whole name column, without a horizontal scroll bar.
    d->groupGrid->setMinimumWidth(150);

    d->memberGrid = new Grid(splitter);
    d->memberGrid->setObjectName(QStringLiteral("DBGridEh_RYB"));
    d->memberGrid->setReadOnly(true);
    d->memberGrid->setRowSelect(true);
    d->memberGrid->setToolTip(QStringLiteral("双击鼠标左键，删除该人员。"));
    d->memberGrid->setTitleHint(QStringLiteral("点击标题可排序"));
    d->memberGrid->setDataSource(d->memberSource);
    splitter->addWidget(d->groupGrid);
    splitter->addWidget(d->memberGrid);
    // The stretch factors repeat the 1 to 3 ratio of the starting widths, 200 and 600.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({ 200, 600 });

    // PopupMenu2 of the candidate and the selected list.
    d->menu = new QMenu(tab);
    d->menu->setObjectName(QStringLiteral("PopupMenu2"));
    // Adds one entry: the object name for look-ups, the tag as its data, and NClick() as the
    // common handler.
    auto item = [this](const char *name, const QString &caption, int tag) {
        QAction *a = d->menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, a] { NClick(a); });
    };
    item("N11", QStringLiteral("保存分组"), SaveGroup);
    item("N12", QStringLiteral("全选"), SelectAll);
    item("N13", QStringLiteral("取消全选"), SelectNone);
    d->menu->addSeparator();
    item("N19", QStringLiteral("保存列宽"), SaveWidths);
    if (lists) {
        // Both lists share one menu, so NClick() has to find out which of them it was opened on.
        lists->candidateGrid()->setContextMenu(d->menu);
        lists->selectedGrid()->setContextMenu(d->menu);
    }

    connect(d->groupGrid, &Grid::dblClick, this, [this] { DBGridEh_RYHDblClick(); });
    connect(d->memberGrid, &Grid::dblClick, this, [this] { DBGridEh_RYBDblClick(); });
    connect(d->nav4, &Navigator::datasetEditor, this,
        [this](NavButton button) { MyNavigator4DatasetEditor(button); });
    // The name column can be typed in just while the group query is editing: Edit opens it through
    // this signal, and the end of editing locks it again.
    connect(d->groups, &hostdb::Dataset::stateChanged, this,
        [this] { d->groupGrid->setReadOnly(!d->groups->isEditing()); });
    // The group list shows its one column whenever the query is (re)opened.
    connect(d->groups, &hostdb::Dataset::opened, this, [this] {
        GridColumn c;
        c.field = QStringLiteral("GP_Name");
        c.title = QStringLiteral("分组名称");
        c.width = 96;
        d->groupGrid->setColumns({ c });
    });
}

PersonnelGroups::~PersonnelGroups()
{
    // The lists may outlive this room: their grids no longer offer its menu.
    if (d->lists) {
        // A grid that has been given another menu in the meantime keeps that one.
        for (Grid *g : { d->lists->candidateGrid(), d->lists->selectedGrid() })
            if (g && g->contextMenu() == d->menu)
                g->setContextMenu(nullptr);
    }
}

void PersonnelGroups::setBatchGrid(Grid *grid)
{
    d->batchGrid = grid;
}

// Gives both queries their connection without opening them; open() sets it again before use.
void PersonnelGroups::connectQueries()
{
    d->groups->setConnection(d->conn());
    d->members->setConnection(d->conn());
}

void PersonnelGroups::open(const QString &user)
{
    Connection *conn = d->conn();
    // The snapshot's table name becomes part of the SQL text and cannot be a parameter, so it must
    // be a plain identifier. If it is not, the lists stay as they are.
    const QString snapshot = d->ctx.snapshotTable();
    if (!conn || !Connection::isIdentifier(snapshot))
        return;
    d->user = user;
    // The members depend on the current group, so they are closed first and opened last, when the
    // group query has its row.
    d->members->close();
    d->groups->close();
    d->groups->setConnection(conn);
    d->groups->setSql(QStringLiteral("select * from F_GroupRYH where user_name=:user_name"));
    d->groups->setParam(QStringLiteral("user_name"), user);
    d->groups->open();

    const QString s = Connection::quoteIdentifier(snapshot);
    d->members->setConnection(conn);
    // Nothing here sets :GP_ID; it comes from the current row of the group query, which makes the
    // member list follow the group.
    d->members->setMasterSource(d->groupSource);
    // The join shows the members that are also in the snapshot. Someone missing there is not
    // listed, though the row in F_GroupRYB stays.
    d->members->setSql(QStringLiteral("select F_GroupRYB.*,") + s
        + QStringLiteral(".* from F_GroupRYB,") + s
        + QStringLiteral(" where GP_ID=:GP_ID and F_GroupRYB.ry_no=") + s
        + QStringLiteral(".ry_no"));
    d->members->open();
    d->memberColumns();
}

hostdb::Dataset *PersonnelGroups::groupQuery() const { return d->groups; }
hostdb::Dataset *PersonnelGroups::memberQuery() const { return d->members; }
hostdb::DataSource *PersonnelGroups::groupSource() const { return d->groupSource; }
Grid *PersonnelGroups::groupGrid() const { return d->groupGrid; }
Grid *PersonnelGroups::memberGrid() const { return d->memberGrid; }
Navigator *PersonnelGroups::groupNavigator() const { return d->nav4; }
QMenu *PersonnelGroups::popupMenu() const { return d->menu; }

// --- PopupMenu2 --------------------------------------------------------------------------

void PersonnelGroups::NClick(QAction *item)
{
    if (!item || !d->lists)
        return;
    Grid *grid = Grid::popupComponent(d->menu);
    // When the menu was opened on neither list, or the grid is unknown, the command goes to the
    // lists' own worker grid.
    if (grid != d->lists->candidateGrid() && grid != d->lists->selectedGrid())
        grid = d->lists->workerGrid();
    switch (item->data().toInt()) {
    case SaveGroup:
        saveGroup(grid);
        break;
    case SelectAll:
        grid->selectAll();
        // Told after the selection has changed, because it receives the grid and not the rows.
        d->lists->chosenChanged(grid);
        break;
    case SelectNone:
        grid->clearSelection();
        d->lists->chosenChanged(grid);
        break;
    case SaveWidths:
        saveColumnWidths();
        break;
    default:
        break;
    }
}

// Saves the workers of `grid` as a new group. The steps run in a fixed order: collect the numbers,
// settle a pending edit, ask for and check the name, post the group, then insert its members under
// the new GP_ID.
void PersonnelGroups::saveGroup(Grid *grid)
{
    Connection *conn = d->conn();
    if (!conn || !d->lists)
        return;
    if (GetConType(conn) == QLatin1String("ACCESS")) {
        AlertMess(QString(), QStringLiteral("单机版无此功能！"));
        return;
    }
    if (!d->ensureOpen(this))
        return;
    // The numbers are read before the new group becomes current (and its empty member list
    // is shown).
    const QStringList numbers = d->numbersOf(grid);
    hostdb::Dataset *groups = d->groups;
    // An edit still pending on another group is saved, or dropped if it cannot be, so that
    // append() does not start in the middle of it.
    if (groups->isEditing() && !groups->post())
        groups->cancel();
    // The group is named before anything is saved; the proposal counts the groups with the
    // new one. Cancelled, or no name: nothing is saved.
    const std::optional<QString> typed = messages().inputBox(QStringLiteral("保存分组"),
        QStringLiteral("分组名称（%1人）：").arg(numbers.size()),
        QStringLiteral("分组") + QString::number(groups->rowCount() + 1));
    if (!typed)
        return;
    const QString name = typed->trimmed();
    if (name.isEmpty()) {
        AlertMess(QStringLiteral("提醒"), QStringLiteral("分组名称不能为空，分组没有保存。"));
        return;
    }
    // Checked before append(), so a refused name leaves no half-made row behind. 20 characters
    // pass, 21 are refused.
    if (name.size() > kGroupNameLength) {
        AlertMess(QStringLiteral("提醒"),
            QStringLiteral("分组名称最多%1个字，分组没有保存。").arg(kGroupNameLength));
        return;
    }
    if (!groups->append())
        return;
    groups->setValue(QStringLiteral("GP_Name"), name);
    // The group must carry the user whose groups are open, since open() filters by user_name and
    // would not show it again otherwise.
    groups->setValue(QStringLiteral("user_name"), d->user.isEmpty() ? d->ctx.user : d->user);
    if (!groups->post()) {
        // The reason is taken before cancel(), while it still belongs to the failed post.
        const QString why = groups->lastError().engineMessage;
        groups->cancel();
        AlertMess(QStringLiteral("提醒"), QStringLiteral("保存分组失败：") + why);
        return;
    }
    // GP_ID is not set here, so it is read after the post, from the row that is now current.
    const QVariant id = groups->value(QStringLiteral("GP_ID"));
    for (const QString &no : numbers) {
        // The first failed insert ends the loop with one message. The group and the members
        // inserted before it stay saved.
        if (!RunSqlCommand(QStringLiteral("insert into F_GroupRYB (GP_ID,RY_NO) values (?,?)"), conn,
                { id, no })) {
            AlertMess(QStringLiteral("提醒"),
                no + QStringLiteral(" 保存分组人员失败：") + conn->lastError().engineMessage);
            break;
        }
    }
    // The rows were inserted past the member dataset, which has to read them anew; its columns are
    // then set up again.
    SetDataSetRefresh(d->members);
    d->memberColumns();
}

// Saves the widths of the candidate list under the key of the current page, and those of the batch
// grid if there is one. The selected list is not saved, even when the menu was opened on it.
void PersonnelGroups::saveColumnWidths()
{
    Connection *conn = d->conn();
    if (!conn || !d->lists)
        return;
    SetGridWidth(d->lists->pageKey() + u'W', conn, d->lists->candidateGrid());
    if (d->batchGrid)
        SetGridWidth(kBatchWidths, conn, d->batchGrid);
}

// --- the group and member lists ----------------------------------------------------------

void PersonnelGroups::DBGridEh_RYHDblClick()
{
    Connection *conn = d->conn();
    hostdb::Dataset *members = d->members;
    if (!conn || !d->lists || !members->isOpen() || members->isEmpty())
        return;
    Grid *candidates = d->lists->candidateGrid();
    hostdb::Dataset *list = d->lists->candidateQuery();
    if (!list->isOpen() || list->isEmpty()) {
        AlertMess(QStringLiteral("提醒"), QStringLiteral("人员备选列表为空，不能执行分组！"));
        return;
    }
    // Asked once before the loop. A database without the UnUsed column has no disabled workers,
    // and the query per member below must not name a missing column.
    const bool hasUnUsed
        = GetFieldExistCon(QStringLiteral("f_rfyr"), QStringLiteral("UnUsed"), conn);
    // Applying a group replaces the selection and does not add to it.
    candidates->clearSelection();
    const int noField = members->fieldIndex(QStringLiteral("RY_NO"));
    // The name is used in messages only, so a member query without it still works.
    const int nameField = members->fieldIndex(QStringLiteral("ry_name"));
    for (int m = 0; m < members->rowCount(); ++m) {
        const QString no = members->value(m, noField).toString();
        const QString name = nameField >= 0 ? members->value(m, nameField).toString() : QString();
        const int row = exactMemberRow(*list, no);
        if (row < 0) {
            AlertMess(QStringLiteral("提醒"),
                no + u'-' + name + QStringLiteral(" 不在人员列表中！"));
            // Members that are not found or are disabled are reported one by one, and the rest of
            // the group is still selected.
            continue;
        }
        if (hasUnUsed
            && GetSqlboolean(
                QStringLiteral("select UnUsed from f_rfyr where ry_no=?"), conn, { no })) {
            AlertMess(QStringLiteral("提醒"),
                no + u'-' + name + QStringLiteral(" 此人已经禁用，不能选择。"));
            continue;
        }
        candidates->setRowSelected(row, true);
        // The current row moves along, so it ends on the last member that was selected.
        list->setCurrentRow(row);
    }
    // The candidates' tab shows the group; the tab change and the recalculation follow.
    QTabWidget *tabs = d->lists->pageControl();
    // A tab widget reports a change just when the index really changes. If the candidates' tab is
    // already in front, setCurrentIndex(0) would trigger nothing, so the handler is called
    // directly.
    if (tabs && tabs->currentIndex() != 0)
        tabs->setCurrentIndex(0);
    else
        d->lists->PageControl2Change();
}

void PersonnelGroups::DBGridEh_RYBDblClick()
{
    Connection *conn = d->conn();
    hostdb::Dataset *members = d->members;
    if (!conn || !members->isOpen() || members->isEmpty() || !d->groups->isOpen()
        || d->groups->isEmpty())
        return;
    // Group and member are read before the question is shown, so the delete further down uses
    // exactly the pair the user was asked about.
    const QVariant id = d->groups->value(QStringLiteral("GP_ID"));
    const QString memberNo = members->value(QStringLiteral("RY_NO")).toString();
    // The number as stored in F_GroupRYB, used to look up the name. If that look-up yields
    // nothing, the question shows the bare number from the member list.
    const QString n = GetSqlStr(
        QStringLiteral("select ry_no from  F_GroupRYB where  GP_ID=? and ry_no=?"), conn,
        { id, memberNo });
    // The member is named and the removal asked for before it happens (a double-click is
    // quickly made); No is the default.
    const QString who
        = GetSqlStr(QStringLiteral("select ry_no+' '+ry_name from f_rfyr where ry_no=?"), conn, { n });
    const QString group = d->groups->value(QStringLiteral("GP_Name")).toString().trimmed();
    if (messages().messageDlg(QStringLiteral("确定要从分组“%1”中删除 %2 吗？")
                                  .arg(group, who.trimmed().isEmpty() ? memberNo : who.trimmed()),
            MsgType::Confirmation, Yes | No, No)
        != Yes)
        return;
    // Both keys are needed: the worker stays in other groups.
    RunSqlCommand(QStringLiteral("delete from  F_GroupRYB where  GP_ID=? and ry_no=?"), conn,
        { id, memberNo });
    SetDataSetRefresh(members);
    // Titles and widths are applied again after the refresh.
    GetGridTitle(kMemberTitles, conn, d->memberGrid);
    GetGridwidth(kMemberWidths, conn, d->memberGrid);
}

// Carries out the group navigator's buttons. Buttons without a case, such as the movement ones, do
// nothing here beyond the button update at the end.
void PersonnelGroups::MyNavigator4DatasetEditor(NavButton button)
{
    Connection *conn = d->conn();
    hostdb::Dataset *groups = d->groups;
    if (!conn || !groups->isOpen())
        return;
    switch (button) {
    case NavButton::Delete: {
        if (groups->isEmpty())
            return;
        if (messages().messageDlg(QStringLiteral("确定要删除当前分组吗？\r该分组明细同步删除。请确认"),
                MsgType::Confirmation, Yes | No, Yes)
            != Yes)
            return;
        // Read before deleteRow(), after which another group may be current.
        const QVariant id = groups->value(QStringLiteral("GP_ID"));
        // Members go first, as their rows are found through the group's GP_ID.
        if (!RunSqlCommand(QStringLiteral("delete from F_GroupRYB where GP_ID=?"), conn, { id })) {
            AlertMess(QStringLiteral("提醒"),
                QStringLiteral("删除分组失败：") + conn->lastError().engineMessage);
            return; // the group stays with its members
        }
        if (!groups->deleteRow())
            AlertMess(QStringLiteral("提醒"),
                QStringLiteral("删除分组失败：") + groups->lastError().engineMessage);
        // Runs whether or not the group row could be deleted, because its member rows are gone in
        // both cases.
        SetDataSetRefresh(d->members);
        break;
    }
    case NavButton::Edit:
        // edit() changes the dataset's state, and the handler connected in the constructor then
        // makes the name column writable.
        if (!groups->isEmpty())
            groups->edit();
        break;
    case NavButton::Post:
        // Unlike saveGroup() this does not cancel after a failure, so the typed name is not thrown
        // away here.
        if (!groups->post()) {
            AlertMess(QStringLiteral("提醒"),
                QStringLiteral("保存分组失败：") + groups->lastError().engineMessage);
        }
        break;
    case NavButton::Cancel:
        groups->cancel();
        break;
    default:
        break;
    }
    // Brings the buttons in line with the new state. The early returns above, a refused or failed
    // delete among them, skip it.
    d->nav4->updateButtons();
}

} // namespace korvex
