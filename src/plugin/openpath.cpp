// The open path: the user's right to the module, the window configured for the user, the
// page switch, and on the server the saved groups, the stock-in function buttons and the log.

#include "quivform.h"
#include "shellrules.h"

#include <allocation/allocationpages.h>
#include <allocation/batchlist.h>
#include <options/pluginoptions.h>
#include <personnel/personnelgroups.h>
#include <personnel/personnellists.h>

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/sidepanel.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace korvex {

namespace {
// Zero-based index into PageControl2, where buildLayout adds the five personnel tabs in a fixed
// order; reordering them there changes which tab this hides.
constexpr int kOptionsTab = 4; // personnel tab "选项"
}

// Returns false as soon as the snapshot is marked broken, the right is missing or the snapshot
// cannot be renewed, before any list or button is set up for the user. Only the desktop database
// branch shows the window itself; the server branch returns true without calling show().
bool QuivForm::openPath(const QString &table, const QString &user, const QString &caption)
{
    hostdb::Connection *conn = m_ctx.conn;
    // A personnel snapshot that could not be made has been reported: the opening stops.
    if (m_snapshotBroken)
        return false;
    // Set ahead of the checks below. renewSnapshotFor compares the user with m_snapshotUser, not
    // with this field, so a change of user is still noticed.
    m_ctx.user = user;
    m_ctx.functions.clear();   // read again below, for this user

    if (user != kAdministrator) {
        // One row matching table, caption and user together is enough; the administrator skips the
        // query.
        const int n = tessik::GetSqli(
            QStringLiteral("select count(*) from usermod where mod_table=? and mod_func=? and "
                           "mod_type='拓展' and user_name=?"),
            conn, { table, caption, user });
        if (n < 1) {
            tessik::messages().messageDlg(
                QStringLiteral("无此权限"), tessik::MsgType::Warning, tessik::OK, tessik::OK);
            tessik::progress().close();
            return false;
        }
    }
    // The snapshot and the selected list belong to the user they were made for.
    if (!renewSnapshotFor(user)) {
        tessik::progress().close();
        return false;
    }
    const QString opening = QStringLiteral("正在打开") + caption + QStringLiteral("....");
    tessik::progress().showpress(2, 7, opening);

    if (tessik::EntryPanel *panel = m_pages->inputPanel())
        panel->SetCur_user(user);
    if (tessik::SidePanel *side = m_batches->sidePanel())
        side->scrvisible(user, QStringLiteral("f_jijm"));
    m_batches->BitBtn1Click();

    const bool admin = user == kAdministrator;
    if (QLineEdit *field = m_pages->numberField(QStringLiteral("GWLEdit6")))
        field->setEnabled(admin);
    // Hiding a tab keeps the indexes of the others, so tab numbers used elsewhere stay valid.
    m_pageControl2->setTabVisible(kOptionsTab, admin);

    fillFieldChooser(user);
    // The personnel panel's options keep what the clerk chose while the window lives.
    m_pages->PageControl1Change();
    m_options->loadCheckValue();

    if (m_ctx.isAccess()) {
        // Qt applies a changed modality only when the window is next shown, so this has to come
        // before show().
        setWindowModality(Qt::NonModal);
        show();
        raise();
        activateWindow();
        tessik::progress().showpress(7, 7, opening);
        tessik::progress().close();
        return true;
    }

    openSavedGroups(user);
    applyFunctionRights(user);
    tessik::SetOperationLog(caption, table, user, conn);
    tessik::progress().showpress(7, 7, QStringLiteral("读取数据...."));
    tessik::progress().close();
    return true;
}

// An ordinary user on the server is offered just the captions granted in usermod, and none when
// nothing is granted; the administrator and desktop databases get the full list.
void QuivForm::fillFieldChooser(const QString &user)
{
    hostdb::Connection *conn = m_ctx.conn;
    QStringList captions = tessik::GetSqlList(
        QStringLiteral("select Field_caption FROM F_SYSTEM where TABLE_NAME = 'f_rfyr' and "
                       "Field_type<>'图像' and FIELD_VISIBLE<>'隐藏' order by FIELD_INDEX"),
        conn);
    if (user != kAdministrator && !user.isEmpty() && !m_ctx.isAccess()) {
        const QStringList granted = tessik::GetSqlList(
            QStringLiteral("select mod_func from usermod where user_name=? and mod_table='f_rfyr' "
                           "and mod_type='字段'"),
            conn, { user });
        // Walking captions instead of granted keeps the FIELD_INDEX order and the F_SYSTEM
        // spelling: captions A, B, C with grants c, a give A, C.
        QStringList allowed;
        for (const QString &c : captions)
            if (granted.contains(c, Qt::CaseInsensitive))
                allowed << c;
        captions = allowed;
    }
    m_personnel->fillFieldChooser(captions);
}

void QuivForm::openSavedGroups(const QString &user)
{
    m_groups->open(user);
}

// Visibility follows the user's rights, while the enabled state follows the progress of the batch.
void QuivForm::applyFunctionRights(const QString &user)
{
    if (user == kAdministrator) {
        for (QPushButton *button : m_fun)
            button->setVisible(true);
        followBatchState();
        return;
    }
    // The window is reused between users, so buttons shown for the previous one must be hidden
    // first.
    for (QPushButton *button : m_fun)
        button->setVisible(false);
    const QString rights = tessik::GetSqlStr(
        QStringLiteral("select mod_script from usermod where mod_type='用友入库单' and user_name=? "
                       "and mod_func='功能权限'"),
        m_ctx.conn, { user });
    if (!rights.isEmpty()) {
        // "FUN2" loses its first three characters and gives 2, which is m_fun[1]. functionButton
        // returns nullptr outside 1 to 5, so the loop relies on functionButtonsOf yielding no
        // other names.
        for (const QString &name : functionButtonsOf(rights))
            functionButton(name.mid(3).toInt())->setVisible(true);
        // The FUN click handlers ask m_ctx for the right again, so the list is kept besides the
        // visible buttons. Trimming turns "FUN1, FUN2" into two clean names; without a rights text
        // it stays empty, as openPath left it.
        m_ctx.functions = rights.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (QString &name : m_ctx.functions)
            name = name.trimmed();
    }
    for (QPushButton *button : m_fun)
        button->setEnabled(false);
    // isHidden() reports the button's own state. isVisible() would also be false while the window
    // or its tab is not showing, as can be the case during opening.
    m_fun[0]->setEnabled(!m_fun[0]->isHidden());
    followBatchState();
}

} // namespace korvex
