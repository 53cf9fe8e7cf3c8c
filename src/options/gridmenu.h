#pragma once
// PopupMenu1: the context menu most grids of the main window share. Column widths, column
// titles and footers by script (administrator), the field names, print preview, export to a
// file, refresh, select all or none, and on the T+ stock-in lists the three voucher commands
// under the user's T+ function rights. Every command works on the grid the menu was opened on.

#include <context/context.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace tessik { class Grid; }

namespace korvex {

class TPlusRoom;

// The grids that carry the menu, by component name.
const QStringList &gridMenuGrids();

class GridMenu : public QObject {
    Q_OBJECT
public:
    // tplus: the stock-in room (its lists decide tags 15, 17 and 21; may be null).
    GridMenu(PluginContext &ctx, TPlusRoom *tplus, QWidget *parentWidget, QObject *parent = nullptr);
    ~GridMenu() override;

    // Gives the menu to every grid of gridMenuGrids() found under `root`; returns how many.
    int attachAll(QWidget *root);
    void attach(tessik::Grid *grid);

    QMenu *menu() const { return m_menu; }
    QAction *entry(int tag) const;

    // Handlers.
    void PopupMenu1Popup();
    void NSClick(QObject *sender);
    // The command of a tag on a grid, as NSClick runs it for an entry.
    void run(int tag, tessik::Grid *grid);

    // The dialogs; tests replace them. Input box: the answer, or nothing on Cancel. Save
    // dialog: the chosen file and the 1-based filter index, or nothing on Cancel.
    std::function<std::optional<QString>(const QString &title, const QString &prompt,
                                         const QString &text)> inputBox;
    std::function<std::optional<QPair<QString, int>>(const QString &fileName,
                                                     const QString &filter)> saveDialog;
    std::function<void(tessik::Grid *grid, const QString &heading)> printPreview;

    // Visibility rules of tags 15 ("删除导入的入库单"), 17 ("合并入库单") and 21
    // ("删除异常入库单") for the grid the menu is opened on.
    bool offersDeleteImported(const tessik::Grid *grid) const;
    bool offersMerge(const tessik::Grid *grid) const;
    bool offersDeleteAbnormal(const tessik::Grid *grid) const;

private:
    QStringList functionRights() const;
    void titles(tessik::Grid *grid, bool footer);
    void exportToFile(tessik::Grid *grid);

    PluginContext &m_ctx;
    TPlusRoom *m_tplus = nullptr;
    QWidget *m_parentWidget = nullptr;
    QMenu *m_menu = nullptr;
};

} // namespace korvex
