// Grid: model consistency, selection by row id, footers, titles, search, frozen columns,
// widths, draw hook colours, editing, keyboard and suspended display updates.

#include "widgetstest.h"

#include <host/widgets/grid.h>
#include <host/widgets/gridview.h>

#include <QAbstractItemModelTester>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>

using namespace tessik;

namespace {

// Drives a real Grid over a live dataset and checks it from four sides: the grid's own API, the
// item model, the dataset cursor and, for edits, values read straight from the database. SetUp
// creates and opens the worker rows before the grid is attached, so each test starts with five
// rows, shown or not as it chooses. Clicks and keys go to the inner views through QTest, with
// coordinates from the helpers below. Row numbers are view rows, so sorting or filtering changes
// which worker a number means.
class GridTest : public widgetstest::WidgetTest {
protected:
    void SetUp() override
    {
        // The order matters: the base fixture comes first, then the rows, then the open dataset,
        // and only then the grid, which therefore finds fields and rows as soon as it is given its
        // source.
        WidgetTest::SetUp();
        makeWorkers();
        openWorkers();
        m_grid = std::make_unique<Grid>();
        m_grid->resize(640, 320);
        m_grid->setDataSource(source());
    }
    void TearDown() override
    {
        // The grid goes before the base class cleans up, so it never outlives the data source it
        // displays. A test that has already reset the pointer is fine here, since resetting an
        // empty unique_ptr does nothing.
        m_grid.reset();
        WidgetTest::TearDown();
    }

    // Turns view rows into worker names so that expectations survive a change of order. The field
    // index is looked up on each call because a new statement may put ry_name at another position.
    QStringList names(const QList<int> &rows) const
    {
        QStringList out;
        const int f = ds()->fieldIndex(QStringLiteral("ry_name"));
        for (int r : rows)
            out << ds()->value(r, f).toString();
        return out;
    }

    QStringList selectedNames() const { return names(m_grid->selectedRows()); }

    // The point is in viewport coordinates, so mouse events must be sent to view()->viewport() and
    // not to the view, whose headers would shift it.
    QPoint cellCenter(int row, int column) const
    {
        QTableView *v = m_grid->view();
        return v->visualRect(v->model()->index(row, column)).center();
    }

    // Ticks or unticks a row through its check box in the indicator. The header gives only a
    // section's position and size, so the section's rectangle is rebuilt in viewport coordinates
    // before checkRect places the box inside it. The cast relies on the grid's vertical header
    // being an IndicatorHeader.
    void clickCheck(int row, Qt::KeyboardModifiers mods = {})
    {
        auto *header = static_cast<IndicatorHeader *>(m_grid->view()->verticalHeader());
        const QRect section(
            0, header->sectionViewportPosition(row), header->width(), header->sectionSize(row));
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, mods, header->checkRect(section).center());
    }

    std::unique_ptr<Grid> m_grid;
};

// Global because a Qt message handler is a plain function pointer and can carry no state of its
// own.
QStringList g_testerFailures;

// The model tester in Warning mode reports a broken rule as a log message containing FAIL, which
// would not fail the test by itself. The texts are gathered here and asserted empty at the end.
// Other messages are dropped while this handler is installed.
void collectTesterFailures(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg && text.contains(QLatin1String("FAIL")))
        g_testerFailures << text;
}

