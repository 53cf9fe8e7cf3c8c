// Navigator: the button bar over a dataset.

#include "navigator.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/messages.h>

#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>

namespace tessik {

namespace {

// Custom buttons are numbered from this value on, so changing it shifts their indexes too.
constexpr int kButtonCount = 12;

// This is the order on the bar. The constructor fills the button and caption arrays by position
// here, while the other methods read them by int(NavButton), so the position of each entry must
// equal its enumerator value.
const NavButton kAll[kButtonCount] = { NavButton::Insert, NavButton::Delete, NavButton::Edit,
    NavButton::Post, NavButton::Cancel, NavButton::Refresh, NavButton::First, NavButton::Prior,
    NavButton::Next, NavButton::Last, NavButton::Help, NavButton::Close };

// These are the buttons that editor mode hands over to the datasetEditor signal instead of the
// dataset.
bool isEditButton(NavButton b)
{
    return b == NavButton::Insert || b == NavButton::Delete || b == NavButton::Edit
        || b == NavButton::Post || b == NavButton::Cancel;
}

bool isMoveButton(NavButton b)
{
    return b == NavButton::First || b == NavButton::Prior || b == NavButton::Next
        || b == NavButton::Last;
}

// "取消(&C)" and "&Cancel" compare as "取消" and "Cancel".
QString plainCaption(const QString &caption)
{
    QString s = caption;
    const int open = s.indexOf(QStringLiteral("(&"));
    // In "保存(&S)" the bracket opens at 2 and closes at 5, so 5 - 2 + 1 = 4 characters go. Without
    // a closing bracket only the "&" is dropped: "Save(&S" becomes "Save(S".
    if (open >= 0 && s.indexOf(QLatin1Char(')'), open) > open)
        s.remove(open, s.indexOf(QLatin1Char(')'), open) - open + 1);
    s.remove(QLatin1Char('&'));
    return s.trimmed();
}

} // namespace

struct Navigator::Private {
    // Turns null by itself when the source is deleted, so every use tests it first.
    QPointer<hostdb::DataSource> source;
    // Kept apart from datasetLinks because a source can switch to another dataset, and then only
    // the dataset's connections must be renewed.
    QList<QMetaObject::Connection> links;
    QList<QMetaObject::Connection> datasetLinks;
    QToolButton *buttons[kButtonCount] = {};
    QString captions[kButtonCount];
    QList<QToolButton *> custom;
    QList<NavButton> visible;
    bool editorMode = false;
    QString curCaption;
    QHBoxLayout *layout = nullptr;
};

Navigator::Navigator(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>())
{
    d->layout = new QHBoxLayout(this);
    d->layout->setContentsMargins(0, 0, 0, 0);
    d->layout->setSpacing(2);
    for (int i = 0; i < kButtonCount; ++i) {
        const NavButton b = kAll[i];
        auto *button = new QToolButton(this);
        d->captions[i] = defaultCaption(b);
        button->setText(d->captions[i]);
        button->setObjectName(QStringLiteral("nav_") + d->captions[i]);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setMinimumWidth(44);
        connect(button, &QToolButton::clicked, this, [this, b] { press(b); });
        d->buttons[i] = button;
        d->layout->addWidget(button);
        d->visible << b;
    }
    // The stretch must stay the last layout item, since addCustomButton inserts just before it.
    d->layout->addStretch(1);
    updateButtons();
}

// Defined here because destroying the unique_ptr needs the complete Private type.
Navigator::~Navigator() = default;

QString Navigator::defaultCaption(NavButton button)
{
    switch (button) {
    case NavButton::Insert:
        return QStringLiteral("新增");
    case NavButton::Delete:
        return QStringLiteral("删除");
    case NavButton::Edit:
        return QStringLiteral("修改");
    case NavButton::Post:
        return QStringLiteral("保存");
    case NavButton::Cancel:
        return QStringLiteral("取消");
    case NavButton::Refresh:
        return QStringLiteral("刷新");
    case NavButton::First:
        return QStringLiteral("首条");
    case NavButton::Prior:
        return QStringLiteral("上条");
    case NavButton::Next:
        return QStringLiteral("下条");
    case NavButton::Last:
        return QStringLiteral("末条");
    case NavButton::Help:
        return QStringLiteral("帮助");
    case NavButton::Close:
        return QStringLiteral("关闭");
    }
    return {};
}

// The old connections are dropped first, so setting a source twice doesn't connect it twice. A
// null source is allowed and leaves the dataset buttons disabled.
void Navigator::setDataSource(hostdb::DataSource *source)
{
    for (const auto &c : std::as_const(d->links))
        disconnect(c);
    d->links.clear();
    d->source = source;
    // Run once below and again at each datasetChanged. It reads d->source when it runs, so it
    // captures nothing but this.
    auto relinkDataset = [this] {
        for (const auto &c : std::as_const(d->datasetLinks))
            disconnect(c);
        d->datasetLinks.clear();
        if (hostdb::Dataset *ds = d->source ? d->source->dataset() : nullptr) {
            d->datasetLinks << connect(
                ds, &hostdb::Dataset::opened, this, &Navigator::updateButtons);
            d->datasetLinks << connect(
                ds, &hostdb::Dataset::closed, this, &Navigator::updateButtons);
            d->datasetLinks << connect(
                ds, &hostdb::Dataset::stateChanged, this, &Navigator::updateButtons);
        }
        updateButtons();
    };
    if (source) {
        d->links << connect(source, &hostdb::DataSource::datasetChanged, this, relinkDataset);
        d->links << connect(
            source, &hostdb::DataSource::dataChange, this, &Navigator::updateButtons);
        d->links << connect(
            source, &hostdb::DataSource::stateChange, this, &Navigator::updateButtons);
        d->links << connect(
            source, &hostdb::DataSource::currentChanged, this, &Navigator::updateButtons);
        // Qt clears QPointers before it emits destroyed, so updateButtons already finds no source
        // and disables the dataset buttons.
        d->links << connect(source, &QObject::destroyed, this, &Navigator::updateButtons);
    }
    // Also needed for a null source, to let go of the previous dataset.
    relinkDataset();
}

hostdb::DataSource *Navigator::dataSource() const
{
    return d->source;
}

// The given list only says which buttons show; their order stays that of kAll, and duplicates have
// no effect.
void Navigator::setVisibleButtons(const QList<NavButton> &buttons)
{
    d->visible.clear();
    for (NavButton b : kAll) {
        const bool on = buttons.contains(b);
        if (on)
            d->visible << b;
        d->buttons[int(b)]->setVisible(on);
    }
}

QList<NavButton> Navigator::visibleButtons() const
{
    return d->visible;
}
bool Navigator::isButtonVisible(NavButton button) const
{
    return d->visible.contains(button);
}

void Navigator::setCaption(NavButton button, const QString &caption)
{
    d->captions[int(button)] = caption;
    d->buttons[int(button)]->setText(caption);
    // The object name follows the caption without its mnemonic, so "保存(&S)" gives "nav_保存". Code
    // that finds the button by name must use the new one.
    d->buttons[int(button)]->setObjectName(QStringLiteral("nav_") + plainCaption(caption));
}

QString Navigator::caption(NavButton button) const
{
    return d->captions[int(button)];
}
QAbstractButton *Navigator::button(NavButton button) const
{
    return d->buttons[int(button)];
}

// Compares captions with and without mnemonics, built-in buttons before custom ones. The first
// match decides: if it is disabled the result is false and no later button is tried. True means
// that the button was pressed, not that its action succeeded.
bool Navigator::pressCaption(const QString &caption)
{
    const QString wanted = plainCaption(caption);
    // Goes by the list of visible buttons rather than the widgets' state, so it also works while
    // the bar itself isn't on screen.
    for (NavButton b : std::as_const(d->visible)) {
        const QString c = d->captions[int(b)];
        if (c == caption || plainCaption(c) == wanted) {
            if (!d->buttons[int(b)]->isEnabled())
                return false;
            press(b);
            return true;
        }
    }
    for (int i = 0; i < d->custom.size(); ++i) {
        QToolButton *cb = d->custom.at(i);
        if (cb->isHidden() || (cb->text() != caption && plainCaption(cb->text()) != wanted))
            continue;
        if (!cb->isEnabled())
            return false;
        cb->click();
        return true;
    }
    return false;
}

void Navigator::press(NavButton button)
{
    // Set before any signal goes out, so handlers can already read curCaption.
    d->curCaption = d->captions[int(button)];
    hostdb::Dataset *ds = d->source ? d->source->dataset() : nullptr;
    auto report
        = [ds] { messages().messageDlg(ds->lastError().userMessage, MsgType::Warning, OK, OK); };
    // In editor mode the dataset isn't touched here for the edit buttons; the receiver of
    // datasetEditor does the work. Moving and refreshing still act on the dataset directly.
    if (isEditButton(button) && d->editorMode) {
        emit datasetEditor(button);
    } else if (ds
        && (isEditButton(button) || isMoveButton(button) || button == NavButton::Refresh)) {
        // Leaving the row (moving, refreshing, a new row) saves it first.
        const bool leaves
            = isMoveButton(button) || button == NavButton::Refresh || button == NavButton::Insert;
        bool go = true;
        // When saving fails, the error is shown and the requested action is dropped, so the user
        // stays on the row with the edits.
        if (leaves && ds->isEditing() && !ds->post()) {
            report();
            go = false;
        }
        if (go) {
            switch (button) {
            case NavButton::Insert:
                if (!ds->append())
                    report();
                break;
            case NavButton::Delete:
                // The tests run from left to right: an empty dataset asks nothing, and deleteRow
                // runs only after a Yes.
                if (!ds->isEmpty()
                    && messages().messageDlg(QStringLiteral("确定要删除当前记录吗？"),
                           MsgType::Confirmation, Yes | No, Yes)
                        == Yes
                    && !ds->deleteRow())
                    report();
                break;
            case NavButton::Edit:
                // A row already being edited is left alone, so pressing again causes no error.
                if (!ds->isEditing() && !ds->edit())
                    report();
                break;
            case NavButton::Post:
                if (ds->isEditing() && !ds->post())
                    report();
                break;
            case NavButton::Cancel:
                ds->cancel();
                break;
            case NavButton::Refresh:
                if (ds->isOpen() && !ds->refresh())
                    report();
                break;
            case NavButton::First:
                ds->first();
                break;
            case NavButton::Prior:
                ds->prior();
                break;
            case NavButton::Next:
                ds->next();
                break;
            case NavButton::Last:
                ds->last();
                break;
            default:
                break;
            }
        }
    }
    // Sent for every button, also after a failed or declined action, so a receiver can't take it
    // as success. For Help and Close it is the only effect apart from the refreshed buttons.
    emit clicked(button);
    updateButtons();
}

// Editor mode also changes which buttons are enabled: inserting, deleting and editing become
// available even on a read-only dataset.
void Navigator::setEditorMode(bool on)
{
    d->editorMode = on;
    updateButtons();
}

bool Navigator::editorMode() const
{
    return d->editorMode;
}
QString Navigator::curCaption() const
{
    return d->curCaption;
}

int Navigator::addCustomButton(const QString &caption)
{
    // The first custom button gets 12, the next 13, so these indexes never collide with the
    // built-in ones.
    const int index = kButtonCount + int(d->custom.size());
    auto *button = new QToolButton(this);
    button->setText(caption);
    button->setObjectName(QStringLiteral("nav_") + plainCaption(caption));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMinimumWidth(44);
    // The caption is captured by value, so the signal keeps reporting this text even if the
    // button's text is changed later.
    connect(button, &QToolButton::clicked, this, [this, index, caption] {
        d->curCaption = caption;
        emit customClicked(index, caption);
    });
    d->layout->insertWidget(d->layout->count() - 1, button);
    d->custom << button;
    return index;
}

QAbstractButton *Navigator::customButton(int index) const
{
    // Index 12 is entry 0. An index of a built-in button or one past the end yields null.
    return d->custom.value(index - kButtonCount, nullptr);
}

// Sets all built-in buttons from the dataset's current state, and runs after each signal that can
// change it. Without an open dataset only Help and Close stay enabled.
void Navigator::updateButtons()
{
    hostdb::Dataset *ds = d->source ? d->source->dataset() : nullptr;
    const bool open = ds && ds->isOpen();
    // From here on a null dataset is covered by open: editing becomes false and empty true without
    // reading ds, and that in turn skips the reads in the lines below.
    const bool editing = open && ds->isEditing();
    const bool empty = !open || ds->isEmpty();
    const bool canModify = open && (d->editorMode || !ds->isReadOnly());
    // With 5 rows, row 4 is the last because 4 >= 5 - 1. With a single row both ends apply, so all
    // four move buttons are off.
    const bool atFirst = empty || ds->bof() || ds->currentRow() <= 0;
    const bool atLast = empty || ds->eof() || ds->currentRow() >= ds->rowCount() - 1;
    auto set = [this](NavButton b, bool on) { d->buttons[int(b)]->setEnabled(on); };
    set(NavButton::Insert, canModify);
    set(NavButton::Delete, canModify && !empty);
    set(NavButton::Edit, canModify && !empty && !editing);
    set(NavButton::Post, editing);
    set(NavButton::Cancel, editing);
    set(NavButton::Refresh, open);
    set(NavButton::First, open && !atFirst);
    set(NavButton::Prior, open && !atFirst);
    set(NavButton::Next, open && !atLast);
    set(NavButton::Last, open && !atLast);
    set(NavButton::Help, true);
    set(NavButton::Close, true);
}

} // namespace tessik
