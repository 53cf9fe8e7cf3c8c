/*
 * Runs the attendance window: one day's rows of the attendance table in an editable grid, chosen
 * with a calendar, with commands that generate, fill, clear, import, print and account them. One
 * dataset, m_sheet, feeds the grid, navigator, search and import; the calendar, the display modes
 * and the commands change its statement or its rows and then recompute the footers. A command that
 * touches the rows first calls pendingSaved(), so an open edit is posted before the statement is
 * replaced. chuqinClick() is the entry: it creates the window once, prepares the connection, binds
 * the user and shows the window, and closing asks about unsaved input.
 */
#include "attendance.h"
#include "accountingpage.h"
#include "attendanceops.h"
#include "attendancereport.h"
#include "conditiondialog.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/report/gridprint.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/tools/keyedimport.h>
#include <host/widgets/grid.h>
#include <host/widgets/mydesign.h>
#include <host/widgets/mysearch.h>
#include <host/widgets/navigator.h>
#include <host/widgets/sidepanel.h>
#include <host/widgets/windowplace.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace korvex::attendance {

namespace {

// The settings file, and its section, that hold the day loaded last; loadDay() writes it and
// FormShow() reads it back.
const QString kSettingsFile = QStringLiteral("Usertem.ini");
const QString kDisplay = QStringLiteral("display");
// The constructor sets this as the object name and instance() searches the top-level windows for
// it, so both must keep using the same constant.
const QString kObjectName = QStringLiteral("Attendance");

// A QPointer turns null when the window is destroyed, so instance() cannot hand out a dangling
// pointer.
QPointer<TAttendance> g_attendance;

// The tag property carries the command number that ToolButtonClick() switches on, which lets
// several buttons share one handler.
QPushButton *tagButton(const QString &name, const QString &caption, int tag, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setProperty("tag", tag);
    return b;
}

// Matches by containment, so a dictionary type with more text around one of these words still
// counts as a number. pasteText() uses it to decide which cells must look numeric; an unknown or
// empty type gives false and the cell is not checked.
bool isNumberType(const QString &type)
{
    return type.contains(QStringLiteral("货币")) || type.contains(QStringLiteral("整数"))
        || type.contains(QStringLiteral("数值")) || type.contains(QStringLiteral("浮点"));
}

} // namespace

