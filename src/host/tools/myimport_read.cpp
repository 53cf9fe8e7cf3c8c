// The import's readers of csv and xlsx files, what the readers share, and the choice of reader
// by the file's suffix. The xls reader is in myimport_xls.cpp, the zip reader in
// myimport_zip.cpp.
#include "myimport.h"
#include "myimport_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace tessik {

namespace importimpl {

// Turns a csv or xlsx file into a WorkbookData and picks the reader by the file's suffix. A csv
// goes from bytes to text to rows and gives one sheet. For an xlsx the parts are read in a fixed
// order: first the workbook with its sheet list and date system, then the shared texts and the
// cell formats, and last each worksheet, whose cells hold mere indexes into the earlier parts. One
// XlsxContext carries those tables and a single cell budget through all worksheets of a file. The
// helpers at the top give numbers, day numbers and format codes one meaning for the readers.
QString damagedXlsx() { return QStringLiteral("文件已损坏或不是有效的xlsx文件。"); }
QString damagedXls() { return QStringLiteral("文件已损坏或不是有效的xls文件。"); }
QString tooLarge()
{
    return QStringLiteral("文件中的单元格过多或过于分散，无法导入。");
}

QString numberText(double v)
{
    // Whole numbers go through qint64, which prints them without an exponent; the bound of 1e15
    // keeps the cast within range.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    // Fifteen significant digits drop the noise of binary fractions: 0.1 + 0.2 gives "0.3", not
    // "0.30000000000000004". A whole number of 1e15 comes out in exponent form, as "1e+15".
    return QString::number(v, 'g', 15);
}

QDateTime dayNumberToDateTime(double day, bool system1904)
{
    // 2958465 is 9999-12-31 in the 1900 system, so this is the first day past the range. Testing
    // before the multiplication also keeps infinities, NaN and huge values away from llround and
    // the integer cast.
    if (!std::isfinite(day) || day < 0 || day >= 2958466.0)
        return QDateTime();
    // The whole value is rounded before it is split into days and seconds, so that a rounded-up
    // time carries into the next day: 1.999999 is 172799.91 seconds, becomes 172800 and so day 2
    // at 00:00:00. Rounding the time alone could give second 86400, which is no time of day.
    const qint64 seconds = qint64(std::llround(day * 86400.0));
    qint64 days = seconds / 86400;
    const int secondOfDay = int(seconds % 86400);
    QDate date;
    // The two starting dates of the 1900 system meet around the day that never was: day 59 is
    // 1899-12-31 plus 59 days, 28 February 1900, and day 61 is 1899-12-30 plus 61 days, 1 March
    // 1900.
    if (system1904) {
        date = QDate(1904, 1, 1).addDays(days);
    } else {
        // The 1900 system counts a 29 February 1900 (day 60) that never was: days before it
        // count from 31 December 1899.
        date = days < 60 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
    }
    // The bound at the top fits the 1900 system before rounding. A 1904 day number lies about four
    // years later, and a time just before midnight on the last day can round up into the year
    // 10000, so the year is tested again here.
    if (!date.isValid() || date.year() > 9999)
        return QDateTime();
    return QDateTime(date, QTime(0, 0).addSecs(secondOfDay));
}

QString dayNumberText(double day, bool system1904)
{
    const QDateTime dt = dayNumberToDateTime(day, system1904);
    if (!dt.isValid())
        return QString();
    // A value below 1 has no day part and is shown as a time alone: 0.354166667 rounds to 30600
    // seconds and gives "08:30:00". In the 1904 system this also holds for day 0, so 1904-01-01
    // itself is shown as a time.
    if (day < 1)
        return dt.time().toString(QStringLiteral("HH:mm:ss"));
    if (dt.time() == QTime(0, 0))
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Relies on dayNumberText returning an empty text for a number outside the date range. Such a cell
// falls back to a plain number, so -1 under a date format becomes the Number "-1" and its value is
// not lost. The raw day number stays in `number` in both cases.
SheetCell dateCell(double day, bool system1904, bool formula)
{
    SheetCell cell;
    cell.formula = formula;
    cell.number = day;
    const QString text = dayNumberText(day, system1904);
    if (text.isEmpty()) {
        cell.type = SheetCell::Number;
        cell.text = numberText(day);
    } else {
        cell.type = SheetCell::Date;
        cell.text = text;
    }
    return cell;
}

// readStyles asks this just for ids to which the file gives no format code of its own.
bool isBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47)
        || (id >= 50 && id <= 58);
}

