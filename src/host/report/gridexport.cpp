// Grid export: names and filters, the tables over datasets, grids and models, the progress
// pacer and the writing of a file through a temporary file beside it.

#include "export_p.h"

#include <host/db/dataset.h>
#include <host/tools/messages.h>
#include <host/widgets/grid.h>
#include <host/widgets/gridmodel.h>

#include <QAbstractItemModel>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTableView>
#include <QTemporaryFile>
#include <QUrl>

#include <cmath>

namespace tessik {

ExportTable::~ExportTable() = default;

namespace {

using hostdb::FieldKind;

struct FormatName {
    ExportFormat format;
    const char *suffix;
};
constexpr FormatName kFormats[] = {
    { ExportFormat::Xls, "xls" },
    { ExportFormat::Csv, "csv" },
    { ExportFormat::Html, "htm" },
    { ExportFormat::Rtf, "rtf" },
    { ExportFormat::Text, "txt" },
    { ExportFormat::Xlsx, "xlsx" },
};

// The dialog's five entries, in order.
constexpr ExportFormat kDialogFormats[] = { ExportFormat::Xls, ExportFormat::Csv,
    ExportFormat::Html, ExportFormat::Rtf, ExportFormat::Text };

void putDigits(QChar *&p, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        p[i] = QChar(char16_t(u'0' + value % 10));
        value /= 10;
    }
    p += width;
}

// The grid's date text: "yyyy-MM-dd", with " hh:mm:ss" when the time is not midnight.
QString dateText(const QDateTime &dt, bool *dateOnly)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    *dateOnly = t == QTime(0, 0);
    if (d.year() < 1000 || d.year() > 9999)   // outside four-digit years: Qt's own text
        return *dateOnly ? d.toString(QStringLiteral("yyyy-MM-dd"))
                         : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QString text(*dateOnly ? 10 : 19, Qt::Uninitialized);
    QChar *p = text.data();
    putDigits(p, d.year(), 4);
    *p++ = u'-';
    putDigits(p, d.month(), 2);
    *p++ = u'-';
    putDigits(p, d.day(), 2);
    if (!*dateOnly) {
        *p++ = u' ';
        putDigits(p, t.hour(), 2);
        *p++ = u':';
        putDigits(p, t.minute(), 2);
        *p++ = u':';
        putDigits(p, t.second(), 2);
    }
    return text;
}

// The grid's text of a float, QString::number(v, 'g', 15), without its cost for the common
// values: a number with at most four decimals below 1e11 is the decimal it stands for.
QString floatText(double v)
{
    if (std::isfinite(v) && std::fabs(v) < 1e11) {
        const long long units = std::llround(v * 10000.0);
        if (double(units) / 10000.0 == v && (units != 0 || !std::signbit(v))) {
            const unsigned long long a = units < 0 ? 0ULL - (unsigned long long)units : units;
            QString text = QString::number(a / 10000);
            unsigned frac = unsigned(a % 10000);
            if (frac) {
                int width = 4;
                while (frac % 10 == 0) {
                    frac /= 10;
                    --width;
                }
                text += QLatin1Char('.');
                const qsizetype at = text.size();
                text.resize(at + width);
                QChar *p = text.data() + at;
                putDigits(p, int(frac), width);
            }
            if (units < 0)
                text.prepend(QLatin1Char('-'));
            return text;
        }
    }
    return QString::number(v, 'g', 15);
}

QString numberText(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Double:
        return floatText(v.toDouble());
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Int:
        return QString::number(v.toInt());
    default:
        return GridModel::displayText(v);
    }
}

