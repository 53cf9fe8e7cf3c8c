#pragma once
// The host tools package: functions on the connection, configuration, field dictionary,
// grid settings, dataset editing rules. Every value goes in as a parameter; table and field
// names are checked as identifiers before they become statement text.

#include "tessik_export.h"

#include <host/db/connection.h>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QWidget;

namespace hostdb { class Dataset; class DataSource; }

namespace tessik {

class Grid;
using hostdb::Connection;
using hostdb::Params;

// --- statements -------------------------------------------------------------------------
// First value of the first row as text / integer / number / boolean; "", 0, 0.0, false when
// the statement returns no row or fails.
TESSIK_EXPORT QString GetSqlStr(const QString &sql, Connection *conn, const Params &params = {});
TESSIK_EXPORT int GetSqli(const QString &sql, Connection *conn, const Params &params = {});
TESSIK_EXPORT double GetSqlFloat(const QString &sql, Connection *conn, const Params &params = {});
TESSIK_EXPORT bool GetSqlboolean(const QString &sql, Connection *conn, const Params &params = {});
// First column of every row, as texts.
TESSIK_EXPORT QStringList GetSqlList(const QString &sql, Connection *conn, const Params &params = {});
// Runs it; true on success. On failure the engine's text is in conn->lastError().
TESSIK_EXPORT bool RunSqlCommand(const QString &sql, Connection *conn, const Params &params = {});

TESSIK_EXPORT bool TableExists(const QString &table, Connection *conn);
TESSIK_EXPORT bool GetFieldExistCon(const QString &table, const QString &field, Connection *conn);
TESSIK_EXPORT bool GetFieldExist(const hostdb::Dataset *dataset, const QString &field);
TESSIK_EXPORT bool DatabaseExist(const QString &name, Connection *conn);
// "ACCESS" for the desktop dialect, otherwise the server's type text.
TESSIK_EXPORT QString GetConType(Connection *conn);
// A table name that exists neither as table nor as view: "#T" + 8 random letters/digits
// is not used (temporary tables are ordinary tables): "TMP_" + 10 random upper-case letters.
TESSIK_EXPORT QString TableNameRand(Connection *conn);

// --- text and settings ------------------------------------------------------------------
// Parts of `text` split at `separator`; flag 1 drops empty parts, 0 keeps them.
TESSIK_EXPORT QStringList GetStringList(const QString &separator, const QString &text, int flag);
// Per-user settings file. mode "read": the stored text, or `value` when there is none;
// mode "write": stores `value`, returns it. `file` is a bare name ("Usertem.ini"); where it
// lies is settingsFolder().
TESSIK_EXPORT QString inistring(const QString &section, const QString &key, const QString &value,
                                const QString &file, const QString &mode);
// Folder of the per-user settings files (default: the user's config folder / payroll-host;
// the environment variable PAYROLL_HOST_SETTINGS overrides it).
TESSIK_EXPORT QString settingsFolder();
TESSIK_EXPORT void setSettingsFolder(const QString &folder);

// Configuration parameters in tempconfig. An empty value reads; any other value stores it.
TESSIK_EXPORT int GetConfigParaI(const QString &key, const QString &value, Connection *conn);
TESSIK_EXPORT QString GetConfigParaS(const QString &key, const QString &value, Connection *conn);
TESSIK_EXPORT QString GetConfigParaStr(const QString &key, const QString &value, Connection *conn);

// --- users, rights, log ------------------------------------------------------------------
TESSIK_EXPORT extern const char *const AdministratorName;   // "系统管理员"
// The user's row condition on `table` (a where-clause text kept by the host), or "".
TESSIK_EXPORT QString Getmodwhere(const QString &user, const QString &table, Connection *conn);
TESSIK_EXPORT void SetOperationLog(const QString &text, const QString &table, const QString &user,
                                   Connection *conn);
// True when the user has NO right to `operation` ("新增", "删除", "修改", "保存", "取消") on
// `table`; then it has already told the user so through messages().
TESSIK_EXPORT bool Checkfunc(const QString &user, const QString &table, const QString &operation,
                             Connection *conn);

// --- field dictionary -----------------------------------------------------------------------
// Writes (or replaces) the f_system row of table_name.field_name. True on success.
TESSIK_EXPORT bool SetSysField(int fieldIndex, int gridIndex, const QString &tableName,
                               const QString &tableCaption, const QString &fieldName,
                               const QString &fieldCaption, const QString &fieldType, int fieldWidth,
                               const QString &fieldVisible, const QString &fieldKind,
                               const QString &modParent, int fieldAttribute, Connection *conn);
// Fills the fields of the dataset's current (editing) row that the host links to `keyField`
// (for f_jijm and key "ry_name": ry_no, ry_name, dept_name, ... from f_rfyr of worker `value`).
TESSIK_EXPORT bool GetKeyValue(const QString &keyField, const QVariant &value, const QString &table,
                               Connection *conn, hostdb::Dataset *dataset);
// GetKeyValue for many key values at once (the workers of a batch): the linked rows are read
// in one pass when it is made, and fill() then sets a record's fields exactly as GetKeyValue
// would, without a statement per call. A value the pass did not find (or any value when the
// pass failed) is looked up by GetKeyValue itself.
class TESSIK_EXPORT KeyValueLookup {
public:
    // target: the dataset the records are filled in (only its fields are read), or null.
    KeyValueLookup(const QString &keyField, const QList<QVariant> &values, const QString &table,
                   Connection *conn, const hostdb::Dataset *target = nullptr);
    ~KeyValueLookup();
    KeyValueLookup(const KeyValueLookup &) = delete;
    KeyValueLookup &operator=(const KeyValueLookup &) = delete;
    bool fill(const QVariant &value, hostdb::Dataset *dataset);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
// The host's field-change rules for `field` of `dataset` (a product code fills the product
// name and specification, a process number fills the process name and unit price).
TESSIK_EXPORT void Mygetchange(hostdb::Dataset *dataset, const QString &field, const QString &table,
                               const QString &code, Connection *conn);

// --- dataset editing ------------------------------------------------------------------------
// 1 new row with the dictionary defaults (automatic codes, current date), 2 edit, 3 save
// (value limits checked, automatic codes made unique), 4 cancel, 5 delete, 6 re-read.
// True on success; failures are reported through messages().
TESSIK_EXPORT bool DatasetEditor(hostdb::Dataset *dataset, const QString &table, Connection *conn,
                                 int mode);
// True when deleting the dataset's current row is refused (flag true: ask for confirmation
// with `text`).
TESSIK_EXPORT bool MyEdit_del(const QString &text, hostdb::Dataset *dataset, bool flag);
// True when the dataset's current row breaks a value limit the host defines for the table.
TESSIK_EXPORT bool MyGetdataLimit(hostdb::Dataset *dataset, const QString &table, Connection *conn);
TESSIK_EXPORT void SetDataSetRefresh(hostdb::Dataset *dataset);
// The next free automatic code for a mask such as "YYYYMMDD0000" in table.field.
TESSIK_EXPORT QString NextAutoCode(const QString &table, const QString &field, const QString &mask,
                                   Connection *conn);

// --- grids ---------------------------------------------------------------------------------
// Columns of the grid from the field dictionary of `table` (no user: every visible field;
// with a user other than the administrator: the fields granted to the user).
TESSIK_EXPORT bool DisGrid(const QString &table, const QString &user, hostdb::DataSource *source,
                           Connection *conn, Grid *grid);
TESSIK_EXPORT void GetGridwidth(const QString &key, Connection *conn, Grid *grid);
TESSIK_EXPORT void SetGridWidth(const QString &key, Connection *conn, Grid *grid);
TESSIK_EXPORT void GetGridTitle(const QString &key, Connection *conn, Grid *grid);
TESSIK_EXPORT void SetGridTitle(const QString &key, const QString &script, Connection *conn, Grid *grid);
TESSIK_EXPORT void SetGridFooter(const QString &key, const QString &script, Connection *conn, Grid *grid);
TESSIK_EXPORT void GetGridIni(Connection *conn, Grid *grid);

// --- messages, help, misc ------------------------------------------------------------------
TESSIK_EXPORT void AlertMess(const QString &title, const QString &text);
TESSIK_EXPORT QDateTime GetServerDate(Connection *conn);
TESSIK_EXPORT QString GetBuildVersion(const QString &file);       // "1.0.0.<crc>" style text
TESSIK_EXPORT QString GetCRC32FileStr(const QString &path);       // 8 upper-case hex digits; "" if unreadable
// Opens "<folder>/help.chm::/<page>" style topics: the page is looked up as a file in the
// help folder beside the chm name and opened with the desktop's browser. Returns the file.
TESSIK_EXPORT QString HtmlHelp(QWidget *window, const QString &topic, int command, int data);
// Opens a help file; the default shows it with the desktop's browser. Tests install their own
// (an empty function restores the default). Returns whether the file was opened.
using HelpOpener = std::function<bool(const QString &file)>;
TESSIK_EXPORT void setHelpOpener(HelpOpener opener);
// CRC-32 (IEEE) of `bytes`, continuing from `crc` (0 to start).
TESSIK_EXPORT quint32 crc32(const QByteArray &bytes, quint32 crc = 0);
TESSIK_EXPORT void GetExpand(const QString &table, const QString &caption, int kind, Connection *conn);
TESSIK_EXPORT void AlertLoad();
TESSIK_EXPORT QDate LastDayOfMonth(const QDate &date);
TESSIK_EXPORT QString ReplaceStr(const QString &text, const QString &from, const QString &to);
// Part `index` (0-based) of `text` split at `separator`, "" when there is none.
TESSIK_EXPORT QString getsub(const QString &text, const QString &separator, int index);

// The date literal of the connection type: #yyyy-MM-dd# on Access, 'yyyy-MM-dd' otherwise.
TESSIK_EXPORT QString DateLiteral(const QDate &date, Connection *conn);

} // namespace tessik
