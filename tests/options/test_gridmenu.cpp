// The grid context menu PopupMenu1 as a clerk and the administrator use it: which entries it
// offers on which grid, the administrator-only script entries, the starting text of the title
// script typed over in the real input box, and the export with the save dialog's rules.
#include <fixtures/hostfixture.h>
#include <host/db/dataset.h>
#include <host/report/gridexport.h>
#include <host/tools/gridscript.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/grid.h>
#include <options/gridmenu.h>
#include <schema/provisioning.h>
#include <tplus/tplusroom.h>

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace korvex;

namespace {

// Exercises a GridMenu attached to the four lists of a T+ room that runs on a server-dialect
// fixture. Window builds the tables, the room and the menu in that order, and puts recorders in
// place of the message and progress displays. A test changes the signed-in user, the rights rows
// or the importer, then either opens the menu and reads its visible captions or calls run with a
// command number. The outcome is read from the recorded messages, the grids, the database or the
// written files. The menu has to see later changes to the shared ctx, because signIn alters it
// after the menu exists.
const QString kClerk = QStringLiteral("王计件");

// The T+ tab with fetched and summarised vouchers, and the grid menu on its four lists.
struct Window {
    Window()
        : f(fixtures::HostFixtureOptions { hostdb::Dialect::Server, true, true })
    {
        // The recorders are installed before provisioning and before the room exists, so whatever
        // those steps report is recorded instead of shown.
        messages = std::make_shared<tessik::RecordingMessages>();
        tessik::setMessages(messages);
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
        ctx.conn = f.conn();
        ctx.user = kAdministrator;
        Provisioning::run(ctx, {});
        ctx.tables[0] = QStringLiteral("TMP_INPUTREC");
        ctx.tables[5] = QStringLiteral("TMP_GRADEDEPT");
        // The condition 1=0 matches no row, so the temporary table gets the columns of f_jijm and
        // starts empty.
        f.conn()->exec("select * into TMP_INPUTREC from f_jijm where 1=0");
        auto *layout = new QVBoxLayout(&tab);
        auto *bar = new QWidget(&tab);
        bar->setObjectName("Panel13");
        auto *barLayout = new QHBoxLayout(bar);
        fun5 = new QPushButton("导入入库单", bar);
        fun5->setObjectName("FUN5");
        barLayout->addWidget(fun5);
        layout->addWidget(bar);
        new QVBoxLayout(&options);
        room = std::make_unique<TPlusRoom>(ctx, &tab, &options, fun5, TPlusLinks {});
        room->pageEntered();
        // The tab was given only the button bar above, so the date picker comes from the room and
        // can be looked up only after it is built. The date must be set before BitBtn9Click, which
        // works with it.
        tab.findChild<QDateEdit *>("DateTimePicker3")->setDate(QDate::currentDate().addDays(-2));
        room->BitBtn9Click();
        menu = std::make_unique<GridMenu>(ctx, room.get(), &tab);
        EXPECT_EQ(menu->attachAll(&tab), 4);
        inputs = 0;
        // The stub counts its calls, keeps the text it was offered and returns answer. As answer
        // starts empty, an input box counts as cancelled unless a test decides otherwise.
        menu->inputBox = [this](const QString &, const QString &, const QString &text) {
            ++inputs;
            offered = text;
            return answer;
        };
        // Drops what the setup itself reported, so that a test can check for an exact number of
        // records.
        messages->clear();
    }
    ~Window()
    {
        // The menu was given a raw pointer to the room, so it is destroyed first. Both go before
        // the widgets they were built on.
        menu.reset();
        room.reset();
        // The message and progress objects are global to the process. Fresh ones replace this
        // window's, so later code does not write into its records.
        tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
    }
    // Opens the menu on the grid as a right click does; the entries it shows by caption.
    QStringList shownOn(tessik::Grid *grid)
    {
        // Visibility is read while the menu is open, after the popup has adjusted the entries to
        // this grid, and the menu is closed only then.
        grid->popupContextMenu(grid->mapToGlobal(QPoint(5, 5)));
        QStringList out;
        for (QAction *a : menu->menu()->actions())
            if (a->isVisible() && !a->isSeparator())
                out << a->text();
        menu->menu()->close();
        return out;
    }
    // A null rights string leaves the user without a rights row, whereas an empty one inserts a
    // row that grants nothing. The delete clears the rows of all users for this module type, so
    // successive calls do not add up.
    void signIn(const QString &user, const QString &rights)
    {
        ctx.user = user;
        f.conn()->exec("delete from usermod where mod_type='用友入库单'");
        if (!rights.isNull())
            f.conn()->exec("insert into usermod (user_name,mod_table,mod_type,mod_func,mod_script) "
                           "values (?,'f_jijm','用友入库单','功能权限',?)",
                { user, rights });
    }
    void importedBy(const QString &user)
    {
        // Every summary gets the same importer, so it does not matter which row is current. The
        // refresh is needed because the dataset still holds the names it read before.
        f.conn()->exec("update f_UFRK_HZH set RKHZ_ZD=?", { user });
        room->summaryHeaders()->refresh();
    }

