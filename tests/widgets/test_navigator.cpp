// Navigator: enabled states following the dataset, dataset editor mode, captions.

#include "widgetstest.h"

#include <host/widgets/navigator.h>

#include <QAbstractButton>
#include <QSignalSpy>

using namespace tessik;

namespace {

// Binds a fresh navigator to the five-row dataset before each test. The rows are read in id order
// and the dataset starts on row 0, so row numbers in the tests run from 0 to 4.
class NavigatorTest : public widgetstest::WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        makeWorkers();
        openWorkers();
        m_nav = std::make_unique<Navigator>();
        m_nav->setDataSource(source());
    }
    void TearDown() override
    {
        // The navigator goes first because the base TearDown destroys the data source and dataset
        // it is bound to.
        m_nav.reset();
        WidgetTest::TearDown();
    }
    bool enabled(NavButton b) const { return m_nav->button(b)->isEnabled(); }
    std::unique_ptr<Navigator> m_nav;
};

TEST_F(NavigatorTest, CaptionsAndObjectNames)
{
    // The order counts: each caption is compared with the button at the same position in
    // visibleButtons(), so the list covers the default set of twelve in display order.
    const QStringList expected = { "新增", "删除", "修改", "保存", "取消", "刷新", "首条", "上条",
        "下条", "末条", "帮助", "关闭" };
    const QList<NavButton> all = m_nav->visibleButtons();
    ASSERT_EQ(all.size(), expected.size());
    for (int i = 0; i < all.size(); ++i) {
        EXPECT_EQ(Navigator::defaultCaption(all.at(i)), expected.at(i));
        EXPECT_EQ(m_nav->button(all.at(i))->text(), expected.at(i));
        EXPECT_EQ(m_nav->button(all.at(i))->objectName(), "nav_" + expected.at(i));
        // Looking the button up by object name must lead to the same object that button() returns,
        // so code that knows just the caption can find it.
        EXPECT_EQ(
            m_nav->findChild<QAbstractButton *>("nav_" + expected.at(i)), m_nav->button(all.at(i)));
    }
}

