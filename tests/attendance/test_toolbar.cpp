// The tools package's components on the attendance sheet's tool bar, as a clerk and the
// administrator use them with keys and clicks: the search bar (find, filter, type one field
// row after row), the design dialog "项目" (show a column an accounting script writes, add an
// item), the import "导入" (a spreadsheet's rows update the day's rows, never add any), and
// the side panel's column ticks.

#include "attendancefixture.h"

#include <attendance/attendance.h>
#include <attendance/attendancereport.h>

#include <host/db/dataset.h>
#include <host/tools/keyedimport.h>
#include <host/widgets/grid.h>
#include <host/widgets/mydesign.h>
#include <host/widgets/mysearch.h>
#include <host/widgets/sidepanel.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace attendancetest;
using namespace korvex::attendance;

namespace {

// Typed as key events: ASCII through QTest, other characters as key events carrying the text
// (as an input method delivers them).
void type(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        // Printable characters go through keyClick, which takes a plain char; a Chinese character
        // would not survive that conversion.
        if (c.unicode() < 128 && c.unicode() >= 32) {
            QTest::keyClick(w, char(c.unicode()));
        } else {
            // The key code is 0 because no key stands for the character; an edit field inserts the
            // event's text. The events can live on the stack, since sendEvent returns only after
            // they were handled.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QApplication::sendEvent(w, &release);
        }
    }
}

// A real window on the server dialect alone. A test prepares rows, calls open() and then works the
// components by key and click, reading results from the database as well as from the widgets. The
// fixture owns the window; its destructor body runs before the base classes are taken down, so the
// window goes while the connection and context it uses still exist.
class Toolbar : public AttendanceBase, public ::testing::Test {
public:
    Toolbar() : AttendanceBase(hostdb::Dialect::Server) { }
    ~Toolbar() override { delete window; }

    // Shows the sheet for one user on kDay. The user is set before the window is made, and the
    // window is active before any key is sent, because a widget has focus only in an active
    // window. A test that opens a second window deletes the first one beforehand, since the
    // pointer is simply overwritten.
    TAttendance *open(const QString &user = korvex::kAdministrator)
    {
        ctx.user = user;
        window = new TAttendance(&ctx);
        window->prepareEnvironment();
        window->bindAndShow(false);
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        window->MonthCalendar1Click(kDay);
        // Messages from opening and from choosing the day are dropped, so a test can compare the
        // list with exactly what its own steps caused.
        messages->clear();
        return window;
    }
    template <class T> T *child(const char *name)
    {
        // A missing widget is recorded as a failure, but the null still goes back to the caller:
        // an ASSERT cannot be used in a function that returns a value.
        T *w = window->findChild<T *>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    QString value(const QString &ryNo, const QString &field, const QDate &d = kDay)
    {
        // Read from the table, not from the grid, so it shows what was stored. The field's name is
        // put into the text because a name cannot be bound; the number and the day are bound.
        return scalar(conn(), QStringLiteral("select %1 from F_Attendance where ry_no=:n and riqi=:d").arg(field),
            hostdb::Params(QVariantMap { { "n", ryNo }, { "d", d } }));
    }
    QString currentNo()
    {
        hostdb::Dataset *s = window->sheet();
        // The sheet's current row is what a search moves, so this tells where the last find has
        // landed.
        return s->isEmpty() ? QString() : s->value(QStringLiteral("ry_no")).toString();
    }
    QStringList titles()
    {
        // Captions of the visible columns in grid order. Hidden ones are skipped, which is how a
        // tick in the side panel is checked.
        QStringList out;
        for (const tessik::GridColumn &c : window->grid()->columns())
            if (c.visible)
                out << c.title;
        return out;
    }

    TAttendance *window = nullptr;
};

TEST_F(Toolbar, TheComponentsStandInTheBarInTheirOrderWithTheSidePanelBesideTheSheet)
{
    ASSERT_TRUE(generate(kDay));
    open();
    // The buttons of the sheet's tool bar, left to right.
    QPushButton *query = child<QPushButton>("ToolButton9");
    ASSERT_TRUE(query);
    QList<QPushButton *> buttons;
    // Only direct children that are visible and at the height of the query button count as the
    // bar's buttons; those inside nested widgets, such as an opened search bar, or on another row
    // are left out.
    for (QPushButton *b : query->parentWidget()->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly))
        if (b->isVisible() && b->y() == query->y())
            buttons << b;
    // Children come in the order they were created, so they are sorted by position to get what the
    // user sees.
    std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    QStringList captions;
    for (QPushButton *b : buttons)
        captions << b->text();
    EXPECT_EQ(captions.join(u' '), QStringLiteral("查询 搜索 项目 导入 导出 打印 核算"));
    EXPECT_EQ(child<QPushButton>("MySearch1")->toolTip(), QStringLiteral("快速定位、过滤，可用用于快速录入单个字段。"));

