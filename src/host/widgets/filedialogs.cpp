// The file dialogs: the last folder used, the date column in the system's own form.

#include "filedialogs.h"

#include <host/tools/tools.h>

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLineEdit>

namespace tessik {

namespace {

const QString kFile = QStringLiteral("Usertem.ini");
const QString kSection = QStringLiteral("dialogs");
const QString kKey = QStringLiteral("lastFolder");

// The file system model's date column (3) as the system writes times; Qt's own writes them
// in the program's system locale, which need not be the one the windows speak.
class DateColumn : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.column() == 3 && role == Qt::DisplayRole) {
            if (auto *files = qobject_cast<QFileSystemModel *>(sourceModel())) {
                const QDateTime time = files->lastModified(mapToSource(index));
                if (time.isValid())
                    return fileTimeText(time);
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
    const int result = dialog.exec();
    if (result == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        rememberFolder(QFileInfo(dialog.selectedFiles().first()).absolutePath());
    return result;
}

} // namespace tessik
