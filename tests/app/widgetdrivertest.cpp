// The script commands on widgets: each found by object name on a shown window and driven as
// a user drives it; what a user could not do is refused with a message naming the object.
#include <fixtures/hostfixture.h>
#include <host/app/widgetdriver.h>
#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/grid.h>
#include <host/widgets/navigator.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using payrollhost::WidgetDriver;

namespace {

// Each test gets its own window holding a widget for the script commands to act on, backed by a
// real dataset. The driver is given only object names, so the names set in SetUp are the contract
// with the test bodies. Results are read from the widgets themselves and from the counters the
// signals raise.
class WidgetDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window = std::make_unique<QWidget>();
        m_window->setObjectName("TestWindow");
        auto *layout = new QVBoxLayout(m_window.get());

        // The captions carry padding as well as a circled number. The tab test asks for "②均摊" and
        // must reach "  ②均摊   ", so the surrounding spaces have to stay here. The third page
        // exists but its tab is hidden, which gives the tests a page that must be refused.
        m_tabs = new QTabWidget(m_window.get());
        m_tabs->setObjectName("PageControl1");
        m_tabs->addTab(new QWidget, "  ①批量新增");
        m_tabs->addTab(new QWidget, "  ②均摊   ");
        m_tabs->addTab(new QWidget, "  ③按系数   ");
        m_tabs->setTabVisible(2, false);
        layout->addWidget(m_tabs);

        m_edit = new QLineEdit(m_window.get());
        m_edit->setObjectName("LEdit2");
        // setText alone does not emit editingFinished, so this count shows whether the driver also
        // left the edit after typing, as a user does.
        QObject::connect(m_edit, &QLineEdit::editingFinished, [this] { ++m_finished; });
        m_readOnly = new QLineEdit(m_window.get());
        m_readOnly->setObjectName("LEdit4");
        m_readOnly->setReadOnly(true);
        auto *number = new QLineEdit(m_window.get());
        number->setObjectName("LEdit5");
        number->setValidator(new QIntValidator(0, 9999, number));
        m_combo = new QComboBox(m_window.get());
        m_combo->setObjectName("ComboBox0");
        m_combo->addItems({ "人员编号", "姓名", "部门" });
        // Qt emits activated for a user's choice and not for setCurrentIndex, so m_activated tells
        // a real pick from a mere change of index.
        QObject::connect(m_combo, &QComboBox::activated, [this](int i) { m_activated = i; });
        m_spin = new QSpinBox(m_window.get());
        m_spin->setObjectName("SpinEdit1");
        m_date = new QDateEdit(m_window.get());
        m_date->setObjectName("DateTimePicker1");
        m_check = new QCheckBox("关闭数据检测", m_window.get());
        m_check->setObjectName("CheckBox4");
        m_disabled = new QPushButton("新增", m_window.get());
        m_disabled->setObjectName("BitBtnOff");
        m_disabled->setEnabled(false);
        m_button = new QPushButton("刷新", m_window.get());
        m_button->setObjectName("BitBtn1");
        QObject::connect(m_button, &QPushButton::clicked, [this] { ++m_clicks; });

        auto *box = new QGroupBox("计算方式", m_window.get());
        box->setObjectName("RadioGroup1");
        auto *boxLayout = new QVBoxLayout(box);
        for (const char *t :
            { "沿用原始计件单价", "根据金额数量推算单价", "根据数量单价推算金额" }) {
            // The buttons share the box as parent, which makes them exclusive, and they are stored
            // in the order created, so m_radios[2] is the button the driver calls "2".
            auto *r = new QRadioButton(QString::fromUtf8(t), box);
            boxLayout->addWidget(r);
            m_radios << r;
        }
        for (QWidget *w : std::initializer_list<QWidget *> {
                 m_edit, m_readOnly, m_combo, m_spin, m_date, m_check, m_disabled, m_button, box })
            layout->addWidget(w);

