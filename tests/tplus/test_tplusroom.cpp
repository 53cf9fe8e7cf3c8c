// The T+ tab as the clerk uses it: fetch, the summary lists, the state filter, a double-click
// on chosen summary lines, and the T+ panel's parameters.
#include <fixtures/hostfixture.h>
#include <host/db/dataset.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/grid.h>
#include <schema/provisioning.h>
#include <tplus/tplusroom.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace korvex;

namespace {

// A whole T+ tab for one test: a fixture folder, the plugin context, the two host widgets and the
// room built on them. Messages go into a recorder instead of onto the screen, and the batch ids
// the room reports go into made. A test acts through the widgets or the room's slots, then reads
// those two lists, the datasets and the tables. The recorders are process-wide, so with two
// windows alive the one built last receives the messages.
struct Window {
    // The third fixture option follows the dialect: on for Server, off for Desktop, where
    // TMP_INPUTREC is not created either.
    explicit Window(hostdb::Dialect dialect = hostdb::Dialect::Server)
        : f(fixtures::HostFixtureOptions { dialect, true, dialect == hostdb::Dialect::Server })
    {
        // Installed before provisioning and before the room exists, so that what either of them
        // says is recorded too; the clear at the end drops it and the test starts with an empty
        // list.
        messages = std::make_shared<tessik::RecordingMessages>();
        tessik::setMessages(messages);
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
        ctx.conn = f.conn();
        ctx.user = kAdministrator;
        Provisioning::run(ctx, {});
        ctx.tables[0] = QStringLiteral("TMP_INPUTREC");
        ctx.tables[5] = QStringLiteral("TMP_GRADEDEPT");
        // The condition 1=0 matches no row, so this makes an empty working table with the columns
        // of f_jijm.
        if (dialect == hostdb::Dialect::Server)
            f.conn()->exec("select * into TMP_INPUTREC from f_jijm where 1=0");
        // The sheet as the main window makes it: the bar with FUN5, a filler below.
        auto *layout = new QVBoxLayout(&tab);
        // The tab owns the bar and, through it, the button; fun5 is only a borrowed pointer.
        auto *bar = new QWidget(&tab);
        bar->setObjectName("Panel13");
        auto *barLayout = new QHBoxLayout(bar);
        fun5 = new QPushButton("导入入库单", bar);
        fun5->setObjectName("FUN5");
        barLayout->addWidget(fun5);
        barLayout->addStretch(1);
        layout->addWidget(bar);
        layout->addStretch(1);
        new QVBoxLayout(&options);
        TPlusLinks links;
        // The callback reaches made through this, so a Window must stay where it was built.
        links.batchMade = [this](qint64 id) { made << id; };
        room = std::make_unique<TPlusRoom>(ctx, &tab, &options, fun5, links);
        messages->clear();
    }
    ~Window()
    {
        // Members are destroyed in reverse order, which would take made and messages away before
        // the room. Resetting it here ends the room while its callback target, its widgets and its
        // connection still exist. The new recorders keep later messages out of this window's list.
        room.reset();
        tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
    }
    // Searches the tab first, so a name found in both trees gives the tab's widget; null when
    // neither has a T of that name.
    template <class T> T *find(const char *name)
    {
        T *w = tab.findChild<T *>(name);
        if (!w)
            w = options.findChild<T *>(name);
        return w;
    }
    fixtures::HostFixture f;
    PluginContext ctx;
    QWidget tab, options;
    QPushButton *fun5 = nullptr;
    std::unique_ptr<TPlusRoom> room;
    std::shared_ptr<tessik::RecordingMessages> messages;
    QList<qint64> made;
};

// The fetch also summarises, so the click on BitBtn9 is enough to fill both the voucher headers
// and the summary lines. The double-click then turns the selected rows into one batch, whose id
// comes back through batchMade.
TEST(TplusTab, FetchShowsTheSummaryAndADoubleClickMakesTheBatch)
{
    Window w;
    w.room->pageEntered();
    EXPECT_EQ(w.find<QComboBox>("DataList")->count(), 2);
    EXPECT_FALSE(w.find<QComboBox>("ComboBoxTj")->isEnabled());
    w.find<QDateEdit>("DateTimePicker3")->setDate(QDate::currentDate());
    QTest::mouseClick(w.find<QPushButton>("BitBtn9"), Qt::LeftButton);
    EXPECT_EQ(w.room->innerTabs()->currentIndex(), 1);
    EXPECT_EQ(w.room->voucherHeaders()->rowCount(), 2);
    ASSERT_GT(w.room->summaryLines()->rowCount(), 2);
    // The state filter: processed lines are none yet.
    QTest::mouseClick(w.find<QRadioButton>("RadioButton2"), Qt::LeftButton);
    // RadioButton2 lists the processed lines and RadioButton1 the open ones; right after a fetch
    // the summary lines are all open.
    EXPECT_EQ(w.room->summaryLines()->rowCount(), 0);
    QTest::mouseClick(w.find<QRadioButton>("RadioButton1"), Qt::LeftButton);
    const int lines = w.room->summaryLines()->rowCount();
    ASSERT_GT(lines, 2);
    tessik::Grid *grid = w.room->summaryLineGrid();
    grid->setRowSelected(0, true);
    // Rows 0 and 2 leave a gap, so a batch made from a continuous range or from the current row
    // alone would give another quantity. This is why more than two lines are required above.
    grid->setRowSelected(2, true);
    const int q = w.room->summaryLines()->fieldIndex("ReceiveQuantity");
    // The expected quantity is taken from the list before the double-click, while the rows are
    // still as they were chosen.
    const double sum = w.room->summaryLines()->value(0, q).toDouble()
        + w.room->summaryLines()->value(2, q).toDouble();
    w.room->DBGridEh_HZBDblClick();
    ASSERT_EQ(w.made.size(), 1) << w.messages->texts().join('|').toStdString();
    EXPECT_DOUBLE_EQ(tessik::GetSqlFloat("select GP_Quantity from F_GroupPW where GP_ID=?",
                                         w.ctx.conn, { w.made[0] }),
                     sum);
}

TEST(TplusTab, ChosenLinesSharedOutLeaveTheOpenListWhenItIsReadAgainAndAreNotChosenTwice)
{
    Window w;
    w.room->pageEntered();
    w.find<QDateEdit>("DateTimePicker3")->setDate(QDate::currentDate());
    w.room->BitBtn9Click();
    QTest::mouseClick(w.find<QRadioButton>("RadioButton1"), Qt::LeftButton);
    const int open = w.room->summaryLines()->rowCount();
    ASSERT_GT(open, 2);
    tessik::Grid *grid = w.room->summaryLineGrid();
    grid->setRowSelected(0, true);
    grid->setRowSelected(1, true);
    w.room->DBGridEh_HZBDblClick();
    ASSERT_EQ(w.made.size(), 1) << w.messages->texts().join('|').toStdString();
    // Page 7 shares the batch out (as 计算分摊 marks its lines), then the list is read again.
    ASSERT_TRUE(w.f.conn()->exec("update f_UFRK_HZB set state_id=3 where GP_ID=?", { w.made[0] }).ok);
    // The list is a copy read earlier, so the update made straight on the table does not show
    // until it is read again.
    EXPECT_EQ(w.room->summaryLines()->rowCount(), open);
    w.room->rereadSummaryLines();
    // The two lines now in state 3 no longer pass the open filter: with 3 lines before, 1 is left.
    // Reading again must not change the filter the clerk had set.
    EXPECT_EQ(w.room->summaryLines()->rowCount(), open - 2);
    EXPECT_EQ(w.room->stateFilter(), tplus::StateFilter::Open);
    // Shown again with 全部 and chosen again: refused, no second batch.
    QTest::mouseClick(w.find<QRadioButton>("RadioButton3"), Qt::LeftButton);
    ASSERT_EQ(w.room->summaryLines()->rowCount(), open);
    w.messages->clear();
    // The selection mixes the two used lines with the free ones. A single used line refuses the
    // whole choice, with one message and no batch for the rest.
    for (int r = 0; r < open; ++r)
        grid->setRowSelected(r, true);
    w.room->DBGridEh_HZBDblClick();
    EXPECT_EQ(w.made.size(), 1);
    EXPECT_EQ(w.messages->texts(), QStringList { tplus::kUsedLineText });
}

TEST(TplusTab, AUsedVoucherLineNamesTheDateOfItsBatchOrSaysThereIsNone)
{
    Window w;
    w.room->pageEntered();
    w.f.conn()->exec("Alter table F_GroupPW Add VoucherID int ");
    // Two days back, so that the date named in the last message cannot be mistaken for today's.
    w.find<QDateEdit>("DateTimePicker3")->setDate(QDate::currentDate().addDays(-2));
    w.room->BitBtn9Click();
    // The fetch summarised every line: used, but no batch has it.
    hostdb::Dataset *lines = w.room->voucherLines();
    ASSERT_FALSE(lines->isEmpty());
    w.room->DBGridEh_UFBDblClick();
    EXPECT_TRUE(w.messages->contains("没找到此入库单分摊记录"));
    EXPECT_TRUE(w.made.isEmpty());
    // A free line becomes a batch; double-clicked again it names the batch's date.
    w.f.conn()->exec("update f_UFRKB set state_id=null");
    // The rows in memory still carry the state from the fetch; without this the line would count
    // as used and be refused again.
    lines->refresh();
    w.room->DBGridEh_UFBDblClick();
    ASSERT_EQ(w.made.size(), 1) << w.messages->texts().join('|').toStdString();
    // Brings in the state the new batch gave the line, so the next double-click takes the path for
    // used lines.
    lines->refresh();
    w.messages->clear();
    w.room->DBGridEh_UFBDblClick();
    EXPECT_EQ(w.made.size(), 1);
    EXPECT_TRUE(w.messages->contains(
        "此入库单在当前查询条件未能显示，请重新查询其他时间段。\r此单在："
        + QDate::currentDate().addDays(-2).toString("yyyy-MM-dd")))
        << w.messages->texts().join('|').toStdString();
}

TEST(TplusTab, SavedParametersComeBackAtTheNextEntryAndABadLimitReadsNothing)
{
    Window w;
    w.room->pageEntered();
    QLineEdit *limit = w.find<QLineEdit>("GWLEdit_LD");
    // Typing replaces a selection, so the field holds exactly 1.5 whatever it showed before.
    limit->selectAll();
    QTest::keyClicks(limit, "1.5");
    w.find<QRadioButton>("RB_TypeA")->setChecked(true);
    w.find<QCheckBox>("ChProduce")->setChecked(true);
    w.find<QComboBox>("DataList")->setCurrentIndex(1);
    QTest::mouseClick(w.find<QPushButton>("BitBtn8"), Qt::LeftButton);
    EXPECT_EQ(tessik::GetConfigParaS("GWLEdit_LD", QString(), w.ctx.conn), QStringLiteral("1.5"));
    // The stored values do not mirror the widgets directly: a checked RB_TypeA is kept as 0, the
    // check box goes under the key ChProduce7, and UF_Account holds the index chosen in DataList,
    // here 1.
    EXPECT_EQ(tessik::GetConfigParaS("RB_TypeA", QString(), w.ctx.conn), QStringLiteral("0"));
    EXPECT_EQ(tessik::GetConfigParaI("ChProduce7", QString(), w.ctx.conn), 1);
    EXPECT_EQ(tessik::GetConfigParaI("UF_Account", QString(), w.ctx.conn), 1);

    w.find<QDateEdit>("DateTimePicker3")->setDate(QDate::currentDate().addDays(-3));
    QTest::mouseClick(w.find<QPushButton>("BitBtn9"), Qt::LeftButton);
    // Saving took 1.5 as it was; it is the fetch that demands a whole number. It refuses before
    // creating its tables, and as nothing was fetched earlier in this folder, f_UFRKH must still
    // be absent.
    EXPECT_TRUE(w.messages->contains("不是整数"));
    EXPECT_FALSE(tessik::TableExists("f_UFRKH", w.ctx.conn));

    // A new window: the parameters are loaded by the page entry.
    Window again;
    // Points the second window at the first one's database before the page entry, which is what
    // loads the parameters. It is declared after w and so destroyed first, while the borrowed
    // connection is still open.
    again.ctx.conn = w.ctx.conn;
    again.room->pageEntered();
    EXPECT_TRUE(again.find<QRadioButton>("RB_TypeA")->isChecked());
    EXPECT_TRUE(again.find<QCheckBox>("ChProduce")->isChecked());
    EXPECT_EQ(again.find<QLineEdit>("GWLEdit_LD")->text(), QStringLiteral("1.5"));
    EXPECT_EQ(again.find<QComboBox>("DataList")->currentIndex(), 1);
}

TEST(TplusTab, TheDesktopDatabaseGetsThePartsRefusals)
{
    Window w(hostdb::Dialect::Desktop);
    w.room->pageEntered();
    EXPECT_TRUE(w.messages->contains("此功能是用友ERP接口程序仅能在企业版或更高版本下运行。"));
    EXPECT_FALSE(w.find<QPushButton>("BitBtn9")->isEnabled());
    // The button is disabled, so a mouse click would do nothing; calling the slot directly shows
    // that the slot refuses by itself.
    w.room->BitBtn9Click();
    EXPECT_TRUE(w.messages->contains(tplus::kAccessRefusal));
    EXPECT_FALSE(w.fun5->isEnabled());
    // Both slots give the same refusal, so the list is emptied to prove that the next one comes
    // from BitBtn13Click.
    w.messages->clear();
    w.room->BitBtn13Click();
    EXPECT_TRUE(w.messages->contains(tplus::kAccessRefusal));
}

TEST(TplusTab, WithoutTheErpSystemThePageSaysSo)
{
    // Same Server dialect as the other tests but with the third option off, which is what makes
    // the page entry report the missing ERP system.
    fixtures::HostFixture f(fixtures::HostFixtureOptions { hostdb::Dialect::Server, true, false });
    auto messages = std::make_shared<tessik::RecordingMessages>();
    tessik::setMessages(messages);
    PluginContext ctx;
    ctx.conn = f.conn();
    ctx.user = kAdministrator;
    QWidget tab;
    new QVBoxLayout(&tab);
    // Options panel, button and links are optional: the room must work with null for both widgets
    // and with no callback set. Being declared last, it is destroyed before the tab and the
    // connection.
    TPlusRoom room(ctx, &tab, nullptr, nullptr, {});
    room.pageEntered();
    EXPECT_TRUE(messages->contains("未发现用友T+系统。"));
    tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
}

} // namespace
