/*
 * Lets an administrator list, edit, order, estimate and run the accounting scripts. The script
 * list is one dataset that feeds the grid and the navigator; the edits on the right are not bound
 * to it but are filled by loadEdits and written back through editField, with m_loading keeping the
 * two from triggering each other. prepare must supply the connection before the page does anything
 * with the database. Posting, cancelling and the other list operations go through DatasetEditor,
 * and an open edit is posted before the list is replaced or renumbered. An estimate fills the
 * preview tabs and notes which indexes the source tables lack, which MakeIndexClick can then
 * create.
 */
#include "accountingpage.h"

#include <context/context.h>

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/grid.h>
#include <host/widgets/navigator.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace korvex::attendance {

namespace {

// Serves both as the content of the module box and as the list of accepted names: ComboBox1Change
// and ListBox1Click refuse a module that is not in it, which includes the empty text of a box with
// nothing chosen.
const QStringList &moduleNames()
{
    static const QStringList names = { QStringLiteral("人员基本信息"), QStringLiteral("计件工资"),
        QStringLiteral("计时工资II"), QStringLiteral("工资发放"), QStringLiteral("出勤明细表") };
    return names;
}

// Reads a flag whatever type its column has: after trimming and lowering the case, "1", "true" and
// "-1" count as set. Null, empty text and other values such as "2" count as not set.
bool truthy(const QVariant &v)
{
    if (v.isNull())
        return false;
    const QString t = v.toString().trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("-1");
}

// The Tab key types a tab into the text here instead of moving on to the next control, so SQL can
// be indented.
QPlainTextEdit *memo(const QString &name, QWidget *parent)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setTabChangesFocus(false);
    return m;
}

} // namespace

// The order matters: the datasets and their sources come first because buildLeft and buildRight
// attach the grids and the navigator to them, and the list's signals are connected last because
// their handlers use the finished widgets. No query runs until prepare hands over a connection.
TAccountingPage::TAccountingPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet2"));
    m_list = new hostdb::Dataset(this);
    m_list->setObjectName(QStringLiteral("ADOQuery_SQL"));
    m_source = new hostdb::DataSource(m_list, this);
    m_source->setObjectName(QStringLiteral("DataSource_SQL"));
    for (int i = 0; i < 3; ++i) {
        m_preview[i] = new hostdb::Dataset(this);
        m_preview[i]->setObjectName(QStringLiteral("ADOQuery_Tem%1").arg(i + 1));
        // The previews show what a script reads; the data must not be changed from them.
        m_preview[i]->setReadOnly(true);
        m_previewSource[i] = new hostdb::DataSource(m_preview[i], this);
    }
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *left = new QWidget(this);
    auto *right = new QWidget(this);
    buildLeft(left);
    buildRight(right);
    layout->addWidget(left);
    layout->addWidget(right, 1);

    // The edits and the ticked values follow the current row by being copied again. Index findings
    // hold for the script that was estimated, so they are dropped as soon as another row becomes
    // current.
    connect(m_list, &hostdb::Dataset::currentRowChanged, this, [this] {
        loadEdits();
        tickValues();
        forgetMissingIndexes();
    });
    connect(m_list, &hostdb::Dataset::reset, this, [this] {
        loadEdits();
        tickValues();
        forgetMissingIndexes();
    });
    // While an edit is open the controls hold what is being typed and must not be refilled. Once
    // it ends, by posting or cancelling, they take over what the dataset now holds.
    connect(m_list, &hostdb::Dataset::stateChanged, this, [this] {
        if (!m_list->isEditing())
            loadEdits();
        m_navigator->updateButtons();
    });
}

TAccountingPage::~TAccountingPage() = default;

void TAccountingPage::buildLeft(QWidget *panel)
{
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    auto *box = new QGroupBox(QStringLiteral("脚本列表"), panel);
    box->setObjectName(QStringLiteral("GroupBox_SQL"));
    auto *boxLayout = new QVBoxLayout(box);
    m_header = new QWidget(box);
    m_header->setObjectName(QStringLiteral("Header1"));
    auto *headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    const QStringList sections = { QStringLiteral("向上"), QStringLiteral("向下") };
    // The loop index is the section number Header1SectionClick receives: 0 moves the current
    // script up, 1 moves it down.
    for (int i = 0; i < sections.size(); ++i) {
        auto *b = new QPushButton(sections.at(i), m_header);
        b->setObjectName(QStringLiteral("Header1_%1").arg(i));
        headerLayout->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] { Header1SectionClick(i); });
    }
    boxLayout->addWidget(m_header);
    m_listGrid = new tessik::Grid(box);
    m_listGrid->setObjectName(QStringLiteral("DBGridEh_SQL"));
    m_listGrid->setDataSource(m_source);
    // Only 启用 is typed in the grid (1 runs the script); the rest through the edits.
    m_listGrid->setReadOnly(false);
    m_listGrid->setColumns({ { QStringLiteral("Script_index"), QStringLiteral("执行顺序"), 60, true, true, {} },
        { QStringLiteral("script_name"), QStringLiteral("脚本名称"), 124, true, true, {} },
        { QStringLiteral("Script_Active"), QStringLiteral("启用"), 40, true, false, {} } });
    // DBGridEh_SQLDrawColumnCell: independent procedures in red.
    m_listGrid->setDrawHook([this](int row, const QString &, tessik::CellStyle &style) {
        const int f = m_list->fieldIndex(QStringLiteral("MultiTable"));
        // A list without the MultiTable column gives a negative index and is drawn without red
        // rows.
        if (f >= 0 && row >= 0 && row < m_list->rowCount() && truthy(m_list->value(row, f)))
            style.foreground = Qt::red;
    });
    boxLayout->addWidget(m_listGrid, 1);
    auto *filterBox = new QGroupBox(QStringLiteral("显示方式"), box);
    filterBox->setObjectName(QStringLiteral("RadioGroup2"));
    auto *filterLayout = new QHBoxLayout(filterBox);
    m_filter = new QButtonGroup(filterBox);
    const QStringList modes = { QStringLiteral("全部"), QStringLiteral("自定义过程"), QStringLiteral("独立过程") };
    // The button's id is the mode number of scriptListSql, so the order of the captions must stay
    // 0 all, 1 custom, 2 independent.
    for (int i = 0; i < modes.size(); ++i) {
        auto *r = new QRadioButton(modes.at(i), filterBox);
        r->setObjectName(QStringLiteral("RadioGroup2_%1").arg(i));
        m_filter->addButton(r, i);
        filterLayout->addWidget(r);
        if (i == 0)
            r->setChecked(true);
    }
    // idClicked comes from a click, not from setChecked, so prepare and BitBtn7Click can set the
    // button without loading the list through here. They load it themselves.
    connect(m_filter, &QButtonGroup::idClicked, this, &TAccountingPage::RadioGroup2Click);
    boxLayout->addWidget(filterBox);
    col->addWidget(box);
    panel->setMinimumWidth(290);
    panel->setMaximumWidth(330);
}

