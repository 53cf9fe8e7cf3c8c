/*
 * Builds the T+ stock-in page and drives it from fetching vouchers to making batches. The
 * constructor makes the controls and four grid panes, two for vouchers and two for summaries, with
 * no query opened yet. pageEntered checks that the page can work at all and loads the stored
 * parameters; the fetch button then extracts vouchers, opens the voucher lists, summarises them
 * and opens the summary lists, in that order. Double-clicks turn lines into batches and report
 * through the callbacks in TPlusLinks. The rules for extracting, choosing and deleting live in
 * functions called from here, while this code keeps the widgets and lists in step.
 */
#include "tplusroom.h"
#include "rightsdialog.h"
#include "summaryimport.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/datetyping.h>
#include <host/widgets/grid.h>

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>

namespace korvex {

using namespace tplus;
using hostdb::Connection;

namespace {

const QString kPage7Caption = QStringLiteral(" ⑦质量等级+出勤T+");

// One list on the page: the dataset feeds the source, and the source feeds the grid. The pointers
// do not own anything; Qt parents given in makePane do.
struct Pane {
    hostdb::Dataset *query = nullptr;
    hostdb::DataSource *source = nullptr;
    tessik::Grid *grid = nullptr;
};

// The dataset and its source become children of owner, the grid a child of parent. No connection
// or SQL is set here, so a pane stays closed until openLists, openSummaryLines, the fetch or the
// import gives it a query.
Pane makePane(QObject *owner, QWidget *parent, const char *gridName, const char *queryName)
{
    Pane p;
    p.query = new hostdb::Dataset(owner);
    p.query->setObjectName(QString::fromLatin1(queryName));
    p.source = new hostdb::DataSource(p.query, owner);
    p.grid = new tessik::Grid(parent);
    p.grid->setObjectName(QString::fromLatin1(gridName));
    p.grid->setDataSource(p.source);
    p.grid->setReadOnly(true);
    p.grid->setRowSelect(true);
    return p;
}

// The dictionary gives the summary columns a data width far beyond what they show: until
// the user saves widths of their own, each column is as wide as its caption and texts need,
// so that the quantity is in view beside the grouping columns.
void fitColumns(tessik::Grid *grid)
{
    // columns() is changed as a local list, so nothing reaches the grid until setColumns hands the
    // whole list back. A column without a title is measured by its field name.
    QList<tessik::GridColumn> cols = grid->columns();
    for (tessik::GridColumn &c : cols)
        c.width = grid->fittingWidth(c.field, c.title.isEmpty() ? c.field : c.title);
    grid->setColumns(cols);
}

} // namespace

struct TPlusRoom::Private {
    // Held by reference, so the context must outlive the room. It also means that a new user in
    // the context is noticed, which pageEntered relies on when it compares ctx.user with
    // linesUser.
    PluginContext &ctx;
    TPlusLinks links;
    QWidget *tab = nullptr;
    QPushButton *fun5 = nullptr;

    QDateEdit *date = nullptr;          // DateTimePicker3
    QComboBox *condition = nullptr;     // ComboBoxTj
    QPushButton *fetch = nullptr;       // BitBtn9
    QWidget *filterPanel = nullptr;     // Panel14
    QRadioButton *radio[3] = {};        // RadioButton1..3
    QTabWidget *inner = nullptr;        // PageControl5
    Pane voucherHeaders, voucherLines, summaryHeaders, summaryLines;

    // The controls from here to the rights button are made together, and stay null when the
    // constructor gets no options panel. Code that can run without the panel has to test for null
    // first.
    QComboBox *accounts = nullptr;      // DataList
    QRadioButton *general = nullptr;    // RB_TypeB
    QRadioButton *product = nullptr;    // RB_TypeA
    QCheckBox *autoAdd = nullptr;       // ChProduce
    QLineEdit *limit = nullptr;         // GWLEdit_LD
    QPushButton *save = nullptr;        // BitBtn8
    QPushButton *rights = nullptr;      // BitBtn13

    explicit Private(PluginContext &c) : ctx(c) {}

