// MyDesign and its dialog: the field dictionary of one table, as the administrator sets it.

#include "mydesign.h"

#include <host/db/connection.h>
#include <host/db/transaction.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tessik {

namespace {

const QString kAdministrator = QStringLiteral("系统管理员");
// These two are both the text shown in the grid and the value stored in field_visible, so changing
// one changes what is read and written in the dictionary.
const QString kShown = QStringLiteral("显示");
const QString kHidden = QStringLiteral("隐藏");

// The choices of the type box, in this order. designTypeOfColumn and designColumnType use the same
// spellings; a type added here but not there would be refused by save for a new item.
const QStringList &typeTexts()
{
    static const QStringList types = { QStringLiteral("字符型"), QStringLiteral("货币型"), QStringLiteral("数值型"),
        QStringLiteral("整数型"), QStringLiteral("日期时间型") };
    return types;
}

QString stateText(DesignItem::State s)
{
    switch (s) {
    case DesignItem::Registered: return QString();
    case DesignItem::Unregistered: return QStringLiteral("未登记");
    case DesignItem::New: return QStringLiteral("新增");
    case DesignItem::Missing: return QStringLiteral("表中没有此列");
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

} // namespace

QString designTypeOfColumn(const QString &declaredType)
{
    switch (hostdb::kindOfDeclaredType(declaredType)) {
    case hostdb::FieldKind::Money: return QStringLiteral("货币型");
    case hostdb::FieldKind::Float: return QStringLiteral("数值型");
    case hostdb::FieldKind::Integer: return QStringLiteral("整数型");
    case hostdb::FieldKind::DateTime: return QStringLiteral("日期时间型");
    // Any other kind of column counts as text.
    default: return QStringLiteral("字符型");
    }
}

// The reverse way, from dictionary type to SQL type. The width matters only for text and is held
// to 1 to 255: 0 gives nvarchar(1), 300 gives nvarchar(255). An empty result means that no column
// can be made of this type, which save checks before it writes anything.
QString designColumnType(const QString &dictionaryType, int width)
{
    const QString t = dictionaryType.trimmed();
    if (t == u"字符型")
        return QStringLiteral("nvarchar(%1)").arg(qBound(1, width, 255));
    if (t == u"货币型")
        return QStringLiteral("money");
    if (t == u"数值型")
        return QStringLiteral("float");
    if (t == u"整数型")
        return QStringLiteral("int");
    // The second spelling isn't offered in the type box but is accepted when it comes from the
    // dictionary.
    if (t == u"日期时间型" || t == u"日期型")
        return QStringLiteral("datetime");
    return QString();
}

// --- the dialog ------------------------------------------------------------------------------

DesignForm::DesignForm(hostdb::Connection *conn, const QString &table, QWidget *parent)
    : QDialog(parent)
    , m_conn(conn)
    , m_table(table.trimmed())
{
    setObjectName(QStringLiteral("DesignForm"));
    auto *layout = new QVBoxLayout(this);
    // The seven columns must stay in the order of the texts in fillRow.
    m_grid = new QTableWidget(0, 7, this);
    m_grid->setObjectName(QStringLiteral("DesignGrid"));
    m_grid->setHorizontalHeaderLabels({ QStringLiteral("字段名"), QStringLiteral("标题"), QStringLiteral("类型"),
        QStringLiteral("宽度"), QStringLiteral("显示"), QStringLiteral("顺序"), QStringLiteral("状态") });
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are for display only. Changes go through the edit fields below the grid and takeEdits,
    // which keeps m_items and the grid in step.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_grid, 1);

    auto *edits = new QHBoxLayout;
    m_fieldLabel = new QLabel(this);
    m_fieldLabel->setObjectName(QStringLiteral("DesignField"));
    m_fieldLabel->setMinimumWidth(90);
    edits->addWidget(m_fieldLabel);
    auto *form = new QFormLayout;
    m_caption = new QLineEdit(this);
    m_caption->setObjectName(QStringLiteral("DesignCaption"));
    m_caption->setMaxLength(50);
    form->addRow(QStringLiteral("标题"), m_caption);
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("DesignType"));
    m_type->addItems(typeTexts());
    form->addRow(QStringLiteral("类型"), m_type);
    edits->addLayout(form, 1);
    auto *form2 = new QFormLayout;
    m_width = new QSpinBox(this);
    m_width->setObjectName(QStringLiteral("DesignWidth"));
    m_width->setRange(1, 255);
    form2->addRow(QStringLiteral("宽度"), m_width);
    m_order = new QSpinBox(this);
    m_order->setObjectName(QStringLiteral("DesignOrder"));
    m_order->setRange(0, 999);
    form2->addRow(QStringLiteral("顺序"), m_order);
    edits->addLayout(form2);
    m_shown = new QCheckBox(QStringLiteral("显示"), this);
    m_shown->setObjectName(QStringLiteral("DesignVisible"));
    edits->addWidget(m_shown);
    layout->addLayout(edits);

    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("新增项目"), this);
    add->setObjectName(QStringLiteral("DesignAdd"));
    auto *ok = new QPushButton(QStringLiteral("保存"), this);
    ok->setObjectName(QStringLiteral("DesignOk"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("DesignCancel"));
    buttons->addWidget(add);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Buttons in a QDialog are auto-default, so Enter in the caption field would press one of
    // them. Turned off for all three.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    add->setAutoDefault(false);

    // Choosing a row fills the edit fields, and changing a field writes back to the item.
    // textEdited and activated come only from the user, but valueChanged and toggled also fire
    // when showCurrent sets the values, which is why m_loading exists.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] { showCurrent(); });
    connect(m_caption, &QLineEdit::textEdited, this, [this] { takeEdits(); });
    connect(m_type, &QComboBox::activated, this, [this] { takeEdits(); });
    connect(m_width, &QSpinBox::valueChanged, this, [this] { takeEdits(); });
    connect(m_order, &QSpinBox::valueChanged, this, [this] { takeEdits(); });
    connect(m_shown, &QCheckBox::toggled, this, [this] { takeEdits(); });
    connect(add, &QPushButton::clicked, this, [this] {
        QInputDialog box(this);
        box.setObjectName(QStringLiteral("DesignFieldName"));
        box.setWindowTitle(QStringLiteral("新增项目"));
        box.setLabelText(QStringLiteral("新项目的字段名（字母、数字、下划线，不以数字开头）："));
        if (box.exec() == QDialog::Accepted)
            addItem(box.textValue().trimmed());
    });
    // After a failed save the dialog stays open with the edits intact.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Last, because it fills the grid and the edit fields and counts on their connections.
    load();
    resize(720, 460);
}

DesignForm::~DesignForm() = default;

// Builds the item list from two sources: first the dictionary rows of f_system, matched to the
// table's real columns, then the columns the dictionary lacks. Runs at the start and again after
// each successful save, dropping whatever was in the list.
void DesignForm::load()
{
    m_items.clear();
    if (!m_conn || !hostdb::Connection::isIdentifier(m_table))
        return;
    setWindowTitle(QStringLiteral("项目设置 - %1").arg(m_table));
    const auto columns = m_conn->columns(m_table);
    QHash<QString, hostdb::ColumnInfo> columnOf;
    QStringList columnOrder;
    // Without a column list no dictionary row finds its column, and all of them are marked
    // Missing.
    if (columns)
        for (const hostdb::ColumnInfo &c : *columns) {
            // Names are matched in lower case, so different spellings in dictionary and table
            // still meet. The hash has no order, hence the separate list in table order.
            columnOf.insert(c.name.toLower(), c);
            columnOrder << c.name;
        }
    const hostdb::QueryResult dict = m_conn->query(
        QStringLiteral("select field_name, field_caption, field_type, field_width, field_visible, field_index, "
                       "table_caption, mod_parent from f_system where table_name=? order by field_index, Grid_index"),
        { m_table });
    // If the dictionary has a field twice, the first row in the query's order wins and later ones
    // are skipped.
    QSet<QString> seen;
    int maxOrder = 0;
    for (const QVariantList &row : dict.rows) {
        const QString field = row.value(0).toString().trimmed();
        if (field.isEmpty() || seen.contains(field.toLower()))
            continue;
        seen.insert(field.toLower());
        DesignItem item;
        const auto it = columnOf.constFind(field.toLower());
        // The table's own spelling is preferred. The dictionary's is used only when there is no
        // such column.
        item.field = it == columnOf.constEnd() ? field : it->name;
        item.caption = row.value(1).toString().trimmed();
        item.type = row.value(2).toString().trimmed();
        // A null or non-numeric width reads as 0 and becomes 1, the lowest value the width field
        // accepts.
        item.width = qMax(1, row.value(3).toInt());
        item.visibleText = row.value(4).toString().trimmed();
        // Only the exact hidden text hides a field; an empty or other text counts as shown. The
        // original text is kept so that save can write it back.
        item.shown = item.visibleText != kHidden;
        item.order = row.value(5).toInt();
        item.state = it == columnOf.constEnd() ? DesignItem::Missing : DesignItem::Registered;
        maxOrder = qMax(maxOrder, item.order);
        // The first non-empty value found is kept for the whole table, also across a reload. save
        // writes it into each row it inserts.
        if (m_tableCaption.isEmpty())
            m_tableCaption = row.value(6).toString().trimmed();
        if (m_modParent.isEmpty())
            m_modParent = row.value(7).toString().trimmed();
        m_items << item;
    }
    // Columns the dictionary doesn't know start hidden and follow the highest order in use: with
    // orders 1, 2 and 5, two such columns get 6 and 7. They are only listed; save registers those
    // the user has changed.
    for (const QString &name : std::as_const(columnOrder)) {
        if (seen.contains(name.toLower()))
            continue;
        const hostdb::ColumnInfo c = columnOf.value(name.toLower());
        DesignItem item;
        item.field = c.name;
        item.caption = c.name;
        item.type = designTypeOfColumn(c.declaredType);
        item.width = item.type == u"字符型" ? 20 : 4;
        item.shown = false;
        item.visibleText = kHidden;
        item.order = ++maxOrder;
        item.state = DesignItem::Unregistered;
        m_items << item;
    }
    // Falls back from the dictionary to the module list and then to the bare table name, so later
    // inserts have a caption to write.
    if (m_tableCaption.isEmpty())
        m_tableCaption = tessik::GetSqlStr(QStringLiteral("select mod_name from f_moduinfo where mod_table=?"), m_conn,
            { m_table });
    if (m_tableCaption.isEmpty())
        m_tableCaption = m_table;
    if (!m_tableCaption.isEmpty())
        setWindowTitle(QStringLiteral("项目设置 - %1").arg(m_tableCaption));
    m_grid->setRowCount(int(m_items.size()));
    for (int r = 0; r < m_items.size(); ++r)
        fillRow(r);
    m_grid->resizeColumnsToContents();
    if (!m_items.isEmpty())
        m_grid->setCurrentCell(0, 0);
    // Called explicitly, because currentCellChanged doesn't fire when the current cell was already
    // 0,0, as after a save, or when there are no items. The fields would then show old values.
    showCurrent();
}

// Needs the row to exist in both m_items and the grid, so callers set the row count first. Cells
// are made on the first call and reused later; a star after the state marks an unsaved change.
void DesignForm::fillRow(int row)
{
    const DesignItem &item = m_items.at(row);
    const QStringList texts = { item.field, item.caption, item.type, QString::number(item.width),
        item.shown ? kShown : kHidden, QString::number(item.order),
        stateText(item.state) + (item.changed ? QStringLiteral(" *") : QString()) };
    for (int c = 0; c < texts.size(); ++c) {
        QTableWidgetItem *cell = m_grid->item(row, c);
        if (!cell) {
            cell = new QTableWidgetItem;
            m_grid->setItem(row, c, cell);
        }
        cell->setText(texts.at(c));
    }
}

// Ignores case and surrounding blanks, and gives -1 if there is no such field.
int DesignForm::rowOfField(const QString &field) const
{
    for (int r = 0; r < m_items.size(); ++r)
        if (m_items.at(r).field.compare(field.trimmed(), Qt::CaseInsensitive) == 0)
            return r;
    return -1;
}

bool DesignForm::chooseField(const QString &field)
{
    const int r = rowOfField(field);
    if (r < 0)
        return false;
    // Moving the current cell fires currentCellChanged, so the edit fields follow without a
    // further call.
    m_grid->setCurrentCell(r, 0);
    m_grid->scrollToItem(m_grid->item(r, 0));
    return true;
}

void DesignForm::showCurrent()
{
    const int r = m_grid->currentRow();
    const bool any = r >= 0 && r < m_items.size();
    // Setting the spin boxes and the check box fires their signals. Without this guard takeEdits
    // would run halfway through, mixing the previous item's field values into this one and marking
    // it as changed.
    m_loading = true;
    const DesignItem item = any ? m_items.at(r) : DesignItem();
    m_fieldLabel->setText(any ? item.field : QString());
    m_caption->setText(item.caption);
    const int t = m_type->findText(item.type);
    // A type from the dictionary that isn't among the standard ones is added to the box, so it is
    // shown as it stands. An empty type selects nothing.
    if (t < 0 && !item.type.isEmpty())
        m_type->addItem(item.type);
    m_type->setCurrentIndex(m_type->findText(item.type));
    m_width->setValue(item.width);
    m_order->setValue(item.order);
    m_shown->setChecked(item.shown);
    // A dictionary entry without a column in the table can be looked at but not changed.
    const bool editable = any && item.state != DesignItem::Missing;
    for (QWidget *w : std::initializer_list<QWidget *> { m_caption, m_width, m_order, m_shown })
        w->setEnabled(editable);
    // The column's type is the table's; only a new item chooses its own.
    m_type->setEnabled(any && item.state == DesignItem::New);
    m_loading = false;
}

// Takes over all fields whichever one changed. The item stays marked as changed even if the old
// value is typed back in.
void DesignForm::takeEdits()
{
    const int r = m_grid->currentRow();
    if (m_loading || r < 0 || r >= m_items.size())
        return;
    DesignItem &item = m_items[r];
    item.caption = m_caption->text().trimmed();
    // For an existing column the box only displays the type, so it isn't read back.
    if (item.state == DesignItem::New)
        item.type = m_type->currentText();
    item.width = m_width->value();
    item.order = m_order->value();
    item.shown = m_shown->isChecked();
    item.changed = true;
    fillRow(r);
}

// Adds the item to the list only; the column itself is created in save. True means the item was
// added and selected.
bool DesignForm::addItem(const QString &field)
{
    const QString name = field.trimmed();
    if (name.isEmpty())
        return false;
    // The name later goes into an alter table statement as plain text, so nothing but an
    // identifier may pass.
    if (!hostdb::Connection::isIdentifier(name) || name.size() > 50) {
        tessik::AlertMess(QStringLiteral("提示："),
            QStringLiteral("“%1”不能做字段名：只能用字母、数字和下划线，不以数字开头，最多 50 个字符。").arg(name));
        return false;
    }
    // Case doesn't count: with "Price" present, "price" is refused and the existing row is
    // selected instead.
    if (rowOfField(name) >= 0) {
        tessik::AlertMess(QStringLiteral("提示："), QStringLiteral("字段“%1”已经有了。").arg(name));
        chooseField(name);
        return false;
    }
    DesignItem item;
    item.field = name;
    item.caption = name;
    item.type = QStringLiteral("货币型");
    item.width = 4;
    item.shown = true;
    item.visibleText = kShown;
    // The new item goes to the end: with a highest order of 7 it gets 8, in an empty list 1.
    int maxOrder = 0;
    for (const DesignItem &i : std::as_const(m_items))
        maxOrder = qMax(maxOrder, i.order);
    item.order = maxOrder + 1;
    item.state = DesignItem::New;
    item.changed = true;
    // The item must be in the list before fillRow reads it, and the row must be filled before
    // chooseField scrolls to its cell. Selecting the row loads the edit fields, so the caption can
    // take the focus last.
    m_items << item;
    m_grid->setRowCount(int(m_items.size()));
    fillRow(int(m_items.size()) - 1);
    chooseField(name);
    m_caption->setFocus();
    m_caption->selectAll();
    return true;
}

// Checks everything first, then writes all changed items in one batch. On failure it shows a
// message, returns false and keeps the list with its change marks, so the user can correct it and
// save again; without a connection it returns false silently.
bool DesignForm::save()
{
    // Reset at the start, so a failed save doesn't leave the counts of an earlier one.
    m_added = m_changed = 0;
    if (!m_conn)
        return false;
    // Captions name the fields in the grids, in the rights and in imports: none empty, none
    // twice.
    QHash<QString, QString> byCaption;
    for (const DesignItem &item : std::as_const(m_items)) {
        // Registered and new items count even if untouched, since a changed caption may clash with
        // theirs. Unregistered ones count only when this save would register them; missing ones
        // don't count.
        const bool listed = item.state == DesignItem::Registered || item.state == DesignItem::New
            || (item.state == DesignItem::Unregistered && item.changed);
        if (!listed)
            continue;
        if (item.caption.isEmpty()) {
            tessik::AlertMess(QStringLiteral("提示："), QStringLiteral("字段“%1”的标题不能为空。").arg(item.field));
            chooseField(item.field);
            return false;
        }
        // Captions that differ only in case are duplicates too: "Qty" and "qty" clash. The hash
        // keeps the first field's name for the message.
        const QString key = item.caption.toLower();
        if (byCaption.contains(key)) {
            tessik::AlertMess(QStringLiteral("提示："),
                QStringLiteral("标题“%1”重复：字段 %2 和 %3。").arg(item.caption, byCaption.value(key), item.field));
            chooseField(item.field);
            return false;
        }
        byCaption.insert(key, item.field);
        if (item.state == DesignItem::New && designColumnType(item.type, item.width).isEmpty()) {
            tessik::AlertMess(QStringLiteral("提示："), QStringLiteral("字段“%1”的类型“%2”不能用于新增项目。").arg(item.field, item.type));
            return false;
        }
    }
    // New columns and dictionary rows share this batch, so an error at any item ends in a rollback
    // of the whole.
    hostdb::BatchTransaction batch(m_conn);
    if (!batch.isActive()) {
        tessik::AlertMess(QStringLiteral("提示："), QStringLiteral("项目没有保存：") + batch.lastError().userMessage);
        return false;
    }
    // Always returns false, so the loop can leave with return fail(r). The engine's own text is
    // shown only when there is no message meant for users.
    const auto fail = [&](const hostdb::DbResult &r) {
        batch.rollback();
        tessik::AlertMess(QStringLiteral("提示："),
            QStringLiteral("项目没有保存：") + (r.userMessage.isEmpty() ? r.engineMessage : r.userMessage));
        return false;
    };
    // Counted locally and handed to m_added and m_changed only after the commit, so rolled-back
    // work is never reported.
    int added = 0, changed = 0;
    for (DesignItem &item : m_items) {
        if (!item.changed || item.state == DesignItem::Missing)
            continue;
        // 不激活 stays as it was as long as the item is shown.
        const QString visible = !item.shown ? kHidden
            : (item.visibleText.isEmpty() || item.visibleText == kHidden) ? kShown : item.visibleText;
        hostdb::DbResult r;
        if (item.state == DesignItem::New) {
            // Names can't be bound as parameters and are joined into the statement. Click has
            // checked the table name and addItem the field name. The column comes before its
            // dictionary row, so a refused column is never registered.
            r = m_conn->exec(QStringLiteral("alter table ") + m_table + QStringLiteral(" add ") + item.field + u' '
                + designColumnType(item.type, item.width));
            if (!r.ok)
                return fail(r);
            ++added;
        }
        // Only registered items have a row to update. New and unregistered ones both need an
        // insert and differ only in whether the column was just created. The update leaves
        // field_type alone, as the type of an existing column can't be edited here.
        if (item.state == DesignItem::Registered) {
            r = m_conn->exec(QStringLiteral("update f_system set field_caption=?,field_width=?,field_visible=?,"
                                            "field_index=?,Grid_index=? where table_name=? and field_name=?"),
                { item.caption, item.width, visible, item.order, item.order, m_table, item.field });
        } else {
            r = m_conn->exec(QStringLiteral("insert into f_system (field_index,Grid_index,table_name,table_caption,"
                                            "field_name,field_caption,field_type,field_width,field_visible,field_kind,"
                                            "mod_parent,field_attribute) values (?,?,?,?,?,?,?,?,?,?,?,0)"),
                { item.order, item.order, m_table, m_tableCaption, item.field, item.caption, item.type, item.width,
                    visible, QStringLiteral("TMyDBEdit"), m_modParent });
        }
        if (!r.ok)
            return fail(r);
        // New items are already in added. A column registered for the first time counts as
        // changed.
        if (item.state != DesignItem::New)
            ++changed;
    }
    if (!batch.commit()) {
        tessik::AlertMess(QStringLiteral("提示："), QStringLiteral("项目没有保存：") + batch.lastError().userMessage);
        return false;
    }
    m_added = added;
    m_changed = changed;
    // Reads the list back from the database, so new items become registered and the change marks
    // vanish. reject then finds nothing pending.
    load();
    return true;
}

// The cancel button, Escape and closing the window all end up here, so the question about unsaved
// changes can't be bypassed.
void DesignForm::reject()
{
    const bool pending = std::any_of(m_items.cbegin(), m_items.cend(), [](const DesignItem &i) { return i.changed; });
    if (pending) {
        const MsgButton answer = messages().messageDlg(QStringLiteral("数据还没保存，保存退出吗?"),
            MsgType::Confirmation, Yes | No | Cancel, Yes);
        if (answer == Cancel)
            return;
        // Yes closes the dialog only if the save succeeds; otherwise it stays open after save's
        // message. No falls through and drops the changes.
        if (answer == Yes) {
            if (save())
                accept();
            return;
        }
    }
    QDialog::reject();
}

// --- the button ------------------------------------------------------------------------------

MyDesign::MyDesign(QWidget *parent)
    : QPushButton(QStringLiteral("项目"), parent)
{
    connect(this, &QPushButton::clicked, this, [this] { Click(); });
}

// Opens the dialog and returns true only if something was really written. Any other way out gives
// false and no designed signal.
bool MyDesign::Click()
{
    if (m_user != kAdministrator) {
        tessik::AlertMess(QStringLiteral("提示："), QStringLiteral("只有系统管理员可以设置项目。"));
        return false;
    }
    // The table name is checked before the dialog exists, because it goes into SQL as plain text
    // there.
    if (!m_conn || !hostdb::Connection::isIdentifier(m_table.trimmed()))
        return false;
    DesignForm form(m_conn, m_table, window());
    bool saved = false;
    // Listening to the signal works for both ways of running the dialog, since a form that is
    // merely shown has no result from exec.
    connect(&form, &QDialog::accepted, this, [&] { saved = true; });
    // A runner gets the visible form and drives it in place of a modal loop. If the form is still
    // open afterwards, close goes through reject, which asks about pending changes.
    if (m_runner) {
        form.show();
        m_runner(&form);
        form.close();
    } else {
        form.exec();
    }
    if (!saved)
        return false;
    // Saving without edits succeeds with both counts at 0. That is reported, but listeners aren't
    // told to rebuild anything.
    if (form.addedCount() == 0 && form.changedCount() == 0) {
        tessik::AlertMess(QStringLiteral("提示："), QStringLiteral("项目没有修改。"));
        return false;
    }
    tessik::AlertMess(QStringLiteral("提示："),
        QStringLiteral("项目已保存：新增 %1 项，修改 %2 项。").arg(form.addedCount()).arg(form.changedCount()));
    // Sent after the message is dismissed, with the changes already committed, so a listener that
    // reads the dictionary again finds the new state.
    emit designed();
    return true;
}

} // namespace tessik
