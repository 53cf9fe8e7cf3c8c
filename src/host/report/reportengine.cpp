/*
 * Lays a report template out over a row source, then draws the pages on a painter or as a PDF and
 * hands the same lines to the exporters. layoutReport passes through the rows once and keeps no
 * cell text: just groups, sums, runs of row numbers, column positions and page breaks, in a
 * LaidOut that copies of a document share. A page or line is made when asked for, by reading the
 * source again, so a document is good only while the source's change count equals the one noted at
 * layout. layoutRows and makePage must step down the page in the same way, or lines would land
 * outside the room reckoned for them. All lengths are in millimetres until drawPage scales them to
 * the device.
 */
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
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include <cairo-pdf.h>
#include <cairo.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with this macro, Clang through __has_feature. That test is
// nested below, since a compiler without __has_feature could not parse its call in the same
// condition.
#define TESSIK_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TESSIK_LEAK_CHECKS 1
#endif
#endif
#ifdef TESSIK_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>

namespace tessik {

namespace {

constexpr double kA4Width = 210.0;
constexpr double kA4Height = 297.0;
// One point in millimetres: a 10 point font is about 3.53 mm high.
constexpr double kPointMm = 25.4 / 72.0;

// The height of every body line, with 1.7 as the line spacing: 10 points give about 6.0 mm.
double lineHeight(double fontSize) { return fontSize * kPointMm * 1.7; }
double titleSize(double fontSize) { return fontSize * 1.8; }

// Replaces {name} fields of `text`; unknown names give an empty text.
QString fill(const QString &text, const QHash<QString, QString> &fields)
{
    // Most texts hold no field, and this spares them the pattern search.
    if (!text.contains(QLatin1Char('{')))
        return text;
    // A field holds no brace itself, so in "{a{b}" just "{b}" is replaced and "{a" stays as text.
    // Being static, the pattern is compiled once.
    static const QRegularExpression re(QStringLiteral("\\{([^{}]*)\\}"));
    QString out;
    qsizetype last = 0;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        // Blanks inside the braces do not count: "{ page }" is the same as "{page}". The search
        // runs over the original text, so braces within an inserted value are not expanded again.
        out += fields.value(m.captured(1).trimmed());
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

// A value as ten-thousandths for a sum; false for a null or a value that is no number.
bool units(const QVariant &v, std::int64_t *out)
{
    // Sums are kept in whole ten-thousandths so that adding many rows gathers no binary rounding
    // error. `out` is written only when the result is true.
    if (!v.isValid() || v.isNull())
        return false;
    const QMetaType t = v.metaType();
    if (t == QMetaType::fromType<hostdb::Money>()) {
        *out = v.value<hostdb::Money>().units();
        return true;
    }
    // Whole numbers are scaled up: 12 becomes 120000.
    if (t == QMetaType::fromType<qlonglong>() || t == QMetaType::fromType<int>()
        || t == QMetaType::fromType<qulonglong>() || t == QMetaType::fromType<uint>()) {
        *out = v.toLongLong() * 10000;
        return true;
    }
    if (t == QMetaType::fromType<double>() || t == QMetaType::fromType<float>()) {
        const double d = v.toDouble();
        // Up to 9e13 the ten-thousandths reach 9e17, well inside 64 bits. Larger values,
        // infinities and NaN are left out of the sum.
        if (!std::isfinite(d) || std::fabs(d) > 9e13)
            return false;
        *out = hostdb::Money::fromDouble(d).units();
        return true;
    }
    if (t != QMetaType::fromType<QString>())
        return false;
    // A number's text begins, after blanks, with a sign, a digit or the decimal point: any
    // other text (a name) is no number without being read as one.
    const QString &text = *static_cast<const QString *>(v.constData());
    // This look at the first character is a cheap filter: it runs for each text cell of a total
    // column and spares names the full parse.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i == text.size())
        return false;
    const QChar first = text.at(i);
    if (first != QLatin1Char('-') && first != QLatin1Char('+') && first != QLatin1Char('.') && !first.isDigit())
        return false;
    // The first character only admits the text; fromString decides. "-abc" gets this far and is
    // still no number if the parse refuses it.
    hostdb::Money m;
    if (hostdb::Money::fromString(text.trimmed(), &m)) {
        *out = m.units();
        return true;
    }
    return false;
}

// Goes through Money so that a total is formatted by the same function as the cells above it.
QString totalText(std::int64_t u, const QString &format)
{
    const QVariant v = QVariant::fromValue(hostdb::Money::fromUnits(u));
    // A date format on a total column shows the sum as it is.
    return formatReportValue(v, isNumberReportFormat(format) ? format : QString());
}

} // namespace

// Field names compare without case. Of duplicate names the first wins, and -1 means there is no
// such field.
int ReportData::fieldIndex(const QString &field) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Copies every value, so the result stays as it is whatever the dataset does later. A null or
// closed dataset gives no fields and no rows.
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
    // Decides whether a cell that is too wide is shrunk or cut with an ellipsis. A text that
    // parses as a number, such as "12.50", counts as one too: a cut number would read as a
    // different number.
    const QMetaType t = v.metaType();
    if (t == QMetaType::fromType<QDateTime>() || t == QMetaType::fromType<QDate>())
        return true;
    std::int64_t u = 0;
    return t != QMetaType::fromType<bool>() && units(v, &u);
}

} // namespace

// --- sources -------------------------------------------------------------------------------

ReportSource::~ReportSource() = default;