TEST_F(GridTest, ModelStaysConsistentThroughSortFilterEditAndReopen)
{
    g_testerFailures.clear();
    // Installed before the tester is constructed, so that no report of its can be missed.
    const QtMessageHandler previous = qInstallMessageHandler(collectTesterFailures);
    // Puts the old handler back even when an ASSERT leaves the test early. It is declared before
    // the tester, so it is destroyed after it and the tester's last messages still arrive here.
    struct Restore {
        QtMessageHandler h;
        ~Restore() { qInstallMessageHandler(h); }
    } restore { previous };
    // From here on the tester listens to the model's signals and rechecks its structure at each
    // one. The steps below are chosen to raise different signals: reorder, filter, insert,
    // refresh, close, other columns and no source.
    QAbstractItemModelTester tester(
        m_grid->view()->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(m_grid->view()->model()->rowCount(), 5);
    EXPECT_EQ(m_grid->columnCount(), ds()->fieldCount());
    ds()->setSort(QStringLiteral("ry_name DESC"));
    ds()->setFilterText(QStringLiteral("五"));
    // Only 王五 contains the typed character, so one of the five rows is left.
    EXPECT_EQ(m_grid->view()->model()->rowCount(), 1);
    ds()->setFilterText(QString());
    ASSERT_TRUE(ds()->append());
    ASSERT_TRUE(ds()->setValue(QStringLiteral("ry_name"), QStringLiteral("孙八")))
        << ds()->lastError().describe().toStdString();
    ASSERT_TRUE(ds()->post()) << ds()->lastError().describe().toStdString();
    EXPECT_EQ(m_grid->view()->model()->rowCount(), 6);
    ASSERT_TRUE(ds()->refresh());
    ds()->close();
    EXPECT_EQ(m_grid->view()->model()->rowCount(), 0);
    ds()->setSql(QStringLiteral("select ry_no, ry_name from w"));
    ASSERT_TRUE(ds()->open());
    // The new statement has two fields and no columns were set by hand, so the grid's columns
    // follow the dataset's fields.
    EXPECT_EQ(m_grid->columnCount(), 2);
    m_grid->setDataSource(nullptr);
    EXPECT_EQ(m_grid->view()->model()->rowCount(), 0);
    EXPECT_EQ(m_grid->columnCount(), 0);
    EXPECT_TRUE(g_testerFailures.isEmpty()) << g_testerFailures.join('\n').toStdString();
}

// A selection belongs to row ids and not to positions. Two rows are ticked in two ways, by check
// box and by Ctrl+click, and must be the same two workers after each change of order or content.
TEST_F(GridTest, SelectionByRowIdSurvivesSortFilterAndRefresh)
{
    m_grid->setMultiSelect(true);
    m_grid->show();
    QSignalSpy changed(m_grid.get(), &Grid::selectionChanged);
    clickCheck(0); // 张三
    QTest::mouseClick(
        m_grid->view()->viewport(), Qt::LeftButton, Qt::ControlModifier, cellCenter(2, 1)); // 王五
    ASSERT_EQ(selectedNames(), (QStringList { "张三", "王五" }));
    // A lower bound: each of the two clicks must announce a change, but how many signals one click
    // sends is left open.
    EXPECT_GE(changed.count(), 2);
    const QList<qint64> ids = m_grid->selectedRowIds();

    ds()->setSort(QStringLiteral("ry_name DESC"));
    EXPECT_EQ(m_grid->selectedCount(), 2);
    const QList<qint64> sortedIds = m_grid->selectedRowIds();
    // Compared as sets because selectedRowIds may list the same rows in another order once the
    // view is sorted.
    EXPECT_EQ(
        QSet<qint64>(sortedIds.begin(), sortedIds.end()), QSet<qint64>(ids.begin(), ids.end()));
    const QStringList sortedNames = selectedNames();
    EXPECT_EQ(
        QSet<QString>(sortedNames.begin(), sortedNames.end()), (QSet<QString> { "张三", "王五" }));
    ds()->setFilterText(QStringLiteral("王"));
    // While a filter is on, only ticked rows that pass it are reported. 张三 is hidden here, yet the
    // count is back to 2 once the filter is removed, so the hidden tick was kept.
    EXPECT_EQ(selectedNames(), QStringList { "王五" });
    ds()->setFilterText(QString());
    ASSERT_TRUE(ds()->refresh());
    EXPECT_EQ(m_grid->selectedCount(), 2);

    // a second click on a check clears it; Space toggles the current row
    clickCheck(m_grid->selectedRows().first());
    EXPECT_EQ(m_grid->selectedCount(), 1);
    m_grid->clearSelection();
    // Making a row current does not tick it: row 3 is selected only by the Space that follows.
    m_grid->setCurrentViewRow(3);
    QTest::keyClick(m_grid->view(), Qt::Key_Space);
    EXPECT_EQ(m_grid->selectedRows(), QList<int> { 3 });
    QTest::keyClick(m_grid->view(), Qt::Key_Space);
    EXPECT_EQ(m_grid->selectedCount(), 0);

    // shift-click selects the range from the last ticked row
    clickCheck(1);
    // The anchor is row 1, ticked just before, so the range is 1 to 3 with both ends included.
    clickCheck(3, Qt::ShiftModifier);
    EXPECT_EQ(m_grid->selectedRows(), (QList<int> { 1, 2, 3 }));
    m_grid->selectAll();
    EXPECT_EQ(m_grid->selectedCount(), 5);

    // a new statement starts an empty selection
    ds()->close();
    ds()->setSql(QStringLiteral("select * from w order by id"));
    ASSERT_TRUE(ds()->open());
    // The same table is read again and nothing is ticked, so closing and opening with a new
    // statement drops the selection, unlike refresh().
    EXPECT_EQ(m_grid->selectedCount(), 0);
}

TEST_F(GridTest, CellClicksSelectAsInEveryDesktopList)
{
    // A plain click chooses the clicked row alone, Ctrl+click adds or removes one, Shift+click
    // the range from the last plain or Ctrl click, Ctrl+Shift adds that range; the check
    // boxes of the indicator show the same rows. (In cells that cannot be typed into: a
    // plain click into an editable cell keeps the ticks, see below.)
    m_grid->setMultiSelect(true);
    m_grid->setReadOnly(true);
    m_grid->show();
    // One click and the complete selection expected after it. The entries are not independent:
    // each starts from the selection and the anchor left by the one before, so inserting or moving
    // one changes the results below it.
    struct Click {
        int row;
        Qt::KeyboardModifiers mods;
        QList<int> selected;
    };
    // Traced from the third entry: Ctrl on 2 and on 0 builds {0,2,4}, and Ctrl on 2 again removes
    // it but leaves the anchor there. Shift on 3 gives {2,3}, and Shift on 0 still counts from 2
    // and gives {0,1,2}, so a Shift click does not move the anchor. Ctrl on 4 moves it to 4, and
    // Ctrl+Shift on 3 adds 3 to 4 to what is there.
    const Click clicks[] = {
        { 1, {}, { 1 } },
        { 4, {}, { 4 } },
        { 2, Qt::ControlModifier, { 2, 4 } },
        { 0, Qt::ControlModifier, { 0, 2, 4 } },
        { 2, Qt::ControlModifier, { 0, 4 } },
        { 3, Qt::ShiftModifier, { 2, 3 } }, // from the last Ctrl click, row 2
        { 0, Qt::ShiftModifier, { 0, 1, 2 } },
        { 4, Qt::ControlModifier, { 0, 1, 2, 4 } },
        { 3, Qt::ControlModifier | Qt::ShiftModifier, { 0, 1, 2, 3, 4 } },
        { 3, {}, { 3 } },
    };
    for (const Click &c : clicks) {
        QTest::mouseClick(m_grid->view()->viewport(), Qt::LeftButton, c.mods, cellCenter(c.row, 1));
        EXPECT_EQ(m_grid->selectedRows(), c.selected) << "click on row " << c.row;
        // The cursor follows every click, also the Ctrl click that takes the tick off the row it
        // lands on.
        EXPECT_EQ(ds()->currentRow(), c.row);
        for (int r = 0; r < 5; ++r)
            EXPECT_EQ(m_grid->isRowSelected(r), c.selected.contains(r)) << "tick of row " << r;
    }
    // In the frozen columns alike.
    m_grid->setFrozenColumns(2);
    // The frozen columns are drawn by a separate table view lying over the main one. A click there
    // has to be computed from that view's own rectangles and sent to its viewport.
    QTableView *frozen = static_cast<GridView *>(m_grid->view())->frozenView();
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {},
        frozen->visualRect(frozen->model()->index(1, 0)).center());
    EXPECT_EQ(m_grid->selectedRows(), QList<int> { 1 });
    // The anchor set by the plain click on row 1 in the frozen view serves the Shift click as
    // well, giving rows 1 to 3.
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, Qt::ShiftModifier,
        frozen->visualRect(frozen->model()->index(3, 0)).center());
    EXPECT_EQ(m_grid->selectedRows(), (QList<int> { 1, 2, 3 }));
    // Without multi-select a click selects nothing.
    m_grid->setMultiSelect(false);
    QTest::mouseClick(m_grid->view()->viewport(), Qt::LeftButton, {}, cellCenter(2, 1));
    EXPECT_EQ(m_grid->selectedCount(), 0);
    // The click still moves the dataset to row 2; only ticking is switched off.
    EXPECT_EQ(ds()->currentRow(), 2);
}

