// Readers of the exported files for the tests (see readers.h).

#include "readers.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QXmlStreamReader>

#include <freexl.h>

#include <cmath>

namespace readers {


// Turns exported files back into plain cells or strings that tests can compare. The xls reader
// walks the workbook through FreeXL, the xlsx reader parses JSON printed by a helper process, and
// the CSV, text, HTML and RTF readers work on bytes already in memory. Readers with an error
// parameter return false and fill it on a failure they detect. They append to the caller's list
// without clearing it, so the list should start empty, and after a failure it may hold what was
// read so far.
bool readXls(const QString &file, QList<Sheet> *sheets, QString *error)
{
    const void *h = nullptr;
    const QByteArray path = QFile::encodeName(file);
    int rc = freexl_open(path.constData(), &h);
    if (rc != FREEXL_OK) {
        *error = QStringLiteral("freexl_open: %1").arg(rc);
        return false;
    }
    unsigned int count = 0;
    freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count);
    for (unsigned short s = 0; s < count; ++s) {
        Sheet sheet;
        // The dimension and cell calls below act on the active worksheet, so the selection has to
        // come first.
        freexl_select_active_worksheet(h, s);
        unsigned int rows = 0;
        unsigned short cols = 0;
        freexl_worksheet_dimensions(h, &rows, &cols);
        for (unsigned int r = 0; r < rows; ++r) {
            QList<Cell> row;
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                rc = freexl_get_cell_value(h, r, c, &v);
                if (rc != FREEXL_OK) {
                    *error = QStringLiteral("cell %1,%2: %3").arg(r).arg(c).arg(rc);
                    // The handle is open by now, so this early return has to close it too. Sheets
                    // completed before the bad cell stay in the list.
                    freexl_close(h);
                    return false;
                }
                Cell cell;
                switch (v.type) {
                // Integer and floating-point storage both become Number, so a test needn't know
                // which one the writer chose.
                case FREEXL_CELL_INT:
                    cell.type = Cell::Number;
                    cell.number = v.value.int_value;
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.type = Cell::Number;
                    cell.number = v.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    cell.type = Cell::Text;
                    // fromUtf8 copies the characters, so the cell stays valid after the handle is
                    // closed.
                    cell.text = QString::fromUtf8(v.value.text_value);
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    cell.type = Cell::Date;
                    // Dates arrive from FreeXL as text. Unlike in readXlsx, number isn't set for
                    // them here.
                    cell.text = QString::fromUtf8(v.value.text_value);
                    break;
                // Other types, such as an empty cell, keep the default Cell but are still added to
                // the row, so later columns keep their positions.
                default:
                    break;
                }
                row << cell;
            }
            sheet << row;
        }
        sheets->append(sheet);
    }
    freexl_close(h);
    return true;
}

bool readXlsx(const QString &file, QList<Sheet> *sheets, QString *error)
{
    QProcess p;
    p.start(QStringLiteral(KORVEX_XLSX_DUMP), { file });
    // waitForFinished also fails if the helper never started or runs longer than 120 seconds. The
    // exit status is tested as well because the exit code means nothing after a crash.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("xlsx_dump: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    // Output without a "sheets" array adds no sheet and still returns true, so a caller should
    // check the sheet count.
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
    for (const QJsonValue &s : doc.object().value(QLatin1String("sheets")).toArray()) {
        Sheet sheet;
        for (const QJsonValue &r : s.toArray()) {
            QList<Cell> row;
            for (const QJsonValue &c : r.toArray()) {
                Cell cell;
                const QJsonObject o = c.toObject();
                // The order of the tests matters: a date carries "n" beside "d", so testing "n"
                // first would turn it into a plain number. An object with none of the three keys
                // keeps the default Cell.
                if (o.contains(QLatin1String("s"))) {
                    cell.type = Cell::Text;
                    cell.text = o.value(QLatin1String("s")).toString();
                } else if (o.contains(QLatin1String("d"))) {
                    cell.type = Cell::Date;
                    cell.text = o.value(QLatin1String("d")).toString();
                    cell.number = o.value(QLatin1String("n")).toDouble();
                } else if (o.contains(QLatin1String("n"))) {
                    cell.type = Cell::Number;
                    cell.number = o.value(QLatin1String("n")).toDouble();
                }
                row << cell;
            }
            sheet << row;
        }
        sheets->append(sheet);
    }
    return true;
}

// Reads one character at a time, with quoted telling whether commas and line ends are data. For
// example, a,"b,""c""" gives the two fields a and b,"c".
QList<QStringList> readCsv(const QByteArray &bytes)
{
    QString t = QString::fromUtf8(bytes);
    if (t.startsWith(QChar(0xFEFF)))
        t.remove(0, 1);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < t.size() && t.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    // Steps over the second quote of a doubled pair, which would otherwise end the
                    // quoted part.
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < t.size() && t.at(i + 1) == QLatin1Char('\n')) {
            row << field;
            field.clear();
            rows << row;
            row.clear();
            ++i;
        } else {
            // A lone CR or LF also lands here and becomes field text, as only the pair CR LF ends
            // a record.
            field += c;
        }
    }
    // Keeps a last record that has no line end. After a final CR LF both are empty, so no extra
    // row appears, while a text ending in "a," still gives a and an empty field.
    if (!field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows << row;
    }
    return rows;
}

