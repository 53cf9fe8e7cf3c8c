#include "gradeoutput.h"

#include "grademoney.h"
#include "gradetables.h"

#include <allocation/allocationpages.h>
#include <allocation/batchlist.h>
#include <allocation/formulas.h>
#include <personnel/personnellists.h>
#include <tplus/tplusrules.h>

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/db/transaction.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/grid.h>

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace korvex {

using hostdb::Connection;
using hostdb::Dataset;
using hostdb::DataSource;
using hostdb::Params;
using tessik::Grid;
namespace gm = grademoney;

namespace {

const QString kRemind = QStringLiteral("提醒");
const QString kNumberCol = QStringLiteral("人员编号");
const QString kNameCol = QStringLiteral("姓名");
const QString kAttendanceCol = QStringLiteral("出勤");
// Shown when a batch in state 5 is asked to take a deletion, a confirmation, an allocation or an
// estimate.
const QString kLockedText = QStringLiteral("已经生成工资数据，不准变更！！");

// Background of the worker attendance grid: read-only columns and the editable chuqin (the
// stored values are blue-green-red).
const QColor kReadOnlyBack(0xA6, 0xCA, 0xF0);
const QColor kEditableBack(0xFF, 0xFB, 0xF0);

// The colours of the batch states the four commands lead to (as the batch list shows them).
const QColor kSwatches[4] = { QColor(0x80, 0x80, 0x00), QColor(0x00, 0xFF, 0xFF),
    QColor(0x00, 0x66, 0xCC), QColor(0xA6, 0xCA, 0xF0) };

// Builds the values for statements with named placeholders: the pair { "gp", batch } fills :gp.
// The names are given without the colon.
Params named(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QVariantMap map;
    for (const auto &[k, v] : values)
        map.insert(QString::fromLatin1(k), v);
    return Params(map);
}

// A name that isIdentifier refuses comes back as an empty string, so it is never pasted into a
// statement; that statement is then left without a table name.
QString quoted(const QString &name)
{
    return Connection::isIdentifier(name) ? Connection::quoteIdentifier(name) : QString();
}

// One unit of writing: everything a command writes stays or goes together (the embedded
// engine's transaction, or the driver's on ODBC).
class Transaction {
public:
    // The transaction begins with the object, so isOpen must be asked before the first write.
    // Callers that return without commit rely on the writes being dropped when the object goes out
    // of scope.
    explicit Transaction(Connection *conn)
        : m_batch(conn)
    {
    }
    bool isOpen() const { return m_batch.isActive(); }
    bool commit() { return m_batch.commit(); }
    hostdb::BatchTransaction &batch() { return m_batch; }

private:
    hostdb::BatchTransaction m_batch;
};

// Pending window messages, paced by time (the progress window repaints).
void letMessagesThrough() { tessik::letMessagesThrough(); }

// The lists a command re-reads are drawn once, when it is done: while it runs their grids
// neither repaint nor re-fit their columns. Masters come first, so that their details follow
// the current row before they are drawn.
class DisplayPause {
public:
    // Null entries are skipped, and the datasets actually paused are remembered so that the
    // destructor releases exactly those.
    explicit DisplayPause(std::initializer_list<Dataset *> sets)
    {
        for (Dataset *ds : sets)
            if (ds) {
                ds->disableControls();
                m_sets << ds;
            }
    }
    ~DisplayPause()
    {
        // Released in the order of the constructor's list, which is why the order at the place of
        // use matters: a master listed after its detail would be released too late.
        for (Dataset *ds : std::as_const(m_sets))
            ds->enableControls();
    }
    // A copy would enable the same datasets a second time in its own destructor and break the
    // pairing with disableControls.
    DisplayPause(const DisplayPause &) = delete;
    DisplayPause &operator=(const DisplayPause &) = delete;

private:
    QList<Dataset *> m_sets;
};

// The rows the database refused during one command, told once when it is done (a box per
// row would keep the clerk clicking through thousands of them).
class Refusals {
public:
    void add(const QString &name, const QString &error)
    {
        if (m_count++ < kNamed)
            m_names << name;
        if (m_error.isEmpty())
            m_error = error;
    }
    int count() const { return m_count; }
    // "3 条计件工资记录保存失败（张三、李四、王五）：" with the database's first error.
    QString text(const QString &what) const
    {
        QString names = m_names.join(QStringLiteral("、"));
        if (m_count > kNamed)
            names += QStringLiteral("等");
        return QString::number(m_count) + what + QStringLiteral("保存失败（") + names
            + QStringLiteral("）：\r") + m_error;
    }

private:
    static constexpr int kNamed = 10;
    int m_count = 0;
    QStringList m_names;
    QString m_error;
};

} // namespace

struct GradeOutput::Private {
    explicit Private(PluginContext &c)
        : ctx(c)
    {
    }
    // Kept by reference: the connection and the temporary table names are read from the context at
    // each use, so the context has to outlive this object.
    PluginContext &ctx;
    AllocationPages *pages = nullptr;
    PersonnelLists *personnel = nullptr;
    BatchList *batches = nullptr;
    Places places;

    // Holds only the fields built in this class, under lower-case names. The labels map uses the
    // same keys and supplies the names for error messages.
    std::map<QString, QLineEdit *> fields; // lower-case names
    std::map<QString, QString> labels;

    Dataset *processQuery = nullptr, *gradeQuery = nullptr, *deptQuery = nullptr;
    Dataset *outputQuery = nullptr, *workerQuery = nullptr, *detailQuery = nullptr;
    Dataset *stockInQuery = nullptr;
    DataSource *processSource = nullptr, *gradeSource = nullptr, *deptSource = nullptr;
    DataSource *outputSource = nullptr, *workerSource = nullptr, *detailSource = nullptr;
    DataSource *stockInSource = nullptr;
    Grid *processGrid = nullptr, *gradeGrid = nullptr, *deptGrid = nullptr;
    Grid *outputGrid = nullptr, *workerGrid = nullptr, *detailGrid = nullptr;
    Grid *stockInGrid = nullptr;
    // Read by the draw hook of the worker grid each time a cell is painted, so the colours follow
    // this flag.
    bool workerGridEditable = false;

    Connection *conn() const { return ctx.conn; }
    // Looks among the fields built here first, then asks the allocation pages. That is how
    // GWLEdit2 and GWLEdit6, which this class does not create, are reached by the same name
    // lookup. Null when neither side has the field.
    QLineEdit *field(const QString &name) const
    {
        const auto it = fields.find(name.toLower());
        if (it != fields.end())
            return it->second;
        return pages ? pages->numberField(name) : nullptr;
    }
    QString text(const QString &name) const
    {
        QLineEdit *e = field(name);
        return e ? e->text() : QString();
    }
    void setText(const QString &name, const QString &value) const
    {
        if (QLineEdit *e = field(name))
            e->setText(value);
    }
    // Button numbers run from 1 to 5 while places.fun counts from 0; a number outside that range
    // gives null.
    QPushButton *fun(int n) const { return n >= 1 && n <= 5 ? places.fun[size_t(n - 1)] : nullptr; }
    // Uses isHidden and not isVisible: a button on a tab that is not in front is invisible but not
    // hidden, and must still be enabled. A button that was hidden explicitly is disabled here.
    void enableWhenVisible(int n) const
    {
        if (QPushButton *b = fun(n))
            b->setEnabled(!b->isHidden());
    }
    bool enabled(int n) const
    {
        QPushButton *b = fun(n);
        return b && b->isEnabled();
    }

    // An amount typed into a field; a text that is no number is refused with the field's
    // name, and the field gets the focus. Empty counts as `emptyValue` when given.
    std::optional<gm::Money> amountOf(const QString &name, std::optional<gm::Money> emptyValue) const
    {
        const QString t = text(name).trimmed();
        if (t.isEmpty() && emptyValue)
            return emptyValue;
        bool outOfRange = false;
        const std::optional<gm::Money> v = gm::parse(t, &outOfRange);
        if (!v) {
            const auto it = labels.find(name.toLower());
            QString label = it != labels.end() ? it->second : QString();
            if (name.compare(QStringLiteral("GWLEdit6"), Qt::CaseInsensitive) == 0)
                label = QStringLiteral("默认出勤");
            // A number too large for an amount would wrap around in the sums: it is refused
            // as the package refuses a value beyond its limits.
            tessik::AlertMess(kRemind,
                outOfRange ? label + QStringLiteral("的值") + t + QStringLiteral("超出允许范围（")
                        + gm::toText(gm::kMoneyMin) + QStringLiteral("～") + gm::toText(gm::kMoneyMax)
                        + QStringLiteral("）！")
                           : label + QStringLiteral("只能填写数字"));
            if (QLineEdit *e = field(name))
                e->setFocus();
        }
        return v;
    }

    // The batch's state as it is stored (0 when empty): read inside a command's transaction
    // it is what every other workstation has committed, not the batch list's copy.
    int storedState(const QVariant &batch) const
    {
        if (!conn() || batch.isNull())
            return 0;
        const hostdb::QueryResult r
            = conn()->query(QStringLiteral("select state_id from F_GroupPW where GP_ID=?"), { batch });
        const QVariant v = r.rows.value(0).value(0);
        bool ok = false;
        const int state = v.isNull() ? 0 : v.toInt(&ok);
        return ok ? state : 0;
    }

    // The batch list's header query (null without a batch list).
    Dataset *group() const { return batches ? batches->groupQuery() : nullptr; }
    // The batch list re-read (its colours follow the batch state).
    void refreshBatches() const
    {
        if (Dataset *g = group())
            g->refresh();
    }

    // The message ends with the connection's last error, so this belongs directly after the failed
    // step, before another statement runs on the connection.
    void warnError(const QString &what) const
    {
        tessik::messages().messageDlg(what + QStringLiteral("\r") + conn()->lastError().userMessage,
                                      tessik::MsgType::Warning, tessik::OK, tessik::OK);
    }

    // A command's transaction that failed: undone (the write lock given up) before the box
    // tells the database's error.
    void failed(hostdb::BatchTransaction &tx, const QString &what) const
    {
        QString error = conn()->lastError().userMessage;
        if (tx.isActive())
            tx.rollback();
        else if (!tx.lastError().userMessage.isEmpty())
            error = tx.lastError().userMessage;
        tessik::messages().messageDlg(what + QStringLiteral("\r") + error, tessik::MsgType::Warning,
                                      tessik::OK, tessik::OK);
    }

    // Titles and widths are stored under two keys made from the grid's name: DBGridEh_ZL reads its
    // titles from DBGridEh_ZLT and its widths from DBGridEh_ZLW.
    void titles(Grid *grid, const QString &key) const
    {
        if (!conn() || !grid)
            return;
        tessik::GetGridTitle(key + u'T', conn(), grid);
        tessik::GetGridwidth(key + u'W', conn(), grid);
    }
    // Re-read; the grid keeps the titles and widths it was given at its first opening.
    void reopen(Dataset *ds, Grid *grid, const QString &key)
    {
        // A query that has not been given a statement yet is left closed. This happens to the
        // process query when pageSetup skips it.
        if (!ds || ds->sql().isEmpty())
            return;
        ds->close();
        ds->open();
        // The titles are loaded after the first open and then not again, so later re-reads cost
        // only the query itself.
        if (grid && !titled.contains(grid)) {
            titles(grid, key);
            titled.insert(grid);
        }
    }
    QSet<Grid *> titled;
    // With false, chuqin stays the one column the user can change; with true every column can be
    // changed. The flag is stored even when there is no grid.
    void workerGridColumns(bool allEditable)
    {
        workerGridEditable = allEditable;
        if (!workerGrid)
            return;
        QList<tessik::GridColumn> cols = workerGrid->columns();
        bool changed = false;
        for (tessik::GridColumn &c : cols) {
            const bool readOnly
                = !allEditable && c.field.compare(QStringLiteral("chuqin"), Qt::CaseInsensitive) != 0;
            changed = changed || c.readOnly != readOnly;
            c.readOnly = readOnly;
        }
        // Columns set again only when a flag differs (setting them redraws the grid).
        if (changed)
            workerGrid->setColumns(cols);
        // The grid as a whole stays writable so that the read-only flags of the columns decide; a
        // read-only grid would block chuqin too.
        workerGrid->setReadOnly(false);
    }

    // The chosen workers: the ticked rows of the candidate list while its tab is active,
    // otherwise every row of the selected list.
    struct Worker {
        QVariant number, name, attendance;
    };
    QList<Worker> chosenWorkers() const
    {
        QList<Worker> out;
        if (!personnel)
            return out;
        // The active tab decides the source, so the same click can mean ticked candidates or the
        // complete selected list. With no candidate ticked the result is empty, and FUN1Click then
        // reports that nobody is chosen.
        const bool candidates = personnel->candidatesActive();
        Grid *grid = candidates ? personnel->candidateGrid() : personnel->selectedGrid();
        Dataset *ds = grid ? grid->dataset() : nullptr;
        if (!ds || !ds->isOpen() || ds->isEmpty())
            return out;
        QList<int> rows;
        if (candidates)
            rows = grid->selectedRows();
        else
            for (int r = 0; r < ds->rowCount(); ++r)
                rows << r;
        // A column the list lacks has index -1 and yields a null value instead of an error. A null
        // attendance is later replaced by the default attendance in FUN1Click.
        const int no = ds->fieldIndex(kNumberCol), name = ds->fieldIndex(kNameCol),
                  att = ds->fieldIndex(kAttendanceCol);
        for (int r : rows)
            out << Worker { no >= 0 ? ds->value(r, no) : QVariant(),
                name >= 0 ? ds->value(r, name) : QVariant(), att >= 0 ? ds->value(r, att) : QVariant() };
        return out;
    }

    // Fills the department grades for the current batch again and shows them. The refillDeptTable
    // callback takes precedence when it is set; otherwise the shared routine does the work. Either
    // way the grid needs the re-read afterwards.
    void refillDept(GradeOutput *q)
    {
        if (q->refillDeptTable)
            q->refillDeptTable();
        else
            gradetables::refillDeptTable(ctx, q->currentBatch());
        reopen(deptQuery, deptGrid, QStringLiteral("DBGridEh_DJSL"));
    }
};

GradeOutput::GradeOutput(PluginContext &ctx, AllocationPages *pages, PersonnelLists *personnel,
                         BatchList *batches, const Places &places, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(ctx))
{
    d->pages = pages;
    d->personnel = personnel;
    d->batches = batches;
    d->places = places;

    auto makeQuery = [this](const char *name, Dataset **ds, DataSource **src) {
        *ds = new Dataset(this);
        (*ds)->setObjectName(QString::fromLatin1(name));
        if (d->ctx.conn)
            (*ds)->setConnection(d->ctx.conn);
        *src = new DataSource(*ds, this);
        (*src)->setObjectName(QString::fromLatin1(name).replace(QStringLiteral("ADOQuery"),
                                                                QStringLiteral("DataSource")));
    };
    makeQuery("ADOQuery1_bvgx", &d->processQuery, &d->processSource);
    makeQuery("ADOQuery_ZL", &d->gradeQuery, &d->gradeSource);
    makeQuery("ADOQuery_DJSL", &d->deptQuery, &d->deptSource);
    makeQuery("ADOQuery_UFRKDJ", &d->outputQuery, &d->outputSource);
    makeQuery("ADOQuery_DJGP", &d->workerQuery, &d->workerSource);
    makeQuery("ADOQuery_Gxsl", &d->detailQuery, &d->detailSource);
    makeQuery("ADOQuery_SelectRK", &d->stockInQuery, &d->stockInSource);
    if (batches) {
        d->outputQuery->setMasterSource(batches->groupSource());
        d->stockInQuery->setMasterSource(batches->groupSource());
        // The commands follow the current batch's state.
        if (Dataset *group = batches->groupQuery()) {
            connect(group, &Dataset::currentRowChanged, this, [this](int) { followBatchState(); });
            connect(group, &Dataset::reset, this, [this] { followBatchState(); });
            connect(group, &Dataset::opened, this, [this] { followBatchState(); });
            connect(group, &Dataset::closed, this, [this] { followBatchState(); });
            connect(group, &Dataset::rowChanged, this, [this, group](int row) {
                if (row == group->currentRow())
                    followBatchState();
            });
            connect(group, &Dataset::rowRemoved, this, [this](int) { followBatchState(); });
        }
    }
    d->workerQuery->setMasterSource(d->outputSource);
    d->detailQuery->setMasterSource(d->outputSource);

    auto makeGrid = [](const char *name, DataSource *src, QWidget *parent, const QString &hint) {
        auto *g = new Grid(parent);
        g->setObjectName(QString::fromLatin1(name));
        g->setDataSource(src);
        if (!hint.isEmpty())
            g->setToolTip(hint);
        g->setMinimumSize(60, 40);
        return g;
    };

    // The fields of "分摊相关" that page 7 adds to the page's own 出勤人数 and 默认出勤.
    if (QWidget *group = places.allocationGroup) {
        auto *box = new QWidget(group);
        box->setObjectName(QStringLiteral("Panel_GW"));
        // Two pairs a row: 定岗人数 and the extra amount, then the men's and women's hours and rates.
        auto *form = new QGridLayout(box);
        form->setContentsMargins(0, 0, 0, 0);
        form->setVerticalSpacing(2);
        const char *const specs[][2] = { { "GWLEdit1", "定岗人数" }, { "GWLEdit5", "" },
            { "GWLEdit3", "男工时" }, { "GWLEdit7", "男工价" }, { "GWLEdit4", "女工时" },
            { "GWLEdit8", "女工价" } };
        int cell = 0;
        for (const auto &spec : specs) {
            auto *edit = new QLineEdit(QStringLiteral("0"), box);
            const QString name = QString::fromLatin1(spec[0]);
            edit->setObjectName(name);
            // Wide enough for a rate such as "12.35" or hours such as "7.5" in full.
            edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000.00")) + 8);
            edit->setMaximumWidth(90);
            auto *label = new QLabel(QString::fromUtf8(spec[1]), box);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            form->addWidget(label, cell / 2, (cell % 2) * 2);
            form->addWidget(edit, cell / 2, (cell % 2) * 2 + 1);
            ++cell;
            d->fields[name.toLower()] = edit;
            d->labels[name.toLower()] = QString::fromUtf8(spec[1]);
        }
        d->labels[QStringLiteral("gwledit5")] = QStringLiteral("计时金额");
        if (auto *gl = qobject_cast<QBoxLayout *>(group->layout()))
            gl->insertWidget(gl->count() > 0 ? gl->count() - 1 : 0, box);
    }

    // The process list, the quality grades and the grade quantities by department.
    if (QWidget *page = places.page) {
        // One above the other: the width of the page goes to the input record panel.
        auto *splitter = new QSplitter(Qt::Vertical, page);
        splitter->setObjectName(QStringLiteral("Splitter_P7"));
        QSplitter *left = splitter;
        d->processGrid = makeGrid("DBGridEh_bvgx", d->processSource, left,
                                  QStringLiteral("鼠标双击添加工序。"));
        d->processGrid->setMultiSelect(true);
        d->processGrid->setReadOnly(true);
        d->processGrid->setEnterActsAsDblClick(true); // Enter adds the ticked processes too
        d->gradeGrid = makeGrid("DBGridEh_ZL", d->gradeSource, left,
                                QStringLiteral("鼠标双击删除记录"));
        d->deptGrid = makeGrid("DBGridEh_DJSL", d->deptSource, splitter, QString());
        d->deptGrid->setMultiSelect(true);
        d->deptGrid->setReadOnly(true);
        if (auto *pl = qobject_cast<QBoxLayout *>(page->layout())) {
            pl->addWidget(splitter, 3);
            if (places.allocationGroup)
                pl->setStretchFactor(places.allocationGroup, 1);
        }
    }

    // The tab "产品等级数量": the colour swatches, the process output list and its tabs.
    if (QWidget *tab = places.gradeTab) {
        for (int i = 0; i < 4; ++i) {
            QPushButton *b = places.fun[size_t(i)];
            auto *bar = b ? qobject_cast<QBoxLayout *>(b->parentWidget()->layout()) : nullptr;
            if (!bar)
                continue;
            auto *swatch = new QLabel(b->parentWidget());
            swatch->setObjectName(QStringLiteral("Shape%1").arg(i + 1));
            swatch->setFixedSize(14, 14);
            swatch->setAutoFillBackground(true);
            QPalette pal = swatch->palette();
            pal.setColor(QPalette::Window, kSwatches[i]);
            swatch->setPalette(pal);
            bar->insertWidget(bar->indexOf(b) + 1, swatch);
        }
        auto *layout = qobject_cast<QBoxLayout *>(tab->layout());
        if (!layout)
            layout = new QVBoxLayout(tab);
        // The window's stretch below the command bar gives way to the lists.
        for (int i = layout->count() - 1; i >= 0; --i)
            if (layout->itemAt(i)->spacerItem())
                delete layout->takeAt(i);
        auto *split = new QSplitter(Qt::Vertical, tab);
        d->outputGrid = makeGrid("DBGridEh_UFRKDJ", d->outputSource, split, QString());
        d->outputGrid->setReadOnly(true);
        auto *tabs = new QTabWidget(split);
        tabs->setObjectName(QStringLiteral("PageControl_DJ"));
        d->workerGrid = makeGrid("DBGridEh_DJGP", d->workerSource, tabs, QString());
        tabs->addTab(d->workerGrid, QStringLiteral("员工出勤工资"));
        d->stockInGrid = makeGrid("DBGridEh_SelectRK", d->stockInSource, tabs, QString());
        d->stockInGrid->setReadOnly(true);
        tabs->addTab(d->stockInGrid, QStringLiteral("入库单"));
        d->detailGrid = makeGrid("DBGridEh_Gxsl", d->detailSource, tabs, QString());
        d->detailGrid->setReadOnly(true);
        tabs->addTab(d->detailGrid, QStringLiteral("工序数量明细"));
        layout->addWidget(split, 1);
        d->workerGrid->setDrawHook([this](int, const QString &field, tessik::CellStyle &style) {
            const bool editable = d->workerGridEditable
                || field.compare(QStringLiteral("chuqin"), Qt::CaseInsensitive) == 0;
            style.background = editable ? kEditableBack : kReadOnlyBack;
        });
    }

    if (d->processGrid)
        connect(d->processGrid, &Grid::dblClick, this, [this] { DBGridEh_bvgxDblClick(); });
    if (d->deptGrid)
        connect(d->deptGrid, &Grid::dblClick, this, [this] { DBGridEh_DJSLDblClick(); });
    if (d->gradeGrid)
        connect(d->gradeGrid, &Grid::dblClick, this, [this] { DBGridEh_Del(d->gradeGrid); });
    if (d->outputGrid)
        connect(d->outputGrid, &Grid::dblClick, this, [this] { DBGridEh_Del(d->outputGrid); });

    // 默认出勤 is "6" when the window opens (the stored parameter replaces it on page 7).
    d->setText(QStringLiteral("GWLEdit6"), QStringLiteral("6"));
}

// Defined here because destroying the unique_ptr needs the complete Private type, which exists
// only in this source.
GradeOutput::~GradeOutput() = default;

QLineEdit *GradeOutput::field(const QString &name) const { return d->field(name); }
// The grid accessors return null when the page or tab that would hold the grid was not supplied;
// the query accessors further down return objects made in the constructor.
Grid *GradeOutput::processGrid() const { return d->processGrid; }
Grid *GradeOutput::gradeGrid() const { return d->gradeGrid; }
Grid *GradeOutput::deptGrid() const { return d->deptGrid; }
Grid *GradeOutput::outputGrid() const { return d->outputGrid; }
Grid *GradeOutput::workerGrid() const { return d->workerGrid; }
Grid *GradeOutput::detailGrid() const { return d->detailGrid; }
Grid *GradeOutput::stockInGrid() const { return d->stockInGrid; }
Dataset *GradeOutput::processQuery() const { return d->processQuery; }
Dataset *GradeOutput::gradeQuery() const { return d->gradeQuery; }
Dataset *GradeOutput::deptQuery() const { return d->deptQuery; }
Dataset *GradeOutput::outputQuery() const { return d->outputQuery; }
Dataset *GradeOutput::workerQuery() const { return d->workerQuery; }

QVariant GradeOutput::currentBatch() const
{
    // With no batch list, or a closed or empty one, the result is a null value. Callers test
    // isNull before they write anything under GP_ID.
    Dataset *group = d->group();
    if (!group || !group->isOpen() || group->isEmpty())
        return {};
    return group->value(QStringLiteral("GP_ID"));
}

int GradeOutput::currentState() const
{
    Dataset *group = d->group();
    if (!group || !group->isOpen() || group->isEmpty())
        return 0;
    // A null or non-numeric state counts as 0, the same answer as for no batch at all. Nothing
    // here sets 0, so callers can treat it as no known state.
    const QVariant v = group->value(QStringLiteral("state_id"));
    bool ok = false;
    const int s = v.isNull() ? 0 : v.toInt(&ok);
    return ok ? s : 0;
}

bool GradeOutput::setBatchState(int state)
{
    Dataset *group = d->group();
    const QVariant id = currentBatch();
    if (!group || id.isNull())
        return false;
    // An edit left open in the batch list is dropped first, so that the post below writes the
    // state and not somebody's half-typed changes.
    if (group->isEditing())
        group->cancel();
    // The first step that fails ends the chain and leads to the direct update. The result is false
    // only when there is no batch or that update fails too, so callers can make their commit
    // depend on it.
    if (!group->edit() || !group->setValue(QStringLiteral("state_id"), state) || !group->post()) {
        group->cancel();
        // The list may be read-only: the header is written directly and re-read.
        if (!d->conn()->exec(QStringLiteral("update F_GroupPW set state_id=:s where GP_ID=:id"),
                             named({ { "s", state }, { "id", id } })).ok)
            return false;
        group->refresh();
    }
    return true;
}

void GradeOutput::followBatchState()
{
    const int state = d->storedState(currentBatch());
    for (int n = 2; n <= 4; ++n)
        if (QPushButton *b = d->fun(n)) {
            // F2 once the output is confirmed, F3 once it is shared out, F4 once the daily
            // wages are estimated; nothing more once the wage records are made.
            const bool reached = state >= n && state <= 4;
            b->setEnabled(!b->isHidden() && reached);
        }
}

// --- page 7 setup --------------------------------------------------------------------------

bool GradeOutput::pageSetup(bool loadParameters)
{
    Connection *conn = d->conn();
    if (!conn || !tessik::TableExists(gradetables::kSummaryLines, conn))
        return false;
    tessik::progress().showpress(1, 3, QStringLiteral("读取相关工序...."));
    // The parameters of page 7.
    const bool productProcesses = tessik::GetConfigParaI(QStringLiteral("RB_TypeA"), QString(), conn) == 0
        && !tessik::GetConfigParaS(QStringLiteral("RB_TypeA"), QString(), conn).trimmed().isEmpty();
    for (const char *key : { "GWLEdit6", "GWLEdit7", "GWLEdit8", "GWLEdit_LD" }) {
        if (!loadParameters)
            break; // the fields keep what they hold
        const QString name = QString::fromLatin1(key);
        const QString value = tessik::GetConfigParaS(name, QString(), conn);
        if (!value.trimmed().isEmpty())
            d->setText(name, value);
    }
    gradetables::ensure(d->ctx, productProcesses);
    if (!productProcesses) {
        d->processQuery->setSql(
            QStringLiteral("select gsxu_no,ip_gsxu,zldj,ip_djjw,dgrs,ip_hsdw from f_bvgx order by gsxu_no"));
        d->reopen(d->processQuery, d->processGrid, QStringLiteral("DBGridEh_bvgx"));
    }

    tessik::progress().showpress(2, 3, QStringLiteral("读取入库汇总数据...."));
    d->deptQuery->setSql(QStringLiteral("select * from ") + quoted(d->ctx.gradeDeptTable()));
    tessik::progress().showpress(2, 3, QStringLiteral("读取相关等级数量...."));
    d->reopen(d->deptQuery, d->deptGrid, QStringLiteral("DBGridEh_DJSL"));
    tessik::progress().showpress(2, 3, QStringLiteral("读取质量等级...."));
    d->gradeQuery->setSql(QStringLiteral("select * from ") + quoted(d->ctx.gradeTable()));
    d->reopen(d->gradeQuery, d->gradeGrid, QStringLiteral("DBGridEh_ZL"));

    d->outputQuery->setSql(QStringLiteral("select * from F_UFRKDJ where GP_ID=:GP_ID"));
    d->outputQuery->close();
    if (!d->outputQuery->open()) {
        const hostdb::DbResult &e = d->outputQuery->lastError();
        tessik::messages().messageDlg(e.userMessage + QStringLiteral("\r0\r") + d->outputQuery->sql(),
                                      tessik::MsgType::Error, tessik::OK, tessik::OK);
    }
    d->titles(d->outputGrid, QStringLiteral("DBGridEh_UFRKDJ"));
    d->detailQuery->setSql(QStringLiteral("select * from F_UFRKDJ_S where DJP_ID=:DJP_ID"));
    d->reopen(d->detailQuery, d->detailGrid, QStringLiteral("DBGridEh_Gxsl"));
    tessik::progress().showpress(3, 3, QStringLiteral("读取出勤信息...."));
    d->workerQuery->setSql(QStringLiteral("select * from F_UFRKDJ_P where DJP_ID=:DJP_ID"));
    d->reopen(d->workerQuery, d->workerGrid, QStringLiteral("DBGridEh_DJGP"));
    d->workerGridColumns(false);
    d->stockInQuery->setSql(QStringLiteral("select * from f_UFRK_HZB where GP_ID=:GP_ID"));
    d->reopen(d->stockInQuery, d->stockInGrid, QStringLiteral("DBGridEh_SelectRK"));
    tessik::progress().close();
    return true;
}

// --- adding processes and giving grades their quantities ------------------------------------

void GradeOutput::DBGridEh_bvgxDblClick()
{
    // Adds the ticked processes to the temporary grade table, one row per grade. The checks come
    // first and write nothing. A single row takes its quantity from the input record; several rows
    // take theirs from the department list.
    Connection *conn = d->conn();
    Dataset *proc = d->processQuery;
    Dataset *grades = d->gradeQuery;
    if (!conn || !proc->isOpen() || proc->isEmpty() || !grades->isOpen())
        return;
    Dataset *input = d->pages ? d->pages->inputQuery() : nullptr;
    // The hasVouchers callback decides when it is set. Otherwise the table is tested for existence
    // before its rows are counted, since counting in a missing table would be an error.
    const bool vouchers = hasVouchers ? hasVouchers()
        : tessik::TableExists(QStringLiteral("f_UFRKH"), conn)
            && tessik::GetSqli(QStringLiteral("select count(*) from f_UFRKH"), conn) > 0;
    if (!input || !input->isOpen() || input->isEmpty() || !vouchers) {
        // Two situations share this branch: no stock-in record chosen, or none to choose from. The
        // message differs, but both go on to askForVouchers when it is set.
        tessik::AlertMess(kRemind, vouchers ? QStringLiteral("请先选择入库单。")
                                            : QStringLiteral("请从用友T+提取入库单。"));
        if (askForVouchers)
            askForVouchers();
        return;
    }
    const QString gradeTable = quoted(d->ctx.gradeTable());
    // Counts the processes already in the table. FUN1Click repeats the count before it confirms,
    // which then includes the rows added below.
    if (tessik::GetSqli(QStringLiteral("select count(distinct ip_gsxu) from ") + gradeTable, conn) >= 2) {
        tessik::AlertMess(kRemind, QStringLiteral("产量确定每次只能是一个工序。"));
        return;
    }
    // The pair of process and grade has to be new, so the same process may come back with another
    // grade. The test looks at the current row of the process list.
    if (tessik::GetSqli(QStringLiteral("select count(*) from ") + gradeTable
                            + QStringLiteral(" where ip_gsxu=:g and zldj=:z"),
                        conn, named({ { "g", proc->value(QStringLiteral("ip_gsxu")) },
                                  { "z", proc->value(QStringLiteral("zldj")) } })) > 0) {
        tessik::AlertMess(kRemind, QStringLiteral("此工序已选择。"));
        return;
    }
    d->setText(QStringLiteral("GWLEdit1"), proc->text(QStringLiteral("dgrs")));

    // Without ticks the double-clicked current row is meant.
    QList<int> rows = d->processGrid ? d->processGrid->selectedRows() : QList<int>();
    if (rows.isEmpty())
        rows << proc->currentRow();
    const QString deptTable = quoted(d->ctx.gradeDeptTable());
    for (int row : rows) {
        if (!grades->append())
            break;
        for (const char *f : { "gsxu_no", "ip_gsxu", "zldj", "ip_djjw" }) {
            const QString name = QString::fromLatin1(f);
            // A missing column or an empty value is not copied; the new row then keeps what append
            // gave it in that field.
            const int fi = proc->fieldIndex(name);
            const QVariant v = fi >= 0 ? proc->value(row, fi) : QVariant();
            if (!v.isNull() && !v.toString().isEmpty())
                grades->setValue(name, v);
        }
        // One row stands for the whole input quantity, while several rows have to share it by
        // grade. With department rows A 300 and B 200, grade A takes 300 and that row is deleted,
        // then grade B takes 200.
        if (rows.size() == 1) {
            grades->setValue(QStringLiteral("ip_uuld"), input->value(QStringLiteral("ip_uuld")));
        } else {
            const QString grade = proc->value(row, proc->fieldIndex(QStringLiteral("zldj"))).toString();
            // Read again for each grade because the round before may have deleted a row. The order
            // by A_ID lets the lowest matching row win.
            const hostdb::QueryResult r = conn->query(QStringLiteral("select A_ID,zldj,ip_uuld from ")
                                                      + deptTable + QStringLiteral(" order by A_ID"));
            bool found = false;
            for (const QVariantList &dept : r.rows) {
                if (dept.value(1).toString().startsWith(grade, Qt::CaseInsensitive)) {
                    grades->setValue(QStringLiteral("ip_uuld"), dept.value(2));
                    // Removing the used row keeps its quantity from being given to a second grade.
                    conn->exec(QStringLiteral("delete from ") + deptTable + QStringLiteral(" where A_ID=:a"),
                               named({ { "a", dept.value(0) } }));
                    found = true;
                    break;
                }
            }
            // The grade row is still posted, without a quantity from here. The user can supply one
            // by a double-click on department rows.
            if (!found)
                tessik::AlertMess(QString(), grade.trimmed() + QStringLiteral(" 没找到"));
        }
        // A failed post ends the loop; rows posted before it remain in the table.
        if (!grades->post()) {
            d->warnError(QStringLiteral("工序等级保存失败："));
            grades->cancel();
            break;
        }
    }
    if (d->processGrid)
        d->processGrid->clearSelection();
    // The department rows used above are gone from the table, so the list is read again. The grade
    // list returns to its first row, from where DBGridEh_DJSLDblClick works downwards.
    d->reopen(d->deptQuery, d->deptGrid, QStringLiteral("DBGridEh_DJSL"));
    grades->first();
}

void GradeOutput::DBGridEh_DJSLDblClick()
{
    // Adds up the quantities of the ticked department rows, stores the sum in the current grade
    // row, removes those department rows and moves on to the next grade. Repeated double-clicks
    // thus fill the grades from top to bottom.
    Dataset *dept = d->deptQuery;
    Dataset *grades = d->gradeQuery;
    if (!dept->isOpen() || dept->isEmpty())
        return;
    const QList<int> rows = d->deptGrid ? d->deptGrid->selectedRows() : QList<int>();
    if (rows.isEmpty()) {
        tessik::AlertMess(kRemind, QStringLiteral("至少选择一条记录。"));
        tessik::progress().showpress(3, 3, QStringLiteral("稍后...."));
        tessik::progress().close();
        return;
    }
    if (!grades->isOpen() || grades->isEmpty()) {
        tessik::AlertMess(kRemind, QStringLiteral("没有选择工序等级"));
        return;
    }
    // The sum is formed in whole ten-thousandths: 120.5 and 80 are 1205000 + 800000 = 2005000,
    // stored as 200.5. The ids are collected at the same time because the row numbers no longer
    // hold after the re-read.
    gm::Money sum = 0;
    QVariantList ids;
    const int qf = dept->fieldIndex(QStringLiteral("ip_uuld"));
    const int idf = dept->fieldIndex(QStringLiteral("A_ID"));
    for (int r : rows) {
        // A null or unreadable quantity counts as 0, but its row is removed along with the others.
        sum += gm::fromVariant(dept->value(r, qf)).value_or(0);
        ids << dept->value(r, idf);
    }
    grades->edit();
    // The sum replaces the quantity the grade had; it is not added to it.
    grades->setValue(QStringLiteral("ip_uuld"), gm::toVariant(sum));
    if (!grades->post()) {
        d->warnError(QStringLiteral("工序等级保存失败："));
        grades->cancel();
        return;
    }
    // Deleted only after the grade was saved, so a failed post leaves the department quantities
    // available.
    for (const QVariant &id : ids)
        d->conn()->exec(QStringLiteral("delete from ") + quoted(d->ctx.gradeDeptTable())
                            + QStringLiteral(" where A_ID=:a"),
                        named({ { "a", id } }));
    if (d->deptGrid)
        d->deptGrid->clearSelection();
    d->reopen(d->deptQuery, d->deptGrid, QStringLiteral("DBGridEh_DJSL"));
    grades->next();
}

void GradeOutput::DBGridEh_Del(QObject *sender)
{
    const bool outputs = sender == d->outputGrid || sender == d->outputQuery;
    Dataset *list = outputs ? d->outputQuery : d->gradeQuery;
    if (currentState() == 5) {
        tessik::AlertMess(kRemind, kLockedText);
        return;
    }
    const auto answer = tessik::messages().messageDlg(
        QStringLiteral("确定要删除吗?\r执行此操作后，该工序的计件产量信息将被清除。"),
        tessik::MsgType::Confirmation, tessik::OK | tessik::Cancel, tessik::OK);
    if (answer != tessik::OK || !list->isOpen() || list->isEmpty())
        return;
    Connection *conn = d->conn();
    Transaction tx(conn);
    const QVariant batch = currentBatch();
    // Another workstation may have made the wage records meanwhile.
    const int stored = d->storedState(batch);
    if (stored == 5) {
        tx.batch().rollback();
        tessik::AlertMess(kRemind, kLockedText);
        d->refreshBatches();
        return;
    }
    if (outputs) {
        const Params id = named({ { "id", list->value(QStringLiteral("DJP_ID")) } });
        if (!conn->exec(QStringLiteral("delete from F_UFRKDJ_P where DJP_ID=:id"), id).ok
            || !conn->exec(QStringLiteral("delete from F_UFRKDJ_S where DJP_ID=:id"), id).ok) {
            d->warnError(QStringLiteral("删除失败："));
            return;
        }
    }
    if (!list->deleteRow()) {
        d->warnError(QStringLiteral("删除失败："));
        return;
    }
    // Back to "lines chosen" only when the batch has no process output left: removing the
    // last grade still being prepared leaves the confirmed outputs and their state alone.
    // Removing one of several outputs after the allocation leaves shares that were computed
    // with it: the batch goes back to "output confirmed", to be shared out again.
    const int left = batch.isNull() ? 0
        : tessik::GetSqli(QStringLiteral("select count(*) from F_UFRKDJ where GP_ID=?"), conn, { batch });
    if (list->isEmpty() && left == 0 && stored != 1)
        setBatchState(1);
    else if (outputs && left > 0 && stored > 2)
        setBatchState(2);
    tx.commit();
    d->refillDept(this);
    if (outputs) {
        d->reopen(d->workerQuery, d->workerGrid, QStringLiteral("DBGridEh_DJGP"));
        d->reopen(d->detailQuery, d->detailGrid, QStringLiteral("DBGridEh_Gxsl"));
    }
}

// --- confirming output ---------------------------------------------------------------------

void GradeOutput::FUN1Click()
{
    Connection *conn = d->conn();
    if (!conn)
        return;
    const QString posts = d->text(QStringLiteral("GWLEdit1")).trimmed();
    if (posts.isEmpty() || posts == QStringLiteral("0")) {
        tessik::AlertMess(kRemind, QStringLiteral("定岗人数没填。"));
        if (QLineEdit *e = d->field(QStringLiteral("GWLEdit1")))
            e->setFocus();
        return;
    }
    const QList<Private::Worker> workers = d->chosenWorkers();
    const QString onDuty = d->text(QStringLiteral("GWLEdit2")).trimmed();
    if (onDuty.isEmpty() || onDuty == QStringLiteral("0") || workers.isEmpty()) {
        tessik::AlertMess(kRemind, QStringLiteral("人员没选。"));
        if (QLineEdit *e = d->field(QStringLiteral("GWLEdit2")))
            e->setFocus();
        return;
    }
    Dataset *grades = d->gradeQuery;
    if (!grades->isOpen() || grades->isEmpty()) {
        tessik::AlertMess(kRemind, QStringLiteral("工序等级数量没填！"));
        return;
    }
    const QString gradeTable = quoted(d->ctx.gradeTable());
    if (tessik::GetSqli(QStringLiteral("select count(distinct ip_gsxu) from ") + gradeTable, conn) >= 2) {
        tessik::AlertMess(kRemind, QStringLiteral("产量确定每次只能有一个工序。"));
        return;
    }
    const QVariant batch = currentBatch();
    if (batch.isNull()) {
        tessik::AlertMess(kRemind, QStringLiteral("请先选择入库单。"));
        return;
    }
    if (currentState() == 5) {
        tessik::AlertMess(kRemind, kLockedText);
        return;
    }
    // Numbers are read before anything is written.
    bool postsOk = false, dutyOk = false;
    const int dgrs = posts.toInt(&postsOk);
    const int cqrs = onDuty.toInt(&dutyOk);
    if (!postsOk || dgrs < 0 || !dutyOk || cqrs < 0) {
        tessik::AlertMess(kRemind, QStringLiteral("定岗人数、出勤人数只能填写整数。"));
        return;
    }
    const std::optional<gm::Money> defaultAttendance = d->amountOf(QStringLiteral("GWLEdit6"), std::nullopt);
    if (!defaultAttendance)
        return;

    // Q := Σ quantity and J := Σ price × quantity ÷ 1000, each summed exactly and rounded
    // once (rounding each grade first would put J off by the grades' halves).
    __int128 quantitySum = 0;
    gm::PieceWageSum wageSum;
    const int pf = grades->fieldIndex(QStringLiteral("ip_djjw"));
    const int qf = grades->fieldIndex(QStringLiteral("ip_uuld"));
    for (int r = 0; r < grades->rowCount(); ++r) {
        const gm::Money q = gm::fromVariant(grades->value(r, qf)).value_or(0);
        quantitySum += q;
        wageSum.add(gm::fromVariant(grades->value(r, pf)).value_or(0), q);
    }
    const std::optional<gm::Money> wageValue = wageSum.value();
    if (!gm::fits(quantitySum) || !wageValue) {
        tessik::AlertMess(kRemind, QStringLiteral("工序的数量或计件金额超出金额的范围，不能确认产量。"));
        return;
    }
    const gm::Money quantity = gm::Money(quantitySum), wage = *wageValue;
    const int last = grades->rowCount() - 1;
    const QVariant processNo = grades->value(last, grades->fieldIndex(QStringLiteral("gsxu_no")));
    const QVariant processName = grades->value(last, grades->fieldIndex(QStringLiteral("ip_gsxu")));

    // The process output, its grades and its workers are one batch, committed at the end: a
    // worker row the database refuses is undone alone (its error shown) and the next follows;
    // a confirmation abandoned half-way leaves nothing of it.
    hostdb::BatchTransaction tx(conn);
    if (!tx.isActive()) {
        tessik::messages().messageDlg(QStringLiteral("确认产量失败：\r") + tx.lastError().userMessage,
                                      tessik::MsgType::Warning, tessik::OK, tessik::OK);
        return;
    }
    // The state as stored, under the write lock: another workstation may have made the wage
    // records of the batch meanwhile.
    if (d->storedState(batch) == 5) {
        tx.rollback();
        tessik::AlertMess(kRemind, kLockedText);
        d->refreshBatches();
        return;
    }
    // The lists are drawn once the confirmation is done.
    DisplayPause pause({ d->outputQuery, d->workerQuery, d->detailQuery, d->gradeQuery, d->deptQuery });
    if (!conn->exec(QStringLiteral("insert into F_UFRKDJ (gsxu_no,ip_gsxu,ip_uuld,jjxc,dgrs,cqrs,GP_ID) "
                                   "values (?,?,?,?,?,?,?)"),
                    { processNo, processName, gm::toVariant(quantity), gm::toVariant(wage), dgrs, cqrs, batch })
             .ok) {
        d->warnError(QStringLiteral("确认产量失败："));
        return;
    }
    const QVariant djp = tessik::GetSqli(QStringLiteral("select max(DJP_ID) from F_UFRKDJ where GP_ID=?"),
                                         conn, { batch });
    bool ok = conn->exec(QStringLiteral("insert into F_UFRKDJ_S (gsxu_no,ip_gsxu,zldj,ip_djjw,ip_uuld,DJP_ID) "
                                        "select gsxu_no,ip_gsxu,zldj,ip_djjw,ip_uuld,? from ")
                             + gradeTable,
                         { djp })
                  .ok;
    if (!ok) {
        d->warnError(QStringLiteral("确认产量失败："));
        return;
    }
    const QString insertWorker = QStringLiteral("insert into F_UFRKDJ_P (DJP_ID,ry_no,ry_name,chuqin) "
                                                "values (?,?,?,?)");
    const int n = int(workers.size());
    const QString lastRow = QLatin1Char('/') + QString::number(n - 1) + QStringLiteral("......");
    auto copying = [&lastRow](int i) { return QStringLiteral("正在复制") + QString::number(i) + lastRow; };
    auto workerValues = [&](const Private::Worker &w) {
        const std::optional<gm::Money> att = gm::fromVariant(w.attendance);
        return QVariantList { djp, w.number, w.name, gm::toVariant(att.value_or(*defaultAttendance)) };
    };
    // One row at a time, each undone alone when the database refuses it (told at the end).
    Refusals refused;
    auto insertOneByOne = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const Private::Worker &w = workers[i];
            tessik::progress().showpress(i, n, copying(i));
            letMessagesThrough();
            tx.beginRecord();
            const hostdb::DbResult saved = conn->exec(insertWorker, workerValues(w));
            tx.endRecord(saved.ok);
            if (!saved.ok)
                refused.add(w.name.toString(), saved.userMessage);
        }
    };
    // On the server dialect the rows of a group, each shown as it is copied, go in by one
    // statement (the rows and their values are the same as one by one); a group the database
    // refuses leaves nothing and its rows are written again one by one, so that only the
    // refused ones are missing.
    constexpr int kGroup = 200; // 800 values: within the server's limit for one statement
    const bool grouped = conn->dialect() == hostdb::Dialect::Server && n > 1;
    if (!grouped)
        insertOneByOne(0, n);
    for (int from = 0; grouped && from < n; from += kGroup) {
        const int to = std::min(n, from + kGroup);
        QString text = insertWorker;
        QVariantList values;
        values.reserve(4 * (to - from));
        for (int i = from; i < to; ++i) {
            tessik::progress().showpress(i, n, copying(i));
            letMessagesThrough();
            if (i > from)
                text += QStringLiteral(",(?,?,?,?)");
            values += workerValues(workers[i]);
        }
        tx.beginRecord();
        const bool saved = conn->exec(text, values).ok;
        tx.endRecord(saved);
        if (!saved)
            insertOneByOne(from, to);
    }
    tessik::progress().close();
    if (!conn->exec(QStringLiteral("delete from ") + gradeTable).ok) {
        d->warnError(QStringLiteral("确认产量失败："));
        d->workerGridColumns(false);
        return;
    }
    d->refillDept(this);
    if (d->storedState(batch) != 2)
        setBatchState(2);
    if (!tx.commit()) {
        tessik::messages().messageDlg(QStringLiteral("确认产量失败：\r") + tx.lastError().userMessage,
                                      tessik::MsgType::Warning, tessik::OK, tessik::OK);
        d->refreshBatches();
        d->reopen(d->gradeQuery, d->gradeGrid, QStringLiteral("DBGridEh_ZL"));
        d->reopen(d->deptQuery, d->deptGrid, QStringLiteral("DBGridEh_DJSL"));
        d->workerGridColumns(false);
        return;
    }
    if (d->personnel && d->personnel->candidatesActive() && d->personnel->candidateGrid())
        d->personnel->candidateGrid()->clearSelection();
    d->reopen(d->gradeQuery, d->gradeGrid, QStringLiteral("DBGridEh_ZL"));
    for (const char *name : { "GWLEdit1", "GWLEdit2", "GWLEdit3", "GWLEdit4", "GWLEdit5" })
        d->setText(QString::fromLatin1(name), QStringLiteral("0"));
    d->enableWhenVisible(2);
    if (d->personnel && d->personnel->jumpGroupsOption() && d->personnel->jumpGroupsOption()->isChecked()
        && d->personnel->pageControl())
        d->personnel->pageControl()->setCurrentIndex(3);
    d->reopen(d->outputQuery, d->outputGrid, QStringLiteral("DBGridEh_UFRKDJ"));
    d->outputQuery->last();
    // The attendance and grade detail lists follow the new output when the lists are drawn
    // (the output list comes first out of the pause).
    d->workerGridColumns(false);
    if (refused.count() > 0)
        tessik::messages().messageDlg(refused.text(QStringLiteral(" 人的出勤记录")), tessik::MsgType::Warning,
                                      tessik::OK, tessik::OK);
}

