#pragma once
// MyImport (the package's TMyImport): imports the rows of a spreadsheet into the table of the
// dataset it is given. A click lets the user choose a csv, xls or xlsx file; the first row of
// the sheet holds the column captions, which are matched against the captions of the table's
// field dictionary (f_system). Every further row is either stored or refused with its row
// number and the reason; all stored rows go in in one transaction, each value as a parameter.
// A file none of whose captions matches stores nothing.
//
// The table is the dataset's component name (objectName) when that names a table, else the
// dataset's base table. Rows get the values of the dataset's master link (its parameters that
// are columns of the table, such as RKHZ_ID under a summary header) and, when the table has a
// column state_id, the state 2 that marks an imported row.
//
// A click needs the host's import right on the table (a usermod row '功能' / '导入' of the
// user; the administrator needs none).
//
// Readers (myimport_read.cpp, myimport_zip.cpp, myimport_xls.cpp): csv in UTF-8 (with or
// without BOM) or GBK (a text that is not valid UTF-8 is GBK); xls (BIFF8 in an OLE2
// compound file) and xlsx (a zip of XML parts) by readers of our own that check every offset,
// size and count against the file before they use it. Every worksheet of a workbook is read,
// with its merged areas; cells keep their kind (text, number, boolean, date by the cell's
// number format, error value) and formulas hand over their cached results.

#include "tessik_export.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QWidget;

namespace hostdb { class DataSource; }

namespace tessik {

// --- reading ----------------------------------------------------------------------------
struct SheetCell {
    // Uncomputed: a formula whose result the file does not hold (text: the formula).
    enum Type { Empty, Text, Number, Boolean, Date, Error, Uncomputed };
    Type type = Empty;
    QString text;        // Text: the text; other kinds: as the sheet shows it ("7", "TRUE",
                         // "2026-03-05", "#DIV/0!")
    double number = 0;   // Number; Boolean 1 or 0; Date: the spreadsheet's day number
    bool formula = false;  // the cell holds a formula (its cached result is the value)
};

struct SheetRow {
    int number = 0;           // row number as the spreadsheet program shows it (from 1)
    int fieldCount = -1;      // csv: fields the line has; -1 where the format cannot tell
    QList<SheetCell> cells;   // by column (0 = A); missing cells at the end are empty
};

// A merged area: rows as the program shows them (from 1), columns from 0 (= A).
struct CellRange {
    int top = 0, bottom = 0;
    int left = 0, right = 0;
};

struct SheetData {
    QString name;             // the worksheet's name (csv: the file's base name)
    QList<SheetRow> rows;     // rows with at least one value, in order
    QList<CellRange> merged;
};

struct WorkbookData {
    QList<SheetData> sheets;  // the worksheets in the workbook's order (charts left out)
};

// The text of csv bytes: UTF-8 with or without BOM when the bytes are valid UTF-8, else GBK.
TESSIK_EXPORT QString decodeCsvBytes(const QByteArray &bytes);
// Rows of a csv text (comma-separated, fields in double quotes may hold commas, quotes
// doubled and line breaks).
// A field the csv/txt export marked with a leading apostrophe (a text beginning = + - @, a tab
// or a carriage return) as the text it was before the export marked it.
TESSIK_EXPORT QString unmarkedFormulaText(const QString &field);
TESSIK_EXPORT SheetData parseCsv(const QString &text);
// Each reader returns false with a message in the system's words in `error`; no input
// makes it read outside the bytes it was given.
TESSIK_EXPORT bool readCsvFile(const QString &file, WorkbookData *book, QString *error);
TESSIK_EXPORT bool readXlsFile(const QString &file, WorkbookData *book, QString *error);
TESSIK_EXPORT bool readXlsxFile(const QString &file, WorkbookData *book, QString *error);
TESSIK_EXPORT bool readXlsBytes(const QByteArray &bytes, WorkbookData *book, QString *error);
TESSIK_EXPORT bool readXlsxBytes(const QByteArray &bytes, WorkbookData *book, QString *error);
// By the file's suffix (csv, xls, xlsx; case-insensitive).
TESSIK_EXPORT bool readSheetFile(const QString &file, WorkbookData *book, QString *error);
// A cell's name as the spreadsheet shows it: column 2, row 5 -> "C5".
TESSIK_EXPORT QString cellName(int column, int row);

// The entries of a zip file (the xlsx container): names and contents. False with `error`
// for a damaged or unsupported file; every offset and size is checked against the file.
class TESSIK_EXPORT ZipReader {
public:
    bool open(const QString &file, QString *error);
    bool openBytes(const QByteArray &bytes, QString *error);
    QStringList names() const;
    bool contains(const QString &name) const;
    // The entry's uncompressed bytes; false for a missing or damaged entry (CRC checked).
    bool read(const QString &name, QByteArray *out, QString *error) const;

private:
    struct Entry {
        QString name;
        quint16 method = 0;
        quint32 crc = 0;
        quint32 compressed = 0;
        quint32 size = 0;
        quint32 offset = 0;
    };
    QByteArray m_bytes;
    QList<Entry> m_entries;
};

// --- importing --------------------------------------------------------------------------
struct ImportRefusal {
    int row = 0;          // the spreadsheet's row number
    QString reason;       // "「数量」不是数字：abc", "「产品编号」为空", "缺少「数量」列", ...
    QString sheet;        // the worksheet, when rows came from more than one
    int sheetIndex = 0;   // its place among the sheets read
};

struct ImportResult {
    bool chosen = false;          // a file was chosen (false: the user cancelled)
    bool read = false;            // the file was read and had matching columns
    QString file;
    QStringList columns;          // the matched captions, in sheet order
    int rows = 0;                 // data rows of the whole file (blank rows left out), the rows
                                  // of sheets left out included
    int stored = 0;
    QList<ImportRefusal> refused;
    QString layoutSheet;          // the sheet whose first row gave the captions
    QStringList sheetsRead;       // worksheets whose rows were imported
    QStringList sheetsLeftOut;    // worksheets with other captions: not imported
    int rowsLeftOut = 0;          // their data rows
    QStringList filled;           // merged areas of text columns whose rows got the first
                                  // cell's text ("「部门」A2:A3")
    QString error;                // why nothing was read or stored (when !read or a commit failed)
};

// The open-file dialog of the import; tests and script-less hosts may install their own
// (an empty function restores the dialog). Returns the chosen file, "" when cancelled.
using ImportFileChooser = std::function<QString(QWidget *parent)>;
TESSIK_EXPORT void setImportFileChooser(ImportFileChooser chooser);
// The dialog's object name and filter.
TESSIK_EXPORT extern const char *const ImportDialogName;   // "OpenDialog1"
TESSIK_EXPORT QString importDialogFilter();

class TESSIK_EXPORT MyImport : public QObject {
    Q_OBJECT
public:
    explicit MyImport(QObject *parent = nullptr);
    ~MyImport() override;

