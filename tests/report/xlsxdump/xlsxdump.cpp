// xlsx_dump: prints the sheets of an xlsx file as JSON, read with QuaZip and
// QXmlStreamReader. A process of its own: QuaZip carries its own copy of the minizip
// functions under their usual names, and in one process with libxlsxwriter (which uses the
// system's minizip) one of the two would call the other's functions.
//
// Output: {"sheets": [[[cell, ...], ...], ...]}, a cell null (empty), {"s": text},
// {"n": number} or {"d": date text, "n": date number}.

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QXmlStreamReader>

#include <quazip.h>
#include <quazipfile.h>

#include <cmath>
#include <cstdio>

namespace readers {
// One cell as readXlsx leaves it and main prints it. The type decides which fields count: Text
// uses text, Number uses number, Date uses both. A default Cell is Empty, and that is what place
// pads with.
struct Cell {
    enum Type { Empty, Text, Number, Date };
    Type type = Empty;
    QString text;
    double number = 0;
};
using Sheet = QList<QList<Cell>>;
}

using namespace readers;

namespace {

// Counts days from 1899-12-30 and takes the fraction as the time of day: 45000 gives 2023-03-15
// and 45000.5 gives 2023-03-15 12:00:00.
QString dateOfNumber(double serial)
{
    // floor, not a cast, keeps the fraction from going negative: -0.25 becomes day -1 plus 0.75 of
    // a day.
    const double day = std::floor(serial);
    const QDate d = QDate(1899, 12, 30).addDays(qint64(day));
    // Stored times are rounded fractions, so truncating would lose a second: 0.333333 of a day is
    // 28799.97 s and must become 28800, 08:00:00.
    const int secs = int(std::lround((serial - day) * 86400.0));
    if (secs == 0)
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    return QDateTime(d, QTime(0, 0).addSecs(secs)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Row and col count from zero and must not be negative. Rows and cells appear only as far as
// needed, so rows of one sheet can differ in length and gaps stay Empty.
void place(Sheet *sheet, int row, int col, const Cell &cell)
{
    while (sheet->size() <= row)
        sheet->append(QList<Cell>());
    // Taken only after the sheet has grown, since appending rows may move the existing ones.
    QList<Cell> &r = (*sheet)[row];
    while (r.size() <= col)
        r.append(Cell());
    r[col] = cell;
}

// Returns false and leaves out untouched when the entry is missing or cannot be opened; the
// callers treat that as an absent part, not as an error.
bool zipEntry(QuaZip &zip, const QString &name, QByteArray *out)
{
    // QuaZipFile opens whichever entry is current in the archive, so this must come first.
    if (!zip.setCurrentFile(name))
        return false;
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *out = f.readAll();
    return true;
}

// Turns the letters of a reference into a column counted from zero: A1 gives 0, Z1 gives 25, AA1
// gives 26. For BC12, B is 2 and C is 3, so 2 * 26 + 3 - 1 = 54. A reference without letters gives
// -1.
int columnOfRef(const QString &ref)
{
    int col = 0;
    for (QChar c : ref) {
        if (!c.isLetter())
            break;
        col = col * 26 + (c.toUpper().unicode() - 'A' + 1);
    }
    return col - 1;
}

} // namespace

// Reads shared strings, then styles, then sheets, because cells refer to the first two by index.
// On false, error is set, and sheets may already hold those read before the failure.
bool readXlsx(const QString &file, QList<Sheet> *sheets, QString *error)
{
    QuaZip zip(file);
    if (!zip.open(QuaZip::mdUnzip)) {
        *error = QStringLiteral("not a zip file");
        return false;
    }
    QStringList shared;
    QByteArray bytes;
    if (zipEntry(zip, QStringLiteral("xl/sharedStrings.xml"), &bytes)) {
        QXmlStreamReader x(bytes);
        QString current;
        // One si can hold several t runs; they are joined into a single entry, so positions in
        // shared match the indexes that cells use.
        bool inText = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si"))
                current.clear();
            else if (x.isStartElement() && x.name() == QLatin1String("t"))
                inText = true;
            else if (x.isEndElement() && x.name() == QLatin1String("t"))
                inText = false;
            else if (x.isCharacters() && inText)
                current += x.text();
            else if (x.isEndElement() && x.name() == QLatin1String("si"))
                shared << current;
        }
        // The loop also ends on malformed XML, so only this check tells an error from a normal
        // end.
        if (x.hasError()) {
            *error = x.errorString();
            return false;
        }
    }
    // Styles whose number format is a date.
    QSet<int> dateStyles;
    if (zipEntry(zip, QStringLiteral("xl/styles.xml"), &bytes)) {
        QXmlStreamReader x(bytes);
        QHash<int, QString> formats;
        // xf elements also occur in cellStyleXfs, but a cell's style index counts only those
        // within cellXfs.
        bool inXfs = false;
        int index = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("numFmt"))
                formats.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                    x.attributes().value(QLatin1String("formatCode")).toString());
            else if (x.isStartElement() && x.name() == QLatin1String("cellXfs"))
                inXfs = true;
            else if (x.isEndElement() && x.name() == QLatin1String("cellXfs"))
                inXfs = false;
            else if (inXfs && x.isStartElement() && x.name() == QLatin1String("xf")) {
                const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                const QString code = formats.value(id);
                // Ids 14 to 22 are built-in date and time formats that need no numFmt entry.
                // Others count as dates if their code has a y: yyyy-mm-dd does, 0.00 does not.
                if ((id >= 14 && id <= 22) || code.contains(QLatin1Char('y')))
                    dateStyles.insert(index);
                // Advances for every xf, date or not, or later styles would get wrong indexes.
                ++index;
            }
        }
    }
    // Sheets are found by probing sheet1.xml, sheet2.xml and so on up to the first missing number,
    // so the output follows file numbers, not the order in the workbook.
    for (int s = 1;; ++s) {
        if (!zipEntry(zip, QStringLiteral("xl/worksheets/sheet%1.xml").arg(s), &bytes))
            break;
        Sheet sheet;
        QXmlStreamReader x(bytes);
        int row = -1, col = -1, style = 0;
        QString type, value;
        bool inValue = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("row")) {
                row = x.attributes().value(QLatin1String("r")).toInt() - 1;
            } else if (x.isStartElement() && x.name() == QLatin1String("c")) {
                col = columnOfRef(x.attributes().value(QLatin1String("r")).toString());
                type = x.attributes().value(QLatin1String("t")).toString();
                style = x.attributes().value(QLatin1String("s")).toInt();
                // A cell without a value must not inherit the text of the one before.
                value.clear();
            } else if (x.isStartElement()
                       && (x.name() == QLatin1String("v") || x.name() == QLatin1String("t"))) {
                inValue = true;
            } else if (x.isEndElement()
                       && (x.name() == QLatin1String("v") || x.name() == QLatin1String("t"))) {
                inValue = false;
            } else if (x.isCharacters() && inValue) {
                value += x.text();
            } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
                Cell cell;
                // The value is an index here: 3 means the fourth shared string, and an index past
                // the end gives an empty text.
                if (type == QLatin1String("s")) {
                    cell.type = Cell::Text;
                    cell.text = shared.value(value.toInt());
                } else if (type == QLatin1String("inlineStr") || type == QLatin1String("str")) {
                    cell.type = Cell::Text;
                    cell.text = value;
                } else if (!value.isEmpty()) {
                    // Whatever has a value and none of the text types lands here, so a boolean 1
                    // comes out as the number 1.
                    cell.number = value.toDouble();
                    cell.type = dateStyles.contains(style) ? Cell::Date : Cell::Number;
                    if (cell.type == Cell::Date)
                        cell.text = dateOfNumber(cell.number);
                }
                // Empty cells are placed too, so a cell that has only a style still widens its
                // row.
                place(&sheet, row, col, cell);
            }
        }
        if (x.hasError()) {
            *error = x.errorString();
            return false;
        }
        sheets->append(sheet);
    }
    return true;
}


// Exits with 2 on wrong usage and 1 when reading fails. JSON is written only after the whole file
// was read, so a failure leaves stdout empty.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: xlsx_dump FILE\n");
        return 2;
    }
    QList<Sheet> sheets;
    QString error;
    if (!readXlsx(QString::fromLocal8Bit(argv[1]), &sheets, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QJsonArray out;
    for (const Sheet &s : sheets) {
        QJsonArray rows;
        for (const QList<Cell> &r : s) {
            QJsonArray cells;
            for (const Cell &c : r) {
                switch (c.type) {
                // A default QJsonValue is null, which keeps the following cells in their columns.
                case Cell::Empty: cells.append(QJsonValue()); break;
                case Cell::Text: cells.append(QJsonObject { { "s", c.text } }); break;
                case Cell::Number: cells.append(QJsonObject { { "n", c.number } }); break;
                case Cell::Date: cells.append(QJsonObject { { "d", c.text }, { "n", c.number } }); break;
                }
            }
            rows.append(cells);
        }
        out.append(rows);
    }
    const QByteArray json = QJsonDocument(QJsonObject { { "sheets", out } }).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}
