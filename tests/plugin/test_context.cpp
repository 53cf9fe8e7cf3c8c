// The context's tables and rules: the personnel snapshot, the row heights, Esc and reopening,
// CloseMyform, the window keys and the caption text.

#include "shellfixture.h"

#include <allocation/batchlist.h>
#include <host/db/dataset.h>
#include <personnel/personnellists.h>
#include <plugin/gbk.h>
#include <plugin/shellrules.h>
#include <plugin/windowkeys.h>

#include <host/widgets/grid.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using namespace shelltest;

TEST(SnapshotStatement, ConditionAndInactivePersons)
{
    const struct {
        const char *condition;
        bool unused;
        const char *statement;
    } cases[] = {
        { "", true, "select * into TMP_A from f_rfyr where (UnUsed=0 or UnUsed is null)" },
        { "(dept_name='一车间')", true,
            "select * into TMP_A from f_rfyr where (dept_name='一车间') and (UnUsed=0 or UnUsed is "
            "null)" },
        { "(dept_name='一车间')", false,
            "select * into TMP_A from f_rfyr where (dept_name='一车间')" },
        { "", false, "select * into TMP_A from f_rfyr" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(korvex::snapshotStatement("TMP_A", QString::fromUtf8(c.condition), c.unused),
            QString::fromUtf8(c.statement));
}

TEST(ShellRules, ShowTextAndRightLists)
{
    const korvex::ShowText t = korvex::parseShowText("集体计件,王计件");
    EXPECT_EQ(t.caption, "集体计件");
    EXPECT_EQ(t.user, "王计件");
    EXPECT_TRUE(t.hasUser);
    EXPECT_FALSE(korvex::parseShowText("集体计件").hasUser);
    EXPECT_FALSE(korvex::parseShowText("集体计件, ").hasUser);

    EXPECT_EQ(korvex::functionButtonsOf("FUN2,FUN6,"), QStringList { "FUN2" });
    EXPECT_EQ(
        korvex::functionButtonsOf(" FUN5 ,FUN1,FUN7,XYZ,,FUN1"), (QStringList { "FUN5", "FUN1" }));
    EXPECT_TRUE(korvex::functionButtonsOf("").isEmpty());
    EXPECT_EQ(korvex::provisioningKey("1A2B3C4D"), "JTJJ1A2B3C4D");
}

TEST(Caption, IsGbkTextOwnedByTheLibrary)
{
    const char *caption = korvex::getCaption();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(QByteArray(caption), korvex::toGbk("集体计件,f_jijm"));
    EXPECT_EQ(QByteArray(caption).size(), 15); // four characters of two bytes, then ",f_jijm"
    EXPECT_EQ(korvex::fromGbk(caption), "集体计件,f_jijm");
    EXPECT_EQ(korvex::getCaption(), caption);
    EXPECT_EQ(korvex::fromGbk(nullptr), QString());
}

TEST(Snapshot, HoldsTheVisibleActivePersonsWithAttendanceColumns)
{
    ShellFixture f;
    // The clerk may see one department only.
    f.exec("insert into usermod (user_name,mod_table,mod_type,mod_func,mod_script) values "
           "(?,'f_rfyr','行权限','缝制',?)",
        { kClerk, "dept_name='缝制车间'" });
    ASSERT_TRUE(f.open(kClerk));
    const QString snapshot = f.form()->context().snapshotTable();
    ASSERT_TRUE(f.conn->tableExists(snapshot));
    const int expected = f.count("select count(*) from f_rfyr where dept_name='缝制车间' and "
                                 "(UnUsed=0 or UnUsed is null)");
    ASSERT_GT(expected, 0);
    EXPECT_EQ(f.count("select count(*) from " + snapshot), expected);
    EXPECT_EQ(f.count("select count(*) from " + snapshot + " where dept_name<>'缝制车间'"), 0);
    EXPECT_TRUE(f.conn->columnExists(snapshot, "chuqin"));
    EXPECT_TRUE(f.conn->columnExists(snapshot, "jiaban"));
    // The other tables are empty copies.
    const QString input = f.form()->context().inputTable();
    const QString selected = f.form()->context().selectedTable();
    EXPECT_EQ(f.count("select count(*) from " + input), 0);
    EXPECT_TRUE(f.conn->columnExists(input, "jj_type"));
    EXPECT_EQ(f.count("select count(*) from " + selected), 0);
    EXPECT_TRUE(f.conn->columnExists(selected, "chuqin"));
}

TEST(Snapshot, ARowConditionThatNoLongerFitsIsReported)
{
    ShellFixture f;
    // Provisioned by a first opening, so that only this opening's messages are counted.
    ASSERT_TRUE(f.open(kAdmin));
    korvex::closeMyform();
    f.messages->clear();
    // The host's row condition names a column the personnel table does not have.
    f.exec("insert into usermod (user_name,mod_table,mod_type,mod_func,mod_script) values "
           "(?,'f_rfyr','行权限','缝制',?)",
        { kClerk, "no_such_column='x'" });
    ASSERT_TRUE(f.open(kClerk));
    // Said once, and the opening stops there: no window, no further messages (the first
    // start's provisioning messages come before it), no temporary table left behind.
    const QStringList texts = f.messages->texts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.last().contains("人员信息读取失败")) << texts.join("|").toStdString();
    EXPECT_EQ(texts.filter("人员信息读取失败").size(), 1);
    EXPECT_EQ(f.form(), nullptr);
    EXPECT_TRUE(f.temporaryTables().isEmpty());
}

TEST(Snapshot, AdministratorSeesEveryActivePersonAndWithoutUnUsedEveryPerson)
{
    {
        ShellFixture f;
        ASSERT_TRUE(f.open(kAdmin));
        const QString snapshot = f.form()->context().snapshotTable();
        EXPECT_EQ(f.count("select count(*) from " + snapshot),
            f.count("select count(*) from f_rfyr where UnUsed=0 or UnUsed is null"));
    }
    {
        ShellFixture f;
        // A personnel table without the column UnUsed: nobody is left out.
        f.exec("update f_rfyr set UnUsed=0");
        f.exec("alter table f_rfyr drop column UnUsed");
        ASSERT_FALSE(f.conn->columnExists("f_rfyr", "UnUsed"));
        ASSERT_TRUE(f.open(kAdmin));
        const QString snapshot = f.form()->context().snapshotTable();
        EXPECT_EQ(
            f.count("select count(*) from " + snapshot), f.count("select count(*) from f_rfyr"));
    }
}

// The lists read the snapshot in person order at every page switch: its index lets the engine
// read that order instead of sorting every person each time, also after the snapshot is made
// anew for another user. The opening still shows every candidate once, in that order.
TEST(Snapshot, ListsReadItInPersonOrderWithoutSortingIt)
{
    for (const hostdb::Dialect dialect : { hostdb::Dialect::Server, hostdb::Dialect::Desktop }) {
        ShellFixture f(dialect);
        const auto sorts = [&f](const QString &snapshot) {
            QSqlQuery plan(f.conn->database());
            EXPECT_TRUE(plan.exec("explain query plan select ry_no,ry_name from " + snapshot + " order by ry_no"));
            QStringList steps;
            while (plan.next())
                steps << plan.value(3).toString();
            return steps.join(u'|').contains("TEMP B-TREE");
        };
        ASSERT_TRUE(f.open(kAdmin));
        const QString snapshot = f.form()->context().snapshotTable();
        EXPECT_FALSE(sorts(snapshot));
        hostdb::Dataset *candidates = f.form()->personnel()->candidateQuery();
        ASSERT_TRUE(candidates->isOpen());
        EXPECT_EQ(candidates->rowCount(), f.count("select count(*) from " + snapshot));
        QStringList shown, ordered;
        for (int r = 0; r < candidates->rowCount(); ++r)
            shown << candidates->value(r, 0).toString();
        for (const QVariantList &row : f.rows("select ry_no from " + snapshot + " order by ry_no"))
            ordered << row.value(0).toString();
        EXPECT_EQ(shown, ordered);
        QTest::keyClick(f.form(), Qt::Key_Escape);
        ASSERT_TRUE(f.open(kClerk));
        EXPECT_EQ(f.form()->context().snapshotTable(), snapshot);
        EXPECT_FALSE(sorts(snapshot));
    }
}

TEST(Closing, EscHidesThenReopenRerunsTheOpenPathOnTheSameContext)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kAdmin));
    korvex::QuivForm *form = f.form();
    ASSERT_NE(form, nullptr);
    const std::array<QString, 6> tables = form->context().tables;
    // Attendance typed into the candidate list lands in the snapshot.
    f.exec("update " + tables[1] + " set chuqin=6.5 where ry_no='R0002'");

    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(f.toolButtonClicks, 1);
    EXPECT_EQ(
        f.count("select count(*) from f_oplog where log_text=?", { "退出集体计件,f_jijm" }), 1);
    EXPECT_EQ(f.form(), form);

    // Reopened by the same user: the snapshot stays with what was typed into it.
    ASSERT_TRUE(f.open(kAdmin));
    EXPECT_EQ(f.form(), form);
    EXPECT_EQ(f.rows("select chuqin from " + tables[1] + " where ry_no='R0002'")
                  .value(0)
                  .value(0)
                  .toDouble(),
        6.5);
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_EQ(f.toolButtonClicks, 2);

    // Reopened by another user: the right check runs for that user, the tables keep their
    // names, and the snapshot is made anew for this user.
    ASSERT_TRUE(f.open(kClerk));
    EXPECT_EQ(f.form(), form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(f.modalShows, 3);
    EXPECT_EQ(form->context().user, kClerk);
    EXPECT_EQ(form->context().tables, tables);
    EXPECT_TRUE(f.rows("select chuqin from " + tables[1] + " where ry_no='R0002'")
                    .value(0)
                    .value(0)
                    .isNull());
    EXPECT_EQ(f.count("select count(*) from f_oplog where log_text=? and user_name=?",
                  { korvex::kModuleCaption, kClerk }),
        1);

    // Closing twice logs once; the viewer is refused on reopening and everything goes.
    form->close();
    form->close();
    EXPECT_EQ(f.toolButtonClicks, 3);
    ASSERT_TRUE(f.open(kViewer));
    EXPECT_EQ(f.form(), nullptr);
    for (const QString &t : tables)
        EXPECT_FALSE(f.conn->tableExists(t)) << t.toStdString();
}

