/*
 * Fills the pages of a tab control with number fields and one shared input panel, and a settings
 * tab with option groups. The constructor builds the widgets and two datasets but opens nothing;
 * initInputRecord later opens the input table and binds the input panel to it. Edits of certain
 * fields, changed overtime rules and, on page index 5, a new date lead to Change, the
 * recalculation. A page switch reloads the rules and options before followShareOptions shows what
 * suits the page. Widgets and datasets are shared through d, and most parts allow for a missing
 * tab control, personnel list or settings tab.
 */
#include "allocationpages.h"

#include "allocationrules.h"
#include "batchlist.h"
#include "formulas.h"
#include "minwage.h"
#include "overtimerules.h"
#include "pages_p.h"
#include "shareoptions.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/grid.h>

#include <QButtonGroup>
#include <QDate>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

namespace korvex {

using hostdb::Dataset;
using hostdb::DataSource;
using tessik::EntryPanel;

namespace {

// One number field: name becomes the object name and, in lower case, the key in d->fields; label
// is UTF-8 text and may end in a full-width colon; initial is the text the field starts with.
struct FieldSpec {
    const char *name;
    const char *label;
    const char *initial;
};

// The fields of every page, in their order on the page.
const std::vector<FieldSpec> &pageFields(int page)
{
    // Built once and indexed by the zero-based page, without a range check, so callers must pass 0
    // to kPageCount - 1. Page 0 has no fields.
    static const std::vector<FieldSpec> specs[rules::kPageCount] = {
        {},
        { { "LEdit2", "计划计件数量", "0" }, { "LEdit3", "计划计件单价", "0" },
            { "LEdit1", "计划计件金额", "0" }, { "LEdit5", "损耗数量", "0" },
            { "LEdit4", "人均计件数量", "0" }, { "LEdit6", "人均损耗数量", "0" } },
        { { "JEdit3", "系数合计", "0" }, { "JEdit4", "技能系数", "0" } },
        { { "SEdit1", "个人标准工时", "8" }, { "SEdit2", "实际总工时", "0" } },
        { { "JCEdit1", "系数*出勤合计", "0" }, { "JCEdit2", "人数：", "0" },
            { "LCEdit3", "默认出勤：", "8" } },
        { { "CJLEdit1", "出勤+加班*1.5", "0" }, { "CJLEdit2", "人数：", "0" },
            { "CJLEdit3", "默认出勤：", "8" } },
        { { "GWLEdit2", "出勤人数", "0" }, { "GWLEdit6", "默认出勤", "8" } },
    };
    return specs[page];
}

// A null title tells the constructor to build no group on that page. Indexes count from zero, so
// case 1 is the second tab.
const char *groupTitle(int page)
{
    switch (page) {
    case 0:
        return nullptr;
    case 1:
        return "集体计件相关数据";
    case 3:
        return "出勤时间分摊";
    default:
        return "分摊相关";
    }
}

// Fields whose change runs the recalculation.
bool recalcOnChange(const QString &name)
{
    // textChanged also fires when code sets the text, so writing one of these fields from code
    // runs Change too. Fields not listed, such as JEdit3 or JCEdit1, can be written without
    // starting it.
    static const QStringList names = { "JEdit4", "SEdit1", "SEdit2", "JCEdit2", "LCEdit3",
        "CJLEdit2", "CJLEdit3", "GWLEdit6" };
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace

// Each of the three widgets passed in may be null; the parts that depend on it are then left out,
// while the datasets and both entry panels are still created.
AllocationPages::AllocationPages(PluginContext &ctx, QTabWidget *pageControl1,
    PersonnelLists *personnel, QWidget *optionsSettingsTab, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(ctx))
{
    d->pc1 = pageControl1;
    d->personnel = personnel;
    d->optionsSettingsTab = optionsSettingsTab;

    d->temQuery = new Dataset(this);
    d->temQuery->setObjectName(QStringLiteral("TemQuery"));
    d->temSource = new DataSource(d->temQuery, this);
    d->temSource->setObjectName(QStringLiteral("TemDatasource"));
    d->itemsQuery = new Dataset(this);
    d->itemsQuery->setObjectName(QStringLiteral("ADOQueryFT"));
    d->itemsSource = new DataSource(d->itemsQuery, this);
    d->itemsSource->setObjectName(QStringLiteral("DataSourceFT"));
    // Without a connection yet, the datasets stay unconnected until initInputRecord sets it.
    if (ctx.conn) {
        d->temQuery->setConnection(ctx.conn);
        d->itemsQuery->setConnection(ctx.conn);
    }

    // Adds only the tabs that are missing. The current count is the index of the tab to come: with
    // two tabs present, the next gets the caption of page 2.
    while (d->pc1 && d->pc1->count() < rules::kPageCount)
        d->pc1->addTab(new QWidget, rules::pageCaption(d->pc1->count()));

    // Both panels start without a parent; placeInputPanel gives them one by putting them in a
    // page's layout, and the destructor deals with those that never got one.
    d->inputPanel = new EntryPanel;
    d->inputPanel->setObjectName(QStringLiteral("Myscrollbox1"));
    d->inputPanel->setMinimumWidth(260);
    d->itemsPanel = new EntryPanel;
    d->itemsPanel->setObjectName(QStringLiteral("Myscrollbox0"));
    d->itemsPanel->setMinimumHeight(70);
    d->itemsPanel->setMaximumHeight(220);

    for (int page = 0; page < rules::kPageCount && d->pc1; ++page) {
        QWidget *w = d->pc1->widget(page);
        auto *layout = qobject_cast<QBoxLayout *>(w->layout());
        if (!layout) {
            // A widget holds only one layout, so one that is not a box layout has to go before the
            // new one is attached.
            delete w->layout();
            layout = new QHBoxLayout(w);
            layout->setContentsMargins(4, 4, 4, 4);
        }
        // Kept for page 0 as well, although it has no group, so that the input panel can be placed
        // there.
        d->pageLayouts[page] = layout;
        const char *title = groupTitle(page);
        if (!title)
            continue;
        auto *group = new QGroupBox(QString::fromUtf8(title), w);
        // Object names count from 1: page index 1 gives GroupBox_P2.
        group->setObjectName(QStringLiteral("GroupBox_P%1").arg(page + 1));
        auto *gl = new QVBoxLayout(group);
        auto *form = new QFormLayout;
        form->setLabelAlignment(Qt::AlignRight);
        for (const FieldSpec &spec : pageFields(page)) {
            auto *edit = new QLineEdit(QString::fromLatin1(spec.initial), group);
            const QString name = QString::fromLatin1(spec.name);
            edit->setObjectName(name);
            edit->setMaximumWidth(160);
            form->addRow(QString::fromUtf8(spec.label), edit);
            // The key is lower case, "ledit2" for LEdit2, so a lookup in this map needs the same
            // form.
            d->fields[name.toLower()] = edit;
            QString label = QString::fromUtf8(spec.label);
            // The form shows "人数：", but the label kept in d->labels is "人数", without the colon.
            if (label.endsWith(QStringLiteral("：")))
                label.chop(1);
            d->labels[name.toLower()] = label;
            d->pageFieldNames[page] << name;
            // Only page 1 fields pass through eventFilter, which selects their text on focus.
            if (page == 1)
                edit->installEventFilter(this);
            // Connected after the initial text is set, so building the page does not run Change.
            if (recalcOnChange(name))
                connect(edit, &QLineEdit::textChanged, this, [this, edit] { Change(edit); });
        }
        gl->addLayout(form);
        if (page == 1) {
            d->radioGroup1 = new QGroupBox(QStringLiteral("计算方式"), group);
            d->radioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
            auto *rl = new QVBoxLayout(d->radioGroup1);
            d->modes = new QButtonGroup(d->radioGroup1);
            const QStringList items = { QStringLiteral("沿用原始计件单价"),
                QStringLiteral("根据金额数量推算单价"), QStringLiteral("根据数量单价推算金额") };
            // The position in the list is the button id that calcMode returns: 0 keeps the
            // original unit price, 1 derives the price from amount and quantity, 2 derives the
            // amount from quantity and price.
            for (int i = 0; i < items.size(); ++i) {
                auto *b = new QRadioButton(items[i], d->radioGroup1);
                b->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i));
                d->modes->addButton(b, i);
                rl->addWidget(b);
            }
            d->modes->button(0)->setChecked(true);
            connect(d->modes, &QButtonGroup::idClicked, this, [this] { RadioGroup1Click(); });
            gl->addWidget(d->radioGroup1);
        }
        // The stretch must stay last in the group; buildShareOptions inserts its label just before
        // it by counting from the end.
        gl->addStretch(1);
        d->groups[page] = group;
        d->groupLayouts[page] = gl;
        // On page 1 the group gets no stretch, so the input panel with stretch 2 takes the spare
        // room; on other pages they share it 1 to 2.
        layout->addWidget(group, page == 1 ? 0 : 1);
    }

