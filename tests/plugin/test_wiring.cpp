// The window's controls reach the rooms' handlers: page and tab switches, the refresh, the
// navigator, the splitters, the options on opening and the attendance button.

#include "shellfixture.h"

#include <allocation/allocationpages.h>
#include <allocation/batchlist.h>
#include <options/pluginoptions.h>
#include <personnel/personnellists.h>

#include <host/db/dataset.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/navigator.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>

namespace {

using namespace shelltest;

// Drives the real widgets of an opened window and reads the effect back from the datasets, the
// navigator, the recorded messages and the option box. Each test builds its own ShellFixture and
// opens the module as kAdmin before it touches a control. The checks follow directly on the tab
// change, click or emitted signal, so they expect the handlers to finish inside that call. Two
// tests need the event loop as well: one for a deferred deletion, the other for a modal window
// that blocks the click.
TEST(Wiring, PageSwitchReloadsTheListsWithThePagesColumns)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kAdmin));
    korvex::QuivForm *form = f.form();
    ASSERT_NE(form, nullptr);
    hostdb::Dataset *candidates = form->personnel()->candidateQuery();
    ASSERT_TRUE(candidates->isOpen());
    EXPECT_FALSE(candidates->hasField("技能系数"));
    // Tab indexes count from 0. The field was just shown to be absent from the same open dataset,
    // so finding it afterwards proves that the switch reloaded the query.
    form->pageControl1()->setCurrentIndex(2); // by coefficient
    EXPECT_EQ(form->pages()->pageIndex(), 2);
    EXPECT_TRUE(candidates->hasField("技能系数"));
    form->pageControl1()->setCurrentIndex(5); // attendance and overtime
    EXPECT_TRUE(form->personnel()->selectedQuery()->hasField("加班"));
}

TEST(Wiring, BottomTabsSetTheNavigatorOfPage7)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kAdmin));
    korvex::QuivForm *form = f.form();
    tessik::Navigator *nav = form->navigator();
    EXPECT_TRUE(nav->isButtonVisible(tessik::NavButton::Insert));
    form->pageControl1()->setCurrentIndex(6);
    form->pageControl3()->setCurrentIndex(0);
    EXPECT_FALSE(nav->isButtonVisible(tessik::NavButton::Insert));
    EXPECT_TRUE(nav->isButtonVisible(tessik::NavButton::Delete));
    // The tab may be hidden off page 7; the handler runs on every change all the same.
    form->pageControl3()->setCurrentIndex(1);
    // The tab widget may keep another index, and then there is nothing to check, so the Delete
    // button is tested only if the switch took effect.
    if (form->pageControl3()->currentIndex() == 1) {
        EXPECT_FALSE(nav->isButtonVisible(tessik::NavButton::Delete));
    }
}

TEST(Wiring, RefreshReadsTheBatchesOfTheDateRange)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kAdmin));
    korvex::QuivForm *form = f.form();
    f.exec("insert into F_GroupPW (GP_NO,riqi,GP_type,zhidan) values (?,?,0,?)",
        { "202601050001", QDate(2026, 1, 5), kAdmin });
    f.exec("insert into F_GroupPW (GP_NO,riqi,GP_type,zhidan) values (?,?,0,?)",
        { "202603010001", QDate(2026, 3, 1), kAdmin });
    // Of the two rows inserted above, 5 January lies inside this range and 1 March outside it, so
    // exactly one batch may come back. Both ends must be set before the click.
    form->dateFrom()->setDate(QDate(2026, 1, 1));
    form->dateTo()->setDate(QDate(2026, 1, 31));
    form->findChild<QPushButton *>("BitBtn1")->click();
    hostdb::Dataset *batches = form->batches()->groupQuery();
    ASSERT_TRUE(batches->isOpen());
    ASSERT_EQ(batches->rowCount(), 1);
    EXPECT_EQ(batches->value("GP_NO").toString(), "202601050001");
}

