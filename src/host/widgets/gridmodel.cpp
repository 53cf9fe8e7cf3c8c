// The table model behind Grid.

#include "gridmodel.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/messages.h>

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>

namespace tessik {

namespace {

using hostdb::FieldKind;

const QString kNumberOnly = QStringLiteral("只能填写数字");
const QString kDateOnly = QStringLiteral("日期格式不正确，请按 年-月-日 填写");

// Down is the ascending state (the first click on a title): drawn pointing up, as lists
// show an ascending order.
QString markerText(SortMarker m)
{
    // The leading space belongs to the marker text, so fittingWidth, which measures the caption
    // with the Down marker appended, reserves room for the gap as well as the arrow.
    switch (m) {
    case SortMarker::Down:
        return QStringLiteral(" ▲");
    case SortMarker::Up:
        return QStringLiteral(" ▼");
    case SortMarker::None:
        break;
    }
    return {};
}

// A time of exactly midnight is taken as "date only": 2024-03-05 00:00:00 gives "2024-03-05",
// while 08:30 on that day gives "2024-03-05 08:30:00". Fractions of a second are not shown.
QString dateText(const QDateTime &dt)
{
    if (!dt.isValid())
        return {};
    if (dt.time() == QTime(0, 0))
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Tries the formats in order and returns the first that matches the whole text, or an invalid
// QDateTime. Callers trim the text first, since stray spaces would fail the match. A date without
// a time parses as midnight, which dateText shows as a bare date again.
QDateTime parseDateTime(const QString &text)
{
    static const QStringList formats = { QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-M-d"),
        QStringLiteral("yyyy-MM-dd hh:mm:ss"), QStringLiteral("yyyy-MM-dd hh:mm"),
        QStringLiteral("yyyy-M-d h:m:s"), QStringLiteral("yyyy/M/d"),
        QStringLiteral("yyyy/M/d h:m:s"), QStringLiteral("yyyy-MM-ddThh:mm:ss"),
        QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz") };
    for (const QString &f : formats) {
        const QDateTime dt = QDateTime::fromString(text, f);
        if (dt.isValid())
            return dt;
    }
    return {};
}

} // namespace

GridModel::GridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// QObject's own destructor would drop these connections only after the members of this class are
// gone. Cutting them here keeps a late signal from running a slot on a half-destroyed model.
GridModel::~GridModel()
{
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    for (const auto &c : std::as_const(m_datasetLinks))
        disconnect(c);
}

hostdb::Dataset *GridModel::dataset() const
{
    return m_source ? m_source->dataset() : nullptr;
}

// Setting the current source again does nothing. Otherwise the old links are cut before new ones
// are made, and onDatasetChanged does the rest: it relinks the dataset, empties the selection and
// syncs. Null is allowed and detaches the model. The source is not owned.
void GridModel::setDataSource(hostdb::DataSource *source)
{
    if (source == m_source)
        return;
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    m_source = source;
    if (source) {
        m_links << connect(source, &hostdb::DataSource::dataChange, this, &GridModel::onDataChange);
        m_links << connect(
            source, &hostdb::DataSource::datasetChanged, this, &GridModel::onDatasetChanged);
        // A state change refreshes the row headers only, not the cells. The range needs at least
        // one row, as the last section would otherwise be -1.
        m_links << connect(source, &hostdb::DataSource::stateChange, this, [this] {
            if (m_rows > 0)
                emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
        });
        m_links << connect(source, &QObject::destroyed, this, [this] {
            // Cleared first, so that dataset() gives null inside onDatasetChanged instead of
            // calling into a source that is being destroyed.
            m_source = nullptr;
            onDatasetChanged();
        });
    }
    onDatasetChanged();
}

// Runs for a new source, a source that switches datasets and a source that goes away. The
// dataset's links are kept in a list of their own, so they can be replaced here while the links to
// the source stay. The generation rises each time, because row ids of one dataset say nothing
// about rows of another.
void GridModel::onDatasetChanged()
{
    for (const auto &c : std::as_const(m_datasetLinks))
        disconnect(c);
    m_datasetLinks.clear();
    m_linked = dataset();
    ++m_generation;
    if (m_linked) {
        // Row ids are valid only while the dataset stays open: a new statement or a close
        // starts an empty selection.
        auto restart = [this] {
            // Counted before selectionChanged goes out, so a listener that asks for
            // rowIdGeneration already gets the new count.
            ++m_generation;
            m_selected.clear();
            emit selectionChanged();
            // the kinds of the fields may differ under the same names; while display updates
            // are suspended the reset on resume does it
            if (!m_linked->controlsDisabled())
                sync(true);
        };
        // restart comes first, so receivers of datasetOpened find the new rows and columns in
        // place, unless display updates are suspended and the sync is still to come.
        m_datasetLinks << connect(m_linked, &hostdb::Dataset::opened, this, [this, restart] {
            restart();
            emit datasetOpened();
        });
        m_datasetLinks << connect(m_linked, &hostdb::Dataset::closed, this, restart);
    }
    if (!m_selected.isEmpty()) {
        m_selected.clear();
        emit selectionChanged();
    }
    sync();
}

// Picks the smallest refresh that is enough: nothing while updates are suspended, a full sync when
// the change is not tied to a field or the row count differs, and otherwise a repaint of the
// dataset's current row.
void GridModel::onDataChange(const QString &field)
{
    hostdb::Dataset *ds = dataset();
    if (ds && ds->controlsDisabled())
        return; // display updates suspended: the one reset on resume follows
    // A closed dataset counts as 0 rows. With m_rows at 10 and 11 rows in the dataset, a row
    // repaint would leave the new row out, so sync has to reset the model.
    if (field.isEmpty() || !ds || m_rows != (ds->isOpen() ? ds->rowCount() : 0)) {
        sync();
        return;
    }
    const int row = ds->currentRow();
    if (row < 0 || row >= m_rows || m_visible.isEmpty())
        return;
    // The whole row is repainted, not just the column of the named field.
    emit dataChanged(index(row, 0), index(row, int(m_visible.size()) - 1));
}

void GridModel::sync(bool force)
{
    hostdb::Dataset *ds = dataset();
    // Unless all of these hold, the model takes on zero fields and zero rows, so a closed dataset
    // or a disabled source shows an empty grid through the same path as any other change of shape.
    const bool live = ds && ds->isOpen() && m_source && m_source->isEnabled();
    const QStringList fields = live ? ds->fieldNames() : QStringList();
    const int rows = live ? ds->rowCount() : 0;
    if (force || fields != m_fieldNames || rows != m_rows) {
        // Everything rowCount and columnCount depend on must change between begin and end of the
        // reset. Views drop their indexes here, which is why the reset is kept for a changed
        // shape; with the same fields and rows, the branch below only asks for a repaint.
        beginResetModel();
        m_fieldNames = fields;
        m_rows = rows;
        rebuildColumns();
        endResetModel();
    } else if (m_rows > 0) {
        if (!m_visible.isEmpty())
            emit dataChanged(index(0, 0), index(m_rows - 1, int(m_visible.size()) - 1));
        emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
    }
    emit rowsSynced();
}

// Takes the widest of the caption (plus 16) and the texts of up to 50 rows (plus 12), held between
// 40 and 300. A caption of 60 with its marker gives 76, a cell text of 90 raises that to 102, and
// one of 500 would end at 300. If the dataset is closed or lacks the field, only the caption
// counts.
int GridModel::fittingWidth(const QString &field, const QString &title) const
{
    const QFontMetrics metrics(m_font);
    int width = metrics.horizontalAdvance(
                    (title.isEmpty() ? field : title) + markerText(SortMarker::Down))
        + 16;
    const hostdb::Dataset *ds = dataset();
    const int fi = ds && ds->isOpen() ? ds->fieldIndex(field) : -1;
    const int sample = fi >= 0 ? std::min(ds->rowCount(), 50) : 0;
    for (int r = 0; fi >= 0 && r < sample; ++r)
        width = std::max(width, metrics.horizontalAdvance(displayText(ds->value(r, fi)).trimmed()) + 12);
    return std::clamp(width, 40, 300);
}

// Call only inside a model reset, as sync, setColumns and clearColumns do, because it changes the
// column count. It fills m_visible, m_fieldIndex and m_kinds in step: entry n of each describes
// visible column n.
void GridModel::rebuildColumns()
{
    hostdb::Dataset *ds = dataset();
    // On close the field list is empty and so m_columns becomes empty too, but its definitions are
    // first saved in m_remembered. A width of 120 given to "Amount" therefore returns on
    // reopening, even if the field is then spelled "AMOUNT", as the keys are lower case.
    if (!m_explicit) {
        for (const GridColumn &old : std::as_const(m_columns))
            m_remembered.insert(old.field.toLower(), old);
        QList<GridColumn> cols;
        for (const QString &f : std::as_const(m_fieldNames)) {
            GridColumn c;
            c.field = f;
            const auto old = m_remembered.constFind(f.toLower());
            const bool known = old != m_remembered.constEnd();
            if (known)
                c = *old;
            // Only a field seen for the first time is measured; a remembered one keeps the width
            // it was given. Before setTextFont is called there is no font to measure with, and the
            // default width of GridColumn stays.
            if (!known && m_fontSet && ds)
                c.width = fittingWidth(f, QString());
            cols << c;
        }
        m_columns = cols;
    }
    m_visible.clear();
    m_fieldIndex.clear();
    m_kinds.clear();
    if (!m_source)
        return; // detached: the definitions stay for the next data source, none is shown
    for (int i = 0; i < m_columns.size(); ++i) {
        if (!m_columns.at(i).visible)
            continue;
        // Hidden columns are skipped, so the two numberings differ: with A, B, C and B hidden,
        // m_visible is {0, 2} and model column 1 is definition 2.
        m_visible << i;
        // A column without a matching field keeps its place with index -1; data then returns
        // nothing for it and flags leaves it not editable.
        const int fi = (ds && !m_fieldNames.isEmpty()) ? ds->fieldIndex(m_columns.at(i).field) : -1;
        m_fieldIndex << fi;
        m_kinds << int(fi >= 0 ? ds->fieldKind(fi) : FieldKind::Unknown);
    }
}

// Switches to explicit columns until clearColumns is called: from then on new dataset fields no
// longer create columns. This also happens through replaceVisibleColumn and setColumnVisible,
// which both end here.
void GridModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    m_explicit = true;
    rebuildColumns();
    endResetModel();
    emit rowsSynced();
}

void GridModel::clearColumns()
{
    beginResetModel();
    // Both lists must be emptied before rebuildColumns, which would otherwise save the old
    // definitions and apply them again. The columns are then made afresh from the field names of
    // the last sync.
    m_columns.clear();
    m_remembered.clear();
    m_explicit = false;
    rebuildColumns();
    endResetModel();
    emit rowsSynced();
}

int GridModel::allIndexOfVisible(int column) const
{
    return column >= 0 && column < m_visible.size() ? m_visible.at(column) : -1;
}

// Ignores case and surrounding spaces. The first match wins; a hidden column gives -1, just like
// an unknown field.
int GridModel::visibleIndexOfField(const QString &field) const
{
    const QString f = field.trimmed();
    for (int v = 0; v < m_visible.size(); ++v) {
        if (m_columns.at(m_visible.at(v)).field.compare(f, Qt::CaseInsensitive) == 0)
            return v;
    }
    return -1;
}

GridColumn GridModel::visibleColumn(int column) const
{
    const int i = allIndexOfVisible(column);
    return i >= 0 ? m_columns.at(i) : GridColumn();
}

void GridModel::replaceVisibleColumn(int column, const GridColumn &def)
{
    const int i = allIndexOfVisible(column);
    if (i < 0)
        return;
    QList<GridColumn> cols = m_columns;
    cols[i] = def;
    setColumns(cols);
}

// Changes every column of that field, working on a copy so that the model is reset only when
// something really changed.
void GridModel::setColumnVisible(const QString &field, bool visible)
{
    QList<GridColumn> cols = m_columns;
    bool changed = false;
    for (GridColumn &c : cols) {
        if (c.field.compare(field.trimmed(), Qt::CaseInsensitive) == 0 && c.visible != visible) {
            c.visible = visible;
            changed = true;
        }
    }
    if (changed)
        setColumns(cols);
}

void GridModel::setColumnTitle(const QString &field, const QString &title)
{
    // A visible column needs only a header signal, no reset, and ends the search. The second loop
    // is reached when no visible column has the field, and sets the title of hidden ones silently.
    for (int v = 0; v < m_visible.size(); ++v) {
        GridColumn &c = m_columns[m_visible.at(v)];
        if (c.field.compare(field.trimmed(), Qt::CaseInsensitive) == 0) {
            c.title = title;
            emit headerDataChanged(Qt::Horizontal, v, v);
            return;
        }
    }
    for (GridColumn &c : m_columns) {
        if (c.field.compare(field.trimmed(), Qt::CaseInsensitive) == 0)
            c.title = title;
    }
}

// Only stores the width and sends no signal. It lands in m_columns, from where rebuildColumns
// carries it over a close and open.
void GridModel::setColumnWidth(int column, int width)
{
    const int i = allIndexOfVisible(column);
    if (i >= 0 && width > 0)
        m_columns[i].width = width;
}

bool GridModel::setFieldWidth(const QString &field, int width)
{
    bool found = false;
    for (GridColumn &c : m_columns) {
        if (width > 0 && c.field.compare(field.trimmed(), Qt::CaseInsensitive) == 0) {
            c.width = width;
            found = true;
        }
    }
    return found;
}

int GridModel::datasetField(int column) const
{
    return column >= 0 && column < m_fieldIndex.size() ? m_fieldIndex.at(column) : -1;
}

// flags works out editability on each call, so the signal is there to make the views ask again.
void GridModel::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    if (m_rows > 0 && !m_visible.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows - 1, int(m_visible.size()) - 1));
}

