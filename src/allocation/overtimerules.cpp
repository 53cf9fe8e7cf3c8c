/*
 * Picks the overtime factor for a date and provides the screens that maintain what the choice
 * rests on. Four config keys hold a switch and three factors, and the table F_Holiday lists dates
 * that override the plain weekend rule. Rules reads both on demand and keeps the results, so its
 * reload must run after either is stored; RulesGroup does this after its own save and through the
 * saved callback of CalendarDialog. The dialog passes its table text through checkCalendar, and a
 * list that passes in full goes to saveCalendar, which replaces one year at a time. While the
 * switch is off the calendar is not consulted and formulas::kOvertimeFactor applies.
 */
#include "overtimerules.h"

#include "allocationrules.h"
#include "formulas.h"

#include <host/db/connection.h>
#include <host/db/transaction.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace korvex::overtime {

namespace {

const QString kPrompt = QStringLiteral("提示：");
// Index 0 is the on/off switch; 1 to 3 are the factors in the order of kFactorNames, so factor i
// is stored under kKeys[i + 1]. load, save and the edit fields of RulesGroup all depend on this
// order.
const char *const kKeys[4] = { "JBGZ", "JBGZ_PS", "JBGZ_XX", "JBGZ_JR" };
const char *const kFactorNames[3] = { "工作日加班系数", "休息日加班系数", "法定节假日加班系数" };

QString key(int i)
{
    return QString::fromLatin1(kKeys[i]);
}

// A typed date: 2026-10-01, 2026-10-1, 2026/10/01 or 2026.10.01.
QDate parseDay(const QString &text)
{
    QString t = text.trimmed();
    // Both other separators become dashes, so one split serves all forms: 2026/10/1 turns into
    // 2026-10-1 and gives the parts 2026, 10 and 1.
    t.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
    const QStringList parts = t.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return {};
    bool ok[3] = {};
    const int y = parts[0].toInt(&ok[0]), m = parts[1].toInt(&ok[1]), d = parts[2].toInt(&ok[2]);
    // The year must be typed with four characters; 26-10-1 is refused here rather than read as the
    // year 26.
    if (!ok[0] || !ok[1] || !ok[2] || parts[0].size() != 4)
        return {};
    // A day that does not exist, such as 2026-02-30, gives an invalid QDate, so callers have to
    // test isValid().
    return QDate(y, m, d);
}

// The kind column offers the three kinds in a box.
class KindDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *box = new QComboBox(parent);
        for (int k : { kHolidayRow, kRestDayRow, kSwapWorkRow })
            box->addItem(rowKindCaption(k));
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // The cast holds because createEditor makes nothing but a QComboBox for this column.
        auto *box = static_cast<QComboBox *>(editor);
        const int at = box->findText(index.data().toString().trimmed());
        // A blank or unknown cell opens on the first entry, 法定节假日, and committing the editor
        // without choosing writes that entry into the cell.
        box->setCurrentIndex(at < 0 ? 0 : at);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // The cell keeps the caption, not the number of the kind; checkCalendar turns it back with
        // rowKindOf when the year is saved.
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }
};

} // namespace

QString rowKindCaption(int kind)
{
    switch (kind) {
    case kHolidayRow: return QStringLiteral("法定节假日");
    case kRestDayRow: return QStringLiteral("休息日");
    case kSwapWorkRow: return QStringLiteral("调休上班");
    default: return {};
    }
}

// Searches through rowKindCaption, so the two directions cannot drift apart. Apart from
// surrounding blanks the caption must match exactly; anything else, an empty cell included, gives
// nullopt.
std::optional<int> rowKindOf(const QString &caption)
{
    const QString t = caption.trimmed();
    for (int k : { kHolidayRow, kRestDayRow, kSwapWorkRow })
        if (t == rowKindCaption(k))
            return k;
    return std::nullopt;
}

QString dayKindText(DayKind kind)
{
    switch (kind) {
    case DayKind::Workday: return QStringLiteral("工作日");
    case DayKind::RestDay: return QStringLiteral("休息日");
    case DayKind::Holiday: return QStringLiteral("法定节假日");
    }
    return {};
}

