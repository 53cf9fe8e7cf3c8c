#include "reportengine.h"

#include "gridexport.h"
#include "replacefile_p.h"

#include <host/db/dataset.h>
#include <host/db/types.h>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>

#include <cairo-pdf.h>
#include <cairo.h>

#if defined(__SANITIZE_ADDRESS__)
#define TESSIK_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TESSIK_LEAK_CHECKS 1
#endif
#endif
#ifdef TESSIK_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

#include <array>
#include <cmath>
#include <memory>

namespace tessik {

namespace {

constexpr double kA4Width = 210.0;
constexpr double kA4Height = 297.0;
constexpr double kPointMm = 25.4 / 72.0;

double lineHeight(double fontSize) { return fontSize * kPointMm * 1.7; }
double titleSize(double fontSize) { return fontSize * 1.8; }

// Replaces {name} fields of `text`; unknown names give an empty text.
QString fill(const QString &text, const QHash<QString, QString> &fields)
{
    if (!text.contains(QLatin1Char('{')))
        return text;
    static const QRegularExpression re(QStringLiteral("\\{([^{}]*)\\}"));
    QString out;
    qsizetype last = 0;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += fields.value(m.captured(1).trimmed());
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

// A value as ten-thousandths for a sum; false for a null or a value that is no number.
bool units(const QVariant &v, std::int64_t *out)
{
    if (!v.isValid() || v.isNull())
        return false;
    const QMetaType t = v.metaType();
    if (t == QMetaType::fromType<hostdb::Money>()) {
        *out = v.value<hostdb::Money>().units();
        return true;
    }
    if (t == QMetaType::fromType<qlonglong>() || t == QMetaType::fromType<int>()
        || t == QMetaType::fromType<qulonglong>() || t == QMetaType::fromType<uint>()) {
        *out = v.toLongLong() * 10000;
        return true;
    }
    if (t == QMetaType::fromType<double>() || t == QMetaType::fromType<float>()) {
        const double d = v.toDouble();
        if (!std::isfinite(d) || std::fabs(d) > 9e13)
            return false;
        *out = hostdb::Money::fromDouble(d).units();
        return true;
    }
    hostdb::Money m;
    if (t == QMetaType::fromType<QString>() && hostdb::Money::fromString(v.toString().trimmed(), &m)) {
        *out = m.units();
        return true;
    }
    return false;
}

QString totalText(std::int64_t u, const QString &format)
{
    const QVariant v = QVariant::fromValue(hostdb::Money::fromUnits(u));
    // A date format on a total column shows the sum as it is.
    return formatReportValue(v, isNumberReportFormat(format) ? format : QString());
}

class Layout {
public:
    Layout(const ReportTemplate &t, ReportDocument *doc) : t(t), doc(doc) {}

    const ReportTemplate &t;
    ReportDocument *doc;
    double lh = 0, left = 0, right = 0, bodyTop = 0, bodyBottom = 0, y = 0;
    bool fresh = false;
    QList<double> x;   // column left edges

    void newPage()
    {
        doc->pages.append(ReportPage());
        y = bodyTop;
        if (doc->pages.size() == 1 && !t.title.isEmpty()) {
            const double th = lineHeight(titleSize(t.fontSize)) * 1.2;
            add(ReportItem::Title, QRectF(left, y, right - left, th), t.title, ReportAlign::Center, true, false,
                true);
            y += th;
        }
        for (int c = 0; c < t.columns.size(); ++c) {
            const ReportColumn &col = t.columns[c];
            add(ReportItem::ColumnTitle, QRectF(x[c], y, doc->columnWidths[c], lh),
                col.caption.isEmpty() ? col.field : col.caption, ReportAlign::Center, true, true, false, c);
        }
        y += lh;
        fresh = true;
    }

    // Room for `h` more millimetres on this page, else a new page.
    void need(double h)
    {
        if (doc->pages.isEmpty() || (y + h > bodyBottom + 1e-9 && !fresh))
            newPage();
    }

    void add(ReportItem::Kind kind, const QRectF &r, const QString &text, ReportAlign align, bool bold,
             bool frame, bool whole = false, int column = -1)
    {
        ReportItem it;
        it.kind = kind;
        it.rect = r;
        it.text = text;
        it.align = align;
        it.bold = bold;
        it.frame = frame;
        it.whole = whole;
        it.column = column;
        doc->pages.last().items.append(it);
    }

    double rowWidth() const { return x.isEmpty() ? 0 : x.last() + doc->columnWidths.last() - left; }

    // A line with a caption over the columns before the first total column and the totals.
    void totalLine(ReportItem::Kind kind, ReportLine::Kind lineKind, const QString &caption,
                   const QList<std::int64_t> &totals)
    {
        need(lh);
        int first = 0;
        while (first < t.columns.size() && !t.columns[first].total)
            ++first;
        if (first == 0)
            first = 1;   // the caption takes the first column at least
        first = std::min<int>(first, int(t.columns.size()));
        const double w = x[first - 1] + doc->columnWidths[first - 1] - left;
        add(kind, QRectF(left, y, w, lh), caption, ReportAlign::Left, true, true, false, first == 1 ? 0 : -1);
        ReportLine line;
        line.kind = lineKind;
        for (int c = 0; c < t.columns.size(); ++c) {
            QVariant v;
            QString s;
            if (c == 0) {
                v = caption;
                s = caption;
            }
            if (t.columns[c].total) {
                v = QVariant::fromValue(hostdb::Money::fromUnits(totals[c]));
                s = totalText(totals[c], t.columns[c].format);
            }
            if (c >= first)
                add(kind, QRectF(x[c], y, doc->columnWidths[c], lh), s, t.columns[c].align, true, true,
                    t.columns[c].total, c);
            line.values << v;
            line.texts << s;
        }
        doc->lines << line;
        y += lh;
        fresh = false;
    }
};

} // namespace

int ReportData::fieldIndex(const QString &field) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

ReportData reportDataFromDataset(const hostdb::Dataset *dataset)
{
    ReportData data;
    if (!dataset || !dataset->isOpen())
        return data;
    data.fields = dataset->fieldNames();
    const int n = dataset->rowCount();
    const int f = dataset->fieldCount();
    data.rows.reserve(n);
    for (int r = 0; r < n; ++r) {
        QVariantList row;
        row.reserve(f);
        for (int c = 0; c < f; ++c)
            row << dataset->value(r, c);
        data.rows << row;
    }
    return data;
}

namespace {

// A value drawn as a number or a date: never cut.
bool numberOrDate(const QVariant &v)
{
    const QMetaType t = v.metaType();
    if (t == QMetaType::fromType<QDateTime>() || t == QMetaType::fromType<QDate>())
        return true;
    std::int64_t u = 0;
    return t != QMetaType::fromType<bool>() && units(v, &u);
}

// One layout of the rows, with the column widths `widths` (millimetres) or, when empty, the
// template's narrowed to the page.
bool layoutPass(const ReportTemplate &t, const ReportData &data,
                const QHash<QString, QString> &variables, const QDateTime &now,
                const QList<double> &widths, ReportDocument *out, QString *error)
{
    auto refuse = [&](const QString &m) {
        if (error)
            *error = m;
        return false;
    };
    QList<int> fieldOf;
    for (const ReportColumn &c : t.columns) {
        const int i = data.fieldIndex(c.field);
        if (i < 0)
            return refuse(QStringLiteral("报表的列“%1”在数据集 %2 中没有对应的字段").arg(c.field, t.dataset));
        fieldOf << i;
    }
    const int groupIndex = t.groupField.isEmpty() ? -1 : data.fieldIndex(t.groupField);
    if (!t.groupField.isEmpty() && groupIndex < 0)
        return refuse(QStringLiteral("报表的分组字段“%1”在数据集 %2 中没有对应的字段").arg(t.groupField, t.dataset));
    if (t.columns.isEmpty())
        return refuse(QStringLiteral("报表没有列"));

    ReportDocument doc;
    doc.report = t;
    doc.pageSize = t.landscape ? QSizeF(kA4Height, kA4Width) : QSizeF(kA4Width, kA4Height);
    Layout l(t, &doc);
    l.lh = lineHeight(t.fontSize);
    l.left = t.marginLeft;
    l.right = std::max(l.left + 10, doc.pageSize.width() - t.marginRight);
    double total = 0;
    for (const ReportColumn &c : t.columns)
        total += c.width;
    const double scale = total > l.right - l.left ? (l.right - l.left) / total : 1.0;
    double cx = l.left;
    for (int c = 0; c < t.columns.size(); ++c) {
        const double w = widths.size() == t.columns.size() ? widths[c] : t.columns[c].width * scale;
        l.x << cx;
        doc.columnWidths << w;
        cx += w;
    }
    const double top = t.marginTop;
    const double bottom = std::max(top + 20, doc.pageSize.height() - t.marginBottom);
    l.bodyTop = top + (t.pageHeader.isEmpty() ? 0 : l.lh * 1.5);
    l.bodyBottom = bottom - (t.pageFooter.isEmpty() ? 0 : l.lh * 1.5);

    // Groups in the order in which they first appear, each with its rows in query order.
    QList<QList<int>> groupRows;
    QStringList groupValues;
    QString groupFormat;
    for (const ReportColumn &c : t.columns)
        if (c.field.compare(t.groupField, Qt::CaseInsensitive) == 0)
            groupFormat = c.format;
    if (groupIndex < 0) {
        QList<int> all;
        all.reserve(data.rows.size());
        for (int r = 0; r < data.rows.size(); ++r)
            all << r;
        groupRows << all;
        groupValues << QString();
    } else {
        QHash<QString, int> index;
        for (int r = 0; r < data.rows.size(); ++r) {
            const QString v = formatReportValue(data.rows[r].value(groupIndex), groupFormat);
            auto it = index.find(v);
            if (it == index.end()) {
                it = index.insert(v, int(groupRows.size()));
                groupRows.append(QList<int>());
                groupValues << v;
            }
            groupRows[*it] << r;
        }
    }

    const int nc = int(t.columns.size());
    doc.grandTotal.totals = QList<std::int64_t>(nc, 0);
    l.need(l.lh);
    for (int g = 0; g < groupRows.size(); ++g) {
        ReportGroup group;
        group.value = groupValues[g];
        group.rows = int(groupRows[g].size());
        group.totals = QList<std::int64_t>(nc, 0);
        const QHash<QString, QString> gf{{QStringLiteral("value"), group.value},
                                         {QStringLiteral("count"), QString::number(group.rows)}};
        if (groupIndex >= 0) {
            l.need(2 * l.lh);
            const QString text = fill(t.groupHeader, gf);
            l.add(ReportItem::GroupHeader, QRectF(l.left, l.y, l.rowWidth(), l.lh), text, ReportAlign::Left, true, true);
            ReportLine line;
            line.kind = ReportLine::GroupHeader;
            line.values << text;
            line.texts << text;
            for (int c = 1; c < nc; ++c) {
                line.values << QVariant();
                line.texts << QString();
            }
            doc.lines << line;
            l.y += l.lh;
            l.fresh = false;
        }
        for (int r : groupRows[g]) {
            l.need(l.lh);
            const QVariantList &row = data.rows[r];
            ReportLine line;
            line.kind = ReportLine::Row;
            for (int c = 0; c < nc; ++c) {
                const QVariant v = row.value(fieldOf[c]);
                const QString s = formatReportValue(v, t.columns[c].format);
                l.add(ReportItem::Cell, QRectF(l.x[c], l.y, doc.columnWidths[c], l.lh), s, t.columns[c].align,
                      false, true, !s.isEmpty() && numberOrDate(v), c);
                std::int64_t u = 0;
                if (t.columns[c].total && units(v, &u))
                    group.totals[c] += u;
                line.values << v;
                line.texts << s;
            }
            doc.lines << line;
            l.y += l.lh;
            l.fresh = false;
        }
        for (int c = 0; c < nc; ++c)
            doc.grandTotal.totals[c] += group.totals[c];
        doc.grandTotal.rows += group.rows;
        if (groupIndex >= 0) {
            l.totalLine(ReportItem::Subtotal, ReportLine::Subtotal, fill(t.groupFooter, gf), group.totals);
            doc.groups << group;
        }
    }
    if (t.grandTotal) {
        const QHash<QString, QString> gf{{QStringLiteral("count"), QString::number(doc.grandTotal.rows)}};
        l.totalLine(ReportItem::GrandTotal, ReportLine::GrandTotal, fill(t.grandTotalCaption, gf),
                    doc.grandTotal.totals);
    }

    // Page bands, now that the page count is known.
    QHash<QString, QString> fields = variables;
    fields.insert(QStringLiteral("pages"), QString::number(doc.pages.size()));
    fields.insert(QStringLiteral("date"), now.date().toString(QStringLiteral("yyyy-MM-dd")));
    fields.insert(QStringLiteral("time"), now.time().toString(QStringLiteral("HH:mm")));
    fields.insert(QStringLiteral("title"), t.title);
    const double width = l.right - l.left;
    for (int p = 0; p < doc.pages.size(); ++p) {
        fields.insert(QStringLiteral("page"), QString::number(p + 1));
        auto band = [&](const ReportBand &b, ReportItem::Kind kind, double by) {
            const std::pair<const QString *, ReportAlign> parts[] = {
                {&b.left, ReportAlign::Left}, {&b.center, ReportAlign::Center}, {&b.right, ReportAlign::Right}};
            for (const auto &[text, align] : parts) {
                if (text->isEmpty())
                    continue;
                ReportItem it;
                it.kind = kind;
                it.rect = QRectF(l.left, by, width, l.lh);
                it.text = fill(*text, fields);
                it.align = align;
                it.whole = true;
                doc.pages[p].items.append(it);
            }
        };
        band(t.pageHeader, ReportItem::PageHeader, top);
        band(t.pageFooter, ReportItem::PageFooter, bottom - l.lh);
    }
    if (out)
        *out = std::move(doc);
    return true;
}

constexpr double kPadMm = 1.0;   // between a cell's frame and its text, on either side
const char kFamily[] = "Noto Sans CJK SC";

// Widths of texts in millimetres at a font size in points, as the drawings measure them: the
// report's font unhinted, at a size large enough that the advances scale with the size. A
// column's widest text is found by the sum of its characters' advances (one lookup each, no
// shaping), and only that one is measured as a whole.
class TextMeasure {
public:
    explicit TextMeasure(double points) : m_scale(points * kPointMm / kPixels)
    {
        for (int b = 0; b < 2; ++b) {
            QFont f;
            f.setFamilies({QString::fromLatin1(kFamily), QStringLiteral("SimSun"),
                           QStringLiteral("Microsoft YaHei"), QStringLiteral("Sans Serif")});
            f.setPixelSize(kPixels);
            f.setHintingPreference(QFont::PreferNoHinting);
            f.setBold(b == 1);
            m_metrics[b] = std::make_unique<QFontMetricsF>(f);
            m_ascii[b].fill(-1.0);
        }
    }
    double estimate(const QString &text, bool bold)
    {
        const int b = bold ? 1 : 0;
        double sum = 0;
        for (const QChar ch : text) {
            const char16_t u = ch.unicode();
            if (u < 128) {
                double &w = m_ascii[b][u];
                if (w < 0)
                    w = m_metrics[b]->horizontalAdvance(ch);
                sum += w;
            } else {
                auto it = m_other[b].constFind(u);
                if (it == m_other[b].constEnd())
                    it = m_other[b].insert(u, ch.isSurrogate() ? m_metrics[b]->averageCharWidth()
                                                                 : m_metrics[b]->horizontalAdvance(ch));
                sum += *it;
            }
        }
        return sum;
    }
    double mm(const QString &text, bool bold) { return m_metrics[bold ? 1 : 0]->horizontalAdvance(text) * m_scale; }

private:
    static constexpr int kPixels = 200;
    double m_scale;
    std::unique_ptr<QFontMetricsF> m_metrics[2];
    std::array<double, 128> m_ascii[2];
    QHash<char16_t, double> m_other[2];
};

// The widest text of each column among the items `take` accepts, in millimetres.
template <typename Take>
QList<double> widestTexts(const ReportDocument &doc, int n, TextMeasure &measure, Take take)
{
    QList<double> best(n, -1.0);
    QList<const ReportItem *> widest(n, nullptr);
    for (const ReportPage &page : doc.pages) {
        for (const ReportItem &it : page.items) {
            if (it.column < 0 || it.column >= n || it.text.isEmpty() || !take(it))
                continue;
            const double e = measure.estimate(it.text, it.bold);
            if (e > best[it.column]) {
                best[it.column] = e;
                widest[it.column] = &it;
            }
        }
    }
    QList<double> out(n, 0.0);
    for (int c = 0; c < n; ++c)
        if (widest[c])
            out[c] = measure.mm(widest[c]->text, widest[c]->bold);
    return out;
}

// New column widths where a column is too narrow for its numbers: from the room the page has
// left, then from what other columns hold beyond their own widest text; in proportion to what
// each column lacks. False when every number fits. `notes` gets the columns still too narrow.
bool widenForNumbers(const ReportDocument &doc, QList<double> *widths, QStringList *notes)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;   // no fonts to measure with: the drawings shrink what does not fit
    const ReportTemplate &t = doc.report;
    const int n = int(t.columns.size());
    if (n == 0 || doc.columnWidths.size() != n)
        return false;
    TextMeasure measure(t.fontSize);
    // The text's room plus a little for rounding in the drawings.
    const double pad = 2 * kPadMm + 0.3;
    // The numbers first; the other texts only when a column lacks room.
    QList<double> numbers = widestTexts(doc, n, measure, [](const ReportItem &it) { return it.whole; });
    bool short_ = false;
    for (int c = 0; c < n; ++c) {
        if (numbers[c] > 0)
            numbers[c] += pad;
        short_ = short_ || numbers[c] > doc.columnWidths[c] + 1e-9;
    }
    if (!short_)
        return false;
    QList<double> all = widestTexts(doc, n, measure, [](const ReportItem &) { return true; });
    for (double &a : all)
        a += pad;
    QList<double> w = doc.columnWidths;
    QList<double> lack(n, 0.0), spare(n, 0.0);
    double lacking = 0, spareSum = 0, used = 0;
    for (int c = 0; c < n; ++c) {
        lack[c] = std::max(0.0, numbers[c] - w[c]);
        lacking += lack[c];
        used += w[c];
    }
    if (lacking <= 1e-9)
        return false;
    for (int c = 0; c < n; ++c) {
        if (lack[c] <= 0)
            spare[c] = std::max(0.0, w[c] - std::max(all[c], 2 * pad));
        spareSum += spare[c];
    }
    const double right = std::max(t.marginLeft + 10, doc.pageSize.width() - t.marginRight);
    const double room = std::max(0.0, right - t.marginLeft - used);
    const double give = std::min(lacking, room + spareSum);
    const double fromSpare = std::max(0.0, give - room);
    for (int c = 0; c < n; ++c) {
        if (spareSum > 0)
            w[c] -= spare[c] / spareSum * fromSpare;
        w[c] += lack[c] / lacking * give;
    }
    for (int c = 0; c < n; ++c) {
        if (numbers[c] > w[c] + 1e-6) {
            const QString caption = t.columns[c].caption.isEmpty() ? t.columns[c].field : t.columns[c].caption;
            notes->append(QStringLiteral("“%1”列的数字宽于列宽，以较小的字号显示；可在报表设计中加宽该列或改为横向。")
                              .arg(caption));
        }
    }
    *widths = w;
    return true;
}

// What a page is drawn on: a painter (preview, printer, picture) or cairo (the PDF). Sizes are
// font sizes in the device's units per em; rectangles in the device's units.
class PageCanvas {
public:
    virtual ~PageCanvas() = default;
    virtual void fill(const QRectF &r, const QColor &color) = 0;
    virtual void frame(const QRectF &r, double width) = 0;
    virtual double advance(const QString &text, double size, bool bold) = 0;
    virtual QString elided(const QString &text, double size, bool bold, double width) = 0;
    virtual void text(const QRectF &r, Qt::Alignment align, const QString &text, double size, bool bold) = 0;
};

const QColor kInk(0x40, 0x40, 0x40);

void drawPage(PageCanvas &canvas, const ReportDocument &doc, int page, const QRectF &target)
{
    const double sx = target.width() / doc.pageSize.width();
    const double sy = target.height() / doc.pageSize.height();
    canvas.fill(target, Qt::white);
    const double body = doc.report.fontSize * kPointMm * sy;
    const double title = titleSize(doc.report.fontSize) * kPointMm * sy;
    const double pad = kPadMm * sx;
    for (const ReportItem &it : doc.pages[page].items) {
        const QRectF r(target.left() + it.rect.left() * sx, target.top() + it.rect.top() * sy,
                       it.rect.width() * sx, it.rect.height() * sy);
        if (it.kind == ReportItem::ColumnTitle || it.kind == ReportItem::GroupHeader
            || it.kind == ReportItem::Subtotal || it.kind == ReportItem::GrandTotal)
            canvas.fill(r, it.kind == ReportItem::ColumnTitle ? QColor(0xe8, 0xe8, 0xe8)
                           : it.kind == ReportItem::GroupHeader ? QColor(0xf4, 0xf4, 0xf4)
                                                                : QColor(0xfa, 0xfa, 0xfa));
        if (it.frame)
            canvas.frame(r, 0.15 * sx);
        if (it.text.isEmpty())
            continue;
        const QRectF tr = r.adjusted(pad, 0, -pad, 0);
        const Qt::Alignment a = Qt::AlignVCenter
            | (it.align == ReportAlign::Right ? Qt::AlignRight
               : it.align == ReportAlign::Center ? Qt::AlignHCenter : Qt::AlignLeft);
        const bool bold = it.kind == ReportItem::Title || it.bold;
        double size = it.kind == ReportItem::Title ? title : body;
        QString text = it.text;
        const double w = canvas.advance(text, size, bold);
        if (w > tr.width()) {
            if (it.whole) {
                // Smaller until it fits, never cut.
                double smaller = size * tr.width() / w;
                for (int i = 0; i < 40 && smaller > 0.5 && canvas.advance(text, smaller, bold) > tr.width(); ++i)
                    smaller *= 0.97;
                size = smaller;
            } else {
                text = canvas.elided(text, size, bold, tr.width());
            }
        }
        canvas.text(tr, a, text, size, bold);
    }
}

class PainterCanvas : public PageCanvas {
public:
    explicit PainterCanvas(QPainter *painter) : m_painter(painter)
    {
        m_base.setFamilies({QString::fromLatin1(kFamily), QStringLiteral("SimSun"),
                            QStringLiteral("Microsoft YaHei"), QStringLiteral("Sans Serif")});
    }
    void fill(const QRectF &r, const QColor &color) override { m_painter->fillRect(r, color); }
    void frame(const QRectF &r, double width) override
    {
        QPen pen(kInk);
        pen.setWidthF(std::max(1.0, width));
        m_painter->setPen(pen);
        m_painter->setBrush(Qt::NoBrush);
        m_painter->drawRect(r);
    }
    double advance(const QString &text, double size, bool bold) override
    {
        return QFontMetricsF(font(size, bold), m_painter->device()).horizontalAdvance(text);
    }
    QString elided(const QString &text, double size, bool bold, double width) override
    {
        return QFontMetricsF(font(size, bold), m_painter->device()).elidedText(text, Qt::ElideRight, width);
    }
    void text(const QRectF &r, Qt::Alignment align, const QString &text, double size, bool bold) override
    {
        m_painter->setPen(kInk);
        m_painter->setFont(font(size, bold));
        // A text that fits is never clipped by its rectangle's rounding.
        m_painter->drawText(r.adjusted(-1, 0, 1, 0), int(align) | Qt::TextSingleLine | Qt::TextDontClip, text);
    }

private:
    QFont font(double size, bool bold) const
    {
        QFont f = m_base;
        // Pixel sizes are whole: the one at or below, so that a size made to fit still fits.
        f.setPixelSize(std::max(1, int(std::floor(size + 1e-6))));
        f.setBold(bold);
        return f;
    }
    QPainter *m_painter;
    QFont m_base;
};

// The PDF's pages through cairo, in points. Fonts are selected by family through fontconfig;
// cairo embeds the subsets of the glyphs drawn with a text map made from the texts drawn.
class CairoCanvas : public PageCanvas {
public:
    explicit CairoCanvas(cairo_t *cr) : m_cr(cr)
    {
        m_faces[0] = cairo_toy_font_face_create(kFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        m_faces[1] = cairo_toy_font_face_create(kFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    }
    ~CairoCanvas() override
    {
        cairo_font_face_destroy(m_faces[0]);
        cairo_font_face_destroy(m_faces[1]);
    }
    void fill(const QRectF &r, const QColor &color) override
    {
        cairo_set_source_rgb(m_cr, color.redF(), color.greenF(), color.blueF());
        cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
        cairo_fill(m_cr);
    }
    void frame(const QRectF &r, double width) override
    {
        cairo_set_source_rgb(m_cr, kInk.redF(), kInk.greenF(), kInk.blueF());
        cairo_set_line_width(m_cr, width);
        cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
        cairo_stroke(m_cr);
    }
    double advance(const QString &text, double size, bool bold) override
    {
        use(size, bold);
        const QByteArray utf8 = text.toUtf8();
        cairo_text_extents_t e;
        cairo_text_extents(m_cr, utf8.constData(), &e);
        return e.x_advance;
    }
    QString elided(const QString &text, double size, bool bold, double width) override
    {
        const QString dots = QStringLiteral("…");
        qsizetype lo = 0, hi = text.size();
        while (lo < hi) {
            qsizetype mid = (lo + hi + 1) / 2;
            if (mid < text.size() && text.at(mid).isLowSurrogate())
                --mid;   // a character is kept whole
            if (mid <= lo) {
                hi = lo;
                break;
            }
            if (advance(text.left(mid) + dots, size, bold) <= width)
                lo = mid;
            else
                hi = mid - 1;
        }
        return text.left(lo) + dots;
    }
    void text(const QRectF &r, Qt::Alignment align, const QString &text, double size, bool bold) override
    {
        use(size, bold);
        const QByteArray utf8 = text.toUtf8();
        cairo_font_extents_t fe;
        cairo_font_extents(m_cr, &fe);
        cairo_text_extents_t te;
        cairo_text_extents(m_cr, utf8.constData(), &te);
        double x = r.left();
        if (align & Qt::AlignRight)
            x = r.right() - te.x_advance;
        else if (align & Qt::AlignHCenter)
            x = r.left() + (r.width() - te.x_advance) / 2;
        const double y = r.top() + (r.height() - (fe.ascent + fe.descent)) / 2 + fe.ascent;
        cairo_set_source_rgb(m_cr, kInk.redF(), kInk.greenF(), kInk.blueF());
        cairo_move_to(m_cr, x, y);
        cairo_show_text(m_cr, utf8.constData());
    }

private:
    void use(double size, bool bold)
    {
        cairo_set_font_face(m_cr, m_faces[bold ? 1 : 0]);
        cairo_set_font_size(m_cr, size);
    }
    cairo_t *m_cr;
    cairo_font_face_t *m_faces[2];
};

cairo_status_t writeToDevice(void *closure, const unsigned char *data, unsigned int length)
{
    auto *device = static_cast<QIODevice *>(closure);
    return device->write(reinterpret_cast<const char *>(data), qint64(length)) == qint64(length)
        ? CAIRO_STATUS_SUCCESS
        : CAIRO_STATUS_WRITE_ERROR;
}

} // namespace

bool layoutReport(const ReportTemplate &t, const ReportData &data,
                  const QHash<QString, QString> &variables, const QDateTime &now,
                  ReportDocument *out, QString *error)
{
    ReportDocument doc;
    if (!layoutPass(t, data, variables, now, {}, &doc, error))
        return false;
    QList<double> widths;
    QStringList notes;
    if (widenForNumbers(doc, &widths, &notes)) {
        ReportDocument wider;
        if (!layoutPass(t, data, variables, now, widths, &wider, error))
            return false;
        doc = std::move(wider);
    }
    doc.notes = notes;
    if (out)
        *out = std::move(doc);
    return true;
}

void renderReportPage(QPainter *painter, const ReportDocument &doc, int page, const QRectF &target)
{
    if (page < 0 || page >= doc.pages.size() || doc.pageSize.isEmpty())
        return;
    painter->save();
    PainterCanvas canvas(painter);
    drawPage(canvas, doc, page, target);
    painter->restore();
}

QImage reportPageImage(const ReportDocument &doc, int page, double dpi)
{
    const double px = dpi / 25.4;
    QImage img(std::max(1, int(std::lround(doc.pageSize.width() * px))),
               std::max(1, int(std::lround(doc.pageSize.height() * px))), QImage::Format_RGB32);
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    renderReportPage(&p, doc, page, QRectF(0, 0, img.width(), img.height()));
    return img;
}

bool writeReportPdf(const ReportDocument &doc, const QString &file, QString *error)
{
    exportimpl::ReplaceFile out(file);
    QString reason;
    if (!out.open(&reason)) {
        if (error)
            *error = QStringLiteral("文件 %1 无法写入：%2").arg(file, reason);
        return false;
    }
    const QSizeF mm = doc.pageSize.isEmpty()
        ? (doc.report.landscape ? QSizeF(kA4Height, kA4Width) : QSizeF(kA4Width, kA4Height))
        : doc.pageSize;
    const double pt = 72.0 / 25.4;
    const QRectF page(0, 0, mm.width() * pt, mm.height() * pt);
    cairo_surface_t *surface = cairo_pdf_surface_create_for_stream(writeToDevice, out.device(),
                                                                   page.width(), page.height());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, doc.report.title.toUtf8().constData());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "tessik report");
    cairo_t *cr = cairo_create(surface);
    {
        CairoCanvas canvas(cr);
        const int pages = std::max(1, doc.pageCount());
        for (int p = 0; p < pages; ++p) {
            if (p < doc.pageCount())
                drawPage(canvas, doc, p, page);
            cairo_show_page(cr);
        }
    }
    cairo_destroy(cr);
#ifdef TESSIK_LEAK_CHECKS
    // cairo 1.16's CFF subsetter loses a block of about 0.8 KB for each CID-keyed font (the
    // CJK fonts) of every PDF it finishes; nothing of ours is allocated in between.
    __lsan_disable();
#endif
    cairo_surface_finish(surface);
#ifdef TESSIK_LEAK_CHECKS
    __lsan_enable();
#endif
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        out.cancel();
        if (error)
            *error = QStringLiteral("文件 %1 无法写入：%2").arg(file, QString::fromUtf8(cairo_status_to_string(status)));
        return false;
    }
    if (!out.commit(&reason)) {
        if (error)
            *error = QStringLiteral("文件 %1 无法写入：%2").arg(file, reason);
        return false;
    }
    return true;
}

