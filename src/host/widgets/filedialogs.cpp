// The file dialogs: the last folder used, the date column in the system's own form.

#include "filedialogs.h"

#include <host/tools/tools.h>

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>

namespace tessik {

namespace {

const QString kFile = QStringLiteral("Usertem.ini");
const QString kSection = QStringLiteral("dialogs");
const QString kKey = QStringLiteral("lastFolder");

// The file system model's type (2) and date (3) columns in the windows' language: Qt writes
// the date in the program's system locale, which need not be the one the windows speak, and
// leaves "Folder" untranslated.
class DateColumn : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (files && role == Qt::DisplayRole && (index.column() == 2 || index.column() == 3)) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == 3) {
                const QDateTime time = files->lastModified(source);
                if (time.isValid())
                    return fileTimeText(time);
            } else if (files->isDir(source)) {
                return QStringLiteral("文件夹");
            } else {
                const QString suffix = files->fileInfo(source).suffix();
                return suffix.isEmpty() ? QStringLiteral("文件") : suffix + QStringLiteral(" 文件");
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

QString fileTimeText(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString lastFolder()
{
    const QString folder = inistring(kSection, kKey, QString(), kFile, QStringLiteral("read"));
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void rememberFolder(const QString &folder)
{
    if (!folder.isEmpty())
        inistring(kSection, kKey, QDir::cleanPath(folder), kFile, QStringLiteral("write"));
}

int execFileDialog(QFileDialog &dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The name proposed stays; only its folder follows the last one used.
    const QString last = lastFolder();
    if (!last.isEmpty()) {
        auto *nameLine = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        const QString proposed = nameLine ? nameLine->text() : QString();
        dialog.setDirectory(last);
        if (!proposed.isEmpty() && QFileInfo(proposed).isRelative())
            dialog.selectFile(proposed);
    }
    if (!dynamic_cast<DateColumn *>(dialog.proxyModel()))
        dialog.setProxyModel(new DateColumn(&dialog));
    // The date column as wide as a date and time.
    if (auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        const int wanted = view->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-23 14:05")) + 16;
        if (view->header()->count() > 3 && view->header()->sectionSize(3) < wanted)
            view->header()->resizeSection(3, wanted);
    }
    const int result = dialog.exec();
    if (result == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        rememberFolder(QFileInfo(dialog.selectedFiles().first()).absolutePath());
    return result;
}

} // namespace tessik