    // The options tab "选项设置": allocation items, the overtime rules (later), the T+ panel
    // (later).
    if (d->optionsSettingsTab) {
        auto *ol = qobject_cast<QBoxLayout *>(d->optionsSettingsTab->layout());
        if (!ol) {
            delete d->optionsSettingsTab->layout();
            ol = new QVBoxLayout(d->optionsSettingsTab);
        }
        d->itemsGroup = new QGroupBox(QStringLiteral("按系数分摊项目"), d->optionsSettingsTab);
        d->itemsGroup->setObjectName(QStringLiteral("GroupBox_FT"));
        auto *il = new QVBoxLayout(d->itemsGroup);
        d->listView = new QListWidget(d->itemsGroup);
        d->listView->setObjectName(QStringLiteral("ListView1"));
        d->listView->setFlow(QListView::LeftToRight);
        d->listView->setWrapping(true);
        d->listView->setResizeMode(QListView::Adjust);
        d->listView->setSpacing(2);
        il->addWidget(d->listView, 1);
        auto *row = new QHBoxLayout;
        auto *note = new QLabel(
            QStringLiteral("分摊项目设置完成后，保存，必须关闭计件工资模块，重进才能生效！！！"),
            d->itemsGroup);
        note->setObjectName(QStringLiteral("Label_FTNote"));
        note->setStyleSheet(QStringLiteral("color: red;"));
        note->setWordWrap(true);
        d->apply = new QPushButton(QStringLiteral("应用"), d->itemsGroup);
        d->apply->setObjectName(QStringLiteral("BitBtns"));
        row->addWidget(note, 1);
        row->addWidget(d->apply);
        il->addLayout(row);
        ol->addWidget(d->itemsGroup, 1);

        d->rulesGroup = new QGroupBox(QStringLiteral("出勤节假日加班规则"), d->optionsSettingsTab);
        d->rulesGroup->setObjectName(QStringLiteral("GroupBox_JBGZ"));
        // The layout attaches itself to the group given to it, so no pointer is needed. The group
        // starts hidden.
        new QVBoxLayout(d->rulesGroup);
        d->rulesGroup->hide();
        ol->addWidget(d->rulesGroup);

        d->tplus = new QWidget(d->optionsSettingsTab);
        d->tplus->setObjectName(QStringLiteral("Panel_TPlus"));
        new QVBoxLayout(d->tplus);
        d->tplus->hide();
        ol->addWidget(d->tplus);
    }

