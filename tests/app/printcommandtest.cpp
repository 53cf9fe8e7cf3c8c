// The script command `print NAME FILE`: the shown print dialog prints into a PDF file (there is
// no printer in script mode); a dialog that is not open is refused.
#include <host/app/widgetdriver.h>

#include <QFile>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using payrollhost::WidgetDriver;

namespace {

TEST(PrintCommand, PrintsIntoTheFileAndRefusesWithoutADialog)
{
    WidgetDriver driver;
    QString e;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("打印.pdf"));
    EXPECT_FALSE(driver.print(QStringLiteral("GridPrintDialog"), file, &e));
    EXPECT_FALSE(e.isEmpty());

    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer);
    dialog.setObjectName(QStringLiteral("GridPrintDialog"));
    bool printed = false;
    QObject::connect(&dialog, &QDialog::accepted, [&] {
        QPainter p;
        printed = p.begin(&printer);
        p.drawText(100, 100, QStringLiteral("第 1 页"));
        p.end();
    });
    dialog.open();
    e.clear();
    ASSERT_TRUE(driver.print(QStringLiteral("GridPrintDialog"), file, &e)) << e.toStdString();
    EXPECT_TRUE(printed);
    EXPECT_FALSE(dialog.isVisible());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
}

} // namespace
