// Where the windows open: whole on the screen they open on (the offscreen screen is 800x800,
// smaller than the 1280x760 the windows ask for), at the size and place the user left them,
// never off-screen, and the dialogs' file dates and start folder.

#include <host/tools/tools.h>
#include <host/widgets/filedialogs.h>
#include <host/widgets/windowplace.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QMainWindow>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

using namespace tessik;

namespace {

class Places : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_settings.isValid());
        setSettingsFolder(m_settings.path());
    }
    void TearDown() override { setSettingsFolder(QString()); }
    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    QTemporaryDir m_settings;
};

TEST_F(Places, FitFrameIntoTheArea)
{
    const QRect area(0, 0, 1366, 740); // 1366x768 less a 28 pixel panel
    struct Case {
        QRect frame, fitted;
    };
    const Case cases[] = {
        { QRect(43, 4, 1280, 784), QRect(43, 0, 1280, 740) },   // too high: shorter, at the top
        { QRect(0, 0, 1280, 700), QRect(0, 0, 1280, 700) },     // fits: unchanged
        { QRect(900, 500, 800, 400), QRect(566, 340, 800, 400) }, // hanging out: moved in
        { QRect(-300, -50, 600, 400), QRect(0, 0, 600, 400) },
        { QRect(5000, 5000, 2000, 1000), QRect(0, 0, 1366, 740) },
    };
    for (const Case &c : cases)
        EXPECT_EQ(fitFrameInto(c.frame, area), c.fitted) << c.frame.x() << "," << c.frame.y();
}

TEST_F(Places, FirstOpeningFitsTheScreenAndIsCentred)
{
    QMainWindow w;
    w.statusBar();
    placeWindow(&w, "Form", QSize(1280, 760));
    const QRect area = available();
    EXPECT_LE(w.width(), area.width());
    EXPECT_LE(w.height(), area.height());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(area.contains(w.frameGeometry())) << w.frameGeometry().height();
    // the status bar lies inside the screen too
    const QRect bar(w.statusBar()->mapToGlobal(QPoint(0, 0)), w.statusBar()->size());
    EXPECT_TRUE(area.contains(bar));

    QMainWindow small;
    placeWindow(&small, "Small", QSize(400, 300));
    EXPECT_EQ(small.size(), QSize(400, 300));
    EXPECT_EQ(QRect(small.pos(), small.size()).center(), area.center());
}

TEST_F(Places, SizeAndPlaceComeBackAfterARestart)
{
    {
        QMainWindow w;
        placeWindow(&w, "QuivForm", QSize(1280, 760));
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // the user makes it smaller and moves it
        w.resize(500, 400);
        w.move(120, 90);
        QApplication::processEvents();
        w.close();
    }
    QRect stored;
    bool maximized = true;
    ASSERT_TRUE(storedWindowPlace("QuivForm", &stored, &maximized));
    EXPECT_EQ(stored, QRect(120, 90, 500, 400));
    EXPECT_FALSE(maximized);

    QMainWindow again; // the next start
    placeWindow(&again, "QuivForm", QSize(1280, 760));
    EXPECT_EQ(again.size(), QSize(500, 400));
    EXPECT_EQ(again.pos(), QPoint(120, 90));
    // another window keeps its own place
    QMainWindow other;
    placeWindow(&other, "Attendance", QSize(1280, 760));
    EXPECT_NE(other.size(), QSize(500, 400));
}

TEST_F(Places, AStoredPlaceOffTheScreenIsBroughtBack)
{
    // Left on a second screen that is gone, or larger than this one.
    for (const char *text : { "3000,2000,600,400", "-900,10,600,400", "10,10,4000,3000,max" }) {
        SCOPED_TRACE(text);
        inistring("windows", "QuivForm.geometry", text, "Usertem.ini", "write");
        QMainWindow w;
        placeWindow(&w, "QuivForm", QSize(1280, 760));
        EXPECT_TRUE(available().contains(QRect(w.pos(), w.size())))
            << w.pos().x() << "," << w.pos().y() << " " << w.width() << "x" << w.height();
    }
    // no geometry at all: the preferred size
    inistring("windows", "QuivForm.geometry", "abc", "Usertem.ini", "write");
    QMainWindow w;
    placeWindow(&w, "QuivForm", QSize(300, 200));
    EXPECT_EQ(w.size(), QSize(300, 200));
}

