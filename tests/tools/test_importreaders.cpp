// The import's readers on what spreadsheet programs write: xls records built one by one (shared
// texts continued over CONTINUE records, RK/MULRK, BOOLERR, formulas with cached results and
// STRING records, date formats, merged areas, chart sheets, the mini stream), damaged xls and
// xlsx files, and a summary sheet saved by LibreOffice as xls and as xlsx (committed under
// tests/tools/data/, made from the .fods beside them), read and imported alike.
#include "toolstest.h"
#include "xlsbuilder.h"

#include <host/db/datasource.h>
#include <host/tools/myimport.h>

#include <QFile>
#include <QTemporaryDir>

using tessik::ImportResult;
using tessik::MyImport;
using tessik::SheetCell;
using tessik::WorkbookData;
using namespace xlstest;

namespace {

QByteArray labelSst(int row, int col, quint32 index, int xf = 15)
{
    return record(0x00FD, cellHead(row, col, xf) + le32(index));
}
QByteArray number(int row, int col, double v, int xf = 15)
{
    return record(0x0203, cellHead(row, col, xf) + dbl(v));
}
// A FORMULA record with its cached result (8 bytes) and the parsed expression.
QByteArray formula(int row, int col, const QByteArray &result, const QByteArray &rgce, int xf = 15)
{
    return record(0x0006, cellHead(row, col, xf) + result + le16(0) + le32(0) + le16(quint16(rgce.size())) + rgce);
}
QByteArray specialResult(quint8 kind, quint8 value = 0)
{
    QByteArray r(8, '\0');
    r[0] = char(kind);
    r[2] = char(value);
    r[6] = char(0xFF);
    r[7] = char(0xFF);
    return r;
}

// The texts of the crafted workbook, by index.
enum Text { CCode, CName, CQty, CDept, TSplit, TDept, TRich, TExt, CCount };

// A workbook of every record kind the reader knows. Sheet 明细 (captions 产品编号, 产品名称,
// 数量, 部门), a chart sheet, and sheet 明细2 with the same captions.
Workbook craftedWorkbook()
{
    Workbook w;
    w.addFormat(164, QStringLiteral("yyyy\"年\"m\"月\"d\"日\""));
    w.addFormat(165, QStringLiteral("0.00"));
    w.addFormat(166, QStringLiteral("[Red]#,##0;[Blue]\\-#,##0"));
    const int xfDateCustom = w.addXf(164);   // 16
    const int xfDateBuiltIn = w.addXf(14);   // 17
    const int xfTwoDecimals = w.addXf(165);  // 18
    const int xfColoured = w.addXf(166);     // 19
    Q_UNUSED(xfColoured);
    // Shared texts: the captions; "ABCDE甲乙" split after "ABC" with the characters going on
    // in UTF-16 in the CONTINUE record; a rich text whose runs lie in the next CONTINUE; a
    // text with phonetic data.
    QByteArray first;
    for (const char *c : { "产品编号", "产品名称", "数量", "部门" })
        first += text(QString::fromUtf8(c));
    first += le16(7) + char(0) + QByteArray("ABC");
    QByteArray second = QByteArray(1, char(1));
    for (QChar c : QStringLiteral("DE甲乙"))
        second += le16(c.unicode());
    second += text(QStringLiteral("一车间"));
    second += le16(3) + char(0x08) + le16(2) + QByteArray("P02");   // runs follow
    QByteArray third = QByteArray(8, 'r');                           // the two runs
    third += le16(3) + char(0x04) + le32(6) + QByteArray("P03") + QByteArray(6, 'x');
    w.sharedTexts(CCount, { first, second, third });

    Sheet s;
    s.name = QStringLiteral("明细");
    QByteArray &b = s.body;
    for (int c = 0; c < 4; ++c)
        b += labelSst(0, c, quint32(c));
    // row 2: a LABEL in one-byte characters, the split text, an RK integer, the merged dept
    b += record(0x0204, cellHead(1, 0, 15) + text(QStringLiteral("P01"), false));
    b += labelSst(1, 1, TSplit);
    b += record(0x027E, cellHead(1, 2, 15) + le32(rkInteger(12)));
    b += labelSst(1, 3, TDept);
    // row 3: the rich text; a text formula whose result follows in STRING after a SHRFMLA,
    // the STRING continued; the quantity as a MULRK with the next row's... (row 5)
    b += labelSst(2, 0, TRich);
    b += formula(2, 1, specialResult(0), QByteArray("\x17\x01\x00" "a", 4));
    b += record(0x04BC, QByteArray(10, '\0'));
    b += record(0x0207, le16(2) + char(1) + le16(QChar(u'螺').unicode()));
    b += record(0x003C, QByteArray(1, char(1)) + le16(QChar(u'栓').unicode()));
    b += number(2, 2, 8);
    // row 4: phonetic text; a number in a text column; a number formula (1001 + 0.5)
    b += labelSst(3, 0, TExt);
    b += number(3, 1, 1001);
    b += formula(3, 2, dbl(7.5), QByteArray("\x1e\xe9\x03\x1f", 4) + dbl(0.5) + QByteArray("\x03", 1));
    // row 5: MULRK over C5:D5 (2.25 as hundredths, 5)
    b += record(0x0204, cellHead(4, 0, 15) + text(QStringLiteral("P04")));
    b += record(0x00BD, le16(4) + le16(2) + le16(15) + le32(rkInteger(225) | 0x01) + le16(15)
                            + le32(rkInteger(5)) + le16(3));
    // row 6: BOOLERR TRUE as the quantity; row 7: BOOLERR #N/A
    b += record(0x0204, cellHead(5, 0, 15) + text(QStringLiteral("P05")));
    b += record(0x0205, cellHead(5, 2, 15) + char(1) + char(0));
    b += record(0x0204, cellHead(6, 0, 15) + text(QStringLiteral("P06")));
    b += record(0x0205, cellHead(6, 2, 15) + char(0x2A) + char(1));
    // row 8: a date (built-in format) as the quantity, a date (custom format) as the name
    b += record(0x0204, cellHead(7, 0, 15) + text(QStringLiteral("P07")));
    b += number(7, 2, 46086, xfDateBuiltIn);
    b += number(7, 1, 46086.5, xfDateCustom);
    // row 9: a boolean formula result as the quantity; a text formula ("x"&"y") whose file
    // holds the number 0 instead of its text
    b += record(0x0204, cellHead(8, 0, 15) + text(QStringLiteral("P08")));
    b += formula(8, 2, specialResult(1, 1), QByteArray("\x1d\x01", 2));
    b += formula(8, 1, dbl(0), QByteArray("\x17\x01\x00x\x17\x01\x00y\x08", 9));
    // row 10: "0.00" is no date; an empty text result is an empty cell
    b += record(0x0204, cellHead(9, 0, 15) + text(QStringLiteral("P09")));
    b += number(9, 2, 3, xfTwoDecimals);
    b += formula(9, 1, specialResult(3), QByteArray("\x17\x00\x00", 3));
    // an embedded chart: its records are the chart's, not the sheet's
    b += bof(0x0020) + labelSst(10, 0, CCode) + eof();
    b += record(0x00E5, le16(1) + le16(1) + le16(2) + le16(3) + le16(3));   // D2:D3
    w.sheets << s;

    Sheet chart;
    chart.name = QStringLiteral("图表");
    chart.kind = 2;
    chart.bofType = 0x0020;
    chart.body = labelSst(0, 0, CCode);
    w.sheets << chart;

    Sheet more;
    more.name = QStringLiteral("明细2");
    for (int c = 0; c < 4; ++c)
        more.body += labelSst(0, c, quint32(c));
    more.body += record(0x0204, cellHead(1, 0, 15) + text(QStringLiteral("P10")));
    more.body += number(1, 2, 4);
    w.sheets << more;
    return w;
}

class Readers : public toolstest::ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        EXPECT_EXEC(conn(), QStringLiteral("create table T_SUM (S_ID int IDENTITY(1,1), dept nvarchar(20), "
                                           "code varchar(20), name nvarchar(20), grade nvarchar(20), "
                                           "qty numeric(28,4), spec nvarchar(20), state_id int)"));
        const char *const rows[][3] = { { "dept", "部门", "字符型" }, { "code", "产品编号", "字符型" },
                                        { "name", "产品名称", "字符型" }, { "grade", "质量等级", "字符型" },
                                        { "qty", "数量", "数值型" }, { "spec", "规格", "字符型" } };
        int order = 1;
        for (const auto &r : rows) {
            tessik::SetSysField(order, order, "T_SUM", "导入测试", QString::fromUtf8(r[0]),
                                QString::fromUtf8(r[1]), QString::fromUtf8(r[2]), 20, "显示", "TMyDBEdit",
                                "工资管理", 0, conn());
            ++order;
        }
        lines.setObjectName(QStringLiteral("T_SUM"));
        lines.setConnection(conn());
        lines.setSql(QStringLiteral("select * from T_SUM"));
        ASSERT_TRUE(lines.open());
        component.setDataSource(&source);
        component.setRequiredFields({ QStringLiteral("code"), QStringLiteral("qty") });
        component.setPositiveFields({ QStringLiteral("qty") });
    }
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    QList<QVariantList> stored(const QString &columns = QStringLiteral("dept,code,name,qty,spec"))
    {
        return conn()->query(QStringLiteral("select ") + columns + QStringLiteral(" from T_SUM order by S_ID")).rows;
    }
    QTemporaryDir dir;
    hostdb::Dataset lines;
    hostdb::DataSource source { &lines };
    MyImport component;
};