QDateTime parseDateTime(const QString &text)
{
    // The texts a datetime column may hold, as the grid reads them.
    static const QStringList formats = { QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-M-d"),
        QStringLiteral("yyyy-MM-dd hh:mm:ss"), QStringLiteral("yyyy-MM-dd hh:mm"),
        QStringLiteral("yyyy-M-d h:m:s"), QStringLiteral("yyyy/M/d"),
        QStringLiteral("yyyy/M/d h:m:s"), QStringLiteral("yyyy-MM-ddThh:mm:ss"),
        QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz") };
    for (const QString &f : formats) {
        const QDateTime dt = QDateTime::fromString(text, f);
        if (dt.isValid())
            return dt;
    }
    return {};
}

// One value as the grid shows it, typed for the spreadsheets.
void valueCell(const QVariant &v, FieldKind kind, bool needText, ExportCell *out)
{
    out->text.clear();
    if (!v.isValid() || v.isNull()) {
        out->type = ExportCell::Empty;
        return;
    }
    switch (kind) {
    case FieldKind::Integer:
    case FieldKind::Float:
    case FieldKind::Money: {
        bool ok = true;
        if (v.metaType() == QMetaType::fromType<hostdb::Money>())
            out->number = v.value<hostdb::Money>().toDouble();
        else
            out->number = v.toDouble(&ok);
        if (ok) {
            out->type = ExportCell::Number;
            if (needText)
                out->text = numberText(v);
            return;
        }
        break;
    }
    case FieldKind::DateTime: {
        QDateTime dt;
        if (v.metaType().id() == QMetaType::QDateTime)
            dt = v.toDateTime();
        else if (v.metaType().id() == QMetaType::QDate)
            dt = v.toDate().startOfDay();
        else
            dt = parseDateTime(v.toString().trimmed());
        if (dt.isValid()) {
            out->type = ExportCell::DateTime;
            out->dateTime = dt;
            if (needText)
                out->text = dateText(dt, &out->dateOnly);
            else
                out->dateOnly = dt.time() == QTime(0, 0);
            return;
        }
        break;
    }
    case FieldKind::Text:
        out->text = v.toString().trimmed();
        out->type = out->text.isEmpty() ? ExportCell::Empty : ExportCell::Text;
        return;
    default:
        break;
    }
    out->text = GridModel::displayText(v);
    out->type = out->text.isEmpty() ? ExportCell::Empty : ExportCell::Text;
}

ExportKind exportKind(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Integer:
    case FieldKind::Float:
    case FieldKind::Money:
        return ExportKind::Number;
    case FieldKind::DateTime:
        return ExportKind::DateTime;
    default:
        return ExportKind::Text;
    }
}

class DatasetTable : public ExportTable {
public:
    struct Col {
        ExportColumn column;
        int field = -1;
        FieldKind kind = FieldKind::Text;
    };
    DatasetTable(const hostdb::Dataset *ds, QList<Col> cols) : m_ds(ds), m_cols(std::move(cols))
    {
    }
    int columnCount() const override { return int(m_cols.size()); }
    ExportColumn column(int c) const override { return m_cols.at(c).column; }
    int rowCount() const override { return m_ds && m_ds->isOpen() ? m_ds->rowCount() : 0; }
    void cell(int row, int c, bool needText, ExportCell *out) const override
    {
        const Col &col = m_cols.at(c);
        if (col.field < 0) {
            out->type = ExportCell::Empty;
            out->text.clear();
            return;
        }
        valueCell(m_ds->value(row, col.field), col.kind, needText, out);
    }

private:
    const hostdb::Dataset *m_ds;
    QList<Col> m_cols;
};

class ModelTable : public ExportTable {
public:
    explicit ModelTable(const QAbstractItemModel *model) : m_model(model) { }
    int columnCount() const override { return m_model ? m_model->columnCount() : 0; }
    ExportColumn column(int c) const override
    {
        ExportColumn col;
        col.caption = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        return col;
    }
    int rowCount() const override { return m_model ? m_model->rowCount() : 0; }
    void cell(int row, int c, bool needText, ExportCell *out) const override
    {
        const QVariant v = m_model->data(m_model->index(row, c), Qt::DisplayRole);
        FieldKind kind = FieldKind::Unknown;
        switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            kind = FieldKind::Float;
            break;
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            kind = FieldKind::DateTime;
            break;
        default:
            if (v.metaType() == QMetaType::fromType<hostdb::Money>())
                kind = FieldKind::Money;
            break;
        }
        valueCell(v, kind, needText, out);
    }

private:
    const QAbstractItemModel *m_model;
};

QString writeError(const QString &file, const QString &reason)
{
    return QStringLiteral("数据导出失败，文件无法写入：%1\r%2").arg(QDir::toNativeSeparators(file), reason);
}

} // namespace

// --- names -------------------------------------------------------------------------------

QString exportSuffix(ExportFormat format)
{
    for (const FormatName &f : kFormats) {
        if (f.format == format)
            return QString::fromLatin1(f.suffix);
    }
    return {};
}

ExportFormat exportFormatOfFile(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("html"))
        return ExportFormat::Html;
    for (const FormatName &f : kFormats) {
        if (suffix == QLatin1String(f.suffix))
            return f.format;
    }
    return ExportFormat::Auto;
}