TEST(Closing, CloseMyformDropsWhatExistsSkipsTheRestAndKeepsRowHeights)
{
    ShellFixture f;
    tessik::inistring("display", "f_rfyr.Rowheight", "31", "Usertem.ini", "write");
    ASSERT_TRUE(f.open(kAdmin));
    korvex::QuivForm *form = f.form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->personnel()->candidateGrid()->rowHeight(), 31);
    EXPECT_EQ(form->personnel()->selectedGrid()->rowHeight(), 31);
    form->batches()->batchGrid()->setRowHeight(27);
    form->batches()->detailGrid()->setRowHeight(23);
    form->personnel()->candidateGrid()->setRowHeight(29);

    const std::array<QString, 6> tables = form->context().tables;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(f.conn->tableExists(tables[size_t(i)])) << i;
    // The page 7 tables were never made.
    EXPECT_FALSE(f.conn->tableExists(tables[4]));
    EXPECT_FALSE(f.conn->tableExists(tables[5]));
    // A window the application made under the attendance window's name is freed too.
    QPointer<QWidget> attendance = new QWidget;
    attendance->setObjectName("Attendance");

    korvex::closeMyform();
    EXPECT_EQ(f.form(), nullptr);
    EXPECT_TRUE(attendance.isNull());
    for (const QString &t : tables)
        EXPECT_FALSE(f.conn->tableExists(t)) << t.toStdString();
    const auto height = [](const char *key) {
        return tessik::inistring("display", key, "-", "Usertem.ini", "read");
    };
    EXPECT_EQ(height("f_rfyr.Rowheight"), "29");
    EXPECT_EQ(height("F_GroupPW.Rowheight"), "27");
    EXPECT_EQ(height("f_jijm.Rowheight"), "23");
    // A second CloseMyform has nothing to do.
    korvex::closeMyform();
    EXPECT_EQ(f.form(), nullptr);
}

