#pragma once
// Readers of the exported files for the tests: each gives the sheet as rows of cells.
// A cell keeps its text and whether the file holds it as a number (or date) or a text.

#include <QList>
#include <QString>
#include <QStringList>

namespace readers {

struct Cell {
    enum Type { Empty, Text, Number, Date };
    Type type = Empty;
    QString text;       // Text: the text; Date: "yyyy-MM-dd" or "yyyy-MM-dd hh:mm:ss"
    double number = 0;  // Number, and the date number of a Date in xlsx
};
using Sheet = QList<QList<Cell>>;

// Every reader returns false with a reason in `error`.
bool readXls(const QString &file, QList<Sheet> *sheets, QString *error);
bool readXlsx(const QString &file, QList<Sheet> *sheets, QString *error);
// Text formats: rows of texts.
QList<QStringList> readCsv(const QByteArray &bytes);
QList<QStringList> readTxt(const QByteArray &bytes);
bool readHtml(const QByteArray &bytes, QList<QStringList> *rows, QString *error);
bool readRtf(const QByteArray &bytes, QList<QStringList> *rows, QString *error);

} // namespace readers
