// Parameter names of a prepared statement from its text (engineparams.h).

#include "engineparams.h"

#include <QHash>

#include <sqlite3.h>

#include <cctype>
#include <cstring>

namespace hostdb::engine {

namespace {

bool isIdChar(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
}

// The engine's numbering: "?" takes the next number, "?N" number N, a name the next number
// the first time it is seen. False when the text has forms this reading does not follow.
bool readNames(const char *s, int count, QList<QByteArray> *out)
{
    out->clear();
    out->resize(count);
    QHash<QByteArray, int> seen;
    int highest = 0;
    const size_t n = std::strlen(s);
    size_t i = 0;
    auto place = [&](int number, const QByteArray &name) {
        if (number < 1 || number > count)
            return false;
        (*out)[number - 1] = name;
        highest = std::max(highest, number);
        return true;
    };
    while (i < n) {
        const char c = s[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            ++i;
            while (i < n && s[i] != close)
                ++i;
            ++i; // a doubled quote reads as two runs
            continue;
        }
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const char *e = std::strstr(s + i + 2, "*/");
            i = e ? size_t(e - s) + 2 : n;
            continue;
        }
        if (c == '?') {
            size_t j = i + 1;
            while (j < n && std::isdigit(static_cast<unsigned char>(s[j])))
                ++j;
            if (j == i + 1) {
                if (!place(highest + 1, QByteArray()))
                    return false;
            } else {
                const QByteArray name(s + i, int(j - i));
                const int number = QByteArray(s + i + 1, int(j - i - 1)).toInt();
                if (!place(number, name))
                    return false;
            }
            i = j;
            continue;
        }
        if (c == ':' || c == '@' || c == '$') {
            size_t j = i + 1;
            while (j < n && isIdChar(static_cast<unsigned char>(s[j])))
                ++j;
            if (j == i + 1 || (j < n && (s[j] == ':' || s[j] == '(')))
                return false; // the engine's other forms: not read here
            const QByteArray name(s + i, int(j - i));
            auto it = seen.constFind(name);
            if (it == seen.constEnd()) {
                const int number = highest + 1;
                if (!place(number, name))
                    return false;
                seen.insert(name, number);
            }
            i = j;
            continue;
        }
        if (isIdChar(static_cast<unsigned char>(c))) {
            while (i < n && isIdChar(static_cast<unsigned char>(s[i])))
                ++i;
            continue;
        }
        ++i;
    }
    return highest == count;
}

} // namespace

QList<QByteArray> parameterNames(sqlite3_stmt *stmt)
{
    const int count = sqlite3_bind_parameter_count(stmt);
    QList<QByteArray> names;
    auto engineName = [stmt](int i) {
        const char *name = sqlite3_bind_parameter_name(stmt, i);
        return name ? QByteArray(name) : QByteArray();
    };
    // Few parameters: the engine answers faster than the text is read.
    if (count > 16 && readNames(sqlite3_sql(stmt), count, &names)
        && names.first() == engineName(1) && names.last() == engineName(count)
        && names[count / 2] == engineName(count / 2 + 1))
        return names;
    names.clear();
    names.reserve(count);
    for (int i = 1; i <= count; ++i)
        names << engineName(i);
    return names;
}

} // namespace hostdb::engine
