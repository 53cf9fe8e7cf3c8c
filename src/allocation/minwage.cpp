/*
 * Compares workers' hourly pay with a dated minimum wage, lists those below it, and lets the user
 * edit the F_MinWage table behind the check. checkEstimate() gathers a batch's workers, gets the
 * standard from minimumOn(), filters with below() and hands the result to showBelow(). The dialog
 * passes its rows through checkRows() to save() and then loads them again. The comparison works on
 * integers of four decimals, not on rounded rates. Without a usable standard nothing is checked
 * and the count is 0.
 */
#include "minwage.h"

#include "allocationrules.h"
#include "previewtable.h"

#include <host/db/connection.h>
#include <host/db/transaction.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <map>

namespace korvex::minwage {

namespace {

using hostdb::Money;

const QString kPrompt = QStringLiteral("提示：");
const QString kTable = QStringLiteral("F_MinWage");

// Accepts 2025-1-1, 2025/1/1 and 2025.1.1 alike, but the year must come first and have four
// characters. Anything else, including an impossible day such as 2025-02-30, gives an invalid
// QDate, which callers must test.
QDate parseDay(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
    const QStringList parts = t.split(QLatin1Char('-'));
    if (parts.size() != 3 || parts[0].size() != 4)
        return {};
    bool ok[3] = {};
    const int y = parts[0].toInt(&ok[0]), m = parts[1].toInt(&ok[1]), d = parts[2].toInt(&ok[2]);
    return ok[0] && ok[1] && ok[2] ? QDate(y, m, d) : QDate();
}

// Ten-thousandths as an integer: 7.5 becomes 75000. The wide type leaves room for the products
// formed in below().
__int128 units4(double v)
{
    return __int128(std::llround(v * 10000.0));
}

// Rounds halves away from zero: 7 / 2 gives 4 and -7 / 2 gives -4. d must be positive, as the sign
// is taken from n alone.
std::int64_t divRound(__int128 n, __int128 d)
{
    const bool negative = n < 0;
    const __int128 a = negative ? -n : n;
    const __int128 q = (a + d / 2) / d;
    return std::int64_t(negative ? -q : q);
}

QDateTime midnight(const QDate &day)
{
    return QDateTime(day, QTime(0, 0));
}

} // namespace

std::optional<Minimum> minimumOn(hostdb::Connection *conn, const QDate &day)
{
    // A missing table is treated like a missing standard, so the check simply does not take place.
    if (!conn || !day.isValid() || !conn->tableExists(kTable))
        return std::nullopt;
    // Comparing with the midnight after the day includes rows that start on the day itself, at
    // whatever time. With rows from 2025-01-01 and 2025-07-01, the day 2025-06-30 gets the January
    // row and 2025-07-01 the July row.
    const hostdb::QueryResult r = conn->query(
        QStringLiteral("select riqi,MW_wage from F_MinWage where riqi<? order by riqi desc"),
        { midnight(day.addDays(1)) });
    if (!r.ok() || r.rows.isEmpty())
        return std::nullopt;
    const QVariantList &row = r.rows.first();
    Money wage;
    // Only the newest applicable row counts. If its wage is unreadable or not positive, there is
    // no standard; an earlier row is not tried.
    if (!Money::fromString(row.value(1).toString(), &wage) || wage.units() <= 0)
        return std::nullopt;
    return Minimum { row.value(0).toDate(), wage };
}

QList<Below> below(const QList<Worker> &workers, Money minimum)
{
    QList<Below> out;
    for (const Worker &w : workers) {
        const __int128 hours = units4(w.hours);
        if (hours <= 0)
            continue; // no hours: nothing to divide by
        const __int128 amount = w.amount.units();
        // Minimum 20.00 and 8 hours give 200000 × 80000 = 16000000000. An amount of 150.00 gives
        // 1500000 × 10000 = 15000000000, which is less, so the worker is listed with rate 18.75
        // and shortfall 10.00.
        const __int128 owed8 = __int128(minimum.units()) * hours; // eight decimals
        // Compares the products before any rounding. 159.9999 for 8 hours is below a minimum of 20
        // and gets listed, although its rate rounds to 20.0000. Pay exactly at the minimum is not
        // listed.
        if (amount * 10000 >= owed8)
            continue;
        Below b;
        b.worker = w;
        b.rate = QVariant::fromValue(Money::fromUnits(divRound(amount * 10000, hours)));
        b.shortfall = Money::fromUnits(divRound(owed8, 10000) - std::int64_t(amount));
        out << b;
    }
    return out;
}

int showBelow(const QString &what, const QDate &day, const Minimum &minimum, const QList<Below> &rows,
              QWidget *parent)
{
    // With nobody below the minimum no window appears.
    if (rows.isEmpty())
        return 0;
    // The order here, the case numbers in cell and the positions in sums must agree; a new column
    // has to be added in all three.
    const QList<PreviewModel::Column> columns = { { QStringLiteral("人员编号"), false },
        { QStringLiteral("姓名"), false }, { QStringLiteral("工时"), true }, { QStringLiteral("金额"), true },
        { QStringLiteral("小时工资"), true }, { QStringLiteral("最低小时工资"), true },
        { QStringLiteral("差额"), true } };
    const Money wage = minimum.wage;
    // Rows and wage are captured by value, so the model does not depend on the caller's list.
    auto cell = [rows, wage](int r, int c) -> QVariant {
        const Below &b = rows[r];
        switch (c) {
        case 0: return b.worker.number;
        case 1: return b.worker.name;
        case 2: return b.worker.hours;
        case 3: return QVariant::fromValue(b.worker.amount);
        case 4: return b.rate;
        case 5: return QVariant::fromValue(wage);
        case 6: return QVariant::fromValue(b.shortfall);
        default: return {};
        }
    };
    std::int64_t shortfall = 0;
    for (const Below &b : rows)
        shortfall += b.shortfall.units();
    // Only the shortfall is totalled; the other cells of this row stay empty apart from its label.
    const QVariantList sums = { QVariant(), QStringLiteral("合计"), QVariant(), QVariant(), QVariant(),
        QVariant(), QVariant::fromValue(Money::fromUnits(shortfall)) };
    auto *model = new PreviewModel(columns, int(rows.size()), cell, { sums });
    const QStringList heading = { what,
        QStringLiteral("日期 %1，最低小时工资 %2 元（自%3起执行）")
            .arg(day.toString(QStringLiteral("yyyy-MM-dd")), wage.toString(),
                minimum.from.toString(QStringLiteral("yyyy-MM-dd"))),
        QStringLiteral("共%1人的金额 ÷ 工时低于最低工资标准。系统未作任何修改，请核实后处理。").arg(rows.size()) };
    auto *panel = new PreviewPanel(QStringLiteral("低于最低工资标准人员"), heading, model,
                                   QStringLiteral("MinWageList"));
    PreviewDialog dialog(QStringLiteral("低于最低工资标准人员"), panel, QStringLiteral("MinWageListWindow"),
                         parent);
    PreviewDialog::showModal()(&dialog);
    return int(rows.size());
}

int checkEstimate(PluginContext &ctx, const QVariant &batch, QWidget *parent)
{
    hostdb::Connection *conn = ctx.conn;
    if (!conn || batch.isNull())
        return 0;
    const hostdb::QueryResult head = conn->query(
        QStringLiteral("select riqi,GP_NO from F_GroupPW where GP_ID=?"), { batch });
    // QList::value() returns an empty default when the row is absent, so a missing batch or an
    // empty riqi leaves the day invalid, and today's standard is used.
    QDate day = head.rows.value(0).value(0).toDate();
    if (!day.isValid())
        day = QDate::currentDate();
    const std::optional<Minimum> minimum = minimumOn(conn, day);
    if (!minimum)
        return 0;
    const hostdb::QueryResult people = conn->query(
        QStringLiteral("select ry_no,ry_name,chuqin,CQGZ from F_UFRKDJ_P where DJP_ID in "
                       "(select DJP_ID from F_UFRKDJ where GP_ID=?) order by DJP_ID,ry_no"),
        { batch });
    if (!people.ok())
        return 0;
    // One line per worker: the day's attendance, the wages of all his processes.
    QList<Worker> workers;
    // Maps a worker's number to his position in the list. Positions are stored and not pointers,
    // because appending may move the elements.
    std::map<QString, int> at;
    for (const QVariantList &p : people.rows) {
        const QString number = p.value(0).toString().trimmed();
        const auto hours = rules::cellNumber(p.value(2));
        Money wage;
        const bool hasWage = !p.value(3).isNull() && Money::fromString(p.value(3).toString(), &wage);
        auto it = at.find(number);
        if (it == at.end()) {
            it = at.emplace(number, int(workers.size())).first;
            workers.append({ number, p.value(1).toString(), 0, Money() });
        }
        Worker &w = workers[it->second];
        // The attendance is the same day's on each of a worker's rows, so the largest value is
        // taken while the wages are added. Two rows of 8 hours with 60.00 and 50.00 become 8 hours
        // and 110.00; adding the hours too would halve his rate and report him wrongly.
        w.hours = std::max(w.hours, hours.value_or(0.0));
        // An empty or unreadable wage adds nothing, but the row's hours still count.
        if (hasWage)
            w.amount = Money::fromUnits(w.amount.units() + wage.units());
    }
    const QString what = QStringLiteral(" ⑦质量等级+出勤T+ 单据") + head.rows.value(0).value(1).toString()
        + QStringLiteral(" 测算日薪后");
    return showBelow(what, day, *minimum, below(workers, minimum->wage), parent);
}

// --- the table ------------------------------------------------------------------------------

Check checkRows(const QList<Row> &rows)
{
    Check check;
    std::map<QDate, int> seen;
    for (int i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        // Fully blank rows are skipped, not refused, so an unused added row does not block saving.
        // A row with just one of its two cells filled is an error.
        if (row.date.trimmed().isEmpty() && row.wage.trimmed().isEmpty())
            continue;
        // Blank rows still count in the numbering, so the message names the row as the user sees
        // it in the table.
        const QString number = QStringLiteral("第%1行").arg(i + 1);
        // Stops at the first fault. The rows accepted so far are dropped, so a failed check never
        // hands back a partial list.
        auto fail = [&](const QString &message) {
            check.row = i;
            check.message = message;
            check.rows.clear();
            return check;
        };
        if (row.date.trimmed().isEmpty())
            return fail(number + QStringLiteral("没有执行日期！"));
        const QDate day = parseDay(row.date);
        if (!day.isValid())
            return fail(number + QStringLiteral("的执行日期“") + row.date.trimmed()
                + QStringLiteral("”不是日期（例如 2025-01-01）！"));
        const auto wage = rules::parseNumber(row.wage);
        if (!wage)
            return fail(number + QStringLiteral("的小时最低工资“") + row.wage.trimmed()
                + QStringLiteral("”不是数字！"));
        // The sign is tested on the converted Money, not on the typed number, because the
        // converted amount is what gets saved.
        const Money money = Money::fromDouble(*wage);
        if (money.units() <= 0)
            return fail(number + QStringLiteral("的小时最低工资必须大于0！"));
        // Dates are compared after parsing, so 2025/1/1 and 2025-01-01 count as the same day. Two
        // rows for one day would leave it open which wage applies.
        if (const auto it = seen.find(day); it != seen.end())
            return fail(QStringLiteral("执行日期") + day.toString(QStringLiteral("yyyy-MM-dd"))
                + QStringLiteral("重复（第%1行和第%2行）！").arg(it->second + 1).arg(i + 1));
        seen[day] = i;
        check.rows.append({ day, money });
    }
    check.ok = true;
    return check;
}

QList<Row> load(hostdb::Connection *conn)
{
    QList<Row> rows;
    if (!conn || !conn->tableExists(kTable))
        return rows;
    // Oldest first, so the standard in force stands below the ones it replaced.
    const hostdb::QueryResult r
        = conn->query(QStringLiteral("select riqi,MW_wage from F_MinWage order by riqi"));
    for (const QVariantList &row : r.rows) {
        Money wage;
        Money::fromString(row.value(1).toString(), &wage);
        rows.append({ row.value(0).toDate().toString(QStringLiteral("yyyy-MM-dd")), wage.toString() });
    }
    return rows;
}

// Replaces the whole table with rows, which should come from checkRows(), as nothing is validated
// again. An empty list is allowed and removes the standard. error must not be null; it is written
// on failure.
bool save(hostdb::Connection *conn, const QList<Minimum> &rows, QString *error)
{
    if (!conn || !conn->tableExists(kTable)) {
        *error = QStringLiteral("最低工资表F_MinWage不存在，请重新进入集体计件模块。");
        return false;
    }
    // Deleting and inserting share one transaction, so that a failed insert does not leave the
    // table emptied or half filled.
    hostdb::BatchTransaction tx(conn);
    if (!tx.isActive()) {
        *error = tx.lastError().userMessage;
        return false;
    }
    hostdb::DbResult r = conn->exec(QStringLiteral("delete from F_MinWage"));
    // The loop ends at the first failed statement, a failed delete included, and r then carries
    // the error to the test below. Days are stored as midnight.
    for (int i = 0; r.ok && i < rows.size(); ++i)
        r = conn->exec(QStringLiteral("insert into F_MinWage (riqi,MW_wage) values (?,?)"),
            { midnight(rows[i].from), rows[i].wage.toDouble() });
    if (!r.ok) {
        *error = r.userMessage;
        return false;
    }
    if (!tx.commit()) {
        *error = tx.lastError().userMessage;
        return false;
    }
    return true;
}

MinWageDialog::MinWageDialog(PluginContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("MinWage"));
    setWindowTitle(QStringLiteral("最低工资标准"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(QStringLiteral("每行一个小时最低工资及其执行日期；某日适用执行日期不晚于该日的最后一行。"), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    m_table = new QTableWidget(0, 2, this);
    m_table->setObjectName(QStringLiteral("MinWageTable"));
    m_table->setHorizontalHeaderLabels({ QStringLiteral("执行日期"), QStringLiteral("小时最低工资") });
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 120);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    layout->addWidget(m_table, 1);
    auto *row = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("增加行"), this);
    add->setObjectName(QStringLiteral("MinWageAdd"));
    auto *remove = new QPushButton(QStringLiteral("删除行"), this);
    remove->setObjectName(QStringLiteral("MinWageDelete"));
    auto *saveButton = new QPushButton(QStringLiteral("保存"), this);
    saveButton->setObjectName(QStringLiteral("MinWageSave"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("MinWageClose"));
    for (QPushButton *b : { add, remove, saveButton, close }) {
        // Otherwise Enter in the dialog could press one of the buttons, since push buttons in a
        // QDialog are auto-default.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    // Places the gap between the two row buttons and the save and close buttons.
    row->insertStretch(2, 1);
    layout->addLayout(row);
    resize(420, 360);
    connect(add, &QPushButton::clicked, this, [this] {
        addRow({}, {});
        m_table->setCurrentCell(m_table->rowCount() - 1, 0);
        m_table->setFocus();
        m_dirty = true;
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_table->currentRow() >= 0) {
            m_table->removeRow(m_table->currentRow());
            // Removing a row does not emit itemChanged, so the change has to be noted by hand.
            m_dirty = true;
        }
    });
    connect(saveButton, &QPushButton::clicked, this, [this] { saveRows(); });
    connect(close, &QPushButton::clicked, this, &MinWageDialog::reject);
    connect(m_table, &QTableWidget::itemChanged, this, [this] {
        // Filling the table from the database also emits itemChanged; m_loading keeps that from
        // counting as an edit by the user.
        if (!m_loading)
            m_dirty = true;
    });
    loadRows();
}

void MinWageDialog::addRow(const QString &date, const QString &wage)
{
    const int r = m_table->rowCount();
    m_table->insertRow(r);
    m_table->setItem(r, 0, new QTableWidgetItem(date));
    m_table->setItem(r, 1, new QTableWidgetItem(wage));
}

void MinWageDialog::loadRows()
{
    // Raised around the fill and lowered only after m_dirty is cleared, so a fresh load leaves the
    // dialog unmodified.
    m_loading = true;
    m_table->setRowCount(0);
    for (const Row &row : load(m_ctx.conn))
        addRow(row.date, row.wage);
    m_dirty = false;
    m_loading = false;
}

bool MinWageDialog::saveRows()
{
    QList<Row> rows;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        // A cell without an item reads as empty text.
        const QTableWidgetItem *d = m_table->item(r, 0), *w = m_table->item(r, 1);
        rows.append({ d ? d->text() : QString(), w ? w->text() : QString() });
    }
    const Check check = checkRows(rows);
    if (!check.ok) {
        tessik::AlertMess(kPrompt, check.message);
        // check.row is an index into the table, because blank rows were passed along too, so the
        // cursor lands on the faulty line.
        if (check.row >= 0)
            m_table->setCurrentCell(check.row, 0);
        return false;
    }
    QString error;
    if (!save(m_ctx.conn, check.rows, &error)) {
        tessik::AlertMess(kPrompt, QStringLiteral("最低工资标准保存失败：") + error);
        return false;
    }
    // Shows what was stored: dates in one format and in order, blank rows gone, and m_dirty
    // cleared. The dialog stays open. After a failure the user's input is left as typed.
    loadRows();
    tessik::AlertMess(kPrompt, QStringLiteral("最低工资标准已保存（%1行）。").arg(check.rows.size()));
    return true;
}

// The close button, Esc and the window's own close control all end here, so one question covers
// them. No is the default answer, which keeps the dialog open with its edits.
void MinWageDialog::reject()
{
    if (m_dirty
        && tessik::messages().messageDlg(QStringLiteral("最低工资标准已修改，尚未保存。\r放弃修改吗？"),
               tessik::MsgType::Confirmation, tessik::Yes | tessik::No, tessik::No)
            != tessik::Yes)
        return;
    QDialog::reject();
}

MinWageGroup::MinWageGroup(PluginContext &ctx, QGroupBox *group, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_group(group)
{
    auto *layout = new QHBoxLayout(group);
    // The label stays empty until refresh() is called; the constructor does not read the database.
    m_current = new QLabel(group);
    m_current->setObjectName(QStringLiteral("Label_MinWage"));
    m_current->setWordWrap(true);
    auto *open = new QPushButton(QStringLiteral("设置最低工资..."), group);
    open->setObjectName(QStringLiteral("MinWage_Open"));
    layout->addWidget(m_current, 1);
    layout->addWidget(open);
    connect(open, &QPushButton::clicked, this, [this] { openClick(); });
}

void MinWageGroup::refresh()
{
    // Uses the same lookup as the check, so a row dated in the future does not show until its day
    // comes.
    const auto now = minimumOn(m_ctx.conn, QDate::currentDate());
    m_current->setText(now ? QStringLiteral("现行小时最低工资 %1 元（自%2起）；生成④～⑥和测算日薪后列出低于标准的人员。")
                                 .arg(now->wage.toString(), now->from.toString(QStringLiteral("yyyy-MM-dd")))
                           : QStringLiteral("未设置最低工资标准，不作检查。"));
}

void MinWageGroup::openClick()
{
    MinWageDialog dialog(m_ctx, m_group->window());
    dialog.exec();
    // Refreshes whatever way the dialog ended, because saving does not close it and its result
    // says nothing about a save.
    refresh();
}

} // namespace korvex::minwage
