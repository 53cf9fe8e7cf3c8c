#pragma once
// The texts that cross the module boundary are single-byte GBK, NUL-terminated.

#include <QByteArray>
#include <QString>

namespace payrollhost {

class Gbk {
public:
    // GBK bytes of `text`; false (and `out` untouched) when a character has no GBK form.
    static bool encode(const QString &text, QByteArray *out);
    // The text of a NUL-terminated GBK string (nullptr gives "").
    static QString decode(const char *text);
    static QString decode(const QByteArray &bytes);
};

} // namespace payrollhost