        m_query = new hostdb::Dataset(m_window.get());
        m_query->setConnection(m_db.conn());
        // The order by fixes the row numbers the tests use: row 1 has to be R0002 for the cell
        // test to read back the right record.
        m_query->setSql("select ry_no,ry_name,ry_xishu from f_rfyr order by ry_no");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with the
        // grid and navigator pointers still null.
        ASSERT_TRUE(m_query->open()) << m_query->lastError().describe().toStdString();
        m_source = new hostdb::DataSource(m_query, m_window.get());
        m_grid = new tessik::Grid(m_window.get());
        m_grid->setObjectName("DBGridEh");
        m_grid->setMultiSelect(true);
        m_grid->setDataSource(m_source);
        // The second value of each column is its title, and that is the name the cell command is
        // given: "技能系数" leads to the field ry_xishu.
        m_grid->setColumns(
            { { "ry_no", "人员编号", 80, true, false, {} },
                { "ry_name", "姓名", 80, true, false, {} },
                { "ry_xishu", "技能系数", 80, true, false, {} } });
        m_menu = new QMenu(m_grid);
        // One entry counts its hits and the other is disabled, so the menu test can tell a
        // triggered action from a refused one.
        m_menu->addAction("保存列宽", [this] { ++m_menuHits; });
        m_menu->addAction("不可用")->setEnabled(false);
        m_grid->setContextMenu(m_menu);
        layout->addWidget(m_grid);

        m_nav = new tessik::Navigator(m_window.get());
        m_nav->setObjectName("MyNavigator1");
        m_nav->setDataSource(m_source);
        layout->addWidget(m_nav);

        m_window->resize(800, 900);
        // The driver refuses widgets on a window that is not shown, so the window must be up
        // before any command. Processing events afterwards lets the pending show, layout and
        // activation events arrive first.
        m_window->show();
        m_window->activateWindow();
        QCoreApplication::processEvents();
    }

    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the window owns the dataset that uses this fixture's connection.
    fixtures::HostFixture m_db;
    std::unique_ptr<QWidget> m_window;
    WidgetDriver m_driver;
    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_edit = nullptr, *m_readOnly = nullptr;
    QComboBox *m_combo = nullptr;
    QSpinBox *m_spin = nullptr;
    QDateEdit *m_date = nullptr;
    QCheckBox *m_check = nullptr;
    QPushButton *m_disabled = nullptr, *m_button = nullptr;
    QList<QRadioButton *> m_radios;
    hostdb::Dataset *m_query = nullptr;
    hostdb::DataSource *m_source = nullptr;
    tessik::Grid *m_grid = nullptr;
    QMenu *m_menu = nullptr;
    tessik::Navigator *m_nav = nullptr;
    // m_activated starts at -1 because 0 is a valid combo index; a pick of the first item would
    // otherwise look like no pick at all.
    int m_finished = 0, m_activated = -1, m_clicks = 0, m_menuHits = 0;
};

TEST_F(WidgetDriverTest, TypesIntoEditsAndLeavesThem)
{
    QString e;
    EXPECT_TRUE(m_driver.set("LEdit2", "12.5", &e)) << e.toStdString();
    EXPECT_EQ(m_edit->text(), "12.5");
    // Exactly one: the command must finish the edit, and must not finish it twice.
    EXPECT_EQ(m_finished, 1);
    EXPECT_TRUE(m_driver.set("ComboBox0", "姓名", &e)) << e.toStdString();
    EXPECT_EQ(m_combo->currentIndex(), 1);
    EXPECT_EQ(m_activated, 1);
    EXPECT_TRUE(m_driver.set("SpinEdit1", "7", &e));
    EXPECT_EQ(m_spin->value(), 7);
    EXPECT_TRUE(m_driver.set("DateTimePicker1", "2026-11-30", &e));
    EXPECT_EQ(m_date->date(), QDate(2026, 11, 30));

    // part is a fragment of the expected message, so the wording around it may change without
    // breaking the test.
    struct Refusal {
        const char *name, *text, *part;
    };
    // Each row fails for a different reason: a read-only edit, an item not in the list, text that
    // is no number, a date not written year-month-day, a name nobody has, and a name that exists
    // but belongs to a button.
    const Refusal refusals[] = {
        { "LEdit4", "1", "read-only" },
        { "ComboBox0", "班组", "no item" },
        { "SpinEdit1", "abc", "not a number" },
        { "DateTimePicker1", "30.11.2026", "no date" },
        { "NoSuchEdit", "1", "no window has" },
        { "BitBtn1", "1", "no edit" },
    };
    for (const Refusal &r : refusals) {
        // A fresh string for each case, so a message left by the case before cannot satisfy the
        // check.
        QString error;
        EXPECT_FALSE(m_driver.set(r.name, QString::fromUtf8(r.text), &error)) << r.name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(r.part)))
            << r.name << ": " << error.toStdString();
    }
    EXPECT_EQ(m_readOnly->text(), "");
}