    // Finds an edit field by object name anywhere in the window that holds the tab, since the
    // fields asked for (GWLEdit6 to GWLEdit8) are not made by this class. Gives null when there is
    // no tab or no such field, and callers then skip it.
    QLineEdit *pageField(const char *name) const
    {
        QWidget *top = tab ? tab->window() : nullptr;
        return top ? top->findChild<QLineEdit *>(QString::fromLatin1(name)) : nullptr;
    }
    void openSummaryLines();
    void openLists();
    QString linesUser;   // the user whose stock-in rights the summary line list was opened with
};

// Reopens the summary lines from scratch for the current user and state filter. It serves the
// fetch, a click on a radio button, the import, a change of user and rereadSummaryLines, so all of
// them get the same rights, filter and column set-up.
void TPlusRoom::Private::openSummaryLines()
{
    hostdb::Dataset *q = summaryLines.query;
    if (!tessik::TableExists(QStringLiteral("f_UFRK_HZB"), ctx.conn))
        return;
    // The constructor ticks none of the three radio buttons, so None is what applies until the
    // clerk or showOpenLines picks one. stateFilter() repeats this mapping; change both together.
    StateFilter filter = StateFilter::None;
    if (radio[0]->isChecked())
        filter = StateFilter::Open;
    else if (radio[1]->isChecked())
        filter = StateFilter::Done;
    else if (radio[2]->isChecked())
        filter = StateFilter::All;
    // Closed before the connection, master and SQL are replaced. The master is the summary header
    // list, which is why the fetch opens the headers before it calls this.
    q->close();
    q->setConnection(ctx.conn);
    q->setMasterSource(summaryHeaders.source);
    q->setSql(summaryLineSql(ctx.user, filter, ctx.conn));
    // Recorded with the SQL it belongs to: if the context later names another user, pageEntered
    // sees the difference and reopens the list with that user's rights.
    linesUser = ctx.user;
    q->open();
    tessik::DisGrid(QStringLiteral("f_UFRK_HZB"), QString(), summaryLines.source, ctx.conn,
                    summaryLines.grid);
    // Must run before GetGridIni: the fitted widths are the starting point, and widths saved by
    // the user have to be laid over them. In the opposite order the saved widths would be lost on
    // each reopening.
    fitColumns(summaryLines.grid);
    tessik::GetGridIni(ctx.conn, summaryLines.grid);
}

// Reopens the two voucher lists for the date and condition now in the bar. Each table is tested on
// its own, and a list whose table does not exist is left as it was.
void TPlusRoom::Private::openLists()
{
    Connection *conn = ctx.conn;
    // The combo index is cast straight to DateCondition, so the order of the three items added in
    // the constructor has to follow the enumerators. With nothing selected the index is -1, which
    // qMax turns into 0, the first item. dateCondition() does the same.
    const DateCondition cond = DateCondition(qMax(0, condition->currentIndex()));
    const QDate day = date->date();
    if (tessik::TableExists(QStringLiteral("f_UFRKH"), conn)) {
        voucherHeaders.query->close();
        voucherHeaders.query->setConnection(conn);
        voucherHeaders.query->setSql(QStringLiteral("select * from f_UFRKH where ")
                                     + dateTest(cond, day, QStringLiteral("VoucherDate"), conn));
        voucherHeaders.query->open();
        tessik::GetGridIni(conn, voucherHeaders.grid);
    }
    if (tessik::TableExists(QStringLiteral("f_UFRKB"), conn)) {
        voucherLines.query->close();
        voucherLines.query->setConnection(conn);
        // The header list is the master here, and the parameter in the SQL below carries the name
        // of its VoucherCode field, so the lines shown are those of the current voucher.
        voucherLines.query->setMasterSource(voucherHeaders.source);
        voucherLines.query->setSql(
            QStringLiteral("select * from f_UFRKB where VoucherCode=:VoucherCode "));
        voucherLines.query->open();
        tessik::GetGridIni(conn, voucherLines.grid);
    }
}

// The tab must exist; fun5 and optionsPanel may be null, and their parts are then left out.
// Widgets are parented into the tab or the options panel, while datasets, sources and the button
// group belong to the room. The connections use the room as context, so they end with it.
TPlusRoom::TPlusRoom(PluginContext &ctx, QWidget *tab, QWidget *optionsPanel, QPushButton *fun5,
                     TPlusLinks links, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(ctx))
{
    d->links = std::move(links);
    d->tab = tab;
    d->fun5 = fun5;

    // The bar: date, condition, fetch, the state filter, the note; FUN5 is already in it.
    QWidget *bar = tab->findChild<QWidget *>(QStringLiteral("Panel13"));
    auto *barLayout = bar ? qobject_cast<QHBoxLayout *>(bar->layout()) : nullptr;
    if (!bar) {
        bar = new QWidget(tab);
        barLayout = new QHBoxLayout(bar);
    }
    d->date = new QDateEdit(QDate::currentDate(), bar);
    d->date->setObjectName(QStringLiteral("DateTimePicker3"));
    d->date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->date->setCalendarPopup(true);
    tessik::typeDatesAsWritten(d->date);
    d->condition = new QComboBox(bar);
    d->condition->setObjectName(QStringLiteral("ComboBoxTj"));
    d->condition->addItems({ QStringLiteral("等于"), QStringLiteral("大于"), QStringLiteral("小于") });
    d->condition->setEnabled(false);
    d->fetch = new QPushButton(QStringLiteral("提取入库单"), bar);
    d->fetch->setObjectName(QStringLiteral("BitBtn9"));
    d->filterPanel = new QWidget(bar);
    d->filterPanel->setObjectName(QStringLiteral("Panel14"));
    auto *fl = new QHBoxLayout(d->filterPanel);
    fl->setContentsMargins(0, 0, 0, 0);
    const char *const captions[3] = { "未处理", "已处理", "全部" };
    // An exclusive group, so ticking one state clears the others. Its idClicked signal comes from
    // clicks and not from setChecked, so code that ticks a button has to reopen the list itself,
    // as showOpenLines does.
    auto *group = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        d->radio[i] = new QRadioButton(QString::fromUtf8(captions[i]), d->filterPanel);
        d->radio[i]->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
        group->addButton(d->radio[i], i);
        fl->addWidget(d->radio[i]);
    }
    d->filterPanel->hide();
    auto *note = new QLabel(QStringLiteral("此功能是从用友T+ERP系统中读取入库单信息作为产量。"), bar);
    note->setObjectName(QStringLiteral("Label_TPlusNote"));
    int at = 0;
    for (QWidget *w : { static_cast<QWidget *>(new QLabel(QStringLiteral("日期"), bar)),
                        static_cast<QWidget *>(d->date), static_cast<QWidget *>(d->condition),
                        static_cast<QWidget *>(d->fetch) })
        barLayout->insertWidget(at++, w);
    // after FUN5
    const int after = fun5 ? barLayout->indexOf(fun5) + 1 : at;
    // The four widgets above went in at positions 0 to 3, ahead of what the bar already held. If
    // FUN5 was first in the bar it now stands at 4, so the filter panel goes to 5 and the note to
    // 6. Without the button, after is 4 and the panel follows the fetch button directly.
    barLayout->insertWidget(after, d->filterPanel);
    barLayout->insertWidget(after + 1, note);
    // Tab goes along the bar as it reads (the import button was made before the rest of it).
    QWidget *chain[] = { d->date, d->condition, d->fetch, fun5, d->radio[0], d->radio[1], d->radio[2] };
    // Links each widget to the last one that exists, so a null fun5 is stepped over and the fetch
    // button leads on to the first radio button.
    QWidget *previous = nullptr;
    for (QWidget *w : chain) {
        if (!w)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }

