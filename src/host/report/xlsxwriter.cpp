// The xlsx writer, on libxlsxwriter: one sheet per 1,048,575 data rows, each with the
// header in bold; texts as inline strings, numbers as numbers, dates as date numbers with
// the grid's date format. libxlsxwriter runs in its constant-memory mode: each row goes to
// a temporary file of its sheet (in the system's temporary folder) once the next row is
// written, so that the memory stays the same whatever the number of rows (without it a
// million rows took 1.5 GB). The texts are then written into their cells rather than into
// a shared string table, which every spreadsheet program reads.

#include "export_p.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <xlsxwriter.h>

namespace tessik::exportimpl {

namespace {

// With the header in row 0, data row i lands in sheet row i + 1, so a full sheet ends at row index
// 1048575, the last one the xlsx format has.
constexpr int kRowsPerSheet = 1048575;
// The column limit of an xlsx sheet; table columns beyond it are left out.
constexpr int kMaxColumns = 16384;
// The longest text an xlsx cell takes; libxlsxwriter refuses longer ones with an error, which
// would end the export, so texts are cut first.
constexpr int kMaxText = 32767;

QByteArray utf8(const QString &text)
{
    return (text.size() > kMaxText ? text.left(kMaxText) : text).toUtf8();
}

// A text as UTF-8 with a terminating zero in a buffer used again for every cell.
class Utf8Buffer {
public:
    // The pointer holds only until the next call, which overwrites the buffer.
    const char *operator()(const QString &text)
    {
        const QStringView s = QStringView(text).left(kMaxText);
        // requiredSpace is an upper bound, so the buffer may be longer than the text; the zero
        // goes where appendToBuffer stopped, and the extra byte leaves room for it.
        m_buf.resize(m_encoder.requiredSpace(s.size()) + 1);
        char *end = m_encoder.appendToBuffer(m_buf.data(), s);
        *end = '\0';
        return m_buf.constData();
    }

private:
    QByteArray m_buf;
    QStringEncoder m_encoder { QStringEncoder::Utf8 };
};

} // namespace

bool writeXlsx(const ExportTable &table, const QString &path, ExportPacer &pacer,
               const ExportOptions &options, QString *error)
{
    const int cols = std::min(table.columnCount(), kMaxColumns);
    const int rows = table.rowCount();
    const QStringList names = sheetNames(options.sheetName.left(28), rows, kRowsPerSheet);

    const QByteArray file = QFile::encodeName(path);
    // The temporary folder named: libxlsxwriter's own default on Windows is the drive's root.
    const QByteArray tmpdir = QFile::encodeName(QDir::toNativeSeparators(QDir::tempPath()));
    lxw_workbook_options opt {};
    opt.constant_memory = LXW_TRUE;
    opt.tmpdir = const_cast<char *>(tmpdir.constData());
    lxw_workbook *wb = workbook_new_opt(file.constData(), &opt);
    if (!wb) {
        *error = QStringLiteral("无法创建工作簿。");
        return false;
    }
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");

    QList<QByteArray> captions;
    for (int c = 0; c < cols; ++c)
        captions << utf8(table.column(c).caption);

    lxw_error failed = LXW_NO_ERROR;
    ExportCell cell;
    Utf8Buffer text;
    for (int s = 0; s < names.size() && failed == LXW_NO_ERROR; ++s) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, names.at(s).toUtf8().constData());
        if (!ws) {
            failed = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
            break;
        }
        for (int c = 0; c < cols; ++c) {
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c),
                std::max(2.0, table.column(c).width / 7.0), nullptr);
            worksheet_write_string(ws, 0, lxw_col_t(c), captions.at(c).constData(), bold);
        }
        const int first = s * kRowsPerSheet;
        const int count = std::min(kRowsPerSheet, rows - first);
        for (int i = 0; i < count && failed == LXW_NO_ERROR; ++i) {
            const int r = first + i;
            pacer.row(r);
            const lxw_row_t row = lxw_row_t(i + 1);
            for (int c = 0; c < cols; ++c) {
                table.cell(r, c, false, &cell);
                lxw_error e = LXW_NO_ERROR;
                switch (cell.type) {
                case ExportCell::Empty:
                    break;
                case ExportCell::Text:
                    e = worksheet_write_string(ws, row, lxw_col_t(c), text(cell.text), nullptr);
                    break;
                case ExportCell::Number:
                    e = worksheet_write_number(ws, row, lxw_col_t(c), cell.number, nullptr);
                    break;
                case ExportCell::DateTime:
                    e = worksheet_write_number(ws, row, lxw_col_t(c),
                        spreadsheetDate(cell.dateTime), cell.dateOnly ? date : dateTime);
                    break;
                }
                if (e != LXW_NO_ERROR) {
                    failed = e;
                    break;
                }
            }
        }
    }
    const lxw_error closed = workbook_close(wb);
    if (failed == LXW_NO_ERROR)
        failed = closed;
    if (failed != LXW_NO_ERROR) {
        *error = QString::fromUtf8(lxw_strerror(failed));
        return false;
    }
    return true;
}

} // namespace tessik::exportimpl
