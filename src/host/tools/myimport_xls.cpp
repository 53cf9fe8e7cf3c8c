// The import's xls reader: the Workbook stream of an OLE2 compound file, then its BIFF8
// records. Every sector number, chain, offset, length and count is checked against the bytes
// before it is used, and every chain is walked at most as many steps as the file has sectors,
// so no file makes the reader read outside its bytes or loop.
//
// Records read: the globals' BOF/EOF, FILEPASS (refused), DATEMODE, FORMAT, XF (which cells
// show dates), BOUNDSHEET (every worksheet), SST with its CONTINUE records; per worksheet
// LABELSST, LABEL, RSTRING, NUMBER, RK, MULRK, BOOLERR, FORMULA with its cached result (a text
// result in the STRING record that follows), MERGEDCELLS. Charts and embedded BOF/EOF blocks
// are stepped over.
#include "myimport.h"
#include "myimport_p.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tessik {

using namespace importimpl;

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kNoStream = 0xFFFFFFFF;

quint16 rd16(const uchar *p) { return quint16(p[0] | (p[1] << 8)); }
quint32 rd32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
double rdDouble(const uchar *p)
{
    quint64 bits = quint64(rd32(p)) | (quint64(rd32(p + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// --- compound file ---------------------------------------------------------------------

class CompoundFile {
public:
    // False for bytes that are no compound file or whose tables do not hold together.
    bool open(const QByteArray &bytes);
    // A stream directly below the root storage, by name (without regard to case).
    bool hasStream(QStringView name) const { return find(name) >= 0; }
    bool stream(QStringView name, QByteArray *out) const;

private:
    struct Entry {
        QString name;
        quint8 type = 0;
        quint32 left = kNoStream, right = kNoStream, child = kNoStream;
        quint32 start = 0;
        quint64 size = 0;
    };
    int find(QStringView name) const;
    // A whole sector's bytes; null beyond the file.
    const uchar *sector(quint32 s) const;
    bool chain(quint32 start, const QList<quint32> &table, quint64 limit, QList<quint32> *out) const;
    bool readChain(quint32 start, quint64 size, QByteArray *out) const;

    QByteArray m_bytes;
    quint32 m_sectorSize = 512;
    quint32 m_sectors = 0;       // whole or partial sectors after the header
    quint32 m_miniCutoff = 4096;
    QList<quint32> m_fat;
    QList<quint32> m_miniFat;
    QByteArray m_miniStream;
    QList<Entry> m_entries;
    QList<int> m_rootChildren;
};

const uchar *CompoundFile::sector(quint32 s) const
{
    const qsizetype offset = (qsizetype(s) + 1) * m_sectorSize;
    if (s >= m_sectors || offset + qsizetype(m_sectorSize) > m_bytes.size())
        return nullptr;
    return reinterpret_cast<const uchar *>(m_bytes.constData()) + offset;
}

// The sectors of a chain, at most `limit` of them (a longer chain loops or is damaged).
bool CompoundFile::chain(quint32 start, const QList<quint32> &table, quint64 limit,
                         QList<quint32> *out) const
{
    out->clear();
    quint32 s = start;
    while (s != kEndOfChain) {
        if (s >= quint32(table.size()) || quint64(out->size()) >= limit)
            return false;
        out->append(s);
        s = table.at(s);
    }
    return true;
}

bool CompoundFile::readChain(quint32 start, quint64 size, QByteArray *out) const
{
    if (size > quint64(m_bytes.size()))
        return false;
    const quint64 needed = (size + m_sectorSize - 1) / m_sectorSize;
    QList<quint32> sectors;
    if (size == 0) {
        out->clear();
        return true;
    }
    if (!chain(start, m_fat, m_sectors, &sectors) || quint64(sectors.size()) < needed)
        return false;
    out->resize(qsizetype(size));
    quint64 at = 0;
    for (quint32 s : std::as_const(sectors)) {
        if (at >= size)
            break;
        // the last sector may be cut short by the writer
        const qsizetype offset = (qsizetype(s) + 1) * m_sectorSize;
        const quint64 part = std::min<quint64>(m_sectorSize, size - at);
        if (s >= m_sectors || offset + qsizetype(part) > m_bytes.size())
            return false;
        std::memcpy(out->data() + at, m_bytes.constData() + offset, part);
        at += part;
    }
    return at == size;
}

bool CompoundFile::open(const QByteArray &bytes)
{
    static const uchar signature[8] = { 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1 };
    m_bytes = bytes;
    if (bytes.size() < 512 || std::memcmp(bytes.constData(), signature, 8) != 0)
        return false;
    const auto *h = reinterpret_cast<const uchar *>(bytes.constData());
    const quint16 shift = rd16(h + 30);
    if (shift != 9 && shift != 12)
        return false;
    m_sectorSize = 1u << shift;
    if (rd16(h + 32) != 6)
        return false;
    if (qsizetype(m_sectorSize) > bytes.size())
        return false;
    // Sectors after the header (a last sector cut short by the writer counts; the reads check
    // their own ends).
    const quint64 after = quint64(bytes.size()) - m_sectorSize;
    m_sectors = quint32(std::min<quint64>((after + m_sectorSize - 1) / m_sectorSize, 0x7FFFFFFF));
    const quint32 fatSectors = rd32(h + 44);
    const quint32 firstDir = rd32(h + 48);
    m_miniCutoff = rd32(h + 56);
    const quint32 firstMiniFat = rd32(h + 60);
    const quint32 miniFatSectors = rd32(h + 64);
    quint32 difat = rd32(h + 68);
    const quint32 difatSectors = rd32(h + 72);
    if (fatSectors > m_sectors || difatSectors > m_sectors || miniFatSectors > m_sectors)
        return false;
    // The FAT's own sectors: 109 in the header, the rest in the DIFAT chain.
    QList<quint32> fatList;
    for (quint32 i = 0; i < 109 && quint32(fatList.size()) < fatSectors; ++i)
        fatList << rd32(h + 76 + 4 * i);
    const quint32 perSector = m_sectorSize / 4;
    for (quint32 d = 0; quint32(fatList.size()) < fatSectors; ++d) {
        const uchar *p = sector(difat);
        if (d >= difatSectors || !p)
            return false;
        for (quint32 i = 0; i + 1 < perSector && quint32(fatList.size()) < fatSectors; ++i)
            fatList << rd32(p + 4 * i);
        difat = rd32(p + 4 * (perSector - 1));
    }
    m_fat.clear();
    m_fat.reserve(qsizetype(fatSectors) * perSector);
    for (quint32 s : std::as_const(fatList)) {
        const uchar *p = sector(s);
        if (!p)
            return false;
        for (quint32 i = 0; i < perSector; ++i)
            m_fat << rd32(p + 4 * i);
    }
    // The directory.
    QList<quint32> dirSectors;
    if (!chain(firstDir, m_fat, m_sectors, &dirSectors) || dirSectors.isEmpty())
        return false;
    m_entries.clear();
    for (quint32 s : std::as_const(dirSectors)) {
        const uchar *p = sector(s);
        if (!p)
            return false;
        for (quint32 e = 0; e < m_sectorSize / 128; ++e) {
            const uchar *d = p + e * 128;
            Entry entry;
            // the name's length in bytes counts its closing zero
            const int chars = std::clamp(int(rd16(d + 64)) / 2 - 1, 0, 31);
            for (int i = 0; i < chars; ++i)
                entry.name += QChar(char16_t(rd16(d + 2 * i)));
            entry.type = d[66];
            entry.left = rd32(d + 68);
            entry.right = rd32(d + 72);
            entry.child = rd32(d + 76);
            entry.start = rd32(d + 116);
            entry.size = rd32(d + 120);
            if (shift == 12)
                entry.size |= quint64(rd32(d + 124)) << 32;
            m_entries << entry;
        }
    }
    if (m_entries.isEmpty() || m_entries.first().type != 5)
        return false;
    // The root's children: the tree below its child, by the left and right links.
    m_rootChildren.clear();
    QList<quint32> pending { m_entries.first().child };
    QSet<quint32> seen;
    while (!pending.isEmpty()) {
        const quint32 i = pending.takeLast();
        if (i == kNoStream)
            continue;
        if (i >= quint32(m_entries.size()) || seen.contains(i))
            return false;
        seen.insert(i);
        m_rootChildren << int(i);
        pending << m_entries.at(i).left << m_entries.at(i).right;
    }
    // The mini stream (the root's data) and its allocation table.
    m_miniFat.clear();
    m_miniStream.clear();
    if (miniFatSectors > 0 && firstMiniFat != kEndOfChain) {
        QList<quint32> sectors;
        if (!chain(firstMiniFat, m_fat, m_sectors, &sectors))
            return false;
        for (quint32 s : std::as_const(sectors)) {
            const uchar *p = sector(s);
            if (!p)
                return false;
            for (quint32 i = 0; i < perSector; ++i)
                m_miniFat << rd32(p + 4 * i);
        }
        const Entry &root = m_entries.first();
        if (!readChain(root.start, root.size, &m_miniStream))
            return false;
    }
    return true;
}

int CompoundFile::find(QStringView name) const
{
    for (int i : m_rootChildren) {
        const Entry &e = m_entries.at(i);
        if (e.type == 2 && QStringView(e.name).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool CompoundFile::stream(QStringView name, QByteArray *out) const
{
    const int i = find(name);
    if (i < 0)
        return false;
    const Entry &e = m_entries.at(i);
    if (e.size >= m_miniCutoff)
        return readChain(e.start, e.size, out);
    // A small stream lives in the mini stream, in 64-byte sectors.
    if (e.size > quint64(m_miniStream.size()))
        return false;
    QList<quint32> sectors;
    const quint64 needed = (e.size + 63) / 64;
    if (e.size == 0) {
        out->clear();
        return true;
    }
    if (!chain(e.start, m_miniFat, quint64(m_miniStream.size()) / 64 + 1, &sectors)
        || quint64(sectors.size()) < needed)
        return false;
    out->resize(qsizetype(e.size));
    quint64 at = 0;
    for (quint32 s : std::as_const(sectors)) {
        if (at >= e.size)
            break;
        const quint64 offset = quint64(s) * 64;
        const quint64 part = std::min<quint64>(64, e.size - at);
        if (offset + part > quint64(m_miniStream.size()))
            return false;
        std::memcpy(out->data() + at, m_miniStream.constData() + offset, part);
        at += part;
    }
    return at == e.size;
}

// --- BIFF8 -------------------------------------------------------------------------------

struct Record {
    quint16 type = 0;
    const uchar *data = nullptr;
    int size = 0;
};

class Records {
public:
    Records(const QByteArray &stream, qsizetype at) : m_s(stream), m_at(at) { }
    // The next record; false at the end of the stream or for a record cut off by it.
    bool next(Record *r)
    {
        if (m_at < 0 || m_at + 4 > m_s.size())
            return false;
        const auto *p = reinterpret_cast<const uchar *>(m_s.constData()) + m_at;
        r->type = rd16(p);
        r->size = rd16(p + 2);
        if (m_at + 4 + r->size > m_s.size())
            return false;
        r->data = p + 4;
        m_at += 4 + r->size;
        return true;
    }
    // The type of the record that follows, 0 at the end.
    quint16 peekType() const
    {
        if (m_at + 4 > m_s.size())
            return 0;
        return rd16(reinterpret_cast<const uchar *>(m_s.constData()) + m_at);
    }

private:
    const QByteArray &m_s;
    qsizetype m_at;
};

// The bytes of a record and the CONTINUE records after it. A text's characters that go on in
// the next record begin there with a new flags byte (one or two bytes per character).
class Continued {
public:
    void add(const uchar *data, int size) { m_parts.append({ data, size }); }
    bool atEnd() const { return m_part >= m_parts.size(); }
    bool u8(quint8 *v)
    {
        if (!settle())
            return false;
        *v = m_parts.at(m_part).data[m_at++];
        return true;
    }
    bool u16(quint16 *v)
    {
        quint8 a, b;
        if (!u8(&a) || !u8(&b))
            return false;
        *v = quint16(a | (b << 8));
        return true;
    }
    bool u32(quint32 *v)
    {
        quint16 a, b;
        if (!u16(&a) || !u16(&b))
            return false;
        *v = quint32(a) | (quint32(b) << 16);
        return true;
    }
    bool skip(quint64 n)
    {
        while (n > 0) {
            if (!settle())
                return false;
            const quint64 here = std::min<quint64>(n, quint64(m_parts.at(m_part).size - m_at));
            m_at += int(here);
            n -= here;
        }
        return true;
    }
    // cch characters; a new record part in between begins with its flags byte.
    bool chars(int cch, bool wide, QString *out)
    {
        out->reserve(out->size() + cch);
        while (cch > 0) {
            if (m_part < m_parts.size() && m_at >= m_parts.at(m_part).size) {
                ++m_part;
                m_at = 0;
                quint8 flags;
                if (!u8(&flags))
                    return false;
                wide = flags & 0x01;
                continue;
            }
            if (m_part >= m_parts.size())
                return false;
            const Part &p = m_parts.at(m_part);
            const int unit = wide ? 2 : 1;
            const int fit = std::min(cch, (p.size - m_at) / unit);
            if (fit == 0)
                return false;   // half a character at the end of a part
            for (int i = 0; i < fit; ++i) {
                const uchar *c = p.data + m_at + i * unit;
                out->append(QChar(wide ? char16_t(rd16(c)) : char16_t(c[0])));
            }
            m_at += fit * unit;
            cch -= fit;
        }
        return true;
    }
    // An XLUnicodeRichExtendedString (a shared text, LABEL's and STRING's text).
    bool string(QString *out)
    {
        quint16 cch;
        quint8 flags;
        if (!u16(&cch) || !u8(&flags))
            return false;
        quint16 runs = 0;
        quint32 ext = 0;
        if ((flags & 0x08) && !u16(&runs))
            return false;
        if ((flags & 0x04) && !u32(&ext))
            return false;
        out->clear();
        return chars(cch, flags & 0x01, out) && skip(quint64(runs) * 4) && skip(ext);
    }

private:
    struct Part {
        const uchar *data;
        int size;
    };
    // Steps to the next part that has a byte left.
    bool settle()
    {
        while (m_part < m_parts.size() && m_at >= m_parts.at(m_part).size) {
            ++m_part;
            m_at = 0;
        }
        return m_part < m_parts.size();
    }
    QList<Part> m_parts;
    qsizetype m_part = 0;
    int m_at = 0;
};

QString errorText(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#N/A");
    }
}

double rkValue(quint32 rk)
{
    double v;
    if (rk & 0x02) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 0x01) ? v / 100.0 : v;
}

// Whether a formula (its parsed expression, in reverse Polish order) gives a text: its last
// token is a text constant, the & operator or a function that returns a text. Some programs
// write such a formula's result as the number 0 without the STRING record; the reader must
// not take that 0 for the cell's value. False when a token is not known.
bool givesText(const uchar *rgce, int size)
{
    int at = 0;
    int last = -1;
    quint16 lastFunction = 0xFFFF;
    while (at < size) {
        const quint8 ptg = rgce[at];
        const quint8 base = ptg < 0x20 ? ptg : quint8((ptg & 0x1F) | 0x20);
        int length = 1;
        switch (base) {
        case 0x01: case 0x02: length = 5; break;                    // ptgExp, ptgTbl
        case 0x17:                                                  // ptgStr
            if (at + 2 >= size)
                return false;
            length = 3 + rgce[at + 1] * ((rgce[at + 2] & 0x01) ? 2 : 1);
            break;
        case 0x19: {                                                // ptgAttr
            if (at + 3 >= size)
                return false;
            length = 4;
            if (rgce[at + 1] & 0x04)                                // tAttrChoose: the jump table
                length += 2 * (rd16(rgce + at + 2) + 1);
            if (rgce[at + 1] & 0x10) {                              // tAttrSum: a SUM
                last = 0x21;
                lastFunction = 4;
            }
            if (at + length > size)
                return false;
            at += length;
            continue;
        }
        case 0x1C: case 0x1D: length = 2; break;                    // ptgErr, ptgBool
        case 0x1E: length = 3; break;                               // ptgInt
        case 0x1F: length = 9; break;                               // ptgNum
        case 0x20: length = 8; break;                               // ptgArray
        case 0x21: length = 3; break;                               // ptgFunc
        case 0x22: length = 4; break;                               // ptgFuncVar
        case 0x23: length = 5; break;                               // ptgName
        case 0x24: case 0x2A: case 0x2C: length = 5; break;         // ptgRef, ptgRefErr, ptgRefN
        case 0x25: case 0x2B: case 0x2D: length = 9; break;         // ptgArea, ptgAreaErr, ptgAreaN
        case 0x26: case 0x27: case 0x28: length = 7; break;         // ptgMem*
        case 0x29: length = 3; break;                               // ptgMemFunc
        case 0x39: case 0x3A: case 0x3C: length = 7; break;         // ptgNameX, ptgRef3d, ptgRefErr3d
        case 0x3B: case 0x3D: length = 11; break;                   // ptgArea3d, ptgAreaErr3d
        default:
            if (base >= 0x03 && base <= 0x16) {                     // operators, parentheses
                length = 1;
                break;
            }
            return false;
        }
        if (at + length > size)
            return false;
        last = base;
        if (base == 0x21)
            lastFunction = rd16(rgce + at + 1);
        else if (base == 0x22)
            lastFunction = rd16(rgce + at + 2) & 0x7FFF;
        at += length;
    }
    if (last == 0x17 || last == 0x08)
        return true;
    if (last == 0x21 || last == 0x22) {
        // DOLLAR, FIXED, REPT, MID, TEXT, CHAR, LOWER, UPPER, PROPER, LEFT, RIGHT, TRIM,
        // REPLACE, SUBSTITUTE, T, CONCATENATE
        static const quint16 textFunctions[] = { 13, 14, 30, 31, 48, 111, 112, 113, 114, 115,
                                                 116, 118, 119, 120, 130, 336 };
        return std::find(std::begin(textFunctions), std::end(textFunctions), lastFunction)
            != std::end(textFunctions);
    }
    return false;
}

struct Globals {
    bool system1904 = false;
    QHash<int, bool> formatIsDate;   // FORMAT records: number format id -> shows a date
    QList<int> xfFormats;            // XF records in order: their number format
    QStringList sst;
    struct Sheet {
        QString name;
        quint32 position = 0;
    };
    QList<Sheet> sheets;

    bool isDate(int xf) const
    {
        if (xf < 0 || xf >= xfFormats.size())
            return false;
        const int id = xfFormats.at(xf);
        const auto it = formatIsDate.constFind(id);
        return it != formatIsDate.constEnd() ? it.value() : isBuiltInDateFormat(id);
    }
};

// One string of a record that is not continued (FORMAT, LABEL, sheet names).
bool plainString(const uchar *data, int size, bool shortLength, QString *out)
{
    Continued c;
    c.add(data, size);
    if (shortLength) {
        quint8 cch, flags;
        if (!c.u8(&cch) || !c.u8(&flags))
            return false;
        out->clear();
        return c.chars(cch, flags & 0x01, out);
    }
    return c.string(out);
}

enum class Outcome { Ok, Damaged, Encrypted, OldVersion };

Outcome readGlobals(const QByteArray &stream, Globals *g)
{
    Records records(stream, 0);
    Record r;
    if (!records.next(&r) || r.type != 0x0809 || r.size < 4)
        return Outcome::Damaged;
    if (rd16(r.data) != 0x0600)
        return Outcome::OldVersion;
    if (rd16(r.data + 2) != 0x0005)
        return Outcome::Damaged;
    while (records.next(&r)) {
        switch (r.type) {
        case 0x000A:   // EOF
            return Outcome::Ok;
        case 0x002F:   // FILEPASS
            return Outcome::Encrypted;
        case 0x0022:   // DATEMODE
            if (r.size >= 2)
                g->system1904 = rd16(r.data) == 1;
            break;
        case 0x041E: { // FORMAT
            QString code;
            if (r.size < 2 || !plainString(r.data + 2, r.size - 2, false, &code))
                return Outcome::Damaged;
            g->formatIsDate.insert(rd16(r.data), isDateFormatCode(code));
            break;
        }
        case 0x00E0:   // XF
            if (r.size < 4)
                return Outcome::Damaged;
            g->xfFormats << rd16(r.data + 2);
            break;
        case 0x0085: { // BOUNDSHEET
            if (r.size < 8)
                return Outcome::Damaged;
            Globals::Sheet s;
            s.position = rd32(r.data);
            if (!plainString(r.data + 6, r.size - 6, true, &s.name))
                return Outcome::Damaged;
            if (r.data[5] == 0)   // a worksheet (not a chart, macro or module sheet)
                g->sheets << s;
            break;
        }
        case 0x00FC: { // SST and its CONTINUE records
            Continued c;
            c.add(r.data, r.size);
            while (records.peekType() == 0x003C) {
                Record more;
                if (!records.next(&more))
                    return Outcome::Damaged;
                c.add(more.data, more.size);
            }
            quint32 total, unique;
            if (!c.u32(&total) || !c.u32(&unique))
                return Outcome::Damaged;
            // every text takes at least 3 bytes: a larger count is a damaged record
            g->sst.reserve(qsizetype(std::min<quint64>(unique, quint64(stream.size()) / 3)));
            for (quint32 i = 0; i < unique; ++i) {
                QString s;
                if (!c.string(&s))
                    return Outcome::Damaged;
                g->sst << s;
            }
            break;
        }
        default:
            break;
        }
    }
    return Outcome::Damaged;   // no EOF
}

class SheetReader {
public:
    SheetReader(const QByteArray &stream, const Globals &g, CellBudget *budget)
        : m_stream(stream), m_g(g), m_budget(budget) { }

    Outcome read(quint32 position, SheetData *sheet, bool *isWorksheet)
    {
        *isWorksheet = false;
        Records records(m_stream, qsizetype(position));
        Record r;
        if (!records.next(&r) || r.type != 0x0809 || r.size < 4)
            return Outcome::Damaged;
        if (rd16(r.data + 2) != 0x0010)
            return Outcome::Ok;   // a chart or macro sheet listed as a worksheet: left out
        *isWorksheet = true;
        int depth = 1;
        bool pendingString = false;   // a FORMULA whose text result follows in STRING
        int pendingRow = 0, pendingCol = 0;
        while (records.next(&r)) {
            if (r.type == 0x0809) {
                ++depth;
                continue;
            }
            if (r.type == 0x000A) {
                if (--depth == 0)
                    break;
                continue;
            }
            if (depth > 1)
                continue;   // an embedded chart
            const uchar *d = r.data;
            switch (r.type) {
            case 0x00FD: { // LABELSST
                if (r.size < 10)
                    return Outcome::Damaged;
                const quint32 i = rd32(d + 6);
                if (i >= quint32(m_g.sst.size()))
                    return Outcome::Damaged;
                put(rd16(d), rd16(d + 2), textCell(m_g.sst.at(i)));
                break;
            }
            case 0x0204:   // LABEL
            case 0x00D6: { // RSTRING
                QString text;
                if (r.size < 6 || !plainString(d + 6, r.size - 6, false, &text))
                    return Outcome::Damaged;
                put(rd16(d), rd16(d + 2), textCell(text));
                break;
            }
            case 0x0203:   // NUMBER
                if (r.size < 14)
                    return Outcome::Damaged;
                put(rd16(d), rd16(d + 2), numberCell(rdDouble(d + 6), rd16(d + 4), false));
                break;
            case 0x027E:   // RK
                if (r.size < 10)
                    return Outcome::Damaged;
                put(rd16(d), rd16(d + 2), numberCell(rkValue(rd32(d + 6)), rd16(d + 4), false));
                break;
            case 0x00BD: { // MULRK
                if (r.size < 6 || (r.size - 6) % 6 != 0)
                    return Outcome::Damaged;
                const int count = (r.size - 6) / 6;
                const int first = rd16(d + 2);
                if (rd16(d + r.size - 2) != first + count - 1)
                    return Outcome::Damaged;
                for (int k = 0; k < count; ++k) {
                    const uchar *e = d + 4 + 6 * k;
                    put(rd16(d), first + k, numberCell(rkValue(rd32(e + 2)), rd16(e), false));
                }
                break;
            }
            case 0x0205: { // BOOLERR
                if (r.size < 8)
                    return Outcome::Damaged;
                put(rd16(d), rd16(d + 2), d[7] ? errorCell(d[6], false) : booleanCell(d[6], false));
                break;
            }
            case 0x0006: { // FORMULA: the cached result
                if (r.size < 20)
                    return Outcome::Damaged;
                const int row = rd16(d), col = rd16(d + 2);
                if (pendingString)
                    put(pendingRow, pendingCol, uncomputed());
                pendingString = false;
                const uchar *v = d + 6;
                const int cce = rd16(d + 20);
                if (22 + cce > r.size)
                    return Outcome::Damaged;
                if (rd16(v + 6) != 0xFFFF) {
                    // a text formula with a number for its result: the text is not in the file
                    put(row, col, givesText(d + 22, cce) ? uncomputed()
                                                         : numberCell(rdDouble(v), rd16(d + 4), true));
                } else if (v[0] == 0) {
                    pendingString = true;
                    pendingRow = row;
                    pendingCol = col;
                } else if (v[0] == 1) {
                    put(row, col, booleanCell(v[2], true));
                } else if (v[0] == 2) {
                    put(row, col, errorCell(v[2], true));
                }
                // 3: an empty text
                break;
            }
            case 0x0207: { // STRING: the text result of the formula before it
                Continued c;
                c.add(d, r.size);
                while (records.peekType() == 0x003C) {
                    Record more;
                    if (!records.next(&more))
                        return Outcome::Damaged;
                    c.add(more.data, more.size);
                }
                QString text;
                if (!c.string(&text))
                    return Outcome::Damaged;
                if (pendingString) {
                    SheetCell cell = textCell(text);
                    cell.formula = true;
                    put(pendingRow, pendingCol, cell);
                    pendingString = false;
                }
                break;
            }
            case 0x04BC:   // SHRFMLA, ARRAY and TABLE stand between a FORMULA and its STRING
            case 0x0221:
            case 0x0236:
                break;
            case 0x00E5: { // MERGEDCELLS
                if (r.size < 2)
                    return Outcome::Damaged;
                const int count = rd16(d);
                if (2 + 8 * count > r.size)
                    return Outcome::Damaged;
                for (int k = 0; k < count; ++k) {
                    const uchar *e = d + 2 + 8 * k;
                    CellRange range;
                    range.top = rd16(e) + 1;
                    range.bottom = rd16(e + 2) + 1;
                    range.left = rd16(e + 4);
                    range.right = rd16(e + 6);
                    if (range.bottom < range.top || range.right < range.left)
                        return Outcome::Damaged;
                    sheet->merged << range;
                }
                break;
            }
            default:
                break;
            }
            if (m_budget->exceeded())
                return Outcome::Damaged;
            // any other cell between a FORMULA and its STRING: the text result is missing
            if (pendingString && r.type != 0x0006 && r.type != 0x04BC && r.type != 0x0221
                && r.type != 0x0236 && r.type != 0x0207 && isCellRecord(r.type)) {
                put(pendingRow, pendingCol, uncomputed());
                pendingString = false;
            }
        }
        if (depth != 0)
            return Outcome::Damaged;   // the sheet has no end
        if (pendingString)
            put(pendingRow, pendingCol, uncomputed());
        sheet->rows.reserve(m_rows.size());
        for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
            if (!hasValue(it.value()))
                continue;
            it.value().number = it.key() + 1;
            sheet->rows << it.value();
        }
        return m_budget->exceeded() ? Outcome::Damaged : Outcome::Ok;
    }

private:
    static bool isCellRecord(quint16 type)
    {
        switch (type) {
        case 0x00FD: case 0x0204: case 0x00D6: case 0x0203: case 0x027E: case 0x00BD:
        case 0x0205: case 0x0201: case 0x00BE:
            return true;
        default:
            return false;
        }
    }
    static SheetCell textCell(const QString &text)
    {
        SheetCell c;
        if (!text.isEmpty()) {
            c.type = SheetCell::Text;
            c.text = text;
        }
        return c;
    }
    SheetCell numberCell(double v, int xf, bool formula) const
    {
        if (m_g.isDate(xf))
            return dateCell(v, m_g.system1904, formula);
        SheetCell c;
        c.formula = formula;
        c.type = SheetCell::Number;
        c.number = v;
        c.text = numberText(v);
        return c;
    }
    static SheetCell booleanCell(quint8 v, bool formula)
    {
        SheetCell c;
        c.formula = formula;
        c.type = SheetCell::Boolean;
        c.number = v ? 1 : 0;
        c.text = v ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        return c;
    }
    static SheetCell errorCell(quint8 code, bool formula)
    {
        SheetCell c;
        c.formula = formula;
        c.type = SheetCell::Error;
        c.text = errorText(code);
        return c;
    }
    static SheetCell uncomputed()
    {
        SheetCell c;
        c.formula = true;
        c.type = SheetCell::Uncomputed;
        c.text = QStringLiteral("=…");
        return c;
    }
    void put(int row, int col, const SheetCell &cell)
    {
        if (row < 0 || row > 65535 || col < 0 || col > 255 || cell.type == SheetCell::Empty)
            return;
        if (m_budget->exceeded())
            return;
        setCell(&m_rows[row], col, cell, m_budget);
    }

    const QByteArray &m_stream;
    const Globals &m_g;
    CellBudget *m_budget;
    QMap<int, SheetRow> m_rows;
};

} // namespace

bool readXlsBytes(const QByteArray &bytes, WorkbookData *book, QString *error)
{
    book->sheets.clear();
    CompoundFile file;
    if (!file.open(bytes)) {
        *error = damagedXls();
        return false;
    }
    QByteArray stream;
    if (!file.stream(u"Workbook", &stream)) {
        *error = file.hasStream(u"Book")
            ? QStringLiteral("不支持Excel 95及更早版本的xls文件，请在电子表格程序中另存为"
                             "Excel 97-2003或xlsx格式后再导入。")
            : damagedXls();
        return false;
    }
    Globals g;
    switch (readGlobals(stream, &g)) {
    case Outcome::Ok:
        break;
    case Outcome::Encrypted:
        *error = QStringLiteral("此xls文件设有密码保护，请在电子表格程序中取消密码后再导入。");
        return false;
    case Outcome::OldVersion:
        *error = QStringLiteral("不支持Excel 95及更早版本的xls文件，请在电子表格程序中另存为"
                                "Excel 97-2003或xlsx格式后再导入。");
        return false;
    case Outcome::Damaged:
        *error = damagedXls();
        return false;
    }
    CellBudget budget;
    QSet<quint32> positions;
    for (const Globals::Sheet &s : std::as_const(g.sheets)) {
        if (positions.contains(s.position))
            continue;   // listed twice: read once
        positions.insert(s.position);
        SheetData sheet;
        sheet.name = s.name;
        SheetReader reader(stream, g, &budget);
        bool worksheet = false;
        if (reader.read(s.position, &sheet, &worksheet) != Outcome::Ok) {
            *error = budget.exceeded() ? tooLarge() : damagedXls();
            book->sheets.clear();
            return false;
        }
        if (worksheet)
            book->sheets << sheet;
    }
    if (g.sheets.isEmpty()) {
        *error = damagedXls();
        return false;
    }
    return true;
}

} // namespace tessik