TEST_F(WidgetDriverTest, TabsChecksRadiosAndButtons)
{
    QString e;
    EXPECT_TRUE(m_driver.tab("PageControl1", "②均摊", &e)) << e.toStdString();
    EXPECT_EQ(m_tabs->currentIndex(), 1);
    // A tab may be named by its zero-based index as well as by its caption.
    EXPECT_TRUE(m_driver.tab("PageControl1", "0", &e));
    EXPECT_EQ(m_tabs->currentIndex(), 0);
    EXPECT_FALSE(m_driver.tab("PageControl1", "③按系数", &e)); // hidden
    EXPECT_FALSE(m_driver.tab("PageControl1", "⑨", &e));
    // Neither refused command may have moved the page from the 0 set above.
    EXPECT_EQ(m_tabs->currentIndex(), 0);

    EXPECT_TRUE(m_driver.check("CheckBox4", "on", &e));
    EXPECT_TRUE(m_check->isChecked());
    // The second "on" shows that check sets a state and does not toggle: a plain click here would
    // clear the box again.
    EXPECT_TRUE(m_driver.check("CheckBox4", "on", &e));
    EXPECT_TRUE(m_check->isChecked());
    EXPECT_TRUE(m_driver.check("CheckBox4", "off", &e));
    EXPECT_FALSE(m_check->isChecked());
    EXPECT_FALSE(m_driver.check("CheckBox4", "maybe", &e));

    EXPECT_TRUE(m_driver.radio("RadioGroup1", "2", &e)) << e.toStdString();
    EXPECT_TRUE(m_radios[2]->isChecked());
    // Indexes count from 0, so with three buttons 2 is the last one and 3 is already past the end.
    EXPECT_FALSE(m_driver.radio("RadioGroup1", "3", &e));

    EXPECT_TRUE(m_driver.click("BitBtn1", &e));
    EXPECT_EQ(m_clicks, 1);
    EXPECT_FALSE(m_driver.click("BitBtnOff", &e));
    EXPECT_TRUE(e.contains("disabled"));
    // An edit is found by name but is not something the click command accepts.
    EXPECT_FALSE(m_driver.click("LEdit2", &e));

    // Objects on a window that is not shown are out of reach.
    m_window->hide();
    // The same button took a click a few lines above, so hiding the window is the only reason left
    // for this refusal.
    EXPECT_FALSE(m_driver.click("BitBtn1", &e));
    EXPECT_TRUE(e.contains("not shown")) << e.toStdString();
}

