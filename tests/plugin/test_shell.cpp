// The shell on a fresh host database: the start with provisioning once per build, the open
// path for the administrator and for other users, closing and reopening, CloseMyform.

#include "shellfixture.h"

#include <allocation/allocationpages.h>
#include <allocation/batchlist.h>
#include <personnel/personnellists.h>
#include <plugin/gbk.h>
#include <plugin/shellrules.h>
#include <schema/provisioning.h>

#include <host/db/dataset.h>
#include <host/widgets/grid.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

namespace {

using namespace shelltest;
using korvex::Provisioning;

// Returns the six table names of the form's context, or six empty strings for a null form. The
// checkpoint hooks below can therefore call it at a stage where no form exists yet.
std::array<QString, 6> tablesOf(korvex::QuivForm *form)
{
    return form ? form->context().tables : std::array<QString, 6> {};
}

// Runs the opening three times against one database and tells the runs apart by the messages and
// by the rows in tempconfig: first run, same module file, changed module file.
TEST(ShellStart, ProvisionsOncePerBuildAndDatabase)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kAdmin));
    ASSERT_NE(f.form(), nullptr);
    // The key is computed from the checksum of the module file as it lies on disk, which is why
    // rewriting that file further down leads to a second key.
    const QString key = korvex::provisioningKey(tessik::GetCRC32FileStr(f.modulePath()));
    ASSERT_GT(key.size(), 4);
    // The whole result is compared, so a missing row, a second row for the same key or another
    // key_index fails here.
    EXPECT_EQ(f.rows("select key_index from tempconfig where key_name=?", { key }),
        (QList<QVariantList> { { 1 } }));
    // The demo database lacks the batch table: step 2 told the user; step 10 warned.
    EXPECT_TRUE(f.messages->contains(Provisioning::batchTableMessage()));
    EXPECT_TRUE(f.messages->contains(Provisioning::attendanceMessage()));
    EXPECT_TRUE(f.conn->tableExists("F_GroupPW"));

    // A second context of the same build does not provision again.
    korvex::closeMyform();
    // Without this the messages of the first opening would still be recorded and the negative
    // check below would fail.
    f.messages->clear();
    ASSERT_TRUE(f.open(kAdmin));
    EXPECT_FALSE(f.messages->contains(Provisioning::attendanceMessage()));
    EXPECT_EQ(f.keyRows(), 1);

    // A new build provisions once more and writes its own key.
    korvex::closeMyform();
    // Other file content gives another checksum and so another key. The row of the first build
    // stays, which takes keyRows() from 1 to 2.
    f.writeModule("build 2");
    f.messages->clear();
    ASSERT_TRUE(f.open(kAdmin));
    EXPECT_TRUE(f.messages->contains(Provisioning::attendanceMessage()));
    // F_GroupPW exists since the first run, so the new build has no table to announce although its
    // other steps run again.
    EXPECT_FALSE(f.messages->contains(Provisioning::batchTableMessage()));
    EXPECT_EQ(f.keyRows(), 2);
}

