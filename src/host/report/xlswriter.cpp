// The xls writer: a BIFF8 workbook (Excel 97-2003) in an OLE2 compound file.
//
// Workbook stream: the globals (BOF, CODEPAGE 1200, WINDOW1, DATEMODE, fonts, the two date
// formats, 15 style XFs and our cell XFs, STYLE, one BOUNDSHEET per sheet, SST with its
// CONTINUE records, EXTSST, EOF), then per sheet BOF, COLINFO, DIMENSIONS, the cells
// (LABELSST for texts, NUMBER for numbers and dates), WINDOW2, EOF. Every text is a shared
// string, stored in one byte per character when it has only Latin-1 characters and in
// UTF-16 otherwise. A sheet holds 65,536 rows: the header and 65,535 data rows; further rows
// continue on further sheets, each with the header. At most 256 columns are written.

#include "export_p.h"

#include <QHash>
#include <QIODevice>
#include <QtEndian>

#include <cstring>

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

// Shared strings: each text once, in the order first met.
class StringTable {
public:
    quint32 add(const QString &text)
    {
        ++m_total;
        const QString t = text.size() > kMaxText ? text.left(kMaxText) : text;
        auto it = m_index.constFind(t);
        if (it != m_index.constEnd())
            return it.value();
        const quint32 i = quint32(m_strings.size());
        m_index.insert(t, i);
        m_strings.append(t);
        return i;
    }

    // SST and its CONTINUE records, then EXTSST; `base` is the stream position of `out`'s
    // end, where the SST record begins.
    void write(QByteArray &out, qsizetype base) const
    {
        const int n = int(m_strings.size());
        const int perBucket = std::max(8, (n + 127) / 128);
        QByteArray ext;
        put16(ext, quint16(perBucket));

        const qsizetype origin = out.size();
        qsizetype recStart = out.size();
        put16(out, 0x00FC);
        put16(out, 0);
        put32(out, m_total);
        put32(out, quint32(n));
        int recLen = 8;
        auto next = [&] {
            set16(out, recStart + 2, quint16(recLen));
            recStart = out.size();
            put16(out, 0x003C);
            put16(out, 0);
            recLen = 0;
        };
        for (int i = 0; i < n; ++i) {
            const QString &s = m_strings.at(i);
            const bool wide = !latin1Only(s);
            const int unit = wide ? 2 : 1;
            // The string's header (length and flags) and its first character stay together.
            if (kMaxRecord - recLen < 3 + (s.isEmpty() ? 0 : unit))
                next();
            if (i % perBucket == 0) {
                put32(ext, quint32(base + (out.size() - origin)));
                put16(ext, quint16(out.size() - recStart));
                put16(ext, 0);
            }
            put16(out, quint16(s.size()));
            out.append(char(wide ? 1 : 0));
            recLen += 3;
            qsizetype pos = 0;
            while (pos < s.size()) {
                const int room = (kMaxRecord - recLen) / unit;
                if (room == 0) {
                    // Characters continue in the next record, which repeats the flags.
                    next();
                    out.append(char(wide ? 1 : 0));
                    recLen = 1;
                    continue;
                }
                const qsizetype count = std::min<qsizetype>(room, s.size() - pos);
                putChars(out, QStringView(s).mid(pos, count), wide);
                recLen += int(count) * unit;
                pos += count;
            }
        }
        set16(out, recStart + 2, quint16(recLen));
        record(out, 0x00FF, ext);
    }

private:
    QHash<QString, quint32> m_index;
    QStringList m_strings;
    quint32 m_total = 0;
};

class SheetWriter {
public:
    SheetWriter(QByteArray &b) : m_b(b) { }
    void label(int row, int col, quint16 xfIndex, quint32 sst)
    {
        put16(m_b, 0x00FD);
        put16(m_b, 10);
        put16(m_b, quint16(row));
        put16(m_b, quint16(col));
        put16(m_b, xfIndex);
        put32(m_b, sst);
    }
    void number(int row, int col, quint16 xfIndex, double v)
    {
        put16(m_b, 0x0203);
        put16(m_b, 14);
        put16(m_b, quint16(row));
        put16(m_b, quint16(col));
        put16(m_b, xfIndex);
        putDouble(m_b, v);
    }

private:
    QByteArray &m_b;
};

} // namespace

bool writeXls(const ExportTable &table, QIODevice *out, ExportPacer &pacer,
              const ExportOptions &options, QString *error)
{
    const int cols = std::min(table.columnCount(), kMaxColumns);
    const int rows = table.rowCount();
    const QStringList names = sheetNames(options.sheetName.left(28), rows, kRowsPerSheet);

    StringTable sst;
    QList<QByteArray> sheets;
    QList<quint32> headerSst;
    for (int c = 0; c < cols; ++c)
        headerSst << sst.add(table.column(c).caption);

    ExportCell cell;
    for (int s = 0; s < names.size(); ++s) {
        const int first = s * kRowsPerSheet;
        const int count = std::min(kRowsPerSheet, rows - first);
        QByteArray b;
        b.reserve(qsizetype(count + 1) * cols * 16 + 512);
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

        SheetWriter w(b);
        for (int c = 0; c < cols; ++c) {
            if (s > 0)
                sst.add(table.column(c).caption);
            w.label(0, c, kXfHeader, headerSst.at(c));
        }
        for (int i = 0; i < count; ++i) {
            const int r = first + i;
            pacer.row(r);
            for (int c = 0; c < cols; ++c) {
                table.cell(r, c, false, &cell);
                switch (cell.type) {
                case ExportCell::Empty:
                    break;
                case ExportCell::Text:
                    w.label(i + 1, c, kXfGeneral, sst.add(cell.text));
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
        record(b, 0x023E, win);
        record(b, 0x000A, {});
        sheets << b;
    }

    // Globals.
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
    QList<qsizetype> sheetPositions;
    for (const QString &name : names) {
        QByteArray d;
        put32(d, 0);                   // stream position, set below
        d.append(char(0));             // visible
        d.append(char(0));             // worksheet
        putShortString(d, name);
        sheetPositions << g.size() + 4;
        record(g, 0x0085, d);
    }
    {
        QByteArray d;
        put16(d, 86);
        put16(d, 86);
        record(g, 0x008C, d);          // COUNTRY
    }
    sst.write(g, g.size());
    record(g, 0x000A, {});

    qsizetype at = g.size();
    for (int s = 0; s < sheets.size(); ++s) {
        set32(g, sheetPositions.at(s), quint32(at));
        at += sheets.at(s).size();
    }

    QList<const QByteArray *> parts { &g };
    for (const QByteArray &b : sheets)
        parts << &b;
    QByteArray head;
    QByteArray tail;
    qsizetype size = 0;
    for (const QByteArray *p : parts)
        size += p->size();
    // A stream below 4096 bytes would belong in the mini stream; we pad instead.
    const qsizetype padded = std::max<qsizetype>(size, 4096);
    QByteArray pad((512 - padded % 512) % 512 + (padded - size), '\0');
    // Header, the stream, then directory and allocation sectors.
    compoundParts(padded, &head, &tail);
    bool ok = out->write(head) == head.size();
    for (const QByteArray *p : parts)
        ok = ok && out->write(*p) == p->size();
    ok = ok && out->write(pad) == pad.size() && out->write(tail) == tail.size();
    if (!ok)
        *error = out->errorString();
    return ok;
}

} // namespace tessik::exportimpl
