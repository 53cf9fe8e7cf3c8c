// The attendance window end to end through payroll-host's script mode on a fresh server
// folder: two days generated (one with a condition from the condition dialog), filled, shown
// abnormal, synchronised with the stored mapping, accounted with a three-part script, a
// sub-query script and an independent procedure, the report over the date range written as
// PDF (its pages and texts read back with poppler's tools) and as xlsx, the sheet exported as
// xls, csv, htm, rtf and txt; every file read back.

#include "readers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct HostRun {
    int code = -1;
    QString out, err;
    QStringList linesStarting(const QString &prefix) const
    {
        QStringList found;
        for (const QString &l : out.split(u'\n'))
            if (l.startsWith(prefix))
                found << l;
        return found;
    }
};

QString tool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A PDF's text as pdftotext reads it, without blanks (pdftotext makes word gaps of its own).
// The characters are compared as they are: a radical for 工, 日, 车 … would be a fault.
QString pdfText(const QString &pdf, int page = 0)
{
    QStringList args;
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    args << pdf << QStringLiteral("-");
    return tool(QStringLiteral("pdftotext"), args).remove(QRegularExpression(QStringLiteral("\\s")));
}

// An expected text in the form pdfText gives.
QString inPdf(const QString &text)
{
    return QString(text).remove(QRegularExpression(QStringLiteral("\\s")));
}

QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The rows the sql command printed after a line "#NAME" echoed by a marker statement.
QList<QStringList> section(const QString &out, const QString &name)
{
    QList<QStringList> rows;
    bool in = false;
    for (const QString &l : out.split(u'\n')) {
        if (l.startsWith(u'#')) {
            in = l == u'#' + name;
            continue;
        }
        if (in && !l.isEmpty() && !l.startsWith(QLatin1String("MESSAGE")))
            rows << l.split(u'\t');
    }
    return rows;
}

