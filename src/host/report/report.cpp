/*
 * Lays out a template over a named dataset into one document, which the preview, the printer, the
 * PDF and the spreadsheet export all share. prepare builds that document; current rebuilds it only
 * when the template or the datasets were set anew or rows have changed, and printing and exporting
 * go through it first. Dataset signals queue one new layout while a visible preview shows the
 * report. Three flags carry the state: m_empty (no template), m_prepared (the document fits the
 * present settings) and m_shown (the preview holds this report's document).
 */
#include "report.h"

#include "reportdesigner.h"
#include "reportpreview.h"

#include <host/db/dataset.h>

#include <QEvent>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTimer>

namespace tessik {

Report::Report(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("frxReport1"));
}

Report::~Report() = default;

bool Report::loadFromText(const QString &text, QString *error)
{
    // Parsed into a local, so that a text that fails to parse leaves the present template and
    // document in use.
    ReportTemplate t;
    if (!parseReportTemplate(text, &t, error))
        return false;
    m_template = t;
    m_empty = false;
    m_prepared = false;
    return true;
}

bool Report::loadFromFile(const QString &file, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("报表文件 %1 无法读取：%2").arg(file, f.errorString());
        // Both values go in with one arg call, so a "%2" inside the file name is not taken for a
        // placeholder.
        return false;
    }
    return loadFromText(QString::fromUtf8(f.readAll()), error);
}

QString Report::saveToText() const
{
    return m_empty ? QString() : reportTemplateToText(m_template);
}

bool Report::saveToFile(const QString &file, QString *error) const
{
    QSaveFile f(file);
    // QSaveFile replaces the target only in commit; when a step fails, the old file stays as it
    // was.
    if (!f.open(QIODevice::WriteOnly) || f.write(saveToText().toUtf8()) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("报表文件 %1 无法写入：%2").arg(file, f.errorString());
        return false;
    }
    return true;
}

// Datasets, captions and variables stay registered; only the template and the document go.
void Report::clear()
{
    m_template = ReportTemplate();
    m_empty = true;
    m_prepared = false;
    m_document = ReportDocument();
}

void Report::watch(const hostdb::Dataset *dataset)
{
    if (!dataset)
        return;
    // The connections are kept so that setDataset can break exactly these and no others.
    m_watching << connect(dataset, &hostdb::Dataset::reset, this, &Report::rowsChanged)
               << connect(dataset, &hostdb::Dataset::closed, this, &Report::rowsChanged)
               << connect(dataset, &hostdb::Dataset::rowChanged, this, &Report::rowsChanged)
               << connect(dataset, &hostdb::Dataset::rowInserted, this, &Report::rowsChanged)
               << connect(dataset, &hostdb::Dataset::rowRemoved, this, &Report::rowsChanged);
}

void Report::rowsChanged()
{
    // The preview keeps drawing the page it made until the report is laid out again.
    if (!m_shown || !m_preview || !m_preview->isVisible() || m_refreshQueued)
        return;
    // A loop that changes 1000 rows queues one refresh, which runs when control is back in the
    // event loop and the changes are complete. A hidden preview queues nothing; eventFilter
    // catches up when it is shown.
    m_refreshQueued = true;
    QTimer::singleShot(0, this, &Report::refreshShown);
}

void Report::refreshShown()
{
    // Cleared first, so that changes from here on can queue again. The document is tested once
    // more because current may have laid it out in the meantime.
    m_refreshQueued = false;
    if (!m_shown || !m_preview || !m_document.isOutOfDate())
        return;
    // Read before showReport hands the preview a new document, and restored afterwards, so the
    // reader keeps their place.
    const int page = m_preview->currentPage();
    showReport();
    m_preview->setCurrentPage(page);
}

bool Report::eventFilter(QObject *watched, QEvent *event)
{
    // The event's type first: the preview's own destruction sends events too, and then it is
    // no preview any more.
    if (event->type() == QEvent::Show && m_shown && watched == m_preview && m_document.isOutOfDate())
        rowsChanged();
    // The event is only observed and still reaches the preview.
    return QObject::eventFilter(watched, event);
}