// Runs `action` on the window once it shows; a watchdog frees it so that no test can hang.
void whenShown(QObject *owner, const std::function<void(korvex::QuivForm *)> &action)
{
    auto *timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        korvex::QuivForm *form = korvex::mainForm();
        if (form && form->isVisible()) {
            timer->stop();
            action(form);
        }
    });
    timer->start(5);
    QTimer::singleShot(20000, owner, [] { korvex::closeMyform(); });
}

TEST(Closing, ModalLoopEndsWhenTheWindowCloses)
{
    ShellFixture f;
    const QString folder = korvex::shellHooks().hostFolder;
    korvex::resetShellHooks(); // the real modal loop
    korvex::shellHooks().hostFolder = folder;
    QObject owner;
    bool modalInside = false;
    whenShown(&owner, [&](korvex::QuivForm *form) {
        modalInside = form->isModal();
        form->close();
    });
    ASSERT_TRUE(f.open(kAdmin)); // returns only when the window was closed
    EXPECT_TRUE(modalInside);
    ASSERT_NE(f.form(), nullptr);
    EXPECT_FALSE(f.form()->isVisible());
    EXPECT_FALSE(f.form()->isModal());
    EXPECT_EQ(f.toolButtonClicks, 1);

    // CloseMyform while the window shows modally ends the loop too.
    QObject owner2;
    whenShown(&owner2, [](korvex::QuivForm *) { korvex::closeMyform(); });
    ASSERT_TRUE(f.open(kAdmin));
    EXPECT_EQ(f.form(), nullptr);
}

