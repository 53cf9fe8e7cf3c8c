// MySearch: the search button and its bar over a grid.

#include "mysearch.h"
#include "grid.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>

namespace tessik {

namespace {

// Turns a value into the text that searching, filtering and the status line all work on, so that a
// row passed by the filter is judged by the same text find() compares. A null gives an empty
// string, and the plain text of other types is trimmed, so padding in a stored value does not
// defeat a "begins with" match.
QString shownText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    const int type = v.metaType().id();
    if (type == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (type == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        // A date-time at exactly midnight is treated as a bare date: 00:00:00 is dropped, while
        // 08:30:00 stays in the text and can be searched for.
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    return v.toString().trimmed();
}

} // namespace

MySearch::MySearch(QWidget *parent)
    : QPushButton(QStringLiteral("搜索"), parent)
{
    setCheckable(true);
    // Made without a parent, because the owner puts it into a layout of its own; until then the
    // destructor is what frees it.
    m_bar = new QWidget;
    m_bar->setVisible(false);
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(new QLabel(QStringLiteral("字段"), m_bar));
    m_fields = new QComboBox(m_bar);
    row->addWidget(m_fields);
    row->addWidget(new QLabel(QStringLiteral("内容"), m_bar));
    m_text = new QLineEdit(m_bar);
    m_text->setPlaceholderText(QStringLiteral("输入内容定位，回车找下一个"));
    m_text->setClearButtonEnabled(true);
    m_text->setMinimumWidth(140);
    row->addWidget(m_text, 1);
    m_filter = new QCheckBox(QStringLiteral("过滤"), m_bar);
    row->addWidget(m_filter);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("录入"), m_bar));
    m_entry = new QComboBox(m_bar);
    row->addWidget(m_entry);
    m_value = new QLineEdit(m_bar);
    m_value->setPlaceholderText(QStringLiteral("值，回车写入"));
    m_value->setMinimumWidth(80);
    row->addWidget(m_value);
    m_enter = new QPushButton(QStringLiteral("录入"), m_bar);
    row->addWidget(m_enter);
    m_status = new QLabel(m_bar);
    m_status->setMinimumWidth(160);
    row->addWidget(m_status, 1);
    auto *close = new QToolButton(m_bar);
    close->setText(QStringLiteral("关闭"));
    row->addWidget(close);

    // Child names are built from the button's own name, so a button named "Find1" gets
    // "Find1_Bar", "Find1_Text" and so on. It runs once here for the default and again on each
    // rename, as the name is usually set after construction.
    const auto nameChildren = [this, close] {
        const QString n = objectName().isEmpty() ? QStringLiteral("MySearch") : objectName();
        m_bar->setObjectName(n + QStringLiteral("_Bar"));
        m_fields->setObjectName(n + QStringLiteral("_Field"));
        m_text->setObjectName(n + QStringLiteral("_Text"));
        m_filter->setObjectName(n + QStringLiteral("_Filter"));
        m_entry->setObjectName(n + QStringLiteral("_Entry"));
        m_value->setObjectName(n + QStringLiteral("_Value"));
        m_enter->setObjectName(n + QStringLiteral("_Enter"));
        m_status->setObjectName(n + QStringLiteral("_Status"));
        close->setObjectName(n + QStringLiteral("_Close"));
    };
    nameChildren();
    connect(this, &QObject::objectNameChanged, this, nameChildren);

    connect(this, &QPushButton::clicked, this, [this] {
        if (m_bar->isVisible())
            closeBar();
        else
            openBar();
    });
    connect(close, &QToolButton::clicked, this, &MySearch::closeBar);
    // Typing searches from the top row each time, since `next` is left false. The filter comes
    // second and, when ticked, repeats the search over the rows that remain.
    connect(m_text, &QLineEdit::textChanged, this, [this](const QString &t) {
        find(t);
        applyFilter();
    });
    // activated fires only for a choice made by the user, so refilling the box in refreshFields()
    // starts no search.
    connect(m_fields, &QComboBox::activated, this, [this] {
        find(m_text->text());
        applyFilter();
    });
    connect(m_filter, &QCheckBox::toggled, this, [this] { applyFilter(); });
    connect(m_enter, &QPushButton::clicked, this, [this] { enterValue(m_value->text()); });
    m_text->installEventFilter(this);
    m_value->installEventFilter(this);
    m_fields->installEventFilter(this);
    m_entry->installEventFilter(this);
    m_filter->installEventFilter(this);
}

MySearch::~MySearch()
{
    // The bar lives in the owner's layout once placed; alone it goes with the button.
    if (m_bar && !m_bar->parent())
        delete m_bar;
}

void MySearch::setDataSource(hostdb::DataSource *source)
{
    m_source = source;
}

