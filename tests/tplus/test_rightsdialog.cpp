// The stock-in rights dialog as the administrator uses it: the lists it offers, loading a
// user's rights, saving with ticks typed and clicked, clearing, the host import right row,
// and what the stored rights do to the summary line list.
#include <fixtures/hostfixture.h>
#include <host/db/dataset.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/grid.h>
#include <schema/provisioning.h>
#include <tplus/rightsdialog.h>
#include <tplus/tplusroom.h>
#include <tplus/tplusrules.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace korvex;
using namespace korvex::tplus;

namespace {

// The first test requires the dialog's user list to be exactly these two names, so a user added to
// the fixture's database has to be added here as well.
const QString kClerk = QStringLiteral("王计件");
// This user is given no rights in any test here. Selecting it therefore shows an empty dialog, and
// going back to the clerk makes the dialog load the clerk's rights from the database again.
const QString kViewer = QStringLiteral("李查询");

// Makes f_UFRK_HZB by hand instead of fetching vouchers, so a test knows which departments and
// warehouses can be offered. The message recorder is installed before the table is made and is
// also kept in a member, so a test can queue answers and read what was said.
struct Rights {
    Rights()
    {
        messages = std::make_shared<tessik::RecordingMessages>();
        tessik::setMessages(messages);
        run("create table f_UFRK_HZB (RKHZ_ID int, Department nvarchar(50), Warehouse "
            "nvarchar(50), state_id int)");
        // Departments with a quote and with a comma; a warehouse offered twice.
        const char *rows[][2] = { { "缝制车间", "成品库" }, { "O'Neil线", "成品库" },
            { "甲,乙", "半成品库" }, { "包装车间", "O'Neil库" } };
        // The names are bound as parameters, so O'Neil needs no doubled quote. The four rows give
        // four departments but three warehouses, because 成品库 comes twice. RKHZ_ID is 1 in each
        // row, the number the summary query further down is given.
        for (auto &r : rows)
            f.conn()->exec("insert into f_UFRK_HZB (RKHZ_ID,Department,Warehouse) values (1,?,?)",
                { QString::fromUtf8(r[0]), QString::fromUtf8(r[1]) });
    }
    // Puts a fresh recorder in place, so answers still queued and texts already recorded do not
    // reach the next test.
    ~Rights() { tessik::setMessages(std::make_shared<tessik::RecordingMessages>()); }
    // A void helper because ASSERT_TRUE needs a function without a return value. A failure leaves
    // run() alone: the caller goes on, with the test marked as failed.
    void run(const char *sql) { ASSERT_TRUE(f.conn()->exec(QString::fromUtf8(sql)).ok) << sql; }
    // Tells three cases apart: the stored text, a null variant for a row whose mod_script is null,
    // and "<no row>" when there is no row. Saving without ticks gives the second, clearing the
    // departments gives the third.
    QVariant script(const QString &user, const char *func)
    {
        const auto r = f.conn()->query("select mod_script from usermod where user_name=? and "
                                       "mod_type='用友入库单' and mod_func=?",
            { user, QString::fromUtf8(func) });
        return r.rows.isEmpty() ? QVariant(QStringLiteral("<no row>")) : r.rows.first().value(0);
    }
    // The import right is a row of its own with mod_type 功能, apart from the three 用友入库单 rows that
    // script() reads. A count above 1 would mean that a repeated save inserted it again.
    int importRows(const QString &user)
    {
        return tessik::GetSqli("select count(*) from usermod where user_name=? and mod_type='功能' "
                               "and mod_func='导入' and mod_table='f_UFRK_HZB'",
            f.conn(), { user });
    }
    fixtures::HostFixture f { fixtures::HostFixtureOptions { hostdb::Dialect::Server, true, false } };
    std::shared_ptr<tessik::RecordingMessages> messages;
};

QStringList texts(QListWidget *list, bool tickedOnly = false)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (!tickedOnly || list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->text();
    return out;
}

// Ticks an entry as the administrator does: the entry made current, then the space bar.
void tickWithSpace(QListWidget *list, const QString &text)
{
    // Exactly one entry must match. A name offered twice or not at all stops here instead of
    // ticking the wrong entry.
    const auto items = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text.toStdString();
    list->setFocus();
    list->setCurrentItem(items.first());
    // The space bar toggles the current entry, so a second call for the same text takes the tick
    // away again.
    QTest::keyClick(list, Qt::Key_Space);
}

// Moves the dataset's own cursor, which is what makes the dialog show that user's rights, and
// leaves it on the row found. If the name is missing, FAIL returns from this helper only and the
// cursor stays on the last row.
void selectUser(TForm_UFRKR &form, const QString &user)
{
    hostdb::Dataset *users = form.users();
    for (int row = 0; row < users->rowCount(); ++row) {
        users->setCurrentRow(row);
        if (users->value(QStringLiteral("user_name")).toString() == user)
            return;
    }
    FAIL() << "no user " << user.toStdString();
}

void click(TForm_UFRKR &form, const char *name)
{
    auto *button = form.findChild<QAbstractButton *>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

TEST(StockInRights, TheDialogOffersUsersDepartmentsAndWarehouses)
{
    Rights r;
    TForm_UFRKR form(r.f.conn(), kAdministrator);
    form.openLists();
    form.show();
    EXPECT_EQ(form.objectName(), "Form_UFRKR");
    EXPECT_EQ(form.windowTitle(), "用友T+入库单读取权限设定");
    QStringList users;
    for (int row = 0; row < form.users()->rowCount(); ++row)
        users << form.users()->value(row, form.users()->fieldIndex("user_name")).toString();
    // Both sides are sorted, so the check is on who is listed and not on the order of the rows.
    users.sort();
    QStringList expected { kClerk, kViewer };
    expected.sort();
    EXPECT_EQ(users, expected);   // the administrator is not listed
    EXPECT_TRUE(form.users()->hasField("user_no"));
    EXPECT_EQ(form.userGrid()->column(form.userGrid()->columnOfField("user_no")).title, "用户编号");
    EXPECT_EQ(form.userGrid()->column(form.userGrid()->columnOfField("user_name")).title, "用户名称");
    // Distinct, in the engine's "order by" order.
    const QStringList departments = tessik::GetSqlList(
        "select distinct Department from f_UFRK_HZB order by Department", r.f.conn());
    // The expected names come from the engine, because their order depends on its collation. The
    // fixed sizes keep two empty lists from passing as equal.
    ASSERT_EQ(departments.size(), 4);
    EXPECT_EQ(texts(form.departments()), departments);
    const QStringList warehouses = tessik::GetSqlList(
        "select distinct Warehouse from f_UFRK_HZB order by Warehouse", r.f.conn());
    ASSERT_EQ(warehouses.size(), 3);
    EXPECT_EQ(texts(form.warehouses()), warehouses);
    EXPECT_TRUE(texts(form.departments(), true).isEmpty());   // a user without rows: none ticked
    // isHidden() tells whether the box itself was hidden, so the result does not depend on whether
    // its window or parent is on screen.
    EXPECT_TRUE(form.fun(8)->isHidden());
    for (int i = 1; i <= 7; ++i)
        EXPECT_FALSE(form.fun(i)->isHidden()) << i;
    EXPECT_EQ(form.fun(5)->text(), "导入入库单");
}

TEST(StockInRights, SavedTicksAreStoredLoadedAndGrantTheImportRightOnce)
{
    Rights r;
    TForm_UFRKR form(r.f.conn(), kAdministrator);
    form.openLists();
    form.show();
    selectUser(form, kClerk);
    tickWithSpace(form.departments(), "缝制车间");
    tickWithSpace(form.departments(), "O'Neil线");
    tickWithSpace(form.warehouses(), "成品库");
    for (int i : { 5, 1, 3 })
        QTest::mouseClick(form.fun(i), Qt::LeftButton);
    click(form, "ToolButton2");
    EXPECT_TRUE(r.messages->contains("权限已经保存"));
    // In list order, no spaces; functions ascending whatever order they were ticked in.
    const QStringList ticked = texts(form.departments(), true);
    EXPECT_EQ(r.script(kClerk, "部门权限").toString(), ticked.join(','));
    // Without this count an empty tick list would agree with an empty script in the comparison
    // above.
    EXPECT_EQ(ticked.size(), 2);
    EXPECT_EQ(r.script(kClerk, "库位权限").toString(), "成品库");
    EXPECT_EQ(r.script(kClerk, "功能权限").toString(), "FUN1,FUN3,FUN5");
    EXPECT_EQ(r.importRows(kClerk), 1);
    click(form, "ToolButton2");   // saving again adds no second row
    EXPECT_EQ(r.importRows(kClerk), 1);
    // One row each for 部门权限, 库位权限 and 功能权限 after two saves, so a save replaces what is there. The
    // import right has another mod_type and is not counted here.
    EXPECT_EQ(tessik::GetSqli("select count(*) from usermod where user_name=? and mod_type='用友入库单'",
                  r.f.conn(), { kClerk }),
        3);

    // Another user shows that user's (empty) rights; back again, the clerk's are ticked.
    selectUser(form, kViewer);
    EXPECT_TRUE(texts(form.departments(), true).isEmpty());
    EXPECT_FALSE(form.fun(1)->isChecked());
    selectUser(form, kClerk);
    // The viewer's empty rights were shown in between, so these ticks can only have come from the
    // stored scripts.
    EXPECT_EQ(texts(form.departments(), true), ticked);
    EXPECT_EQ(texts(form.warehouses(), true), QStringList { "成品库" });
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(form.fun(i)->isChecked(), i == 1 || i == 3 || i == 5) << i;

    // Unticking FUN5 withdraws the import right.
    QTest::mouseClick(form.fun(5), Qt::LeftButton);
    click(form, "ToolButton2");
    EXPECT_EQ(r.importRows(kClerk), 0);
    EXPECT_EQ(r.script(kClerk, "功能权限").toString(), "FUN1,FUN3");
}

TEST(StockInRights, TheStoredRightsFilterTheSummaryLines)
{
    Rights r;
    TForm_UFRKR form(r.f.conn(), kAdministrator);
    form.openLists();
    selectUser(form, kClerk);
    // GetSqlList gets plain text with nothing bound, so the named parameter is replaced by the
    // number 1 of the fixture's rows, and the column list is cut down to the department. Both
    // replacements rely on summaryLineSql writing ":RKHZ_ID" and "select *" in just this form.
    auto lines = [&] {
        QString sql = summaryLineSql(kClerk, StateFilter::All, r.f.conn());
        sql.replace(":RKHZ_ID", "1");
        return tessik::GetSqlList(sql.replace("select *", "select Department"), r.f.conn());
    };
    // Nothing ticked: null scripts, and the clerk sees no line.
    click(form, "ToolButton2");
    // A missing row would come back as the text "<no row>", which is not null, so these three
    // checks also prove that the save wrote the rows.
    EXPECT_TRUE(r.script(kClerk, "部门权限").isNull());
    EXPECT_TRUE(r.script(kClerk, "库位权限").isNull());
    EXPECT_TRUE(r.script(kClerk, "功能权限").isNull());
    EXPECT_TRUE(lines().isEmpty());
    // A department with a quote is granted and found; the comma name is split when read back.
    tickWithSpace(form.departments(), "O'Neil线");
    tickWithSpace(form.departments(), "甲,乙");
    tickWithSpace(form.warehouses(), "成品库");
    tickWithSpace(form.warehouses(), "半成品库");
    click(form, "ToolButton2");
    // The department script is read back as O'Neil线, 甲 and 乙. The line of 甲,乙 matches none of
    // these, though its warehouse is granted, which leaves the O'Neil line.
    EXPECT_EQ(lines(), QStringList { "O'Neil线" });
    selectUser(form, kViewer);
    selectUser(form, kClerk);
    EXPECT_EQ(texts(form.departments(), true), QStringList { "O'Neil线" });
}

TEST(StockInRights, ClearKeepsWarehousesAndFunctionsAndAStaleRightGoesAtTheNextSave)
{
    Rights r;
    // Written with the rule function before the dialog exists, since the dialog has no entry 旧车间
    // to tick. The three lists are departments, warehouses and functions.
    saveStockInRights(kClerk, { { "旧车间", "缝制车间" }, { "成品库" }, { "FUN2" } }, r.f.conn());
    TForm_UFRKR form(r.f.conn(), kAdministrator);
    form.openLists();
    selectUser(form, kClerk);
    // The stale department is not offered; the offered one is ticked.
    EXPECT_EQ(texts(form.departments(), true), QStringList { "缝制车间" });

    // The answer has to be queued before the click, because the question is asked and answered
    // while the click is being handled.
    r.messages->queueAnswer(tessik::Cancel);
    click(form, "ToolButton1");
    EXPECT_TRUE(r.messages->contains("确定要清除该操作员的入库权限吗?"));
    EXPECT_EQ(r.script(kClerk, "部门权限").toString(), "旧车间,缝制车间");
    EXPECT_EQ(texts(form.departments(), true), QStringList { "缝制车间" });

    r.messages->queueAnswer(tessik::OK);
    click(form, "ToolButton1");
    EXPECT_TRUE(r.messages->contains("部门权限已经清除"));
    // Clearing deletes the department row instead of emptying it. The warehouse and function rows
    // are separate and keep their text.
    EXPECT_EQ(r.script(kClerk, "部门权限").toString(), "<no row>");
    EXPECT_TRUE(texts(form.departments(), true).isEmpty());
    EXPECT_EQ(r.script(kClerk, "库位权限").toString(), "成品库");
    EXPECT_EQ(r.script(kClerk, "功能权限").toString(), "FUN2");

    // The next save writes what the dialog shows: the stale name is gone.
    saveStockInRights(kClerk, { { "旧车间" }, {}, {} }, r.f.conn());
    // The rights were changed behind the dialog's back, so it has to leave the clerk and come back
    // to load them.
    selectUser(form, kViewer);
    selectUser(form, kClerk);
    tickWithSpace(form.departments(), "缝制车间");
    click(form, "ToolButton2");
    EXPECT_EQ(r.script(kClerk, "部门权限").toString(), "缝制车间");
}

TEST(StockInRights, TheOptionsButtonOpensTheDialogModallyAndFreesIt)
{
    Rights r;
    PluginContext ctx;
    ctx.conn = r.f.conn();
    ctx.user = kAdministrator;
    // Declared before the room, so they are destroyed after it and the room does not outlive the
    // widgets it was given.
    QWidget tab, options;
    auto *layout = new QVBoxLayout(&tab);
    auto *bar = new QWidget(&tab);
    bar->setObjectName("Panel13");
    auto *fun5 = new QPushButton("导入入库单", bar);
    fun5->setObjectName("FUN5");
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->addWidget(fun5);
    barLayout->addStretch(1);
    layout->addWidget(bar);
    layout->addStretch(1);
    new QVBoxLayout(&options);
    TPlusRoom room(ctx, &tab, &options, fun5, {});
    // The fixture makes no BitBtn13: the room's constructor puts it into the options page.
    auto *button = options.findChild<QPushButton *>("BitBtn13");
    ASSERT_NE(button, nullptr);
    QString seen;
    // Together with the empty name this is a result neither check below accepts, so a dialog that
    // never appears fails the test.
    int offered = -1;
    // Looks for the shown dialog until it is there (at most 5 s), then closes it.
    QTimer probe;
    int tries = 0;
    // The click below does not return while the modal dialog is open, so the dialog has to be
    // inspected and closed from a timer that fires inside its event loop.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TForm_UFRKR *>(w); form && form->isVisible()) {
                seen = form->objectName();
                offered = form->departments()->count();
                EXPECT_TRUE(form->isModal());
                form->reject();
                return;
            }
        // After 250 looks of 20 ms, about 5 seconds, the dialogs that are open are rejected, so
        // the click returns and the test fails instead of hanging.
        if (++tries > 250)
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QDialog *>(w))
                    dialog->reject();
    });
    probe.start(20);
    QTest::mouseClick(button, Qt::LeftButton);
    probe.stop();
    EXPECT_EQ(seen, "Form_UFRKR");
    EXPECT_EQ(offered, 4);
    // topLevelWidgets() also lists hidden windows, so a dialog that was closed but not deleted
    // would still be found here.
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), "Form_UFRKR");
}
