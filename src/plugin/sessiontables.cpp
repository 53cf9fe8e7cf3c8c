#include "sessiontables.h"

#include <host/db/connection.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUuid>

#include <atomic>
#include <memory>

namespace korvex::sessions {

namespace {

const QString kSuffix = QStringLiteral(".session");

// A file without its table list is one being made right now; it is left alone unless it is
// older than this (then its maker died before it wrote anything).
constexpr qint64 kUnfinishedAgeSeconds = 3600;

std::atomic<int> s_counter { 0 };

// One open session file, on a Qt connection of its own.
class SessionFile {
public:
    explicit SessionFile(const QString &path)
        : m_path(path)
        , m_name(QStringLiteral("korvex_session_%1").arg(++s_counter))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // Never wait: a held lock is the answer "still running".
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        m_open = db.open();
    }
    ~SessionFile()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    SessionFile(const SessionFile &) = delete;
    SessionFile &operator=(const SessionFile &) = delete;

    bool isOpen() const { return m_open; }
    const QString &path() const { return m_path; }
    bool exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.prepare(sql))
            return false;
        for (const QVariant &v : values)
            q.addBindValue(v);
        return q.exec();
    }
    QStringList names()
    {
        QStringList out;
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (q.exec(QStringLiteral("select table_name from owned")))
            while (q.next())
                out << q.value(0).toString();
        return out;
    }
    bool hasList()
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        return q.exec(QStringLiteral("select count(*) from sqlite_master where name='owned'"))
            && q.next() && q.value(0).toInt() > 0;
    }

private:
    QString m_path;
    QString m_name;
    bool m_open = false;
};

// The sessions of this process, by their first table name.
QHash<QString, std::shared_ptr<SessionFile>> &held()
{
    static QHash<QString, std::shared_ptr<SessionFile>> sessions;
    return sessions;
}

bool isHeldHere(const QString &path)
{
    for (const auto &s : std::as_const(held()))
        if (QFileInfo(s->path()) == QFileInfo(path))
            return true;
    return false;
}

// A name a context draws: "TMP_" and letters; nothing else is ever dropped from a record.
bool isTemporaryName(const QString &name)
{
    return name.startsWith(QLatin1String("TMP_"), Qt::CaseInsensitive)
        && hostdb::Connection::isIdentifier(name);
}

bool usable(hostdb::Connection *conn)
{
    return conn && conn->isEmbedded() && !conn->isReadOnly() && !conn->serverFolder().isEmpty();
}

void removeFile(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace

QString folderOf(const QString &serverFolder)
{
    return QDir(serverFolder).filePath(QStringLiteral("sessions"));
}

int removeAbandoned(hostdb::Connection *conn)
{
    if (!usable(conn))
        return 0;
    const QDir dir(folderOf(conn->serverFolder()));
    if (!dir.exists())
        return 0;
    int dropped = 0;
    const QFileInfoList files
        = dir.entryInfoList({ QStringLiteral("*") + kSuffix }, QDir::Files, QDir::Name);
    for (const QFileInfo &info : files) {
        const QString path = info.absoluteFilePath();
        if (isHeldHere(path))
            continue;
        bool remove = false;
        {
            SessionFile file(path);
            // The lock of a running session refuses this at once.
            if (!file.isOpen() || !file.exec(QStringLiteral("BEGIN IMMEDIATE")))
                continue;
            if (!file.hasList()) {
                remove = info.lastModified().secsTo(QDateTime::currentDateTime())
                    > kUnfinishedAgeSeconds;
                file.exec(QStringLiteral("ROLLBACK"));
            } else {
                bool left = false;
                for (const QString &name : file.names()) {
                    bool gone = !isTemporaryName(name) || !conn->tableExists(name);
                    if (!gone) {
                        gone = conn->exec(QStringLiteral("drop table ")
                                       + hostdb::Connection::quoteIdentifier(name))
                                   .ok;
                        if (gone)
                            ++dropped;
                        else
                            qWarning().noquote() << "table of an ended session not dropped:" << name
                                                 << "-" << conn->lastError().engineMessage;
                    }
                    // A dropped name may be drawn again by a new session: it leaves the record.
                    if (gone)
                        file.exec(QStringLiteral("delete from owned where table_name=?"), { name });
                    left = left || !gone;
                }
                file.exec(QStringLiteral("COMMIT"));
                remove = !left;
            }
        }
        if (remove)
            removeFile(path);
    }
    return dropped;
}

bool claim(hostdb::Connection *conn, const QStringList &tables)
{
    if (!usable(conn) || tables.isEmpty())
        return false;
    const QString folder = folderOf(conn->serverFolder());
    if (!QDir().mkpath(folder))
        return false;
    const QString path
        = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + kSuffix);
    auto file = std::make_shared<SessionFile>(path);
    // Exclusive locking: the lock taken by the first write is kept until the file is closed,
    // so the commit below does not let it go.
    const bool made = file->isOpen() && file->exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"))
        && file->exec(QStringLiteral("BEGIN EXCLUSIVE"))
        && file->exec(QStringLiteral("create table owner (host_name text, process_id integer, "
                                     "started text)"))
        && file->exec(QStringLiteral("insert into owner values (?,?,?)"),
            { QSysInfo::machineHostName(), QCoreApplication::applicationPid(),
                QDateTime::currentDateTime().toString(Qt::ISODate) })
        && file->exec(QStringLiteral("create table owned (table_name text)"));
    bool listed = made;
    for (const QString &name : tables)
        listed = listed && file->exec(QStringLiteral("insert into owned values (?)"), { name });
    if (!listed || !file->exec(QStringLiteral("COMMIT"))) {
        file.reset();
        removeFile(path);
        return false;
    }
    held().insert(tables.first(), file);
    return true;
}

void release(hostdb::Connection *conn, const QStringList &tables)
{
    if (tables.isEmpty())
        return;
    std::shared_ptr<SessionFile> file = held().take(tables.first());
    if (!file)
        return;
    bool left = !conn; // without the connection nothing is known: the next opening looks
    if (conn)
        for (const QString &name : tables)
            left = left || (!name.isEmpty() && conn->tableExists(name));
    const QString path = file->path();
    file.reset(); // closing the file releases the lock
    if (!left)
        removeFile(path);
}

} // namespace korvex::sessions
