// The sheet's tool bar components driven by payroll-host's script mode, as the README shows
// them: the search bar, the design dialog (`field DesignForm FIELD`, `input DesignFieldName`)
// and the import (`openfile OpenDialog1 FILE`).

#include "hostprocess.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

using attendancetest::Host;

// Server directory, settings and script all sit in one temporary directory per test, so no state
// carries over from one test to the next.
class ToolbarScript : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Replaces an existing file of that name and returns its full path, so the call can stand
    // directly in an argument list. The file is closed when f goes out of scope, before the caller
    // uses the path.
    QString write(const QString &name, const QString &text)
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        return path(name);
    }
    // Uses EXPECT for the start check because a gtest ASSERT cannot be used in a function that
    // returns a value.
    int run(const QString &script, QString *out)
    {
        Host h({ QStringLiteral("--server"), path(QStringLiteral("server")), QStringLiteral("--user"),
                   QStringLiteral("系统管理员"), QStringLiteral("--script"), write(QStringLiteral("s.txt"), script) },
            path(QStringLiteral("settings")));
        EXPECT_TRUE(h.started());
        return h.finish(out);
    }
    QTemporaryDir m_dir;
};

TEST_F(ToolbarScript, SearchDesignAndImportByScript)
{
    write(QStringLiteral("import.csv"),
        QStringLiteral("日期,编号,出勤,产值\r\n2026-12-20,R0002,6,3.5\r\n2026-12-20,R0099,8,\r\n"));
    // The column cs_value must exist before the design dialog can pick it, hence the alter table
    // first. The '#rows' and '#dictionary' selects print markers that the checks below search for.
    // arg() replaces %1 alone: the percent sign in 'cs_%' has no digit after it and stays.
    const QString script = QStringLiteral(R"(open 集体计件
click chuqin
date MonthCalendar1 2026-12-20
click ToolButton2
click BitBtn1
sql alter table F_Attendance add cs_value money
click MySearch1
set MySearch1_Text R0005
set MySearch1_Entry 出勤
set MySearch1_Value 7.5
click MySearch1_Enter
click MyDesign1
field DesignForm cs_value
set DesignCaption 产值
check DesignVisible on
click DesignAdd
input DesignFieldName cs_bonus
set DesignCaption 奖金
click DesignOk
click MyImport1
openfile OpenDialog1 %1
sql select '#rows'
sql select ry_no, chuqin, cs_value from F_Attendance where ry_no in ('R0002','R0005') order by ry_no
sql select '#dictionary'
sql select field_name, field_caption, field_visible from f_system where table_name='F_Attendance' and field_name like 'cs_%' order by field_name
rows DBGridEh_CQ
key Esc
)")
                               .arg(path(QStringLiteral("import.csv")));
    QString out;
    ASSERT_EQ(run(script, &out), 0) << out.toStdString();
    const std::string log = out.toStdString();
    // One added is cs_bonus, one changed is cs_value.
    EXPECT_TRUE(out.contains(QStringLiteral("MESSAGE\t提示：\t项目已保存：新增 1 项，修改 1 项。"))) << log;
    // The expected text holds a backslash and the letter r, not a carriage return.
    EXPECT_TRUE(out.contains(QStringLiteral("MESSAGE\t提示：\t共2行，已导入1行，未导入1行：\\r第3行：「日期」2026-12-20「编号」R0099"))) << log;
    // R0002 comes from the import and R0005 from the search bar, which set no cs_value, so its
    // line ends in a tab.
    EXPECT_TRUE(out.contains(QStringLiteral("#rows\nR0002\t6\t3.5\nR0005\t7.5\t\n"))) << log;
    EXPECT_TRUE(out.contains(QStringLiteral("#dictionary\ncs_bonus\t奖金\t显示\ncs_value\t产值\t显示\n"))) << log;
    // The sheet shows the designed columns.
    const qsizetype columns = out.indexOf(QStringLiteral("COLUMNS\t"));
    ASSERT_GE(columns, 0) << log;
    // Cuts out the COLUMNS line alone, so a caption printed elsewhere in the output cannot satisfy
    // the check.
    const QString head = out.mid(columns, out.indexOf(u'\n', columns) - columns);
    EXPECT_TRUE(head.contains(QStringLiteral("\t产值")) && head.contains(QStringLiteral("\t奖金"))) << head.toStdString();
}

TEST_F(ToolbarScript, AFieldTheDesignDialogLacksStopsTheScript)
{
    QString out;
    // Built here instead of through run() because the error text is read from the host object
    // after it has finished.
    Host h({ QStringLiteral("--server"), path(QStringLiteral("server")), QStringLiteral("--user"),
               QStringLiteral("系统管理员"), QStringLiteral("--script"),
               write(QStringLiteral("bad.txt"), QStringLiteral("open 集体计件\nclick chuqin\nclick MyDesign1\nfield DesignForm no_such\n")) },
        path(QStringLiteral("settings")));
    ASSERT_TRUE(h.started());
    EXPECT_EQ(h.finishCode(&out), 2);
    EXPECT_TRUE(h.errors().contains(QStringLiteral("design dialog DesignForm has no field \"no_such\""))) << h.errors().toStdString();
}

} // namespace
