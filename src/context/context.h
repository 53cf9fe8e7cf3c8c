#pragma once
// The plug-in context: what every room of the plug-in reads from the one main window -
// the host's connection, the user, the module caption and the six temporary tables.

#include <host/db/connection.h>
#include <host/tools/tools.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>

namespace korvex {

inline const QString kAdministrator = QStringLiteral("系统管理员");
inline const QString kModuleCaption = QStringLiteral("集体计件");
inline const QString kCaptionText = QStringLiteral("集体计件,f_jijm");   // what GetCaption returns
inline const QString kAdminOnlyText = QStringLiteral("此操作系统管理员可用。");
inline const QString kNoRightText = QStringLiteral("无此权限");

// The administrator's commands check the user themselves, whatever the windows show or hide:
// true for "系统管理员"; for anyone else "此操作系统管理员可用。" is said and false returned.
inline bool adminCommand(const QString &user)
{
    if (user == kAdministrator)
        return true;
    tessik::AlertMess(QStringLiteral("提醒"), kAdminOnlyText);
    return false;
}

struct PluginContext {
    QPointer<QObject> hostForm;          // argument 4 of the creating ShowDLLForm; kept only
    QPointer<QObject> hostComponent;     // argument 3; holds "ToolButton13"
    QString user;                        // set again by every open path
    QString caption;                     // module caption (part 0 of argument 2)
    hostdb::Connection *conn = nullptr;  // the host form's "adoconnection1"; never owned
    std::array<QString, 6> tables;       // temporary table names 1..6 (index 0..5)
    QString hostFolder;                  // folder of the host program, with trailing '/'
    // The stock-in function rights ("FUN1".."FUN7") the open path read for the user; the
    // administrator holds them all without a list.
    QStringList functions;

    QString inputTable() const { return tables[0]; }      // 1 input record
    QString snapshotTable() const { return tables[1]; }   // 2 personnel snapshot
    QString selectedTable() const { return tables[2]; }   // 3 selected workers
    QString itemsTable() const { return tables[3]; }      // 4 allocation items
    QString gradeTable() const { return tables[4]; }      // 5 page 7 quality grades
    QString gradeDeptTable() const { return tables[5]; }  // 6 page 7 grades by department

    bool isAdmin() const { return user == kAdministrator; }
    // An administrator's command: see adminCommand().
    bool adminCommand() const { return korvex::adminCommand(user); }
    // A command of a stock-in function right: true when the user holds it, else "无此权限".
    bool functionCommand(const QString &fun) const
    {
        if (isAdmin() || functions.contains(fun, Qt::CaseInsensitive))
            return true;
        tessik::AlertMess(QStringLiteral("提醒"), kNoRightText);
        return false;
    }
    bool isAccess() const { return conn && conn->conType() == QStringLiteral("ACCESS"); }
};

} // namespace korvex