// Builds the widgets and connections without touching the connection: chuqinClick() calls
// prepareEnvironment() and bindAndShow() afterwards, and the handlers that need the database test
// m_ctx themselves.
TAttendance::TAttendance(const PluginContext *ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(kObjectName);
    setWindowTitle(QStringLiteral("员工出勤明细表"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setSizeGripEnabled(true);

    // The dataset and its source come before the panels because buildRight() hands m_source to the
    // navigator, the grid, the search and the import.
    m_sheet = new hostdb::Dataset(this);
    m_sheet->setObjectName(QStringLiteral("ADOQuery1"));
    m_source = new hostdb::DataSource(m_sheet, this);
    m_source->setObjectName(QStringLiteral("DataSource1"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(m_pages);
    auto *page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("TabSheet1"));
    m_pages->addTab(page, QStringLiteral("单日出勤明细表"));
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    auto *left = new QWidget(page);
    auto *right = new QWidget(page);
    buildLeft(left);
    // Has to run before the clipboard actions below, which are added to the m_grid it creates.
    buildRight(right);
    pageLayout->addWidget(left);
    pageLayout->addWidget(right, 1);
    m_accounting = new TAccountingPage(m_pages);
    // A function rather than a date is passed, so the page asks for the calendar's day at the
    // moment it needs it and follows later changes.
    m_accounting->setDayProvider([this] { return day(); });

    // The sheet's data changes: edit rights when a row enters the edit state, the host's
    // field-change rules for every changed field.
    connect(m_sheet, &hostdb::Dataset::stateChanged, this, [this](hostdb::Dataset::State state) {
        // Only the entry into the edit state of an existing row is examined. If either test
        // answers true, the edit is cancelled at once, before the user can type; the state change
        // this causes is not Edit, so it ends at the first condition.
        if (state != hostdb::Dataset::State::Edit || m_sheet->isEmpty() || !m_ctx)
            return;
        if (tessik::MyEdit_del(QString(), m_sheet, false)
            || tessik::Checkfunc(m_ctx->user, kTable, QStringLiteral("修改"), m_ctx->conn))
            m_sheet->cancel();
    });
    // The isEditing() test keeps the field-change rules to changes made inside an edit.
    connect(m_sheet, &hostdb::Dataset::fieldChanged, this, [this](const QString &field) {
        if (m_ctx && m_sheet->isEditing())
            tessik::Mygetchange(m_sheet, field, kTable, QString(), m_ctx->conn);
    });

    // Clipboard actions on the sheet grid.
    const struct { const char16_t *caption; QKeySequence::StandardKey key; int tag; } actions[] = {
        { u"剪切", QKeySequence::Cut, 1 }, { u"复制", QKeySequence::Copy, 2 },
        { u"粘贴", QKeySequence::Paste, 3 }, { u"全选", QKeySequence::SelectAll, 4 },
    };
    for (const auto &a : actions) {
        auto *action = new QAction(QString::fromUtf16(a.caption), m_grid);
        action->setObjectName(QStringLiteral("EditAction%1").arg(a.tag));
        action->setShortcut(a.key);
        // The shortcuts act while the grid or one of its children has the focus. With a
        // window-wide context, Ctrl+C or Ctrl+V typed in the count field or the memo would compete
        // with the grid's copy and paste.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setProperty("tag", a.tag);
        // Copied into a local for the lambda's by-value capture, since the array and the loop's
        // reference are gone when the action is triggered later.
        const int tag = a.tag;
        connect(action, &QAction::triggered, this, [this, tag] { EditExecute(tag); });
        m_grid->addAction(action);
    }
    // The pages in their order: the sheet, 报表查询 (added by the report), then the script
    // page, hidden until the administrator is known. Tabs are only added and hidden, never
    // moved: moving a hidden tab leaves the tab widget's index naming another page than the
    // one it shows.
    m_report = new AttendanceReport(this);
    m_pages->addTab(m_accounting, QStringLiteral("自定义核算公式（按天）"));
    // The tab is found through indexOf() and not by a fixed number, so pages added before it do
    // not matter. prepareEnvironment() and bindAndShow() set its visibility again from the
    // context.
    m_pages->setTabVisible(m_pages->indexOf(m_accounting), false);
    connect(m_accounting, &TAccountingPage::exportWanted, this,
        [this](tessik::Grid *grid) { m_report->ToolButton6Click(2, grid); });
}

TAttendance::~TAttendance()
{
    // Clears the global pointer already at the start of destruction; the QPointer itself would
    // turn null only later, in the base class. The comparison leaves it alone when it names
    // another window.
    if (g_attendance == this)
        g_attendance = nullptr;
}

// Builds the column of inputs the commands read: calendar, default count, Enter direction, display
// mode, generation options, accounting period and the synchronisation mapping.
void TAttendance::buildLeft(QWidget *panel)
{
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    auto *dateBox = new QGroupBox(QStringLiteral("请选择日期"), panel);
    auto *dateLayout = new QVBoxLayout(dateBox);
    m_calendar = new QCalendarWidget(dateBox);
    m_calendar->setObjectName(QStringLiteral("MonthCalendar1"));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(true);
    m_calendar->setMinimumHeight(m_calendar->sizeHint().height());
    dateLayout->addWidget(m_calendar);
    col->addWidget(dateBox);
    // Every change of the day loads it: a click, the arrow keys, a month switch.
    connect(m_calendar, &QCalendarWidget::selectionChanged, this,
        [this] { MonthCalendar1Click(m_calendar->selectedDate()); });
    // A click on the chosen day shows it again once a query or the report has replaced the
    // sheet's rows (a click on another day has loaded it already).
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate d) {
        if (!m_ctx || !m_ctx->conn)
            return;
        // The condition is fetched with the same arguments as in loadDay(), so that the two
        // statements compare equal while the day's sheet is still shown. After RadioGroup1Click()
        // has put displaySql() into the sheet, the texts differ and a click on the chosen day
        // brings back the plain day.
        const QString condition = tessik::Getmodwhere(m_ctx->user, QStringLiteral("f_rfyr"), m_ctx->conn);
        if (!m_sheet->isOpen() || m_sheet->sql() != daySql(condition)
            || m_sheet->param(QStringLiteral("d")).toDate() != d)
            MonthCalendar1Click(d);
    });

    auto *buttons = new QGridLayout;
    QPushButton *generate = tagButton(QStringLiteral("ToolButton2"), QStringLiteral("生成出勤表"), 2, panel);
    QPushButton *full = tagButton(QStringLiteral("ToolButton3"), QStringLiteral("自动全勤"), 3, panel);
    QPushButton *clearData = tagButton(QStringLiteral("ToolButton4"), QStringLiteral("清空考勤数据"), 4, panel);
    QPushButton *clearRows = tagButton(QStringLiteral("ToolButton5"), QStringLiteral("清空出勤人员"), 5, panel);
    auto *sync = new QPushButton(QStringLiteral("人员资料同步"), panel);
    sync->setObjectName(QStringLiteral("BitBtn9"));
    buttons->addWidget(generate, 0, 0);
    buttons->addWidget(full, 0, 1);
    buttons->addWidget(clearData, 1, 0);
    buttons->addWidget(clearRows, 1, 1);
    buttons->addWidget(sync, 2, 0);
    col->addLayout(buttons);
    // Four buttons share one handler; each lambda keeps its own tag: 2 generates, 3 fills the
    // default count, 4 empties the entered attendance, 5 deletes the day's persons.
    for (QPushButton *b : { generate, full, clearData, clearRows }) {
        const int tag = b->property("tag").toInt();
        connect(b, &QPushButton::clicked, this, [this, tag] { ToolButtonClick(tag); });
    }
    connect(sync, &QPushButton::clicked, this, &TAttendance::BitBtn9Click);

    auto *countRow = new QHBoxLayout;
    auto *countLabel = new QLabel(QStringLiteral("默认出勤数："), panel);
    m_count = new QLineEdit(QStringLiteral("8"), panel);
    m_count->setObjectName(QStringLiteral("LabeledEdit1"));
    m_count->setMaximumWidth(80);
    countLabel->setBuddy(m_count);
    countRow->addWidget(countLabel);
    countRow->addWidget(m_count);
    countRow->addStretch();
    col->addLayout(countRow);
    // textEdited fires for typing but not for setText(), so restoring the stored count in
    // bindAndShow() neither warns nor writes it back.
    connect(m_count, &QLineEdit::textEdited, this, &TAttendance::LabeledEdit1Change);

    auto *enterRow = new QHBoxLayout;
    m_enterColumn = new QRadioButton(QStringLiteral("回车下一列"), panel);
    m_enterColumn->setObjectName(QStringLiteral("RadioButton1"));
    m_enterColumn->setChecked(true);
    m_enterRow = new QRadioButton(QStringLiteral("回车下一行"), panel);
    m_enterRow->setObjectName(QStringLiteral("RadioButton2"));
    auto *enterGroup = new QButtonGroup(panel);
    enterGroup->addButton(m_enterColumn, 0);
    enterGroup->addButton(m_enterRow, 1);
    enterRow->addWidget(m_enterColumn);
    enterRow->addWidget(m_enterRow);
    enterRow->addStretch();
    col->addLayout(enterRow);

    m_displayBox = new QGroupBox(QStringLiteral("出勤显示方式"), panel);
    m_displayBox->setObjectName(QStringLiteral("RadioGroup1"));
    auto *displayLayout = new QHBoxLayout(m_displayBox);
    // The ids 0, 1 and 2 follow the order of the captions and are passed on to displaySql();
    // changing the order of the list would change what each button shows.
    m_display = new QButtonGroup(m_displayBox);
    const QStringList modes = { QStringLiteral("全部"), QStringLiteral("正常"), QStringLiteral("异常") };
    for (int i = 0; i < modes.size(); ++i) {
        auto *r = new QRadioButton(modes.at(i), m_displayBox);
        r->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i));
        m_display->addButton(r, i);
        displayLayout->addWidget(r);
        if (i == 0)
            r->setChecked(true);
    }
    // idClicked comes from a user's click, so checking the first button during construction runs
    // no query.
    connect(m_display, &QButtonGroup::idClicked, this, &TAttendance::RadioGroup1Click);
    col->addWidget(m_displayBox);

    auto *genBox = new QGroupBox(QStringLiteral("生成出勤表时"), panel);
    genBox->setObjectName(QStringLiteral("GroupBox2"));
    auto *genLayout = new QVBoxLayout(genBox);
    m_pieceWork = new QCheckBox(QStringLiteral("自动提取计件出勤"), genBox);
    m_pieceWork->setObjectName(QStringLiteral("CheckBox1"));
    m_syncOnGenerate = new QCheckBox(QStringLiteral("自动同步人员资料"), genBox);
    m_syncOnGenerate->setObjectName(QStringLiteral("CheckBox2"));
    genLayout->addWidget(m_pieceWork);
    genLayout->addWidget(m_syncOnGenerate);
    col->addWidget(genBox);
    // clicked is used and not toggled: setChecked() in bindAndShow() restores the stored option
    // without showing the warning again.
    connect(m_pieceWork, &QCheckBox::clicked, this, [this] { CheckBox1Click(m_pieceWork); });
    connect(m_syncOnGenerate, &QCheckBox::clicked, this, [this] { CheckBox1Click(m_syncOnGenerate); });

    auto *periodBox = new QGroupBox(QStringLiteral("核算周期"), panel);
    periodBox->setObjectName(QStringLiteral("RadioGroup3"));
    auto *periodLayout = new QHBoxLayout(periodBox);
    m_period = new QButtonGroup(periodBox);
    const QStringList periods = { QStringLiteral("当天"), QStringLiteral("整月") };
    // Neither period is checked at the start, so checkedId() gives -1 until one is chosen;
    // BitBtn7Click() passes that value on as it is.
    for (int i = 0; i < periods.size(); ++i) {
        auto *r = new QRadioButton(periods.at(i), periodBox);
        m_period->addButton(r, i);
        periodLayout->addWidget(r);
    }
    col->addWidget(periodBox);

    // The box's caption is longer than the column is wide: it is shown wrapped inside.
    m_syncBox = new QGroupBox(panel);
    m_syncBox->setObjectName(QStringLiteral("GroupBox_Sync"));
    m_syncBox->setAccessibleName(QStringLiteral("人员与考勤同步内容设置SField1,Sfiled2;TField1,TField2"));
    auto *syncLayout = new QVBoxLayout(m_syncBox);
    auto *syncCaption = new QLabel(
        QStringLiteral("人员与考勤同步内容设置SField1,Sfiled2;TField1,TField2"), m_syncBox);
    syncCaption->setWordWrap(true);
    syncLayout->addWidget(syncCaption);
    m_memo = new QPlainTextEdit(m_syncBox);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setMaximumHeight(70);
    m_memo->setPlaceholderText(QStringLiteral("ry_no,ry_name,dept_name;ry_no,ry_name,dept_name"));
    syncLayout->addWidget(m_memo);
    auto *syncButtons = new QHBoxLayout;
    auto *save = new QPushButton(QStringLiteral("保存同步内容"), m_syncBox);
    save->setObjectName(QStringLiteral("BitBtn6"));
    auto *clear = new QPushButton(QStringLiteral("清除"), m_syncBox);
    clear->setObjectName(QStringLiteral("BitBtn8"));
    syncButtons->addWidget(save);
    syncButtons->addWidget(clear);
    syncLayout->addLayout(syncButtons);
    col->addWidget(m_syncBox);
    connect(save, &QPushButton::clicked, this, &TAttendance::BitBtn6Click);
    connect(clear, &QPushButton::clicked, this, &TAttendance::BitBtn8Click);
    col->addStretch();
    // Keeps the column narrow so that the sheet gets the remaining width. A calendar hint of 250
    // gives 280 and is raised to 300; a hint of 320 gives 350.
    panel->setMaximumWidth(qMax(m_calendar->sizeHint().width() + 30, 300));
}

