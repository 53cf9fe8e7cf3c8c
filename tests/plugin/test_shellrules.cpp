// The module right, the function keys and the release of the search filters.

#include "shellfixture.h"

#include <personnel/personnellists.h>
#include <plugin/quivform.h>
#include <plugin/shell.h>

#include <host/db/dataset.h>
#include <host/widgets/grid.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace shelltest;

namespace {

// Only a usermod row of the type 拓展 for the module's caption grants the module.
TEST(ModuleRight, RequiresTheTypeExtension)
{
    struct Case {
        const char *type;
        const char *func;
        bool opens;
    };
    const Case cases[] = { { "字段", "集体计件", false }, { "行权限", "集体计件", false },
        { "拓展", "计件工资", false }, { "拓展", "集体计件", true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.func);
        ShellFixture f;
        f.exec("insert into usermod (user_name,mod_table,mod_type,mod_func) values "
               "(?,'f_jijm',?,?)",
            { kViewer, QString::fromUtf8(c.type), QString::fromUtf8(c.func) });
        ASSERT_TRUE(f.open(kViewer));
        EXPECT_EQ(f.form() != nullptr, c.opens);
        EXPECT_EQ(f.messages->contains("无此权限"), !c.opens);
    }
}

// Counts the function keys that reach a widget.
class KeyCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key >= Qt::Key_F1 && key <= Qt::Key_F4)
                ++count;
        }
        return false;
    }
};

// F1 to F4 are the window's only while their button is shown; otherwise the focused control
// gets them.
TEST(FunctionKeys, ActOnlyWhenTheirButtonIsShown)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kAdmin));
    korvex::QuivForm *form = f.form();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    QLineEdit *focus = form->personnel()->fieldChooser()->lineEdit();
    ASSERT_NE(focus, nullptr);
    focus->setFocus();
    KeyCounter counter;
    focus->installEventFilter(&counter);
    const Qt::Key keys[] = { Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4 };
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        QPushButton *button = form->functionButton(n);
        ASSERT_NE(button, nullptr);
        button->setVisible(true);
        counter.count = 0;
        QTest::keyClick(focus, keys[n - 1]);
        EXPECT_EQ(counter.count, 0); // the window took it
        button->setVisible(false);
        QTest::keyClick(focus, keys[n - 1]);
        EXPECT_EQ(counter.count, 1); // passed on
    }
    focus->removeEventFilter(&counter);
}

// The release of the window's content cancels every grid's search filter first.
TEST(Release, CancelsTheSearchFilters)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kAdmin));
    korvex::QuivForm *form = f.form();
    tessik::Grid *grid = form->personnel()->candidateGrid();
    const int all = grid->dataset()->rowCount();
    grid->setSearchPanel(true);
    ASSERT_NE(grid->searchEdit(), nullptr);
    grid->searchEdit()->setText(QStringLiteral("R0001"));
    QApplication::processEvents();
    ASSERT_TRUE(grid->searchActive());
    ASSERT_LT(grid->dataset()->rowCount(), all);
    form->releaseContext();
    EXPECT_FALSE(grid->searchActive());
    EXPECT_EQ(grid->dataset()->rowCount(), all);
}

} // namespace
