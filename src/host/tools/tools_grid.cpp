// Grids from the field dictionary, and the grid settings kept in tempconfig.

#include "tools.h"
#include "tools_internal.h"

#include "messages.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/widgets/grid.h>

#include <QFontMetrics>
#include <QSet>

namespace tessik {

using namespace detail;

namespace {

const QString kHidden = QStringLiteral("隐藏");

bool isSummedType(const QString &type)
{
    return type == QStringLiteral("货币型") || type == QStringLiteral("数值型");
}

// Quantities and amounts add up; a unit price or a coefficient summed over rows means nothing.
bool isSummed(const QString &type, const QString &caption)
{
    return isSummedType(type) && !caption.contains(QStringLiteral("单价"))
        && !caption.contains(QStringLiteral("系数"));
}

// Wide enough for the caption, the dictionary's width, a date of a date field and the texts
// of the first rows; between 60 and 300 pixels.
int columnWidth(int fieldWidth, const QString &caption, const QString &type, const QString &field,
    const hostdb::Dataset *dataset, const QFontMetrics &metrics)
{
    int width = std::max(fieldWidth * 8, metrics.horizontalAdvance(caption) + 16);
    if (type == QStringLiteral("日期时间型"))
        width = std::max(width, metrics.horizontalAdvance(QStringLiteral("2026-12-22")) + 16);
    const int column = dataset ? dataset->fieldIndex(field) : -1;
    if (column >= 0) {
        const int rows = std::min(dataset->rowCount(), 50);
        for (int r = 0; r < rows; ++r)
            width = std::max(
                width, metrics.horizontalAdvance(valueText(dataset->value(r, column))) + 16);
    }
    return std::clamp(width, 60, 300);
}

// "a=b;c=d" (or with ',' when `separator` says so) into pairs; pairs without '=' are skipped.
QList<QPair<QString, QString>> scriptPairs(
    const QString &script, QChar separator = QLatin1Char(';'))
{
    QList<QPair<QString, QString>> out;
    for (const QString &part : script.split(separator, Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        out.append({ part.left(eq).trimmed(), part.mid(eq + 1).trimmed() });
    }
    return out;
}

// Index in grid->columns() of the column named by `name`: its field, else its present title.
int findColumn(const QList<GridColumn> &columns, const QString &name)
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).field.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).title == name)
            return i;
    }
    return -1;
}

QList<GridColumn> currentColumns(Grid *grid)
{
    QList<GridColumn> cols = grid->columns();
    if (cols.isEmpty() && grid->dataset()) {
        // a grid without its own columns shows every field: make them explicit
        for (const QString &f : grid->dataset()->fieldNames()) {
            GridColumn c;
            c.field = f;
            cols << c;
        }
    }
    return cols;
}

void applyTitles(const QString &script, Grid *grid)
{
    QList<GridColumn> cols = currentColumns(grid);
    bool changed = false;
    for (const auto &[name, title] : scriptPairs(script)) {
        const int i = findColumn(cols, name);
        if (i < 0)
            continue;
        cols[i].title = title;
        changed = true;
    }
    if (changed)
        grid->setColumns(cols);
}

void applyFooters(const QString &script, Grid *grid)
{
    QList<GridColumn> cols = currentColumns(grid);
    bool changed = false;
    for (const auto &[name, footer] : scriptPairs(script)) {
        const int i = findColumn(cols, name);
        if (i < 0)
            continue;
        cols[i].footer = footer;
        changed = true;
    }
    if (changed) {
        grid->setColumns(cols);
        grid->recalcFooters();
    }
}

QString storedScript(const QString &key, Connection *conn)
{
    if (!conn || key.isEmpty()
        || !conn->columnExists(QStringLiteral("tempconfig"), QStringLiteral("ParaStr")))
        return {};
    return GetSqlStr(
        QStringLiteral("select ParaStr from tempconfig where key_name=?"), conn, { key });
}

bool storeScript(const QString &key, const QString &script, Connection *conn)
{
    if (!conn || key.isEmpty())
        return false;
    if (script.size() > 255) {
        AlertMess(QStringLiteral("提示："), QStringLiteral("设置内容超过255个字符，不能保存！"));
        return false;
    }
    if (!ensureParaStr(conn)) {
        AlertMess(QStringLiteral("提示："), QStringLiteral("设置保存失败！"));
        return false;
    }
    if (!tempconfigStore(key, QStringLiteral("ParaStr"), script, conn)) {
        AlertMess(QStringLiteral("提示："), QStringLiteral("设置保存失败！"));
        return false;
    }
    return true;
}

} // namespace

