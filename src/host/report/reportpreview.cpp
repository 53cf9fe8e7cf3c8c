/*
 * Shows a laid-out report one page at a time, with a tool bar for turning pages and zooming. Every
 * change of document, page or zoom is stored first and then passed through update_(), which brings
 * the controls and the size of the page widget in line with it. The current page's items are made
 * once, when the page is turned to, and kept; painting draws those kept items. A fit mode outlives
 * the zoom it produced and is worked out again on resize, until a plain zoom ends it.
 */
#include "reportpreview.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tessik {

// The page at the preview's zoom, on a grey desk with a small border.
class ReportPageWidget : public QWidget {
public:
    // The preview is kept in its own pointer because QScrollArea::setWidget() reparents this
    // widget, so parent() does not lead back to it.
    explicit ReportPageWidget(ReportPreview *preview) : QWidget(preview), m_preview(preview)
    {
        setObjectName(QStringLiteral("ReportPageView"));
        setAutoFillBackground(false);
    }

    static constexpr int kBorder = 12;

    // Screen pixels for one millimetre of paper: at 96 dpi and zoom 1.0 this is 96 / 25.4, about
    // 3.78.
    double pixelsPerMm() const { return logicalDpiX() / 25.4 * m_preview->zoom(); }

    // The page without its border, rounded to whole pixels. A document without a page size counts
    // as A4 portrait, as in the fit methods: 210 x 297 mm at 96 dpi and zoom 1.0 gives 794 x 1123.
    QSize pagePixels() const
    {
        const QSizeF mm = m_preview->document().pageSize.isEmpty() ? QSizeF(210, 297)
                                                                     : m_preview->document().pageSize;
        return QSize(int(std::lround(mm.width() * pixelsPerMm())), int(std::lround(mm.height() * pixelsPerMm())));
    }

    QSize sizeHint() const override { return pagePixels() + QSize(2 * kBorder, 2 * kBorder); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        const QSize size = pagePixels();
        // Centred across the widget, but the left edge stays at least kBorder in, even if the
        // widget is narrower than its size hint.
        const QRect page(std::max(kBorder, (width() - size.width()) / 2), kBorder, size.width(), size.height());
        p.fillRect(page.translated(3, 3), QColor(0x50, 0x50, 0x50));
        p.fillRect(page, Qt::white);
        if (m_preview->currentPage() >= 0) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            // Draws the page already made rather than asking the document for it again, so a
            // repaint does not read the report's source to lay the page out.
            renderReportPage(&p, m_preview->document(), m_preview->shownPage(), page);
        }
    }

private:
    ReportPreview *m_preview;
};

namespace {

QToolButton *toolButton(QWidget *parent, const char *name, const QString &text, const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// Percentages in ascending order; zoomIn() and zoomOut() rely on that order to find the nearest
// step. The ends match the 0.25 to 4.0 limits of setZoom().
const int kZooms[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};

} // namespace

ReportPreview::ReportPreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setFocusPolicy(Qt::StrongFocus);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(2, 2, 2, 2);
    m_first = toolButton(this, "ReportFirstPage", QStringLiteral("首页"), QStringLiteral("第一页 (Ctrl+Home)"));
    m_prior = toolButton(this, "ReportPriorPage", QStringLiteral("上页"), QStringLiteral("上一页 (PageUp)"));
    m_pageNumber = new QSpinBox(this);
    m_pageNumber->setObjectName(QStringLiteral("ReportPageNumber"));
    m_pageNumber->setRange(0, 0);
    m_pageNumber->setToolTip(QStringLiteral("页码"));
    m_pageCount = new QLabel(QStringLiteral("/ 0"), this);
    m_pageCount->setObjectName(QStringLiteral("ReportPageCount"));
    m_next = toolButton(this, "ReportNextPage", QStringLiteral("下页"), QStringLiteral("下一页 (PageDown)"));
    m_last = toolButton(this, "ReportLastPage", QStringLiteral("末页"), QStringLiteral("最后一页 (Ctrl+End)"));
    m_zoomOut = toolButton(this, "ReportZoomOut", QStringLiteral("缩小"), QStringLiteral("缩小 (Ctrl+-)"));
    m_zoomIn = toolButton(this, "ReportZoomIn", QStringLiteral("放大"), QStringLiteral("放大 (Ctrl++)"));
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("ReportZoom"));
    for (int z : kZooms)
        m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    // Negative data marks the fit entries. It cannot be mistaken for a real zoom, as setZoom()
    // keeps that at 0.25 or more.
    m_zoomBox->addItem(QStringLiteral("整页"), -1.0);
    m_zoomBox->addItem(QStringLiteral("页宽"), -2.0);
    bar->addWidget(m_first);
    bar->addWidget(m_prior);
    bar->addWidget(m_pageNumber);
    bar->addWidget(m_pageCount);
    bar->addWidget(m_next);
    bar->addWidget(m_last);
    bar->addSpacing(12);
    bar->addWidget(m_zoomOut);
    bar->addWidget(m_zoomBox);
    bar->addWidget(m_zoomIn);
    bar->addSpacing(12);
    // What the layout could not do as the template says (a column too narrow for its numbers).
    m_notes = new QLabel(this);
    m_notes->setObjectName(QStringLiteral("ReportNotes"));
    m_notes->setStyleSheet(QStringLiteral("color: #a04000"));
    m_notes->setTextFormat(Qt::PlainText);
    m_notes->hide();
    bar->addWidget(m_notes, 1);
    bar->addStretch(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ReportScrollArea"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new ReportPageWidget(this);
    m_scroll->setWidget(m_view);
    // The scroll area leaves the page widget's size alone; update_() sets it from the zoom, and
    // scroll bars appear when it is larger than the viewport.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);

    connect(m_first, &QToolButton::clicked, this, &ReportPreview::firstPage);
    connect(m_prior, &QToolButton::clicked, this, &ReportPreview::priorPage);
    connect(m_next, &QToolButton::clicked, this, &ReportPreview::nextPage);
    connect(m_last, &QToolButton::clicked, this, &ReportPreview::lastPage);
    connect(m_zoomIn, &QToolButton::clicked, this, &ReportPreview::zoomIn);
    connect(m_zoomOut, &QToolButton::clicked, this, &ReportPreview::zoomOut);
    // The spin box counts from 1, the document's pages from 0.
    connect(m_pageNumber, &QSpinBox::valueChanged, this, [this](int v) { setCurrentPage(v - 1); });
    // activated fires only on the user's choice, and also when the current entry is chosen again,
    // so picking a fit entry twice fits again.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) {
        const double z = m_zoomBox->itemData(i).toDouble();
        if (z == -1.0)
            fitPage();
        else if (z == -2.0)
            fitWidth();
        else
            setZoom(z);
    });
    // Needs all the controls and the page widget to exist, so it comes last.
    update_();
}