// A plain click into a cell that can be typed into keeps the ticks (the clerk types the
// attendance of a ticked worker), and with none ticked chooses the row; a click into a
// read-only column of the same grid still chooses the row alone.
TEST_F(GridTest, ClickIntoAnEditableCellKeepsTheTicks)
{
    m_grid->setMultiSelect(true);
    QList<GridColumn> cols;
    for (const char *f : { "ry_no", "ry_name", "qty" }) {
        GridColumn c;
        c.field = QString::fromLatin1(f);
        // Only qty can be typed into, so one grid offers both kinds of cell for the clicks below.
        c.readOnly = c.field != QLatin1String("qty");
        cols << c;
    }
    m_grid->setColumns(cols);
    m_grid->show();
    const int qty = m_grid->columnOfField(QStringLiteral("qty"));
    // with nothing ticked it chooses its row as any click does
    QTest::mouseClick(m_grid->view()->viewport(), Qt::LeftButton, {}, cellCenter(1, qty));
    EXPECT_EQ(m_grid->selectedRows(), QList<int> { 1 });
    // The click on qty ticked row 1, so a click on its check box removes that tick and leaves an
    // empty selection to start from.
    clickCheck(1, Qt::NoModifier);
    ASSERT_EQ(m_grid->selectedCount(), 0);
    // Check box clicks without a modifier add up, whereas plain clicks on read-only cells replace
    // the selection.
    for (int r : { 0, 2, 3 })
        clickCheck(r, Qt::NoModifier);
    ASSERT_EQ(m_grid->selectedRows(), (QList<int> { 0, 2, 3 }));
    for (int r : { 2, 4 }) { // a ticked row and another one
        QTest::mouseClick(m_grid->view()->viewport(), Qt::LeftButton, {}, cellCenter(r, qty));
        EXPECT_EQ(m_grid->selectedRows(), (QList<int> { 0, 2, 3 })) << "click on row " << r;
        // The ticks stay but the cursor moves, so the row being typed into need not be one of the
        // ticked rows.
        EXPECT_EQ(ds()->currentRow(), r);
    }
    // Ctrl still adds and removes
    QTest::mouseClick(m_grid->view()->viewport(), Qt::LeftButton, Qt::ControlModifier, cellCenter(4, qty));
    EXPECT_EQ(m_grid->selectedRows(), (QList<int> { 0, 2, 3, 4 }));
    QTest::mouseClick(m_grid->view()->viewport(), Qt::LeftButton, {}, cellCenter(1, 1));
    // Column 1 is ry_name, which is read-only, so the four ticks give way to the clicked row.
    EXPECT_EQ(m_grid->selectedRows(), QList<int> { 1 });
}

// A double-click on a ticked row reaches its handler with every tick (its first click chose
// the row alone for a moment); on a row without a tick it chooses that row alone. Enter, where
// the grid is told so, acts as the double-click on the current row.
TEST_F(GridTest, DoubleClickAndEnterOnATickedRowKeepTheTicks)
{
    m_grid->setMultiSelect(true);
    m_grid->setReadOnly(true);
    m_grid->show();
    // Holds the selection as the handler sees it at the moment of each dblClick. Reading it
    // afterwards would not show whether the ticks were back in time.
    QList<QList<int>> atDoubleClick;
    QObject::connect(m_grid.get(), &Grid::dblClick, m_grid.get(),
        [&] { atDoubleClick << m_grid->selectedRows(); });
    QWidget *viewport = m_grid->view()->viewport();
    // Sends the plain click first, as a real double-click does. That click narrows the selection
    // to one row, so the grid has to bring the earlier ticks back before it emits dblClick.
    auto doubleClick = [&](int row) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCenter(row, 1));
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, cellCenter(row, 1));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, cellCenter(row, 1));
    };
    for (int r : { 0, 2, 4 })
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, cellCenter(r, 1));
    doubleClick(2);
    doubleClick(3);
    ASSERT_EQ(atDoubleClick.size(), 2);
    // Row 2 was among the ticks {0,2,4}, so all three are back. Row 3 was not, so the second entry
    // holds row 3 alone.
    EXPECT_EQ(atDoubleClick[0], (QList<int> { 0, 2, 4 }));
    EXPECT_EQ(atDoubleClick[1], QList<int> { 3 });
    EXPECT_EQ(m_grid->selectedRows(), QList<int> { 3 });

    // Enter: nothing unless the grid is told; then the ticks stay on a ticked row
    for (int r : { 1, 4 })
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, cellCenter(r, 1));
    // Key events need the view focused. The last Ctrl click was on row 4, so that is the current
    // row Enter acts on.
    m_grid->view()->setFocus();
    QTest::keyClick(m_grid->view(), Qt::Key_Return);
    EXPECT_EQ(atDoubleClick.size(), 2);
    m_grid->setEnterActsAsDblClick(true);
    QTest::keyClick(m_grid->view(), Qt::Key_Return);
    ASSERT_EQ(atDoubleClick.size(), 3);
    // Row 3 was left selected by the second double-click and Ctrl added 1 and 4. Current row 4 is
    // ticked, so all three reach the handler.
    EXPECT_EQ(atDoubleClick[2], (QList<int> { 1, 3, 4 }));
    ASSERT_TRUE(m_grid->setCurrentViewRow(0));
    QTest::keyClick(m_grid->view(), Qt::Key_Return);
    ASSERT_EQ(atDoubleClick.size(), 4);
    // Row 0 has no tick, so Enter chooses it alone, the same rule as for a double-click.
    EXPECT_EQ(atDoubleClick[3], QList<int> { 0 });
}

// A footer sum wider than its column widens the column: no digit of a sum is cut.
TEST_F(GridTest, ColumnsAreWideEnoughForTheirFooters)
{
    // Four rows get 111.8753 and the fifth keeps its 10, so the sum is 4 x 111.8753 + 10 =
    // 457.5012, much wider than the 20 pixels given to the column.
    widgetstest::exec(conn(), QStringLiteral("update w set qty=111.8753 where id<5"));
    ASSERT_TRUE(ds()->refresh());
    GridColumn c;
    c.field = QStringLiteral("qty");
    c.width = 20;
    c.footer = QStringLiteral("sum");
    m_grid->setColumns({ c });
    m_grid->setFooterRows(1);
    m_grid->show();
    const QString sum = m_grid->footerText(0);
    EXPECT_EQ(sum, QStringLiteral("457.5012"));
    // Measured with the footer widget's own font, because that is the font the sum is painted in.
    // The cell must hold the text plus at least 7 pixels.
    const QFontMetrics metrics(m_grid->findChild<QWidget *>(QStringLiteral("footer"))->font());
    EXPECT_GE(m_grid->view()->columnWidth(0), metrics.horizontalAdvance(sum) + 7);
    // widths restored from the settings do not cut it either
    m_grid->setColumnWidths(QStringLiteral("qty=10"));
    EXPECT_GE(m_grid->view()->columnWidth(0), metrics.horizontalAdvance(sum) + 7);
}

