/*
 * Converts between QString and GBK bytes with Qt's string converters, falling back to the system's
 * local 8-bit encoding when Qt has no GBK codec.
 */
#include "gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace korvex {

QByteArray toGbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    if (!encoder.isValid())
        return text.toLocal8Bit();
    return encoder.encode(text);
}

QString fromGbk(const char *text)
{
    if (!text)
        return {};
    QStringDecoder decoder("GBK");
    const QByteArray bytes(text);
    if (!decoder.isValid())
        return QString::fromLocal8Bit(bytes);
    return decoder.decode(bytes);
}

} // namespace korvex
