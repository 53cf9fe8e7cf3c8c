// The import's zip reader (the xlsx container): the end record, the central directory, stored
// and deflated entries over zlib. Every offset and size is checked against the file before it
// is used, and every entry's CRC is checked.
#include "myimport.h"
#include "myimport_p.h"

#include <QDir>
#include <QFile>

#include <zlib.h>

namespace tessik {

namespace {

// Entries larger than this are refused as damaged (an xlsx sheet of a million rows is far less).
constexpr quint32 kMaxEntrySize = 1024u * 1024u * 1024u;

// Reads two bytes, low byte first, so 50 4b gives 0x4b50. There is no bounds check here: the
// caller must have made sure that at + 2 lies within b.
quint16 u16(const QByteArray &b, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    return quint16(p[0] | (p[1] << 8));
}

quint32 u32(const QByteArray &b, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    // Each byte is widened before its shift, because a plain uchar promotes to int and a top byte
    // of 0x80 or more would not fit there after a shift by 24.
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

QString damaged() { return importimpl::damagedXlsx(); }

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

// Keeps the bytes in m_bytes, since read() later takes entry data from them by offset. Rely on the
// entries only after a true result: a failure midway leaves those already parsed in the list.
bool ZipReader::openBytes(const QByteArray &bytes, QString *error)
{
    m_bytes = bytes;
    m_entries.clear();
    const qint64 n = m_bytes.size();
    // The end record: 22 bytes plus a comment of up to 65535 bytes, from the end.
    qint64 end = -1;
    // Starting at n - 22 keeps all the fixed fields in range, and input under 22 bytes skips the
    // loop and fails as damaged. The match nearest the end wins.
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
    // 0xffff and 0xffffffff are the ZIP64 markers, so such archives are refused. The sum is done
    // in 64 bits: offset 0xfffffff0 plus size 0x20 would wrap to 0x10 in 32 bits and pass.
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
        // The variable lengths are known only once the fixed 46 bytes are read, hence a second
        // check before the name is touched. A 19-byte name with no extra or comment moves at on by
        // 65.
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

// Takes the first entry whose name matches, ignoring case as contains() does. *out is written only
// on success.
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
    // The local header's own name and extra lengths are used, as its extra field may differ from
    // the central one. Sizes and CRC still come from the central directory.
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
        // The allocation follows the limits above: 100 compressed bytes allow a claim of at most
        // 111024.
        result.resize(qsizetype(entry->size));
        z_stream z {};
        // Negative window bits select raw deflate, as zip entries carry no zlib header.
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
        // A stream that needs more room than claimed does not reach Z_STREAM_END, and one that
        // ends early is caught by the produced count.
        if (rc != Z_STREAM_END || produced != entry->size) {
            *error = damaged();
            return false;
        }
    } else {
        *error = QStringLiteral("不支持此xlsx文件的压缩方式。");
        return false;
    }
    // The CRC covers the unpacked bytes, so this one check serves both methods.
    if (::crc32(0L, reinterpret_cast<const Bytef *>(result.constData()), uInt(result.size()))
        != entry->crc) {
        *error = damaged();
        return false;
    }
    *out = result;
    return true;
}

} // namespace tessik
