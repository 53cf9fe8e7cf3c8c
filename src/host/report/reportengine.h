#pragma once
// Report engine: the rows of a report dataset laid out into A4 pages by a template
// (reporttemplate.h), drawn with QPainter into a preview, a printer, a PDF file or a picture,
// and handed to the grid export (gridexport.h) as rows for a spreadsheet. The layout keeps
// where the pages break, the groups' sums and the column widths; a page is made from the
// rows when it is shown, printed or exported (ReportDocument).
//
// Layout, top to bottom on each page: the page header band, on the first page the title,
// the column titles, the body, and the page footer band at the bottom. The body is the
// groups (each a header line, its rows and its subtotal line) and the grand total line.
// A group header never stands alone at the foot of a page. Columns wider together than the
// page are narrowed in proportion. Sums are exact to 4 decimals (money's units).
//
// A number (or date) is never cut: a column too narrow for its numbers grows, into the room
// the page has left and then into what other columns do not need for their own texts; where
// that is not enough, the numbers are drawn in a smaller font and the document's notes say
// so. Every drawing shrinks a number that does not fit its cell rather than cutting it; other
// texts too long for their cell end in "…".
//
// The PDF is drawn with cairo: its text keeps the characters that were drawn (a glyph that
// two characters share, such as 车 and the radical ⻋, comes out as the one drawn), so that
// the file can be searched and copied.

#include "reporttemplate.h"

#include <host/tools/tessik_export.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>

class QImage;
class QPainter;
class QPrinter;

namespace hostdb { class Dataset; }

namespace tessik {

class ExportTable;

// The rows a report is made from: named fields and one value list per row.
struct TESSIK_EXPORT ReportData {
    QStringList fields;
    QList<QVariantList> rows;
    int fieldIndex(const QString &field) const;   // case-insensitive; -1 when absent
};

// The rows a report is made from, read where they are: a report keeps no copy of them. Its
// pages and lines are laid out from the source when they are asked for.
class TESSIK_EXPORT ReportSource {
public:
    virtual ~ReportSource();
    virtual QStringList fields() const = 0;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int field) const = 0;
    // Grows with every change of the rows: a document laid out at one count is out of date
    // at another.
    virtual quint64 changes() const { return 0; }
    int fieldIndex(const QString &field) const;   // case-insensitive; -1 when absent
};

// A source over a copy of `data`.
TESSIK_EXPORT std::shared_ptr<const ReportSource> reportSource(ReportData data);
// The order a dataset's rows are laid out in: as its view shows them (sort and filter
// applied), or in its statement's order (the filter applied, a title sort of the grid over it
// left out: a report whose order is its own).
enum class ReportRowOrder { View, Statement };
// A source over an open dataset's rows; every change of the dataset's rows (a new statement,
// refresh, sort, filter, a row posted, added or deleted, the dataset closed or gone) counts as
// a change.
TESSIK_EXPORT std::shared_ptr<const ReportSource> reportSource(const hostdb::Dataset *dataset,
    ReportRowOrder order = ReportRowOrder::View);

// The rows of an open dataset in its view order (sort and filter applied), copied.
TESSIK_EXPORT ReportData reportDataFromDataset(const hostdb::Dataset *dataset);

struct ReportItem {
    enum Kind { PageHeader, PageFooter, Title, ColumnTitle, GroupHeader, Cell, Subtotal, GrandTotal };
    Kind kind = Cell;
    QRectF rect;               // millimetres from the page's top left corner
    QString text;
    ReportAlign align = ReportAlign::Left;
    bool bold = false;
    bool frame = false;
    bool whole = false;        // a number, date, title or band text: shrunk, never cut
    int column = -1;           // the column of a one-column item, -1 for items across them
};

struct ReportPage {
    QList<ReportItem> items;
};

