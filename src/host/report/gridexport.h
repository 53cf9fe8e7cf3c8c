#pragma once
// Grid export: the rows of a grid (or of a dataset, or of any item model) written to a file
// as xls (BIFF8 in an OLE2 compound file, our own writer), xlsx (libxlsxwriter), csv (UTF-8
// with BOM), htm, rtf or txt (tab-separated, UTF-8 with BOM). The visible columns in view
// order with their captions form the first row; the rows follow in view order with their
// values formatted as the grid shows them. Spreadsheets get numbers as numbers and dates as
// dates (formatted as the grid shows them). The file is written beside the target (unnamed
// where the system allows) and takes the target's name by one rename when complete: a failed
// or killed export leaves an existing file untouched and no half-written file, and there is
// no moment without the file. Every file gets the user's normal mode (0666 less the umask).

#include <host/tools/tessik_export.h>
#include <host/widgets/grid.h>

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

class QAbstractItemModel;

namespace hostdb { class Dataset; }

namespace tessik {

class Progress;

enum class ExportFormat { Auto, Xls, Csv, Html, Rtf, Text, Xlsx };

// "xls", "csv", "htm", "rtf", "txt", "xlsx"; "" for Auto.
TESSIK_EXPORT QString exportSuffix(ExportFormat format);
// The format of a file name's suffix (case-insensitive; "html" is Html too); Auto when the
// suffix is none of them.
TESSIK_EXPORT ExportFormat exportFormatOfFile(const QString &file);
// The save dialog's filter, "xls格式|*.xls|csv格式|*.csv|htm格式|*.htm|rtf格式|*.rtf|txt格式|*.txt",
// as a QFileDialog filter ("xls格式 (*.xls);;csv格式 (*.csv);;…"), and the format of each of its
// entries: index 1 to 5 in that order (Auto for any other index). The filter text chosen in a
// QFileDialog maps back with exportFormatOfFilterText.
TESSIK_EXPORT QString exportDialogFilter();
TESSIK_EXPORT ExportFormat exportFormatOfFilter(int index);
TESSIK_EXPORT ExportFormat exportFormatOfFilterText(const QString &selectedFilter);
// The file name rule of the save dialog: when the last characters of `chosen` (as many as the
// format's suffix has) differ from the suffix, compared without regard to case, "." and the
// suffix are appended. "临时输出" + csv gives "临时输出.csv"; "a.CSV" stays; "a.xls" + csv gives
// "a.xls.csv".
TESSIK_EXPORT QString exportFileName(const QString &chosen, ExportFormat format);

// --- what is exported --------------------------------------------------------------------
enum class ExportKind { Text, Number, DateTime };

struct ExportColumn {
    QString caption;
    ExportKind kind = ExportKind::Text;
    int width = 80;            // pixels, as the grid shows the column
};

struct ExportCell {
    enum Type { Empty, Text, Number, DateTime };
    Type type = Empty;
    QString text;              // as the grid shows it (for every type but Empty)
    double number = 0;         // Number
    QDateTime dateTime;        // DateTime
    bool dateOnly = false;     // DateTime at midnight: shown as a date
};

// Rows and columns to export. cell() fills `out`; with needText false the text of a Number
// or DateTime cell may be left empty (the spreadsheet writers do not need it).
class TESSIK_EXPORT ExportTable {
public:
    virtual ~ExportTable();
    virtual int columnCount() const = 0;
    virtual ExportColumn column(int column) const = 0;
    virtual int rowCount() const = 0;
    virtual void cell(int row, int column, bool needText, ExportCell *out) const = 0;
};

// The rows of an open dataset in its view order (sort and filter applied), with the visible
// columns of `columns` in their order (every field when `columns` is empty); values shown as
// the grid shows them.
TESSIK_EXPORT std::unique_ptr<ExportTable> datasetExportTable(
    const hostdb::Dataset *dataset, const QList<GridColumn> &columns = {});
// The visible columns and rows of a grid, as it shows them.
TESSIK_EXPORT std::unique_ptr<ExportTable> gridExportTable(const Grid *grid);
// Any item model: captions from the horizontal header, texts from the display role; a
// display value that is a number or a date is exported as one.
TESSIK_EXPORT std::unique_ptr<ExportTable> modelExportTable(const QAbstractItemModel *model);

// --- writing -----------------------------------------------------------------------------
struct ExportOptions {
    QString sheetName = QStringLiteral("Sheet1");  // xls/xlsx; a sheet beyond the format's row
                                                   // limit continues as "Sheet1_2", …
    QString title = QStringLiteral("临时输出");       // htm page title
    int progressDelayMs = 500;     // progress shows when an export takes longer than this
    int progressIntervalMs = 200;  // and is updated at most this often
};

struct ExportResult {
    bool ok = false;
    QString file;              // the file written
    int rows = 0;              // data rows written
    QString error;             // the message to show when !ok
};

// Writes `table` to `file`. Auto takes the format from the file's suffix (csv when it has
// none of ours). `progress` null: the installed Progress service.
TESSIK_EXPORT ExportResult exportTable(const ExportTable &table, const QString &file,
    ExportFormat format = ExportFormat::Auto, Progress *progress = nullptr,
    const ExportOptions &options = {});
TESSIK_EXPORT ExportResult exportDataset(const hostdb::Dataset *dataset,
    const QList<GridColumn> &columns, const QString &file,
    ExportFormat format = ExportFormat::Auto, Progress *progress = nullptr,
    const ExportOptions &options = {});
TESSIK_EXPORT ExportResult exportModel(const QAbstractItemModel *model, const QString &file,
    ExportFormat format = ExportFormat::Auto, Progress *progress = nullptr,
    const ExportOptions &options = {});
TESSIK_EXPORT ExportResult exportGrid(const Grid *grid, const QString &file,
    ExportFormat format = ExportFormat::Auto, Progress *progress = nullptr,
    const ExportOptions &options = {});

// Opens the file with the program the desktop associates with its type. False when none.
TESSIK_EXPORT bool openExportedFile(const QString &file);

} // namespace tessik