TEST_F(NavigatorTest, EnabledStatesFollowTheDataset)
{
    using B = NavButton;
    // One dataset situation: setup brings the dataset there, and on lists the buttons that must be
    // enabled. Visible buttons missing from on must be disabled.
    struct Case {
        const char *name;
        std::function<void(hostdb::Dataset *)> setup;
        QList<B> on;
    };
    const QList<B> edits = { B::Insert, B::Delete, B::Edit, B::Refresh, B::Help, B::Close };
    // The cases share one dataset and run in this order, each starting from what the one before
    // left behind. That is why "empty" first cancels the edit begun by "editing", and "closed"
    // first removes the filter set by "empty".
    const Case cases[] = {
        { "first row", [](hostdb::Dataset *d) { d->first(); },
            edits + QList<B> { B::Next, B::Last } },
        { "middle row", [](hostdb::Dataset *d) { d->setCurrentRow(2); },
            edits + QList<B> { B::First, B::Prior, B::Next, B::Last } },
        { "last row", [](hostdb::Dataset *d) { d->last(); },
            edits + QList<B> { B::First, B::Prior } },
        { "editing",
            [](hostdb::Dataset *d) {
                d->setCurrentRow(2);
                // Editing swaps Edit for Post and Cancel in the enabled set, while the moving
                // buttons stay enabled as on any middle row.
                d->edit();
            },
            { B::Insert, B::Delete, B::Post, B::Cancel, B::Refresh, B::First, B::Prior, B::Next,
                B::Last, B::Help, B::Close } },
        { "empty",
            [](hostdb::Dataset *d) {
                d->cancel();
                // The filter matches no row, which leaves Insert and Refresh as the only dataset
                // buttons enabled.
                d->setFilterText(QStringLiteral("nobody-has-this"));
            },
            { B::Insert, B::Refresh, B::Help, B::Close } },
        { "closed",
            [](hostdb::Dataset *d) {
                d->setFilterText(QString());
                d->close();
            },
            { B::Help, B::Close } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.setup(ds());
        for (B b : m_nav->visibleButtons())
            EXPECT_EQ(enabled(b), c.on.contains(b)) << m_nav->caption(b).toStdString();
    }
}

TEST_F(NavigatorTest, ButtonsActOnTheDatasetWithoutAnEditor)
{
    // Both spies watch the whole test: clicked must come once for each click, and datasetEditor
    // must stay silent because editor mode is off.
    QSignalSpy clicks(m_nav.get(), &Navigator::clicked);
    QSignalSpy editors(m_nav.get(), &Navigator::datasetEditor);
    // The clicks walk the five rows as 4, 3, 0, 1, so the edit that follows falls on row 1, the
    // worker with ry_no 002.
    m_nav->button(NavButton::Last)->click();
    EXPECT_EQ(ds()->currentRow(), 4);
    m_nav->button(NavButton::Prior)->click();
    EXPECT_EQ(ds()->currentRow(), 3);
    m_nav->button(NavButton::First)->click();
    EXPECT_EQ(ds()->currentRow(), 0);
    m_nav->button(NavButton::Next)->click();
    EXPECT_EQ(ds()->currentRow(), 1);
    m_nav->button(NavButton::Edit)->click();
    EXPECT_EQ(ds()->state(), hostdb::Dataset::State::Edit);
    ds()->setValue(QStringLiteral("ry_name"), QStringLiteral("李四四"));
    m_nav->button(NavButton::Post)->click();
    EXPECT_EQ(ds()->state(), hostdb::Dataset::State::Browse);
    // Reads the table itself, so the check shows that Post wrote the change to the database and
    // not just to the dataset.
    EXPECT_EQ(scalar("select ry_name from w where ry_no='002'").toString(), "李四四");
    m_nav->button(NavButton::Insert)->click();
    EXPECT_EQ(ds()->state(), hostdb::Dataset::State::Insert);
    m_nav->button(NavButton::Cancel)->click();
    EXPECT_EQ(ds()->state(), hostdb::Dataset::State::Browse);

    // delete asks first; No keeps the row
    recorded().queueAnswer(No);
    // The answer has to be queued before the click, because the question is asked and answered
    // while click() runs.
    m_nav->button(NavButton::Delete)->click();
    EXPECT_EQ(scalar("select count(*) from w").toInt(), 5);
    recorded().queueAnswer(Yes);
    m_nav->button(NavButton::Delete)->click();
    EXPECT_EQ(scalar("select count(*) from w").toInt(), 4);
    // Both questions are recorded, the refused one as well as the accepted one.
    EXPECT_EQ(recorded().records.size(), 2);
    EXPECT_EQ(editors.count(), 0);
    // Four moves, Edit, Post, Insert, Cancel and two Deletes make ten; the Delete answered with No
    // counts too.
    EXPECT_EQ(clicks.count(), 10);
}

TEST_F(NavigatorTest, EditorModeHandsTheEditButtonsToTheHandler)
{
    m_nav->setEditorMode(true);
    QList<QPair<int, QString>> seen;
    // The caption is read inside the handler because curCaption() tells which button is being
    // pressed at that moment.
    QObject::connect(m_nav.get(), &Navigator::datasetEditor, m_nav.get(), [&](NavButton b) {
        seen.append({ int(b), m_nav->curCaption() });
    });
    QSignalSpy clicks(m_nav.get(), &Navigator::clicked);
    for (NavButton b : { NavButton::Insert, NavButton::Delete, NavButton::Edit })
        m_nav->press(b);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.at(0), qMakePair(int(NavButton::Insert), QStringLiteral("新增")));
    EXPECT_EQ(seen.at(1), qMakePair(int(NavButton::Delete), QStringLiteral("删除")));
    // The handler does nothing to the dataset, so an unchanged state, five rows and no recorded
    // question show that the navigator left all three actions to it.
    EXPECT_EQ(ds()->state(), hostdb::Dataset::State::Browse);
    EXPECT_EQ(scalar("select count(*) from w").toInt(), 5);
    EXPECT_TRUE(recorded().records.isEmpty());
    // clicked is still sent for each press in editor mode, alongside datasetEditor.
    EXPECT_EQ(clicks.count(), 3);
    // moving buttons still move
    m_nav->press(NavButton::Last);
    EXPECT_EQ(ds()->currentRow(), 4);
    EXPECT_EQ(seen.size(), 3);
    // help and close only click
    m_nav->press(NavButton::Close);
    EXPECT_EQ(clicks.last().at(0).value<NavButton>(), NavButton::Close);
}