// Scans the code until the first date or time letter that is really a placeholder. "yyyy-mm-dd" is
// a date at its first letter, while 0.00"m" and [Red]0.00 are not, because quoted and bracketed
// parts are skipped. An empty code is no date.
bool isDateFormatCode(const QString &code)
{
    // The first section is the one of positive numbers and dates.
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            if (c == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        switch (c.unicode()) {
        case '"':
            quoted = true;
            break;
        case '\\':
        case '_':
        case '*':
            // Steps over the character after the sign, so that the d in \d is not taken for a day.
            // When the sign is the last character, the index passes the end and the loop stops.
            ++i;   // the next character is shown as it is (or fills)
            break;
        case ';':
            // Reaching the end of the first section without a date letter settles the matter;
            // letters in later sections do not count, so "0;yyyy" is no date.
            return false;
        case '[': {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i);
            if (end < 0)
                return false;
            // [h], [mm], [ss]: elapsed time; anything else is a colour, a condition or a locale
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            // Just a run of one and the same letter counts: "[hh]" is elapsed hours, whereas
            // "[Red]" or "[$-409]" fails the comparison with its first character.
            if (!inner.isEmpty()
                && std::all_of(inner.begin(), inner.end(), [&](QChar ch) { return ch == inner.at(0); })
                && (inner.at(0) == QLatin1Char('h') || inner.at(0) == QLatin1Char('m')
                    || inner.at(0) == QLatin1Char('s')))
                return true;
            // Continues after the closing bracket; otherwise the d of "[Red]" would make a plain
            // number format a date.
            i = end;
            break;
        }
        default: {
            const char16_t l = c.toLower().unicode();
            if (l == u'd' || l == u'm' || l == u'y' || l == u'h' || l == u's')
                return true;
            break;
        }
        }
    }
    return false;
}

// Returns nothing even when it gives up, so the caller must ask budget->exceeded() after each
// call. Cells arriving out of column order are fine, as the row grows on demand and the gaps stay
// Empty.
void setCell(SheetRow *row, int column, const SheetCell &cell, CellBudget *budget)
{
    if (column < 0 || column >= kMaxColumns || cell.type == SheetCell::Empty)
        return;
    if (row->cells.size() <= column) {
        // The places are charged and tested before the row is enlarged, so the memory is never
        // taken for a refused row. With one value in the last column of each row, every row costs
        // 16384 places; the 62nd brings them to 1015808, above 1000000 + 16 * 61, and is refused.
        budget->places += column + 1 - row->cells.size();
        if (budget->exceeded())
            return;
        row->cells.resize(column + 1);
    }
    // A second cell for the same column replaces the first and is counted as a value once, so
    // repeated cells cannot raise the allowance.
    if (row->cells.at(column).type == SheetCell::Empty)
        ++budget->values;
    row->cells[column] = cell;
}

// Errors and formulas without a result count as values too, so a row holding nothing else is still
// kept.
bool hasValue(const SheetRow &row)
{
    for (const SheetCell &c : row.cells)
        if (c.type != SheetCell::Empty)
            return true;
    return false;
}

} // namespace importimpl

using namespace importimpl;