// --- the allocation ------------------------------------------------------------------------

void GradeOutput::FUN2Click()
{
    if (!d->enabled(2)) {
        tessik::AlertMess(kRemind, QStringLiteral("请先分摊产量"));
        return;
    }
    Connection *conn = d->conn();
    const QVariant batch = currentBatch();
    if (!conn || batch.isNull())
        return;
    if (currentState() == 5) {
        tessik::AlertMess(kRemind, kLockedText);
        return;
    }
    // The time-work pool's fields are read before anything is asked or written.
    std::optional<gm::Money> v[5];
    const char *const names[5] = { "GWLEdit3", "GWLEdit7", "GWLEdit4", "GWLEdit8", "GWLEdit5" };
    for (int i = 0; i < 5; ++i) {
        v[i] = d->amountOf(QString::fromLatin1(names[i]), std::nullopt);
        if (!v[i])
            return;
    }
    const auto answer = tessik::messages().messageDlg(
        QStringLiteral("确定要分摊吗?\r执行此操作后，选取的入库单将被分摊计件，不能撤销。"),
        tessik::MsgType::Confirmation, tessik::OK | tessik::Cancel, tessik::OK);
    if (answer != tessik::OK)
        return;

    // Everything from here on is read and written under the write lock, as one transaction:
    // what another workstation does to the batch meanwhile is seen, not overwritten.
    Transaction tx(conn);
    if (!tx.isOpen()) {
        d->failed(tx.batch(), QStringLiteral("计算分摊失败："));
        return;
    }
    // Refused under the lock: nothing is written, and the lock is given up before the box.
    auto refuse = [&](const QString &text) {
        tx.batch().rollback();
        tessik::AlertMess(kRemind, text);
        d->refreshBatches();
    };
    const int stored = d->storedState(batch);
    if (stored == 5) {
        refuse(kLockedText);
        return;
    }
    if (stored < 2) {
        refuse(QStringLiteral("请先分摊产量"));
        return;
    }
    // A batch whose chosen stock-in lines went to another batch shares nothing out.
    if (!tplus::batchHoldsItsLines(conn, batch)) {
        refuse(tplus::kLinesLostText);
        return;
    }
    const Params gp = named({ { "gp", batch } });
    const hostdb::QueryResult outputs = conn->query(
        QStringLiteral("select DJP_ID,jjxc,dgrs,cqrs from F_UFRKDJ where GP_ID=:gp order by DJP_ID"), gp);
    if (!outputs.ok()) {
        d->failed(tx.batch(), QStringLiteral("计算分摊失败："));
        return;
    }
    std::int64_t onDuty = 0;
    __int128 vacancy = 0;
    for (const QVariantList &row : outputs.rows) {
        const gm::Money jjxc = gm::fromVariant(row.value(1)).value_or(0);
        const std::int64_t dgrs = row.value(2).toLongLong(), cqrs = row.value(3).toLongLong();
        onDuty += cqrs;
        vacancy += __int128(jjxc) * (dgrs - cqrs);
    }
    if (onDuty == 0) {
        refuse(QStringLiteral("出勤人数合计为0，不能计算分摊！"));
        return;
    }
    // Every amount is formed exactly; one that does not fit a money column stops the
    // allocation before anything is written (it would wrap around).
    const QString tooLarge = QStringLiteral("分摊金额超出金额的范围，不能计算分摊！\r请检查男工时、男工价、女工时、女工价和计时金额。");
    const __int128 jjft128 = gm::divRound128(vacancy, onDuty);
    const __int128 jsft128 = gm::divRound128(gm::timePool8(*v[0], *v[1], *v[2], *v[3], *v[4]),
                                             __int128(onDuty) * gm::kScale);
    if (!gm::fits(jjft128) || !gm::fits(jsft128)) {
        refuse(tooLarge);
        return;
    }
    const gm::Money jjft = gm::Money(jjft128), jsft = gm::Money(jsft128);
    struct Wage {
        QVariant id;
        gm::Money rx = 0, gxrx = 0;
    };
    QList<Wage> wages;
    for (const QVariantList &row : outputs.rows) {
        const __int128 rx = __int128(gm::fromVariant(row.value(1)).value_or(0)) + jjft + jsft;
        const __int128 gxrx = rx * row.value(3).toLongLong();
        if (!gm::fits(rx) || !gm::fits(gxrx)) {
            refuse(tooLarge);
            return;
        }
        wages << Wage { row.value(0), gm::Money(rx), gm::Money(gxrx) };
    }

    bool ok = conn->exec(QStringLiteral("update F_GroupPW set Persons=:n where GP_ID=:gp"),
                         named({ { "n", qint64(onDuty) }, { "gp", batch } }))
                  .ok
        && conn->exec(QStringLiteral("update F_UFRKDJ set jjft=:f where GP_ID=:gp"),
                      named({ { "f", gm::toVariant(jjft) }, { "gp", batch } }))
               .ok
        && conn->exec(QStringLiteral("update F_UFRKDJ set jsft=:f where GP_ID=:gp"),
                      named({ { "f", gm::toVariant(jsft) }, { "gp", batch } }))
               .ok;
    for (const Wage &w : std::as_const(wages)) {
        if (!ok)
            break;
        ok = conn->exec(QStringLiteral("update F_UFRKDJ set rx=:rx,gxrx=:g where DJP_ID=:id"),
                        named({ { "rx", gm::toVariant(w.rx) }, { "g", gm::toVariant(w.gxrx) }, { "id", w.id } }))
                 .ok;
    }
    // The batch's summary lines are shared out (imported lines too).
    if (ok && tessik::GetFieldExistCon(gradetables::kSummaryLines, QStringLiteral("GP_ID"), conn))
        ok = conn->exec(QStringLiteral("update f_UFRK_HZB set state_id=3 where GP_ID=:gp"), gp).ok;
    // The batch's new state goes with its amounts.
    ok = ok && setBatchState(3);
    if (!ok || !tx.commit()) {
        d->failed(tx.batch(), QStringLiteral("计算分摊失败："));
        d->refreshBatches();
        return;
    }
    d->refreshBatches();
    d->reopen(d->outputQuery, d->outputGrid, QStringLiteral("DBGridEh_UFRKDJ"));
    if (d->stockInQuery->isOpen())
        d->stockInQuery->refresh();
    d->enableWhenVisible(3);
}

