// The script command `openfile NAME FILE`: answers the shown open-file dialog with a file, as a
// user who types the file's name and presses 打开.
#include <host/app/widgetdriver.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using payrollhost::WidgetDriver;

namespace {

struct OpenDialog {
    explicit OpenDialog(QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen)
        : dialog(nullptr, QStringLiteral("打开"), dir.path(),
              QStringLiteral("电子表格 (*.xlsx *.xls *.csv);;csv格式 (*.csv)"))
    {
        QFile f(dir.filePath(QStringLiteral("入库汇总.csv")));
        f.open(QIODevice::WriteOnly);
        f.write("产品编号,数量\n");
        dialog.setObjectName(QStringLiteral("OpenDialog1"));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);   // no box of its own to wait for
        dialog.setAcceptMode(mode);
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
        dialog.open();
        QObject::connect(&dialog, &QFileDialog::accepted, [this] { accepted = true; });
    }
    QTemporaryDir dir;
    QFileDialog dialog;
    bool accepted = false;
};

TEST(OpenFileCommand, TakesAnExistingFileByItsPath)
{
    OpenDialog d;
    WidgetDriver driver;
    QString e;
    const QString file = d.dir.filePath(QStringLiteral("入库汇总.csv"));
    ASSERT_TRUE(driver.openfile(QStringLiteral("OpenDialog1"), file, &e)) << e.toStdString();
    EXPECT_TRUE(d.accepted);
    EXPECT_EQ(d.dialog.selectedFiles(), QStringList { file });
}

// A relative name is the script's working folder's, wherever the dialog started (the folder
// used last, a folder another program's run left).
TEST(OpenFileCommand, ARelativeNameIsTheWorkingFoldersWhereverTheDialogStarted)
{
    OpenDialog d;
    QTemporaryDir elsewhere;
    d.dialog.setDirectory(elsewhere.path());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(d.dir.path()));
    WidgetDriver driver;
    QString e;
    const bool taken = driver.openfile(QStringLiteral("OpenDialog1"), QStringLiteral("入库汇总.csv"), &e);
    QDir::setCurrent(before);
    ASSERT_TRUE(taken) << e.toStdString();
    EXPECT_EQ(d.dialog.selectedFiles(), QStringList { d.dir.filePath(QStringLiteral("入库汇总.csv")) });
}

TEST(OpenFileCommand, RefusesWhatAUserCouldNotDo)
{
    WidgetDriver driver;
    QString e;
    // no dialog open
    EXPECT_FALSE(driver.openfile(QStringLiteral("OpenDialog1"), QStringLiteral("/tmp/a.csv"), &e));
    EXPECT_FALSE(e.isEmpty());
    {
        // a file that is not there cannot be opened
        OpenDialog d;
        e.clear();
        EXPECT_FALSE(driver.openfile(QStringLiteral("OpenDialog1"), d.dir.filePath(QStringLiteral("无此文件.csv")), &e));
        EXPECT_FALSE(e.isEmpty());
        EXPECT_FALSE(d.accepted);
    }
    {
        OpenDialog save(QFileDialog::AcceptSave);
        e.clear();
        EXPECT_FALSE(driver.openfile(QStringLiteral("OpenDialog1"), save.dir.filePath(QStringLiteral("入库汇总.csv")), &e));
        EXPECT_TRUE(e.contains(QStringLiteral("not an open-file dialog"))) << e.toStdString();
        EXPECT_FALSE(save.accepted);
    }
}

} // namespace
