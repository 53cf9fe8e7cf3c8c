// The xls writer: a BIFF8 workbook (Excel 97-2003) in an OLE2 compound file.
//
// Workbook stream: the globals (BOF, CODEPAGE 1200, WINDOW1, DATEMODE, fonts, the two date
// formats, 15 style XFs and our cell XFs, STYLE, one BOUNDSHEET per sheet, SST with its
// CONTINUE records, EXTSST, EOF), then per sheet BOF, COLINFO, DIMENSIONS, the cells
// (LABELSST or LABEL for texts, NUMBER for numbers and dates), WINDOW2, EOF. A text is stored
// in one byte per character when it has only Latin-1 characters and in UTF-16 otherwise. A
// sheet holds 65,536 rows: the header and 65,535 data rows; further rows continue on further
// sheets, each with the header. At most 256 columns are written.
//
// Memory stays the same whatever the number of rows: the cells and the shared strings are
// written as they come into buffers that continue in temporary files (SpillBuffer), and put
// together behind the globals at the end. The shared string table holds each text once (its
// entries must be unique); the texts it knows are found by a table of at most kCachedStrings
// texts. Once that table is full, a text it does not know is written into its cell (a LABEL
// record, which every reader of BIFF8 takes), except a text longer than a LABEL holds, which
// still goes into the shared strings through a table of its own.

#include "export_p.h"

#include <QDir>
#include <QHash>
#include <QIODevice>
#include <QTemporaryFile>
#include <QtEndian>

#include <cstring>
#include <limits>
#include <memory>

