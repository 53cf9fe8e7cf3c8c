#pragma once
// The host's row condition of a user (the administrator's `usermod.mod_script` texts, joined
// by Getmodwhere) is pasted after "where" into the module's personnel statements. It must be
// a condition: one expression, no ';', no second statement, nothing that writes.

#include <QString>

namespace korvex::personnel {

// True when `condition` is empty or one expression that can stand after "where".
bool isRowCondition(const QString &condition);

// The message a user gets when the row condition is refused: names the administrator's text.
QString rowConditionRefusal(const QString &condition);

} // namespace korvex::personnel
