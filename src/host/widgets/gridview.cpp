// The inner parts of Grid: frozen-column view, indicator column, footer row, delegate.

#include "gridview.h"
#include "gridmodel.h"

#include <host/db/dataset.h>

#include <QKeyEvent>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace tessik {

// ---- GridView ------------------------------------------------------------------------

GridView::GridView(QWidget *parent)
    : QTableView(parent)
{
    // The headers as the table view makes them, measuring each title once.
    auto *titles = new TitleHeader(this);
    // QHeaderView by itself starts with both switches off. QTableView turns them on only for the
    // headers it creates, so a replacement header needs them set here, or clicks on a title would
    // do nothing.
    titles->setSectionsClickable(true);
    titles->setHighlightSections(true);
    setHorizontalHeader(titles);
    m_frozen = new QTableView(this);
    auto *frozenTitles = new TitleHeader(m_frozen);
    frozenTitles->setSectionsClickable(true);
    frozenTitles->setHighlightSections(true);
    m_frozen->setHorizontalHeader(frozenTitles);
    m_frozen->setObjectName(QStringLiteral("frozenView"));
    // The overlay never takes the focus by click or Tab, so keys go to the outer view, where
    // keyPressEvent and moveCursor handle them.
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->verticalHeader()->hide();
    // The user can't drag the frozen titles. Widths flow one way, from the outer header through
    // the sectionResized handler below.
    m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollMode(ScrollPerPixel);
    m_frozen->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
    m_frozen->hide();
    // The overlay is a sibling of the viewport, not its child, so it has to be raised above it
    // explicitly or the scrolling cells would cover it.
    viewport()->stackUnder(m_frozen);
    // Per pixel, because moveCursor adds pixel distances to the scroll bar's value. Vertically
    // both views must use the same mode, as their scroll bars copy each other's raw values.
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);

    // The two bars drive each other without looping, since QAbstractSlider emits valueChanged only
    // when the value really changes: the echo sets the same value and ends there.
    connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
        &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
        &QAbstractSlider::setValue);
    // Only the first m_count columns show in the overlay. A new width there also changes the
    // overlay's total width, so its geometry follows at once.
    connect(
        horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
            if (logical < m_count) {
                m_frozen->setColumnWidth(logical, size);
                updateFrozenGeometry();
            }
        });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
        [this](int logical, int, int size) { m_frozen->setRowHeight(logical, size); });
}

void GridView::setModel(QAbstractItemModel *model)
{
    // The base class goes first, because it creates the selection model for the new model. The
    // overlay then drops its own and shares that one, so selection and current cell are the same
    // in both views.
    QTableView::setModel(model);
    m_frozen->setModel(model);
    m_frozen->setSelectionModel(selectionModel());
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &GridView::refreshFrozen);
        connect(model, &QAbstractItemModel::columnsInserted, this, &GridView::refreshFrozen);
    }
    refreshFrozen();
}

// A negative count becomes 0, which hides the overlay. A count above the number of columns is kept
// as given, since columns may come later. Code that uses it as a column limit must cap it, as
// frozenWidth does: with 5 frozen and 3 columns it adds up 3 widths.
void GridView::setFrozenCount(int count)
{
    m_count = std::max(0, count);
    refreshFrozen();
}

int GridView::frozenWidth() const
{
    if (!model())
        return 0;
    int w = 0;
    const int n = std::min(m_count, model()->columnCount());
    for (int c = 0; c < n; ++c)
        w += columnWidth(c);
    return w;
}

// Both views show the same model, and the overlay simply hides what isn't frozen: with a count of
// 2 and 5 columns, 0 and 1 are shown and 2 to 4 hidden. Colours, selection behaviour and edit
// triggers are copied only here, so a change of them on the outer view reaches the overlay at the
// next call.
void GridView::refreshFrozen()
{
    if (!model())
        return;
    const int cols = model()->columnCount();
    m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    for (int c = 0; c < cols; ++c) {
        m_frozen->setColumnHidden(c, c >= m_count);
        if (c < m_count)
            m_frozen->setColumnWidth(c, columnWidth(c));
    }
    m_frozen->setAlternatingRowColors(alternatingRowColors());
    m_frozen->setSelectionBehavior(selectionBehavior());
    m_frozen->setEditTriggers(editTriggers());
    updateFrozenGeometry();
}