// Asks for the name list once and follows the same rule as ReportData: no case, first match, -1
// when missing.
int ReportSource::fieldIndex(const QString &field) const
{
    const QStringList names = fields();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

namespace {

// Rows owned by the source itself. A field outside the row gives an invalid value, which covers
// rows shorter than the field list; the row number must be in range.
class DataRows : public ReportSource {
public:
    explicit DataRows(ReportData data) : m_data(std::move(data)) { }
    QStringList fields() const override { return m_data.fields; }
    int rowCount() const override { return int(m_data.rows.size()); }
    QVariant value(int row, int field) const override { return m_data.rows.at(row).value(field); }

private:
    ReportData m_data;
};

// Rows read from a live dataset without copying them. It does not own the dataset: the QPointer
// turns null when the dataset goes, after which the source reads as empty, and every signal of a
// change raises the count that documents compare.
class DatasetRows : public ReportSource {
public:
    // The cast is there because the pointer is held non-const; this class calls nothing on the
    // dataset but reads.
    DatasetRows(const hostdb::Dataset *dataset, ReportRowOrder order)
        : m_ds(const_cast<hostdb::Dataset *>(dataset)), m_watch(std::make_unique<QObject>()),
          m_statementOrder(order == ReportRowOrder::Statement)
    {
        // A null dataset makes a valid source with no fields and no rows.
        if (!dataset)
            return;
        // The lambda captures `this`, so the connections hang on an object owned by this source:
        // they end when the source is destroyed and cannot call into a dead one.
        QObject *w = m_watch.get();
        const auto changed = [this] { ++m_changes; };
        QObject::connect(dataset, &hostdb::Dataset::reset, w, changed);
        QObject::connect(dataset, &hostdb::Dataset::closed, w, changed);
        QObject::connect(dataset, &hostdb::Dataset::rowChanged, w, changed);
        QObject::connect(dataset, &hostdb::Dataset::rowInserted, w, changed);
        QObject::connect(dataset, &hostdb::Dataset::rowRemoved, w, changed);
        // Destruction counts as a change as well, so a document laid out over this dataset turns
        // out of date instead of showing empty cells.
        QObject::connect(dataset, &QObject::destroyed, w, changed);
    }
    QStringList fields() const override { return m_ds ? m_ds->fieldNames() : QStringList(); }
    int rowCount() const override { return m_ds && m_ds->isOpen() ? m_ds->rowCount() : 0; }
    QVariant value(int row, int field) const override
    {
        if (!m_ds)
            return {};
        // In view order the dataset's own row numbers are used. In statement order the row is
        // first translated to its store row; a row out of range is passed on as -1.
        if (!m_statementOrder)
            return m_ds->value(row, field);
        return m_ds->storeValue(storedRows().value(row, -1), field);
    }
    quint64 changes() const override { return m_changes; }

private:
    // The view's rows by their place in the statement's result, made again after a change.
    const QList<int> &storedRows() const
    {
        // Rebuilt when a signal was counted or the row count differs. Store rows 4, 0, 2 in the
        // view sort to 0, 2, 4, so report row 1 reads store row 2. Without the cache every cell
        // read would sort again.
        if (m_orderAt != m_changes || m_order.size() != m_ds->rowCount()) {
            m_order.clear();
            const int n = m_ds->rowCount();
            m_order.reserve(n);
            for (int r = 0; r < n; ++r)
                m_order << m_ds->storeRow(r);
            std::sort(m_order.begin(), m_order.end());
            m_orderAt = m_changes;
        }
        return m_order;
    }

    QPointer<hostdb::Dataset> m_ds;
    // Serves only as the receiver context of the connections made in the constructor.
    std::unique_ptr<QObject> m_watch;
    quint64 m_changes = 0;
    bool m_statementOrder = false;
    mutable QList<int> m_order;
    // Starts at a value the change count does not have at the start, so the first use builds the
    // order.
    mutable quint64 m_orderAt = ~quint64(0);
};

} // namespace

// The data is moved in, and the source lives as long as a document or another holder of the shared
// pointer.
std::shared_ptr<const ReportSource> reportSource(ReportData data)
{
    return std::make_shared<DataRows>(std::move(data));
}

// Keeps only a guarded pointer to the dataset, so the caller still owns it.
std::shared_ptr<const ReportSource> reportSource(const hostdb::Dataset *dataset, ReportRowOrder order)
{
    return std::make_shared<DatasetRows>(dataset, order);
}

// --- the layout ----------------------------------------------------------------------------

namespace reportimpl {

// Consecutive rows of one group, in query order.
struct Run {
    // Source row number of the run's first row, from 0.
    int first = 0;
    int count = 0;
};

// What layoutRows works out and the pages and lines are made from. Documents hold it through a
// shared pointer, so copying a document is cheap, and nothing changes it once the layout is done.
struct LaidOut {
    std::shared_ptr<const ReportSource> source;
    quint64 changes = 0;       // the source's count when laid out
    ReportTemplate t;
    // Parallel to the template's columns, as are `x` and `widths`. A missing field stops the
    // layout, so the entries of a finished layout are valid.
    QList<int> fieldOf;        // per column its field of the source
    int groupIndex = -1;       // the group field, -1 without groups
    // In millimetres: the line height, the page area inside the margins, and the body between the
    // room kept for the page header and footer.
    double lh = 0, left = 0, right = 0, top = 0, bottom = 0, bodyTop = 0, bodyBottom = 0;
    double titleHeight = 0;    // the title on the first page, 0 without one
    QList<double> x;           // column left edges
    // Final widths, after scaling down to the page and widening for numbers.
    QList<double> widths;
    // The groups in the order in which they first appear (without grouping one group of all
    // rows), each with its rows as runs of consecutive rows, and the rows before each run.
    QList<ReportGroup> groups;
    // Parallel to `groups`. Source rows with group values A, A, B, A give A the runs {0,2} and
    // {3,1} and B the run {2,1}, so memory grows with the changes of group and not with the rows.
    QList<QList<Run>> runs;
    // For the example above A has the offsets 0 and 2: its third row (index 2) is the first row of
    // its second run.
    QList<QList<int>> runOffset;
    // The body lines: per group its header, its rows and its subtotal (only the rows without
    // grouping), then the grand total. groupFirstLine: each group's first line and, last,
    // the grand total's.
    QList<int> groupFirstLine;
    int lineCount = 0;
    // Has one entry more than there are pages, so page p holds the lines from entry p up to, but
    // without, entry p + 1.
    QList<int> pageFirstLine;  // each page's first line, and last the line count
    ReportGroup grand;
    QHash<QString, QString> fields;   // for the page bands: the variables, {pages}, {date}, …
    bool grouped() const { return groupIndex >= 0; }
    // From the left margin to the right edge of the last column, which may be short of the right
    // margin.
    double rowWidth() const { return x.isEmpty() ? 0 : x.last() + widths.last() - left; }
};

} // namespace reportimpl

namespace {

using reportimpl::LaidOut;

struct LineRef {
    ReportLine::Kind kind = ReportLine::Row;
    int group = -1;
    int row = -1;              // the source's row of a Row line
};

LineRef lineAt(const LaidOut &d, int line)
{
    const auto &starts = d.groupFirstLine;
    const int g = int(std::upper_bound(starts.cbegin(), starts.cend(), line) - starts.cbegin()) - 1;
    // The starts end with the grand total's line, which makes the index equal to the number of
    // groups there.
    if (g < 0 || g >= d.groups.size())
        return {ReportLine::GrandTotal, -1, -1};
    int k = line - starts[g];
    // A group takes rows + 2 lines: the header at k = 0, the rows at 1 to rows, the subtotal at
    // rows + 1. Taking one off k then gives the row's index in the group.
    if (d.grouped()) {
        if (k == 0)
            return {ReportLine::GroupHeader, g, -1};
        if (k == d.groups[g].rows + 1)
            return {ReportLine::Subtotal, g, -1};
        --k;
    }
    const QList<int> &offsets = d.runOffset[g];
    // The last run that starts at or before k. With the runs {0,2} and {3,1} and offsets 0 and 2,
    // k = 2 picks the second run and gives source row 3 + (2 - 2) = 3.
    const int r = int(std::upper_bound(offsets.cbegin(), offsets.cend(), k) - offsets.cbegin()) - 1;
    return {ReportLine::Row, g, d.runs[g][r].first + (k - offsets[r])};
}

// The fields that a group's header and subtotal texts may use. Page fields such as {page} are not
// among them and come out empty there.
QHash<QString, QString> groupFields(const ReportGroup &g)
{
    return {{QStringLiteral("value"), g.value}, {QStringLiteral("count"), QString::number(g.rows)}};
}

void addItem(ReportPage *page, ReportItem::Kind kind, const QRectF &r, const QString &text, ReportAlign align,
             bool bold, bool frame, bool whole = false, int column = -1)
{
    // `whole` asks the drawing to shrink a text that is too wide instead of cutting it. `column`
    // stays -1 for items that belong to no single column.
    ReportItem it;
    it.kind = kind;
    it.rect = r;
    it.text = text;
    it.align = align;
    it.bold = bold;
    it.frame = frame;
    it.whole = whole;
    it.column = column;
    page->items.append(std::move(it));
}

// The first column of a total line's values: the caption takes the columns before the first
// total column, at least one.
int firstTotalColumn(const ReportTemplate &t)
{
    // With columns name, quantity, price and a total on price the result is 2: the caption covers
    // the first two. A total on the very first column still leaves that column to the caption, and
    // without any total column the caption takes the whole row.
    int first = 0;
    while (first < t.columns.size() && !t.columns[first].total)
        ++first;
    if (first == 0)
        first = 1;
    return std::min<int>(first, int(t.columns.size()));
}

// Used both for measuring in layoutRows and for drawing in makeLine, so the width is reckoned for
// the very text that is shown.
QString totalCaption(const LaidOut &d, const LineRef &ref)
{
    if (ref.kind == ReportLine::Subtotal)
        return fill(d.t.groupFooter, groupFields(d.groups[ref.group]));
    return fill(d.t.grandTotalCaption, {{QStringLiteral("count"), QString::number(d.grand.rows)}});
}

// One body line at `y`: its items into `page`, its values into `line` (either may be null).
void makeLine(const LaidOut &d, const LineRef &ref, double y, ReportPage *page, ReportLine *line)
{
    // Pages and exported lines both come from here, so they cannot differ in their texts.
    const ReportTemplate &t = d.t;
    const int nc = int(t.columns.size());
    if (line)
        line->kind = ref.kind;
    switch (ref.kind) {
    case ReportLine::GroupHeader: {
        const QString text = fill(t.groupHeader, groupFields(d.groups[ref.group]));
        if (page)
            addItem(page, ReportItem::GroupHeader, QRectF(d.left, y, d.rowWidth(), d.lh), text, ReportAlign::Left,
                    true, true);
        if (line) {
            // The header's text goes into the first column and the rest is padded, so that every
            // line has one value and one text per column.
            line->values << text;
            line->texts << text;
            for (int c = 1; c < nc; ++c) {
                line->values << QVariant();
                line->texts << QString();
            }
        }
        return;
    }
    case ReportLine::Row:
        for (int c = 0; c < nc; ++c) {
            // Read from the source at this moment, not at layout. This is why page() and line()
            // refuse an out of date document: the row number might by now mean another row.
            const QVariant v = d.source->value(ref.row, d.fieldOf[c]);
            const QString s = formatReportValue(v, t.columns[c].format);
            if (page)
                addItem(page, ReportItem::Cell, QRectF(d.x[c], y, d.widths[c], d.lh), s, t.columns[c].align, false,
                        true, !s.isEmpty() && numberOrDate(v), c);
            if (line) {
                line->values << v;
                line->texts << s;
            }
        }
        return;
    case ReportLine::Subtotal:
    case ReportLine::GrandTotal: {
        const QList<std::int64_t> &totals
            = ref.kind == ReportLine::Subtotal ? d.groups[ref.group].totals : d.grand.totals;
        const ReportItem::Kind kind = ref.kind == ReportLine::Subtotal ? ReportItem::Subtotal : ReportItem::GrandTotal;
        const QString caption = totalCaption(d, ref);
        const int first = firstTotalColumn(t);
        if (page) {
            // The caption's box ends where the first total column begins. With a left margin of
            // 15, widths 40, 30, 25 and `first` = 2 it is 55 + 30 - 15 = 70 wide.
            const double w = d.x[first - 1] + d.widths[first - 1] - d.left;
            addItem(page, kind, QRectF(d.left, y, w, d.lh), caption, ReportAlign::Left, true, true, false,
                    first == 1 ? 0 : -1);
        }
        // The exported values put the caption in column 0. The page draws cells from `first` on,
        // because the caption's box already covers the columns before it.
        for (int c = 0; c < nc; ++c) {
            QVariant v;
            QString s;
            if (c == 0) {
                v = caption;
                s = caption;
            }
            // The value carries the exact sum for exporters while the text carries the column's
            // format.
            if (t.columns[c].total) {
                v = QVariant::fromValue(hostdb::Money::fromUnits(totals[c]));
                s = totalText(totals[c], t.columns[c].format);
            }
            if (page && c >= first)
                addItem(page, kind, QRectF(d.x[c], y, d.widths[c], d.lh), s, t.columns[c].align, true, true,
                        t.columns[c].total, c);
            if (line) {
                line->values << v;
                line->texts << s;
            }
        }
        return;
    }
    }
}

// Needs a page number from 0 to the page count less one, as it reads the next page's first line
// too. The steps down the page, title, column titles, lines, repeat those of newPage in
// layoutRows.
ReportPage makePage(const LaidOut &d, int p)
{
    ReportPage page;
    const ReportTemplate &t = d.t;
    double y = d.bodyTop;
    if (p == 0 && d.titleHeight > 0) {
        addItem(&page, ReportItem::Title, QRectF(d.left, y, d.right - d.left, d.titleHeight), t.title,
                ReportAlign::Center, true, false, true);
        y += d.titleHeight;
    }
    // The column titles are repeated on every page. A column without a caption shows its field
    // name.
    for (int c = 0; c < t.columns.size(); ++c) {
        const ReportColumn &col = t.columns[c];
        addItem(&page, ReportItem::ColumnTitle, QRectF(d.x[c], y, d.widths[c], d.lh),
                col.caption.isEmpty() ? col.field : col.caption, ReportAlign::Center, true, true, false, c);
    }
    y += d.lh;
    for (int line = d.pageFirstLine[p]; line < d.pageFirstLine[p + 1]; ++line) {
        makeLine(d, lineAt(d, line), y, &page, nullptr);
        y += d.lh;
    }
    // A copy, because {page} differs from page to page while the shared fields must stay
    // unchanged.
    QHash<QString, QString> fields = d.fields;
    fields.insert(QStringLiteral("page"), QString::number(p + 1));
    const double width = d.right - d.left;
    // The three parts share one rectangle as wide as the page area and differ only in alignment.
    // An empty part adds no item.
    auto band = [&](const ReportBand &b, ReportItem::Kind kind, double by) {
        const std::pair<const QString *, ReportAlign> parts[] = {
            {&b.left, ReportAlign::Left}, {&b.center, ReportAlign::Center}, {&b.right, ReportAlign::Right}};
        for (const auto &[text, align] : parts) {
            if (text->isEmpty())
                continue;
            ReportItem it;
            it.kind = kind;
            it.rect = QRectF(d.left, by, width, d.lh);
            it.text = fill(*text, fields);
            it.align = align;
            it.whole = true;
            page.items.append(it);
        }
    };
    band(t.pageHeader, ReportItem::PageHeader, d.top);
    // The footer takes the lowest line of the page area. The layout kept one and a half lines free
    // for it, so half a line separates it from the body.
    band(t.pageFooter, ReportItem::PageFooter, d.bottom - d.lh);
    return page;
}


constexpr double kPadMm = 1.0;   // between a cell's frame and its text, on either side
// The measuring, the painter and cairo all name this family. If one used another font, columns
// widened for their numbers might not fit them when drawn.
const char kFamily[] = "Noto Sans CJK SC";

// Widths of texts in millimetres at a font size in points, as the drawings measure them: the
// report's font unhinted, at a size large enough that the advances scale with the size. A
// column's widest text is found by the sum of its characters' advances (one lookup each, no
// shaping), and only that one is measured as a whole.
class TextMeasure {
public:
    // Turns advances at the measuring size into millimetres at the report's size: at 10 points one
    // measured pixel is 3.53 / 200, about 0.0176 mm.
    explicit TextMeasure(double points) : m_scale(points * kPointMm / kPixels)
    {
        for (int b = 0; b < 2; ++b) {
            QFont f;
            // The same fallbacks in the same order as in PainterCanvas, so both choose the same
            // font on a given system.
            f.setFamilies({QString::fromLatin1(kFamily), QStringLiteral("SimSun"),
                           QStringLiteral("Microsoft YaHei"), QStringLiteral("Sans Serif")});
            f.setPixelSize(kPixels);
            f.setHintingPreference(QFont::PreferNoHinting);
            f.setBold(b == 1);
            m_metrics[b] = std::make_unique<QFontMetricsF>(f);
            // Negative marks a character not yet measured, since zero can be a real advance.
            m_ascii[b].fill(-1.0);
        }
    }
    // The sum of single advances in measuring pixels, good for ranking texts but not as their
    // width, since it leaves out kerning and shaping.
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
                // Characters beyond ASCII are kept in a hash as they turn up. Half of a surrogate
                // pair has no advance of its own, so the average width stands in for each half.
                auto it = m_other[b].constFind(u);
                if (it == m_other[b].constEnd())
                    it = m_other[b].insert(u, ch.isSurrogate() ? m_metrics[b]->averageCharWidth()
                                                                 : m_metrics[b]->horizontalAdvance(ch));
                sum += *it;
            }
        }
        return sum;
    }
    // The true width of the shaped text, dearer than the estimate and therefore asked for the
    // widest texts only.
    double mm(const QString &text, bool bold) { return m_metrics[bold ? 1 : 0]->horizontalAdvance(text) * m_scale; }