    // The side panel lists the captions; a click on a tick hides and shows the column.
    tessik::SidePanel *side = window->sidePanel();
    QStringList listed = side->fieldCaptions(), shown = titles();
    // Both lists are sorted because the panel and the grid need to hold the same captions, not the
    // same order.
    listed.sort();
    shown.sort();
    EXPECT_EQ(listed, shown);
    auto *dept = side->findChild<QCheckBox *>(QStringLiteral("scr_dept_name"));
    ASSERT_TRUE(dept);
    ASSERT_TRUE(dept->isChecked());
    // The click goes near the left edge, onto the tick itself. The middle of a wide check box may
    // lie beyond the end of its caption, where a click does not toggle it.
    QTest::mouseClick(dept, Qt::LeftButton, {}, QPoint(6, dept->height() / 2));
    EXPECT_FALSE(titles().contains(QStringLiteral("部门")));
    QTest::mouseClick(dept, Qt::LeftButton, {}, QPoint(6, dept->height() / 2));
    EXPECT_TRUE(titles().contains(QStringLiteral("部门")));
}

// Ctrl+F, a typed number, Enter, a typed value, Enter: the value is in that person's row and
// the next number can be typed at once. Esc leaves the bar, never the window.
TEST_F(Toolbar, SearchFindsByNumberAndTypesOneFieldRowAfterRow)
{
    ASSERT_TRUE(generate(kDay));
    open();
    tessik::MySearch *search = window->searchComponent();
    QTableView *view = window->grid()->view();
    // The key is sent to the grid, where a clerk's focus would be, so this also checks that Ctrl+F
    // reaches the search bar from there.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(search->bar()->isVisible());
    auto *text = child<QLineEdit>("MySearch1_Text");
    auto *entry = child<QComboBox>("MySearch1_Entry");
    auto *valueEdit = child<QLineEdit>("MySearch1_Value");
    EXPECT_EQ(child<QComboBox>("MySearch1_Field")->currentText(), QStringLiteral("编号"));
    ASSERT_TRUE(text->hasFocus());
    // The key fields are never offered for typing.
    EXPECT_EQ(entry->findText(QStringLiteral("编号")), -1);
    EXPECT_EQ(entry->findText(QStringLiteral("日期")), -1);
    // With an entry field chosen, Enter in the search text leads to the value box. Without one it
    // goes to the next match, which is tried further down.
    entry->setCurrentIndex(entry->findText(QStringLiteral("出勤")));

    // "0006" leaves out the letter: the search matches inside the number, so it must land on
    // R0006. That is why the current number is compared by its ending.
    const struct { const char *number; const char *typed; const char *stored; } typing[] = {
        { "R0005", "7.5", "7.5" }, { "0006", "6", "6" }, { "R0012", "10", "10" },
    };
    for (const auto &r : typing) {
        SCOPED_TRACE(r.number);
        ASSERT_TRUE(text->hasFocus());
        QTest::keyClicks(text, QString::fromLatin1(r.number));
        // The row is found while typing, before Enter is pressed.
        EXPECT_TRUE(currentNo().endsWith(QString::fromLatin1(r.number)));
        // Enter hands the focus to the value box; a second Enter stores the value and hands it
        // back. The loop depends on that round trip, as it never sets the focus itself.
        QTest::keyClick(text, Qt::Key_Return);
        ASSERT_TRUE(valueEdit->hasFocus());
        QTest::keyClicks(valueEdit, QString::fromLatin1(r.typed));
        QTest::keyClick(valueEdit, Qt::Key_Return);
        EXPECT_EQ(value(currentNo(), QStringLiteral("chuqin")), QString::fromLatin1(r.stored));
        EXPECT_TRUE(text->hasFocus());
        // Were the old text not selected, the second round would search for "R00050006" and find
        // nothing.
        EXPECT_EQ(text->selectedText(), text->text()) << "the next number replaces the last";
    }
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    // A text where a number belongs is refused and stays to be corrected.
    QTest::keyClicks(text, QStringLiteral("R0007"));
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(valueEdit, QStringLiteral("abc"));
    QTest::keyClick(valueEdit, Qt::Key_Return);
    // The refused value reached neither the table nor an open edit: the row is not left in
    // editing, while the focus stays on the box with the wrong text.
    EXPECT_EQ(value(QStringLiteral("R0007"), QStringLiteral("chuqin")), QStringLiteral("<null>"));
    EXPECT_FALSE(messages->records.isEmpty());
    EXPECT_TRUE(valueEdit->hasFocus());
    EXPECT_FALSE(window->sheet()->isEditing());

    // Enter without an entry field goes on to the next row that matches.
    entry->setCurrentIndex(0);
    // The refused value left the focus elsewhere and R0007 in the search text, so the text is
    // selected here by hand before it is typed over.
    text->selectAll();
    QTest::keyClicks(text, QStringLiteral("R001"));
    EXPECT_EQ(currentNo(), QStringLiteral("R0010"));
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(currentNo(), QStringLiteral("R0011"));
    // Filtered: only the rows holding the text.
    QTest::mouseClick(child<QCheckBox>("MySearch1_Filter"), Qt::LeftButton, {}, QPoint(6, 6));
    // The same containment as the search, asked of the table for the day, so the filter is
    // measured against the data and not against itself.
    const int matching = scalar(conn(), QStringLiteral("select count(*) from F_Attendance where ry_no like '%R001%' and riqi=:d"), day(kDay)).toInt();
    EXPECT_EQ(window->sheet()->rowCount(), matching);
    // Esc closes the bar and lifts its filter; the window stays.
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_FALSE(search->bar()->isVisible());
    EXPECT_TRUE(window->isVisible());
    // The row count is back to the whole day, so closing the bar took the filter off and not just
    // the bar out of sight.
    EXPECT_EQ(window->sheet()->rowCount(), rows(kDay));
}