// QTableView takes the left margin from the vertical header's size hint in updateGeometries. The
// overlay starts at that header's right edge and has to move with it.
void GridView::relayout()
{
    updateGeometries();
    updateFrozenGeometry();
}

void GridView::updateFrozenGeometry()
{
    const bool show = m_count > 0 && model() && model()->columnCount() > 0;
    m_frozen->setVisible(show);
    if (!show)
        return;
    // The overlay starts right of the indicator column and covers the title row too, so the frozen
    // titles lie over the outer ones. With a vertical header of 40, a frame of 1 and frozen
    // columns of 60 and 80, it starts at x 41 and is 140 wide.
    m_frozen->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), frozenWidth(),
        viewport()->height() + horizontalHeader()->height());
}

void GridView::keyPressEvent(QKeyEvent *event)
{
    // The earlier value is put back instead of false, so a key press handled inside another one
    // doesn't clear the flag for the outer one.
    const bool outer = m_handlingKey;
    m_handlingKey = true;
    QTableView::keyPressEvent(event);
    m_handlingKey = outer;
}

void GridView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    updateFrozenGeometry();
}

void GridView::updateGeometries()
{
    QTableView::updateGeometries();
    updateFrozenGeometry();
}

// Despite its name, current is the cell the cursor is moving to. The base class knows nothing of
// the overlay and may leave that cell beneath it. Going left, the view is scrolled back just far
// enough: with a frozen width of 150, the cell at x 100 and the bar at 80, the new value is 80 +
// 100 - 150 = 30, which puts the cell's left edge at 150.
QModelIndex GridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = QTableView::moveCursor(action, modifiers);
    if (m_count > 0 && action == MoveLeft && current.column() >= m_count
        && visualRect(current).topLeft().x() < frozenWidth()) {
        const int value
            = horizontalScrollBar()->value() + visualRect(current).topLeft().x() - frozenWidth();
        horizontalScrollBar()->setValue(value);
    }
    return current;
}

void GridView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // An invalid index has column -1, fails this test and the next one, and scrolls nothing. A
    // frozen cell is always in sight horizontally, so the bar is put back after the base class has
    // brought the row into view.
    if (index.column() >= m_count) {
        QTableView::scrollTo(index, hint);
    } else if (index.isValid()) {
        // only the row matters for a frozen cell
        const int saved = horizontalScrollBar()->value();
        QTableView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(saved);
    }
}

// ---- TitleHeader ----------------------------------------------------------------------

TitleHeader::TitleHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
}

QSize TitleHeader::sectionSizeFromContents(int logicalIndex) const
{
    const QAbstractItemModel *m = model();
    if (!m)
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    // Polishing can still change the font and style, so it must come before they are compared with
    // the remembered ones.
    ensurePolished();
    const Qt::Orientation o = orientation();
    // The cache knows only the text. Two sections with the same title but a different size, font
    // or icon would get each other's size, so these go past it.
    if (m->headerData(logicalIndex, o, Qt::SizeHintRole).isValid()
        || m->headerData(logicalIndex, o, Qt::FontRole).isValid()
        || m->headerData(logicalIndex, o, Qt::DecorationRole).isValid())
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    // What else the measure depends on: the font, the style, the sort indicator, the state
    // and direction the style option carries.
    const QWidget *w = window();
    // Packed into one number: four yes/no bits, then the alignment from bit 4 up. Sort indicator
    // shown, enabled, window inactive, left to right and Qt::AlignCenter (132) give 1 + 2 + 132 *
    // 16 = 2115. The result is never the initial -1, so the first call always starts with a fresh
    // cache.
    const int flags = (isSortIndicatorShown() ? 1 : 0) | (isEnabled() ? 2 : 0)
        | (w && w->isActiveWindow() ? 4 : 0) | (layoutDirection() == Qt::RightToLeft ? 8 : 0)
        | (int(defaultAlignment()) << 4);
    if (m_style != style() || m_flags != flags || !(m_font == font())) {
        m_sizes.clear();
        m_style = style();
        m_flags = flags;
        m_font = font();
    }
    const QString text = m->headerData(logicalIndex, o, Qt::DisplayRole).toString();
    if (text.isEmpty()) // a null and an empty text measure differently; both cost nothing
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    const auto found = m_sizes.constFind(text);
    if (found != m_sizes.constEnd())
        return *found;
    const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    // Keeps the cache from growing without end when titles keep changing. Dropping it all costs
    // only new measurements.
    if (m_sizes.size() > 4096)
        m_sizes.clear();
    m_sizes.insert(text, size);
    return size;
}

