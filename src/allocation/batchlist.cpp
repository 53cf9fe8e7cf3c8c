/*
 * Fills two linked grids, a list of F_GroupPW batches and the f_jijm records of the current one,
 * and keeps navigator, colours and sorting around them in step. The constructor builds widgets,
 * datasets and connections but opens nothing; openToday() gives the datasets connection and SQL,
 * so it has to run before data shows. BitBtn1Click() later swaps the batch query for a date range,
 * and the detail follows because the batch list is its master source. followPage() adapts buttons
 * and editing to the allocation page. The datasets belong to the BatchList object, the grids to
 * the widget tree under batchTab.
 */
#include "batchlist.h"
#include "allocationrules.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/tools.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/grid.h>
#include <host/widgets/navigator.h>
#include <host/widgets/sidepanel.h>

#include <QDate>
#include <QDateTime>
#include <QDateEdit>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace korvex {

namespace {

const QString kSortHint = QStringLiteral("点击标题可排序");
// No code here binds GP_ID by hand: the dataset gets the batch list as its master source, and the
// parameter follows the current batch from there.
const QString kDetailSql = QStringLiteral("select * from F_jijm where GP_ID=:GP_ID");

// Colours of the batch states and of audited / disabled records.
const QColor kMoneyGreen(0xC0, 0xDC, 0xC0);
const QColor kOlive(0x80, 0x80, 0x00);
const QColor kAqua(0x00, 0xFF, 0xFF);
const QColor kHotLight(0x00, 0x66, 0xCC);
const QColor kSkyBlue(0xA6, 0xCA, 0xF0);

// The background of a batch header row by its state (empty counts as 0).
QColor batchStateColor(const QVariant &stateId)
{
    // Text that is not a number also ends as 0, because ok is false then. State 2 gives olive; 0
    // or 7 reaches the default, an invalid colour that tells paintBatchCell() to leave the
    // background alone.
    bool ok = false;
    const int state = stateId.isNull() ? 0 : stateId.toInt(&ok);
    switch (ok ? state : 0) {
    case 1: return kMoneyGreen;
    case 2: return kOlive;
    case 3: return kAqua;
    case 4: return kHotLight;
    case 5: return kSkyBlue;
    default: return {};
    }
}

} // namespace

// ctx is a reference, so the PluginContext must outlive this object. The raw pointers own nothing:
// what the constructor creates is deleted by its Qt parent. navigator and the two date edits may
// be null and are tested before use; batchTab must exist.
struct BatchList::Private {
    PluginContext &ctx;
    QWidget *batchTab = nullptr;
    tessik::Navigator *navigator = nullptr;
    QDateEdit *dateFrom = nullptr;
    QDateEdit *dateTo = nullptr;

    tessik::Grid *batchGrid = nullptr;            // DBGridEhG
    tessik::Grid *detailGrid = nullptr;           // DBGridEhL
    hostdb::Dataset *groupQuery = nullptr;        // GroupQuery
    hostdb::Dataset *detailQuery = nullptr;       // GroupListPer
    hostdb::DataSource *groupSource = nullptr;    // GroupDS
    hostdb::DataSource *detailSource = nullptr;   // GroupDetail
    tessik::SidePanel *sidePanel = nullptr;       // Myscr1
    QTabWidget *innerTabs = nullptr;
    QWidget *gradeTab = nullptr;
    // True while page index 6 is shown; the detail's dataChange handler then does nothing.
    bool page7Active = false;

    explicit Private(PluginContext &c) : ctx(c) {}

    // The maker condition: only the user's own batches, unless administrator or no column.
    bool ownBatchesOnly() const
    {
        // The column is looked up through the connection on each call, but not for an
        // administrator, where && stops first.
        return !ctx.isAdmin() && tessik::GetFieldExistCon(QStringLiteral("F_GroupPW"),
                                                          QStringLiteral("zhidan"), ctx.conn);
    }

    void paintBatchCell(int row, tessik::CellStyle &style);
    void paintDetailCell(int row, tessik::CellStyle &style);
};

