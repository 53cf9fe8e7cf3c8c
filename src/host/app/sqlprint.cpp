/*
 * Turns query values into text and writes lines to the console streams. rows passes each cell
 * through value and oneLine and then replaces tabs by spaces, so data cannot be mistaken for a
 * column or row separator.
 */
#include "sqlprint.h"

#include <host/db/connection.h>
#include <host/db/types.h>

#include <QDateTime>

#include <cstdio>

namespace payrollhost {

QString SqlPrint::value(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    // Tested before the switch, as the id of a registered type is no compile-time constant for a
    // case label.
    if (v.metaType() == QMetaType::fromType<hostdb::Money>())
        return v.value<hostdb::Money>().toString();
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Double:
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3.
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return v.toString();
    }
}

QString SqlPrint::rows(const hostdb::QueryResult &result)
{
    QStringList lines;
    for (const QVariantList &row : result.rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << oneLine(value(v)).replace(QLatin1Char('\t'), QLatin1Char(' '));
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

QString SqlPrint::oneLine(const QString &text)
{
    QString s = text;
    // The pair goes first so that it leaves one mark; replaced singly, a CR LF would leave two.
    s.replace(QLatin1String("\r\n"), QLatin1String("\\r"));
    s.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return s;
}

void SqlPrint::out(const QString &line)
{
    const QByteArray b = line.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void SqlPrint::err(const QString &line)
{
    const QByteArray b = line.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace payrollhost
