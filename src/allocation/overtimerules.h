#pragma once
// The overtime rules of page 6 (group "出勤节假日加班规则"): a factor for overtime on workdays,
// on rest days and on statutory holidays, chosen by the day of the batch over the holiday
// calendar the administrator keeps per year. Off (the default), overtime counts 1.5 times as
// it always has.
//
// Stored: the configuration parameters "JBGZ" ("1" on, "0" off), "JBGZ_PS" (workday),
// "JBGZ_XX" (rest day), "JBGZ_JR" (statutory holiday); the calendar in F_Holiday (riqi, HD_kind
// 1 法定节假日, 2 休息日, 3 调休上班, HD_memo). A day the calendar does not list is a rest day on
// Saturday and Sunday and a workday otherwise; a weekend day listed 调休上班 is a workday.

#include <context/context.h>

#include <QDate>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QString>

#include <map>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace hostdb { class Connection; }

namespace korvex::overtime {

enum class DayKind { Workday, RestDay, Holiday };

// Calendar row kinds as stored.
inline constexpr int kHolidayRow = 1;   // 法定节假日
inline constexpr int kRestDayRow = 2;   // 休息日
inline constexpr int kSwapWorkRow = 3;  // 调休上班

QString rowKindCaption(int kind);                       // "法定节假日", "休息日", "调休上班"
std::optional<int> rowKindOf(const QString &caption);   // trimmed caption -> kind
QString dayKindText(DayKind kind);                      // "工作日", "休息日", "法定节假日"

struct Factors {
    double workday = 1.5;
    double restDay = 2.0;
    double holiday = 3.0;
    double of(DayKind kind) const;
};

struct Settings {
    bool on = false;
    Factors factors;
};

Settings load(hostdb::Connection *conn);
// The typed factors: each a number above 0 ("一个加班系数不是数字" → a message naming the field).
struct FactorCheck {
    bool ok = false;
    QString message;
    int failed = -1;          // 0 workday, 1 rest day, 2 holiday
    Factors factors;
};
FactorCheck checkFactors(const QString &workday, const QString &restDay, const QString &holiday);
// Stores the settings (the four parameters); false when the database refused one.
bool save(hostdb::Connection *conn, const Settings &settings);

// The kind of a day: the calendar's row, else the day of the week.
DayKind dayKind(hostdb::Connection *conn, const QDate &day);

// One row of the calendar as typed.
struct CalendarRow {
    QString date;     // yyyy-MM-dd
    QString kind;     // caption
    QString memo;
};
struct CalendarCheck {
    bool ok = false;
    QString message;
    int row = -1;      // the row at fault (0-based)
    struct Day { QDate date; int kind; QString memo; };
    QList<Day> days;
};
// Every row needs a date of `year` and a kind; no day twice.
CalendarCheck checkCalendar(int year, const QList<CalendarRow> &rows);
QList<CalendarRow> loadCalendar(hostdb::Connection *conn, int year);
// Replaces the year's rows in one transaction; false (nothing changed) with `error` otherwise.
bool saveCalendar(hostdb::Connection *conn, int year, const QList<CalendarCheck::Day> &days,
                  QString *error);

// The factor of a batch's day as generation and the page's total use it, cached per day
// until reload() (the page switch, a save of the rules or the calendar).
class Rules {
public:
    explicit Rules(PluginContext &ctx) : m_ctx(ctx) { }
    void reload();
    bool on();
    // The rules off: the constant 1.5 of the page.
    long double factor(const QDate &day);
    DayKind kind(const QDate &day);
    // "加班系数 2（休息日）" for the preview and the page; empty when the rules are off.
    QString describe(const QDate &day);

private:
    PluginContext &m_ctx;
    std::optional<Settings> m_settings;
    std::map<QDate, DayKind> m_days;
};

// The holiday calendar window ("HolidayCalendar"): the year, its rows, 增加行, 删除行, 保存, 关闭.
class CalendarDialog : public QDialog {
    Q_OBJECT
public:
    CalendarDialog(PluginContext &ctx, int year, QWidget *parent = nullptr);
    QTableWidget *table() const { return m_table; }
    QSpinBox *yearBox() const { return m_year; }
    void loadYear(int year);
    bool saveYear();          // checks, stores; false with the message shown
    bool dirty() const { return m_dirty; }
    // Called after each save (the rules' cache).
    std::function<void()> saved;

protected:
    void reject() override;

private:
    void addRow(const QString &date, const QString &kind, const QString &memo);
    bool askToDropChanges();

    PluginContext &m_ctx;
    QSpinBox *m_year = nullptr;
    QTableWidget *m_table = nullptr;
    int m_shownYear = 0;
    bool m_dirty = false;
    bool m_loading = false;
};

// The group "出勤节假日加班规则": 启用加班规则, the three factors, 节假日日历..., 保存规则.
class RulesGroup : public QObject {
    Q_OBJECT
public:
    RulesGroup(PluginContext &ctx, QGroupBox *group, Rules *rules, QObject *parent = nullptr);
    void loadValues();        // the stored settings into the controls
    bool saveClick();         // 保存规则: checks, stores; false with the message shown
    void calendarClick();     // 节假日日历...
    QCheckBox *onBox() const { return m_on; }
    QLineEdit *factorEdit(int which) const { return m_factor[which]; }
    // Shown after a save of the rules or the calendar (the page's total follows).
    std::function<void()> changed;

private:
    PluginContext &m_ctx;
    Rules *m_rules = nullptr;
    QCheckBox *m_on = nullptr;
    QLineEdit *m_factor[3] = {};
};

} // namespace korvex::overtime
