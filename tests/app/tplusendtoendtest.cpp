// Page ⑦ from the stock-in vouchers to the wage records, through payroll-host's script mode on
// a new demo server folder: the administrator sets the parameters and the clerk's stock-in
// rights (tests/app/scripts/tplus-admin.txt), the clerk fetches a day and takes a batch from
// it to its wage records and deletes it again (tplus-clerk.txt).
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct HostOutput {
    int code = -1;
    QString out, err;
    // The rows of the statements whose first column is `tag`, without it.
    QList<QStringList> rows(const QString &tag) const
    {
        QList<QStringList> found;
        for (const QString &line : out.split(u'\n')) {
            QStringList cols = line.split(u'\t');
            if (cols.size() > 1 && cols.first() == tag) {
                cols.removeFirst();
                found << cols;
            }
        }
        return found;
    }
};

HostOutput runHost(const QTemporaryDir &dir, const QString &user, const QString &script)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("PAYROLL_HOST_SETTINGS", dir.filePath("settings"));
    env.remove("KORVEX_SERVER");
    p.setProcessEnvironment(env);
    // The script's message pictures go beside a copy of it, in the temporary folder.
    const QString copy = dir.filePath(QFileInfo(script).fileName());
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(script, copy));
    p.start(PAYROLL_HOST_EXE,
        { "--server", dir.filePath("server"), "--user", user, "--script", copy });
    EXPECT_TRUE(p.waitForStarted(10000));
    EXPECT_TRUE(p.waitForFinished(300000)) << "payroll-host did not finish";
    HostOutput r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// An amount in ten-thousandths (the money columns' 4 decimals).
qint64 money(const QString &text)
{
    return qint64(std::llround(text.toDouble() * 10000.0));
}

QString script(const char *name)
{
    return QDir(QStringLiteral(TEST_SCRIPT_DIR)).filePath(QString::fromLatin1(name));
}

} // namespace

