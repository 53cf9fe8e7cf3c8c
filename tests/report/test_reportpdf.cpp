// The report's drawings keep every number whole: a column too narrow for its numbers grows
// (into the page's room, then into what other columns do not need), and where it cannot, the
// number is drawn smaller and the document's notes say so; the preview's painting and the
// PDF alike. The PDF's text reads back (pdftotext) as the characters drawn: person numbers,
// the common characters, and a radical drawn as such.

#include <host/db/types.h>
#include <host/report/reportengine.h>
#include <host/report/reportpreview.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextItem>

#include <gtest/gtest.h>

using namespace tessik;

namespace {

// A paint device that keeps the texts drawn on it, where and in which font.
class TextCapture : public QPaintDevice {
public:
    struct Drawn {
        QString text;
        QPointF at;        // the start of the baseline
        double width;
        int pixels;        // the font's pixel size
    };
    explicit TextCapture(QSize size, int dpi) : m_size(size), m_dpi(dpi) { }
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QList<Drawn> drawn() const { return m_engine.drawn; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return int(m_size.width() * 25.4 / m_dpi);
        case PdmHeightMM: return int(m_size.height() * 25.4 / m_dpi);
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return m_dpi;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) { }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override { }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
        void drawPath(const QPainterPath &) override { }
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
        void drawRects(const QRectF *, int) override { }
        void drawLines(const QLineF *, int) override { }
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            const QPointF at = painter()->transform().map(p);
            drawn.append({ item.text(), at, QFontMetricsF(item.font()).horizontalAdvance(item.text()),
                           item.font().pixelSize() });
        }
        Type type() const override { return QPaintEngine::User; }
        QList<Drawn> drawn;
    };
    QSize m_size;
    int m_dpi;
    mutable Engine m_engine;
};

// Every page painted at `dpi`: the texts drawn, per page.
QList<QList<TextCapture::Drawn>> paint(const ReportDocument &doc, int dpi)
{
    QList<QList<TextCapture::Drawn>> pages;
    const QSize size(int(doc.pageSize.width() / 25.4 * dpi), int(doc.pageSize.height() / 25.4 * dpi));
    for (int p = 0; p < doc.pageCount(); ++p) {
        TextCapture device(size, dpi);
        QPainter painter(&device);
        renderReportPage(&painter, doc, p, QRectF(QPointF(0, 0), QSizeF(size)));
        painter.end();
        pages << device.drawn();
    }
    return pages;
}

// Attendance rows with attendance `hours` per row, so that the subtotals grow as wide as
// the case wants.
ReportData rows(int n, std::int64_t hoursUnits, const QString &dept = QStringLiteral("车间"))
{
    ReportData d;
    d.fields = { QStringLiteral("ry_no"), QStringLiteral("ry_name"), QStringLiteral("dept_name"),
                 QStringLiteral("chuqin"), QStringLiteral("riqi") };
    for (int i = 0; i < n; ++i)
        d.rows << QVariantList { QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0')),
                                 QStringLiteral("员工%1").arg(i),
                                 (i % 2 ? QStringLiteral("一") : QStringLiteral("二")) + dept,
                                 QVariant::fromValue(hostdb::Money::fromUnits(hoursUnits)),
                                 QDateTime(QDate(2026, 12, 1), QTime(0, 0)) };
    return d;
}

ReportTemplate narrowTemplate(double nameWidth, double otherWidth, double hoursWidth, double dateWidth)
{
    ReportTemplate t;
    t.title = QStringLiteral("员工出勤一览表");
    t.fontSize = 9;
    t.marginLeft = t.marginRight = 15;
    t.pageFooter.center = QStringLiteral("第 {page} 页 / 共 {pages} 页");
    t.columns = {
        { QStringLiteral("ry_no"), QStringLiteral("编号"), otherWidth, ReportAlign::Left, QString(), false },
        { QStringLiteral("ry_name"), QStringLiteral("姓名"), nameWidth, ReportAlign::Left, QString(), false },
        { QStringLiteral("dept_name"), QStringLiteral("部门"), otherWidth, ReportAlign::Left, QString(), false },
        { QStringLiteral("chuqin"), QStringLiteral("出勤"), hoursWidth, ReportAlign::Right, QStringLiteral("0.00"), true },
        { QStringLiteral("riqi"), QStringLiteral("日期"), dateWidth, ReportAlign::Center, QStringLiteral("yyyy-MM-dd"), false },
    };
    t.groupField = QStringLiteral("dept_name");
    t.groupHeader = QStringLiteral("部门：{value}");
    t.groupFooter = QStringLiteral("{value} 小计");
    t.grandTotal = true;
    t.grandTotalCaption = QStringLiteral("合计");
    return t;
}