void BatchList::Private::paintBatchCell(int row, tessik::CellStyle &style)
{
    // A result without a state_id column keeps the grid's default colours.
    const int field = groupQuery->fieldIndex(QStringLiteral("state_id"));
    if (field < 0)
        return;
    // The value is read by row number, since the row being drawn need not be the current record.
    const QColor colour = batchStateColor(groupQuery->value(row, field));
    if (colour.isValid())
        style.background = colour;
}

void BatchList::Private::paintDetailCell(int row, tessik::CellStyle &style)
{
    // Runs while the grid is painting, so an exception must not leave this function. What was set
    // before the exception stays in the style.
    try {
        const hostdb::Dataset *ds = detailQuery;
        const int locked = ds->fieldIndex(QStringLiteral("locked"));
        // The order of the two background tests matters: a record that is both locked and unused
        // ends up olive, because the later test overwrites the sky blue. Any non-blank text in
        // locked counts as locked.
        if (locked >= 0 && !ds->value(row, locked).toString().trimmed().isEmpty())
            style.background = kSkyBlue;
        const int unused = ds->fieldIndex(QStringLiteral("UnUsed"));
        if (unused >= 0 && ds->value(row, unused).toBool())
            style.background = kOlive;
        const int state = ds->fieldIndex(QStringLiteral("State_id"));
        if (state >= 0) {
            const QVariant v = ds->value(row, state);
            const QString text = v.isNull() ? QString() : v.toString().trimmed();
            // An empty state counts like state 1. Text and background are set independently, so a
            // locked record in state 1 shows red on sky blue.
            if (text.isEmpty() || text == QLatin1String("1"))
                style.foreground = Qt::red;
        }
    } catch (...) {
        // A cell that cannot be coloured is drawn with the defaults.
    }
}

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
    // MyNavigator1 works on the batch list.
    if (navigator)
        navigator->setDataSource(d->groupSource);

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
    // The side panel serves the detail grid, so the grid has to be created before it.
    d->sidePanel->setGrid(d->detailGrid);
    detailLayout->addWidget(d->detailGrid, 1);
    detailLayout->addWidget(d->sidePanel);
    d->innerTabs->addTab(detailPage, QStringLiteral("计件明细表"));

    d->gradeTab = new QWidget(d->innerTabs);
    d->gradeTab->setObjectName(QStringLiteral("TabSheet_cpdj"));
    d->innerTabs->addTab(d->gradeTab, QStringLiteral("产品等级数量"));
    // Extra width is shared 2 to 3 between the batch list and the inner tabs: of 500 additional
    // pixels the list gets 200.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);

    // The batch list: one footer row, two frozen columns, alternating colours.
    d->batchGrid->setReadOnly(true);
    d->batchGrid->setRowSelect(true);
    d->batchGrid->setFooterRows(1);
    d->batchGrid->setFrozenColumns(2);
    d->batchGrid->setAlternateRowColors(true);
    d->batchGrid->setTitleHint(kSortHint);
    // The hook drops the column name: the colour depends on the row alone, so a whole row gets the
    // same tint.
    d->batchGrid->setDrawHook([this](int row, const QString &, tessik::CellStyle &style) {
        d->paintBatchCell(row, style);
    });

    // The detail grid: one footer row, two frozen columns, multi-select.
    d->detailGrid->setFooterRows(1);
    d->detailGrid->setFrozenColumns(2);
    d->detailGrid->setMultiSelect(true);
    d->detailGrid->setTitleHint(kSortHint);
    d->detailGrid->setDrawHook([this](int row, const QString &, tessik::CellStyle &style) {
        d->paintDetailCell(row, style);
    });

    // Both grids share the static title handler. The lambda copies the pointer because the loop
    // variable is gone when a title is clicked.
    for (tessik::Grid *grid : {d->batchGrid, d->detailGrid}) {
        connect(grid, &tessik::Grid::titleBtnClick, this,
                [grid](int column, const QString &) { DBGridEhGTitleBtnClick(grid, column); });
    }
    // DBGridEhGCellClick: the detail footers follow the clicked batch.
    connect(d->batchGrid, &tessik::Grid::cellClick, this, [this](int, int) {
        if (!d->groupQuery->isEmpty())
            recalcDetailFooters();
    });
    // GroupDetailDataChange: the host's field rules on a changed detail record.
    connect(d->detailSource, &hostdb::DataSource::dataChange, this, [this](const QString &field) {
        // The field rules run for a real edit of a named field only. Without the isEditing() test,
        // a change reported while the record is merely being shown would set them off too.
        if (d->page7Active || field.isEmpty() || !d->detailQuery->isEditing())
            return;
        tessik::Mygetchange(d->detailQuery, field, QStringLiteral("f_jijm"), QString(),
                            d->ctx.conn);
    });
}