// Finding is open to a user without the edit right, entering is not. The refusal has to come
// before the write, so the row is read back and must still be null.
TEST_F(Toolbar, SearchTypesOnlyWithTheEditRight)
{
    ASSERT_TRUE(generate(kDay));
    open(QStringLiteral("张敏"));
    tessik::MySearch *search = window->searchComponent();
    search->openBar();
    auto *entry = child<QComboBox>("MySearch1_Entry");
    entry->setCurrentIndex(entry->findText(QStringLiteral("出勤")));
    ASSERT_TRUE(search->find(QStringLiteral("R0005")));
    EXPECT_FALSE(search->enterValue(QStringLiteral("7")));
    EXPECT_EQ(value(QStringLiteral("R0005"), QStringLiteral("chuqin")), QStringLiteral("<null>"));
    EXPECT_TRUE(messages->contains(QStringLiteral("您没有修改权限！"))) << messages->texts().join(u'|').toStdString();
}

// A column an accounting script writes is shown through "项目": chosen, given a caption and
// ticked; a new item is a new column of the table. The sheet, its side panel and its search
// follow at once.
TEST_F(Toolbar, DesignShowsAScriptsColumnAndAddsAnItem)
{
    ASSERT_TRUE(generate(kDay));
    // The column is added and filled before the window opens but never entered in the dictionary,
    // which is the state an accounting script leaves behind.
    exec(conn(), QStringLiteral("alter table F_Attendance add cs_value money"));
    exec(conn(), QStringLiteral("update F_Attendance set cs_value=12.5 where ry_no='R0001'"));
    open();
    // The column may be absent from the grid or present under another title; both are fine at this
    // point. The index is tested first, so column() is not called with -1.
    EXPECT_FALSE(window->grid()->columnOfField(QStringLiteral("cs_value")) >= 0
        && window->grid()->column(window->grid()->columnOfField(QStringLiteral("cs_value"))).title == QStringLiteral("产值"));
    tessik::MyDesign *design = window->designComponent();
    // The runner takes the place of the dialog's own loop: it is stored here and called with the
    // form when the button is clicked below. An ASSERT that fails inside it leaves only the
    // lambda, and the test goes on after the click.
    design->setRunner([&](tessik::DesignForm *form) {
        auto *grid = form->findChild<QTableWidget *>(QStringLiteral("DesignGrid"));
        ASSERT_TRUE(grid);
        // The unregistered column is listed and is chosen with a click on its row.
        int row = -1;
        // The row is looked up by the field name in the first column, since its place in the list
        // depends on how many fields the table has.
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 0)->text() == QStringLiteral("cs_value"))
                row = r;
        ASSERT_GE(row, 0);
        EXPECT_EQ(grid->item(row, 6)->text(), QStringLiteral("未登记"));
        // The item's rectangle is in viewport coordinates, so a row scrolled out of sight would
        // give a point the click cannot hit.
        grid->scrollToItem(grid->item(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 1)).center());
        auto *caption = form->findChild<QLineEdit *>(QStringLiteral("DesignCaption"));
        caption->selectAll();
        QTest::keyClick(caption, Qt::Key_Delete);
        type(caption, QStringLiteral("产值"));
        auto *shown = form->findChild<QCheckBox *>(QStringLiteral("DesignVisible"));
        QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(6, shown->height() / 2));
        // A caption the table has already is refused.
        ASSERT_TRUE(form->addItem(QStringLiteral("cs_bonus")));
        // Adding the item also selected it: the caption typed from here on belongs to cs_bonus,
        // not to cs_value.
        caption->selectAll();
        type(caption, QStringLiteral("出勤"));
        // Saving is called directly to see its result. A refusal keeps the form and its changes,
        // so the caption can be put right and the same form saved with its button.
        EXPECT_FALSE(form->save());
        EXPECT_TRUE(messages->contains(QStringLiteral("标题“出勤”重复")));
        caption->selectAll();
        type(caption, QStringLiteral("奖金"));
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("DesignOk")), Qt::LeftButton);
    });
    messages->clear();
    QTest::mouseClick(design, Qt::LeftButton);
    // One added is cs_bonus, one changed is cs_value, which had its column already and only got
    // its entry and caption.
    EXPECT_TRUE(messages->contains(QStringLiteral("项目已保存：新增 1 项，修改 1 项。")))
        << messages->texts().join(u'|').toStdString();
    EXPECT_TRUE(tessik::GetFieldExistCon(kTable, QStringLiteral("cs_bonus"), conn()));
    // Three fields joined into one text to be read as a single value. The type was taken from the
    // column, which was created as money, and the tick made it visible.
    EXPECT_EQ(scalar(conn(), QStringLiteral("select field_caption+'|'+field_type+'|'+field_visible from f_system "
                                            "where table_name='F_Attendance' and field_name='cs_value'")),
        QStringLiteral("产值|货币型|显示"));
    tessik::Grid *grid = window->grid();
    // The column's index is looked up only now, because saving the design changes the grid's
    // columns.
    const int col = grid->columnOfField(QStringLiteral("cs_value"));
    ASSERT_GE(col, 0);
    EXPECT_EQ(grid->column(col).title, QStringLiteral("产值"));
    // The footer sums the column. Only R0001 has a value, so the sum is that 12.5, and it shows
    // that the data was loaded along with the new column.
    EXPECT_EQ(grid->footerText(col), QStringLiteral("12.5"));
    EXPECT_GE(grid->columnOfField(QStringLiteral("cs_bonus")), 0);
    EXPECT_TRUE(window->sidePanel()->fieldCaptions().contains(QStringLiteral("产值")));
    // The bar is opened after the design was saved, and its list of entry fields must already
    // offer the new item.
    window->searchComponent()->openBar();
    EXPECT_GE(child<QComboBox>("MySearch1_Entry")->findText(QStringLiteral("奖金")), 0);
}

