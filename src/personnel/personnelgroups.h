#pragma once
// Saved personnel groups ("自定义分组"): the user's groups and the members of the current
// group on the personnel tab, saving the selected list or the candidate selection as a group
// under a name asked for first, applying a group to the candidate list, removing members
// (asked first) and deleting groups, and the
// context menu PopupMenu2 of the candidate and selected lists.

#include <context/context.h>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;

namespace hostdb { class Dataset; class DataSource; }
namespace tessik { class Grid; class Navigator; enum class NavButton; }

namespace korvex {

class PersonnelLists;

// The candidate row whose 人员编号 is the member's number: both trimmed, letters compared
// without regard to case; a longer number that begins with it is no match. -1 when none.
int exactMemberRow(const hostdb::Dataset &candidates, const QString &memberNo);

class PersonnelGroups : public QObject {
    Q_OBJECT
public:
    // Builds the group list, its navigator and the member list into `groupsTab` (the tab
    // "自定义分组") and hangs PopupMenu2 on the candidate and selected lists of `lists`.
    PersonnelGroups(PluginContext &ctx, PersonnelLists *lists, QWidget *groupsTab,
        QObject *parent = nullptr);
    ~PersonnelGroups() override;

    // The batch list's grid, whose widths "保存列宽" stores beside the candidate list's.
    void setBatchGrid(tessik::Grid *grid);

    // Context creation: both queries get the connection.
    void connectQueries();
    // Open path on the server: the groups of `user`, the members of the current group, the
    // member grid's titles and widths.
    void open(const QString &user);

    hostdb::Dataset *groupQuery() const;            // ADOQuery_RYH
    hostdb::Dataset *memberQuery() const;           // ADOQuery_RYB
    hostdb::DataSource *groupSource() const;        // DataSource_RYH
    tessik::Grid *groupGrid() const;                // DBGridEh_RYH
    tessik::Grid *memberGrid() const;               // DBGridEh_RYB
    tessik::Navigator *groupNavigator() const;      // MyNavigator4
    QMenu *popupMenu() const;                       // PopupMenu2

    // Handlers.
    void NClick(QAction *item);                     // PopupMenu2, told apart by the tag
    void DBGridEh_RYHDblClick();                    // apply the current group
    void DBGridEh_RYBDblClick();                    // remove the current member, asked first
    void MyNavigator4DatasetEditor(tessik::NavButton button);

    // The commands of the menu on their own (grid: the list the menu was opened on).
    void saveGroup(tessik::Grid *grid);             // tag 11: asks for the name first
    void saveColumnWidths();                        // tag 19

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace korvex
