#pragma once
// Inner state of PersonnelLists, shared by its source files.

#include "personnellists.h"

#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/grid.h>

#include <QBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QCheckBox;
class QPushButton;

namespace korvex {

namespace personnel {

inline QString quoted(const QString &name)
{
    return hostdb::Connection::isIdentifier(name) ? hostdb::Connection::quoteIdentifier(name)
                                                  : QString();
}

// The box layout of a tab page, made when the page has none.
inline QBoxLayout *boxLayoutOf(QWidget *page)
{
    if (auto *layout = qobject_cast<QBoxLayout *>(page->layout()))
        return layout;
    delete page->layout();
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    return layout;
}

inline QString selectList(const PersonnelHost *host, int page)
{
    Q_UNUSED(page);
    return host ? host->selectList()
                : QStringLiteral("select ry_no as 人员编号,ry_name as 姓名,dept_name as 部门,"
                                 "dept_bjzu as 班组 from ");
}

inline QString pageKey(const PersonnelHost *host)
{
    return host ? host->pageKey() : QStringLiteral("F_jijm_NOFT");
}

// The day's attendance rows above 0 of the persons in the snapshot (the day as :riqi).
inline QString attendanceStatement(const PersonnelHost *host, int page, const QString &snapshot)
{
    return selectList(host, page)
        + QStringLiteral("F_Attendance where chuqin >0 and chuqin is not null and ry_no in "
                         "(select ry_no from ")
        + snapshot + QStringLiteral(") and riqi=:riqi order by dept_name,ry_no");
}

// Columns of a worker list: every field of its dataset; one footer row counting the workers
// under the first column and, for the selected list, summing the number columns.
inline void setFooters(tessik::Grid *grid, bool sums)
{
    hostdb::Dataset *ds = grid->dataset();
    if (!ds || !ds->isOpen())
        return;
    QList<tessik::GridColumn> columns;
    for (int i = 0; i < ds->fieldCount(); ++i) {
        tessik::GridColumn c;
        c.field = ds->fieldNames().value(i);
        c.title = c.field;
        c.width = grid->fittingWidth(c.field, c.title); // no caption is cut off
        const hostdb::FieldKind kind = ds->fieldKind(i);
        if (i == 0)
            c.footer = QStringLiteral("count");
        else if (sums && !c.title.contains(QStringLiteral("系数")) // a coefficient adds up to nothing
            && (kind == hostdb::FieldKind::Money || kind == hostdb::FieldKind::Float
                || kind == hostdb::FieldKind::Integer))
            c.footer = QStringLiteral("sum");
        columns << c;
    }
    grid->setColumns(columns);
    grid->recalcFooters();
}

} // namespace personnel

struct PersonnelLists::Private {
    explicit Private(PluginContext &c)
        : ctx(c)
    {
    }

    PluginContext &ctx;
    PersonnelHost *host = nullptr;
    QTabWidget *pc2 = nullptr;

    hostdb::Dataset *temPerson = nullptr; // TemPerson
    hostdb::DataSource *personSource = nullptr; // DataSource2
    hostdb::Dataset *tempQuery = nullptr; // TempADOQuery
    hostdb::DataSource *selectedSource = nullptr; // DataSource1

    tessik::Navigator *nav5 = nullptr;
    tessik::Navigator *nav2 = nullptr;
    tessik::Grid *grid = nullptr; // DBGridEh
    tessik::Grid *gridT = nullptr; // DBGridEhT
    QComboBox *combo0 = nullptr;
    QComboBox *combo1 = nullptr;
    QPushButton *copy = nullptr;
    QWidget *panel16 = nullptr;
    QCheckBox *check1 = nullptr;
    QCheckBox *check2 = nullptr;
    QCheckBox *check3 = nullptr;
    QPushButton *clear = nullptr;
    QGroupBox *personType = nullptr;
    QButtonGroup *sourceButtons = nullptr;

    bool filling = false; // the quick-search boxes are being filled
    bool quiet = false; // selection changes of reloads start no recalculation

    void recalc(QObject *sender)
    {
        if (!quiet && host)
            host->recalc(sender);
    }

    void reportOpenFailure(hostdb::Dataset *ds)
    {
        const QString sql = ds->sql();
        if (sql.contains(QStringLiteral("F_Attendance"), Qt::CaseInsensitive) && ctx.conn
            && !ctx.conn->tableExists(QStringLiteral("F_Attendance"))) {
            tessik::messages().alertMess(QStringLiteral("提示："),
                QStringLiteral("出勤明细表不存在，不能按出勤读取人员。\r"
                               "请先在“出勤与拓展”中录入出勤，或选择人员信息来源“人员”。"));
            return;
        }
        const QString why = ds->lastError().engineMessage;
        tessik::messages().alertMess(
            QStringLiteral("提示："), QStringLiteral("读取人员失败！\r") + why);
    }
};

} // namespace korvex