void GridModel::setTitleHint(const QString &hint)
{
    m_hint = hint;
    if (!m_visible.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_visible.size()) - 1);
}

SortMarker GridModel::sortMarker(int column) const
{
    const int i = allIndexOfVisible(column);
    return i >= 0 ? m_markers.value(m_columns.at(i).field.toLower(), SortMarker::None)
                  : SortMarker::None;
}

// Markers are keyed by field, not by position, so they survive resets and reordered columns. Other
// columns keep their markers, and no sorting happens here.
void GridModel::setSortMarker(int column, SortMarker marker)
{
    const int i = allIndexOfVisible(column);
    if (i < 0)
        return;
    m_markers.insert(m_columns.at(i).field.toLower(), marker);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

bool GridModel::isRowSelected(int row) const
{
    hostdb::Dataset *ds = dataset();
    if (!ds || row < 0 || row >= m_rows || m_selected.isEmpty())
        return false;
    return m_selected.contains(ds->rowId(row));
}

// Returns false and sends nothing if the row already is in the wanted state or does not exist.
// Both header and cells are refreshed before selectionChanged goes out.
bool GridModel::setRowSelected(int row, bool selected)
{
    hostdb::Dataset *ds = dataset();
    if (!ds || row < 0 || row >= m_rows)
        return false;
    const qint64 id = ds->rowId(row);
    const bool was = m_selected.contains(id);
    if (was == selected)
        return false;
    if (selected)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    emit headerDataChanged(Qt::Vertical, row, row);
    if (!m_visible.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_visible.size()) - 1));
    emit selectionChanged();
    return true;
}

