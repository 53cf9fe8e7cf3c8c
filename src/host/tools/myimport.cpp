/*
 * Loads the rows of a spreadsheet into the database table behind a dataset. Click checks the
 * user's right, gets a file, has it read into a WorkbookData and passes that to importWorkbook;
 * resultText then words the outcome for the user. importWorkbook matches the caption row against
 * the captions kept in f_system, turns each cell into a typed value or a reason for refusal, and
 * inserts the good rows inside one batch transaction. A refused row is listed and the others still
 * go in, whereas a failed commit or too many merged cells leaves nothing stored. The helper
 * functions ahead of the class hold the rules for numbers, dates, text lengths and merged areas. A
 * data source whose dataset has a connection must be set beforehand, or the import ends with an
 * error text.
 */
#include "myimport.h"
#include "messages.h"
#include "tools.h"
#include "tools_internal.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/db/transaction.h>
#include <host/widgets/filedialogs.h>

#include <QDir>
#include <QFileDialog>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessik {

const char *const ImportDialogName = "OpenDialog1";

namespace {

ImportFileChooser &chooserHook()
{
    // While the hook is empty, askForFile opens its own dialog; setting an empty chooser brings
    // that back.
    static ImportFileChooser hook;
    return hook;
}


bool isNumberKind(hostdb::FieldKind k)
{
    return k == hostdb::FieldKind::Integer || k == hostdb::FieldKind::Float
        || k == hostdb::FieldKind::Money;
}

bool isTextKind(hostdb::FieldKind k)
{
    // Unknown and Blob count as text here, which also lets a merged cell over such a column be
    // filled from its first cell.
    return k == hostdb::FieldKind::Text || k == hostdb::FieldKind::Unknown
        || k == hostdb::FieldKind::Blob;
}

// The named parameters of a statement text (":name"), outside quoted literals.
QStringList namedParams(const QString &sql)
{
    QStringList out;
    // Holds the character that ends the current quoted part, and is null outside one. A doubled
    // quote inside a literal closes and reopens it at once, so the scan stays right: "a=:id and
    // b='it''s :x'" yields only "id".
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            quote = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            continue;
        }
        // A letter or underscore must follow the colon, so a time such as 12:30 is no parameter. A
        // name used twice is listed twice, and the caller drops the repeat.
        if (c == QLatin1Char(':') && i + 1 < sql.size()
            && (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))) {
            qsizetype j = i + 1;
            while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                ++j;
            out << sql.mid(i + 1, j - i - 1);
            // The loop's own ++i then lands on the first character after the name.
            i = j - 1;
        }
    }
    return out;
}

// A number typed as text: "12.5", "-3", "1e3", "1,234.5". A comma is a thousands separator
// only in its place (groups of three digits before the decimal point); "1,5" is refused, not
// read as 15.
enum class NumberText { Ok, NotANumber, MisplacedComma };

NumberText parseNumber(const QString &text, double *out)
{
    QString t = text.trimmed();
    if (t.contains(QLatin1Char(','))) {
        static const QRegularExpression grouped(QStringLiteral("^[+-]?\\d{1,3}(,\\d{3})+(\\.\\d*)?$"));
        // "1,234.5" passes the grouped pattern, loses its comma and is read as 1234.5. "1,5" fails
        // it but still looks like a number, so the user is told about the comma; "a,b" is simply
        // no number.
        if (!grouped.match(t).hasMatch()) {
            static const QRegularExpression commaNumber(QStringLiteral("^[+-]?[\\d,]*\\d[\\d,]*(\\.\\d*)?$"));
            return commaNumber.match(t).hasMatch() ? NumberText::MisplacedComma : NumberText::NotANumber;
        }
        t.remove(QLatin1Char(','));
    }
    bool ok = false;
    // The C locale keeps the point as decimal sign whatever the machine's settings are. Words like
    // "inf" can convert successfully, so the result must also be finite. `out` is written only on
    // Ok.
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return NumberText::NotANumber;
    *out = v;
    return NumberText::Ok;
}

// The type name and its numbers: "numeric(28,4)" -> "numeric", 28, 4.
QString typeName(const QString &declared, int *first = nullptr, int *second = nullptr)
{
    QString t = declared.trimmed().toLower();
    // 0 and -1 mean "not given", which keeps numeric(10,0) with its real scale 0 apart from
    // numeric(10). "varchar(max)" fails toInt and leaves the length at 0, which textLimit takes as
    // unlimited.
    if (first)
        *first = 0;
    if (second)
        *second = -1;
    const qsizetype paren = t.indexOf(QLatin1Char('('));
    if (paren >= 0) {
        const QString inner = t.mid(paren + 1).section(QLatin1Char(')'), 0, 0);
        bool ok = false;
        const int a = inner.section(QLatin1Char(','), 0, 0).trimmed().toInt(&ok);
        if (first && ok && a > 0)
            *first = a;
        const int b = inner.section(QLatin1Char(','), 1, 1).trimmed().toInt(&ok);
        if (second && ok && b >= 0)
            *second = b;
        t = t.left(paren).trimmed();
    }
    return t;
}

// The numbers a column of the declared type stores, as the server stores them: a range, or
// for decimal(p,s) the values below 10^(p-s) once rounded to s decimals.
struct NumberRange {
    double low = -std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::max();
    int scale = -1;   // decimal: high is exclusive after rounding to this many decimals

    bool fits(double v) const
    {
        if (!std::isfinite(v))
            return false;
        // For numeric(5,2) `high` is 1000. 999.994 rounds to 999.99 and fits; 999.996 rounds to
        // 1000 and does not. fabs treats negative values alike, so `low` plays no part in this
        // branch.
        if (scale >= 0) {
            const double f = std::pow(10.0, scale);
            return std::round(std::fabs(v) * f) / f < high;
        }
        return v >= low && v <= high;
    }
};

