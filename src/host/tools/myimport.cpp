#include "myimport.h"
#include "messages.h"
#include "tools.h"
#include "tools_internal.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/db/transaction.h>
#include <host/widgets/filedialogs.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <freexl.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessik {

const char *const ImportDialogName = "OpenDialog1";

namespace {

ImportFileChooser &chooserHook()
{
    static ImportFileChooser hook;
    return hook;
}

// Entries larger than this are refused as damaged (an xlsx sheet of a million rows is far less).
constexpr quint32 kMaxEntrySize = 1024u * 1024u * 1024u;

quint16 u16(const QByteArray &b, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    return quint16(p[0] | (p[1] << 8));
}

quint32 u32(const QByteArray &b, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

QString damaged() { return QStringLiteral("文件已损坏或不是有效的xlsx文件。"); }

void setCell(SheetRow *row, int col, const SheetCell &cell)
{
    if (col < 0 || col > 16383)
        return;
    while (row->cells.size() <= col)
        row->cells.append(SheetCell());
    row->cells[col] = cell;
}

QString numberText(double v)
{
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

// Column index of a cell reference ("B3" -> 1), -1 when it has no letters.
int columnOfRef(QStringView ref)
{
    int col = 0;
    int letters = 0;
    for (QChar c : ref) {
        const ushort u = c.toUpper().unicode();
        if (u < 'A' || u > 'Z')
            break;
        col = col * 26 + (u - 'A' + 1);
        if (++letters > 3)
            return -1;
    }
    return letters ? col - 1 : -1;
}

} // namespace

// --- zip --------------------------------------------------------------------------------

bool ZipReader::open(const QString &file, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法打开文件：") + QDir::toNativeSeparators(file);
        return false;
    }
    return openBytes(f.readAll(), error);
}

bool ZipReader::openBytes(const QByteArray &bytes, QString *error)
{
    m_bytes = bytes;
    m_entries.clear();
    const qint64 n = m_bytes.size();
    // The end record: 22 bytes plus a comment of up to 65535 bytes, from the end.
    qint64 end = -1;
    for (qint64 at = n - 22; at >= 0 && at >= n - 22 - 65535; --at)
        if (u32(m_bytes, at) == 0x06054b50u) {
            end = at;
            break;
        }
    if (end < 0) {
        *error = damaged();
        return false;
    }
    const quint16 count = u16(m_bytes, end + 10);
    const quint32 cdSize = u32(m_bytes, end + 12);
    const quint32 cdOffset = u32(m_bytes, end + 16);
    if (count == 0xffff || cdOffset == 0xffffffffu || qint64(cdOffset) + cdSize > end) {
        *error = damaged();
        return false;
    }
    qint64 at = cdOffset;
    for (int i = 0; i < count; ++i) {
        if (at + 46 > end || u32(m_bytes, at) != 0x02014b50u) {
            *error = damaged();
            return false;
        }
        Entry e;
        e.method = u16(m_bytes, at + 10);
        e.crc = u32(m_bytes, at + 16);
        e.compressed = u32(m_bytes, at + 20);
        e.size = u32(m_bytes, at + 24);
        const quint16 nameLen = u16(m_bytes, at + 28);
        const quint16 extraLen = u16(m_bytes, at + 30);
        const quint16 commentLen = u16(m_bytes, at + 32);
        e.offset = u32(m_bytes, at + 42);
        if (at + 46 + nameLen + extraLen + commentLen > end) {
            *error = damaged();
            return false;
        }
        e.name = QString::fromUtf8(m_bytes.constData() + at + 46, nameLen);
        m_entries << e;
        at += 46 + nameLen + extraLen + commentLen;
    }
    return true;
}

QStringList ZipReader::names() const
{
    QStringList out;
    for (const Entry &e : m_entries)
        out << e.name;
    return out;
}

bool ZipReader::contains(const QString &name) const
{
    for (const Entry &e : m_entries)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool ZipReader::read(const QString &name, QByteArray *out, QString *error) const
{
    const Entry *entry = nullptr;
    for (const Entry &e : m_entries)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) {
            entry = &e;
            break;
        }
    if (!entry) {
        *error = damaged();
        return false;
    }
    const qint64 n = m_bytes.size();
    const qint64 local = entry->offset;
    if (local + 30 > n || u32(m_bytes, local) != 0x04034b50u || entry->size > kMaxEntrySize) {
        *error = damaged();
        return false;
    }
    const qint64 data = local + 30 + u16(m_bytes, local + 26) + u16(m_bytes, local + 28);
    if (data + qint64(entry->compressed) > n) {
        *error = damaged();
        return false;
    }
    const auto *src = reinterpret_cast<const Bytef *>(m_bytes.constData() + data);
    QByteArray result;
    if (entry->method == 0) {
        if (entry->compressed != entry->size) {
            *error = damaged();
            return false;
        }
        result = QByteArray(reinterpret_cast<const char *>(src), entry->size);
    } else if (entry->method == 8) {
        // deflate packs at most about 1032:1; a larger claim is a damaged (or hostile) file
        if (quint64(entry->size) > quint64(entry->compressed) * 1100u + 1024u) {
            *error = damaged();
            return false;
        }
        result.resize(qsizetype(entry->size));
        z_stream z {};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            *error = damaged();
            return false;
        }
        z.next_in = const_cast<Bytef *>(src);
        z.avail_in = entry->compressed;
        z.next_out = reinterpret_cast<Bytef *>(result.data());
        z.avail_out = entry->size;
        const int rc = inflate(&z, Z_FINISH);
        const uLong produced = z.total_out;
        inflateEnd(&z);
        if (rc != Z_STREAM_END || produced != entry->size) {
            *error = damaged();
            return false;
        }
    } else {
        *error = QStringLiteral("不支持此xlsx文件的压缩方式。");
        return false;
    }
    if (::crc32(0L, reinterpret_cast<const Bytef *>(result.constData()), uInt(result.size()))
        != entry->crc) {
        *error = damaged();
        return false;
    }
    *out = result;
    return true;
}

