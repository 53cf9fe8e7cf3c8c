/*
 * Shows a list of computed rows in a table and lets the user print or export it. The model fetches
 * body cells through a callback on request and appends ready-made closing rows; the panel wraps it
 * in a view with buttons, and the dialog wraps the panel. Screen, printed page and export all read
 * through the model's value(), so they agree on content and row order. Each container takes over
 * what it is given: the panel the model, the dialog the panel. The dialogs open through static
 * hooks shared by the whole process.
 */
#include "previewtable.h"

#include "allocationrules.h"

#include <host/db/types.h>
#include <host/report/gridexport.h>
#include <host/tools/tools.h>

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

namespace korvex {

namespace {

const QString kPrompt = QStringLiteral("提示：");

// Adapts the model to the export interface by reading through to it on each call, so nothing is
// copied up front. It borrows the model and must not outlive it.
class ModelExport : public tessik::ExportTable {
public:
    explicit ModelExport(const PreviewModel *model) : m_model(model) { }
    int columnCount() const override { return m_model->columnCount(); }
    tessik::ExportColumn column(int c) const override
    {
        tessik::ExportColumn col;
        col.caption = m_model->columns().value(c).caption;
        col.kind = m_model->columns().value(c).number ? tessik::ExportKind::Number
                                                       : tessik::ExportKind::Text;
        col.width = 90;
        return col;
    }
    int rowCount() const override { return m_model->rowCount(); }
    // Fills *out from scratch: an empty value leaves the default cell, a numeric value in a number
    // column becomes a Number, and everything else becomes Text or Empty by its text. A word in a
    // number column of a closing row is therefore exported as text instead of 0.
    void cell(int row, int c, bool, tessik::ExportCell *out) const override
    {
        const QVariant v = m_model->value(row, c);
        *out = tessik::ExportCell();
        if (!v.isValid() || v.isNull())
            return;
        out->text = PreviewModel::textOf(v);
        if (m_model->columns().value(c).number) {
            if (const auto n = PreviewModel::numberOf(v)) {
                out->type = tessik::ExportCell::Number;
                out->number = *n;
                return;
            }
        }
        out->type = out->text.isEmpty() ? tessik::ExportCell::Empty : tessik::ExportCell::Text;
    }

private:
    const PreviewModel *m_model;
};

// Captions, headings and cell texts go into HTML; unescaped, a text such as "a<b" would be read as
// markup.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

// --- the model ----------------------------------------------------------------------------

PreviewModel::PreviewModel(QList<Column> columns, int rows, Cell cell, QList<QVariantList> closingRows,
                           QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(std::move(columns))
    , m_rows(rows)
    , m_cell(std::move(cell))
    , m_closing(std::move(closingRows))
{
}

int PreviewModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and table cells have no children. With 30 body rows and 2 closing
    // rows the top level reports 32.
    return parent.isValid() ? 0 : m_rows + int(m_closing.size());
}

int PreviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// Rows below m_rows come from the callback, later ones from m_closing, counted from 0 again: with
// m_rows 30, row 31 is closing row 1. A row past the end, or a closing row shorter than the
// columns, gives an invalid value because QList::value() falls back to a default.
QVariant PreviewModel::value(int row, int column) const
{
    if (row < 0 || column < 0 || column >= m_columns.size())
        return {};
    // The callback runs again for each request, as nothing is cached here, so a slow one slows
    // drawing, printing and export.
    if (row < m_rows)
        return m_cell ? m_cell(row, column) : QVariant();
    return m_closing.value(row - m_rows).value(column);
}

QString PreviewModel::text(int row, int column) const
{
    return textOf(value(row, column));
}

QString PreviewModel::textOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // Money is a custom type whose id is known only at run time, so it can't be a case label and
    // is tested before the switch.
    if (value.metaType() == QMetaType::fromType<hostdb::Money>())
        return value.value<hostdb::Money>().toString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return rules::numberText(value.toDouble());
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QString::number(value.toLongLong());
    default:
        return value.toString();
    }
}

// Gives a number only for money and the four numeric types. A string yields nullopt even when it
// spells a number, so callers can tell "no number" from 0.
std::optional<double> PreviewModel::numberOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<hostdb::Money>())
        return value.value<hostdb::Money>().toDouble();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::Int:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