NumberRange numberRange(const QString &declared)
{
    int precision = 0, scale = -1;
    const QString t = typeName(declared, &precision, &scale);
    auto range = [](double low, double high) {
        NumberRange r;
        r.low = low;
        r.high = high;
        return r;
    };
    if (t == QLatin1String("tinyint") || t == QLatin1String("byte"))
        return range(0, 255);
    if (t == QLatin1String("smallint") || t == QLatin1String("short"))
        return range(-32768, 32767);
    if (t == QLatin1String("bigint"))
        return range(-9.2233720368547758e18, 9.2233720368547758e18);
    // This loose test also catches "integer" and similar names. It must come after the exact tests
    // for tinyint, smallint and bigint, since those names contain "int" as well and would get the
    // 32-bit range.
    if (t.contains(QLatin1String("int")) || t == QLatin1String("long"))
        return range(-2147483648.0, 2147483647.0);
    if (t == QLatin1String("money") || t == QLatin1String("currency"))
        return range(-922337203685477.5808, 922337203685477.5807);
    if (t == QLatin1String("smallmoney"))
        return range(-214748.3648, 214748.3647);
    if (t == QLatin1String("decimal") || t == QLatin1String("numeric")) {
        NumberRange r;
        // A missing precision counts as 18 and a missing scale as 0; larger ones are cut to 38 and
        // to the precision. decimal(10,2) gives 10^8 as the exclusive bound, plain decimal 10^18.
        const int p = precision > 0 ? std::min(precision, 38) : 18;
        r.scale = scale >= 0 ? std::min(scale, p) : 0;
        r.high = std::pow(10.0, p - r.scale);
        return r;
    }
    if (t == QLatin1String("real") || t == QLatin1String("single"))
        return range(-3.4028234e38, 3.4028234e38);
    // Types not named above get the whole range of a double, so only infinities and NaN are
    // refused for them.
    return NumberRange();
}

// One table column the sheet may fill, with the rules its cells must meet. importWorkbook builds
// these from f_system and the table's column data, then sets sheetColumn from the caption row. The
// `used` list points into the list of targets, so that list must not be changed once `used`
// exists.
struct Target {
    QString field;
    QString caption;
    QString declaredType;
    hostdb::FieldKind kind = hostdb::FieldKind::Text;
    int sheetColumn = -1;   // -1: the sheet lacks it
    bool required = false;
    bool positive = false;
    NumberRange range;      // of a number column
    int textLimit = 0;      // of a text column (0: none)
    bool textBytes = false;
};

// The most a text column takes (0: no limit) and whether it counts bytes of the Chinese code
// page (the server's varchar and char: two for a Chinese character) rather than characters;
// the same measure as the database's own rule.
int textLimit(const QString &declared, hostdb::Dialect dialect, bool *bytes)
{
    int length = 0;
    const QString t = typeName(declared, &length);
    *bytes = false;
    if (length <= 0)
        return 0;
    // "char" covers char, varchar and their n-forms. On the server varchar(10) holds ten bytes,
    // that is five Chinese characters, while nvarchar(10) holds ten characters. On the other
    // dialect, characters are counted for all of them.
    if (t.contains(QLatin1String("char"))) {
        *bytes = dialect == hostdb::Dialect::Server && !t.startsWith(QLatin1Char('n'));
        return length;
    }
    if (dialect == hostdb::Dialect::Desktop && t == QLatin1String("text"))
        return length;
    return 0;
}

// The size of a text as the database's rule measures it: characters, or (UTF-8 bytes +
// characters) / 2 for the code page's bytes (1 for a Latin letter, 2 for a Chinese character).
int textSize(const QString &text, bool bytes)
{
    qsizetype utf8 = 0, characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        ++characters;
        // A surrogate pair is one character of four UTF-8 bytes, so its second half is skipped.
        // "a中" has 1+3 bytes and 2 characters: (4+2)/2 = 3 bytes of the code page. A pair gives
        // (4+1)/2 = 2.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            utf8 += 4;
            ++i;
        } else {
            utf8 += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        }
    }
    return int(bytes ? (utf8 + characters) / 2 : characters);
}

QString shown(const QString &text)
{
    const QString t = text.trimmed();
    // Refusal messages quote cells through this, so one long cell cannot flood the list. The cut
    // affects the quotation, not the value stored.
    return t.size() > 40 ? t.left(40) + QStringLiteral("…") : t;
}

// A date typed as text ("2026-03-05", "2026/3/5", with a time of day).
QDateTime parseDateText(const QString &text)
{
    const QString t = text.trimmed();
    static const char *const forms[] = { "yyyy-M-d", "yyyy/M/d", "yyyy-M-d H:mm:ss", "yyyy/M/d H:mm:ss",
                                         "yyyy-M-d H:mm", "yyyy/M/d H:mm", "yyyy-MM-ddTHH:mm:ss" };
    // fromString accepts a form only if the whole text fits it, so a date with a time of day needs
    // its own forms. "M" and "d" take one or two digits, which lets "2026-03-05" match the first
    // form. If none fits, the invalid result tells the caller.
    for (const char *f : forms) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
        if (dt.isValid())
            return dt;
    }
    return QDateTime();
}

