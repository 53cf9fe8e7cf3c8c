/*
 * Runs the two person lists of a tab control, candidates on the first page and selected people on
 * the second, each a dataset shown in its grid through a data source of its own. The constructor
 * builds and wires the widgets, and initQueries then sets the statements once the tables are
 * known. Later reloads detach the grid, reopen the dataset with the new statement and attach the
 * grid again. Copying a candidate starts from the button, a double click or Return and ends with
 * the host's recalculation. The filling and quiet flags are raised while code, not the user,
 * changes the widgets.
 */
#include "personnellists.h"

#include "personnel_p.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/grid.h>
#include <host/widgets/navigator.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace korvex {

using namespace tessik;

PersonnelLists::PersonnelLists(PluginContext &ctx, QTabWidget *pageControl2, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(ctx))
{
    d->pc2 = pageControl2;
    // The rest of the class relies on page 0 holding the candidates and page 1 the selected list.
    // Missing pages are appended, so a control that arrives with one page gains only 已选择人员, and
    // one with two or more is left as it is.
    while (d->pc2 && d->pc2->count() < 2)
        d->pc2->addTab(new QWidget,
            d->pc2->count() == 0 ? QStringLiteral("备选人员区") : QStringLiteral("已选择人员"));

    d->temPerson = new hostdb::Dataset(this);
    d->temPerson->setObjectName(QStringLiteral("TemPerson"));
    d->personSource = new hostdb::DataSource(d->temPerson, this);
    d->personSource->setObjectName(QStringLiteral("DataSource2"));
    d->tempQuery = new hostdb::Dataset(this);
    d->tempQuery->setObjectName(QStringLiteral("TempADOQuery"));
    d->selectedSource = new hostdb::DataSource(d->tempQuery, this);
    d->selectedSource->setObjectName(QStringLiteral("DataSource1"));
    // The connection may still be absent at this point; initQueries and both reloads set it again
    // before they use the datasets.
    if (ctx.conn) {
        d->temPerson->setConnection(ctx.conn);
        d->tempQuery->setConnection(ctx.conn);
    }

    // Tab 备选人员区: navigator, quick search, candidate list.
    QWidget *tab0 = d->pc2 ? d->pc2->widget(0) : new QWidget;
    auto *l0 = personnel::boxLayoutOf(tab0);
    d->nav5 = new Navigator(tab0);
    d->nav5->setObjectName(QStringLiteral("MyNavigator5"));
    d->nav5->setVisibleButtons({ NavButton::Post, NavButton::Cancel, NavButton::Refresh,
        NavButton::First, NavButton::Prior, NavButton::Next, NavButton::Last });
    d->nav5->setDataSource(d->personSource);
    l0->addWidget(d->nav5);

    auto *search = new QGroupBox(QStringLiteral("快速查找："), tab0);
    search->setObjectName(QStringLiteral("GroupBox_Search"));
    auto *sl = new QHBoxLayout(search);
    sl->setContentsMargins(6, 2, 6, 2);
    d->combo0 = new QComboBox(search);
    d->combo0->setObjectName(QStringLiteral("ComboBox0"));
    d->combo0->setEditable(true);
    // The prompt texts go in before the change signals are connected further down, so building the
    // boxes does not run their handlers.
    d->combo0->setEditText(QStringLiteral("选择项目"));
    d->combo0->setMinimumWidth(110);
    d->combo1 = new QComboBox(search);
    d->combo1->setObjectName(QStringLiteral("ComboBox1"));
    d->combo1->setEditable(true);
    d->combo1->setEditText(QStringLiteral("选择内容"));
    d->combo1->setMinimumWidth(140);
    d->copy = new QPushButton(QStringLiteral("复制"), search);
    d->copy->setObjectName(QStringLiteral("BitBtn_Copy"));
    sl->addWidget(d->combo0);
    sl->addWidget(d->combo1, 1);
    sl->addWidget(d->copy);
    l0->addWidget(search);

    d->grid = new Grid(tab0);
    d->grid->setObjectName(QStringLiteral("DBGridEh"));
    d->grid->setMultiSelect(true);
    d->grid->setFrozenColumns(2);
    d->grid->setFooterRows(1);
    d->grid->setSearchPanel(true);
    d->grid->setReadOnly(true);
    d->grid->setRowSelect(true);
    d->grid->setDataSource(d->personSource);
    l0->addWidget(d->grid, 1);

    // Tab 已选择人员: navigator, selected list.
    QWidget *tab1 = d->pc2 ? d->pc2->widget(1) : new QWidget;
    auto *l1 = personnel::boxLayoutOf(tab1);
    d->nav2 = new Navigator(tab1);
    d->nav2->setObjectName(QStringLiteral("MyNavigator2"));
    d->nav2->setVisibleButtons({ NavButton::Delete, NavButton::Edit, NavButton::Post,
        NavButton::Cancel, NavButton::Refresh, NavButton::First, NavButton::Prior, NavButton::Next,
        NavButton::Last });
    d->nav2->setDataSource(d->selectedSource);
    l1->addWidget(d->nav2);
    d->gridT = new Grid(tab1);
    d->gridT->setObjectName(QStringLiteral("DBGridEhT"));
    d->gridT->setMultiSelect(true);
    d->gridT->setFrozenColumns(2);
    d->gridT->setFooterRows(1);
    // Unlike the candidate list, which starts read-only with whole-row selection, this list can be
    // edited from the start, and its navigator offers Delete and Edit to match.
    d->gridT->setReadOnly(false);
    d->gridT->setTitleHint(QStringLiteral("点击标题可排序"));
    d->gridT->setDataSource(d->selectedSource);
    l1->addWidget(d->gridT, 1);

    // Panel16: the options of the lists, on whichever personnel tab is active.
    d->panel16 = new QWidget(tab0);
    d->panel16->setObjectName(QStringLiteral("Panel16"));
    auto *pl = new QHBoxLayout(d->panel16);
    pl->setContentsMargins(2, 2, 2, 2);
    auto *opts = new QVBoxLayout;
    d->check1 = new QCheckBox(QStringLiteral("自动清除临时数据"), d->panel16);
    d->check1->setObjectName(QStringLiteral("CheckBox1"));
    d->check1->setChecked(true);
    d->check2 = new QCheckBox(QStringLiteral("自动清除选中名单"), d->panel16);
    d->check2->setObjectName(QStringLiteral("CheckBox2"));
    d->check2->setChecked(true);
    d->check3 = new QCheckBox(QStringLiteral("自动跳转自定义分组"), d->panel16);
    d->check3->setObjectName(QStringLiteral("CheckBox3"));
    opts->addWidget(d->check1);
    opts->addWidget(d->check2);
    opts->addWidget(d->check3);
    pl->addLayout(opts);
    d->clear = new QPushButton(QStringLiteral("清除"), d->panel16);
    d->clear->setObjectName(QStringLiteral("BitBtn2"));
    pl->addWidget(d->clear);
    d->personType = new QGroupBox(QStringLiteral("人员信息来源选项"), d->panel16);
    d->personType->setObjectName(QStringLiteral("person_type"));
    auto *tl = new QHBoxLayout(d->personType);
    d->sourceButtons = new QButtonGroup(d->personType);
    const QStringList sources = { QStringLiteral("人员"), QStringLiteral("出勤") };
    for (int i = 0; i < sources.size(); ++i) {
        auto *b = new QRadioButton(sources[i], d->personType);
        b->setObjectName(QStringLiteral("person_type_%1").arg(i));
        // The button id is the position in the list, so 人员 is 0 and 出勤 is 1; personSource returns
        // this id and person_typeClick compares it with 1.
        d->sourceButtons->addButton(b, i);
        tl->addWidget(b);
    }
    d->sourceButtons->button(0)->setChecked(true);
    d->personType->hide();
    pl->addWidget(d->personType);
    pl->addStretch(1);
    l0->addWidget(d->panel16);

    // Handlers.
    connect(d->sourceButtons, &QButtonGroup::idClicked, this, [this] { person_typeClick(); });
    connect(d->combo0, &QComboBox::currentTextChanged, this, [this] {
        if (!d->filling)
            ComboBox0Change();
    });
    connect(d->combo1, &QComboBox::currentTextChanged, this, [this] {
        if (!d->filling)
            ComboBox1Change();
    });
    connect(d->copy, &QPushButton::clicked, this, [this] { DBGridEhDblClick(); });
    connect(d->grid, &Grid::dblClick, this, [this] { DBGridEhDblClick(); });
    connect(d->grid, &Grid::keyPress, this,
        [this](int key, const QString &) { DBGridEh3KeyPress(key); });
    connect(d->clear, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    // Totals follow the selection: mouse-up and keys in either list (a key after the grid
    // has handled it) run the recalculation.
    for (Grid *g : { d->grid, d->gridT }) {
        connect(g, &Grid::mouseUp, this, [this, g] { d->recalc(g); });
        connect(g, &Grid::keyPress, this, [this, g](int key, const QString &) {
            // Return is left out because in the candidate list it already copies and recalculates
            // through DBGridEhDblClick. Other keys wait for the next turn of the event loop, when
            // the selection has moved; the grid is the timer's context, so a pending call is
            // dropped if the grid is destroyed.
            if (key != Qt::Key_Return && key != Qt::Key_Enter)
                QTimer::singleShot(0, g, [this, g] { d->recalc(g); });
        });
    }
    connect(d->selectedSource, &hostdb::DataSource::dataChange, this,
        [this] { DataSource1DataChange(); });
}

PersonnelLists::~PersonnelLists() = default;

void PersonnelLists::setHost(PersonnelHost *host)
{
    d->host = host;
}

// Needs a connection and both table names, otherwise nothing changes. With readCandidates false
// the candidate query is only prepared and stays closed, while the selected list is read in either
// case.
void PersonnelLists::initQueries(bool readCandidates)
{
    const QString snapshot = personnel::quoted(d->ctx.snapshotTable());
    const QString selected = personnel::quoted(d->ctx.selectedTable());
    if (!d->ctx.conn || snapshot.isEmpty() || selected.isEmpty())
        return;
    const QString candidates = QStringLiteral("select ry_no as 人员编号,ry_name as 姓名,dept_name as 部门 from ")
        + snapshot + QStringLiteral(" order by ry_no");
    if (readCandidates) {
        reloadCandidates(candidates);
    } else {
        // Reading every person here and again in the page switch doubled the opening's wait.
        d->temPerson->close();
        d->temPerson->setConnection(d->ctx.conn);
        d->temPerson->setSql(candidates);
    }
    reloadSelected();
}

// --- widgets ------------------------------------------------------------------------------

Grid *PersonnelLists::candidateGrid() const
{
    return d->grid;
}
Grid *PersonnelLists::selectedGrid() const
{
    return d->gridT;
}
hostdb::Dataset *PersonnelLists::candidateQuery() const
{
    return d->temPerson;
}
hostdb::Dataset *PersonnelLists::selectedQuery() const
{
    return d->tempQuery;
}
Navigator *PersonnelLists::candidateNavigator() const
{
    return d->nav5;
}
Navigator *PersonnelLists::selectedNavigator() const
{
    return d->nav2;
}
QComboBox *PersonnelLists::fieldChooser() const
{
    return d->combo0;
}
QComboBox *PersonnelLists::valueBox() const
{
    return d->combo1;
}
QCheckBox *PersonnelLists::clearTempOption() const
{
    return d->check1;
}
QCheckBox *PersonnelLists::clearListOption() const
{
    return d->check2;
}
QCheckBox *PersonnelLists::jumpGroupsOption() const
{
    return d->check3;
}
QGroupBox *PersonnelLists::personTypeGroup() const
{
    return d->personType;
}
QWidget *PersonnelLists::optionsPanel() const
{
    return d->panel16;
}
QTabWidget *PersonnelLists::pageControl() const
{
    return d->pc2;
}

void PersonnelLists::fillFieldChooser(const QStringList &captions)
{
    // Clearing and filling a box changes its current text, which would otherwise run the change
    // handlers. The guard restores the earlier value on return.
    const QScopedValueRollback filling(d->filling, true);
    d->combo0->clear();
    d->combo0->addItems(captions);
    // Adding items to an empty box selects the first one, so the choice is dropped before the
    // prompt text is written.
    d->combo0->setCurrentIndex(-1);
    d->combo0->setEditText(QStringLiteral("选择项目"));
    d->combo1->clear();
    d->combo1->setEditText(QStringLiteral("选择内容"));
}

void PersonnelLists::resetOptions()
{
    d->check1->setChecked(true);
    d->check2->setChecked(true);
    d->check3->setChecked(false);
}

QString PersonnelLists::pageKey() const
{
    return personnel::pageKey(d->host);
}

void PersonnelLists::chosenChanged(QObject *sender)
{
    d->recalc(sender);
}

bool PersonnelLists::candidatesActive() const
{
    // With no tab control the candidate list counts as the active one.
    return !d->pc2 || d->pc2->currentIndex() == 0;
}

Grid *PersonnelLists::workerGrid() const
{
    return candidatesActive() ? d->grid : d->gridT;
}

int PersonnelLists::personSource() const
{
    // checkedId is -1 when no button is checked, which is read as source 0.
    return std::max(0, d->sourceButtons->checkedId());
}

void PersonnelLists::setPersonSource(int index)
{
    // Every index other than 1 selects source 0, so 2 or -1 gives 人员. The list itself is not
    // reloaded; that takes a call to person_typeClick.
    if (QAbstractButton *b = d->sourceButtons->button(index == 1 ? 1 : 0))
        b->setChecked(true);
}

void PersonnelLists::setPersonSourceVisible(bool visible)
{
    d->personType->setVisible(visible);
}

void PersonnelLists::setCandidatesEditable(bool editable)
{
    d->grid->setReadOnly(!editable);
    // Row selection is the opposite of editing, since a single cell has to be reachable to be
    // edited. Selecting several rows stays on in both modes.
    d->grid->setRowSelect(!editable);
    d->grid->setMultiSelect(true);
}

// --- queries -----------------------------------------------------------------------------

void PersonnelLists::reloadCandidates(const QString &sql, const hostdb::Params &params)
{
    const QScopedValueRollback quiet(d->quiet, true);
    // The widths have to be read before clearColumns discards the columns that hold them.
    const QString widths = d->grid->columnWidths();
    d->grid->clearSelection();
    // The grid is detached while the dataset closes and changes its statement, so the columns are
    // built afresh from the new result when the source is attached again.
    d->grid->setDataSource(nullptr);
    d->grid->clearColumns();
    d->temPerson->close();
    d->temPerson->setConnection(d->ctx.conn);
    d->temPerson->setSql(sql);
    // Parameters are set after the statement that names them and before the open that uses them,
    // such as riqi for the attendance list.
    for (auto it = params.named.begin(); it != params.named.end(); ++it)
        d->temPerson->setParam(it.key(), it.value());
    // A failed open is reported but does not end the reload: the grid still gets its source,
    // footers and widths back.
    if (!d->temPerson->open())
        d->reportOpenFailure(d->temPerson);
    d->grid->setDataSource(d->personSource);
    personnel::setFooters(d->grid, false);
    d->grid->setColumnWidths(widths); // columns of the same name keep their widths
}

void PersonnelLists::reloadSelected()
{
    const QString selected = personnel::quoted(d->ctx.selectedTable());
    if (!d->ctx.conn || selected.isEmpty())
        return;
    const QScopedValueRollback quiet(d->quiet, true);
    // The table name is appended directly, so the host's text must end in "from " just as the
    // built-in one does.
    const QString list = d->host ? d->host->selectList()
                                 : QStringLiteral("select ry_no as 人员编号,ry_name as 姓名,"
                                                  "dept_name as 部门,dept_bjzu as 班组 from ");
    const QString widths = d->gridT->columnWidths();
    d->gridT->clearSelection();
    d->gridT->setDataSource(nullptr);
    d->gridT->clearColumns();
    d->tempQuery->close();
    d->tempQuery->setConnection(d->ctx.conn);
    d->tempQuery->setSql(list + selected);
    if (!d->tempQuery->open())
        d->reportOpenFailure(d->tempQuery);
    d->gridT->setDataSource(d->selectedSource);
    personnel::setFooters(d->gridT, true);
    d->gridT->setColumnWidths(widths);
    // Called directly so that the tab title is brought up to date at the end of every reload,
    // including one whose open failed.
    DataSource1DataChange();
}

// --- handlers -------------------------------------------------------------------------------

void PersonnelLists::person_typeClick()
{
    const QString snapshot = personnel::quoted(d->ctx.snapshotTable());
    if (!d->ctx.conn || snapshot.isEmpty())
        return;
    const int page = d->host ? d->host->pageIndex() : 0;
    const QString dateText = d->host ? d->host->inputDateText() : QString();
    // An empty text means today. Otherwise the text must have the form 2024-03-05; anything else
    // yields an invalid date. Only the attendance statement uses the day, bound as riqi.
    const QDate day = dateText.isEmpty()
        ? QDate::currentDate()
        : QDate::fromString(dateText, QStringLiteral("yyyy-MM-dd"));
    if (personSource() == 1) {
        reloadCandidates(personnel::attendanceStatement(d->host, page, snapshot),
            hostdb::Params(QVariantMap { { QStringLiteral("riqi"), day } }));
    } else {
        reloadCandidates(
            personnel::selectList(d->host, page) + snapshot + QStringLiteral("  order by ry_no"));
    }
    // Stored widths are loaded after the reload because it rebuilds the columns. The key is the
    // host's page key with W added, so each page key has its own widths.
    GetGridwidth(personnel::pageKey(d->host) + u'W', d->ctx.conn, d->grid);
}

void PersonnelLists::DataSource1DataChange()
{
    if (!d->pc2 || d->pc2->count() < 2)
        return;
    // A closed dataset counts as 0, so the title reads 已选择人员0人; with 12 rows it reads 已选择人员12人.
    const int n = d->tempQuery->isOpen() ? d->tempQuery->rowCount() : 0;
    d->pc2->setTabText(1, QStringLiteral("已选择人员") + QString::number(n) + QStringLiteral("人"));
}

void PersonnelLists::PageControl2Change()
{
    if (!d->pc2)
        return;
    QWidget *page = d->pc2->currentWidget();
    // The panel is moved only when it sits on another page, so a repeated call for the same page
    // does not add it to the layout again.
    if (page && d->panel16->parentWidget() != page) {
        if (auto *layout = qobject_cast<QBoxLayout *>(page->layout())) {
            layout->addWidget(d->panel16);
        } else {
            // Without a box layout the panel is placed by hand along the bottom edge. A page 300
            // high and a panel 60 high give y = 240; a page lower than the panel gives 0, which
            // keeps the panel's top visible.
            d->panel16->setParent(page);
            d->panel16->adjustSize();
            d->panel16->move(0, std::max(0, page->height() - d->panel16->height()));
        }
        // Qt hides a widget when setParent gives it a new parent, so it has to be shown again.
        d->panel16->show();
    }
    if (d->host)
        d->host->recalc(nullptr);
    if (!d->ctx.conn)
        return;
    // Candidate widths are stored per page key, while the selected list has one fixed key for all
    // pages.
    const int index = d->pc2->currentIndex();
    if (index == 0)
        GetGridwidth(personnel::pageKey(d->host) + u'W', d->ctx.conn, d->grid);
    else if (index == 1)
        GetGridwidth(QStringLiteral("DBGridEhTW"), d->ctx.conn, d->gridT);
}

void PersonnelLists::DBGridEh3KeyPress(int key)
{
    // Key_Return is the main key and Key_Enter the one on the keypad; both act like a double
    // click.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        DBGridEhDblClick();
}

void PersonnelLists::DBGridEhDblClick()
{
    // The copy comes first so that the host's recalculation already sees the people just added.
    copyToSelected();
    if (d->host)
        d->host->recalc(nullptr);
}

} // namespace korvex