// Builds the tool bar, the search bar and the sheet with its side panel. The search and the import
// are created before the grid because of their place in the bar, and are tied to the grid or its
// source at the end.
void TAttendance::buildRight(QWidget *panel)
{
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    m_navigator = new tessik::Navigator(panel);
    m_navigator->setObjectName(QStringLiteral("MyNavigator1"));
    m_navigator->setDataSource(m_source);
    using tessik::NavButton;
    m_navigator->setVisibleButtons({ NavButton::Delete, NavButton::Edit, NavButton::Post,
        NavButton::Cancel, NavButton::Refresh, NavButton::First, NavButton::Prior, NavButton::Next,
        NavButton::Last, NavButton::Help });
    m_navigator->setEditorMode(true);
    // Delete, edit, post and cancel arrive in navigatorEditor(), which asks the user's right
    // before it changes the dataset; the clicked signal is used here for the help button alone.
    connect(m_navigator, &tessik::Navigator::datasetEditor, this, &TAttendance::navigatorEditor);
    connect(m_navigator, &tessik::Navigator::clicked, this, [this](tessik::NavButton b) {
        if (b == tessik::NavButton::Help && m_ctx)
            tessik::HtmlHelp(this, m_ctx->hostFolder + QStringLiteral("help.chm::/出勤拓展.html"), 0, 0);
    });
    bar->addWidget(m_navigator);
    // The tools package's search, design and import components ("查询" is put before them).
    m_search = new tessik::MySearch(panel);
    m_search->setObjectName(QStringLiteral("MySearch1"));
    m_search->setToolTip(QStringLiteral("快速定位、过滤，可用用于快速录入单个字段。"));
    m_search->setSearchField(QStringLiteral("ry_no"));
    // The row identity, the day and the person's number identify a row, so the search's field
    // entry must not overwrite them.
    m_search->setReadOnlyFields({ QStringLiteral("At_ID"), QStringLiteral("riqi"), QStringLiteral("ry_no") });
    bar->addWidget(m_search);
    m_design = new tessik::MyDesign(panel);
    m_design->setObjectName(QStringLiteral("MyDesign1"));
    m_design->setToolTip(QStringLiteral("设置出勤明细表的项目：标题、显示、顺序，新增项目"));
    bar->addWidget(m_design);
    connect(m_design, &tessik::MyDesign::designed, this, &TAttendance::afterDesign);
    auto *importButton = new QPushButton(QStringLiteral("导入"), panel);
    importButton->setObjectName(QStringLiteral("MyImport1"));
    importButton->setToolTip(QStringLiteral("从电子表格导入出勤：按日期和编号找到出勤表中的行，写入表格中的其他列"));
    bar->addWidget(importButton);
    m_import = new tessik::KeyedImport(this);
    m_import->setObjectName(QStringLiteral("MyImport"));
    m_import->setTableName(kTable);
    // An imported line finds its row by day and number together; a line without such a row is
    // reported with the missing text below.
    m_import->setKeyFields({ QStringLiteral("riqi"), QStringLiteral("ry_no") });
    m_import->setMissingText(QStringLiteral("不在可修改的出勤表中（请先生成该日出勤表）"));
    m_import->setParentWidget(this);
    connect(importButton, &QPushButton::clicked, this, &TAttendance::MyImport1Click);
    auto *print = new QPushButton(QStringLiteral("打印"), panel);
    print->setObjectName(QStringLiteral("ToolButton1"));
    connect(print, &QPushButton::clicked, this, &TAttendance::ToolButton1Click);
    bar->addWidget(print);
    auto *account = new QPushButton(QStringLiteral("核算"), panel);
    account->setObjectName(QStringLiteral("BitBtn7"));
    connect(account, &QPushButton::clicked, this, &TAttendance::BitBtn7Click);
    bar->addWidget(account);
    bar->addStretch();
    col->addLayout(bar);
    col->addWidget(m_search->bar());

    auto *split = new QSplitter(Qt::Horizontal, panel);
    split->setObjectName(QStringLiteral("SheetSplitter"));
    split->setChildrenCollapsible(false);
    m_grid = new tessik::Grid(split);
    m_grid->setObjectName(QStringLiteral("DBGridEh_CQ"));
    m_grid->setDataSource(m_source);
    m_grid->setReadOnly(false);
    m_grid->setMultiSelect(true);
    m_grid->setFooterRows(1);
    m_grid->setSearchPanel(true);
    m_grid->setTitleHint(QStringLiteral("点击标题可排序"));
    m_grid->setToolTip(QStringLiteral("点击标题可排序"));
    m_side = new tessik::SidePanel(split);
    m_side->setObjectName(QStringLiteral("Myscr1"));
    m_side->setGrid(m_grid);
    split->addWidget(m_grid);
    split->addWidget(m_side);
    // With stretch 1 against 0, extra width goes to the grid while the side panel keeps its own.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    col->addWidget(split, 1);
    m_search->setGrid(m_grid);
    m_search->setDataSource(m_source);
    m_import->setDataSource(m_source);
    connect(m_grid, &tessik::Grid::titleBtnClick, this, &TAttendance::DBGridEh_CQTitleBtnClick);
    connect(m_grid, &tessik::Grid::keyPress, this, [this](int key, const QString &) { gridKey(key); });
}

// Returns the one window, or null if none exists. When the global pointer is empty, the top-level
// widgets are searched by type and object name, and a window found that way is remembered for the
// next call.
TAttendance *TAttendance::instance()
{
    if (g_attendance)
        return g_attendance;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *a = qobject_cast<TAttendance *>(w); a && a->objectName() == kObjectName)
            return g_attendance = a;
    return nullptr;
}