QVariant PreviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::UserRole:
        // An empty or non-numeric value in a number column reads as 0.0 here, although the display
        // text of an empty one is blank.
        return m_columns.value(index.column()).number
            ? QVariant::fromValue(numberOf(value(index.row(), index.column())).value_or(0.0))
            : QVariant();
    case Qt::TextAlignmentRole:
        return m_columns.value(index.column()).number
            ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
            : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::FontRole:
        if (index.row() >= m_rows) {
            static const QFont bold = [] {
                QFont font = QApplication::font();
                font.setBold(true);
                return font;
            }();
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_columns.value(section).caption;
    return section < m_rows ? QVariant(section + 1) : QVariant();
}

// The result points at this model, so it has to be used and released while the model still exists.
std::unique_ptr<tessik::ExportTable> PreviewModel::exportTable() const
{
    return std::make_unique<ModelExport>(this);
}

// --- the panel ----------------------------------------------------------------------------

std::function<std::optional<QPair<QString, int>>(QWidget *, const QString &, const QString &)> &
PreviewPanel::saveDialog()
{
    // Static and returned by reference, so assigning to saveDialog() replaces the dialog for every
    // panel from then on.
    static std::function<std::optional<QPair<QString, int>>(QWidget *, const QString &, const QString &)> hook
        = [](QWidget *parent, const QString &fileName, const QString &filter)
        -> std::optional<QPair<QString, int>> {
        QFileDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("SaveDialog1"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        const QStringList filters = filter.split(QStringLiteral(";;"));
        dialog.setNameFilters(filters);
        dialog.selectFile(fileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        // indexOf counts from 0, so the first filter returns 1; a filter not in the list would
        // give -1 + 1 = 0.
        return QPair<QString, int> { dialog.selectedFiles().first(),
            int(filters.indexOf(dialog.selectedNameFilter())) + 1 };
    };
    return hook;
}

std::function<void(QWidget *, const QString &, const QString &)> &PreviewPanel::printPreview()
{
    static std::function<void(QWidget *, const QString &, const QString &)> hook
        = [](QWidget *parent, const QString &title, const QString &html) {
              QPrinter printer(QPrinter::HighResolution);
              QPrintPreviewDialog preview(&printer, parent);
              preview.setObjectName(QStringLiteral("PrintPreview"));
              preview.setWindowTitle(QStringLiteral("打印预览 - ") + title);
              // The preview can ask for its pages again, for example after a change of page setup,
              // so the document is rebuilt from a copy of the HTML each time.
              QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                  [html](QPrinter *p) {
                      QTextDocument doc;
                      doc.setHtml(html);
                      doc.print(p);
                  });
              preview.exec();
          };
    return hook;
}

// Takes ownership of the model, which must not be null. Column widths and the count label are
// worked out once, here.
PreviewPanel::PreviewPanel(const QString &title, const QStringList &heading, PreviewModel *model,
                           const QString &tableName, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_heading(heading)
    , m_model(model)
{
    setObjectName(tableName + QStringLiteral("Panel"));
    model->setParent(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *head = new QLabel(heading.join(QLatin1Char('\n')), this);
    head->setObjectName(QStringLiteral("PreviewHeading"));
    head->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(head);

    m_view = new QTableView(this);
    m_view->setObjectName(tableName);
    m_view->setModel(model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setAlternatingRowColors(true);
    m_view->setTabKeyNavigation(false);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setStretchLastSection(true);
    // Widths from the captions and the first rows and the closing rows (never every row).
    const QFontMetrics fm(m_view->font());
    // Each text() call runs the cell callback, so at most 24 body rows are measured; a wider text
    // further down does not count.
    const int sample = std::min(model->bodyRows(), 24);
    for (int c = 0; c < model->columnCount(); ++c) {
        int width = fm.horizontalAdvance(model->columns()[c].caption) + 24;
        for (int r = 0; r < sample; ++r)
            width = std::max(width, fm.horizontalAdvance(model->text(r, c)) + 16);
        // Closing rows are drawn bold but measured with the view's normal font; they get 24 pixels
        // of margin instead of 16.
        for (int r = model->bodyRows(); r < model->rowCount(); ++r)
            width = std::max(width, fm.horizontalAdvance(model->text(r, c)) + 24);
        m_view->setColumnWidth(c, std::clamp(width, 48, 320));
    }
    if (model->rowCount() > 0)
        m_view->setCurrentIndex(model->index(0, 0));
    layout->addWidget(m_view, 1);

    auto *row = new QHBoxLayout;
    auto *count = new QLabel(QStringLiteral("共%1人").arg(model->bodyRows()), this);
    count->setObjectName(QStringLiteral("PreviewCount"));
    row->addWidget(count);
    row->addStretch(1);
    auto *print = new QPushButton(QStringLiteral("打印(&P)..."), this);
    print->setObjectName(QStringLiteral("PreviewPrint"));
    // Keeps Enter from pressing the button once the panel sits in a QDialog, where push buttons
    // are auto-default.
    print->setAutoDefault(false);
    auto *save = new QPushButton(QStringLiteral("导出(&E)..."), this);
    save->setObjectName(QStringLiteral("PreviewExport"));
    save->setAutoDefault(false);
    row->addWidget(print);
    row->addWidget(save);
    layout->addLayout(row);
    // this->print() is needed because the local button named print hides the method.
    connect(print, &QPushButton::clicked, this, [this] { this->print(); });
    connect(save, &QPushButton::clicked, this, [this] { exportToFile(); });
    // Focus given to the panel lands on the table; PreviewDialog relies on this when it opens.
    setFocusProxy(m_view);
}

// Runs dialog, format choice, file name and export in that order, as each step needs the result
// before it. Cancel or an empty name ends it silently; a failure shows the export's own error, and
// only success shows the location.
void PreviewPanel::exportToFile()
{
    const auto chosen = saveDialog()(this, m_title, tessik::exportDialogFilter());
    if (!chosen || chosen->first.isEmpty())
        return;
    tessik::ExportFormat format = tessik::exportFormatOfFilter(chosen->second);
    if (format == tessik::ExportFormat::Auto)
        format = tessik::ExportFormat::Xls; // the dialog's first filter
    const QString file = tessik::exportFileName(chosen->first, format);
    tessik::ExportOptions options;
    options.title = m_title;
    const tessik::ExportResult result = tessik::exportTable(*m_model->exportTable(), file, format,
        nullptr, options);
    if (!result.ok) {
        tessik::AlertMess(kPrompt, result.error);
        return;
    }
    tessik::AlertMess(kPrompt, QStringLiteral("数据导出完毕，文件位置") + file);
}

// Builds the whole page as one string and visits every cell, so unlike the table it takes time for
// each row of a long list.
QString PreviewPanel::printPage() const
{
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><h3>")
        + escaped(m_title) + QStringLiteral("</h3>");
    for (const QString &line : m_heading)
        html += QStringLiteral("<p>") + escaped(line) + QStringLiteral("</p>");
    html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><tr>");
    for (const PreviewModel::Column &c : m_model->columns())
        html += QStringLiteral("<th>") + escaped(c.caption) + QStringLiteral("</th>");
    html += QStringLiteral("</tr>");
    const int columns = m_model->columnCount();
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const bool closing = r >= m_model->bodyRows();
        html += QStringLiteral("<tr>");
        for (int c = 0; c < columns; ++c) {
            const bool number = m_model->columns()[c].number;
            html += number ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>");
            const QString t = escaped(m_model->text(r, c));
            html += closing ? QStringLiteral("<b>") + t + QStringLiteral("</b>") : t;
            html += QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

void PreviewPanel::print()
{
    printPreview()(this, m_title, printPage());
}

// --- the list window ----------------------------------------------------------------------

std::function<void(PreviewDialog *)> &PreviewDialog::showModal()
{
    static std::function<void(PreviewDialog *)> hook = [](PreviewDialog *dialog) { dialog->exec(); };
    return hook;
}

PreviewDialog::PreviewDialog(const QString &windowTitle, PreviewPanel *panel, const QString &objectName,
                             QWidget *parent)
    : QDialog(parent)
    , m_panel(panel)
{
    setObjectName(objectName);
    setWindowTitle(windowTitle);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    // The dialog becomes the panel's parent and deletes it with itself; the panel in turn owns the
    // model.
    panel->setParent(this);
    layout->addWidget(panel, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(objectName + QStringLiteral("Close"));
    close->setAutoDefault(false);
    row->addWidget(close);
    layout->addLayout(row);
    // The button ends exec() with Accepted while Esc gives Rejected, so the result tells how the
    // window was closed and nothing more.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    resize(860, 520);
    panel->setFocus(Qt::OtherFocusReason);
}

} // namespace korvex
