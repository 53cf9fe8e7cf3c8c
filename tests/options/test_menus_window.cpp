// Which grid of the main window offers which context menu, as the host opens the window: the
// shared menu on the page 7, T+ and member lists, the lists' own menu on the candidate and
// selected lists, and none on the batch list and its records.

#include "../plugin/shellfixture.h"

#include <options/gridmenu.h>

#include <host/widgets/grid.h>

#include <QMenu>
#include <QStringList>

using namespace shelltest;

namespace {

QString menuOf(korvex::QuivForm *form, const QString &grid)
{
    auto *g = form->findChild<tessik::Grid *>(grid);
    if (!g)
        return QStringLiteral("(no grid)");
    return g->contextMenu() ? g->contextMenu()->objectName() : QString();
}

TEST(MenusInTheWindow, EveryListedGridCarriesTheSharedMenu)
{
    ShellFixture f(hostdb::Dialect::Server, true, true);
    ASSERT_TRUE(f.open(kAdmin));
    korvex::QuivForm *form = f.form();
    form->pageControl1()->setCurrentIndex(6); // page 7 makes its grids
    const QStringList shared = { "DBGridEh_bvgx", "DBGridEh_ZL", "DBGridEh_DJSL", "DBGridEh_UFRKDJ",
        "DBGridEh_DJGP", "DBGridEh_SelectRK", "DBGridEh_Gxsl", "DBGridEh_UFB", "DBGridEh_UFH",
        "DBGridEh_HZH", "DBGridEh_HZB", "DBGridEh_RYB" };
    EXPECT_EQ(korvex::gridMenuGrids(), shared);
    for (const QString &name : shared)
        EXPECT_EQ(menuOf(form, name), QStringLiteral("PopupMenu1")) << name.toStdString();
    EXPECT_EQ(menuOf(form, QStringLiteral("DBGridEh")), QStringLiteral("PopupMenu2"));
    EXPECT_EQ(menuOf(form, QStringLiteral("DBGridEhT")), QStringLiteral("PopupMenu2"));
    EXPECT_EQ(menuOf(form, QStringLiteral("DBGridEhG")), QString());
    EXPECT_EQ(menuOf(form, QStringLiteral("DBGridEhL")), QString());
}

} // namespace