private:
    static constexpr int kPixels = 200;
    double m_scale;
    std::unique_ptr<QFontMetricsF> m_metrics[2];
    std::array<double, 128> m_ascii[2];
    QHash<char16_t, double> m_other[2];
};

// The widest text of a column: the one whose characters' advances sum highest.
struct Widest {
    // Negative means that no text was met, which also lets the first text win against it.
    double estimate = -1;
    QString text;
    bool bold = false;
};

// The widest texts of each column, of its numbers (and dates) and of all its texts, as the
// layout meets them.
class ColumnTexts {
public:
    ColumnTexts(int columns, double fontSize) : m_measure(fontSize), m_numbers(columns), m_all(columns) { }
    void take(int column, const QString &text, bool bold, bool whole)
    {
        // Empty texts need no room, and a column number outside the table is ignored.
        if (column < 0 || column >= m_all.size() || text.isEmpty())
            return;
        const double e = m_measure.estimate(text, bold);
        // Of equally wide texts the first is kept.
        if (e > m_all[column].estimate)
            m_all[column] = {e, text, bold};
        // Two records per column: the widest number sets the least width the column should have,
        // the widest text of any kind tells how much it could give away.
        if (whole && e > m_numbers[column].estimate)
            m_numbers[column] = {e, text, bold};
    }
    // Millimetres of the widest number / text of a column, 0 without one.
    double numbers(int c) { return mm(m_numbers[c]); }
    double all(int c) { return mm(m_all[c]); }