// A column's footer is a keyword or a text: "sum" and "count" are computed over the rows in view,
// another text is shown as it is, and an empty one leaves the cell blank.
TEST_F(GridTest, FooterSumsCountsAndFixedTexts)
{
    QList<GridColumn> cols;
    const QList<QPair<QString, QString>> spec = { { "ry_no", "合计" }, { "ry_name", "count" },
        { "qty", "sum" }, { "n", "sum" }, { "price", "sum" }, { "riqi", "" } };
    for (const auto &[field, footer] : spec) {
        GridColumn c;
        c.field = field;
        c.footer = footer;
        cols << c;
    }
    m_grid->setColumns(cols);
    m_grid->setFooterRows(1);
    struct Case {
        int column;
        const char *text;
    };
    // The sum of n is 3 + 5 + 7 + 11 + 13 = 39. Money sums keep the decimals they need and drop
    // trailing zeros, hence 16.6001 beside 1.5.
    const Case cases[]
        = { { 0, "合计" }, { 1, "5" }, { 2, "16.6001" }, { 3, "39" }, { 4, "1.5" }, { 5, "" } };
    for (const Case &c : cases)
        EXPECT_EQ(m_grid->footerText(c.column), QString::fromUtf8(c.text)) << c.column;

    // a posted change and a filter are followed
    ASSERT_TRUE(m_grid->setCellText(4, QStringLiteral("qty"), QStringLiteral("0.9999")));
    // Row 4 held 10, so the sum becomes 16.6001 - 10 + 0.9999 = 7.6, with no trailing zeros.
    EXPECT_EQ(m_grid->footerText(2), "7.6");
    ds()->setFilterText(QStringLiteral("张三"));
    // Only 张三 is left in view, so the count is 1 and the sum of n is that row's own 3.
    EXPECT_EQ(m_grid->footerText(1), "1");
    EXPECT_EQ(m_grid->footerText(3), "3");
}

TEST_F(GridTest, PickListShowsTheMeaningOfACodeAndKeepsTheValue)
{
    GridColumn n;
    n.field = QStringLiteral("n");
    n.title = QStringLiteral("类别");
    // keyList and pickList are matched by position: stored 3 shows the first text, 5 the second, 7
    // the third. Values without a key, here 11 and 13, are shown as stored.
    n.keyList = QStringList { "3", "5", "7" };
    n.pickList = QStringList { "①批量新增", "②均摊", "③按系数" };
    m_grid->setColumns({ n });
    QAbstractItemModel *model = m_grid->view()->model();
    const char *const shown[] = { "①批量新增", "②均摊", "③按系数", "11", "13" };
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(model->index(r, 0).data(Qt::DisplayRole).toString(), QString::fromUtf8(shown[r]));
    EXPECT_EQ(model->index(1, 0).data(Qt::EditRole).toString(), "5"); // the stored value
}

// When no columns are set the grid makes one per field and chooses its width from the caption and
// the texts. Room for the sort arrow is included from the start, so sorting later does not cut the
// caption.
TEST_F(GridTest, ColumnsMadeForFieldsFitTheirCaptionAndTexts)
{
    const QFontMetrics metrics(m_grid->view()->font());
    // ry_name holds 钱七 and the other names; the caption alone is wider for ry_no
    const int name = m_grid->columnOfField("ry_name");
    ASSERT_GE(name, 0);
    EXPECT_GE(m_grid->column(name).width, metrics.horizontalAdvance("ry_name ▼") + 8);
    EXPECT_GE(m_grid->fittingWidth("ry_name", "一个很长很长的标题"),
        metrics.horizontalAdvance("一个很长很长的标题 ▼") + 8);
    // With a caption of one character and short values the width still lies between 40 and 300
    // pixels.
    EXPECT_LE(m_grid->fittingWidth("ry_no", "号"), 300);
    EXPECT_GE(m_grid->fittingWidth("ry_no", "号"), 40);
}

TEST_F(GridTest, TitleClickTogglesTheMarkerThenEmits)
{
    m_grid->show();
    QSignalSpy spy(m_grid.get(), &Grid::titleBtnClick);
    QList<SortMarker> seen;
    // Reads the marker from inside the handler. This shows that it has changed before the signal
    // is sent, which a handler that sorts by the marker relies on.
    QObject::connect(m_grid.get(), &Grid::titleBtnClick, m_grid.get(),
        [&](int column, const QString &) { seen << m_grid->sortMarker(column); });
    QHeaderView *header = m_grid->view()->horizontalHeader();
    const int col = m_grid->columnOfField(QStringLiteral("ry_name"));
    // Aims at the middle of the section, because a press near its edge would start a column resize
    // instead of a title click.
    auto clickTitle = [&](int c) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) / 2,
                header->height() / 2));
    };
    clickTitle(col);
    clickTitle(col);
    clickTitle(col);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toInt(), col);
    EXPECT_EQ(spy.at(0).at(1).toString(), "ry_name");
    // From no marker the first click gives Down, and later clicks alternate between Up and Down
    // without returning to none.
    EXPECT_EQ(seen, (QList<SortMarker> { SortMarker::Down, SortMarker::Up, SortMarker::Down }));
    spy.clear();
    // ascending (Down, the first click) points up
    EXPECT_TRUE(m_grid->view()->model()->headerData(col, Qt::Horizontal).toString().endsWith("▲"));
    clickTitle(col);
    // The three clicks above ended at Down, shown as ▲, so this fourth one turns the marker to Up,
    // shown as ▼.
    EXPECT_TRUE(m_grid->view()->model()->headerData(col, Qt::Horizontal).toString().endsWith("▼"));

    const int other = m_grid->columnOfField(QStringLiteral("qty"));
    clickTitle(other);
    // Only one column carries a marker. Clicking another title clears the old one, and its caption
    // loses the arrow, while the new column starts at Down.
    EXPECT_EQ(m_grid->sortMarker(col), SortMarker::None);
    EXPECT_EQ(m_grid->sortMarker(other), SortMarker::Down);
    EXPECT_EQ(m_grid->view()->model()->headerData(col, Qt::Horizontal).toString(), "ry_name");
}

