// The import component MyImport and its readers: csv in UTF-8 (with and without BOM) and GBK,
// xls, xlsx with shared and inline strings, empty cells, booleans and formulas, damaged
// files; rows matched by the captions of the field dictionary, stored or refused row by row.
#include "toolstest.h"

#include <host/db/datasource.h>
#include <host/report/gridexport.h>
#include <host/tools/myimport.h>

#include <QFile>
#include <QStandardItemModel>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <xlsxwriter.h>
#include <zlib.h>

using tessik::ImportResult;
using tessik::MyImport;
using tessik::SheetCell;
using tessik::SheetData;

namespace {

// An ASSERT macro returns from a function without a value, so this helper has to stay void. A
// failed open is recorded and leaves the helper, but the calling test goes on. WriteOnly
// truncates, so a test may write the same name again, and the file is flushed and closed when f
// goes out of scope, before the import opens it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A zip of stored (uncompressed) entries, as some programs write small xlsx files.
QByteArray storedZip(const QList<QPair<QString, QByteArray>> &entries)
{
    // Local headers and contents grow in out, while the directory records are collected in
    // central. The directory has to follow the last entry, and each of its records needs an offset
    // that is known once its entry is placed.
    QByteArray out, central;
    // Zip fields are little-endian, so the low byte goes first.
    auto le16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    // Two 16-bit halves, low half first: 0x04034b50 becomes the bytes 50 4b 03 04, which begin
    // with "PK".
    auto le32 = [&](QByteArray &b, quint32 v) { le16(b, quint16(v & 0xffff)); le16(b, quint16(v >> 16)); };
    for (const auto &e : entries) {
        const QByteArray name = e.first.toUtf8();
        // The checksum covers the uncompressed content, which here is also what is written. The
        // "crc" case of the damage test relies on it being right until one byte is changed.
        const quint32 crc = ::crc32(0, reinterpret_cast<const Bytef *>(e.second.constData()), uInt(e.second.size()));
        // Taken before the local header is appended, because the directory record must point at
        // the header and not at the content behind it.
        const quint32 offset = quint32(out.size());
        // After the signature come the needed version, the flags, the method and an empty time and
        // date. Method 0 means stored; flags 0 mean that the sizes stand in this header and not
        // behind the content.
        le32(out, 0x04034b50); le16(out, 20); le16(out, 0); le16(out, 0); le16(out, 0); le16(out, 0);
        // Compressed and uncompressed size are the same number because nothing is compressed.
        le32(out, crc); le32(out, quint32(e.second.size())); le32(out, quint32(e.second.size()));
        le16(out, quint16(name.size())); le16(out, 0);
        out += name;
        out += e.second;
        // The fixed part of this record is 46 bytes, with the two sizes at offsets 20 and 24 and
        // the local header's place at 42. The damage test patches bytes by these offsets, so the
        // order and the widths of the fields must stay.
        le32(central, 0x02014b50); le16(central, 20); le16(central, 20); le16(central, 0); le16(central, 0);
        le16(central, 0); le16(central, 0); le32(central, crc); le32(central, quint32(e.second.size()));
        le32(central, quint32(e.second.size())); le16(central, quint16(name.size())); le16(central, 0);
        le16(central, 0); le16(central, 0); le16(central, 0); le32(central, 0); le32(central, offset);
        central += name;
    }
    const quint32 cdOffset = quint32(out.size());
    out += central;
    // The end record is exactly 22 bytes because its comment is empty. The damage test cuts off
    // those 22 bytes and also patches the directory offset counted from the end of the file; a
    // comment here would shift both.
    le32(out, 0x06054b50); le16(out, 0); le16(out, 0); le16(out, quint16(entries.size()));
    le16(out, quint16(entries.size())); le32(out, quint32(central.size())); le32(out, cdOffset); le16(out, 0);
    return out;
}

// A sheet with inline strings, a gap in the cells (C2 missing), a boolean, a text formula
// and a number formula with their cached values, and a row number gap (row 4 missing).
QByteArray handWrittenXlsx()
{
    // B1 splits its caption into two text runs that must be joined to match 产品名称. Row 2 has cells
    // at A and D with nothing between them. In row 3 the results of the formulas stand in v beside
    // f, and both formula cells of row 5 hold an error value in place of a result.
    const QByteArray sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>产品编号</t></is></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><r><t>产品</t></r><r><t>名称</t></r></is></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><t>数量</t></is></c>"
        "<c r=\"D1\" t=\"inlineStr\"><is><t>件数</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>P01</t></is></c>"
        "<c r=\"D2\" t=\"b\"><v>1</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"str\"><f>\"P\"&amp;\"02\"</f><v>P02</v></c>"
        "<c r=\"B3\" t=\"inlineStr\"><is><t>O'Brien \"甲\"</t></is></c>"
        "<c r=\"C3\"><f>2*3.5</f><v>7</v></c></row>"
        "<row r=\"5\"><c r=\"A5\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
        "<c r=\"C5\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>"
        "</sheetData></worksheet>";
    // The sheet goes in last, so the last directory record is the sheet's, which is how the damage
    // test finds it. There is no workbook part, so the reader has to manage with the sheet's path.
    return storedZip({ { QStringLiteral("[Content_Types].xml"), QByteArray("<Types/>") },
                       { QStringLiteral("xl/worksheets/sheet1.xml"), sheet } });
}

// Fixture for whole imports into T_IMP: captions in the field dictionary, a detail dataset bound
// to link 7, and a component that demands a code and a quantity. The tests hand it a file and then
// compare the ImportResult with what stored() reads from the table.
class Import : public toolstest::ToolsTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since the statements below already use conn().
        ToolsTest::SetUp();
        EXPECT_EXEC(conn(), QStringLiteral("create table T_IMP (I_ID int IDENTITY(1,1), code nvarchar(20), "
                                           "name nvarchar(50), qty float, pieces int, state_id int, link int)"));
        // I_ID, state_id and link get no caption here, so a sheet has no title that could reach
        // them. The test on the master link adds captions for two of them itself.
        const char *const rows[][2] = { { "code", "产品编号" }, { "name", "产品名称" },
                                        { "qty", "数量" }, { "pieces", "件数" } };
        int order = 1;
        for (const auto &r : rows) {
            // All four columns are entered as 字符型, quantity and pieces too. The "不是数字" and "不是整数"
            // refusals expected in the tests therefore cannot come from the dictionary's type.
            tessik::SetSysField(order, order, "T_IMP", "导入测试", QString::fromUtf8(r[0]),
                                QString::fromUtf8(r[1]), "字符型", 20, "显示", "TMyDBEdit", "工资管理", 0, conn());
            ++order;
        }
        // The dataset carries the same name as the table under which the captions were entered
        // above.
        lines.setObjectName(QStringLiteral("T_IMP"));
        lines.setConnection(conn());
        lines.setSql(QStringLiteral("select * from T_IMP where link=:link"));
        // The open dataset shows link 7 alone. An imported row has to be given this value to
        // appear in it after the re-read, which the csv test checks through rowCount().
        lines.setParam(QStringLiteral("link"), 7);
        // A fatal failure in SetUp keeps the test body from running, so no import starts on a
        // dataset that did not open.
        ASSERT_TRUE(lines.open());
        component.setDataSource(&source);
        // These are field names, not captions. A row with a blank code or quantity is refused,
        // while a blank name or number of pieces is stored as null.
        component.setRequiredFields({ QStringLiteral("code"), QStringLiteral("qty") });
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Reads past the dataset, straight from the table. I_ID is an identity column, so the rows
    // come in the order they were inserted. The tests use fixed positions: 0 code, 1 name, 2 qty,
    // 3 pieces, 4 state_id, 5 link.
    QList<QVariantList> stored()
    {
        return conn()->query(QStringLiteral("select code,name,qty,pieces,state_id,link from T_IMP order by I_ID")).rows;
    }
    QTemporaryDir dir;
    hostdb::Dataset lines;
    // Takes the address of lines, so it must be declared after it.
    hostdb::DataSource source { &lines };
    MyImport component;
};