double Factors::of(DayKind kind) const
{
    switch (kind) {
    case DayKind::Workday: return workday;
    case DayKind::RestDay: return restDay;
    case DayKind::Holiday: return holiday;
    }
    return workday;
}

// Starts from the defaults of Settings and overwrites only what is stored properly: a factor that
// is no number or not above 0 leaves its default, and any switch text other than 1 means off.
// Without a connection the defaults come back whole.
Settings load(hostdb::Connection *conn)
{
    Settings s;
    if (!conn)
        return s;
    s.on = tessik::GetConfigParaS(key(0), QString(), conn).trimmed() == QLatin1String("1");
    double *factors[3] = { &s.factors.workday, &s.factors.restDay, &s.factors.holiday };
    for (int i = 0; i < 3; ++i) {
        const auto v = rules::parseNumber(tessik::GetConfigParaS(key(i + 1), QString(), conn));
        if (v && *v > 0)
            *factors[i] = *v;
    }
    return s;
}

// Stops at the first wrong text and reports its index in failed, which RulesGroup uses to focus
// the matching field. With 1.5, 0 and 3 it returns failed = 1 and names 休息日加班系数; the workday
// factor is already filled in by then, so factors may be used only when ok is true.
FactorCheck checkFactors(const QString &workday, const QString &restDay, const QString &holiday)
{
    FactorCheck check;
    const QString texts[3] = { workday, restDay, holiday };
    double *factors[3] = { &check.factors.workday, &check.factors.restDay, &check.factors.holiday };
    for (int i = 0; i < 3; ++i) {
        const auto v = rules::parseNumber(texts[i]);
        if (!v || *v <= 0) {
            check.failed = i;
            check.message = QString::fromUtf8(kFactorNames[i]) + QStringLiteral("必须是大于0的数字！");
            return check;
        }
        *factors[i] = *v;
    }
    check.ok = true;
    return check;
}

// Writes each key and reads it back, and reports success only if all four texts return unchanged.
// A mismatch does not stop the loop: the remaining keys are still written, so false can mean that
// part of the settings was stored.
bool save(hostdb::Connection *conn, const Settings &settings)
{
    if (!conn)
        return false;
    const QString values[4] = { settings.on ? QStringLiteral("1") : QStringLiteral("0"),
        rules::numberText(settings.factors.workday), rules::numberText(settings.factors.restDay),
        rules::numberText(settings.factors.holiday) };
    bool ok = true;
    for (int i = 0; i < 4; ++i) {
        tessik::GetConfigParaS(key(i), values[i], conn);
        // Once ok is false the && skips the read-back, but the write above it still runs for the
        // following keys.
        ok = ok && tessik::GetConfigParaS(key(i), QString(), conn) == values[i];
    }
    return ok;
}

// A calendar row decides first; the weekday decides when there is no connection, table, row or
// usable kind. An invalid date counts as a workday.
DayKind dayKind(hostdb::Connection *conn, const QDate &day)
{
    if (conn && day.isValid() && conn->tableExists(QStringLiteral("F_Holiday"))) {
        // The range from midnight to the next midnight, end excluded, also finds a riqi that
        // carries a time of day, which a plain equality would miss.
        const hostdb::QueryResult r = conn->query(
            QStringLiteral("select HD_kind from F_Holiday where riqi>=? and riqi<?"),
            { QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0)) });
        if (r.ok() && !r.rows.isEmpty()) {
            switch (r.rows.first().value(0).toInt()) {
            case kHolidayRow: return DayKind::Holiday;
            case kRestDayRow: return DayKind::RestDay;
            case kSwapWorkRow: return DayKind::Workday;
            default: break;
            }
        }
    }
    // Qt numbers Saturday 6 and Sunday 7. Saturday 2026-10-03 is a rest day when unlisted, but a
    // workday when listed as 调休上班, since the switch above has then already returned.
    return day.isValid() && day.dayOfWeek() >= 6 ? DayKind::RestDay : DayKind::Workday;
}