TEST(ShellStart, WindowRegionsAndCaptions)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kAdmin));
    korvex::QuivForm *form = f.form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), "QuivForm");
    EXPECT_EQ(form->windowTitle(), korvex::kModuleCaption);
    // the host window's size, as far as the screen holds it
    EXPECT_EQ(form->size(),
        f.hostForm->size().boundedTo(QGuiApplication::primaryScreen()->availableSize()));

    // The widgets are looked up by object name, so renaming one in the window breaks this test
    // even when nothing visible changes.
    QTabWidget *pages = form->findChild<QTabWidget *>("PageControl1");
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->count(), 7);
    // These captions are compared in full, including the leading and trailing blanks. The
    // personnel tabs below are compared by their beginning only.
    const QStringList captions { "  ①批量新增", "  ②均摊   ", "  ③按系数   ", "  ④按出勤时间",
        "  ⑤系数+出勤时间  ", "  ⑥出勤+加班", " ⑦质量等级+出勤T+" };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(pages->tabText(i), captions[i]) << i;
    QTabWidget *personnel = form->findChild<QTabWidget *>("PageControl2");
    ASSERT_NE(personnel, nullptr);
    ASSERT_EQ(personnel->count(), 5);
    const QStringList tabs { "备选人员区", "已选择人员", "选项设置", "自定义分组", "选项" };
    // The two lists carry their row count behind the caption.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(personnel->tabText(i).startsWith(tabs[i]))
            << personnel->tabText(i).toStdString();
    QTabWidget *bottom = form->findChild<QTabWidget *>("PageControl3");
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(bottom->tabText(0), "集体计件");
    EXPECT_EQ(bottom->tabText(1), "用友T+12.20");
    for (const char *name : { "DateTimePicker1", "DateTimePicker2", "BitBtn1", "MyNavigator1",
             "chuqin", "FUN1", "FUN2", "FUN3", "FUN4", "FUN5" })
        EXPECT_NE(form->findChild<QWidget *>(name), nullptr) << name;
    EXPECT_EQ(form->functionButton(1)->text(), "确认产量(F1)");
    EXPECT_EQ(form->functionButton(4)->text(), "审核并生成工资(F4)");
    EXPECT_EQ(form->functionButton(5)->text(), "导入入库单");
    EXPECT_EQ(form->findChild<QPushButton *>("chuqin")->text(), "出勤与拓展");

    EXPECT_EQ(form->statusText(1), "当前插件版本：" + tessik::GetBuildVersion(f.modulePath()));
    // The default range has both ends in it: opened on 31 March, it runs from 1 March to 31 March.
    EXPECT_EQ(form->dateFrom()->date(), QDate::currentDate().addDays(-30));
    EXPECT_EQ(form->dateTo()->date(), QDate::currentDate());
}

TEST(ShellOpen, AdministratorPath)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kAdmin));
    korvex::QuivForm *form = f.form();
    ASSERT_NE(form, nullptr);
    // The window was shown modally, exactly once. On the Access database the same opening leaves
    // this counter at 0.
    EXPECT_EQ(f.modalShows, 1);
    EXPECT_TRUE(form->isVisible());
    // Index 4 is the fifth personnel tab, 选项, which the clerk's test expects to be hidden.
    EXPECT_TRUE(form->pageControl2()->isTabVisible(4));
    ASSERT_NE(form->pages()->numberField("GWLEdit6"), nullptr);
    EXPECT_TRUE(form->pages()->numberField("GWLEdit6")->isEnabled());
    // All five shown; they keep the states they were made with: the page 7 commands wait for
    // each other from the first opening (F4 at once would lock a batch without its wages).
    for (int i = 1; i <= 5; ++i) {
        // isHidden() tells whether the button itself was hidden. isVisible() would also depend on
        // its parents, for example on which tab page is in front.
        EXPECT_FALSE(form->functionButton(i)->isHidden()) << i;
        EXPECT_EQ(form->functionButton(i)->isEnabled(), i == 1 || i == 5) << i;
    }
    // Every visible, non-image personnel field is offered to the quick search.
    const QStringList all = tessik::GetSqlList(
        "select Field_caption FROM F_SYSTEM where TABLE_NAME = 'f_rfyr' and Field_type<>'图像' and "
        "FIELD_VISIBLE<>'隐藏' order by FIELD_INDEX",
        f.conn);
    // Guards the comparison below: two empty lists would be equal and prove nothing.
    ASSERT_FALSE(all.isEmpty());
    QComboBox *chooser = form->personnel()->fieldChooser();
    QStringList offered;
    for (int i = 0; i < chooser->count(); ++i)
        offered << chooser->itemText(i);
    // List equality covers the order too, so the chooser has to follow FIELD_INDEX.
    EXPECT_EQ(offered, all);
    // The opening is logged; the progress ends with reading data.
    EXPECT_EQ(f.count("select count(*) from f_oplog where log_text=? and user_name=?",
                  { korvex::kModuleCaption, kAdmin }),
        1);
    // Has to be an ASSERT, because first() and last() must not be called on an empty list.
    ASSERT_FALSE(f.progress->records.isEmpty());
    EXPECT_EQ(f.progress->records.first().text, "正在打开集体计件....");
    EXPECT_EQ(f.progress->records.last().text, "读取数据....");
    EXPECT_FALSE(f.progress->visible);
}