TEST_F(WidgetDriverTest, HiddenOrClosedWindowsAreNotFoundNorDrawn)
{
    // A dialog that belongs to the shown window is a window of its own: while it is shown its
    // widgets are found; once it is closed they are not, and its name no longer hides the
    // widget of the same name on the shown window.
    auto *dialog = new QDialog(m_window.get());
    // The parent makes the main window own the dialog, which remains a top-level window of its own
    // with its own shown state.
    dialog->setObjectName("ChildDialog");
    auto *inner = new QPushButton("确定", dialog);
    inner->setObjectName("DialogButton");
    // Two edits share one name, one in each window. The lookup is tried only after the dialog has
    // closed, when the outer one is the single edit in reach.
    auto *twin = new QLineEdit(dialog);
    twin->setObjectName("SameName");
    auto *outer = new QLineEdit(m_window.get());
    outer->setObjectName("SameName");
    m_window->layout()->addWidget(outer);
    dialog->show();
    dialog->activateWindow();
    QCoreApplication::processEvents();
    QString e;
    EXPECT_EQ(WidgetDriver::find("DialogButton", &e), inner) << e.toStdString();

    // Closing only hides the dialog here, since it is not set to delete itself on close. Its
    // widgets still exist, so the twin pointer stays usable below and the message says "not shown"
    // instead of that the name is unknown.
    dialog->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(WidgetDriver::find("DialogButton", &e), nullptr);
    EXPECT_TRUE(e.contains("not shown")) << e.toStdString();
    EXPECT_FALSE(m_driver.click("DialogButton", &e));
    EXPECT_EQ(WidgetDriver::find("SameName", &e), outer);
    EXPECT_TRUE(m_driver.set("SameName", "12", &e)) << e.toStdString();
    EXPECT_EQ(outer->text(), "12");
    // The text must have gone to the outer edit alone, not to the one in the closed dialog.
    EXPECT_EQ(twin->text(), "");
    // The window a picture is taken of is a shown one.
    EXPECT_NE(WidgetDriver::activeWindow(), dialog);
    // With the dialog closed and the main window hidden, no window is left to draw, and the answer
    // is null.
    m_window->hide();
    EXPECT_EQ(WidgetDriver::activeWindow(), nullptr);
}

TEST_F(WidgetDriverTest, GridRowsCellsNavigatorAndMenu)
{
    QString e;
    // Rows are zero-based numbers separated by spaces; "all" and "none" stand in for a list.
    ASSERT_TRUE(m_driver.select("DBGridEh", "0 2 5", &e)) << e.toStdString();
    EXPECT_EQ(m_grid->selectedRows(), QList<int>({ 0, 2, 5 }));
    EXPECT_TRUE(m_driver.select("DBGridEh", "all", &e));
    EXPECT_EQ(m_grid->selectedCount(), m_query->rowCount());
    EXPECT_TRUE(m_driver.select("DBGridEh", "none", &e));
    EXPECT_EQ(m_grid->selectedCount(), 0);
    // One missing row is enough to refuse the whole command, although row 1 exists, and the
    // message names the row at fault.
    EXPECT_FALSE(m_driver.select("DBGridEh", "1 60", &e));
    EXPECT_TRUE(e.contains("no row 60")) << e.toStdString();

    EXPECT_TRUE(m_driver.current("DBGridEh", "3", &e));
    // The grid has no current row apart from the dataset's: moving it in the grid moves the query,
    // which the navigator shares.
    EXPECT_EQ(m_query->currentRow(), 3);
    EXPECT_FALSE(m_driver.current("DBGridEh", "-1", &e));

    ASSERT_TRUE(m_driver.cell("DBGridEh", "1", "技能系数", "1.3", &e)) << e.toStdString();
    // Read back by a separate query on the connection, so the test proves that the value was
    // written to the table and not just held in the open dataset.
    const hostdb::QueryResult r
        = m_db.conn()->query("select ry_xishu from f_rfyr where ry_no='R0002'");
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_DOUBLE_EQ(r.rows[0][0].toDouble(), 1.3);
    // The grid has no column with this title.
    EXPECT_FALSE(m_driver.cell("DBGridEh", "1", "出勤", "8", &e));
    // The same cell accepted a value above; now only the grid's read-only state stands in the way.
    m_grid->setReadOnly(true);
    EXPECT_FALSE(m_driver.cell("DBGridEh", "1", "技能系数", "1.4", &e));

    // The commands above have moved the current row, so it goes back to 0 and Next must then land
    // on 1.
    m_query->first();
    // The button is named by its caption, taken from the navigator itself so that the test does
    // not repeat the text.
    EXPECT_TRUE(m_driver.nav(
        "MyNavigator1", tessik::Navigator::defaultCaption(tessik::NavButton::Next), &e))
        << e.toStdString();
    EXPECT_EQ(m_query->currentRow(), 1);
    EXPECT_FALSE(m_driver.nav("MyNavigator1", "飞走", &e));

    EXPECT_TRUE(m_driver.menu("DBGridEh", "保存列宽", &e)) << e.toStdString();
    EXPECT_EQ(m_menuHits, 1);
    EXPECT_FALSE(m_driver.menu("DBGridEh", "不可用", &e));
    EXPECT_FALSE(m_driver.menu("DBGridEh", "没有这项", &e));
    // Still one hit: neither the disabled entry nor the unknown one ran the action.
    EXPECT_EQ(m_menuHits, 1);
    EXPECT_FALSE(m_driver.busy());
}

