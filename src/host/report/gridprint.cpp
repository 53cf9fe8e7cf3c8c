/*
 * Turns a grid's visible columns and rows into a paged document and shows it in a modal preview
 * that can print it. The template and the row source are built separately over the same grid and
 * meet in layoutGridPrint, which hands both to the report engine; they fit together because each
 * names a column by its index as text. previewGrid either shows the finished document or reports
 * why there is none. The preview keeps that document, and its print method sends the same one to
 * the printer.
 */
#include "gridprint.h"

#include "gridexport.h"
#include "reportpreview.h"

#include <host/db/dataset.h>
#include <host/tools/messages.h>
#include <host/widgets/grid.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace tessik {

namespace {

constexpr double kPixelMm = 25.4 / 96;   // the grid's widths are pixels at 96 per inch

// The grid's rows through the grid export's table (the texts the grid shows, numbers as
// their text, dates as dates); the columns are named by their number.
class GridRows : public ReportSource {
public:
    // The dataset is taken from the grid once, here, and serves only for its change count; the
    // cells come from the export table.
    explicit GridRows(const Grid *grid)
        : m_table(gridExportTable(grid)), m_changes(reportSource(grid ? grid->dataset() : nullptr))
    {
    }
    QStringList fields() const override
    {
        QStringList names;
        for (int c = 0; c < m_table->columnCount(); ++c)
            names << QString::number(c);
        return names;
    }
    int rowCount() const override { return m_table->rowCount(); }
    // Every call fills the one buffer m_cell, so the cell is valid only until the next call, and
    // two threads must not read one source at the same time.
    QVariant value(int row, int field) const override
    {
        // The text is asked for because numbers are returned as their text; without it the table
        // may leave that text empty.
        m_table->cell(row, field, true, &m_cell);
        switch (m_cell.type) {
        case ExportCell::Empty:
            return QVariant();
        case ExportCell::DateTime:
            return m_cell.dateTime;
        // Numbers arrive here too and keep the grid's formatting; their right alignment comes from
        // the template's column, not from the value.
        default:
            return m_cell.text;
        }
    }
    // Passed on from the dataset, so that a document laid out from these rows can tell that they
    // have changed since.
    quint64 changes() const override { return m_changes->changes(); }

private:
    std::unique_ptr<ExportTable> m_table;
    std::shared_ptr<const ReportSource> m_changes;
    mutable ExportCell m_cell;
};

} // namespace

ReportTemplate gridPrintTemplate(const Grid *grid, const QString &heading)
{
    ReportTemplate t;
    t.dataset = QStringLiteral("grid");
    t.pageHeader.center = heading;
    t.pageFooter.center = QStringLiteral("第 {page} 页 / 共 {pages} 页");
    t.grandTotal = false;
    const std::unique_ptr<ExportTable> table = gridExportTable(grid);
    double width = 0;
    for (int c = 0; c < table->columnCount(); ++c) {
        const ExportColumn e = table->column(c);
        ReportColumn col;
        col.field = QString::number(c);
        col.caption = e.caption.isEmpty() ? QStringLiteral(" ") : e.caption;
        // An 80-pixel column becomes 80 × 25.4 / 96, about 21.2 mm. One narrower than 19 pixels
        // would fall below 5 mm and is raised to that.
        col.width = std::max(5.0, e.width * kPixelMm);
        col.align = e.kind == ExportKind::Number ? ReportAlign::Right
            : e.kind == ExportKind::DateTime     ? ReportAlign::Center
                                                 : ReportAlign::Left;
        // The sum uses the widths after the 5 mm minimum. With margins of 10 mm each, 190 mm are
        // free: nine columns of 80 pixels need 190.5 mm and turn the page to landscape, eight stay
        // portrait.
        width += col.width;
        t.columns << col;
    }
    // Columns wider than a portrait page's room go across the page.
    t.landscape = width > 210 - t.marginLeft - t.marginRight;
    return t;
}

std::shared_ptr<const ReportSource> gridPrintSource(const Grid *grid)
{
    // Shared ownership, because pages are made on demand and still read these rows after the
    // layout call has returned.
    return std::make_shared<GridRows>(grid);
}

bool layoutGridPrint(const Grid *grid, const QString &heading, ReportDocument *out, QString *error)
{
    if (!grid || !grid->dataset() || !grid->dataset()->isOpen()) {
        if (error)
            *error = QStringLiteral("表格没有数据可打印");
        return false;
    }
    // No report variables are passed, and the time is read once for the whole layout.
    return layoutReport(gridPrintTemplate(grid, heading), gridPrintSource(grid), {}, QDateTime::currentDateTime(),
                        out, error);
}

GridPrintPreview::GridPrintPreview(const ReportDocument &document, const QString &heading, QWidget *parent)
    : QDialog(parent), m_doc(document)
{
    setObjectName(QStringLiteral("PrintPreview"));
    setWindowTitle(QStringLiteral("打印预览 - ") + heading);
    m_preview = new ReportPreview(this);
    m_print = new QPushButton(QStringLiteral("打印"), this);
    m_print->setObjectName(QStringLiteral("GridPrintButton"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("GridPrintClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_print);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_preview, 1);
    layout->addLayout(buttons);
    // The lambda drops print's result: a cancelled dialog simply leaves the preview open.
    connect(m_print, &QPushButton::clicked, this, [this] { print(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    m_preview->setDocument(m_doc);
    m_print->setEnabled(m_doc.pageCount() > 0);
    // Most of the screen, the page fitted to the width once shown.
    const QRect avail = (parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen())
                            ->availableGeometry();
    resize(std::min(avail.width() - 40, 1000), avail.height() - 60);
    // Posted, since the preview has no final width inside the constructor; it runs once the event
    // loop does. As the timer's receiver, the preview also cancels the call if it is destroyed
    // first.
    QTimer::singleShot(0, m_preview, &ReportPreview::fitWidth);
    // The page keys go to the pages from the start.
    m_preview->setFocus();
}

bool GridPrintPreview::print()
{
    // Tested again although the button is disabled then, since print can also be called directly.
    if (m_doc.pageCount() == 0)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    // Set before the dialog is made, so that it opens with the document's orientation; the dialog
    // writes the user's choices back into this same printer.
    printer.setPageOrientation(m_doc.report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("GridPrintDialog"));
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setMinMax(1, m_doc.pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return printReportDocument(m_doc, &printer);
}

void previewGrid(const Grid *grid, const QString &heading, QWidget *parent)
{
    ReportDocument doc;
    QString error;
    if (!layoutGridPrint(grid, heading, &doc, &error)) {
        messages().alertMess(QStringLiteral("提示"), error);
        return;
    }
    GridPrintPreview preview(doc, heading, parent);
    preview.exec();
}

} // namespace tessik