namespace tessik::exportimpl {

namespace {

constexpr int kMaxRecord = 8224;       // data bytes of one record
constexpr int kRowsPerSheet = 65535;   // data rows (the header takes the first)
constexpr int kMaxColumns = 256;
constexpr int kMaxText = 32767;

// Cell XF indexes: 0..14 are style XFs, 15 the default cell XF.
constexpr quint16 kXfGeneral = 15;
constexpr quint16 kXfDate = 16;
constexpr quint16 kXfDateTime = 17;
constexpr quint16 kXfHeader = 18;

inline void put16(QByteArray &b, quint16 v)
{
    const char c[2] = { char(v & 0xFF), char(v >> 8) };
    b.append(c, 2);
}
inline void put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}
inline void putDouble(QByteArray &b, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    char c[8];
    qToLittleEndian(bits, c);
    b.append(c, 8);
}
inline void set32(QByteArray &b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}
inline void set16(QByteArray &b, qsizetype at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}

void record(QByteArray &b, quint16 type, const QByteArray &data)
{
    put16(b, type);
    put16(b, quint16(data.size()));
    b.append(data);
}

bool latin1Only(QStringView s)
{
    for (QChar c : s) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

void putChars(QByteArray &b, QStringView s, bool wide)
{
    if (wide) {
        for (QChar c : s)
            put16(b, c.unicode());
    } else {
        for (QChar c : s)
            b.append(char(c.unicode()));
    }
}

// ShortXLUnicodeString (one-byte length) as fonts and sheet names use it.
void putShortString(QByteArray &b, QStringView s)
{
    const bool wide = !latin1Only(s);
    b.append(char(s.size()));
    b.append(char(wide ? 1 : 0));
    putChars(b, s, wide);
}

// XLUnicodeString (two-byte length).
void putString(QByteArray &b, QStringView s)
{
    const bool wide = !latin1Only(s);
    put16(b, quint16(s.size()));
    b.append(char(wide ? 1 : 0));
    putChars(b, s, wide);
}

QByteArray bof(quint16 type)
{
    QByteArray d;
    put16(d, 0x0600);   // BIFF8
    put16(d, type);     // 0x0005 globals, 0x0010 worksheet
    put16(d, 0x0DBB);   // build
    put16(d, 0x07CC);   // year
    put32(d, 0x00000000);
    put32(d, 0x00000006);
    return d;
}

QByteArray font(bool bold)
{
    QByteArray d;
    put16(d, 200);                // 10 points, in twentieths
    put16(d, 0);                  // no italic, strike-out
    put16(d, 0x7FFF);             // automatic colour
    put16(d, bold ? 700 : 400);
    put16(d, 0);                  // no super/subscript
    d.append(char(0));            // no underline
    d.append(char(0));            // family
    d.append(char(0x86));         // GB2312 character set
    d.append(char(0));
    putShortString(d, u"宋体");
    return d;
}

QByteArray xf(quint16 fontIndex, quint16 formatIndex, bool style, quint8 usedAttributes)
{
    QByteArray d;
    put16(d, fontIndex);
    put16(d, formatIndex);
    put16(d, style ? 0xFFF5 : 0x0001);   // locked; style XF with no parent, or parent XF 0
    d.append(char(0x20));                // bottom aligned
    d.append(char(0));                   // no rotation
    d.append(char(0));                   // no indent
    d.append(char(usedAttributes));
    put32(d, 0);                         // no borders
    put32(d, 0);
    put16(d, 0x20C0);                    // pattern colours: automatic
    return d;
}

// Bytes that stay in memory up to `limit` and continue in a temporary file beyond it.
class SpillBuffer {
public:
    explicit SpillBuffer(qsizetype limit) : m_limit(limit) { m_mem.reserve(std::min<qsizetype>(limit, 64 * 1024)); }

    void append(const char *data, qsizetype n)
    {
        if (m_mem.size() + n > m_limit && !m_failed)
            spill();
        m_mem.append(data, n);
        m_size += n;
    }
    void append(const QByteArray &b) { append(b.constData(), b.size()); }
    qint64 size() const { return m_size; }
    bool failed() const { return m_failed; }
    QString errorString() const { return m_error; }

    // Replaces bytes already appended.
    void patch(qint64 at, const char *data, qsizetype n)
    {
        const qint64 inFile = m_size - m_mem.size();
        if (at >= inFile) {
            std::memcpy(m_mem.data() + (at - inFile), data, size_t(n));
            return;
        }
        // Only whole patches inside the file are asked for (a record's header).
        if (!m_file->seek(at) || m_file->write(data, n) != n || !m_file->seek(inFile))
            fail();
    }

    // Writes every byte to `out`.
    bool copyTo(QIODevice *out)
    {
        if (m_failed)
            return false;
        if (m_file) {
            if (!m_file->seek(0))
                return fail();
            QByteArray chunk(1 << 20, Qt::Uninitialized);
            qint64 left = m_size - m_mem.size();
            while (left > 0) {
                const qint64 n = m_file->read(chunk.data(), std::min<qint64>(left, chunk.size()));
                if (n <= 0)
                    return fail();
                if (out->write(chunk.constData(), n) != n)
                    return false;
                left -= n;
            }
        }
        return out->write(m_mem) == m_mem.size();
    }

private:
    void spill()
    {
        if (!m_file) {
            m_file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/xls-export-XXXXXX"));
            if (!m_file->open()) {
                fail();
                return;
            }
        }
        if (m_file->write(m_mem) != m_mem.size()) {
            fail();
            return;
        }
        m_mem.resize(0);
    }
    bool fail()
    {
        if (!m_failed)
            m_error = m_file ? m_file->errorString() : QStringLiteral("临时文件无法写入。");
        m_failed = true;
        return false;
    }

    qsizetype m_limit;
    QByteArray m_mem;
    std::unique_ptr<QTemporaryFile> m_file;
    qint64 m_size = 0;
    bool m_failed = false;
    QString m_error;
};

// Bytes in memory before they are spilled: enough that an export of some ten thousand rows
// never touches a temporary file.
constexpr qsizetype kSpillLimit = 4 * 1024 * 1024;
// The texts whose shared string is looked up (and their characters at most).
constexpr qsizetype kCachedStrings = 65536;
constexpr qsizetype kCachedChars = 2 * 1024 * 1024;
// The longest text of a LABEL record.
constexpr int kMaxLabel = 255;

// The shared string table, written as the texts come: the SST record and its CONTINUE
// records (a string's header never split; characters continue after a repeated flags byte),
// and the EXTSST entries of the buckets. `base` is the stream position of the SST record;
// `most` the most texts there can be, which fixes the strings per bucket (at most 128
// buckets).
class SharedStrings {
public:
    SharedStrings(qint64 base, qint64 most)
        : m_base(base)
        , m_perBucket(int(std::min<qint64>(65535, std::max<qint64>(8, (most + 127) / 128))))
        , m_out(kSpillLimit)
    {
        put16(m_ext, quint16(m_perBucket));
        m_rec.reserve(kMaxRecord + 4);
        put16(m_rec, 0x00FC);
        put16(m_rec, 0);
        put32(m_rec, 0);   // total and unique counts, set by finish()
        put32(m_rec, 0);
    }

    // The index of `text` (cut to the longest text of a cell) in the table, when it is there
    // or there is room to add it; false when the caller writes the text into its cell.
    bool index(const QString &text, quint32 *out)
    {
        const QString t = text.size() > kMaxText ? text.left(kMaxText) : text;
        if (auto it = m_index.constFind(t); it != m_index.constEnd()) {
            ++m_total;
            *out = it.value();
            return true;
        }
        QHash<QString, quint32> *table = &m_index;
        if (m_index.size() >= kCachedStrings || m_chars >= kCachedChars) {
            if (t.size() <= kMaxLabel)
                return false;
            // Too long for a LABEL: the long texts' own table.
            if (auto it = m_long.constFind(t); it != m_long.constEnd()) {
                ++m_total;
                *out = it.value();
                return true;
            }
            table = &m_long;
        } else {
            m_chars += t.size();
        }
        const quint32 i = m_count++;
        table->insert(t, i);
        write(t);
        ++m_total;
        *out = i;
        return true;
    }

    // Closes the last record and sets the counts. The bytes: bytes(), then extRecord().
    void finish()
    {
        flushRecord();
        char counts[8];
        qToLittleEndian(m_total, counts);
        qToLittleEndian(m_count, counts + 4);
        m_out.patch(4, counts, 8);
    }
    SpillBuffer &bytes() { return m_out; }
    QByteArray extRecord() const
    {
        QByteArray r;
        record(r, 0x00FF, m_ext);
        return r;
    }

private:
    qint64 position() const { return m_out.size() + m_rec.size(); }
    void flushRecord()
    {
        set16(m_rec, 2, quint16(m_rec.size() - 4));
        m_out.append(m_rec);
        m_rec.resize(0);
    }
    void next()
    {
        flushRecord();
        put16(m_rec, 0x003C);
        put16(m_rec, 0);
    }
    void write(QStringView s)
    {
        const bool wide = !latin1Only(s);
        const int unit = wide ? 2 : 1;
        const auto room = [&] { return kMaxRecord - int(m_rec.size() - 4); };
        if (room() < 3 + (s.isEmpty() ? 0 : unit))
            next();
        if (m_count % quint32(m_perBucket) == 0) {
            put32(m_ext, quint32(m_base + position()));
            put16(m_ext, quint16(m_rec.size()));
            put16(m_ext, 0);
        }
        put16(m_rec, quint16(s.size()));
        m_rec.append(char(wide ? 1 : 0));
        qsizetype pos = 0;
        while (pos < s.size()) {
            const int fits = room() / unit;
            if (fits == 0) {
                next();
                m_rec.append(char(wide ? 1 : 0));
                continue;
            }
            const qsizetype count = std::min<qsizetype>(fits, s.size() - pos);
            putChars(m_rec, s.mid(pos, count), wide);
            pos += count;
        }
    }

    qint64 m_base;
    int m_perBucket;
    SpillBuffer m_out;
    QByteArray m_rec;
    QByteArray m_ext;
    QHash<QString, quint32> m_index;
    QHash<QString, quint32> m_long;
    qsizetype m_chars = 0;
    quint32 m_count = 0;
    quint32 m_total = 0;
};

// The cell records of the sheets, one after the other.
class Cells {
public:
    explicit Cells(SpillBuffer &out) : m_out(out) { }
    void labelSst(int row, int col, quint16 xfIndex, quint32 sst)
    {
        char r[14];
        qToLittleEndian(quint16(0x00FD), r);
        qToLittleEndian(quint16(10), r + 2);
        qToLittleEndian(quint16(row), r + 4);
        qToLittleEndian(quint16(col), r + 6);
        qToLittleEndian(xfIndex, r + 8);
        qToLittleEndian(sst, r + 10);
        m_out.append(r, 14);
    }
    void label(int row, int col, quint16 xfIndex, QStringView s)
    {
        const bool wide = !latin1Only(s);
        m_buf.resize(0);
        put16(m_buf, 0x0204);
        put16(m_buf, quint16(9 + s.size() * (wide ? 2 : 1)));
        put16(m_buf, quint16(row));
        put16(m_buf, quint16(col));
        put16(m_buf, xfIndex);
        putString(m_buf, s);
        m_out.append(m_buf);
    }
    void number(int row, int col, quint16 xfIndex, double v)
    {
        char r[18];
        qToLittleEndian(quint16(0x0203), r);
        qToLittleEndian(quint16(14), r + 2);
        qToLittleEndian(quint16(row), r + 4);
        qToLittleEndian(quint16(col), r + 6);
        qToLittleEndian(xfIndex, r + 8);
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        qToLittleEndian(bits, r + 10);
        m_out.append(r, 18);
    }

private:
    SpillBuffer &m_out;
    QByteArray m_buf;
};

// The globals up to the shared strings; `sheetPositions` gets where each BOUNDSHEET's
// stream position stands.
QByteArray globalsHead(const QStringList &names, QList<qsizetype> *sheetPositions)
{
    QByteArray g;
    record(g, 0x0809, bof(0x0005));
    {
        QByteArray d;
        put16(d, 1200);
        record(g, 0x00E1, d);          // INTERFACEHDR
        record(g, 0x00C1, QByteArray(2, 0)); // MMS
        record(g, 0x00E2, {});         // INTERFACEEND
        record(g, 0x0042, d);          // CODEPAGE: UTF-16
    }
    {
        QByteArray d;
        put16(d, 0x0168);
        put16(d, 0x001E);
        put16(d, 0x4000);
        put16(d, 0x2000);
        put16(d, 0x0038);
        put16(d, 0);                   // active sheet
        put16(d, 0);                   // first visible tab
        put16(d, 1);                   // selected tabs
        put16(d, 0x0258);
        record(g, 0x003D, d);          // WINDOW1
    }
    record(g, 0x0022, QByteArray(2, 0));   // DATEMODE: 1900
    {
        QByteArray d;
        put16(d, 1);
        record(g, 0x000E, d);          // PRECISION: as shown
    }
    // Fonts 0..3, then 5 (index 4 does not exist in BIFF): the bold header.
    for (int i = 0; i < 4; ++i)
        record(g, 0x0031, font(false));
    record(g, 0x0031, font(true));
    {
        QByteArray d;
        put16(d, 164);
        putString(d, u"yyyy\\-mm\\-dd");
        record(g, 0x041E, d);
        QByteArray e;
        put16(e, 165);
        putString(e, u"yyyy\\-mm\\-dd\\ hh:mm:ss");
        record(g, 0x041E, e);
    }
    for (int i = 0; i < 15; ++i)
        record(g, 0x00E0, xf(0, 0, true, i == 0 ? 0 : 0xF4));
    record(g, 0x00E0, xf(0, 0, false, 0));         // 15 general
    record(g, 0x00E0, xf(0, 164, false, 0x04));    // 16 date
    record(g, 0x00E0, xf(0, 165, false, 0x04));    // 17 date and time
    record(g, 0x00E0, xf(5, 0, false, 0x08));      // 18 header
    {
        QByteArray d;
        put16(d, 0x8000);              // built-in style on XF 0
        d.append(char(0));             // Normal
        d.append(char(0xFF));
        record(g, 0x0293, d);
    }
    for (const QString &name : names) {
        QByteArray d;
        put32(d, 0);                   // stream position, set at the end
        d.append(char(0));             // visible
        d.append(char(0));             // worksheet
        putShortString(d, name);
        sheetPositions->append(g.size() + 4);
        record(g, 0x0085, d);
    }
    {
        QByteArray d;
        put16(d, 86);
        put16(d, 86);
        record(g, 0x008C, d);          // COUNTRY
    }
    return g;
}

} // namespace

bool writeXls(const ExportTable &table, QIODevice *out, ExportPacer &pacer,
              const ExportOptions &options, QString *error)
{
    const int cols = std::min(table.columnCount(), kMaxColumns);
    const int rows = table.rowCount();
    const QStringList names = sheetNames(options.sheetName.left(28), rows, kRowsPerSheet);

    QList<qsizetype> sheetPositions;
    QByteArray globals = globalsHead(names, &sheetPositions);
    SharedStrings sst(globals.size(), (qint64(rows) + names.size()) * cols);
    SpillBuffer sheets(kSpillLimit);
    Cells w(sheets);
    QList<qint64> sheetStarts;

    QList<QString> captions;
    for (int c = 0; c < cols; ++c)
        captions << table.column(c).caption;

    ExportCell cell;
    for (int s = 0; s < names.size(); ++s) {
        const int first = s * kRowsPerSheet;
        const int count = std::min(kRowsPerSheet, rows - first);
        sheetStarts << sheets.size();
        QByteArray b;
        record(b, 0x0809, bof(0x0010));
        for (int c = 0; c < cols; ++c) {
            QByteArray d;
            put16(d, quint16(c));
            put16(d, quint16(c));
            // Width in 1/256 of a character; a character is about 7 pixels.
            put16(d, quint16(std::clamp(table.column(c).width * 256 / 7 + 128, 256, 65280)));
            put16(d, kXfGeneral);
            put16(d, 0);
            put16(d, 0);
            record(b, 0x007D, d);
        }
        QByteArray dim;
        put32(dim, 0);
        put32(dim, quint32(count + 1));
        put16(dim, 0);
        put16(dim, quint16(cols));
        put16(dim, 0);
        record(b, 0x0200, dim);
        sheets.append(b);

        auto text = [&](int row, int c, quint16 xfIndex, const QString &t) {
            quint32 i = 0;
            if (sst.index(t, &i))
                w.labelSst(row, c, xfIndex, i);
            else
                w.label(row, c, xfIndex, t);
        };
        for (int c = 0; c < cols; ++c)
            text(0, c, kXfHeader, captions.at(c));
        for (int i = 0; i < count; ++i) {
            const int r = first + i;
            pacer.row(r);
            for (int c = 0; c < cols; ++c) {
                table.cell(r, c, false, &cell);
                switch (cell.type) {
                case ExportCell::Empty:
                    break;
                case ExportCell::Text:
                    text(i + 1, c, kXfGeneral, cell.text);
                    break;
                case ExportCell::Number:
                    w.number(i + 1, c, kXfGeneral, cell.number);
                    break;
                case ExportCell::DateTime:
                    w.number(i + 1, c, cell.dateOnly ? kXfDate : kXfDateTime,
                        spreadsheetDate(cell.dateTime));
                    break;
                }
            }
            if (sheets.failed())
                break;
        }
        QByteArray win;
        put16(win, s == 0 ? 0x06B6 : 0x04B6);   // grid, headers, zeros; the first is selected
        put16(win, 0);
        put16(win, 0);
        put16(win, 0x40);
        put16(win, 0);
        put16(win, 0);
        put16(win, 0);
        put32(win, 0);
        QByteArray e;
        record(e, 0x023E, win);
        record(e, 0x000A, {});
        sheets.append(e);
    }
    sst.finish();
    if (sheets.failed() || sst.bytes().failed()) {
        *error = sheets.failed() ? sheets.errorString() : sst.bytes().errorString();
        return false;
    }

    QByteArray tailOfGlobals = sst.extRecord();
    record(tailOfGlobals, 0x000A, {});
    const qint64 globalsSize = globals.size() + sst.bytes().size() + tailOfGlobals.size();
    const qint64 size = globalsSize + sheets.size();
    // The stream's size is a 32-bit number, and a 32-bit process counts bytes in 31 bits.
    if (size > std::min<qint64>(0xFFFFFFFFLL, std::numeric_limits<qsizetype>::max()) - 65536) {
        *error = QStringLiteral("文件超过4GB。");
        return false;
    }
    for (int s = 0; s < names.size(); ++s)
        set32(globals, sheetPositions.at(s), quint32(globalsSize + sheetStarts.at(s)));

    // A stream below 4096 bytes would belong in the mini stream; we pad instead.
    const qsizetype padded = std::max<qsizetype>(qsizetype(size), 4096);
    const QByteArray pad((512 - padded % 512) % 512 + (padded - qsizetype(size)), '\0');
    // Header, the stream, then directory and allocation sectors.
    QByteArray head, tail;
    compoundParts(padded, &head, &tail);
    bool ok = out->write(head) == head.size() && out->write(globals) == globals.size()
        && sst.bytes().copyTo(out) && out->write(tailOfGlobals) == tailOfGlobals.size()
        && sheets.copyTo(out) && out->write(pad) == pad.size() && out->write(tail) == tail.size();
    if (!ok) {
        *error = sheets.failed() ? sheets.errorString()
            : sst.bytes().failed() ? sst.bytes().errorString() : out->errorString();
    }
    return ok;
}

} // namespace tessik::exportimpl
