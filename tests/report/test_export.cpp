// Grid export: every format written from a grid and read back (xls through freexl, xlsx
// through QuaZip, the text formats by parsing), the xls writer's shared strings across
// records and its sheets beyond 65,536 rows, the file name rules, progress and failures.

#include "readers.h"

#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/report/gridexport.h>
#include <host/tools/messages.h>
#include <host/widgets/grid.h>

#include <QFile>
#include <QSet>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

using namespace tessik;
using readers::Cell;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The texts of a spreadsheet's cells: numbers as shortest text, dates as their text.
QList<QStringList> texts(const readers::Sheet &sheet)
{
    QList<QStringList> out;
    for (const QList<Cell> &row : sheet) {
        QStringList r;
        for (const Cell &c : row)
            r << (c.type == Cell::Number ? QString::number(c.number, 'g', 15) : c.text);
        out << r;
    }
    return out;
}

// Rows padded with empty texts to `columns` (spreadsheet readers stop at the last cell).
QList<QStringList> padded(QList<QStringList> rows, int columns)
{
    for (QStringList &r : rows)
        while (r.size() < columns)
            r << QString();
    return rows;
}

GridColumn column(const char *field, const char *title, int width, bool visible = true)
{
    GridColumn c;
    c.field = QString::fromUtf8(field);
    c.title = QString::fromUtf8(title);
    c.width = width;
    c.visible = visible;
    return c;
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        m_conn = hostdb::Connection::openServer(
            m_dir.filePath(QStringLiteral("server")), hostdb::Dialect::Server,
            QStringLiteral("host"), &error);
        ASSERT_TRUE(m_conn) << error.toStdString();
        m_progress = std::make_shared<RecordingProgress>();
        setProgress(m_progress);
        exec(QStringLiteral(
            "create table w (id int identity(1,1) primary key, ry_no nvarchar(10), "
            "ry_name nvarchar(40), qty money, n int, price float, riqi datetime, flag bit, "
            "memo nvarchar(100))"));
        const QList<QVariantList> rows = {
            { "001", "张三", "1.1", 3, 0.1, "2026-12-01", 1, "say \"hi\", ok" },
            { "002", "李四", "2.2", QVariant(), 0.25, "2026-12-02 08:30:00", 0,
              QStringLiteral("第一行\n第二行") },
            { "003", "王五", QVariant(), 7, QVariant(), QVariant(), 0, "5\" 钉子" },
            { "004", "Zoë {a}\\b", "0.0001", -11, 1234567.5, "2026-12-04", 1, "tab\there" },
        };
        for (const QVariantList &r : rows)
            exec(QStringLiteral("insert into w (ry_no, ry_name, qty, n, price, riqi, flag, memo) "
                                "values (?,?,?,?,?,?,?,?)"),
                hostdb::Params(r));
        m_ds = std::make_unique<hostdb::Dataset>();
        m_ds->setConnection(m_conn.get());
        m_ds->setSql(QStringLiteral("select * from w order by id"));
        ASSERT_TRUE(m_ds->open()) << m_ds->lastError().describe().toStdString();
        m_source = std::make_unique<hostdb::DataSource>(m_ds.get());
        m_grid = std::make_unique<Grid>();
        m_grid->setDataSource(m_source.get());
        // Shown columns in the grid's order: 姓名 before 工号; id hidden.
        m_grid->setColumns({
            column("id", "序号", 40, false),
            column("ry_name", "姓名", 90),
            column("ry_no", "工号", 60),
            column("qty", "数量", 60),
            column("n", "件数", 60),
            column("price", "单价", 60),
            column("riqi", "日期", 120),
            column("flag", "在职", 40),
            column("memo", "备注", 120),
        });
    }

    void TearDown() override
    {
        m_grid.reset();
        m_source.reset();
        m_ds.reset();
        setProgress(std::make_shared<RecordingProgress>());
    }

    void exec(const QString &sql, const hostdb::Params &params = {})
    {
        const hostdb::DbResult r = m_conn->exec(sql, params);
        ASSERT_TRUE(r.ok) << r.describe().toStdString();
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // What the grid shows.
    static QList<QStringList> shown()
    {
        return {
            { "姓名", "工号", "数量", "件数", "单价", "日期", "在职", "备注" },
            { "张三", "001", "1.1", "3", "0.1", "2026-12-01", "是", "say \"hi\", ok" },
            { "李四", "002", "2.2", "", "0.25", "2026-12-02 08:30:00", "否",
              QStringLiteral("第一行\n第二行") },
            { "王五", "003", "", "7", "", "", "否", "5\" 钉子" },
            { "Zoë {a}\\b", "004", "0.0001", "-11", "1234567.5", "2026-12-04", "是",
              "tab\there" },
        };
    }

    QTemporaryDir m_dir;
    std::unique_ptr<hostdb::Connection> m_conn;
    std::unique_ptr<hostdb::Dataset> m_ds;
    std::unique_ptr<hostdb::DataSource> m_source;
    std::unique_ptr<Grid> m_grid;
    std::shared_ptr<RecordingProgress> m_progress;
};