void TitleHeader::changeEvent(QEvent *event)
{
    // Emptied before the base class reacts, so nothing it measures comes from the old font or
    // style. The pointer comparison alone would miss a new style placed at the address of a
    // deleted one.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_sizes.clear();
    QHeaderView::changeEvent(event);
}

// ---- IndicatorHeader ------------------------------------------------------------------

IndicatorHeader::IndicatorHeader(GridModel *model, QWidget *parent)
    : QHeaderView(Qt::Vertical, parent)
    , m_model(model)
{
    setSectionResizeMode(QHeaderView::Fixed);
    // Clicks are reported by this class's own mouse handlers, not by the header's section signals.
    setSectionsClickable(false);
    setHighlightSections(false);
}

void IndicatorHeader::setMultiSelect(bool on)
{
    m_multi = on;
    updateGeometry();
    viewport()->update();
}

QSize IndicatorHeader::sizeHint() const
{
    // Only the width counts for the indicator column; the base class would measure the
    // contents of up to some hundred sections on every reset of the rows.
    QSize s(0, defaultSectionSize());
    // Counting at least 99 rows keeps the width steady while a short list grows. The sum is 4
    // margin, 10 marker, 17 for the check box if shown, the digits, and 8: with 250 rows and check
    // boxes, 39 plus the width of "250". paintSection relies on the same parts.
    const int rows = std::max(99, m_model ? m_model->rowCount() : 0);
    const int w = 4 + 10 + (m_multi ? kCheckSize + 4 : 0)
        + fontMetrics().horizontalAdvance(QString::number(rows)) + 8;
    s.setWidth(w);
    return s;
}

QRect IndicatorHeader::checkRect(const QRect &section) const
{
    // 14 is the margin and marker of sizeHint. For a section at 0,0 with height 24, the centre is
    // y 11 and the box covers x 14 to 26 and y 5 to 17.
    return QRect(
        section.left() + 14, section.center().y() - kCheckSize / 2, kCheckSize, kCheckSize);
}

void IndicatorHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    // Only the empty section is drawn by the style. Marker, box and number are placed by hand
    // below.
    opt.text.clear();
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);

    hostdb::Dataset *ds = m_model ? m_model->dataset() : nullptr;
    if (ds && ds->currentRow() == logicalIndex) {
        const QString mark = ds->isEditing() ? QStringLiteral("*") : QStringLiteral("▶");
        QFont f = painter->font();
        // 70% of the normal size but at least 5 points: 9 becomes 6.3, 6 becomes 5. A font set in
        // pixels reports -1 points and also ends up at 5.
        f.setPointSizeF(std::max(5.0, f.pointSizeF() * 0.7));
        painter->setFont(f);
        painter->drawText(
            QRect(rect.left() + 2, rect.top(), 10, rect.height()), Qt::AlignCenter, mark);
        // Back to the normal font, or the current row's number would be drawn small as well.
        painter->setFont(font());
    }
    int x = rect.left() + 14;
    if (m_multi) {
        QStyleOptionButton cb;
        cb.rect = checkRect(rect);
        cb.state = QStyle::State_Enabled
            | (m_model && m_model->isRowSelected(logicalIndex) ? QStyle::State_On
                                                               : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &cb, painter, this);
        x += kCheckSize + 4;
    }
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(QRect(x, rect.top(), rect.right() - x - 3, rect.height()),
        Qt::AlignRight | Qt::AlignVCenter, QString::number(logicalIndex + 1));
    painter->restore();
}

// The base class isn't called, so it starts no selection or resize of its own. Below the last row
// logicalIndexAt gives -1 and no signal is sent.
void IndicatorHeader::mousePressEvent(QMouseEvent *event)
{
    const int row = logicalIndexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && row >= 0)
        emit indicatorPressed(row, event->modifiers());
    event->accept();
}

void IndicatorHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit indicatorReleased();
    event->accept();
}

void IndicatorHeader::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}
// Qt sends the second press of a double click here and not to mousePressEvent, so it gives no
// second indicatorPressed. Its release still emits indicatorReleased.
void IndicatorHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

// ---- FooterBar ------------------------------------------------------------------------