// Decoding and parsing need no database, so this is a plain test without the fixture.
TEST(ImportCsv, Utf8WithAndWithoutBomAndGbkGiveTheSameText)
{
    // The text mixes both line endings and puts a comma, doubled quotes and a line break inside
    // quoted fields. That line break belongs to the field, so there are three records, and the
    // final line end starts no fourth one.
    const QString text = QStringLiteral("产品编号,产品名称\r\nA1,\"螺丝, 大号\"\r\nA2,\"说\"\"明\"\"\n第二行\"\n");
    QStringEncoder gbk("GBK");
    // GBK is not among Qt's built-in string encodings, so its support depends on the Qt build.
    // Without it the third form would be meaningless, hence the stop.
    ASSERT_TRUE(gbk.isValid());
    const QByteArray forms[] = { text.toUtf8(), QByteArray("\xEF\xBB\xBF") + text.toUtf8(), gbk(text) };
    for (const QByteArray &bytes : forms) {
        // Comparing the whole text also proves that the BOM is gone. Left in, it would become part
        // of the first caption, which would then match no field.
        EXPECT_EQ(tessik::decodeCsvBytes(bytes), text);
        const SheetData s = tessik::parseCsv(tessik::decodeCsvBytes(bytes));
        ASSERT_EQ(s.rows.size(), 3);
        EXPECT_EQ(s.rows[1].cells[1].text, QStringLiteral("螺丝, 大号"));
        EXPECT_EQ(s.rows[2].cells[1].text, QStringLiteral("说\"明\"\n第二行"));
        // Counts the title row as 1, the way a user reads row numbers in a spreadsheet.
        EXPECT_EQ(s.rows[2].number, 3);
        EXPECT_EQ(s.rows[2].fieldCount, 2);
    }
}

TEST_F(Import, CsvRowsAreStoredOrRefusedWithTheirRowNumberAndReason)
{
    // The columns stand in another order than in the table and one has no caption in the
    // dictionary, so values must be placed by title. The last line holds an unquoted 1,234: it
    // splits into quantity 1, code 234 and name P07, which leaves the row one field short of 件数
    // and gets it refused.
    QStringEncoder gbk("GBK");
    writeFile(path("汇总.csv"),
              gbk(QStringLiteral("数量,产品编号,产品名称,无关列,件数\n"
                                 "12.5,P01,O'Brien \"甲\",x,3\n"
                                 "abc,P02,乙,,1\n"
                                 ",P03,丙,,\n"
                                 "4,,丁,,\n"
                                 ",,,,\n"
                                 "5,P05\n"
                                 "6,P06,戊,,2.5\n"
                                 "1,234,P07\n")));
    const ImportResult r = component.importFile(path("汇总.csv"));
    ASSERT_TRUE(r.read) << r.error.toStdString();
    // Matched captions in the order of the sheet; 无关列 is dropped without an error.
    EXPECT_EQ(r.columns, (QStringList { "数量", "产品编号", "产品名称", "件数" }));
    EXPECT_EQ(r.rows, 7);   // the blank line is no row
    EXPECT_EQ(r.stored, 1);
    const QList<QPair<int, QString>> refused = {
        { 3, "「数量」不是数字：abc" }, { 4, "「数量」为空" }, { 5, "「产品编号」为空" },
        { 7, "缺少「产品名称」列" }, { 8, "「件数」不是整数：2.5" }, { 9, "缺少「件数」列" },
    };
    // The loop below indexes both lists, so a difference in length must end the test here. The
    // result text is printed to show which rows differ.
    ASSERT_EQ(r.refused.size(), refused.size()) << MyImport::resultText(r).toStdString();
    for (int i = 0; i < refused.size(); ++i) {
        // The blank sixth line is not counted in r.rows, yet it keeps its place in the numbering:
        // the refusal after row 5 names row 7. Row 7 lacks both name and pieces and is reported
        // with the first of them.
        EXPECT_EQ(r.refused[i].row, refused[i].first);
        EXPECT_EQ(r.refused[i].reason, refused[i].second);
    }
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString(), "P01");
    EXPECT_EQ(rows[0][1].toString(), "O'Brien \"甲\"");   // a quote is data
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 12.5);
    EXPECT_EQ(rows[0][3].toInt(), 3);
    EXPECT_EQ(rows[0][4].toInt(), 2);   // the mark of an imported row
    EXPECT_EQ(rows[0][5].toInt(), 7);   // the dataset's link
    EXPECT_EQ(lines.rowCount(), 1);     // the dataset is re-read
    const QString text = MyImport::resultText(r);
    // The parts are separated by \r. The first line gives the totals, 7 = 1 + 6, and the refused
    // rows follow, each with its number and reason.
    EXPECT_TRUE(text.startsWith("共7行，已导入1行，未导入6行：")) << text.toStdString();
    EXPECT_TRUE(text.contains("\r第3行：「数量」不是数字：abc")) << text.toStdString();
}

