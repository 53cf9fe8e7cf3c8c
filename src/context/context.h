#pragma once
// The plug-in context: what every room of the plug-in reads from the one main window -
// the host's connection, the user, the module caption and the six temporary tables.

#include <host/db/connection.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>

namespace korvex {

inline const QString kAdministrator = QStringLiteral("系统管理员");
inline const QString kModuleCaption = QStringLiteral("集体计件");
inline const QString kCaptionText = QStringLiteral("集体计件,f_jijm");   // what GetCaption returns

struct PluginContext {
    QPointer<QObject> hostForm;          // argument 4 of the creating ShowDLLForm; kept only
    QPointer<QObject> hostComponent;     // argument 3; holds "ToolButton13"
    QString user;                        // set again by every open path
    QString caption;                     // module caption (part 0 of argument 2)
    hostdb::Connection *conn = nullptr;  // the host form's "adoconnection1"; never owned
    std::array<QString, 6> tables;       // temporary table names 1..6 (index 0..5)
    QString hostFolder;                  // folder of the host program, with trailing '/'

    QString inputTable() const { return tables[0]; }      // 1 input record
    QString snapshotTable() const { return tables[1]; }   // 2 personnel snapshot
    QString selectedTable() const { return tables[2]; }   // 3 selected workers
    QString itemsTable() const { return tables[3]; }      // 4 allocation items
    QString gradeTable() const { return tables[4]; }      // 5 page 7 quality grades
    QString gradeDeptTable() const { return tables[5]; }  // 6 page 7 grades by department

    bool isAdmin() const { return user == kAdministrator; }
    bool isAccess() const { return conn && conn->conType() == QStringLiteral("ACCESS"); }
};

} // namespace korvex