// The text formats read back as the grid shows its rows; txt cannot hold tabs and line
// breaks inside a cell, which become blanks.
TEST_F(ExportTest, TextFormatsReadBackAsShown)
{
    struct Case {
        ExportFormat format;
        const char *file;
    };
    const Case cases[] = {
        { ExportFormat::Csv, "临时输出.csv" },
        { ExportFormat::Text, "临时输出.txt" },
        { ExportFormat::Html, "临时输出.htm" },
        { ExportFormat::Rtf, "临时输出.rtf" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = path(QString::fromUtf8(c.file));
        const ExportResult r = exportGrid(m_grid.get(), file, c.format);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.rows, 4);
        const QByteArray bytes = fileBytes(file);
        QList<QStringList> rows;
        QList<QStringList> expected = shown();
        QString error;
        switch (c.format) {
        case ExportFormat::Csv:
            EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
            rows = readers::readCsv(bytes);
            break;
        case ExportFormat::Text:
            EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
            rows = readers::readTxt(bytes);
            expected[2][7] = QStringLiteral("第一行 第二行");
            expected[4][7] = QStringLiteral("tab here");
            break;
        case ExportFormat::Html:
            ASSERT_TRUE(readers::readHtml(bytes, &rows, &error)) << error.toStdString();
            break;
        case ExportFormat::Rtf:
            // Nothing beyond ASCII in the file itself: Chinese stands as \uN.
            for (char ch : bytes)
                ASSERT_LT(uchar(ch), 0x80);
            ASSERT_TRUE(readers::readRtf(bytes, &rows, &error)) << error.toStdString();
            break;
        default:
            break;
        }
        EXPECT_EQ(rows, expected);
    }
}

// The spreadsheets hold numbers as numbers, dates as dates, texts as texts, empty cells empty.
TEST_F(ExportTest, SpreadsheetsReadBackWithTypes)
{
    for (ExportFormat format : { ExportFormat::Xls, ExportFormat::Xlsx }) {
        const QString file = path(QStringLiteral("出勤明细表.") + exportSuffix(format));
        SCOPED_TRACE(file.toStdString());
        const ExportResult r = exportGrid(m_grid.get(), file);   // format from the suffix
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        QList<readers::Sheet> sheets;
        QString error;
        const bool read = format == ExportFormat::Xls ? readers::readXls(file, &sheets, &error)
                                                      : readers::readXlsx(file, &sheets, &error);
        ASSERT_TRUE(read) << error.toStdString();
        ASSERT_EQ(sheets.size(), 1);
        EXPECT_EQ(padded(texts(sheets[0]), 8), shown());
        const readers::Sheet &s = sheets[0];
        ASSERT_EQ(s.size(), 5);
        for (int row = 1; row < 5; ++row) {
            for (int col = 0; col < 8; ++col) {
                const Cell c = col < s[row].size() ? s[row][col] : Cell();
                const QString want = shown()[row][col];
                Cell::Type type = Cell::Text;
                if (want.isEmpty())
                    type = Cell::Empty;
                else if (col >= 2 && col <= 4)
                    type = Cell::Number;
                else if (col == 5)
                    type = Cell::Date;
                EXPECT_EQ(c.type, type) << "row " << row << " column " << col;
            }
        }
    }
}

// A dataset without a grid: the visible columns given, in their order.
TEST_F(ExportTest, DatasetExportTakesVisibleColumnsInOrder)
{
    const QString file = path(QStringLiteral("d.csv"));
    ASSERT_TRUE(exportDataset(m_ds.get(), m_grid->columns(), file).ok);
    EXPECT_EQ(readers::readCsv(fileBytes(file)), shown());
}

// An item model without a grid: captions from the header, numbers stay numbers.
TEST_F(ExportTest, ModelExportWithoutWidgets)
{
    QStandardItemModel model(2, 2);
    model.setHorizontalHeaderLabels({ QStringLiteral("部门"), QStringLiteral("人数") });
    model.setData(model.index(0, 0), QStringLiteral("一车间"));
    model.setData(model.index(0, 1), 12);
    model.setData(model.index(1, 0), QStringLiteral("二车间"));
    model.setData(model.index(1, 1), 7.5);
    const QString file = path(QStringLiteral("m.xlsx"));
    ASSERT_TRUE(exportModel(&model, file).ok);
    QList<readers::Sheet> sheets;
    QString error;
    ASSERT_TRUE(readers::readXlsx(file, &sheets, &error)) << error.toStdString();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(texts(sheets[0]), (QList<QStringList> { { "部门", "人数" }, { "一车间", "12" },
                                    { "二车间", "7.5" } }));
    EXPECT_EQ(sheets[0][2][1].type, Cell::Number);
}

// Floats are written as the grid shows them (QString::number with 15 digits), whatever
// their size and number of decimals.
TEST(ExportNumbers, FloatsAsTheGridShowsThem)
{
    QList<double> values = { 0.0, -0.0, 0.1, 0.25, -0.5, 1.0 / 3, 2.0 / 3 * 100, 1e-5, 0.0001,
        -0.0001, 0.00015, 99999999999.9999, 1e11, 1e15, 1e16, 123456789012345678.0, 1.5e300,
        0.1 + 0.2, 1234567.5, -11, 5e-324 };
    quint32 seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < 3000; ++i) {
        const double scale[] = { 1, 10, 100, 1000, 10000, 100000, 1e7 };
        const double v = double(int(next() % 2000001) - 1000000) / scale[next() % 7]
            * ((next() % 5 == 0) ? 1e6 : 1);
        values << v;
    }
    QStandardItemModel model(int(values.size()), 1);
    model.setHorizontalHeaderLabels({ QStringLiteral("n") });
    for (int i = 0; i < values.size(); ++i)
        model.setData(model.index(i, 0), values[i]);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("n.csv"));
    ASSERT_TRUE(exportModel(&model, file).ok);
    const QList<QStringList> rows = readers::readCsv(fileBytes(file));
    ASSERT_EQ(rows.size(), values.size() + 1);
    for (int i = 0; i < values.size(); ++i)
        ASSERT_EQ(rows[i + 1].value(0), QString::number(values[i], 'g', 15)) << i;
}

