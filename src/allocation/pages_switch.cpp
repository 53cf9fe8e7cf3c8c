// The page switch and the allocation items setup of the allocation pages.

#include "pages_p.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/grid.h>

#include <QDate>
#include <QGroupBox>
#include <QListWidget>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace korvex {

using namespace tessik;

void AllocationPages::reloadCandidatesForPage(int page, const QString &date)
{
    if (!d->personnel)
        return;
    const QString snapshot = pages::quoted(d->ctx.snapshotTable());
    if (snapshot.isEmpty())
        return;
    if (rules::hasPersonSource(page) && d->personnel->personSource() == 1) {
        const QDate day = date.isEmpty() ? QDate::currentDate()
                                         : QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
        d->personnel->reloadCandidates(rules::candidatesFromAttendance(page, snapshot, true),
            hostdb::Params(QVariantMap { { QStringLiteral("riqi"), day } }));
    } else {
        d->personnel->reloadCandidates(rules::candidatesFromTable(page, snapshot));
    }
}

void AllocationPages::PageControl1Change()
{
    if (d->switching)
        return;
    d->switching = true;
    auto done = qScopeGuard([this] { d->switching = false; });
    const int page = pageIndex();
    Connection *conn = d->ctx.conn;

    // 1. The candidate list: read-only rows on pages 1 to 3, editable cells on 4 to 7.
    if (d->personnel)
        d->personnel->setCandidatesEditable(page >= 3);
    if (page >= 3)
        d->itemsPanel->ControlFree();

    // 2. The option groups of the tab 选项设置 are hidden.
    if (d->itemsGroup)
        d->itemsGroup->hide();
    if (d->rulesGroup)
        d->rulesGroup->hide();

    // 3./7. The panels move onto the active page.
    placeInputPanel(page);

    // 4. The personnel source is offered on pages 4 to 7, with the page's stored choice.
    if (d->personnel) {
        d->personnel->setPersonSourceVisible(rules::hasPersonSource(page));
        if (rules::hasPersonSource(page) && conn) {
            const int source = GetSqli(
                QStringLiteral("select key_index from tempconfig where key_name=:k"), conn,
                hostdb::Params(
                    QVariantMap { { QStringLiteral("k"), rules::personTypeKey(page) } }));
            d->personnel->setPersonSource(source == 1 ? 1 : 0);
        }
    }

    // 6. The administrator's settings on pages 3 to 7.
    const bool adminPage = d->ctx.isAdmin() && page >= 2;
    int optionsIndex = -1;
    if (QTabWidget *tabs = pages::tabWidgetOf(d->optionsSettingsTab, &optionsIndex))
        tabs->setTabVisible(optionsIndex, adminPage);
    if (adminPage && d->itemsGroup) {
        d->itemsGroup->setTitle(rules::pageCaption(page) + QStringLiteral(" 项目设置"));
        d->itemsGroup->show();
    }
    if (d->rulesGroup)
        d->rulesGroup->setVisible(adminPage && page == 5);
    if (d->tplus)
        d->tplus->setVisible(adminPage && page == 6);

    // 7. The input record panel's editors from the field dictionary.
    d->inputPanel->ControlFree();
    QString fieldsSql = QStringLiteral(
        "select * from F_SYSTEM where TABLE_NAME = 'F_jijm' and field_name<>'ry_name' and "
        "field_name<>'ry_no' and field_name<>'dj_no' and FIELD_VISIBLE<>'隐藏'");
    hostdb::Params fieldParams;
    if (!d->ctx.isAdmin() && !d->ctx.isAccess()) {
        fieldsSql += QStringLiteral(
            " and Field_caption in (select mod_func from usermod where user_name=:u and "
            "mod_table='F_jijm' and mod_type='字段')");
        fieldParams = hostdb::Params(QVariantMap { { QStringLiteral("u"), d->ctx.user } });
    }
    fieldsSql += QStringLiteral(" order by FIELD_INDEX");
    d->inputPanel->SetCur_user(d->ctx.user);
    if (conn)
        d->inputPanel->ControlCreate(fieldsSql, fieldParams);

    // 3./5./8. Both worker lists with the page's select list.
    if (d->personnel && conn) {
        reloadCandidatesForPage(page, QString());
        d->personnel->reloadSelected();
    }

    // 9. Allocation items; 10. page 2 input modes.
    itemsSetup();
    LEditEnter();

    // 13. Standard hours and default attendance from the configuration ("ChuQin").
    if (conn) {
        const QString chuqin = GetConfigParaS(QStringLiteral("ChuQin"), QString(), conn).trimmed();
        if (!chuqin.isEmpty()) {
            for (const char *name : { "SEdit1", "LCEdit3", "CJLEdit3" })
                d->setText(QString::fromLatin1(name), chuqin);
        }
    }

    // 11./12. Page 7's tabs and the navigator buttons belong to the window.
    emit pageSwitched(page);
    done.dismiss();
    d->switching = false;
    Change(nullptr);
}

