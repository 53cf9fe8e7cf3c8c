// SidePanel: ticks that show or hide a grid's columns.

#include "sidepanel.h"
#include "grid.h"

#include <host/db/connection.h>

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tessik {

namespace {
// This user name skips the rights query in scrvisible(), so every listed field gets a tick. The
// comparison is exact.
const QString kAdministrator = QStringLiteral("系统管理员");
}

// Of the outside objects, the connection is a plain pointer and has to stay alive while
// scrvisible() can be called; the grid is guarded and reads as null once destroyed. boxes and
// captions are filled together, so the same index means the same field in both.
struct SidePanel::Private {
    hostdb::Connection *conn = nullptr;
    QPointer<Grid> grid;
    QWidget *list = nullptr;
    QScrollArea *scroll = nullptr;
    QVBoxLayout *listLayout = nullptr;
    QList<QCheckBox *> boxes;
    QStringList captions;
};

SidePanel::SidePanel(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    d->scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    d->list = new QWidget(scroll);
    d->listLayout = new QVBoxLayout(d->list);
    d->listLayout->setContentsMargins(4, 4, 4, 4);
    d->listLayout->setSpacing(2);
    // The stretch stays the last item of the layout and keeps the ticks at the top; scrvisible()
    // relies on it being there when it inserts.
    d->listLayout->addStretch(1);
    scroll->setWidget(d->list);
    layout->addWidget(scroll);
}

SidePanel::~SidePanel() = default;

void SidePanel::setConnection(hostdb::Connection *conn)
{
    d->conn = conn;
}
void SidePanel::setGrid(Grid *grid)
{
    d->grid = grid;
}

void SidePanel::scrvisible(const QString &user, const QString &table)
{
    // The old list goes before the early returns, so a blank table name or a failed query leaves
    // an empty panel, not the ticks of the previous table.
    qDeleteAll(d->boxes);
    d->boxes.clear();
    d->captions.clear();
    if (!d->conn || table.trimmed().isEmpty())
        return;
    // The null test is needed because in SQL a null compared with <> is not true, and fields
    // without a visibility entry would drop out.
    const hostdb::QueryResult fields
        = d->conn->query(QStringLiteral("select field_name, field_caption from f_system where "
                                        "lower(table_name)=lower(?) and (field_visible is null or "
                                        "field_visible<>?) order by field_index, Grid_index"),
            { table.trimmed(), QStringLiteral("隐藏") });
    if (!fields.ok())
        return;
    QStringList granted;
    if (user != kAdministrator) {
        const hostdb::QueryResult rights = d->conn->query(
            QStringLiteral("select mod_func from usermod where user_name=? and mod_type=? and "
                           "lower(mod_table)=lower(?)"),
            { user, QStringLiteral("字段"), table.trimmed() });
        if (rights.ok()) {
            for (const QVariantList &row : rights.rows)
                granted << row.value(0).toString().trimmed();
        }
    }
    for (const QVariantList &row : fields.rows) {
        const QString field = row.value(0).toString().trimmed();
        QString caption = row.value(1).toString().trimmed();
        if (field.isEmpty())
            continue;
        if (caption.isEmpty())
            caption = field;
        // Rights are matched by caption, not by field name; a field without a caption has to be
        // granted under its field name, which was put in its place above.
        if (!granted.isEmpty() && !granted.contains(caption))
            continue;
        auto *box = new QCheckBox(caption, d->list);
        box->setObjectName(QStringLiteral("scr_") + field);
        // A field the grid has no column for starts unticked.
        bool shown = false;
        if (d->grid) {
            for (const GridColumn &c : d->grid->columns()) {
                if (c.field.compare(field, Qt::CaseInsensitive) == 0)
                    shown = c.visible;
            }
        }
        // The state is set before toggled is connected, so building the list does not write back
        // to the grid.
        box->setChecked(shown);
        // The grid is looked up at the time of the toggle, so a later setGrid() also redirects the
        // ticks already shown.
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            if (d->grid)
                d->grid->setColumnVisible(field, on);
        });
        // Inserts just before the stretch and keeps the query's order: with two ticks present
        // count() is 3, and the new one goes in at index 2.
        d->listLayout->insertWidget(d->listLayout->count() - 1, box);
        d->boxes << box;
        d->captions << caption;
    }
    // Wide enough for the longest caption and the scroll bar: no caption is cut off.
    d->scroll->setMinimumWidth(d->list->sizeHint().width()
        + d->scroll->verticalScrollBar()->sizeHint().width() + 2 * d->scroll->frameWidth());
}

QStringList SidePanel::fieldCaptions() const
{
    return d->captions;
}

} // namespace tessik