// A title click sorts as the engine orders: names by pinyin (吴 wu after 孙 sun after 李 li),
// Latin letters and digits before Chinese, case left aside, empty values first; numbers and
// dates by value; the second click descending.
TEST_F(GridTest, TitleSortOrdersAsTheEngine)
{
    // The identity column records the order of insertion, which gives every comparison below a
    // definite order for equal values.
    widgetstest::exec(conn(),
        QStringLiteral("create table s (id int identity(1,1) primary key, ry_name nvarchar(20), "
                       "qty money, riqi datetime)"));
    // The rows hold the hard cases on purpose: a null in each column, abc and ABC differing only
    // in case, 5 twice in qty, a negative and a tiny amount, and dates on both sides of a year's
    // end.
    const QList<QVariantList> rows = {
        { "吴军", "12.5", "2026-12-03" }, { "周艳", "3", "2026-11-30" }, { "孙建华", QVariant(), "2027-01-02" },
        { "张敏", "100", QVariant() }, { "李四", "-1", "2026-12-01" }, { QVariant(), "0.0001", "2026-12-02" },
        { "abc", "7", "2026-01-01" }, { "ABD", "7.5", "2025-12-31" }, { "9号", "2", "2026-06-06" },
        { "欧阳明华", "5", "2026-06-07" }, { "王五", "5", "2026-06-05" }, { "ABC", "1", "2026-02-02" },
    };
    for (const QVariantList &r : rows)
        widgetstest::exec(conn(), QStringLiteral("insert into s (ry_name,qty,riqi) values (?,?,?)"),
            hostdb::Params(r));
    openWorkers(QStringLiteral("select * from s order by id"));
    // Set again after reopening, so that the grid takes its columns and rows from the new table.
    m_grid->setDataSource(source());
    m_grid->show();
    // the handler of the module's lists: ascending when the title shows Down
    QObject::connect(m_grid.get(), &Grid::titleBtnClick, m_grid.get(), [this](int column, const QString &field) {
        ds()->setSort(m_grid->sortMarker(column) == SortMarker::Down ? field : field + QStringLiteral(" DESC"));
    });
    QHeaderView *header = m_grid->view()->horizontalHeader();
    auto clickTitle = [&](const char *field) {
        const int c = m_grid->columnOfField(QString::fromLatin1(field));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2));
    };
    auto ids = [this] {
        QStringList out;
        for (int r = 0; r < ds()->rowCount(); ++r)
            out << ds()->value(r, ds()->fieldIndex(QStringLiteral("id"))).toString();
        return out;
    };
    // Asks the database itself for the expected order, so the test compares two sorts and does not
    // depend on a list written by hand for each field.
    auto engine = [this](const char *order) {
        QStringList out;
        const hostdb::QueryResult r = conn()->query(QStringLiteral("select id from s order by ") + QString::fromLatin1(order));
        for (const QVariantList &row : r.rows)
            out << row.value(0).toString();
        return out;
    };
    // One text, one money and one date field. The id after the field settles ties in the engine
    // the way the dataset does, by original order.
    const struct {
        const char *field;
        const char *order;
    } cases[] = { { "ry_name", "ry_name, id" }, { "qty", "qty, id" }, { "riqi", "riqi, id" } };
    for (const auto &c : cases) {
        // Each field is new to the marker at this point, so its first click always sorts ascending
        // and its second descending.
        clickTitle(c.field);
        EXPECT_EQ(ids(), engine(c.order)) << c.field;
        clickTitle(c.field);
        // descending by the same key (ties keep their order)
        EXPECT_EQ(ids(), engine((QByteArray(c.field) + " desc, id").constData())) << c.field;
    }
    // The previous sort was riqi descending, which had ABC above abc. They come out as abc, ABC,
    // so ties follow the original row order and not the order last shown.
    clickTitle("ry_name");
    QStringList shown;
    for (int r = 0; r < ds()->rowCount(); ++r)
        shown << ds()->value(r, ds()->fieldIndex(QStringLiteral("ry_name"))).toString();
    // "abc" and "ABC" are one text to the order: they keep their order
    EXPECT_EQ(shown, (QStringList { QString(), "9号", "abc", "ABC", "ABD", "李四", "欧阳明华", "孙建华",
                         "王五", "吴军", "张敏", "周艳" }));
}

// The title header measures a text once; it must size its sections as the plain header
// does, through new titles, a reopen and a new font.
TEST_F(GridTest, TitleHeaderMeasuresAsThePlainHeader)
{
    m_grid->show();
    QHeaderView *titles = m_grid->view()->horizontalHeader();
    ASSERT_NE(qobject_cast<TitleHeader *>(titles), nullptr);
    // A standard header on the same model serves as the reference. It belongs to no view and is
    // never shown; only its size hints are used.
    QHeaderView plain(Qt::Horizontal);
    plain.setModel(m_grid->view()->model());
    auto same = [&](const char *when) {
        // The font is copied before each comparison because the plain header is no child of the
        // grid and would not follow a change of font.
        plain.setFont(titles->font());
        for (int c = 0; c < titles->count(); ++c)
            EXPECT_EQ(titles->sectionSizeHint(c), plain.sectionSizeHint(c)) << when << " " << c;
        EXPECT_EQ(titles->sizeHint(), plain.sizeHint()) << when;
    };
    same("first");
    const QSize before = titles->sizeHint();
    m_grid->setColumnTitle(QStringLiteral("ry_name"), QStringLiteral("一个很长很长很长很长的标题"));
    same("longer title");
    // Checks that the hint really grew. Equal hints alone would also be found if both headers had
    // kept their old measurements.
    EXPECT_GT(titles->sizeHint().width(), before.width());
    m_grid->setColumnTitle(QStringLiteral("ry_name"), QString());
    same("no title");
    ASSERT_TRUE(ds()->refresh());
    same("refreshed");
    QFont big = titles->font();
    big.setPointSize(big.pointSize() * 2);
    titles->setFont(big);
    same("bigger font");
    // The doubled font must raise the height, so a measurement stored for the old font may not be
    // used again.
    EXPECT_GT(titles->sizeHint().height(), before.height());
}

TEST_F(GridTest, SearchPanelFiltersWhileTypingAndCancelRemovesIt)
{
    m_grid->setSearchPanel(true);
    m_grid->show();
    auto *edit = m_grid->findChild<QLineEdit *>(QStringLiteral("searchPanel"));
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->isVisible());
    // Every ry_no starts with 00, so all five rows pass. The next key makes the text 004, which
    // only one row contains.
    QTest::keyClicks(edit, QStringLiteral("00"));
    EXPECT_EQ(m_grid->view()->model()->rowCount(), 5);
    QTest::keyClicks(edit, QStringLiteral("4"));
    EXPECT_EQ(m_grid->view()->model()->rowCount(), 1);
    EXPECT_TRUE(m_grid->searchActive());
    // hidden columns are not searched
    m_grid->cancelSearch();
    m_grid->setColumnVisible(QStringLiteral("ry_no"), false);
    // cancelSearch emptied the box before this, so the text is 004 and not added to the earlier
    // one. With ry_no hidden, no other column contains it.
    QTest::keyClicks(edit, QStringLiteral("004"));
    EXPECT_EQ(m_grid->view()->model()->rowCount(), 0);
    m_grid->cancelSearch();
    m_grid->setColumnVisible(QStringLiteral("ry_no"), true);
    // a text typed before a new statement filters the new rows
    QTest::keyClicks(edit, QStringLiteral("002"));
    ds()->close();
    ds()->setSql(QStringLiteral("select ry_name, ry_no from w"));
    ASSERT_TRUE(ds()->open());
    // The search text outlives the statement and is applied to the new rows, although ry_no is now
    // the second field.
    EXPECT_EQ(m_grid->view()->model()->rowCount(), 1);
    m_grid->cancelSearch();
    EXPECT_FALSE(m_grid->searchActive());
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_FALSE(ds()->isFiltered());
    EXPECT_EQ(m_grid->view()->model()->rowCount(), 5);
}