TEST_F(Toolbar, DesignIsTheAdministratorsAndAsksBeforeDroppingChanges)
{
    open(QStringLiteral("张敏"));
    bool opened = false;
    // This runner only notes that it was called, so the flag stays false as long as the click is
    // turned away before the dialog.
    window->designComponent()->setRunner([&](tessik::DesignForm *) { opened = true; });
    QTest::mouseClick(window->designComponent(), Qt::LeftButton);
    EXPECT_FALSE(opened);
    EXPECT_EQ(messages->texts(), QStringList { QStringLiteral("只有系统管理员可以设置项目。") });
    // The first window goes before open() makes another for the administrator; clearing the
    // pointer keeps the fixture from deleting it a second time.
    delete window;
    window = nullptr;

    open();
    window->designComponent()->setRunner([&](tessik::DesignForm *form) {
        opened = true;
        ASSERT_TRUE(form->chooseField(QStringLiteral("jiaban")));
        auto *caption = form->findChild<QLineEdit *>(QStringLiteral("DesignCaption"));
        caption->selectAll();
        type(caption, QStringLiteral("加班时数"));
        // The answer is queued before the key, because the question is asked and answered while
        // the key event is still being handled. Cancel keeps the form open with its changes, No
        // closes it and drops them.
        messages->queueAnswer(tessik::Cancel);
        QTest::keyClick(caption, Qt::Key_Escape);
        EXPECT_TRUE(form->isVisible());
        messages->queueAnswer(tessik::No);
        QTest::keyClick(caption, Qt::Key_Escape);
        EXPECT_FALSE(form->isVisible());
    });
    QTest::mouseClick(window->designComponent(), Qt::LeftButton);
    EXPECT_TRUE(opened);
    // One question per Esc. The caption read from the dictionary afterwards is still the old one,
    // so No really stored nothing.
    EXPECT_EQ(messages->texts().count(QStringLiteral("数据还没保存，保存退出吗?")), 2);
    EXPECT_EQ(scalar(conn(), QStringLiteral("select field_caption from f_system where table_name='F_Attendance' and "
                                            "field_name='jiaban'")),
        QStringLiteral("加班"));
}

