#pragma once
// Builds xls files record by record for the import's tests: the records other programs write
// (shared texts continued over CONTINUE records, RK and MULRK numbers, BOOLERR, formulas with
// their cached results and STRING records, date formats, merged areas, chart sheets) and the
// damaged forms of them, in a compound file whose Workbook stream lies in the mini stream when
// it is small, as spreadsheet programs write it.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

#include <cstring>

namespace xlstest {

inline QByteArray le16(quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    return QByteArray(c, 2);
}
inline QByteArray le32(quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    return QByteArray(c, 4);
}
inline QByteArray dbl(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    char c[8];
    qToLittleEndian(bits, c);
    return QByteArray(c, 8);
}
inline QByteArray record(quint16 type, const QByteArray &data)
{
    return le16(type) + le16(quint16(data.size())) + data;
}
// XLUnicodeString: two-byte length, flags, characters (UTF-16 when wide).
inline QByteArray text(const QString &s, bool wide = true)
{
    QByteArray out = le16(quint16(s.size())) + char(wide ? 1 : 0);
    for (QChar c : s)
        out += wide ? le16(c.unicode()) : QByteArray(1, char(c.unicode()));
    return out;
}
inline QByteArray shortText(const QString &s)
{
    QByteArray out;
    out += char(s.size());
    out += char(1);
    for (QChar c : s)
        out += le16(c.unicode());
    return out;
}
inline QByteArray cellHead(int row, int col, int xf)
{
    return le16(quint16(row)) + le16(quint16(col)) + le16(quint16(xf));
}
inline QByteArray bof(quint16 type, quint16 version = 0x0600)
{
    return record(0x0809, le16(version) + le16(type) + le16(0x0DBB) + le16(0x07CC) + le32(0) + le32(6));
}
inline QByteArray eof() { return record(0x000A, {}); }
inline quint32 rkInteger(int v) { return (quint32(v) << 2) | 0x02; }

struct Sheet {
    QString name;
    quint8 kind = 0;        // 0 worksheet, 2 chart
    QByteArray body;        // the records between BOF and EOF
    quint16 bofType = 0x0010;
};

// A workbook stream: globals (BOF, DATEMODE, FORMATs, XFs, BOUNDSHEETs, SST, EOF), then the
// sheets. xf 0..15 are plain; addXf adds further ones.
struct Workbook {
    bool system1904 = false;
    QByteArray formats;                 // FORMAT records
    QList<quint16> xfFormats = QList<quint16>(16, 0);
    QByteArray sst;                     // SST and CONTINUE records, whole (see sharedTexts)
    QByteArray extraGlobals;            // e.g. FILEPASS
    QList<Sheet> sheets;
    quint16 version = 0x0600;