ReportPreview::~ReportPreview() = default;

// Starts at the first page, or at -1 when there are no pages, and keeps the zoom and fit mode. The
// signal is sent even if the page number stays the same, since the page's content is new.
void ReportPreview::setDocument(const ReportDocument &document)
{
    m_doc = document;
    m_page = m_doc.pageCount() > 0 ? 0 : -1;
    m_shown = m_doc.page(m_page);
    update_();
    emit currentPageChanged(m_page);
}

void ReportPreview::clear()
{
    setDocument(ReportDocument());
}

const ReportDocument &ReportPreview::document() const { return m_doc; }
const ReportPage &ReportPreview::shownPage() const { return m_shown; }
int ReportPreview::pageCount() const { return m_doc.pageCount(); }
int ReportPreview::currentPage() const { return m_page; }
double ReportPreview::zoom() const { return m_zoom; }

void ReportPreview::setCurrentPage(int page)
{
    // Out of range pages are clamped, so the page buttons and keys need no checks of their own:
    // with 5 pages, next on page index 4 asks for 5, gets 4 and returns below without a signal.
    const int p = pageCount() == 0 ? -1 : std::clamp(page, 0, pageCount() - 1);
    if (p == m_page)
        return;
    m_page = p;
    m_shown = m_doc.page(m_page);
    update_();
    m_scroll->verticalScrollBar()->setValue(0);
    emit currentPageChanged(m_page);
}

void ReportPreview::firstPage() { setCurrentPage(0); }
void ReportPreview::priorPage() { setCurrentPage(m_page - 1); }
void ReportPreview::nextPage() { setCurrentPage(m_page + 1); }
void ReportPreview::lastPage() { setCurrentPage(pageCount() - 1); }

void ReportPreview::setZoom(double zoom)
{
    // Any zoom set here ends the fit mode. The fit methods therefore set their mode again after
    // calling this.
    m_fit = Fit::None;
    const double z = std::clamp(zoom, 0.25, 4.0);
    // Even with the zoom unchanged the controls are refreshed, as the zoom box may still show the
    // fit entry just left.
    if (z == m_zoom) {
        update_();
        return;
    }
    m_zoom = z;
    update_();
    emit zoomChanged(m_zoom);
}

void ReportPreview::zoomIn()
{
    // Takes the first step above the current zoom, which may lie between steps after a fit: from
    // 0.53 it goes to 75%. The small tolerance keeps a zoom already on a step from matching
    // itself.
    for (int z : kZooms)
        if (z / 100.0 > m_zoom + 1e-6)
            return setZoom(z / 100.0);
    setZoom(4.0);
}

void ReportPreview::zoomOut()
{
    for (int i = int(std::size(kZooms)) - 1; i >= 0; --i)
        if (kZooms[i] / 100.0 < m_zoom - 1e-6)
            return setZoom(kZooms[i] / 100.0);
    setZoom(0.25);
}