    // PageControl5 under the bar, in place of the sheet's filler.
    auto *tabLayout = qobject_cast<QBoxLayout *>(tab->layout());
    if (!tabLayout)
        tabLayout = new QVBoxLayout(tab);
    // Runs backwards because takeAt shifts the later items down; going forwards would skip the
    // item after each one removed. takeAt also passes ownership to the caller, hence the delete.
    for (int i = tabLayout->count() - 1; i >= 0; --i)
        if (tabLayout->itemAt(i)->spacerItem())
            delete tabLayout->takeAt(i);
    d->inner = new QTabWidget(tab);
    d->inner->setObjectName(QStringLiteral("PageControl5"));
    auto *details = new QWidget(d->inner);
    details->setObjectName(QStringLiteral("TabSheet_RKMX"));
    auto *summaries = new QWidget(d->inner);
    summaries->setObjectName(QStringLiteral("TabSheet_RKHZ"));
    d->inner->addTab(details, QStringLiteral("入库明细表"));
    d->inner->addTab(summaries, QStringLiteral("入库汇总表"));
    tabLayout->addWidget(d->inner, 1);
    for (QWidget *page : { details, summaries }) {
        auto *l = new QHBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QSplitter(Qt::Horizontal, page));
    }
    auto *detailSplit = details->findChild<QSplitter *>();
    auto *summarySplit = summaries->findChild<QSplitter *>();
    d->voucherHeaders = makePane(this, detailSplit, "DBGridEh_UFH", "ADOQuery_UFH");
    d->voucherLines = makePane(this, detailSplit, "DBGridEh_UFB", "ADOQuery_UFB");
    d->summaryHeaders = makePane(this, summarySplit, "DBGridEh_HZH", "ADOQuery_HZH");
    d->summaryLines = makePane(this, summarySplit, "DBGridEh_HZB", "ADOQuery_HZB");
    // The voucher lines are left out on purpose of this loop's effect: their double-click works on
    // the current line alone, whereas the other three grids pass selectedRows() to the functions
    // that act on them.
    for (Pane *p : { &d->voucherHeaders, &d->summaryHeaders, &d->summaryLines })
        p->grid->setMultiSelect(true);
    d->summaryLines.grid->setSearchPanel(true);
    detailSplit->addWidget(d->voucherHeaders.grid);
    detailSplit->addWidget(d->voucherLines.grid);
    summarySplit->addWidget(d->summaryHeaders.grid);
    summarySplit->addWidget(d->summaryLines.grid);
    // Index 1 is the line grid, added second to each splitter. The header grid keeps its default
    // factor, so the lines take the larger share of extra width.
    detailSplit->setStretchFactor(1, 2);
    summarySplit->setStretchFactor(1, 2);

    connect(d->fetch, &QPushButton::clicked, this, [this] { BitBtn9Click(); });
    connect(group, &QButtonGroup::idClicked, this, [this](int) { RBClick(); });
    connect(d->inner, &QTabWidget::currentChanged, this, [this](int) { PageControl5Change(); });
    connect(d->summaryLines.grid, &tessik::Grid::dblClick, this, [this] { DBGridEh_HZBDblClick(); });
    // Enter on a ticked line takes the ticked lines as the double-click does.
    d->summaryLines.grid->setEnterActsAsDblClick(true);
    connect(d->voucherLines.grid, &tessik::Grid::dblClick, this, [this] { DBGridEh_UFBDblClick(); });
    if (fun5)
        connect(fun5, &QPushButton::clicked, this, [this] { FUN5Click(); });

    // The T+ panel of the options tab.
    if (optionsPanel) {
        auto *ol = qobject_cast<QBoxLayout *>(optionsPanel->layout());
        if (!ol)
            ol = new QVBoxLayout(optionsPanel);
        auto *box = new QGroupBox(QStringLiteral("用友T+接口"), optionsPanel);
        box->setObjectName(QStringLiteral("GroupBox_TPlus"));
        auto *bl = new QVBoxLayout(box);
        auto *row1 = new QHBoxLayout;
        row1->addWidget(new QLabel(QStringLiteral("用友T+账套："), box));
        d->accounts = new QComboBox(box);
        d->accounts->setObjectName(QStringLiteral("DataList"));
        d->accounts->setEditable(true);
        d->accounts->setMinimumWidth(160);
        row1->addWidget(d->accounts, 1);
        bl->addLayout(row1);
        auto *row2 = new QHBoxLayout;
        d->general = new QRadioButton(QStringLiteral("调用通用工序"), box);
        d->general->setObjectName(QStringLiteral("RB_TypeB"));
        d->product = new QRadioButton(QStringLiteral("调用产品工序"), box);
        d->product->setObjectName(QStringLiteral("RB_TypeA"));
        // A starting choice only, so that one of the two is ticked before pageEntered has read the
        // stored parameter.
        d->general->setChecked(true);
        row2->addWidget(d->general);
        row2->addWidget(d->product);
        row2->addStretch(1);
        bl->addLayout(row2);
        d->autoAdd = new QCheckBox(QStringLiteral("产品信息模块无入库产品时自动新增"), box);
        d->autoAdd->setObjectName(QStringLiteral("ChProduce"));
        bl->addWidget(d->autoAdd);
        auto *row3 = new QHBoxLayout;
        row3->addWidget(new QLabel(QStringLiteral("入库单提取限制天数："), box));
        d->limit = new QLineEdit(QStringLiteral("0"), box);
        d->limit->setObjectName(QStringLiteral("GWLEdit_LD"));
        d->limit->setMaximumWidth(80);
        row3->addWidget(d->limit);
        row3->addStretch(1);
        bl->addLayout(row3);
        auto *row4 = new QHBoxLayout;
        d->save = new QPushButton(QStringLiteral("保存参数"), box);
        d->save->setObjectName(QStringLiteral("BitBtn8"));
        d->rights = new QPushButton(QStringLiteral("入库单权限"), box);
        d->rights->setObjectName(QStringLiteral("BitBtn13"));
        row4->addWidget(d->save);
        row4->addWidget(d->rights);
        row4->addStretch(1);
        bl->addLayout(row4);
        ol->addWidget(box);
        connect(d->save, &QPushButton::clicked, this, [this] { BitBtn8Click(); });
        connect(d->rights, &QPushButton::clicked, this, [this] { BitBtn13Click(); });
    }
}