class FunctionTable : public ExportTable {
public:
    FunctionTable(QList<ExportColumn> cols, int rows,
                  std::function<void(int, int, ExportCell *)> fn)
        : m_cols(std::move(cols)), m_rows(rows), m_fn(std::move(fn))
    {
    }
    int columnCount() const override { return int(m_cols.size()); }
    ExportColumn column(int c) const override { return m_cols.at(c); }
    int rowCount() const override { return m_rows; }
    void cell(int row, int c, bool, ExportCell *out) const override { m_fn(row, c, out); }

private:
    QList<ExportColumn> m_cols;
    int m_rows;
    std::function<void(int, int, ExportCell *)> m_fn;
};

QString longText(const QString &piece, int size)
{
    QString s;
    while (s.size() < size)
        s += piece;
    return s.left(size);
}

// Record types of the Workbook stream of an xls file written by us (the stream starts at
// the second sector; its size stands in the second directory entry).
QList<int> biffRecordTypes(const QByteArray &file)
{
    auto u16 = [&](qsizetype at) { return int(uchar(file[at])) | int(uchar(file[at + 1])) << 8; };
    auto u32 = [&](qsizetype at) { return qsizetype(u16(at)) | qsizetype(u16(at + 2)) << 16; };
    const qsizetype dir = 512 + u32(48) * 512;
    const qsizetype size = u32(dir + 128 + 120);
    QList<int> types;
    for (qsizetype at = 512; at + 4 <= 512 + size;) {
        const int type = u16(at);
        if (type == 0 && u16(at + 2) == 0)
            break;   // the padding after the last sheet
        types << type;
        at += 4 + u16(at + 2);
    }
    return types;
}

// 12,000 distinct texts, Chinese and Latin, every thousandth several thousand characters
// long: the shared string table runs over many CONTINUE records and strings are split
// between them. (freexl reads a string split once; longer strings, split more than once,
// are read by the spreadsheet programs, not by freexl.)
TEST_F(ExportTest, XlsSharedStringsAcrossRecords)
{
    const int rows = 12000;
    auto text = [](int row, int col) {
        if (row % 1000 == 500 && col == 0)
            return QString::number(row) + longText(QStringLiteral("长文本"), 4000);
        if (row % 1000 == 700 && col == 1)
            return QString::number(row) + longText(QStringLiteral("latin "), 8000);
        return col == 0 ? QStringLiteral("工人%1号").arg(row) : QStringLiteral("w%1").arg(row % 977);
    };
    FunctionTable table({ { QStringLiteral("姓名") }, { QStringLiteral("备注") },
                            { QStringLiteral("数量"), ExportKind::Number } },
        rows, [&](int row, int col, ExportCell *out) {
            if (col == 2) {
                out->type = ExportCell::Number;
                out->number = row * 0.5;
                return;
            }
            out->type = ExportCell::Text;
            out->text = text(row, col);
        });
    const QString file = path(QStringLiteral("many.xls"));
    ASSERT_TRUE(exportTable(table, file).ok);
    EXPECT_GE(biffRecordTypes(fileBytes(file)).count(0x003C), 30);
    QList<readers::Sheet> sheets;
    QString error;
    ASSERT_TRUE(readers::readXls(file, &sheets, &error)) << error.toStdString();
    ASSERT_EQ(sheets.size(), 1);
    const readers::Sheet &s = sheets[0];
    ASSERT_EQ(s.size(), rows + 1);
    EXPECT_EQ(s[0][0].text, QStringLiteral("姓名"));
    for (int r = 0; r < rows; ++r) {
        ASSERT_EQ(s[r + 1][0].text, text(r, 0)) << "row " << r;
        ASSERT_EQ(s[r + 1][1].text, text(r, 1)) << "row " << r;
        ASSERT_EQ(s[r + 1][2].number, r * 0.5) << "row " << r;
    }
}

// The texts of an xls file written by us: the shared string table (its counts and entries,
// read across its CONTINUE records), the texts of the LABEL cells and the number of LABELSST
// cells.
struct XlsTexts {
    quint32 total = 0;
    quint32 unique = 0;
    QStringList shared;
    QStringList labels;
    int labelSst = 0;
};