// Reuses an existing window and gives it the caller's context. exec() in bindAndShow(true) blocks,
// so this normally returns after the window was closed; the returned window is then hidden, not
// deleted, and keeps its widgets' state for the next call.
TAttendance *TAttendance::chuqinClick(const PluginContext *ctx)
{
    TAttendance *window = instance();
    if (!window) {
        window = new TAttendance(ctx);
        g_attendance = window;
        // Runs once for a new window, using the context the constructor stored; the bindings that
        // can differ per call are repeated in bindAndShow().
        window->prepareEnvironment();
    }
    window->m_ctx = ctx;
    window->bindAndShow(true);
    return window;
}

void TAttendance::prepareEnvironment()
{
    if (!m_ctx || !m_ctx->conn)
        return;
    // Qualified with the namespace because the member function of the same name hides the free
    // one; without it the call would not find the overload that takes a connection. It runs first
    // so that the reads that follow meet a prepared database.
    attendance::prepareEnvironment(m_ctx->conn);
    m_sheet->setConnection(m_ctx->conn);
    m_report->install();
    m_memo->setPlainText(tessik::GetConfigParaStr(kSyncKey, QString(), m_ctx->conn));
    m_syncBox->setVisible(m_ctx->isAdmin());
    m_accounting->prepare(m_ctx->conn, m_ctx->user);
    m_pages->setTabVisible(m_pages->indexOf(m_accounting), m_ctx->isAdmin());
}

void TAttendance::BitBtn7Click()
{
    if (!m_ctx || !m_ctx->conn || !pendingSaved())
        return;
    // The page performs the run for the chosen period and the calendar's day. The sheet is read
    // again afterwards, whatever the outcome, because the run works on the database and not on the
    // loaded rows.
    m_accounting->BitBtn7Click(m_period->checkedId(), day());
    refresh();
}

// Repeats at each opening what depends on the context: connection, user, administrator's parts,
// stored options and the tools' bindings. All of it is done before the window is shown, since
// showing triggers FormShow(), which loads the day.
void TAttendance::bindAndShow(bool modal)
{
    if (!m_ctx || !m_ctx->conn)
        return;
    m_sheet->setConnection(m_ctx->conn);
    m_syncBox->setVisible(m_ctx->isAdmin());
    m_pages->setTabVisible(m_pages->indexOf(m_accounting), m_ctx->isAdmin());
    {
        const QSignalBlocker block(m_count);
        // The layout's 8 stays until a count was stored.
        const QString stored = tessik::GetConfigParaS(kCountKey, QString(), m_ctx->conn);
        if (!stored.trimmed().isEmpty())
            m_count->setText(stored);
    }
    m_pieceWork->setChecked(tessik::GetConfigParaI(kPieceKey, QString(), m_ctx->conn) == 1);
    m_report->resetRange();
    // The tools package's components bound to the context.
    m_search->setADOConnection(m_ctx->conn);
    m_search->setTableName(kTable);
    m_search->setCur_user(m_ctx->user);
    m_design->setADOConnection(m_ctx->conn);
    m_design->setCur_user(m_ctx->user);
    m_design->setTableName(kTable);
    m_import->setConnection(m_ctx->conn);
    m_import->setUserName(m_ctx->user);
    // Only rows of persons the user may see are changed by an import.
    const QString snapshot = m_ctx->snapshotTable();
    // A table name cannot be bound as a parameter, so it is joined into the text only after it
    // passed as an identifier. Otherwise the condition is 1=0, which matches no row, and the
    // import can change nothing.
    m_import->setRowCondition(hostdb::Connection::isIdentifier(snapshot)
            ? QStringLiteral("ry_no in (select ry_no from ") + snapshot + u')'
            : QStringLiteral("1=0"));
    m_side->setConnection(m_ctx->conn);
    layoutSheet();
    // The host's main form's size, but never smaller than the page needs.
    QSize size(1100, 760);
    // A host window of 900 by 600 gives 1000 by 760, one of 1400 by 900 keeps its size. Without a
    // host, or with one 400 pixels wide or less, the size stays 1100 by 760.
    if (auto *host = qobject_cast<QWidget *>(m_ctx->hostForm.data()); host && host->width() > 400)
        size = host->size().expandedTo(QSize(1000, 760));
    // Fitted to the screen, and where the clerk left it the last time.
    tessik::placeWindow(this, QStringLiteral("Attendance"), size,
        qobject_cast<QWidget *>(m_ctx->hostForm.data()));
    if (modal)
        exec();
    else
        show();
}

// Loading hangs on the show event, so both exec() and show() in bindAndShow() lead to a loaded
// day.
void TAttendance::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The order matters: DisGrid() sets the columns up from the table's layout, and fitColumns() then
// replaces their widths and footers, so calling them the other way round would lose the fitted
// values.
void TAttendance::layoutSheet()
{
    tessik::DisGrid(kTable, m_ctx->user, m_source, m_ctx->conn, m_grid);
    fitColumns();
    m_side->scrvisible(m_ctx->user, kTable);
    m_search->refreshFields();
}

void TAttendance::afterDesign()
{
    if (!m_ctx || !m_ctx->conn)
        return;
    // The sheet is read again so that a new column is among its fields, then laid out anew.
    if (m_sheet->isOpen() && pendingSaved()) {
        // The row's identity is kept because reopening loses the current position; it is null for
        // an empty sheet, and then no row is searched. If a pending edit cannot be saved, the
        // sheet stays open unread and only the layout is renewed.
        const QVariant row = m_sheet->isEmpty() ? QVariant() : m_sheet->value(QStringLiteral("At_ID"));
        m_sheet->close();
        if (!m_sheet->open())
            tessik::AlertMess(QString(), m_sheet->lastError().describe());
        else if (!row.isNull())
            m_sheet->locate(QStringLiteral("At_ID"), row);
    }
    layoutSheet();
    m_grid->recalcFooters();
    m_report->setCaptions();
}

// The pending edit is saved before the right is asked. Checkfunc() answering true means stop, here
// as in the window's other calls of it.
void TAttendance::MyImport1Click()
{
    if (!m_ctx || !m_ctx->conn || !pendingSaved())
        return;
    if (tessik::Checkfunc(m_ctx->user, kTable, QStringLiteral("修改"), m_ctx->conn))
        return;
    m_import->Click();
    m_grid->recalcFooters();
}

// Works from the captions and the values loaded, which is why loadDay() calls it again after each
// query. The columns are changed in a copy and set back in one step; the footer sums appear after
// the callers' recalcFooters().
void TAttendance::fitColumns()
{
    // The dictionary's widths are character counts of the host's wider font; the sheet's
    // columns get what their captions and values need, so that 出勤 and 加班 stay in view.
    QList<tessik::GridColumn> cols = m_grid->columns();
    const QFontMetrics metrics(m_grid->font());
    // The sample texts are only measured: they give the date and name columns a lower limit, so
    // that an empty day does not shrink them to their captions.
    const int dateWidth = metrics.horizontalAdvance(QStringLiteral("2026-12-20")) + 24;
    const int textWidth = metrics.horizontalAdvance(QStringLiteral("缝制车间一组")) + 16;
    for (tessik::GridColumn &c : cols) {
        c.width = m_grid->fittingWidth(c.field, c.title);
        if (c.field.compare(QLatin1String("riqi"), Qt::CaseInsensitive) == 0)
            c.width = qMax(c.width, dateWidth);
        else if (c.field.startsWith(QLatin1String("dept_"), Qt::CaseInsensitive)
            || c.field.compare(QLatin1String("ry_name"), Qt::CaseInsensitive) == 0)
            c.width = qMax(c.width, textWidth);
        if (c.field.compare(QLatin1String("chuqin"), Qt::CaseInsensitive) == 0
            || c.field.compare(QLatin1String("jiaban"), Qt::CaseInsensitive) == 0)
            c.footer = QStringLiteral("sum");
    }
    m_grid->setColumns(cols);
}

