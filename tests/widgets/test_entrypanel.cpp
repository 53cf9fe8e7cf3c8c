// EntryPanel: editors by field type from dictionary rows, binding to the current row,
// commits into the dataset, refused numbers, flowing layout, focus; the side panel.

#include "widgetstest.h"

#include <host/widgets/entrypanel.h>
#include <host/widgets/fieldeditors.h>
#include <host/widgets/grid.h>
#include <host/widgets/sidepanel.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QSignalSpy>

using namespace tessik;

namespace {

// Builds an EntryPanel from rows of a field dictionary and checks how its editors and a dataset
// keep each other up to date. SetUp makes the tables f_system and usermod and an unbound panel. A
// test then calls create() for the editors and, where values matter, opens the workers and binds
// the data source. From there a row change flows into the editors, and an editor's text flows back
// as an edit that is not yet posted. The last suite reuses the same tables to list fields in a
// SidePanel and switch grid columns.
class EntryPanelTest : public widgetstest::WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        makeWorkers();
        widgetstest::exec(conn(),
            QStringLiteral(
                "create table f_system (field_index int, Grid_index int, table_name nvarchar(50), "
                "table_caption nvarchar(50), field_name nvarchar(50), field_caption nvarchar(50), "
                "field_type nvarchar(20), field_width int, field_visible nvarchar(10), "
                "field_kind nvarchar(30), mod_parent nvarchar(30), field_attribute int)"));
        widgetstest::exec(conn(),
            QStringLiteral("create table usermod (user_name nvarchar(20), mod_table nvarchar(50), "
                           "mod_type nvarchar(20), mod_func nvarchar(50), mod_script ntext)"));
        // Each row gives index, table, field, caption, type and visibility. Row 9 is hidden and
        // falls out in create(); row 8 is a picture, which the query returns but which gets no
        // editor. Nine rows thus lead to seven editors.
        const QList<QVariantList> rows = {
            { 1, "w", "ry_no", "人员编号", "字符型", "显示" },
            { 2, "w", "ry_name", "姓名", "字符型", "显示" },
            { 3, "w", "qty", "数量", "货币型", "显示" },
            { 4, "w", "n", "件数", "整数型", "显示" },
            { 5, "w", "price", "单价", "数值型", "显示" },
            { 6, "w", "riqi", "日期", "日期时间型", "显示" },
            { 7, "w", "flag", "禁用", "逻辑型", "显示" },
            { 8, "w", "photo", "照片", "图像", "显示" },
            { 9, "w", "id", "序号", "整型", "隐藏" },
        };
        // r[0] is bound twice, as field_index and as Grid_index, so six values fill seven
        // placeholders; the width is fixed at 10.
        for (const QVariantList &r : rows)
            widgetstest::exec(conn(),
                QStringLiteral(
                    "insert into f_system (field_index, Grid_index, table_name, field_name, "
                    "field_caption, field_type, field_width, field_visible, field_kind) "
                    "values (?,?,?,?,?,?,10,?,'TMyDBEdit')"),
                hostdb::Params(QVariantList { r[0], r[0], r[1], r[2], r[3], r[4], r[5] }));
        m_panel = std::make_unique<EntryPanel>();
        m_panel->resize(480, 200);
        m_panel->SetADOConnection(conn());
    }
    void TearDown() override
    {
        // The panel goes before the base fixture is torn down, since it was given that fixture's
        // connection. A test may already have reset it; a second reset() does nothing.
        m_panel.reset();
        WidgetTest::TearDown();
    }
    // Leaves out the fields marked 隐藏 and orders the rest by field_index. That order becomes the
    // order of editors(), which EditorsByFieldType compares position by position.
    bool create()
    {
        return m_panel->ControlCreate(
            QStringLiteral("select * from f_system where table_name=? and field_visible<>? "
                           "order by field_index"),
            { QStringLiteral("w"), QStringLiteral("隐藏") });
    }
    std::unique_ptr<EntryPanel> m_panel;
};

