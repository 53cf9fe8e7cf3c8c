#include "batchlist.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/tools.h>
#include <host/widgets/grid.h>
#include <host/widgets/navigator.h>
#include <host/widgets/sidepanel.h>

#include <QDateEdit>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace korvex {

struct BatchList::Private {
    PluginContext &ctx;
    QWidget *batchTab = nullptr;
    tessik::Navigator *navigator = nullptr;
    QDateEdit *dateFrom = nullptr;
    QDateEdit *dateTo = nullptr;

    tessik::Grid *batchGrid = nullptr;       // DBGridEhG
    tessik::Grid *detailGrid = nullptr;      // DBGridEhL
    hostdb::Dataset *groupQuery = nullptr;   // GroupQuery
    hostdb::Dataset *detailQuery = nullptr;  // GroupListPer
    hostdb::DataSource *groupSource = nullptr;   // GroupDS
    hostdb::DataSource *detailSource = nullptr;  // GroupDetail
    tessik::SidePanel *sidePanel = nullptr;  // Myscr1
    QTabWidget *innerTabs = nullptr;
    QWidget *gradeTab = nullptr;
    bool page7Active = false;

    explicit Private(PluginContext &c) : ctx(c) {}
};

BatchList::BatchList(PluginContext &ctx, QWidget *batchTab, tessik::Navigator *navigator,
                     QDateEdit *dateFrom, QDateEdit *dateTo, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(ctx))
{
    d->batchTab = batchTab;
    d->navigator = navigator;
    d->dateFrom = dateFrom;
    d->dateTo = dateTo;

    d->groupQuery = new hostdb::Dataset(this);
    d->groupQuery->setObjectName(QStringLiteral("GroupQuery"));
    d->groupSource = new hostdb::DataSource(d->groupQuery, this);
    d->groupSource->setObjectName(QStringLiteral("GroupDS"));
    d->detailQuery = new hostdb::Dataset(this);
    d->detailQuery->setObjectName(QStringLiteral("GroupListPer"));
    d->detailSource = new hostdb::DataSource(d->detailQuery, this);
    d->detailSource->setObjectName(QStringLiteral("GroupDetail"));

    auto *layout = new QHBoxLayout(batchTab);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, batchTab);
    layout->addWidget(splitter);

    d->batchGrid = new tessik::Grid(splitter);
    d->batchGrid->setObjectName(QStringLiteral("DBGridEhG"));
    d->innerTabs = new QTabWidget(splitter);
    d->innerTabs->setObjectName(QStringLiteral("PageControl4"));

    auto *detailPage = new QWidget(d->innerTabs);
    detailPage->setObjectName(QStringLiteral("TabSheet_jjmx"));
    auto *detailLayout = new QHBoxLayout(detailPage);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    d->detailGrid = new tessik::Grid(detailPage);
    d->detailGrid->setObjectName(QStringLiteral("DBGridEhL"));
    d->sidePanel = new tessik::SidePanel(detailPage);
    d->sidePanel->setObjectName(QStringLiteral("Myscr1"));
    detailLayout->addWidget(d->detailGrid, 1);
    detailLayout->addWidget(d->sidePanel);
    d->innerTabs->addTab(detailPage, QStringLiteral("计件明细表"));

    d->gradeTab = new QWidget(d->innerTabs);
    d->gradeTab->setObjectName(QStringLiteral("TabSheet_cpdj"));
    d->innerTabs->addTab(d->gradeTab, QStringLiteral("产品等级数量"));
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
}

BatchList::~BatchList() = default;

void BatchList::openToday() {}
void BatchList::BitBtn1Click() {}
void BatchList::MyNavigator1Click(tessik::NavButton) {}
void BatchList::setNavigatorFor(int, bool) {}
void BatchList::setDetailEditable(bool) {}
void BatchList::setPage7Active(bool active) { d->page7Active = active; }
void BatchList::recalcDetailFooters() {}
void BatchList::DBGridEhGTitleBtnClick(tessik::Grid *, int) {}

tessik::Grid *BatchList::batchGrid() const { return d->batchGrid; }
tessik::Grid *BatchList::detailGrid() const { return d->detailGrid; }
hostdb::Dataset *BatchList::groupQuery() const { return d->groupQuery; }
hostdb::Dataset *BatchList::detailQuery() const { return d->detailQuery; }
hostdb::DataSource *BatchList::groupSource() const { return d->groupSource; }
hostdb::DataSource *BatchList::detailSource() const { return d->detailSource; }
tessik::SidePanel *BatchList::sidePanel() const { return d->sidePanel; }
QTabWidget *BatchList::innerTabs() const { return d->innerTabs; }
QWidget *BatchList::gradeTab() const { return d->gradeTab; }

} // namespace korvex
