#pragma once
// The shares of one batch, worked out before anything is written: every chosen worker's
// weight, the value each allocation item's field of his record gets, the amount, the sums and
// their difference from the totals. Generation writes the records from it and the preview
// shows it, so what is shown is what is written. Without widgets or database.
//
// Two ways to share: the page's own (total ÷ divisor × weight in extended precision, stored as
// the column keeps it), or exact sums: each share rounded down to the column's decimals (4 for
// money and numbers, 0 for whole numbers) and the rest of the total handed out one last digit
// at a time by the largest remainder, ties in list order, so that the shares add up to the
// total.

#include "formulas.h"

#include <host/db/types.h>

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

namespace korvex::shareplan {

// One allocation item: a field of the wage record and the total to share.
struct Item {
    QString field;                                 // f_jijm column
    QString caption;                               // its caption, the preview's column title
    int recordField = -1;                          // its index in the wage record (-1: not written)
    hostdb::FieldKind kind = hostdb::FieldKind::Money;
    double total = 0;                              // T(F)
};

// One chosen worker, as the worker grid holds him.
struct Worker {
    qint64 rowId = 0;
    QVariant number;                               // 人员编号
    QString name;                                  // 姓名
    formulas::WorkerValues values;
};

struct Inputs {
    int page = 0;                                  // 0..5
    double divisor = 0;                            // D, the page total as its field shows it
    double standardHours = 0;                      // page 4
    bool fromAttendanceSheet = false;              // page 4: personnel source 出勤
    long double overtimeFactor = formulas::kOvertimeFactor; // page 6
    bool exact = false;                            // the option 尾差分配
    QList<Item> items;                             // pages 3 to 6: the allocation items
    // Pages 1 and 2: what every record's ip_uuld gets (the input record's), and on page 2 the
    // planned quantity shared out.
    int quantityField = -1;                        // ip_uuld in the wage record
    hostdb::FieldKind quantityKind = hostdb::FieldKind::Money;
    std::optional<double> quantity;
    double plannedQuantity = 0;
    // The unit price of the input record, for the amount of records without 金额 of their own.
    std::optional<double> price;
};

class Plan {
public:
    Plan() = default;
    // Works the shares out. Nothing is read but the arguments.
    static Plan make(const Inputs &inputs, QList<Worker> workers);

    const Inputs &inputs() const { return m_in; }
    int page() const { return m_in.page; }
    bool exact() const { return m_exactUsed; }
    int workerCount() const { return int(m_workers.size()); }
    const Worker &worker(int i) const { return m_workers[i]; }
    const formulas::Weight &weight(int i) const { return m_weights[i]; }
    // Page 4: the worker's attendance was empty and the standard hours count for it.
    bool tookStandardHours(int i) const;
    // The first worker generation stops at (page 4, personnel source 出勤, no attendance), -1
    // when none; the records from there on are not written.
    int stopAt() const { return m_stopAt; }

    // The written fields: the items on pages 3 to 6, ip_uuld on pages 1 and 2.
    int itemCount() const { return int(m_items.size()); }
    const Item &item(int j) const { return m_items[j]; }
    // What generation sets into the record's field (invalid: nothing is set).
    const QVariant &written(int i, int j) const { return m_written[size_t(i) * m_items.size() + j]; }
    // What the column keeps of it (a money value for money fields; null when the column
    // refuses it).
    QVariant stored(int i, int j) const;
    // Exact sums: how many last digits of the rest worker i got for item j (0 or 1).
    int restUnits(int i, int j) const;

    // Sum of the stored values of item j, the total shared and their difference (sum − total).
    QVariant sum(int j) const;
    QVariant total(int j) const;
    QVariant difference(int j) const;

    // The amount of a worker's record: its 金额 share when jjje is an item, otherwise its
    // quantity × the unit price (rounded to the money column); invalid when neither is known.
    bool hasAmountColumn() const { return m_amountColumn; } // no jjje item, a price and a quantity
    QVariant amount(int i) const;
    QVariant amountSum() const;
    QVariant amountTotal() const;
    QVariant amountDifference() const;

    // The value a column of `kind` keeps of `value` as the dataset converts it (money rounded
    // half away from zero to 4 decimals, a whole number only when it is one).
    static QVariant storedForm(hostdb::FieldKind kind, const QVariant &value);

private:
    void shareByPage();
    void shareExactly();
    std::int64_t storedUnits(int i, int j) const;  // stored value in the item's last digits
    int decimals(int j) const;

    Inputs m_in;
    QList<Worker> m_workers;
    QList<formulas::Weight> m_weights;
    QList<Item> m_items;
    std::vector<QVariant> m_written;
    std::vector<std::int8_t> m_rest;
    int m_stopAt = -1;
    bool m_exactUsed = false;
    bool m_amountColumn = false;
    int m_amountItem = -1;    // the jjje item
    int m_quantityItem = -1;  // the ip_uuld item
};

// The exact split of a total (in last digits) by whole-number weights: each share rounded
// down, the rest one digit each to the largest remainders, ties to the earlier worker.
// `rest` (when given) gets 1 for each worker that received a digit of the rest. A zero sum
// of weights gives every worker 0.
QList<std::int64_t> splitExactly(std::int64_t total, const QList<__int128> &weights,
    QList<std::int8_t> *rest = nullptr);

} // namespace korvex::shareplan
