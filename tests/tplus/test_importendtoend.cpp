// End to end through payroll-host's script mode on a new demo server: a csv (GBK), an xls and an
// xlsx summary sheet imported with "导入入库单" store their good rows with state_id 2 and list
// the bad ones by row number.
#include <host/report/gridexport.h>
#include <host/tools/messages.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardItemModel>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes three input files and a command script into a temporary directory, starts the host as a
// separate process and judges it by its exit code and standard output alone. The script opens the
// page, repeats an extraction and an import for each file, and ends with a query whose rows show
// what was stored. Each import follows a fresh extraction, because an import disables its button
// until then.
TEST(SummaryImportEndToEnd, CsvXlsAndXlsxSheetsThroughTheScriptMode)
{
    const QString host = QDir(QStringLiteral(KORVEX_BUILD_BIN_DIR)).filePath("payroll-host");
    ASSERT_TRUE(QFileInfo::exists(host)) << host.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    QStringEncoder gbk("GBK");
    QFile csv(dir.filePath("汇总.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write(gbk(QStringLiteral("部门,产品编号,产品名称,质量等级,数量\n"
                                 "一车间,CSV01,O'Brien 螺栓,A级,12\n"
                                 "一车间,CSV02,螺母,B级,abc\n")));
    csv.close();
    QStandardItemModel model(3, 3);
    model.setHorizontalHeaderLabels({ "产品编号", "数量", "质量等级" });
    // The second row has no product code. With the captions as row 1 of the sheet it is row 3, the
    // number expected in the message.
    const QVariant cells[3][3] = { { "SHEET01", 4.5, "A级" }, { QVariant(), 2, "B级" }, { "SHEET03", 1, "C级" } };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            model.setData(model.index(r, c), cells[r][c]);
    tessik::RecordingProgress progress;
    ASSERT_TRUE(tessik::exportModel(&model, dir.filePath("汇总.xls"), tessik::ExportFormat::Xls, &progress).ok);
    ASSERT_TRUE(tessik::exportModel(&model, dir.filePath("汇总.xlsx"), tessik::ExportFormat::Xlsx, &progress).ok);

    QFile script(dir.filePath("import.txt"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    QString text = QStringLiteral("open 集体计件\ntab PageControl1 6\n");
    for (const char *file : { "汇总.csv", "汇总.xls", "汇总.xlsx" })
        text += QStringLiteral("click BitBtn9\nclick FUN5\nopenfile OpenDialog1 ") + dir.filePath(QString::fromUtf8(file))
            + QStringLiteral("\n");
    text += QStringLiteral("sql select InventoryCode,ReceiveQuantity,state_id from f_UFRK_HZB where state_id=2 "
                           "order by InventoryCode\n");
    script.write(text.toUtf8());
    script.close();

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Settings and server both live in the temporary directory, so a run neither reads nor changes
    // the user's own.
    env.insert(QStringLiteral("PAYROLL_HOST_SETTINGS"), dir.filePath("settings"));
    p.setProcessEnvironment(env);
    p.start(host, { "--server", dir.filePath("server"), "--user", "系统管理员", "--script", script.fileName() });
    ASSERT_TRUE(p.waitForFinished(180000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_EQ(p.exitCode(), 0) << out.toStdString() << p.readAllStandardError().toStdString();

    // The script mode prints a carriage return as a backslash and an r, hence the doubled
    // backslash here.
    EXPECT_TRUE(out.contains("MESSAGE\t提示：\t共2行，已导入1行，未导入1行：\\r第3行：「数量」不是数字：abc"))
        << out.toStdString();
    // The xls and xlsx files come from one model, so the same message must appear twice.
    EXPECT_EQ(out.count("MESSAGE\t提示：\t共3行，已导入2行，未导入1行：\\r第3行：「产品编号」为空"), 2)
        << out.toStdString();
    // Both sheets store SHEET01 and SHEET03, so each code appears twice in the sorted result.
    EXPECT_TRUE(out.contains("CSV01\t12\t2\nSHEET01\t4.5\t2\nSHEET01\t4.5\t2\nSHEET03\t1\t2\nSHEET03\t1\t2\n"))
        << out.toStdString();
}

} // namespace