// Defaulted here rather than in the class, because the unique_ptr can delete Private only where
// that type is complete.
TPlusRoom::~TPlusRoom() = default;

// Prepares the page each time it is entered and returns whether it can be used. No connection, an
// Access database or an absent T+ database each end it before any parameter is read. Everything
// after those checks must bear being repeated, since the page may be entered many times.
bool TPlusRoom::pageEntered()
{
    Connection *conn = d->ctx.conn;
    if (!conn)
        return false;
    if (d->ctx.isAccess()) {
        tessik::AlertMess(QStringLiteral("敬告"),
                          kPage7Caption + QStringLiteral(" 此功能是用友ERP接口程序仅能在企业版或更高版本下运行。"));
        d->fetch->setEnabled(false);
        return false;
    }
    if (!tessik::DatabaseExist(kSystemDatabase, conn)) {
        tessik::AlertMess(QStringLiteral("提醒"), QStringLiteral("未发现用友T+系统。"));
        return false;
    }
    // The window opened again for another user: the summary lines are read with this user's
    // stock-in rights, not with the rights of the user they were opened for.
    if (d->summaryLines.query->isOpen() && d->linesUser != d->ctx.user)
        d->openSummaryLines();
    if (d->accounts) {
        d->accounts->clear();
        d->accounts->addItems(erpAccounts(conn));
        // UF_Account holds the position in the account list and not the name, as BitBtn8Click
        // writes it, so the list has to be filled before the index is set.
        d->accounts->setCurrentIndex(
            tessik::GetConfigParaI(QStringLiteral("UF_Account"), QString(), conn));
    }
    d->condition->setCurrentIndex(0);
    d->condition->setEnabled(false);
    // The limit as it stands now: the field is reloaded from its parameter right after.
    const int days = d->limit ? d->limit->text().trimmed().toInt() : 0;
    // Counts back from the server's date, so a wrong workstation clock does not matter. With 3 in
    // the limit field and the 10th on the server, the picker shows the 7th; an empty or
    // non-numeric text counts as 0 and gives the server's date itself.
    d->date->setDate(tessik::GetServerDate(conn).date().addDays(-days));

    // Page 7's own setup: the batch column of the summary lines and the T+ parameters.
    ensureSummaryBatchColumn(conn);
    if (d->product) {
        // Here "0" means product processes, and any other value, an empty one included, means
        // general processes. ChProduce7 below works the other way round, with 1 for on.
        // BitBtn8Click writes both in the same sense.
        const bool productProcesses
            = tessik::GetConfigParaS(QStringLiteral("RB_TypeA"), QString(), conn).trimmed()
            == QLatin1String("0");
        (productProcesses ? d->product : d->general)->setChecked(true);
        d->autoAdd->setChecked(
            tessik::GetConfigParaI(QStringLiteral("ChProduce7"), QString(), conn) == 1);
        const QString limit = tessik::GetConfigParaS(QStringLiteral("GWLEdit_LD"), QString(), conn);
        if (!limit.isEmpty())
            d->limit->setText(limit);
    }
    for (const char *name : { "GWLEdit6", "GWLEdit7", "GWLEdit8" })
        if (QLineEdit *field = d->pageField(name)) {
            const QString v = tessik::GetConfigParaS(QString::fromLatin1(name), QString(), conn);
            if (!v.isEmpty())
                field->setText(v);
        }
    return true;
}