TEST_F(Import, AFileWithoutAMatchingColumnStoresNothing)
{
    // Titles are compared with the captions, not with the field names. Since nothing matches, the
    // file as a whole counts as not read, and the error lists the captions that would have been
    // accepted.
    writeFile(path("a.csv"), "Code,Qty\nP01,3\n");
    ImportResult r = component.importFile(path("a.csv"));
    EXPECT_FALSE(r.read);
    EXPECT_EQ(r.stored, 0);
    EXPECT_TRUE(r.error.contains("没有可导入的列标题")) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains("产品编号、产品名称、数量、件数")) << r.error.toStdString();
    // A required column the sheet lacks refuses every row.
    writeFile(path("b.csv"), "产品编号,产品名称\nP01,甲\nP02,乙\n");
    r = component.importFile(path("b.csv"));
    // One matching column is enough for the file to count as read; the absent required column then
    // shows up as the reason on each row.
    EXPECT_TRUE(r.read);
    EXPECT_EQ(r.stored, 0);
    ASSERT_EQ(r.refused.size(), 2);
    EXPECT_EQ(r.refused[1].row, 3);
    EXPECT_EQ(r.refused[1].reason, "缺少「数量」列");
    // An empty file, and a file of another type.
    writeFile(path("c.csv"), "");
    EXPECT_FALSE(component.importFile(path("c.csv")).read);
    // The content would be a valid csv, so it is the name's ending that gets it refused.
    writeFile(path("d.txt"), "产品编号,数量\nP1,1\n");
    r = component.importFile(path("d.txt"));
    EXPECT_FALSE(r.read);
    EXPECT_EQ(r.error, "只能导入csv、xls或xlsx格式的文件。");
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(Import, XlsxSharedStringsNumbersFormulasAndEmptyCells)
{
    // The library takes the file name as bytes. The Chinese name has to be encoded as Qt encodes
    // file names, or the import would look for a different file.
    const QByteArray file = QFile::encodeName(path("汇总.xlsx"));
    lxw_workbook *wb = workbook_new(file.constData());
    // Rows and columns are counted from 0 here, while the import reports sheet rows from 1: index
    // 3 below is row 4 in a refusal.
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    const char *const captions[] = { "产品编号", "产品名称", "数量", "件数" };
    for (int c = 0; c < 4; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), captions[c], nullptr);
    worksheet_write_number(ws, 1, 0, 1001, nullptr);            // a code typed as a number
    worksheet_write_string(ws, 1, 1, "甲", nullptr);
    // The last argument is the stored result of the formula. The reader must take this 7, as the
    // test expects a number and the formula mark together.
    worksheet_write_formula_num(ws, 1, 2, "=2*3.5", nullptr, 7);
    worksheet_write_number(ws, 1, 3, 1, nullptr);
    worksheet_write_string(ws, 2, 0, "P02", nullptr);            // name, quantity empty
    worksheet_write_boolean(ws, 2, 3, 1, nullptr);
    worksheet_write_string(ws, 3, 0, "P03", nullptr);
    worksheet_write_string(ws, 3, 2, "十", nullptr);
    worksheet_write_string(ws, 5, 0, "P05", nullptr);            // row 5 is blank
    worksheet_write_number(ws, 5, 2, 2.25, nullptr);
    worksheet_write_string(ws, 6, 0, "P06", nullptr);            // TRUE is no number of pieces
    worksheet_write_number(ws, 6, 2, 1, nullptr);
    worksheet_write_boolean(ws, 6, 3, 1, nullptr);
    // Closing is what writes the file and frees the workbook, so it has to come before any
    // reading.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    tessik::WorkbookData book;
    QString e;
    ASSERT_TRUE(tessik::readXlsxFile(path("汇总.xlsx"), &book, &e)) << e.toStdString();
    ASSERT_EQ(book.sheets.size(), 1);
    const SheetData &s = book.sheets[0];
    // Rows 1 to 4, 6 and 7: the unwritten row 5 gets no entry, and the rows behind it keep their
    // sheet numbers, so rows[4] is row 6.
    ASSERT_EQ(s.rows.size(), 6);
    EXPECT_EQ(s.rows[1].cells[0].type, SheetCell::Number);
    // A whole number must come out without decimals, since this text is stored as the code.
    EXPECT_EQ(s.rows[1].cells[0].text, "1001");
    EXPECT_DOUBLE_EQ(s.rows[1].cells[2].number, 7);
    EXPECT_TRUE(s.rows[1].cells[2].formula);
    EXPECT_EQ(s.rows[2].cells[3].type, SheetCell::Boolean);
    EXPECT_EQ(s.rows[4].number, 6);

    const ImportResult r = component.importFile(path("汇总.xlsx"));
    EXPECT_EQ(r.stored, 2);
    ASSERT_EQ(r.refused.size(), 3);
    EXPECT_EQ(r.refused[0].row, 3);
    // Row 3 also has a TRUE under 件数, which is refused in row 7. A row gets one reason, here that
    // of the column further left.
    EXPECT_EQ(r.refused[0].reason, "「数量」为空");
    EXPECT_EQ(r.refused[1].row, 4);
    EXPECT_EQ(r.refused[1].reason, "「数量」不是数字：十");
    EXPECT_EQ(r.refused[2].row, 7);
    EXPECT_EQ(r.refused[2].reason, "「件数」不是数字：TRUE");
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0].toString(), "1001");
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 7);
    EXPECT_EQ(rows[0][3].toInt(), 1);
    // An absent name is stored as null, not as an empty text.
    EXPECT_TRUE(rows[1][1].isNull());
    EXPECT_DOUBLE_EQ(rows[1][2].toDouble(), 2.25);
}

TEST_F(Import, XlsxInlineStringsInAStoredZip)
{
    writeFile(path("inline.xlsx"), handWrittenXlsx());
    tessik::WorkbookData book;
    QString e;
    ASSERT_TRUE(tessik::readXlsxFile(path("inline.xlsx"), &book, &e)) << e.toStdString();
    ASSERT_EQ(book.sheets.size(), 1);
    const SheetData &s = book.sheets[0];
    // Rows 1, 2, 3 and 5; row 4 is absent from the XML.
    ASSERT_EQ(s.rows.size(), 4);
    EXPECT_EQ(s.rows[0].cells[1].text, "产品名称");    // rich text runs joined
    EXPECT_EQ(s.rows[1].cells.size(), 4);              // D2 placed by its reference
    EXPECT_EQ(s.rows[1].cells[2].type, SheetCell::Empty);
    EXPECT_EQ(s.rows[2].cells[0].text, "P02");         // a formula's cached text
    EXPECT_EQ(s.rows[3].number, 5);
    const ImportResult r = component.importFile(path("inline.xlsx"));
    EXPECT_EQ(r.stored, 1);
    // Row 2 has no quantity. In row 5 both the code and the quantity are error values, and the
    // code is the one named.
    ASSERT_EQ(r.refused.size(), 2);
    EXPECT_EQ(r.refused[0].reason, "「数量」为空");
    EXPECT_EQ(r.refused[1].row, 5);
    EXPECT_EQ(r.refused[1].reason, "「产品编号」是错误值：#DIV/0!");   // never stored as a code
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][1].toString(), "O'Brien \"甲\"");
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 7);
}

