// Grid lifetime: a window with a grid closes without touching what its destruction freed
// (the sanitizer build sees every read of a freed view).

#include "widgetstest.h"

#include <host/widgets/grid.h>

#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

using namespace tessik;

namespace {

// Fills table w and opens the dataset before the test body, because the grid takes its rows from
// source(), which exists only after openWorkers().
class GridLifetime : public widgetstest::WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        makeWorkers();
        openWorkers();
    }
};

struct Closing {
    const char *name;
    int frozen;
    bool editorOpen;
    bool multi;
};

TEST_F(GridLifetime, WindowWithAGridClosesCleanly)
{
    const Closing cases[] = {
        { "plain", 0, false, false },
        { "frozen columns", 2, false, false },
        { "frozen columns, editor open", 2, true, false },
        { "frozen columns, check boxes, editor open", 1, true, true },
    };
    for (const Closing &c : cases) {
        SCOPED_TRACE(c.name);
        auto *window = new QWidget;
        // With this attribute close() also schedules the window's deletion, so the window lives on
        // the heap and is not deleted by hand.
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(window);
        // QPointer turns null when the grid is destroyed, which lets the test check its end
        // without reading freed memory.
        QPointer<Grid> grid = new Grid(window);
        layout->addWidget(grid);
        grid->setDataSource(source());
        grid->setFrozenColumns(c.frozen);
        grid->setMultiSelect(c.multi);
        window->resize(640, 320);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        auto *frozen = grid->findChild<QTableView *>(QStringLiteral("frozenView"));
        ASSERT_TRUE(frozen);
        QTableView *view = grid->view();
        if (c.frozen > 0) {
            // visualRect() gives viewport coordinates, so the click on row 1 goes to the viewport,
            // not to the view.
            const QRect cell = frozen->visualRect(frozen->model()->index(1, 0));
            QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, cell.center());
        }
        if (c.editorOpen) {
            view->setFocus();
            view->setCurrentIndex(view->model()->index(0, grid->columnOfField("ry_name")));
            // Typing starts an editor, which takes the focus; the check below proves it is open
            // when the window closes.
            QTest::keyClick(view, 'x');
            ASSERT_NE(QApplication::focusWidget(), view);
        }
        QPointer<QWidget> watch = window;
        EXPECT_TRUE(window->close());
        // processEvents() alone does not run deletions posted by deleteLater() here, so they are
        // delivered explicitly first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_TRUE(watch.isNull());
        EXPECT_TRUE(grid.isNull());
    }
}

} // namespace