TEST_F(WidgetDriverTest, EntryPanelEditorsTakeTheTypedText)
{
    auto *record = new hostdb::Dataset(m_window.get());
    record->setConnection(m_db.conn());
    record->setSql("select * from f_jijm");
    ASSERT_TRUE(record->open());
    auto *source = new hostdb::DataSource(record, m_window.get());
    auto *panel = new tessik::EntryPanel(m_window.get());
    panel->setObjectName("Myscrollbox1");
    panel->SetADOConnection(m_db.conn());
    panel->SetDataSource(source);
    // The panel builds its editors from the field descriptions in f_system, leaving out the fields
    // marked '隐藏', so ip_uuld must be described there for the entry command to find its editor.
    ASSERT_TRUE(panel->ControlCreate("select * from f_system where table_name='F_jijm' and "
                                     "field_visible<>'隐藏' order by field_index"));
    m_window->layout()->addWidget(panel);
    // The window is already on screen, so a panel added to it now is shown explicitly; the driver
    // would refuse it while hidden.
    panel->show();
    QString e;
    ASSERT_TRUE(m_driver.entry("Myscrollbox1", "ip_uuld", "12", &e)) << e.toStdString();
    // The typed text reaches the record as a pending edit: the dataset is in edit state and
    // already returns 12 for the field.
    EXPECT_TRUE(record->isEditing());
    EXPECT_DOUBLE_EQ(record->value("ip_uuld").toDouble(), 12.0);
    EXPECT_FALSE(m_driver.entry("Myscrollbox1", "no_field", "1", &e));
    // The grid exists but is not an entry panel, so the command refuses it.
    EXPECT_FALSE(m_driver.entry("DBGridEh", "ip_uuld", "1", &e));
}

