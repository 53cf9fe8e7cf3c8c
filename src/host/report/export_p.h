#pragma once
// Inside of the grid export: the progress pacer and the writers of each format.

#include "gridexport.h"

#include <QElapsedTimer>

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