// Runs the whole fetch: extract, open the voucher lists, summarise, open the summary lists, then
// show the summary page. Each step reads what the one before it stored or opened, so the order has
// to stay.
void TPlusRoom::BitBtn9Click()
{
    Connection *conn = d->ctx.conn;
    if (!conn)
        return;
    if (d->ctx.isAccess()) {
        tessik::messages().messageDlg(kAccessRefusal, tessik::MsgType::Warning, tessik::OK, tessik::OK);
        if (d->fun5)
            d->fun5->setEnabled(false);
        return;
    }
    ExtractRequest request;
    request.account = d->accounts ? d->accounts->currentText() : QString();
    request.date = d->date->date();
    request.condition = dateCondition();
    request.limitText = d->limit ? d->limit->text() : QStringLiteral("0");
    const ExtractResult result = extract(d->ctx, request);
    // Done before the error check, so the picker follows a date moved by extract even when the
    // fetch then stops. openLists reads the picker and not the request, so it lists the moved
    // date.
    if (result.movedDate.isValid())
        d->date->setDate(result.movedDate);
    if (!result.read || !result.error.isEmpty()) {
        tessik::progress().close();
        return;
    }
    tessik::Progress &progress = tessik::progress();
    progress.showpress(2, 4, QStringLiteral("正在打开数据...."));
    d->openLists();
    progress.showpress(3, 4, QStringLiteral("汇总数据....."));
    if (ensureSummaryTables(conn)) {
        ensureSummaryBatchColumn(conn);
        // Taken from the current row of the voucher headers that openLists has just opened. When
        // that list is closed or empty, summarise gets an invalid QVariant instead of a date.
        const QVariant first = d->voucherHeaders.query->isOpen() && !d->voucherHeaders.query->isEmpty()
            ? d->voucherHeaders.query->value(QStringLiteral("VoucherDate")) : QVariant();
        summarise(conn, request.condition, request.date, first);
        hostdb::Dataset *h = d->summaryHeaders.query;
        h->close();
        h->setConnection(conn);
        h->setSql(QStringLiteral("select * from f_UFRK_HZH where ")
                  + dateTest(request.condition, request.date, QStringLiteral("VoucherDate"), conn));
        h->open();
        tessik::DisGrid(QStringLiteral("f_UFRK_HZH"), QString(), d->summaryHeaders.source, conn,
                        d->summaryHeaders.grid);
        tessik::GetGridTitle(QStringLiteral("DBGridEh_HZHT"), conn, d->summaryHeaders.grid);
        tessik::GetGridwidth(QStringLiteral("DBGridEh_HZHW"), conn, d->summaryHeaders.grid);
        d->openSummaryLines();
        // The lines just summarised are used now: the voucher line list shows their state.
        if (d->voucherLines.query->isOpen())
            d->voucherLines.query->refresh();
    }
    // setCurrentIndex emits currentChanged only when the index really changes. If the summary page
    // is already in front there is no signal, so PageControl5Change is called directly to bring
    // the filter panel into view.
    d->inner->setCurrentIndex(1);
    PageControl5Change();
    progress.showpress(4, 4, QStringLiteral("打开数据"));
    progress.close();
    // isHidden tells whether the button itself was hidden, not whether it can be seen just now, so
    // a button on a covered page is still enabled while one taken away from the user stays
    // disabled.
    if (d->fun5 && !d->fun5->isHidden())
        d->fun5->setEnabled(true);
    if (d->links.fetched)
        d->links.fetched();
}

