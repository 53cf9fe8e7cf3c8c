// EntryPanel: a data-entry panel built from field dictionary rows.

#include "entrypanel.h"
#include "fieldeditors.h"
#include "flowlayout.h"

#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/messages.h>

#include <QPointer>

namespace tessik {

// Keeps a column of field editors in step with the current row of a data source. ControlCreate
// builds the editors from dictionary rows and gives each a writer; the source's signals lead to
// refreshValues or, for one named field, to that editor alone. In the other direction an editor's
// commit calls its writer, which opens the dataset and starts an edit or insert if needed before
// it sets the field. Private holds the state both directions share, and its source pointer becomes
// null when the source is destroyed.
struct EntryPanel::Private {
    QPointer<hostdb::DataSource> source;
    QList<QMetaObject::Connection> links;
    // Borrowed from the caller and not deleted here, so it must stay valid for as long as
    // ControlCreate may query it.
    hostdb::Connection *conn = nullptr;
    QString user;
    QWidget *container = nullptr;
    FlowLayout *flow = nullptr;
    QList<BasicFieldEditor *> editors;

    hostdb::Dataset *dataset() const { return source ? source->dataset() : nullptr; }
    QVariant valueOf(const QString &field) const
    {
        hostdb::Dataset *ds = dataset();
        // A non-null dataset implies a non-null source, so the order of these tests protects the
        // isEnabled() call.
        if (!ds || !ds->isOpen() || !source->isEnabled() || !ds->hasField(field))
            return {};
        // An empty dataset has no row to read unless a new one is being entered; the invalid value
        // makes the editors show blank.
        if (ds->isEmpty() && !ds->isEditing())
            return {};
        return ds->value(field);
    }
};

EntryPanel::EntryPanel(QWidget *parent)
    : QScrollArea(parent)
    , d(std::make_unique<Private>())
{
    d->container = new QWidget(this);
    d->container->setObjectName(QStringLiteral("entryArea"));
    d->flow = new FlowLayout(d->container, 6);
    d->flow->setContentsMargins(6, 6, 6, 6);
    setWidget(d->container);
    // The container follows the viewport's width, so the flow layout wraps the editors and no
    // horizontal scrolling is needed.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::StyledPanel);
}

EntryPanel::~EntryPanel()
{
    // Private is destroyed before the QObject base drops its connections, so the lambdas that use
    // d must be cut off here first.
    for (const auto &c : std::as_const(d->links))
        disconnect(c);
    // an editor losing the focus while the panel goes writes nothing any more
    for (BasicFieldEditor *e : std::as_const(d->editors))
        e->writer = nullptr;
    // The editors are children of the container and are deleted with it; the list then holds
    // dangling pointers until it is cleared.
    delete d->container;
    d->editors.clear();
}

void EntryPanel::SetDataSource(hostdb::DataSource *source)
{
    for (const auto &c : std::as_const(d->links))
        disconnect(c);
    d->links.clear();
    d->source = source;
    if (source) {
        d->links << connect(
            source, &hostdb::DataSource::dataChange, this, [this](const QString &field) {
                // An empty field name stands for a change of the whole row.
                if (field.isEmpty()) {
                    refreshValues();
                    return;
                }
                // The cast holds because editor() returns entries of d->editors, which are
                // BasicFieldEditor objects.
                if (BasicFieldEditor *e = static_cast<BasicFieldEditor *>(editor(field)))
                    e->showValue(d->valueOf(e->def.field));
            });
        d->links << connect(
            source, &hostdb::DataSource::currentChanged, this, [this](int) { refreshValues(); });
        d->links << connect(
            source, &hostdb::DataSource::datasetChanged, this, [this] { refreshValues(); });
        d->links << connect(source, &hostdb::DataSource::stateChange, this, [this] {
            // a cancelled edit shows the stored values again
            hostdb::Dataset *ds = d->dataset();
            // Entering edit mode triggers no refresh here, because showing the stored values would
            // wipe text typed in other editors and not yet committed.
            if (ds && !ds->isEditing())
                refreshValues();
        });
    }
    // Also runs after detaching: without a source valueOf returns invalid values, so the editors
    // go blank.
    refreshValues();
}

hostdb::DataSource *EntryPanel::dataSource() const
{
    return d->source;
}
void EntryPanel::SetADOConnection(hostdb::Connection *conn)
{
    d->conn = conn;
}
void EntryPanel::SetCur_user(const QString &user)
{
    d->user = user;
}
QString EntryPanel::curUser() const
{
    return d->user;
}

namespace {

// f_system rows into FieldDefs; false when the statement fails.
bool readFields(hostdb::Connection *conn, const QString &sql, const hostdb::Params &params,
    QList<FieldDef> *out)
{
    if (!conn)
        return false;
    const hostdb::QueryResult r = conn->query(sql, params);
    if (!r.ok())
        return false;
    // Finds a column by name whatever its case, or -1. Only field_name is required; other missing
    // columns leave an empty text or 0.
    auto col = [&r](const char *name) {
        for (int i = 0; i < r.columns.size(); ++i) {
            if (r.columns.at(i).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    };
    const int cTable = col("table_name"), cField = col("field_name"),
              cCaption = col("field_caption"), cType = col("field_type"),
              cWidth = col("field_width"), cVisible = col("field_visible"),
              cIndex = col("field_index");
    if (cField < 0)
        return false;
    auto text = [](const QVariantList &row, int c) {
        return c >= 0 && !row.value(c).isNull() ? row.value(c).toString().trimmed() : QString();
    };
    for (const QVariantList &row : r.rows) {
        FieldDef f;
        f.table = text(row, cTable);
        f.field = text(row, cField);
        f.caption = text(row, cCaption);
        f.type = text(row, cType);
        f.width = cWidth >= 0 ? row.value(cWidth).toInt() : 0;
        f.visible = text(row, cVisible);
        f.index = cIndex >= 0 ? row.value(cIndex).toInt() : 0;
        // A row without a field name could not be bound to the dataset, so it is skipped.
        if (!f.field.isEmpty())
            out->append(f);
    }
    return true;
}

} // namespace

QList<FieldDef> EntryPanel::loadFields(
    hostdb::Connection *conn, const QString &sql, const hostdb::Params &params)
{
    QList<FieldDef> out;
    // The result is dropped: a failed query and one without rows both give an empty list.
    readFields(conn, sql, params, &out);
    return out;
}

bool EntryPanel::ControlCreate(const QString &sql, const hostdb::Params &params)
{
    QList<FieldDef> fields;
    if (!readFields(d->conn, sql, params, &fields)) {
        // The old editors go even when the query fails, so the panel ends up empty instead of
        // showing fields of an earlier dictionary.
        ControlFree();
        return false;
    }
    ControlCreate(fields);
    return true;
}

void EntryPanel::ControlCreate(const QList<FieldDef> &fields)
{
    ControlFree();
    for (const FieldDef &f : fields) {
        BasicFieldEditor *e = BasicFieldEditor::create(f, d->container);
        // Image fields get no editor, so the panel can hold fewer editors than there are rows.
        if (!e)
            continue;
        // Returning false makes commit() keep its old baseline, so the typed text still counts as
        // changed and is tried again at the next commit.
        e->writer = [this](FieldEditor *editor, const QVariant &value) {
            hostdb::Dataset *ds = d->dataset();
            if (!ds || !d->source->isEnabled())
                return false; // a panel without data keeps what is typed to itself
            if (!ds->isOpen() && !ds->open()) {
                messages().messageDlg(ds->lastError().userMessage, MsgType::Warning, OK, OK);
                return false;
            }
            if (!ds->isEditing()) {
                // With no row to edit, the first value typed starts a new record; later values
                // find the dataset already editing and go into the same one.
                const bool ok = ds->isEmpty() ? ds->append() : ds->edit();
                if (!ok) {
                    messages().messageDlg(ds->lastError().userMessage, MsgType::Warning, OK, OK);
                    return false;
                }
            }
            if (!ds->setValue(editor->def.field, value)) {
                messages().messageDlg(ds->lastError().userMessage, MsgType::Warning, OK, OK);
                return false;
            }
            return true;
        };
        connect(e, &FieldEditor::committed, this, &EntryPanel::fieldCommitted);
        d->flow->addWidget(e);
        e->show();
        d->editors << e;
    }
    refreshValues();
    d->container->updateGeometry();
}

void EntryPanel::ControlFree()
{
    for (BasicFieldEditor *e : std::as_const(d->editors)) {
        d->flow->removeWidget(e);
        e->hide();
        // Deletion waits for the event loop, so until then the hidden editor still exists as a
        // child of the container.
        e->setObjectName(QString()); // a freed editor is never found by name again
        e->deleteLater(); // it may be the one whose signal is running
    }
    d->editors.clear();
}

bool EntryPanel::setmyfocus(const QString &field)
{
    FieldEditor *e = editor(field);
    if (!e)
        return false;
    // Scrolls first, so that the focused field is in view.
    ensureWidgetVisible(e);
    e->editWidget()->setFocus(Qt::OtherFocusReason);
    return true;
}

QList<FieldEditor *> EntryPanel::editors() const
{
    QList<FieldEditor *> out;
    for (BasicFieldEditor *e : d->editors)
        out << e;
    return out;
}

// Returns the first match in panel order when two rows name the same field; " Price " finds
// "price".
FieldEditor *EntryPanel::editor(const QString &field) const
{
    const QString f = field.trimmed();
    for (BasicFieldEditor *e : d->editors) {
        if (e->def.field.trimmed().compare(f, Qt::CaseInsensitive) == 0)
            return e;
    }
    return nullptr;
}

FieldEditor *EntryPanel::invalidEditor() const
{
    for (BasicFieldEditor *e : d->editors) {
        // Judged by parsing the present text, so it also finds text that was typed but not yet
        // committed.
        if (e->holdsInvalidText())
            return e;
    }
    return nullptr;
}

// Replaces whatever the editors show, including uncommitted text, and makes the shown text their
// new baseline.
void EntryPanel::refreshValues()
{
    for (BasicFieldEditor *e : std::as_const(d->editors))
        e->showValue(d->valueOf(e->def.field));
}

} // namespace tessik
