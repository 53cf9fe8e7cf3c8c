// Grids from the field dictionary, and the grid settings kept in tempconfig.

#include "tools.h"
#include "tools_internal.h"

#include "gridscript.h"
#include "messages.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/widgets/grid.h>

#include <QFontMetrics>
#include <QHash>
#include <QSet>

namespace tessik {

using namespace detail;

namespace {

// Builds the columns of a grid from the dictionary table f_system and keeps its widths, titles and
// footers in tempconfig under a key. DisGrid makes the columns and GetGridIni puts the saved
// settings on top, so where both are used DisGrid has to run first. Saving a script goes the other
// way: it is parsed, then stored, and applied to the grid only when both worked. Reading is
// tolerant, and a stored script with errors is skipped without a message.
const QString kHidden = QStringLiteral("隐藏");

bool isSummedType(const QString &type)
{
    // Compared exactly, which is why DisGrid trims the type before passing it on.
    return type == QStringLiteral("货币型") || type == QStringLiteral("数值型");
}

// Quantities and amounts add up; a unit price or a coefficient summed over rows means nothing.
bool isSummed(const QString &type, const QString &caption)
{
    // The words are looked for anywhere in the caption, so a numeric column titled "含税单价" gets no
    // sum either.
    return isSummedType(type) && !caption.contains(QStringLiteral("单价"))
        && !caption.contains(QStringLiteral("系数"));
}

// Wide enough for the caption, the dictionary's width, a date of a date field and the texts
// of the first rows; between 60 and 300 pixels.
int columnWidth(int fieldWidth, const QString &caption, const QString &type, const QString &field,
    const hostdb::Dataset *dataset, const QFontMetrics &metrics)
{
    // Eight pixels for each unit of the dictionary's width, against the caption plus a margin of
    // 16. A width of 10 and a caption of 40 pixels give max(80, 56) = 80.
    int width = std::max(fieldWidth * 8, metrics.horizontalAdvance(caption) + 16);
    if (type == QStringLiteral("日期时间型"))
        width = std::max(width, metrics.horizontalAdvance(QStringLiteral("2026-12-22")) + 16);
    // Without a dataset, or when it lacks the field, no row texts are measured.
    const int column = dataset ? dataset->fieldIndex(field) : -1;
    if (column >= 0) {
        // Fifty rows at most, so that a large dataset does not slow down building the grid.
        const int rows = std::min(dataset->rowCount(), 50);
        for (int r = 0; r < rows; ++r)
            width = std::max(
                width, metrics.horizontalAdvance(valueText(dataset->value(r, column))) + 16);
    }
    // A dictionary width of 0 with a short caption still gives 60 pixels, and one very long text
    // cannot push a column past 300.
    return std::clamp(width, 60, 300);
}

// A stored script that no longer reads (written by hand or by an older version) is passed
// over; the grid keeps what it shows.
void applyTitles(const QString &script, Grid *grid)
{
    ScriptError error;
    const QList<TitleEntry> entries = parseTitleScript(script, &error);
    if (!error.failed())
        applyTitleEntries(entries, grid);
}

void applyFooters(const QString &script, Grid *grid)
{
    ScriptError error;
    const QList<FooterEntry> entries = parseFooterScript(script, &error);
    // All or nothing, as with the titles: one error drops the whole footer script.
    if (!error.failed())
        applyFooterEntries(entries, grid);
}

QString storedScript(const QString &key, Connection *conn)
{
    // ParaStr is added to tempconfig only when a script is first saved. Until then there is
    // nothing to read, and the test avoids a query that would fail.
    if (!conn || key.isEmpty()
        || !conn->columnExists(QStringLiteral("tempconfig"), QStringLiteral("ParaStr")))
        return {};
    return GetSqlStr(
        QStringLiteral("select ParaStr from tempconfig where key_name=?"), conn, { key });
}

// Tells the user about a script that is too long or not stored, so callers just return on false. A
// missing connection or an empty key gives false without a message.
bool storeScript(const QString &key, const QString &script, Connection *conn)
{
    if (!conn || key.isEmpty())
        return false;
    // Counts QString characters, not bytes, so a common Chinese character counts as one: 255 pass,
    // 256 are refused.
    if (script.size() > 255) {
        AlertMess(QStringLiteral("提示："), QStringLiteral("设置内容超过255个字符，不能保存！"));
        return false;
    }
    // The column has to exist before tempconfigStore can write to it.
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

// Reads the table's dictionary rows in order, drops the hidden, unknown, ungranted and repeated
// ones and makes a column of each that is left. False leaves the present columns alone, though the
// data source may already have been attached.
bool DisGrid(const QString &table, const QString &user, hostdb::DataSource *source,
    Connection *conn, Grid *grid)
{
    if (!grid || !conn || table.trimmed().isEmpty())
        return false;
    // Attached before the grid is asked for its dataset, so field checks and widths use the new
    // data.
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
        // A user without field rights for this table sees all its fields; a single granted one
        // limits the view to what is granted.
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
        // A dataset that has no fields yet cannot tell which ones are missing, so this filter
        // applies only once it has some.
        if (dataset && dataset->fieldCount() > 0 && !dataset->hasField(field))
            continue;
        // Rights are held by caption, not field name. A caption changed in the dictionary no
        // longer matches a right stored under the old text.
        if (restricted && !granted.contains(caption))
            continue;
        // Compared in lower case, so "Code" and "code" are one field.
        if (seen.contains(field.toLower()))
            continue; // one column per field, the first dictionary row wins
        seen.insert(field.toLower());
        GridColumn c;
        c.field = field;
        // The field name stands in for a missing caption, and also decides about width and sum
        // below.
        c.title = caption.isEmpty() ? field : caption;
        c.width = columnWidth(width, c.title, type, field, dataset, metrics);
        c.footer = isSummed(type, c.title) ? QStringLiteral("sum") : QString();
        columns << c;
    }
    grid->setColumns(columns);
    // Comes after the new columns are set, since their footers are what is to be computed.
    grid->recalcFooters();
    return true;
}

void GetGridwidth(const QString &key, Connection *conn, Grid *grid)
{
    if (!grid || !conn || key.isEmpty())
        return;
    const QString widths = GetSqlStr(
        QStringLiteral("select gridwidth from tempconfig where key_name=?"), conn, { key });
    // Nothing stored under the key leaves the widths as they are.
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

namespace {

// Columns that show their bare field name take the dictionary's caption of the field: the row
// of the grid's table, else (a field the dictionary lists for no row of that table, as in a
// working table drawn under a new name from a module's table) the caption the dictionary
// gives that field name most often elsewhere. A caption that is the field name itself counts
// for nothing. Only titles change: which columns show stays the grid's.
void dictionaryTitles(Connection *conn, Grid *grid)
{
    const hostdb::Dataset *dataset = grid->dataset();
    if (!conn || !dataset || dataset->fieldCount() == 0)
        return;
    const QString table = dataset->baseTable(); // empty for joins and groupings: left alone
    if (table.isEmpty())
        return;
    QStringList untitled;
    for (const GridColumn &c : grid->columns())
        if (c.title.trimmed().isEmpty() || c.title.compare(c.field, Qt::CaseInsensitive) == 0)
            untitled << c.field;
    if (untitled.isEmpty())
        return;
    QStringList marks;
    QVariantList params;
    for (const QString &f : untitled) {
        marks << QStringLiteral("?");
        params << f;
    }
    const QueryResult rows = conn->query(
        QStringLiteral("select table_name, field_name, field_caption from f_system where "
                       "field_name in (%1) order by table_name, field_index")
            .arg(marks.join(QLatin1Char(','))),
        hostdb::Params(params));
    if (!rows.ok())
        return;
    struct Found {
        QString own;                 // caption of the grid's table
        QHash<QString, int> counts;  // captions elsewhere, how often
        QString firstElsewhere;      // the first of them, for a tie
    };
    QHash<QString, Found> found;
    for (const QVariantList &row : rows.rows) {
        const QString t = valueText(row.value(0)).trimmed();
        const QString field = valueText(row.value(1)).trimmed().toLower();
        const QString caption = valueText(row.value(2)).trimmed();
        if (caption.isEmpty() || caption.compare(field, Qt::CaseInsensitive) == 0)
            continue;
        Found &f = found[field];
        if (t.compare(table, Qt::CaseInsensitive) == 0) {
            if (f.own.isEmpty())
                f.own = caption;
        } else {
            if (f.counts.isEmpty())
                f.firstElsewhere = caption;
            ++f.counts[caption];
        }
    }
    for (const QString &field : untitled) {
        const auto it = found.constFind(field.toLower());
        if (it == found.constEnd())
            continue;
        QString caption = it->own;
        if (caption.isEmpty()) {
            int best = 0;
            for (auto c = it->counts.constBegin(); c != it->counts.constEnd(); ++c)
                if (c.value() > best || (c.value() == best && c.key() == it->firstElsewhere)) {
                    best = c.value();
                    caption = c.key();
                }
        }
        if (caption.isEmpty())
            continue;
        grid->setColumnTitle(field, caption);
        // wide enough for the caption (the stored widths, read afterwards, still win)
        const int index = grid->columnOfField(field);
        const int wide = grid->fittingWidth(field, caption);
        if (index >= 0 && grid->column(index).width < wide)
            grid->setColumnWidths(field + QLatin1Char('=') + QString::number(wide));
    }
}

} // namespace

void GetGridTitle(const QString &key, Connection *conn, Grid *grid)
{
    if (!grid)
        return;
    dictionaryTitles(conn, grid);
    const QString script = storedScript(key, conn);
    if (!script.isEmpty())
        applyTitles(script, grid);
}

// A script that does not read is refused with its position; nothing is stored and the grid
// keeps its last good settings.
void SetGridTitle(const QString &key, const QString &script, Connection *conn, Grid *grid)
{
    ScriptError error;
    const QList<TitleEntry> entries = parseTitleScript(script, &error);
    if (error.failed()) {
        AlertMess(QStringLiteral("提示："), error.message());
        return;
    }
    // storeScript has already reported what the user needs to know. Returning here keeps the grid
    // from showing titles that were not saved.
    if (!storeScript(key, script, conn))
        return;
    applyTitleEntries(entries, grid);
}

// Parses, stores and applies in the same order as SetGridTitle, so a failure in either of the
// first two steps leaves the grid's footers alone.
void SetGridFooter(const QString &key, const QString &script, Connection *conn, Grid *grid)
{
    ScriptError error;
    const QList<FooterEntry> entries = parseFooterScript(script, &error);
    if (error.failed()) {
        AlertMess(QStringLiteral("提示："), error.message());
        return;
    }
    if (!storeScript(key, script, conn))
        return;
    applyFooterEntries(entries, grid);
}

// The grid's object name is the base of its keys: "grdOrders" reads grdOrdersF for footers,
// grdOrdersT for titles and grdOrdersW for widths. Settings are found again only if they were
// saved under these keys. A grid without a name is left alone.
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
