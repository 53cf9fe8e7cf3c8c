#pragma once
// Which running session owns which temporary tables of a server folder.
//
// Each context records its six table names in a small file of its own,
// "<server folder>/sessions/<id>.session", and holds that file's lock for as long as it lives
// (an exclusive lock of the engine, the same kind of lock the host database relies on). The
// operating system frees the lock when the process ends in any way, a kill included, so a
// session file whose lock can be taken belongs to a session that has ended: its tables can be
// dropped. A file whose lock is held belongs to a session that still runs, on this or another
// workstation, and is never touched.

#include <QString>
#include <QStringList>

namespace hostdb {
class Connection;
}

namespace korvex::sessions {

// Drops the temporary tables of the sessions of the connection's server folder that ended
// without closing, and removes their files. Returns the number of tables dropped. Nothing is
// done on an ODBC or a read-only connection.
int removeAbandoned(hostdb::Connection *conn);

// Records `tables` as the tables of a new session and holds its lock; false when the record
// cannot be made (no server folder, read-only, the folder refused the file).
bool claim(hostdb::Connection *conn, const QStringList &tables);

// The session of `tables` ends: its lock is released and its file removed when none of its
// tables remains in the database (otherwise the next opening removes what is left).
void release(hostdb::Connection *conn, const QStringList &tables);

// The folder of the session files of a server folder.
QString folderOf(const QString &serverFolder);

} // namespace korvex::sessions