void TAccountingPage::buildRight(QWidget *panel)
{
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    m_navigator = new tessik::Navigator(panel);
    m_navigator->setObjectName(QStringLiteral("MyNavigator2"));
    m_navigator->setDataSource(m_source);
    using tessik::NavButton;
    m_navigator->setVisibleButtons({ NavButton::Insert, NavButton::Delete, NavButton::Edit, NavButton::Post,
        NavButton::Cancel, NavButton::Refresh, NavButton::First, NavButton::Prior, NavButton::Next,
        NavButton::Last });
    m_navigator->setCaption(NavButton::Cancel, QStringLiteral("取消(&C)"));
    m_navigator->setEditorMode(true);
    // Custom buttons are addressed by number: 12 is the estimate and 13 the index button. The
    // number 13 is also used in MyNavigator2Click, forgetMissingIndexes and MakeIndexClick, so all
    // these places have to change together.
    m_navigator->addCustomButton(QStringLiteral("测算"));
    m_navigator->addCustomButton(QStringLiteral("建立索引"));
    if (QAbstractButton *index = m_navigator->customButton(13)) {
        index->setObjectName(QStringLiteral("BitBtn_Index"));
        // Stays hidden until an estimate has found a missing index.
        index->setVisible(false);
    }
    connect(m_navigator, &tessik::Navigator::datasetEditor, this, &TAccountingPage::navigatorEditor);
    connect(m_navigator, &tessik::Navigator::customClicked, this, [this](int index, const QString &) {
        if (index == 12)
            MyNavigator2Click();
        else if (index == 13)
            MakeIndexClick();
    });
    col->addWidget(m_navigator);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("脚本名称："), panel));
    m_name = new QLineEdit(panel);
    m_name->setObjectName(QStringLiteral("DBEdit1"));
    row->addWidget(m_name, 2);
    row->addWidget(new QLabel(QStringLiteral("更新内容："), panel));
    m_column = new QLineEdit(panel);
    m_column->setObjectName(QStringLiteral("DBEdit2"));
    row->addWidget(m_column, 1);
    m_independent = new QCheckBox(QStringLiteral("独立过程，为自定义脚本。"), panel);
    m_independent->setObjectName(QStringLiteral("DBCheckBox1"));
    row->addWidget(m_independent);
    col->addLayout(row);
    // textEdited and clicked report the user's input only, so filling these three controls from
    // loadEdits does not come back as an edit.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &t) { editField(QStringLiteral("script_name"), t); });
    connect(m_column, &QLineEdit::textEdited, this, [this](const QString &t) { editField(QStringLiteral("index_name"), t); });
    connect(m_independent, &QCheckBox::clicked, this, [this](bool on) { editField(QStringLiteral("MultiTable"), on); });

    auto *scriptBox = new QGroupBox(QStringLiteral("脚本内容："), panel);
    auto *scriptLayout = new QHBoxLayout(scriptBox);
    m_script = memo(QStringLiteral("DBMemo1"), scriptBox);
    scriptLayout->addWidget(m_script, 1);
    auto *hint = new QPlainTextEdit(scriptBox);
    hint->setObjectName(QStringLiteral("Memo_Hint"));
    hint->setReadOnly(true);
    hint->setPlainText(QStringLiteral("1、求和\n2、总数\n3、条件"));
    hint->setMaximumWidth(110);
    scriptLayout->addWidget(hint);
    col->addWidget(scriptBox, 2);

    auto *notesBox = new QGroupBox(QStringLiteral("备注"), panel);
    auto *notesLayout = new QVBoxLayout(notesBox);
    m_notes = memo(QStringLiteral("DBMemo2"), notesBox);
    m_notes->setMaximumHeight(60);
    notesLayout->addWidget(m_notes);
    col->addWidget(notesBox);

    auto *rangeBox = new QGroupBox(QStringLiteral("适用人员条件范围"), panel);
    auto *rangeLayout = new QVBoxLayout(rangeBox);
    m_range = memo(QStringLiteral("DBMemo3"), rangeBox);
    m_range->setMaximumHeight(60);
    rangeLayout->addWidget(m_range);
    col->addWidget(rangeBox);
    // Unlike textEdited, textChanged is also emitted when loadEdits sets the text. Only the
    // m_loading test in editField keeps merely showing a script from opening an edit on it.
    connect(m_script, &QPlainTextEdit::textChanged, this, [this] { editField(QStringLiteral("Script"), m_script->toPlainText()); });
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { editField(QStringLiteral("notes"), m_notes->toPlainText()); });
    connect(m_range, &QPlainTextEdit::textChanged, this, [this] { editField(QStringLiteral("Script_Exp"), m_range->toPlainText()); });

    m_tabs = new QTabWidget(panel);
    m_tabs->setObjectName(QStringLiteral("PageControl2"));
    auto *generator = new QWidget(m_tabs);
    auto *genLayout = new QHBoxLayout(generator);
    auto *genLeft = new QVBoxLayout;
    m_modules = new QComboBox(generator);
    m_modules->setObjectName(QStringLiteral("ComboBox1"));
    m_modules->addItems(moduleNames());
    // Filling an empty box selects its first entry. Resetting the index afterwards shows the
    // placeholder and leaves the choice of a module to the user.
    m_modules->setCurrentIndex(-1);
    m_modules->setPlaceholderText(QStringLiteral("选择模块"));
    genLeft->addWidget(m_modules);
    m_fields = new QListWidget(generator);
    m_fields->setObjectName(QStringLiteral("ListBox1"));
    genLeft->addWidget(m_fields, 1);
    genLayout->addLayout(genLeft, 1);
    m_values = new QListWidget(generator);
    m_values->setObjectName(QStringLiteral("ListView1"));
    genLayout->addWidget(m_values, 1);
    auto *generatedBox = new QGroupBox(QStringLiteral("生成的条件脚本"), generator);
    auto *generatedLayout = new QVBoxLayout(generatedBox);
    m_generated = memo(QStringLiteral("Memo2"), generatedBox);
    generatedLayout->addWidget(m_generated);
    genLayout->addWidget(generatedBox, 2);
    m_tabs->addTab(generator, QStringLiteral("条件脚本生成器"));
    const QStringList captions = { QStringLiteral("条件数据预览"), QStringLiteral("人员数据预览"),
        QStringLiteral("适用范围预览") };
    // The generator is tab 0, so preview i sits on tab i + 1. MyNavigator2Click and
    // PageControl2Change rely on this offset in their fixed tab numbers.
    for (int i = 0; i < 3; ++i) {
        m_previewGrid[i] = new tessik::Grid(m_tabs);
        m_previewGrid[i]->setObjectName(QStringLiteral("DBGridEh_Tem%1").arg(i + 1));
        m_previewGrid[i]->setDataSource(m_previewSource[i]);
        m_previewGrid[i]->setReadOnly(true);
        m_previewGrid[i]->setFooterRows(1);
        m_previewGrid[i]->setTitleHint(QStringLiteral("点击标题可排序"));
        m_tabs->addTab(m_previewGrid[i], captions.at(i));
        hostdb::Dataset *set = m_preview[i];
        connect(m_previewGrid[i], &tessik::Grid::titleBtnClick, this, [this, set, i](int column, const QString &field) {
            // The field name becomes part of the sort text, so it must pass as an identifier
            // first. A column whose marker is Down is sorted ascending, in any other case
            // descending.
            if (!field.isEmpty() && hostdb::Connection::isIdentifier(field))
                set->setSort(m_previewGrid[i]->sortMarker(column) == tessik::SortMarker::Down
                        ? field
                        : field + QStringLiteral(" DESC"));
        });
    }
    // DBGridEh_TemDrawColumnCell on the two source previews.
    for (int i = 0; i < 2; ++i) {
        hostdb::Dataset *set = m_preview[i];
        m_previewGrid[i]->setDrawHook([set](int row, const QString &, tessik::CellStyle &style) {
            if (row < 0 || row >= set->rowCount())
                return;
            const int locked = set->fieldIndex(QStringLiteral("locked"));
            const int unused = set->fieldIndex(QStringLiteral("UnUsed"));
            const int state = set->fieldIndex(QStringLiteral("State_id"));
            // The tests run in this order on purpose of precedence: a row that is both locked and
            // unused ends with the background of the second test. A column the source table lacks
            // has a negative index and its test is skipped.
            if (locked >= 0 && !set->value(row, locked).toString().trimmed().isEmpty())
                style.background = QColor(0xA6, 0xCA, 0xF0);
            if (unused >= 0 && truthy(set->value(row, unused)))
                style.background = QColor(0x80, 0x80, 0x00);
            if (state >= 0) {
                const QVariant v = set->value(row, state);
                // A null state is coloured like state 1. Any number other than 1 and 2, and text
                // that is no number (read as 0), keeps the normal colour.
                if (v.isNull() || v.toInt() == 1)
                    style.foreground = Qt::red;
                else if (v.toInt() == 2)
                    style.foreground = Qt::blue;
            }
        });
    }
    m_export = new QPushButton(QStringLiteral("导出"), m_tabs);
    m_export->setObjectName(QStringLiteral("BitBtn_TemExport"));
    m_tabs->setCornerWidget(m_export, Qt::TopRightCorner);
    m_export->setVisible(false);
    col->addWidget(m_tabs, 3);

    // Connected after the tabs are added, because adding the first tab already changes the current
    // index. The export button the handler works on exists by now and starts hidden.
    connect(m_tabs, &QTabWidget::currentChanged, this, &TAccountingPage::PageControl2Change);
    connect(m_export, &QPushButton::clicked, this, [this] {
        if (!korvex::adminCommand(m_user))
            return;
        // The page does not export anything itself; it passes the visible grid to whoever listens
        // to exportWanted. The generator tab is no grid, so the cast gives null and nothing is
        // emitted.
        if (auto *grid = qobject_cast<tessik::Grid *>(m_tabs->currentWidget()))
            emit exportWanted(grid);
    });
    connect(m_modules, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(m_fields, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    // itemChanged is also emitted when code sets a check mark. Without the m_loading test, filling
    // or ticking the list would generate a condition the user never asked for.
    connect(m_values, &QListWidget::itemChanged, this, [this] {
        if (!m_loading)
            ListView1Click();
    });
}

// Binds the page to a database and user and loads it from the start, with all scripts shown. With
// a null connection it stops after storing the two values, and the actions that need the database
// return early.
void TAccountingPage::prepare(hostdb::Connection *conn, const QString &user)
{
    m_conn = conn;
    m_user = user;
    if (!conn)
        return;
    // Has to come before the list is opened, so that the rows read by openList already have the
    // Script_Exp column.
    ensureScriptRange(conn);
    m_list->setConnection(conn);
    for (hostdb::Dataset *p : m_preview)
        p->setConnection(conn);
    m_filter->button(0)->setChecked(true);
    m_header->setVisible(true);
    openList(scriptListSql(0));
    // These values stand in the list before a module and field are chosen. Ticking one generates
    // nothing until the field list has a current entry.
    fillValues(tessik::GetSqlList(QStringLiteral("SELECT distinct viwu  FROM f_rfyr order by viwu"), conn));
    // openList has ticked already, but at that time the new values were not in the list yet.
    tickValues();
}

bool TAccountingPage::isEditing() const { return m_list->isEditing(); }

// Returns true when nothing is left to save, including when no edit was open. False means the edit
// is still unsaved, because the post was refused or there is no connection, and the caller should
// not go on as if it were stored.
bool TAccountingPage::savePending()
{
    if (!m_list->isEditing())
        return true;
    const bool saved = m_conn && tessik::DatasetEditor(m_list, kScriptTable, m_conn, 3);
    m_navigator->updateButtons();
    return saved;
}

// Without a connection DatasetEditor cannot be used, so the dataset's own cancel ends the edit.
// The controls are then refilled, so that they do not keep the abandoned text.
void TAccountingPage::cancelPending()
{
    if (!m_list->isEditing())
        return;
    if (m_conn)
        tessik::DatasetEditor(m_list, kScriptTable, m_conn, 4);
    else
        m_list->cancel();
    loadEdits();
    m_navigator->updateButtons();
}

// Replaces the statement behind the list. An open edit is posted first; if that fails, the old
// list stays open and still in editing state, which BitBtn7Click uses to tell that the list was
// not replaced.
void TAccountingPage::openList(const QString &sql)
{
    if (!m_conn)
        return;
    if (m_list->isEditing() && !tessik::DatasetEditor(m_list, kScriptTable, m_conn, 3))
        return;
    m_list->close();
    m_list->setSql(sql);
    if (!m_list->open())
        tessik::AlertMess(QString(), m_list->lastError().describe());
    // Also needed after a failed open: the dataset is then closed, and loadEdits empties and
    // disables the controls instead of leaving the previous script in them.
    loadEdits();
    tickValues();
    m_navigator->updateButtons();
}

// Builds a script from one row of the list. A column the statement does not deliver reads as an
// empty value, giving index 0, empty text or a flag that is not set.
AccountingScript TAccountingPage::scriptAt(const hostdb::Dataset *set, int row)
{
    AccountingScript s;
    const auto v = [&](const char *field) {
        const int f = set->fieldIndex(QString::fromLatin1(field));
        return f >= 0 ? set->value(row, f) : QVariant();
    };
    s.index = v("Script_index").toInt();
    s.name = v("script_name").toString();
    s.column = v("index_name").toString();
    s.independent = truthy(v("MultiTable"));
    s.text = v("Script").toString();
    s.range = v("Script_Exp").toString();
    return s;
}

// Keeps the order of the list, which is the order in which runAccounting receives the scripts.
QList<AccountingScript> TAccountingPage::scripts() const
{
    QList<AccountingScript> out;
    for (int r = 0; r < m_list->rowCount(); ++r)
        out << scriptAt(m_list, r);
    return out;
}

// The script an estimate works on, including text that has not been saved yet. An empty list gives
// a default script with empty texts.
AccountingScript TAccountingPage::current() const
{
    if (m_list->isEmpty())
        return {};
    AccountingScript s = scriptAt(m_list, m_list->currentRow());
    // scriptAt reads the row, while an open edit has its values in the buffer. The fields a user
    // can type are therefore taken from there; the order number is not editable here and stays as
    // read.
    if (m_list->isEditing()) {
        // The buffer as typed.
        s.name = m_list->value(QStringLiteral("script_name")).toString();
        s.column = m_list->value(QStringLiteral("index_name")).toString();
        s.independent = truthy(m_list->value(QStringLiteral("MultiTable")));
        s.text = m_list->value(QStringLiteral("Script")).toString();
        s.range = m_list->hasField(QStringLiteral("Script_Exp")) ? m_list->value(QStringLiteral("Script_Exp")).toString()
                                                                  : QString();
    }
    return s;
}

// Copies the current row into the controls. The flag blocks the way back through editField while
// the texts are set, and a call that arrives while it is already set returns at once, so the
// dataset's signals cannot refill the controls in the middle of a write.
void TAccountingPage::loadEdits()
{
    if (m_loading)
        return;
    m_loading = true;
    // With no row to show, the texts are cleared and the controls disabled, so nothing can be
    // typed that has no script to go to.
    const bool any = m_list->isOpen() && !m_list->isEmpty();
    const auto text = [&](const char *field) {
        return any ? m_list->value(QString::fromLatin1(field)).toString() : QString();
    };
    m_name->setText(text("script_name"));
    m_column->setText(text("index_name"));
    m_independent->setChecked(any && truthy(m_list->value(QStringLiteral("MultiTable"))));
    m_script->setPlainText(text("Script"));
    m_notes->setPlainText(text("notes"));
    m_range->setPlainText(text("Script_Exp"));
    for (QWidget *w : std::initializer_list<QWidget *> { m_name, m_column, m_independent, m_script, m_notes, m_range })
        w->setEnabled(any);
    m_loading = false;
}

// Takes each change in a control straight into the dataset's edit buffer; storing it is left to a
// later post. Calls made while the controls are being filled, without a row, or for a column the
// list lacks are ignored.
void TAccountingPage::editField(const QString &field, const QVariant &value)
{
    if (m_loading || !m_conn || !m_list->isOpen() || m_list->isEmpty() || !m_list->hasField(field))
        return;
    if (!korvex::adminCommand(m_user)) {
        // The edits show the stored script again, once the edit's own signal is over.
        QMetaObject::invokeMethod(this, [this] { loadEdits(); }, Qt::QueuedConnection);
        return;
    }
    // The first change opens the edit, later ones find it open. If it cannot be opened, the value
    // is not written.
    if (!m_list->isEditing() && !tessik::DatasetEditor(m_list, kScriptTable, m_conn, 2))
        return;
    // Setting a value can make the dataset signal a change. With the flag set, loadEdits does not
    // answer it by resetting the control being typed in, which would move the cursor.
    m_loading = true;
    m_list->setValue(field, value);
    m_loading = false;
}

// Carries out the navigator's editing buttons through DatasetEditor, whose last argument selects
// the operation: 1 insert, 2 edit, 3 post, 4 cancel, 5 delete. The moving and refresh buttons
// leave through the default branch without any action here.
void TAccountingPage::navigatorEditor(tessik::NavButton button)
{
    using tessik::NavButton;
    const bool edits = button == NavButton::Insert || button == NavButton::Delete || button == NavButton::Edit
        || button == NavButton::Post || button == NavButton::Cancel;
    if ((edits && !korvex::adminCommand(m_user)) || !m_conn)
        return;
    switch (button) {
    case NavButton::Insert: {
        // Counted before the insert, so the new row cannot be included: with 5 scripts listed, the
        // new one gets Script_index 5. The next move in Header1SectionClick numbers the list
        // afresh.
        const int count = m_list->rowCount();
        if (!tessik::DatasetEditor(m_list, kScriptTable, m_conn, 1))
            return;
        // Keeps the controls from being refilled after every single default; one loadEdits
        // afterwards shows the finished row.
        m_loading = true;
        m_list->setValue(QStringLiteral("script_type"), QStringLiteral("效益插件"));
        m_list->setValue(QStringLiteral("script_table"), QStringLiteral("F_gzfh"));
        m_list->setValue(QStringLiteral("table_caption"), QStringLiteral("工资发放"));
        m_list->setValue(QStringLiteral("Script_index"), count);
        m_loading = false;
        loadEdits();
        break;
    }
    case NavButton::Delete: tessik::DatasetEditor(m_list, kScriptTable, m_conn, 5); break;
    case NavButton::Edit: tessik::DatasetEditor(m_list, kScriptTable, m_conn, 2); break;
    case NavButton::Post: tessik::DatasetEditor(m_list, kScriptTable, m_conn, 3); break;
    case NavButton::Cancel:
        tessik::DatasetEditor(m_list, kScriptTable, m_conn, 4);
        loadEdits();
        break;
    default: return;
    }
    m_navigator->updateButtons();
}

// Moves the current script by one place and stores the new order. An open edit is posted first,
// since the list is reloaded at the end; if posting fails, nothing moves.
void TAccountingPage::Header1SectionClick(int section)
{
    if (!korvex::adminCommand(m_user) || !m_conn || m_list->isEmpty())
        return;
    if (m_list->isEditing() && !tessik::DatasetEditor(m_list, kScriptTable, m_conn, 3))
        return;
    const int row = m_list->currentRow();
    const int other = section == 0 ? row - 1 : row + 1;
    // The first script cannot go up and the last cannot go down.
    if (other < 0 || other >= m_list->rowCount())
        return;
    // The list is numbered 1..n in its order with the two rows exchanged, so that a move
    // always moves, also past a neighbour with the same number.
    const int id = m_list->fieldIndex(QStringLiteral("sc_id"));
    if (id < 0)
        return;
    QList<QVariant> ids;
    for (int r = 0; r < m_list->rowCount(); ++r)
        ids << m_list->value(r, id);
    // With ids A, B, C and C (row 2) moved up, other is 1 and the list becomes A, C, B. The loop
    // below then stores 1 for A, 2 for C and 3 for B.
    ids.swapItemsAt(row, other);
    for (int i = 0; i < ids.size(); ++i)
        tessik::RunSqlCommand(QStringLiteral("update f_sqlcase set Script_index=:i where sc_id=:id"), m_conn,
            hostdb::Params(QVariantMap { { QStringLiteral("i"), i + 1 }, { QStringLiteral("id"), ids.at(i) } }));
    // After the exchange the moved script's id stands at the other position. It is kept because
    // the reload may leave a different row current, and the user expects to go on moving the same
    // script.
    const QVariant moved = ids.at(other);
    tessik::DatasetEditor(m_list, kScriptTable, m_conn, 6);
    m_list->locate(QStringLiteral("sc_id"), moved);
}

void TAccountingPage::RadioGroup2Click(int index)
{
    if (korvex::adminCommand(m_user))
        showScripts(index);
}

void TAccountingPage::showScripts(int index)
{
    // Moving is offered for the full list. A move numbers the listed rows from 1, so in a filtered
    // list those numbers would collide with the ones of scripts not listed.
    m_header->setVisible(index == 0);
    openList(scriptListSql(index));
}

// Runs the enabled scripts for the chosen period and afterwards shows the custom procedures. It
// loads the enabled scripts into the visible list and takes them from there, so openList's saving
// of an open edit also ensures that the run uses the stored text.
void TAccountingPage::BitBtn7Click(int period, const QDate &calendarDay)
{
    if (!m_conn)
        return;
    openList(scriptListSql(0, true));
    if (m_list->isEditing())
        return; // the pending edit could not be saved; nothing runs
    if (!runAccounting(m_conn, scripts(), period, calendarDay))
        return;
    // setChecked does not emit idClicked, so the list has to be switched by a call of its own.
    m_filter->button(1)->setChecked(true);
    showScripts(1);
}

// Opens a statement in one preview and gives the grid its columns: from the field dictionary if
// the source table is described there, otherwise from the result itself. withDay tells whether the
// statement contains the parameter :d.
void TAccountingPage::openPreview(hostdb::Dataset *set, tessik::Grid *grid, const QString &sql,
    const QString &table, const QDate &day, bool withDay)
{
    set->close();
    set->setSql(sql);
    if (withDay)
        set->setParam(QStringLiteral("d"), day);
    // Columns of the script estimated before must not remain. The test for an empty grid further
    // down also depends on this, because it recognises a table without dictionary rows by it.
    grid->clearColumns();
    if (!set->open()) {
        QString shown = sql;
        // The statement is shown with the quoted date in place of :d, so that it can be copied and
        // tried as it stands.
        shown.replace(QStringLiteral(":d"), u'\'' + scriptDate(day) + u'\'');
        tessik::AlertMess(QStringLiteral("脚本错误"), shown + QStringLiteral("  ") + set->lastError().describe());
        return;
    }
    // The first word is the table's name without what follows it: "T1 a where x=1" gives "T1". If
    // that word is no identifier, the dictionary is not asked and the columns come from the
    // result's own fields.
    const QString first = table.section(u' ', 0, 0);
    if (hostdb::Connection::isIdentifier(first))
        tessik::DisGrid(first, m_user, grid->dataSource(), m_conn, grid);
    if (grid->columns().isEmpty()) {
        // A source table without dictionary rows for its fields (an administrator's own
        // table): the rows' own fields, numbers summed in the footer, so that the preview and
        // its export show what the script reads.
        QList<tessik::GridColumn> cols;
        for (int f = 0; f < set->fieldCount(); ++f) {
            const QString name = set->fieldNames().at(f);
            const hostdb::FieldKind kind = set->fieldKind(f);
            // Only money and floating point fields get a sum; other kinds, such as order numbers
            // or ids, would add up to nothing meaningful.
            const bool summed = kind == hostdb::FieldKind::Money || kind == hostdb::FieldKind::Float;
            cols.append({ name, name, grid->fittingWidth(name, name), true, true,
                summed ? QStringLiteral("sum") : QString() });
        }
        grid->setColumns(cols);
    }
    // This column is computed by the estimate's statement, so the dictionary's columns may lack
    // it. It is then put in front with a sum; where the columns came from the result's own fields
    // it is already there and is not added twice.
    if (set->hasField(QStringLiteral("测算值")) && grid->columnOfField(QStringLiteral("测算值")) < 0
        && !grid->columns().isEmpty()) {
        QList<tessik::GridColumn> cols = grid->columns();
        cols.prepend({ QStringLiteral("测算值"), QStringLiteral("测算值"), 80, true, true, QStringLiteral("sum") });
        grid->setColumns(cols);
    }
    grid->recalcFooters();
}

// Estimates the current script for one day without running its update: estimate supplies the
// statements and captions, openPreview shows them, and then the source tables are checked for
// indexes. A failed estimate has shown its own message and ends the method.
void TAccountingPage::MyNavigator2Click()
{
    if (!korvex::adminCommand(m_user) || !m_conn || !m_list->isOpen() || m_list->isEmpty())
        return;
    const AccountingScript script = current();
    // The day comes from the m_day callback if one is set, otherwise it is today.
    const QDate day = m_day ? m_day() : QDate::currentDate();
    if (script.independent) {
        tessik::AlertMess(QStringLiteral("测算"), QStringLiteral("此过程不适合估算"));
        return;
    }
    m_tabs->setCurrentIndex(1);
    const Estimate e = estimate(m_conn, script, day);
    if (!e.ok)
        return;
    // Only a three-part script has separate source statements. They are opened without a day
    // parameter, unlike the range statement below, and their tabs take the captions the estimate
    // supplies.
    if (e.form == ScriptForm::ThreePart) {
        openPreview(m_preview[0], m_previewGrid[0], e.totalSql, sourceTable(e.totalSql), day, false);
        m_tabs->setTabText(1, e.totalCaption);
        openPreview(m_preview[1], m_previewGrid[1], e.countSql, sourceTable(e.countSql), day, false);
        m_tabs->setTabText(2, e.countCaption);
    }
    openPreview(m_preview[2], m_previewGrid[2], e.rangeSql, QStringLiteral("F_Attendance"), day, true);
    // A sub-query script leaves the first two previews untouched; its persons and their values are
    // in the range preview, so that tab is brought to the front.
    if (e.form == ScriptForm::SubQuery)
        m_tabs->setCurrentIndex(3);

    // The month's run looks the source rows up for every day (and every present person):
    // a source table without an index on those columns is read whole each time.
    m_missing = missingIndexes(m_conn, script);
    if (QAbstractButton *button = m_navigator->customButton(13))
        button->setVisible(!m_missing.isEmpty());
    if (m_missing.isEmpty())
        return;
    QStringList lines;
    for (const MissingIndex &m : std::as_const(m_missing))
        lines << m.warning();
    tessik::AlertMess(QStringLiteral("警示"),
        lines.join(u'\r') + QStringLiteral("\r系统管理员可按“建立索引”为它建立索引。"));
}

// Called whenever another row becomes current or the list is reloaded, so the index button cannot
// offer the findings of one script while another is shown.
void TAccountingPage::forgetMissingIndexes()
{
    m_missing.clear();
    if (QAbstractButton *button = m_navigator ? m_navigator->customButton(13) : nullptr)
        button->setVisible(false);
}

// Creates the indexes the last estimate found missing, asking separately for each. The user is
// compared with kAdministrator directly here, whereas the page's other actions ask adminCommand.
void TAccountingPage::MakeIndexClick()
{
    if (!m_conn)
        return;
    if (m_user != korvex::kAdministrator) {
        tessik::AlertMess(QStringLiteral("提示："), QStringLiteral("只有系统管理员可以建立索引。"));
        return;
    }
    if (m_missing.isEmpty()) {
        tessik::AlertMess(QStringLiteral("提示："), QStringLiteral("请先“测算”脚本：测算会指出来源表缺少的索引。"));
        return;
    }
    // What the estimate found may have changed since (another workstation made the index).
    const AccountingScript script = current();
    QList<MissingIndex> still;
    // Keeps what was found earlier and is still missing now, matched by name. If the estimate
    // found A and B and the check now gives B and C, only B is offered; C enters m_missing through
    // the new check at the end.
    for (const MissingIndex &m : missingIndexes(m_conn, script))
        for (const MissingIndex &found : std::as_const(m_missing))
            if (m.name == found.name)
                still << m;
    QStringList made, failed;
    for (const MissingIndex &m : std::as_const(still)) {
        // The number of rows goes into the question so that the administrator can judge how long
        // others may have to wait. The table name comes from the script's text and is therefore
        // quoted as an identifier.
        const int rows = tessik::GetSqli(QStringLiteral("select count(*) from ") + hostdb::Connection::quoteIdentifier(m.lookup.table), m_conn);
        const QString question = QStringLiteral("为来源表 %1 建立索引 %2（%3）吗？\r表中有 %4 行；建立期间，其他工作站对这张表的保存要等它完成。")
                                     .arg(m.lookup.table, m.name, m.lookup.columns().join(QStringLiteral(", ")))
                                     .arg(rows);
        // No is the default button, and any answer but Yes skips this index and goes on to the
        // next.
        if (tessik::messages().messageDlg(question, tessik::MsgType::Confirmation, tessik::Yes | tessik::No, tessik::No)
            != tessik::Yes)
            continue;
        // A failure is collected and does not stop the remaining indexes. The engine's own message
        // is used when there is no user message.
        const hostdb::DbResult r = m_conn->exec(m.statement);
        if (r.ok)
            made << m.name;
        else
            failed << m.name + QStringLiteral("：") + (r.userMessage.isEmpty() ? r.engineMessage : r.userMessage);
    }
    // Asked from the database again instead of being worked out from the answers, so declined and
    // failed indexes keep the button visible.
    m_missing = missingIndexes(m_conn, script);
    if (QAbstractButton *button = m_navigator->customButton(13))
        button->setVisible(!m_missing.isEmpty());
    // Reached when every index had been made since the estimate. If the user declined them all,
    // still is not empty and no message follows.
    if (still.isEmpty()) {
        tessik::AlertMess(QStringLiteral("提示："), QStringLiteral("来源表已有所需的索引。"));
        return;
    }
    if (!made.isEmpty())
        tessik::AlertMess(QStringLiteral("提示："), QStringLiteral("索引已建立：") + made.join(QStringLiteral("、")) + QStringLiteral("。"));
    if (!failed.isEmpty())
        tessik::AlertMess(QStringLiteral("警示"), QStringLiteral("索引没有建立：\r") + failed.join(u'\r'));
}

void TAccountingPage::PageControl2Change(int index)
{
    // Tabs 1 and 2 are the two source previews. The generator (0) and the range preview (3) offer
    // no export.
    m_export->setVisible(index == 1 || index == 2);
}

// Replaces the values of the generator with unticked ones. The flag is cleared at the end rather
// than restored, so this must not be called while the controls are being filled.
void TAccountingPage::fillValues(const QStringList &values)
{
    m_loading = true;
    m_values->clear();
    for (const QString &v : values) {
        auto *item = new QListWidgetItem(v, m_values);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item shows a check box only once it has a check state, so setting it to unticked is
        // not redundant.
        item->setCheckState(Qt::Unchecked);
    }
    m_loading = false;
}

// Ticks the values that occur quoted in the current script's range: with X in ('A','B') the
// entries A and B are ticked and all others cleared. Only the quoted texts are compared, not the
// field name, and a quoted text missing from the list is passed over.
void TAccountingPage::tickValues()
{
    if (!m_values)
        return;
    const QStringList found = m_list->isOpen() && !m_list->isEmpty() && m_list->hasField(QStringLiteral("Script_Exp"))
        ? quotedValues(m_list->value(QStringLiteral("Script_Exp")).toString())
        : QStringList();
    // Restored instead of cleared, because the list's signals can bring the call here while
    // another method has the flag set and still needs it.
    const bool was = m_loading;
    m_loading = true;
    for (int i = 0; i < m_values->count(); ++i)
        m_values->item(i)->setCheckState(found.contains(m_values->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
    m_loading = was;
}

// Offers the captions of the chosen module's text fields. Clearing the field list also removes its
// current entry, so ticking old values generates nothing until a field has been chosen again.
void TAccountingPage::ComboBox1Change()
{
    if (!korvex::adminCommand(m_user) || !m_conn || !moduleNames().contains(m_modules->currentText()))
        return;
    m_moduleTable.clear();
    m_fields->clear();
    m_fields->addItems(tessik::GetSqlList(
        QStringLiteral("select Field_caption from f_system where Field_type='字符型' and  table_caption=:m"), m_conn,
        hostdb::Params(QVariantMap { { QStringLiteral("m"), m_modules->currentText() } })));
}

// Resolves the chosen captions to real names and lists the field's distinct values: f_moduinfo
// gives the module's table, f_system the field name belonging to the caption in that table.
void TAccountingPage::ListBox1Click()
{
    const QString module = m_modules->currentText();
    if (!korvex::adminCommand(m_user) || !m_conn || !moduleNames().contains(module) || !m_fields->currentItem())
        return;
    const QString table = tessik::GetSqlStr(QStringLiteral("select mod_table from f_moduinfo where   mod_name=:m"),
        m_conn, hostdb::Params(QVariantMap { { QStringLiteral("m"), module } })).trimmed();
    if (table.isEmpty() || !tessik::TableExists(table, m_conn)) {
        tessik::AlertMess(QString(), module + QStringLiteral(" 该表不存在。"));
        return;
    }
    const QString field = tessik::GetSqlStr(
        QStringLiteral("select field_name from f_system where table_name=:t and field_caption=:c"), m_conn,
        hostdb::Params(QVariantMap { { QStringLiteral("t"), table }, { QStringLiteral("c"), m_fields->currentItem()->text() } }))
                              .trimmed();
    // Table and field names cannot be passed as parameters and are joined into the statement
    // below, so both must be plain identifiers even though they come from the program's own
    // tables.
    if (!hostdb::Connection::isIdentifier(table) || !hostdb::Connection::isIdentifier(field))
        return;
    m_moduleTable = table;
    fillValues(tessik::GetSqlList(
        QStringLiteral("SELECT  distinct ") + field + QStringLiteral("  FROM ") + table + QStringLiteral(" order by ") + field,
        m_conn));
}

// Builds the condition anew from all ticked values whenever a tick changes. The result goes into
// the generator's memo and not into the script's range, where it has to be entered separately.
void TAccountingPage::ListView1Click()
{
    if (!korvex::adminCommand(m_user) || !m_conn || !m_fields->currentItem())
        return;
    QStringList ticked;
    for (int i = 0; i < m_values->count(); ++i)
        if (m_values->item(i)->checkState() == Qt::Checked)
            ticked << m_values->item(i)->text();
    // Removing the last tick leaves the previously generated text standing.
    if (ticked.isEmpty())
        return;
    const QString caption = m_fields->currentItem()->text();
    // The values come from the module's table, but a range is a condition on F_Attendance. The
    // field is therefore looked up there by its caption, since its name may differ between the two
    // tables.
    const QString target = tessik::GetSqlStr(
        QStringLiteral("select Field_name from f_system where table_name='F_Attendance' and Field_caption=:c"), m_conn,
        hostdb::Params(QVariantMap { { QStringLiteral("c"), caption } })).trimmed();
    if (!hostdb::Connection::isIdentifier(target)) {
        tessik::AlertMess(QString(), QStringLiteral("出勤明细表没有“%1”字段，不能生成条件。").arg(caption));
        return;
    }
    // With the target X, ticking A gives X = 'A', and ticking A and B gives X in ('A','B').
    m_generated->setPlainText(generatedCondition(target, ticked));
}

} // namespace korvex::attendance