bool printReportDocument(const ReportDocument &doc, QPrinter *printer)
{
    printer->setFullPage(true);
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                       doc.report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0)));
    if (printer->docName().isEmpty())
        printer->setDocName(doc.report.title);
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    const QPageRanges ranges = printer->pageRanges();
    bool firstPage = true;
    for (int p = 0; p < doc.pageCount(); ++p) {
        if (!ranges.isEmpty() && !ranges.contains(p + 1))
            continue;
        if (!firstPage)
            printer->newPage();
        firstPage = false;
        const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
        renderReportPage(&painter, doc, p, QRectF(0, 0, paper.width(), paper.height()));
    }
    return painter.end();
}

namespace {

class ReportExportTable : public ExportTable {
public:
    explicit ReportExportTable(const ReportDocument &doc) : m_doc(doc) {}
    int columnCount() const override { return int(m_doc.report.columns.size()); }
    ExportColumn column(int c) const override
    {
        const ReportColumn &col = m_doc.report.columns[c];
        ExportColumn e;
        e.caption = col.caption.isEmpty() ? col.field : col.caption;
        e.width = int(std::lround(m_doc.columnWidths.value(c, col.width) * 96 / 25.4));
        e.kind = ExportKind::Text;
        return e;
    }
    int rowCount() const override { return int(m_doc.lines.size()); }
    void cell(int row, int c, bool needText, ExportCell *out) const override
    {
        const ReportLine &line = m_doc.lines[row];
        const QVariant v = line.values.value(c);
        *out = ExportCell();
        out->text = line.texts.value(c);
        if (!v.isValid() || v.isNull()) {
            out->type = out->text.isEmpty() ? ExportCell::Empty : ExportCell::Text;
            return;
        }
        const QMetaType t = v.metaType();
        if (t == QMetaType::fromType<QDateTime>() || t == QMetaType::fromType<QDate>()) {
            out->type = ExportCell::DateTime;
            out->dateTime = v.toDateTime();
            out->dateOnly = out->dateTime.time() == QTime(0, 0);
            return;
        }
        std::int64_t u = 0;
        if (t != QMetaType::fromType<QString>() && t != QMetaType::fromType<bool>() && units(v, &u)) {
            out->type = ExportCell::Number;
            out->number = double(u) / 10000.0;
            return;
        }
        // An empty text is an empty cell (a spreadsheet holds no empty strings).
        if (out->text.isEmpty())
            out->text = v.toString();
        out->type = out->text.isEmpty() ? ExportCell::Empty : ExportCell::Text;
    }

private:
    ReportDocument m_doc;
};

} // namespace

std::unique_ptr<ExportTable> reportExportTable(const ReportDocument &document)
{
    return std::make_unique<ReportExportTable>(document);
}

} // namespace tessik
