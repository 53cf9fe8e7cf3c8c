#pragma once
// Inside of the grid export: the progress pacer and the writers of each format.

#include "gridexport.h"

#include <QElapsedTimer>

#include <memory>

class QIODevice;

namespace tessik::exportimpl {

// Shows the export's progress, paced by time: nothing for a short export; after
// progressDelayMs an update at most every progressIntervalMs. The clock is read every 256
// rows only.
class ExportPacer {
public:
    ExportPacer(Progress *progress, int rows, const ExportOptions &options);
    ~ExportPacer();
    void row(int row)
    {
        if ((row & 255) == 0 && row > 0)
            check(row);
    }
    // Whether row() would show the progress now.
    bool due(int row) const
    {
        if ((row & 255) != 0 || row == 0)
            return false;
        const qint64 now = m_clock.elapsed();
        return now >= m_delay && (m_last < 0 || now - m_last >= m_interval);
    }
    void finish();

private:
    void check(int row);
    Progress *m_progress;
    int m_rows;
    int m_delay;
    int m_interval;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    bool m_shown = false;
};

// A cell's text as UTF-8 bytes (what the text formats write), without a QString: `data`
// points into the table's own storage or into `buffer`, valid until the next call.
struct Utf8Cell {
    ExportCell::Type type = ExportCell::Empty;
    const char *data = nullptr;
    qsizetype size = 0;
    char buffer[48];
};

// Offered by tables that keep their values as UTF-8 (the datasets). A reader's row() fills
// one Utf8Cell per column with the very bytes that the UTF-8 form of cell()'s text would be;
// a cell whose `data` is null only cell() can give. Readers only read the table: several may
// read it at once on different threads (each used by one thread at a time) while nothing
// changes it.
class Utf8Cells {
public:
    class Reader {
    public:
        virtual ~Reader() = default;
        virtual void row(int row, Utf8Cell *out) = 0;
    };
    virtual ~Utf8Cells() = default;
    virtual std::unique_ptr<Reader> utf8Reader() const = 0;
};

// Text formats. Every writer returns false with `error` when the device refuses bytes.
bool writeDelimited(const ExportTable &table, QIODevice *out, ExportPacer &pacer, char separator,
                    QString *error);
bool writeHtml(const ExportTable &table, QIODevice *out, ExportPacer &pacer,
               const ExportOptions &options, QString *error);
bool writeRtf(const ExportTable &table, QIODevice *out, ExportPacer &pacer, QString *error);

// Spreadsheets.
bool writeXls(const ExportTable &table, QIODevice *out, ExportPacer &pacer,
              const ExportOptions &options, QString *error);
bool writeXlsx(const ExportTable &table, const QString &path, ExportPacer &pacer,
               const ExportOptions &options, QString *error);

// An OLE2 compound file (version 3, 512-byte sectors) holding one stream "Workbook".
TESSIK_EXPORT QByteArray compoundFile(const QByteArray &workbook);
// The bytes before and after a Workbook stream of `streamSize` bytes (at least 4096; the
// caller fills its last sector with zeros): the header, then the directory, allocation and
// DIFAT sectors.
void compoundParts(qsizetype streamSize, QByteArray *head, QByteArray *tail);
// Days since 1899-12-30 with the time as a fraction (the spreadsheet's date number).
double spreadsheetDate(const QDateTime &dateTime);
// Sheet names for `rows` data rows when one sheet holds at most `perSheet`.
QStringList sheetNames(const QString &base, int rows, int perSheet);

} // namespace tessik::exportimpl