// Names as long as a column of 115 mm.
void longNames(ReportData *d)
{
    for (QVariantList &r : d->rows)
        r[1] = QString(45, QChar(0x540D));   // 名名名…
}

QString pdfText(const QString &pdf)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    EXPECT_FALSE(tool.isEmpty()) << "pdftotext (poppler-utils, scripts/setup) is needed";
    QProcess p;
    p.start(tool, { QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-") });
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Cases of column room: the page has room left; no room, but a text column wider than its
// texts; no room at all. In every case every number and date is drawn whole inside its cell,
// in the preview's painting at screen and printer resolutions and in the PDF's text.
TEST(ReportNumbers, NeverCutTheColumnGrowsOrTheFontShrinksAndTheNotesSaySo)
{
    struct Case {
        const char *what;
        double name, other, hours, date;   // column widths, millimetres (page: 180)
        std::int64_t hours10k;             // attendance per row, ten-thousandths
        bool grows;                        // 出勤 gets wider than the template says
        bool noted;                        // the notes name 出勤
    };
    const Case cases[] = {
        // 20 rows of 26002.25: subtotals 260022.50, total 520045.00, in 12 mm.
        { "room left on the page", 30, 30, 12, 24, 260022500, true, false },
        // 30 + 84 + 30 + 12 + 24 = 180: the names' column has room its texts do not need.
        { "a text column gives room", 84, 30, 12, 24, 260022500, true, false },
        // 188 mm narrowed to 180, the names as long as their column: 出勤 takes what the
        // others can give and still lacks room for 199999999980.00.
        { "no room anywhere", 120, 20, 8, 20, 99999999990000LL, true, true },
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ReportTemplate t = narrowTemplate(c.name, c.other, c.hours, c.date);
        ReportData d = rows(20, c.hours10k);
        if (c.noted)
            longNames(&d);
        ReportDocument doc;
        QString error;
        ASSERT_TRUE(layoutReport(t, d, {}, QDateTime(QDate(2026, 12, 1), QTime(8, 0)), &doc, &error))
            << error.toStdString();
        const double hours = doc.columnWidths[3];
        EXPECT_EQ(hours > c.hours + 0.5, c.grows) << hours;
        double sum = 0;
        for (double w : doc.columnWidths)
            sum += w;
        EXPECT_LE(sum, 180 + 1e-6);
        EXPECT_EQ(doc.notes.join(QString()).contains(QStringLiteral("“出勤”列的数字")), c.noted)
            << doc.notes.join(QStringLiteral(" / ")).toStdString();

        // The numbers and dates drawn: every one whole, inside its cell's frame.
        for (const int dpi : { 96, 300 }) {
            SCOPED_TRACE(dpi);
            const double px = dpi / 25.4;
            const auto painted = paint(doc, dpi);
            int checked = 0;
            for (int p = 0; p < doc.pageCount(); ++p) {
                for (const ReportItem &it : doc.page(p).items) {
                    if (it.kind == ReportItem::Cell && it.column == 1 && c.noted)
                        continue;   // long names end in "…" there, as texts may
                    const bool number = it.whole && it.column >= 0;
                    if (!number)
                        continue;
                    const QRectF cell(it.rect.left() * px, it.rect.top() * px, it.rect.width() * px,
                                      it.rect.height() * px);
                    bool found = false;
                    for (const TextCapture::Drawn &dr : painted[p]) {
                        if (dr.text != it.text || !cell.contains(QPointF(cell.center().x(), dr.at.y())))
                            continue;
                        if (dr.at.y() < cell.top() || dr.at.y() > cell.bottom())
                            continue;
                        found = true;
                        EXPECT_GE(dr.at.x(), cell.left() - 0.5) << it.text.toStdString();
                        EXPECT_LE(dr.at.x() + dr.width, cell.right() + 0.5) << it.text.toStdString();
                    }
                    EXPECT_TRUE(found) << "not drawn whole: " << it.text.toStdString();
                    ++checked;
                }
            }
            EXPECT_GT(checked, 40);
            // Where there was room, no text at all is cut.
            if (!c.noted) {
                for (const auto &page : painted)
                    for (const TextCapture::Drawn &dr : page)
                        EXPECT_FALSE(dr.text.contains(QStringLiteral("…"))) << dr.text.toStdString();
            }
        }

        // The PDF's text holds the whole numbers, none cut.
        const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
        ASSERT_TRUE(writeReportPdf(doc, pdf, &error)) << error.toStdString();
        const QString text = pdfText(pdf);
        const QString total = formatReportValue(QVariant::fromValue(hostdb::Money::fromUnits(c.hours10k * 20)),
                                                QStringLiteral("0.00"));
        EXPECT_TRUE(text.contains(total)) << total.toStdString() << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\d…")))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("2026-12-01")));
    }
}

// The preview shows the notes beside its toolbar, only when there are any.
TEST(ReportNumbers, PreviewShowsTheNotes)
{
    ReportDocument doc;
    QString error;
    ReportData d = rows(4, 99999999990000LL);
    longNames(&d);
    ASSERT_TRUE(layoutReport(narrowTemplate(120, 20, 8, 20), d, {}, QDateTime::currentDateTime(), &doc, &error));
    ASSERT_FALSE(doc.notes.isEmpty());
    ReportPreview preview;
    preview.resize(800, 600);
    preview.show();
    const auto *notes = preview.findChild<QLabel *>(QStringLiteral("ReportNotes"));
    ASSERT_TRUE(notes);
    preview.setDocument(doc);
    EXPECT_TRUE(notes->isVisible());
    EXPECT_TRUE(notes->text().contains(QStringLiteral("出勤"))) << notes->text().toStdString();
    ReportDocument plain;
    ASSERT_TRUE(layoutReport(narrowTemplate(30, 30, 30, 30), rows(4, 80000), {}, QDateTime::currentDateTime(),
                             &plain, &error));
    EXPECT_TRUE(plain.notes.isEmpty());
    preview.setDocument(plain);
    EXPECT_FALSE(notes->isVisible());
}

// The PDF's text is what was drawn: person numbers with their digits, the common characters
// (not the radicals that share their glyphs), a radical drawn as one, bold totals and bands.
TEST(ReportPdf, TextCanBeSearchedAndCopied)
{
    ReportData d = rows(12, 80000);
    d.rows[3][1] = QStringLiteral("⻋部首");          // U+2ECB, drawn with the glyph of 车
    d.rows[4][1] = QStringLiteral("工人·丁一");
    ReportDocument doc;
    QString error;
    ASSERT_TRUE(layoutReport(narrowTemplate(30, 30, 20, 24), d, {}, QDateTime(QDate(2026, 12, 1), QTime(8, 0)),
                             &doc, &error));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("员工出勤一览表.pdf"));
    ASSERT_TRUE(writeReportPdf(doc, pdf, &error)) << error.toStdString();
    // pdftotext makes word gaps of its own from the glyphs' places: compared without blanks.
    QString text = pdfText(pdf);
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    for (const char *want : { "R0006", "R0011", "员工出勤一览表", "一车间", "二车间", "部门：一车间",
                              "一车间 小计", "合计", "员工6", "⻋部首", "工人·丁一", "48.00", "96.00", "第 1 页 / 共 1 页",
                              "2026-12-01" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(want).remove(QLatin1Char(' ')))) << want << "\n" << text.toStdString();
    // Nothing else from the radicals' blocks than the one drawn.
    int radicals = 0;
    for (const QChar ch : text)
        radicals += ch.unicode() >= 0x2E80 && ch.unicode() <= 0x2FDF;
    EXPECT_EQ(radicals, 1) << text.toStdString();
}