// One line of the body as the spreadsheet export writes it.
struct ReportLine {
    enum Kind { GroupHeader, Row, Subtotal, GrandTotal };
    Kind kind = Row;
    QVariantList values;       // per column: the row's value, or a sum as hostdb::Money
    QStringList texts;         // per column: the text shown
};

struct ReportGroup {
    QString value;             // the group field's value as shown
    int rows = 0;
    QList<std::int64_t> totals;   // per column, ten-thousandths (0 for columns without total)
};

namespace reportimpl { struct LaidOut; }

// A laid-out report. The layout goes once through the rows (groups, sums, the widest texts
// of the columns, where the pages break) and keeps only that; a page's items and a body
// line are made from the source when asked for, so that the memory does not grow with the
// rows. Copies share the layout.
class TESSIK_EXPORT ReportDocument {
public:
    ReportDocument();
    // One blank page (an empty report, or one that could not be laid out).
    static ReportDocument blank(const QSizeF &pageSize = QSizeF(210, 297));

    ReportTemplate report;     // the template the document was laid out from
    QSizeF pageSize;           // millimetres
    QList<ReportGroup> groups;
    ReportGroup grandTotal;
    QList<double> columnWidths;   // millimetres, after narrowing to the page and widening
                                  // for the numbers
    QStringList notes;            // what the layout could not do as the template says

    int pageCount() const;
    // Page `page` (0-based): its items, laid out now. Empty out of range, and once the
    // source's rows changed (isOutOfDate), as no page can be made of them any more.
    ReportPage page(int page) const;
    // The body lines for the spreadsheet export: group headers, rows, subtotals, the grand
    // total; as page(), made when asked.
    int lineCount() const;
    ReportLine line(int line) const;
    // The source's rows changed since the layout.
    bool isOutOfDate() const;

private:
    friend bool layoutReport(const ReportTemplate &, std::shared_ptr<const ReportSource>,
        const QHash<QString, QString> &, const QDateTime &, ReportDocument *, QString *);
    std::shared_ptr<const reportimpl::LaidOut> d;
    int m_blankPages = 0;
};

// Lays out the rows of `source` by `report`. `variables` fill {name} fields of the texts;
// `now` the {date} and {time} fields. False with `error` when a column or the group field is
// no field of the source. The document reads the source whenever a page or a line is made.
TESSIK_EXPORT bool layoutReport(const ReportTemplate &report, std::shared_ptr<const ReportSource> source,
    const QHash<QString, QString> &variables, const QDateTime &now, ReportDocument *out,
    QString *error);
// The same over a copy of `data`.
TESSIK_EXPORT bool layoutReport(const ReportTemplate &report, const ReportData &data,
    const QHash<QString, QString> &variables, const QDateTime &now, ReportDocument *out,
    QString *error);

// Draws page `page` (0-based) into `target`, the rectangle of the whole page in the painter's
// device coordinates.
TESSIK_EXPORT void renderReportPage(QPainter *painter, const ReportDocument &document, int page,
                                    const QRectF &target);
// The same for a page already made (document.page()).
TESSIK_EXPORT void renderReportPage(QPainter *painter, const ReportDocument &document,
                                    const ReportPage &page, const QRectF &target);
// Page `page` as a picture of `dpi` dots per inch, on white.
TESSIK_EXPORT QImage reportPageImage(const ReportDocument &document, int page, double dpi);
// Writes every page into a PDF file (complete or not at all), each page made and drawn in
// turn. False with `error`.
TESSIK_EXPORT bool writeReportPdf(const ReportDocument &document, const QString &file, QString *error);
// Prints the pages the printer's page ranges name (all when none), full page, A4 in the
// template's orientation.
TESSIK_EXPORT bool printReportDocument(const ReportDocument &document, QPrinter *printer);
// The body lines for the grid export: the column titles as captions, group headers, rows,
// subtotals and the grand total as rows; numbers and dates as such. Each line is made when
// the export reads it.
TESSIK_EXPORT std::unique_ptr<ExportTable> reportExportTable(const ReportDocument &document);

} // namespace tessik
