#pragma once
// GBK texts at the module boundary: the host hands its texts over, and takes ours, as
// NUL-terminated single-byte GBK.

#include <QByteArray>
#include <QString>

namespace korvex {

QByteArray toGbk(const QString &text);
// Reads a NUL-terminated GBK text; nullptr gives "".
QString fromGbk(const char *text);

} // namespace korvex
