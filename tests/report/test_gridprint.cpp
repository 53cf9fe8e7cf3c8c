// The grid printer: a grid's visible columns and rows laid out page by page by the report
// engine under its heading, in the grid's view order and with the texts the grid shows; the
// preview window shows it and prints the pages a print dialog names.

#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/report/gridprint.h>
#include <host/report/reportpreview.h>
#include <host/tools/messages.h>
#include <host/widgets/grid.h>

#include <QApplication>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tessik;

namespace {

GridColumn column(const char *field, const char *title, int width, bool visible = true)
{
    GridColumn c;
    c.field = QString::fromUtf8(field);
    c.title = QString::fromUtf8(title);
    c.width = width;
    c.visible = visible;
    return c;
}

// Reads the page count out of the raw PDF: the first /Count in a dictionary of /Type /Pages, with
// no ">" between the two. Single pages are /Type /Page and so don't match. Gives -1 when the file
// can't be opened or has no such entry, which no expected count equals.
int pdfPages(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression re(QStringLiteral("/Type\\s*/Pages\\b[^>]*/Count\\s+(\\d+)"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

class GridPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        m_conn = hostdb::Connection::openServer(m_dir.filePath(QStringLiteral("server")), hostdb::Dialect::Server,
                                                QStringLiteral("host"), &error);
        ASSERT_TRUE(m_conn) << error.toStdString();
        exec(QStringLiteral("create table w (id int identity(1,1) primary key, ry_no nvarchar(10), "
                            "ry_name nvarchar(40), qty money, riqi datetime, memo nvarchar(100))"));
        // Row i = 149 gives R0149, 工人149, 5.25 (149 % 9 = 5), 2026-12-10 (1 + 149 % 28 = 10) and
        // 备注149. The zeros before the number make the text order of ry_no the same as the number
        // order, which the descending sort in the first test relies on; the day stays within 1 to
        // 28.
        for (int i = 0; i < kRows; ++i)
            exec(QStringLiteral("insert into w (ry_no, ry_name, qty, riqi, memo) values (?,?,?,?,?)"),
                 hostdb::Params(QVariantList{QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0')),
                                             QStringLiteral("工人%1").arg(i), QStringLiteral("%1.25").arg(i % 9),
                                             QStringLiteral("2026-12-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                                             QStringLiteral("备注%1").arg(i)}));
        m_ds.setConnection(m_conn.get());
        m_ds.setSql(QStringLiteral("select * from w order by id"));
        ASSERT_TRUE(m_ds.open());
        m_source = std::make_unique<hostdb::DataSource>(&m_ds);
        m_grid.setDataSource(m_source.get());
        // The order differs from the table's, name before number, and the hidden id stands first,
        // so a layout that took the dataset's fields instead of the grid's columns would give
        // other captions.
        m_grid.setColumns({column("id", "序号", 40, false), column("ry_name", "姓名", 90), column("ry_no", "工号", 60),
                           column("qty", "数量", 60), column("riqi", "日期", 90), column("memo", "备注", 120)});
    }
    // A failed assertion here leaves only this function, so SetUp goes on to its next statement;
    // the test body is still skipped, because gtest doesn't run it after a fatal failure in SetUp.
    void exec(const QString &sql, const hostdb::Params &params = {})
    {
        const hostdb::DbResult r = m_conn->exec(sql, params);
        ASSERT_TRUE(r.ok) << r.describe().toStdString();
    }
    // The cells of a page, row by row.
    static QList<QStringList> cells(const ReportPage &page)
    {
        QList<QStringList> rows;
        // Starts at a top no cell is expected to have, so the first cell opens a list before
        // rows.last() is used.
        double y = -1;
        for (const ReportItem &it : page.items) {
            if (it.kind != ReportItem::Cell)
                continue;
            // A new top starts a new row. This needs the cells of one row to follow each other and
            // to share exactly the same top.
            if (it.rect.top() != y) {
                rows << QStringList();
                y = it.rect.top();
            }
            rows.last() << it.text;
        }
        return rows;
    }

    static constexpr int kRows = 150;
    // Members are destroyed from the last to the first: the grid goes before its source, the
    // source before the dataset, the dataset before the connection, and the folder with the
    // server's files last. They hold plain pointers to each other, so keep this order.
    QTemporaryDir m_dir;
    std::unique_ptr<hostdb::Connection> m_conn;
    hostdb::Dataset m_ds;
    std::unique_ptr<hostdb::DataSource> m_source;
    Grid m_grid;
};

// The visible columns in the grid's order with their captions, numbers on the right; every
// row once, in the grid's view order (a sort too) with the texts the grid shows; the
// heading and the page number on every page.
TEST_F(GridPrintTest, ThePagesHoldTheGridAsItShowsIt)
{
    // The query itself orders by id, so pages that ignored the view's sort would begin with R0000
    // instead of R0149.
    m_ds.setSort(QStringLiteral("ry_no DESC"));
    ReportDocument doc;
    QString error;
    ASSERT_TRUE(layoutGridPrint(&m_grid, QStringLiteral("员工出勤明细表"), &doc, &error)) << error.toStdString();
    ASSERT_GE(doc.pageCount(), 3);
    const ReportTemplate &t = doc.report;
    QStringList captions;
    for (const ReportColumn &c : t.columns)
        captions << c.caption;
    EXPECT_EQ(captions, (QStringList{"姓名", "工号", "数量", "日期", "备注"}));
    // Index 2 is 数量: the hidden id takes no place among the laid-out columns.
    EXPECT_EQ(t.columns[2].align, ReportAlign::Right);
    EXPECT_EQ(t.columns[0].align, ReportAlign::Left);
    EXPECT_FALSE(t.landscape);

    QList<QStringList> rows;
    for (int p = 0; p < doc.pageCount(); ++p) {
        const ReportPage page = doc.page(p);
        QStringList headers, footers, titles;
        for (const ReportItem &it : page.items) {
            if (it.kind == ReportItem::PageHeader)
                headers << it.text;
            if (it.kind == ReportItem::PageFooter)
                footers << it.text;
            if (it.kind == ReportItem::ColumnTitle)
                titles << it.text;
        }
        EXPECT_EQ(headers, QStringList{QStringLiteral("员工出勤明细表")}) << p;
        EXPECT_EQ(footers, QStringList{QStringLiteral("第 %1 页 / 共 %2 页").arg(p + 1).arg(doc.pageCount())}) << p;
        EXPECT_EQ(titles, captions) << p;
        // Rows of all pages go into one list, so a row lost or repeated at a page break shows in
        // the count or shifts the rows after it.
        rows << cells(page);
    }
    ASSERT_EQ(rows.size(), kRows);
    for (int r = 0; r < kRows; ++r) {
        // Descending order turns the numbers round: printed row 0 is i = 149, printed row 149 is i
        // = 0.
        const int i = kRows - 1 - r;
        EXPECT_EQ(rows[r], (QStringList{QStringLiteral("工人%1").arg(i), QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0')),
                                        QStringLiteral("%1.25").arg(i % 9),
                                        QStringLiteral("2026-12-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                                        QStringLiteral("备注%1").arg(i)}))
            << "row " << r;
    }

    // Columns wider than a portrait page go across the page.
    GridColumn wide = column("memo", "备注", 600);
    // The widths now add up to 90 + 600 = 690, against 90 + 60 + 60 + 90 + 120 = 420 for the
    // columns that stayed portrait.
    m_grid.setColumns({column("ry_name", "姓名", 90), wide});
    ASSERT_TRUE(layoutGridPrint(&m_grid, QStringLiteral("临时输出"), &doc));
    EXPECT_TRUE(doc.report.landscape);
}

// The preview window shows the first page and goes through the pages; 打印 prints the pages
// the print dialog names; a grid without rows to print says so instead.
TEST_F(GridPrintTest, ThePreviewShowsAndPrints)
{
    ReportDocument doc;
    ASSERT_TRUE(layoutGridPrint(&m_grid, QStringLiteral("临时输出"), &doc));
    GridPrintPreview preview(doc, QStringLiteral("临时输出"));
    EXPECT_EQ(preview.objectName(), QStringLiteral("PrintPreview"));
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("打印预览 - 临时输出"));
    preview.show();
    ASSERT_EQ(preview.preview()->pageCount(), doc.pageCount());
    // value() gives an empty text when the page has no rows, so the check fails instead of reading
    // past the end.
    EXPECT_EQ(cells(preview.preview()->shownPage()).value(0).value(0), QStringLiteral("工人0"));
    QTest::keyClick(preview.preview(), Qt::Key_PageDown);
    EXPECT_EQ(preview.preview()->currentPage(), 1);

    const QString file = m_dir.filePath(QStringLiteral("grid.pdf"));
    bool asked = false;
    // The click below doesn't return while the modal dialog is open, so the answer is queued first
    // and runs in the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        // A failure here leaves only the lambda; asked then stays false and stops the test after
        // the click.
        ASSERT_NE(dialog, nullptr);
        asked = true;
        EXPECT_EQ(dialog->objectName(), QStringLiteral("GridPrintDialog"));
        EXPECT_EQ(dialog->maxPage(), doc.pageCount());
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(file);
        // Pages count from 1 here, so "2-3" makes a file of two pages, fewer than the whole
        // document has.
        dialog->printer()->setPageRanges(QPageRanges::fromString(QStringLiteral("2-3")));
        dialog->done(QDialog::Accepted);
    });
    QTest::mouseClick(preview.findChild<QPushButton *>(QStringLiteral("GridPrintButton")), Qt::LeftButton);
    ASSERT_TRUE(asked);
    EXPECT_EQ(pdfPages(file), 2);

    auto recorded = std::make_shared<RecordingMessages>();
    setMessages(recorded);
    // A closed dataset leaves the grid without rows, so previewGrid takes its message path.
    m_ds.close();
    previewGrid(&m_grid, QStringLiteral("临时输出"));
    EXPECT_TRUE(recorded->contains(QStringLiteral("没有数据可打印")));
    // The message receiver outlives this test, so an empty one replaces the one holding this
    // test's texts.
    setMessages(std::make_shared<RecordingMessages>());
}

} // namespace