void TAttendance::FormShow()
{
    // Today is the default for a missing entry and also the fallback when the stored text is not a
    // date of this form, so the calendar gets a valid day in either case.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QDate last = QDate::fromString(
        tessik::inistring(kDisplay, kCountKey, today, kSettingsFile, QStringLiteral("read")).trimmed(),
        QStringLiteral("yyyy-MM-dd"));
    if (!last.isValid())
        last = QDate::currentDate();
    // setSelectedDate() emits selectionChanged only when the day differs. The flag silences that
    // signal, and the explicit call below loads the day exactly once, whether or not the calendar
    // moved.
    m_loading = true;
    m_calendar->setSelectedDate(last);
    m_loading = false;
    loadDay(m_calendar->selectedDate());
}

QDate TAttendance::day() const { return m_calendar->selectedDate(); }

// True means that no edit is open or that it has just been posted, so the caller may replace or
// change the rows. False means the caller must stop, because going on would lose what was typed.
// Mode 3 is the post mode, the same that navigatorEditor() uses.
bool TAttendance::pendingSaved()
{
    if (!m_sheet->isEditing())
        return true;
    return m_ctx && tessik::DatasetEditor(m_sheet, kTable, m_ctx->conn, 3);
}

void TAttendance::MonthCalendar1Click(const QDate &day)
{
    if (m_loading)
        return;
    loadDay(day);
}

// Replaces the sheet with the rows of one day that the user's condition admits. The edit is saved
// and the condition fetched while the old rows are still open; if the save fails, nothing is
// closed and the sheet keeps its rows.
void TAttendance::loadDay(const QDate &day)
{
    if (!m_ctx || !m_ctx->conn || !pendingSaved())
        return;
    const QString condition = tessik::Getmodwhere(m_ctx->user, QStringLiteral("f_rfyr"), m_ctx->conn);
    m_sheet->close();
    m_sheet->setSql(daySql(condition));
    m_sheet->setParam(QStringLiteral("d"), day);
    if (!m_sheet->open())
        tessik::AlertMess(QString(), m_sheet->lastError().describe());
    fitColumns();
    m_grid->recalcFooters();
    // The settings file keeps the day under kCountKey. The default count uses the same key, but
    // through the connection's configuration, so the two values do not meet.
    tessik::inistring(kDisplay, kCountKey, day.toString(QStringLiteral("yyyy-MM-dd")), kSettingsFile,
        QStringLiteral("write"));
}

void TAttendance::refresh()
{
    tessik::SetDataSetRefresh(m_sheet);
    m_grid->recalcFooters();
}

QString TAttendance::countText() const { return m_count->text(); }

// False means that no condition was chosen and the caller stops; an asker that was set takes the
// dialog's place and must answer in the same way.
bool TAttendance::askCondition(QString *condition)
{
    if (m_asker)
        return m_asker(condition);
    return TForm4::ask(this, QStringLiteral("设置生成条件"), QStringLiteral("F_rfyr"), m_ctx->conn,
        m_ctx->user, condition);
}

// Carries out the command of the given tag for the calendar's day. The paths that leave with break
// end in refresh(), those that leave with return changed nothing or stopped with a message.
void TAttendance::ToolButtonClick(int tag)
{
    if (!m_ctx || !m_ctx->conn || !pendingSaved())
        return;
    hostdb::Connection *conn = m_ctx->conn;
    const QDate d = day();
    double count = 0;
    // Whether a bad count matters depends on the command: generating skips just the piece-work
    // fill, the automatic fill refuses, and the two clears do not use the count.
    const bool countOk = countValue(countText(), &count);
    switch (tag) {
    case 2: {
        if (m_pieceWork->isChecked()
            && tessik::messages().messageDlg(
                   QStringLiteral("您已经选择了“生成出勤表时自动提取计件出勤”选项，\r"
                                  "此选项会将出勤表中已有计件人员的出勤以当日计件工资出勤情况作为出勤依据\r"
                                  "已经手工填写的人员不受影响，确定吗？"),
                   tessik::MsgType::Confirmation, tessik::OK | tessik::Cancel, tessik::OK)
                != tessik::OK)
            return;
        QString condition;
        if (!askCondition(&condition))
            return;
        QString error, failed;
        // The two texts have different weight: error comes with false and ends the command, while
        // failed is told and the work goes on, since the rows were generated.
        if (!generateDay(conn, m_ctx->snapshotTable(), d,
                tessik::GetConfigParaStr(kSyncKey, QString(), conn), condition, &error, &failed)) {
            tessik::AlertMess(QStringLiteral("提示："), error);
            return;
        }
        if (!failed.isEmpty())
            tessik::AlertMess(QString(), failed);
        // The piece-work fill and the synchronisation follow the generation because both work on
        // the day's rows that it creates.
        if (m_pieceWork->isChecked() && countOk)
            fillFromPieceWork(conn, d, count);
        if (m_syncOnGenerate->isChecked() && !synchroniseDay())
            return;
        break;
    }
    case 3: {
        const QString dayText = d.toString(QStringLiteral("yyyy-MM-dd"));
        if (!countOk) {
            tessik::AlertMess(QStringLiteral("提示："),
                QStringLiteral("默认出勤数“%1”不是数字，没有填写。").arg(countText().trimmed()));
            return;
        }
        int filled = 0;
        if (!fillFull(conn, m_ctx->snapshotTable(), d, count, &filled))
            tessik::AlertMess(QStringLiteral("提示："), dayText + QStringLiteral(" 的自动全勤没有完成，请稍后再试。"));
        else if (filled == 0)
            tessik::AlertMess(QStringLiteral("提示："), dayText + QStringLiteral(" 没有出勤为空的人员，没有填写。"));
        else
            tessik::AlertMess(QStringLiteral("提示："),
                QStringLiteral("已为 %1 的 %2 人填入默认出勤 %3。").arg(dayText).arg(filled).arg(countText().trimmed()));
        break;
    }
    case 4:
    case 5: {
        // Both clears name the day and what goes, and ask first (No is the default).
        const QString dayText = d.toString(QStringLiteral("yyyy-MM-dd"));
        // With 30 persons of whom 12 have attendance, clearing the data asks about 12, and
        // clearing the persons asks about 30 and names the 12 among them. With none entered, the
        // first stops with a message while the second still asks.
        const int entered = dayRows(conn, m_ctx->snapshotTable(), d, true);
        const int persons = dayRows(conn, m_ctx->snapshotTable(), d, false);
        if ((tag == 4 ? entered : persons) <= 0) {
            tessik::AlertMess(QStringLiteral("提示："),
                dayText + (tag == 4 ? QStringLiteral(" 没有已填写的考勤数据，没有清空。")
                                    : QStringLiteral(" 没有出勤人员，没有清空。")));
            return;
        }
        const QString question = tag == 4
            ? QStringLiteral("清空 %1 的考勤数据：%2 人已填写的出勤将变为空（人员保留）。\r确定清空吗？")
                  .arg(dayText)
                  .arg(entered)
            : QStringLiteral("清空 %1 的出勤人员：将删除 %2 人的出勤记录（其中 %3 人已填写出勤）。\r确定删除吗？")
                  .arg(dayText)
                  .arg(persons)
                  .arg(entered);
        // Closing the question in a way other than Yes leaves the rows alone, because everything
        // but Yes returns.
        if (tessik::messages().messageDlg(question, tessik::MsgType::Confirmation, tessik::Yes | tessik::No,
                tessik::No)
            != tessik::Yes)
            return;
        if (tag == 4)
            clearAttendance(conn, m_ctx->snapshotTable(), d);
        else
            clearPersons(conn, m_ctx->snapshotTable(), d);
        break;
    }
    default:
        return;
    }
    refresh();
}

