// Saved groups and the grid menu of 集体计件 end to end: payroll-host with the real module, a
// fresh server folder, and a script that works the window as a clerk does (context menus,
// double-clicks, the navigator's questions, the input box and the save dialog).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const QString &text, std::ostream *os);

namespace {

const QString kAdmin = QStringLiteral("系统管理员");
const QString kClerk = QStringLiteral("王计件");

struct HostRunResult {
    int code = -1;
    QString out;
    QString err;
    QStringList lines(const QString &prefix) const
    {
        QStringList found;
        for (const QString &l : out.split('\n'))
            if (l.startsWith(prefix))
                found << l;
        return found;
    }
    QString dump() const { return out + "\n--- stderr ---\n" + err; }
};

class GroupsAndGridMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_server = m_dir.filePath("server");
    }

    HostRunResult run(const QString &user, const QString &text, const QStringList &extra = {})
    {
        const QString path = m_dir.filePath("groups.txt");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PAYROLL_HOST_SETTINGS", m_dir.filePath("settings"));
        env.remove("KORVEX_SERVER");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(PAYROLL_HOST_EXE,
            QStringList { "--server", m_server, "--user", user, "--script", path } + extra);
        EXPECT_TRUE(p.waitForStarted(10000));
        EXPECT_TRUE(p.waitForFinished(180000)) << "payroll-host did not finish";
        HostRunResult r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QTemporaryDir m_dir;
    QString m_server;
};

TEST_F(GroupsAndGridMenu, SavedAppliedMatchedExactlyAndDeletedThroughTheWindow)
{
    const QString exportBase = m_dir.filePath("临时输出");
    // Candidates in number order: 001, 0012, R0001, R0002, ...
    const HostRunResult r = run(kAdmin,
        "sql insert into f_rfyr (ry_no,ry_name,dept_name,UnUsed) values ('001','甲一','缝制车间',0)\n"
        "sql insert into f_rfyr (ry_no,ry_name,dept_name,UnUsed) values ('0012','甲十二','缝制车间',0)\n"
        "open 集体计件\n"
        // five workers into the selected list, saved from its menu as group 1
        "select DBGridEh 0 2 3 4 5\n"
        "click BitBtn_Copy\n"
        "tab PageControl2 1\n"
        "menu DBGridEhT 保存分组\n"
        "input InputBox 早班\n"
        "sql select 'G1', GP_Name, count(*) from F_GroupRYH h join F_GroupRYB b on "
        "b.GP_ID=h.GP_ID where h.GP_ID=1 group by GP_Name\n"
        // R0002 leaves after the window was opened; the quick search hides 001
        "sql update f_rfyr set UnUsed=1 where ry_no='R0002'\n"
        "tab PageControl2 备选人员区\n"
        "set ComboBox0 人员编号\n"
        "set ComboBox1 R000\n"
        "tab PageControl2 自定义分组\n"
        "dblclick DBGridEh_RYH 0\n"
        // what the group chose, saved as group 2 from the candidates' menu
        "menu DBGridEh 保存分组\n"
        "input InputBox 中班\n"
        "sql select 'G2', RY_NO from F_GroupRYB where GP_ID=2 order by RY_NO\n"
        // only 0012 (and R0012) listed: 0012 is no match for the member 001
        "set ComboBox1 0012\n"
        "tab PageControl2 自定义分组\n"
        "dblclick DBGridEh_RYH 0\n"
        "menu DBGridEh 保存分组\n"
        "input InputBox 晚班\n"
        "sql select 'G3', count(*) from F_GroupRYB where GP_ID=3\n"
        // 001 and 0012 both listed: 001 is chosen, not 0012
        "set ComboBox1 001\n"
        "tab PageControl2 自定义分组\n"
        "dblclick DBGridEh_RYH 0\n"
        "menu DBGridEh 保存分组\n"
        "input InputBox 夜班\n"
        "sql select 'G4', RY_NO from F_GroupRYB where GP_ID=4 order by RY_NO\n"
        // a saved group's name box cancelled with Esc: no group
        "menu DBGridEh 保存分组\n"
        "key Esc\n"
        "sql select 'groups', count(*) from F_GroupRYH\n"
        // a member removed with a double-click is named and asked for first: the default
        // answer (No) keeps it, Yes removes it
        "tab PageControl2 自定义分组\n"
        "current DBGridEh_RYH 0\n"
        "dblclick DBGridEh_RYB 0\n"
        "sql select 'G1 kept', count(*) from F_GroupRYB where GP_ID=1\n"
        "answer Yes\n"
        "dblclick DBGridEh_RYB 0\n"
        "sql select 'G1 left', count(*) from F_GroupRYB where GP_ID=1\n"
        // group 2 deleted: No keeps it, Yes removes it with its members
        "current DBGridEh_RYH 1\n"
        "answer No\n"
        "nav MyNavigator4 删除\n"
        "sql select 'after No', count(*) from F_GroupRYH where GP_ID=2\n"
        "answer Yes\n"
        "nav MyNavigator4 删除\n"
        "sql select 'after Yes', count(*) from F_GroupRYH where GP_ID=2\n"
        "sql select 'members after Yes', count(*) from F_GroupRYB where GP_ID=2\n"
        // the member list's grid menu: titles by script, then an export
        "current DBGridEh_RYH 0\n"
        "menu DBGridEh_RYB 定义列标题\n"
        "input InputBox \"ry_no=工号;ry_name=组员;-dept_bjzu\"\n"
        "menu DBGridEh_RYB 导出\n"
        "save SaveDialog1 csv格式 "
            + exportBase
            + "\n"
              "sql select 'title', ParaStr from tempconfig where key_name='DBGridEh_RYBT'\n");
    ASSERT_EQ(r.code, 0) << r.dump().toStdString();

    EXPECT_EQ(r.lines("G1\t"), QStringList { "G1\t早班\t5" }) << r.dump().toStdString();
    EXPECT_EQ(r.lines("INPUT\t保存分组\t分组名称（5人）：\t早班").size(), 1) << r.dump().toStdString();
    EXPECT_EQ(r.lines("INPUT\t保存分组\t分组名称（2人）：\t(取消)").size(), 1)
        << r.dump().toStdString();
    EXPECT_EQ(r.lines("groups\t"), QStringList { "groups\t4" });
    // the disabled and the hidden member are reported, the other three chosen
    const QStringList messages = r.lines("MESSAGE\t");
    EXPECT_TRUE(messages.contains("MESSAGE\t提醒\t001-甲一 不在人员列表中！")) << r.dump().toStdString();
    const QStringList disabled = messages.filter("此人已经禁用，不能选择。");
    ASSERT_EQ(disabled.size(), 1) << r.dump().toStdString();
    EXPECT_TRUE(disabled.first().startsWith("MESSAGE\t提醒\tR0002-"));
    EXPECT_EQ(r.lines("G2\t"), (QStringList { "G2\tR0001", "G2\tR0003", "G2\tR0004" }));
    EXPECT_EQ(r.lines("G3\t"), QStringList { "G3\t0" });
    EXPECT_EQ(r.lines("G4\t"), (QStringList { "G4\t001", "G4\tR0001" }));
    // named and asked for before it left
    EXPECT_EQ(messages.filter("MESSAGE\t确认\t确定要从分组“早班”中删除 001 甲一 吗？").size(), 2)
        << r.dump().toStdString();
    EXPECT_TRUE(messages.filter("已删除").isEmpty()) << r.dump().toStdString();
    EXPECT_EQ(r.lines("G1 kept\t"), QStringList { "G1 kept\t5" });
    EXPECT_EQ(r.lines("G1 left\t"), QStringList { "G1 left\t4" });
    EXPECT_EQ(messages.filter("确定要删除当前分组吗？").size(), 2);
    EXPECT_EQ(r.lines("after No\t"), QStringList { "after No\t1" });
    EXPECT_EQ(r.lines("after Yes\t"), QStringList { "after Yes\t0" });
    EXPECT_EQ(r.lines("members after Yes\t"), QStringList { "members after Yes\t0" });

    // the export: the completion message names the file, which holds the retitled columns
    const QString file = exportBase + ".csv";
    EXPECT_TRUE(messages.contains("MESSAGE\t提示：\t数据导出完毕，文件位置" + file))
        << r.dump().toStdString();
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << file.toStdString();
    const QStringList rows = QString::fromUtf8(csv.readAll()).remove(QChar(0xFEFF)).split("\r\n",
        Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 5) << rows.join('|').toStdString(); // titles and four members
    EXPECT_TRUE(rows[0].startsWith("工号,组员")) << rows[0].toStdString();
    EXPECT_FALSE(rows[0].contains("班组")) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith("R0001,")) << rows[1].toStdString();
    EXPECT_EQ(r.lines("title\t"), QStringList { "title\try_no=工号;ry_name=组员;-dept_bjzu" });
}