QString cellName(int column, int row)
{
    QString letters;
    // Column letters have no zero digit, hence the minus one in both steps. Column 25 gives Z and
    // stops; column 26 starts with c = 27, gives A, goes on with c = 1 and gives A again, so "AA".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

// --- csv ----------------------------------------------------------------------------------

QString decodeCsvBytes(const QByteArray &bytes)
{
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    // Stateless makes a character cut off at the end of the bytes count as an error; otherwise the
    // decoder would wait for the rest and report nothing.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder's result is lazy: the bytes are decoded when it is turned into a QString. Keep
    // the explicit type, since hasError() below says something about this text only once that has
    // happened.
    QString text = utf8(b);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GBK");
    // Qt knows GBK by name only where its build supports it; without that the system's local
    // encoding is used.
    if (gbk.isValid())
        return gbk(b);
    return QString::fromLocal8Bit(b);
}

QString unmarkedFormulaText(const QString &field)
{
    // The csv and txt exports put one apostrophe before a text a spreadsheet would take for a
    // formula (= + - @, tab or carriage return first, after any apostrophes); reading such a
    // file back takes exactly that one away, so "''=x" is "'=x" again and "'=x" is "=x".
    qsizetype i = 0;
    while (i < field.size() && field.at(i) == QLatin1Char('\''))
        ++i;
    // A field without a leading apostrophe, or made of apostrophes alone, stays as it is. So does
    // "'abc", because the first other character is none of the marked ones.
    if (i == 0 || i == field.size())
        return field;
    const QChar c = field.at(i);
    if (c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@')
        || c == QLatin1Char('\t') || c == QLatin1Char('\r'))
        return field.mid(1);
    return field;
}

// Walks the text once, with `quoted` telling whether commas and line breaks are content. A quote
// opens a quoted field just at the field's start, so a"b stays as written; text after a closing
// quote is joined to the field, so "a"b gives ab. A quote that is never closed takes the rest of
// the text into its field.
SheetData parseCsv(const QString &text)
{
    SheetData sheet;
    SheetRow row;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    int number = 1;
    // An empty field still adds an Empty cell, which keeps the following fields in their columns.
    // The export's apostrophe is removed from quoted and unquoted fields alike.
    auto endField = [&] {
        SheetCell cell;
        if (!field.isEmpty()) {
            cell.type = SheetCell::Text;
            cell.text = unmarkedFormulaText(field);
        }
        row.cells << cell;
        field.clear();
        fieldStarted = false;
    };
    auto endRow = [&] {
        endField();
        // The number is taken before blank lines are dropped, so "a", a blank line and "b" give
        // rows 1 and 3. Line breaks inside quotes do not count, since they do not reach endRow.
        row.number = number++;
        row.fieldCount = int(row.cells.size());
        // a line with nothing on it is no row
        if (!(row.cells.size() == 1 && row.cells.first().type == SheetCell::Empty))
            sheet.rows << row;
        row = SheetRow();
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote is one quote of the text and a single one ends the
                // quoting, so "a""b" gives a"b.
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF is taken as one break; handled separately, each line would be followed by a
            // blank one and the row numbers would double.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRow();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // Ends a last line that has no line break. A text that does end with a break has nothing
    // pending here and gets no extra row, while a last line "a," still gets its second, empty
    // field.
    if (fieldStarted || !field.isEmpty() || !row.cells.isEmpty())
        endRow();
    return sheet;
}

bool readCsvFile(const QString &file, WorkbookData *book, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法打开文件：") + QDir::toNativeSeparators(file);
        return false;
    }
    SheetData sheet = parseCsv(decodeCsvBytes(f.readAll()));
    sheet.name = QFileInfo(file).completeBaseName();
    book->sheets = { sheet };
    return true;
}

// --- xlsx ---------------------------------------------------------------------------------

namespace {

struct SheetPart {
    QString name;
    QString path;
};

// An attribute by its local name (prefixes differ between programs); the view lives as long
// as `attributes`.
QStringView attribute(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    for (const QXmlStreamAttribute &a : attributes)
        if (a.name() == name)
            return a.value();
    // A missing attribute is a null view, which reads as an empty text or as 0, so callers need no
    // separate test for it.
    return {};
}

bool isTrue(QStringView v)
{
    return v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// The worksheets of the workbook in its order, and its date system. A package without a
// workbook part is read as its first sheet part alone.
bool readWorkbook(const ZipReader &zip, QList<SheetPart> *parts, bool *system1904, QString *error)
{
    const QString workbookName = QStringLiteral("xl/workbook.xml");
    if (!zip.contains(workbookName)) {
        parts->append({ QStringLiteral("Sheet1"), QStringLiteral("xl/worksheets/sheet1.xml") });
        return true;
    }
    QByteArray workbook, rels;
    if (!zip.read(workbookName, &workbook, error))
        return false;
    QHash<QString, QString> targets;   // relationship id -> worksheet part
    const QString relsName = QStringLiteral("xl/_rels/workbook.xml.rels");
    if (zip.contains(relsName)) {
        if (!zip.read(relsName, &rels, error))
            return false;
        QXmlStreamReader r(rels);
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement() || r.name() != QLatin1String("Relationship"))
                continue;
            const QXmlStreamAttributes a = r.attributes();
            // Just the end of the type is compared, because the address before it differs between
            // the strict and transitional forms of the format. The slash keeps "/chartsheet" from
            // matching.
            if (!attribute(a, QLatin1String("Type")).endsWith(QLatin1String("/worksheet")))
                continue;
            const QString target = attribute(a, QLatin1String("Target")).toString();
            // Targets are relative to the folder of the workbook part unless they begin with a
            // slash: "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" both become
            // "xl/worksheets/sheet1.xml", the form in which the zip lists its entries.
            const QString path = target.startsWith(QLatin1Char('/'))
                ? QDir::cleanPath(target.mid(1))
                : QDir::cleanPath(QStringLiteral("xl/") + target);
            targets.insert(attribute(a, QLatin1String("Id")).toString(), path);
        }
        if (r.hasError()) {
            *error = damagedXlsx();
            return false;
        }
    }
    QXmlStreamReader w(workbook);
    while (!w.atEnd()) {
        w.readNext();
        if (!w.isStartElement())
            continue;
        const QXmlStreamAttributes a = w.attributes();
        if (w.name() == QLatin1String("workbookPr")) {
            *system1904 = isTrue(attribute(a, QLatin1String("date1904")));
        } else if (w.name() == QLatin1String("sheet")) {
            // Finds r:id by its local name; the element's sheetId is a different attribute and
            // does not match.
            const QString id = attribute(a, QLatin1String("id")).toString();
            const auto it = targets.constFind(id);
            if (it != targets.constEnd())   // chart sheets have no worksheet part
                parts->append({ attribute(a, QLatin1String("name")).toString(), it.value() });
        }
    }
    if (w.hasError()) {
        *error = damagedXlsx();
        return false;
    }
    // Without any worksheet relationship the usual path of the first sheet is tried. When
    // relationships exist but no sheet refers to one, the list stays empty and readXlsxBytes
    // refuses the file.
    if (parts->isEmpty() && targets.isEmpty())
        parts->append({ QStringLiteral("Sheet1"), QStringLiteral("xl/worksheets/sheet1.xml") });
    return true;
}

// Collects one text per si element, joining the t parts of its formatted runs: runs "AB" and "C"
// give "ABC". Phonetic hints (rPh) are left out. A missing part is no error here; `present` lets
// readWorksheet refuse the file if a cell refers to a shared text after all.
bool readSharedStrings(const ZipReader &zip, QStringList *shared, bool *present, QString *error)
{
    const QString name = QStringLiteral("xl/sharedStrings.xml");
    *present = zip.contains(name);
    if (!*present)
        return true;
    QByteArray bytes;
    if (!zip.read(name, &bytes, error))
        return false;
    QXmlStreamReader x(bytes);
    QString current;
    int inText = 0;
    int phonetic = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const QStringView n = x.name();
            if (n == QLatin1String("si"))
                current.clear();
            else if (n == QLatin1String("rPh"))
                ++phonetic;
            else if (n == QLatin1String("t") && !phonetic)
                ++inText;
        } else if (x.isEndElement()) {
            // Empty texts are appended as well, because cells refer to these texts by position and
            // a skipped one would shift all that follow.
            const QStringView n = x.name();
            if (n == QLatin1String("si"))
                shared->append(current);
            else if (n == QLatin1String("rPh"))
                --phonetic;
            else if (n == QLatin1String("t") && inText)
                --inText;
        } else if (x.isCharacters() && inText) {
            current += x.text();
        }
    }
    if (x.hasError()) {
        *error = damagedXlsx();
        return false;
    }
    return true;
}