// The value of one cell for its column, or the reason the row is refused.
QString cellValue(const Target &t, const SheetCell &cell, int rowNumber, QVariant *value)
{
    const QString &c = t.caption;
    // An empty return means success with *value set; any other return is the reason and leaves
    // *value untouched. Formulas without a result and error values are refused first, for every
    // kind of column, so their text cannot be stored as data.
    if (cell.type == SheetCell::Uncomputed)
        return QStringLiteral("「%1」是公式，文件中没有它的计算结果：%2")
            .arg(c, cellName(t.sheetColumn, rowNumber));
    if (cell.type == SheetCell::Error)
        return QStringLiteral("「%1」是错误值：%2").arg(c, cell.text);
    if (isNumberKind(t.kind)) {
        double v = 0;
        switch (cell.type) {
        case SheetCell::Number:
            v = cell.number;
            break;
        case SheetCell::Date:
            return QStringLiteral("「%1」是日期，不是数字：%2").arg(c, cell.text);
        case SheetCell::Boolean:
            return QStringLiteral("「%1」不是数字：%2").arg(c, cell.text);
        default:
            switch (parseNumber(cell.text, &v)) {
            case NumberText::Ok:
                break;
            case NumberText::MisplacedComma:
                return QStringLiteral("「%1」不是数字：%2（逗号只能作千位分隔符，小数点请用“.”）")
                    .arg(c, shown(cell.text));
            case NumberText::NotANumber:
                return QStringLiteral("「%1」不是数字：%2").arg(c, shown(cell.text));
            }
        }
        // A number cell is quoted with its own text, typed text in shortened form.
        const QString text = cell.type == SheetCell::Number ? cell.text : shown(cell.text);
        // "12.0" passes for an integer column and becomes 12, while 12.5 is refused rather than
        // rounded. The range is tested before the conversion to qint64 below, since that
        // conversion is only defined for values that fit.
        if (t.kind == hostdb::FieldKind::Integer && v != std::floor(v))
            return QStringLiteral("「%1」不是整数：%2").arg(c, text);
        if (!t.range.fits(v))
            return QStringLiteral("「%1」超出此列能存的范围：%2").arg(c, text);
        if (t.positive && !(v > 0))
            return QStringLiteral("「%1」必须大于0：%2").arg(c, text);
        if (t.kind == hostdb::FieldKind::Integer)
            *value = qint64(v);
        else
            *value = v;
        return QString();
    }
    if (t.kind == hostdb::FieldKind::DateTime) {
        QDateTime dt;
        // A date alone, as in "2026-03-05", has exactly 10 characters, so a longer text must carry
        // a time of day. Cells that are neither Date nor Text leave dt invalid and are refused, so
        // a bare number is not read as a date.
        if (cell.type == SheetCell::Date)
            dt = QDateTime::fromString(cell.text, cell.text.size() > 10 ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                                                       : QStringLiteral("yyyy-MM-dd"));
        else if (cell.type == SheetCell::Text)
            dt = parseDateText(cell.text);
        if (!dt.isValid())
            return QStringLiteral("「%1」不是日期：%2").arg(c, shown(cell.text));
        *value = dt;
        return QString();
    }
    if (t.kind == hostdb::FieldKind::Boolean) {
        const QString v = cell.text.trimmed().toLower();
        // Number cells count only when they are exactly 0 or 1. Text must spell true or false, in
        // any case, so a "1" typed as text is refused.
        if (cell.type == SheetCell::Boolean || (cell.type == SheetCell::Number && (cell.number == 0 || cell.number == 1)))
            *value = cell.number != 0;
        else if (v == QLatin1String("true") || v == QLatin1String("false"))
            *value = v == QLatin1String("true");
        else
            return QStringLiteral("「%1」不是是否值：%2").arg(c, shown(cell.text));
        return QString();
    }
    // Only typed text is trimmed; other cells give their text as it is. The length is measured
    // after trimming, so blanks around a text do not cause a refusal.
    const QString text = cell.type == SheetCell::Text ? cell.text.trimmed() : cell.text;
    if (t.textLimit > 0 && textSize(text, t.textBytes) > t.textLimit)
        return t.textBytes
            ? QStringLiteral("「%1」超过%2个字节（一个汉字占2个字节）：%3").arg(c).arg(t.textLimit).arg(shown(text))
            : QStringLiteral("「%1」超过%2个字：%3").arg(c).arg(t.textLimit).arg(shown(text));
    *value = text;
    return QString();
}