bool DisGrid(const QString &table, const QString &user, hostdb::DataSource *source,
    Connection *conn, Grid *grid)
{
    if (!grid || !conn || table.trimmed().isEmpty())
        return false;
    if (source)
        grid->setDataSource(source);
    const hostdb::Dataset *dataset = grid->dataset();

    const QueryResult rows = conn->query(
        QStringLiteral("select field_name, field_caption, field_type, field_width, field_visible "
                       "from f_system where table_name=? order by field_index, Grid_index"),
        { table });
    if (!rows.ok())
        return false;

    // field rights: only when the user holds any for the table
    QStringList granted;
    bool restricted = false;
    if (!user.isEmpty() && user != administrator()) {
        granted = GetSqlList(QStringLiteral("select mod_func from usermod where user_name=? and "
                                            "mod_table=? and mod_type=?"),
            conn, { user, table, QStringLiteral("字段") });
        for (QString &g : granted)
            g = g.trimmed();
        restricted = !granted.isEmpty();
    }

    const QFontMetrics metrics(grid->font());
    QList<GridColumn> columns;
    QSet<QString> seen;
    for (const QVariantList &row : rows.rows) {
        const QString field = valueText(row.value(0)).trimmed();
        const QString caption = valueText(row.value(1)).trimmed();
        const QString type = valueText(row.value(2)).trimmed();
        const int width = valueInt32(row.value(3));
        const QString visible = valueText(row.value(4)).trimmed();
        if (field.isEmpty() || visible == kHidden)
            continue;
        if (dataset && dataset->fieldCount() > 0 && !dataset->hasField(field))
            continue;
        if (restricted && !granted.contains(caption))
            continue;
        if (seen.contains(field.toLower()))
            continue; // one column per field, the first dictionary row wins
        seen.insert(field.toLower());
        GridColumn c;
        c.field = field;
        c.title = caption.isEmpty() ? field : caption;
        c.width = columnWidth(width, c.title, type, field, dataset, metrics);
        c.footer = isSummed(type, c.title) ? QStringLiteral("sum") : QString();
        columns << c;
    }
    grid->setColumns(columns);
    grid->recalcFooters();
    return true;
}

void GetGridwidth(const QString &key, Connection *conn, Grid *grid)
{
    if (!grid || !conn || key.isEmpty())
        return;
    const QString widths = GetSqlStr(
        QStringLiteral("select gridwidth from tempconfig where key_name=?"), conn, { key });
    if (!widths.isEmpty())
        grid->setColumnWidths(widths);
}

void SetGridWidth(const QString &key, Connection *conn, Grid *grid)
{
    if (!grid || !conn || key.isEmpty())
        return;
    if (!tempconfigStore(key, QStringLiteral("gridwidth"), grid->columnWidths(), conn))
        AlertMess(QStringLiteral("提示："), QStringLiteral("设置保存失败！"));
}

void GetGridTitle(const QString &key, Connection *conn, Grid *grid)
{
    if (!grid)
        return;
    const QString script = storedScript(key, conn);
    if (!script.isEmpty())
        applyTitles(script, grid);
}

void SetGridTitle(const QString &key, const QString &script, Connection *conn, Grid *grid)
{
    if (!storeScript(key, script, conn))
        return;
    if (grid)
        applyTitles(script, grid);
}

void SetGridFooter(const QString &key, const QString &script, Connection *conn, Grid *grid)
{
    if (!storeScript(key, script, conn))
        return;
    if (grid)
        applyFooters(script, grid);
}

void GetGridIni(Connection *conn, Grid *grid)
{
    if (!grid || !conn || grid->objectName().isEmpty())
        return;
    const QString name = grid->objectName();
    const QString footer = storedScript(name + QLatin1Char('F'), conn);
    if (!footer.isEmpty())
        applyFooters(footer, grid);
    GetGridTitle(name + QLatin1Char('T'), conn, grid);
    GetGridwidth(name + QLatin1Char('W'), conn, grid);
}

} // namespace tessik