TEST_F(Places, MaximizedIsKeptWithTheNormalPlaceBeneath)
{
    {
        QMainWindow w;
        placeWindow(&w, "Attendance", QSize(400, 300));
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.move(50, 60);
        QApplication::processEvents();
        w.showMaximized();
        QApplication::processEvents();
        w.hide();
    }
    QRect stored;
    bool maximized = false;
    ASSERT_TRUE(storedWindowPlace("Attendance", &stored, &maximized));
    EXPECT_TRUE(maximized);
    EXPECT_EQ(stored, QRect(50, 60, 400, 300));
    QMainWindow again;
    placeWindow(&again, "Attendance", QSize(1280, 760));
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
}

// The dialogs start in the folder used last, show dates as the system writes them, and
// remember the folder of the file confirmed.
TEST_F(Places, FileDialogsStartInTheLastFolderWithTheirDatesWritten)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    QFile f(files.filePath("考勤.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a\n");
    f.close();
    QDir(files.path()).mkdir("子目录");
    rememberFolder(files.path());
    EXPECT_EQ(lastFolder(), files.path());

    QFileDialog dialog(nullptr, "打开", QDir::tempPath(), "*.csv");
    dialog.setFileMode(QFileDialog::ExistingFile);
    QString startedIn, dateShown, fileType, folderType;
    bool dateFits = false;
    // A file it would not take (its "not found" box included) ends the test, not the run.
    QTimer watchdog;
    watchdog.setInterval(3000);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            box->reject();
    });
    watchdog.start();
    QTimer::singleShot(0, &dialog, [&] {
        startedIn = dialog.directory().absolutePath();
        QTimer::singleShot(300, &dialog, [&] {
            auto *view = dialog.findChild<QTreeView *>("treeView");
            QAbstractItemModel *model = view ? view->model() : nullptr;
            if (model) {
                const QModelIndex root = view->rootIndex();
                for (int row = 0; row < model->rowCount(root); ++row) {
                    const QString name = model->index(row, 0, root).data().toString();
                    if (name == "考勤.csv") {
                        dateShown = model->index(row, 3, root).data().toString();
                        fileType = model->index(row, 2, root).data().toString();
                        dateFits = view->header()->sectionSize(3)
                            > view->fontMetrics().horizontalAdvance(dateShown);
                    } else if (name == "子目录") {
                        folderType = model->index(row, 2, root).data().toString();
                    }
                }
            }
            if (auto *name = dialog.findChild<QLineEdit *>("fileNameEdit")) {
                name->setText(QStringLiteral("考勤.csv"));
                QTest::keyClick(name, Qt::Key_Return);
            }
        });
    });
    ASSERT_EQ(execFileDialog(dialog), QDialog::Accepted);
    EXPECT_EQ(startedIn, files.path());
    EXPECT_EQ(dateShown, fileTimeText(QFileInfo(f).lastModified()));
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$").match(dateShown).hasMatch())
        << dateShown.toStdString();
    EXPECT_TRUE(dateFits) << "the date column shows the whole date";
    EXPECT_EQ(fileType, "csv 文件");
    EXPECT_EQ(folderType, "文件夹");

    // A file confirmed in another folder: that folder next time.
    QTemporaryDir other;
    QFileDialog save(nullptr, "另存为", QDir::tempPath(), "*.csv");
    save.setAcceptMode(QFileDialog::AcceptSave);
    save.selectFile("输出.csv");
    QString proposed;
    QTimer::singleShot(0, &save, [&] {
        auto *name = save.findChild<QLineEdit *>("fileNameEdit");
        proposed = name->text();
        name->setText(other.filePath("输出.csv"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    ASSERT_EQ(execFileDialog(save), QDialog::Accepted);
    EXPECT_EQ(proposed, "输出.csv") << "the proposed name stays";
    EXPECT_EQ(lastFolder(), other.path());
}

} // namespace