// What the database's refusal of a row means, in the system's words and with the column's
// caption where the refusal names or implies a column.
QString explainRefusal(const hostdb::DbResult &r, const QList<Target> &targets,
                       const QList<const Target *> &used, const QVariantList &values)
{
    const QString prefix = QStringLiteral("数据库未能保存：");
    // The patterns below need the engine's own wording; the user message stands in only when there
    // is none.
    const QString engine = r.engineMessage.isEmpty() ? r.userMessage : r.engineMessage;
    auto captionOf = [&](const QString &field) {
        for (const Target &t : targets)
            if (t.field.compare(field, Qt::CaseInsensitive) == 0)
                return t.caption;
        return field;
    };
    auto valueOf = [&](const QString &field) {
        // `values` begins with the values of `used` in the same order and the fixed ones follow,
        // so one index serves both lists. A column filled by a fixed value is not found and yields
        // an empty string.
        for (int k = 0; k < used.size() && k < values.size(); ++k)
            if (used.at(k)->field.compare(field, Qt::CaseInsensitive) == 0)
                return values.at(k).toString();
        return QString();
    };
    // These refusals concern the database as a whole, so no column is looked for.
    if (r.code == QLatin1String("locked") || r.code == QLatin1String("readonly"))
        return prefix + r.userMessage;
    static const QRegularExpression unique(QStringLiteral("UNIQUE constraint failed: (.+)$"));
    static const QRegularExpression notNull(QStringLiteral("NOT NULL constraint failed: (.+)$"));
    static const QRegularExpression nullColumn(QStringLiteral("Cannot insert the value NULL into column '([^']+)'"));
    QRegularExpressionMatch m = unique.match(engine);
    if (m.hasMatch()) {
        QStringList captions, shownValues;
        for (const QString &part : m.captured(1).split(QLatin1Char(','))) {
            // The part after the last dot is the column: "staff.code, staff.name" gives "code" and
            // "name", each shown with its caption and the row's value.
            const QString field = part.trimmed().section(QLatin1Char('.'), -1);
            captions << QStringLiteral("「%1」").arg(captionOf(field));
            shownValues << valueOf(field);
        }
        return prefix + captions.join(QString()) + QStringLiteral("与已有数据重复：")
            + shownValues.join(QStringLiteral("、"));
    }
    // These wordings are matched without reading a column from them, so the message stays general.
    if (engine.contains(QLatin1String("duplicate key"), Qt::CaseInsensitive)
        || engine.contains(QLatin1String("duplicate values"), Qt::CaseInsensitive)
        || engine.contains(QLatin1String("PRIMARY KEY constraint"), Qt::CaseInsensitive))
        return prefix + QStringLiteral("与已有数据重复（违反唯一性约束）");
    m = notNull.match(engine);
    // The second wording is tried only when the first is not there. Both capture the column in
    // group 1, so the code below serves either.
    if (!m.hasMatch())
        m = nullColumn.match(engine);
    if (m.hasMatch())
        return prefix + QStringLiteral("「%1」不能为空").arg(captionOf(m.captured(1).trimmed().section(QLatin1Char('.'), -1)));
    const bool tooLong = engine.contains(QLatin1String("truncated"), Qt::CaseInsensitive)
        || engine.contains(QLatin1String("too small"), Qt::CaseInsensitive);
    const bool badType = engine.contains(QLatin1String("converting"), Qt::CaseInsensitive)
        || engine.contains(QLatin1String("Conversion failed"), Qt::CaseInsensitive)
        || engine.contains(QLatin1String("type mismatch"), Qt::CaseInsensitive)
        || engine.contains(QLatin1String("Cannot convert"), Qt::CaseInsensitive);
    if (tooLong || badType) {
        for (int k = 0; k < used.size() && k < values.size(); ++k) {
            const Target &t = *used.at(k);
            const QString v = values.at(k).toString();
            // Looks for the first text longer than its column's limit, to name the column at
            // fault. If none is found, or the complaint is about the type, the engine's wording is
            // quoted in brackets so the cause is not lost.
            if (tooLong && isTextKind(t.kind)) {
                if (t.textLimit > 0 && textSize(v, t.textBytes) > t.textLimit)
                    return prefix + QStringLiteral("「%1」过长：%2").arg(t.caption, shown(v));
            }
        }
        return prefix + (tooLong ? QStringLiteral("文字超过了列的长度") : QStringLiteral("值与列的类型不符"))
            + QStringLiteral("（") + engine + QStringLiteral("）");
    }
    return prefix + (r.userMessage.isEmpty() ? r.engineMessage : r.userMessage);
}

// The captions row of a sheet, as compared between sheets.
QStringList captionsOf(const SheetData &sheet)
{
    QStringList out;
    if (sheet.rows.isEmpty())
        return out;
    for (const SheetCell &c : sheet.rows.first().cells)
        out << c.text.trimmed().toLower();
    // Trailing empty cells are dropped, so a sheet whose first row merely reaches further right
    // still matches. Empty cells in between stay, because column positions found on the layout
    // sheet are used for the other sheets too.
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

bool isBlank(const SheetRow &row)
{
    for (const SheetCell &c : row.cells)
        if (c.type != SheetCell::Empty && !c.text.trimmed().isEmpty())
            return false;
    return true;
}

int dataRows(const SheetData &sheet)
{
    int n = 0;
    // Starts at 1 to pass over the captions. Used for sheets that are left out, so their rows can
    // still be reported.
    for (qsizetype i = 1; i < sheet.rows.size(); ++i)
        n += isBlank(sheet.rows.at(i)) ? 0 : 1;
    return n;
}

QString rangeName(const CellRange &r)
{
    return cellName(r.left, r.top) + QLatin1Char(':') + cellName(r.right, r.bottom);
}

// The table the rows go into: the dataset's component name when that names a table, else
// its base table.
QString targetTable(hostdb::Dataset *dataset)
{
    // Both mayImport and importWorkbook take the table from here, so the right that is checked and
    // the rows inserted concern the same table. Without a connection the name is empty.
    hostdb::Connection *conn = dataset ? dataset->connection() : nullptr;
    if (!conn)
        return QString();
    const QString named = dataset->objectName().trimmed();
    if (hostdb::Connection::isIdentifier(named) && conn->tableExists(named))
        return named;
    return dataset->baseTable();
}

// Merged areas that reach into the imported columns of a sheet's data rows: for each such
// cell, the area it belongs to.
class MergedCells {
public:
    // False when the areas cover more cells than any real sheet holds.
    bool build(const SheetData &sheet, const QList<const Target *> &used)
    {
        QList<QPair<int, int>> rowIndex;   // (row number, index), sorted
        for (qsizetype i = 1; i < sheet.rows.size(); ++i)
            rowIndex.append({ sheet.rows.at(i).number, int(i) });
        std::sort(rowIndex.begin(), rowIndex.end());
        const int headerRow = sheet.rows.isEmpty() ? 0 : sheet.rows.first().number;
        // Limits the cells visited over all areas and columns of one sheet, so huge or many
        // overlapping areas cannot use up time and memory. Rows the sheet does not hold cost
        // nothing, since only existing rows are walked.
        qint64 budget = 2000000;
        for (int a = 0; a < sheet.merged.size(); ++a) {
            const CellRange &r = sheet.merged.at(a);
            // a single cell, or an area that begins in the captions (a caption over two rows)
            if ((r.top == r.bottom && r.left == r.right) || r.top <= headerRow)
                continue;
            for (const Target *t : used) {
                if (t->sheetColumn < r.left || t->sheetColumn > r.right)
                    continue;
                // Indexes are 0 or more, so a pair with -1 sorts before every entry of its row
                // number and the search lands on the first row at or below the area's top.
                auto it = std::lower_bound(rowIndex.begin(), rowIndex.end(), qMakePair(std::max(r.top, headerRow + 1), -1));
                for (; it != rowIndex.end() && it->first <= r.bottom; ++it) {
                    if (--budget < 0)
                        return false;
                    m_area.insert(key(it->first, t->sheetColumn), a);
                }
            }
        }
        return true;
    }
    // The merged area of a cell, -1 for none.
    int areaOf(int row, int column) const { return m_area.value(key(row, column), -1); }
    bool isEmpty() const { return m_area.isEmpty(); }

private:
    // Distinct for columns 0 to 16383; row 2, column 3 gives 2*16384+3 = 32771. The 64-bit product
    // keeps large row numbers from overflowing.
    static qint64 key(int row, int column) { return qint64(row) * 16384 + column; }
    QHash<qint64, int> m_area;
};

} // namespace