FooterBar::FooterBar(GridView *view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
{
    setObjectName(QStringLiteral("footer"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize FooterBar::sizeHint() const
{
    return QSize(100, fontMetrics().height() + 8);
}

void FooterBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    QAbstractItemModel *model = m_view->model();
    if (!model)
        return;
    // The bar starts at the view's outer edge, while column positions count from the viewport. The
    // offset is the frame plus the indicator column.
    const int offset = m_view->frameWidth()
        + (m_view->verticalHeader()->isVisible() ? m_view->verticalHeader()->width() : 0);
    const int frozen = std::min(m_view->frozenCount(), model->columnCount());
    const int frozenRight = offset + m_view->frozenWidth();
    const QColor grid = palette().color(QPalette::Mid);
    // An unset callback is allowed: without text the cell stays empty, without rightAligned it is
    // left-aligned.
    auto drawCell = [&](int c, int x, int w, const QRect &clip) {
        const QRect cell(x, 0, w, height());
        p.save();
        p.setClipRect(clip);
        p.setPen(grid);
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::ButtonText));
        const QString t = text ? text(c) : QString();
        const bool right = rightAligned && rightAligned(c);
        p.drawText(cell.adjusted(3, 0, -4, 0),
            (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, t);
        p.restore();
    };
    const QRect scrolling(frozenRight, 0, width() - frozenRight, height());
    // Scrolling cells are clipped at the frozen edge. With that edge at 150, a column from 100 to
    // 140 is skipped, and one from 100 to 180 shows only its part from 150 on.
    for (int c = frozen; c < model->columnCount(); ++c) {
        const int x = offset + m_view->columnViewportPosition(c);
        const int w = m_view->columnWidth(c);
        if (x + w < frozenRight || x > width())
            continue;
        drawCell(c, x, w, scrolling);
    }
    // Frozen cells are placed by adding up widths, because columnViewportPosition would move them
    // along with the horizontal scrolling.
    int x = offset;
    for (int c = 0; c < frozen; ++c) {
        const int w = m_view->columnWidth(c);
        drawCell(c, x, w, rect());
        x += w;
    }
}

// ---- GridDelegate ---------------------------------------------------------------------

GridDelegate::GridDelegate(GridModel *model, const Grid::DrawHook *hook, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_hook(hook)
{
}

QWidget *GridDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (editor)
        emit editorCreated(editor);
    return editor;
}

void GridDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // An editor without a user property has no value to hand on, so the base class writes it to
    // the model directly.
    const QByteArray name = valueProperty(editor);
    if (name.isEmpty()) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    emit valueCommitted(editor, index, editor->property(name.constData()));
}

QByteArray GridDelegate::valueProperty(const QWidget *editor)
{
    // Without a user property the name is a null pointer, which gives an empty QByteArray.
    return editor ? QByteArray(editor->metaObject()->userProperty().name()) : QByteArray();
}

void GridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    QColor background;
    // The hook is reached through a pointer to the grid's own function object, so one set or
    // cleared later counts from the next paint. The object must outlive the delegate.
    if (m_hook && *m_hook) {
        CellStyle style;
        // The hook starts from the cell's font and can change just one trait of it. The result
        // counts only if it also sets customFont.
        style.font = option->font;
        const QString field = m_model->visibleColumn(index.column()).field;
        (*m_hook)(index.row(), field, style);
        if (style.background.isValid()) {
            background = style.background;
            option->backgroundBrush = style.background;
        }
        if (style.foreground.isValid()) {
            // Both roles, so the colour also holds while the cell is selected.
            option->palette.setColor(QPalette::Text, style.foreground);
            option->palette.setColor(QPalette::HighlightedText, style.foreground);
        }
        if (style.customFont)
            option->font = style.font;
    }
    // Comes after the hook, so that a ticked row keeps a trace of the hook's background. Three
    // parts base and two parts highlight: white with highlight (0, 120, 215) gives (153, 201,
    // 239).
    if (m_model->isRowSelected(index.row())) {
        // a ticked row: the cell's colour tinted with the highlight
        const QColor base
            = background.isValid() ? background : option->palette.color(QPalette::Base);
        const QColor hl = option->palette.color(QPalette::Highlight);
        option->backgroundBrush = QColor((base.red() * 3 + hl.red() * 2) / 5,
            (base.green() * 3 + hl.green() * 2) / 5, (base.blue() * 3 + hl.blue() * 2) / 5);
    }
}

} // namespace tessik