// Defaulted here and not in the header, because unique_ptr needs the complete Private to delete
// it.
BatchList::~BatchList() = default;

void BatchList::openToday()
{
    hostdb::Connection *conn = d->ctx.conn;
    const QDate today = QDate::currentDate();
    // The 30 days only prefill the date edits (on 31 March the range starts at 1 March). The query
    // below still lists just today's batches; the range takes effect when BitBtn1Click() runs.
    if (d->dateFrom)
        d->dateFrom->setDate(today.addDays(-30));
    if (d->dateTo)
        d->dateTo->setDate(today);

    QString sql = QStringLiteral("select * from F_GroupPW where ");
    // Access and SQL Server spell the function and the current date differently. Both forms
    // compare calendar days, so a riqi with a time of day still matches today.
    sql += d->ctx.isAccess() ? QStringLiteral("DateDiff(\"d\",riqi,Date())=0")
                             : QStringLiteral("datediff(day,riqi,GetDate())=0");
    // Decided once and kept, so that the SQL text and the binding below agree: the parameter
    // zhidan may be set only when the text contains it.
    const bool own = d->ownBatchesOnly();
    if (own)
        sql += QStringLiteral(" and zhidan=:zhidan");
    // The dataset is closed before connection and statement are replaced, and parameters come
    // after setSql() because they refer to placeholders in the new text. This also lets
    // openToday() be called again.
    d->groupQuery->close();
    d->groupQuery->setConnection(conn);
    d->groupQuery->setSql(sql);
    if (own)
        d->groupQuery->setParam(QStringLiteral("zhidan"), d->ctx.user);
    d->groupQuery->open();
    d->batchGrid->setDataSource(d->groupSource);
    tessik::DisGrid(QStringLiteral("F_GroupPW"), QString(), d->groupSource, conn, d->batchGrid);
    // 类别 holds the page index; the list shows the page's caption.
    if (const int index = d->batchGrid->columnOfField(QStringLiteral("GP_type")); index >= 0) {
        // This is a copy; the grid sees the changes only through setColumn() below. Keys and
        // captions pair up by position, so a stored 2 shows pageCaption(2), and both lists are
        // emptied first to keep the pairs aligned.
        tessik::GridColumn column = d->batchGrid->column(index);
        const QFontMetrics metrics = d->batchGrid->fontMetrics();
        column.keyList.clear();
        column.pickList.clear();
        for (int page = 0; page < rules::kPageCount; ++page) {
            column.keyList << QString::number(page);
            column.pickList << rules::pageCaption(page).trimmed();
            // Grows to the longest caption plus 16 pixels and never shrinks the column.
            column.width = qMax(column.width, metrics.horizontalAdvance(column.pickList.last()) + 16);
        }
        d->batchGrid->setColumn(index, column);
    }
    // Comes after the caption widths above, so that widths saved under this key have the last
    // word.
    tessik::GetGridwidth(QStringLiteral("DBGridEhGW"), conn, d->batchGrid);
    // Until the user has saved widths, the batch number gets room for its twelve digits and
    // the number of persons no more than it needs, so that the list fits its pane.
    if (tessik::GetSqlStr(QStringLiteral("select gridwidth from tempconfig where key_name=?"), conn,
                          {QStringLiteral("DBGridEhGW")}).isEmpty()) {
        const QFontMetrics metrics = d->batchGrid->fontMetrics();
        const struct { const char *field; const char *sample; bool widen; } fits[] = {
            {"GP_NO", "202612220000", true}, {"Persons", "人数0000", false}};
        for (const auto &f : fits) {
            const int index = d->batchGrid->columnOfField(QString::fromLatin1(f.field));
            if (index < 0)
                continue;
            tessik::GridColumn column = d->batchGrid->column(index);
            const int wanted = metrics.horizontalAdvance(QString::fromUtf8(f.sample)) + 16;
            // With a wanted width of 100, a GP_NO column of 80 grows to 100, while a Persons
            // column of 120 shrinks to 100. A GP_NO column that is already wider, or a Persons
            // column that is already narrower, stays as it is.
            column.width = f.widen ? qMax(column.width, wanted) : qMin(column.width, wanted);
            d->batchGrid->setColumn(index, column);
        }
    }

    // Opened after the batch list, so that the master already has its current batch when the
    // detail asks for GP_ID.
    d->detailQuery->close();
    d->detailQuery->setConnection(conn);
    d->detailQuery->setMasterSource(d->groupSource);
    d->detailQuery->setSql(kDetailSql);
    d->detailQuery->open();
    d->detailGrid->setDataSource(d->detailSource);
    tessik::DisGrid(QStringLiteral("F_jijm"), d->ctx.user, d->detailSource, conn, d->detailGrid);
    d->sidePanel->setConnection(conn);
}