TEST_F(EntryPanelTest, EditorsByFieldType)
{
    ASSERT_TRUE(create());
    struct Case {
        const char *field;
        const char *widgetClass;
    };
    const Case cases[] = { { "ry_no", "QLineEdit" }, { "ry_name", "QLineEdit" },
        { "qty", "QLineEdit" }, { "n", "QLineEdit" }, { "price", "QLineEdit" },
        { "riqi", "QLineEdit" }, { "flag", "QCheckBox" } };
    // Must stop the test on a wrong count, because the loop below indexes editors() by the
    // position in cases.
    ASSERT_EQ(m_panel->editors().size(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        FieldEditor *e = m_panel->editors().at(i);
        EXPECT_EQ(e->objectName(), QString::fromUtf8(cases[i].field));
        EXPECT_EQ(e->def.field, QString::fromUtf8(cases[i].field));
        EXPECT_STREQ(e->editWidget()->metaObject()->className(), cases[i].widgetClass);
        // The object name is the field name, so findChild reaches the same editor as the list
        // does.
        EXPECT_EQ(m_panel->findChild<FieldEditor *>(QString::fromUtf8(cases[i].field)), e);
    }
    EXPECT_EQ(m_panel->editor("qty")->def.caption, "数量");
    EXPECT_FALSE(m_panel->editor("photo")); // pictures get no editor
    // the date field is typed into, with a calendar beside it
    auto *date = qobject_cast<DateFieldEditor *>(m_panel->editor("riqi"));
    ASSERT_TRUE(date);
    EXPECT_TRUE(date->calendarButton());
    EXPECT_FALSE(qobject_cast<DateFieldEditor *>(m_panel->editor("qty")));

    // a failing statement creates nothing and says so
    EXPECT_FALSE(m_panel->ControlCreate(QStringLiteral("select * from no_such_table")));
    // The seven editors of the first call are gone from the list too, so a failed rebuild does not
    // leave the old set behind.
    EXPECT_TRUE(m_panel->editors().isEmpty());
    // f_system exists here; the call fails because this panel was given no connection.
    EntryPanel unconnected;
    EXPECT_FALSE(unconnected.ControlCreate(QStringLiteral("select * from f_system")));
}

TEST_F(EntryPanelTest, ShowsTheCurrentRowAndFollowsIt)
{
    openWorkers();
    ASSERT_TRUE(create());
    // Binding alone fills the editors; no row change is needed first.
    m_panel->SetDataSource(source());
    EXPECT_EQ(m_panel->editor("ry_name")->text(), "张三");
    EXPECT_EQ(m_panel->editor("qty")->text(), "1.1");
    EXPECT_EQ(m_panel->editor("riqi")->text(), "2026-12-01");
    EXPECT_EQ(m_panel->editor("flag")->text(), "1");
    // Rows count from 0, so 3 is the fourth worker.
    ds()->setCurrentRow(3);
    EXPECT_EQ(m_panel->editor("ry_name")->text(), "赵六");
    EXPECT_EQ(m_panel->editor("qty")->text(), "0.0001");
    EXPECT_EQ(m_panel->editor("n")->text(), "11");
    // A value set in the dataset shows at once, before any post, and cancel() brings the stored
    // name back.
    ds()->edit();
    ds()->setValue(QStringLiteral("ry_name"), QStringLiteral("赵六六"));
    EXPECT_EQ(m_panel->editor("ry_name")->text(), "赵六六");
    ds()->cancel();
    EXPECT_EQ(m_panel->editor("ry_name")->text(), "赵六");
    // Without a source the editors stay but go blank.
    m_panel->SetDataSource(nullptr);
    EXPECT_EQ(m_panel->editor("ry_name")->text(), "");
}

TEST_F(EntryPanelTest, TypedTextIsCommittedIntoTheRecordWithoutPosting)
{
    openWorkers();
    ASSERT_TRUE(create());
    m_panel->SetDataSource(source());
    m_panel->show();
    m_panel->activateWindow();
    // Keyboard focus is given only inside an active window; without this wait the hasFocus() check
    // and the Tab below would depend on timing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_panel.get()));
    ds()->setCurrentRow(1);
    auto *qty = qobject_cast<QLineEdit *>(m_panel->editor("qty")->editWidget());
    // The field name is matched without regard to case or surrounding blanks, so "  QTY " finds
    // qty.
    ASSERT_TRUE(m_panel->setmyfocus("  QTY "));
    EXPECT_TRUE(qty->hasFocus());
    // The typed digits must replace the shown 2.2 and not be added to it.
    qty->selectAll();
    QTest::keyClicks(qty, QStringLiteral("12.3456"));
    QTest::keyClick(qty, Qt::Key_Tab); // leaving the editor commits
    EXPECT_EQ(ds()->state(), hostdb::Dataset::State::Edit);
    EXPECT_EQ(ds()->value(QStringLiteral("qty")).toDouble(), 12.3456);
    EXPECT_EQ(scalar("select qty from w where ry_no='002'").toDouble(), 2.2); // not posted
    // setText() on a FieldEditor commits by itself, with no focus change, so these three values
    // join the typed quantity in the same open edit and go out with one post().
    m_panel->editor("riqi")->setText("2027-01-31");
    m_panel->editor("flag")->setText("1");
    m_panel->editor("ry_name")->setText("李四");
    ASSERT_TRUE(ds()->post());
    EXPECT_EQ(scalar("select qty from w where ry_no='002'").toDouble(), 12.3456);
    EXPECT_EQ(
        scalar("select riqi from w where ry_no='002'").toDateTime().date(), QDate(2027, 1, 31));
    EXPECT_TRUE(scalar("select flag from w where ry_no='002'").toBool());
}

TEST_F(EntryPanelTest, ADayChosenInTheCalendarIsCommitted)
{
    openWorkers();
    ASSERT_TRUE(create());
    m_panel->SetDataSource(source());
    auto *editor = qobject_cast<DateFieldEditor *>(m_panel->editor("riqi"));
    ASSERT_TRUE(editor);
    QCalendarWidget *calendar = editor->calendarWidget();
    const QDate chosen(2026, 12, 24);
    calendar->setSelectedDate(chosen);
    // setSelectedDate() does not emit clicked(), so the signal a user's click would send is
    // emitted by hand.
    emit calendar->clicked(chosen);
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->text(), "2026-12-24");
    EXPECT_EQ(ds()->state(), hostdb::Dataset::State::Edit);
    EXPECT_EQ(ds()->value(QStringLiteral("riqi")).toDateTime().date(), chosen);
    // an empty date shows blank and opens the calendar on this month
    m_panel->editor("riqi")->setText("");
    EXPECT_EQ(m_panel->editor("riqi")->text(), "");
    EXPECT_TRUE(ds()->isNull(QStringLiteral("riqi")));
    // The calendar still has 2026-12-24 selected from above, yet with a blank field it has to open
    // on the current month.
    editor->showCalendar(); // the popup
    EXPECT_EQ(calendar->yearShown(), QDate::currentDate().year());
    EXPECT_EQ(calendar->monthShown(), QDate::currentDate().month());
    calendar->hide();
    // Opening and closing the popup without choosing a day must not write a date.
    EXPECT_EQ(m_panel->editor("riqi")->text(), "");
}