// Which cell formats (the s= index of a cell) show dates.
bool readStyles(const ZipReader &zip, QList<bool> *dateStyles, QString *error)
{
    const QString name = QStringLiteral("xl/styles.xml");
    if (!zip.contains(name))
        return true;
    QByteArray bytes;
    if (!zip.read(name, &bytes, error))
        return false;
    QHash<int, bool> customDate;   // numFmtId -> shows a date
    QXmlStreamReader x(bytes);
    bool inCellXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const QStringView n = x.name();
            const QXmlStreamAttributes a = x.attributes();
            if (n == QLatin1String("numFmt")) {
                customDate.insert(attribute(a, QLatin1String("numFmtId")).toInt(),
                                  isDateFormatCode(attribute(a, QLatin1String("formatCode")).toString()));
            } else if (n == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (n == QLatin1String("xf") && inCellXfs) {
                // The xf elements of cellStyleXfs are passed over, since counting them would shift
                // the indexes. A format code from the file wins over the built-in meaning of its
                // id; this relies on numFmts standing before cellXfs, as the format prescribes.
                const int id = attribute(a, QLatin1String("numFmtId")).toInt();
                const auto it = customDate.constFind(id);
                dateStyles->append(it != customDate.constEnd() ? it.value() : isBuiltInDateFormat(id));
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    if (x.hasError()) {
        *error = damagedXlsx();
        return false;
    }
    return true;
}

// "B3" -> column 1, row 3; false when it is no cell reference.
bool parseReference(QStringView ref, int *column, int *row)
{
    int col = 0, letters = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t u = ref.at(i).toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        // Letters are digits from 1 to 26: for "AB", A gives 1 and B gives 1 * 26 + 2 = 28, so
        // column 27 counted from 0. The limit of three letters keeps the sum far from overflow;
        // columns past the sheet's limit are dropped later by setCell.
        col = col * 26 + (u - u'A' + 1);
        if (++letters > 3)
            return false;
    }
    if (!letters)
        return false;
    *column = col - 1;
    if (row) {
        bool ok = false;
        const int r = ref.mid(i).toInt(&ok);
        if (!ok || r < 1 || r > kMaxRows)
            return false;
        *row = r;
    }
    return true;
}

// The pointers refer to lists owned by readXlsxBytes, which must outlive the reading of the
// worksheets. The budget is deliberately not reset per sheet, so it limits the whole file.
struct XlsxContext {
    const QStringList *shared = nullptr;
    bool sharedPresent = false;
    const QList<bool> *dateStyles = nullptr;
    bool system1904 = false;
    CellBudget budget;
};

// A cell is built in two steps: its start tag clears the collected state, the elements inside fill
// the texts, and its end tag turns them into a SheetCell by the cell's type. On false the sheet
// may hold part of the rows and must be discarded.
bool readWorksheet(const QByteArray &bytes, XlsxContext &ctx, SheetData *sheet, QString *error)
{
    QXmlStreamReader x(bytes);
    SheetRow row;
    bool inRow = false;
    int lastRow = 0;
    int col = -1;
    QString type, value, inlineText, formulaText;
    int style = 0;
    bool inValue = false, inInline = false, inFormula = false, cellHasValue = false, hasFormula = false;
    int phonetic = 0;
    auto flushRow = [&] {
        if (importimpl::hasValue(row))
            sheet->rows << row;
        row = SheetRow();
        inRow = false;
    };
    auto fail = [&](const QString &message) {
        *error = message;
        return false;
    };
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const QStringView n = x.name();
            if (n == QLatin1String("c")) {
                const QXmlStreamAttributes a = x.attributes();
                const QStringView ref = attribute(a, QLatin1String("r"));
                int c = -1;
                // A cell without a usable reference follows the one before it: after C comes D,
                // and at the start of a row, where col is -1, comes A.
                if (ref.isEmpty() || !parseReference(ref, &c, nullptr))
                    c = col + 1;
                col = c;
                type = attribute(a, QLatin1String("t")).toString();
                style = attribute(a, QLatin1String("s")).toInt();
                value.clear();
                inlineText.clear();
                formulaText.clear();
                cellHasValue = hasFormula = false;
            } else if (n == QLatin1String("v")) {
                inValue = true;
                // Set by the element itself, even when it is empty, so a formula whose result is
                // an empty text counts as computed and does not become Uncomputed.
                cellHasValue = true;
            } else if (n == QLatin1String("f")) {
                inFormula = true;
                hasFormula = true;
            } else if (n == QLatin1String("is")) {
                inInline = true;
                cellHasValue = true;
            } else if (n == QLatin1String("rPh")) {
                ++phonetic;
            } else if (n == QLatin1String("row")) {
                if (inRow)
                    flushRow();
                inRow = true;
                const int r = attribute(x.attributes(), QLatin1String("r")).toInt();
                // A missing or impossible row number is replaced by the one after the previous
                // row, so refusals can still name a row.
                row.number = r > 0 && r <= kMaxRows ? r : lastRow + 1;
                lastRow = row.number;
                col = -1;
            } else if (n == QLatin1String("mergeCell")) {
                const QString ref = attribute(x.attributes(), QLatin1String("ref")).toString();
                // A reference to one cell has no colon; first and last are then the same corner
                // and the area is that single cell.
                const QStringList corners = ref.split(QLatin1Char(':'));
                CellRange range;
                if (corners.size() <= 2
                    && parseReference(corners.first(), &range.left, &range.top)
                    && parseReference(corners.last(), &range.right, &range.bottom)) {
                    if (range.right < range.left)
                        std::swap(range.left, range.right);
                    if (range.bottom < range.top)
                        std::swap(range.top, range.bottom);
                    sheet->merged << range;
                }
            }
        } else if (x.isEndElement()) {
            const QStringView n = x.name();
            if (n == QLatin1String("v")) {
                inValue = false;
            } else if (n == QLatin1String("f")) {
                inFormula = false;
            } else if (n == QLatin1String("is")) {
                inInline = false;
            } else if (n == QLatin1String("rPh")) {
                --phonetic;
            } else if (n == QLatin1String("c")) {
                SheetCell cell;
                cell.formula = hasFormula;
                // The trimmed form serves indexes, numbers and codes; text results use `value`
                // itself, so their leading and trailing spaces survive.
                const QString v = value.trimmed();
                if (hasFormula && !cellHasValue) {
                    // a formula the writing program never computed
                    cell.type = SheetCell::Uncomputed;
                    // Cells that share a formula may carry an empty f element, as the formula then
                    // stands in another cell; they get a placeholder text.
                    cell.text = formulaText.isEmpty() ? QStringLiteral("=…") : QLatin1Char('=') + formulaText;
                } else if (type == QLatin1String("s")) {
                    if (!ctx.sharedPresent)
                        return fail(damagedXlsx());   // a shared text without the shared texts
                    bool ok = false;
                    const int i = v.toInt(&ok);
                    if (!ok || i < 0 || i >= ctx.shared->size())
                        return fail(damagedXlsx());
                    if (!ctx.shared->at(i).isEmpty()) {
                        cell.type = SheetCell::Text;
                        cell.text = ctx.shared->at(i);
                    }
                } else if (type == QLatin1String("inlineStr")) {
                    if (!inlineText.isEmpty()) {
                        cell.type = SheetCell::Text;
                        cell.text = inlineText;
                    }
                } else if (type == QLatin1String("str")) {
                    if (!value.isEmpty()) {
                        cell.type = SheetCell::Text;
                        cell.text = value;
                    }
                } else if (type == QLatin1String("e")) {
                    cell.type = SheetCell::Error;
                    cell.text = v.isEmpty() ? QStringLiteral("#VALUE!") : v;
                } else if (type == QLatin1String("b")) {
                    if (!v.isEmpty()) {
                        cell.type = SheetCell::Boolean;
                        cell.number = v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
                        cell.text = cell.number ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                    }
                } else if (type == QLatin1String("d")) {
                    // a date written as its ISO text
                    QDateTime dt = QDateTime::fromString(v, Qt::ISODate);
                    if (!dt.isValid())
                        dt = QDateTime(QDate::fromString(v, Qt::ISODate), QTime(0, 0));
                    if (dt.isValid()) {
                        // Turns the date back into a day number so that it takes the same path as
                        // other dates: 2026-03-05 gives 46086. Counting from 1899-12-30 is one too
                        // high before 1 March 1900, so 28 February gives 60 and is corrected to
                        // 59, which dayNumberToDateTime expects.
                        const QDate epoch = ctx.system1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
                        double day = double(epoch.daysTo(dt.date()))
                            + dt.time().msecsSinceStartOfDay() / 86400000.0;
                        if (!ctx.system1904 && day < 61)
                            day -= 1;
                        cell = dateCell(day, ctx.system1904, hasFormula);
                    } else if (!v.isEmpty()) {
                        cell.type = SheetCell::Text;
                        cell.text = v;
                    }
                } else if (!v.isEmpty()) {
                    bool ok = false;
                    const double d = v.toDouble(&ok);
                    if (ok && std::isfinite(d)) {
                        // A style index outside the list is treated as no date format rather than
                        // as damage.
                        if (style >= 0 && style < ctx.dateStyles->size() && ctx.dateStyles->at(style)) {
                            cell = dateCell(d, ctx.system1904, hasFormula);
                        } else {
                            cell.type = SheetCell::Number;
                            cell.number = d;
                            cell.text = numberText(d);
                        }
                    } else {
                        // Content that is no finite number is kept as text, so that the import can
                        // show it to the user rather than lose it.
                        cell.type = SheetCell::Text;
                        cell.text = value;
                    }
                }
                if (inRow) {
                    setCell(&row, col, cell, &ctx.budget);
                    // setCell drops a cell silently once the budget is exceeded, so without this
                    // test rows would go missing unnoticed.
                    if (ctx.budget.exceeded())
                        return fail(tooLarge());
                }
            } else if (n == QLatin1String("row")) {
                flushRow();
            }
        } else if (x.isCharacters()) {
            // Text may arrive in several pieces, hence the appending. Text outside these three
            // elements, such as page headers, is ignored.
            if (inValue)
                value += x.text();
            else if (inFormula)
                formulaText += x.text();
            else if (inInline && !phonetic)
                inlineText += x.text();
        }
    }
    if (x.hasError())
        return fail(damagedXlsx());
    if (inRow)
        flushRow();
    return true;
}

} // namespace