bool Report::current(QString *error)
{
    if (m_prepared && !m_document.isOutOfDate())
        return true;
    // A report on show is renewed through the preview, so that the screen and the printed or
    // exported pages come from the same layout.
    if (m_shown && m_preview) {
        const int page = m_preview->currentPage();
        const bool ok = showReport(error);
        m_preview->setCurrentPage(page);
        return ok;
    }
    return prepare(error);
}

bool Report::isEmpty() const { return m_empty; }
const ReportTemplate &Report::reportTemplate() const { return m_template; }

void Report::setReportTemplate(const ReportTemplate &report)
{
    m_template = report;
    m_empty = false;
    m_prepared = false;
}

// A null dataset removes the name.
void Report::setDataset(const QString &name, const hostdb::Dataset *dataset)
{
    if (dataset)
        m_datasets.insert(name, dataset);
    else
        m_datasets.remove(name);
    m_prepared = false;
    // All connections are rebuilt, not just those of this name: a dataset registered under two
    // names must stay watched when one of them is removed.
    for (const QMetaObject::Connection &c : std::as_const(m_watching))
        disconnect(c);
    m_watching.clear();
    for (const hostdb::Dataset *ds : std::as_const(m_datasets))
        watch(ds);
}

const hostdb::Dataset *Report::dataset(const QString &name) const { return m_datasets.value(name); }
void Report::setFieldCaptions(const QHash<QString, QString> &captions) { m_captions = captions; }
void Report::setVariable(const QString &name, const QString &value) { m_variables.insert(name, value); }
void Report::setPreview(ReportPreview *preview)
{
    if (m_preview)
        m_preview->removeEventFilter(this);
    m_preview = preview;
    // A newly set preview does not hold this report until showReport, so dataset changes do not
    // touch it before then.
    m_shown = false;
    if (m_preview)
        m_preview->installEventFilter(this);
}
ReportPreview *Report::preview() const { return m_preview; }
const ReportDocument &Report::document() const { return m_document; }

std::shared_ptr<const ReportSource> Report::source(QString *error) const
{
    // Without a template, a single registered dataset is taken whatever its name, which lets
    // design offer its fields. With two or more, the template's dataset name decides.
    const QString name = m_empty && m_datasets.size() == 1 ? m_datasets.constBegin().key() : m_template.dataset;
    const hostdb::Dataset *ds = m_datasets.value(name);
    if (!ds || !ds->isOpen()) {
        if (error)
            *error = QStringLiteral("报表数据集 %1 不存在或没有打开").arg(name);
        return nullptr;
    }
    return reportSource(ds, m_rowOrder);
}

// The old document is dropped first. After a failure m_prepared stays false, so the next call of
// current tries again instead of using stale pages.
bool Report::prepare(QString *error)
{
    m_document = ReportDocument();
    m_prepared = false;
    if (m_empty) {
        // An empty report: one blank page.
        m_document = ReportDocument::blank();
        m_prepared = true;
        return true;
    }
    QString why;
    std::shared_ptr<const ReportSource> rows = source(&why);
    if (!rows) {
        if (error)
            *error = why;
        return false;
    }
    if (!layoutReport(m_template, std::move(rows), m_variables, QDateTime::currentDateTime(), &m_document, error)) {
        m_document = ReportDocument();
        return false;
    }
    m_prepared = true;
    return true;
}

bool Report::showReport(QString *error)
{
    const bool ok = prepare(error);
    if (m_preview) {
        // A failed layout shows a blank page and clears m_shown, so later row changes do not keep
        // repeating the failure.
        m_preview->setDocument(ok ? m_document : ReportDocument::blank());
        m_shown = ok;
    }
    return ok;
}

