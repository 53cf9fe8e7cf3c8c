#pragma once
// Navigator: the button bar over a dataset (TMyNavigator). Every press emits clicked();
// when a dataset editor is attached (setEditorMode(true)) the edit buttons Insert, Delete,
// Edit, Post and Cancel emit datasetEditor() instead of acting on the dataset; the moving
// buttons and Refresh act on the dataset themselves; Help and Close only emit clicked().
// clicked() follows the button's action (or datasetEditor()). Without an editor, Delete asks
// for confirmation first, and a row being edited is posted before moving or refreshing.

#include <host/tools/tessik_export.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class QAbstractButton;
namespace hostdb { class DataSource; }

namespace tessik {

enum class NavButton { Insert, Delete, Edit, Post, Cancel, Refresh, First, Prior, Next, Last, Help, Close };

class TESSIK_EXPORT Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    void setDataSource(hostdb::DataSource *source);
    hostdb::DataSource *dataSource() const;

    void setVisibleButtons(const QList<NavButton> &buttons);
    QList<NavButton> visibleButtons() const;
    bool isButtonVisible(NavButton button) const;
    // Captions: 新增 删除 修改 保存 取消 刷新 首条 上条 下条 末条 帮助 关闭.
    static QString defaultCaption(NavButton button);
    void setCaption(NavButton button, const QString &caption);
    QString caption(NavButton button) const;
    QAbstractButton *button(NavButton button) const;   // object name "nav_<caption>"
    // Presses the visible button with this caption; false when none.
    bool pressCaption(const QString &caption);
    void press(NavButton button);

    void setEditorMode(bool on);
    bool editorMode() const;
    // Caption of the button being pressed (valid during the signals).
    QString curCaption() const;

    // Extra buttons after the standard ones (index 12, 13, ...); they only emit customClicked.
    int addCustomButton(const QString &caption);
    QAbstractButton *customButton(int index) const;
    // Re-reads the dataset's state into the buttons' enabled states.
    void updateButtons();

signals:
    void clicked(tessik::NavButton button);
    void datasetEditor(tessik::NavButton button);
    void customClicked(int index, const QString &caption);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tessik