TEST(TPlusEndToEnd, ClerkWithRightsTakesADayOfStockInToWageRecordsAndBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    const HostOutput admin = runHost(dir, QStringLiteral("系统管理员"), script("tplus-admin.txt"));
    ASSERT_EQ(admin.code, 0) << admin.err.toStdString() << admin.out.toStdString();
    QMap<QString, QString> rights;
    for (const QStringList &r : admin.rows("RIGHT")) {
        EXPECT_EQ(r.value(0), "王计件");
        rights.insert(r.value(1), r.value(2));
    }
    EXPECT_EQ(rights.value("部门权限"), "缝制车间");
    EXPECT_EQ(rights.value("库位权限"), "半成品库,成品库");
    EXPECT_EQ(rights.value("功能权限"), "FUN1,FUN2,FUN3,FUN4");
    QMap<QString, QString> params;
    for (const QStringList &r : admin.rows("PARA"))
        params.insert(r.value(0), r.value(1));
    EXPECT_EQ(params.value("GWLEdit6"), "6");
    EXPECT_EQ(params.value("GWLEdit7"), "12");
    EXPECT_EQ(params.value("GWLEdit8"), "10");
    EXPECT_EQ(params.value("GWLEdit_LD"), "0");
    EXPECT_EQ(params.value("RB_TypeA"), "1");

    const HostOutput clerk = runHost(dir, QStringLiteral("王计件"), script("tplus-clerk.txt"));
    ASSERT_EQ(clerk.code, 0) << clerk.err.toStdString() << clerk.out.toStdString();
    const std::string out = clerk.out.toStdString();

    // Every visible line was chosen: only the entitled department and warehouses, fewer than
    // the day's free lines.
    const QList<QStringList> chosen = clerk.rows("CHOSEN");
    ASSERT_FALSE(chosen.isEmpty()) << out;
    ASSERT_EQ(clerk.rows("DAY").size(), 1) << out;
    EXPECT_LT(chosen.size(), clerk.rows("DAY").first().value(0).toInt()) << out;
    qint64 chosenQuantity = 0;
    for (const QStringList &line : chosen) {
        EXPECT_EQ(line.value(0), "缝制车间") << out;
        EXPECT_TRUE(line.value(1) == "成品库" || line.value(1) == "半成品库") << out;
        chosenQuantity += money(line.value(4));
    }

    // The batch: made in state 1 with the chosen quantity, ends in state 5.
    const QList<QStringList> batches = clerk.rows("BATCH");
    ASSERT_EQ(batches.size(), 2) << out;
    EXPECT_EQ(money(batches.at(0).value(1)), chosenQuantity) << out;
    EXPECT_EQ(batches.at(0).value(2), "1") << out;
    EXPECT_EQ(batches.at(1).value(2), "5") << out;

    // Two processes; the wages of each add up to its gxrx, and the records equal the estimate.
    const QList<QStringList> outputs = clerk.rows("OUT");
    ASSERT_EQ(outputs.size(), 2) << out;
    EXPECT_EQ(outputs.at(0).value(1), "003");
    EXPECT_EQ(outputs.at(1).value(1), "006");
    EXPECT_EQ(outputs.at(0).value(4), "3");
    EXPECT_EQ(outputs.at(1).value(4), "4");
    EXPECT_EQ(money(outputs.at(1).value(2)), chosenQuantity) << out;
    qint64 processWages = 0;
    for (const QStringList &o : outputs)
        processWages += money(o.value(9));
    const QList<QStringList> workers = clerk.rows("WORKER");
    ASSERT_EQ(workers.size(), 7) << out;
    QMap<QString, qint64> estimate; // process + worker -> CQGZ
    qint64 estimated = 0;
    bool shortTime = false;
    for (const QStringList &w : workers) {
        ASSERT_FALSE(w.value(5).isEmpty()) << out;
        estimate.insert(w.value(1) + u'/' + w.value(2), money(w.value(5)));
        estimated += money(w.value(5));
        if (w.value(3).toDouble() == 4.5) {
            shortTime = true;
            EXPECT_GT(money(w.value(4)), 0) << out; // a deduction
        }
    }
    EXPECT_TRUE(shortTime) << out;
    EXPECT_EQ(estimated, processWages) << out;
    const QList<QStringList> wages = clerk.rows("WAGE");
    ASSERT_EQ(wages.size(), 7) << out;
    qint64 paid = 0;
    for (const QStringList &w : wages) {
        const QString key = w.value(0) + u'/' + w.value(1);
        ASSERT_TRUE(estimate.contains(key)) << key.toStdString() << out;
        EXPECT_EQ(money(w.value(2)), estimate.value(key)) << key.toStdString();
        EXPECT_EQ(w.value(3), " ⑦质量等级+出勤T+");
        EXPECT_EQ(w.value(4), "3");
        paid += money(w.value(2));
    }
    EXPECT_EQ(paid, processWages) << out;
    for (const QStringList &line : clerk.rows("LINE"))
        EXPECT_EQ(line.value(0), "3") << out;

    // The chosen lines are chosen again once the batch has confirmed output, once it has
    // shared them out and once it has paid them: each time refused, no second batch.
    QMap<QString, QStringList> messagesAfter; // step -> messages that followed it
    QMap<QString, int> rowsAfter;             // step -> rows of the grid printed after it
    QString step;
    for (const QString &line : clerk.out.split(u'\n')) {
        const QStringList cols = line.split(u'\t');
        if (cols.value(0) == "STEP")
            step = cols.value(1);
        else if (cols.value(0) == "MESSAGE" && !step.isEmpty())
            messagesAfter[step] << cols.value(1) + u'|' + cols.value(2);
        else if (cols.value(0) == "ROW" && !step.isEmpty())
            ++rowsAfter[step];
        else if (cols.value(0) == "HZB" || cols.value(0) == "BATCHNO" || cols.value(0) == "BATCH")
            step.clear();
    }
    // The list of lines not processed yet shows the chosen lines until F2, none after it
    // (F2 reads the list again).
    EXPECT_EQ(rowsAfter.value("open before F2"), chosen.size()) << out;
    EXPECT_EQ(rowsAfter.value("open after F2"), 0) << out;
    ASSERT_EQ(clerk.rows("BATCHNO").size(), 1) << out;
    const QString batchNo = clerk.rows("BATCHNO").first().value(0);
    EXPECT_EQ(messagesAfter.value("again after F1"),
              QStringList { "提醒|所选产品入库已被批次" + batchNo + "选用，请选择未分摊单据。" })
        << out;
    for (const char *after : { "again after F2", "again after F4" })
        EXPECT_EQ(messagesAfter.value(after),
                  QStringList { QStringLiteral("提醒|所选产品入库已经分摊，请选择未分摊单据。") })
            << after << out;
    // Every chosen line is shared out.
    ASSERT_EQ(clerk.rows("HZB").size(), 1) << out;
    EXPECT_EQ(clerk.rows("HZB").first().value(0).toInt(), chosen.size()) << out;

    // Deleting the batch takes its records and page ⑦ rows and releases its lines.
    const QList<QStringList> after = clerk.rows("AFTER");
    ASSERT_EQ(after.size(), 1) << out;
    EXPECT_EQ(after.first(), (QStringList { "0", "0", "0", "0", "0" })) << out;
}
