// The shared grid context menu: visibility when it opens, one handler for every entry.

#include "gridmenu.h"

#include <host/db/dataset.h>
#include <host/report/gridexport.h>
#include <host/report/gridprint.h>
#include <host/tools/gridscript.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/grid.h>
#include <host/widgets/filedialogs.h>
#include <tplus/tplusroom.h>

#include <QAction>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QPointer>

namespace korvex {

namespace {

// One line of the menu. The tag ties the whole menu together: it names the action ("N" plus the
// tag), travels as its property and selects the case in run().
struct Entry {
    int tag;               // 0: separator
    const char *caption;
};

// The order here is the order on screen. A new entry needs a case in run(), otherwise the click
// ends in the default branch and does nothing. Tags 15, 17 and 21 must stay in the table, because
// PopupMenu1Popup() uses the result of entry() for them without a null check.
const Entry kEntries[] = {
    { 1, "保存列宽" }, { 2, "定义列标题" }, { 3, "定义合计栏" }, { 4, "参考字段" }, { 0, "" },
    { 5, "打印" }, { 6, "导出" }, { 0, "" },
    { 8, "刷新" }, { 9, "全选" }, { 10, "取消全选" }, { 0, "" },
    { 15, "删除导入的入库单" }, { 21, "删除异常入库单" }, { 0, "" },
    { 17, "合并入库单" },
};

// Separators do not get this property, so it reads as 0 on them.
const char *const kTagProperty = "tag";
const QString kHeading = QStringLiteral("临时输出");

} // namespace

const QStringList &gridMenuGrids()
{
    // Built on the first call and shared afterwards, which lets callers keep the returned
    // reference. The strings are object names and must match those set on the grids exactly.
    static const QStringList names = {
        QStringLiteral("DBGridEh_bvgx"), QStringLiteral("DBGridEh_ZL"),
        QStringLiteral("DBGridEh_DJSL"), QStringLiteral("DBGridEh_UFRKDJ"),
        QStringLiteral("DBGridEh_DJGP"), QStringLiteral("DBGridEh_SelectRK"),
        QStringLiteral("DBGridEh_Gxsl"), QStringLiteral("DBGridEh_UFB"),
        QStringLiteral("DBGridEh_UFH"), QStringLiteral("DBGridEh_HZH"),
        QStringLiteral("DBGridEh_HZB"), QStringLiteral("DBGridEh_RYB"),
    };
    return names;
}

GridMenu::GridMenu(PluginContext &ctx, TPlusRoom *tplus, QWidget *parentWidget, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_tplus(tplus)
    , m_parentWidget(parentWidget)
{
    setObjectName(QStringLiteral("GridMenu"));
    m_menu = new QMenu(parentWidget);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    for (const Entry &e : kEntries) {
        if (e.tag == 0) {
            m_menu->addSeparator();
            continue;
        }
        QAction *a = m_menu->addAction(QString::fromUtf8(e.caption));
        a->setObjectName(QStringLiteral("N%1").arg(e.tag));
        a->setProperty(kTagProperty, e.tag);
        // With `this` as context object the connection ends when the GridMenu is destroyed.
        connect(a, &QAction::triggered, this, [this, a] { NSClick(a); });
    }
    connect(m_menu, &QMenu::aboutToShow, this, &GridMenu::PopupMenu1Popup);

    // The default dialogs hold the parent widget through a QPointer, so a dialog opened after that
    // widget is gone simply has no parent instead of a dangling one.
    inputBox = [parentWidget = QPointer<QWidget>(m_parentWidget)](const QString &title, const QString &prompt,
                   const QString &text) -> std::optional<QString> {
        QInputDialog box(parentWidget);
        box.setObjectName(QStringLiteral("InputBox"));
        box.setWindowTitle(title);
        box.setLabelText(prompt);
        box.setTextValue(text);
        box.resize(480, box.sizeHint().height());
        if (box.exec() != QDialog::Accepted)
            return std::nullopt;
        return box.textValue();
    };
    saveDialog = [parentWidget = QPointer<QWidget>(m_parentWidget)](const QString &fileName,
                     const QString &filter) -> std::optional<QPair<QString, int>> {
        QFileDialog dialog(parentWidget);
        dialog.setObjectName(QStringLiteral("SaveDialog1"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        const QStringList filters = filter.split(QStringLiteral(";;"));
        dialog.setNameFilters(filters);
        dialog.selectFile(fileName);
        if (tessik::execFileDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        // indexOf() counts from 0 and the callers count from 1: the third filter gives 2 + 1 = 3.
        // A filter that is not in the list gives -1 + 1 = 0.
        return QPair<QString, int> { dialog.selectedFiles().first(),
            int(filters.indexOf(dialog.selectedNameFilter())) + 1 };
    };
    printPreview = [parentWidget = QPointer<QWidget>(m_parentWidget)](tessik::Grid *grid, const QString &heading) {
        // The grid printer: page by page, only the page shown made.
        tessik::previewGrid(grid, heading, parentWidget);
    };
}

GridMenu::~GridMenu()
{
    delete m_menu;
}

int GridMenu::attachAll(QWidget *root)
{
    int count = 0;
    if (!root)
        return 0;
    // The search goes through all descendants of `root`. A name without a grid is skipped and not
    // counted, so a window that has just some of the grids is no error.
    for (const QString &name : gridMenuGrids())
        if (auto *grid = root->findChild<tessik::Grid *>(name)) {
            attach(grid);
            ++count;
        }
    return count;
}

void GridMenu::attach(tessik::Grid *grid)
{
    // Every grid gets the same QMenu object. Which grid a command is meant for is therefore asked
    // of Grid::popupComponent() when the menu opens or an entry is clicked.
    if (grid)
        grid->setContextMenu(m_menu);
}

// Returns nullptr for a tag that is not in the menu. Tag 0 finds the first separator, whose
// missing property converts to 0.
QAction *GridMenu::entry(int tag) const
{
    for (QAction *a : m_menu->actions())
        if (a->property(kTagProperty).toInt() == tag)
            return a;
    return nullptr;
}

// Reads the codes from the database on each call and keeps no copy, so a changed right counts at
// the next opening or click. Codes are trimmed and upper-cased: a stored " fun6" matches "FUN6".
QStringList GridMenu::functionRights() const
{
    const QString script = tessik::GetSqlStr(
        QStringLiteral("select mod_script from usermod where user_name=? and "
                       "mod_type='用友入库单' and mod_func='功能权限'"),
        m_ctx.conn, { m_ctx.user });
    QStringList codes = tessik::GetStringList(QStringLiteral(","), script, 1);
    for (QString &c : codes)
        c = c.trimmed().toUpper();
    return codes;
}

bool GridMenu::offersDeleteAbnormal(const tessik::Grid *grid) const
{
    // The null test on `grid` matters: without it a missing grid would equal a missing header
    // grid.
    return m_tplus && grid && grid == m_tplus->voucherHeaderGrid() && m_ctx.isAdmin();
}

bool GridMenu::offersMerge(const tessik::Grid *grid) const
{
    if (!m_tplus || !grid || grid != m_tplus->summaryHeaderGrid())
        return false;
    const hostdb::Dataset *headers = m_tplus->summaryHeaders();
    if (!headers || !headers->isOpen() || headers->rowCount() == 0)
        return false;
    // Being administrator is tested first, which spares the rights query for them.
    if (!m_ctx.isAdmin() && !functionRights().contains(QStringLiteral("FUN6")))
        return false;
    // A merge needs at least two headers: one selected row gives false, two give true.
    return m_tplus->summaryHeaderGrid()->selectedCount() > 1;
}

bool GridMenu::offersDeleteImported(const tessik::Grid *grid) const
{
    // The entry is offered on the header list and on the line list, but the tests below look at
    // the current header row in both cases.
    if (!m_tplus || !grid
        || (grid != m_tplus->summaryHeaderGrid() && grid != m_tplus->summaryLineGrid()))
        return false;
    const hostdb::Dataset *headers = m_tplus->summaryHeaders();
    if (!headers || !headers->isOpen() || headers->rowCount() == 0 || headers->currentRow() < 0)
        return false;
    if (!m_ctx.isAdmin() && !functionRights().contains(QStringLiteral("FUN7")))
        return false;
    // Administrators need no FUN7 but are bound by this test too: the current header's RKHZ_ZD,
    // trimmed, must equal the user name, upper and lower case included.
    return headers->value(QStringLiteral("RKHZ_ZD")).toString().trimmed() == m_ctx.user;
}

void GridMenu::PopupMenu1Popup()
{
    // Runs on aboutToShow, before the menu is drawn, so the entries are already right for this
    // grid when it appears.
    tessik::Grid *grid = tessik::Grid::popupComponent(m_menu);
    entry(21)->setVisible(offersDeleteAbnormal(grid));
    entry(17)->setVisible(offersMerge(grid));
    entry(15)->setVisible(offersDeleteImported(grid));
}

void GridMenu::NSClick(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    if (!action)
        return;
    run(action->property(kTagProperty).toInt(), tessik::Grid::popupComponent(m_menu));
}

void GridMenu::run(int tag, tessik::Grid *grid)
{
    // Without a connection no command runs at all, not even those that touch just the selection.
    if (!grid || !m_ctx.conn)
        return;
    // The administrator's entries, and the voucher entries of the function rights (read as
    // the menu reads them), refuse whoever reaches them without the right.
    if ((tag == 2 || tag == 3 || tag == 21) && !m_ctx.adminCommand())
        return;
    // Tag 15 goes with FUN7 and tag 17 with FUN6, the same pairs the offers...() functions use;
    // change them together.
    if ((tag == 15 || tag == 17) && !m_ctx.isAdmin()
        && !functionRights().contains(tag == 15 ? QStringLiteral("FUN7") : QStringLiteral("FUN6"))) {
        tessik::AlertMess(QStringLiteral("提醒"), kNoRightText);
        return;
    }
    // titles() selects ParaStr by name, so the column is added before any command is chosen if the
    // table does not have it yet.
    if (!tessik::GetFieldExistCon(QStringLiteral("tempconfig"), QStringLiteral("ParaStr"), m_ctx.conn))
        tessik::RunSqlCommand(QStringLiteral("Alter table tempconfig add ParaStr nvarchar(255) "),
            m_ctx.conn);
    // The settings key is the grid name plus a letter: W for widths, T for titles, F for the
    // footer. The widths of DBGridEh_ZL are kept under "DBGridEh_ZLW".
    const QString name = grid->objectName();
    switch (tag) {
    case 1:
        tessik::SetGridWidth(name + u'W', m_ctx.conn, grid);
        break;
    case 2:
        titles(grid, false);
        break;
    case 3:
        titles(grid, true);
        break;
    case 4:
        // The input box serves as a display from which the field list can be copied; its answer is
        // dropped.
        inputBox(QStringLiteral("参考字段"), QStringLiteral("列表所有字段"), tessik::gridFieldList(grid));
        break;
    case 5:
        printPreview(grid, kHeading);
        break;
    case 6:
        exportToFile(grid);
        break;
    case 8:
        // The stored titles and widths are applied again once the data has been refreshed, titles
        // first.
        tessik::SetDataSetRefresh(grid->dataset());
        tessik::GetGridTitle(name + u'T', m_ctx.conn, grid);
        tessik::GetGridwidth(name + u'W', m_ctx.conn, grid);
        break;
    case 9:
        grid->selectAll();
        break;
    case 10:
        grid->clearSelection();
        break;
    // The voucher commands run only where the menu offers them (the rights may have changed
    // since it opened).
    case 15:
        if (offersDeleteImported(grid))
            m_tplus->deleteImported(grid);
        break;
    case 17:
        if (offersMerge(grid))
            m_tplus->mergeSelected();
        break;
    case 21:
        if (offersDeleteAbnormal(grid))
            m_tplus->deleteAbnormal();
        break;
    default:
        break;
    }
}

// Edits the title or footer script of a grid. The box starts with the stored script, or with one
// made from the grid as it is now when nothing is stored, so the user has a pattern to change.
void GridMenu::titles(tessik::Grid *grid, bool footer)
{
    const QString key = grid->objectName() + (footer ? u'F' : u'T');
    QString script = tessik::GetSqlStr(
        QStringLiteral("select ParaStr from tempconfig where key_name=?"), m_ctx.conn, { key });
    if (script.isEmpty())
        script = footer ? tessik::gridFooterText(grid) : tessik::gridFieldList(grid);
    const std::optional<QString> answer = footer
        ? inputBox(QStringLiteral("自定义合计栏"), QStringLiteral("输入合计栏脚本"), script)
        : inputBox(QStringLiteral("自定义列标题"), QStringLiteral("输入标题脚本"), script);
    // Cancel and a blank answer both leave the stored script as it was, so a script cannot be
    // emptied here.
    if (!answer || answer->trimmed().isEmpty())
        return;
    if (footer)
        tessik::SetGridFooter(key, *answer, m_ctx.conn, grid);
    else
        tessik::SetGridTitle(key, *answer, m_ctx.conn, grid);
}

void GridMenu::exportToFile(tessik::Grid *grid)
{
    const auto chosen = saveDialog(kHeading, tessik::exportDialogFilter());
    if (!chosen || chosen->first.isEmpty())
        return;
    tessik::ExportFormat format = tessik::exportFormatOfFilter(chosen->second);
    // A definite format is settled before the file name is made, because the name and the export
    // must agree on it.
    if (format == tessik::ExportFormat::Auto)
        format = tessik::ExportFormat::Xls; // the dialog's first filter
    // The message at the end shows this name, which may differ from the one chosen in the dialog.
    const QString file = tessik::exportFileName(chosen->first, format);
    const tessik::ExportResult result = tessik::exportGrid(grid, file, format);
    if (!result.ok) {
        tessik::AlertMess(QStringLiteral("提示："), result.error);
        return;
    }
    tessik::AlertMess(QStringLiteral("提示："), QStringLiteral("数据导出完毕，文件位置") + file);
}

} // namespace korvex
