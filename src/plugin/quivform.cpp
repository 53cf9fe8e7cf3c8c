#include "quivform.h"
#include <attendance/attendance.h>

#include "windowkeys.h"

#include <allocation/allocationpages.h>
#include <allocation/batchgenerator.h>
#include <allocation/batchlist.h>
#include <allocation/minwage.h>
#include <allocation/wagepreview.h>
#include <gradeoutput/gradeoutput.h>
#include <gradeoutput/gradetables.h>
#include <options/gridmenu.h>
#include <options/pluginoptions.h>
#include <personnel/personnelgroups.h>
#include <personnel/personnellists.h>
#include <tplus/tplusroom.h>

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/datetyping.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/fieldeditors.h>
#include <host/widgets/grid.h>
#include <host/widgets/navigator.h>

#include <QCloseEvent>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace korvex {

namespace {

const char *const kPersonnelTabNames[5]
    = { "TabSheet3", "TabSheet4", "TabSheet5", "TabSheet6", "TabSheet7" };
const char *const kPersonnelTabCaptions[5]
    = { "备选人员区", "已选择人员", "选项设置", "自定义分组", "选项" };
const char *const kFunctionCaptions[4]
    = { "确认产量(F1)", "计算分摊(F2)", "测算日薪(F3)", "审核并生成工资(F4)" };

QDateEdit *makeDateEdit(const char *name, QWidget *parent)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setDate(QDate::currentDate());
    tessik::typeDatesAsWritten(edit);
    return edit;
}

} // namespace

QuivForm::QuivForm(const PluginContext &ctx, QWidget *parent)
    : QMainWindow(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("QuivForm"));
    setWindowTitle(m_ctx.caption);
    buildLayout();
    buildRooms();
    wireHandlers();
    m_keys = new WindowKeys(this);
}

QuivForm::~QuivForm()
{
    // The rooms hold references to the context, a member of this window: they go first, and
    // no signal of a widget being torn down may reach a handler of this window any more.
    for (const QMetaObject::Connection &link : std::as_const(m_links))
        disconnect(link);
    delete m_keys;
    delete m_options;
    delete m_grade;
    delete m_groups;
    delete m_generator;
    delete m_batches;
    delete m_pages;
    delete m_personnel;
    m_keys = nullptr;
    m_options = nullptr;
    m_grade = nullptr;
    m_groups = nullptr;
    m_generator = nullptr;
    m_batches = nullptr;
    m_pages = nullptr;
    m_personnel = nullptr;
}