QString exportDialogFilter()
{
    QStringList parts;
    for (ExportFormat f : kDialogFormats) {
        const QString s = exportSuffix(f);
        parts << QStringLiteral("%1格式 (*.%1)").arg(s);
    }
    return parts.join(QStringLiteral(";;"));
}

ExportFormat exportFormatOfFilter(int index)
{
    if (index < 1 || index > int(std::size(kDialogFormats)))
        return ExportFormat::Auto;
    return kDialogFormats[index - 1];
}

ExportFormat exportFormatOfFilterText(const QString &selectedFilter)
{
    const QStringList parts = exportDialogFilter().split(QStringLiteral(";;"));
    const int i = int(parts.indexOf(selectedFilter.trimmed()));
    return i < 0 ? ExportFormat::Auto : exportFormatOfFilter(i + 1);
}

QString exportFileName(const QString &chosen, ExportFormat format)
{
    const QString suffix = exportSuffix(format);
    if (suffix.isEmpty())
        return chosen;
    if (chosen.right(suffix.size()).compare(suffix, Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + QLatin1Char('.') + suffix;
}

// --- tables ------------------------------------------------------------------------------

std::unique_ptr<ExportTable> datasetExportTable(
    const hostdb::Dataset *dataset, const QList<GridColumn> &columns)
{
    QList<DatasetTable::Col> cols;
    if (dataset) {
        if (columns.isEmpty()) {
            for (int i = 0; i < dataset->fieldCount(); ++i) {
                DatasetTable::Col c;
                c.column.caption = dataset->fieldNames().at(i);
                c.field = i;
                c.kind = dataset->fieldKind(i);
                c.column.kind = exportKind(c.kind);
                cols << c;
            }
        } else {
            for (const GridColumn &g : columns) {
                if (!g.visible)
                    continue;
                DatasetTable::Col c;
                c.column.caption = g.title.isEmpty() ? g.field : g.title;
                c.column.width = g.width;
                c.field = dataset->fieldIndex(g.field);
                c.kind = c.field < 0 ? FieldKind::Text : dataset->fieldKind(c.field);
                c.column.kind = exportKind(c.kind);
                cols << c;
            }
        }
    }
    return std::make_unique<DatasetTable>(dataset, std::move(cols));
}

std::unique_ptr<ExportTable> gridExportTable(const Grid *grid)
{
    const hostdb::Dataset *ds = grid ? grid->dataset() : nullptr;
    QList<DatasetTable::Col> cols;
    if (ds) {
        const auto *model = qobject_cast<const GridModel *>(grid->view()->model());
        for (int i = 0; i < grid->columnCount(); ++i) {
            const GridColumn g = grid->column(i);
            DatasetTable::Col c;
            c.column.caption = g.title.isEmpty() ? g.field : g.title;
            const int shown = grid->view()->columnWidth(i);
            c.column.width = shown > 0 ? shown : g.width;
            c.field = model ? model->datasetField(i) : ds->fieldIndex(g.field);
            c.kind = c.field < 0 ? FieldKind::Text : ds->fieldKind(c.field);
            c.column.kind = exportKind(c.kind);
            cols << c;
        }
    }
    return std::make_unique<DatasetTable>(ds, std::move(cols));
}

std::unique_ptr<ExportTable> modelExportTable(const QAbstractItemModel *model)
{
    if (const auto *gm = qobject_cast<const GridModel *>(model)) {
        QList<GridColumn> visible;
        for (int i = 0; i < gm->visibleColumnCount(); ++i)
            visible << gm->visibleColumn(i);
        if (!visible.isEmpty())
            return datasetExportTable(gm->dataset(), visible);
    }
    return std::make_unique<ModelTable>(model);
}

// --- progress ----------------------------------------------------------------------------

namespace exportimpl {

ExportPacer::ExportPacer(Progress *p, int rows, const ExportOptions &options)
    : m_progress(p ? p : &progress())
    , m_rows(rows)
    , m_delay(options.progressDelayMs)
    , m_interval(options.progressIntervalMs)
{
    m_clock.start();
}

ExportPacer::~ExportPacer()
{
    finish();
}

void ExportPacer::check(int row)
{
    const qint64 now = m_clock.elapsed();
    if (now < m_delay || (m_last >= 0 && now - m_last < m_interval))
        return;
    m_last = now;
    m_shown = true;
    m_progress->showpress(row, m_rows, QStringLiteral("正在导出数据，请稍候……"));
}

void ExportPacer::finish()
{
    if (m_shown) {
        m_shown = false;
        m_progress->close();
    }
}

QStringList sheetNames(const QString &base, int rows, int perSheet)
{
    const QString name = base.isEmpty() ? QStringLiteral("Sheet1") : base;
    QStringList out { name };
    for (int done = perSheet; done < rows; done += perSheet)
        out << QStringLiteral("%1_%2").arg(name).arg(out.size() + 1);
    return out;
}

double spreadsheetDate(const QDateTime &dt)
{
    static const QDate epoch(1899, 12, 30);
    const double days = double(epoch.daysTo(dt.date()));
    return days + double(dt.time().msecsSinceStartOfDay()) / 86400000.0;
}

} // namespace exportimpl

// --- writing -----------------------------------------------------------------------------

ExportResult exportTable(const ExportTable &table, const QString &file, ExportFormat format,
                         Progress *progress, const ExportOptions &options)
{
    using namespace exportimpl;
    ExportResult result;
    result.file = file;
    if (format == ExportFormat::Auto)
        format = exportFormatOfFile(file);
    if (format == ExportFormat::Auto)
        format = ExportFormat::Csv;
    if (file.trimmed().isEmpty()) {
        result.error = QStringLiteral("数据导出失败，没有指定文件名。");
        return result;
    }
    const QFileInfo info(file);
    if (info.isDir()) {
        result.error = writeError(file, QStringLiteral("这是一个文件夹。"));
        return result;
    }
    if (!info.absoluteDir().exists()) {
        result.error = writeError(file, QStringLiteral("文件夹不存在。"));
        return result;
    }

    ExportPacer pacer(progress, table.rowCount(), options);
    QString error;
    bool ok = false;
    if (format == ExportFormat::Xlsx) {
        // libxlsxwriter writes by file name: into a temporary file beside the target first.
        QTemporaryFile tmp(info.absoluteDir().filePath(QStringLiteral(".export-XXXXXX.xlsx")));
        if (!tmp.open()) {
            result.error = writeError(file, tmp.errorString());
            return result;
        }
        tmp.close();
        ok = writeXlsx(table, tmp.fileName(), pacer, options, &error);
        if (ok) {
            if (QFile::exists(file) && !QFile::remove(file)) {
                ok = false;
                error = QStringLiteral("原文件无法替换（可能正被其他程序打开）。");
            } else if (!QFile::rename(tmp.fileName(), file)) {
                ok = false;
                error = QStringLiteral("临时文件无法改名。");
            } else {
                tmp.setAutoRemove(false);
            }
        }
    } else {
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly)) {
            result.error = writeError(file, out.errorString());
            return result;
        }
        switch (format) {
        case ExportFormat::Xls:
            ok = writeXls(table, &out, pacer, options, &error);
            break;
        case ExportFormat::Csv:
            ok = writeDelimited(table, &out, pacer, ',', &error);
            break;
        case ExportFormat::Text:
            ok = writeDelimited(table, &out, pacer, '\t', &error);
            break;
        case ExportFormat::Html:
            ok = writeHtml(table, &out, pacer, options, &error);
            break;
        case ExportFormat::Rtf:
            ok = writeRtf(table, &out, pacer, &error);
            break;
        default:
            break;
        }
        if (ok && !out.commit()) {
            ok = false;
            error = out.errorString();
        }
        if (!ok)
            out.cancelWriting();
    }
    pacer.finish();
    if (!ok) {
        result.error = writeError(file, error);
        return result;
    }
    result.ok = true;
    result.rows = table.rowCount();
    return result;
}

ExportResult exportDataset(const hostdb::Dataset *dataset, const QList<GridColumn> &columns,
    const QString &file, ExportFormat format, Progress *progress, const ExportOptions &options)
{
    return exportTable(*datasetExportTable(dataset, columns), file, format, progress, options);
}

ExportResult exportModel(const QAbstractItemModel *model, const QString &file,
    ExportFormat format, Progress *progress, const ExportOptions &options)
{
    return exportTable(*modelExportTable(model), file, format, progress, options);
}

ExportResult exportGrid(const Grid *grid, const QString &file, ExportFormat format,
    Progress *progress, const ExportOptions &options)
{
    return exportTable(*gridExportTable(grid), file, format, progress, options);
}

bool openExportedFile(const QString &file)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
}

} // namespace tessik