class AttendanceEndToEnd : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    HostRun host(const QString &script)
    {
        const QString file = path(QStringLiteral("attendance.txt"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script.toUtf8());
        f.close();
        // The desktop's opener of an exported file, should the platform call one: a stand-in,
        // so that no real program starts.
        const QString bin = path(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile opener(bin + QStringLiteral("/xdg-open"));
        EXPECT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/opened.txt\"\n");
        opener.close();
        opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PAYROLL_HOST_SETTINGS"), path(QStringLiteral("settings")));
        env.insert(QStringLiteral("PATH"), bin + u':' + env.value(QStringLiteral("PATH")));
        env.remove(QStringLiteral("KORVEX_SERVER"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        QStringList args { QStringLiteral("--server"), path(QStringLiteral("server")),
            QStringLiteral("--user"), QStringLiteral("系统管理员"), QStringLiteral("--script"), file };
        if (GetParam())
            args << QStringLiteral("--desktop");
        p.start(QStringLiteral(PAYROLL_HOST_EXE), args);
        EXPECT_TRUE(p.waitForStarted(10000));
        EXPECT_TRUE(p.waitForFinished(240000)) << "payroll-host did not finish";
        HostRun r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QTemporaryDir m_dir;
};

TEST_P(AttendanceEndToEnd, ADayFromGenerationToTheExportedFiles)
{
    const QString out = m_dir.path() + u'/';
    // `sql select '#NAME'` marks the rows that follow in the output.
    const QString script = QStringLiteral(R"(open 集体计件
click chuqin
set Memo1 ry_no,ry_name,dept_name,dept_bjzu;ry_no,ry_name,dept_name,dept_bjzu
click BitBtn6
date MonthCalendar1 2026-12-21
click ToolButton2
click BitBtn1
click ToolButton3
date MonthCalendar1 2026-12-20
click ToolButton2
choice choice1 部门 等于 缝制车间
click BitBtn1
sql select '#generated'
sql select count(*), min(dept_name), max(dept_name), count(chuqin) from F_Attendance where riqi=(select min(riqi) from F_Attendance)
sql select '#snapshot'
sql select count(*) from f_rfyr where dept_name='缝制车间' and ry_no in (select ry_no from F_Attendance where riqi=(select max(riqi) from F_Attendance))
click ToolButton3
cell DBGridEh_CQ 0 出勤 6.5
cell DBGridEh_CQ 1 出勤 10
radio RadioGroup1 2
sql select '#abnormal'
rows DBGridEh_CQ
radio RadioGroup1 0
sql update f_rfyr set ry_name='林改名' where ry_no=(select min(ry_no) from F_Attendance where riqi=(select min(riqi) from F_Attendance))
click BitBtn9
sql select '#synchronised'
sql select count(*) from F_Attendance where ry_name='林改名' and riqi=(select min(riqi) from F_Attendance)
sql select count(*) from F_Attendance where ry_name='林改名' and riqi=(select max(riqi) from F_Attendance)
sql create table T_Output (ry_no varchar(20), amount money, riqi datetime)
sql insert into T_Output (ry_no,amount,riqi) select min(ry_no),30,min(riqi) from F_Attendance where dept_name='缝制车间'
sql insert into T_Output (ry_no,amount,riqi) select max(ry_no),50,min(riqi) from F_Attendance where dept_name='缝制车间'
sql alter table F_Attendance add cs_avg money
sql alter table F_Attendance add cs_out money
sql delete from gz_stat
sql insert into gz_stat (gz_ym,gz_state) values ('202612',0)
tab PageControl1 自定义核算公式（按天）
nav MyNavigator2 新增
set DBEdit1 平均产量
set DBEdit2 cs_avg
set DBMemo1 select sum(amount) from T_Output;select count(*) from T_Output;riqi
nav MyNavigator2 保存
cell DBGridEh_SQL 0 启用 1
nav MyNavigator2 新增
set DBEdit1 个人产量
set DBEdit2 cs_out
set DBMemo1 select sum(amount) from T_Output where T_Output.ry_no=F_Attendance.ry_no and T_Output.riqi
nav MyNavigator2 保存
cell DBGridEh_SQL 1 启用 1
nav MyNavigator2 测算
nav MyNavigator2 新增
set DBEdit1 加班标记
set DBEdit2 jiaban
check DBCheckBox1 on
set DBMemo1 update F_Attendance set jiaban=2 where chuqin>8 and riqi@
nav MyNavigator2 保存
cell DBGridEh_SQL 2 启用 1
tab PageControl1 单日出勤明细表
radio RadioGroup3 0
click BitBtn7
sql select '#accounted'
sql select ry_no, chuqin, jiaban, cs_avg, cs_out from F_Attendance where riqi=(select min(riqi) from F_Attendance) and (jiaban is not null or cs_out is not null or chuqin<>8) order by ry_no
sql select '#averaged'
sql select count(*), min(cs_avg), max(cs_avg) from F_Attendance where riqi=(select min(riqi) from F_Attendance)
sql select '#range'
sql select count(*), sum(chuqin) from F_Attendance
tab PageControl1 报表查询
set DateTimePicker1 2026-12-20
set DateTimePicker2 2026-12-21
click ToolButtonExport
save SaveDialog1 pdf格式 %OUT%一览
click ToolButtonExport
save SaveDialog1 xlsx格式 %OUT%一览
tab PageControl1 单日出勤明细表
date MonthCalendar1 2026-12-20
click ToolButton6
save SaveDialog1 xls格式 %OUT%出勤
click ToolButton6
save SaveDialog1 csv格式 %OUT%出勤
click ToolButton6
save SaveDialog1 htm格式 %OUT%出勤
click ToolButton6
save SaveDialog1 rtf格式 %OUT%出勤
click ToolButton6
save SaveDialog1 txt格式 %OUT%出勤.txt
key Esc
)");
    QString text = script;
    text.replace(QStringLiteral("%OUT%"), out);
    const HostRun r = host(text);
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    const std::string log = r.out.toStdString();

    // Generation: the condition's department only on the 20th, everyone on the 21st.
    const QList<QStringList> generated = section(r.out, QStringLiteral("generated"));
    ASSERT_EQ(generated.size(), 1) << log;
    const int persons = generated[0][0].toInt();
    EXPECT_GE(persons, 3) << log;
    EXPECT_EQ(generated[0][1], QStringLiteral("缝制车间"));
    EXPECT_EQ(generated[0][2], QStringLiteral("缝制车间"));
    EXPECT_EQ(generated[0][3], QStringLiteral("0")) << "nothing filled before 自动全勤";
    const QList<QStringList> snapshot = section(r.out, QStringLiteral("snapshot"));
    ASSERT_EQ(snapshot.size(), 1) << log;
    EXPECT_EQ(snapshot[0][0].toInt(), persons) << "the 21st holds the 20th's persons too";

    // The abnormal display: the two typed values, not the rows of 8.
    const QList<QStringList> abnormal = section(r.out, QStringLiteral("abnormal"));
    ASSERT_EQ(abnormal.size(), 3) << log;   // COLUMNS and two ROW lines
    const int chuqin = abnormal[0].indexOf(QStringLiteral("出勤"));
    ASSERT_GT(chuqin, 0) << abnormal[0].join(u' ').toStdString();
    QStringList shown { abnormal[1].value(chuqin), abnormal[2].value(chuqin) };
    shown.sort();
    EXPECT_EQ(shown, (QStringList { "10", "6.5" })) << log;

    // The synchronisation wrote the day's rows only.
    const QList<QStringList> synced = section(r.out, QStringLiteral("synchronised"));
    ASSERT_EQ(synced.size(), 2) << log;
    EXPECT_EQ(synced[0][0], QStringLiteral("1"));
    EXPECT_EQ(synced[1][0], QStringLiteral("0"));
    EXPECT_TRUE(r.out.contains(QStringLiteral("信息同步完成.")));

    // The estimate of the sub-query script: every person of the day evaluated, 80 together.
    EXPECT_EQ(r.linesStarting(QStringLiteral("MESSAGE\t测算\t")),
        QStringList { QStringLiteral("MESSAGE\t测算\t2026-12-20  人数：%1  合计：80").arg(persons) })
        << log;

    // Accounting: average 80 / 2 = 40 on every present row; each person's own output; the
    // independent procedure marks the row above 8 hours.
    const QList<QStringList> averaged = section(r.out, QStringLiteral("averaged"));
    ASSERT_EQ(averaged.size(), 1) << log;
    EXPECT_EQ(averaged[0], (QStringList { QString::number(persons), "40", "40" })) << log;
    const QList<QStringList> accounted = section(r.out, QStringLiteral("accounted"));
    ASSERT_GE(accounted.size(), 2) << log;
    double outputs = 0;
    int marked = 0;
    for (const QStringList &row : accounted) {
        outputs += row.value(4).toDouble();
        if (row.value(2) == QStringLiteral("2")) {
            ++marked;
            EXPECT_EQ(row.value(1), QStringLiteral("10")) << row.join(u' ').toStdString();
        }
    }
    EXPECT_EQ(outputs, 80) << log;
    EXPECT_EQ(marked, 1) << log;
    EXPECT_TRUE(r.out.contains(QStringLiteral("2026-12-20计算完成。"))) << log;

    // The report over both days as PDF: its pages, each with its footer, the grand total
    // over every row of the range and the renamed person.
    const QList<QStringList> range = section(r.out, QStringLiteral("range"));
    ASSERT_EQ(range.size(), 1) << log;
    const int rangeRows = range[0][0].toInt();
    const QString pdf = out + QStringLiteral("一览.pdf");
    ASSERT_TRUE(QFile::exists(pdf)) << log;
    const QString info = tool(QStringLiteral("pdfinfo"), { pdf });
    const QRegularExpressionMatch pagesLine
        = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    ASSERT_TRUE(pagesLine.hasMatch()) << info.toStdString();
    const int pages = pagesLine.captured(1).toInt();
    EXPECT_GE(pages, 2) << "both days of the demo's persons fill more than a page";
    for (int p = 1; p <= pages; ++p) {
        const QString page = pdfText(pdf, p);
        EXPECT_TRUE(page.contains(QStringLiteral("员工出勤一览表"))) << p;
        EXPECT_TRUE(page.contains(inPdf(QStringLiteral("第%1页/共%2页").arg(p).arg(pages))))
            << p << page.toStdString();
    }
    const QString all = pdfText(pdf);
    EXPECT_TRUE(all.contains(inPdf(QStringLiteral("合计（%1 人次）").arg(rangeRows)))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("林改名")));
    EXPECT_TRUE(all.contains(inPdf(QStringLiteral("部门：缝制车间"))));
    EXPECT_TRUE(all.contains(QStringLiteral("6.50")));
    EXPECT_TRUE(all.contains(QStringLiteral("10.00")));
    // Person numbers with their digits.
    EXPECT_TRUE(all.contains(QStringLiteral("R0003"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("R0060"))) << all.toStdString();

    // The report as xlsx: the renamed person and the range's rows.
    QList<readers::Sheet> sheets;
    QString error;
    ASSERT_TRUE(readers::readXlsx(out + QStringLiteral("一览.xlsx"), &sheets, &error)) << error.toStdString();
    ASSERT_FALSE(sheets.isEmpty());
    int named = 0;
    for (const QList<readers::Cell> &row : sheets[0])
        for (const readers::Cell &c : row)
            named += c.text == QStringLiteral("林改名");
    EXPECT_EQ(named, 1);

    // The sheet of the 20th in the five grid formats: a caption row and one row per person,
    // with the renamed person and the typed values in each.
    const auto checkRows = [&](const char *format, const QList<QStringList> &rows) {
        SCOPED_TRACE(format);
        ASSERT_EQ(rows.size(), persons + 1);
        const int name = rows[0].indexOf(QStringLiteral("姓名"));
        const int hours = rows[0].indexOf(QStringLiteral("出勤"));
        ASSERT_GE(name, 0) << rows[0].join(u' ').toStdString();
        ASSERT_GE(hours, 0);
        QStringList names, values;
        for (int i = 1; i < rows.size(); ++i) {
            names << rows[i].value(name);
            values << rows[i].value(hours);
        }
        EXPECT_EQ(names.count(QStringLiteral("林改名")), 1);
        EXPECT_EQ(values.count(QStringLiteral("6.5")), 1) << values.join(u' ').toStdString();
        EXPECT_EQ(values.count(QStringLiteral("10")), 1);
        EXPECT_EQ(values.count(QStringLiteral("8")), persons - 2);
    };
    sheets.clear();
    ASSERT_TRUE(readers::readXls(out + QStringLiteral("出勤.xls"), &sheets, &error)) << error.toStdString();
    ASSERT_FALSE(sheets.isEmpty());
    QList<QStringList> xls;
    for (const QList<readers::Cell> &row : sheets[0]) {
        QStringList t;
        for (const readers::Cell &c : row)
            t << (c.type == readers::Cell::Number ? QString::number(c.number, 'g', 15) : c.text);
        xls << t;
    }
    checkRows("xls", xls);
    checkRows("csv", readers::readCsv(bytes(out + QStringLiteral("出勤.csv"))));
    checkRows("txt", readers::readTxt(bytes(out + QStringLiteral("出勤.txt"))));
    QList<QStringList> html, rtf;
    ASSERT_TRUE(readers::readHtml(bytes(out + QStringLiteral("出勤.htm")), &html, &error)) << error.toStdString();
    checkRows("htm", html);
    ASSERT_TRUE(readers::readRtf(bytes(out + QStringLiteral("出勤.rtf")), &rtf, &error)) << error.toStdString();
    checkRows("rtf", rtf);
    int done = 0;
    for (const QString &m : r.linesStarting(QStringLiteral("MESSAGE\t提示\t数据导出完毕，文件位置")))
        done += m.contains(out);
    EXPECT_EQ(done, 7) << log;
}

INSTANTIATE_TEST_SUITE_P(Dialects, AttendanceEndToEnd, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Desktop" : "Server"; });

} // namespace