    // Members are destroyed in reverse order, so the fixture, declared first, outlives the context
    // that uses its connection and the widgets.
    fixtures::HostFixture f;
    PluginContext ctx;
    QWidget tab, options;
    QPushButton *fun5 = nullptr;
    std::unique_ptr<TPlusRoom> room;
    std::unique_ptr<GridMenu> menu;
    std::shared_ptr<tessik::RecordingMessages> messages;
    int inputs = 0;
    QString offered;
    // While this is empty, the stubbed input box behaves as if Cancel had been pressed.
    std::optional<QString> answer;
};

// Key presses carrying each character, as a keyboard with an input method sends them.
void typeText(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        // The character travels in the event's text, since a Chinese character has no key code of
        // its own. sendEvent delivers at once, so events on the stack are sufficient.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// The lists are searched for whole captions, so these three must equal the menu's texts exactly.
const QString kDeleteImported = QStringLiteral("删除导入的入库单");
const QString kMerge = QStringLiteral("合并入库单");
const QString kDeleteAbnormal = QStringLiteral("删除异常入库单");

TEST(GridMenu, DeleteImportedIsOfferedOnlyToTheImporterWithTheRight)
{
    Window w;
    // Without a summary the importer update would touch no row and the cases would prove nothing.
    ASSERT_GT(w.room->summaryHeaders()->rowCount(), 0);
    // The three flags are the expected visibility on the summary headers, the summary lines and
    // the voucher lines. A null rights pointer means that no rights row exists at all.
    struct Case { const char *user; const char *rights; const char *importer; bool header, lines, vouchers; };
    const Case cases[] = {
        { "王计件", "FUN1,FUN7", "王计件", true, true, false },
        { "王计件", "FUN1,FUN7", " 王计件 ", true, true, false },   // trimmed
        { "王计件", "FUN1,FUN7", "李查询", false, false, false },   // not the importer
        { "王计件", "FUN1,FUN6", "王计件", false, false, false },   // no FUN7
        { "王计件", "", "王计件", false, false, false },             // no rights at all
        { "王计件", "FUN70", "王计件", false, false, false },        // FUN70 is not FUN7
        { "系统管理员", nullptr, "系统管理员", true, true, false },   // the administrator
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + (c.rights ? c.rights : "-") + " " + c.importer);
        // The null pointer has to stay a null QString here, because signIn treats it differently
        // from an empty text.
        w.signIn(QString::fromUtf8(c.user), c.rights ? QString::fromUtf8(c.rights) : QString());
        w.importedBy(QString::fromUtf8(c.importer));
        EXPECT_EQ(w.shownOn(w.room->summaryHeaderGrid()).contains(kDeleteImported), c.header);
        EXPECT_EQ(w.shownOn(w.room->summaryLineGrid()).contains(kDeleteImported), c.lines);
        EXPECT_EQ(w.shownOn(w.room->voucherLineGrid()).contains(kDeleteImported), c.vouchers);
    }
}

TEST(GridMenu, MergeNeedsTwoChosenSummariesAndAbnormalDeletionTheAdministrator)
{
    Window w;
    // The lists are compared as a whole, so the order of the entries is checked as well as their
    // presence.
    const QStringList always = { "保存列宽", "定义列标题", "定义合计栏", "参考字段", "打印", "导出",
        "刷新", "全选", "取消全选" };
    EXPECT_EQ(w.shownOn(w.room->voucherHeaderGrid()), always + QStringList { kDeleteAbnormal });
    EXPECT_EQ(w.shownOn(w.room->voucherLineGrid()), always);
    w.signIn(kClerk, "FUN6");
    EXPECT_EQ(w.shownOn(w.room->voucherHeaderGrid()), always);
    // Inserting the table into itself doubles its rows: one summary becomes two with the same
    // number, date and importer, enough to choose a pair for merging.
    w.f.conn()->exec("insert into f_UFRK_HZH (DJNO,VoucherDate,RKHZ_ZD) select DJNO,VoucherDate,RKHZ_ZD from f_UFRK_HZH");
    w.room->summaryHeaders()->refresh();
    tessik::Grid *headers = w.room->summaryHeaderGrid();
    ASSERT_GE(headers->dataset()->rowCount(), 2);
    headers->setRowSelected(0, true);
    // One chosen row is not enough; choosing the second below makes the entry appear.
    EXPECT_FALSE(w.shownOn(headers).contains(kMerge));
    headers->setRowSelected(1, true);
    EXPECT_TRUE(w.shownOn(headers).contains(kMerge));
    EXPECT_FALSE(w.shownOn(w.room->summaryLineGrid()).contains(kMerge));
    // Both rows are still chosen, so the entry can only vanish because FUN7 has replaced FUN6.
    w.signIn(kClerk, "FUN7");
    EXPECT_FALSE(w.shownOn(headers).contains(kMerge));
}

TEST(GridMenu, AClerkIsRefusedTheScriptEntriesAndGetsNoInputBox)
{
    Window w;
    w.signIn(kClerk, "FUN7");
    for (int tag : { 2, 3 }) {
        SCOPED_TRACE(tag);
        w.messages->clear();
        // Commands 2 and 3 are the title and the footer script. Calling run directly shows that
        // the refusal does not depend on the entry being hidden.
        w.menu->run(tag, w.room->summaryLineGrid());
        ASSERT_EQ(w.messages->records.size(), 1);
        EXPECT_EQ(w.messages->records[0].title, "提醒");
        EXPECT_EQ(w.messages->records[0].text, "此操作系统管理员可用。");
    }
    EXPECT_EQ(w.inputs, 0);
    // the reference fields are for everyone
    w.messages->clear();
    // The same clerk reaches the input box with command 4. The stub cancels it, which must pass
    // without a message.
    w.menu->run(4, w.room->summaryLineGrid());
    EXPECT_EQ(w.inputs, 1);
    EXPECT_TRUE(w.messages->records.isEmpty());
}

TEST(GridMenu, TheTitleScriptStartsFromTheFieldNamesTypedOverInTheInputBox)
{
    Window w;
    // Window replaced the dialog function with a stub, so the default one is taken from a
    // temporary menu built without a room or parent.
    w.menu->inputBox = GridMenu(w.ctx, nullptr, nullptr).inputBox; // the real dialog again
    tessik::Grid *grid = w.room->summaryLineGrid();
    grid->show();
    ASSERT_GE(grid->columnCount(), 2);
    const QString first = grid->column(0).field, second = grid->column(1).field;
    // Entries are separated by semicolons: a field with = and a text sets the title, and a leading
    // minus removes the column. The checks after the run confirm both effects.
    const QString script = first + "=单号;-" + second;
    QString offered;
    // The timer must be queued before run, because run returns only when the modal dialog closes.
    // The lambda executes inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->objectName(), "InputBox");
        EXPECT_EQ(box->windowTitle(), "自定义列标题");
        EXPECT_EQ(box->labelText(), "输入标题脚本");
        offered = box->textValue();
        auto *edit = box->findChild<QLineEdit *>();
        // The offered text is selected and deleted first, otherwise the script would be typed onto
        // the end of the field names.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        typeText(edit, script);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    w.menu->run(2, grid);
    // no script yet: the grid's field names, its columns first
    EXPECT_TRUE(offered.startsWith(first + ";" + second + ";")) << offered.toStdString();
    EXPECT_TRUE(offered.contains("RKHZ_ID"));
    EXPECT_EQ(grid->column(0).title, "单号");
    EXPECT_EQ(grid->columnOfField(second), -1);
    // The key is the grid's name DBGridEh_HZB followed by T for the title script.
    EXPECT_EQ(tessik::GetSqlStr("select ParaStr from tempconfig where key_name='DBGridEh_HZBT'", w.ctx.conn),
        script);
    // the stored script is offered the next time
    w.menu->inputBox = [&](const QString &, const QString &, const QString &text) {
        offered = text;
        return std::optional<QString>();
    };
    w.menu->run(2, grid);
    EXPECT_EQ(offered, script);
}

TEST(GridMenu, ExportFollowsTheSaveDialogsFilterAndFileNameRules)
{
    Window w;
    QTemporaryDir dir;
    tessik::Grid *grid = w.room->summaryLineGrid();
    // The filter number counts from 1. Its extension is added unless the typed name already ends
    // in it, ignoring case: with filter 2, a.CSV stays as it is, while b.xls becomes b.xls.csv.
    struct Case { const char *typed; int filter; const char *written; };
    const Case cases[] = {
        { "临时输出", 2, "临时输出.csv" },
        { "a.CSV", 2, "a.CSV" },
        { "b.xls", 2, "b.xls.csv" },
        { "c", 1, "c.xls" },
        { "d.HTM", 3, "d.HTM" },
        { "e", 4, "e.rtf" },
        { "f.txt", 5, "f.txt" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        QString offeredName, offeredFilter;
        w.menu->saveDialog = [&](const QString &name, const QString &filter) {
            offeredName = name;
            offeredFilter = filter;
            return std::optional<QPair<QString, int>>({ dir.filePath(QString::fromUtf8(c.typed)), c.filter });
        };
        w.messages->clear();
        w.menu->run(6, grid);
        EXPECT_EQ(offeredName, "临时输出");
        EXPECT_EQ(offeredFilter, tessik::exportDialogFilter());
        const QString file = dir.filePath(QString::fromUtf8(c.written));
        EXPECT_TRUE(QFile::exists(file));
        ASSERT_EQ(w.messages->records.size(), 1);
        EXPECT_EQ(w.messages->records[0].text, "数据导出完毕，文件位置" + file);
    }
    // Cancel ends the command; a file that cannot be written gets no completion message.
    w.menu->saveDialog = [](const QString &, const QString &) { return std::optional<QPair<QString, int>>(); };
    w.messages->clear();
    w.menu->run(6, grid);
    EXPECT_TRUE(w.messages->records.isEmpty());
    w.menu->saveDialog = [&](const QString &, const QString &) {
        // The folder does not exist, so the file cannot be created, whatever its name.
        return std::optional<QPair<QString, int>>({ dir.filePath("no/such/folder/x"), 2 });
    };
    w.menu->run(6, grid);
    // The cancelled export left the records empty, so this single one belongs to the failed write.
    ASSERT_EQ(w.messages->records.size(), 1);
    EXPECT_FALSE(w.messages->records[0].text.contains("数据导出完毕"));
}

TEST(GridMenu, AnyCommandAddsTheMissingParaStrColumnFirst)
{
    Window w;
    // The column is dropped if the setup has already made it, so the command starts from a table
    // that lacks it.
    if (w.f.conn()->columnExists("tempconfig", "ParaStr")) {
        ASSERT_TRUE(w.f.conn()->exec("alter table tempconfig drop column ParaStr").ok);
    }
    ASSERT_FALSE(w.f.conn()->columnExists("tempconfig", "ParaStr"));
    w.menu->run(9, w.room->summaryLineGrid());
    EXPECT_TRUE(w.f.conn()->columnExists("tempconfig", "ParaStr"));
    // Command 9 selects every row, which shows that it still did its own work after adding the
    // column. Command 10 below clears the selection.
    EXPECT_EQ(w.room->summaryLineGrid()->selectedCount(), w.room->summaryLines()->rowCount());
    w.menu->run(10, w.room->summaryLineGrid());
    EXPECT_EQ(w.room->summaryLineGrid()->selectedCount(), 0);
}

} // namespace
