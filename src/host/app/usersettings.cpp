/*
 * Chooses the settings folder for a server and user and points both the tools package and
 * QSettings at it. Before the login beforeLogin can only use the root; once server and user are
 * known, install switches to their own folder and may bring over an older settings file. Folder
 * names combine a readable part with a short hash where the readable part alone could be
 * ambiguous.
 */
#include "usersettings.h"

#include "hostoptions.h"
#include "sqlprint.h"

#include <host/tools/tools.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace payrollhost {

namespace {

const QString kSettingsFile = QStringLiteral("Usertem.ini");

// The first eight hex digits of the SHA-1. They are part of folder names on disk, so another
// length or algorithm would leave users with new, empty settings folders.
QString shortHash(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
}

// The characters no file name of any of the systems may hold, and control characters.
QString fileNamePart(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) ? QChar(u'_') : c;
    return out.trimmed();
}

// QSettings applies a changed path only to objects created afterwards, so this has to run before
// the settings in question are opened.
void qtSettingsInto(const QString &folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

} // namespace

QString UserSettings::root()
{
    // Clearing the folder first makes the tools package answer with its default root. As a side
    // effect a folder set earlier is dropped, which is why install sets the folder after this
    // call.
    tessik::setSettingsFolder(QString());
    return tessik::settingsFolder();
}

QString UserSettings::serverKey(const QString &serverFolder, const QString &odbc)
{
    if (!odbc.isEmpty()) {
        // The same server and database whoever logs in: user and password left out.
        QString text = odbc;
        // "Server=S1;UID=a;PWD=b;Database=P" becomes "Server=S1;Database=P". Spaces and letter
        // case are then evened out, so that spelling differences of that kind do not lead to
        // another folder.
        text.remove(QRegularExpression(QStringLiteral("(?i)\\b(uid|pwd|user id|password)\\s*=[^;]*;?")));
        return QStringLiteral("odbc-") + shortHash(text.simplified().toLower());
    }
    const QFileInfo info(serverFolder);
    // The canonical path resolves links, so two routes to one folder share a key. It is empty for
    // a folder that does not exist, hence the absolute path in that case.
    const QString path = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    QString name = fileNamePart(QFileInfo(path).fileName()).left(40);
    // A root folder has no name of its own, and a leading dot would hide the folder on Unix
    // systems; both get a neutral name, and the hash of the whole path still tells them apart.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name = QStringLiteral("server");
    return name + QLatin1Char('-') + shortHash(path);
}

QString UserSettings::userKey(const QString &user)
{
    const QString part = fileNamePart(user);
    // A name is used bare only if cleaning left it unchanged. "a/b" becomes "a_b-" plus a hash of
    // the original, so it cannot share a folder with a user really called "a_b".
    if (!part.isEmpty() && part == user && part != QLatin1String(".") && part != QLatin1String(".."))
        return part;
    return (part.isEmpty() || part.startsWith(QLatin1Char('.')) ? QStringLiteral("user") : part)
        + QLatin1Char('-') + shortHash(user);
}

QString UserSettings::folderFor(
    const QString &root, const QString &serverKey, const QString &user, bool script)
{
    return QDir(root).filePath((script ? QStringLiteral("script/") : QStringLiteral("servers/"))
        + serverKey + QLatin1Char('/') + userKey(user));
}

void UserSettings::beforeLogin(const HostOptions &options)
{
    const QString base = root();
    qtSettingsInto(options.automated() ? QDir(base).filePath(QStringLiteral("script")) : base);
}

QString UserSettings::install(
    const HostOptions &options, const QString &serverFolder, const QString &user)
{
    const QString base = root();
    const QString folder
        = folderFor(base, serverKey(serverFolder, options.odbc), user, options.automated());
    QDir().mkpath(folder);
    tessik::setSettingsFolder(folder);
    qtSettingsInto(folder);

    // The settings of the single folder of before move, once, into the first server and user.
    const QString old = QDir(base).filePath(kSettingsFile);
    const QString now = QDir(folder).filePath(kSettingsFile);
    // An existing file in the new folder is never replaced, and the old one is renamed only after
    // the copy succeeded, so a failed copy loses nothing.
    if (!options.automated() && QFileInfo::exists(old) && !QFileInfo::exists(now)
        && QFile::copy(old, now)) {
        // QFile::rename does not overwrite, so a leftover from before has to go first.
        QFile::remove(old + QStringLiteral(".moved"));
        QFile::rename(old, old + QStringLiteral(".moved"));
        SqlPrint::err(QStringLiteral("payroll-host: %1 moved to %2")
                          .arg(QDir::toNativeSeparators(old), QDir::toNativeSeparators(now)));
    }
    return folder;
}

} // namespace payrollhost