TEST_F(GridTest, FrozenColumnsStayInPlaceWhileTheRestScrolls)
{
    // Small enough that both scroll bars have a range. In a grid that shows everything the
    // scrolling below would prove nothing.
    m_grid->resize(300, 240);
    m_grid->setFrozenColumns(2);
    m_grid->show();
    QTest::qWait(10);
    auto *frozen = m_grid->findChild<QTableView *>(QStringLiteral("frozenView"));
    ASSERT_TRUE(frozen);
    EXPECT_TRUE(frozen->isVisible());
    // The frozen view shares all columns with the main view and hides those from the frozen count
    // onwards, so column numbers mean the same in both.
    EXPECT_FALSE(frozen->isColumnHidden(0));
    EXPECT_FALSE(frozen->isColumnHidden(1));
    EXPECT_TRUE(frozen->isColumnHidden(2));
    QTableView *view = m_grid->view();
    EXPECT_EQ(frozen->width(), view->columnWidth(0) + view->columnWidth(1));
    const QPoint before = frozen->pos();
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    EXPECT_EQ(frozen->pos(), before);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    // The two views scroll vertically as one, otherwise the frozen cells would stand beside the
    // wrong rows.
    EXPECT_EQ(frozen->verticalScrollBar()->value(), view->verticalScrollBar()->value());
    m_grid->setFrozenColumns(0);
    EXPECT_FALSE(frozen->isVisible());
}

TEST_F(GridTest, ColumnWidthsRoundTripAsText)
{
    // Entries are read leniently: spaces around a name are ignored and case does not matter. An
    // unknown column, an entry without a value and a width that is not a number do not stop the
    // others from being applied.
    m_grid->setColumnWidths(QStringLiteral("ry_name=150, QTY=61,nosuch=99,bad,price=x"));
    EXPECT_EQ(m_grid->view()->columnWidth(m_grid->columnOfField("ry_name")), 150);
    EXPECT_EQ(m_grid->view()->columnWidth(m_grid->columnOfField("qty")), 61);
    const QString text = m_grid->columnWidths();
    EXPECT_TRUE(text.contains("ry_name=150"));
    EXPECT_TRUE(text.contains("qty=61"));
    EXPECT_FALSE(text.contains("nosuch"));

    Grid other;
    other.setDataSource(source());
    other.setColumnWidths(text);
    // Text written by one grid gives the same text when read by another on the same source.
    EXPECT_EQ(other.columnWidths(), text);
    // a width dragged by the user is what is saved
    other.view()->setColumnWidth(other.columnOfField("n"), 123);
    EXPECT_TRUE(other.columnWidths().contains("n=123"));
}

TEST_F(GridTest, DrawHookColoursCells)
{
    // The hook is asked per cell with the view row and the field name, so it can colour a whole
    // row or a single cell.
    m_grid->setDrawHook([](int row, const QString &field, CellStyle &style) {
        if (row == 1)
            style.background = QColor(255, 0, 0);
        if (row == 2 && field == QLatin1String("ry_name"))
            style.background = QColor(0, 0, 255);
    });
    m_grid->show();
    // Moves the current row away from the rows that are examined, so its highlight cannot cover
    // their colours.
    m_grid->setCurrentViewRow(4);
    QTest::qWait(10);
    const QImage image = m_grid->view()->viewport()->grab().toImage();
    auto pixel = [&](int row, int column) {
        const QRect r = m_grid->view()->visualRect(m_grid->view()->model()->index(row, column));
        // Two pixels in from the corner lies past the cell's border and before its text, so the
        // colour read is the background.
        return image.pixelColor(r.left() + 2, r.top() + 2);
    };
    const int nameCol = m_grid->columnOfField("ry_name");
    EXPECT_EQ(pixel(1, 0), QColor(255, 0, 0));
    EXPECT_EQ(pixel(1, nameCol), QColor(255, 0, 0));
    EXPECT_EQ(pixel(2, nameCol), QColor(0, 0, 255));
    // The colour set for one cell must not carry over to its neighbours, nor row 1's red to row 0.
    EXPECT_NE(pixel(2, 0), QColor(0, 0, 255));
    EXPECT_NE(pixel(0, 0), QColor(255, 0, 0));
}

TEST_F(GridTest, EditedCellsAreWrittenWhenTheRowIsLeftOrEnterIsPressed)
{
    m_grid->show();
    m_grid->activateWindow();
    // A widget gets keyboard focus only in an active window, and the editor is found below through
    // the application's focus widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_grid.get()));
    QTableView *view = m_grid->view();
    view->setFocus();
    const int qtyCol = m_grid->columnOfField("qty");
    // type into a cell, Enter: posted
    view->setCurrentIndex(view->model()->index(1, qtyCol));
    // Typing on a cell opens its editor with this character already in it, so the text continues
    // as 42.5.
    QTest::keyClick(view, '4');
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != view);
    // Created after the 4 was typed, so it counts only the keys sent to the editor: 2, the point,
    // 5 and Return, which makes four.
    QSignalSpy keys(m_grid.get(), &Grid::keyPress);
    QTest::keyClicks(editor, QStringLiteral("2.5"));
    QTest::keyClick(editor, Qt::Key_Return);
    // the delegate commits on Enter through the event loop; the editor's keys reach the
    // grid's handler from there too
    QCoreApplication::processEvents();
    ASSERT_EQ(keys.count(), 4);
    EXPECT_EQ(keys.last().at(0).toInt(), int(Qt::Key_Return));
    EXPECT_FALSE(ds()->isEditing());
    EXPECT_EQ(scalar("select qty from w where ry_no='002'").toDouble(), 42.5);

    // setData without Enter keeps the row in edit until another row becomes current
    ASSERT_TRUE(view->model()->setData(view->model()->index(1, m_grid->columnOfField("n")), "77"));
    EXPECT_TRUE(ds()->isEditing());
    // Read from the database, where the old 5 still stands: the 77 is so far only in the dataset's
    // edit buffer.
    EXPECT_EQ(scalar("select n from w where ry_no='002'").toInt(), 5);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_FALSE(ds()->isEditing());
    EXPECT_EQ(ds()->currentRow(), 2);
    // Moving down to row 2 posted the row that was left, so the database now holds 77.
    EXPECT_EQ(scalar("select n from w where ry_no='002'").toInt(), 77);

    // a non-number is refused with a message and nothing changes
    EXPECT_FALSE(m_grid->setCellText(0, QStringLiteral("n"), QStringLiteral("1a")));
    EXPECT_TRUE(recorded().contains(QStringLiteral("只能填写数字")));
    // The refused text does not even put the row into edit, so nothing is left over to be posted
    // later.
    EXPECT_FALSE(ds()->isEditing());
    EXPECT_EQ(scalar("select n from w where ry_no='001'").toInt(), 3);

    // read-only grids give no editor
    m_grid->setReadOnly(true);
    EXPECT_FALSE(view->model()->flags(view->model()->index(0, qtyCol)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m_grid->setCellText(0, QStringLiteral("qty"), QStringLiteral("1")));
}

// Destroying the grid while a cell is being typed into must neither crash nor save: the typed 9 is
// dropped and the stored 3 stays.
TEST_F(GridTest, DestroyedWithAnOpenCellEditor)
{
    m_grid->show();
    m_grid->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_grid.get()));
    QTableView *view = m_grid->view();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, m_grid->columnOfField("n")));
    QTest::keyClick(view, '9');
    ASSERT_NE(QApplication::focusWidget(), view);
    m_grid.reset();
    EXPECT_EQ(scalar("select n from w where ry_no='001'").toInt(), 3);
}

