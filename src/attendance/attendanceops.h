#pragma once
// The attendance sheet's work on the database, apart from its window: the table and its
// dictionary, the generation of a day, the fills and clears, the display modes and the
// synchronisation with the personnel table. Days go into statements as parameters; the
// default count as a numeric parameter; the mapping's names only after they were checked as
// column names.

#include <host/db/connection.h>

#include <QDate>
#include <QString>
#include <QStringList>

namespace korvex::attendance {

inline const QString kTable = QStringLiteral("F_Attendance");
inline const QString kTableCaption = QStringLiteral("出勤明细表");
inline const QString kSyncKey = QStringLiteral("CQSync");
inline const QString kCountKey = QStringLiteral("ChuQin");
inline const QString kPieceKey = QStringLiteral("Chunqin_JJ");

// Creates F_Attendance with its dictionary and module rows when it is missing, adds the
// upgrade columns, renames an old day column, makes sure f_sqlcase has Script_Exp. Shows
// the two environment messages of the first run and of the rename.
void prepareEnvironment(hostdb::Connection *conn);

// The synchronisation mapping: attendance columns and the personnel columns feeding them.
struct SyncMapping {
    bool fixed = true;        // no mapping: name, department and team
    QStringList attendance;
    QStringList personnel;
};

// Reads a mapping text (the value of CQSync). An empty text is the fixed set. False with a
// message when it cannot become a statement: no second part, lists of different length, no
// ry_no in the attendance list, a name that is no plain column name.
bool parseMapping(const QString &text, SyncMapping *mapping, QString *error);

// The number a default count text stands for; false when it is none.
bool countValue(const QString &text, double *value);

// Generation of `day` from the personnel snapshot: inserts the missing persons (matching the
// condition, a condition on personnel columns). False with `error` when the mapping cannot
// become a statement (nothing ran); true otherwise, with `failedSql` set to the statement
// text when the insert failed.
bool generateDay(hostdb::Connection *conn, const QString &snapshot, const QDate &day,
    const QString &mappingText, const QString &condition, QString *error, QString *failedSql);
// The day's persons with a piece-work record get the default count where empty.
bool fillFromPieceWork(hostdb::Connection *conn, const QDate &day, double count);
// The day's empty cells of the snapshot's persons get the default count; `filled` (when
// given) the number of rows filled.
bool fillFull(hostdb::Connection *conn, const QString &snapshot, const QDate &day, double count,
    int *filled = nullptr);
// The day's rows of the snapshot's persons; with `withAttendance` only those whose attendance
// is entered. -1 when they cannot be counted.
int dayRows(hostdb::Connection *conn, const QString &snapshot, const QDate &day, bool withAttendance);
// The day's attendance of the snapshot's persons becomes empty / their rows are deleted.
bool clearAttendance(hostdb::Connection *conn, const QString &snapshot, const QDate &day);
bool clearPersons(hostdb::Connection *conn, const QString &snapshot, const QDate &day);

// The sheet statement of a day (calendar): every row of the day whose person the user may
// see in f_rfyr (`rowCondition` from Getmodwhere, may be empty). Parameter :d.
QString daySql(const QString &rowCondition);
// The display modes 0 all, 1 normal, 2 abnormal over the snapshot. Parameters :d and :n.
QString displaySql(int mode, const QString &snapshot);

// Synchronisation of `day` with the mapping text. False with `error` when the mapping cannot
// become a statement (nothing ran); true otherwise, with `failedSql` set when the statement
// failed.
bool synchronise(hostdb::Connection *conn, const QDate &day, const QString &mappingText,
    QString *error, QString *failedSql);
// The statement synchronise runs (parameter :d); empty with `error` when there is none.
QString syncSql(bool access, const QString &mappingText, QString *error);

// A statement with its day parameter written as a date literal, for showing it.
QString shownSql(const QString &sql, const QDate &day, hostdb::Connection *conn);

} // namespace korvex::attendance