TEST(WindowKeys, WhatEachKeyDoesWhere)
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    auto *combo = new QComboBox(&window);
    auto *date = new QDateEdit(&window);
    auto *view = new QTableView(&window);
    auto *cellEditor = new QLineEdit(view->viewport());
    using A = korvex::WindowKeys::Action;
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        QWidget *focus;
        A action;
    } cases[] = {
        { Qt::Key_Return, Qt::NoModifier, edit, A::Next },
        { Qt::Key_Enter, Qt::KeypadModifier, edit, A::Next },
        { Qt::Key_Down, Qt::NoModifier, edit, A::Next },
        { Qt::Key_Up, Qt::NoModifier, edit, A::Previous },
        { Qt::Key_Return, Qt::NoModifier, combo, A::Next },
        { Qt::Key_Down, Qt::NoModifier, combo, A::None },
        { Qt::Key_Up, Qt::NoModifier, date, A::None },
        { Qt::Key_Return, Qt::NoModifier, view, A::None },
        { Qt::Key_Down, Qt::NoModifier, view, A::None },
        { Qt::Key_Escape, Qt::NoModifier, view, A::Close },
        { Qt::Key_Escape, Qt::NoModifier, cellEditor, A::None },
        { Qt::Key_Escape, Qt::NoModifier, edit, A::Close },
        { Qt::Key_Escape, Qt::NoModifier, nullptr, A::Close },
        { Qt::Key_F1, Qt::NoModifier, view, A::Fun1 },
        { Qt::Key_F4, Qt::NoModifier, edit, A::Fun4 },
        { Qt::Key_Return, Qt::ControlModifier, edit, A::None },
        { Qt::Key_A, Qt::NoModifier, edit, A::None },
    };
    int i = 0;
    for (const auto &c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(korvex::WindowKeys::actionFor(event, c.focus), c.action) << "case " << i;
        ++i;
    }
}

TEST(WindowKeys, EnterMovesTheFocusAndFunctionKeysNeedTheirButton)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kClerk));
    korvex::QuivForm *form = f.form();
    ASSERT_NE(form, nullptr);
    form->activateWindow();
    form->dateFrom()->setFocus();
    QApplication::processEvents();
    QWidget *before = QApplication::focusWidget();
    ASSERT_NE(before, nullptr);
    QTest::keyClick(before, Qt::Key_Return);
    EXPECT_NE(QApplication::focusWidget(), before);
    EXPECT_TRUE(form->isVisible());

    // F1 without the button shown does nothing the window takes; F1 keeps the window.
    ASSERT_TRUE(form->functionButton(1)->isHidden());
    QTest::keyClick(form, Qt::Key_F1);
    EXPECT_TRUE(form->isVisible());
}

} // namespace