// Splits at CR LF and then at tabs, without any quoting, so a tab inside a value would shift the
// columns after it.
QList<QStringList> readTxt(const QByteArray &bytes)
{
    QString t = QString::fromUtf8(bytes);
    if (t.startsWith(QChar(0xFEFF)))
        t.remove(0, 1);
    QList<QStringList> rows;
    const QStringList lines = t.split(QStringLiteral("\r\n"));
    for (const QString &line : lines) {
        // Comparing addresses finds the last element itself, so only the empty piece after the
        // final CR LF is dropped. Blank lines further up stay as rows with one empty field. The
        // loop variable must remain a reference for this.
        if (&line == &lines.last() && line.isEmpty())
            break;
        rows << line.split(QLatin1Char('\t'));
    }
    return rows;
}

// Uses an XML reader, so the page must be well-formed XML, with closed tags such as <br/>.
bool readHtml(const QByteArray &bytes, QList<QStringList> *rows, QString *error)
{
    QXmlStreamReader x(bytes);
    bool inCell = false;
    QString cell;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("tr"))
                rows->append(QStringList());
            else if (x.name() == QLatin1String("td") || x.name() == QLatin1String("th")) {
                inCell = true;
                cell.clear();
            } else if (x.name() == QLatin1String("br") && inCell)
                cell += QLatin1Char('\n');
        } else if (x.isEndElement()
                   && (x.name() == QLatin1String("td") || x.name() == QLatin1String("th"))) {
            inCell = false;
            // Relies on the enclosing tr having already appended a row, since last() needs a
            // non-empty list.
            rows->last() << cell;
        } else if (x.isCharacters() && inCell) {
            // Appends because the text of one cell can arrive in several pieces: a<br/>b comes as
            // a, the break and b.
            cell += x.text();
        }
    }
    // atEnd() is also true after a parse error, so only this test tells a broken page from a
    // finished one.
    if (x.hasError()) {
        *error = QStringLiteral("line %1: %2").arg(x.lineNumber()).arg(x.errorString());
        return false;
    }
    return true;
}

// Scans the bytes once, tracking group depth and collecting text until \cell ends a cell and \row
// ends a row. Cells that no \row follows are not reported.
bool readRtf(const QByteArray &b, QList<QStringList> *rows, QString *error)
{
    if (!b.startsWith("{\\rtf1")) {
        *error = QStringLiteral("no rtf header");
        return false;
    }
    int depth = 0;
    int skipDepth = -1;      // inside a destination group such as the font table
    int skipChars = 0;       // the stand-in character after \uN
    QStringList row;
    QString cell;
    for (qsizetype i = 0; i < b.size(); ++i) {
        const char c = b.at(i);
        if (c == '{') {
            ++depth;
            continue;
        }
        if (c == '}') {
            // Compared before depth drops, so only the brace closing the skipped group itself ends
            // the skipping. In {\rtf1{\fonttbl{\f0 Arial;}} the table starts at depth 2, and the
            // inner brace at depth 3 changes nothing.
            if (depth == skipDepth)
                skipDepth = -1;
            --depth;
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        if (c == '\\') {
            const char n = i + 1 < b.size() ? b.at(i + 1) : 0;
            if (!std::isalpha(uchar(n))) {
                ++i;
                if (n == '\'') {
                    // i stands on the apostrophe, so this moves it to the second hex digit and the
                    // loop's own step leaves the escape. The byte isn't decoded; a question mark
                    // takes its place.
                    i += 2;
                    if (skipDepth < 0)
                        cell += QLatin1Char('?');
                } else if (skipDepth < 0 && skipChars == 0) {
                    // An escaped brace or backslash is cell text. It is consumed here and never
                    // reaches the depth count above.
                    cell += QLatin1Char(n);
                } else if (skipChars > 0) {
                    --skipChars;
                }
                continue;
            }
            qsizetype j = i + 1;
            while (j < b.size() && std::isalpha(uchar(b.at(j))))
                ++j;
            const QByteArray word = b.mid(i + 1, j - i - 1);
            qsizetype k = j;
            if (k < b.size() && (b.at(k) == '-' || std::isdigit(uchar(b.at(k))))) {
                ++k;
                while (k < b.size() && std::isdigit(uchar(b.at(k))))
                    ++k;
            }
            // A word without a number gives 0, because toInt() on an empty array returns 0.
            const int param = b.mid(j, k - j).toInt();
            // One space after a control word only delimits it and isn't text; a second space would
            // be.
            if (k < b.size() && b.at(k) == ' ')
                ++k;
            // One less than the next unread position, because the loop adds 1.
            i = k - 1;
            if (word == "fonttbl" || word == "colortbl" || word == "stylesheet")
                skipDepth = depth;
            if (skipDepth >= 0)
                continue;
            if (word == "u") {
                // RTF writes the number as a signed 16-bit value, so code units above 32767 come
                // out negative: -28826 + 65536 = 36710, which is U+8F66.
                cell += QChar(char16_t(param < 0 ? param + 65536 : param));
                skipChars = 1;
            } else if (word == "cell") {
                row << cell;
                cell.clear();
            } else if (word == "row") {
                rows->append(row);
                row.clear();
            } else if (word == "line") {
                cell += QLatin1Char('\n');
            } else if (word == "tab") {
                cell += QLatin1Char('\t');
            }
            continue;
        }
        if (skipDepth >= 0)
            continue;
        if (skipChars > 0) {
            --skipChars;
            continue;
        }
        cell += QLatin1Char(c);
    }
    if (depth != 0) {
        *error = QStringLiteral("unbalanced groups");
        return false;
    }
    return true;
}

} // namespace readers