// The sheet exported as csv, changed in a spreadsheet and imported again: the rows named by
// day and number get the file's values; nothing is added.
TEST_F(Toolbar, ImportOfTheExportedSheetUpdatesTheDaysRows)
{
    ASSERT_TRUE(generate(kDay));
    // The other day gets rows for the same persons, so an import that matched by number alone
    // would be noticed there.
    ASSERT_TRUE(generate(kOtherDay));
    open();
    QTemporaryDir dir;
    // Takes the place of the file dialog: the export goes into the temporary directory, which is
    // removed with the test.
    window->reportPage()->setSaveAsker([&](const QString &, const QString &, QString *file, int *index) {
        *file = dir.filePath(QStringLiteral("sheet.csv"));
        *index = 2;
        return true;
    });
    // Reports the exported file as opened without starting a program for it.
    window->reportPage()->setOpener([](const QString &) { return true; });
    QTest::mouseClick(child<QPushButton>("ToolButton6"), Qt::LeftButton);
    QFile file(dir.filePath(QStringLiteral("sheet.csv")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    file.close();
    // The clerk's changes: attendance for R0001, overtime for R0002.
    const QStringList head = lines.first().remove(QChar(0xFEFF)).split(u',');
    // The columns are found by caption, so the test does not depend on their order in the export.
    const int no = head.indexOf(QStringLiteral("编号")), cq = head.indexOf(QStringLiteral("出勤")),
              jb = head.indexOf(QStringLiteral("加班"));
    ASSERT_TRUE(no >= 0 && cq >= 0 && jb >= 0) << lines.first().toStdString();
    for (QString &line : lines) {
        QStringList cells = line.split(u',');
        // Lines too short to hold the overtime column are passed over, such as the empty one after
        // the last line break. Splitting at plain commas relies on no cell having a comma of its
        // own.
        if (cells.size() <= jb)
            continue;
        if (cells.at(no) == QStringLiteral("R0001"))
            cells[cq] = QStringLiteral("6.5");
        if (cells.at(no) == QStringLiteral("R0002"))
            cells[jb] = QStringLiteral("2");
        line = cells.join(u',');
    }
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join(QStringLiteral("\r\n")).toUtf8());
    file.close();

    // Counts both days, so a row added under either of them would show.
    const int before = scalar(conn(), QStringLiteral("select count(*) from F_Attendance")).toInt();
    window->importComponent()->setFileChooser([&](QWidget *) { return dir.filePath(QStringLiteral("sheet.csv")); });
    messages->clear();
    QTest::mouseClick(child<QPushButton>("MyImport1"), Qt::LeftButton);
    // One argument fills both places of the text. Rows the clerk did not change are counted as
    // imported too, as the file names every row of the day.
    EXPECT_EQ(messages->texts(), QStringList { QStringLiteral("共%1行，已导入%1行。").arg(rows(kDay)) });
    EXPECT_EQ(value(QStringLiteral("R0001"), QStringLiteral("chuqin")), QStringLiteral("6.5"));
    EXPECT_EQ(value(QStringLiteral("R0002"), QStringLiteral("jiaban")), QStringLiteral("2"));
    // R0001 has a row on this day as well, but the file carries only kDay, so it keeps its null.
    EXPECT_EQ(value(QStringLiteral("R0001"), QStringLiteral("chuqin"), kOtherDay), QStringLiteral("<null>"));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from F_Attendance")).toInt(), before);
    // The sheet shows it.
    hostdb::Dataset *s = window->sheet();
    // Read from the window's own dataset without opening it again: the import has refreshed the
    // sheet.
    ASSERT_TRUE(s->locate(QStringLiteral("ry_no"), QStringLiteral("R0001")));
    EXPECT_EQ(s->value(QStringLiteral("chuqin")).toDouble(), 6.5);
}

// Two rights are needed, to edit and to import. With the first alone the click ends in a message
// before a file is asked for.
TEST_F(Toolbar, ImportNeedsTheRights)
{
    ASSERT_TRUE(generate(kDay));
    open(QStringLiteral("张敏"));
    bool asked = false;
    // The empty name stands for a cancelled choice; the test only wants to know whether the
    // question came up.
    window->importComponent()->setFileChooser([&](QWidget *) { asked = true; return QString(); });
    exec(conn(), QStringLiteral("insert into usermod (user_name,mod_table,mod_type,mod_func) values "
                                "('张敏','F_Attendance','操作','修改')"));
    QTest::mouseClick(child<QPushButton>("MyImport1"), Qt::LeftButton);
    EXPECT_FALSE(asked);
    EXPECT_EQ(messages->texts(), QStringList { QStringLiteral("您没有导入权限！") });
    // The right is granted while the window is open and the next click already honours it, so
    // rights have to be read at the click and not kept from the opening.
    exec(conn(), QStringLiteral("insert into usermod (user_name,mod_table,mod_type,mod_func) values "
                                "('张敏','F_Attendance','功能','导入')"));
    QTest::mouseClick(child<QPushButton>("MyImport1"), Qt::LeftButton);
    EXPECT_TRUE(asked);
}

// --- the import on its own, in both dialects -----------------------------------------------

class KeyedImporting : public AttendanceDialects {
public:
    // An empty text gives a cell of type Empty, as a spreadsheet has it, so the cases can write
    // text("") for a cell left blank.
    tessik::SheetCell text(const QString &t)
    {
        tessik::SheetCell c;
        c.type = t.isEmpty() ? tessik::SheetCell::Empty : tessik::SheetCell::Text;
        c.text = t;
        return c;
    }
    // The text is filled beside the number, as a reader of the cell may want either: 7.5 carries
    // "7.5".
    tessik::SheetCell number(double v)
    {
        tessik::SheetCell c;
        c.type = tessik::SheetCell::Number;
        c.number = v;
        c.text = QString::number(v);
        return c;
    }
    // Rows are numbered from 1 as in a spreadsheet. The captions added first are row 1 and the
    // first data row is 2, which is the number the refusals report.
    void row(tessik::SheetData *sheet, QList<tessik::SheetCell> cells)
    {
        tessik::SheetRow r;
        r.number = int(sheet->rows.size()) + 1;
        r.cells = std::move(cells);
        sheet->rows << r;
    }
    // Imports one sheet, with day and number as the keys that name a row. The condition limits the
    // rows that may be changed to persons of the snapshot, so R0013 counts as not in the table
    // even when his row exists.
    tessik::KeyedImportResult run(const tessik::SheetData &sheet)
    {
        tessik::KeyedImport import;
        import.setConnection(conn());
        import.setTableName(kTable);
        import.setKeyFields({ QStringLiteral("riqi"), QStringLiteral("ry_no") });
        import.setRowCondition(QStringLiteral("ry_no in (select ry_no from ") + snapshot() + u')');
        return import.importSheet(sheet);
    }
    QString chuqin(const QString &no, const QDate &d = kDay)
    {
        return scalar(conn(), QStringLiteral("select chuqin from F_Attendance where ry_no=:n and riqi=:d"),
            hostdb::Params(QVariantMap { { "n", no }, { "d", d } }));
    }
};

TEST_P(KeyedImporting, RowsNamedByDayAndNumberAreUpdatedAndNoneIsAdded)
{
    ASSERT_TRUE(generate(kDay));
    // An inactive person's row of the day: outside the rows the user may change.
    exec(conn(), QStringLiteral("insert into F_Attendance (riqi,ry_no,chuqin) values (:d,'R0013',1)"), day(kDay));
    // A second row of one person and day (nothing prevents it in the table).
    exec(conn(), QStringLiteral("insert into F_Attendance (riqi,ry_no) values (:d,'R0009')"), day(kDay));
    const int before = scalar(conn(), QStringLiteral("select count(*) from F_Attendance")).toInt();
    // A spreadsheet stores a day as the number of days since 1899-12-30; 2026-12-20 is 46376.
    const double serial = double(QDate(1899, 12, 30).daysTo(kDay));
    tessik::SheetData sheet;
    row(&sheet, { text("日期"), text("编号"), text("出勤"), text("无关列"), text("加班") });
    // One row per case with its number in the sheet and a part of the expected reason, or null
    // when the row is to be stored. The first three write the day in three forms, and "1,0" must
    // be read as 10 with the comma taken out. Row 10 repeats the key of row 2 and is refused, so
    // the earlier row stands.
    const struct { int line; QList<tessik::SheetCell> cells; const char *refused; } cases[] = {
        { 2, { number(serial), text("R0001"), number(7.5), text("x"), text("") }, nullptr },
        { 3, { text("2026/12/20"), text("R0002"), text("1,0"), text(""), text("1") }, nullptr },
        { 4, { text("2026年12月20日"), text("R0003"), text("8"), text(""), text("") }, nullptr },
        { 5, { text("20261220"), text("R0004"), text("abc"), text(""), text("") }, "「出勤」不是数字：abc" },
        { 6, { text("2026-12-20"), text("R0099"), text("8"), text(""), text("") }, "「日期」2026-12-20「编号」R0099表中没有这一行" },
        { 7, { text("2026-12-21"), text("R0005"), text("8"), text(""), text("") }, "「日期」2026-12-21「编号」R0005表中没有这一行" },
        { 8, { text("2026-12-20"), text("R0013"), text("8"), text(""), text("") }, "R0013表中没有这一行" },
        { 9, { text("2026-12-20"), text("R0009"), text("8"), text(""), text("") }, "在表中有2行" },
        { 10, { text("2026-12-20"), text("R0001"), text("3"), text(""), text("") }, "与第2行重复" },
        { 11, { text("2026-13-01"), text("R0006"), text("8"), text(""), text("") }, "「日期」不是日期：2026-13-01" },
        { 12, { text(""), text("R0006"), text("8"), text(""), text("") }, "「日期」为空" },
    };
    for (const auto &c : cases)
        row(&sheet, c.cells);
    const tessik::KeyedImportResult r = run(sheet);
    ASSERT_TRUE(r.read) << r.error.toStdString();
    // The caption no column of the table answers to is left out of the list, and its cells are
    // ignored without refusing their rows.
    EXPECT_EQ(r.columns, (QStringList { "日期", "编号", "出勤", "加班" }));
    EXPECT_EQ(r.rows, 11);
    EXPECT_EQ(r.updated, 3);
    QStringList refused;
    for (const tessik::ImportRefusal &f : r.refused)
        refused << QStringLiteral("%1:%2").arg(f.row).arg(f.reason);
    for (const auto &c : cases) {
        if (!c.refused)
            continue;
        EXPECT_TRUE(refused.filter(QStringLiteral("%1:").arg(c.line)).join(QString()).contains(QString::fromUtf8(c.refused)))
            << c.line << " " << refused.join(u'|').toStdString();
    }
    // The 11 rows split into 3 stored and 8 refused, one reason each, so no row is lost or
    // reported twice.
    EXPECT_EQ(r.refused.size(), 8);
    // The 7.5 of row 2 stands and not the 3 of the repeated row 10. R0013 keeps his 1, which shows
    // the row condition at work.
    EXPECT_EQ(chuqin(QStringLiteral("R0001")), QStringLiteral("7.5"));
    EXPECT_EQ(chuqin(QStringLiteral("R0002")), QStringLiteral("10"));
    EXPECT_EQ(chuqin(QStringLiteral("R0003")), QStringLiteral("8"));
    EXPECT_EQ(chuqin(QStringLiteral("R0013")), QStringLiteral("1"));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select jiaban from F_Attendance where ry_no='R0002'")), QStringLiteral("1"));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from F_Attendance")).toInt(), before);
    // The refusals follow the totals in the order of the sheet, so row 5 comes first.
    EXPECT_TRUE(tessik::KeyedImport::resultText(r).startsWith(QStringLiteral("共11行，已导入3行，未导入8行：\r第5行：")));
}