TEST_F(Readers, XlsRecordsOfOtherProgramsInBothContainerForms)
{
    const QByteArray stream = craftedWorkbook().stream();
    ASSERT_LT(stream.size(), 4096);   // small: the mini stream
    // the same stream padded past 4096 bytes (a record of unknown type) lies in plain sectors
    Workbook padded = craftedWorkbook();
    padded.sheets[0].body += record(0x1234, QByteArray(4000, 'p'));
    for (const QByteArray &file : { compoundFile(stream), compoundFile(padded.stream()) }) {
        SCOPED_TRACE(file.size());
        WorkbookData book;
        QString e;
        ASSERT_TRUE(tessik::readXlsBytes(file, &book, &e)) << e.toStdString();
        ASSERT_EQ(book.sheets.size(), 2);   // the chart sheet is left out
        EXPECT_EQ(book.sheets[0].name, "明细");
        EXPECT_EQ(book.sheets[1].name, "明细2");
        const auto &rows = book.sheets[0].rows;
        ASSERT_EQ(rows.size(), 10);         // the embedded chart's cell is no row 11
        auto cell = [&](int row, int col) { return rows.at(row - 1).cells.value(col); };
        EXPECT_EQ(cell(1, 3).text, "部门");
        EXPECT_EQ(cell(2, 0).text, "P01");
        EXPECT_EQ(cell(2, 1).text, "ABCDE甲乙");
        EXPECT_EQ(cell(2, 2).type, SheetCell::Number);
        EXPECT_DOUBLE_EQ(cell(2, 2).number, 12);
        EXPECT_EQ(cell(3, 0).text, "P02");
        EXPECT_EQ(cell(3, 1).text, "螺栓");
        EXPECT_TRUE(cell(3, 1).formula);
        EXPECT_EQ(cell(4, 0).text, "P03");
        EXPECT_EQ(cell(4, 1).text, "1001");
        EXPECT_DOUBLE_EQ(cell(4, 2).number, 7.5);
        EXPECT_DOUBLE_EQ(cell(5, 2).number, 2.25);
        EXPECT_DOUBLE_EQ(cell(5, 3).number, 5);
        EXPECT_EQ(cell(6, 2).type, SheetCell::Boolean);
        EXPECT_EQ(cell(7, 2).type, SheetCell::Error);
        EXPECT_EQ(cell(7, 2).text, "#N/A");
        EXPECT_EQ(cell(8, 2).type, SheetCell::Date);
        EXPECT_EQ(cell(8, 2).text, "2026-03-05");
        EXPECT_EQ(cell(8, 1).text, "2026-03-05 12:00:00");
        EXPECT_EQ(cell(9, 2).type, SheetCell::Boolean);
        EXPECT_EQ(cell(9, 1).type, SheetCell::Uncomputed);
        EXPECT_EQ(cell(10, 2).type, SheetCell::Number);
        EXPECT_EQ(cell(10, 1).type, SheetCell::Empty);
        ASSERT_EQ(book.sheets[0].merged.size(), 1);
        EXPECT_EQ(book.sheets[0].merged[0].top, 2);
        EXPECT_EQ(book.sheets[0].merged[0].bottom, 3);
        EXPECT_EQ(book.sheets[0].merged[0].left, 3);
    }

    // Imported: every sheet of the layout, refusals named by sheet and row.
    const ImportResult r = component.importFile(write("crafted.xls", compoundFile(stream)));
    ASSERT_TRUE(r.read) << r.error.toStdString();
    EXPECT_EQ(r.sheetsRead, (QStringList { "明细", "明细2" }));
    EXPECT_EQ(r.rows, 10);
    EXPECT_EQ(r.stored, 6);
    const QList<QPair<int, QString>> refused = {
        { 6, "「数量」不是数字：TRUE" },
        { 7, "「数量」是错误值：#N/A" },
        { 8, "「数量」是日期，不是数字：2026-03-05" },
        { 9, "「产品名称」是公式，文件中没有它的计算结果：B9" },
    };
    ASSERT_EQ(r.refused.size(), refused.size()) << MyImport::resultText(r).toStdString();
    for (int i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(r.refused[i].sheet, "明细");
        EXPECT_EQ(r.refused[i].row, refused[i].first);
        EXPECT_EQ(r.refused[i].reason, refused[i].second);
    }
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0][2].toString(), "ABCDE甲乙");
    EXPECT_EQ(rows[1][0].toString(), "一车间");   // D3 filled from the merged D2:D3
    EXPECT_EQ(rows[1][2].toString(), "螺栓");
    EXPECT_EQ(rows[2][2].toString(), "1001");
    EXPECT_DOUBLE_EQ(rows[2][3].toDouble(), 7.5);
    EXPECT_EQ(rows[3][0].toString(), "5");
    EXPECT_DOUBLE_EQ(rows[3][3].toDouble(), 2.25);
    EXPECT_TRUE(rows[4][2].isNull());             // an empty text result
    EXPECT_EQ(rows[5][1].toString(), "P10");
    const QString text = MyImport::resultText(r);
    EXPECT_TRUE(text.contains("\r工作表「明细」第6行：「数量」不是数字：TRUE")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\r合并单元格已按其首格的内容填入各行：工作表「明细」「部门」D2:D3")) << text.toStdString();
}