void TAttendance::RadioGroup1Click(int index)
{
    if (!m_ctx || !m_ctx->conn || !pendingSaved())
        return;
    double n = 0;
    // Checked before the sheet is closed, so a count that is no number leaves the loaded rows on
    // screen. Mode 0 shows all rows and needs no count.
    if (index != 0 && !countValue(countText(), &n))
        return; // the statement needs a number; the sheet stays as it is
    m_sheet->close();
    m_sheet->setSql(displaySql(index, m_ctx->snapshotTable()));
    // The parameters are set after the statement they belong to; n is bound for the modes 1 and 2,
    // which compare with the default count.
    m_sheet->setParam(QStringLiteral("d"), day());
    if (index != 0)
        m_sheet->setParam(QStringLiteral("n"), n);
    m_sheet->open();
    m_grid->recalcFooters();
}

void TAttendance::LabeledEdit1Change()
{
    if (!m_ctx || !m_ctx->conn)
        return;
    // An empty text and spaces between digits pass the test; a letter, a dot or a minus sign does
    // not.
    const QString text = m_count->text().trimmed();
    bool digits = true;
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && (c < QLatin1Char('0') || c > QLatin1Char('9'))) {
            digits = false;
            break;
        }
    // Told once while the text stays wrong, not again at every further key.
    if (!digits && !m_countWarned)
        tessik::AlertMess(QStringLiteral("提示："), QStringLiteral("必须是数字"));
    // Typing "8a" warns, going on to "8ab" stays silent, and returning to "8" clears the flag so
    // that the next wrong key warns again.
    m_countWarned = !digits;
    // Written at each edit, also after the warning. An empty text changes nothing, because a call
    // with an empty value reads the key, as bindAndShow() does.
    tessik::GetConfigParaS(kCountKey, text, m_ctx->conn);
}

void TAttendance::CheckBox1Click(QCheckBox *box)
{
    if (!m_ctx || !m_ctx->conn)
        return;
    // Both boxes come here, but just the piece-work option is stored; a click on the
    // synchronisation box writes the unchanged value once more, and its own state lives in the box
    // alone.
    if (m_pieceWork->isChecked()) {
        tessik::GetConfigParaS(kPieceKey, QStringLiteral("1"), m_ctx->conn);
        // The warning is about the piece-work option; ticking the other box says nothing.
        if (box == m_pieceWork)
            tessik::AlertMess(QStringLiteral("提示："),
                QStringLiteral("已设置 \"") + box->text()
                    + QStringLiteral("\" 慎重使用此选项\r\r启用此项 生成出勤表 时计件半天的情况不能正常反映！"
                                     "\r将按全勤填充，异常出勤需要手动修改。"));
    } else {
        tessik::GetConfigParaS(kPieceKey, QStringLiteral("0"), m_ctx->conn);
    }
}

void TAttendance::BitBtn6Click()
{
    if (!m_ctx || !m_ctx->adminCommand() || !m_ctx->conn)
        return;
    const QString text = m_memo->toPlainText().trimmed();
    if (text.isEmpty()) {
        // An empty value would only read the key; "清除" removes it.
        tessik::AlertMess(QStringLiteral("提示："),
            QStringLiteral("同步内容为空，没有保存。\r要删除已保存的同步内容，请按“清除”。"));
        return;
    }
    tessik::GetConfigParaStr(kSyncKey, text, m_ctx->conn);
    // The value is read back and compared because the write itself reports nothing here; both
    // sides are trimmed, so surrounding blanks do not count as a failed save.
    if (tessik::GetConfigParaStr(kSyncKey, QString(), m_ctx->conn).trimmed() != text) {
        tessik::AlertMess(QStringLiteral("提示："), QStringLiteral("同步内容没有保存，请稍后再试。"));
        return;
    }
    // Saved as typed; a mapping that cannot become a statement is said at once, not only at
    // the next synchronisation.
    SyncMapping mapping;
    QString error;
    if (!parseMapping(text, &mapping, &error))
        tessik::AlertMess(QStringLiteral("提示："),
            QStringLiteral("同步内容已保存：%1\r但此设置不能用于同步，生成出勤表和人员资料同步将停止：\r").arg(text) + error);
    else
        tessik::AlertMess(QStringLiteral("提示："), QStringLiteral("同步内容已保存：%1").arg(text));
}

void TAttendance::BitBtn8Click()
{
    if (!m_ctx || !m_ctx->adminCommand() || !m_ctx->conn)
        return;
    if (tessik::RunSqlCommand(QStringLiteral("delete from  tempconfig  where key_name='CQSync'"), m_ctx->conn))
        tessik::AlertMess(QStringLiteral("提示："),
            QStringLiteral("已清除保存的同步内容，同步时按姓名、部门、班组同步。"));
}

// Returns false when the synchronisation could not be done, after telling why; failures it reports
// while succeeding are shown but still give true. ToolButtonClick() and BitBtn9Click() stop on
// false, so the completion message is not shown then.
bool TAttendance::synchroniseDay()
{
    QString error, failed;
    if (!synchronise(m_ctx->conn, day(), tessik::GetConfigParaStr(kSyncKey, QString(), m_ctx->conn),
            &error, &failed)) {
        tessik::AlertMess(QStringLiteral("提示："), error);
        return false;
    }
    if (!failed.isEmpty())
        tessik::AlertMess(QString(), failed);
    return true;
}

void TAttendance::BitBtn9Click()
{
    if (!m_ctx || !m_ctx->conn || !pendingSaved())
        return;
    if (!synchroniseDay())
        return;
    tessik::AlertMess(QString(), QStringLiteral("信息同步完成."));
    refresh();
}

// Translates a navigator button into DatasetEditor()'s mode: 2 edits, 3 posts, 4 cancels, 5
// deletes. Other buttons return without effect here.
void TAttendance::navigatorEditor(tessik::NavButton button)
{
    if (!m_ctx || !m_ctx->conn)
        return;
    using tessik::NavButton;
    int mode = 0;
    switch (button) {
    case NavButton::Delete: mode = 5; break;
    case NavButton::Edit: mode = 2; break;
    case NavButton::Post: mode = 3; break;
    case NavButton::Cancel: mode = 4; break;
    default: return;
    }
    // The button's caption is the name of the right that is asked. Cancel is exempt, so that a
    // user can always leave an edit, even without any right on the table.
    if (mode != 4 && tessik::Checkfunc(m_ctx->user, kTable, m_navigator->caption(button), m_ctx->conn))
        return;
    tessik::DatasetEditor(m_sheet, kTable, m_ctx->conn, mode);
    m_grid->recalcFooters();
    m_navigator->updateButtons();
}