void AllocationPages::itemsSetup()
{
    Connection *conn = d->ctx.conn;
    if (!conn || !d->listView)
        return;
    const int page = pageIndex();

    // 1. The list view of the visible numeric f_jijm fields.
    const QStringList captions = GetSqlList(
        QStringLiteral("select Field_caption from f_system where table_name='f_jijm' and "
                       "field_visible<>'隐藏' and (field_type='货币型' or field_type='整型' or "
                       "field_type='数值型' ) order by field_index "),
        conn);
    {
        const QSignalBlocker block(d->listView);
        d->listView->clear();
        for (const QString &c : captions) {
            auto *item = new QListWidgetItem(c, d->listView);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }

    // 2. Column widths of the worker lists under the page key + "W".
    if (d->personnel) {
        const QString key = rules::pageKey(page) + u'W';
        if (d->personnel->candidateGrid())
            GetGridwidth(key, conn, d->personnel->candidateGrid());
        if (d->personnel->selectedGrid())
            GetGridwidth(key, conn, d->personnel->selectedGrid());
    }

    // 3. The items panel is detached from its data.
    d->itemsPanel->SetDataSource(nullptr);

    // 4. The page's items; none: the items table stays as the page before left it.
    const QStringList items = rules::itemCaptions(
        GetSqlStr(QStringLiteral("select gridwidth from tempconfig where key_name=:k"), conn,
            hostdb::Params(QVariantMap { { QStringLiteral("k"), rules::pageKey(page) } })));
    if (items.isEmpty())
        return;

    // 5. Tick the items and look their field names up.
    QStringList names;
    {
        const QSignalBlocker block(d->listView);
        for (const QString &caption : items) {
            const auto found = d->listView->findItems(caption, Qt::MatchExactly);
            if (!found.isEmpty())
                found.first()->setCheckState(Qt::Checked);
            const QString name = GetSqlStr(
                QStringLiteral("select Field_name from f_system where table_name='F_jijm' and "
                               "Field_caption=:c"),
                conn, hostdb::Params(QVariantMap { { QStringLiteral("c"), caption } }));
            const QString q = pages::quoted(name.trimmed());
            if (!q.isEmpty() && !names.contains(q, Qt::CaseInsensitive))
                names << q;
        }
    }
    const QString table = pages::quoted(d->ctx.itemsTable());
    if (names.isEmpty() || table.isEmpty())
        return;

    // 6. The items table anew, empty, with the page's columns.
    d->itemsQuery->close();
    if (TableExists(d->ctx.itemsTable(), conn))
        RunSqlCommand(QStringLiteral("drop table ") + table, conn);
    if (!RunSqlCommand(QStringLiteral("select ") + names.join(u',') + QStringLiteral(" into ")
                + table + QStringLiteral(" from f_jijm where 1=2"),
            conn)) {
        messages().alertMess(QStringLiteral("提示："),
            QStringLiteral("分摊项目表建立失败：\r") + conn->lastError().engineMessage);
        return;
    }
    d->itemsQuery->setConnection(conn);
    d->itemsQuery->setSql(QStringLiteral("select * from ") + table);
    d->itemsQuery->open();

    // 7. The panel with its data.
    buildItemsPanel(true);
}

void AllocationPages::buildItemsPanel(bool withData)
{
    Connection *conn = d->ctx.conn;
    if (!conn || !d->listView)
        return;
    QStringList ticked;
    for (int i = 0; i < d->listView->count(); ++i) {
        if (d->listView->item(i)->checkState() == Qt::Checked)
            ticked << d->listView->item(i)->text();
    }
    if (ticked.isEmpty())
        return;
    d->itemsPanel->SetDataSource(withData ? d->itemsSource : nullptr);
    d->itemsPanel->SetADOConnection(conn);
    d->itemsPanel->SetCur_user(d->ctx.user);
    QStringList marks;
    QVariantMap params;
    for (int i = 0; i < ticked.size(); ++i) {
        const QString name = QStringLiteral("c%1").arg(i);
        marks << u':' + name;
        params.insert(name, ticked[i]);
    }
    d->itemsPanel->ControlCreate(
        QStringLiteral("select * from f_system where FIELD_VISIBLE<>'隐藏' and table_name='f_jijm' "
                       " and Field_caption in (")
            + marks.join(u',') + QStringLiteral(") order by field_index"),
        hostdb::Params(params));
}

} // namespace korvex
