/*
 * Stores the allocation settings and the data-check switch, and connects the controls that change
 * them. The constructor builds the check box into the options tab and hooks up the apply button
 * and the item list of the allocation pages. Applying writes the ticked items and the person
 * source of the current page to tempconfig, tells the user and then closes the window. Ticking an
 * item merely rebuilds the preview, while the check box is saved at once. Each handler first asks
 * adminCommand() and changes nothing when that is refused.
 */
#include "pluginoptions.h"

#include <allocation/allocationpages.h>
#include <allocation/allocationrules.h>
#include <personnel/personnellists.h>

#include <host/tools/messages.h>
#include <host/tools/tools.h>

#include <QBoxLayout>
#include <QCheckBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvex {

using namespace tessik;

struct PluginOptions::Private {
    explicit Private(PluginContext &c)
        : ctx(c)
    {
    }
    PluginContext &ctx;
    AllocationPages *pages = nullptr;
    PersonnelLists *personnel = nullptr;
    std::function<void()> closeWindow;
    // A QPointer, since the box belongs to the options tab when there is one and may be destroyed
    // together with it.
    QPointer<QCheckBox> check4;
};

PluginOptions::PluginOptions(PluginContext &ctx, AllocationPages *pages, PersonnelLists *personnel,
    QWidget *optionsTab, std::function<void()> closeWindow, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(ctx))
{
    d->pages = pages;
    d->personnel = personnel;
    d->closeWindow = std::move(closeWindow);

    QWidget *host = optionsTab ? optionsTab : nullptr;
    d->check4 = new QCheckBox(QStringLiteral("关闭数据检测"), host);
    d->check4->setObjectName(QStringLiteral("CheckBox4"));
    if (host) {
        auto *layout = qobject_cast<QBoxLayout *>(host->layout());
        if (!layout) {
            // A widget keeps its first layout and ignores a second one, so a layout of another
            // kind must go before the new one is set.
            delete host->layout();
            layout = new QVBoxLayout(host);
        }
        layout->addWidget(d->check4);
        layout->addStretch(1);
    }
    // clicked() comes from the user and not from setChecked(), so loading the stored value does
    // not start a save.
    connect(d->check4, &QCheckBox::clicked, this, [this] { CheckBox4Click(); });

    if (d->pages) {
        if (QPushButton *apply = d->pages->applyButton())
            connect(apply, &QPushButton::clicked, this, [this] { BitBtnsClick(); });
        if (QListWidget *list = d->pages->itemsList())
            connect(list, &QListWidget::itemChanged, this, [this] { ListView1Change(); });
    }
}

PluginOptions::~PluginOptions()
{
    // Without an options tab the box has no parent and is freed here; otherwise its parent does
    // that.
    if (d->check4 && !d->check4->parent())
        delete d->check4;
}

QCheckBox *PluginOptions::checkValueOption() const
{
    return d->check4;
}

void PluginOptions::BitBtnsClick()
{
    Connection *conn = d->ctx.conn;
    if (!d->ctx.adminCommand() || !conn || !d->pages)
        return;
    // A typed text that is no number stops the command before anything is stored.
    if (!d->pages->checkTypedNumbers())
        return;
    const int page = d->pages->pageIndex();
    const QString key = AllocationPages::pageKeyFor(page);

    // Filled in list order, whatever order the items were ticked in. With no list the text is
    // built from an empty selection.
    QStringList ticked;
    if (QListWidget *list = d->pages->itemsList()) {
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->checkState() == Qt::Checked)
                ticked << list->item(i)->text();
        }
    }
    const QString items = rules::itemText(ticked);
    const Params keyParam(QVariantMap { { QStringLiteral("k"), key } });
    const Params itemParams(
        QVariantMap { { QStringLiteral("k"), key }, { QStringLiteral("t"), items } });
    // The count decides between update and insert. An existing row has just its gridwidth
    // replaced, so its other columns keep their values.
    if (GetSqli(QStringLiteral("select count(*) from tempconfig where key_name=:k"), conn, keyParam)
        > 0)
        RunSqlCommand(QStringLiteral("update tempconfig set gridwidth=:t where key_name=:k"), conn,
            itemParams);
    else
        RunSqlCommand(QStringLiteral("insert into tempconfig (key_name,gridwidth) values (:k,:t)"),
            conn, itemParams);

    const QString typeKey = rules::personTypeKey(page);
    // The person source goes into a row of its own, under key_index. Without personnel lists it is
    // stored as 0.
    const int source = d->personnel ? d->personnel->personSource() : 0;
    const Params typeParams(
        QVariantMap { { QStringLiteral("k"), typeKey }, { QStringLiteral("i"), source } });
    if (GetSqli(QStringLiteral("select count(*) from tempconfig where key_name=:k"), conn,
            Params(QVariantMap { { QStringLiteral("k"), typeKey } }))
        > 0)
        RunSqlCommand(QStringLiteral("update tempconfig set key_index=:i where key_name=:k"), conn,
            typeParams);
    else
        RunSqlCommand(QStringLiteral("insert into tempconfig (key_name,key_index) values (:k,:i)"),
            conn, typeParams);

    messages().messageDlg(QStringLiteral("设置已保存，必须关闭计件工资模块，\r以便刷新数据结构，"
                                         "确定后软件会关闭集体计件。\r请退出计件工资模块重进。"),
        MsgType::Warning, OK, OK);
    // Called last, after both rows are written and the message is answered, because the window
    // being closed may own the controls used above.
    if (d->closeWindow)
        d->closeWindow();
}

void PluginOptions::ListView1Change()
{
    if (d->ctx.adminCommand() && d->pages)
        d->pages->buildItemsPanel(false);
}

void PluginOptions::CheckBox4Click()
{
    if (!d->ctx.adminCommand()) {
        loadCheckValue();   // the tick goes back to what is stored
        return;
    }
    // Stored as "1" or "0"; loadCheckValue() ticks the box for 1 alone.
    if (d->ctx.conn)
        GetConfigParaS(QStringLiteral("jj_checkvalue"),
            d->check4->isChecked() ? QStringLiteral("1") : QStringLiteral("0"), d->ctx.conn);
}

void PluginOptions::loadCheckValue()
{
    if (!d->ctx.conn)
        return;
    // The blocker keeps the box's signals from any listener while the stored value is shown.
    const QSignalBlocker block(d->check4);
    d->check4->setChecked(
        GetConfigParaI(QStringLiteral("jj_checkvalue"), QString(), d->ctx.conn) == 1);
}

} // namespace korvex