TEST_F(EntryPanelTest, InactiveFieldsAreShownButNotTypeable)
{
    // The dictionary has to change before create(), which reads it. The query drops just 隐藏, so a
    // 不激活 field still gets its editor, but a disabled one.
    widgetstest::exec(conn(),
        QStringLiteral("update f_system set field_visible='不激活' "
                       "where field_name='ry_no'"));
    ASSERT_TRUE(create());
    EXPECT_FALSE(m_panel->editor("ry_no")->editWidget()->isEnabled());
    EXPECT_TRUE(m_panel->editor("ry_name")->editWidget()->isEnabled());
}

TEST_F(EntryPanelTest, DestroyedWhileAnEditorHoldsTypedText)
{
    openWorkers();
    ASSERT_TRUE(create());
    m_panel->SetDataSource(source());
    m_panel->show();
    m_panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_panel.get()));
    ASSERT_TRUE(m_panel->setmyfocus("ry_name"));
    QTest::keyClicks(m_panel->editor("ry_name")->editWidget(), QStringLiteral("x"));
    // The "x" has not been committed, as focus never left the editor. Destroying the panel takes
    // the focus away, and that must not count as leaving the field: the dataset stays out of edit
    // and keeps 张三.
    m_panel.reset();
    EXPECT_FALSE(ds()->isEditing());
    EXPECT_EQ(ds()->text(QStringLiteral("ry_name")), "张三");
}