// A widget is within reach as a person meets it: on a tab that is shown (current or one click
// away), not on a hidden or disabled tab, nor inside a hidden box; every acting command
// refuses the unreachable ones with its usual message and changes nothing.
TEST_F(WidgetDriverTest, WidgetsOnHiddenTabsOrInsideHiddenBoxesAreOutOfReach)
{
    auto *page1 = m_tabs->widget(1);             // shown, not current
    auto *page2 = m_tabs->widget(2);             // its tab is hidden
    auto *page3 = new QWidget;                   // its tab is disabled
    m_tabs->addTab(page3, "  ④按出勤   ");
    m_tabs->setTabEnabled(3, false);
    auto *box = new QGroupBox("选项设置", m_window.get());
    m_window->layout()->addWidget(box);
    box->hide();                                 // a hidden box, holding a shown panel
    auto *boxPanel = new QWidget(box);
    new QVBoxLayout(boxPanel);
    new QVBoxLayout(box);
    box->layout()->addWidget(boxPanel);
    // Page 1 must not be the current one, or the "Shown" case would no longer prove that a page
    // one click away is within reach.
    ASSERT_EQ(m_tabs->currentIndex(), 0);

    struct Place {
        const char *suffix;
        QWidget *parent;
        bool reachable;
    };
    // The same set of widgets is built in each place, and only reachable decides what every
    // command must return and change.
    const Place places[] = { { "Shown", page1, true }, { "HiddenTab", page2, false },
        { "DisabledTab", page3, false }, { "HiddenBox", boxPanel, false } };
    for (const Place &place : places) {
        SCOPED_TRACE(place.suffix);
        // The suffix keeps object names unique across the places, so a lookup meant for a hidden
        // page cannot be answered by its counterpart on the shown one.
        const QString s = QString::fromLatin1(place.suffix);
        // The tab pages come without a layout and get one here, while boxPanel already has its
        // own, and a widget can hold only one.
        auto *layout = place.parent->layout() ? place.parent->layout() : new QVBoxLayout(place.parent);
        int clicks = 0;
        auto *button = new QPushButton("入库单权限", place.parent);
        button->setObjectName("BitBtn13" + s);
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
        auto *check = new QCheckBox("关闭数据检测", place.parent);
        check->setObjectName("CheckBox4" + s);
        auto *edit = new QLineEdit(place.parent);
        edit->setObjectName("GWLEdit_LD" + s);
        auto *nav = new tessik::Navigator(place.parent);
        nav->setObjectName("MyNavigator2" + s);
        nav->setDataSource(m_source);
        auto *grid = new tessik::Grid(place.parent);
        grid->setObjectName("DBGridEh_SQL" + s);
        grid->setMultiSelect(true);
        grid->setDataSource(m_source);
        grid->setColumns({ { "ry_no", "人员编号", 80, true, false, {} } });
        auto *inner = new QTabWidget(place.parent);
        inner->setObjectName("PageControl2" + s);
        inner->addTab(new QWidget, "条件脚本生成器");
        inner->addTab(new QWidget, "条件数据预览");
        for (QWidget *w : std::initializer_list<QWidget *> { button, check, edit, nav, grid, inner })
            layout->addWidget(w);
        // Widgets added to a visible page are shown by the layout through a queued call, so events
        // must run before the driver looks for them.
        QCoreApplication::processEvents();
        // All the navigators and grids share one dataset. The reachable place leaves it on row 1,
        // so without this reset the next place, where nothing may move, would fail its check for
        // row 0.
        m_query->first();

        QString e;
        const bool clicked = m_driver.click("BitBtn13" + s, &e);
        EXPECT_EQ(clicked, place.reachable) << e.toStdString();
        EXPECT_EQ(clicks, place.reachable ? 1 : 0);
        if (!place.reachable)
            EXPECT_TRUE(e.contains("hidden") || e.contains("disabled")) << e.toStdString();
        // From here on each command is checked twice, by its return value and by its effect, so a
        // refusal that still changed the widget would be caught.
        EXPECT_EQ(m_driver.check("CheckBox4" + s, "on", &e), place.reachable) << e.toStdString();
        EXPECT_EQ(check->isChecked(), place.reachable);
        EXPECT_EQ(m_driver.set("GWLEdit_LD" + s, "7", &e), place.reachable) << e.toStdString();
        EXPECT_EQ(edit->text(), place.reachable ? "7" : "");
        EXPECT_EQ(m_driver.nav("MyNavigator2" + s,
                      tessik::Navigator::defaultCaption(tessik::NavButton::Next), &e),
            place.reachable)
            << e.toStdString();
        EXPECT_EQ(m_query->currentRow(), place.reachable ? 1 : 0);
        EXPECT_EQ(m_driver.select("DBGridEh_SQL" + s, "0 1", &e), place.reachable) << e.toStdString();
        EXPECT_EQ(grid->selectedCount(), place.reachable ? 2 : 0);
        EXPECT_EQ(m_driver.tab("PageControl2" + s, "条件数据预览", &e), place.reachable) << e.toStdString();
        EXPECT_EQ(inner->currentIndex(), place.reachable ? 1 : 0);
        // What the tab page shows is not changed by reaching into it.
        EXPECT_EQ(m_tabs->currentIndex(), 0);
    }
}

// Needs no database and no main window, so it stands outside the fixture with one dialog on the
// stack.
TEST(WidgetDriverKeys, EscClosesTheActiveDialog)
{
    QDialog dialog;
    dialog.setObjectName("Dialog");
    auto *edit = new QLineEdit(&dialog);
    edit->setObjectName("Edit");
    dialog.show();
    dialog.activateWindow();
    edit->setFocus();
    QCoreApplication::processEvents();
    WidgetDriver driver;
    QString e;
    // An unknown key name is refused. This comes before Esc because the dialog has to be open for
    // both.
    EXPECT_FALSE(driver.key("Hyper", &e));
    EXPECT_TRUE(driver.key("Esc", &e)) << e.toStdString();
    // Esc rejects a QDialog, which hides it without destroying it, so the object can still be
    // asked here.
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