    // A cell's value: its text is measured the first time a number or a date is met in
    // the column (the same value gives the same text), every time for anything else.
    void takeValue(int column, const QVariant &v, const QString &format)
    {
        // Each kept type gets a whole number key, so that a repeated value is recognised without
        // formatting it. Unsigned numbers, floats, plain dates and texts have no key and are
        // formatted every time.
        std::int64_t key = 0;
        const QMetaType t = v.metaType();
        int kind = -1;
        if (t == QMetaType::fromType<hostdb::Money>()) {
            kind = 0;
            key = v.value<hostdb::Money>().units();
        } else if (t == QMetaType::fromType<qlonglong>() || t == QMetaType::fromType<int>()) {
            kind = 1;
            key = v.toLongLong();
        } else if (t == QMetaType::fromType<QDateTime>()) {
            const QDateTime dt = v.toDateTime();
            kind = 2;
            // Milliseconds counted from day zero: the same day at noon is 43200000 above its
            // midnight. The text follows the local date and time, so the key does too.
            key = dt.date().toJulianDay() * 86400000LL + dt.time().msecsSinceStartOfDay();
        }
        if (kind >= 0) {
            // Each column has three sets, one per kind, so that the key of an amount cannot be
            // mistaken for that of a date. Column 2 with kind 1 uses set 7.
            QSet<std::int64_t> &seen = m_seen[column * 3 + kind];
            if (seen.contains(key))
                return;
            // The set stops growing at this size. Later new values are still measured, just
            // without being remembered, so the limit costs time and not correctness.
            if (seen.size() < kSeenValues)
                seen.insert(key);
        }
        const QString s = formatReportValue(v, format);
        take(column, s, false, !s.isEmpty() && numberOrDate(v));
    }

private:
    static constexpr int kSeenValues = 8192;
    double mm(const Widest &w) { return w.estimate < 0 ? 0 : m_measure.mm(w.text, w.bold); }
    TextMeasure m_measure;
    QList<Widest> m_numbers, m_all;
    // Sized from m_all and therefore declared after it: members are initialised in the order of
    // their declaration.
    QList<QSet<std::int64_t>> m_seen = QList<QSet<std::int64_t>>(m_all.size() * 3);
};