XlsTexts xlsTexts(const QByteArray &file)
{
    auto u16 = [&](qsizetype at) { return int(uchar(file[at])) | int(uchar(file[at + 1])) << 8; };
    auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    const qsizetype dir = 512 + qsizetype(u32(48)) * 512;
    const qsizetype end = 512 + qsizetype(u32(dir + 128 + 120));
    XlsTexts out;
    QList<QByteArray> sst;   // the SST record's data, then each CONTINUE's
    bool inSst = false;
    for (qsizetype at = 512; at + 4 <= end;) {
        const int type = u16(at);
        const int len = u16(at + 2);
        if (type == 0 && len == 0)
            break;
        const QByteArray data = file.mid(at + 4, len);
        if (type == 0x00FC) {
            inSst = true;
            sst << data;
        } else if (type == 0x003C && inSst) {
            sst << data;
        } else {
            inSst = false;
        }
        if (type == 0x00FD)
            ++out.labelSst;
        if (type == 0x0204) {
            const int cch = int(uchar(data[6])) | int(uchar(data[7])) << 8;
            const bool wide = data[8] & 1;
            QString t;
            for (int i = 0; i < cch; ++i)
                t += wide ? QChar(char16_t(uchar(data[9 + 2 * i]) | uchar(data[10 + 2 * i]) << 8))
                          : QChar(char16_t(uchar(data[9 + i])));
            out.labels << t;
        }
        at += 4 + len;
    }
    if (sst.isEmpty())
        return out;
    int rec = 0;
    qsizetype pos = 8;
    auto byte = [&] { return uchar(sst[rec][pos++]); };
    out.total = quint32(uchar(sst[0][0])) | quint32(uchar(sst[0][1])) << 8 | quint32(uchar(sst[0][2])) << 16
        | quint32(uchar(sst[0][3])) << 24;
    out.unique = quint32(uchar(sst[0][4])) | quint32(uchar(sst[0][5])) << 8 | quint32(uchar(sst[0][6])) << 16
        | quint32(uchar(sst[0][7])) << 24;
    while (rec < sst.size()) {
        if (pos >= sst[rec].size()) {
            if (++rec == sst.size())
                break;
            pos = 0;
            continue;
        }
        int cch = byte();
        cch |= int(byte()) << 8;
        bool wide = byte() & 1;
        QString t;
        while (t.size() < cch) {
            if (pos >= sst[rec].size()) {
                ++rec;
                pos = 0;
                wide = byte() & 1;   // a continued string repeats its flags
            }
            if (wide) {
                const char16_t lo = byte();
                t += QChar(char16_t(lo | char16_t(byte()) << 8));
            } else {
                t += QChar(char16_t(byte()));
            }
        }
        out.shared << t;
    }
    return out;
}

// More distinct texts than the writer looks up (65,536): the later ones are written into
// their cells, the texts it knows stay shared, a text too long for a cell of its own is
// still shared, each shared text once; every text reads back as written.
TEST_F(ExportTest, XlsTextsBeyondTheLookupTable)
{
    const int rows = 70000;
    auto text = [](int row, int col) {
        switch (col) {
        case 0:
            return QStringLiteral("工人%1").arg(row);
        case 1:
            return QStringLiteral("班组%1").arg(row % 7);
        default:
            if (row % 5000 == 2500)   // the same long text again and again
                return longText(QStringLiteral("同一长备注"), 300);
            if (row % 5000 == 0)      // a long text of its own
                return QString::number(row) + longText(QStringLiteral("长备注"), 300);
            return QString();
        }
    };
    FunctionTable table({ { QStringLiteral("姓名") }, { QStringLiteral("班组") }, { QStringLiteral("备注") } },
        rows, [&](int row, int col, ExportCell *out) {
            out->text = text(row, col);
            out->type = out->text.isEmpty() ? ExportCell::Empty : ExportCell::Text;
        });
    const QString file = path(QStringLiteral("distinct.xls"));
    ASSERT_TRUE(exportTable(table, file).ok);

    QList<readers::Sheet> sheets;
    QString error;
    ASSERT_TRUE(readers::readXls(file, &sheets, &error)) << error.toStdString();
    ASSERT_EQ(sheets.size(), 2);
    ASSERT_EQ(sheets[1][0][2].text, QStringLiteral("备注"));
    for (int r = 0; r < rows; ++r) {
        const readers::Sheet &s = sheets[r / 65535];
        const QList<Cell> &row = s[r % 65535 + 1];
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(row.value(c).text, text(r, c)) << "row " << r << " column " << c;
    }

    const XlsTexts t = xlsTexts(fileBytes(file));
    EXPECT_EQ(t.unique, quint32(t.shared.size()));
    EXPECT_EQ(t.total, quint32(t.labelSst));
    EXPECT_EQ(QSet<QString>(t.shared.cbegin(), t.shared.cend()).size(), t.shared.size());
    EXPECT_TRUE(t.shared.contains(longText(QStringLiteral("同一长备注"), 300)));
    // A long text met only after the lookup table is full.
    EXPECT_TRUE(t.shared.contains(QString::number(65000) + longText(QStringLiteral("长备注"), 300)));
    ASSERT_FALSE(t.labels.isEmpty());
    EXPECT_LT(t.labels.size(), rows);
    for (const QString &l : t.labels)
        ASSERT_TRUE(l.startsWith(QStringLiteral("工人"))) << l.toStdString();
    EXPECT_TRUE(t.labels.contains(QStringLiteral("工人69999")));
    EXPECT_FALSE(t.shared.contains(QStringLiteral("工人69999")));
    EXPECT_TRUE(t.shared.contains(QStringLiteral("工人0")));
}

// Texts of several megabytes: the shared strings continue in a temporary file and their
// counts are set there; the file reads back whole.
TEST_F(ExportTest, XlsSharedStringsOfManyMegabytes)
{
    const int rows = 2000;
    auto text = [](int row) { return QString::number(row) + longText(QStringLiteral("很长的备注文字"), 3000); };
    FunctionTable table({ { QStringLiteral("备注") }, { QStringLiteral("数量"), ExportKind::Number } }, rows,
        [&](int row, int col, ExportCell *out) {
            if (col == 1) {
                out->type = ExportCell::Number;
                out->number = row;
                return;
            }
            out->type = ExportCell::Text;
            out->text = text(row);
        });
    const QString file = path(QStringLiteral("long.xls"));
    ASSERT_TRUE(exportTable(table, file).ok);
    EXPECT_GT(QFile(file).size(), 8 * 1024 * 1024);
    const XlsTexts t = xlsTexts(fileBytes(file));
    EXPECT_EQ(t.unique, quint32(rows + 2));
    EXPECT_EQ(t.total, quint32(rows + 2));
    ASSERT_EQ(t.shared.size(), rows + 2);
    EXPECT_EQ(t.shared[2], text(0));
    EXPECT_EQ(t.shared.last(), text(rows - 1));
    QList<readers::Sheet> sheets;
    QString error;
    ASSERT_TRUE(readers::readXls(file, &sheets, &error)) << error.toStdString();
    ASSERT_EQ(sheets[0].size(), rows + 1);
    for (int r = 0; r < rows; ++r) {
        ASSERT_EQ(sheets[0][r + 1][0].text, text(r)) << "row " << r;
        ASSERT_EQ(sheets[0][r + 1][1].number, r) << "row " << r;
    }
}