// Adds the rows shown to the selection; ids already selected but not shown stay in it. One sync
// replaces a signal per row.
bool GridModel::selectAllRows()
{
    hostdb::Dataset *ds = dataset();
    if (!ds)
        return false;
    bool changed = false;
    for (int r = 0; r < m_rows; ++r) {
        const qint64 id = ds->rowId(r);
        if (!m_selected.contains(id)) {
            m_selected.insert(id);
            changed = true;
        }
    }
    if (changed) {
        sync();
        emit selectionChanged();
    }
    return changed;
}

bool GridModel::clearRowSelection()
{
    if (m_selected.isEmpty())
        return false;
    m_selected.clear();
    sync();
    emit selectionChanged();
    return true;
}

QList<qint64> GridModel::selectedIds() const
{
    QList<qint64> out;
    hostdb::Dataset *ds = dataset();
    if (!ds || m_selected.isEmpty())
        return out;
    // Walking the rows rather than the set gives row order and leaves out ids not shown. With 5
    // and 9 selected and the rows showing 9 and 7, the result is just 9, so it can be empty while
    // hasSelection is true.
    for (int r = 0; r < m_rows; ++r) {
        const qint64 id = ds->rowId(r);
        if (m_selected.contains(id))
            out << id;
    }
    return out;
}