// --- csv ----------------------------------------------------------------------------------

QString decodeCsvBytes(const QByteArray &bytes)
{
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(b);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GBK");
    if (gbk.isValid())
        return gbk(b);
    return QString::fromLocal8Bit(b);
}

SheetData parseCsv(const QString &text)
{
    SheetData sheet;
    SheetRow row;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    int number = 1;
    auto endField = [&] {
        SheetCell cell;
        if (!field.isEmpty()) {
            cell.type = SheetCell::Text;
            cell.text = field;
        }
        row.cells << cell;
        field.clear();
        fieldStarted = false;
    };
    auto endRow = [&] {
        endField();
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
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRow();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (fieldStarted || !field.isEmpty() || !row.cells.isEmpty())
        endRow();
    return sheet;
}

bool readCsvFile(const QString &file, SheetData *sheet, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法打开文件：") + QDir::toNativeSeparators(file);
        return false;
    }
    *sheet = parseCsv(decodeCsvBytes(f.readAll()));
    return true;
}

// --- xls ----------------------------------------------------------------------------------

bool readXlsFile(const QString &file, SheetData *sheet, QString *error)
{
    const void *h = nullptr;
    const QByteArray path = QFile::encodeName(file);
    if (freexl_open(path.constData(), &h) != FREEXL_OK) {
        if (h)
            freexl_close(h);
        *error = QStringLiteral("文件已损坏或不是有效的xls文件。");
        return false;
    }
    unsigned int count = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0
        || freexl_select_active_worksheet(h, 0) != FREEXL_OK) {
        freexl_close(h);
        *error = QStringLiteral("文件已损坏或不是有效的xls文件。");
        return false;
    }
    unsigned int rows = 0;
    unsigned short cols = 0;
    freexl_worksheet_dimensions(h, &rows, &cols);
    sheet->rows.clear();
    for (unsigned int r = 0; r < rows; ++r) {
        SheetRow row;
        row.number = int(r) + 1;
        bool any = false;
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            SheetCell cell;
            if (freexl_get_cell_value(h, r, c, &v) == FREEXL_OK) {
                switch (v.type) {
                case FREEXL_CELL_INT:
                    cell.type = SheetCell::Number;
                    cell.number = v.value.int_value;
                    cell.text = QString::number(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.type = SheetCell::Number;
                    cell.number = v.value.double_value;
                    cell.text = numberText(v.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    cell.type = SheetCell::Text;
                    cell.text = QString::fromUtf8(v.value.text_value);
                    break;
                default:
                    break;
                }
            }
            if (cell.type != SheetCell::Empty)
                any = true;
            row.cells << cell;
        }
        if (any)
            sheet->rows << row;
    }
    freexl_close(h);
    return true;
}