void TPlusRoom::RBClick()
{
    d->openSummaryLines();
}

void TPlusRoom::PageControl5Change()
{
    d->filterPanel->setVisible(d->inner->currentIndex() == 1);
}

// Makes a batch from the selected summary lines. A groupId of 0 or less means that none was made,
// and the callbacks are then skipped. Otherwise they run in a fixed order: record changed, product
// processes if that option is on, and last the new batch's id.
void TPlusRoom::DBGridEh_HZBDblClick()
{
    hostdb::Dataset *lines = d->summaryLines.query;
    ChooseOptions options;
    options.productProcesses = d->product && d->product->isChecked();
    options.autoAddProduct = d->autoAdd && d->autoAdd->isChecked();
    const QList<int> rows = d->summaryLines.grid->selectedRows();
    const Selection s = chooseSummaryLines(d->ctx, lines, rows, d->summaryHeaders.query, options,
                                           d->date->date());
    if (s.groupId <= 0) {
        // What a refusal found (a line used or taken meanwhile) is shown as it is now.
        if (lines->isOpen())
            lines->refresh();
        return;
    }
    if (d->links.inputRecordChanged)
        d->links.inputRecordChanged();
    if (options.productProcesses && d->links.productProcesses)
        d->links.productProcesses(productProcessSql(d->ctx.user, d->ctx.conn),
                                  lines->value(QStringLiteral("InventoryCode")));
    if (d->links.batchMade)
        d->links.batchMade(s.groupId);
}

// Makes a batch from the current voucher line, or leads to the existing batch when the line is
// already used. The stored state is asked both before choosing and after a refusal, because the
// state in the list may be out of date.
void TPlusRoom::DBGridEh_UFBDblClick()
{
    hostdb::Dataset *lines = d->voucherLines.query;
    if (!lines->isOpen() || lines->isEmpty())
        return;
    Connection *conn = d->ctx.conn;
    const QVariant voucherId = lines->value(QStringLiteral("VoucherID"));
    // The state as stored now (the list may be older than a summary or another workstation).
    auto used = [&] {
        // Compared as text after trimming: "3" alone counts as used, and any other result lets the
        // choice go ahead.
        return tessik::GetSqlStr(QStringLiteral("select state_id from f_UFRKB where VoucherID=?"), conn,
                                 { voucherId })
                   .trimmed()
            == QLatin1String("3");
    };
    // A used line shows its batch, or says where it is.
    auto showBatch = [&] {
        // Without this column no batch can name its voucher line, so there is nothing to look up.
        // The column is added for later batches and the search ends here without a message.
        if (!tessik::GetFieldExistCon(QStringLiteral("F_GroupPW"), QStringLiteral("VoucherID"), conn)) {
            tessik::RunSqlCommand(QStringLiteral("Alter table F_GroupPW Add VoucherID int "), conn);
            return;
        }
        // The callback returns true when it could show the batch. If it is not set or returns
        // false, the batch's date is looked up, so that the clerk learns which day to query, or
        // that no record was found.
        if (d->links.showBatchOfVoucher && d->links.showBatchOfVoucher(voucherId))
            return;
        const QVariant day = batchDateOfVoucherLine(voucherId, conn);
        if (day.isValid())
            tessik::messages().messageDlg(
                QStringLiteral("此入库单在当前查询条件未能显示，请重新查询其他时间段。\r此单在：")
                    + day.toDateTime().toString(QStringLiteral("yyyy-MM-dd")),
                tessik::MsgType::Information, tessik::OK, tessik::OK);
        else
            tessik::messages().messageDlg(QStringLiteral("没找到此入库单分摊记录"),
                                          tessik::MsgType::Information, tessik::OK, tessik::OK);
    };
    if (used()) {
        showBatch();
        return;
    }
    const qint64 groupId
        = chooseVoucherLine(d->ctx, lines, d->voucherHeaders.query, d->date->date());
    if (groupId <= 0) {
        // Another workstation took the line meanwhile: its batch, as for a used line.
        if (used())
            showBatch();
        return;
    }
    if (d->links.inputRecordChanged)
        d->links.inputRecordChanged();
    if (d->links.batchMade)
        d->links.batchMade(groupId);
}

