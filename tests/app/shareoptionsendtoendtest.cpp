// The share options through payroll-host on a new demo server folder
// (tests/app/scripts/shareoptions-day.txt): the overtime rules and the holiday calendar, the
// minimum wage, each refusing a mistake first; a page ⑥ batch on a holiday with exact sums,
// opened at its preview ("answer 明细", "rows SharePreview") and written as shown; the minimum
// wage lists after it and after page ⑦'s estimate; page ⑦'s wages shown before F4, refused
// once and then written.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Output {
    QStringList lines;
    // The lines whose first column is `tag`, without it.
    QList<QStringList> rows(const QString &tag) const
    {
        QList<QStringList> found;
        for (const QString &line : lines) {
            QStringList cols = line.split(u'\t');
            if (cols.size() > 1 && cols.first() == tag) {
                cols.removeFirst();
                found << cols;
            }
        }
        return found;
    }
    // The table printed after the COLUMNS line with these captions: its ROW lines.
    QList<QStringList> table(const QStringList &columns, int which = 0) const
    {
        QList<QStringList> found;
        int seen = -1;
        bool inside = false;
        for (const QString &line : lines) {
            QStringList cols = line.split(u'\t');
            const QString tag = cols.takeFirst();
            if (tag == QLatin1String("COLUMNS")) {
                inside = cols == columns && ++seen == which;
                continue;
            }
            if (tag == QLatin1String("ROW") && inside)
                found << cols;
            else
                inside = false;
        }
        return found;
    }
    bool message(const QString &text) const
    {
        for (const QString &line : lines)
            if (line.startsWith(QLatin1String("MESSAGE\t")) && line.endsWith(QLatin1Char('\t') + text))
                return true;
        return false;
    }
};

TEST(ShareOptionsEndToEnd, AdministratorsDayWithTheShareOptions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = QStringLiteral(TEST_SCRIPT_DIR "/shareoptions-day.txt");
    const QString copy = dir.filePath(QFileInfo(script).fileName());
    ASSERT_TRUE(QFile::copy(script, copy));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("PAYROLL_HOST_SETTINGS", dir.filePath("settings"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("HOME", dir.filePath("home"));
    env.remove("KORVEX_SERVER");
    p.setProcessEnvironment(env);
    p.start(PAYROLL_HOST_EXE,
        { "--server", dir.filePath("server"), "--user", QStringLiteral("系统管理员"), "--script", copy });
    ASSERT_TRUE(p.waitForFinished(300000)) << "payroll-host did not finish";
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString() << text.toStdString();
    const Output out { text.split(u'\n') };
    const std::string all = text.toStdString();

    // The rules: the factor that is no number refused, then stored.
    EXPECT_TRUE(out.message(QStringLiteral("休息日加班系数必须是大于0的数字！"))) << all;
    EXPECT_EQ(out.rows("RULE"),
        (QList<QStringList> { { "JBGZ", "1" }, { "JBGZ_JR", "3" }, { "JBGZ_PS", "1.5" }, { "JBGZ_XX", "2" } }))
        << all;
    // The calendar: a row without a date and the same day twice refused, then saved.
    EXPECT_TRUE(out.message(QStringLiteral("第2行没有日期！"))) << all;
    EXPECT_TRUE(out.message(QStringLiteral("日期2025-06-09重复（第1行和第2行）！"))) << all;
    ASSERT_EQ(out.rows("HOLIDAY").size(), 2) << all;
    EXPECT_EQ(out.rows("HOLIDAY")[0].mid(1), (QStringList { "1", "厂庆" })) << all;
    // The minimum wage: −1 refused, 30 stored.
    EXPECT_TRUE(out.message(QStringLiteral("第1行的小时最低工资必须大于0！"))) << all;
    EXPECT_EQ(out.rows("MINWAGE").size(), 1) << all;

    // The preview of the page ⑥ batch: a holiday triples the overtime; exact sums add up.
    const QStringList previewColumns
        = { "人员编号", "姓名", "出勤", "加班", "权重", "数量", "金额", "说明" };
    const QList<QStringList> preview = out.table(previewColumns);
    ASSERT_EQ(preview.size(), 3 + 3) << all;
    EXPECT_EQ(preview[0].mid(0, 5), (QStringList { "R0001", "张敏", "8", "2", "14" })) << all;
    EXPECT_EQ(preview[3].mid(4, 3), (QStringList { "32.5", "100", "100" })) << all;
    EXPECT_EQ(preview[5].mid(5, 2), (QStringList { "0", "0" })) << all;
    // Written as shown, the header saying so.
    const QList<QStringList> shares = out.rows("SHARE");
    ASSERT_EQ(shares.size(), 3) << all;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(shares[i], (QStringList { preview[i][0], preview[i][5], preview[i][6] })) << all;
    ASSERT_EQ(out.rows("HEADER").size(), 1) << all;
    EXPECT_TRUE(out.rows("HEADER")[0].value(2).startsWith(QStringLiteral("尾差分配"))) << all;

    // The minimum wage lists: after the batch (hours with overtime), after the estimate.
    const QStringList listColumns = { "人员编号", "姓名", "工时", "金额", "小时工资", "最低小时工资", "差额" };
    const QList<QStringList> afterBatch = out.table(listColumns, 0);
    ASSERT_EQ(afterBatch.size(), 3 + 1) << all;
    EXPECT_EQ(afterBatch[0].mid(0, 4), (QStringList { "R0001", "张敏", "10", preview[0][6] })) << all;
    EXPECT_EQ(out.table(listColumns, 1).size(), 4 + 1) << all;

    // F4 asks first: No writes nothing, Yes after the details writes the records shown.
    ASSERT_EQ(out.rows("WAGES").size(), 2) << all;
    EXPECT_EQ(out.rows("WAGES")[0], (QStringList { "0" })) << all;
    const QList<QStringList> wages = out.table({ "工序", "人员编号", "姓名", "出勤", "日薪" });
    ASSERT_EQ(wages.size(), 4 + 3) << all;
    EXPECT_EQ(out.rows("WAGES")[1], (QStringList { "4" })) << all;
    EXPECT_EQ(wages.last().value(4), "0") << all; // the difference to the process wages
}

} // namespace