// --- the daily wage estimate ---------------------------------------------------------------

void GradeOutput::FUN3Click()
{
    if (!d->enabled(3)) {
        tessik::AlertMess(kRemind, QStringLiteral("请先计算分摊"));
        return;
    }
    Connection *conn = d->conn();
    const QVariant batch = currentBatch();
    if (!conn || batch.isNull())
        return;
    if (currentState() == 5) {
        tessik::AlertMess(kRemind, kLockedText);
        return;
    }
    const std::optional<gm::Money> dflt = d->amountOf(QStringLiteral("GWLEdit6"), std::nullopt);
    if (!dflt)
        return;
    if (*dflt <= 0) {
        tessik::AlertMess(kRemind, QStringLiteral("默认出勤必须大于0。"));
        if (QLineEdit *e = d->field(QStringLiteral("GWLEdit6")))
            e->setFocus();
        return;
    }
    const gm::Money D = *dflt;
    // Read and written under the write lock, as one transaction.
    Transaction tx(conn);
    if (!tx.isOpen()) {
        d->failed(tx.batch(), QStringLiteral("测算日薪失败："));
        return;
    }
    auto refuse = [&](const QString &text) {
        tx.batch().rollback();
        tessik::AlertMess(kRemind, text);
        d->refreshBatches();
    };
    const int stored = d->storedState(batch);
    if (stored == 5) {
        refuse(kLockedText);
        return;
    }
    if (stored < 3) {
        refuse(QStringLiteral("请先计算分摊"));
        return;
    }
    const Params gp = named({ { "gp", batch } });
    const hostdb::QueryResult outputs
        = conn->query(QStringLiteral("select DJP_ID,rx from F_UFRKDJ where GP_ID=:gp order by DJP_ID"), gp);
    const hostdb::QueryResult people = conn->query(
        QStringLiteral("select DJP_ID,ry_name,chuqin from F_UFRKDJ_P where DJP_ID in "
                       "(select DJP_ID from F_UFRKDJ where GP_ID=:gp)"),
        gp);
    if (!outputs.ok() || !people.ok()) {
        d->failed(tx.batch(), QStringLiteral("测算日薪失败："));
        return;
    }
    // A worker without attendance stops the estimate before anything is written.
    for (const QVariantList &p : people.rows) {
        if (!gm::fromVariant(p.value(2))) {
            refuse(formulas::missingAttendanceText(p.value(1).toString()));
            return;
        }
    }
    // Per process: the short-time attendances; a worker at or above the default attendance
    // earns the full wage of the process.
    struct Process {
        QVariant id;
        gm::Money rx = 0;
        std::map<gm::Money, int> shortTimes; // attendance -> workers
        int full = 0;
    };
    QList<Process> processes;
    std::map<qint64, int> indexOf;
    for (const QVariantList &o : outputs.rows) {
        indexOf[o.value(0).toLongLong()] = int(processes.size());
        processes << Process { o.value(0), gm::fromVariant(o.value(1)).value_or(0), {}, 0 };
    }
    __int128 deductions = 0; // S
    std::int64_t fullCount = 0; // N
    for (const QVariantList &p : people.rows) {
        const auto it = indexOf.find(p.value(0).toLongLong());
        if (it == indexOf.end())
            continue;
        Process &proc = processes[it->second];
        const gm::Money c = *gm::fromVariant(p.value(2));
        if (c >= D) {
            ++proc.full;
            ++fullCount;
        } else {
            ++proc.shortTimes[c];
            deductions += gm::shortTime(proc.rx, D, c).qqkk;
        }
    }
    const __int128 bonus128 = fullCount ? gm::divRound128(deductions, fullCount) : 0;
    // A full-time wage with its bonus (and the rounding's last ten-thousandth) must fit a
    // money column.
    bool fitting = gm::fits(bonus128);
    for (const Process &proc : std::as_const(processes))
        fitting = fitting && (proc.full == 0 || (gm::fits(proc.rx + bonus128 + 1) && gm::fits(proc.rx + bonus128 - 1)));
    if (!fitting) {
        refuse(QStringLiteral("日薪金额超出金额的范围，不能测算日薪！"));
        return;
    }
    const gm::Money bonus = gm::Money(bonus128);
    const double half = 0.5 / double(gm::kScale);

    bool ok = true;
    for (const Process &proc : processes) {
        if (!ok)
            break;
        if (proc.full)
            ok = conn->exec(QStringLiteral("update F_UFRKDJ_P set CQGZ=:c,QQKK=:q where DJP_ID=:id and chuqin>:d"),
                            named({ { "c", gm::toVariant(proc.rx + bonus) }, { "q", gm::toVariant(-bonus) },
                                { "id", proc.id }, { "d", gm::toVariant(D).toDouble() - half } }))
                     .ok;
        for (const auto &[attendance, count] : proc.shortTimes) {
            if (!ok)
                break;
            const gm::ShortTime s = gm::shortTime(proc.rx, D, attendance);
            const double a = gm::toVariant(attendance).toDouble();
            ok = conn->exec(QStringLiteral("update F_UFRKDJ_P set CQGZ=:c,QQKK=:q where DJP_ID=:id "
                                           "and chuqin>:lo and chuqin<:hi"),
                            named({ { "c", gm::toVariant(s.cqgz) }, { "q", gm::toVariant(s.qqkk) },
                                { "id", proc.id }, { "lo", a - half }, { "hi", a + half } }))
                     .ok;
        }
    }
    // The bonus is rounded to the money column: what the rounding keeps back (or hands out
    // too much) goes one ten-thousandth each to the first full-time workers, so that the
    // batch's attendance wages add up to the wages of its processes.
    if (ok && fullCount > 0) {
        const std::int64_t rest = std::int64_t(deductions - __int128(bonus) * fullCount);
        const gm::Money unit = rest > 0 ? 1 : -1;
        const hostdb::QueryResult full = rest == 0 ? hostdb::QueryResult()
            : conn->query(QStringLiteral("select DJP_ID,ry_no from F_UFRKDJ_P where DJP_ID in "
                                         "(select DJP_ID from F_UFRKDJ where GP_ID=:gp) and chuqin>:d "
                                         "order by DJP_ID,ry_no"),
                          named({ { "gp", batch }, { "d", gm::toVariant(D).toDouble() - half } }));
        ok = rest == 0 || full.ok();
        for (int i = 0; ok && i < full.rows.size() && i < std::abs(rest); ++i) {
            const QVariantList &row = full.rows.at(i);
            const auto it = indexOf.find(row.value(0).toLongLong());
            const gm::Money rx = it == indexOf.end() ? 0 : processes.at(it->second).rx;
            ok = conn->exec(QStringLiteral("update F_UFRKDJ_P set CQGZ=:c,QQKK=:q where DJP_ID=:id and ry_no=:no"),
                            named({ { "c", gm::toVariant(rx + bonus + unit) },
                                { "q", gm::toVariant(-(bonus + unit)) }, { "id", row.value(0) },
                                { "no", row.value(1) } }))
                     .ok;
        }
    }
    ok = ok && (stored == 4 || setBatchState(4));
    if (!ok || !tx.commit()) {
        d->failed(tx.batch(), QStringLiteral("测算日薪失败："));
        d->refreshBatches();
        return;
    }
    d->reopen(d->workerQuery, d->workerGrid, QStringLiteral("DBGridEh_DJGP"));
    d->workerGridColumns(false);
    d->enableWhenVisible(4);
    if (afterEstimate)
        afterEstimate(batch);
}

