// The lists of page ⑦ and of the T+ tab, as payroll-host shows them on a new demo server
// folder through a day (tests/app/scripts/captions-day.txt): every column title is a caption
// in Chinese, none a database field name; the administrator's own title script wins.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ListCaptions, PageSevenAndStockInListsShowCaptionsNotFieldNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = QStringLiteral(TEST_SCRIPT_DIR "/captions-day.txt");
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
        { "--server", dir.filePath("server"), "--user", QStringLiteral("系统管理员"), "--script",
            copy });
    ASSERT_TRUE(p.waitForFinished(300000)) << "payroll-host did not finish";
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    // The script asks for the lists in this order (the process outputs twice: after F1, F2).
    const QStringList grids = { "DBGridEh_UFH", "DBGridEh_UFB", "DBGridEh_HZH", "DBGridEh_HZB",
        "DBGridEh_bvgx", "DBGridEh_DJSL", "DBGridEh_ZL", "DBGridEh_UFRKDJ", "DBGridEh_DJGP",
        "DBGridEh_Gxsl", "DBGridEh_SelectRK", "DBGridEh_UFRKDJ" };
    QList<QStringList> titles;
    QList<int> rows;
    for (const QString &line : out.split(u'\n')) {
        QStringList cells = line.split(u'\t');
        if (cells.first() == QLatin1String("COLUMNS")) {
            cells.removeFirst();
            titles << cells;
            rows << 0;
        } else if (cells.first() == QLatin1String("ROW") && !rows.isEmpty()) {
            ++rows.last();
        }
    }
    ASSERT_EQ(titles.size(), grids.size()) << out.toStdString();
    const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    for (int g = 0; g < grids.size(); ++g) {
        EXPECT_GT(rows.at(g), 0) << grids.at(g).toStdString() << " shows no row";
        for (const QString &title : titles.at(g)) {
            // The summary's id has no caption of its own in the dictionary.
            if (grids.at(g) == QLatin1String("DBGridEh_SelectRK") && title == QLatin1String("RKHZ_ID"))
                continue;
            EXPECT_TRUE(title.contains(chinese))
                << grids.at(g).toStdString() << ": " << title.toStdString();
        }
    }
    // The administrator's title for jjxc; the dictionary's for the rest of the process outputs.
    EXPECT_EQ(titles.at(7),
        (QStringList { "工序号", "工序名称", "质量等级", "单价", "数量", "定岗人数", "出勤人数",
            "单岗计件", "空岗计件分摊", "计时分摊", "计件批次", "工序产量号", "人均工资", "工序工资" }));
    EXPECT_EQ(titles.at(11), titles.at(7)) << "the titles stay after the list is read again";
    EXPECT_EQ(titles.at(8),
        (QStringList { "工序产量号", "人员编号", "姓名", "出勤", "缺勤扣款", "出勤工资" }));
}

} // namespace
