// Script commands for the standard dialogs a module opens itself: the input box
// (`input NAME TEXT`), the save dialog (`save NAME FILTER FILE`) and the open-file dialog
// (`openfile NAME FILE`). Each types into the dialog with key presses, as a user does, and
// confirms it; file names are taken from the script's working folder when relative. And the tools'
// design dialog: `field NAME FIELD` chooses a field's row in it; the print dialog (`print NAME FILE`)
// prints into a PDF file.

#include "widgetdriver.h"

#include <host/widgets/mydesign.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>

namespace payrollhost {

namespace {

// Replaces the edit's text by `text`, one key press per character.
void typeKeys(QLineEdit *edit, const QString &text)
{
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(edit, &del);
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
}

template <class Dialog> Dialog *shownDialog(const QString &name, const char *kind, QString *error)
{
    QObject *o = WidgetDriver::find(name, error);
    if (!o)
        return nullptr;
    auto *dialog = qobject_cast<Dialog *>(o);
    if (!dialog || !dialog->isVisible()) {
        *error = QStringLiteral("%1 is no open %2").arg(name, QLatin1String(kind));
        return nullptr;
    }
    return dialog;
}

// Types FILE into the file dialog's name line with key events and presses its own accept
// button, as a click on it; false (with the reason) when the dialog did not take it. A
// relative FILE means the script's working folder, whatever folder the dialog started in.
bool typeAndConfirm(QFileDialog *dialog, const QString &kind, const QString &name, const QString &given,
                    QString *error)
{
    const QString file = QFileInfo(given).isRelative() ? QDir::current().absoluteFilePath(given) : given;
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit) {
        *error = QStringLiteral("%1 %2 has no file name line").arg(kind, name);
        return false;
    }
    typeKeys(edit, file);
    QPushButton *accept = nullptr;
    if (auto *buttons = dialog->findChild<QDialogButtonBox *>())
        for (QAbstractButton *b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                accept = qobject_cast<QPushButton *>(b);
    if (!accept || !accept->isEnabled()) {
        *error = QStringLiteral("%1 %2 cannot be confirmed with \"%3\"").arg(kind, name, file);
        return false;
    }
    accept->click();
    if (dialog->isVisible()) {
        *error = QStringLiteral("%1 %2 did not take \"%3\"").arg(kind, name, file);
        return false;
    }
    return true;
}

} // namespace

bool WidgetDriver::input(const QString &name, const QString &text, QString *error)
{
    auto *box = shownDialog<QInputDialog>(name, "input box", error);
    if (!box)
        return false;
    auto *edit = box->findChild<QLineEdit *>();
    if (!edit || !edit->isVisible()) {
        *error = QStringLiteral("input box %1 has no line to type into").arg(name);
        return false;
    }
    typeKeys(edit, text);
    box->accept();
    return true;
}

bool WidgetDriver::save(const QString &name, const QString &filter, const QString &file,
    QString *error)
{
    auto *dialog = shownDialog<QFileDialog>(name, "save dialog", error);
    if (!dialog)
        return false;
    if (dialog->acceptMode() != QFileDialog::AcceptSave) {
        *error = QStringLiteral("%1 is an open dialog, not a save dialog").arg(name);
        return false;
    }
    // a dialog just opened settles its folder view first (it takes no file before)
    QCoreApplication::processEvents();
    const QStringList filters = dialog->nameFilters();
    QString chosen;
    bool number = false;
    const int index = filter.trimmed().toInt(&number);
    if (number && index >= 1 && index <= filters.size())
        chosen = filters.at(index - 1);
    for (const QString &f : filters)
        if (chosen.isEmpty() && f.startsWith(filter.trimmed()))
            chosen = f;
    if (chosen.isEmpty()) {
        *error = QStringLiteral("save dialog %1 has no filter \"%2\"").arg(name, filter);
        return false;
    }
    dialog->selectNameFilter(chosen);
    return typeAndConfirm(dialog, QStringLiteral("save dialog"), name, file, error);
}

bool WidgetDriver::openfile(const QString &name, const QString &file, QString *error)
{
    auto *dialog = shownDialog<QFileDialog>(name, "open-file dialog", error);
    if (!dialog)
        return false;
    if (dialog->acceptMode() != QFileDialog::AcceptOpen) {
        *error = QStringLiteral("%1 is a save dialog, not an open-file dialog").arg(name);
        return false;
    }
    QCoreApplication::processEvents();
    return typeAndConfirm(dialog, QStringLiteral("open-file dialog"), name, file, error);
}

bool WidgetDriver::field(const QString &name, const QString &field, QString *error)
{
    auto *dialog = shownDialog<tessik::DesignForm>(name, "design dialog", error);
    if (!dialog)
        return false;
    if (!dialog->chooseField(field)) {
        *error = QStringLiteral("design dialog %1 has no field \"%2\"").arg(name, field);
        return false;
    }
    return true;
}

bool WidgetDriver::print(const QString &name, const QString &file, QString *error)
{
    auto *dialog = shownDialog<QPrintDialog>(name, "print dialog", error);
    if (!dialog)
        return false;
    QPrinter *printer = dialog->printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    dialog->done(QDialog::Accepted);
    return true;
}

} // namespace payrollhost