// Beyond 65,535 data rows the rows continue on a second sheet with the header again; the
// file is large enough for the allocation table to need DIFAT sectors.
TEST_F(ExportTest, XlsRowsContinueOnNextSheet)
{
    const int rows = 70000;
    QList<ExportColumn> cols;
    for (int c = 0; c < 6; ++c)
        cols << ExportColumn { QStringLiteral("列%1").arg(c + 1), ExportKind::Number };
    FunctionTable table(cols, rows, [](int row, int col, ExportCell *out) {
        out->type = ExportCell::Number;
        out->number = row * 10 + col;
    });
    const QString file = path(QStringLiteral("big.xls"));
    ExportOptions options;
    options.sheetName = QStringLiteral("出勤");
    ASSERT_TRUE(exportTable(table, file, ExportFormat::Auto, nullptr, options).ok);
    EXPECT_GT(QFile(file).size(), 109LL * 128 * 512);
    QList<readers::Sheet> sheets;
    QString error;
    ASSERT_TRUE(readers::readXls(file, &sheets, &error)) << error.toStdString();
    ASSERT_EQ(sheets.size(), 2);
    ASSERT_EQ(sheets[0].size(), 65536);
    ASSERT_EQ(sheets[1].size(), rows - 65535 + 1);
    EXPECT_EQ(sheets[1][0][5].text, QStringLiteral("列6"));
    EXPECT_EQ(sheets[0][65535][5].number, 65534 * 10 + 5);
    EXPECT_EQ(sheets[1][1][0].number, 65535 * 10);
    EXPECT_EQ(sheets[1].last()[3].number, (rows - 1) * 10 + 3);
}

TEST(ExportNames, FileNameRules)
{
    struct Case {
        const char *chosen;
        ExportFormat format;
        const char *file;
    };
    const Case cases[] = {
        { "临时输出", ExportFormat::Csv, "临时输出.csv" },
        { "/tmp/临时输出.CSV", ExportFormat::Csv, "/tmp/临时输出.CSV" },
        { "出勤明细表2026-12-01.xls", ExportFormat::Csv, "出勤明细表2026-12-01.xls.csv" },
        { "a.htm", ExportFormat::Html, "a.htm" },
        { "a.html", ExportFormat::Html, "a.html.htm" },
        { "a.rtf", ExportFormat::Xls, "a.rtf.xls" },
        { "a", ExportFormat::Xlsx, "a.xlsx" },
        { "a.XLSX", ExportFormat::Xlsx, "a.XLSX" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(exportFileName(QString::fromUtf8(c.chosen), c.format), QString::fromUtf8(c.file))
            << c.chosen;
    EXPECT_EQ(exportDialogFilter(), QStringLiteral("xls格式 (*.xls);;csv格式 (*.csv);;htm格式 (*.htm);;"
                                                   "rtf格式 (*.rtf);;txt格式 (*.txt)"));
    const ExportFormat order[] = { ExportFormat::Xls, ExportFormat::Csv, ExportFormat::Html,
        ExportFormat::Rtf, ExportFormat::Text };
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(exportFormatOfFilter(i), order[i - 1]);
        EXPECT_EQ(exportFormatOfFilterText(exportDialogFilter().split(QStringLiteral(";;"))[i - 1]),
                  order[i - 1]);
    }
    EXPECT_EQ(exportFormatOfFilter(0), ExportFormat::Auto);
    EXPECT_EQ(exportFormatOfFilter(6), ExportFormat::Auto);
    EXPECT_EQ(exportFormatOfFile(QStringLiteral("x.HTML")), ExportFormat::Html);
    EXPECT_EQ(exportFormatOfFile(QStringLiteral("x.xlsx")), ExportFormat::Xlsx);
    EXPECT_EQ(exportFormatOfFile(QStringLiteral("x.doc")), ExportFormat::Auto);
}

// Progress goes by time: nothing for an export shorter than the delay; once shown, at most
// one update per interval; closed at the end.
TEST(ExportProgress, PacedByTime)
{
    FunctionTable table({ { QStringLiteral("n"), ExportKind::Number } }, 20000,
        [](int row, int, ExportCell *out) {
            out->type = ExportCell::Number;
            out->number = row;
            out->text = QString::number(row);
        });
    QTemporaryDir dir;
    struct Case {
        int delay, interval;
        int minRecords, maxRecords;
    };
    const Case cases[] = {
        { 600000, 0, 0, 0 },          // never reached: no window at all
        { 0, 600000, 1, 1 },          // shown once, never again within the interval
        { 0, 0, 20000 / 256 - 1, 20000 / 256 },   // every check of the clock
    };
    for (const Case &c : cases) {
        RecordingProgress progress;
        ExportOptions options;
        options.progressDelayMs = c.delay;
        options.progressIntervalMs = c.interval;
        ASSERT_TRUE(exportTable(table, dir.filePath(QStringLiteral("p.csv")), ExportFormat::Csv,
                                &progress, options).ok);
        EXPECT_GE(progress.records.size(), c.minRecords);
        EXPECT_LE(progress.records.size(), c.maxRecords);
        EXPECT_FALSE(progress.visible);
        for (const ProgressRecord &p : progress.records)
            EXPECT_EQ(p.maximum, 20000);
    }
}

// A file that cannot be written: a clear message, nothing written, the old file untouched.
TEST_F(ExportTest, UnwritableTargetFailsWithMessage)
{
    for (ExportFormat format : { ExportFormat::Csv, ExportFormat::Xls, ExportFormat::Xlsx }) {
        const ExportResult r
            = exportGrid(m_grid.get(), path(QStringLiteral("无此文件夹/a.") + exportSuffix(format)),
                         format);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.startsWith(QStringLiteral("数据导出失败"))) << r.error.toStdString();
    }
    const ExportResult dir = exportGrid(m_grid.get(), m_dir.path(), ExportFormat::Csv);
    EXPECT_FALSE(dir.ok);
    // A successful export replaces an existing file completely.
    const QString file = path(QStringLiteral("old.xlsx"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100000, 'x'));
    }
    ASSERT_TRUE(exportGrid(m_grid.get(), file).ok);
    QList<readers::Sheet> sheets;
    QString error;
    ASSERT_TRUE(readers::readXlsx(file, &sheets, &error)) << error.toStdString();
    EXPECT_EQ(padded(texts(sheets.value(0)), 8), shown());
    EXPECT_EQ(QDir(m_dir.path()).entryList(QStringList { QStringLiteral(".*") },
                  QDir::Files | QDir::Hidden).size(), 0);
}

