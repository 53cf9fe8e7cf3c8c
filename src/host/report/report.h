#pragma once
// Report: the report component of the tools package. It holds one template (loaded from a
// stored report field or a file, kept as it is until the next load or the designer changes
// it), the report datasets by name ("frxDBDataset1" over a query), report variables, and an
// optional embedded preview. prepare() lays the dataset's rows out; showReport() also puts
// the pages into the preview; print() asks for a printer (Qt's print dialog); exportPdf()
// and exportSpreadsheet() write files; design() opens the designer.
//
// The report keeps no copy of the rows: its pages are made from the dataset when they are
// shown, printed or exported. When the dataset's rows change (another statement, a refresh,
// a sort, an edit), a shown report is laid out again from them, at once when the preview is
// on the screen and otherwise when it comes back; printing and exports lay it out again
// first.

#include "gridexport.h"
#include "reportengine.h"

#include <host/tools/tessik_export.h>

#include <QHash>
#include <QObject>
#include <QPointer>

class QPrinter;
class QWidget;

namespace hostdb { class Dataset; }

namespace tessik {

class Progress;
class ReportPreview;

class TESSIK_EXPORT Report : public QObject {
    Q_OBJECT
public:
    explicit Report(QObject *parent = nullptr);
    ~Report() override;

    // Loading replaces the template only when the text is a valid one; otherwise the report
    // keeps what it had and `error` says what and where the fault is.
    bool loadFromText(const QString &text, QString *error = nullptr);
    bool loadFromFile(const QString &file, QString *error = nullptr);   // UTF-8 text
    QString saveToText() const;                                          // "" when empty
    bool saveToFile(const QString &file, QString *error = nullptr) const;
    void clear();                         // no template: an empty report of one blank page
    bool isEmpty() const;
    const ReportTemplate &reportTemplate() const;
    void setReportTemplate(const ReportTemplate &report);

    // The report datasets by name; the template's "dataset" picks one. The report does not
    // own them.
    void setDataset(const QString &name, const hostdb::Dataset *dataset);
    // The order the datasets' rows are laid out in (default: as their views show them).
    void setRowOrder(ReportRowOrder order) { m_rowOrder = order; }
    const hostdb::Dataset *dataset(const QString &name) const;
    // Captions of the dataset's fields for the designer's choices (field → caption).
    void setFieldCaptions(const QHash<QString, QString> &captions);
    // {name} fields of the template's texts.
    void setVariable(const QString &name, const QString &value);

    void setPreview(ReportPreview *preview);
    ReportPreview *preview() const;

    // Lays the rows of the template's dataset out into pages. False with `error` (and an
    // empty document) when the dataset is missing or not open, or the template names a
    // field it does not have.
    bool prepare(QString *error = nullptr);
    const ReportDocument &document() const;
    // prepare() and the pages into the preview (an empty page when prepare fails).
    bool showReport(QString *error = nullptr);

    // The print dialog, then the pages it names. False when cancelled or nothing to print.
    bool print(QWidget *parent = nullptr);
    bool printTo(QPrinter *printer);
    // Files of the prepared report (prepared first when it was not).
    bool exportPdf(const QString &file, QString *error = nullptr);
    ExportResult exportSpreadsheet(const QString &file, ExportFormat format = ExportFormat::Auto,
                                   Progress *progress = nullptr);

    // By the file's suffix: ".pdf" a PDF, any of the grid export's suffixes that spreadsheet
    // or text format (xls when none). The save dialog's filter for it: exportFilter().
    ExportResult exportToFile(const QString &file, Progress *progress = nullptr);
    static QString exportFilter();   // "xls格式 (*.xls);;xlsx格式 (*.xlsx);;pdf格式 (*.pdf)"

    // The designer, modal. On OK the template is replaced, templateChanged is emitted and a
    // shown report is shown again. True when the template changed.
    bool design(QWidget *parent = nullptr);

    // A starting template for a dataset: every field as a column.
    static ReportTemplate defaultTemplate(const QString &title, const QStringList &fields,
                                          const QHash<QString, QString> &captions = {});

signals:
    void templateChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::shared_ptr<const ReportSource> source(QString *error) const;
    // The prepared document, laid out again when the rows changed since.
    bool current(QString *error);
    void rowsChanged();
    void refreshShown();
    void watch(const hostdb::Dataset *dataset);
    bool m_empty = true;
    ReportRowOrder m_rowOrder = ReportRowOrder::View;
    bool m_prepared = false;
    ReportTemplate m_template;
    ReportDocument m_document;
    QHash<QString, const hostdb::Dataset *> m_datasets;
    QHash<QString, QString> m_captions;
    QHash<QString, QString> m_variables;
    QPointer<ReportPreview> m_preview;
    bool m_shown = false;          // the preview shows this report's document
    bool m_refreshQueued = false;
    QList<QMetaObject::Connection> m_watching;
};

} // namespace tessik
