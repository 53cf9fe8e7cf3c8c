#pragma once
// The inner parts of Grid: the table view with its frozen-column overlay, the indicator
// column (record numbers, row check boxes), the footer row and the cell delegate.

#include "grid.h"

#include <QHash>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

namespace tessik {

class GridModel;

// A table view with a second view laid over its left columns that does not scroll
// horizontally (the frozen columns).
class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget *parent = nullptr);
    void setModel(QAbstractItemModel *model) override;
    QTableView *frozenView() const { return m_frozen; }
    void setFrozenCount(int count);
    int frozenCount() const { return m_count; }
    int frozenWidth() const; // pixels covered by the frozen columns
    void refreshFrozen(); // after a reset or a change of widths
    void relayout(); // indicator width changed
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    // True while the view handles a key press (a key that opens an editor is handed on to
    // the new editor meanwhile).
    bool handlingKey() const { return m_handlingKey; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;

private:
    void updateFrozenGeometry();
    QTableView *m_frozen = nullptr;
    int m_count = 0;
    bool m_handlingKey = false;
};

// Horizontal header that measures each title text once: the base class measures the
// contents of every section again (text layout included) after each reset of the rows.
// A title with a size, font or icon of its own is measured as the base class does.
class TitleHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TitleHeader(QWidget *parent);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void changeEvent(QEvent *event) override;

private:
    mutable QHash<QString, QSize> m_sizes; // by title text, for m_font/m_style/m_flags
    mutable QFont m_font;
    mutable const QStyle *m_style = nullptr;
    mutable int m_flags = -1;
};

// Vertical header showing the current-row marker, the row check box (multi-select) and
// the record number.
class IndicatorHeader : public QHeaderView {
    Q_OBJECT
public:
    IndicatorHeader(GridModel *model, QWidget *parent);
    void setMultiSelect(bool on);
    bool multiSelect() const { return m_multi; }
    QSize sizeHint() const override;
    static constexpr int kCheckSize = 13;
    QRect checkRect(const QRect &section) const;

signals:
    void indicatorPressed(int row, Qt::KeyboardModifiers modifiers);
    void indicatorReleased();

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    GridModel *m_model;
    bool m_multi = false;
};

// One footer row under the view, cell borders aligned with the view's columns.
class FooterBar : public QWidget {
    Q_OBJECT
public:
    FooterBar(GridView *view, QWidget *parent);
    std::function<QString(int column)> text;
    std::function<bool(int column)> rightAligned;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GridView *m_view;
};

// Cell painting: the draw hook's colours and fonts, selected rows tinted. The value of a
// closing editor is not written here: the delegate hands it on (valueCommitted) and the grid
// writes it once the editor is closed, so that nothing the write sets off (a message, a page
// handler) runs while the editor is still in one of its events.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridDelegate(GridModel *model, const Grid::DrawHook *hook, QObject *parent);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    // The name of the editor's value property ("text" for a line edit).
    static QByteArray valueProperty(const QWidget *editor);

signals:
    void editorCreated(QWidget *editor) const;
    void valueCommitted(QWidget *editor, const QModelIndex &index, const QVariant &value) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    GridModel *m_model;
    const Grid::DrawHook *m_hook;
};

} // namespace tessik