TEST_F(EntryPanelTest, EmptyDatasetGetsANewRow)
{
    // A condition that is never true gives the columns of w without rows.
    openWorkers(QStringLiteral("select * from w where 1=2"));
    ASSERT_TRUE(create());
    m_panel->SetDataSource(source());
    QSignalSpy committed(m_panel.get(), &EntryPanel::fieldCommitted);
    // With no current row, the first commit starts an insert. The next one goes into that same new
    // row, so the signal arrives twice and a single post() stores both values.
    m_panel->editor("ry_no")->setText("009");
    EXPECT_EQ(ds()->state(), hostdb::Dataset::State::Insert);
    m_panel->editor("n")->setText("4");
    EXPECT_EQ(committed.count(), 2);
    ASSERT_TRUE(ds()->post()) << ds()->lastError().describe().toStdString();
    EXPECT_EQ(scalar("select n from w where ry_no='009'").toInt(), 4);
}

TEST_F(EntryPanelTest, InvalidNumbersTurnRedAndWriteNothing)
{
    openWorkers();
    ASSERT_TRUE(create());
    m_panel->SetDataSource(source());
    struct Case {
        const char *field;
        const char *text;
    };
    // "2.5" is refused because n is an integer field, though the text is a number; "1,5" fails on
    // the comma, and 2026-13-45 on its month and day.
    const Case refused[] = { { "qty", "1a" }, { "qty", "1.2.3" }, { "n", "2.5" }, { "n", "abc" },
        { "price", "1,5" }, { "riqi", "2026-13-45" } };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.text);
        FieldEditor *e = m_panel->editor(QString::fromUtf8(c.field));
        const QString before = ds()->text(QString::fromUtf8(c.field));
        e->setText(QString::fromUtf8(c.text));
        EXPECT_TRUE(e->property("invalid").toBool());
        // A refused text does not even open an edit. This holds just as long as the loop runs
        // before the valid texts below, which do open one.
        EXPECT_FALSE(ds()->isEditing());
        EXPECT_EQ(ds()->text(QString::fromUtf8(c.field)), before);
    }
    // numbers are only marked; the text that is no date says so, once
    EXPECT_EQ(recorded().texts(),
        QStringList { QStringLiteral("日期“2026-13-45”不是有效的日期！\r请按 年-月-日 填写，例如 "
                                     "2026-12-23。") });
    EXPECT_EQ(m_panel->editor("riqi")->text(), "2026-13-45"); // kept as typed
    // a valid text clears the mark
    m_panel->editor("n")->setText("8");
    EXPECT_FALSE(m_panel->editor("n")->property("invalid").toBool());
    EXPECT_EQ(ds()->value(QStringLiteral("n")).toInt(), 8);
    // emptying a number writes null
    m_panel->editor("price")->setText("");
    EXPECT_TRUE(ds()->isNull(QStringLiteral("price")));
}

TEST_F(EntryPanelTest, EditorsFlowIntoTheWidthAndReflow)
{
    ASSERT_TRUE(create());
    m_panel->resize(480, 300);
    m_panel->show();
    QTest::qWait(10);
    // Counts lines by the distinct y positions of the editors, and on each call also checks that
    // no editor reaches past the viewport.
    auto rowsUsed = [this] {
        QSet<int> ys;
        for (FieldEditor *e : m_panel->editors()) {
            EXPECT_LE(e->geometry().right(), m_panel->viewport()->width());
            ys.insert(e->y());
        }
        return int(ys.size());
    };
    // Two times 220 is 440, which fits into 480, while a third editor would need 660. Seven
    // editors at two per line take four lines.
    EXPECT_EQ(rowsUsed(), 4); // two editors of ~220 px per line
    EXPECT_NEAR(m_panel->editors().first()->width(), 220, 10);
    m_panel->resize(1000, 300);
    QTest::qWait(10);
    // At 1000 px four editors fit, 880 in all, so seven take lines of four and three.
    EXPECT_EQ(rowsUsed(), 2);
    m_panel->SetDataSource(nullptr);
    m_panel->resize(700, 140);
    QTest::qWait(10);
    EXPECT_TRUE(m_panel->grab().save(QStringLiteral("/tmp/widgets_entrypanel.png")));
}