void setImportFileChooser(ImportFileChooser chooser)
{
    chooserHook() = std::move(chooser);
}

QString importDialogFilter()
{
    return QStringLiteral("电子表格 (*.xlsx *.xls *.csv);;xlsx格式 (*.xlsx);;xls格式 (*.xls);;"
                          "csv格式 (*.csv)");
}

MyImport::MyImport(QObject *parent) : QObject(parent) {}

MyImport::~MyImport() = default;

bool MyImport::mayImport() const
{
    hostdb::Dataset *dataset = m_source ? m_source->dataset() : nullptr;
    hostdb::Connection *conn = dataset ? dataset->connection() : nullptr;
    // An empty user name and the administrator pass without a lookup. Anyone else needs a row in
    // usermod granting the import for this table, and is turned down when there is no connection
    // to ask.
    if (m_user.isEmpty() || m_user == detail::administrator())
        return true;
    return conn
        && GetSqli(QStringLiteral("select count(*) from usermod where user_name=? and mod_type=? "
                                  "and mod_func=? and mod_table=?"),
               conn, { m_user, QStringLiteral("功能"), QStringLiteral("导入"), targetTable(dataset) })
        > 0;
}

bool MyImport::askForFile(QString *file)
{
    // Cleared first, so a refused right and a cancelled dialog both leave the name empty, which is
    // what the return value rests on.
    file->clear();
    if (!mayImport()) {
        AlertMess(QStringLiteral("提示："), QStringLiteral("您没有导入权限！"));
        return false;
    }
    if (chooserHook()) {
        *file = chooserHook()(m_parentWidget);
    } else {
        QFileDialog dialog(m_parentWidget, QStringLiteral("打开"), QDir::currentPath(),
                           importDialogFilter());
        dialog.setObjectName(QString::fromLatin1(ImportDialogName));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        if (tessik::execFileDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            *file = dialog.selectedFiles().first();
    }
    return !file->isEmpty();
}

void MyImport::tellOutcome(const ImportResult &result)
{
    const QString text = resultText(result);
    // resultText gives an empty text when no file was chosen, and then no box appears.
    if (!text.isEmpty())
        AlertMess(QStringLiteral("提示："), text);
}

ImportResult MyImport::Click()
{
    QString file;
    // After a refusal or a cancelled choice nothing more is told; askForFile has already spoken
    // about a missing right.
    if (!askForFile(&file))
        return ImportResult();
    const ImportResult result = importFile(file);
    tellOutcome(result);
    return result;
}

ImportResult MyImport::readFailure(const QString &file, const QString &error)
{
    ImportResult r;
    r.chosen = true;
    r.file = file;
    r.error = error;
    return r;
}

bool MyImport::readFile(const QString &file, WorkbookData *book, QString *error)
{
    progress().showpress(0, 1, QStringLiteral("正在读取文件，稍后...."));
    // Forced, because reading blocks the event loop and the progress window would otherwise not be
    // drawn until the reading is over. The window is closed on failure as well.
    letMessagesThrough(true);
    const bool ok = readSheetFile(file, book, error);
    progress().close();
    return ok;
}

ImportResult MyImport::importFile(const QString &file)
{
    WorkbookData book;
    QString error;
    if (!readFile(file, &book, &error))
        return readFailure(file, error);
    ImportResult r = importWorkbook(book);
    r.file = file;
    return r;
}

ImportResult MyImport::importSheet(const SheetData &sheet)
{
    WorkbookData book;
    book.sheets = { sheet };
    return importWorkbook(book);
}

// Errors found before the transaction opens return with nothing written. After a successful
// commit, `rows` equals stored plus refused plus rowsLeftOut, because each row that is not blank
// ends in exactly one of them; resultText relies on these counts.
ImportResult MyImport::importWorkbook(const WorkbookData &book)
{
    ImportResult result;
    result.chosen = true;
    hostdb::Dataset *dataset = m_source ? m_source->dataset() : nullptr;
    hostdb::Connection *conn = dataset ? dataset->connection() : nullptr;
    if (!conn) {
        result.error = QStringLiteral("没有可导入的数据表。");
        return result;
    }
    const hostdb::Dialect dialect = conn->dialect();
    const QString table = targetTable(dataset);
    // The name is checked as an identifier before the database is asked for its columns; a bad or
    // empty name ends in the same error as a table without columns.
    const auto columns = hostdb::Connection::isIdentifier(table) ? conn->columns(table) : std::nullopt;
    if (!columns || columns->isEmpty()) {
        result.error = QStringLiteral("没有可导入的数据表。");
        return result;
    }
    QHash<QString, hostdb::ColumnInfo> columnOf;
    for (const hostdb::ColumnInfo &c : *columns)
        columnOf.insert(c.name.toLower(), c);

    // Targets: the dictionary fields that are columns of the table (identity columns are
    // the database's).
    QList<Target> targets;
    const hostdb::QueryResult dict = conn->query(
        QStringLiteral("select field_name, field_caption from f_system where table_name=? "
                       "order by field_index, Grid_index"),
        { table });
    QSet<QString> seen;
    for (const QVariantList &row : dict.rows) {
        const QString field = row.value(0).toString().trimmed();
        QString caption = row.value(1).toString().trimmed();
        const auto it = columnOf.constFind(field.toLower());
        // Keys are lower case, so names match whatever their case. When f_system lists a field
        // several times, the first row in the query's order wins.
        if (it == columnOf.constEnd() || it->identity || seen.contains(field.toLower()))
            continue;
        seen.insert(field.toLower());
        Target t;
        // Takes the table's own spelling of the name, while the required and positive lists are
        // matched against the dictionary's spelling, ignoring case.
        t.field = it->name;
        t.caption = caption.isEmpty() ? field : caption;
        t.kind = it->kind;
        t.declaredType = it->declaredType;
        t.required = m_required.contains(field, Qt::CaseInsensitive);
        t.positive = m_positive.contains(field, Qt::CaseInsensitive);
        t.range = numberRange(t.declaredType);
        t.textLimit = textLimit(t.declaredType, dialect, &t.textBytes);
        targets << t;
    }

    // The sheet whose first row gives the captions: the first sheet with rows. Further sheets
    // with the same captions are read too (an export continues a long list on further sheets);
    // a sheet with other captions is left out and named.
    const SheetData *layout = nullptr;
    for (const SheetData &s : book.sheets)
        if (!s.rows.isEmpty()) {
            layout = &s;
            break;
        }
    if (layout) {
        const SheetRow &head = layout->rows.first();
        for (int c = 0; c < head.cells.size(); ++c) {
            const QString caption = head.cells.at(c).text.trimmed();
            if (caption.isEmpty())
                continue;
            for (Target &t : targets)
                if (t.sheetColumn < 0 && t.caption.compare(caption, Qt::CaseInsensitive) == 0) {
                    t.sheetColumn = c;
                    result.columns << t.caption;
                    break;
                }
        }
    }
    // A workbook without any rows ends here too, so `layout` is not null from here on.
    if (result.columns.isEmpty()) {
        QStringList captions;
        for (const Target &t : targets)
            captions << t.caption;
        result.error = QStringLiteral("所选文件的第一行没有可导入的列标题，未导入任何数据。")
            + (captions.isEmpty() ? QString()
                                  : QStringLiteral("\r列标题应为：") + captions.join(QStringLiteral("、")));
        return result;
    }
    result.read = true;
    result.layoutSheet = layout->name;
    const QStringList layoutCaptions = captionsOf(*layout);
    QList<const SheetData *> sheets;
    for (const SheetData &s : book.sheets) {
        if (s.rows.isEmpty())
            continue;
        if (&s == layout || captionsOf(s) == layoutCaptions) {
            sheets << &s;
            result.sheetsRead << s.name;
        } else {
            result.sheetsLeftOut << s.name;
            result.rowsLeftOut += dataRows(s);
            // Rows of a left-out sheet count in the total as well, so the figures told to the user
            // add up.
            result.rows += dataRows(s);
        }
    }
    const bool nameSheets = sheets.size() > 1;

    // Values every row gets: the master link, and the mark of an imported row.
    QStringList fixedFields;
    QVariantList fixedValues;
    hostdb::Dataset *master = dataset->masterSource() ? dataset->masterSource()->dataset() : nullptr;
    for (const QString &p : namedParams(dataset->sql())) {
        const auto it = columnOf.constFind(p.toLower());
        if (it == columnOf.constEnd() || fixedFields.contains(it->name, Qt::CaseInsensitive))
            continue;
        QVariant v = dataset->param(p);
        // The master's current record takes precedence over the parameter's stored value; the
        // latter serves when the master is closed, empty or lacks the field. Parameters that match
        // no column are skipped.
        if (master && master->isOpen() && !master->isEmpty() && master->hasField(p))
            v = master->value(p);
        fixedFields << it->name;
        fixedValues << v;
    }
    // Added only if the table has this column and the master link has not already filled it, since
    // a column may appear just once in an insert.
    if (columnOf.contains(QStringLiteral("state_id"))
        && !fixedFields.contains(QStringLiteral("state_id"), Qt::CaseInsensitive)) {
        fixedFields << columnOf.value(QStringLiteral("state_id")).name;
        fixedValues << 2;
    }

    // A column that the master link or the import mark fills is not taken from the sheet.
    QList<const Target *> used;
    for (const Target &t : targets)
        if (t.sheetColumn >= 0 && !fixedFields.contains(t.field, Qt::CaseInsensitive))
            used << &t;
    QStringList names;
    // The order set here, sheet columns first and fixed ones after, is the order in which each
    // row's values must be appended later.
    for (const Target *t : used)
        names << hostdb::Connection::quoteIdentifier(t->field);
    for (const QString &f : fixedFields)
        names << hostdb::Connection::quoteIdentifier(f);
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    const QString head = QStringLiteral("insert into ") + hostdb::Connection::quoteIdentifier(table)
        + QStringLiteral(" (") + names.join(QLatin1Char(',')) + QStringLiteral(") values ");
    const QString tuple = QStringLiteral("(") + marks.join(QLatin1Char(',')) + QStringLiteral(")");
    const QString insert = head + tuple;
    // Rows go in a few dozen to a statement where the dialect takes several value lists (the
    // server's; Access takes one); a statement the database refuses is undone and its rows are
    // tried one by one, so that only the refused row is listed.
    const int perStatement = dialect == hostdb::Dialect::Desktop
        ? 1 : qMax(1, qMin(50, 900 / int(names.size())));
    QString chunkInsert = head;
    for (int k = 0; k < perStatement; ++k)
        chunkInsert += (k ? QStringLiteral(",") : QString()) + tuple;

    Progress &bar = progress();
    Pacer pacer(200);
    // Counts blank rows too, as `done` does, so the bar reaches its end.
    int total = 0;
    for (const SheetData *s : sheets)
        total += int(s->rows.size()) - 1;
    hostdb::BatchTransaction batch(conn);
    if (!batch.isActive()) {
        // With `read` withdrawn, resultText shows the error instead of a count of rows.
        result.read = false;
        result.error = QStringLiteral("数据库忙或不可写，未导入任何数据。\r") + batch.lastError().userMessage;
        return result;
    }
    const int width = int(names.size());
    struct Pending {
        int sheet;
        int row;
    };
    // Values of all waiting rows lie end to end, `width` to a row, as the statement with several
    // value lists binds them. pendingRows keeps where each row came from and must be filled and
    // cleared together with this list.
    QVariantList pending;
    QList<Pending> pendingRows;
    auto refuse = [&](int sheet, int row, const QString &reason) {
        result.refused << ImportRefusal { row, reason, nameSheets ? sheets.at(sheet)->name : QString(), sheet };
    };
    auto storeOne = [&](const QVariantList &rowValues, const Pending &at) {
        batch.beginRecord();
        const hostdb::DbResult r = conn->exec(insert, hostdb::Params(rowValues));
        // Reporting the outcome here confines a failure to this one row, so the batch can go on
        // with the next.
        batch.endRecord(r.ok);
        if (r.ok)
            ++result.stored;
        else
            refuse(at.sheet, at.row, explainRefusal(r, targets, used, rowValues));
    };
    auto flush = [&] {
        // The long statement has room for exactly perStatement rows, so a shorter remainder goes
        // row by row. If the long statement is refused, `stored` has not been raised, and the rows
        // tried singly below are counted once.
        if (pendingRows.size() == perStatement && perStatement > 1) {
            batch.beginRecord();
            const hostdb::DbResult r = conn->exec(chunkInsert, hostdb::Params(pending));
            batch.endRecord(r.ok);
            if (r.ok) {
                result.stored += int(pendingRows.size());
                pending.clear();
                pendingRows.clear();
                return;
            }
        }
        for (int k = 0; k < pendingRows.size(); ++k)
            storeOne(pending.mid(qsizetype(k) * width, width), pendingRows.at(k));
        pending.clear();
        pendingRows.clear();
    };
    QString missing;
    for (const Target &t : targets)
        if (t.required && t.sheetColumn < 0) {
            // A required column the sheet lacks does not stop the import; it becomes the reason
            // given for every row, so each is listed as refused. Only the first such column is
            // named.
            missing = QStringLiteral("缺少「%1」列").arg(t.caption);
            break;
        }
    QVariantList values;
    int done = 0;
    QSet<QPair<int, int>> filledAreas;   // (sheet, area) filled from its first cell
    for (int s = 0; s < sheets.size(); ++s) {
        const SheetData &sheet = *sheets.at(s);
        MergedCells merged;
        // Rows of earlier sheets may already be written at this point, so the batch is rolled back
        // and the counts are reset before the error is returned.
        if (!merged.build(sheet, used)) {
            batch.rollback();
            result.read = false;
            result.stored = 0;
            result.refused.clear();
            result.error = QStringLiteral("工作表「%1」的合并单元格过多，无法导入。").arg(sheet.name);
            bar.close();
            return result;
        }
        QHash<int, int> indexOfRow;   // row number -> index, for the first cells of merged areas
        if (!merged.isEmpty())
            for (int i = 0; i < sheet.rows.size(); ++i)
                indexOfRow.insert(sheet.rows.at(i).number, i);
        for (int i = 1; i < sheet.rows.size(); ++i) {
            const SheetRow &row = sheet.rows.at(i);
            ++done;
            if (isBlank(row))
                continue;
            ++result.rows;
            if (pacer.due()) {
                bar.showpress(done, total, QStringLiteral("正在导入数据，稍后...."));
                // Asked only when the bar is updated, so events are not handled for every row.
                letMessagesThrough();
            }
            QString reason = missing;
            values.clear();
            for (int k = 0; reason.isEmpty() && k < used.size(); ++k) {
                const Target &t = *used.at(k);
                // A fieldCount of 0 or more tells how many fields the row has. A column beyond it
                // refuses the row even when the column is optional, so a row cut short is not
                // stored with silent gaps.
                if (row.fieldCount >= 0 && t.sheetColumn >= row.fieldCount) {
                    reason = QStringLiteral("缺少「%1」列").arg(t.caption);
                    break;
                }
                SheetCell cell = row.cells.value(t.sheetColumn);
                const int area = merged.isEmpty() ? -1 : merged.areaOf(row.number, t.sheetColumn);
                if (area >= 0) {
                    const CellRange &r = sheet.merged.at(area);
                    if (!isTextKind(t.kind)) {
                        // a number shown once over several rows belongs to none of them alone
                        reason = QStringLiteral("「%1」是合并单元格%2，请取消合并后逐行填写")
                                     .arg(t.caption, rangeName(r));
                        break;
                    }
                    const int anchor = indexOfRow.value(r.top, -1);
                    // For a text area over rows 2 to 4, rows 3 and 4 take the content of row 2,
                    // and the area is noted once in the set. If the area's top row is not among
                    // the sheet's rows, a default cell is used.
                    if (row.number != r.top || t.sheetColumn != r.left) {
                        cell = anchor >= 0 ? sheet.rows.at(anchor).cells.value(r.left) : SheetCell();
                        filledAreas.insert({ s, area });
                    }
                }
                const bool empty = cell.type == SheetCell::Empty
                    || (cell.type == SheetCell::Text && cell.text.trimmed().isEmpty());
                // An empty cell is settled here, as a null or as a refusal for a required column,
                // before cellValue could reject it as no number or no date.
                if (empty) {
                    if (t.required) {
                        reason = QStringLiteral("「%1」为空").arg(t.caption);
                        break;
                    }
                    values << QVariant();
                    continue;
                }
                QVariant v;
                reason = cellValue(t, cell, row.number, &v);
                // When there is a reason, the null added here does no harm: the loop ends and the
                // row's values are dropped.
                values << v;
            }
            if (!reason.isEmpty()) {
                refuse(s, row.number, reason);
                continue;
            }
            // Must follow the sheet values, matching the order of the column names in the
            // statement.
            values << fixedValues;
            pending << values;
            pendingRows << Pending { s, row.number };
            if (pendingRows.size() >= perStatement)
                flush();
        }
    }
    // Sends the last rows, which did not fill a statement, and must come before the commit.
    flush();
    bar.close();
    // Rows refused by a check are listed at once, those refused by the database only when their
    // group is sent. Row 5 can thus stand before row 3 until this sort restores the order of the
    // sheets.
    std::stable_sort(result.refused.begin(), result.refused.end(),
                     [](const ImportRefusal &a, const ImportRefusal &b) {
                         return a.sheetIndex != b.sheetIndex ? a.sheetIndex < b.sheetIndex : a.row < b.row;
                     });
    QList<QPair<int, int>> filled(filledAreas.begin(), filledAreas.end());
    // The set has no order of its own, so the areas are sorted by sheet and then by their place in
    // the merged list.
    std::sort(filled.begin(), filled.end());
    for (const auto &f : filled) {
        const CellRange &r = sheets.at(f.first)->merged.at(f.second);
        QString caption;
        for (const Target *t : used)
            if (t->sheetColumn >= r.left && t->sheetColumn <= r.right) {
                caption = t->caption;
                break;
            }
        result.filled << (nameSheets ? QStringLiteral("工作表「%1」").arg(sheets.at(f.first)->name) : QString())
                + QStringLiteral("「%1」%2").arg(caption, rangeName(r));
    }
    if (!batch.commit()) {
        // `read` stays true so the sheets remain on record; resultText still returns the error
        // before any count.
        result.error = QStringLiteral("保存失败，未导入任何数据。\r") + batch.lastError().userMessage;
        result.stored = 0;
        return result;
    }
    // Only after the commit, so an open dataset shows the new rows. The signal follows even if no
    // row was stored.
    if (dataset->isOpen())
        dataset->refresh();
    emit imported(result.stored);
    return result;
}

QString MyImport::resultText(const ImportResult &result)
{
    if (!result.chosen)
        return QString();
    if (!result.read)
        return result.error;
    if (!result.error.isEmpty())
        return result.error;
    const int refused = int(result.refused.size());
    QString text = QStringLiteral("共%1行，已导入%2行").arg(result.rows).arg(result.stored);
    if (refused == 0 && result.rowsLeftOut == 0) {
        text += QStringLiteral("。");
    } else {
        // With 10 rows, 7 stored, 2 refused and 1 left out, the text says 3 were not imported. The
        // colon appears only when refused rows are listed beneath it.
        text += QStringLiteral("，未导入%1行").arg(refused + result.rowsLeftOut);
        text += refused ? QStringLiteral("：") : QStringLiteral("。");
    }
    // With 25 refusals, 20 are listed and the closing line speaks of 5 more. The name hides the
    // function shown() inside this method.
    const int shown = qMin(20, refused);
    for (int i = 0; i < shown; ++i) {
        const ImportRefusal &r = result.refused.at(i);
        text += QStringLiteral("\r") + (r.sheet.isEmpty() ? QString() : QStringLiteral("工作表「%1」").arg(r.sheet))
            + QStringLiteral("第%1行：%2").arg(r.row).arg(r.reason);
    }
    if (refused > shown)
        text += QStringLiteral("\r……另有%1行未导入。").arg(refused - shown);
    if (!result.sheetsLeftOut.isEmpty())
        text += QStringLiteral("\r工作表%1的列标题与「%2」不同，其中的%3行未导入。")
                    .arg(QStringLiteral("「") + result.sheetsLeftOut.join(QStringLiteral("」「")) + QStringLiteral("」"),
                         result.layoutSheet)
                    .arg(result.rowsLeftOut);
    if (!result.filled.isEmpty()) {
        // At most 10 areas are named; beyond that the total number follows, so 14 areas end in
        // "等14处".
        const int n = qMin<int>(10, int(result.filled.size()));
        text += QStringLiteral("\r合并单元格已按其首格的内容填入各行：")
            + QStringList(result.filled.mid(0, n)).join(QStringLiteral("、"))
            + (result.filled.size() > n ? QStringLiteral("等%1处").arg(result.filled.size()) : QString());
    }
    return text;
}

} // namespace tessik