TEST(ShellOpen, ClerkSeesGrantedFieldsOnlyAndNoAdministratorControls)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kClerk));
    korvex::QuivForm *form = f.form();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->pageControl2()->isTabVisible(4));
    EXPECT_FALSE(form->pages()->numberField("GWLEdit6")->isEnabled());
    // The clerk has no 功能权限 row in this test, so not one function button is shown. The next test
    // adds such rows.
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(form->functionButton(i)->isHidden()) << i;
    QComboBox *chooser = form->personnel()->fieldChooser();
    QStringList offered;
    for (int i = 0; i < chooser->count(); ++i)
        offered << chooser->itemText(i);
    // The expected captions come from the clerk's own 字段 rows in usermod, so the test follows the
    // demo data and needs no fixed list.
    const QStringList granted = tessik::GetSqlList(
        "select mod_func from usermod where user_name=? and mod_table='f_rfyr' and mod_type='字段'",
        f.conn, { kClerk });
    ASSERT_FALSE(offered.isEmpty());
    for (const QString &c : offered)
        EXPECT_TRUE(granted.contains(c)) << c.toStdString();
    // The subset check alone would also pass if every field were granted and offered. A strictly
    // smaller count shows that something was held back.
    EXPECT_LT(offered.size(),
        f.count("select count(*) FROM F_SYSTEM where TABLE_NAME = 'f_rfyr' "
                "and Field_type<>'图像' and FIELD_VISIBLE<>'隐藏'"));
}

TEST(ShellOpen, RightListShowsTheNamedButtonsDisabled)
{
    // Each case pairs a stored right list with the buttons expected to show. "FUN2,FUN6," shows
    // button 2 alone: FUN6 has no button and the trailing comma adds nothing. "FUN1,FUN3" shows
    // both, but only button 1 can be pressed.
    const struct {
        const char *rights;
        QList<int> visible;
    } cases[] = {
        { "FUN2,FUN6,", { 2 } },
        { "FUN1,FUN3", { 1, 3 } },
        { "FUN6,FUN7,FUN9,,", {} },
        { "", {} },
    };
    for (const auto &c : cases) {
        // A new fixture for each case keeps the right row of one case from counting in the next.
        ShellFixture f;
        // A row is inserted only if the list has at least one character. Otherwise the clerk has
        // no row at all, which must also leave the buttons hidden.
        if (*c.rights)
            f.exec("insert into usermod (user_name,mod_table,mod_type,mod_func,mod_script) values "
                   "(?,'','用友入库单','功能权限',?)",
                { kClerk, QString::fromLatin1(c.rights) });
        ASSERT_TRUE(f.open(kClerk));
        korvex::QuivForm *form = f.form();
        ASSERT_NE(form, nullptr) << c.rights;
        for (int i = 1; i <= 5; ++i) {
            const bool shown = c.visible.contains(i);
            EXPECT_EQ(!form->functionButton(i)->isHidden(), shown) << c.rights << " FUN" << i;
            // Only FUN1 is enabled again, when it is shown.
            EXPECT_EQ(form->functionButton(i)->isEnabled(), i == 1 && shown)
                << c.rights << " FUN" << i;
        }
    }
}

