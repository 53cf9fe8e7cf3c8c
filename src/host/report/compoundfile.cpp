// The OLE2 compound file around the xls writer's Workbook stream: version 3, 512-byte
// sectors, no mini stream (the stream is at least 4096 bytes). Sectors in order: the stream,
// one directory sector (Root Entry and Workbook), the allocation table (FAT) sectors, and
// DIFAT sectors when the FAT needs more than the 109 the header lists.

#include "export_p.h"

#include <QtEndian>

namespace tessik::exportimpl {

namespace {

constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kEnd = 0xFFFFFFFE;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;

void set16(QByteArray &b, qsizetype at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void set32(QByteArray &b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }

void dirEntry(QByteArray &b, qsizetype at, QStringView name, quint8 type, quint32 child,
              quint32 start, quint32 size)
{
    for (qsizetype i = 0; i < name.size(); ++i)
        set16(b, at + 2 * i, name.at(i).unicode());
    set16(b, at + 64, quint16(name.isEmpty() ? 0 : (name.size() + 1) * 2));
    b[at + 66] = char(type);
    b[at + 67] = char(1);            // black
    set32(b, at + 68, kNoStream);    // left sibling
    set32(b, at + 72, kNoStream);    // right sibling
    set32(b, at + 76, child);
    set32(b, at + 116, start);
    set32(b, at + 120, size);
}

} // namespace

void compoundParts(qsizetype streamSize, QByteArray *head, QByteArray *tail)
{
    const quint32 n = quint32((streamSize + 511) / 512);
    quint32 fat = 1;
    quint32 difat = 0;
    for (;;) {
        const quint32 total = n + 1 + fat + difat;
        const quint32 f = (total + 127) / 128;
        const quint32 x = f > 109 ? (f - 109 + 126) / 127 : 0;
        if (f == fat && x == difat)
            break;
        fat = f;
        difat = x;
    }
    const quint32 dirSector = n;
    const quint32 firstFat = n + 1;
    const quint32 firstDifat = firstFat + fat;

    QByteArray h(512, '\0');
    static const unsigned char sig[8] = { 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1 };
    memcpy(h.data(), sig, 8);
    set16(h, 24, 0x003E);
    set16(h, 26, 0x0003);
    set16(h, 28, 0xFFFE);
    set16(h, 30, 9);
    set16(h, 32, 6);
    set32(h, 44, fat);
    set32(h, 48, dirSector);
    set32(h, 56, 4096);
    set32(h, 60, kEnd);
    set32(h, 64, 0);
    set32(h, 68, difat ? firstDifat : kEnd);
    set32(h, 72, difat);
    for (quint32 i = 0; i < 109; ++i)
        set32(h, 76 + 4 * i, i < fat ? firstFat + i : kFree);
    *head = h;

    QByteArray t(qsizetype(1 + fat + difat) * 512, '\0');
    // Directory.
    for (int e = 0; e < 4; ++e) {
        set32(t, e * 128 + 68, kNoStream);
        set32(t, e * 128 + 72, kNoStream);
        set32(t, e * 128 + 76, kNoStream);
    }
    dirEntry(t, 0, u"Root Entry", 5, 1, kEnd, 0);
    dirEntry(t, 128, u"Workbook", 2, kNoStream, 0, quint32(streamSize));
    // Allocation table.
    const qsizetype fatAt = 512;
    for (quint32 i = 0; i < fat * 128; ++i) {
        quint32 v = kFree;
        if (i < n)
            v = i + 1 == n ? kEnd : i + 1;
        else if (i == dirSector)
            v = kEnd;
        else if (i >= firstFat && i < firstDifat)
            v = kFatSect;
        else if (i >= firstDifat && i < firstDifat + difat)
            v = kDifSect;
        set32(t, fatAt + 4 * i, v);
    }
    // DIFAT: the FAT sectors beyond the header's 109, 127 to a sector plus the next's number.
    const qsizetype difAt = fatAt + qsizetype(fat) * 512;
    for (quint32 d = 0; d < difat; ++d) {
        const qsizetype at = difAt + qsizetype(d) * 512;
        for (quint32 i = 0; i < 127; ++i) {
            const quint32 k = 109 + d * 127 + i;
            set32(t, at + 4 * i, k < fat ? firstFat + k : kFree);
        }
        set32(t, at + 508, d + 1 < difat ? firstDifat + d + 1 : kEnd);
    }
    *tail = t;
}

QByteArray compoundFile(const QByteArray &workbook)
{
    const qsizetype size = std::max<qsizetype>(workbook.size(), 4096);
    QByteArray head, tail;
    compoundParts(size, &head, &tail);
    QByteArray out = head + workbook;
    out.append(QByteArray((512 - size % 512) % 512 + (size - workbook.size()), '\0'));
    out.append(tail);
    return out;
}

} // namespace tessik::exportimpl