TEST_F(GroupsAndGridMenu, AClerkIsRefusedTheScriptEntries)
{
    const HostRunResult r = run(kClerk,
        "open 集体计件\n"
        "tab PageControl2 自定义分组\n"
        "menu DBGridEh_RYB 定义列标题\n"
        "menu DBGridEh_RYB 定义合计栏\n"
        "menu DBGridEh_RYB 参考字段\n"
        "key Esc\n"
        "sql select 'scripts', count(*) from tempconfig where key_name like 'DBGridEh_RYB%'\n");
    ASSERT_EQ(r.code, 0) << r.dump().toStdString();
    EXPECT_EQ(r.lines("MESSAGE\t提醒\t此操作系统管理员可用。").size(), 2) << r.dump().toStdString();
    EXPECT_EQ(r.lines("scripts\t"), QStringList { "scripts\t0" });
}

TEST_F(GroupsAndGridMenu, TheDesktopDialectAnswersSaveGroupWithTheMessageOnly)
{
    const HostRunResult r = run(kAdmin,
        "open 集体计件\n"
        "select DBGridEh 0 1\n"
        "menu DBGridEh 保存分组\n",
        { "--desktop" });
    ASSERT_EQ(r.code, 0) << r.dump().toStdString();
    // a message without a title of its own shows "提示"
    EXPECT_EQ(r.lines("MESSAGE\t提示\t单机版无此功能！").size(), 1) << r.dump().toStdString();
}

} // namespace