TEST(ShellOpen, UserWithoutTheRightIsRefusedAndNothingRemains)
{
    ShellFixture f;
    std::array<QString, 6> tables;
    // The table names have to be noted at the "open" stage, while the form exists. After the
    // refusal f.form() is null and they could no longer be asked for.
    korvex::shellHooks().checkpoint = [&](const QString &stage) {
        if (stage == "open")
            tables = tablesOf(f.form());
    };
    // open() returns true for a refused user as well, so the outcome has to be read from the form
    // and the messages.
    EXPECT_TRUE(f.open(kViewer));
    EXPECT_EQ(f.form(), nullptr);
    EXPECT_EQ(f.modalShows, 0);
    ASSERT_FALSE(f.messages->records.isEmpty());
    const tessik::MessageRecord &last = f.messages->records.last();
    EXPECT_EQ(last.text, "无此权限");
    EXPECT_EQ(last.type, tessik::MsgType::Warning);
    EXPECT_EQ(last.buttons, int(tessik::OK));
    EXPECT_FALSE(f.progress->visible);
    // Shows that the hook ran and found a form. With empty names the loop below would check
    // nothing.
    ASSERT_FALSE(tables[0].isEmpty());
    for (const QString &t : tables)
        EXPECT_FALSE(f.conn->tableExists(t)) << t.toStdString();

    // The next call makes a new context; with the right it opens.
    korvex::shellHooks().checkpoint = nullptr;
    // The right is a usermod row of type 拓展 on f_jijm whose mod_func is the module's caption.
    f.exec("insert into usermod (user_name,mod_table,mod_type,mod_func) values (?,?,?,?)",
        { kViewer, "f_jijm", "拓展", "集体计件" });
    ASSERT_TRUE(f.open(kViewer));
    ASSERT_NE(f.form(), nullptr);
    // The name differs from the one noted for the refused context, so the second context did not
    // take over the old tables.
    EXPECT_NE(f.form()->context().snapshotTable(), tables[1]);
}

TEST(ShellOpen, RightCheckTakesUserAndCaptionAsValues)
{
    ShellFixture f;
    // A user name that would change the statement if it were pasted into it.
    const QString hostile = QStringLiteral("x' or '1'='1");
    // Pasted between quotes, this name would turn the condition into user_name='x' or '1'='1',
    // which holds for every row, and the right would seem to be there. As a bound value it is
    // merely a name without rows, and the user is refused.
    EXPECT_TRUE(f.open(hostile));
    EXPECT_EQ(f.form(), nullptr);
    EXPECT_TRUE(f.messages->contains("无此权限"));
}

TEST(ShellOpen, TextWithoutUserMakesNoContext)
{
    ShellFixture f;
    // The text is expected as caption, comma, user. The cases are no comma, nothing after it, only
    // blanks after it, and a null string.
    for (const QString &text : { QStringLiteral("集体计件"), QStringLiteral("集体计件,"),
             QStringLiteral("集体计件,  "), QString() }) {
        // All cases share one fixture, so the records are cleared for the count of exactly one
        // message to apply to each case.
        f.messages->clear();
        EXPECT_TRUE(korvex::showDllForm(0, text, f.hostComponent.get(), f.hostForm.get()));
        EXPECT_EQ(f.form(), nullptr) << text.toStdString();
        EXPECT_EQ(f.messages->records.size(), 1) << text.toStdString();
    }
    // Such calls are turned away before provisioning, so no key was written.
    EXPECT_EQ(f.keyRows(), 0);
}

TEST(ShellOpen, HostFormWithoutConnectionMakesNoContext)
{
    ShellFixture f;
    QWidget bareForm;
    // A plain QWidget offers no database connection. The call still returns true and reports the
    // problem in a single message.
    EXPECT_TRUE(korvex::showDllForm(0, "集体计件," + kAdmin, f.hostComponent.get(), &bareForm));
    EXPECT_EQ(f.form(), nullptr);
    EXPECT_EQ(f.messages->records.size(), 1);
    // Null pointers for both host objects must be tolerated too. Only the absence of a form is
    // checked here, not a message.
    EXPECT_TRUE(korvex::showDllForm(0, "集体计件," + kAdmin, nullptr, nullptr));
    EXPECT_EQ(f.form(), nullptr);
}

