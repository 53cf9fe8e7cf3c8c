// Closing the window (it is hidden, the host's button clicked, the exit logged) and the
// release of the context's content when the module is closed.

#include "quivform.h"
#include "sessiontables.h"

#include <allocation/batchlist.h>
#include <personnel/personnellists.h>

#include <host/tools/tools.h>
#include <host/widgets/grid.h>

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QDebug>

namespace korvex {

namespace {

const QString kSettingsFile = QStringLiteral("Usertem.ini");
const QString kDisplay = QStringLiteral("display");

void clickHostButton(QObject *component)
{
    if (!component)
        return;
    const QString name = QStringLiteral("ToolButton13");
    auto *button = qobject_cast<QAbstractButton *>(component);
    if (!button || button->objectName() != name)
        button = component->findChild<QAbstractButton *>(name);
    if (button) {
        button->click();
        return;
    }
    if (auto *action = component->findChild<QAction *>(name))
        action->trigger();
}

void writeRowHeight(const QString &key, tessik::Grid *grid)
{
    if (grid)
        tessik::inistring(kDisplay, key, QString::number(grid->rowHeight()), kSettingsFile,
            QStringLiteral("write"));
}

} // namespace

void QuivForm::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (!isVisible())
        return; // closing a hidden window changes nothing
    hide();
    clickHostButton(m_ctx.hostComponent);
    tessik::SetOperationLog(
        QStringLiteral("退出") + kCaptionText, QStringLiteral("f_jijm"), m_ctx.user, m_ctx.conn);
}

void QuivForm::releaseContext()
{
    for (tessik::Grid *grid : findChildren<tessik::Grid *>())
        if (grid->searchActive())
            grid->cancelSearch();

    writeRowHeight(QStringLiteral("f_rfyr.Rowheight"), m_personnel->candidateGrid());
    writeRowHeight(QStringLiteral("F_GroupPW.Rowheight"), m_batches->batchGrid());
    writeRowHeight(QStringLiteral("f_jijm.Rowheight"), m_batches->detailGrid());

    hostdb::Connection *conn = m_ctx.conn;
    if (!conn)
        return;
    for (const QString &name : m_ctx.tables) {
        if (name.isEmpty() || !hostdb::Connection::isIdentifier(name)
            || !tessik::TableExists(name, conn))
            continue;
        if (!tessik::RunSqlCommand(QStringLiteral("drop table ") + name, conn))
            qWarning().noquote() << "temporary table not dropped:" << name << "-"
                                 << conn->lastError().engineMessage;
    }
    // The session ends: a table that could not be dropped is left to the next opening.
    korvex::sessions::release(conn, QStringList(m_ctx.tables.begin(), m_ctx.tables.end()));
}

} // namespace korvex