void GridModel::setSelectedIds(const QList<qint64> &ids)
{
    hostdb::Dataset *ds = dataset();
    if (!ds)
        return;
    QSet<qint64> shown;
    for (int r = 0; r < m_rows; ++r)
        shown.insert(ds->rowId(r));
    // With ids 1, 2, 3 shown, a request for 2 and 7 selects only 2. Earlier selected ids that were
    // not asked for are dropped, and an empty list clears the selection.
    QSet<qint64> chosen;
    for (qint64 id : ids)
        if (shown.contains(id))
            chosen.insert(id);
    if (chosen == m_selected)
        return;
    m_selected = chosen;
    sync();
    emit selectionChanged();
}

QList<int> GridModel::selectedRows() const
{
    QList<int> out;
    hostdb::Dataset *ds = dataset();
    if (!ds || m_selected.isEmpty())
        return out;
    for (int r = 0; r < m_rows; ++r) {
        if (m_selected.contains(ds->rowId(r)))
            out << r;
    }
    return out;
}

bool GridModel::isNumericKind(int kind)
{
    const auto k = FieldKind(kind);
    return k == FieldKind::Integer || k == FieldKind::Float || k == FieldKind::Money;
}

// Used for cells, for width measuring and by setData to tell whether a value changed, so a new
// format here also alters what counts as unchanged.
QString GridModel::displayText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // Tested ahead of the switch because the type id of a custom type is no constant that a case
    // label could use.
    if (value.metaType() == QMetaType::fromType<hostdb::Money>())
        return value.value<hostdb::Money>().toString();
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 reads 0.3, not
        // 0.30000000000000004.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDateTime:
        return dateText(value.toDateTime());
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    default:
        break;
    }
    return value.toString();
}

