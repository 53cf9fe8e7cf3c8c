#pragma once
// One line of a host script: the command word and its arguments. The last argument of a
// command takes the rest of the line; arguments before it are words, or "quoted" when they
// hold spaces. A rest wrapped in double quotes keeps its inner spaces ("" is an empty text).

#include <QList>
#include <QString>
#include <QStringList>

namespace payrollhost {

struct ScriptCommand {
    int line = 0; // 1-based line number in the script file
    QString name; // command word, lower case
    QStringList args;
};

class ScriptParser {
public:
    // The commands of a script text; blank lines and lines starting with '#' are skipped.
    // False with `error` ("LINE: text") at the first line that is not a command.
    static bool parse(const QString &text, QList<ScriptCommand> *commands, QString *error);
    // Number of arguments of a command (the last one takes the rest of the line), -1 when
    // the command is unknown.
    static int arity(const QString &command);
    static QStringList commandNames();
};

} // namespace payrollhost
