#pragma once
// The shell's rules without widgets: the provisioning key, the module file, the text of
// ShowDLLForm, the personnel snapshot statement and the stock-in function buttons a right
// list names.

#include <QString>
#include <QStringList>

namespace korvex {

// The module file below the host program's folder.
QString moduleFileName(); // "Plugins/korvex.so" ("Plugins\korvex.dll")
// "JTJJ" followed by the CRC text of the module file.
QString provisioningKey(const QString &crcText);

// ShowDLLForm's text "caption,user" split at commas: part 0 the caption, part 1 the user.
struct ShowText {
    QString caption;
    QString user;
    bool hasUser = false; // a part 1 exists and is not blank
};
ShowText parseShowText(const QString &text);

// The copy of the personnel table into the snapshot `table`: with the user's row condition
// (host-written SQL, empty for none) and, when f_rfyr has UnUsed, without inactive persons.
QString snapshotStatement(const QString &table, const QString &condition, bool hasUnUsed);

// The buttons FUN1..FUN5 that a right list ("FUN2,FUN6,") names, in list order; FUN6 and
// FUN7 (grid menu entries), unknown names and empty parts are left out.
QStringList functionButtonsOf(const QString &rightList);
inline const QStringList kFunctionButtons { QStringLiteral("FUN1"), QStringLiteral("FUN2"),
    QStringLiteral("FUN3"), QStringLiteral("FUN4"), QStringLiteral("FUN5") };

} // namespace korvex