    int addXf(quint16 format)
    {
        xfFormats << format;
        return int(xfFormats.size()) - 1;
    }
    void addFormat(quint16 id, const QString &code)
    {
        formats += record(0x041E, le16(id) + text(code));
    }
    // An SST whose texts are in `parts` (each part one record: SST, then CONTINUE records);
    // `unique` texts are announced.
    void sharedTexts(quint32 unique, const QList<QByteArray> &parts)
    {
        sst.clear();
        for (int i = 0; i < parts.size(); ++i) {
            const QByteArray data = i == 0 ? le32(unique) + le32(unique) + parts[0] : parts[i];
            sst += record(i == 0 ? 0x00FC : 0x003C, data);
        }
    }
    QByteArray stream() const
    {
        QByteArray g = bof(0x0005, version);
        g += extraGlobals;
        g += record(0x0022, le16(system1904 ? 1 : 0));
        g += formats;
        for (quint16 f : xfFormats)
            g += record(0x00E0, le16(0) + le16(f) + le16(0x0001) + QByteArray(14, '\0'));
        QList<int> positions;
        for (const Sheet &s : sheets) {
            positions << int(g.size()) + 4;
            g += record(0x0085, le32(0) + char(0) + char(s.kind) + shortText(s.name));
        }
        g += sst;
        g += eof();
        QByteArray out = g;
        for (int i = 0; i < sheets.size(); ++i) {
            const quint32 at = quint32(out.size());
            qToLittleEndian(at, out.data() + positions[i]);
            out += bof(sheets[i].bofType, version) + sheets[i].body + eof();
        }
        return out;
    }
};

// A version 3 compound file (512-byte sectors, up to 109 FAT sectors: about 7 MB) holding one
// stream below the root. A stream
// under 4096 bytes goes into the mini stream (64-byte sectors, the root's data), as programs
// write small workbooks.
inline QByteArray compoundFile(const QByteArray &stream, const QString &name = QStringLiteral("Workbook"))
{
    const quint32 kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFat = 0xFFFFFFFD;
    const bool mini = stream.size() < 4096;
    auto padded = [](QByteArray b, int unit) {
        b.append(QByteArray((unit - b.size() % unit) % unit, '\0'));
        return b;
    };
    QList<QByteArray> sectors;
    QList<quint32> fat;
    auto chainOf = [&](const QByteArray &data) {
        const quint32 first = quint32(sectors.size());
        const QByteArray p = padded(data, 512);
        const int n = int(p.size() / 512);
        for (int i = 0; i < n; ++i) {
            sectors << p.mid(i * 512, 512);
            fat << (i + 1 == n ? kEnd : first + quint32(i) + 1);
        }
        return n ? first : kEnd;
    };
    quint32 streamStart = kEnd, rootStart = kEnd, miniFatStart = kEnd;
    quint32 miniFatSectors = 0;
    quint32 rootSize = 0;
    if (mini) {
        const QByteArray ministream = padded(stream, 64);
        const int n = int(ministream.size() / 64);
        QByteArray miniFat;
        for (int i = 0; i < n; ++i)
            miniFat += le32(i + 1 == n ? kEnd : quint32(i + 1));
        while (miniFat.size() % 512)
            miniFat += le32(kFree);
        rootStart = chainOf(ministream);
        rootSize = quint32(ministream.size());
        miniFatStart = chainOf(miniFat);
        miniFatSectors = quint32(miniFat.size() / 512);
        streamStart = n ? 0 : kEnd;
    } else {
        streamStart = chainOf(stream);
    }
    // Directory: root and the stream.
    QByteArray dir(512, '\0');
    auto entry = [&](int i, const QString &n, quint8 type, quint32 child, quint32 start, quint32 size) {
        const int at = i * 128;
        for (int k = 0; k < n.size(); ++k)
            qToLittleEndian(quint16(n.at(k).unicode()), dir.data() + at + 2 * k);
        qToLittleEndian(quint16((n.size() + 1) * 2), dir.data() + at + 64);
        dir[at + 66] = char(type);
        dir[at + 67] = char(1);
        qToLittleEndian(quint32(0xFFFFFFFF), dir.data() + at + 68);
        qToLittleEndian(quint32(0xFFFFFFFF), dir.data() + at + 72);
        qToLittleEndian(child, dir.data() + at + 76);
        qToLittleEndian(start, dir.data() + at + 116);
        qToLittleEndian(size, dir.data() + at + 120);
    };
    for (int i = 2; i < 4; ++i) {
        qToLittleEndian(quint32(0xFFFFFFFF), dir.data() + i * 128 + 68);
        qToLittleEndian(quint32(0xFFFFFFFF), dir.data() + i * 128 + 72);
        qToLittleEndian(quint32(0xFFFFFFFF), dir.data() + i * 128 + 76);
    }
    entry(0, QStringLiteral("Root Entry"), 5, 1, rootStart, rootSize);
    entry(1, name, 2, 0xFFFFFFFF, streamStart, quint32(stream.size()));
    const quint32 dirStart = chainOf(dir);
    // The FAT itself, at the end (a sector takes 128 entries; the header lists up to 109).
    const quint32 fatStart = quint32(sectors.size());
    quint32 fatSectors = 1;
    while ((quint32(sectors.size()) + fatSectors + 127) / 128 > fatSectors)
        ++fatSectors;
    Q_ASSERT(fatSectors <= 109);
    for (quint32 i = 0; i < fatSectors; ++i)
        fat << kFat;
    while (fat.size() % 128)
        fat << kFree;
    for (quint32 i = 0; i < fatSectors; ++i) {
        QByteArray fatSector;
        for (int k = 0; k < 128; ++k)
            fatSector += le32(fat.at(int(i) * 128 + k));
        sectors << fatSector;
    }

    QByteArray h(512, '\0');
    static const unsigned char sig[8] = { 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1 };
    std::memcpy(h.data(), sig, 8);
    qToLittleEndian(quint16(0x003E), h.data() + 24);
    qToLittleEndian(quint16(0x0003), h.data() + 26);
    qToLittleEndian(quint16(0xFFFE), h.data() + 28);
    qToLittleEndian(quint16(9), h.data() + 30);
    qToLittleEndian(quint16(6), h.data() + 32);
    qToLittleEndian(fatSectors, h.data() + 44);
    qToLittleEndian(dirStart, h.data() + 48);
    qToLittleEndian(quint32(4096), h.data() + 56);
    qToLittleEndian(miniFatStart, h.data() + 60);
    qToLittleEndian(miniFatSectors, h.data() + 64);
    qToLittleEndian(kEnd, h.data() + 68);
    qToLittleEndian(quint32(0), h.data() + 72);
    for (int i = 0; i < 109; ++i)
        qToLittleEndian(quint32(i) < fatSectors ? fatStart + quint32(i) : kFree, h.data() + 76 + 4 * i);
    QByteArray out = h;
    for (const QByteArray &s : sectors)
        out += s;
    return out;
}

} // namespace xlstest