void QuivForm::buildLayout()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Panel0"));
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(2, 2, 2, 0);
    setCentralWidget(central);

    // Upper half: allocation pages on the left, personnel tabs on the right; the lower half
    // holds the batch bar and the bottom tabs. The main splitter lies between them.
    auto *mainSplitter = new QSplitter(Qt::Vertical, central);
    mainSplitter->setObjectName(QStringLiteral("Splitter1"));
    mainSplitter->setChildrenCollapsible(false);
    centralLayout->addWidget(mainSplitter);

    auto *upper = new QSplitter(Qt::Horizontal, mainSplitter);
    upper->setObjectName(QStringLiteral("Splitter2"));
    upper->setChildrenCollapsible(false);
    m_splitters << mainSplitter << upper;

    m_pageControl1 = new QTabWidget(upper);
    m_pageControl1->setObjectName(QStringLiteral("PageControl1"));
    for (int page = 0; page < 7; ++page) {
        auto *sheet = new QWidget(m_pageControl1);
        sheet->setObjectName(QStringLiteral("TabSheet_P%1").arg(page + 1));
        m_pageControl1->addTab(sheet, AllocationPages::pageCaption(page));
    }

    m_pageControl2 = new QTabWidget(upper);
    m_pageControl2->setObjectName(QStringLiteral("PageControl2"));
    for (int i = 0; i < 5; ++i) {
        auto *sheet = new QWidget(m_pageControl2);
        sheet->setObjectName(QString::fromLatin1(kPersonnelTabNames[i]));
        m_personnelTabs[size_t(i)] = sheet;
        m_pageControl2->addTab(sheet, QString::fromUtf8(kPersonnelTabCaptions[i]));
    }
    upper->addWidget(m_pageControl1);
    upper->addWidget(m_pageControl2);
    upper->setStretchFactor(0, 3);
    upper->setStretchFactor(1, 2);

    auto *lower = new QWidget(mainSplitter);
    lower->setObjectName(QStringLiteral("Panel2"));
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(2);

    auto *bar = new QWidget(lower);
    bar->setObjectName(QStringLiteral("Panel1"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(2, 2, 2, 2);
    auto *fromLabel = new QLabel(QStringLiteral("日期从"), bar);
    m_dateFrom = makeDateEdit("DateTimePicker1", bar);
    auto *toLabel = new QLabel(QStringLiteral("到"), bar);
    m_dateTo = makeDateEdit("DateTimePicker2", bar);
    m_refresh = new QPushButton(QStringLiteral("查询"), bar);
    m_refresh->setObjectName(QStringLiteral("BitBtn1"));
    m_navigator = new tessik::Navigator(bar);
    m_navigator->setObjectName(QStringLiteral("MyNavigator1"));
    m_navigator->setEditorMode(true);
    m_chuqin = new QPushButton(QStringLiteral("出勤与拓展"), bar);
    m_chuqin->setObjectName(QStringLiteral("chuqin"));
    barLayout->addWidget(fromLabel);
    barLayout->addWidget(m_dateFrom);
    barLayout->addWidget(toLabel);
    barLayout->addWidget(m_dateTo);
    barLayout->addWidget(m_refresh);
    barLayout->addSpacing(8);
    barLayout->addWidget(m_navigator);
    barLayout->addStretch(1);
    barLayout->addWidget(m_chuqin);
    lowerLayout->addWidget(bar);

    m_pageControl3 = new QTabWidget(lower);
    m_pageControl3->setObjectName(QStringLiteral("PageControl3"));
    m_batchTab = new QWidget(m_pageControl3);
    m_batchTab->setObjectName(QStringLiteral("TabSheet10"));
    m_pageControl3->addTab(m_batchTab, QStringLiteral("集体计件"));
    m_tplusTab = new QWidget(m_pageControl3);
    m_tplusTab->setObjectName(QStringLiteral("TabSheet11"));
    m_pageControl3->addTab(m_tplusTab, QStringLiteral("用友T+12.20"));
    lowerLayout->addWidget(m_pageControl3, 1);

    // The T+ bar; extraction and summaries build into the rest of the sheet.
    auto *tplusLayout = new QVBoxLayout(m_tplusTab);
    tplusLayout->setContentsMargins(0, 0, 0, 0);
    auto *tplusBar = new QWidget(m_tplusTab);
    tplusBar->setObjectName(QStringLiteral("Panel13"));
    auto *tplusBarLayout = new QHBoxLayout(tplusBar);
    tplusBarLayout->setContentsMargins(2, 2, 2, 2);
    m_fun[4] = new QPushButton(QStringLiteral("导入入库单"), tplusBar);
    m_fun[4]->setObjectName(QStringLiteral("FUN5"));
    tplusBarLayout->addWidget(m_fun[4]);
    tplusBarLayout->addStretch(1);
    tplusLayout->addWidget(tplusBar);
    tplusLayout->addStretch(1);

    mainSplitter->addWidget(upper);
    mainSplitter->addWidget(lower);
    mainSplitter->setStretchFactor(0, 3);
    mainSplitter->setStretchFactor(1, 2);

    // Status bar: four panels; 1 the version, 2 the duration of the last generation.
    QStatusBar *bar0 = statusBar();
    bar0->setObjectName(QStringLiteral("StatusBar1"));
    bar0->setSizeGripEnabled(false);
    const int widths[4] = { 160, 320, 260, 0 };
    for (int i = 0; i < 4; ++i) {
        auto *panel = new QLabel(bar0);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        if (widths[i] > 0)
            panel->setMinimumWidth(widths[i]);
        bar0->addWidget(panel, widths[i] > 0 ? 0 : 1);
        m_status[size_t(i)] = panel;
    }
}

void QuivForm::buildRooms()
{
    m_personnel = new PersonnelLists(m_ctx, m_pageControl2, this);
    m_pages = new AllocationPages(m_ctx, m_pageControl1, m_personnel, m_personnelTabs[2], this);
    m_personnel->setHost(m_pages);
    m_batches = new BatchList(m_ctx, m_batchTab, m_navigator, m_dateFrom, m_dateTo, this);
    m_generator = new BatchGenerator(
        m_ctx, this, m_pages, m_personnel, m_batches,
        [this](int panel, const QString &text) { setStatusText(panel, text); }, this);
    m_options = new PluginOptions(
        m_ctx, m_pages, m_personnel, m_personnelTabs[4], [this] { close(); }, this);

    // The page 7 commands sit in a bar on the batch list's grade tab.
    QWidget *gradeTab = m_batches->gradeTab();
    auto *gradeLayout = qobject_cast<QVBoxLayout *>(gradeTab->layout());
    if (!gradeLayout && !gradeTab->layout()) {
        gradeLayout = new QVBoxLayout(gradeTab);
        gradeLayout->setContentsMargins(0, 0, 0, 0);
    }
    auto *funBar = new QWidget(gradeTab);
    funBar->setObjectName(QStringLiteral("Panel_FUN"));
    auto *funLayout = new QHBoxLayout(funBar);
    funLayout->setContentsMargins(2, 2, 2, 2);
    for (int i = 0; i < 4; ++i) {
        m_fun[size_t(i)] = new QPushButton(QString::fromUtf8(kFunctionCaptions[i]), funBar);
        m_fun[size_t(i)]->setObjectName(QStringLiteral("FUN%1").arg(i + 1));
        // Each command waits for the one before it; confirming output comes first.
        m_fun[size_t(i)]->setEnabled(i == 0);
        funLayout->addWidget(m_fun[size_t(i)]);
    }
    funLayout->addStretch(1);
    if (gradeLayout) {
        gradeLayout->insertWidget(0, funBar);
        if (gradeLayout->count() == 1)
            gradeLayout->addStretch(1);
    } else if (gradeTab->layout()) {
        gradeTab->layout()->addWidget(funBar);
    }

    // The T+ stock-in tab of page 7; it reaches the batch list and page 7 through its links.
    // The batch list on a page 7 batch (0: the current one), with the tab "产品等级数量".
    auto showPage7Batch = [this](qint64 groupId) {
        if (groupId > 0) {
            m_batches->BitBtn1Click();
            hostdb::Dataset *group = m_batches->groupQuery();
            if (!group->locate(QStringLiteral("GP_ID"), groupId)) {
                const QDate day = m_ctx.conn
                                      ->query(QStringLiteral("select riqi from F_GroupPW where GP_ID=?"),
                                          { groupId })
                                      .rows.value(0).value(0).toDate();
                if (day.isValid()) {
                    m_dateFrom->setDate(qMin(m_dateFrom->date(), day));
                    m_dateTo->setDate(qMax(m_dateTo->date(), day));
                    m_batches->BitBtn1Click();
                    group->locate(QStringLiteral("GP_ID"), groupId);
                }
            }
        }
        m_pageControl3->setCurrentWidget(m_batchTab);
        if (QTabWidget *inner = m_batches->innerTabs())
            inner->setCurrentWidget(m_batches->gradeTab());
    };
    TPlusLinks links;
    // A new selection: the batch shown, and page 7's grade quantities by department re-read.
    links.batchMade = [this, showPage7Batch](qint64 groupId) {
        showPage7Batch(groupId);
        reopenGradeQuantities();
    };
    links.showBatchOfVoucher = [this, showPage7Batch](const QVariant &voucherId) {
        hostdb::Dataset *group = m_batches->groupQuery();
        if (!group->isOpen() || !group->hasField(QStringLiteral("VoucherID")))
            return false;
        const int field = group->fieldIndex(QStringLiteral("VoucherID"));
        const QString wanted = voucherId.toString();
        for (int row = 0; row < group->rowCount(); ++row)
            if (group->value(row, field).toString().startsWith(wanted, Qt::CaseInsensitive)) {
                group->setCurrentRow(row);
                showPage7Batch(0);
                return true;
            }
        return false;
    };
    links.inputRecordChanged = [this] { m_pages->inputQuery()->refresh(); };
    links.productProcesses = [this](const QString &sql, const QVariant &code) {
        hostdb::Dataset *processes = m_grade ? m_grade->processQuery() : nullptr;
        if (!processes)
            return;
        processes->close();
        processes->setSql(sql);
        processes->setParam(QStringLiteral("ip_no"), code);
        processes->open();
        if (tessik::Grid *grid = m_grade->processGrid()) {
            tessik::GetGridTitle(QStringLiteral("DBGridEh_bvgxT"), m_ctx.conn, grid);
            tessik::GetGridwidth(QStringLiteral("DBGridEh_bvgxW"), m_ctx.conn, grid);
        }
    };
    // The first extraction on this database made the tables page 7 waits for: its setup,
    // skipped at the page's entry, follows now (once). The parameters were loaded into the
    // fields at the entry; what the clerk has typed into them since stays.
    links.fetched = [this] {
        if (m_grade && m_pages->pageIndex() == 6 && !m_grade->gradeQuery()->isOpen())
            m_grade->pageSetup(false);
    };
    auto *tplus = new TPlusRoom(m_ctx, m_tplusTab, m_pages->tplusPanel(), m_fun[4], links, this);
    tplus->setObjectName(QStringLiteral("TPlusRoom"));

    // Page 7: the quality-grade output builds into the page, its group "分摊相关" and the tab.
    GradeOutput::Places places;
    if (QLineEdit *field = m_pages->numberField(QStringLiteral("GWLEdit6")))
        places.allocationGroup = field->parentWidget();
    places.page = m_pageControl1->widget(6);
    places.gradeTab = gradeTab;
    places.fun = m_fun;
    places.showStockInTab = [this] {
        m_pageControl3->setTabVisible(m_pageControl3->indexOf(m_tplusTab), true);
        if (QTabWidget *inner = m_batches->innerTabs())
            inner->setTabVisible(inner->indexOf(m_batches->gradeTab()), true);
        m_pageControl3->setCurrentWidget(m_tplusTab);
    };
    m_grade = new GradeOutput(m_ctx, m_pages, m_personnel, m_batches, places, this);
    m_tplus = tplus;
    // What page 7 asks of the stock-in room: whether vouchers were fetched, the grade
    // quantities by department from the chosen summary lines (else the batch's own lines),
    // and the summary lines that are not processed yet when it wants a choice.
    m_grade->hasVouchers = [tplus] { return tplus->hasVouchers(); };
    m_grade->refillDeptTable = [this, tplus] {
        const QVariant batch = m_grade->currentBatch();
        if (!tplus->fillGradeQuantitiesFromChosen(batch.isNull() ? 0 : batch.toLongLong()))
            gradetables::refillDeptTable(m_ctx, batch);
    };
    // The share options around F3 and F4: the workers below the minimum wage, the wages
    // shown before they are written.
    m_grade->afterEstimate = [this](const QVariant &batch) { minwage::checkEstimate(m_ctx, batch, this); };
    m_grade->beforeWages = [this](const QVariant &batch) {
        return wagepreview::ask(m_ctx, batch, m_pages->shareOptions());
    };
    m_grade->askForVouchers = [this, tplus] {
        m_pageControl3->setCurrentWidget(m_tplusTab);
        tplus->showOpenLines();
    };
    // A deleted page 7 batch leaves nothing of its choice on the page.
    m_links << connect(m_generator, &BatchGenerator::batchDeleted, this, [this](qint64, int pageType) {
        if (pageType == 6)
            page7BatchDeleted();
    });
    // The batch's stock-in list: its chosen lines prepared again for a further process.
    if (tessik::Grid *stockIn = m_grade->stockInGrid())
        m_links << connect(stockIn, &tessik::Grid::dblClick, this, [this, tplus, stockIn] {
            const QVariant batch = m_grade->currentBatch();
            tplus->DBGridEh_SelectRKDblClick(stockIn, batch.isNull() ? 0 : batch.toLongLong());
            reopenGradeQuantities();
        });

    // The saved groups of the user on the tab "自定义分组", and the lists' menu PopupMenu2.
    m_groups = new PersonnelGroups(m_ctx, m_personnel, m_personnelTabs[3], this);
    m_groups->setBatchGrid(m_batches->batchGrid());
    m_groupQuery = m_groups->groupQuery();
    m_groupSource = m_groups->groupSource();
    m_memberQuery = m_groups->memberQuery();

    // The grid context menu PopupMenu1 on every grid that carries it (the groups' member list
    // included).
    (new GridMenu(m_ctx, tplus, this, this))->attachAll(this);

    // Splitters inside the allocation pages take part in the layout upkeep as well.
    for (QSplitter *splitter : m_pageControl1->findChildren<QSplitter *>())
        if (!m_splitters.contains(splitter))
            m_splitters << splitter;
}

void QuivForm::reopenGradeQuantities()
{
    hostdb::Dataset *dept = m_grade ? m_grade->deptQuery() : nullptr;
    if (!dept || dept->sql().isEmpty())
        return;
    dept->close();
    dept->open();
}

void QuivForm::followBatchState()
{
    if (m_grade)
        m_grade->followBatchState();
}

void QuivForm::page7BatchDeleted()
{
    hostdb::Connection *conn = m_ctx.conn;
    if (!conn || !m_grade)
        return;
    // The product and quantity of the choice (the input record, while page 7 is the page: on
    // the other pages it holds what the clerk types), the grade quantities by department and
    // the grades still being prepared: they came from the batch's lines, now free again.
    if (m_pages->pageIndex() == 6) {
        hostdb::Dataset *input = m_pages->inputQuery();
        if (input && input->isEditing())
            input->cancel();
        if (tessik::TableExists(m_ctx.inputTable(), conn))
            tessik::RunSqlCommand(QStringLiteral("delete from ") + m_ctx.inputTable(), conn);
        if (input && input->isOpen())
            input->refresh();
    }
    for (const QString &table : { m_ctx.gradeDeptTable(), m_ctx.gradeTable() })
        if (!table.isEmpty() && tessik::TableExists(table, conn))
            tessik::RunSqlCommand(QStringLiteral("delete from ") + table, conn);
    for (hostdb::Dataset *list : { m_grade->deptQuery(), m_grade->gradeQuery() })
        if (list && list->isOpen())
            list->refresh();
    // Its summary lines are free again and no longer ticked.
    if (m_tplus) {
        if (hostdb::Dataset *lines = m_tplus->summaryLines(); lines && lines->isOpen())
            lines->refresh();
        if (tessik::Grid *grid = m_tplus->summaryLineGrid())
            grid->clearSelection();
    }
}

void QuivForm::wireHandlers()
{
    m_links << connect(m_navigator, &tessik::Navigator::datasetEditor, m_generator,
        &BatchGenerator::MyNavigator1DatasetEditor);
    m_links << connect(
        m_navigator, &tessik::Navigator::clicked, m_batches, &BatchList::MyNavigator1Click);
    m_links << connect(
        m_refresh, &QPushButton::clicked, m_batches, [this] { m_batches->BitBtn1Click(); });
    m_links << connect(m_pageControl1, &QTabWidget::currentChanged, m_pages,
        [this](int) { m_pages->PageControl1Change(); });
    m_links << connect(m_pageControl2, &QTabWidget::currentChanged, m_personnel,
        [this](int) { m_personnel->PageControl2Change(); });
    m_links << connect(m_pageControl3, &QTabWidget::currentChanged, m_batches,
        [this](int index) { m_batches->setNavigatorFor(m_pages->pageIndex(), index == 0); });
    // The T+ tab and the grade quantities belong to page 7 and are hidden on the other pages.
    m_links << connect(m_pages, &AllocationPages::pageSwitched, this, [this](int page) {
        const bool page7 = page == 6;
        m_pageControl3->setTabVisible(m_pageControl3->indexOf(m_tplusTab), page7);
        if (QTabWidget *inner = m_batches->innerTabs())
            inner->setTabVisible(inner->indexOf(m_batches->gradeTab()), page7);
        if (page7) {
            m_pageControl3->setCurrentWidget(m_tplusTab);
            // The page's own setup follows the stock-in steps unless they stop it (desktop
            // database, no T+ system on the server).
            if (!m_tplus || m_tplus->pageEntered())
                m_grade->pageSetup();
        }
    });
    m_links << connect(m_fun[0], &QPushButton::clicked, this, &QuivForm::FUN1Click);
    m_links << connect(m_fun[1], &QPushButton::clicked, this, &QuivForm::FUN2Click);
    m_links << connect(m_fun[2], &QPushButton::clicked, this, &QuivForm::FUN3Click);
    m_links << connect(m_fun[3], &QPushButton::clicked, this, &QuivForm::FUN4Click);
    m_links << connect(m_chuqin, &QPushButton::clicked, this, &QuivForm::chuqinClick);
    for (QSplitter *splitter : m_splitters)
        m_links << connect(
            splitter, &QSplitter::splitterMoved, this, [this](int, int) { relayoutInputPanel(); });
    // Typed input: a field committed in either panel; a new batch header holds it.
    for (tessik::EntryPanel *panel : { m_pages->inputPanel(), m_pages->itemsPanel() })
        if (panel)
            m_links << connect(panel, &tessik::EntryPanel::fieldCommitted, this,
                [this](const QString &) { m_typedSinceBatch = true; });
    m_links << connect(m_batches->groupQuery(), &hostdb::Dataset::rowInserted, this,
        [this](int) { m_typedSinceBatch = false; });
}

QStringList QuivForm::unsavedInput() const
{
    QStringList captions;
    const auto add = [&captions](const QString &caption) {
        if (!captions.contains(caption))
            captions << caption;
    };
    for (tessik::EntryPanel *panel : { m_pages->inputPanel(), m_pages->itemsPanel() }) {
        if (!panel)
            continue;
        for (tessik::FieldEditor *editor : panel->editors()) {
            auto *basic = qobject_cast<tessik::BasicFieldEditor *>(editor);
            QWidget *edit = editor->editWidget();
            if (!basic || !edit || !edit->isEnabled())
                continue;
            // A zero is what the page's recalculation writes by itself.
            const QString text = basic->text().trimmed();
            bool number = false;
            const double value = text.toDouble(&number);
            const bool holdsValue = !text.isEmpty() && !(number && value == 0.0);
            if (basic->holdsTypedText() || (m_typedSinceBatch && holdsValue))
                add(editor->def.caption.trimmed().isEmpty() ? editor->def.field
                                                            : editor->def.caption.trimmed());
        }
    }
    // A record being edited in a list (a cell typed, a group renamed) and not saved yet. The
    // two panels' records are the editors' (the page's recalculation writes into them too).
    for (tessik::Grid *grid : findChildren<tessik::Grid *>()) {
        hostdb::Dataset *ds = grid->dataset();
        if (ds && ds != m_pages->inputQuery() && ds != m_pages->itemsQuery() && ds->isOpen()
            && ds->isEditing() && ds->isModified())
            add(QStringLiteral("正在编辑的记录"));
    }
    return captions;
}

bool QuivForm::closeByEscape()
{
    const QStringList unsaved = unsavedInput();
    if (!unsaved.isEmpty()
        && tessik::messages().messageDlg(QStringLiteral("有尚未生成计件的输入：%1。\r确定要关闭%2吗？")
                                             .arg(unsaved.mid(0, 6).join(QStringLiteral("、"))
                                                     + (unsaved.size() > 6 ? QStringLiteral("等")
                                                                           : QString()),
                                                 windowTitle()),
               tessik::MsgType::Confirmation, tessik::Yes | tessik::No, tessik::No)
            != tessik::Yes)
        return false;
    close();
    return !isVisible();
}

QWidget *QuivForm::personnelTab(int index) const
{
    return index >= 0 && index < 5 ? m_personnelTabs[size_t(index)] : nullptr;
}

QPushButton *QuivForm::functionButton(int number) const
{
    return number >= 1 && number <= 5 ? m_fun[size_t(number - 1)] : nullptr;
}

QString QuivForm::statusText(int panel) const
{
    return panel >= 0 && panel < 4 ? m_status[size_t(panel)]->text() : QString();
}

void QuivForm::setStatusText(int panel, const QString &text)
{
    if (panel >= 0 && panel < 4)
        m_status[size_t(panel)]->setText(text);
}

// The page 7 commands belong to the quality-grade output; each is run only by a user who
// holds its function right.
void QuivForm::FUN1Click()
{
    if (m_ctx.functionCommand(QStringLiteral("FUN1")))
        m_grade->FUN1Click();
}
// Sharing out and paying change the state of the summary lines: their list is read again.
void QuivForm::FUN2Click()
{
    if (!m_ctx.functionCommand(QStringLiteral("FUN2")))
        return;
    m_grade->FUN2Click();
    if (m_tplus)
        m_tplus->rereadSummaryLines();
}
void QuivForm::FUN3Click()
{
    if (m_ctx.functionCommand(QStringLiteral("FUN3")))
        m_grade->FUN3Click();
}
void QuivForm::FUN4Click()
{
    if (!m_ctx.functionCommand(QStringLiteral("FUN4")))
        return;
    m_grade->FUN4Click();
    if (m_tplus)
        m_tplus->rereadSummaryLines();
}

void QuivForm::chuqinClick()
{
    attendance::TAttendance::chuqinClick(&m_ctx);
}

void QuivForm::relayoutInputPanel()
{
    // The input record panel's editors are made anew from the same field list, so that they
    // flow into the new width.
    tessik::EntryPanel *panel = m_pages ? m_pages->inputPanel() : nullptr;
    if (!panel)
        return;
    QList<tessik::FieldDef> fields;
    for (tessik::FieldEditor *editor : panel->editors())
        fields << editor->def;
    if (fields.isEmpty())
        return;
    panel->ControlFree();
    panel->ControlCreate(fields);
}

void QuivForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_sized || m_splitters.size() < 2)
        return;
    // First showing: the pages take the larger part of the width, the upper half the larger
    // part of the height.
    m_sized = true;
    QSplitter *mainSplitter = m_splitters.at(0);
    QSplitter *upper = m_splitters.at(1);
    const int w = upper->width();
    const int h = mainSplitter->height();
    // The seven page tabs are read in full (no scroll arrows) whenever the personnel side
    // keeps the width its own tabs need.
    const int tabs = m_pageControl1->tabBar()->sizeHint().width() + 2 * upper->handleWidth() + 8;
    const int personnel = m_pageControl2->tabBar()->sizeHint().width() + 8;
    const int left = std::clamp(tabs, w * 56 / 100, std::max(w * 56 / 100, w - personnel));
    upper->setSizes({ left, w - left });
    mainSplitter->setSizes({ h * 64 / 100, h - h * 64 / 100 });
}

void QuivForm::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    if (!event->spontaneous())
        emit hidden();
}

} // namespace korvex
