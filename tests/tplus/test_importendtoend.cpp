// End to end through payroll-host's script mode on a new demo server: a csv (GBK), an xls and an
// xlsx summary sheet imported with "导入入库单" store their good rows with state_id 2 and list
// the bad ones by row number.
#include <host/report/gridexport.h>
#include <host/tools/messages.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardItemModel>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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
    // a summary sheet saved by LibreOffice: merged cells, formulas, dates, two sheets of one layout
    for (const char *suffix : { "xls", "xlsx" })
        text += QStringLiteral("click BitBtn9\nclick FUN5\nopenfile OpenDialog1 " KORVEX_SOURCE_DIR
                               "/tests/tools/data/libreoffice-summary.") + QString::fromLatin1(suffix) + QStringLiteral("\n");
    text += QStringLiteral("sql select InventoryCode,ReceiveQuantity,state_id from f_UFRK_HZB where state_id=2 "
                           "order by InventoryCode\n");
    script.write(text.toUtf8());
    script.close();

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PAYROLL_HOST_SETTINGS"), dir.filePath("settings"));
    p.setProcessEnvironment(env);
    p.start(host, { "--server", dir.filePath("server"), "--user", "系统管理员", "--script", script.fileName() });
    ASSERT_TRUE(p.waitForFinished(180000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_EQ(p.exitCode(), 0) << out.toStdString() << p.readAllStandardError().toStdString();

    EXPECT_TRUE(out.contains("MESSAGE\t提示：\t共2行，已导入1行，未导入1行：\\r第3行：「数量」不是数字：abc"))
        << out.toStdString();
    EXPECT_EQ(out.count("MESSAGE\t提示：\t共3行，已导入2行，未导入1行：\\r第3行：「产品编号」为空"), 2)
        << out.toStdString();
    EXPECT_TRUE(out.contains("CSV01\t12\t2\nLO01\t7\t2\nLO02\t12\t2\nLO02\t12\t2\nLO07\t3.5\t2\nLO07\t3.5\t2\n"
                             "SHEET01\t4.5\t2\nSHEET01\t4.5\t2\nSHEET03\t1\t2\nSHEET03\t1\t2\n"))
        << out.toStdString();
    const QString lo = QStringLiteral("\\r工作表「汇总」第4行：「数量」是日期，不是数字：2026-03-05\\r工作表「汇总」第5行：「规格」是错误值："
                                      "#DIV/0!");
    EXPECT_TRUE(out.contains(QStringLiteral("MESSAGE\t提示：\t共8行，已导入2行，未导入6行：\\r工作表「汇总」第2行：「产品名称」是公式，"
                                            "文件中没有它的计算结果：C2") + lo)) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("MESSAGE\t提示：\t共8行，已导入3行，未导入5行：") + lo)) << out.toStdString();
    EXPECT_EQ(out.count("\\r工作表「备注」的列标题与「汇总」不同，其中的1行未导入。\\r合并单元格已按其首格的内容填入各行：工作表「汇总」「部门」A2:A3"), 2)
        << out.toStdString();
}

// A kill (SIGKILL: nothing of the host's own closing runs) at random moments of a long summary
// sheet import on one server folder leaves no summary without lines behind: the header and its
// lines are one transaction. The moments lie between the end of the fetch and the end of the
// import, as a run of the same script measures them.
TEST(SummaryImportEndToEnd, AKillDuringTheImportLeavesNoSummaryWithoutLines)
{
    const QString host = QDir(QStringLiteral(KORVEX_BUILD_BIN_DIR)).filePath("payroll-host");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString server = dir.filePath("server");
    QFile csv(dir.filePath("big.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("部门,产品编号,产品名称,质量等级,数量\n");
    for (int i = 0; i < 300000; ++i)
        csv.write("一车间,K" + QByteArray::number(i) + ",螺栓,A级," + QByteArray::number(i % 50 + 1) + "\n");
    csv.close();
    auto script = [&](const QString &name, const QString &text) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return f.fileName();
    };
    const QString start = QStringLiteral("open 集体计件\ntab PageControl1 6\nclick BitBtn9\n");
    const QString fetchOnly = script("fetch.txt", start);
    const QString import = script("import.txt", start + QStringLiteral("click FUN5\nopenfile OpenDialog1 ") + csv.fileName() + "\n");
    const QString check = script("check.txt",
        "sql select count(*) from f_UFRK_HZH h where not exists (select * from f_UFRK_HZB b where b.RKHZ_ID=h.RKHZ_ID)\n"
        "sql select count(*) from f_UFRK_HZH h where RKHZ_ZD is not null and (select count(*) from f_UFRK_HZB b "
        "where b.RKHZ_ID=h.RKHZ_ID)<>300000\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PAYROLL_HOST_SETTINGS"), dir.filePath("settings"));
    auto run = [&](const QString &file, int killAfterMs, QString *out) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(host, { "--server", server, "--user", "系统管理员", "--script", file });
        EXPECT_TRUE(p.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        bool killed = false;
        if (killAfterMs >= 0 && !p.waitForFinished(killAfterMs)) {
            p.kill();
            killed = true;
        }
        // (a run that ended before its kill time has finished already: nothing to wait for)
        if (p.state() != QProcess::NotRunning)
            EXPECT_TRUE(p.waitForFinished(180000));
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return killed ? -1 : int(clock.elapsed());
    };
    QString out;
    run(fetchOnly, -1, &out);   // the demo server and the summary tables
    const int fetched = run(fetchOnly, -1, nullptr);
    const int imported = run(import, -1, &out);
    ASSERT_TRUE(out.contains("已导入300000行")) << out.toStdString();
    ASSERT_GT(imported, fetched);
    // A loaded machine stretches the runs unevenly: go on until a few kills landed inside the
    // import (a kill before it or a run that ended first proves nothing).
    int killedDuringImport = 0;
    for (int trial = 0; trial < 20 && killedDuringImport < 3; ++trial) {
        const int at = fetched + int((imported - fetched) * (0.15 + 0.7 * QRandomGenerator::global()->generateDouble()));
        QString trialOut;
        if (run(import, at, &trialOut) < 0 && !trialOut.contains("已导入"))
            ++killedDuringImport;
    }
    EXPECT_GT(killedDuringImport, 0) << "no kill came before the end of the import";
    // summaries without lines; imported summaries with only some of the rows
    run(check, -1, &out);
    EXPECT_EQ(out, "0\n0\n") << out.toStdString();
}

} // namespace