// New column widths where a column is too narrow for its numbers: from the room the page has
// left, then from what other columns hold beyond their own widest text; in proportion to what
// each column lacks. False when every number fits. `notes` gets the columns still too narrow.
bool widenForNumbers(const ReportTemplate &t, const QSizeF &pageSize, const QList<double> &widths,
                     ColumnTexts &texts, QList<double> *out, QStringList *notes)
{
    // On a false result `out` and `notes` are untouched and the caller keeps its widths.
    const int n = int(t.columns.size());
    if (n == 0 || widths.size() != n)
        return false;
    // The text's room plus a little for rounding in the drawings.
    const double pad = 2 * kPadMm + 0.3;
    // The numbers first; the other texts only when a column lacks room.
    QList<double> numbers(n, 0.0);
    bool short_ = false;
    for (int c = 0; c < n; ++c) {
        numbers[c] = texts.numbers(c);
        // A column without numbers stays at 0 and so can never lack room. The others get both
        // paddings and the 0.3 mm for rounding, 2.3 mm together.
        if (numbers[c] > 0)
            numbers[c] += pad;
        short_ = short_ || numbers[c] > widths[c] + 1e-9;
    }
    // The usual case ends here, before the other texts are measured as a whole.
    if (!short_)
        return false;
    QList<double> all(n, 0.0);
    for (int c = 0; c < n; ++c)
        all[c] = texts.all(c) + pad;
    QList<double> w = widths;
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
        // Only a column that lacks nothing can give. It keeps its widest text, and at least 4.6
        // mm, so that an almost empty column does not vanish.
        if (lack[c] <= 0)
            spare[c] = std::max(0.0, w[c] - std::max(all[c], 2 * pad));
        spareSum += spare[c];
    }
    // Must be the same right edge as in layoutRows, or the widened columns could run past the
    // margin.
    const double right = std::max(t.marginLeft + 10, pageSize.width() - t.marginRight);
    const double room = std::max(0.0, right - t.marginLeft - used);
    // Free page room is used up before other columns are narrowed. Say A lacks 6, B lacks 3, the
    // page has 4 left and C can spare 10: 9 are given, 5 of them from C. Could C spare only 2,
    // then 6 would be given, 4 to A and 2 to B, and both would be noted as too narrow.
    const double give = std::min(lacking, room + spareSum);
    const double fromSpare = std::max(0.0, give - room);
    for (int c = 0; c < n; ++c) {
        // Each giver loses its share of what is taken, which is at most the sum of the spares, so
        // none falls below what it keeps. The test avoids a division by zero when nobody can give.
        if (spareSum > 0)
            w[c] -= spare[c] / spareSum * fromSpare;
        w[c] += lack[c] / lacking * give;
    }
    // Compared again after the sharing out: the note appears only where the number will really be
    // drawn smaller.
    for (int c = 0; c < n; ++c) {
        if (numbers[c] > w[c] + 1e-6) {
            const QString caption = t.columns[c].caption.isEmpty() ? t.columns[c].field : t.columns[c].caption;
            notes->append(QStringLiteral("“%1”列的数字宽于列宽，以较小的字号显示；可在报表设计中加宽该列或改为横向。")
                              .arg(caption));
        }
    }
    *out = w;
    return true;
}

