// The script commands input and save on the dialogs a module opens while a script runs.
#include <host/app/widgetdriver.h>

#include <QFileDialog>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using payrollhost::WidgetDriver;

namespace {

// Drives real Qt dialogs by object name while their exec() loop runs, as a script does when a
// module opens one. A zero timer queued before exec() fires inside that loop, calls the driver,
// and rejects a dialog still open so that the test ends instead of hanging.
TEST(DialogDriver, InputTypesIntoTheOpenInputBoxAndConfirmsIt)
{
    QInputDialog box;
    box.setObjectName("InputBox");
    box.setTextValue("ry_no;ry_name");
    WidgetDriver driver;
    QString error;
    bool typed = false;
    QTimer::singleShot(0, [&] {
        typed = driver.input("InputBox", "ry_no=编号;-ry_name", &error);
        if (box.isVisible())
            box.reject();
    });
    EXPECT_EQ(box.exec(), QDialog::Accepted);
    EXPECT_TRUE(typed) << error.toStdString();
    EXPECT_EQ(box.textValue(), "ry_no=编号;-ry_name");
    // A dialog that still exists but is hidden must not be found.
    EXPECT_FALSE(driver.input("InputBox", "x", &error)); // closed now
}

TEST(DialogDriver, SaveChoosesTheFilterAndTheFileName)
{
    QTemporaryDir dir;
    // The filter can be given by the start of its text or by its number counted from 1; both runs
    // must pick csv.
    for (const QString &filter : { QString("csv格式"), QString("2") }) {
        SCOPED_TRACE(filter.toStdString());
        QFileDialog dialog;
        dialog.setObjectName("SaveDialog1");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The driver works on Qt widgets, which a native dialog would not offer.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setNameFilters({ "xls格式 (*.xls)", "csv格式 (*.csv)" });
        WidgetDriver driver;
        QString error;
        bool saved = false, refused = true;
        QTimer::singleShot(0, [&] {
            // A refused filter must leave the dialog open, because the next call still needs it.
            refused = !driver.save("SaveDialog1", "pdf格式", dir.filePath("a"), &error);
            saved = driver.save("SaveDialog1", filter, dir.filePath("临时输出"), &error);
            if (dialog.isVisible())
                dialog.reject();
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_TRUE(refused);
        EXPECT_TRUE(saved) << error.toStdString() << " / " << dialog.selectedFiles().join(",").toStdString();
        EXPECT_EQ(dialog.selectedNameFilter(), "csv格式 (*.csv)");
        ASSERT_EQ(dialog.selectedFiles().size(), 1);
        EXPECT_EQ(dialog.selectedFiles().first(), dir.filePath("临时输出"));
    }
}

} // namespace