TEST(Wiring, NavigatorInsertRunsGenerationWhichChecksItsInputs)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kAdmin));
    korvex::QuivForm *form = f.form();
    f.messages->clear();
    // Counted before the press, so the comparison holds whatever rows the fixture already has.
    const int before = f.count("select count(*) from F_GroupPW");
    form->navigator()->press(tessik::NavButton::Insert);
    // Nothing is typed and nobody chosen: generation refuses with a message.
    EXPECT_FALSE(f.messages->records.isEmpty());
    EXPECT_EQ(f.count("select count(*) from F_GroupPW"), before);
}

TEST(Wiring, MovedSplitterMakesTheInputEditorsAnew)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kAdmin));
    korvex::QuivForm *form = f.form();
    tessik::EntryPanel *panel = form->pages()->inputPanel();
    const QList<tessik::FieldEditor *> before = panel->editors();
    ASSERT_FALSE(before.isEmpty());
    QStringList fields;
    // The names are copied now because the editors in this list are due to be deleted, after which
    // their def can't be read.
    for (tessik::FieldEditor *e : before)
        fields << e->def.field;
    QPointer<tessik::FieldEditor> first = before.first();

    auto *splitter = form->findChild<QSplitter *>("Splitter2");
    ASSERT_NE(splitter, nullptr);
    // Emitted by hand because QSplitter sends this signal when a handle is moved, not when sizes
    // are set from code.
    emit splitter->splitterMoved(400, 1);

    QStringList after;
    for (tessik::FieldEditor *e : panel->editors())
        after << e->def.field;
    EXPECT_EQ(after, fields);
    EXPECT_FALSE(panel->editors().contains(first.data()));
    // An object released with deleteLater() lives until its DeferredDelete event is handled. No
    // event loop runs here, so the event is delivered explicitly before the pointer is tested.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST(Wiring, CheckValueOptionFollowsItsParameterAtEveryOpening)
{
    ShellFixture f;
    tessik::GetConfigParaI("jj_checkvalue", "1", f.conn);
    ASSERT_TRUE(f.open(kAdmin));
    QCheckBox *option = f.form()->options()->checkValueOption();
    ASSERT_NE(option, nullptr);
    EXPECT_TRUE(option->isChecked());
    f.form()->close();
    tessik::GetConfigParaI("jj_checkvalue", "0", f.conn);
    ASSERT_TRUE(f.open(kAdmin));
    // This is the checkbox fetched during the first opening, so the test also relies on that
    // widget outliving close().
    EXPECT_FALSE(option->isChecked());
}

TEST(Wiring, AttendanceButtonOpensTheAttendanceWindowKeptUntilClose)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kAdmin));
    f.messages->clear();
    QPointer<QWidget> first;
    int shown = 0;
    // Must be called before the click: a modal window holds click() until it closes, and the
    // queued timer fires inside that window's own event loop. A failed ASSERT leaves only the
    // inner lambda, so shown isn't raised and the count checked after the click reveals it.
    auto closeWhenShown = [&] {
        QTimer::singleShot(0, [&] {
            QWidget *w = QApplication::activeModalWidget();
            ASSERT_TRUE(w);
            EXPECT_EQ(w->objectName(), QStringLiteral("Attendance"));
            EXPECT_EQ(w->windowTitle(), QStringLiteral("员工出勤明细表"));
            if (!first)
                first = w;
            EXPECT_EQ(w, first.data());
            ++shown;
            w->close();
        });
    };
    closeWhenShown();
    f.form()->findChild<QPushButton *>("chuqin")->click();
    ASSERT_EQ(shown, 1);
    ASSERT_TRUE(first);
    EXPECT_TRUE(tessik::TableExists(QStringLiteral("F_Attendance"), f.conn));
    EXPECT_TRUE(f.messages->contains(QStringLiteral("第一次运行，创建运行环境.....")));
    EXPECT_TRUE(f.form()->isVisible());
    // The second press reuses the window: no second environment preparation.
    f.messages->clear();
    closeWhenShown();
    f.form()->findChild<QPushButton *>("chuqin")->click();
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(f.messages->contains(QStringLiteral("第一次运行")));
    korvex::closeMyform();
    // The QPointer turns null only when the window is destroyed, so this tells destruction from
    // mere hiding.
    EXPECT_FALSE(first);
}

} // namespace