TEST_F(Import, ConstantMemoryXlsxWritesInlineStrings)
{
    const QByteArray file = QFile::encodeName(path("cm.xlsx"));
    lxw_workbook_options options {};
    // In this mode the library writes texts into the sheet itself instead of a shared table. It
    // also flushes each row when the next one begins, so the cells below must be written row by
    // row.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(file.constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    worksheet_write_string(ws, 0, 0, "产品编号", nullptr);
    worksheet_write_string(ws, 0, 1, "数量", nullptr);
    worksheet_write_string(ws, 1, 0, "P1", nullptr);
    worksheet_write_number(ws, 1, 1, 3, nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    // Looks at the raw sheet first. Without this check the import could succeed on shared texts
    // and the test would no longer cover inline ones.
    tessik::ZipReader zip;
    QString e;
    ASSERT_TRUE(zip.open(path("cm.xlsx"), &e));
    QByteArray sheet;
    ASSERT_TRUE(zip.read("xl/worksheets/sheet1.xml", &sheet, &e)) << e.toStdString();
    EXPECT_TRUE(sheet.contains("inlineStr"));
    EXPECT_EQ(component.importFile(path("cm.xlsx")).stored, 1);
}

TEST_F(Import, DamagedXlsxAndXlsFilesAreRefusedWithoutStoringAnything)
{
    const QByteArray good = handWrittenXlsx();
    QByteArray flipped = good;
    // The XML stays well formed and just as long, with Q01 in place of P01, so the checksum is the
    // one thing that gives the change away.
    flipped[flipped.indexOf("P01")] = 'Q';                     // content no longer matches its CRC
    QByteArray badOffset = good;
    // The last two bytes of the file are the length of the empty comment. The third from the end
    // is therefore the highest byte of the directory offset, which becomes about two thousand
    // million.
    badOffset[badOffset.size() - 3] = char(0x7f);               // central directory beyond the file
    // The sheet entry's sizes or its local header's place beyond the end of the file.
    const qsizetype sheetEntry = good.lastIndexOf(QByteArray("\x50\x4b\x01\x02", 4));
    QByteArray bigSize = good, farEntry = good;
    // Each size takes four bytes from 20 and from 24 of the directory record. Setting their third
    // byte to 0x10 adds one MiB to both, far more than the file holds.
    for (int i : { 22, 26 })
        bigSize[sheetEntry + i] = char(0x10);
    // The last byte of the 46-byte record is the highest byte of the local header's offset.
    farEntry[sheetEntry + 45] = char(0x7f);
    // Besides the patched copies there are inputs that are no zip at all, a proper zip with no
    // entries, and a proper zip with a correct checksum around XML that breaks off in a tag. Each
    // must be caught at a different stage of reading.
    const QList<QPair<const char *, QByteArray>> cases = {
        { "sizes", bigSize },
        { "local header", farEntry },
        { "empty", QByteArray() },
        { "text", QByteArray("产品编号,数量\nP1,1\n") },
        { "truncated", good.left(good.size() / 2) },
        { "no end record", good.left(good.size() - 22) },
        { "crc", flipped },
        { "offset", badOffset },
        { "zip of nothing", storedZip({}) },
        { "bad xml", storedZip({ { "xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c" } }) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        writeFile(path("bad.xlsx"), c.second);
        // The same bytes under the other ending go to the xls import, and they are no valid xls
        // either. Both must give the same kind of message.
        writeFile(path("bad.xls"), c.second);
        for (const char *name : { "bad.xlsx", "bad.xls" }) {
            const ImportResult r = component.importFile(path(name));
            EXPECT_FALSE(r.read);
            EXPECT_TRUE(r.error.contains("文件已损坏")) << r.error.toStdString();
        }
    }
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(Import, XlsWrittenByTheGridExport)
{
    // Row 0 of the model lands in sheet row 2, below the titles. The text 多 in model row 1 is
    // therefore refused as row 3.
    QStandardItemModel model(3, 3);
    model.setHorizontalHeaderLabels({ "产品编号", "数量", "产品名称" });
    const QVariant values[3][3] = { { "P1", 2.5, "甲" }, { "P2", "多", "乙" }, { "P3", 4, QVariant() } };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            model.setData(model.index(r, c), values[r][c]);
    tessik::RecordingProgress progress;
    ASSERT_TRUE(tessik::exportModel(&model, path("汇总.xls"), tessik::ExportFormat::Xls, &progress).ok);
    const ImportResult r = component.importFile(path("汇总.xls"));
    ASSERT_TRUE(r.read) << r.error.toStdString();
    EXPECT_EQ(r.stored, 2);
    ASSERT_EQ(r.refused.size(), 1);
    EXPECT_EQ(r.refused[0].row, 3);
    EXPECT_EQ(r.refused[0].reason, "「数量」不是数字：多");
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 2);
    // The second stored row is P3, which followed the refused one; its quantity arrives as a
    // number and its empty name does no harm.
    EXPECT_DOUBLE_EQ(rows[1][2].toDouble(), 4);
}

// The csv export writes a text a spreadsheet would evaluate with one apostrophe in front; the
// import takes exactly that one off again, so every text comes back as it was stored.
TEST_F(Import, FormulaLikeTextsOfACsvExportComeBackAsTheyWere)
{
    // '=x and ''-y already look like marked texts. The import takes one apostrophe off such a
    // text, so the export has to add another: '=x travels as ''=x and comes back as '=x. 'plain
    // does not look marked and must pass unchanged both ways.
    const QStringList names = { "=1+1", "+86 123", "-5", "@sum", "'=x", "''-y", "'plain", "O'Brien", "普通" };
    QStandardItemModel model(int(names.size()), 3);
    model.setHorizontalHeaderLabels({ "产品编号", "数量", "产品名称" });
    for (int r = 0; r < names.size(); ++r) {
        model.setData(model.index(r, 0), QStringLiteral("P%1").arg(r));
        // Row 2 has a negative number as its quantity. The export has to tell it from a text with
        // a minus in front, since an apostrophe belongs to texts alone.
        model.setData(model.index(r, 1), r == 2 ? -3.5 : 2.0);
        model.setData(model.index(r, 2), names[r]);
    }
    tessik::RecordingProgress progress;
    ASSERT_TRUE(tessik::exportModel(&model, path("marks.csv"), tessik::ExportFormat::Csv, &progress).ok);
    const ImportResult r = component.importFile(path("marks.csv"));
    ASSERT_TRUE(r.read) << r.error.toStdString();
    // value(0) gives an empty entry when the list is empty, so building the failure text does not
    // index past the end.
    EXPECT_TRUE(r.refused.isEmpty()) << r.refused.value(0).reason.toStdString();
    const auto rows = stored();
    ASSERT_EQ(rows.size(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(rows[i][1].toString(), names[i]) << "row " << i;
    EXPECT_DOUBLE_EQ(rows[2][2].toDouble(), -3.5); // a negative number stays a number
}

TEST(ImportCsv, OneApostropheComesOffAMarkedTextOnly)
{
    // An apostrophe comes off when the text behind it, after any further apostrophes, begins with
    // =, +, -, @, a tab or a carriage return. Otherwise the text stays: 'abc is ordinary data, ''
    // has nothing behind it, and in a'=b the apostrophe is not in front.
    const struct { const char *in, *out; } cases[] = {
        { "'=1+1", "=1+1" }, { "''=x", "'=x" }, { "'+1", "+1" }, { "'-5", "-5" }, { "'@a", "@a" },
        { "'\tx", "\tx" }, { "'\rx", "\rx" }, { "'abc", "'abc" }, { "'", "'" }, { "''", "''" },
        { "=1", "=1" }, { "a'=b", "a'=b" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(tessik::unmarkedFormulaText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(Import, AClickAsksForTheFileAndTellsTheOutcome)
{
    writeFile(path("a.csv"), "产品编号,数量\nP1,1\nP2,x\n");
    QString chosen = path("a.csv");
    // The chooser is captured by reference, so clearing chosen later makes the same chooser act as
    // a cancelled dialog. It is set for the whole program and must be reset at the end, before
    // chosen goes out of scope.
    tessik::setImportFileChooser([&chosen](QWidget *) { return chosen; });
    ImportResult r = component.Click();
    EXPECT_EQ(r.stored, 1);
    // Exactly one message for the whole import, not one for each refused row.
    ASSERT_EQ(msgs().records.size(), 1);
    EXPECT_EQ(msgs().records[0].title, "提示：");
    EXPECT_EQ(msgs().records[0].text, "共2行，已导入1行，未导入1行：\r第3行：「数量」不是数字：x");
    // Cancelled: nothing, and no message.
    chosen.clear();
    msgs().clear();
    r = component.Click();
    EXPECT_FALSE(r.chosen);
    EXPECT_TRUE(msgs().records.isEmpty());
    tessik::setImportFileChooser({});
}

TEST_F(Import, ARowTheDatabaseRefusesIsListedAndTheRowsAroundItAreStored)
{
    // The importer's own checks see nothing wrong with a repeated code here; this index makes the
    // database itself turn the row down.
    EXPECT_EXEC(conn(), "create unique index ux_T_IMP_code on T_IMP (code)");
    QByteArray csv = "产品编号,数量\n";
    // The counter is one behind the sheet row because of the titles. At i = 70 the code P010 is
    // written a second time, so P070 never occurs: 120 rows less one duplicate leave 119.
    for (int i = 1; i <= 120; ++i)   // row 71 repeats the code of row 11
        csv += (i == 70 ? QByteArray("P010") : "P" + QByteArray::number(i).rightJustified(3, '0')) + ",1\n";
    csv += "P999,x\n";
    writeFile(path("dup.csv"), csv);
    const ImportResult r = component.importFile(path("dup.csv"));
    EXPECT_EQ(r.stored, 119);
    ASSERT_EQ(r.refused.size(), 2);
    EXPECT_EQ(r.refused[0].row, 71);
    // the database's refusal in the system's words, with the column's caption
    EXPECT_EQ(r.refused[0].reason, "数据库未能保存：「产品编号」与已有数据重复：P010");
    // Titles in row 1 and 120 codes up to row 121 put the row with the bad quantity at 122, where
    // an ordinary refusal is reported beside the database's.
    EXPECT_EQ(r.refused[1].row, 122);
    EXPECT_EQ(tessik::GetSqli("select count(*) from T_IMP", conn()), 119);
    // P069 and P071 stand directly before and after the refused row, so its failure must not take
    // its neighbours along.
    EXPECT_EQ(tessik::GetSqli("select count(*) from T_IMP where code='P069'", conn()), 1);
    EXPECT_EQ(tessik::GetSqli("select count(*) from T_IMP where code='P071'", conn()), 1);
}

TEST_F(Import, AHundredThousandRowsWithSomeBadOnesAndAShortMessage)
{
    QByteArray csv = "产品编号,数量,产品名称\n";
    // Reserves room at the start, so the buffer is not moved again and again while it grows by a
    // hundred thousand lines.
    csv.reserve(3000000);
    // Each thousandth row has a text as its quantity, which gives 100 refusals. The last of them
    // is i = 100000, that is sheet row 100001.
    for (int i = 1; i <= 100000; ++i)
        csv += "P" + QByteArray::number(i) + (i % 1000 == 0 ? ",多," : ",2.5,") + "名称\n";
    writeFile(path("big.csv"), csv);
    const ImportResult r = component.importFile(path("big.csv"));
    EXPECT_EQ(r.rows, 100000);
    EXPECT_EQ(r.stored, 99900);
    ASSERT_EQ(r.refused.size(), 100);
    EXPECT_EQ(r.refused.last().row, 100001);
    EXPECT_EQ(tessik::GetSqli("select count(*) from T_IMP where state_id=2 and link=7", conn()), 99900);
    const QString text = MyImport::resultText(r);
    // The result keeps all 100 refusals, but the message lists the first 20 and sums up the
    // remaining 80 in its last line.
    EXPECT_EQ(text.count("\r第"), 20);
    EXPECT_TRUE(text.endsWith("\r……另有80行未导入。")) << text.right(40).toStdString();
}

TEST_F(Import, TheMasterLinkAndTheImportMarkAreNotTakenFromTheSheet)
{
    // With these two captions the sheet's titles 关联 and 状态 do match fields. The row must still get
    // the dataset's link 7 and the mark 2, not the sheet's 99 and 3; otherwise a sheet could put
    // rows under another master record.
    tessik::SetSysField(5, 5, "T_IMP", "导入测试", "link", "关联", "整数型", 4, "显示", "TMyDBEdit", "工资管理", 0, conn());
    tessik::SetSysField(6, 6, "T_IMP", "导入测试", "state_id", "状态", "整数型", 4, "显示", "TMyDBEdit", "工资管理", 0, conn());
    writeFile(path("link.csv"), "产品编号,数量,关联,状态\nP1,1,99,3\n");
    const ImportResult r = component.importFile(path("link.csv"));
    EXPECT_EQ(r.stored, 1) << MyImport::resultText(r).toStdString();
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][4].toInt(), 2);
    EXPECT_EQ(rows[0][5].toInt(), 7);
}

TEST_F(Import, AClickNeedsTheUsersImportRightOnTheTable)
{
    writeFile(path("a.csv"), "产品编号,数量\nP1,1\n");
    // Records whether the file dialog was reached at all: the right has to be tested before the
    // user is asked to pick a file.
    bool asked = false;
    tessik::setImportFileChooser([&](QWidget *) { asked = true; return path("a.csv"); });
    // The apostrophe in the name also checks that the lookup of the rights treats it as data.
    component.setUserName(QStringLiteral("O'Brien"));
    EXPECT_FALSE(component.Click().chosen);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(msgs().contains("您没有导入权限！"));
    // the right on another table is no right here
    EXPECT_EXEC(conn(), "insert into usermod (user_name,mod_type,mod_func,mod_table) values (?,?,?,?)",
                { "O'Brien", "功能", "导入", "f_jijm" });
    EXPECT_FALSE(component.Click().chosen);
    EXPECT_EXEC(conn(), "insert into usermod (user_name,mod_type,mod_func,mod_table) values (?,?,?,?)",
                { "O'Brien", "功能", "导入", "T_IMP" });
    EXPECT_EQ(component.Click().stored, 1);
    // The table of rights is emptied next, so this import succeeds by the name alone. The same
    // file is stored a second time without complaint, as T_IMP has no unique index in this test.
    component.setUserName(QString::fromUtf8(tessik::AdministratorName));
    EXPECT_EXEC(conn(), "delete from usermod");
    EXPECT_EQ(component.Click().stored, 1);
    // The chooser refers to the local asked and must not outlive this test.
    tessik::setImportFileChooser({});
}

// Typed numbers: a comma only as a thousands separator in its place, a value that fits the
// column's type, and a quantity greater than 0; in both dialects.
class ImportNumbers : public toolstest::ToolsTest, public ::testing::WithParamInterface<hostdb::Dialect> {
protected:
    // The test parameter picks the dialect before the base class sets up its connection.
    ImportNumbers() : ToolsTest(GetParam()) { }
    void SetUp() override
    {
        ToolsTest::SetUp();
        // Unlike T_IMP this table has neither a link nor a state_id, so the import must also work
        // without them. The column types set the limits tested below: numeric(10,2) leaves eight
        // digits before the point.
        EXPECT_EXEC(conn(), QStringLiteral("create table T_NUM (code nvarchar(20), q numeric(10,2), n smallint, m money)"));
        const char *const rows[][3] = { { "code", "产品编号", "字符型" }, { "q", "数量", "数值型" },
                                        { "n", "件数", "整数型" }, { "m", "金额", "数值型" } };
        int order = 1;
        for (const auto &r : rows) {
            tessik::SetSysField(order, order, "T_NUM", "导入测试", QString::fromUtf8(r[0]), QString::fromUtf8(r[1]),
                                QString::fromUtf8(r[2]), 20, "显示", "TMyDBEdit", "工资管理", 0, conn());
            ++order;
        }
        table.setObjectName(QStringLiteral("T_NUM"));
        table.setConnection(conn());
        // The dataset is given its query but is not opened here, and the tests import into it all
        // the same.
        table.setSql(QStringLiteral("select * from T_NUM"));
        component.setDataSource(&source);
        component.setPositiveFields({ QStringLiteral("q") });
    }
    hostdb::Dataset table;
    hostdb::DataSource source { &table };
    MyImport component;
};

TEST_P(ImportNumbers, ACommaOnlyInItsPlaceAValueThatFitsAndAQuantityAboveZero)
{
    // 1e308 is a valid double and still does not fit the column: 99999999.99 is the largest value
    // of numeric(10,2) and 100000000 is already too large. A comma is accepted with three digits
    // in each group behind it. 1,2a gets the short message without the hint on commas, because it
    // is no number even without its comma.
    const struct {
        const char *column;   // 数量 numeric(10,2) > 0, 件数 smallint, 金额 money
        const char *text;
        const char *refusal;  // nullptr: stored as `value`
        double value;
    } cases[] = {
        { "数量", "1e308", "「数量」超出此列能存的范围：1e308", 0 },
        { "数量", "100000000", "「数量」超出此列能存的范围：100000000", 0 },
        { "数量", "99999999.99", nullptr, 99999999.99 },
        { "数量", "1,5", "「数量」不是数字：1,5（逗号只能作千位分隔符，小数点请用“.”）", 0 },
        { "数量", "12,34", "「数量」不是数字：12,34（逗号只能作千位分隔符，小数点请用“.”）", 0 },
        { "数量", "1,2345", "「数量」不是数字：1,2345（逗号只能作千位分隔符，小数点请用“.”）", 0 },
        { "数量", ",5", "「数量」不是数字：,5（逗号只能作千位分隔符，小数点请用“.”）", 0 },
        { "数量", "1,234.5", nullptr, 1234.5 },
        { "数量", "12,345,678", nullptr, 12345678 },
        { "数量", "-5", "「数量」必须大于0：-5", 0 },
        { "数量", "0", "「数量」必须大于0：0", 0 },
        { "数量", " 7 ", nullptr, 7 },
        { "数量", "1,2a", "「数量」不是数字：1,2a", 0 },
        { "件数", "32768", "「件数」超出此列能存的范围：32768", 0 },
        { "件数", "-32768", nullptr, -32768 },
        { "件数", "-5", nullptr, -5 },   // only the quantity must be above zero
        { "金额", "1e15", "「金额」超出此列能存的范围：1e15", 0 },
        { "金额", "922337203685477", nullptr, 922337203685477.0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.text);
        // Each case starts with an empty table, so the count of 0 and the value read back belong
        // to this case alone.
        EXPECT_EXEC(conn(), "delete from T_NUM");
        tessik::SheetData sheet;
        // The title row is built with the one column under test beside the code, and the sheet
        // goes straight to importSheet, without a file.
        sheet.rows << tessik::SheetRow { 1, -1, { { SheetCell::Text, "产品编号" }, { SheetCell::Text, QString::fromUtf8(c.column) } } };
        sheet.rows << tessik::SheetRow { 2, -1, { { SheetCell::Text, "P1" }, { SheetCell::Text, QString::fromUtf8(c.text) } } };
        const ImportResult r = component.importSheet(sheet);
        ASSERT_TRUE(r.read) << r.error.toStdString();
        if (c.refusal) {
            ASSERT_EQ(r.refused.size(), 1);
            EXPECT_EQ(r.refused[0].reason, QString::fromUtf8(c.refusal));
            EXPECT_EQ(tessik::GetSqli("select count(*) from T_NUM", conn()), 0);
        } else {
            EXPECT_EQ(r.stored, 1) << MyImport::resultText(r).toStdString();
            // Turns the caption into the field name for the query. The captions are wrapped in
            // QByteArray so that their contents are compared; two plain char pointers would be
            // compared by address.
            const char *field = QByteArray(c.column) == "数量" ? "q" : QByteArray(c.column) == "件数" ? "n" : "m";
            EXPECT_DOUBLE_EQ(conn()->query(QStringLiteral("select %1 from T_NUM").arg(QLatin1String(field))).rows.value(0).value(0).toDouble(), c.value);
        }
    }
    // A number cell takes the same checks as a typed one.
    tessik::SheetData sheet;
    sheet.rows << tessik::SheetRow { 1, -1, { { SheetCell::Text, "产品编号" }, { SheetCell::Text, "数量" } } };
    // A number cell carries a text and a value. The refusal quotes the text, here 1e+308.
    sheet.rows << tessik::SheetRow { 2, -1, { { SheetCell::Text, "P1" }, { SheetCell::Number, "1e+308", 1e308 } } };
    sheet.rows << tessik::SheetRow { 3, -1, { { SheetCell::Text, "P2" }, { SheetCell::Number, "-5", -5 } } };
    const ImportResult r = component.importSheet(sheet);
    ASSERT_EQ(r.refused.size(), 2);
    EXPECT_EQ(r.refused[0].reason, "「数量」超出此列能存的范围：1e+308");
    EXPECT_EQ(r.refused[1].reason, "「数量」必须大于0：-5");
}

TEST_P(ImportNumbers, ATextLongerThanItsColumnIsRefusedWithTheCaption)
{
    EXPECT_EXEC(conn(), "create table T_TXT (code varchar(20), name nvarchar(5))");
    tessik::SetSysField(1, 1, "T_TXT", "导入测试", "code", "产品编号", "字符型", 20, "显示", "TMyDBEdit", "工资管理", 0, conn());
    tessik::SetSysField(2, 2, "T_TXT", "导入测试", "name", "产品名称", "字符型", 5, "显示", "TMyDBEdit", "工资管理", 0, conn());
    hostdb::Dataset texts;
    texts.setObjectName(QStringLiteral("T_TXT"));
    texts.setConnection(conn());
    texts.setSql(QStringLiteral("select * from T_TXT"));
    hostdb::DataSource textSource(&texts);
    // Points the component at another table than the one from SetUp; the rule for q finds no such
    // column there.
    component.setDataSource(&textSource);
    const bool server = GetParam() == hostdb::Dialect::Server;
    tessik::SheetData sheet;
    auto row = [](int n, const QString &code, const QString &name) {
        return tessik::SheetRow { n, -1, { { SheetCell::Text, code }, { SheetCell::Text, name } } };
    };
    sheet.rows << row(1, "产品编号", "产品名称");
    sheet.rows << row(2, "一二三四五六七八九十一", "甲");   // 22 bytes of the server's varchar(20)
    sheet.rows << row(3, "P1", "甲乙丙丁戊己");              // 6 characters of nvarchar(5)
    // Both values lie exactly on their limits, ten characters of two bytes in varchar(20) and five
    // characters in nvarchar(5), so this row must be stored in both dialects.
    sheet.rows << row(4, "一二三四五六七八九十", "甲乙丙丁戊");
    const ImportResult r = component.importSheet(sheet);
    QList<QPair<int, QString>> refused;
    // The byte limit of varchar is expected in the server dialect alone. In the desktop dialect
    // the eleven characters are accepted, so row 2 is stored there and the final count is 2
    // instead of 1.
    if (server)
        refused << qMakePair(2, QStringLiteral("「产品编号」超过20个字节（一个汉字占2个字节）：一二三四五六七八九十一"));
    refused << qMakePair(3, QStringLiteral("「产品名称」超过5个字：甲乙丙丁戊己"));
    ASSERT_EQ(r.refused.size(), refused.size()) << MyImport::resultText(r).toStdString();
    for (int i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(r.refused[i].row, refused[i].first);
        EXPECT_EQ(r.refused[i].reason, refused[i].second);
    }
    EXPECT_EQ(r.stored, server ? 1 : 2);
}

// Runs each test of the fixture twice, once for each dialect.
INSTANTIATE_TEST_SUITE_P(BothDialects, ImportNumbers,
                         ::testing::Values(hostdb::Dialect::Server, hostdb::Dialect::Desktop));

// Our own xls export continues a long list on further sheets; every row comes back, and a
// refused row is named with its sheet.
TEST_F(Import, EverySheetOfALongXlsExportIsReadBack)
{
    // An xls sheet has 65536 rows, and the titles take one of them. 65535 records fill the first
    // sheet, and the remaining 9 need a second one.
    const int count = 65535 + 9;
    QStandardItemModel model(count, 2);
    model.setHorizontalHeaderLabels({ "产品编号", "数量" });
    for (int r = 0; r < count; ++r) {
        model.setData(model.index(r, 0), QStringLiteral("P%1").arg(r + 1));
        // Index 65535 is the first record on the second sheet, in row 2 below the repeated titles.
        // Four further on is row 6, the number expected in the message.
        model.setData(model.index(r, 1), r == 65535 + 4 ? QVariant("多") : QVariant(1.5));
    }
    tessik::RecordingProgress progress;
    ASSERT_TRUE(tessik::exportModel(&model, path("long.xls"), tessik::ExportFormat::Xls, &progress).ok);
    const ImportResult r = component.importFile(path("long.xls"));
    ASSERT_TRUE(r.read) << r.error.toStdString();
    ASSERT_EQ(r.sheetsRead.size(), 2);
    EXPECT_EQ(r.rows, count);
    EXPECT_EQ(r.stored, count - 1);
    EXPECT_EQ(tessik::GetSqli("select count(*) from T_IMP", conn()), count - 1);
    // The codes compare as texts, so the pattern narrows them to the last few. P65544 is the very
    // last record and proves that the second sheet was read to its end.
    EXPECT_EQ(tessik::GetSqlStr("select max(code) from T_IMP where code like 'P6554%'", conn()), "P65544");
    // Row numbers start anew on each sheet, so the message must name the sheet as well. The name
    // comes from the result, so the test does not fix what the export calls it.
    EXPECT_EQ(MyImport::resultText(r),
              QStringLiteral("共65544行，已导入65543行，未导入1行：\r工作表「%1」第6行：「数量」不是数字：多").arg(r.sheetsRead[1]));
}

TEST_F(Import, XlsxCellsByTheirKind)
{
    // Dates by the cell's style (a custom format, the built-in 14, an ISO date cell) and a
    // number format that is no date; a formula the writing program never computed; a shared
    // text without the shared texts.
    const QByteArray styles =
        "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00&quot;件&quot;\"/></numFmts>"
        "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/><xf numFmtId=\"165\"/></cellXfs></styleSheet>";
    // Puts the three titles in front of the given rows, so both sheets of this test differ in
    // their data alone.
    auto sheetXml = [](const QByteArray &rows) {
        return "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>产品编号</t></is></c>"
               "<c r=\"B1\" t=\"inlineStr\"><is><t>产品名称</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>数量</t></is></c></row>"
            + rows + "</sheetData></worksheet>";
    };
    // The s attribute counts within cellXfs: 1 is the custom date format, 2 the built-in 14, 3 the
    // number with 件. Counting the entry of cellStyleXfs too would shift them all by one. As day
    // numbers, 46086 is 2026-03-05, 46376.75 is 2026-12-20 at 18:00 and 3 is 1900-01-03. B5 and C6
    // have a formula but no v.
    const QByteArray rows =
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>D1</t></is></c><c r=\"C2\" s=\"1\"><v>46086</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>D2</t></is></c><c r=\"B3\" s=\"2\"><v>46376.75</v></c><c r=\"C3\" s=\"3\"><v>2</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>D3</t></is></c><c r=\"B4\" t=\"d\"><v>2026-12-22</v></c><c r=\"C4\" s=\"2\"><v>3</v></c></row>"
        "<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><t>D4</t></is></c><c r=\"B5\"><f>A5&amp;\"x\"</f></c><c r=\"C5\"><v>1</v></c></row>"
        "<row r=\"6\"><c r=\"A6\" t=\"inlineStr\"><is><t>D5</t></is></c><c r=\"C6\"><f>2*2</f></c></row>";
    writeFile(path("kinds.xlsx"), storedZip({ { "xl/styles.xml", styles }, { "xl/worksheets/sheet1.xml", sheetXml(rows) } }));
    const ImportResult r = component.importFile(path("kinds.xlsx"));
    ASSERT_TRUE(r.read) << r.error.toStdString();
    // Row 4 also has a date as its name, which a text column takes; it is the date under 数量 that
    // refuses the row. For an uncomputed formula the reason names the cell instead of a value.
    const QList<QPair<int, QString>> refused = {
        { 2, "「数量」是日期，不是数字：2026-03-05" },
        { 4, "「数量」是日期，不是数字：1900-01-03" },
        { 5, "「产品名称」是公式，文件中没有它的计算结果：B5" },
        { 6, "「数量」是公式，文件中没有它的计算结果：C6" },
    };
    ASSERT_EQ(r.refused.size(), refused.size()) << MyImport::resultText(r).toStdString();
    for (int i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(r.refused[i].row, refused[i].first);
        EXPECT_EQ(r.refused[i].reason, refused[i].second);
    }
    const auto rows_ = stored();
    ASSERT_EQ(rows_.size(), 1);
    EXPECT_EQ(rows_[0][1].toString(), "2026-12-20 18:00:00");   // a date in a text column: its text
    EXPECT_DOUBLE_EQ(rows_[0][2].toDouble(), 2);                 // "#,##0.00件" is no date

    // The same sheet with a shared text and no shared texts: a damaged file.
    const QByteArray shared = "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"C2\"><v>1</v></c></row>";
    // The cell refers to shared text 0, but the archive has no such part. The whole file is
    // refused rather than the row being read with an empty code.
    writeFile(path("noshared.xlsx"), storedZip({ { "xl/worksheets/sheet1.xml", sheetXml(shared) } }));
    const ImportResult d = component.importFile(path("noshared.xlsx"));
    EXPECT_FALSE(d.read);
    EXPECT_EQ(d.error, "文件已损坏或不是有效的xlsx文件。");
    // Still the one row from the first import.
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(Import, ASheetWhoseRowsAreFarWiderThanTheirValuesIsRefused)
{
    // one value at the last column of each of 200 rows: over three million empty cells
    QByteArray rows;
    // XFD is column 16384, so 200 rows of one value each would spread to 3,276,800 cells when gaps
    // are filled with empty ones, although the file itself is small.
    for (int r = 1; r <= 200; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r)
            + "\" t=\"inlineStr\"><is><t>x</t></is></c></row>";
    writeFile(path("wide.xlsx"),
              storedZip({ { "xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>" } }));
    const ImportResult r = component.importFile(path("wide.xlsx"));
    EXPECT_FALSE(r.read);
    // The file is sound, so it gets a message of its own and not the one for damaged files.
    EXPECT_EQ(r.error, "文件中的单元格过多或过于分散，无法导入。");
}

TEST_F(Import, MergedAreasOfTextColumnsAreFilledAndNumberColumnsRefused)
{
    // 产品名称 merged over rows 2-4, 数量 over rows 3-4; a caption merged into row 5-6's
    // area is no first cell for the rows below it.
    tessik::SheetData sheet;
    // An empty text becomes an empty cell, which stands for a cell covered by a merged area: its
    // value is kept in the area's first cell alone.
    auto row = [](int n, const QString &code, const QString &name, const QString &qty) {
        tessik::SheetRow r { n, -1, {} };
        for (const QString &t : { code, name, qty })
            r.cells << (t.isEmpty() ? SheetCell() : SheetCell { SheetCell::Text, t });
        return r;
    };
    sheet.rows << row(1, "产品编号", "产品名称", "数量") << row(2, "P1", "螺栓", "1") << row(3, "P2", "", "5")
               << row(4, "P3", "", "") << row(5, "P4", "", "2");
    // A range gives its first and last row as sheet numbers from 1, then its first and last column
    // from 0: { 2, 4, 1, 1 } is B2:B4 and { 3, 4, 2, 2 } is C3:C4.
    sheet.merged << tessik::CellRange { 2, 4, 1, 1 } << tessik::CellRange { 3, 4, 2, 2 }
                 << tessik::CellRange { 1, 5, 0, 0 };
    const ImportResult r = component.importSheet(sheet);
    ASSERT_EQ(r.refused.size(), 2) << MyImport::resultText(r).toStdString();
    // Row 3 is refused although it holds the 5 itself. Filled down, that quantity would count once
    // for each row of the area, so no row of a merged number area is taken.
    EXPECT_EQ(r.refused[0].reason, "「数量」是合并单元格C3:C4，请取消合并后逐行填写");
    EXPECT_EQ(r.refused[1].row, 4);
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][1].toString(), "螺栓");
    EXPECT_EQ(rows[1][0].toString(), "P4");   // not the caption of the merged A1:A5
    // Row 5 lies below B2:B4, so its name stays empty and 螺栓 is not carried on.
    EXPECT_TRUE(rows[1][1].isNull());
    // The area is listed though rows 3 and 4 were refused for their quantity. The refused number
    // area and the one that starts in the title row are not listed.
    EXPECT_EQ(r.filled, (QStringList { "「产品名称」B2:B4" }));
    EXPECT_TRUE(MyImport::resultText(r).endsWith("\r合并单元格已按其首格的内容填入各行：「产品名称」B2:B4"));
}

} // namespace
