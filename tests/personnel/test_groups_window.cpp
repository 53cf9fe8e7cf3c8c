// The saved groups in the main window as the host opens it: the candidate and selected lists
// offer PopupMenu2, the open path reads the user's groups, and a group applied shows the
// candidates' tab with its members chosen.

#include "../plugin/shellfixture.h"

#include <personnel/personnelgroups.h>
#include <personnel/personnellists.h>

#include <host/db/dataset.h>
#include <host/widgets/grid.h>

#include <QAction>
#include <QMenu>
#include <QTabWidget>

using namespace shelltest;

namespace {

void choose(QMenu *menu, const QString &caption)
{
    for (QAction *a : menu->actions())
        if (a->text() == caption) {
            a->trigger();
            return;
        }
    ADD_FAILURE() << "no entry " << caption.toStdString();
}

TEST(GroupsWindow, SavedFromTheWindowAndAppliedAgain)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kClerk));
    korvex::QuivForm *form = f.form();
    ASSERT_NE(form, nullptr);
    korvex::PersonnelLists *lists = form->personnel();
    korvex::PersonnelGroups *groups = form->groups();
    ASSERT_NE(groups, nullptr);
    tessik::Grid *candidates = lists->candidateGrid();
    EXPECT_EQ(candidates->contextMenu(), groups->popupMenu());
    EXPECT_EQ(lists->selectedGrid()->contextMenu(), groups->popupMenu());
    // the member list carries the grids' shared menu PopupMenu1
    auto *members = form->findChild<tessik::Grid *>(QStringLiteral("DBGridEh_RYB"));
    ASSERT_NE(members, nullptr);
    ASSERT_NE(members->contextMenu(), nullptr);
    EXPECT_EQ(members->contextMenu()->objectName(), QStringLiteral("PopupMenu1"));
    EXPECT_EQ(groups->groupGrid()->parentWidget()->parentWidget(), form->personnelTab(3));

    candidates->setRowSelected(1, true);
    candidates->setRowSelected(3, true);
    candidates->popupContextMenu(QPoint(0, 0));
    groups->popupMenu()->close();
    choose(groups->popupMenu(), "保存分组");
    EXPECT_EQ(f.rows("select count(*) from F_GroupRYH where user_name='王计件'").value(0).value(0).toInt(), 1);
    EXPECT_EQ(groups->memberQuery()->rowCount(), 2);

    candidates->clearSelection();
    form->pageControl2()->setCurrentIndex(3);
    groups->DBGridEh_RYHDblClick();
    EXPECT_EQ(form->pageControl2()->currentIndex(), 0);
    EXPECT_EQ(candidates->selectedRows(), (QList<int> { 1, 3 }));
}

} // namespace