TEST_F(EntryPanelTest, EditorsShrinkIntoAPanelNarrowerThanOneEditor)
{
    ASSERT_TRUE(create());
    m_panel->resize(170, 300);
    m_panel->show();
    // Let the scroll area settle (a vertical scroll bar narrows the viewport once more).
    auto fits = [this] {
        for (FieldEditor *e : m_panel->editors())
            if (e->geometry().right() > m_panel->viewport()->width())
                return false;
        return true;
    };
    // Waits up to 100 times 20 ms, about two seconds. Running out is no failure here; the loop
    // below then names the field that does not fit.
    for (int i = 0; i < 100 && !fits(); ++i)
        QTest::qWait(20);
    for (FieldEditor *e : m_panel->editors()) {
        EXPECT_LE(e->geometry().right(), m_panel->viewport()->width()) << e->def.field.toStdString();
        // Shrinking has a floor: the input part keeps at least 40 px beside its caption.
        EXPECT_GE(e->editWidget()->width(), 40) << e->def.field.toStdString();
    }
}

// Adds nothing to the fixture; it is derived to get the dictionary and rights tables under a suite
// name of its own.
class SidePanelTest : public EntryPanelTest { };

TEST_F(SidePanelTest, ListsTheFieldsTheUserMaySeeAndTogglesColumns)
{
    openWorkers();
    Grid grid;
    grid.setDataSource(source());
    // Declared after the grid so that it is destroyed first, as it is handed a pointer to that
    // grid.
    SidePanel side;
    side.setConnection(conn());
    side.setGrid(&grid);
    // 照片 is listed although it gets no editor in the panel; the hidden 序号 is not.
    const QStringList all = { "人员编号", "姓名", "数量", "件数", "单价", "日期", "禁用", "照片" };
    // The table name is given as "W" while the dictionary holds "w"; case must not matter.
    side.scrvisible(QStringLiteral("系统管理员"), QStringLiteral("W"));
    EXPECT_EQ(side.fieldCaptions(), all);
    side.scrvisible(QStringLiteral("张工"), QStringLiteral("w")); // no field rights: all
    EXPECT_EQ(side.fieldCaptions(), all);
    // One right of type 字段 is enough to end the "all fields" rule. Rights name fields by caption,
    // and the table may be written W or w.
    widgetstest::exec(conn(),
        QStringLiteral("insert into usermod (user_name, mod_table, mod_type, "
                       "mod_func) values ('张工','W','字段','姓名')"));
    widgetstest::exec(conn(),
        QStringLiteral("insert into usermod (user_name, mod_table, mod_type, "
                       "mod_func) values ('张工','w','字段','数量')"));
    // A right of another type names 件数, which must therefore stay out of the list below.
    widgetstest::exec(conn(),
        QStringLiteral("insert into usermod (user_name, mod_table, mod_type, "
                       "mod_func) values ('张工','w','拓展','件数')"));
    side.scrvisible(QStringLiteral("张工"), QStringLiteral("w"));
    EXPECT_EQ(side.fieldCaptions(), (QStringList { "姓名", "数量" }));

    // The check box of a field is named scr_ plus the field name.
    auto *box = side.findChild<QCheckBox *>(QStringLiteral("scr_qty"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isChecked());
    const int before = grid.columnCount();
    box->click();
    // columnCount() counts the shown columns, so unticking lowers it by one and the field no
    // longer has a column index.
    EXPECT_EQ(grid.columnCount(), before - 1);
    EXPECT_EQ(grid.columnOfField("qty"), -1);
    box->click();
    EXPECT_GE(grid.columnOfField("qty"), 0);
}

} // namespace