// Disabling the source empties the grid without touching the dataset. Changes made meanwhile are
// not shown, but they are picked up when the source is enabled again.
TEST_F(GridTest, ADisabledDataSourceShowsNothing)
{
    QAbstractItemModel *model = m_grid->view()->model();
    source()->setEnabled(false);
    EXPECT_EQ(model->rowCount(), 0);
    ds()->setFilterText(QStringLiteral("张"));   // passes nothing on meanwhile
    EXPECT_EQ(model->rowCount(), 0);
    source()->setEnabled(true);
    // The filter set while disabled is in force at once: of the five names only 张三 contains the
    // character.
    EXPECT_EQ(model->rowCount(), 1);
}

// A logical field is shown by its check state alone. Its display text is empty so that no word is
// painted beside the box.
TEST_F(GridTest, LogicalCellsAreCheckBoxes)
{
    QAbstractItemModel *model = m_grid->view()->model();
    const QModelIndex flag = model->index(1, m_grid->columnOfField("flag"));
    EXPECT_EQ(model->data(flag, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_TRUE(model->data(flag, Qt::DisplayRole).toString().isEmpty());
    EXPECT_TRUE(model->flags(flag) & Qt::ItemIsUserCheckable);
    // Ticking the box edits the field like typing does: the row goes into edit and is saved only
    // when it is left.
    ASSERT_TRUE(model->setData(flag, Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(ds()->isEditing());
    ASSERT_TRUE(m_grid->setCurrentViewRow(2)); // leaving the row saves it
    EXPECT_TRUE(scalar("select flag from w where ry_no='002'").toBool());
    m_grid->setReadOnly(true);
    EXPECT_FALSE(model->flags(flag) & Qt::ItemIsUserCheckable);
}

TEST_F(GridTest, ArrowsMoveTheDatasetAndSignalsArrive)
{
    m_grid->show();
    QSignalSpy keys(m_grid.get(), &Grid::keyPress);
    QSignalSpy ups(m_grid.get(), &Grid::mouseUp);
    QSignalSpy dbl(m_grid.get(), &Grid::dblClick);
    QSignalSpy cells(m_grid.get(), &Grid::cellClick);
    // With no editor to open, the keys go to navigation and to the keyPress signal.
    m_grid->setReadOnly(true);
    m_grid->view()->setFocus();
    m_grid->setCurrentViewRow(0);
    QTest::keyClick(m_grid->view(), Qt::Key_Down);
    QTest::keyClick(m_grid->view(), Qt::Key_Down);
    EXPECT_EQ(ds()->currentRow(), 2);
    QTest::keyClick(m_grid->view(), Qt::Key_Up);
    EXPECT_EQ(ds()->currentRow(), 1);
    QTest::keyClick(m_grid->view(), Qt::Key_Return);
    // Two downs, one up and Return: each key is reported, also those the view itself uses to move.
    ASSERT_EQ(keys.count(), 4);
    EXPECT_EQ(keys.at(3).at(0).toInt(), int(Qt::Key_Return));
    ds()->last();
    // The link works both ways: here the dataset moves and the view's current cell follows.
    EXPECT_EQ(m_grid->view()->currentIndex().row(), 4);

    QTest::mouseClick(m_grid->view()->viewport(), Qt::LeftButton, {}, cellCenter(3, 2));
    EXPECT_EQ(ups.count(), 1);
    ASSERT_EQ(cells.count(), 1);
    // cellClick carries the row first and then the column.
    EXPECT_EQ(cells.at(0).at(0).toInt(), 3);
    EXPECT_EQ(cells.at(0).at(1).toInt(), 2);
    QTest::mouseDClick(m_grid->view()->viewport(), Qt::LeftButton, {}, cellCenter(3, 2));
    EXPECT_EQ(dbl.count(), 1);
}

TEST_F(GridTest, SuspendedDisplayUpdatesGiveOneResetAfter)
{
    QAbstractItemModel *model = m_grid->view()->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    // Footer and columns are set before the spy is cleared, because setting them may reset the
    // model too and would spoil the count.
    m_grid->setFooterRows(1);
    GridColumn c;
    c.field = "n";
    c.footer = "sum";
    m_grid->setColumns({ c });
    resets.clear();
    // Between disableControls and enableControls the dataset tells the grid nothing, however many
    // rows are added or the cursor moved.
    ds()->disableControls();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ds()->append());
        ASSERT_TRUE(ds()->setValue(QStringLiteral("n"), 100));
        ASSERT_TRUE(ds()->post());
    }
    ds()->first();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changes.count(), 0);
    // The model goes on reporting the five rows it last announced although the dataset holds
    // eight. Views would otherwise meet rows they were never told of.
    EXPECT_EQ(model->rowCount(), 5);
    ds()->enableControls();
    // Three appends and a move are covered by a single reset, after which the footer is 39 + 3 x
    // 100 = 339.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model->rowCount(), 8);
    EXPECT_EQ(m_grid->footerText(0), "339");
}

// A hidden grid lays itself out and sums its footers only when shown or asked: whatever is
// read of it after a new set of rows is what a grid laid out at once shows, hidden and shown.
TEST_F(GridTest, HiddenGridReadAfterNewRowsAndWhenShown)
{
    GridColumn no, name, qty, n;
    no.field = "ry_no";
    no.width = 70;
    no.footer = QStringLiteral("合计");
    name.field = "ry_name";
    name.width = 110;
    name.footer = "count";
    qty.field = "qty";
    qty.width = 90;
    qty.footer = "sum";
    n.field = "n";
    n.width = 65;
    n.footer = "sum";
    m_grid->setColumns({ no, name, qty, n });
    m_grid->setFooterRows(1);
    m_grid->setFrozenColumns(2);
    ASSERT_FALSE(m_grid->isVisible());
    // The inner views are found by object name and not through view(), because calling view() is
    // itself a way of asking the grid for its layout. That way is tried at the end.
    auto *inner = m_grid->findChild<QTableView *>(QStringLiteral("view"));
    auto *frozen = m_grid->findChild<QTableView *>(QStringLiteral("frozenView"));
    ASSERT_TRUE(inner && frozen);

    struct Step {
        const char *sql; // rows added before the list is read again
        int qtyWidth; // the quantity column's width given while hidden
        const char *count, *qty, *n;
    };
    // The second step adds 2.0004 to qty and 11 to n, giving 18.6005 and 50. The third deletes
    // every row with n of 11 or more, the added one included, which leaves 3 + 5 + 7 = 15 and a
    // qty of 6.6.
    const Step steps[] = {
        { nullptr, 90, "5", "16.6001", "39" },
        { "insert into w (ry_no,ry_name,qty,n) values ('006','赵六',2.0004,11)", 120, "6", "18.6005", "50" },
        { "delete from w where n>=11", 75, "3", "6.6", "15" },
    };
    // Run once hidden and once shown with the same expectations, so putting off the work must not
    // be visible in any value. The last row's name is compared as well, to show that the model
    // holds the new rows.
    auto check = [&](const Step &s, const char *when) {
        EXPECT_EQ(m_grid->footerText(0), QStringLiteral("合计")) << when;
        EXPECT_EQ(m_grid->footerText(1), QString::fromUtf8(s.count)) << when << s.count;
        EXPECT_EQ(m_grid->footerText(2), QString::fromUtf8(s.qty)) << when << s.count;
        EXPECT_EQ(m_grid->footerText(3), QString::fromUtf8(s.n)) << when << s.count;
        const QString last = ds()->value(ds()->rowCount() - 1, ds()->fieldIndex("ry_name")).toString();
        EXPECT_EQ(inner->model()->index(ds()->rowCount() - 1, 1).data().toString(), last) << when;
    };
    for (const Step &s : steps) {
        m_grid->hide();
        // The column is a local copy, so the new width takes effect only through setColumns. Doing
        // this while hidden leaves the grid with both a layout and new rows to catch up on.
        qty.width = s.qtyWidth;
        m_grid->setColumns({ no, name, qty, n });
        if (s.sql)
            widgetstest::exec(conn(), QString::fromUtf8(s.sql));
        ds()->close();
        ASSERT_TRUE(ds()->open());
        // Moves the cursor while the grid is hidden; the view has to show this row as current once
        // it appears.
        ds()->last();
        check(s, "hidden");
        // shown: the view inside has the widths, the frozen columns and the current row
        m_grid->show();
        QTest::qWait(5);
        const int widths[] = { 70, 110, s.qtyWidth, 65 };
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(inner->columnWidth(c), widths[c]) << s.count << " column " << c;
        // The frozen view is as wide as its two columns, 70 + 110, whatever width qty was given.
        EXPECT_EQ(frozen->width(), 70 + 110) << s.count;
        EXPECT_EQ(inner->currentIndex().row(), ds()->rowCount() - 1) << s.count;
        check(s, "shown");
    }
    // hidden again and read through the view: laid out as when shown
    m_grid->hide();
    qty.width = 140;
    m_grid->setColumns({ no, name, qty, n });
    ds()->close();
    ASSERT_TRUE(ds()->open());
    EXPECT_EQ(m_grid->view()->columnWidth(2), 140);
    // Opening leaves the cursor on the first row, and the view reports that although the grid is
    // still hidden.
    EXPECT_EQ(m_grid->view()->currentIndex().row(), 0);
    EXPECT_EQ(m_grid->footerText(1), "3");
    // a value typed into the row being edited counts at once, hidden as shown
    ASSERT_TRUE(ds()->edit());
    ASSERT_TRUE(ds()->setValue(QStringLiteral("n"), 100));
    // The first row's 3 counts as the typed 100 before it is posted: 100 + 5 + 7 = 112. With 20 it
    // becomes 32.
    EXPECT_EQ(m_grid->footerText(3), "112");
    m_grid->show();
    ASSERT_TRUE(ds()->setValue(QStringLiteral("n"), 20));
    EXPECT_EQ(m_grid->footerText(3), "32");
    // Drops the typed value, so the row is not left in edit when the grid is torn down.
    ds()->cancel();
}

TEST_F(GridTest, RowHeightAndContextMenuAndPicture)
{
    m_grid->setRowHeight(40);
    EXPECT_EQ(m_grid->view()->rowHeight(0), 40);
    // Zero means the default height, so the rows shrink back from 40 while rowHeight() reports 0.
    m_grid->setRowHeight(0);
    EXPECT_EQ(m_grid->rowHeight(), 0);
    EXPECT_LT(m_grid->view()->rowHeight(0), 40);

    QMenu menu;
    menu.addAction(QStringLiteral("保存列宽"));
    m_grid->setContextMenu(&menu);
    m_grid->popupContextMenu(QPoint(10, 10));
    // A menu may serve several grids, so its handler asks which component it was opened on.
    EXPECT_EQ(Grid::popupComponent(&menu), m_grid.get());
    menu.hide();

    // the picture of a grid as a user sees it: ticks, numbers, titles, footer, colours
    GridColumn no, name, qty, n;
    no.field = "ry_no";
    no.title = QStringLiteral("人员编号");
    no.footer = QStringLiteral("合计");
    name.field = "ry_name";
    name.title = QStringLiteral("姓名");
    name.footer = "count";
    qty.field = "qty";
    qty.title = QStringLiteral("数量");
    qty.footer = "sum";
    n.field = "n";
    n.title = QStringLiteral("件数");
    n.footer = "sum";
    m_grid->setColumns({ no, name, qty, n });
    m_grid->setMultiSelect(true);
    m_grid->setFooterRows(1);
    m_grid->setFrozenColumns(2);
    m_grid->setAlternateRowColors(true);
    m_grid->setSearchPanel(true);
    // Ticked through the API, with the same effect as a click on the check boxes.
    m_grid->setRowSelected(1, true);
    m_grid->setRowSelected(3, true);
    m_grid->setDrawHook([](int row, const QString &, CellStyle &s) {
        if (row == 4)
            s.foreground = Qt::red;
    });
    m_grid->show();
    QTest::qWait(20);
    // Only the writing of the file is checked. The picture is meant to be looked at and is not
    // compared with another.
    EXPECT_TRUE(m_grid->grab().save(QStringLiteral("/tmp/widgets_grid.png")));

    // a read-only list with whole-row selection, scrolled right past its frozen columns
    Grid list;
    list.setDataSource(source());
    list.setReadOnly(true);
    list.setRowSelect(true);
    list.setFrozenColumns(2);
    list.setFooterRows(1);
    GridColumn qtySum;
    qtySum.field = "qty";
    qtySum.footer = "sum";
    QList<GridColumn> cols;
    // One column for each field, so the list is wider than its 420 pixels and can be scrolled
    // under the frozen part.
    for (const QString &f : ds()->fieldNames()) {
        GridColumn c;
        c.field = f;
        c.footer = f == QLatin1String("qty") ? QStringLiteral("sum") : QString();
        cols << c;
    }
    list.setColumns(cols);
    list.setDrawHook([](int row, const QString &, CellStyle &s) {
        if (row == 3)
            s.background = QColor(0xA6, 0xCA, 0xF0);
    });
    list.resize(420, 220);
    list.setCurrentViewRow(1);
    list.show();
    QTest::qWait(10);
    // Scrolled only after the list is shown and laid out, since the scroll bar has no proper range
    // before that.
    list.view()->horizontalScrollBar()->setValue(list.view()->horizontalScrollBar()->maximum());
    QTest::qWait(10);
    EXPECT_TRUE(list.grab().save(QStringLiteral("/tmp/widgets_list.png")));
}

} // namespace