// Blank text is accepted for each kind and gives a null value, which is how a user empties a
// field. When the result is false, *out is left untouched. Numbers are read in the C locale, so
// the decimal sign is a point whatever the system settings; "1.5" is refused for an Integer.
bool GridModel::textToValue(const QString &typed, int kind, QVariant *out)
{
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        *out = QVariant();
        return true;
    }
    bool ok = false;
    switch (FieldKind(kind)) {
    case FieldKind::Integer: {
        const qlonglong v = QLocale::c().toLongLong(text, &ok);
        if (ok)
            *out = v;
        return ok;
    }
    case FieldKind::Float: {
        const double v = QLocale::c().toDouble(text, &ok);
        if (ok)
            *out = v;
        return ok;
    }
    case FieldKind::Money: {
        hostdb::Money m;
        if (!hostdb::Money::fromString(text, &m))
            return false;
        *out = QVariant::fromValue(m);
        return true;
    }
    case FieldKind::DateTime: {
        const QDateTime dt = parseDateTime(text);
        if (!dt.isValid())
            return false;
        *out = dt;
        return true;
    }
    case FieldKind::Boolean: {
        static const QStringList yes = { QStringLiteral("1"), QStringLiteral("true"),
            QStringLiteral("是"), QStringLiteral("√"), QStringLiteral("y"), QStringLiteral("t") };
        static const QStringList no = { QStringLiteral("0"), QStringLiteral("false"),
            QStringLiteral("否"), QStringLiteral("n"), QStringLiteral("f") };
        // The whole text must equal an entry, ignoring case: "Y" and "TRUE" are true, but "yes" is
        // in neither list and is refused.
        if (yes.contains(text, Qt::CaseInsensitive)) {
            *out = true;
            return true;
        }
        if (no.contains(text, Qt::CaseInsensitive)) {
            *out = false;
            return true;
        }
        return false;
    }
    default:
        *out = typed;
        return true;
    }
}

