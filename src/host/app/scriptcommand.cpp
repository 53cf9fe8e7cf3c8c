/*
 * Turns the text of a host script into a list of commands and checks each command word and its
 * number of arguments. The parser goes line by line, looks the word up in a fixed table, reads the
 * arguments before the last one with nextWord and takes the remainder of the line as the last. It
 * stops at the first bad line; commands read before that line stay in the caller's list.
 */
#include "scriptcommand.h"

#include <QHash>

namespace payrollhost {

namespace {

// The keys must be lower case because arity lowers the word before the lookup. The counts include
// the last argument, the one that takes the rest of the line.
const QHash<QString, int> &arities()
{
    static const QHash<QString, int> table {
        { QStringLiteral("open"), 1 },
        { QStringLiteral("unload"), 1 },
        { QStringLiteral("tab"), 2 },
        { QStringLiteral("set"), 2 },
        { QStringLiteral("entry"), 3 },
        { QStringLiteral("check"), 2 },
        { QStringLiteral("radio"), 2 },
        { QStringLiteral("select"), 2 },
        { QStringLiteral("current"), 2 },
        { QStringLiteral("cell"), 4 },
        { QStringLiteral("click"), 1 },
        { QStringLiteral("dblclick"), 2 },
        { QStringLiteral("rows"), 1 },
        { QStringLiteral("nav"), 2 },
        { QStringLiteral("menu"), 2 },
        { QStringLiteral("key"), 1 },
        { QStringLiteral("date"), 2 },
        { QStringLiteral("choice"), 4 },
        { QStringLiteral("input"), 2 },
        { QStringLiteral("save"), 3 },
        { QStringLiteral("openfile"), 2 },
        { QStringLiteral("print"), 2 },
        { QStringLiteral("item"), 2 },
        { QStringLiteral("tick"), 3 },
        { QStringLiteral("field"), 2 },
        { QStringLiteral("answer"), 1 },
        { QStringLiteral("sql"), 1 },
        { QStringLiteral("shot"), 1 },
    };
    return table;
}

// Next word at `pos` (skipping spaces); a word in double quotes may hold spaces.
bool nextWord(const QString &s, int *pos, QString *word)
{
    // Position and word are written only on success. A closing quote ends the word even without a
    // space after it: from "a b"c the first word is a b and the next one starts at c.
    int i = *pos;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    if (i >= s.size())
        return false;
    if (s.at(i) == QLatin1Char('"')) {
        const int end = s.indexOf(QLatin1Char('"'), i + 1);
        // A quote that is never closed counts as no word, which parse reports as a missing
        // argument.
        if (end < 0)
            return false;
        *word = s.mid(i + 1, end - i - 1);
        *pos = end + 1;
        return true;
    }
    int j = i;
    while (j < s.size() && !s.at(j).isSpace())
        ++j;
    *word = s.mid(i, j - i);
    *pos = j;
    return true;
}

} // namespace

int ScriptParser::arity(const QString &command)
{
    return arities().value(command.toLower(), -1);
}

QStringList ScriptParser::commandNames()
{
    // QHash gives its keys in no fixed order; sorting makes the list the same on every run.
    QStringList names = arities().keys();
    names.sort();
    return names;
}

bool ScriptParser::parse(const QString &text, QList<ScriptCommand> *commands, QString *error)
{
    QString body = text;
    if (body.startsWith(QChar(0xFEFF))) // a byte-order mark written by some editors
        body.remove(0, 1);
    const QStringList lines = body.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines.at(n);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        ScriptCommand c;
        c.line = n + 1;
        int pos = 0;
        // The result needs no check: the line is not blank, and if an unclosed quote makes the
        // read fail, the name stays empty and is refused as unknown below.
        nextWord(line, &pos, &c.name);
        c.name = c.name.toLower();
        const int count = arity(c.name);
        if (count < 0) {
            *error = QStringLiteral("%1: unknown command \"%2\"").arg(c.line).arg(c.name);
            return false;
        }
        // Reads one word fewer than the count. For "set Edit1 hello world" the count is 2, so the
        // loop takes Edit1 and the rest becomes "hello world".
        for (int a = 0; a < count - 1; ++a) {
            QString word;
            if (!nextWord(line, &pos, &word)) {
                *error = QStringLiteral("%1: %2 needs %3 arguments")
                             .arg(c.line)
                             .arg(c.name)
                             .arg(count);
                return false;
            }
            c.args << word;
        }
        // One surrounding pair of quotes is taken off after trimming, which is how a text keeps
        // its outer spaces. A bare "" passes as an empty text for any command, while a rest that
        // is simply absent is accepted only by set, entry, cell and choice, where an empty value
        // has a meaning.
        QString rest = line.mid(pos).trimmed();
        if (rest.size() >= 2 && rest.startsWith(QLatin1Char('"'))
            && rest.endsWith(QLatin1Char('"')))
            rest = rest.mid(1, rest.size() - 2);
        else if (rest.isEmpty() && c.name != QLatin1String("set")
            && c.name != QLatin1String("entry") && c.name != QLatin1String("cell")
            && c.name != QLatin1String("choice")) {
            *error = QStringLiteral("%1: %2 needs %3 arguments").arg(c.line).arg(c.name).arg(count);
            return false;
        }
        c.args << rest;
        commands->append(c);
    }
    return true;
}

} // namespace payrollhost