// Turns the typed rows into days ready to store, or stops at the first wrong row with its
// zero-based index and a message that counts from 1. An empty list, or one of blank rows only,
// passes with no days.
CalendarCheck checkCalendar(int year, const QList<CalendarRow> &rows)
{
    CalendarCheck check;
    std::map<QDate, int> seen;
    for (int i = 0; i < rows.size(); ++i) {
        const CalendarRow &row = rows[i];
        const QString number = QStringLiteral("第%1行").arg(i + 1);
        // Skipped rows still count in the numbering, so the row named in the message is the one
        // the user sees in the table.
        if (row.date.trimmed().isEmpty() && row.kind.trimmed().isEmpty() && row.memo.trimmed().isEmpty())
            continue; // a row nothing was typed into
        auto fail = [&](const QString &message) {
            check.row = i;
            check.message = message;
            // A failed check hands out no days, so the rows accepted before the error cannot be
            // stored by mistake.
            check.days.clear();
            return check;
        };
        if (row.date.trimmed().isEmpty())
            return fail(number + QStringLiteral("没有日期！"));
        const QDate day = parseDay(row.date);
        // The typed text is joined with + and arg() applies to the last literal alone, so a % in
        // what was typed is not taken for a placeholder.
        if (!day.isValid())
            return fail(number + QStringLiteral("的日期“") + row.date.trimmed()
                + QStringLiteral("”不是日期（例如 %1-10-01）！").arg(year));
        // saveCalendar deletes the rows of this one year only; a date from another year would be
        // inserted beside the row already stored for it.
        if (day.year() != year)
            return fail(number + QStringLiteral("的日期") + day.toString(QStringLiteral("yyyy-MM-dd"))
                + QStringLiteral("不在%1年内！").arg(year));
        const auto kind = rowKindOf(row.kind);
        if (!kind)
            return fail(number + QStringLiteral("的类型只能是法定节假日、休息日或调休上班！"));
        // The map is keyed by the parsed date, so 2026-10-1 and 2026/10/01 count as the same day.
        // With these in the second and fifth rows, it->second is 1 and i is 4, and the message
        // names rows 2 and 5.
        if (const auto it = seen.find(day); it != seen.end())
            return fail(QStringLiteral("日期") + day.toString(QStringLiteral("yyyy-MM-dd"))
                + QStringLiteral("重复（第%1行和第%2行）！").arg(it->second + 1).arg(i + 1));
        seen[day] = i;
        check.days.append({ day, *kind, row.memo.trimmed() });
    }
    check.ok = true;
    return check;
}

// Gives the stored year back as text in the form the table shows. A kind number without a caption
// comes out blank, and checkCalendar then refuses that row until a kind is chosen.
QList<CalendarRow> loadCalendar(hostdb::Connection *conn, int year)
{
    QList<CalendarRow> rows;
    if (!conn || !conn->tableExists(QStringLiteral("F_Holiday")))
        return rows;
    const hostdb::QueryResult r = conn->query(
        QStringLiteral("select riqi,HD_kind,HD_memo from F_Holiday where riqi>=? and riqi<? order by riqi"),
        { QDateTime(QDate(year, 1, 1), QTime(0, 0)), QDateTime(QDate(year + 1, 1, 1), QTime(0, 0)) });
    for (const QVariantList &row : r.rows)
        rows.append({ row.value(0).toDate().toString(QStringLiteral("yyyy-MM-dd")),
            rowKindCaption(row.value(1).toInt()), row.value(2).toString() });
    return rows;
}