// The one pass through the rows: groups and their runs, sums, the widest texts; then the
// column widths, where the pages break and the band fields.
bool layoutRows(const ReportTemplate &t, std::shared_ptr<const ReportSource> source,
                const QHash<QString, QString> &variables, const QDateTime &now, LaidOut *d,
                QSizeF *pageSize, QStringList *notes, QString *error)
{
    // Every refusal leaves through here, so the message is set in one place and a null `error` is
    // allowed.
    auto refuse = [&](const QString &m) {
        if (error)
            *error = m;
        return false;
    };
    const ReportSource &src = *source;
    d->source = source;
    // Noted before the rows are read. A change from here on makes the finished document out of
    // date.
    d->changes = src.changes();
    d->t = t;
    for (const ReportColumn &c : t.columns) {
        // One missing field refuses the whole report, as later code uses the index without
        // checking it.
        const int i = src.fieldIndex(c.field);
        if (i < 0)
            return refuse(QStringLiteral("报表的列“%1”在数据集 %2 中没有对应的字段").arg(c.field, t.dataset));
        d->fieldOf << i;
    }
    // -1 stands for no grouping, so a group field that was named but not found has to be refused
    // here, or the report would silently come out ungrouped.
    d->groupIndex = t.groupField.isEmpty() ? -1 : src.fieldIndex(t.groupField);
    if (!t.groupField.isEmpty() && d->groupIndex < 0)
        return refuse(QStringLiteral("报表的分组字段“%1”在数据集 %2 中没有对应的字段").arg(t.groupField, t.dataset));
    if (t.columns.isEmpty())
        return refuse(QStringLiteral("报表没有列"));

    *pageSize = t.landscape ? QSizeF(kA4Height, kA4Width) : QSizeF(kA4Width, kA4Height);
    d->lh = lineHeight(t.fontSize);
    d->left = t.marginLeft;
    // At least 10 mm remain for the columns even if the margins leave less, which keeps the scale
    // below positive.
    d->right = std::max(d->left + 10, pageSize->width() - t.marginRight);
    double total = 0;
    for (const ReportColumn &c : t.columns)
        total += c.width;
    // Columns are only ever shrunk to the page, all by the same factor: 240 mm on 180 mm gives
    // 0.75, so 40 becomes 30. Columns narrower than the page keep their widths.
    const double scale = total > d->right - d->left ? (d->right - d->left) / total : 1.0;
    for (const ReportColumn &c : t.columns)
        d->widths << c.width * scale;
    d->top = t.marginTop;
    // A floor of 20 mm under the page area, for the same reason as with the width.
    d->bottom = std::max(d->top + 20, pageSize->height() - t.marginBottom);
    d->bodyTop = d->top + (t.pageHeader.isEmpty() ? 0 : d->lh * 1.5);
    d->bodyBottom = d->bottom - (t.pageFooter.isEmpty() ? 0 : d->lh * 1.5);
    // A 10 point report has an 18 point title, which gets about 13 mm.
    d->titleHeight = t.title.isEmpty() ? 0 : lineHeight(titleSize(t.fontSize)) * 1.2;

    // Fonts to measure with only where there is a screen: without one the drawings shrink
    // what does not fit.
    const bool measuring = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    const int nc = int(t.columns.size());
    std::optional<ColumnTexts> texts;
    if (measuring) {
        // The titles count as bold and not as numbers: they do not make a column wider, but they
        // limit how much it can give away.
        texts.emplace(nc, t.fontSize);
        for (int c = 0; c < nc; ++c)
            texts->take(c, t.columns[c].caption.isEmpty() ? t.columns[c].field : t.columns[c].caption, true, false);
    }
    // Groups are formed by the text shown, so the format of the group field's own column applies:
    // values that format to the same text fall into one group.
    QString groupFormat;
    for (const ReportColumn &c : t.columns)
        if (c.field.compare(t.groupField, Qt::CaseInsensitive) == 0)
            groupFormat = c.format;
    QList<bool> summed;
    bool anySum = false;
    for (const ReportColumn &c : t.columns) {
        summed << c.total;
        anySum = anySum || c.total;
    }

    const int n = src.rowCount();
    QHash<QString, int> groupOf;
    int last = -1;
    // Without grouping one group is made up front, so that the grand total has something to add up
    // even with no rows.
    if (!d->grouped()) {
        ReportGroup all;
        all.totals = QList<std::int64_t>(nc, 0);
        d->groups << all;
        d->runs << QList<reportimpl::Run>();
        last = 0;
    }
    for (int r = 0; r < n; ++r) {
        int g = 0;
        if (d->grouped()) {
            const QString v = formatReportValue(src.value(r, d->groupIndex), groupFormat);
            // Rows usually follow each other within a group, and then the hash lookup is spared.
            if (last >= 0 && d->groups[last].value == v) {
                g = last;
            } else {
                auto it = groupOf.constFind(v);
                // A new text opens a group at the end. Values B, A, B give the groups B and A:
                // rows that are not neighbours still join their group.
                if (it == groupOf.constEnd()) {
                    it = groupOf.insert(v, int(d->groups.size()));
                    ReportGroup group;
                    group.value = v;
                    group.totals = QList<std::int64_t>(nc, 0);
                    // `groups` and `runs` grow together, as both are addressed by the group
                    // number.
                    d->groups << group;
                    d->runs << QList<reportimpl::Run>();
                }
                g = *it;
            }
        } else {
            g = 0;
        }
        ReportGroup &group = d->groups[g];
        ++group.rows;
        QList<reportimpl::Run> &runs = d->runs[g];
        // The run goes on only if this row directly follows it. With the values A, A, B, A row 1
        // lengthens A's first run and row 3 opens its second.
        if (g == last && !runs.isEmpty() && runs.last().first + runs.last().count == r)
            ++runs.last().count;
        else
            runs.append({r, 1});
        last = g;
        // With neither widths to measure nor sums to form, the row's cells need not be read at
        // all.
        if (!measuring && !anySum)
            continue;
        for (int c = 0; c < nc; ++c) {
            if (!measuring && !summed[c])
                continue;
            const QVariant v = src.value(r, d->fieldOf[c]);
            std::int64_t u = 0;
            // A value that is no number adds nothing to the sum, yet its row still counts.
            if (summed[c] && units(v, &u))
                group.totals[c] += u;
            if (measuring)
                texts->takeValue(c, v, t.columns[c].format);
        }
    }
    d->grand.totals = QList<std::int64_t>(nc, 0);
    // Added up from the groups, so the grand total always agrees with the subtotals.
    for (const ReportGroup &g : std::as_const(d->groups)) {
        for (int c = 0; c < nc; ++c)
            d->grand.totals[c] += g.totals[c];
        d->grand.rows += g.rows;
    }
    // For each run the number of the group's rows before it; lineAt searches these.
    for (const QList<reportimpl::Run> &runs : std::as_const(d->runs)) {
        QList<int> offsets;
        offsets.reserve(runs.size());
        int before = 0;
        for (const reportimpl::Run &run : runs) {
            offsets << before;
            before += run.count;
        }
        d->runOffset << offsets;
    }

    // The total lines' texts, for the widths.
    if (measuring) {
        // This has to wait for the sums and counts, since the texts contain them.
        const int first = firstTotalColumn(t);
        auto totals = [&](const LineRef &ref, const QList<std::int64_t> &sums) {
            // The caption is measured only if it has column 0 to itself. One that spans several
            // columns says nothing about the width of any of them.
            if (first == 1)
                texts->take(0, totalCaption(*d, ref), true, false);
            for (int c = first; c < nc; ++c)
                if (t.columns[c].total)
                    texts->take(c, totalText(sums[c], t.columns[c].format), true, true);
        };
        if (d->grouped())
            for (int g = 0; g < d->groups.size(); ++g)
                totals({ReportLine::Subtotal, g, -1}, d->groups[g].totals);
        if (t.grandTotal)
            totals({ReportLine::GrandTotal, -1, -1}, d->grand.totals);
        QList<double> wider;
        if (widenForNumbers(t, *pageSize, d->widths, *texts, &wider, notes))
            d->widths = wider;
    }
    // The left edges follow from the final widths, so this must come after any widening.
    double cx = d->left;
    for (int c = 0; c < nc; ++c) {
        d->x << cx;
        cx += d->widths[c];
    }

    // The body lines and where the pages break: a new page when a line does not fit (a
    // group header needs room for one row after it), never before the first line of a page.
    int line = 0;
    double y = 0;
    // True while the page has no body line yet. It stops `need` from opening page after page for a
    // line that is taller than the body.
    bool fresh = false;
    // Starts a page at the current line and leaves room for the title, on the first page only, and
    // for the row of column titles. makePage moves down by the same amounts.
    auto newPage = [&] {
        d->pageFirstLine << line;
        y = d->bodyTop;
        if (d->pageFirstLine.size() == 1)
            y += d->titleHeight;
        y += d->lh;
        fresh = true;
    };
    // Opens a page when there is none or when `h` no longer fits. With a body from 10 to 40 and
    // lines of 6 the first line stands at 16, after the column titles; lines at 16, 22, 28 and 34
    // fit, the last exactly, which the small tolerance allows, and the fifth moves on.
    auto need = [&](double h) {
        if (d->pageFirstLine.isEmpty() || (y + h > d->bodyBottom + 1e-9 && !fresh))
            newPage();
    };
    auto put = [&] {
        y += d->lh;
        fresh = false;
        ++line;
    };
    // Opens the first page even if no line follows, so a report without rows still shows its title
    // and column titles.
    need(d->lh);
    for (int g = 0; g < d->groups.size(); ++g) {
        d->groupFirstLine << line;
        if (d->grouped()) {
            // Twice the height, so that a group header is not left alone at the foot of a page.
            need(2 * d->lh);
            put();
        }
        for (int r = 0; r < d->groups[g].rows; ++r) {
            need(d->lh);
            put();
        }
        if (d->grouped()) {
            need(d->lh);
            put();
        }
    }
    // One entry past the groups: the grand total's line, or the line count if there is none.
    // lineAt recognises the grand total by it.
    d->groupFirstLine << line;
    if (t.grandTotal) {
        need(d->lh);
        put();
    }
    d->lineCount = line;
    // The closing entry gives the last page its end; the page count is the size less one.
    d->pageFirstLine << line;

    // The caller's variables go in first, so the built-in names below win over variables of the
    // same name.
    d->fields = variables;
    d->fields.insert(QStringLiteral("pages"), QString::number(d->pageFirstLine.size() - 1));
    d->fields.insert(QStringLiteral("date"), now.date().toString(QStringLiteral("yyyy-MM-dd")));
    d->fields.insert(QStringLiteral("time"), now.time().toString(QStringLiteral("HH:mm")));
    d->fields.insert(QStringLiteral("title"), t.title);
    return true;
}


// What a page is drawn on: a painter (preview, printer, picture) or cairo (the PDF). Sizes are
// font sizes in the device's units per em; rectangles in the device's units.
class PageCanvas {
public:
    // What drawPage needs from a device. `advance`, `elided` and `text` must agree on the font,
    // since a text is measured by one and drawn by another.
    virtual ~PageCanvas() = default;
    virtual void fill(const QRectF &r, const QColor &color) = 0;
    virtual void frame(const QRectF &r, double width) = 0;
    virtual double advance(const QString &text, double size, bool bold) = 0;
    virtual QString elided(const QString &text, double size, bool bold, double width) = 0;
    virtual void text(const QRectF &r, Qt::Alignment align, const QString &text, double size, bool bold) = 0;
};

const QColor kInk(0x40, 0x40, 0x40);