// Moves the current cell on Enter, down or to the right as the radio buttons say. Other keys are
// left alone.
void TAttendance::gridKey(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    QTableView *view = m_grid->view();
    const QModelIndex current = view->currentIndex();
    if (!current.isValid())
        return;
    QAbstractItemModel *model = view->model();
    QModelIndex next;
    if (m_enterRow->isChecked()) {
        if (current.row() + 1 < model->rowCount())
            next = model->index(current.row() + 1, current.column());
    } else {
        int c = current.column() + 1;
        // Hidden columns are stepped over, since the current cell would otherwise vanish from
        // view. With columns 3 and 4 hidden, Enter in column 2 goes to 5; past the last visible
        // column it goes to the start of the next row, and at the end of the last row it stays.
        while (c < model->columnCount() && view->isColumnHidden(c))
            ++c;
        if (c < model->columnCount())
            next = model->index(current.row(), c);
        else if (current.row() + 1 < model->rowCount())
            next = model->index(current.row() + 1, 0);
    }
    // Queued so that the move happens after the key event has been dealt with; moving at once
    // could interfere with an editor still open in the cell. With this as the context, the call is
    // dropped if the window is destroyed first.
    if (next.isValid())
        QMetaObject::invokeMethod(this, [view, next] { view->setCurrentIndex(next); }, Qt::QueuedConnection);
}

// The field name becomes part of a sort expression, hence the identifier test. A column marked
// Down is sorted ascending, any other marker, an absent one included, gives descending.
void TAttendance::DBGridEh_CQTitleBtnClick(int column, const QString &field)
{
    if (field.isEmpty() || !hostdb::Connection::isIdentifier(field))
        return;
    m_sheet->setSort(m_grid->sortMarker(column) == tessik::SortMarker::Down
            ? field
            : field + QStringLiteral(" DESC"));
}

QList<int> TAttendance::copiedRows() const
{
    // The current column's cells of the chosen rows; the current cell alone when no more
    // than one row is chosen (a click chooses its row).
    QList<int> rows = m_grid->selectedRows();
    if (rows.size() <= 1 && !m_sheet->isEmpty())
        rows = { m_sheet->currentRow() };
    return rows;
}

// Gives one line per row for the current column, or an empty text without a current cell.
QString TAttendance::copyText() const
{
    const QModelIndex current = m_grid->view()->currentIndex();
    if (!current.isValid() || m_sheet->isEmpty())
        return QString();
    // The view's column number belongs to the grid's layout and not to the dataset's field order,
    // so the field is looked up by name.
    const int f = m_sheet->fieldIndex(m_grid->column(current.column()).field);
    if (f < 0)
        return QString();
    QStringList lines;
    for (int r : copiedRows()) {
        const QVariant v = m_sheet->value(r, f);
        // A null keeps its own empty line, so that the values after it stay on their rows when the
        // text is pasted back. Dates lose their time part and take the form yyyy-MM-dd.
        if (v.isNull())
            lines << QString();
        else if (v.metaType().id() == QMetaType::QDateTime || v.metaType().id() == QMetaType::QDate)
            lines << v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        else
            lines << v.toString();
    }
    return lines.join(u'\n');
}

// Pastes a block of tab-separated cells from the current cell on. Size, columns, numbers and the
// user's right are all checked before the first write, so a refused block leaves the sheet as it
// was; true means that each row was posted.
bool TAttendance::pasteText(const QString &text)
{
    if (!m_ctx || !m_ctx->conn)
        return false;
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Spreadsheets end the copied text with a line break, which would count as one more row.
    // "8\t2\r\n7\t1\r\n" becomes two rows of two cells.
    while (body.endsWith(u'\n'))
        body.chop(1);
    if (body.isEmpty())
        return false;
    const QStringList lines = body.split(u'\n');
    QList<QStringList> block;
    int width = 0;
    for (const QString &line : lines) {
        block << line.split(u'\t');
        // The widest line decides whether the block fits and which columns are checked. Shorter
        // lines are allowed, and the cells they lack are not touched.
        width = qMax(width, int(block.last().size()));
    }
    const QModelIndex current = m_grid->view()->currentIndex();
    if (m_sheet->isEmpty() || !current.isValid()) {
        tessik::AlertMess(QStringLiteral("提示："), QStringLiteral("请先选择要粘贴到的单元格。"));
        return false;
    }
    const int row0 = m_sheet->currentRow();
    const int col0 = current.column();
    const int rows = m_sheet->rowCount();
    const int cols = m_grid->columnCount();
    // With 10 rows and the current row at index 8, a block of 3 rows would end at 11 and is
    // refused; the message then says that 2 rows are left. Nothing is cut off to fit.
    if (row0 + block.size() > rows || col0 + width > cols) {
        tessik::AlertMess(QStringLiteral("提示："),
            QStringLiteral("粘贴的数据有 %1 行 %2 列，超出了表格（从当前单元格起只有 %3 行 %4 列），没有粘贴。")
                .arg(block.size())
                .arg(width)
                .arg(rows - row0)
                .arg(cols - col0));
        return false;
    }
    // Field types from the dictionary; the day and the row identity are not pasted over.
    QHash<QString, QString> types;
    // Keys are lower-cased and trimmed so that the lookup by the grid's field name ignores case. A
    // field without an entry has no type and is not tested as a number.
    const hostdb::QueryResult r = m_ctx->conn->query(
        QStringLiteral("select field_name,field_type from f_system where table_name=:t"),
        hostdb::Params(QVariantMap { { QStringLiteral("t"), kTable } }));
    for (const QVariantList &row : r.rows)
        types.insert(row.value(0).toString().trimmed().toLower(), row.value(1).toString().trimmed());
    // Takes "8", "-3" and "7.5", but not ".5", "+8" or "1,000". An empty cell skips the test
    // because it is written as null.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    QStringList fields;
    for (int c = 0; c < width; ++c) {
        // One forbidden column refuses the whole block, since leaving it out would shift or drop
        // part of what was copied.
        const tessik::GridColumn column = m_grid->column(col0 + c);
        const QString f = column.field.toLower();
        if (column.readOnly || f == QLatin1String("at_id") || f == QLatin1String("riqi")) {
            tessik::AlertMess(QStringLiteral("提示："),
                QStringLiteral("“%1”列不能粘贴，没有粘贴。").arg(column.title.isEmpty() ? column.field : column.title));
            return false;
        }
        fields << column.field;
    }
    for (int i = 0; i < block.size(); ++i)
        for (int c = 0; c < block.at(i).size(); ++c) {
            const QString v = block.at(i).at(c).trimmed();
            if (!v.isEmpty() && isNumberType(types.value(fields.at(c).toLower()))
                && !number.match(v).hasMatch()) {
                const tessik::GridColumn column = m_grid->column(col0 + c);
                tessik::AlertMess(QStringLiteral("提示："),
                    QStringLiteral("第 %1 行“%2”列的“%3”不是数字，没有粘贴。")
                        .arg(i + 1)
                        .arg(column.title.isEmpty() ? column.field : column.title, v));
                return false;
            }
        }
    if (tessik::Checkfunc(m_ctx->user, kTable, QStringLiteral("修改"), m_ctx->conn))
        return false;
    // Comes before the old values are read, so that an edit still open is part of what a later
    // rollback would restore.
    if (!pendingSaved())
        return false;
    // Written row by row; when a row is refused, the rows written before get their old
    // values back, so that nothing is left half-pasted.
    QList<QStringList> old;
    for (int i = 0; i < block.size(); ++i) {
        QStringList before;
        for (int c = 0; c < block.at(i).size(); ++c) {
            const int f = m_sheet->fieldIndex(fields.at(c));
            const QVariant v = m_sheet->value(row0 + i, f);
            before << (v.isNull() ? QString() : v.toString());
        }
        old << before;
    }
    // The attached controls stay quiet while the current row moves through the block. No path
    // returns before enableControls() below, which has to follow or they would stay frozen.
    m_sheet->disableControls();
    int done = 0;
    bool ok = true;
    // A failure leaves through break, which skips the increment, so done then equals the number of
    // rows already posted. If the third of five rows is refused, done is 2 and the rollback
    // restores the first two.
    for (; done < block.size() && ok; ++done) {
        m_sheet->setCurrentRow(row0 + done);
        if (!m_sheet->edit()) {
            ok = false;
            break;
        }
        for (int c = 0; c < block.at(done).size() && ok; ++c) {
            const QString v = block.at(done).at(c).trimmed();
            ok = m_sheet->setValue(fields.at(c), v.isEmpty() ? QVariant() : QVariant(v));
        }
        if (ok)
            ok = m_sheet->post();
        if (!ok) {
            // The reason is fetched before cancel(), which could replace the dataset's last error.
            // The refused row itself needs no rollback, as cancelling drops its values.
            const QString why = m_sheet->lastError().describe();
            m_sheet->cancel();
            tessik::AlertMess(QStringLiteral("提示："),
                QStringLiteral("第 %1 行不能保存，没有粘贴。\r%2").arg(done + 1).arg(why));
            break;
        }
    }
    if (!ok) {
        for (int i = 0; i < done; ++i) {
            m_sheet->setCurrentRow(row0 + i);
            // A row that cannot be edited again is passed over, so that the remaining rows still
            // get their old values.
            if (!m_sheet->edit())
                continue;
            for (int c = 0; c < old.at(i).size(); ++c)
                m_sheet->setValue(fields.at(c), old.at(i).at(c).isEmpty() ? QVariant() : QVariant(old.at(i).at(c)));
            m_sheet->post();
        }
    }
    m_sheet->setCurrentRow(row0);
    m_sheet->enableControls();
    m_grid->recalcFooters();
    return ok;
}