    // Connected before the date handler in buildShareOptions; Qt calls slots in connection order,
    // so TemDatasourceDataChange has finished when the overtime factor is looked at.
    connect(d->temSource, &DataSource::dataChange, this,
        [this](const QString &field) { TemDatasourceDataChange(field); });
    // Needs the page groups, their layouts, the rules group and the T+ panel, so it comes after
    // all of them.
    buildShareOptions();

    if (d->personnel) {
        d->personnel->setHost(this);
        // Title clicks of both worker lists sort through the window's shared handler.
        for (tessik::Grid *grid : { d->personnel->candidateGrid(), d->personnel->selectedGrid() }) {
            if (!grid)
                continue;
            connect(grid, &tessik::Grid::titleBtnClick, this, [grid](int column, const QString &) {
                BatchList::DBGridEhGTitleBtnClick(grid, column);
            });
        }
    }
    // Places the panel on the page already showing, since no page switch has happened yet. Without
    // a tab control there is no layout for page 0 and the call does nothing.
    placeInputPanel(d->pc1 ? d->pc1->currentIndex() : 0);
}

// --- the share options ------------------------------------------------------------------------

void AllocationPages::buildShareOptions()
{
    // Made first because the rules panel is given a plain pointer to it; m_rules keeps the
    // ownership.
    m_rules = std::make_unique<overtime::Rules>(d->ctx);
    if (d->rulesGroup) {
        m_rulesPanel = new overtime::RulesGroup(d->ctx, d->rulesGroup, m_rules.get(), this);
        // The label is refreshed before the recalculation; the null argument says that no single
        // field caused it.
        m_rulesPanel->changed = [this] {
            followShareOptions(pageIndex());
            Change(nullptr);
        };
    }
    if (d->optionsSettingsTab) {
        m_minWageGroup = new QGroupBox(QStringLiteral("最低工资标准"), d->optionsSettingsTab);
        m_minWageGroup->setObjectName(QStringLiteral("GroupBox_MinWage"));
        m_minWagePanel = new minwage::MinWageGroup(d->ctx, m_minWageGroup, this);
        m_minWageGroup->hide();
        // Puts the group directly above the T+ panel, which the constructor creates whenever there
        // is a settings tab.
        if (auto *ol = qobject_cast<QBoxLayout *>(d->optionsSettingsTab->layout()))
            ol->insertWidget(ol->indexOf(d->tplus), m_minWageGroup);
    }
    if (d->groups[5]) {
        m_factorLabel = new QLabel(d->groups[5]);
        m_factorLabel->setObjectName(QStringLiteral("Label_JBXS"));
        m_factorLabel->setStyleSheet(QStringLiteral("color: #0050a0;"));
        m_factorLabel->setWordWrap(true);
        m_factorLabel->hide();
        // The group holds the form and the stretch at this point, so count() - 1 is 1 and the
        // label lands between them.
        if (d->groupLayouts[5])
            d->groupLayouts[5]->insertWidget(d->groupLayouts[5]->count() - 1, m_factorLabel);
    }
    m_shareOptions = new ShareOptions(d->ctx, d->personnel ? d->personnel->optionsPanel() : nullptr, this);
    // Every page switch (and so every opening) reads the settings again: another workstation
    // or another user may have changed them.
    connect(this, &AllocationPages::pageSwitched, this, [this](int page) {
        // Rules and options must be fresh before followShareOptions, which describes the rules in
        // the label.
        m_rules->reload();
        m_shareOptions->load();
        if (m_rulesPanel && d->ctx.isAdmin() && page == 5)
            m_rulesPanel->loadValues();
        followShareOptions(page);
    });
    // The day decides the overtime factor of page 6.
    connect(d->temSource, &DataSource::dataChange, this, [this](const QString &field) {
        // Other fields, other pages and switched-off rules are passed over, so an ordinary edit
        // does not cause a second recalculation here.
        if (field.compare(QStringLiteral("riqi"), Qt::CaseInsensitive) == 0 && pageIndex() == 5
            && m_rules->on()) {
            followShareOptions(5);
            Change(nullptr);
        }
    });
}

// Shows the minimum wage group to administrators on page indexes 3 to 6 and the overtime label on
// index 5. The group is refreshed only when it is shown.
void AllocationPages::followShareOptions(int page)
{
    if (m_minWageGroup) {
        const bool shown = d->ctx.isAdmin() && page >= 3 && page <= 6;
        m_minWageGroup->setVisible(shown);
        if (shown)
            m_minWagePanel->refresh();
    }
    if (m_factorLabel) {
        // An empty description, as on every page but index 5, hides the label.
        const QString text = page == 5 ? m_rules->describe(batchDay()) : QString();
        m_factorLabel->setText(text);
        m_factorLabel->setVisible(!text.isEmpty());
    }
}

ShareOptions *AllocationPages::shareOptions() const
{
    return m_shareOptions;
}
// The caller gets a borrowed pointer and must not delete it.
overtime::Rules *AllocationPages::overtimeRules() const
{
    return m_rules.get();
}
overtime::RulesGroup *AllocationPages::rulesPanel() const
{
    return m_rulesPanel;
}
minwage::MinWageGroup *AllocationPages::minWagePanel() const
{
    return m_minWagePanel;
}
QGroupBox *AllocationPages::minWageGroup() const
{
    return m_minWageGroup;
}

// The day whose overtime factor applies: the date in the input record, or today when the record
// gives none.
QDate AllocationPages::batchDay() const
{
    const QDate day = QDate::fromString(inputDateText(), QStringLiteral("yyyy-MM-dd"));
    return day.isValid() ? day : QDate::currentDate();
}

// Falls back to the fixed factor as long as the rules have not been created.
long double AllocationPages::overtimeFactor() const
{
    return m_rules ? m_rules->factor(batchDay()) : formulas::kOvertimeFactor;
}

AllocationPages::~AllocationPages()
{
    // The panels may be parked outside any page; make sure they go with this object.
    if (d->inputPanel && !d->inputPanel->parent())
        delete d->inputPanel;
    // A panel that has a parent is left for that parent to delete, so it is not deleted twice.
    if (d->itemsPanel && !d->itemsPanel->parent())
        delete d->itemsPanel;
}

// --- page facts -------------------------------------------------------------------------

QString AllocationPages::pageCaption(int page)
{
    return rules::pageCaption(page);
}
QString AllocationPages::pageKeyFor(int page)
{
    return rules::pageKey(page);
}
QString AllocationPages::selectListFor(int page)
{
    return rules::selectList(page);
}

// A tab widget without tabs reports -1; this and a missing tab control both count as page 0.
int AllocationPages::pageIndex() const
{
    return d->pc1 ? std::max(0, d->pc1->currentIndex()) : 0;
}

QString AllocationPages::pageKey() const
{
    return rules::pageKey(pageIndex());
}
QString AllocationPages::selectList() const
{
    return rules::selectList(pageIndex());
}

// Returns the record's riqi as yyyy-MM-dd, or an empty string when there is no usable date. An
// empty dataset is accepted while it is being edited, because a new record can already hold a
// date.
QString AllocationPages::inputDateText() const
{
    if (!d->temQuery->isOpen() || (d->temQuery->isEmpty() && !d->temQuery->isEditing())
        || !d->temQuery->hasField(QStringLiteral("riqi")))
        return {};
    const QVariant v = d->temQuery->value(QStringLiteral("riqi"));
    if (v.isNull() || !v.isValid())
        return {};
    // A value that does not convert directly is tried again by its first ten characters:
    // "2024-01-05 08:30:00" gives "2024-01-05".
    QDate date = v.toDate();
    if (!date.isValid())
        date = QDate::fromString(v.toString().left(10), Qt::ISODate);
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// --- context creation -------------------------------------------------------------------

void AllocationPages::initInputRecord()
{
    const QString table = pages::quoted(d->ctx.inputTable());
    d->temQuery->setConnection(d->ctx.conn);
    d->itemsQuery->setConnection(d->ctx.conn);
    if (!table.isEmpty()) {
        d->temQuery->close();
        d->temQuery->setSql(QStringLiteral("select * from ") + table);
        d->temQuery->open();
    }
    // Comes after the query is opened, so the fields of the input table are known when the panel
    // receives the source.
    d->inputPanel->SetDataSource(d->temSource);
    d->inputPanel->SetADOConnection(d->ctx.conn);
    d->inputPanel->SetCur_user(d->ctx.user);
}

// --- widgets ------------------------------------------------------------------------------

EntryPanel *AllocationPages::inputPanel() const
{
    return d->inputPanel;
}
EntryPanel *AllocationPages::itemsPanel() const
{
    return d->itemsPanel;
}
Dataset *AllocationPages::inputQuery() const
{
    return d->temQuery;
}
DataSource *AllocationPages::inputSource() const
{
    return d->temSource;
}
Dataset *AllocationPages::itemsQuery() const
{
    return d->itemsQuery;
}
QLineEdit *AllocationPages::numberField(const QString &name) const
{
    return d->field(name);
}
QListWidget *AllocationPages::itemsList() const
{
    return d->listView;
}
QPushButton *AllocationPages::applyButton() const
{
    return d->apply;
}
QGroupBox *AllocationPages::itemsGroup() const
{
    return d->itemsGroup;
}
QGroupBox *AllocationPages::rulesGroup() const
{
    return d->rulesGroup;
}
QWidget *AllocationPages::tplusPanel() const
{
    return d->tplus;
}
QTabWidget *AllocationPages::pageControl() const
{
    return d->pc1;
}

// Returns 0, the original price, when there are no mode buttons or none is checked, where
// checkedId() gives -1.
int AllocationPages::calcMode() const
{
    return d->modes ? std::max(0, d->modes->checkedId()) : 0;
}

// An unknown mode is ignored. Checking a button from code does not emit idClicked, so
// RadioGroup1Click does not run.
void AllocationPages::setCalcMode(int mode)
{
    if (d->modes && d->modes->button(mode))
        d->modes->button(mode)->setChecked(true);
}

// Runs on every click, even on the mode already chosen, because idClicked reports clicks and not
// changes.
void AllocationPages::RadioGroup1Click()
{
    LEditEnter();
}

void AllocationPages::LEdit2Enter(QLineEdit *edit)
{
    // After the focus event the click itself would place the cursor; select afterwards.
    QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
}

// Only reacts to the focus and passes the event on, so the field still handles it in the usual
// way.
bool AllocationPages::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (auto *edit = qobject_cast<QLineEdit *>(watched))
            LEdit2Enter(edit);
    }
    return QObject::eventFilter(watched, event);
}

// Moves the one input panel to the given page: inserting it in the new layout also takes it out of
// the former page. Position 0 keeps it ahead of the page's group.
void AllocationPages::placeInputPanel(int page)
{
    // Covers -1 from an empty tab control and pages for which no layout was recorded.
    if (page < 0 || page >= rules::kPageCount || !d->pageLayouts[page])
        return;
    d->pageLayouts[page]->insertWidget(0, d->inputPanel, 2);
    d->inputPanel->show();
    // The items panel moves the same way, to the top of the group above the number fields, but
    // only on pages that use it.
    if (rules::hasItemsPanel(page) && d->groupLayouts[page]) {
        d->groupLayouts[page]->insertWidget(0, d->itemsPanel, 0);
        d->itemsPanel->show();
    } else if (d->itemsPanel->parentWidget()) {
        // On other pages it stays in its last group, hidden, until a page needs it again.
        d->itemsPanel->hide();
    }
}

} // namespace korvex