// Values that the text formats' byte path writes and those that only the general path can:
// blanks around texts, numbers stored as texts, dates in other forms, rounding of money.
const char *const kStoredRows[] = {
    "N'B000001', 5, 1.25, 7, '2026-12-01'",
    "N'  左空', 1.23456, -0.5, -9223372036854775807, '2026-12-01 00:00:00'",
    "N'右空 ', -2.00005, 0.1, 0, '2026-12-01 08:30:00'",
    "N'　全角空格　', 12345678901234, 100000000000.5, 2147483648, '2026-12-01T08:30:00'",
    "N'', 0, 1e300, -1, '0999-01-01'",
    "N'   ', -0.0001, 0.333333333333333, 42, '2026-02-30'",
    "N'迟到, 早退', 3.3333, -0.0, 1, '2026-12-01 08:30'",
    "N'say \"hi\"', 0.00005, 123.45678, 2, '2026-12-01 08:30:00.123'",
    "N'行一' + char(10) + N'行二', 7.1, 2.5, 3, ' 2026-12-01'",
    "N'tab' + char(9) + N'x', '4.5', 4.0, 4, '2026-13-01'",
    "N'😀 emoji', 1000000000000000, 5e-5, 5, '2026-12-31 23:59:59'",
    "null, null, null, null, null",
    "N'' + char(160) + N'nbsp', 9.99995, 1e11, 6, '2026-12-01 24:00:00'",
    // Separators and quotes on either side of eight-byte steps; the days of February.
    "N'abcdefgh,ijklmnop', 1, 1, 8, '2024-02-29'",
    "N'a\"b\"c\"d\"e\"f\"g\"h\"i', 1, 1, 9, '2025-02-29T08:30:00'",
    "N'0123456789abcde' + char(13), 1, 1, 10, '1900-02-29T00:00:00'",
    "N'x,', 1, 1, 11, '2000-02-29 12:00:00'",
    "N'长文本，没有逗号也没有引号的一行', 1, 1, 12, '2026-04-31T08:30:00'",
    "N'1234567' + char(9), 1, 1, 13, '2026-12-01 23:60:00'",
    "N'\"', 1, 1, 14, '2026-12-31 23:59:60'",
};

// A table without the byte path: every value through its QVariant and the grid's text.
class GeneralTable : public ExportTable {
public:
    explicit GeneralTable(std::unique_ptr<ExportTable> t) : m_t(std::move(t)) { }
    int columnCount() const override { return m_t->columnCount(); }
    ExportColumn column(int c) const override { return m_t->column(c); }
    int rowCount() const override { return m_t->rowCount(); }
    void cell(int r, int c, bool needText, ExportCell *out) const override { m_t->cell(r, c, needText, out); }

private:
    std::unique_ptr<ExportTable> m_t;
};

} // namespace