void ReportPreview::fitPage()
{
    const QSizeF mm = m_doc.pageSize.isEmpty() ? QSizeF(210, 297) : m_doc.pageSize;
    // The scroll area's inside without scroll bars: the same whether they show or not.
    const int frame = 2 * m_scroll->frameWidth();
    // Takes off the frame, the border on both sides and one spare pixel, as pagePixels() may round
    // up and would otherwise bring up a scroll bar.
    const QSize avail = m_scroll->size() - QSize(frame + 2 * ReportPageWidget::kBorder + 1,
                                                 frame + 2 * ReportPageWidget::kBorder + 1);
    const double ppm = m_view->logicalDpiX() / 25.4;
    // The tighter direction decides. With 800 x 600 pixels free at 96 dpi, A4 portrait gives 1.01
    // across and 0.53 down, so 0.53 is used.
    const double z = std::min(avail.width() / (mm.width() * ppm), avail.height() / (mm.height() * ppm));
    setZoom(z);
    // Set only after setZoom(), which clears it. While setZoom() resizes the page widget the mode
    // is None, so a viewport resize caused by that does not start another fit. The second
    // update_() then puts the fit entry in the zoom box.
    m_fit = Fit::Page;
    update_();
}

void ReportPreview::fitWidth()
{
    const QSizeF mm = m_doc.pageSize.isEmpty() ? QSizeF(210, 297) : m_doc.pageSize;
    // Room for the vertical scroll bar is taken off whether it shows or not, so its coming and
    // going does not change the zoom.
    const int bar = m_scroll->verticalScrollBar()->sizeHint().width();
    const double avail = m_scroll->width() - 2 * m_scroll->frameWidth() - 2 * ReportPageWidget::kBorder - bar - 1;
    setZoom(avail / (mm.width() * m_view->logicalDpiX() / 25.4));
    m_fit = Fit::Width;
    update_();
}

void ReportPreview::keyPressEvent(QKeyEvent *e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_PageDown: nextPage(); return;
    case Qt::Key_PageUp: priorPage(); return;
    case Qt::Key_Home: if (ctrl) { firstPage(); return; } break;
    case Qt::Key_End: if (ctrl) { lastPage(); return; } break;
    case Qt::Key_Plus:
    // On many keyboards plus is the shifted equals key, so Ctrl with the unshifted key zooms in
    // too.
    case Qt::Key_Equal: if (ctrl) { zoomIn(); return; } break;
    case Qt::Key_Minus: if (ctrl) { zoomOut(); return; } break;
    default: break;
    }
    QWidget::keyPressEvent(e);
}

void ReportPreview::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    refit();
}

bool ReportPreview::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport can change size without the preview doing so, for example when a scroll bar
    // appears. The event is only watched and still reaches the viewport.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        refit();
    return QWidget::eventFilter(watched, event);
}

void ReportPreview::refit()
{
    if (m_fit == Fit::Page)
        fitPage();
    else if (m_fit == Fit::Width)
        fitWidth();
}

void ReportPreview::update_()
{
    const int n = pageCount();
    {
        // Without the block, setRange() could turn the page: going from page 5 to a new document
        // of 3 pages clamps the value to 3, which would call setCurrentPage(2) before the value is
        // set to 1.
        const QSignalBlocker block(m_pageNumber);
        m_pageNumber->setRange(n > 0 ? 1 : 0, n);
        m_pageNumber->setValue(m_page + 1);
    }
    m_pageCount->setText(QStringLiteral("/ %1").arg(n));
    m_notes->setText(m_doc.notes.join(QStringLiteral("；")));
    m_notes->setToolTip(m_doc.notes.join(QLatin1Char('\n')));
    m_notes->setVisible(!m_doc.notes.isEmpty());
    m_first->setEnabled(m_page > 0);
    m_prior->setEnabled(m_page > 0);
    m_next->setEnabled(m_page >= 0 && m_page < n - 1);
    m_last->setEnabled(m_page >= 0 && m_page < n - 1);
    m_zoomIn->setEnabled(m_zoom < 4.0 - 1e-6);
    m_zoomOut->setEnabled(m_zoom > 0.25 + 1e-6);
    {
        const QSignalBlocker block(m_zoomBox);
        int found = -1;
        for (int i = 0; i < m_zoomBox->count(); ++i)
            if (std::fabs(m_zoomBox->itemData(i).toDouble() - m_zoom) < 1e-6)
                found = i;
        if (m_fit == Fit::Page)
            found = m_zoomBox->findData(-1.0);
        else if (m_fit == Fit::Width)
            found = m_zoomBox->findData(-2.0);
        // A zoom that matches no entry leaves the index at -1, and the box then shows this
        // placeholder, such as 53%.
        m_zoomBox->setPlaceholderText(QStringLiteral("%1%").arg(std::lround(m_zoom * 100)));
        m_zoomBox->setCurrentIndex(found);
    }
    m_view->resize(m_view->sizeHint());
    // Turning to another page usually leaves the size as it was, and a resize to the same size
    // repaints nothing, so the repaint is asked for here.
    m_view->update();
}

} // namespace tessik