// A valid parent means a cell, and cells of a table have no children; Qt expects 0 there.
int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_visible.size())
        return {};
    hostdb::Dataset *ds = dataset();
    const int fi = m_fieldIndex.at(index.column());
    // The model's own counts are not enough: while display updates are suspended onDataChange does
    // not sync, so the dataset may already have fewer rows or fields than m_rows and m_fieldIndex
    // say.
    if (!ds || fi < 0 || index.row() >= ds->rowCount() || fi >= ds->fieldCount())
        return {};
    const auto kind = FieldKind(m_kinds.at(index.column()));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // A Boolean shows as a check box through CheckStateRole, so it has no display text; an
        // editor gets the raw value.
        if (kind == FieldKind::Boolean)
            return role == Qt::EditRole ? ds->value(index.row(), fi) : QVariant();
        QVariant v = ds->value(index.row(), fi);
        // A date field may deliver its value as a string. It is parsed so that it displays like a
        // real date; text that does not parse is shown as it is.
        if (kind == FieldKind::DateTime && v.metaType().id() == QMetaType::QString) {
            const QDateTime dt = parseDateTime(v.toString().trimmed());
            if (dt.isValid())
                v = dt;
        }
        QString text = displayText(v);
        if (role == Qt::DisplayRole && kind == FieldKind::Text)
            text = text.trimmed();
        if (role == Qt::DisplayRole) {
            const GridColumn &c = m_columns.at(m_visible.at(index.column()));
            // With keyList "0", "1" and pickList "Open", "Closed", a stored 1 displays as
            // "Closed". A code without a partner in pickList displays as itself. EditRole always
            // returns the code, which is also what setData takes.
            if (!c.keyList.isEmpty()) {
                const qsizetype key = c.keyList.indexOf(text.trimmed());
                if (key >= 0 && key < c.pickList.size())
                    return c.pickList.at(key);
            }
        }
        return text;
    }
    case Qt::CheckStateRole:
        if (kind != FieldKind::Boolean)
            return {};
        // A null value turns into false and so appears unchecked.
        return ds->value(index.row(), fi).toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole: {
        // a code shown by its meaning reads as text
        const bool picked = !m_columns.at(m_visible.at(index.column())).keyList.isEmpty();
        return isNumericKind(int(kind)) && !picked ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (section < 0 || section >= m_rows)
            return {};
        if (role == Qt::DisplayRole)
            return section + 1;
        return {};
    }
    if (section < 0 || section >= m_visible.size())
        return {};
    const GridColumn &c = m_columns.at(m_visible.at(section));
    switch (role) {
    case Qt::DisplayRole:
        return (c.title.isEmpty() ? c.field : c.title)
            + markerText(m_markers.value(c.field.toLower(), SortMarker::None));
    case Qt::ToolTipRole:
        return m_hint.isEmpty() ? QVariant() : QVariant(m_hint);
    case Qt::TextAlignmentRole:
        return QVariant(Qt::AlignCenter);
    default:
        return {};
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    hostdb::Dataset *ds = dataset();
    const int fi = datasetField(index.column());
    // The order matters: fi is also -1 for a column out of range, so the lookup in m_visible is
    // reached only with a valid column.
    if (m_readOnly || !ds || ds->isReadOnly() || fi < 0
        || m_columns.at(m_visible.at(index.column())).readOnly)
        return f;
    // Checkable but not editable, so that views toggle the box instead of opening a text editor.
    if (FieldKind(m_kinds.at(index.column())) == FieldKind::Boolean)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Set ahead of all checks, so that each early return reports Row unless a more exact reason
    // replaces it.
    m_refusal = Refusal::Row;
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    hostdb::Dataset *ds = dataset();
    const int col = index.column();
    const auto kind = FieldKind(m_kinds.at(col));
    QVariant v;
    if (role == Qt::CheckStateRole) {
        if (kind != FieldKind::Boolean)
            return false;
        v = value.toInt() == Qt::Checked;
    } else if (role == Qt::EditRole) {
        // A Boolean may arrive as a real bool and is taken directly; anything else goes through
        // textToValue as text.
        if (kind == FieldKind::Boolean && value.metaType().id() == QMetaType::Bool) {
            v = value;
        } else if (!textToValue(value.toString(), int(kind), &v)) {
            m_refusal = Refusal::Text;
            messages().messageDlg(
                kind == FieldKind::DateTime ? kDateOnly : kNumberOnly, MsgType::Warning, OK, OK);
            return false;
        }
    } else {
        return false;
    }
    // Same value as stored: nothing to write, no edit state.
    const QVariant old = ds->value(index.row(), m_fieldIndex.at(col));
    // Null is compared separately because a null and an empty string both display as nothing.
    // Typing 1.50 over a stored 1.5 in a Float field is no change and does not start an edit. Once
    // the dataset is in edit state the value is written even if equal.
    if (!ds->isEditing() && old.isNull() == v.isNull() && displayText(old) == displayText(v)) {
        m_refusal = Refusal::None;
        return true;
    }
    // A pending edit on another row has to be posted before the dataset moves. If the post fails,
    // the dataset is not moved and the new value is not written.
    if (ds->currentRow() != index.row()) {
        if (ds->isEditing() && !ds->post()) {
            messages().messageDlg(ds->lastError().userMessage, MsgType::Warning, OK, OK);
            return false;
        }
        ds->setCurrentRow(index.row());
    }
    if (!ds->isEditing() && !ds->edit()) {
        messages().messageDlg(ds->lastError().userMessage, MsgType::Warning, OK, OK);
        return false;
    }
    // A handler of the edit state (a rights check) may have cancelled the edit again; it has
    // told the user why.
    if (!ds->isEditing())
        return false;
    const QString field = m_columns.at(m_visible.at(col)).field;
    if (!ds->setValue(field, v)) {
        messages().messageDlg(ds->lastError().userMessage, MsgType::Warning, OK, OK);
        return false;
    }
    // The value now sits in the row being edited; posting it is left to postEdits.
    m_refusal = Refusal::None;
    emit dataChanged(index, index);
    return true;
}

bool GridModel::submit()
{
    // The views call submit() whenever their current row changes, also when the grid itself
    // follows the dataset; posting is done by the grid where a user leaves a row or presses
    // Enter (postEdits).
    return true;
}

// True also when there is nothing to post, so callers can use it as "free to leave the row". On
// false the user has already been told the dataset's error.
bool GridModel::postEdits()
{
    hostdb::Dataset *ds = dataset();
    if (!ds || !ds->isEditing())
        return true;
    if (!ds->post()) {
        messages().messageDlg(ds->lastError().userMessage, MsgType::Warning, OK, OK);
        return false;
    }
    return true;
}

} // namespace tessik