void BatchList::BitBtn1Click()
{
    // Unlike the list of openToday(), this one has a fixed order, by batch number. The grid setup
    // is not repeated, because the grid stays attached to the same dataset.
    QString sql = QStringLiteral("select * from F_GroupPW where riqi between :riqi1 and :riqi2");
    const bool own = d->ownBatchesOnly();
    if (own)
        sql += QStringLiteral(" and zhidan=:zhidan");
    sql += QStringLiteral(" order by GP_NO");
    d->groupQuery->close();
    d->groupQuery->setConnection(d->ctx.conn);
    d->groupQuery->setSql(sql);
    const QDate today = QDate::currentDate();
    // Without a date edit, today serves as that end of the range.
    d->groupQuery->setParam(QStringLiteral("riqi1"), d->dateFrom ? d->dateFrom->date() : today);
    // The whole last day: a batch dated from a stock-in voucher carries its time of day.
    d->groupQuery->setParam(QStringLiteral("riqi2"),
                            QDateTime(d->dateTo ? d->dateTo->date() : today, QTime(23, 59, 59, 999)));
    if (own)
        d->groupQuery->setParam(QStringLiteral("zhidan"), d->ctx.user);
    d->groupQuery->open();
    // The detail is closed until openToday() has run; afterwards it is reread, since another batch
    // may now be current.
    if (d->detailQuery->isOpen())
        d->detailQuery->refresh();
}

// Does the permission check and the screen upkeep around a click; it does not change a record
// itself.
void BatchList::MyNavigator1Click(tessik::NavButton button)
{
    using tessik::NavButton;
    switch (button) {
    case NavButton::Insert:
    case NavButton::Delete:
    case NavButton::Edit:
    case NavButton::Post:
    case NavButton::Cancel: {
        // The button's caption is what the permission check receives, so renaming a button changes
        // which function is asked about. A true result ends the click before anything is
        // refreshed.
        const QString caption = d->navigator ? d->navigator->caption(button)
                                             : tessik::Navigator::defaultCaption(button);
        if (tessik::Checkfunc(d->ctx.user, QStringLiteral("f_jijm"), caption, d->ctx.conn))
            return;
        break;
    }
    case NavButton::Close:
        // Returns at once, because footers and panels need no update in a window that is closing.
        if (QWidget *window = d->batchTab->window())
            window->close();
        return;
    case NavButton::Help:
        tessik::HtmlHelp(d->batchTab->window(),
                         d->ctx.hostFolder + QStringLiteral("help.chm::/计件批量.html"), 0, 0);
        break;
    default:
        break;
    }
    // Moving or refreshing may have brought other detail records, so the totals are computed
    // again, and the entry panels of the whole window are repainted, not just those on this tab.
    recalcDetailFooters();
    if (QWidget *window = d->batchTab->window()) {
        for (tessik::EntryPanel *panel : window->findChildren<tessik::EntryPanel *>())
            panel->update();
    }
}