bool Report::print(QWidget *parent)
{
    // Laid out before the dialog opens, because its page range needs the page count.
    if (!current(nullptr))
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_template.title);
    printer.setPageOrientation(m_template.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("ReportPrintDialog"));
    dialog.setWindowTitle(QStringLiteral("打印"));
    // At least 1, so the range stays valid for a document without pages.
    dialog.setMinMax(1, std::max(1, m_document.pageCount()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // printTo checks again: the dialog runs an event loop in which rows may have changed, and then
    // the report is laid out anew before printing.
    return printTo(&printer);
}

bool Report::printTo(QPrinter *printer)
{
    if (!current(nullptr))
        return false;
    return printReportDocument(m_document, printer);
}

bool Report::exportPdf(const QString &file, QString *error)
{
    if (!current(error))
        return false;
    return writeReportPdf(m_document, file, error);
}

ExportResult Report::exportSpreadsheet(const QString &file, ExportFormat format, Progress *progress)
{
    QString error;
    if (!current(&error)) {
        ExportResult r;
        r.file = file;
        r.error = error;
        return r;
    }
    ExportOptions options;
    // An untitled report keeps the default title of ExportOptions.
    options.title = m_template.title.isEmpty() ? options.title : m_template.title;
    // The table is made from the laid-out document, not from the dataset directly.
    const auto table = reportExportTable(m_document);
    return exportTable(*table, file, format, progress, options);
}

ExportResult Report::exportToFile(const QString &file, Progress *progress)
{
    // Handled first because ExportFormat has no PDF entry.
    if (file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        ExportResult r;
        r.file = file;
        r.ok = exportPdf(file, &r.error);
        r.rows = r.ok ? m_document.lineCount() : 0;
        return r;
    }
    const ExportFormat format = exportFormatOfFile(file);
    // An unknown suffix such as "a.dat" is written as xls under that same name; passing Auto on
    // would make exportTable choose csv.
    return exportSpreadsheet(file, format == ExportFormat::Auto ? ExportFormat::Xls : format, progress);
}

QString Report::exportFilter()
{
    return QStringLiteral("xls格式 (*.xls);;xlsx格式 (*.xlsx);;pdf格式 (*.pdf)");
}

ReportTemplate Report::defaultTemplate(const QString &title, const QStringList &fields,
                                       const QHash<QString, QString> &captions)
{
    ReportTemplate t;
    t.title = title;
    t.pageFooter.center = QStringLiteral("第 {page} 页 / 共 {pages} 页");
    t.pageHeader.right = QStringLiteral("{date}");
    for (const QString &f : fields) {
        ReportColumn c;
        c.field = f;
        // A field without a caption is titled with its own name.
        c.caption = captions.value(f, f);
        c.width = 25;
        t.columns << c;
    }
    return t;
}

bool Report::design(QWidget *parent)
{
    QString error;
    std::shared_ptr<const ReportSource> rows = source(&error);
    // Without an open dataset the designer still opens, over a source with no data.
    if (!rows)
        rows = reportSource(ReportData());
    ReportTemplate start = m_template;
    if (m_empty || start.columns.isEmpty()) {
        const QString name = m_template.dataset;
        start = defaultTemplate(QString(), rows->fields(), m_captions);
        start.dataset = name;
    }
    ReportDesigner designer(start, rows, m_captions, parent);
    if (designer.exec() != QDialog::Accepted)
        return false;
    const ReportTemplate changed = designer.reportTemplate();
    // Accepting without a change counts as no design. An empty report is the exception: accepting
    // even the untouched default gives it its first template.
    if (!m_empty && changed == m_template)
        return false;
    setReportTemplate(changed);
    // Emitted once the new template is set, so a receiver that saves the report gets the changed
    // one.
    emit templateChanged();
    // Only a preview that already has pages is redrawn; designing alone does not fill an empty
    // one.
    if (m_preview && m_preview->pageCount() > 0)
        showReport();
    return true;
}

} // namespace tessik