void TPlusRoom::DBGridEh_SelectRKDblClick(tessik::Grid *grid, qint64 groupId)
{
    hostdb::Dataset *lines = grid ? grid->dataset() : nullptr;
    if (!chooseBatchLinesAgain(d->ctx, lines, grid->selectedRows(), groupId))
        return;
    // The lines went into a batch that already has an id, so batchMade is not called here, unlike
    // after the two other double-clicks.
    if (d->links.inputRecordChanged)
        d->links.inputRecordChanged();
    if (d->product && d->product->isChecked() && d->links.productProcesses)
        d->links.productProcesses(productProcessSql(d->ctx.user, d->ctx.conn),
                                  lines->value(QStringLiteral("InventoryCode")));
}

void TPlusRoom::FUN5Click()
{
    if (!d->ctx.functionCommand(QStringLiteral("FUN5")))
        return;
    const auto done = importSummarySheet(d->ctx, d->fun5, d->summaryHeaders.query, d->summaryHeaders.source,
                                         d->date->date(), summaryImportComponent(this, d->tab));
    // started is also true when the import was rolled back. The header list has been re-read by
    // then in either case, so the lines are reopened to match it. A refusal before the header was
    // made leaves the line list alone.
    if (done.started)
        d->openSummaryLines();
    tessik::GetGridwidth(QStringLiteral("DBGridEh_HZBW"), d->ctx.conn, d->summaryLines.grid);
    tessik::GetGridTitle(QStringLiteral("DBGridEh_HZBT"), d->ctx.conn, d->summaryLines.grid);
}

// Stores the page's parameters under the same keys that pageEntered reads, so a key or the meaning
// of a value has to be changed in both. The test for accounts stands for the whole options panel,
// whose controls are made together.
void TPlusRoom::BitBtn8Click()
{
    Connection *conn = d->ctx.conn;
    if (!d->ctx.adminCommand() || !conn || !d->accounts)
        return;
    // Each value is read back: the clerk is told what was saved, and what was not.
    bool failed = false;
    QStringList blank;
    const auto store = [&](const QString &key, const QString &value, const QString &caption) {
        if (value.trimmed().isEmpty()) {
            blank << caption; // an empty value reads the parameter instead of writing it
            return;
        }
        tessik::GetConfigParaS(key, value, conn);
        // The second call passes an empty value and so reads. Once failed is set it stays set and
        // the later read-backs are skipped, but the remaining values are still written, because
        // the write stands on its own line above.
        failed = failed || tessik::GetConfigParaS(key, QString(), conn) != value;
    };
    store(QStringLiteral("UF_Account"), QString::number(d->accounts->currentIndex()), QStringLiteral("账套"));
    store(QStringLiteral("RB_TypeA"), d->product->isChecked() ? QStringLiteral("0") : QStringLiteral("1"),
        QStringLiteral("工序来源"));
    const std::pair<const char *, const char16_t *> fields[] = { { "GWLEdit6", u"默认出勤" },
        { "GWLEdit7", u"男工价" }, { "GWLEdit8", u"女工价" } };
    // A field that the window does not have is passed over and is not reported as blank.
    for (const auto &[name, caption] : fields)
        if (QLineEdit *field = d->pageField(name))
            store(QString::fromLatin1(name), field->text(), QString::fromUtf16(caption));
    store(QStringLiteral("GWLEdit_LD"), d->limit->text(), QStringLiteral("入库单提取限制天数"));
    store(QStringLiteral("ChProduce7"), d->autoAdd->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
        QStringLiteral("自动新增产品"));
    if (failed)
        return; // the package has said which one failed
    if (blank.isEmpty())
        tessik::AlertMess(QStringLiteral("提示："), QStringLiteral("参数已保存。"));
    else
        tessik::AlertMess(QStringLiteral("提示："),
            QStringLiteral("参数已保存。\r%1为空，未保存，保留原来的设置。").arg(blank.join(QStringLiteral("、"))));
}

void TPlusRoom::showOpenLines()
{
    d->inner->setCurrentIndex(1);
    PageControl5Change();
    // setChecked does not set off the group's idClicked signal, so the list is reopened by the
    // explicit call that follows.
    d->radio[0]->setChecked(true);
    RBClick();
}

bool TPlusRoom::hasVouchers() const
{
    const hostdb::Dataset *h = d->voucherHeaders.query;
    return h->isOpen() && !h->isEmpty();
}

