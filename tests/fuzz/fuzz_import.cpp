// libFuzzer target: the import's readers (xls, xlsx, csv) on any bytes. The first byte picks
// how the rest is read:
//   0  an xls file            1  an xlsx file            2  csv bytes
//   3  the parts of an xlsx package (workbook, its relationships, shared texts, styles and
//      two sheets, separated by 0xFF bytes), put into a zip with the right checksums, so that
//      the XML readers are reached past the zip's CRC
//   4  a Workbook stream (BIFF records), put into a valid compound file, so that the record
//      reader is reached past the compound file's tables
// Whatever the bytes, a reader returns a workbook or an error; the sanitizers watch the rest.
//
// KORVEX_FUZZ_SEEDS=DIR writes the seeds of modes 3 and 4 into DIR and ends.

#include <host/tools/myimport.h>

#include "tools/xlsbuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Kept until the process ends: destroying it in the exit handlers, after Qt's own statics,
// would crash.
QCoreApplication *g_app = nullptr;
int g_argc = 1;
char g_name[] = "fuzz_import";
char *g_argv[] = { g_name, nullptr };

const char *const kPartNames[] = {
    "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml", "xl/styles.xml",
    "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
};

// A zip of stored entries.
QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>> &entries)
{
    using xlstest::le16;
    using xlstest::le32;
    QByteArray out, central;
    for (const auto &e : entries) {
        const quint32 crc = quint32(::crc32(0, reinterpret_cast<const Bytef *>(e.second.constData()), uInt(e.second.size())));
        const quint32 offset = quint32(out.size());
        const quint32 size = quint32(e.second.size());
        out += le32(0x04034b50) + le16(20) + le16(0) + le16(0) + le16(0) + le16(0) + le32(crc) + le32(size)
            + le32(size) + le16(quint16(e.first.size())) + le16(0) + e.first + e.second;
        central += le32(0x02014b50) + le16(20) + le16(20) + le16(0) + le16(0) + le16(0) + le16(0) + le32(crc)
            + le32(size) + le32(size) + le16(quint16(e.first.size())) + le16(0) + le16(0) + le16(0) + le16(0)
            + le32(0) + le32(offset) + e.first;
    }
    const quint32 cd = quint32(out.size());
    out += central;
    out += le32(0x06054b50) + le16(0) + le16(0) + le16(quint16(entries.size())) + le16(quint16(entries.size()))
        + le32(quint32(central.size())) + le32(cd) + le16(0);
    return out;
}

QByteArray packageOf(const QByteArray &parts)
{
    QList<QPair<QByteArray, QByteArray>> entries;
    const QList<QByteArray> pieces = parts.split(char(0xFF));
    for (int i = 0; i < pieces.size() && i < 6; ++i)
        entries.append({ QByteArray(kPartNames[i]), pieces.at(i) });
    return storedZip(entries);
}

void writeSeeds(const QString &dir)
{
    using namespace xlstest;
    QDir().mkpath(dir);
    auto put = [&](const QString &name, char mode, const QByteArray &bytes) {
        QFile f(QDir(dir).filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(1, mode) + bytes);
    };
    // A workbook of the records the reader knows.
    Workbook w;
    w.addFormat(164, QStringLiteral("yyyy\\-mm\\-dd"));
    const int date = w.addXf(164);
    QByteArray texts = text(QStringLiteral("产品编号")) + text(QStringLiteral("数量"));
    texts += le16(5) + char(0) + QByteArray("ABC");
    w.sharedTexts(3, { texts, QByteArray(1, char(1)) + le16(u'甲') + le16(u'乙') });
    Sheet s;
    s.name = QStringLiteral("Sheet1");
    s.body += record(0x00FD, cellHead(0, 0, 15) + le32(0)) + record(0x00FD, cellHead(0, 1, 15) + le32(1));
    s.body += record(0x00FD, cellHead(1, 0, 15) + le32(2));
    s.body += record(0x027E, cellHead(1, 1, 15) + le32(rkInteger(12)));
    s.body += record(0x0203, cellHead(2, 1, date) + dbl(46086));
    s.body += record(0x00BD, le16(3) + le16(0) + le16(15) + le32(rkInteger(1)) + le16(15) + le32(rkInteger(2)) + le16(1));
    s.body += record(0x0205, cellHead(4, 1, 15) + char(1) + char(0));
    s.body += record(0x0006, cellHead(5, 1, 15) + QByteArray(6, '\0') + QByteArray("\xFF\xFF", 2) + le16(0) + le32(0)
                                 + le16(3) + QByteArray("\x17\x00\x00", 3));
    s.body += record(0x0207, text(QStringLiteral("x")));
    s.body += record(0x0204, cellHead(6, 0, 15) + text(QStringLiteral("P1"), false));
    s.body += record(0x00E5, le16(1) + le16(6) + le16(7) + le16(0) + le16(0));
    w.sheets << s;
    put(QStringLiteral("records"), 4, w.stream());
    put(QStringLiteral("compound"), 0, compoundFile(w.stream()));
    const QByteArray sep(1, char(0xFF));
    const QByteArray package =
        "<workbook><workbookPr date1904=\"0\"/><sheets><sheet name=\"A\" r:id=\"rId1\"/><sheet name=\"B\" r:id=\"rId2\"/></sheets></workbook>" + sep
        + "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" Type=\"x/worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/></Relationships>" + sep
        + "<sst><si><t>产品编号</t></si><si><r><t>数</t></r><r><t>量</t></r><rPh><t>x</t></rPh></si></sst>" + sep
        + "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>" + sep
        + "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
          "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>P</t></is></c><c r=\"B2\" s=\"1\"><v>46086</v></c></row>"
          "<row><c t=\"b\"><v>1</v></c><c t=\"e\"><v>#N/A</v></c><c t=\"str\"><f>A1</f><v>x</v></c><c><f>1+1</f></c><c t=\"d\"><v>2026-03-05</v></c></row>"
          "</sheetData><mergeCells><mergeCell ref=\"A2:A3\"/></mergeCells></worksheet>" + sep
        + "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>";
    put(QStringLiteral("package"), 3, package);
    put(QStringLiteral("xlsx"), 1, packageOf(package));
    put(QStringLiteral("csv"), 2, QStringLiteral("产品编号,数量\r\nP1,\"1,234\"\r\n\"a\"\"b\",x\n").toUtf8());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_app = new QCoreApplication(g_argc, g_argv);
    if (const char *dir = std::getenv("KORVEX_FUZZ_SEEDS")) {
        writeSeeds(QString::fromLocal8Bit(dir));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    tessik::WorkbookData book;
    QString error;
    switch (data[0] % 5) {
    case 0:
        tessik::readXlsBytes(bytes, &book, &error);
        break;
    case 1:
        tessik::readXlsxBytes(bytes, &book, &error);
        break;
    case 2:
        tessik::parseCsv(tessik::decodeCsvBytes(bytes));
        break;
    case 3:
        tessik::readXlsxBytes(packageOf(bytes), &book, &error);
        break;
    case 4:
        tessik::readXlsBytes(xlstest::compoundFile(bytes), &book, &error);
        break;
    }
    // every row the readers hand over is well formed
    for (const tessik::SheetData &s : book.sheets)
        for (const tessik::SheetRow &r : s.rows)
            if (r.number < 1 || r.cells.size() > 16384)
                __builtin_trap();
    return 0;
}