void MySearch::setGrid(Grid *grid)
{
    m_grid = grid;
    if (!grid)
        return;
    // Ctrl+F in the grid opens the bar.
    auto *action = new QAction(QStringLiteral("搜索"), grid);
    action->setShortcut(QKeySequence::Find);
    // The shortcut works while the focus is in the grid or one of its children, such as its view,
    // and leaves Ctrl+F alone elsewhere in the window.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(action, &QAction::triggered, this, &MySearch::openBar);
    grid->addAction(action);
}

// Rebuilds both choices from the grid's visible columns and puts the earlier selections back by
// field name, since positions may have shifted.
void MySearch::refreshFields()
{
    // The default search field counts only while the box is still empty; later the user's own
    // choice is carried over.
    const QString searchWas = m_fields->count() ? searchFieldName() : m_searchField;
    const QString entryWas = entryFieldName();
    m_fields->clear();
    m_entry->clear();
    // The first entry carries an empty field name, which entryFieldName() hands on as "nothing to
    // type into".
    m_entry->addItem(QStringLiteral("（不录入）"), QString());
    if (!m_grid)
        return;
    for (const GridColumn &c : m_grid->columns()) {
        if (!c.visible)
            continue;
        const QString title = c.title.isEmpty() ? c.field : c.title;
        m_fields->addItem(title, c.field);
        if (!c.readOnly && !m_readOnly.contains(c.field, Qt::CaseInsensitive))
            m_entry->addItem(title, c.field);
    }
    const auto choose = [](QComboBox *box, const QString &field) {
        for (int i = 0; i < box->count(); ++i)
            if (box->itemData(i).toString().compare(field, Qt::CaseInsensitive) == 0) {
                box->setCurrentIndex(i);
                return true;
            }
        return false;
    };
    // Tries the previous column, then the default; if both are gone, the first column added stays
    // current. The entry choice falls back to its empty first item instead.
    if (!choose(m_fields, searchWas))
        choose(m_fields, m_searchField);
    choose(m_entry, entryWas);
}

void MySearch::openBar()
{
    refreshFields();
    m_bar->setVisible(true);
    setChecked(true);
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
}

void MySearch::closeBar()
{
    // Only a filter set by this bar is taken off; one set on the dataset by other code is left as
    // it is.
    if (m_filtering) {
        if (hostdb::Dataset *set = m_source ? m_source->dataset() : nullptr)
            set->setFilter({});
        m_filtering = false;
    }
    m_bar->setVisible(false);
    setChecked(false);
    if (m_grid)
        m_grid->view()->setFocus(Qt::OtherFocusReason);
}

// An empty box has no current data and so gives an empty name, which find() and applyFilter() take
// as nothing to search in.
QString MySearch::searchFieldName() const { return m_fields->currentData().toString(); }
QString MySearch::entryFieldName() const { return m_entry->currentData().toString(); }

QString MySearch::cellText(int row, const QString &field) const
{
    hostdb::Dataset *set = m_source ? m_source->dataset() : nullptr;
    if (!set)
        return QString();
    const int f = set->fieldIndex(field);
    return f < 0 ? QString() : shownText(set->value(row, f));
}

void MySearch::say(const QString &text) { m_status->setText(text); }

QString MySearch::statusText() const { return m_status->text(); }

// Moves the grid to a matching view row and keeps that row in m_found for the next search and for
// enterValue(). Every failure resets m_found to -1, so a stale row is not written to.
bool MySearch::find(const QString &typed, bool next)
{
    // What is found is what the bar shows as searched for.
    if (m_text->text() != typed) {
        // Without the block, setText would emit textChanged and run this search and the filter a
        // second time from inside.
        const QSignalBlocker block(m_text);
        m_text->setText(typed);
    }
    const QString text = typed.trimmed();
    hostdb::Dataset *set = m_source ? m_source->dataset() : nullptr;
    const QString field = searchFieldName();
    if (text.isEmpty() || !set || !set->isOpen() || field.isEmpty() || !m_grid) {
        m_found = -1;
        say(QString());
        return false;
    }
    const int rows = set->rowCount();
    // Going on starts one past the last hit. With 5 rows and row 4 found, start is 5 and the
    // modulo below wraps it to row 0. With no rows the loop body never runs, so there is no
    // division by zero.
    const int start = next && m_found >= 0 ? m_found + 1 : 0;
    int found = -1;
    // Rows beginning with the text first, then rows holding it, each from the start row on
    // and round to it.
    for (int pass = 0; pass < 2 && found < 0; ++pass)
        for (int k = 0; k < rows && found < 0; ++k) {
            const int r = (start + k) % rows;
            const QString cell = cellText(r, field);
            // A row beginning with the text wins over an earlier one that merely holds it: for
            // "12" over the cells "A12", "7", "125", a search from the top finds row 2, not row 0.
            if (pass == 0 ? cell.startsWith(text, Qt::CaseInsensitive) : cell.contains(text, Qt::CaseInsensitive))
                found = r;
        }
    if (found < 0) {
        m_found = -1;
        say(QStringLiteral("没有找到“%1”").arg(text));
        return false;
    }
    if (!m_grid->setCurrentViewRow(found)) {
        m_found = -1;
        return false;
    }
    const int col = m_grid->columnOfField(field);
    if (col >= 0) {
        const QModelIndex idx = m_grid->view()->model()->index(found, col);
        m_grid->view()->setCurrentIndex(idx);
        m_grid->view()->scrollTo(idx);
    }
    m_found = found;
    say(QStringLiteral("第 %1 行：%2").arg(found + 1).arg(cellText(found, field)));
    return true;
}