// --- wage generation -----------------------------------------------------------------------

void GradeOutput::FUN4Click()
{
    if (!d->enabled(4)) {
        tessik::AlertMess(kRemind, QStringLiteral("请先测算日薪！"));
        return;
    }
    Connection *conn = d->conn();
    const QVariant batch = currentBatch();
    if (!conn || batch.isNull())
        return;
    if (beforeWages && !beforeWages(batch))
        return;
    const QString jijm = QStringLiteral("f_jijm");
    const QString caption = d->pages ? AllocationPages::pageCaption(d->pages->pageIndex()) : QString();

    // The records are one batch, committed at the end: a record the database refuses is
    // undone alone (told at the end) and the next worker follows; a run abandoned half-way
    // leaves nothing of it. The batch's state and the records already written are read
    // inside it, under the write lock: a second press on another workstation waits for this
    // one and then finds the batch closed.
    hostdb::BatchTransaction tx(conn);
    if (!tx.isActive()) {
        tessik::messages().messageDlg(QStringLiteral("生成工资失败：\r") + tx.lastError().userMessage,
                                      tessik::MsgType::Warning, tessik::OK, tessik::OK);
        return;
    }
    const int stored = d->storedState(batch);
    if (stored != 4) {
        tx.rollback();
        tessik::AlertMess(kRemind, stored == 5 ? kLockedText : QStringLiteral("请先测算日薪！"));
        d->refreshBatches();
        return;
    }

    // The product and date of the records: the input record's; a window that did not choose
    // the batch's lines (a batch taken up again after a stop) has none, and takes the
    // batch's date and the product of its stock-in lines.
    Dataset *input = d->pages ? d->pages->inputQuery() : nullptr;
    auto inputValue = [input](const char *f) {
        return input && input->isOpen() && !input->isEmpty() && input->hasField(QString::fromLatin1(f))
            ? input->value(QString::fromLatin1(f))
            : QVariant();
    };
    QVariant riqi = inputValue("riqi"), ipNo = inputValue("ip_no"), ipName = inputValue("ip_name"),
             ipGvge = inputValue("ip_gvge");
    if (riqi.isNull())
        riqi = conn->query(QStringLiteral("select riqi from F_GroupPW where GP_ID=?"), { batch })
                   .rows.value(0).value(0);
    if (ipNo.isNull() && ipName.isNull()) {
        if (tessik::GetFieldExistCon(gradetables::kSummaryLines, QStringLiteral("GP_ID"), conn)) {
            const hostdb::QueryResult lines
                = conn->query(QStringLiteral("select * from f_UFRK_HZB where GP_ID=?"), { batch });
            auto column = [&lines](const char *name) {
                for (int i = 0; i < lines.columns.size(); ++i)
                    if (lines.columns[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                        return i;
                return -1;
            };
            const int code = column("InventoryCode"), name = column("Inventory"), gvge = column("Specification");
            if (!lines.rows.isEmpty()) {
                const QVariantList &last = lines.rows.last();
                ipNo = code >= 0 ? last.value(code) : QVariant();
                ipName = name >= 0 ? last.value(name) : QVariant();
                ipGvge = gvge >= 0 ? last.value(gvge) : QVariant();
            }
        }
    }

    const hostdb::QueryResult outputs = conn->query(
        QStringLiteral("select DJP_ID,gsxu_no,ip_gsxu from F_UFRKDJ where GP_ID=:gp order by DJP_ID"),
        named({ { "gp", batch } }));
    if (!outputs.ok()) {
        d->failed(tx, QStringLiteral("生成工资失败："));
        return;
    }
    Dataset record;
    record.setConnection(conn);
    record.setSql(QStringLiteral("select * from f_jijm where 1=2"));
    if (!record.open()) {
        d->failed(tx, QStringLiteral("生成工资失败："));
        return;
    }
    const bool hasType = record.hasField(QStringLiteral("jj_type"));
    // The workers of every process output.
    QList<hostdb::QueryResult> people;
    QList<QVariant> numbers;
    for (const QVariantList &o : outputs.rows) {
        people << conn->query(QStringLiteral("select ry_no,ry_name,CQGZ from F_UFRKDJ_P where DJP_ID=?"),
                              { o.value(0) });
        if (!people.last().ok()) {
            d->failed(tx, QStringLiteral("生成工资失败："));
            return;
        }
        for (const QVariantList &p : people.last().rows)
            numbers << p.value(0);
    }
    // Records a run before already wrote for this batch (a run with refused records is
    // finished by running it again): each is written once, per process and worker.
    QHash<QString, int> written;
    auto writtenKey = [](const QVariant &no, const QVariant &name, const QVariant &worker) {
        return no.toString() + QChar(0x1f) + name.toString() + QChar(0x1f) + worker.toString();
    };
    qsizetype writtenBefore = 0;
    {
        const hostdb::QueryResult before = conn->query(
            QStringLiteral("select gsxu_no,ip_gsxu,ry_no from f_jijm where GP_ID=?"), { batch });
        for (const QVariantList &r : before.rows)
            ++written[writtenKey(r.value(0), r.value(1), r.value(2))];
        writtenBefore = before.rows.size();
    }
    // The workers' key fields, read once for the whole batch.
    tessik::KeyValueLookup workerKeys(QStringLiteral("ry_name"), numbers, jijm, conn, &record);

    record.disableControls();
    bool stopped = false;
    Refusals refused;
    // The record's fields by index, looked up once (a field f_jijm lacks is not set).
    auto fieldOf = [&record](const char *name) { return record.fieldIndex(QString::fromLatin1(name)); };
    const int fZhidan = fieldOf("zhidan"), fGroup = fieldOf("GP_ID"), fType = fieldOf("jj_type"),
              fRiqi = fieldOf("riqi"), fIpNo = fieldOf("ip_no"), fIpName = fieldOf("ip_name"),
              fIpGvge = fieldOf("ip_gvge"), fProcessNo = fieldOf("gsxu_no"), fProcess = fieldOf("ip_gsxu"),
              fAmount = fieldOf("jjje"), fState = fieldOf("State_id");
    auto setField = [&record](int field, const QVariant &value) {
        if (field >= 0)
            record.setValue(field, value);
    };
    // A record's fields as the package's editor (the dictionary's defaults) and the command
    // give them; false when the editor refused (it has told the user).
    auto fillRecord = [&](const QVariantList &o, const QVariantList &p) {
        if (record.isEditing())
            record.cancel();
        if (!tessik::DatasetEditor(&record, jijm, conn, 1))
            return false;
        setField(fZhidan, d->ctx.user);
        setField(fGroup, batch);
        if (hasType)
            setField(fType, caption);
        setField(fRiqi, riqi);
        setField(fIpNo, ipNo);
        setField(fIpName, ipName);
        setField(fIpGvge, ipGvge);
        setField(fProcessNo, o.value(1));
        setField(fProcess, o.value(2));
        workerKeys.fill(p.value(0), &record);
        setField(fAmount, p.value(2));
        setField(fState, 3);
        return true;
    };
    // One record saved alone, in its own savepoint: refused, only it is undone and the next
    // worker follows.
    auto saveAlone = [&](const QVariantList &o, const QVariantList &p) {
        tx.beginRecord();
        if (!fillRecord(o, p)) {
            stopped = true;
            return;
        }
        if (record.post()) {
            tx.endRecord(true);
        } else {
            const QString error = record.lastError().userMessage;
            record.cancel();
            tx.endRecord(false);
            refused.add(p.value(1).toString(), error);
        }
    };
    // On the server dialect the records go in groups, one statement each, with the values the
    // record's fields hold (what its own saving would write); the group has one savepoint,
    // and a group the database refuses is undone and saved again record by record.
    const bool grouped = conn->dialect() == hostdb::Dialect::Server;
    QList<std::pair<int, int>> group; // (process, worker) of each record of the open group
    QStringList groupFields;
    QList<int> groupIndexes;
    QString groupColumns;
    QVariantList groupValues;
    int groupLimit = 0;
    auto writeGroup = [&]() {
        if (group.isEmpty())
            return;
        if (record.isEditing())
            record.cancel();
        QString text = QStringLiteral("insert into f_jijm (") + groupColumns + QStringLiteral(") values ");
        const QString marks = QStringLiteral("(?") + QStringLiteral(",?").repeated(groupFields.size() - 1)
            + QLatin1Char(')');
        for (int k = 0; k < group.size(); ++k) {
            if (k > 0)
                text += QLatin1Char(',');
            text += marks;
        }
        const bool saved = conn->exec(text, groupValues).ok;
        tx.endRecord(saved);
        const QList<std::pair<int, int>> members = group;
        group.clear();
        groupValues.clear();
        if (!saved)
            for (const auto &[i, j] : members) {
                if (stopped)
                    break;
                saveAlone(outputs.rows[i], people[i].rows[j]);
            }
    };
    // The record in the buffer joins the open group (or starts one); false when its fields
    // are not the group's (the group must be written first) or cannot be named in a text.
    auto joinGroup = [&](int i, int j) {
        const QStringList fields = record.modifiedFields();
        if (!group.isEmpty() && fields != groupFields)
            return false;
        if (group.isEmpty()) {
            QStringList columns;
            QList<int> indexes;
            for (const QString &f : fields) {
                const int index = record.fieldIndex(f);
                const QString column = quoted(record.baseColumn(index));
                if (column.isEmpty())
                    return false;
                columns << column;
                indexes << index;
            }
            if (columns.isEmpty())
                return false;
            groupFields = fields;
            groupIndexes = indexes;
            groupColumns = columns.join(QLatin1Char(','));
            // Within the server's limits for one statement: 2100 values and 1000 rows.
            groupLimit = std::clamp(2000 / int(columns.size()), 1, 1000);
        }
        const int row = record.currentRow();
        for (int f : std::as_const(groupIndexes))
            groupValues << record.value(row, f);
        group << std::pair<int, int>(i, j);
        record.cancel();
        return true;
    };
    const int count = int(outputs.rows.size());
    for (int i = 0; !stopped && i < count; ++i) {
        const QVariantList &o = outputs.rows[i];
        tessik::progress().showpress(i + 1, count,
                                     QStringLiteral("处理 ") + o.value(2).toString() + QStringLiteral("，稍后.."));
        letMessagesThrough();
        const int n = int(people[i].rows.size());
        for (int j = 0; !stopped && j < n; ++j) {
            const QVariantList &p = people[i].rows[j];
            tessik::progress().showpress(j + 1, n,
                QStringLiteral("处理 ") + p.value(1).toString() + QStringLiteral(" 计件工资，稍后....... "));
            letMessagesThrough();
            if (!written.isEmpty()) {
                const auto done = written.find(writtenKey(o.value(1), o.value(2), p.value(0)));
                if (done != written.end() && *done > 0) {
                    --*done;
                    continue;
                }
            }
            if (!grouped) {
                saveAlone(o, p);
                continue;
            }
            // A full group is written before the next record is filled; the group's savepoint
            // is open before its first record is filled: what the editor writes for a record
            // goes with the group.
            if (group.size() >= groupLimit) {
                writeGroup();
                if (stopped)
                    break;
            }
            if (group.isEmpty())
                tx.beginRecord();
            if (!fillRecord(o, p)) {
                // The package has told the user; the records before are written, nothing more.
                if (record.isEditing())
                    record.cancel();
                if (group.isEmpty())
                    tx.endRecord(false);
                writeGroup();
                stopped = true;
                break;
            }
            if (joinGroup(i, j))
                continue;
            // Not the open group's fields: the group is written and this record starts the next.
            const bool hadGroup = !group.isEmpty();
            if (record.isEditing())
                record.cancel();
            writeGroup();
            if (stopped)
                break;
            if (!hadGroup) {
                // No text can name its fields: saved as the dataset saves it.
                tx.endRecord(false);
                saveAlone(o, p);
                continue;
            }
            tx.beginRecord();
            if (!fillRecord(o, p)) {
                if (record.isEditing())
                    record.cancel();
                tx.endRecord(false);
                stopped = true;
                break;
            }
            if (!joinGroup(i, j)) {
                if (record.isEditing())
                    record.cancel();
                tx.endRecord(false);
                saveAlone(o, p);
            }
        }
    }
    if (!stopped)
        writeGroup();
    // A record not saved at a stop leaves nothing of its own.
    if (record.isEditing())
        record.cancel();
    tx.endRecord(false);
    record.enableControls();
    tessik::progress().close();
    // Finished: the input record and the department grades are emptied for the next batch and
    // the batch is closed, with its records.
    const bool finished = !stopped && refused.count() == 0;
    const int made = tessik::GetSqli(QStringLiteral("select count(*) from f_jijm where GP_ID=?"), conn, { batch })
        - int(writtenBefore);
    if (finished) {
        if (input && input->isOpen() && !input->isEmpty()) {
            if (input->isEditing())
                input->cancel();
            conn->exec(QStringLiteral("delete from ") + quoted(d->ctx.inputTable()));
        }
        if (tessik::TableExists(d->ctx.gradeDeptTable(), conn))
            conn->exec(QStringLiteral("delete from ") + quoted(d->ctx.gradeDeptTable()));
        setBatchState(5);
    }
    const bool committed = tx.commit();
    if (!committed) {
        tessik::messages().messageDlg(QStringLiteral("生成工资失败：\r") + tx.lastError().userMessage,
                                      tessik::MsgType::Warning, tessik::OK, tessik::OK);
        d->refreshBatches();
    }
    if (d->batches && d->batches->detailQuery() && d->batches->detailQuery()->isOpen())
        d->batches->detailQuery()->refresh();
    // Not finished: the batch stays in its state, the records written are in the detail list
    // and the command may be run again for the others. The refused ones are told once.
    if (committed && refused.count() > 0)
        tessik::messages().messageDlg(QStringLiteral("已生成 %1 条计件工资记录，").arg(made)
                                          + refused.text(QStringLiteral(" 条计件工资记录"))
                                          + QStringLiteral("\r排除原因后再按“审核并生成工资(F4)”补生成其余记录。"),
                                      tessik::MsgType::Warning, tessik::OK, tessik::OK);
    if (!committed || !finished)
        return;
    if (d->stockInQuery->isOpen())
        d->stockInQuery->refresh();
    if (input && input->isOpen()) {
        input->close();
        input->open();
    }
    d->reopen(d->deptQuery, d->deptGrid, QStringLiteral("DBGridEh_DJSL"));
    for (int n = 1; n <= 5; ++n)
        if (QPushButton *b = d->fun(n))
            b->setEnabled(false);
    d->enableWhenVisible(1);
    if (d->places.showStockInTab)
        d->places.showStockInTab();
    tessik::messages().messageDlg(QStringLiteral("已生成 %1 条计件工资记录。").arg(made), tessik::MsgType::Information,
                                  tessik::OK, tessik::OK);
}

} // namespace korvex
