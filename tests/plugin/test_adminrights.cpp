// Every command of the administrator (and of a stock-in function right) checks the user
// itself, whatever the windows show: called as 王计件 on the window objects it changes nothing
// that is stored (nor what it would show) and says why; as 系统管理员 it works. And the summary
// lines follow the stock-in rights of the user the window was opened for last.

#include "shellfixture.h"

#include <allocation/allocationpages.h>
#include <attendance/accountingpage.h>
#include <attendance/attendance.h>
#include <attendance/attendancereport.h>
#include <options/gridmenu.h>
#include <options/pluginoptions.h>
#include <tplus/rightsdialog.h>
#include <tplus/tplusroom.h>

#include <host/db/dataset.h>
#include <host/tools/myimport.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/grid.h>
#include <host/widgets/navigator.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>

#include <functional>

namespace {

using namespace shelltest;
using korvex::attendance::TAccountingPage;
using korvex::attendance::TAttendance;

const QString kAdminOnly = QStringLiteral("此操作系统管理员可用。");
const QString kNoRight = QStringLiteral("无此权限");

// The module's window opened for one user, with what the commands reach.
struct Env {
    // Only the name is kept here. The window is opened later by open(), so that a row's setup can
    // change the database first.
    explicit Env(const QString &u)
        : user(u)
    {
    }
    ~Env()
    {
        // The attendance window was built on the form's context, so it goes before the fixture
        // member closes the form. The QPointer is null if the window was never made or is already
        // gone, and deleting null does nothing.
        delete attendance.data();
        rights.reset();
        // The chooser is global and its lambda holds a reference to this Env. Left in place, it
        // would be called on a dead object by a later test.
        tessik::setImportFileChooser(nullptr);
    }