bool readXlsxBytes(const QByteArray &bytes, WorkbookData *book, QString *error)
{
    book->sheets.clear();
    ZipReader zip;
    if (!zip.openBytes(bytes, error))
        return false;
    QList<SheetPart> parts;
    XlsxContext ctx;
    if (!readWorkbook(zip, &parts, &ctx.system1904, error))
        return false;
    QStringList shared;
    QList<bool> dateStyles;
    // Both tables must be complete before the first worksheet is read, since its cells are
    // resolved against them at once.
    if (!readSharedStrings(zip, &shared, &ctx.sharedPresent, error)
        || !readStyles(zip, &dateStyles, error))
        return false;
    ctx.shared = &shared;
    ctx.dateStyles = &dateStyles;
    if (parts.isEmpty()) {
        *error = damagedXlsx();
        return false;
    }
    for (const SheetPart &part : std::as_const(parts)) {
        QByteArray xml;
        if (!zip.read(part.path, &xml, error))
            return false;
        SheetData sheet;
        sheet.name = part.name;
        if (!readWorksheet(xml, ctx, &sheet, error)) {
            book->sheets.clear();
            return false;
        }
        book->sheets << sheet;
    }
    return true;
}

bool readXlsxFile(const QString &file, WorkbookData *book, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法打开文件：") + QDir::toNativeSeparators(file);
        return false;
    }
    return readXlsxBytes(f.readAll(), book, error);
}

bool readXlsFile(const QString &file, WorkbookData *book, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法打开文件：") + QDir::toNativeSeparators(file);
        return false;
    }
    return readXlsBytes(f.readAll(), book, error);
}

bool readSheetFile(const QString &file, WorkbookData *book, QString *error)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    // Tested before the suffix, so a wrong path is reported as a missing file and not as an
    // unsupported format. From here on the suffix alone decides: a renamed file goes to the reader
    // of its new suffix, whatever it contains.
    if (!QFileInfo::exists(file)) {
        *error = QStringLiteral("文件不存在：") + QDir::toNativeSeparators(file);
        return false;
    }
    if (suffix == QLatin1String("csv"))
        return readCsvFile(file, book, error);
    if (suffix == QLatin1String("xls"))
        return readXlsFile(file, book, error);
    if (suffix == QLatin1String("xlsx"))
        return readXlsxFile(file, book, error);
    *error = QStringLiteral("只能导入csv、xls或xlsx格式的文件。");
    return false;
}

} // namespace tessik
