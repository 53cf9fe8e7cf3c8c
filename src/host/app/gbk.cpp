/*
 * Converts between QString and GBK bytes, with a fresh Qt converter for each call.
 */
#include "gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace payrollhost {

bool Gbk::encode(const QString &text, QByteArray *out)
{
    QStringEncoder encoder("GBK");
    if (!encoder.isValid())
        return false;
    // The conversion is lazy and runs on this assignment, so hasError() tells nothing before it.
    QByteArray bytes = encoder(text);
    if (encoder.hasError())
        return false;
    *out = bytes;
    return true;
}

QString Gbk::decode(const QByteArray &bytes)
{
    QStringDecoder decoder("GBK");
    return decoder(bytes);
}

QString Gbk::decode(const char *text)
{
    return text ? decode(QByteArray(text)) : QString();
}

} // namespace payrollhost