// Draws one page into `target`, scaling millimetres to the device. The document's page size must
// not be empty, as it is the divisor; item positions are taken as they are.
void drawPage(PageCanvas &canvas, const ReportDocument &doc, const ReportPage &page, const QRectF &target)
{
    const double sx = target.width() / doc.pageSize.width();
    const double sy = target.height() / doc.pageSize.height();
    canvas.fill(target, Qt::white);
    // Font sizes follow the vertical scale. In a PDF there are about 2.835 points to a millimetre,
    // so a 10 point report comes out at 10 again.
    const double body = doc.report.fontSize * kPointMm * sy;
    const double title = titleSize(doc.report.fontSize) * kPointMm * sy;
    const double pad = kPadMm * sx;
    for (const ReportItem &it : page.items) {
        const QRectF r(target.left() + it.rect.left() * sx, target.top() + it.rect.top() * sy,
                       it.rect.width() * sx, it.rect.height() * sy);
        // Within an item the background goes first, then the frame, then the text; the other way
        // round the fill would cover them.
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
            // Numbers, titles and page bands are made smaller, and any other text is cut with an
            // ellipsis.
            if (it.whole) {
                // Smaller until it fits, never cut.
                double smaller = size * tr.width() / w;
                // Size 10 with a text 25 wide in 20 starts at 8. Widths do not scale exactly with
                // the size, so it is checked and lowered by 3 percent at a time; 40 steps at most,
                // or down to 0.5, bound the loop.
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
    // The painter stays the caller's and must outlive the canvas.
    explicit PainterCanvas(QPainter *painter) : m_painter(painter)
    {
        m_base.setFamilies({QString::fromLatin1(kFamily), QStringLiteral("SimSun"),
                            QStringLiteral("Microsoft YaHei"), QStringLiteral("Sans Serif")});
    }
    void fill(const QRectF &r, const QColor &color) override { m_painter->fillRect(r, color); }
    void frame(const QRectF &r, double width) override
    {
        QPen pen(kInk);
        // At least one device unit wide, so that frames remain visible in a small preview.
        pen.setWidthF(std::max(1.0, width));
        m_painter->setPen(pen);
        m_painter->setBrush(Qt::NoBrush);
        m_painter->drawRect(r);
    }
    double advance(const QString &text, double size, bool bold) override
    {
        // Measured for the painter's own device, as the same font can be of different width on a
        // screen and on a printer.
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
        // The tiny addition before rounding down keeps a size computed as 11.9999999 at 12; a real
        // 8.7 becomes 8.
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
    // Borrows the context and owns the two font faces, regular and bold, which the destructor
    // releases.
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
        // The advance and not the inked width, so blanks at the end count as well.
        return e.x_advance;
    }
    QString elided(const QString &text, double size, bool bold, double width) override
    {
        const QString dots = QStringLiteral("…");
        // Binary search for the longest beginning that fits together with the dots. `lo` is the
        // longest length found to fit, and the middle is rounded up so that `lo` moves when two
        // lengths are left. If nothing fits, the dots alone remain.
        qsizetype lo = 0, hi = text.size();
        while (lo < hi) {
            qsizetype mid = (lo + hi + 1) / 2;
            if (mid < text.size() && text.at(mid).isLowSurrogate())
                --mid;   // a character is kept whole
            // Stepping back from the middle of a surrogate pair can land on `lo` again. The range
            // would then stop shrinking, so the search ends with what is known to fit.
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
        // cairo places text by its baseline. In a box 20 high with ascent 11 and descent 3 the
        // baseline lies 3 + 11 = 14 below the top, which centres the line by the font's height
        // whatever letters it holds.
        const double y = r.top() + (r.height() - (fe.ascent + fe.descent)) / 2 + fe.ascent;
        cairo_set_source_rgb(m_cr, kInk.redF(), kInk.greenF(), kInk.blueF());
        cairo_move_to(m_cr, x, y);
        cairo_show_text(m_cr, utf8.constData());
    }

private:
    // Font and size are state of the context and stay as the last call left them, so they are set
    // before every measuring and drawing.
    void use(double size, bool bold)
    {
        cairo_set_font_face(m_cr, m_faces[bold ? 1 : 0]);
        cairo_set_font_size(m_cr, size);
    }
    cairo_t *m_cr;
    cairo_font_face_t *m_faces[2];
};

// cairo hands over the PDF in pieces. A short write is reported as an error, which cairo keeps in
// the surface until writeReportPdf asks for its status.
cairo_status_t writeToDevice(void *closure, const unsigned char *data, unsigned int length)
{
    auto *device = static_cast<QIODevice *>(closure);
    return device->write(reinterpret_cast<const char *>(data), qint64(length)) == qint64(length)
        ? CAIRO_STATUS_SUCCESS
        : CAIRO_STATUS_WRITE_ERROR;
}

} // namespace

// --- the document --------------------------------------------------------------------------

ReportDocument::ReportDocument() = default;

// Pages without a layout: there is one page to count, but page() returns it without items.
ReportDocument ReportDocument::blank(const QSizeF &pageSize)
{
    ReportDocument doc;
    doc.pageSize = pageSize;
    doc.m_blankPages = 1;
    return doc;
}

// With a layout the closing entry of the page list is not counted.
int ReportDocument::pageCount() const
{
    return d ? int(d->pageFirstLine.size()) - 1 : m_blankPages;
}

// Made anew at every call, so a caller that needs the page repeatedly should hold on to it. A page
// out of range or an out of date document gives an empty page.
ReportPage ReportDocument::page(int page) const
{
    if (!d || page < 0 || page >= pageCount() || isOutOfDate())
        return ReportPage();
    return makePage(*d, page);
}

int ReportDocument::lineCount() const
{
    return d ? d->lineCount : 0;
}

// The exporters' way to a line: no page is passed, so only values and texts are made and the
// position 0 has no effect.
ReportLine ReportDocument::line(int line) const
{
    ReportLine out;
    if (!d || line < 0 || line >= d->lineCount || isOutOfDate())
        return out;
    makeLine(*d, lineAt(*d, line), 0, nullptr, &out);
    return out;
}

// A blank document has no source and is never out of date.
bool ReportDocument::isOutOfDate() const
{
    return d && d->source->changes() != d->changes;
}

bool layoutReport(const ReportTemplate &t, std::shared_ptr<const ReportSource> source,
                  const QHash<QString, QString> &variables, const QDateTime &now,
                  ReportDocument *out, QString *error)
{
    // A null source is taken as one without fields, so the layout refuses with a message instead
    // of failing on the pointer.
    if (!source)
        source = reportSource(ReportData());
    auto d = std::make_shared<LaidOut>();
    ReportDocument doc;
    // Everything is built in locals first, so `out` keeps its old document when the layout is
    // refused.
    if (!layoutRows(t, std::move(source), variables, now, d.get(), &doc.pageSize, &doc.notes, error))
        return false;
    doc.report = t;
    doc.columnWidths = d->widths;
    // Without grouping the layout's single group is internal and is not shown to the caller.
    if (d->grouped())
        doc.groups = d->groups;
    doc.grandTotal = d->grand;
    // Must come last, as the lines before still read from `d`.
    doc.d = std::move(d);
    if (out)
        *out = std::move(doc);
    return true;
}

bool layoutReport(const ReportTemplate &t, const ReportData &data,
                  const QHash<QString, QString> &variables, const QDateTime &now,
                  ReportDocument *out, QString *error)
{
    // The data is copied into the source, so the caller's own may go once this returns.
    return layoutReport(t, reportSource(data), variables, now, out, error);
}


void renderReportPage(QPainter *painter, const ReportDocument &doc, const ReportPage &page, const QRectF &target)
{
    // An empty page size would be divided by in drawPage.
    if (doc.pageSize.isEmpty())
        return;
    // Pen, brush and font are changed while drawing; the caller gets the painter back as it was.
    painter->save();
    PainterCanvas canvas(painter);
    drawPage(canvas, doc, page, target);
    painter->restore();
}

void renderReportPage(QPainter *painter, const ReportDocument &doc, int page, const QRectF &target)
{
    // Checked here, since page() would give an empty page and drawPage would still paint it white.
    if (page < 0 || page >= doc.pageCount())
        return;
    renderReportPage(painter, doc, doc.page(page), target);
}

QImage reportPageImage(const ReportDocument &doc, int page, double dpi)
{
    // Pixels per millimetre: at 96 dpi an upright A4 page becomes 794 by 1123 pixels. The image is
    // at least one pixel each way.
    const double px = dpi / 25.4;
    QImage img(std::max(1, int(std::lround(doc.pageSize.width() * px))),
               std::max(1, int(std::lround(doc.pageSize.height() * px))), QImage::Format_RGB32);
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    // A new image holds undefined pixels, and a page out of range draws nothing over them.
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
    // A document that was never laid out has no size and gets A4, turned as its template says.
    const QSizeF mm = doc.pageSize.isEmpty()
        ? (doc.report.landscape ? QSizeF(kA4Height, kA4Width) : QSizeF(kA4Width, kA4Height))
        : doc.pageSize;
    // cairo's PDF surface counts in points: 210 mm are about 595.3.
    const double pt = 72.0 / 25.4;
    const QRectF page(0, 0, mm.width() * pt, mm.height() * pt);
    cairo_surface_t *surface = cairo_pdf_surface_create_for_stream(writeToDevice, out.device(),
                                                                   page.width(), page.height());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, doc.report.title.toUtf8().constData());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "tessik report");
    cairo_t *cr = cairo_create(surface);
    {
        // The inner scope releases the canvas and its font faces before the context it draws on.
        CairoCanvas canvas(cr);
        // A document without pages still gives a file with one empty page.
        const int pages = std::max(1, doc.pageCount());
        for (int p = 0; p < pages; ++p) {
            if (p < doc.pageCount())
                drawPage(canvas, doc, doc.page(p), page);
            // Ends the page, for an empty one as well; whatever is drawn next goes on a new page.
            cairo_show_page(cr);
        }
    }
    cairo_destroy(cr);
#ifdef TESSIK_LEAK_CHECKS
    // cairo 1.16's CFF subsetter loses a block of about 0.8 KB for each CID-keyed font (the
    // CJK fonts) of every PDF it finishes; nothing of ours is allocated in between.
    __lsan_disable();
#endif
    // Writes the rest of the file, fonts included, through writeToDevice. It must therefore run
    // before the status is read and before the output is committed.
    cairo_surface_finish(surface);
#ifdef TESSIK_LEAK_CHECKS
    // Turns the leak check on again; each disable needs its enable.
    __lsan_enable();
#endif
    // Read after finishing, so that late write errors are seen, and before the surface is
    // destroyed.
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        // After a failed write the output is cancelled and not committed.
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
    // The page positions already contain the template's margins, so the printer is set to the full
    // sheet with none of its own. Otherwise the report would be moved by both.
    printer->setFullPage(true);
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                       doc.report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0)));
    // A name the caller has set is kept.
    if (printer->docName().isEmpty())
        printer->setDocName(doc.report.title);
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    // The ranges chosen for the printer count pages from 1, the loop from 0. An empty set means
    // the whole report.
    const QPageRanges ranges = printer->pageRanges();
    bool firstPage = true;
    for (int p = 0; p < doc.pageCount(); ++p) {
        if (!ranges.isEmpty() && !ranges.contains(p + 1))
            continue;
        // Needed only between printed pages, as beginning the painter has opened the first.
        // Printing pages 3 to 4 calls it once.
        if (!firstPage)
            printer->newPage();
        firstPage = false;
        const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
        renderReportPage(&painter, doc, p, QRectF(0, 0, paper.width(), paper.height()));
    }
    return painter.end();
}