// A long sheet exported to xls goes on in further worksheets of the same captions: every one of
// them is read; a worksheet of other captions is named with the rows it holds.
TEST_P(KeyedImporting, EveryWorksheetOfTheSameCaptionsIsRead)
{
    ASSERT_TRUE(generate(kDay));
    tessik::WorkbookData book;
    const QList<tessik::SheetCell> head = { text("日期"), text("编号"), text("出勤") };
    for (const char *name : { "Sheet1", "Sheet1_2" }) {
        tessik::SheetData sheet;
        sheet.name = QString::fromUtf8(name);
        row(&sheet, head);
        book.sheets << sheet;
    }
    row(&book.sheets[0], { text("2026-12-20"), text("R0001"), number(6) });
    row(&book.sheets[1], { text("2026-12-20"), text("R0002"), number(5) });
    // R0001 of the same day was already on the first worksheet. Repeats are looked for across the
    // whole workbook, so the 6 is kept and this 4 refused.
    row(&book.sheets[1], { text("2026-12-20"), text("R0001"), number(4) });
    tessik::SheetData other;
    other.name = QStringLiteral("备注");
    row(&other, { text("说明") });
    row(&other, { text("x") });
    book.sheets << other;

    tessik::KeyedImport import;
    import.setConnection(conn());
    import.setTableName(kTable);
    import.setKeyFields({ QStringLiteral("riqi"), QStringLiteral("ry_no") });
    const tessik::KeyedImportResult r = import.importWorkbook(book);
    ASSERT_TRUE(r.read) << r.error.toStdString();
    // One row on the first worksheet, two on the second and one on the sheet with other captions
    // make 4. Two are stored, one is refused as a repeat, and the last is reported with its
    // worksheet, not among the refused rows.
    EXPECT_EQ(r.rows, 4);
    EXPECT_EQ(r.updated, 2);
    EXPECT_EQ(chuqin(QStringLiteral("R0001")), QStringLiteral("6"));
    EXPECT_EQ(chuqin(QStringLiteral("R0002")), QStringLiteral("5"));
    EXPECT_EQ(tessik::KeyedImport::resultText(r),
        QStringLiteral("共4行，已导入2行，未导入1行：\r工作表「Sheet1_2」第3行：「日期」2026-12-20「编号」R0001与"
                       "工作表「Sheet1」第2行重复\r工作表「备注」的列标题与「Sheet1」不同，其中的1行未导入。"));
}

