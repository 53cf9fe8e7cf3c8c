// The script command `save NAME FILTER FILE`: answers the shown save dialog with a file type and a
// name, as a user who types the name and presses 保存.
#include <host/app/widgetdriver.h>

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using payrollhost::WidgetDriver;

namespace {

// A shown file dialog with three filters in a temporary folder, which the tests answer through
// WidgetDriver::save. The dialog registers acceptance in a flag, so a test can tell a command that
// reported success from a dialog that really closed with OK. The driver finds the dialog by its
// object name alone, without a pointer to it.
struct SaveDialog {
    SaveDialog(QFileDialog::AcceptMode mode = QFileDialog::AcceptSave)
        : dialog(nullptr, QStringLiteral("另存为"), dir.path(),
              QStringLiteral("xls格式 (*.xls);;csv格式 (*.csv);;htm格式 (*.htm)"))
    {
        dialog.setObjectName(QStringLiteral("SaveDialog1"));
        // Qt's own dialog consists of widgets in this process, which a native one need not.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(mode);
        // open() returns at once, unlike exec(), so the test can go on to run the command.
        dialog.open();
        QObject::connect(&dialog, &QFileDialog::accepted, [this] { accepted = true; });
    }
    // Must stand before the dialog: members are built in this order, and the dialog's constructor
    // takes the folder's path. Destruction runs backwards, so the dialog goes before its folder.
    QTemporaryDir dir;
    QFileDialog dialog;
    bool accepted = false;
};

TEST(SaveCommand, ChoosesTheTypeByTextOrNumberAndTakesTheName)
{
    // A number counts from one, so "3" is index 2. A text may be the label without its pattern or
    // the whole filter.
    const struct { const char *filter; int index; } cases[] = { { "csv格式", 1 }, { "3", 2 }, { "xls格式 (*.xls)", 0 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        SaveDialog d;
        WidgetDriver driver;
        QString e;
        const QString file = d.dir.filePath(QStringLiteral("出勤.xls"));
        ASSERT_TRUE(driver.save(QStringLiteral("SaveDialog1"), QString::fromUtf8(c.filter), file, &e)) << e.toStdString();
        EXPECT_TRUE(d.accepted);
        EXPECT_EQ(d.dialog.selectedFiles(), QStringList { file });
        EXPECT_EQ(d.dialog.selectedNameFilter(), d.dialog.nameFilters().at(c.index));
    }
}

TEST(SaveCommand, RefusesWhatAUserCouldNotDo)
{
    WidgetDriver driver;
    QString e;
    // No dialog is shown yet.
    EXPECT_FALSE(driver.save(QStringLiteral("SaveDialog1"), QStringLiteral("csv格式"), QStringLiteral("/tmp/a.csv"), &e));
    EXPECT_FALSE(e.isEmpty());
    {
        SaveDialog d;
        EXPECT_FALSE(driver.save(QStringLiteral("SaveDialog1"), QStringLiteral("pdf格式"), d.dir.filePath(QStringLiteral("a")), &e));
        EXPECT_TRUE(e.contains(QStringLiteral("has no filter"))) << e.toStdString();
        // 9 lies past the three filters.
        EXPECT_FALSE(driver.save(QStringLiteral("SaveDialog1"), QStringLiteral("9"), d.dir.filePath(QStringLiteral("a")), &e));
        EXPECT_FALSE(d.accepted);
    }
    {
        // Object name and filter both match here, so the refusal can come from the accept mode
        // alone.
        SaveDialog open(QFileDialog::AcceptOpen);
        EXPECT_FALSE(driver.save(QStringLiteral("SaveDialog1"), QStringLiteral("csv格式"), open.dir.filePath(QStringLiteral("a")), &e));
        EXPECT_FALSE(open.accepted);
    }
}

} // namespace
