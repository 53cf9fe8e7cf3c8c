// Context creation of the main window: the six table names, the provisioning check, the
// temporary tables, the queries of the rooms and the per-user settings.

#include "quivform.h"
#include "sessiontables.h"
#include "shellrules.h"

#include <allocation/allocationpages.h>
#include <allocation/batchlist.h>
#include <personnel/personnelgroups.h>
#include <personnel/personnellists.h>
#include <personnel/rowcondition.h>
#include <schema/provisioning.h>

#include <host/db/dataset.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/grid.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDebug>

#include <stdexcept>

namespace korvex {

namespace {

const QString kSettingsFile = QStringLiteral("Usertem.ini");
const QString kDisplay = QStringLiteral("display");

// A temporary table name as statement text: only a checked identifier gets there.
QString checked(const QString &name)
{
    if (!hostdb::Connection::isIdentifier(name))
        throw std::runtime_error(
            "temporary table name is not an identifier: " + name.toStdString());
    return name;
}

void run(const QString &sql, hostdb::Connection *conn, const hostdb::Params &params = {})
{
    if (!tessik::RunSqlCommand(sql, conn, params))
        qWarning().noquote() << "statement refused:" << sql << "-"
                             << conn->lastError().engineMessage;
}

// The opening cannot go on: one message (the shell shows it) and the window is closed.
[[noreturn]] void stopOpening(const QString &message)
{
    throw std::runtime_error(message.toLocal8Bit().toStdString());
}

// A table the window cannot work without: when it cannot be made the opening stops, rather
// than showing a window whose lists fail at every step.
void make(const QString &sql, hostdb::Connection *conn)
{
    if (tessik::RunSqlCommand(sql, conn))
        return;
    const hostdb::DbResult &error = conn->lastError();
    stopOpening(QStringLiteral("无法建立临时表，窗口未打开。\r")
        + (error.userMessage.isEmpty() ? error.engineMessage : error.userMessage));
}

} // namespace

void QuivForm::createContext()
{
    hostdb::Connection *conn = m_ctx.conn;
    if (!conn)
        throw std::runtime_error("no connection");

    // Tables of sessions that ended without closing (a crash, a kill) go first; those of
    // sessions still running, here or on another workstation, stay.
    korvex::sessions::removeAbandoned(conn);

    // Six names, drawn in the order 1 to 6 (never twice the same).
    for (size_t i = 0; i < m_ctx.tables.size(); ++i) {
        QString name;
        for (int attempt = 0; attempt < 8; ++attempt) {
            name = tessik::TableNameRand(conn);
            bool taken = false;
            for (size_t j = 0; j < i; ++j)
                taken = taken || m_ctx.tables[j].compare(name, Qt::CaseInsensitive) == 0;
            if (!taken)
                break;
        }
        m_ctx.tables[i] = checked(name);
    }
    // The names are recorded as this session's before any table is made.
    const QStringList names(m_ctx.tables.begin(), m_ctx.tables.end());
    if (!korvex::sessions::claim(conn, names) && conn->isEmbedded() && !conn->isReadOnly())
        qWarning().noquote() << "the session's tables are not recorded:" << names.join(u',');

    // Provisioning, once per build of the module and database.
    const QString key
        = provisioningKey(tessik::GetCRC32FileStr(m_ctx.hostFolder + moduleFileName()));
    if (tessik::GetSqli(
            QStringLiteral("select count(*) from tempconfig where key_name=?"), conn, { key })
        == 0)
        provisionOnce(key);

    // The input record table, the personnel snapshot, the selected-workers table.
    const QString input = checked(m_ctx.inputTable());
    if (tessik::TableExists(input, conn))
        run(QStringLiteral("drop table ") + input, conn);
    make(QStringLiteral("select  * into ") + input + QStringLiteral(" from f_jijm where 1=2"), conn);
    run(QStringLiteral("delete from ") + input, conn);
    if (!makeSnapshot())
        return; // reported; the open path stops
    make(QStringLiteral("select * into ") + checked(m_ctx.selectedTable()) + QStringLiteral(" from ")
            + checked(m_ctx.snapshotTable()) + QStringLiteral(" where 1=2"),
        conn);

    // The date range: the last 30 days.
    const QDateTime now = QDateTime::currentDateTime();
    m_dateFrom->setDate(now.addDays(-30).date());
    m_dateTo->setDate(now.date());

    m_batches->openToday();
    // The open path's page switch reads the candidates with its page's list right after.
    m_personnel->initQueries(false);
    m_groups->connectQueries();
    m_pages->initInputRecord();

    tessik::GetExpand(QStringLiteral("f_jijm"), kModuleCaption, 26, conn);
    tessik::AlertLoad();

    loadRowHeights();
    setStatusText(1,
        QStringLiteral("当前插件版本：")
            + tessik::GetBuildVersion(m_ctx.hostFolder + moduleFileName()));
}

// Provisioning; the key is written only when every statement went through, so that a failed
// step is tried again at the next opening. The refused statements are shown in one message.
bool QuivForm::provisionOnce(const QString &key)
{
    const Provisioning::Report report = Provisioning::run(m_ctx, [this] {
        m_pages->itemsSetup();
        m_pages->buildItemsPanel(true);
    });
    if (!report.ok()) {
        tessik::messages().messageDlg(
            Provisioning::failureText(report), tessik::MsgType::Warning, tessik::OK, tessik::OK);
        return false;
    }
    run(QStringLiteral("insert into tempconfig (key_name,key_index) values (?,1)"), m_ctx.conn,
        { key });
    return true;
}

bool QuivForm::makeSnapshot()
{
    hostdb::Connection *conn = m_ctx.conn;
    const QString name = checked(m_ctx.snapshotTable());
    m_snapshotBroken = true;
    m_snapshotUser.clear();
    if (tessik::TableExists(name, conn))
        run(QStringLiteral("drop table ") + name, conn);
    // The host's row condition is SQL its administrator wrote; it is used as a condition,
    // and only a condition: a text that is more (a ';', a second statement) runs nowhere.
    const QString condition = tessik::Getmodwhere(m_ctx.user, QStringLiteral("f_rfyr"), conn);
    if (!personnel::isRowCondition(condition))
        stopOpening(personnel::rowConditionRefusal(condition));
    const bool hasUnUsed
        = tessik::GetFieldExistCon(QStringLiteral("f_rfyr"), QStringLiteral("UnUsed"), conn);
    const QString statement = snapshotStatement(name, condition, hasUnUsed);
    if (!tessik::RunSqlCommand(statement, conn)) {
        // Most likely the host's row condition for this user no longer fits f_rfyr: say so,
        // and open no window whose worker lists would fail at every step.
        const hostdb::DbResult &error = conn->lastError();
        stopOpening(QStringLiteral("人员信息读取失败，请检查本用户的人员数据权限设置。\r")
            + (error.code == QLatin1String("engine") ? error.engineMessage : error.userMessage));
    }
    if (!tessik::GetFieldExistCon(name, QStringLiteral("chuqin"), conn))
        run(QStringLiteral("alter table ") + name + QStringLiteral(" add chuqin money"), conn);
    if (!tessik::GetFieldExistCon(name, QStringLiteral("jiaban"), conn))
        run(QStringLiteral("alter table ") + name + QStringLiteral(" add jiaban money"), conn);
    // Every list of the pages reads the snapshot in person order: with the index made once
    // here, a page switch reads it in that order instead of sorting every person again.
    run(QStringLiteral("create index IX_") + name + QStringLiteral(" on ") + name + QStringLiteral(" (ry_no)"),
        conn);
    m_snapshotBroken = false;
    m_snapshotUser = m_ctx.user;
    return true;
}

// Another user opens the hidden window: the snapshot holds the rows the previous user may
// see, so it is made anew for this one, and the selected list (made of those rows) emptied.
bool QuivForm::renewSnapshotFor(const QString &user)
{
    if (user == m_snapshotUser && !m_snapshotBroken)
        return true;
    m_ctx.user = user;
    if (!makeSnapshot())
        return false;
    hostdb::Connection *conn = m_ctx.conn;
    const QString selected = checked(m_ctx.selectedTable());
    if (tessik::TableExists(selected, conn))
        run(QStringLiteral("delete from ") + selected, conn);
    else
        run(QStringLiteral("select * into ") + selected + QStringLiteral(" from ")
                + checked(m_ctx.snapshotTable()) + QStringLiteral(" where 1=2"),
            conn);
    if (QComboBox *values = m_personnel->valueBox())
        values->clear(); // the quick search's values were the previous user's
    m_personnel->reloadSelected();
    return true;
}

void QuivForm::loadRowHeights()
{
    const int height = tessik::inistring(kDisplay, QStringLiteral("f_rfyr.Rowheight"),
        QStringLiteral("0"), kSettingsFile, QStringLiteral("read"))
                           .trimmed()
                           .toInt();
    const int rowHeight = height > 0 ? height : 0;
    if (tessik::Grid *grid = m_personnel->candidateGrid())
        grid->setRowHeight(rowHeight);
    if (tessik::Grid *grid = m_personnel->selectedGrid())
        grid->setRowHeight(rowHeight);
}

} // namespace korvex
