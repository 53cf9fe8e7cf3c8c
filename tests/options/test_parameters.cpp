// Every stored setting of the module's window, each the same way: set as the clerk sets it,
// stored by its own command, the window closed (hidden, or freed by CloseMyform for the
// per-user file) and opened again: the control shows what was stored. Both dialects where the
// setting exists in both.

#include "../plugin/shellfixture.h"

#include <allocation/allocationpages.h>
#include <allocation/batchlist.h>
#include <options/gridmenu.h>
#include <options/pluginoptions.h>
#include <personnel/personnelgroups.h>
#include <personnel/personnellists.h>

#include <host/db/dataset.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/grid.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

using namespace shelltest;
using hostdb::Dialect;

namespace {

// Checks that the settings of the main window survive closing and reopening. Most settings are
// rows of one table of functions: one sets and stores the value, one may falsify the control
// afterwards, and one checks it after the reopening. A parameterised test runs the rows on a new
// fixture each time and for each database dialect, with the window either freed and rebuilt or
// only hidden. Separate tests cover the apply button, the options that are not stored, and the
// messages of the save button.
const QString kApplyMessage = QStringLiteral(
    "设置已保存，必须关闭计件工资模块，\r以便刷新数据结构，确定后软件会关闭集体计件。\r"
    "请退出计件工资模块重进。");

// The test uses the members in their order here: setAndStore, the query with its expected value,
// perturb for the hidden run only, then restored. Each function gets the form as an argument
// because the window may have been rebuilt in between.
struct Case {
    const char *name;
    // True leaves the row out of the run for the desktop dialect.
    bool serverOnly;
    bool erp;                  // the case needs the demo T+ system
    // Sets the control and runs the command that stores it.
    std::function<void(ShellFixture &, korvex::QuivForm *)> setAndStore;
    // What is stored, read from the database (empty: nothing to read there).
    const char *storedSql;
    // A null value asks only that something was stored. The width rows use it because the stored
    // text can name other columns besides the one that was set.
    const char *storedValue;
    // Changes the control without storing it, so that a reopening of the hidden window has
    // to read it back; none: the setting is read only when the window is made.
    std::function<void(korvex::QuivForm *)> perturb;
    // The control after the reopening.
    std::function<void(ShellFixture &, korvex::QuivForm *)> restored;
};

// Looked up by object name at each use, since a rebuilt window has a new menu and a kept pointer
// would dangle.
korvex::GridMenu *gridMenu(korvex::QuivForm *form)
{
    return form->findChild<korvex::GridMenu *>(QStringLiteral("GridMenu"));
}

tessik::Grid *memberGrid(korvex::QuivForm *form)
{
    return form->groups()->memberGrid();
}

// A group of two members, so that the member list has rows and columns.
void saveTwoMemberGroup(korvex::QuivForm *form)
{
    tessik::Grid *candidates = form->personnel()->candidateGrid();
    // Clearing first makes the group exactly rows 0 and 1, whatever was selected before. The
    // footer case relies on the count of 2.
    candidates->clearSelection();
    candidates->setRowSelected(0, true);
    candidates->setRowSelected(1, true);
    form->groups()->saveGroup(candidates);
    ASSERT_EQ(form->groups()->memberQuery()->rowCount(), 2);
}

void answerInputBox(korvex::QuivForm *form, const QString &answer)
{
    // The answer is captured by value because the function stays in the menu after this helper has
    // returned. It must be set before a script command runs, or the real modal dialog would open
    // and wait.
    gridMenu(form)->inputBox = [answer](const QString &, const QString &, const QString &) {
        return std::optional<QString>(answer);
    };
}

QAbstractButton *sourceButton(korvex::QuivForm *form, int index)
{
    return form->personnel()->personTypeGroup()->findChild<QAbstractButton *>(
        QStringLiteral("person_type_%1").arg(index));
}

// The index counts from 0, so page 7 is index 6. The page-dependent key Person_type3 likewise
// carries the index of page 4.
void toPage(korvex::QuivForm *form, int page)
{
    form->pageControl1()->setCurrentIndex(page);
}

void tick(QListWidget *list, const QString &caption)
{
    // The exact match keeps a longer caption that merely contains the text from being ticked
    // instead.
    const auto found = list->findItems(caption, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << caption.toStdString();
    found.first()->setCheckState(Qt::Checked);
}

template <class T>
T *child(korvex::QuivForm *form, const char *name)
{
    T *w = form->findChild<T *>(QString::fromLatin1(name));
    // A function that returns a value cannot use ASSERT, so a missing control is reported here and
    // null is returned to the caller.
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void setQuietly(QAbstractButton *button, bool on)
{
    // With its signals blocked the button changes its state without running the handlers that a
    // click would start, so the stored value stays as it was. The block ends with the function.
    const QSignalBlocker block(button);
    button->setChecked(on);
}

// A null perturb restricts a row to the run in which the window is rebuilt.
const Case kCases[] = {
    { "CheckValueTicked", false, false,
        [](ShellFixture &, korvex::QuivForm *form) {
            QCheckBox *box = form->options()->checkValueOption();
            // The click below toggles, so the box has to start unticked for the stored value to
            // become 1.
            ASSERT_FALSE(box->isChecked());
            form->pageControl2()->setCurrentIndex(4);
            box->click();
        },
        "select gridwidth from tempconfig where key_name='jj_checkvalue'", "1",
        [](korvex::QuivForm *form) { setQuietly(form->options()->checkValueOption(), false); },
        [](ShellFixture &, korvex::QuivForm *form) {
            EXPECT_TRUE(form->options()->checkValueOption()->isChecked());
        } },
    { "CheckValueUnticked", false, false,
        [](ShellFixture &, korvex::QuivForm *form) {
            QCheckBox *box = form->options()->checkValueOption();
            form->pageControl2()->setCurrentIndex(4);
            // Two clicks end in the starting state but pass through the command, so a 0 is really
            // written. Leaving the box alone would store nothing to check.
            box->click(); // on
            box->click(); // off again
        },
        "select gridwidth from tempconfig where key_name='jj_checkvalue'", "0",
        [](korvex::QuivForm *form) { setQuietly(form->options()->checkValueOption(), true); },
        [](ShellFixture &, korvex::QuivForm *form) {
            EXPECT_FALSE(form->options()->checkValueOption()->isChecked());
        } },
    { "PersonSourceOfPage4", false, false,
        [](ShellFixture &, korvex::QuivForm *form) {
            // The page is chosen before the source because the choice belongs to the current page;
            // it is stored under the key that ends in 3.
            toPage(form, 3);
            sourceButton(form, 1)->click();
            form->pages()->applyButton()->click(); // closes the window
        },
        "select key_index from tempconfig where key_name='Person_type3'", "1",
        [](korvex::QuivForm *form) { form->personnel()->setPersonSource(0); },
        [](ShellFixture &, korvex::QuivForm *form) {
            toPage(form, 3);
            EXPECT_EQ(form->personnel()->personSource(), 1);
            // another page keeps its own choice
            toPage(form, 4);
            // Only page 4 was given source 1, so the next page must still show 0.
            EXPECT_EQ(form->personnel()->personSource(), 0);
        } },
    { "AllocationItemsOfPage3", false, false,
        [](ShellFixture &, korvex::QuivForm *form) {
            toPage(form, 2);
            tick(form->pages()->itemsList(), QStringLiteral("数量"));
            // The one ticked caption is stored with a comma after it, as the expected text shows.
            form->pages()->applyButton()->click();
        },
        "select gridwidth from tempconfig where key_name='F_jijm_XSFT'", "数量,",
        [](korvex::QuivForm *form) {
            QListWidget *list = form->pages()->itemsList();
            // Blocks the list's change signal, so that unticking the items is not handled like a
            // change by the clerk.
            const QSignalBlocker block(list);
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setCheckState(Qt::Unchecked);
        },
        [](ShellFixture &, korvex::QuivForm *form) {
            toPage(form, 2);
            QListWidget *list = form->pages()->itemsList();
            const auto found = list->findItems(QStringLiteral("数量"), Qt::MatchExactly);
            ASSERT_FALSE(found.isEmpty());
            EXPECT_EQ(found.first()->checkState(), Qt::Checked);
            // The ticked item must also have brought back its input field in the panel, not just
            // its tick.
            EXPECT_NE(form->pages()->itemsPanel()->editor(QStringLiteral("ip_uuld")), nullptr);
        } },
    { "CandidateWidthsOfThePage", false, false,
        [](ShellFixture &, korvex::QuivForm *form) {
            // Widths are written as the column's name, = and a number. The row stores 173 and
            // later sets 61, so finding 173 again proves that the stored value was read.
            form->personnel()->candidateGrid()->setColumnWidths(QStringLiteral("姓名=173"));
            form->groups()->saveColumnWidths();
        },
        "select gridwidth from tempconfig where key_name='F_jijm_NOFTW'", nullptr,
        [](korvex::QuivForm *form) {
            form->personnel()->candidateGrid()->setColumnWidths(QStringLiteral("姓名=61"));
        },
        [](ShellFixture &, korvex::QuivForm *form) {
            EXPECT_TRUE(form->personnel()->candidateGrid()->columnWidths().contains(
                QStringLiteral("姓名=173")))
                << form->personnel()->candidateGrid()->columnWidths().toStdString();
        } },
    { "BatchListWidths", false, false,
        [](ShellFixture &, korvex::QuivForm *form) {
            form->batches()->batchGrid()->setColumnWidths(QStringLiteral("GP_NO=157"));
            // This is the same command as in the candidate row above; it stores the batch list's
            // widths too, under the grid's name with W after it.
            form->groups()->saveColumnWidths();
        },
        "select gridwidth from tempconfig where key_name='DBGridEhGW'", nullptr, nullptr,
        [](ShellFixture &, korvex::QuivForm *form) {
            EXPECT_TRUE(form->batches()->batchGrid()->columnWidths().contains(
                QStringLiteral("GP_NO=157")))
                << form->batches()->batchGrid()->columnWidths().toStdString();
        } },
    { "DefaultAttendanceOfTheAttendanceWindow", false, false,
        [](ShellFixture &f, korvex::QuivForm *) {
            // as the attendance window stores its 默认出勤数 at every change
            tessik::GetConfigParaS(QStringLiteral("ChuQin"), QStringLiteral("7"), f.conn);
        },
        "select gridwidth from tempconfig where key_name='ChuQin'", "7",
        [](korvex::QuivForm *form) {
            // All three fields get 8, a value different from the stored 7, so none can pass merely
            // by being left alone.
            for (const char *name : { "SEdit1", "LCEdit3", "CJLEdit3" })
                form->pages()->numberField(QString::fromLatin1(name))->setText(QStringLiteral("8"));
        },
        [](ShellFixture &, korvex::QuivForm *form) {
            const struct {
                int page;
                const char *field;
            } shown[] = { { 3, "SEdit1" }, { 4, "LCEdit3" }, { 5, "CJLEdit3" } };
            // The one stored number feeds a field on three pages, and each page is opened before
            // its field is read.
            for (const auto &s : shown) {
                toPage(form, s.page);
                EXPECT_EQ(form->pages()->numberField(QString::fromLatin1(s.field))->text(),
                    QStringLiteral("7"))
                    << s.field;
            }
        } },
    { "MemberListTitleScript", true, false,
        [](ShellFixture &, korvex::QuivForm *form) {
            // The group comes first because the member list has no columns to title until it holds
            // members.
            saveTwoMemberGroup(form);
            answerInputBox(form, QStringLiteral("ry_name=组员姓名"));
            // Command 2 stores the title script under the grid's name with T, command 3 the footer
            // script with F, and command 1 the widths with W.
            gridMenu(form)->run(2, memberGrid(form));
        },
        "select ParaStr from tempconfig where key_name='DBGridEh_RYBT'", "ry_name=组员姓名",
        [](korvex::QuivForm *form) {
            memberGrid(form)->setColumnTitle(QStringLiteral("ry_name"), QStringLiteral("姓名"));
        },
        [](ShellFixture &, korvex::QuivForm *form) {
            tessik::Grid *grid = memberGrid(form);
            const int c = grid->columnOfField(QStringLiteral("ry_name"));
            ASSERT_GE(c, 0);
            EXPECT_EQ(grid->column(c).title, QStringLiteral("组员姓名"));
        } },
    { "MemberListFooterScript", true, false,
        [](ShellFixture &, korvex::QuivForm *form) {
            saveTwoMemberGroup(form);
            // The part before the colon is the kind of footer and the part after it is the
            // caption. With the two saved members the footer reads 人数2.
            answerInputBox(form, QStringLiteral("ry_name=count:人数"));
            gridMenu(form)->run(3, memberGrid(form));
        },
        "select ParaStr from tempconfig where key_name='DBGridEh_RYBF'", "ry_name=count:人数",
        [](korvex::QuivForm *form) {
            tessik::Grid *grid = memberGrid(form);
            const int c = grid->columnOfField(QStringLiteral("ry_name"));
            // The column is copied, stripped of its footer and put back, which changes the grid
            // without touching the stored script.
            tessik::GridColumn col = grid->column(c);
            col.footer.clear();
            col.footerCaption.clear();
            grid->setColumn(c, col);
        },
        [](ShellFixture &, korvex::QuivForm *form) {
            tessik::Grid *grid = memberGrid(form);
            const int c = grid->columnOfField(QStringLiteral("ry_name"));
            ASSERT_GE(c, 0);
            EXPECT_EQ(grid->column(c).footer, QStringLiteral("count"));
            // The sums are recalculated before the text is read, so that it reflects the rows now
            // in the list.
            grid->recalcFooters();
            EXPECT_EQ(grid->footerText(c), QStringLiteral("人数2"));
        } },
    { "MemberListWidths", true, false,
        [](ShellFixture &, korvex::QuivForm *form) {
            saveTwoMemberGroup(form);
            memberGrid(form)->setColumnWidths(QStringLiteral("ry_name=171"));
            gridMenu(form)->run(1, memberGrid(form));
        },
        "select gridwidth from tempconfig where key_name='DBGridEh_RYBW'", nullptr,
        [](korvex::QuivForm *form) {
            memberGrid(form)->setColumnWidths(QStringLiteral("ry_name=63"));
        },
        [](ShellFixture &, korvex::QuivForm *form) {
            EXPECT_TRUE(memberGrid(form)->columnWidths().contains(QStringLiteral("ry_name=171")))
                << memberGrid(form)->columnWidths().toStdString();
        } },
    { "TPlusPanelOfPage7", true, true,
        [](ShellFixture &, korvex::QuivForm *form) {
            toPage(form, 6);
            // The two buttons exclude each other, so clicking the second last leaves RB_TypeB
            // chosen. The pair is stored under the single key RB_TypeA, where 1 stands for
            // RB_TypeB.
            child<QAbstractButton>(form, "RB_TypeA")->click();
            child<QAbstractButton>(form, "RB_TypeB")->click(); // 调用通用工序: "1"
            child<QAbstractButton>(form, "ChProduce")->click();
            QLineEdit *limit = child<QLineEdit>(form, "GWLEdit_LD");
            // The old content is selected so that the typed 3 replaces it; otherwise the digit
            // would join what is already there.
            limit->selectAll();
            QTest::keyClicks(limit, "3");
            child<QAbstractButton>(form, "BitBtn8")->click();
        },
        "select gridwidth from tempconfig where key_name='RB_TypeA'", "1",
        [](korvex::QuivForm *form) {
            // All three controls are set to something other than what was stored, so the page has
            // to read each of them again.
            setQuietly(child<QAbstractButton>(form, "RB_TypeA"), true);
            setQuietly(child<QAbstractButton>(form, "ChProduce"), false);
            child<QLineEdit>(form, "GWLEdit_LD")->setText(QStringLiteral("9"));
        },
        [](ShellFixture &f, korvex::QuivForm *form) {
            toPage(form, 6);
            EXPECT_TRUE(child<QAbstractButton>(form, "RB_TypeB")->isChecked());
            EXPECT_TRUE(child<QAbstractButton>(form, "ChProduce")->isChecked());
            EXPECT_EQ(child<QLineEdit>(form, "GWLEdit_LD")->text(), QStringLiteral("3"));
            EXPECT_EQ(f.count("select key_index from tempconfig where key_name='ChProduce7'"), 1);
        } },
    { "CandidateRowHeightInTheUsersFile", false, false,
        [](ShellFixture &, korvex::QuivForm *form) {
            // No command stores the height and no query checks it. The row relies on the closing
            // of the window to keep it, hence only the rebuilt window is tested.
            form->personnel()->candidateGrid()->setRowHeight(31);
        },
        "", "", nullptr,
        [](ShellFixture &, korvex::QuivForm *form) {
            EXPECT_EQ(form->personnel()->candidateGrid()->rowHeight(), 31);
            // Only the candidate list was given a height, yet the selected list must come back
            // with the same one.
            EXPECT_EQ(form->personnel()->selectedGrid()->rowHeight(), 31);
        } },
};

// The class holds no state; each test builds its own fixture from GetParam(), the dialect it is
// run for.
class StoredSettings : public ::testing::TestWithParam<Dialect> { };

// Each case twice: the window freed by CloseMyform and made anew (everything read from where
// it is stored), and, where the opening reads it again, the hidden window reopened after the
// control was changed without storing.
TEST_P(StoredSettings, EachControlIsRestoredAfterClosingAndReopening)
{
    for (const Case &c : kCases) {
        if (c.serverOnly && GetParam() == Dialect::Desktop)
            continue;
        for (const bool hide : { false, true }) {
            if (hide && !c.perturb)
                continue;
            SCOPED_TRACE(std::string(c.name) + (hide ? " (hidden and reopened)" : " (made anew)"));
            // A new fixture for each run keeps a setting stored by one row from being the starting
            // state of the next. The tick case depends on this, as it expects an unticked box.
            ShellFixture f(GetParam(), true, c.erp);
            ASSERT_TRUE(f.open(kAdmin));
            korvex::QuivForm *form = f.form();
            c.setAndStore(f, form);
            if (c.storedSql && *c.storedSql) {
                // value(0) yields an empty default where there is no row, so a missing setting
                // shows up as a failed comparison and not as an access beyond the end.
                const QString stored
                    = f.rows(QString::fromUtf8(c.storedSql)).value(0).value(0).toString();
                if (c.storedValue)
                    EXPECT_EQ(stored, QString::fromUtf8(c.storedValue));
                else
                    EXPECT_FALSE(stored.isEmpty()) << c.storedSql;
            }
            if (hide) {
                c.perturb(form);
                // Rows that use the apply button have already closed the window, so Escape is sent
                // only if it is still showing.
                if (form->isVisible())
                    QTest::keyClick(form, Qt::Key_Escape);
                ASSERT_FALSE(form->isVisible());
            } else {
                // This frees the form, so the local pointer must not be used from here on; the
                // check at the end asks the fixture for the new one.
                korvex::closeMyform();
                ASSERT_EQ(f.form(), nullptr);
            }
            ASSERT_TRUE(f.open(kAdmin));
            if (hide) {
                // Reopening has to bring back the same object. A new one would have read its
                // settings on creation, and the altered control would have tested nothing.
                ASSERT_EQ(f.form(), form);
            }
            c.restored(f, f.form());
        }
    }
}

TEST_P(StoredSettings, ApplyClosesTheWindowAfterTheMessage)
{
    ShellFixture f(GetParam());
    ASSERT_TRUE(f.open(kAdmin));
    korvex::QuivForm *form = f.form();
    toPage(form, 4);
    // Opening the window may already have clicked the tool button, so the check below compares
    // with the count taken here.
    const int clicks = f.toolButtonClicks;
    form->pages()->applyButton()->click();
    EXPECT_TRUE(f.messages->contains(kApplyMessage)) << f.messages->texts().join('|').toStdString();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(f.toolButtonClicks, clicks + 1);
    // nothing ticked: the page key holds an empty list, the source its 人员
    EXPECT_EQ(f.rows("select gridwidth from tempconfig where key_name='F_jijm_XSCQFT'")
                  .value(0)
                  .value(0)
                  .toString(),
        QString());
    EXPECT_EQ(f.count("select key_index from tempconfig where key_name='Person_type4'"), 0);
}

// The options that are not stored: their opening state on the first opening, on every page,
// and for another user; the clerk's choice stays while the window lives.
TEST_P(StoredSettings, UnstoredOptionsOpenAsDesigned)
{
    ShellFixture f(GetParam());
    ASSERT_TRUE(f.open(kAdmin));
    korvex::PersonnelLists *p = f.form()->personnel();
    // Indexes 0 to 6 cover the seven pages, and the options must look the same on each.
    for (int page = 0; page < 7; ++page) {
        SCOPED_TRACE(page);
        toPage(f.form(), page);
        EXPECT_TRUE(p->clearTempOption()->isChecked());
        EXPECT_TRUE(p->clearListOption()->isChecked());
        EXPECT_FALSE(p->jumpGroupsOption()->isChecked());
        EXPECT_EQ(p->personSource(), 0);
    }
    p->jumpGroupsOption()->click();
    // Escape only hides the window, so p stays valid and the ticked option is still there when
    // another user opens it.
    QTest::keyClick(f.form(), Qt::Key_Escape);
    ASSERT_TRUE(f.open(kClerk));
    EXPECT_TRUE(p->jumpGroupsOption()->isChecked());
    // 关闭数据检测 and its tab are the administrator's
    EXPECT_FALSE(f.form()->pageControl2()->isTabVisible(4));
    EXPECT_FALSE(f.form()->pageControl2()->isTabVisible(2));
}

// 保存参数 says it saved, and names a field left empty, whose parameter keeps its value.
TEST(SaveParameters, SaysWhatWasSaved)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kAdmin));
    korvex::QuivForm *form = f.form();
    toPage(form, 6);
    QLineEdit *men = child<QLineEdit>(form, "GWLEdit7");
    QLineEdit *women = child<QLineEdit>(form, "GWLEdit8");
    auto *save = child<QAbstractButton>(form, "BitBtn8");
    // child only reports a missing control and returns null, so the test stops here before using
    // one.
    ASSERT_TRUE(men && women && save);
    form->show();
    men->setText(QStringLiteral("12.5"));
    women->setText(QStringLiteral("11"));
    f.messages->clear();
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(f.messages->records.size(), 1) << f.messages->texts().join('|').toStdString();
    EXPECT_EQ(f.messages->records[0].text, QStringLiteral("参数已保存。"));
    EXPECT_EQ(f.messages->records[0].type, tessik::MsgType::Information);
    // The null second argument makes this a plain reading of the parameter, while the attendance
    // row passes 7 there to store it.
    EXPECT_EQ(tessik::GetConfigParaS("GWLEdit7", QString(), f.conn), QStringLiteral("12.5"));

    men->clear();
    f.messages->clear();
    // The second save has one empty field. It still reports success, but as a warning that names
    // the field, and the 12.5 from the first save must remain.
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(f.messages->records.size(), 1);
    EXPECT_EQ(f.messages->records[0].text,
        QStringLiteral("参数已保存。\r男工价为空，未保存，保留原来的设置。"));
    EXPECT_EQ(f.messages->records[0].type, tessik::MsgType::Warning);
    EXPECT_EQ(tessik::GetConfigParaS("GWLEdit7", QString(), f.conn), QStringLiteral("12.5"));
    // The empty field must not affect its neighbour, which still holds 11.
    EXPECT_EQ(tessik::GetConfigParaS("GWLEdit8", QString(), f.conn), QStringLiteral("11"));
}

// The function supplies the ending of each test's name, which GoogleTest requires to be unique and
// free of special characters.
INSTANTIATE_TEST_SUITE_P(BothKinds, StoredSettings,
    ::testing::Values(Dialect::Server, Dialect::Desktop), [](const auto &info) {
        return info.param == Dialect::Desktop ? std::string("Access") : std::string("Server");
    });

} // namespace
