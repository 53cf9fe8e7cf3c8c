#pragma once
// Report template: what a list report shows and how its pages look. Stored as a small JSON
// text of our own (docs/report-template.md), in the `report` field of a stored report row
// or in a file (extension fr3). The text is parsed, never executed: it names fields of the
// report dataset, captions, widths and formats, and nothing else. A text that does not
// follow the format is refused with a message that names the position of the fault.

#include <host/tools/tessik_export.h>

#include <QList>
#include <QString>
#include <QVariant>

namespace tessik {

// Page header and footer: three texts, at the left, centre and right of the band. The texts
// may hold the fields {page}, {pages}, {date}, {time}, {title} and report variables {name}.
struct ReportBand {
    QString left;
    QString center;
    QString right;
    bool isEmpty() const { return left.isEmpty() && center.isEmpty() && right.isEmpty(); }
    bool operator==(const ReportBand &) const = default;
};

enum class ReportAlign { Left, Center, Right };

struct ReportColumn {
    QString field;             // field of the report dataset
    QString caption;           // column title; the field name when empty
    double width = 25;         // millimetres
    ReportAlign align = ReportAlign::Left;
    QString format;            // "" as the value is; "0", "0.00", "#,##0.0000"; "yyyy-MM-dd"
    bool total = false;        // summed in group subtotals and in the grand total
    bool operator==(const ReportColumn &) const = default;
};

struct ReportTemplate {
    static constexpr int currentVersion = 1;
    int version = currentVersion;
    QString title;
    QString dataset = QStringLiteral("frxDBDataset1");
    bool landscape = false;    // A4 portrait or landscape
    double marginLeft = 15, marginTop = 12, marginRight = 15, marginBottom = 12;   // mm
    double fontSize = 9;       // points, the body text
    ReportBand pageHeader;
    ReportBand pageFooter;
    QList<ReportColumn> columns;
    // Grouping: rows with equal values of groupField are shown together (in the order in
    // which their groups first appear), each group under a header line and followed by its
    // subtotal line. No grouping when groupField is empty.
    QString groupField;
    QString groupHeader = QStringLiteral("{value}");       // {value}, {count}
    QString groupFooter = QStringLiteral("{value} 小计");  // {value}, {count}
    bool grandTotal = true;
    QString grandTotalCaption = QStringLiteral("合计");     // {count}
    bool operator==(const ReportTemplate &) const = default;
};

// Formats a value as a column's format asks: numbers with the given decimals (and thousands
// separators with "#,##"), dates and times by a date pattern, anything else as its text.
TESSIK_EXPORT QString formatReportValue(const QVariant &value, const QString &format);
// True when `format` is one the formatter knows ("" included).
TESSIK_EXPORT bool isValidReportFormat(const QString &format);
// True for a number format ("0", "0.00", "#,##0.0000").
TESSIK_EXPORT bool isNumberReportFormat(const QString &format);

// Parses a template text. On failure returns false and `error` holds the message, in the
// form "报表模板有误（第 3 行第 14 列）：…" for a fault of the text and
// "报表模板有误（columns[2].align）：…" for a value that does not fit.
TESSIK_EXPORT bool parseReportTemplate(const QString &text, ReportTemplate *out, QString *error);
// The template as text (indented JSON); parseReportTemplate(toText(t)) gives t back.
TESSIK_EXPORT QString reportTemplateToText(const ReportTemplate &report);

} // namespace tessik