void BatchList::setNavigatorFor(int page, bool batchTabActive)
{
    if (!d->navigator)
        return;
    using tessik::NavButton;
    // Edit and Post are not offered on any page, although the click handler covers them.
    QList<NavButton> buttons{NavButton::Insert, NavButton::Delete, NavButton::Cancel,
                             NavButton::Refresh, NavButton::First, NavButton::Prior,
                             NavButton::Next, NavButton::Last, NavButton::Help, NavButton::Close};
    // Page index 6 offers no insertion, and deletion only while the batch tab is in front. Being
    // dependent on the tab, the buttons need setting again when the tab changes, not just the
    // page.
    if (page == 6) {
        buttons.removeAll(NavButton::Insert);
        if (!batchTabActive)
            buttons.removeAll(NavButton::Delete);
    }
    d->navigator->setVisibleButtons(buttons);
}

void BatchList::setDetailEditable(bool editable)
{
    // The two flags are opposites: editing needs single cells to be selectable, while a read-only
    // grid selects whole rows.
    d->detailGrid->setReadOnly(!editable);
    d->detailGrid->setRowSelect(!editable);
}

void BatchList::setPage7Active(bool active) { d->page7Active = active; }

void BatchList::followPage(int page)
{
    // Indexes count from 0, so 0 is page 1 and 6 is page 7. Skipping this call on a page switch
    // leaves buttons, editing and change handling in the state of the former page.
    setNavigatorFor(page, batchTabActive());
    setDetailEditable(page == 0);
    setPage7Active(page == 6);
}

bool BatchList::batchTabActive() const
{
    // QTabWidget keeps its pages inside an inner stacked widget, so the direct parent is not the
    // tab widget and the search climbs to the nearest one. A tab outside any QTabWidget counts as
    // active.
    for (QObject *o = d->batchTab->parent(); o; o = o->parent()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(o))
            return tabs->currentWidget() == d->batchTab;
    }
    return true;
}

void BatchList::recalcDetailFooters() { d->detailGrid->recalcFooters(); }

void BatchList::DBGridEhGTitleBtnClick(tessik::Grid *grid, int column)
{
    // The grid may have no dataset yet, and a column without a field has nothing to sort by; both
    // clicks are ignored.
    if (!grid || !grid->dataset() || column < 0 || column >= grid->columnCount())
        return;
    const QString field = grid->column(column).field;
    if (field.isEmpty())
        return;
    // A Down marker sorts ascending; any other marker, including none, sorts descending.
    if (grid->sortMarker(column) == tessik::SortMarker::Down)
        grid->dataset()->setSort(field);
    else
        grid->dataset()->setSort(field + QStringLiteral(" DESC"));
}

QString BatchList::describeCurrent() const
{
    hostdb::Dataset *group = d->groupQuery;
    if (!group->isOpen() || group->isEmpty())
        return QString();
    const QString number = group->text(QStringLiteral("GP_NO")).trimmed();
    const QDate day = group->value(QStringLiteral("riqi")).toDate();
    const QVariant id = group->value(QStringLiteral("GP_ID"));
    // Counted in the database and not in the detail grid, so the number does not depend on what
    // that grid has loaded. A null GP_ID gives 0 without a query.
    const int records = id.isNull()
        ? 0
        : tessik::GetSqli(QStringLiteral("select count(*) from f_jijm where GP_ID=?"), d->ctx.conn,
            { id });
    return QStringLiteral("单据编号：%1，日期：%2，计件明细%3条")
        .arg(number.isEmpty() ? QStringLiteral("（无）") : number,
            day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("（无）"))
        .arg(records);
}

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
