// Files, versions, help and the small start-up calls of the tools package.

#include "messages.h"
#include "tools.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <array>

namespace tessik {

namespace {

// Computes file checksums and version texts, passes alerts on to the message service and finds and
// opens help pages. The version is a fixed number followed by the file's checksum, so two builds
// can be told apart. HtmlHelp hands a page to the opener set by setHelpOpener, or to the desktop
// when none is set. The two calls at the end do nothing in this host.
constexpr const char *kPackageVersion = "1.0.0";

// One entry per byte value, made by eight shifts that mix in the polynomial whenever a 1 drops
// out. For 128 the only 1 drops out at the eighth shift, so its entry is the polynomial itself.
std::array<quint32, 256> makeCrcTable()
{
    std::array<quint32, 256> table {};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

QString localPath(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

// One slot for the whole process, created at first use and empty until setHelpOpener fills it.
HelpOpener &helpOpenerSlot()
{
    static HelpOpener opener;
    return opener;
}

} // namespace

quint32 crc32(const QByteArray &bytes, quint32 crc)
{
    static const std::array<quint32, 256> table = makeCrcTable();
    // Inverting here and on return cancels out between calls, so a result can be passed back in to
    // go on with the next bytes. GetCRC32FileStr relies on this.
    crc = ~crc;
    for (const char ch : bytes)
        crc = table[(crc ^ quint8(ch)) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

// Reads in pieces of 64 KiB, so large files need little memory. The result has eight upper-case
// hex digits; an empty file gives "00000000" and an unreadable one empty text.
QString GetCRC32FileStr(const QString &path)
{
    QFile file(localPath(path));
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    quint32 crc = 0;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 16);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            return {};
        crc = crc32(chunk, crc);
    }
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper();
}

QString GetBuildVersion(const QString &file)
{
    const QString crc = GetCRC32FileStr(file);
    const QString version = QString::fromLatin1(kPackageVersion);
    return crc.isEmpty() ? version : version + QLatin1Char('.') + crc;
}

void AlertMess(const QString &title, const QString &text)
{
    messages().alertMess(title, text);
}

void setHelpOpener(HelpOpener opener)
{
    helpOpenerSlot() = std::move(opener);
}

// "docs\app.chm::/order.html" looks for order.html in docs/help first. The result is the path of
// the page found, even if opening it failed, and empty when there is none.
QString HtmlHelp(QWidget *window, const QString &topic, int command, int data)
{
    const QString t = localPath(topic);
    const int sep = t.indexOf(QLatin1String("::"));
    QString chm = sep >= 0 ? t.left(sep) : t;
    QString page = sep >= 0 ? t.mid(sep + 2) : QString();
    // With a leading slash the page would count as an absolute path and be refused below.
    while (page.startsWith(QLatin1Char('/')))
        page.remove(0, 1);
    if (page.isEmpty()) {
        // a bare page name, or a chm without a topic: its index page
        page = chm.endsWith(QLatin1String(".chm"), Qt::CaseInsensitive)
            ? QStringLiteral("index.html")
            : QFileInfo(chm).fileName();
    }
    // a page never leaves its help folder
    if (page.contains(QLatin1String("..")) || QDir::isAbsolutePath(page)) {
        AlertMess(QStringLiteral("提示："), QStringLiteral("帮助文件不存在：") + page);
        return {};
    }

    QStringList folders;
    const QString chmDir = QFileInfo(chm).path();
    if (!chm.isEmpty())
        folders << chmDir + QStringLiteral("/help");
    const QByteArray dataDir = qgetenv("KORVEX_DATA_DIR");
    if (!dataDir.isEmpty())
        folders << QString::fromLocal8Bit(dataDir) + QStringLiteral("/help");
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath() + QStringLiteral("/data/help");

    // The first folder that holds the page wins: beside the chm, then the data directory, then the
    // program's own.
    for (const QString &folder : std::as_const(folders)) {
        const QFileInfo info(folder + QLatin1Char('/') + page);
        if (!info.isFile())
            continue;
        const QString file = info.absoluteFilePath();
        const HelpOpener &opener = helpOpenerSlot();
        const bool opened
            = opener ? opener(file) : QDesktopServices::openUrl(QUrl::fromLocalFile(file));
        if (!opened)
            AlertMess(QStringLiteral("提示："), QStringLiteral("无法打开帮助文件：") + file);
        return file;
    }
    AlertMess(QStringLiteral("提示："), QStringLiteral("帮助文件不存在：") + page);
    return {};
}

void GetExpand(const QString &, const QString &, int, Connection *)
{
    // this host keeps no registry of module extensions: nothing to register
}

void AlertLoad()
{
    // this host has no start-up notices to show
}

} // namespace tessik