// --- xlsx ---------------------------------------------------------------------------------

namespace {

// The path of the workbook's first sheet ("xl/worksheets/sheet1.xml" when the workbook
// does not say).
QString firstSheetPath(const ZipReader &zip)
{
    QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    QByteArray workbook, rels;
    QString e;
    if (!zip.read(QStringLiteral("xl/workbook.xml"), &workbook, &e)
        || !zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), &rels, &e))
        return fallback;
    QString rid;
    QXmlStreamReader w(workbook);
    while (!w.atEnd() && rid.isEmpty()) {
        w.readNext();
        if (w.isStartElement() && w.name() == QLatin1String("sheet"))
            for (const QXmlStreamAttribute &a : w.attributes())
                if (a.name() == QLatin1String("id"))
                    rid = a.value().toString();
    }
    if (rid.isEmpty())
        return fallback;
    QXmlStreamReader r(rels);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("Relationship")
            && r.attributes().value(QLatin1String("Id")) == rid) {
            QString target = r.attributes().value(QLatin1String("Target")).toString();
            if (target.startsWith(QLatin1Char('/')))
                return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    return fallback;
}

bool readSharedStrings(const ZipReader &zip, QStringList *shared, QString *error)
{
    const QString name = QStringLiteral("xl/sharedStrings.xml");
    if (!zip.contains(name))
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
        *error = damaged();
        return false;
    }
    return true;
}

} // namespace

bool readXlsxFile(const QString &file, SheetData *sheet, QString *error)
{
    ZipReader zip;
    if (!zip.open(file, error))
        return false;
    QStringList shared;
    if (!readSharedStrings(zip, &shared, error))
        return false;
    QByteArray bytes;
    if (!zip.read(firstSheetPath(zip), &bytes, error))
        return false;
    sheet->rows.clear();
    QXmlStreamReader x(bytes);
    SheetRow row;
    bool inRow = false;
    int lastRow = 0;
    int col = -1;
    QString type;
    QString value;
    QString inlineText;
    bool inValue = false, inInline = false, hasValue = false;
    int phonetic = 0;
    auto flushRow = [&] {
        bool any = false;
        for (const SheetCell &c : row.cells)
            any = any || c.type != SheetCell::Empty;
        if (any)
            sheet->rows << row;
        row = SheetRow();
        inRow = false;
    };
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const QStringView n = x.name();
            if (n == QLatin1String("c")) {
                const QXmlStreamAttributes a = x.attributes();
                const QStringView ref = a.value(QLatin1String("r"));
                const int c = ref.isEmpty() ? -1 : columnOfRef(ref);
                col = c >= 0 ? c : col + 1;
                type = a.value(QLatin1String("t")).toString();
                value.clear();
                inlineText.clear();
                hasValue = false;
            } else if (n == QLatin1String("v")) {
                inValue = true;
                hasValue = true;
            } else if (n == QLatin1String("is")) {
                inInline = true;
                hasValue = true;
            } else if (n == QLatin1String("rPh")) {
                ++phonetic;
            } else if (n == QLatin1String("row")) {
                if (inRow)
                    flushRow();
                inRow = true;
                const int r = x.attributes().value(QLatin1String("r")).toInt();
                row.number = r > 0 ? r : lastRow + 1;
                lastRow = row.number;
                col = -1;
            }
        } else if (x.isEndElement()) {
            const QStringView n = x.name();
            if (n == QLatin1String("v")) {
                inValue = false;
            } else if (n == QLatin1String("is")) {
                inInline = false;
            } else if (n == QLatin1String("rPh")) {
                --phonetic;
            } else if (n == QLatin1String("c")) {
                SheetCell cell;
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const int i = value.trimmed().toInt(&ok);
                    if (ok && i >= 0 && i < shared.size() && !shared.at(i).isEmpty()) {
                        cell.type = SheetCell::Text;
                        cell.text = shared.at(i);
                    }
                } else if (type == QLatin1String("inlineStr")) {
                    if (!inlineText.isEmpty()) {
                        cell.type = SheetCell::Text;
                        cell.text = inlineText;
                    }
                } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                    if (!value.isEmpty()) {
                        cell.type = SheetCell::Text;
                        cell.text = value;
                    }
                } else if (type == QLatin1String("b")) {
                    if (hasValue && !value.isEmpty()) {
                        cell.type = SheetCell::Boolean;
                        cell.number = value.trimmed() == QLatin1String("1") ? 1 : 0;
                        cell.text = cell.number ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                    }
                } else if (!value.trimmed().isEmpty()) {
                    bool ok = false;
                    const double v = value.trimmed().toDouble(&ok);
                    if (ok) {
                        cell.type = SheetCell::Number;
                        cell.number = v;
                        cell.text = numberText(v);
                    } else {
                        cell.type = SheetCell::Text;
                        cell.text = value;
                    }
                }
                if (inRow)
                    setCell(&row, col, cell);
            } else if (n == QLatin1String("row")) {
                flushRow();
            }
        } else if (x.isCharacters()) {
            if (inValue)
                value += x.text();
            else if (inInline && !phonetic)
                inlineText += x.text();
        }
    }
    if (x.hasError()) {
        *error = damaged();
        return false;
    }
    if (inRow)
        flushRow();
    return true;
}