    // Asked afresh on every call rather than cached, because the fixture may free the window and a
    // later opening may make another one.
    korvex::QuivForm *form() const { return f.form(); }
    template <class T> T *find(const QString &name) const
    {
        T *w = form()->findChild<T *>(name);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns one. A missing name is recorded as a failure and the caller
        // receives null.
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    korvex::GridMenu *menu() const { return form()->findChild<korvex::GridMenu *>(); }

    // Today's stock-in fetched and summarised by the administrator, then the window opened
    // again for the user.
    void fetchVouchers()
    {
        // The fetch runs as the administrator whatever user the Env is for, so that the clerk's
        // run also starts with vouchers in the database. It needs the fixture's erp option.
        ASSERT_TRUE(f.open(kAdmin));
        form()->pageControl1()->setCurrentIndex(6);
        // The date is moved to two days before today before the fetch is started, so the fetch
        // reads the new date.
        find<QDateEdit>("DateTimePicker3")->setDate(QDate::currentDate().addDays(-2));
        form()->tplus()->BitBtn9Click();
        // A row that deletes or merges vouchers proves nothing on empty tables. The ASSERT leaves
        // only this method; the test body notices it through HasFatalFailure.
        ASSERT_GT(f.count("select count(*) from f_UFRKH"), 0);
        // Closing hides the window and keeps the object; the next open() runs the opening again on
        // it for the user under test.
        form()->close();
    }
    void open()
    {
        ASSERT_TRUE(f.open(user));
        // Guards against the window still carrying the administrator of fetchVouchers(), which
        // would make a refusal test meaningless.
        ASSERT_EQ(form()->context().user, user);
    }
    // Two accounting scripts (a three-part one and an independent procedure) and the
    // attendance window over them.
    void openAttendance()
    {
        // Five values are bound, in the order script_name, index_name, MultiTable, Script,
        // Script_index. MultiTable is 0 for the script of three parts separated by semicolons and
        // 1 for the independent procedure.
        const char *insert = "insert into f_sqlcase (script_type,script_table,script_name,script_active,"
                             "index_name,MultiTable,Script,Script_index) values ('效益插件','f_gzfh',?,1,?,?,?,?)";
        f.exec(insert, { "人均产量", "jiaban", 0, "select sum(ip_uuld) from f_jijm;select count(*) from f_jijm;riqi", 1 });
        f.exec(insert, { "清加班", "jiaban", 1, "update F_Attendance set jiaban=0 where riqi@", 2 });
        // Needs the open window, whose context it is given. It has no parent, so the destructor of
        // Env deletes it.
        attendance = new TAttendance(&form()->context());
        attendance->prepareEnvironment();
        attendance->bindAndShow(false);
        page = attendance->accountingPage();
        // The rows that follow act on these two scripts, so the list must hold exactly them; any
        // other script in the host database would fail here.
        ASSERT_EQ(page->list()->rowCount(), 2);
    }
    template <class T> T *onPage(const QString &name) const
    {
        T *w = page->findChild<T *>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }

    // What is stored: the settings, the rights, the scripts and the stock-in tables.
    QString stored() const
    {
        QStringList out;
        const auto dump = [&](const QString &table, const QString &sql) {
            // A table that does not exist yet is left out altogether. If a command creates it, its
            // name appears in the second text and the comparison sees a change even when the table
            // is empty.
            if (!tessik::TableExists(table, f.conn))
                return;
            out << table;
            for (const QVariantList &row : f.rows(sql)) {
                QStringList cells;
                // Null is written out so that a cell changing between null and an empty string
                // still counts as a change.
                for (const QVariant &v : row)
                    cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
                out << cells.join(u'|');
            }
        };
        // Each dump that can return several rows is ordered, because the two texts are compared as
        // strings and a different row order would look like a change.
        dump("tempconfig", "select * from tempconfig order by key_name");
        dump("usermod", "select user_name,mod_table,mod_type,mod_func,mod_script from usermod "
                        "order by user_name,mod_table,mod_type,mod_func");
        dump("f_sqlcase", "select * from f_sqlcase order by 1");
        dump("f_UFRKH", "select count(*) from f_UFRKH");
        // count(state_id) skips nulls, so setting or clearing a state is seen although the number
        // of rows stays the same.
        dump("f_UFRKB", "select count(*), count(state_id) from f_UFRKB");
        dump("f_UFRK_HZH", "select RKHZ_ID, RKHZ_ZD from f_UFRK_HZH order by RKHZ_ID");
        // Counted per header, so lines that move from one header to another are seen even when the
        // total stays equal: 3 and 1 lines becoming 4 under one header changes the text.
        dump("f_UFRK_HZB", "select RKHZ_ID, count(*), count(state_id) from f_UFRK_HZB group by RKHZ_ID order by RKHZ_ID");
        return out.join(u'\n');
    }

    // Declared first and therefore destroyed last: the connection and the window outlive the other
    // members. The two flags ask for demo data and the erp part.
    ShellFixture f { hostdb::Dialect::Server, true, true };
    QString user;
    QPointer<TAttendance> attendance;
    // Belongs to the attendance window and is null until openAttendance() has run, so onPage(),
    // scriptView() and generated() need that call first.
    TAccountingPage *page = nullptr;
    std::unique_ptr<korvex::tplus::TForm_UFRKR> rights;
    int inputs = 0, dialogs = 0, files = 0, saves = 0;
};

// One command, run once as the clerk and once as the administrator. The test calls setup, opens
// the window, calls prepare, records what is stored and shown, calls act and compares.
struct Row {
    const char *name;
    const char *refusal;                    // what another user is told
    std::function<void(Env &)> setup;       // before the window is opened for the user
    std::function<void(Env &)> prepare;     // after it is opened
    std::function<void(Env &)> act;         // the handler
    std::function<QString(Env &)> shows;    // what it would show, beside what is stored
    const char *ownMessage = nullptr;       // the administrator meets the command's own check
};

void nothing(Env &) { }
// For commands whose effect is looked for in the database only: the shown text is equal before and
// after, so the stored text alone decides.
QString noView(Env &) { return {}; }

// Closes the stock-in rights dialog as soon as it is shown, counting it.
void closeRightsDialogWhenShown(Env &e)
{
    // The dialog runs its own event loop inside the command, so the test cannot go on to close it.
    // A timer still fires in that loop. It belongs to the form and goes with it when no dialog
    // appears, as in the clerk's run.
    auto *probe = new QTimer(e.form());
    QObject::connect(probe, &QTimer::timeout, probe, [&e, probe] {
        if (auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            w && w->objectName() == "Form_UFRKR") {
            // Counted only for the expected object name. Rejecting hides the dialog and the probe
            // is then removed, so one showing counts once.
            ++e.dialogs;
            w->reject();
            probe->deleteLater();
        }
    });
    probe->start(10);
    // After five seconds whatever modal dialog is open is rejected without being counted, so an
    // unexpected one fails the row instead of hanging it. With the probe as context object, the
    // call lapses once the probe is deleted.
    QTimer::singleShot(5000, probe, [probe] {
        if (auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            w->reject();
    });
}

void rightsDialogFor(Env &e)
{
    // Built directly and not through BitBtn13Click, which refuses the clerk before any dialog
    // exists. This way the check inside TBClick is reached on its own.
    e.rights = std::make_unique<korvex::tplus::TForm_UFRKR>(e.f.conn, e.form()->context().user);
    e.rights->openLists();
    // The list stands on the clerk in both runs, the same user whose rights the clearing row
    // stores in its setup.
    ASSERT_TRUE(e.rights->users()->locate("user_name", kClerk));
}

void menuInputs(Env &e)
{
    // An empty optional stands for a cancelled box, so nothing is entered. The administrator's run
    // is recognised by the counter alone, for example "inputs 0" becoming "inputs 1".
    e.menu()->inputBox = [&e](const QString &, const QString &, const QString &) {
        ++e.inputs;
        return std::optional<QString>();
    };
}

QString counters(Env &e)
{
    return QStringLiteral("inputs %1 dialogs %2 files %3 saves %4").arg(e.inputs).arg(e.dialogs).arg(e.files).arg(e.saves);
}

QString itemEditors(Env &e)
{
    QStringList names;
    for (tessik::FieldEditor *ed : e.form()->pages()->itemsPanel()->editors())
        names << ed->objectName();
    return names.join(u',');
}

QString scriptView(Env &e)
{
    // Gathers row count, edit state, current tab and the sizes of both lists in one text, so a
    // change to any one of them makes the texts differ. The edit state is written as 0 or 1.
    auto *tabs = e.onPage<QTabWidget>("PageControl2");
    return QStringLiteral("rows %1 editing %2 tab %3 fields %4 values %5")
        .arg(e.page->list()->rowCount())
        .arg(e.page->list()->isEditing())
        .arg(tabs->currentIndex())
        .arg(e.onPage<QListWidget>("ListBox1")->count())
        .arg(e.onPage<QListWidget>("ListView1")->count());
}

QString generated(Env &e)
{
    // Takes every text box of the page, so generated text is noticed whichever box it lands in.
    QStringList texts;
    for (QPlainTextEdit *m : e.page->findChildren<QPlainTextEdit *>())
        texts << m->toPlainText();
    return texts.join(u'|');
}

// The position of a row becomes part of its test name, so new rows inserted in the middle rename
// the tests after them.
const Row kRows[] = {
    // The personnel tab "选项".
    { "CheckBox4Click 关闭数据检测", "此操作系统管理员可用。", nothing, nothing,
        [](Env &e) { e.form()->options()->checkValueOption()->click(); },
        [](Env &e) { return QString::number(e.form()->options()->checkValueOption()->isChecked()); } },
    // The tab "选项设置": the group "按系数分摊项目".
    { "BitBtnsClick 应用", "此操作系统管理员可用。", nothing,
        [](Env &e) {
            e.form()->pageControl1()->setCurrentIndex(2);
            QListWidget *list = e.form()->pages()->itemsList();
            // Ticking an item normally runs the preview handler, which has a row of its own below.
            // With the signals held back, BitBtnsClick is the only command that acts here.
            const QSignalBlocker block(list);
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setCheckState(Qt::Checked);
        },
        [](Env &e) { e.form()->options()->BitBtnsClick(); }, noView },
    { "ListView1Change 分摊项目预览", "此操作系统管理员可用。", nothing,
        [](Env &e) { e.form()->pageControl1()->setCurrentIndex(2); },
        [](Env &e) {
            QListWidget *list = e.form()->pages()->itemsList();
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->checkState() != Qt::Checked) {
                    // Signals stay on here because the tick itself is the command. One item is
                    // enough; if all were ticked already, nothing would happen and the
                    // administrator's run would fail.
                    list->item(i)->setCheckState(Qt::Checked);
                    return;
                }
        },
        itemEditors },
    // The T+ panel of "选项设置".
    { "BitBtn8Click 保存参数", "此操作系统管理员可用。", nothing,
        [](Env &e) { e.find<QLineEdit>("GWLEdit_LD")->setText("9"); },
        [](Env &e) { e.form()->tplus()->BitBtn8Click(); }, noView },
    { "BitBtn13Click 入库单权限", "此操作系统管理员可用。", nothing, closeRightsDialogWhenShown,
        [](Env &e) { e.form()->tplus()->BitBtn13Click(); }, counters },
    // The stock-in rights dialog.
    { "TBClick 保存 (入库单权限)", "此操作系统管理员可用。", nothing, rightsDialogFor,
        [](Env &e) {
            // The tick alone stores nothing new for the comparison; it gives the save something
            // that differs from the rights already stored.
            e.rights->fun(2)->setChecked(true);
            e.rights->TBClick(2);
        },
        noView },
    { "TBClick 清除 (入库单权限)", "此操作系统管理员可用。",
        [](Env &e) {
            // Stores one department, one warehouse and one function right before the window opens,
            // so that the clearing has something to remove.
            korvex::tplus::saveStockInRights(kClerk, { { "缝制车间" }, { "成品库" }, { "FUN1" } }, e.f.conn);
        },
        rightsDialogFor,
        [](Env &e) {
            // Queued beforehand because nobody is there to answer a question while the command
            // runs.
            e.f.messages->queueAnswer(tessik::OK);
            e.rights->TBClick(1);
        },
        noView },
    // The grid menu's administrator entries and the voucher entries of the function rights.
    { "NSClick 定义列标题", "此操作系统管理员可用。", nothing, menuInputs,
        [](Env &e) { e.menu()->run(2, e.find<tessik::Grid>("DBGridEh_HZB")); }, counters },
    { "NSClick 定义合计栏", "此操作系统管理员可用。", nothing, menuInputs,
        [](Env &e) { e.menu()->run(3, e.find<tessik::Grid>("DBGridEh_HZB")); }, counters },
    { "NSClick 删除异常入库单", "此操作系统管理员可用。", [](Env &e) { e.fetchVouchers(); },
        [](Env &e) { e.form()->tplus()->voucherHeaderGrid()->setRowSelected(0, true); },
        [](Env &e) { e.menu()->run(21, e.form()->tplus()->voucherHeaderGrid()); }, noView },
    { "NSClick 删除导入的入库单", "无此权限",
        [](Env &e) {
            e.fetchVouchers();
            // The headers are put under the user of this run, so that the clerk is refused for the
            // missing right and not because the rows carry another name.
            e.f.exec("update f_UFRK_HZH set RKHZ_ZD=?", { e.user });
        },
        [](Env &e) { e.form()->tplus()->summaryHeaders()->refresh(); },
        [](Env &e) { e.menu()->run(15, e.form()->tplus()->summaryHeaderGrid()); }, noView },
    { "NSClick 合并入库单", "无此权限",
        [](Env &e) {
            e.fetchVouchers();
            // A merge needs two headers. Every header is copied with its number, date and RKHZ_ZD,
            // so one becomes two, and the statement after it gives the header with the highest
            // RKHZ_ID a line of quantity 5.
            e.f.exec("insert into f_UFRK_HZH (DJNO,VoucherDate,RKHZ_ZD) select DJNO,VoucherDate,RKHZ_ZD from f_UFRK_HZH");
            e.f.exec("insert into f_UFRK_HZB (RKHZ_ID,Department,Warehouse,ReceiveQuantity) "
                     "select max(RKHZ_ID),'缝制车间','成品库',5 from f_UFRK_HZH");
        },
        [](Env &e) {
            korvex::TPlusRoom *t = e.form()->tplus();
            t->summaryHeaders()->refresh();
            // Checked before rows 0 and 1 are selected, since with fewer headers there would be
            // nothing to merge.
            ASSERT_GE(t->summaryHeaders()->rowCount(), 2);
            t->summaryHeaderGrid()->setRowSelected(0, true);
            t->summaryHeaderGrid()->setRowSelected(1, true);
        },
        [](Env &e) { e.menu()->run(17, e.form()->tplus()->summaryHeaderGrid()); }, noView },
    // Page 7's commands of the function rights (王计件 holds none).
    { "FUN1Click 确认产量", "无此权限", nothing, [](Env &e) { e.form()->pageControl1()->setCurrentIndex(6); },
        [](Env &e) { e.form()->FUN1Click(); }, noView, "定岗人数没填。" },
    { "FUN2Click 计算分摊", "无此权限", nothing, [](Env &e) { e.form()->pageControl1()->setCurrentIndex(6); },
        [](Env &e) { e.form()->FUN2Click(); }, noView, "请先分摊产量" },
    { "FUN3Click 测算日薪", "无此权限", nothing, [](Env &e) { e.form()->pageControl1()->setCurrentIndex(6); },
        [](Env &e) { e.form()->FUN3Click(); }, noView, "请先计算分摊" },
    { "FUN4Click 审核并生成工资", "无此权限", nothing, [](Env &e) { e.form()->pageControl1()->setCurrentIndex(6); },
        [](Env &e) { e.form()->FUN4Click(); }, noView, "请先测算日薪！" },
    { "FUN5Click 导入入库单", "无此权限", [](Env &e) { e.fetchVouchers(); },
        [](Env &e) {
            // The empty name makes the import stop after the choice. The administrator is
            // recognised by "files" going up, the clerk by its staying at 0.
            tessik::setImportFileChooser([&e](QWidget *) {
                ++e.files;
                return QString();   // the file dialog cancelled
            });
        },
        [](Env &e) { e.form()->tplus()->FUN5Click(); }, counters },
    // The attendance window's mapping box.
    { "BitBtn6Click 保存同步内容", "此操作系统管理员可用。", nothing,
        [](Env &e) {
            e.openAttendance();
            e.attendance->findChild<QGroupBox *>("GroupBox_Sync")->findChild<QPlainTextEdit *>()->setPlainText(
                "ry_no,ry_name;ry_no,ry_name");
        },
        [](Env &e) { e.attendance->BitBtn6Click(); }, noView },
    { "BitBtn8Click 清除同步内容", "此操作系统管理员可用。",
        [](Env &e) { tessik::GetConfigParaStr("CQSync", "ry_no,ry_name;ry_no,ry_name", e.f.conn); },
        [](Env &e) { e.openAttendance(); }, [](Env &e) { e.attendance->BitBtn8Click(); }, noView },
    // The page "自定义核算公式（按天）".
    { "MyNavigator2 新增, 保存", "此操作系统管理员可用。", nothing, [](Env &e) { e.openAttendance(); },
        [](Env &e) {
            auto *nav = e.onPage<tessik::Navigator>("MyNavigator2");
            nav->pressCaption("新增");
            // Setting the text from code does not emit textEdited, which Qt sends for typing only.
            // The signal is therefore emitted by hand to run the handler.
            emit e.onPage<QLineEdit>("DBEdit1")->textEdited("新脚本");
            nav->pressCaption("保存");
        },
        scriptView },
    { "DBEdit1 typed (script edits)", "此操作系统管理员可用。", nothing, [](Env &e) { e.openAttendance(); },
        [](Env &e) { emit e.onPage<QLineEdit>("DBEdit1")->textEdited("改名"); }, scriptView },
    { "Header1SectionClick 向下", "此操作系统管理员可用。", nothing, [](Env &e) { e.openAttendance(); },
        [](Env &e) { e.page->Header1SectionClick(1); }, noView },
    { "MyNavigator2Click 测算", "此操作系统管理员可用。", nothing, [](Env &e) { e.openAttendance(); },
        [](Env &e) { e.page->MyNavigator2Click(); }, scriptView },
    { "RadioGroup2Click 独立过程", "此操作系统管理员可用。", nothing, [](Env &e) { e.openAttendance(); },
        [](Env &e) { e.page->RadioGroup2Click(2); }, scriptView },
    { "ComboBox1Change 模块", "此操作系统管理员可用。", nothing,
        [](Env &e) {
            e.openAttendance();
            auto *modules = e.onPage<QComboBox>("ComboBox1");
            // Choosing the module would otherwise announce the change during preparation; the
            // handler is to run once, from act.
            const QSignalBlocker block(modules);
            modules->setCurrentText("人员基本信息");
        },
        [](Env &e) { e.page->ComboBox1Change(); }, scriptView },
    { "ListBox1Click 字段", "此操作系统管理员可用。", nothing,
        [](Env &e) {
            e.openAttendance();
            auto *modules = e.onPage<QComboBox>("ComboBox1");
            const QSignalBlocker block(modules);
            modules->setCurrentText("人员基本信息");
            auto *fields = e.onPage<QListWidget>("ListBox1");
            fields->addItem("部门");
            fields->setCurrentRow(0);
            // Emptied last, so that anything the selection has filled in is gone and the values
            // listed by the command itself show up in scriptView().
            e.onPage<QListWidget>("ListView1")->clear();
        },
        [](Env &e) { e.page->ListBox1Click(); }, scriptView },
    { "ListView1Click 条件脚本", "此操作系统管理员可用。", nothing,
        [](Env &e) {
            e.openAttendance();
            auto *fields = e.onPage<QListWidget>("ListBox1");
            fields->addItem("部门");
            fields->setCurrentRow(0);
        },
        [](Env &e) {
            QListWidget *values = e.onPage<QListWidget>("ListView1");
            // Without a value there is nothing to tick, and the clerk's run would pass without
            // having tried anything.
            ASSERT_GT(values->count(), 0);
            values->item(0)->setCheckState(Qt::Checked);   // the tick runs the handler
        },
        generated },
    { "导出 (preview)", "此操作系统管理员可用。", nothing,
        [](Env &e) {
            e.openAttendance();
            // Returning false stands for a cancelled save dialog: no file is written and only the
            // counter moves.
            e.attendance->reportPage()->setSaveAsker([&e](const QString &, const QString &, QString *, int *) {
                ++e.saves;
                return false;
            });
            // Holds back the tab widget's signals until preparation ends, so that moving to the
            // second tab runs no handler before the export button is pressed.
            const QSignalBlocker block(e.onPage<QTabWidget>("PageControl2"));
            e.onPage<QTabWidget>("PageControl2")->setCurrentIndex(1);
        },
        [](Env &e) { e.onPage<QPushButton>("BitBtn_TemExport")->click(); }, counters },
};

struct Case {
    int row;
    bool admin;
};

class AdminRights : public ::testing::TestWithParam<Case> { };

// Each case has its own Env and so its own host database; nothing a command changes reaches the
// next case.
TEST_P(AdminRights, OnlyTheRightfulUserChangesAnything)
{
    const Row &row = kRows[GetParam().row];
    const bool admin = GetParam().admin;
    SCOPED_TRACE(row.name);
    Env e(admin ? kAdmin : kClerk);
    row.setup(e);
    // An ASSERT inside a row's function returns from that function only, so the test has to ask
    // here whether it should stop.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    e.open();
    row.prepare(e);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // Both texts are taken after prepare, and the messages are cleared afterwards, so the
    // comparison and the recorded messages concern act alone.
    const QString storedBefore = e.stored();
    const QString shownBefore = row.shows(e);
    e.f.messages->clear();

    row.act(e);

    const QString refusal = QString::fromUtf8(row.refusal);
    const QString storedAfter = e.stored();
    const QString shownAfter = row.shows(e);
    if (!admin) {
        EXPECT_EQ(storedAfter, storedBefore);
        EXPECT_EQ(shownAfter, shownBefore);
        // ASSERT, because first() must not be called on an empty list.
        ASSERT_FALSE(e.f.messages->records.isEmpty());
        EXPECT_EQ(e.f.messages->records.first().title, "提醒");
        // The refusal has to be the very first message; a question or another complaint shown
        // before it would fail the row.
        EXPECT_EQ(e.f.messages->records.first().text, refusal);
        // The command's own complaint would mean that it went on past the check of the user.
        if (row.ownMessage)
            EXPECT_FALSE(e.f.messages->contains(QString::fromUtf8(row.ownMessage)));
        return;
    }
    EXPECT_FALSE(e.f.messages->contains(refusal));
    // Where nothing was prepared for the command, its own complaint proves that the administrator
    // got past the check of rights. Elsewhere one difference is enough: for the rights dialog the
    // stored text may stay equal while "dialogs 0" becomes "dialogs 1".
    if (row.ownMessage)
        EXPECT_TRUE(e.f.messages->contains(QString::fromUtf8(row.ownMessage)));
    else
        EXPECT_TRUE(storedAfter != storedBefore || shownAfter != shownBefore)
            << "nothing happened: " << shownAfter.toStdString();
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    // Row i gives the cases 2i for the clerk and 2i+1 for the administrator, so a new row is
    // covered for both without further work.
    for (int i = 0; i < int(std::size(kRows)); ++i)
        for (bool admin : { false, true })
            cases.push_back({ i, admin });
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    // GoogleTest accepts only letters, digits and underscores here, which rules out the row's own
    // name; the trace in the test body reports that. Row 0 gives Row0Clerk and Row0Administrator.
    return "Row" + std::to_string(info.param.row) + (info.param.admin ? "Administrator" : "Clerk");
}

INSTANTIATE_TEST_SUITE_P(Handlers, AdminRights, ::testing::ValuesIn(allCases()), caseName);

} // namespace

namespace {

// The window opened by the administrator and then, hidden, for 王计件: the summary lines
// show only what 王计件's stock-in rights give him.
TEST(SummaryLineRights, FollowTheUserTheWindowIsOpenedFor)
{
    Env e(kClerk);
    e.fetchVouchers();
    // Stored after the administrator's fetch and before the clerk's opening, so the lines have to
    // be limited by rights that were not there when the window was first opened.
    korvex::tplus::saveStockInRights(kClerk, { { "缝制车间" }, { "成品库" }, {} }, e.f.conn);
    e.open();
    e.form()->pageControl1()->setCurrentIndex(6);
    hostdb::Dataset *lines = e.form()->tplus()->summaryLines();
    ASSERT_TRUE(lines->isOpen());
    // With no lines the loop below would check nothing and the test would pass for the wrong
    // reason.
    ASSERT_GT(lines->rowCount(), 0);
    for (int r = 0; r < lines->rowCount(); ++r) {
        EXPECT_EQ(lines->value(r, lines->fieldIndex("Department")).toString(), "缝制车间");
        EXPECT_EQ(lines->value(r, lines->fieldIndex("Warehouse")).toString(), "成品库");
    }
}

} // namespace
