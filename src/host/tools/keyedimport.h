#pragma once
// KeyedImport: the tool bar's import ("导入") for a table whose rows are found by key fields,
// such as the attendance sheet (a person and a day). A click lets the user choose a csv, xls
// or xlsx file (the import's open-file dialog OpenDialog1); the first row of the sheet holds
// column captions, matched against the table's field dictionary as MyImport matches them.
// Every further row names an existing row by its key fields and gives new values for the
// other matched columns: that row is updated. A row the table does not have (or has more
// than once, or that lies outside the rows the user may change) is refused with its row
// number and the reason; no row is ever added, so an import never makes a second row for a
// key. All updates go in in one transaction, each value as a parameter; the data source's
// dataset is read again afterwards.
//
// Values: numbers as in MyImport ("1,234.5" is a number); dates as the spreadsheet's date
// numbers or as text (2026-12-20, 2026/12/20, 2026.12.20, 20261220, 2026年12月20日); an
// empty cell empties the field. A key appearing twice in the file is refused the second
// time. A click needs the host's import right on the table (as MyImport).

#include "myimport.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace hostdb { class Connection; class DataSource; }

namespace tessik {

struct KeyedImportResult {
    bool chosen = false;
    bool read = false;
    QString file;
    QStringList columns;            // the matched captions, in sheet order
    int rows = 0;                   // data rows met (blank rows left out)
    int updated = 0;
    QList<ImportRefusal> refused;
    QStringList otherSheets;        // "工作表「X」的列标题与「Y」不同，其中的K行未导入。"
    QString error;
};

class TESSIK_EXPORT KeyedImport : public QObject {
    Q_OBJECT
public:
    explicit KeyedImport(QObject *parent = nullptr);
    ~KeyedImport() override;

    void setConnection(hostdb::Connection *conn) { m_conn = conn; }
    void setTableName(const QString &table) { m_table = table; }
    void setUserName(const QString &user) { m_user = user; }
    // Read again after an import.
    void setDataSource(hostdb::DataSource *source);
    // The fields that find a row (all must be in the file).
    void setKeyFields(const QStringList &fields) { m_keys = fields; }
    // A condition on the table's rows that may be changed (trusted text of the caller: names
    // from the context, no values of the file); empty: every row.
    void setRowCondition(const QString &condition) { m_condition = condition; }
    // The reason given for a row the table does not have.
    void setMissingText(const QString &text) { m_missing = text; }
    void setParentWidget(QWidget *parent) { m_parentWidget = parent; }
    // Test seam: the file chooser ("" for Cancel); empty: the dialog.
    void setFileChooser(std::function<QString(QWidget *)> chooser) { m_chooser = std::move(chooser); }

    bool mayImport() const;
    // A click: right, file, import, message. Returns the outcome.
    KeyedImportResult Click();
    KeyedImportResult importFile(const QString &file);
    KeyedImportResult importSheet(const SheetData &sheet);
    // Every worksheet whose caption row is the first one's, in order; the others are named.
    KeyedImportResult importWorkbook(const WorkbookData &book);
    static QString resultText(const KeyedImportResult &result);

signals:
    void imported(int updated);

private:
    // `rowSheet`: the worksheet of each row of `sheet` when rows of several were put together.
    KeyedImportResult importRows(const SheetData &sheet, const QStringList &rowSheet);

    hostdb::Connection *m_conn = nullptr;
    QString m_table;
    QString m_user;
    QPointer<hostdb::DataSource> m_source;
    QStringList m_keys;
    QString m_condition;
    QString m_missing;
    QWidget *m_parentWidget = nullptr;
    std::function<QString(QWidget *)> m_chooser;
};

// A sheet cell as a date: a date number of the spreadsheet or a date text; false when it is
// none.
TESSIK_EXPORT bool sheetDate(const SheetCell &cell, QDate *date);

} // namespace tessik