// Writes into the found row through the grid, searching again first if that row no longer matches.
bool MySearch::enterValue(const QString &value)
{
    const QString field = entryFieldName();
    if (field.isEmpty()) {
        say(QStringLiteral("请先在“录入”中选择要录入的字段。"));
        return false;
    }
    // The row found, as long as it still is what was searched for (the rows may have been
    // read again or sorted since).
    const QString text = m_text->text().trimmed();
    const QString searched = searchFieldName();
    // The test is "holds", not "begins with", because find() accepts either kind of match.
    if (m_found < 0 || !cellText(m_found, searched).contains(text, Qt::CaseInsensitive) || text.isEmpty()) {
        if (!find(text)) {
            // For empty text find() has blanked the status line, so a prompt is given; otherwise
            // its own "not found" message stays.
            say(text.isEmpty() ? QStringLiteral("请先在“内容”中输入要找的行。") : statusText());
            m_text->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    // On refusal the value stays in its box, selected, ready to be corrected.
    if (!m_grid || !m_grid->setCellText(m_found, field, value.trimmed())) {
        m_value->setFocus(Qt::OtherFocusReason);
        m_value->selectAll();
        return false;
    }
    say(QStringLiteral("已录入：%1 %2 = %3")
            .arg(cellText(m_found, searched), m_entry->currentText(), value.trimmed()));
    m_value->clear();
    // Focus returns to the search text with everything selected, so the next row's text can be
    // typed straight over it.
    m_text->setFocus(Qt::OtherFocusReason);
    m_text->selectAll();
    return true;
}

// Brings the dataset's filter into line with the tick, the text and the column; it runs after a
// change to any of them.
void MySearch::applyFilter()
{
    hostdb::Dataset *set = m_source ? m_source->dataset() : nullptr;
    if (!set)
        return;
    const QString text = m_text->text().trimmed();
    const QString field = searchFieldName();
    if (m_filter->isChecked() && !text.isEmpty() && !field.isEmpty()) {
        // One filter at a time: the grid's own search text gives way.
        if (m_grid && m_grid->searchActive())
            m_grid->cancelSearch();
        // The field index and the text are captured by value, as the dataset calls the predicate
        // after this method has returned. It is given store rows, not view rows, hence
        // storeValue() rather than cellText(). An unknown field lets no row through.
        const int f = set->fieldIndex(field);
        set->setFilter([f, text](const hostdb::Dataset &d, int storeRow) {
            return f >= 0 && shownText(d.storeValue(storeRow, f)).contains(text, Qt::CaseInsensitive);
        });
        m_filtering = true;
        // View row numbers shift under a new filter, so the old hit is dropped and searched for
        // again.
        m_found = -1;
        find(text);
        // Said after find(), which would otherwise overwrite the count with its own message.
        say(QStringLiteral("过滤后 %1 行").arg(set->rowCount()));
    } else if (m_filtering) {
        // Reached when the tick, the text or the column has gone while this bar's filter was on:
        // all rows come back and the match is looked up among them.
        set->setFilter({});
        m_filtering = false;
        find(text);
    }
}

bool MySearch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QPushButton::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Escape) {
        // Esc leaves the value for the search, the search for the grid; never the window.
        if (watched == m_value) {
            m_text->setFocus(Qt::OtherFocusReason);
            m_text->selectAll();
        } else {
            closeBar();
        }
        // Returning true consumes the key, so a surrounding dialog does not close on it.
        return true;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return QPushButton::eventFilter(watched, event);
    if (watched == m_text) {
        // With an entry column chosen and a row found, Enter moves on to the value; otherwise it
        // steps to the next match.
        if (!entryFieldName().isEmpty() && m_found >= 0) {
            m_value->setFocus(Qt::OtherFocusReason);
            m_value->selectAll();
        } else {
            find(m_text->text(), true);
        }
        return true;
    }
    if (watched == m_value) {
        enterValue(m_value->text());
        return true;
    }
    return QPushButton::eventFilter(watched, event);
}

} // namespace tessik