// Replaces the whole year: its rows are deleted and the given days inserted in one transaction, so
// an empty list clears the year. The days must come from a passed checkCalendar for the same year,
// and error must point to a string, as it is written without a test.
bool saveCalendar(hostdb::Connection *conn, int year, const QList<CalendarCheck::Day> &days,
                  QString *error)
{
    if (!conn || !conn->tableExists(QStringLiteral("F_Holiday"))) {
        *error = QStringLiteral("节假日日历表F_Holiday不存在，请重新进入集体计件模块。");
        return false;
    }
    hostdb::BatchTransaction tx(conn);
    if (!tx.isActive()) {
        *error = tx.lastError().userMessage;
        return false;
    }
    hostdb::DbResult r = conn->exec(QStringLiteral("delete from F_Holiday where riqi>=? and riqi<?"),
        { QDateTime(QDate(year, 1, 1), QTime(0, 0)), QDateTime(QDate(year + 1, 1, 1), QTime(0, 0)) });
    // The loop condition tests r.ok, so a failed delete or insert ends it and r still holds the
    // message of that failure.
    for (int i = 0; r.ok && i < days.size(); ++i)
        r = conn->exec(QStringLiteral("insert into F_Holiday (riqi,HD_kind,HD_memo) values (?,?,?)"),
            { QDateTime(days[i].date, QTime(0, 0)), days[i].kind,
                days[i].memo.isEmpty() ? QVariant() : QVariant(days[i].memo) });
    if (!r.ok) {
        *error = r.userMessage;
        return false; // rolled back
    }
    if (!tx.commit()) {
        *error = tx.lastError().userMessage;
        return false;
    }
    return true;
}

// --- the factor of a day -------------------------------------------------------------------

void Rules::reload()
{
    m_settings.reset();
    m_days.clear();
}

bool Rules::on()
{
    if (!m_settings)
        m_settings = load(m_ctx.conn);
    return m_settings->on;
}

// Each date is looked up once and then answered from m_days, so a batch with many rows of one day
// costs a single lookup.
DayKind Rules::kind(const QDate &day)
{
    const auto it = m_days.find(day);
    if (it != m_days.end())
        return it->second;
    const DayKind k = dayKind(m_ctx.conn, day);
    m_days[day] = k;
    return k;
}

// The switch is asked first, so with the rules off no calendar query is made. With them on and a
// rest day factor of 2, an unlisted Saturday gives 2.
long double Rules::factor(const QDate &day)
{
    if (!on())
        return formulas::kOvertimeFactor;
    return m_settings->factors.of(kind(day));
}

// Empty while the rules are off, so a caller can tell that no rule of the day applies.
QString Rules::describe(const QDate &day)
{
    if (!on())
        return {};
    const DayKind k = kind(day);
    return QStringLiteral("加班系数 ") + rules::numberText(m_settings->factors.of(k)) + QStringLiteral("（")
        + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" ") + dayKindText(k)
        + QStringLiteral("）");
}

// --- the calendar window -------------------------------------------------------------------