TEST_F(NavigatorTest, PressCaptionPressesOnlyVisibleEnabledButtons)
{
    // Insert is left out, so its caption is refused below although the dataset would allow an
    // insert.
    m_nav->setVisibleButtons(
        { NavButton::Delete, NavButton::Post, NavButton::Next, NavButton::Help });
    EXPECT_FALSE(m_nav->isButtonVisible(NavButton::Insert));
    EXPECT_FALSE(m_nav->pressCaption(QStringLiteral("新增")));
    EXPECT_FALSE(m_nav->pressCaption(QStringLiteral("保存"))); // nothing being edited
    // A successful press does the button's work too: the dataset moves from row 0 to row 1.
    EXPECT_TRUE(m_nav->pressCaption(QStringLiteral("下条")));
    EXPECT_EQ(ds()->currentRow(), 1);
    EXPECT_FALSE(m_nav->pressCaption(QStringLiteral("没有")));

    // The caption gets a shortcut suffix, yet pressCaption() must still find the button by the
    // bare text, while curCaption() returns the full caption as set.
    m_nav->setCaption(NavButton::Cancel, QStringLiteral("取消(&C)"));
    m_nav->setVisibleButtons({ NavButton::Cancel, NavButton::Edit });
    // Cancel is enabled only while the dataset is being edited, so without this the press would be
    // refused.
    ds()->edit();
    QString during;
    // The handler writes to the local variable by reference, which works because the press calls
    // it before the function ends.
    QObject::connect(
        m_nav.get(), &Navigator::clicked, m_nav.get(), [&] { during = m_nav->curCaption(); });
    EXPECT_TRUE(m_nav->pressCaption(QStringLiteral("取消")));
    EXPECT_EQ(during, QStringLiteral("取消(&C)"));
    EXPECT_FALSE(ds()->isEditing());

    const int idx = m_nav->addCustomButton(QStringLiteral("测算"));
    // Custom buttons are numbered after the twelve built-in ones, 0 to 11, even though just two of
    // those are visible now. The same number arrives with customClicked.
    EXPECT_EQ(idx, 12);
    QSignalSpy custom(m_nav.get(), &Navigator::customClicked);
    EXPECT_TRUE(m_nav->pressCaption(QStringLiteral("测算")));
    ASSERT_EQ(custom.count(), 1);
    EXPECT_EQ(custom.at(0).at(0).toInt(), 12);
}

TEST_F(NavigatorTest, Picture)
{
    m_nav->setVisibleButtons({ NavButton::Insert, NavButton::Delete, NavButton::Edit,
        NavButton::Post, NavButton::Cancel, NavButton::Refresh, NavButton::First, NavButton::Prior,
        NavButton::Next, NavButton::Last, NavButton::Help, NavButton::Close });
    // A middle row has both directions to move in, so the picture shows all four moving buttons
    // enabled.
    ds()->setCurrentRow(2);
    m_nav->resize(m_nav->sizeHint());
    m_nav->show();
    // Runs the event loop briefly so that showing and layout are processed before the grab.
    QTest::qWait(10);
    // Checks just that the image could be written; its content is not compared.
    EXPECT_TRUE(m_nav->grab().save(QStringLiteral("/tmp/widgets_navigator.png")));
}

} // namespace