TEST_P(KeyedImporting, AFileWithoutTheKeysOrValuesStoresNothing)
{
    ASSERT_TRUE(generate(kDay));
    // The first head lacks a key, so no row could be named. The second has both keys, but its
    // remaining caption matches no column, so there would be nothing to store.
    const struct { QList<const char *> head; const char *error; } cases[] = {
        { { "编号", "出勤" }, "所选文件的第一行缺少「日期」列" },
        { { "日期", "编号", "备注" }, "除「日期」「编号」外没有可导入的列标题" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        tessik::SheetData sheet;
        QList<tessik::SheetCell> head, data;
        for (const char *h : c.head) {
            head << text(QString::fromUtf8(h));
            // The same date text fills each column, number and count included. It does not matter,
            // because the captions are refused before a data row is looked at.
            data << text(QStringLiteral("2026-12-20"));
        }
        row(&sheet, head);
        row(&sheet, data);
        const tessik::KeyedImportResult r = run(sheet);
        EXPECT_FALSE(r.read);
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.error))) << r.error.toStdString();
        EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from F_Attendance where chuqin is not null")),
            QStringLiteral("0"));
    }
}

// A null day marks a cell that must be refused. The fraction of 46376.75 is a time of day and is
// dropped, as is the time after a written date. February 30 does not exist, a date with the year
// last is not accepted, and the number 0 is not taken for a day.
TEST(SheetDates, NumbersAndTextsOfADay)
{
    const struct { tessik::SheetCell::Type type; double number; const char *text; const char *day; } cases[] = {
        { tessik::SheetCell::Number, 46376, "", "2026-12-20" },
        { tessik::SheetCell::Number, 46376.75, "", "2026-12-20" },
        { tessik::SheetCell::Text, 0, "2026-12-20", "2026-12-20" },
        { tessik::SheetCell::Text, 0, "2026/1/5", "2026-01-05" },
        { tessik::SheetCell::Text, 0, "2026.01.05", "2026-01-05" },
        { tessik::SheetCell::Text, 0, "20260105", "2026-01-05" },
        { tessik::SheetCell::Text, 0, "2026年1月5日", "2026-01-05" },
        { tessik::SheetCell::Text, 0, "2026-01-05 08:30:00", "2026-01-05" },
        { tessik::SheetCell::Text, 0, "2026-02-30", nullptr },
        { tessik::SheetCell::Text, 0, "05/01/2026", nullptr },
        { tessik::SheetCell::Text, 0, "abc", nullptr },
        { tessik::SheetCell::Number, 0, "", nullptr },
    };
    for (const auto &c : cases) {
        tessik::SheetCell cell;
        cell.type = c.type;
        cell.number = c.number;
        cell.text = QString::fromUtf8(c.text);
        QDate d;
        const bool ok = tessik::sheetDate(cell, &d);
        EXPECT_EQ(ok, c.day != nullptr) << c.text << " " << c.number;
        // Without the test of c.day, a date wrongly accepted would be compared with a null pointer
        // and could end the run instead of failing the case above.
        if (ok && c.day) {
            EXPECT_EQ(d.toString(QStringLiteral("yyyy-MM-dd")).toStdString(), c.day);
        }
    }
}

// A derived fixture is a suite of its own, so instantiating AttendanceDialects does not run these
// tests; they need their own pair of dialects here.
INSTANTIATE_TEST_SUITE_P(Dialects, KeyedImporting, ::testing::Values(hostdb::Dialect::Server, hostdb::Dialect::Desktop),
    dialectName);

} // namespace
