// quazip_read FILE: the baseline of the import benchmark. Reads an xlsx file's shared strings
// and first sheet with QuaZip and QXmlStreamReader alone, keeping every cell's text or number
// in memory, three times, and prints the fastest run as "SECONDS <s>" with the cell count.
// A process of its own: QuaZip carries minizip functions under the names that libxlsxwriter
// (linked by the tools package) takes from the system library.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QXmlStreamReader>

#include <quazip.h>
#include <quazipfile.h>

#include <cstdio>

namespace {

bool entry(QuaZip &zip, const QString &name, QByteArray *out)
{
    if (!zip.setCurrentFile(name))
        return false;
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *out = f.readAll();
    return true;
}

// Cells read, or -1 when the file could not be read.
qint64 readOnce(const QString &file)
{
    QuaZip zip(file);
    if (!zip.open(QuaZip::mdUnzip))
        return -1;
    QStringList shared;
    QByteArray bytes;
    if (entry(zip, QStringLiteral("xl/sharedStrings.xml"), &bytes)) {
        QXmlStreamReader x(bytes);
        QString current;
        bool inText = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si"))
                current.clear();
            else if (x.isStartElement() && x.name() == QLatin1String("t"))
                inText = true;
            else if (x.isEndElement() && x.name() == QLatin1String("t"))
                inText = false;
            else if (x.isCharacters() && inText)
                current += x.text();
            else if (x.isEndElement() && x.name() == QLatin1String("si"))
                shared << current;
        }
    }
    if (!entry(zip, QStringLiteral("xl/worksheets/sheet1.xml"), &bytes))
        return -1;
    QList<QList<QVariant>> rows;
    QXmlStreamReader x(bytes);
    QString type, value;
    bool inValue = false;
    qint64 cells = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("row")) {
            rows.append(QList<QVariant>());
        } else if (x.isStartElement() && x.name() == QLatin1String("c")) {
            type = x.attributes().value(QLatin1String("t")).toString();
            value.clear();
        } else if (x.isStartElement() && (x.name() == QLatin1String("v") || x.name() == QLatin1String("t"))) {
            inValue = true;
        } else if (x.isEndElement() && (x.name() == QLatin1String("v") || x.name() == QLatin1String("t"))) {
            inValue = false;
        } else if (x.isCharacters() && inValue) {
            value += x.text();
        } else if (x.isEndElement() && x.name() == QLatin1String("c") && !rows.isEmpty()) {
            if (type == QLatin1String("s"))
                rows.last().append(shared.value(value.toInt()));
            else if (type == QLatin1String("inlineStr") || type == QLatin1String("str"))
                rows.last().append(value);
            else
                rows.last().append(value.toDouble());
            ++cells;
        }
    }
    return x.hasError() ? -1 : cells;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quazip_read FILE\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    double best = 0;
    qint64 cells = 0;
    for (int r = 0; r < 3; ++r) {
        QElapsedTimer t;
        t.start();
        cells = readOnce(file);
        const double s = double(t.nsecsElapsed()) / 1e9;
        if (cells < 0) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        if (r == 0 || s < best)
            best = s;
    }
    std::printf("SECONDS %.6f CELLS %lld\n", best, static_cast<long long>(cells));
    return 0;
}