namespace {

// Presents the report's body lines, group headers and totals included, as a table for the
// exporters. It holds its own copy of the document, which keeps the layout and its source alive.
class ReportExportTable : public ExportTable {
public:
    explicit ReportExportTable(const ReportDocument &doc) : m_doc(doc) {}
    int columnCount() const override { return int(m_doc.report.columns.size()); }
    ExportColumn column(int c) const override
    {
        const ReportColumn &col = m_doc.report.columns[c];
        ExportColumn e;
        e.caption = col.caption.isEmpty() ? col.field : col.caption;
        // Exporters take pixels at 96 per inch: a 40 mm column becomes 151. The laid out width
        // goes before the template's.
        e.width = int(std::lround(m_doc.columnWidths.value(c, col.width) * 96 / 25.4));
        // A column mixes captions, values and totals, so it is declared as text and each cell
        // states its own type.
        e.kind = ExportKind::Text;
        return e;
    }
    int rowCount() const override { return m_doc.lineCount(); }
    void cell(int row, int c, bool needText, ExportCell *out) const override
    {
        // The writers read a line's cells one after the other: the line is made once.
        if (row != m_row) {
            // Only the last line is kept. Reading row by row makes each line once; reading down
            // the columns would make it again for every cell.
            m_line = m_doc.line(row);
            m_row = row;
        }
        const ReportLine &line = m_line;
        const QVariant v = line.values.value(c);
        *out = ExportCell();
        out->text = line.texts.value(c);
        // A null value can still have a text to show, and then the cell is text and not empty.
        if (!v.isValid() || v.isNull()) {
            out->type = out->text.isEmpty() ? ExportCell::Empty : ExportCell::Text;
            return;
        }
        const QMetaType t = v.metaType();
        if (t == QMetaType::fromType<QDateTime>() || t == QMetaType::fromType<QDate>()) {
            out->type = ExportCell::DateTime;
            out->dateTime = v.toDateTime();
            // A time of exactly midnight is taken as a plain date.
            out->dateOnly = out->dateTime.time() == QTime(0, 0);
            return;
        }
        std::int64_t u = 0;
        // A text made of digits stays text here, although `units` would accept it and a total does
        // count it: a code such as "007" would lose its zeros as a number.
        if (t != QMetaType::fromType<QString>() && t != QMetaType::fromType<bool>() && units(v, &u)) {
            out->type = ExportCell::Number;
            // From ten-thousandths back to the value: 125000 becomes 12.5.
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
    mutable int m_row = -1;
    mutable ReportLine m_line;
};

} // namespace

std::unique_ptr<ExportTable> reportExportTable(const ReportDocument &document)
{
    return std::make_unique<ReportExportTable>(document);
}

} // namespace tessik