bool readSheetFile(const QString &file, SheetData *sheet, QString *error)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (!QFileInfo::exists(file)) {
        *error = QStringLiteral("文件不存在：") + QDir::toNativeSeparators(file);
        return false;
    }
    if (suffix == QLatin1String("csv"))
        return readCsvFile(file, sheet, error);
    if (suffix == QLatin1String("xls"))
        return readXlsFile(file, sheet, error);
    if (suffix == QLatin1String("xlsx"))
        return readXlsxFile(file, sheet, error);
    *error = QStringLiteral("只能导入csv、xls或xlsx格式的文件。");
    return false;
}

// --- importing --------------------------------------------------------------------------

namespace {

struct Target {
    QString field;
    QString caption;
    hostdb::FieldKind kind = hostdb::FieldKind::Text;
    int sheetColumn = -1;   // -1: the sheet lacks it
    bool required = false;
};

bool isNumberKind(hostdb::FieldKind k)
{
    return k == hostdb::FieldKind::Integer || k == hostdb::FieldKind::Float
        || k == hostdb::FieldKind::Money;
}

// The named parameters of a statement text (":name"), outside quoted literals.
QStringList namedParams(const QString &sql)
{
    QStringList out;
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
        if (c == QLatin1Char(':') && i + 1 < sql.size()
            && (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))) {
            qsizetype j = i + 1;
            while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                ++j;
            out << sql.mid(i + 1, j - i - 1);
            i = j - 1;
        }
    }
    return out;
}

bool parseNumber(const QString &text, double *out)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(','));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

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

namespace {

// The table the rows go into: the dataset's component name when that names a table, else
// its base table.
QString targetTable(hostdb::Dataset *dataset)
{
    hostdb::Connection *conn = dataset ? dataset->connection() : nullptr;
    if (!conn)
        return QString();
    const QString named = dataset->objectName().trimmed();
    if (hostdb::Connection::isIdentifier(named) && conn->tableExists(named))
        return named;
    return dataset->baseTable();
}

} // namespace