// Throws from the checkpoint at two stages. The exception must not leave showDllForm: it becomes
// an error message, and form, progress display and tables are gone afterwards.
TEST(ShellOpen, ErrorsDuringCreationOrOpeningAreShownAndReleaseEverything)
{
    for (const char *stage : { "context", "open" }) {
        ShellFixture f;
        std::array<QString, 6> tables;
        korvex::shellHooks().checkpoint = [&](const QString &s) {
            // Noted before the throw, since the form is released once the exception is handled.
            // Each further checkpoint overwrites the names with the current ones.
            tables = tablesOf(f.form());
            if (s == QLatin1String(stage))
                throw std::runtime_error("injected failure");
        };
        EXPECT_TRUE(f.open(kAdmin));
        EXPECT_EQ(f.form(), nullptr) << stage;
        ASSERT_FALSE(f.messages->records.isEmpty());
        EXPECT_EQ(f.messages->records.last().type, tessik::MsgType::Error);
        EXPECT_TRUE(f.messages->records.last().text.contains("injected failure"));
        EXPECT_FALSE(f.progress->visible) << stage;
        for (const QString &t : tables) {
            // A name is empty if the hook found no form at its last call, and then there is no
            // table to look for.
            if (!t.isEmpty()) {
                EXPECT_FALSE(f.conn->tableExists(t)) << stage << " " << t.toStdString();
            }
        }
    }
}

TEST(ShellOpen, AccessOpensModelessWithoutGroupsRightsOrLog)
{
    ShellFixture f(hostdb::Dialect::Desktop);
    ASSERT_TRUE(f.open(kAdmin));
    korvex::QuivForm *form = f.form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(f.modalShows, 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowModality(), Qt::NonModal);
    EXPECT_FALSE(form->groupQuery()->isOpen());
    EXPECT_EQ(f.count("select count(*) from f_oplog"), 0);
    // The Access opening stops at the first progress text. The administrator's opening on the
    // server ends with 读取数据.
    EXPECT_EQ(f.progress->records.last().text, "正在打开集体计件....");
    // Provisioning on Access makes the batch table but not the table of saved groups, which fits
    // the group query staying closed above.
    EXPECT_FALSE(f.conn->tableExists("F_GroupRYH"));
    EXPECT_TRUE(f.conn->tableExists("F_GroupPW"));

    // A second call for the showing window only brings it to the front.
    f.messages->clear();
    ASSERT_TRUE(f.open(kClerk));
    EXPECT_EQ(f.form(), form);
    // The context still belongs to the administrator, although the clerk made the call. Only a
    // hidden window is handed over to another user.
    EXPECT_EQ(form->context().user, kAdmin);
}

TEST(ShellOpen, SavedGroupsOfTheUserAreRead)
{
    ShellFixture f;
    // The tables come with provisioning: open once, then store groups of two users.
    ASSERT_TRUE(f.open(kAdmin));
    // Closes the first context, so that the later opening has to read the groups stored in
    // between.
    korvex::closeMyform();
    // The clerk's group goes in first because the member rows below refer to it as GP_ID 1, a
    // number the database assigns.
    f.exec("insert into F_GroupRYH (GP_Name,user_name) values (?,?)", { "分组0", kClerk });
    f.exec("insert into F_GroupRYH (GP_Name,user_name) values (?,?)", { "分组0", kAdmin });
    f.exec("insert into F_GroupRYB (GP_ID,RY_NO) values (1,'R0002')");
    f.exec("insert into F_GroupRYB (GP_ID,RY_NO) values (1,'R0013')"); // inactive worker
    ASSERT_TRUE(f.open(kClerk));
    korvex::QuivForm *form = f.form();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->groupQuery()->isOpen());
    // Both users have a group of the same name, so a single row shows that the query selects by
    // user.
    EXPECT_EQ(form->groupQuery()->rowCount(), 1);
    ASSERT_TRUE(form->memberQuery()->isOpen());
    // Two members were stored, but the inactive R0013 is left out.
    ASSERT_EQ(form->memberQuery()->rowCount(), 1);
    // F_GroupRYB was given only the worker's number, so the name must come from the personnel
    // data. value(0) yields an empty value instead of failing if no row is found.
    EXPECT_EQ(form->memberQuery()->value("ry_name").toString(),
        f.rows("select ry_name from f_rfyr where ry_no='R0002'").value(0).value(0).toString());
}

} // namespace