// The text formats copy a dataset's stored texts and numbers as bytes where they can; the
// files are byte for byte those of the general path (every value through its QVariant and
// the grid's text), also for the values that path alone can write.
TEST_F(ExportTest, StoredBytesWriteWhatTheValuesWrite)
{
    exec(QStringLiteral("create table v (id int identity(1,1) primary key, t nvarchar(40), "
                        "m money, f float, i int, d datetime)"));
    for (const char *r : kStoredRows)
        exec(QStringLiteral("insert into v (t, m, f, i, d) values (%1)").arg(QString::fromUtf8(r)));
    exec(QStringLiteral("insert into v (t, m, f, i, d) select 12, 1, 2, 3, 20261201"));
    hostdb::Dataset ds;
    ds.setConnection(m_conn.get());
    ds.setSql(QStringLiteral("select * from v order by id"));
    ASSERT_TRUE(ds.open()) << ds.lastError().describe().toStdString();
    ASSERT_EQ(ds.rowCount(), int(std::size(kStoredRows)) + 1);
    const QList<GridColumn> cols = { column("t", "文本", 80), column("m", "金额", 60),
        column("f", "浮点", 60), column("i", "整数", 60), column("d", "日期", 120) };

    const GeneralTable general(datasetExportTable(&ds, cols));
    for (const ExportFormat f : { ExportFormat::Csv, ExportFormat::Text }) {
        SCOPED_TRACE(exportSuffix(f).toStdString());
        const QString fast = path(QStringLiteral("fast.") + exportSuffix(f));
        const QString slow = path(QStringLiteral("slow.") + exportSuffix(f));
        ASSERT_TRUE(exportDataset(&ds, cols, fast, f).ok);
        ASSERT_TRUE(exportTable(general, slow, f).ok);
        const QByteArray a = fileBytes(fast), b = fileBytes(slow);
        ASSERT_FALSE(b.isEmpty());
        EXPECT_EQ(a.toStdString(), b.toStdString());
    }
    // The edited row comes from the edit buffer, as the grid shows it.
    ASSERT_TRUE(ds.locate(QStringLiteral("i"), 7));
    ASSERT_TRUE(ds.edit());
    ASSERT_TRUE(ds.setValue(QStringLiteral("t"), QStringLiteral("改了")));
    const QString fast = path(QStringLiteral("edited.csv"));
    ASSERT_TRUE(exportDataset(&ds, cols, fast, ExportFormat::Csv).ok);
    EXPECT_TRUE(QString::fromUtf8(fileBytes(fast)).contains(QStringLiteral("改了,5,1.25,7")));
}

// A large dataset is written in blocks of rows on several threads: the file is still byte for
// byte that of the general path, the blocks in their order, the cells only the general path
// can write in their places, also in the row being edited.
TEST_F(ExportTest, StoredBytesOfManyRowsInTheirOrder)
{
    exec(QStringLiteral("create table v (id int identity(1,1) primary key, t nvarchar(40), "
                        "m money, f float, i int, d datetime)"));
    for (const char *r : kStoredRows)
        exec(QStringLiteral("insert into v (t, m, f, i, d) values (%1)").arg(QString::fromUtf8(r)));
    exec(QStringLiteral("insert into v (t, m, f, i, d) select 12, 1, 2, 3, 20261201"));
    exec(QStringLiteral("create table big (id int identity(1,1) primary key, t nvarchar(40), "
                        "m money, f float, i int, d datetime)"));
    // Every mix of the rows' values, twice: 2 x 21^3 rows, each with its own number.
    for (int k = 0; k < 2; ++k)
        exec(QStringLiteral("insert into big (t, m, f, i, d) select a.t, b.m, c.f, "
                            "%1 + a.id * 10000 + b.id * 100 + c.id, c.d from v a, v b, v c "
                            "order by a.id, b.id, c.id").arg(k * 1000000));
    hostdb::Dataset ds;
    ds.setConnection(m_conn.get());
    ds.setSql(QStringLiteral("select * from big order by id"));
    ASSERT_TRUE(ds.open()) << ds.lastError().describe().toStdString();
    const int rows = ds.rowCount();
    ASSERT_EQ(rows, 2 * 21 * 21 * 21);
    const QList<GridColumn> cols = { column("i", "序号", 60), column("t", "文本", 80),
        column("m", "金额", 60), column("f", "浮点", 60), column("d", "日期", 120) };
    const GeneralTable general(datasetExportTable(&ds, cols));
    const auto same = [&](const char *what) {
        for (const ExportFormat f : { ExportFormat::Csv, ExportFormat::Text }) {
            SCOPED_TRACE(std::string(what) + " " + exportSuffix(f).toStdString());
            const QString fast = path(QStringLiteral("fast.") + exportSuffix(f));
            const QString slow = path(QStringLiteral("slow.") + exportSuffix(f));
            const ExportResult r = exportDataset(&ds, cols, fast, f);
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(r.rows, rows);
            ASSERT_TRUE(exportTable(general, slow, f).ok);
            const QByteArray a = fileBytes(fast), b = fileBytes(slow);
            ASSERT_EQ(b.count("\r\n"), rows + 1);
            ASSERT_EQ(a.size(), b.size());
            ASSERT_TRUE(a == b) << "first difference at byte "
                                << std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
        }
    };
    same("stored");
    // A row far into the table, edited.
    ASSERT_TRUE(ds.setCurrentRow(rows - 1000));
    ASSERT_TRUE(ds.edit());
    ASSERT_TRUE(ds.setValue(QStringLiteral("t"), QStringLiteral("改了")));
    same("edited");
    EXPECT_TRUE(QString::fromUtf8(fileBytes(path(QStringLiteral("fast.csv"))))
                    .contains(QStringLiteral("改了")));
    // Progress at every check of the clock: the helpers stop for it and go on; the same file.
    RecordingProgress progress;
    ExportOptions options;
    options.progressDelayMs = 0;
    options.progressIntervalMs = 0;
    const QString shown = path(QStringLiteral("progress.csv"));
    ASSERT_TRUE(exportDataset(&ds, cols, shown, ExportFormat::Csv, &progress, options).ok);
    ASSERT_EQ(progress.records.size(), (rows - 1) / 256);
    for (int i = 0; i < progress.records.size(); ++i)
        EXPECT_EQ(progress.records[i].position, (i + 1) * 256);
    EXPECT_FALSE(progress.visible);
    EXPECT_TRUE(fileBytes(shown) == fileBytes(path(QStringLiteral("fast.csv"))));

    // An export started while another one shows its progress (a click let through) finds the
    // helper threads held by the first: it does its rows itself, and both files are whole.
    class Nesting : public Progress {
    public:
        std::function<void()> inner;
        void showpress(int, int, const QString &) override
        {
            if (inner)
                std::exchange(inner, nullptr)();
        }
        void close() override { }
    } nesting;
    const QString outer = path(QStringLiteral("outer.csv"));
    const QString nested = path(QStringLiteral("nested.csv"));
    nesting.inner = [&] { EXPECT_TRUE(exportDataset(&ds, cols, nested, ExportFormat::Csv).ok); };
    ASSERT_TRUE(exportDataset(&ds, cols, outer, ExportFormat::Csv, &nesting, options).ok);
    EXPECT_FALSE(nesting.inner);
    EXPECT_TRUE(fileBytes(outer) == fileBytes(path(QStringLiteral("fast.csv"))));
    EXPECT_TRUE(fileBytes(nested) == fileBytes(path(QStringLiteral("fast.csv"))));
}

