// The export's file: written unnamed (or under a hidden name) in the target's folder, then
// given the target's name by one rename.

#include "replacefile_p.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>

namespace tessik::exportimpl {

namespace {

// strerror answers in the locale's encoding, not necessarily UTF-8. Callers pass errno at once,
// before another call can change it.
QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// This machine in the hidden names: an 8-digit FNV-1a hash of its host name (two
// workstations writing into one server folder do not take each other's files for left over).
QString hostTag()
{
    static const QString tag = [] {
        // FNV-1a: each byte is XORed in first, then the hash is multiplied, with quint32 wrapping
        // modulo 2^32.
        quint32 h = 2166136261u;
        for (const char c : QSysInfo::machineHostName().toUtf8()) {
            h ^= quint8(c);
            h *= 16777619u;
        }
        // Padded with zeros to eight digits, because the pattern in removeLeftovers accepts no
        // shorter tag.
        return QStringLiteral("%1").arg(h, 8, 16, QLatin1Char('0'));
    }();
    return tag;
}

qint64 processId()
{
#ifdef Q_OS_UNIX
    return qint64(::getpid());
#else
    return QCoreApplication::applicationPid();
#endif
}

// ".~export-<host>-<pid>-<random>.tmp": a fixed length whatever the target's name is.
QString hiddenName(const QString &folder)
{
    // The name lies in the target's own folder so that the final rename stays within one file
    // system. Its parts must keep matching the expression in removeLeftovers, or files left behind
    // would never be found.
    return QDir(folder).filePath(QStringLiteral(".~export-%1-%2-%3.tmp")
                                     .arg(hostTag())
                                     .arg(processId())
                                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

#ifdef Q_OS_UNIX
bool processGone(qint64 pid)
{
    // Signal 0 delivers nothing and only tests whether the process exists. EPERM means it lives
    // under another user, so only ESRCH counts as gone. Zero and negative numbers address process
    // groups and are excluded.
    return pid > 0 && ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}
#endif

bool g_namesOnly = false;

} // namespace

QString ReplaceFile::machineTag()
{
    return hostTag();
}

void ReplaceFile::setNamesOnly(bool namesOnly)
{
    g_namesOnly = namesOnly;
}

ReplaceFile::ReplaceFile(const QString &target) : m_target(target)
{
    // A link is followed: the file it names is the one replaced.
    const QFileInfo info(target);
    // A link whose target is missing is not followed; the commit's rename then replaces the link
    // itself.
    if (info.isSymLink() && info.exists())
        m_target = info.symLinkTarget();
}

ReplaceFile::~ReplaceFile()
{
    // Does nothing after a successful commit, which leaves neither a descriptor nor a temporary
    // name.
    cancel();
}

QString ReplaceFile::leftoverPattern()
{
    return QStringLiteral(".~export-*.tmp");
}

void ReplaceFile::removeLeftovers(const QString &folder)
{
    // Stricter than the wildcard of leftoverPattern: only names of exactly this form may be
    // deleted. The captures are the machine tag and the process number.
    static const QRegularExpression re(
        QStringLiteral("^\\.~export-([0-9a-f]{8})-(\\d+)-[0-9a-f]{8}\\.tmp$"));
    const QDir dir(folder);
    const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
    // Names starting with a dot count as hidden on Unix, so without QDir::Hidden none would be
    // listed there.
    const QFileInfoList found = dir.entryInfoList({ leftoverPattern() },
                                                  QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &f : found) {
        const QRegularExpressionMatch m = re.match(f.fileName());
        if (!m.hasMatch())
            continue;
        // Age decides for files of other machines, whose process numbers mean nothing here. A file
        // of this machine whose writer has ended goes at once, even if it is a minute old.
        bool stale = f.lastModified() < dayAgo;
#ifdef Q_OS_UNIX
        if (!stale && m.captured(1) == hostTag())
            stale = processGone(m.captured(2).toLongLong());
#endif
        if (stale)
            QFile::remove(f.absoluteFilePath());
    }
}

bool ReplaceFile::open(QString *error)
{
    // Reopening drops an uncommitted earlier file, so neither its descriptor nor its hidden name
    // is lost.
    cancel();
    const QString folder = QFileInfo(m_target).absolutePath();
    removeLeftovers(folder);
#ifdef Q_OS_UNIX
#ifdef O_TMPFILE
    // Unnamed until the commit gives it a name through /proc.
    if (!g_namesOnly && ::access("/proc/self/fd", X_OK) == 0) {
        // A file system without unnamed files makes this fail, and the loop below then creates a
        // named one. O_EXCL must not be added: together with O_TMPFILE it forbids the later
        // linkat.
        m_fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        m_unnamed = m_fd >= 0;
    }
#endif
    // Skipped when the unnamed file was opened. A name already taken leads to another random one;
    // any other error ends the attempt at once.
    for (int tries = 0; m_fd < 0 && tries < 100; ++tries) {
        const QString name = hiddenName(folder);
        // 0666: the kernel takes the umask off, as for any new file.
        m_fd = ::open(QFile::encodeName(name).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            // Recorded only after O_EXCL has created the file, so cancel can never delete a file
            // that someone else made.
            m_temp = name;
        } else if (errno != EEXIST) {
            *error = systemError(errno);
            return false;
        }
    }
    if (m_fd < 0) {
        *error = systemError(EEXIST);
        return false;
    }
    // The descriptor stays ours: commit closes the QFile first and still needs m_fd for fsync and
    // linkat.
    if (!m_file.open(m_fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        *error = m_file.errorString();
        cancel();
        return false;
    }
    return true;
#else
    for (int tries = 0; tries < 100; ++tries) {
        const QString name = hiddenName(folder);
        m_file.setFileName(name);
        // NewOnly fails on an existing name instead of truncating that file. If the name exists,
        // another is tried; otherwise the folder itself refuses and the loop ends.
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            m_temp = name;
            return true;
        }
        if (QFile::exists(name))
            continue;
        break;
    }
    *error = m_file.errorString();
    return false;
#endif
}

QString ReplaceFile::writePath() const
{
    // Valid only between open and commit or cancel, while the descriptor is open.
    if (m_unnamed)
        return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    return m_temp;
}

bool ReplaceFile::commit(QString *error)
{
    if (!m_file.isOpen()) {
        *error = QStringLiteral("文件没有打开。");
        return false;
    }
    // Flushed explicitly because close returns nothing, so a full disk would not be reported.
    if (!m_file.flush()) {
        *error = m_file.errorString();
        cancel();
        return false;
    }
#ifdef Q_OS_UNIX
    // Closes only the QFile. The fsync below works on the file, not on one descriptor's writes, so
    // it also covers what a library wrote through writePath.
    m_file.close();
    // On the disk before it takes the target's place: a power cut leaves the old file or the
    // whole new one.
    if (::fsync(m_fd) != 0) {
        *error = systemError(errno);
        cancel();
        return false;
    }
    if (m_unnamed) {
        const QByteArray proc = QByteArray("/proc/self/fd/") + QByteArray::number(m_fd);
        const QString folder = QFileInfo(m_target).absolutePath();
        for (int tries = 0; m_temp.isEmpty() && tries < 100; ++tries) {
            const QString name = hiddenName(folder);
            // linkat cannot replace an existing name, so the file first gets a hidden one and the
            // rename below does the replacing. AT_SYMLINK_FOLLOW is needed because the /proc entry
            // is itself a link.
            if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, QFile::encodeName(name).constData(),
                         AT_SYMLINK_FOLLOW) == 0) {
                m_temp = name;
            } else if (errno != EEXIST) {
                *error = systemError(errno);
                cancel();
                return false;
            }
        }
        if (m_temp.isEmpty()) {
            *error = systemError(EEXIST);
            cancel();
            return false;
        }
    }
    ::close(m_fd);
    // Reset before the rename, so that a cancel after its failure does not close the descriptor
    // twice but still removes the hidden file.
    m_fd = -1;
    m_unnamed = false;
    if (::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0) {
        *error = systemError(errno);
        cancel();
        return false;
    }
    m_temp.clear();
    // The new name on the disk too.
    const int dir = ::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened does not fail the commit, as the new file is already in
    // place.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
#else
    m_file.close();
    std::error_code code;
    // Unlike QFile::rename, this replaces an existing target.
    std::filesystem::rename(std::filesystem::path(m_temp.toStdWString()),
                            std::filesystem::path(m_target.toStdWString()), code);
    if (code) {
        *error = QStringLiteral("原文件无法替换（可能正被其他程序打开）。");
        cancel();
        return false;
    }
    m_temp.clear();
    return true;
#endif
}

void ReplaceFile::cancel()
{
    if (m_file.isOpen())
        m_file.close();
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
    m_fd = -1;
    m_unnamed = false;
    if (!m_temp.isEmpty()) {
        // After the close above, since Windows does not delete a file that is held open.
        QFile::remove(m_temp);
        m_temp.clear();
    }
}

} // namespace tessik::exportimpl