bool MyImport::mayImport() const
{
    hostdb::Dataset *dataset = m_source ? m_source->dataset() : nullptr;
    hostdb::Connection *conn = dataset ? dataset->connection() : nullptr;
    if (m_user.isEmpty() || m_user == detail::administrator())
        return true;
    return conn
        && GetSqli(QStringLiteral("select count(*) from usermod where user_name=? and mod_type=? "
                                  "and mod_func=? and mod_table=?"),
               conn, { m_user, QStringLiteral("功能"), QStringLiteral("导入"), targetTable(dataset) })
        > 0;
}

ImportResult MyImport::Click()
{
    if (!mayImport()) {
        AlertMess(QStringLiteral("提示："), QStringLiteral("您没有导入权限！"));
        return ImportResult();
    }
    QString file;
    if (chooserHook()) {
        file = chooserHook()(m_parentWidget);
    } else {
        QFileDialog dialog(m_parentWidget, QStringLiteral("打开"), QDir::currentPath(),
                           importDialogFilter());
        dialog.setObjectName(QString::fromLatin1(ImportDialogName));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        if (tessik::execFileDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().first();
    }
    if (file.isEmpty())
        return ImportResult();
    const ImportResult result = importFile(file);
    const QString text = resultText(result);
    if (!text.isEmpty())
        AlertMess(QStringLiteral("提示："), text);
    return result;
}

ImportResult MyImport::importFile(const QString &file)
{
    SheetData sheet;
    QString error;
    if (!readSheetFile(file, &sheet, &error)) {
        ImportResult r;
        r.chosen = true;
        r.file = file;
        r.error = error;
        return r;
    }
    progress().close();
    ImportResult r = importSheet(sheet);
    r.file = file;
    return r;
}

ImportResult MyImport::importSheet(const SheetData &sheet)
{
    ImportResult result;
    result.chosen = true;
    hostdb::Dataset *dataset = m_source ? m_source->dataset() : nullptr;
    hostdb::Connection *conn = dataset ? dataset->connection() : nullptr;
    if (!conn) {
        result.error = QStringLiteral("没有可导入的数据表。");
        return result;
    }
    const QString table = targetTable(dataset);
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
        if (it == columnOf.constEnd() || it->identity || seen.contains(field.toLower()))
            continue;
        seen.insert(field.toLower());
        Target t;
        t.field = it->name;
        t.caption = caption.isEmpty() ? field : caption;
        t.kind = it->kind;
        t.required = m_required.contains(field, Qt::CaseInsensitive);
        targets << t;
    }

    // The captions row: the first row of the sheet.
    if (!sheet.rows.isEmpty()) {
        const SheetRow &head = sheet.rows.first();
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

    // Values every row gets: the master link, and the mark of an imported row.
    QStringList fixedFields;
    QVariantList fixedValues;
    hostdb::Dataset *master = dataset->masterSource() ? dataset->masterSource()->dataset() : nullptr;
    for (const QString &p : namedParams(dataset->sql())) {
        const auto it = columnOf.constFind(p.toLower());
        if (it == columnOf.constEnd() || fixedFields.contains(it->name, Qt::CaseInsensitive))
            continue;
        QVariant v = dataset->param(p);
        if (master && master->isOpen() && !master->isEmpty() && master->hasField(p))
            v = master->value(p);
        fixedFields << it->name;
        fixedValues << v;
    }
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
    const int perStatement = conn->dialect() == hostdb::Dialect::Desktop
        ? 1 : qMax(1, qMin(50, 900 / int(names.size())));
    QString chunkInsert = head;
    for (int k = 0; k < perStatement; ++k)
        chunkInsert += (k ? QStringLiteral(",") : QString()) + tuple;

    Progress &bar = progress();
    Pacer pacer(200);
    const int total = int(sheet.rows.size()) - 1;
    hostdb::BatchTransaction batch(conn);
    if (!batch.isActive()) {
        result.read = false;
        result.error = QStringLiteral("数据库忙或不可写，未导入任何数据。\r") + batch.lastError().userMessage;
        return result;
    }
    const int width = int(names.size());
    QVariantList pending;
    QList<int> pendingRows;
    auto storeOne = [&](const QVariantList &rowValues, int rowNumber) {
        batch.beginRecord();
        const hostdb::DbResult r = conn->exec(insert, hostdb::Params(rowValues));
        batch.endRecord(r.ok);
        if (r.ok)
            ++result.stored;
        else
            result.refused << ImportRefusal { rowNumber,
                QStringLiteral("数据库未能保存：") + (r.userMessage.isEmpty() ? r.engineMessage : r.userMessage) };
    };
    auto flush = [&] {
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
    QVariantList values;
    for (int i = 1; i < sheet.rows.size(); ++i) {
        const SheetRow &row = sheet.rows.at(i);
        bool blank = true;
        for (const SheetCell &c : row.cells)
            blank = blank && (c.type == SheetCell::Empty || c.text.trimmed().isEmpty());
        if (blank)
            continue;
        ++result.rows;
        if (pacer.due()) {
            bar.showpress(i, total, QStringLiteral("正在导入数据，稍后...."));
            letMessagesThrough();
        }
        QString reason;
        values.clear();
        for (const Target &t : targets) {
            if (!t.required || t.sheetColumn >= 0)
                continue;
            reason = QStringLiteral("缺少「%1」列").arg(t.caption);
            break;
        }
        for (int k = 0; reason.isEmpty() && k < used.size(); ++k) {
            const Target &t = *used.at(k);
            if (row.fieldCount >= 0 && t.sheetColumn >= row.fieldCount) {
                reason = QStringLiteral("缺少「%1」列").arg(t.caption);
                break;
            }
            const SheetCell cell = row.cells.value(t.sheetColumn);
            const bool empty = cell.type == SheetCell::Empty || cell.text.trimmed().isEmpty();
            if (empty) {
                if (t.required) {
                    reason = QStringLiteral("「%1」为空").arg(t.caption);
                    break;
                }
                values << QVariant();
                continue;
            }
            if (isNumberKind(t.kind)) {
                double v = 0;
                if (cell.type == SheetCell::Number || cell.type == SheetCell::Boolean)
                    v = cell.number;
                else if (!parseNumber(cell.text, &v)) {
                    reason = QStringLiteral("「%1」不是数字：%2").arg(t.caption, cell.text.trimmed());
                    break;
                }
                if (t.kind == hostdb::FieldKind::Integer) {
                    if (v != std::floor(v) || std::fabs(v) > 2147483647.0) {
                        reason = QStringLiteral("「%1」不是整数：%2").arg(t.caption, cell.text.trimmed());
                        break;
                    }
                    values << qint64(v);
                } else {
                    values << v;
                }
            } else {
                values << (cell.type == SheetCell::Text ? cell.text.trimmed() : cell.text);
            }
        }
        if (!reason.isEmpty()) {
            result.refused << ImportRefusal { row.number, reason };
            continue;
        }
        values << fixedValues;
        pending << values;
        pendingRows << row.number;
        if (pendingRows.size() >= perStatement)
            flush();
    }
    flush();
    bar.close();
    std::stable_sort(result.refused.begin(), result.refused.end(),
                     [](const ImportRefusal &a, const ImportRefusal &b) { return a.row < b.row; });
    if (!batch.commit()) {
        result.error = QStringLiteral("保存失败，未导入任何数据。\r") + batch.lastError().userMessage;
        result.stored = 0;
        return result;
    }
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
    QString text = QStringLiteral("共%1行，已导入%2行").arg(result.rows).arg(result.stored);
    if (!result.error.isEmpty())
        return result.error;
    if (result.refused.isEmpty())
        return text + QStringLiteral("。");
    text += QStringLiteral("，未导入%1行：").arg(result.refused.size());
    const int shown = qMin<int>(20, int(result.refused.size()));
    for (int i = 0; i < shown; ++i)
        text += QStringLiteral("\r第%1行：%2").arg(result.refused.at(i).row).arg(result.refused.at(i).reason);
    if (result.refused.size() > shown)
        text += QStringLiteral("\r……另有%1行未导入。").arg(result.refused.size() - shown);
    return text;
}

} // namespace tessik