// Texts that a spreadsheet opening a csv or txt file would evaluate (= + - @, a tab or a
// carriage return first, after any apostrophes) get one apostrophe in front and stay texts;
// numbers, negative ones too, stay numbers; other texts are written as they are. The byte
// path of a dataset, the general path and an item model write the same.
TEST_F(ExportTest, FormulaLikeTextsStayTexts)
{
    struct Case {
        const char *text;   // in a text column
        const char *csv;    // the field written
        const char *txt;
    };
    const Case cases[] = {
        { "=1+1", "'=1+1", "'=1+1" },
        { "+86 139", "'+86 139", "'+86 139" },
        { "-5", "'-5", "'-5" },
        { "@SUM(A1:A9)", "'@SUM(A1:A9)", "'@SUM(A1:A9)" },
        { "=HYPERLINK(\"http://x\",\"点我\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"点我\"\")\"",
          "'=HYPERLINK(\"http://x\",\"点我\")" },
        { "-2+3\n行二", "\"'-2+3\n行二\"", "'-2+3 行二" },
        { "'=x", "''=x", "''=x" },
        { "''+1", "'''+1", "'''+1" },
        { "'abc", "'abc", "'abc" },
        { "'", "'", "'" },
        { "a=b", "a=b", "a=b" },
        { "R0006", "R0006", "R0006" },
        { "－5", "－5", "－5" },       // a full-width minus is no formula
        { "车间-1", "车间-1", "车间-1" },
    };
    exec(QStringLiteral("create table fx (id int identity(1,1) primary key, t nvarchar(60), n int, m money)"));
    for (const Case &c : cases)
        exec(QStringLiteral("insert into fx (t, n, m) values (?, -11, -0.5)"),
             hostdb::Params(QVariantList { QString::fromUtf8(c.text) }));
    hostdb::Dataset ds;
    ds.setConnection(m_conn.get());
    ds.setSql(QStringLiteral("select * from fx order by id"));
    ASSERT_TRUE(ds.open()) << ds.lastError().describe().toStdString();
    const QList<GridColumn> cols = { column("t", "-文本", 80), column("n", "=整数", 60),
        column("m", "金额", 60) };

    for (const ExportFormat f : { ExportFormat::Csv, ExportFormat::Text }) {
        SCOPED_TRACE(exportSuffix(f).toStdString());
        const bool csv = f == ExportFormat::Csv;
        const char sep = csv ? ',' : '\t';
        QByteArray want = QByteArray("\xEF\xBB\xBF'-文本") + sep + "'=整数" + sep + "金额\r\n";
        for (const Case &c : cases)
            want += QByteArray(csv ? c.csv : c.txt) + sep + "-11" + sep + "-0.5\r\n";
        const QString fast = path(QStringLiteral("fx-fast.") + exportSuffix(f));
        const QString slow = path(QStringLiteral("fx-slow.") + exportSuffix(f));
        ASSERT_TRUE(exportDataset(&ds, cols, fast, f).ok);
        ASSERT_TRUE(exportTable(GeneralTable(datasetExportTable(&ds, cols)), slow, f).ok);
        EXPECT_EQ(fileBytes(fast).toStdString(), want.toStdString());
        EXPECT_EQ(fileBytes(slow).toStdString(), want.toStdString());
    }

    // An item model's texts are not trimmed: a tab or carriage return first counts too.
    QStandardItemModel model(3, 2);
    model.setHorizontalHeaderLabels({ QStringLiteral("说明"), QStringLiteral("数") });
    model.setData(model.index(0, 0), QStringLiteral("\t=1"));
    model.setData(model.index(1, 0), QStringLiteral("\r=1"));
    model.setData(model.index(2, 0), QStringLiteral(" =1"));
    for (int r = 0; r < 3; ++r)
        model.setData(model.index(r, 1), -7.25);
    const QString mc = path(QStringLiteral("m.csv")), mt = path(QStringLiteral("m.txt"));
    ASSERT_TRUE(exportModel(&model, mc).ok);
    ASSERT_TRUE(exportModel(&model, mt).ok);
    EXPECT_EQ(fileBytes(mc).toStdString(),
              "\xEF\xBB\xBF说明,数\r\n'\t=1,-7.25\r\n\"'\r=1\",-7.25\r\n =1,-7.25\r\n");
    EXPECT_EQ(fileBytes(mt).toStdString(),
              "\xEF\xBB\xBF说明\t数\r\n' =1\t-7.25\r\n' =1\t-7.25\r\n =1\t-7.25\r\n");
}