TEST_F(Readers, DamagedXlsFilesAreRefusedWithTheirReason)
{
    const QByteArray good = compoundFile(craftedWorkbook().stream());
    auto patched = [&](qsizetype at, const QByteArray &bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    auto streamCase = [](auto change) {
        Workbook w = craftedWorkbook();
        change(w);
        return compoundFile(w.stream());
    };
    // where the records of the crafted stream begin (the mini stream is the file's first sector)
    const qsizetype streamAt = 512;
    const QByteArray streamBytes = craftedWorkbook().stream();
    const qsizetype sstAt = streamAt + streamBytes.indexOf(le32(CCount) + le32(CCount)) - 4;
    const qsizetype firstLabelSst = streamBytes.indexOf(QByteArray("\xFD\x00\x0A\x00", 4));
    const QList<QPair<const char *, QByteArray>> damaged = {
        { "empty", QByteArray() },
        { "header only", good.left(512) },
        { "truncated", good.left(good.size() - 700) },
        { "sector size", patched(30, le16(20)) },
        { "FAT sector beyond the file", patched(76, le32(5000)) },
        { "FAT count", patched(44, le32(0x10000000)) },
        { "directory beyond the file", patched(48, le32(4000)) },
        { "mini FAT beyond the file", patched(60, le32(77777)) },
        { "SST count larger than its texts", patched(sstAt + 8, le32(5000)) },
        { "record beyond the stream", patched(streamAt + 2, le16(0xFFF0)) },
        { "shared text index", patched(streamAt + firstLabelSst + 10, le32(999)) },
        { "MULRK columns", streamCase([](Workbook &w) { w.sheets[0].body += record(0x00BD, le16(4) + le16(2) + le16(15) + le32(2) + le16(9)); }) },
        { "merged area upside down", streamCase([](Workbook &w) { w.sheets[0].body += record(0x00E5, le16(1) + le16(5) + le16(2) + le16(0) + le16(0)); }) },
        { "sheet position beyond the stream", streamCase([](Workbook &w) { w.extraGlobals = record(0x0085, le32(0x7FFFFFF) + char(0) + char(0) + shortText("x")); }) },
        { "sheet without end", streamCase([](Workbook &w) { w.sheets[2].body += bof(0x0020); }) },
        { "half a character", streamCase([](Workbook &w) { w.sharedTexts(1, { le16(2) + char(1) + QByteArray("\x41", 1), QByteArray(1, char(1)) }); }) },
        { "no compound file", QByteArray("产品编号,数量\nP1,1\n") },
        { "xlsx renamed", QByteArray("PK\x03\x04 not a compound file") },
    };
    for (const auto &c : damaged) {
        SCOPED_TRACE(c.first);
        WorkbookData book;
        QString e;
        EXPECT_FALSE(tessik::readXlsBytes(c.second, &book, &e));
        EXPECT_EQ(e, "文件已损坏或不是有效的xls文件。");
        EXPECT_TRUE(book.sheets.isEmpty());
    }
    // A FAT that loops and a directory that loops are refused, not followed for ever.
    {
        QByteArray loop = good;
        const qsizetype fatAt = good.size() - 512;   // the last sector is the FAT
        for (int i = 0; i < 8; ++i)
            qToLittleEndian(quint32(i), loop.data() + fatAt + 4 * i);   // every sector points at itself
        WorkbookData book;
        QString e;
        EXPECT_FALSE(tessik::readXlsBytes(loop, &book, &e));
    }
    // Encrypted and older files say so.
    const QByteArray encrypted = streamCase([](Workbook &w) { w.extraGlobals = record(0x002F, QByteArray(6, '\0')); });
    const QByteArray biff5 = compoundFile(craftedWorkbook().stream(), QStringLiteral("Book"));
    const QByteArray biff5InWorkbook = streamCase([](Workbook &w) { w.version = 0x0500; });
    const QList<QPair<QByteArray, const char *>> told = {
        { encrypted, "此xls文件设有密码保护，请在电子表格程序中取消密码后再导入。" },
        { biff5, "不支持Excel 95及更早版本的xls文件，请在电子表格程序中另存为Excel 97-2003或xlsx格式后再导入。" },
        { biff5InWorkbook, "不支持Excel 95及更早版本的xls文件，请在电子表格程序中另存为Excel 97-2003或xlsx格式后再导入。" },
    };
    for (const auto &c : told) {
        WorkbookData book;
        QString e;
        EXPECT_FALSE(tessik::readXlsBytes(c.first, &book, &e));
        EXPECT_EQ(e, QString::fromUtf8(c.second));
    }
    const ImportResult r = component.importFile(write("enc.xls", encrypted));
    EXPECT_FALSE(r.read);
    EXPECT_TRUE(stored().isEmpty());
}

// A summary sheet saved by LibreOffice in both formats: the same rows stored or refused for
// the same reasons, except the text formulas, whose results LibreOffice's xls leaves out.
TEST_F(Readers, LibreOfficeSheetsInXlsAndXlsx)
{
    const QString data = QStringLiteral(KORVEX_SOURCE_DIR "/tests/tools/data/libreoffice-summary.");
    for (const char *suffix : { "xlsx", "xls" }) {
        SCOPED_TRACE(suffix);
        EXPECT_EXEC(conn(), "delete from T_SUM");
        const bool xls = QByteArray(suffix) == "xls";
        const ImportResult r = component.importFile(data + QString::fromLatin1(suffix));
        ASSERT_TRUE(r.read) << r.error.toStdString();
        EXPECT_EQ(r.sheetsRead, (QStringList { "汇总", "续" }));
        EXPECT_EQ(r.sheetsLeftOut, (QStringList { "备注" }));
        EXPECT_EQ(r.rows, 8);   // 6 + 1 + the note's row
        QList<QPair<int, QString>> refused = {
            { 4, "「数量」是日期，不是数字：2026-03-05" },
            { 5, "「数量」不是数字：TRUE" },
            { 6, "「数量」是合并单元格E6:E7，请取消合并后逐行填写" },
            { 7, "「数量」是合并单元格E6:E7，请取消合并后逐行填写" },
        };
        if (xls)
            refused.prepend({ 2, "「产品名称」是公式，文件中没有它的计算结果：C2" });
        ASSERT_EQ(r.refused.size(), refused.size()) << MyImport::resultText(r).toStdString();
        for (int i = 0; i < refused.size(); ++i) {
            EXPECT_EQ(r.refused[i].row, refused[i].first);
            EXPECT_EQ(r.refused[i].reason, refused[i].second);
        }
        const auto rows = stored();
        ASSERT_EQ(rows.size(), xls ? 2 : 3);
        if (!xls) {
            EXPECT_EQ(rows[0][2].toString(), "螺栓");          // a text formula's result
            EXPECT_DOUBLE_EQ(rows[0][3].toDouble(), 7);        // a number formula's result
            EXPECT_EQ(rows[0][4].toString(), "2026-03-05");    // a date in a text column
        }
        const auto &lo02 = rows[xls ? 0 : 1];
        EXPECT_EQ(lo02[0].toString(), "一车间");               // filled from the merged A2:A3
        EXPECT_EQ(lo02[1].toString(), "LO02");
        EXPECT_EQ(rows.last()[1].toString(), "LO07");          // from the second sheet
        const QString text = MyImport::resultText(r);
        EXPECT_TRUE(text.startsWith(QStringLiteral("共8行，已导入%1行，未导入%2行：").arg(rows.size()).arg(8 - rows.size())))
            << text.toStdString();
        EXPECT_TRUE(text.contains("\r工作表「备注」的列标题与「汇总」不同，其中的1行未导入。")) << text.toStdString();
        EXPECT_TRUE(text.contains("合并单元格已按其首格的内容填入各行：工作表「汇总」「部门」A2:A3")) << text.toStdString();
    }
}

} // namespace