bool TPlusRoom::fillGradeQuantitiesFromChosen(qint64 groupId)
{
    hostdb::Dataset *lines = d->summaryLines.query;
    if (groupId <= 0 || !lines->isOpen() || lines->isEmpty())
        return false;
    // Works on the selected rows alone; with none selected it returns false and does not fall back
    // on the current line.
    const QList<int> rows = d->summaryLines.grid->selectedRows();
    if (rows.isEmpty())
        return false;
    // A chosen line that is used or another batch's (as stored) leaves all of them alone.
    return fillGradeQuantities(d->ctx, lines, rows, groupId);
}

// Does nothing while the list is closed, so a caller cannot open it before a fetch or an import
// has. Saved widths and titles are applied again afterwards, because the reopening sets the
// columns up anew.
void TPlusRoom::rereadSummaryLines()
{
    if (!d->summaryLines.query->isOpen())
        return;
    d->openSummaryLines();
    tessik::GetGridwidth(QStringLiteral("DBGridEh_HZBW"), d->ctx.conn, d->summaryLines.grid);
    tessik::GetGridTitle(QStringLiteral("DBGridEh_HZBT"), d->ctx.conn, d->summaryLines.grid);
}

void TPlusRoom::BitBtn13Click()
{
    if (!d->ctx.adminCommand())
        return;
    if (d->ctx.isAccess()) {
        tessik::messages().messageDlg(kAccessRefusal, tessik::MsgType::Warning, tessik::OK, tessik::OK);
        return;
    }
    // Emitted before showFor, which shows the dialog modally: a listener called after it would not
    // run until the dialog had closed.
    emit rightsDialogWanted();
    TForm_UFRKR::showFor(d->ctx.conn, d->ctx.user, d->rights ? d->rights : d->tab);
}

// The grid that sent the command decides what is deleted: the line grid gives its selected lines,
// any other sender the summary in the header list. The lines are re-read in the second case only
// if the summary was really deleted.
void TPlusRoom::deleteImported(tessik::Grid *sender)
{
    if (sender == d->summaryLines.grid) {
        deleteImportedLines(d->summaryLines.query, sender->selectedRows());
        // Selected rows are kept as row numbers, which may point at other lines after a deletion,
        // so the selection is dropped.
        d->summaryLines.grid->clearSelection();
    } else if (deleteImportedSummary(d->summaryHeaders.query)) {
        d->summaryLines.query->refresh();
    }
}

void TPlusRoom::mergeSelected()
{
    mergeSummaries(d->summaryHeaders.query, d->summaryHeaders.grid->selectedRows(), d->ctx.conn);
}

void TPlusRoom::deleteAbnormal()
{
    deleteAbnormalVouchers(d->voucherHeaders.query, d->voucherHeaders.grid->selectedRows(), d->ctx.conn);
    d->voucherHeaders.grid->clearSelection();
    // The voucher lines hang on the header list, so they are re-read once the headers are gone.
    // The summary lists follow, headers before lines, and just where they are open.
    d->voucherLines.query->refresh();
    // The summary lines of a deleted voucher went with it.
    if (d->summaryHeaders.query->isOpen())
        d->summaryHeaders.query->refresh();
    if (d->summaryLines.query->isOpen())
        d->summaryLines.query->refresh();
}

StateFilter TPlusRoom::stateFilter() const
{
    return d->radio[0]->isChecked() ? StateFilter::Open
         : d->radio[1]->isChecked() ? StateFilter::Done
         : d->radio[2]->isChecked() ? StateFilter::All
                                    : StateFilter::None;
}

DateCondition TPlusRoom::dateCondition() const
{
    return DateCondition(qMax(0, d->condition->currentIndex()));
}

QDate TPlusRoom::chosenDate() const { return d->date->date(); }
// The grids and datasets handed out from here on stay owned by their Qt parents; callers may use
// them but must not delete them.
tessik::Grid *TPlusRoom::voucherHeaderGrid() const { return d->voucherHeaders.grid; }
tessik::Grid *TPlusRoom::voucherLineGrid() const { return d->voucherLines.grid; }
tessik::Grid *TPlusRoom::summaryHeaderGrid() const { return d->summaryHeaders.grid; }
tessik::Grid *TPlusRoom::summaryLineGrid() const { return d->summaryLines.grid; }
hostdb::Dataset *TPlusRoom::summaryLines() const { return d->summaryLines.query; }
hostdb::Dataset *TPlusRoom::summaryHeaders() const { return d->summaryHeaders.query; }
hostdb::Dataset *TPlusRoom::voucherHeaders() const { return d->voucherHeaders.query; }
hostdb::Dataset *TPlusRoom::voucherLines() const { return d->voucherLines.query; }
QTabWidget *TPlusRoom::innerTabs() const { return d->inner; }

} // namespace korvex