void TAttendance::EditExecute(int tag)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    switch (tag) {
    case 1: {
        // Cut: the copied cells are emptied (rows are never deleted by it); the day and the
        // row identity are not cut, and the edit right is asked first.
        const QModelIndex current = m_grid->view()->currentIndex();
        if (!current.isValid() || m_sheet->isEmpty() || !m_ctx)
            break;
        // The text reaches the clipboard before any cell is emptied, and also when the column may
        // not be cut; the command then acts as a copy.
        clipboard->setText(copyText());
        const tessik::GridColumn column = m_grid->column(current.column());
        const QString f = column.field.toLower();
        if (column.readOnly || f == QLatin1String("at_id") || f == QLatin1String("riqi")
            || tessik::Checkfunc(m_ctx->user, kTable, QStringLiteral("修改"), m_ctx->conn)
            || !pendingSaved())
            break;
        // Stops at the first cell that cannot be emptied; the cells emptied before it stay empty,
        // and their values are in the clipboard.
        for (int r : copiedRows())
            if (!m_grid->setCellText(r, column.field, QString()))
                break;
        m_grid->recalcFooters();
        break;
    }
    case 2:
        clipboard->setText(copyText());
        break;
    case 3:
        pasteText(clipboard->text());
        break;
    case 4:
        m_grid->selectAll();
        break;
    default:
        break;
    }
}

void TAttendance::ToolButton1Click()
{
    if (!m_ctx || tessik::Checkfunc(m_ctx->user, kTable, QStringLiteral("打印"), m_ctx->conn))
        return;
    // The grid printer: the sheet's visible columns and rows under the heading, page by page.
    tessik::previewGrid(m_grid, QStringLiteral("员工出勤明细表"), this);
}

// QDialog hides itself on Esc without a close event. Going through close() brings Esc and the
// title bar's button to the same question in closeEvent().
void TAttendance::reject()
{
    close();
}

// True when the memo holds a mapping that differs from the stored one. For a user who is not
// administrator the box is hidden and nothing counts as typed; an emptied memo does not count
// either, because BitBtn6Click() would not store it.
bool TAttendance::mappingTyped() const
{
    if (!m_ctx || !m_ctx->conn || !m_syncBox->isVisibleTo(this))
        return false;
    const QString typed = m_memo->toPlainText().trimmed();
    return !typed.isEmpty() && typed != tessik::GetConfigParaStr(kSyncKey, QString(), m_ctx->conn).trimmed();
}

// The three places where input can wait: the sheet's edit, the script page and the mapping. The
// mapping comes last because it may read the stored value through the connection.
bool TAttendance::hasUnsavedInput() const
{
    return m_sheet->isEditing() || m_accounting->isEditing() || mappingTyped();
}

void TAttendance::closeEvent(QCloseEvent *event)
{
    // Esc reaches here too (reject): a key pressed by mistake never drops typed input unasked.
    if (!m_ctx || !hasUnsavedInput()) {
        event->accept();
        // done() ends the loop that exec() runs and, unlike reject(), does not call close() again,
        // so the closing cannot recurse.
        done(QDialog::Rejected);
        return;
    }
    const tessik::MsgButton answer = tessik::messages().messageDlg(
        QStringLiteral("数据还没保存，保存退出吗?"), tessik::MsgType::Confirmation,
        tessik::Yes | tessik::No | tessik::Cancel, tessik::Yes);
    if (answer == tessik::Cancel) {
        event->ignore();
        return;
    }
    if (answer == tessik::Yes) {
        if (m_sheet->isEditing()) {
            // Without the right to save, the edit is dropped and closing goes on; keeping the
            // window open would trap a user who can never save that row.
            if (tessik::Checkfunc(m_ctx->user, kTable, QStringLiteral("保存"), m_ctx->conn)) {
                m_sheet->cancel();
            } else if (!tessik::DatasetEditor(m_sheet, kTable, m_ctx->conn, 3)) {
                // A save that fails keeps the window open with the change, so that nothing is lost.
                event->ignore();
                return;
            }
        }
        // The parts are saved one after another, so a failure here keeps the window open while the
        // sheet's edit is already posted.
        if (!m_accounting->savePending()) {
            event->ignore();
            return;
        }
        if (mappingTyped())
            BitBtn6Click();
    } else {
        m_sheet->cancel();
        m_accounting->cancelPending();
        // The window object is used again at the next opening, so the discarded text is replaced
        // by the stored mapping; otherwise it would reappear and be asked about once more.
        if (mappingTyped())
            m_memo->setPlainText(tessik::GetConfigParaStr(kSyncKey, QString(), m_ctx->conn));
    }
    event->accept();
    done(QDialog::Rejected);
}

} // namespace korvex::attendance
