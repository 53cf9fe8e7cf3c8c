#pragma once
// What the import's readers share: cell values, day numbers and number formats.

#include "myimport.h"

#include <QDateTime>

namespace tessik::importimpl {

// Cells beyond these are not kept (the largest sheet of either format).
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;

// The shortest text of a number as a spreadsheet shows it ("1001", "2.25").
QString numberText(double v);

// A spreadsheet day number (1900 system: 1 = 1900-01-01, with the program's 29 February
// 1900 counted; 1904 system: 0 = 1904-01-01) as a date-time, rounded to the second;
// invalid below 0 or after 9999-12-31.
QDateTime dayNumberToDateTime(double day, bool system1904);
// Its text: "2026-03-05", "2026-03-05 08:30:00", or "08:30:00" for a time of day alone.
QString dayNumberText(double day, bool system1904);
// The cell of a day number; a number cell when the number is no date.
SheetCell dateCell(double day, bool system1904, bool formula);

// Whether a number format shows a date or a time: the built-in formats 14-22, 45-47 and the
// East Asian 27-36 and 50-58, or a format code with a day, month, year, hour or second part
// outside quoted texts, escapes and bracketed colours.
bool isBuiltInDateFormat(int id);
bool isDateFormatCode(const QString &code);

// Cells kept so far: a row is as wide as its last value, and a file whose rows are far wider
// than their values (a single value at the last column of every row) is refused rather than
// made into millions of empty cells.
struct CellBudget {
    qint64 places = 0;
    qint64 values = 0;
    bool exceeded() const { return places > 1000000 + 16 * values; }
};
// Puts a cell into a row (columns beyond the limit are dropped; empty cells add nothing).
void setCell(SheetRow *row, int column, const SheetCell &cell, CellBudget *budget);
// Whether a row holds any value.
bool hasValue(const SheetRow &row);

QString damagedXlsx();
QString damagedXls();
// The file's cells are too many or too spread out to be read.
QString tooLarge();

} // namespace tessik::importimpl