    void setUserName(const QString &user) { m_user = user; }
    QString userName() const { return m_user; }
    void setDataSource(hostdb::DataSource *source) { m_source = source; }
    hostdb::DataSource *dataSource() const { return m_source; }
    // Fields a row must have a value in (refused as "「caption」为空" otherwise); a required
    // field whose caption the sheet lacks refuses every row as "缺少「caption」列".
    void setRequiredFields(const QStringList &fields) { m_required = fields; }
    // Number fields whose values must be greater than 0 (a quantity).
    void setPositiveFields(const QStringList &fields) { m_positive = fields; }
    // Parent of the open-file dialog and the result message.
    void setParentWidget(QWidget *parent) { m_parentWidget = parent; }

    // The host's import right: a usermod row ('功能', '导入') of the user on the table; the
    // administrator, and a component given no user, need none.
    bool mayImport() const;
    // A click: choose a file, import it, tell the user the outcome ("您没有导入权限！" without
    // the right). Returns the outcome.
    ImportResult Click();
    // The first half of a click: the right ("您没有导入权限！") and the open-file dialog.
    // False when refused or cancelled.
    bool askForFile(QString *file);
    // The last half: the outcome's message (nothing when the user cancelled).
    void tellOutcome(const ImportResult &result);
    // Reads a file (readSheetFile) while the progress display says so.
    static bool readFile(const QString &file, WorkbookData *book, QString *error);
    // Imports a file without asking (the dataset is re-read afterwards).
    ImportResult importFile(const QString &file);
    // Imports rows already read: every worksheet with the captions of the first one; all in
    // one transaction (a savepoint inside the caller's transaction when one is open).
    ImportResult importWorkbook(const WorkbookData &book);
    ImportResult importSheet(const SheetData &sheet);
    // The outcome of a file that could not be read.
    static ImportResult readFailure(const QString &file, const QString &error);
    // The message that tells the outcome ("" when the user cancelled).
    static QString resultText(const ImportResult &result);

signals:
    void imported(int stored);

private:
    QString m_user;
    hostdb::DataSource *m_source = nullptr;
    QStringList m_required;
    QStringList m_positive;
    QWidget *m_parentWidget = nullptr;
};

} // namespace tessik
