#pragma once
// The minimum wage check: the administrator keeps the hourly minimum wage with the day it
// applies from (F_MinWage: riqi, MW_wage; several rows as it changes); after a batch of pages 4
// to 6 is generated and after page 7's estimate, the workers whose amount ÷ hours of the day is
// below the minimum of that day are listed (number, name, hours, amount, the minimum,
// shortfall), to print or export. Nothing is changed: the clerk decides. A worker without
// hours is not listed. Without any row nothing is checked.

#include <context/context.h>

#include <host/db/types.h>

#include <QDate>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

class QGroupBox;
class QLabel;
class QTableWidget;

namespace korvex::minwage {

// The minimum that applies on a day: the row with the latest date not after it.
struct Minimum {
    QDate from;
    hostdb::Money wage;         // per hour
};
std::optional<Minimum> minimumOn(hostdb::Connection *conn, const QDate &day);

// One worker of a batch: his hours of the day and his amount.
struct Worker {
    QString number;
    QString name;
    double hours = 0;
    hostdb::Money amount;
};
struct Below {
    Worker worker;
    QVariant rate;              // amount ÷ hours, as money
    hostdb::Money shortfall;    // minimum × hours − amount
};
// The workers below `minimum` per hour, in their order; none without hours.
QList<Below> below(const QList<Worker> &workers, hostdb::Money minimum);

// The list window ("MinWageList") when somebody is below the minimum: `what` names the batch
// ("③按系数 2025-06-09 单据20250609001"). Returns how many were listed.
int showBelow(const QString &what, const QDate &day, const Minimum &minimum,
              const QList<Below> &rows, QWidget *parent);
// Page 7 after the estimate: the batch's workers (hours: their attendance of the day, amount:
// the sum of their estimated wages over the processes).
int checkEstimate(PluginContext &ctx, const QVariant &batch, QWidget *parent);

// --- the table of minimum wages -----------------------------------------------------------
struct Row {
    QString date;   // the day it applies from
    QString wage;   // per hour
};
struct Check {
    bool ok = false;
    QString message;
    int row = -1;
    QList<Minimum> rows;
};
// Each row: a date, a wage that is a number above 0; no date twice. Rows left blank are skipped.
Check checkRows(const QList<Row> &rows);
QList<Row> load(hostdb::Connection *conn);
// Replaces every row in one transaction; false (nothing changed) with `error`.
bool save(hostdb::Connection *conn, const QList<Minimum> &rows, QString *error);

// The window "MinWage": 执行日期 and 小时最低工资 rows, 增加行, 删除行, 保存, 关闭.
class MinWageDialog : public QDialog {
    Q_OBJECT
public:
    MinWageDialog(PluginContext &ctx, QWidget *parent = nullptr);
    QTableWidget *table() const { return m_table; }
    bool saveRows();
    bool dirty() const { return m_dirty; }

protected:
    void reject() override;

private:
    void addRow(const QString &date, const QString &wage);
    void loadRows();

    PluginContext &m_ctx;
    QTableWidget *m_table = nullptr;
    bool m_dirty = false;
    bool m_loading = false;
};

// The group "最低工资标准" of the tab 选项设置 (administrator): what applies today and 设置....
class MinWageGroup : public QObject {
    Q_OBJECT
public:
    MinWageGroup(PluginContext &ctx, QGroupBox *group, QObject *parent = nullptr);
    void refresh();
    void openClick();
    QLabel *currentLabel() const { return m_current; }

private:
    PluginContext &m_ctx;
    QGroupBox *m_group = nullptr;
    QLabel *m_current = nullptr;
};

} // namespace korvex::minwage