CalendarDialog::CalendarDialog(PluginContext &ctx, int year, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("HolidayCalendar"));
    setWindowTitle(QStringLiteral("节假日日历"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("年份："), this));
    m_year = new QSpinBox(this);
    m_year->setObjectName(QStringLiteral("HolidayYear"));
    m_year->setRange(2000, 2100);
    m_year->setValue(year);
    top->addWidget(m_year);
    auto *note = new QLabel(QStringLiteral("未列出的日期：周六、周日为休息日，其余为工作日；调休上班的周末按工作日计。"), this);
    note->setWordWrap(true);
    top->addWidget(note, 1);
    layout->addLayout(top);

    m_table = new QTableWidget(0, 3, this);
    m_table->setObjectName(QStringLiteral("HolidayTable"));
    m_table->setHorizontalHeaderLabels(
        { QStringLiteral("日期"), QStringLiteral("类型"), QStringLiteral("说明") });
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 110);
    m_table->setColumnWidth(1, 110);
    m_table->setItemDelegateForColumn(1, new KindDelegate(m_table));
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    layout->addWidget(m_table, 1);

    auto *row = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("增加行"), this);
    add->setObjectName(QStringLiteral("HolidayAdd"));
    auto *remove = new QPushButton(QStringLiteral("删除行"), this);
    remove->setObjectName(QStringLiteral("HolidayDelete"));
    auto *saveButton = new QPushButton(QStringLiteral("保存"), this);
    saveButton->setObjectName(QStringLiteral("HolidaySave"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("HolidayClose"));
    for (QPushButton *b : { add, remove, saveButton, close }) {
        // Otherwise Enter, pressed while typing in the dialog, could trigger one of these buttons.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    // The stretch goes in at position 2, which leaves the two row buttons on the left and pushes
    // save and close to the right.
    row->insertStretch(2, 1);
    layout->addLayout(row);
    resize(520, 460);

    connect(add, &QPushButton::clicked, this, [this] {
        addRow({}, {}, {});
        m_table->setCurrentCell(m_table->rowCount() - 1, 0);
        m_table->setFocus();
        // Removing a row does not emit itemChanged, so the buttons mark the change themselves.
        m_dirty = true;
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int r = m_table->currentRow();
        if (r >= 0) {
            m_table->removeRow(r);
            m_dirty = true;
        }
    });
    connect(saveButton, &QPushButton::clicked, this, [this] { saveYear(); });
    // Goes through the overridden reject, as Esc and the window's close button do, so unsaved
    // changes are asked about on every one of these ways out.
    connect(close, &QPushButton::clicked, this, &CalendarDialog::reject);
    connect(m_table, &QTableWidget::itemChanged, this, [this] {
        if (!m_loading)
            m_dirty = true;
    });
    connect(m_year, &QSpinBox::valueChanged, this, [this](int y) {
        if (m_loading || y == m_shownYear)
            return;
        // The table still holds the rows of m_shownYear, so after a refusal the spin box has to
        // return to that year; m_loading keeps this handler from acting on the change it makes
        // itself.
        if (!askToDropChanges()) {
            m_loading = true;
            m_year->setValue(m_shownYear);
            m_loading = false;
            return;
        }
        loadYear(y);
    });
    loadYear(year);
}

void CalendarDialog::addRow(const QString &date, const QString &kind, const QString &memo)
{
    const int r = m_table->rowCount();
    m_table->insertRow(r);
    m_table->setItem(r, 0, new QTableWidgetItem(date));
    m_table->setItem(r, 1, new QTableWidgetItem(kind));
    m_table->setItem(r, 2, new QTableWidgetItem(memo));
}

void CalendarDialog::loadYear(int year)
{
    // Filling the table emits itemChanged and setting the spin box emits valueChanged; the flag
    // makes both handlers ignore them, so a fresh load is not marked as edited and does not start
    // another load.
    m_loading = true;
    m_table->setRowCount(0);
    for (const CalendarRow &row : loadCalendar(m_ctx.conn, year))
        addRow(row.date, row.kind, row.memo);
    m_shownYear = year;
    if (m_year->value() != year)
        m_year->setValue(year);
    m_dirty = false;
    m_loading = false;
}

bool CalendarDialog::saveYear()
{
    QList<CalendarRow> rows;
    auto text = [this](int r, int c) {
        const QTableWidgetItem *item = m_table->item(r, c);
        return item ? item->text() : QString();
    };
    for (int r = 0; r < m_table->rowCount(); ++r)
        rows.append({ text(r, 0), text(r, 1), text(r, 2) });
    // Checks and saves under m_shownYear, the year the rows were loaded for.
    const CalendarCheck check = checkCalendar(m_shownYear, rows);
    if (!check.ok) {
        tessik::AlertMess(kPrompt, check.message);
        if (check.row >= 0)
            m_table->setCurrentCell(check.row, 0);
        return false;
    }
    QString error;
    if (!saveCalendar(m_ctx.conn, m_shownYear, check.days, &error)) {
        tessik::AlertMess(kPrompt, QStringLiteral("节假日日历保存失败：") + error);
        return false;
    }
    // Reading back shows the rows as stored, sorted by date, with dates in one form and blank rows
    // gone, and it clears m_dirty.
    loadYear(m_shownYear);
    if (saved)
        saved();
    tessik::AlertMess(kPrompt,
        QStringLiteral("节假日日历已保存：%1年共%2天。").arg(m_shownYear).arg(check.days.size()));
    return true;
}

bool CalendarDialog::askToDropChanges()
{
    if (!m_dirty)
        return true;
    return tessik::messages().messageDlg(QStringLiteral("节假日日历已修改，尚未保存。\r放弃修改吗？"),
               tessik::MsgType::Confirmation, tessik::Yes | tessik::No, tessik::No)
        == tessik::Yes;
}

void CalendarDialog::reject()
{
    if (askToDropChanges())
        QDialog::reject();
}

// --- the options group ---------------------------------------------------------------------

RulesGroup::RulesGroup(PluginContext &ctx, QGroupBox *group, Rules *rules, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_rules(rules)
{
    auto *layout = qobject_cast<QVBoxLayout *>(group->layout());
    // A widget holds one layout, and a new one is not accepted while another is installed, so a
    // layout of a different type is deleted first. The widgets it arranged stay children of the
    // group.
    if (!layout) {
        delete group->layout();
        layout = new QVBoxLayout(group);
    }
    m_on = new QCheckBox(QStringLiteral("启用加班规则（按批次日期区分工作日、休息日、法定节假日）"), group);
    m_on->setObjectName(QStringLiteral("JBGZ_On"));
    layout->addWidget(m_on);
    // The three factors on one line, the note and the buttons on the next: the tab is short.
    auto *factors = new QHBoxLayout;
    const char *names[3] = { "JBGZ_Workday", "JBGZ_RestDay", "JBGZ_Holiday" };
    const char *labels[3] = { "工作日", "休息日", "法定节假日" };
    for (int i = 0; i < 3; ++i) {
        m_factor[i] = new QLineEdit(group);
        m_factor[i]->setObjectName(QString::fromLatin1(names[i]));
        m_factor[i]->setMaximumWidth(60);
        m_factor[i]->setToolTip(QString::fromUtf8(kFactorNames[i]));
        auto *label = new QLabel(QString::fromUtf8(labels[i]) + QStringLiteral("："), group);
        label->setBuddy(m_factor[i]);
        factors->addWidget(label);
        factors->addWidget(m_factor[i]);
    }
    factors->addStretch(1);
    layout->addLayout(factors);
    auto *row = new QHBoxLayout;
    auto *note = new QLabel(QStringLiteral("加班系数；未启用时加班一律按1.5倍计算。"), group);
    note->setObjectName(QStringLiteral("Label_JBGZNote"));
    auto *calendar = new QPushButton(QStringLiteral("节假日日历..."), group);
    calendar->setObjectName(QStringLiteral("JBGZ_Calendar"));
    auto *saveButton = new QPushButton(QStringLiteral("保存规则"), group);
    saveButton->setObjectName(QStringLiteral("JBGZ_Save"));
    row->addWidget(note, 1);
    row->addWidget(calendar);
    row->addWidget(saveButton);
    layout->addLayout(row);
    connect(calendar, &QPushButton::clicked, this, [this] { calendarClick(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { saveClick(); });
    loadValues();
}

void RulesGroup::loadValues()
{
    const Settings s = load(m_ctx.conn);
    m_on->setChecked(s.on);
    m_factor[0]->setText(rules::numberText(s.factors.workday));
    m_factor[1]->setText(rules::numberText(s.factors.restDay));
    m_factor[2]->setText(rules::numberText(s.factors.holiday));
}

bool RulesGroup::saveClick()
{
    const FactorCheck check = checkFactors(m_factor[0]->text(), m_factor[1]->text(), m_factor[2]->text());
    if (!check.ok) {
        tessik::AlertMess(kPrompt, check.message);
        m_factor[check.failed]->setFocus();
        m_factor[check.failed]->selectAll();
        return false;
    }
    Settings s;
    s.on = m_on->isChecked();
    s.factors = check.factors;
    const bool ok = save(m_ctx.conn, s);
    // Done even when the save failed, because some keys may have been written; loadValues then
    // shows what is really stored instead of what was typed.
    if (m_rules)
        m_rules->reload();
    loadValues();
    if (changed)
        changed();
    if (ok)
        tessik::AlertMess(kPrompt, s.on ? QStringLiteral("加班规则已保存并启用。")
                                        : QStringLiteral("加班规则已保存（未启用，加班按1.5倍计算）。"));
    return ok;
}

void RulesGroup::calendarClick()
{
    CalendarDialog dialog(m_ctx, QDate::currentDate().year(), m_on->window());
    // Runs after each successful save while the window is still open, so the cached kinds of days
    // are dropped before changed() lets others recompute.
    dialog.saved = [this] {
        if (m_rules)
            m_rules->reload();
        if (changed)
            changed();
    };
    dialog.exec();
}

} // namespace korvex::overtime
