#pragma once
// Report preview: the pages of a laid-out report, one at a time, with a toolbar for page
// navigation ("首页", "上页", the page number, "下页", "末页") and zoom ("缩小", "放大" and a
// zoom choice with "整页" and "页宽"). Keys: PageUp/PageDown, Home/End (with Ctrl), Ctrl+'+'/'-'.
// Object names for script mode: ReportPreview, ReportFirstPage, ReportPriorPage,
// ReportPageNumber, ReportPageCount, ReportNextPage, ReportLastPage, ReportZoomOut,
// ReportZoomIn, ReportZoom, ReportPageView, ReportNotes (the document's notes, shown only when
// there are any). Only the page shown is made (ReportDocument::page) and kept while it shows.

#include "reportengine.h"

#include <host/tools/tessik_export.h>

#include <QWidget>

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace tessik {

class ReportPageWidget;

class TESSIK_EXPORT ReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit ReportPreview(QWidget *parent = nullptr);
    ~ReportPreview() override;

    void setDocument(const ReportDocument &document);   // shows its first page
    void clear();                                        // no pages
    const ReportDocument &document() const;
    // The page shown, as it was made when it came into view.
    const ReportPage &shownPage() const;

    int pageCount() const;
    int currentPage() const;          // 0-based; -1 without pages
    double zoom() const;              // 1.0 = the page at its real size on the screen

public slots:
    void setCurrentPage(int page);    // clamped to the pages there are
    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();
    void setZoom(double zoom);        // clamped to 0.25 .. 4
    void zoomIn();
    void zoomOut();
    void fitPage();                   // the whole page in the view
    void fitWidth();                  // the page's width in the view

signals:
    void currentPageChanged(int page);
    void zoomChanged(double zoom);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refit();
    void update_();
    enum class Fit { None, Page, Width };
    ReportDocument m_doc;
    ReportPage m_shown;
    int m_page = -1;
    double m_zoom = 1.0;
    Fit m_fit = Fit::None;
    QToolButton *m_first, *m_prior, *m_next, *m_last, *m_zoomIn, *m_zoomOut;
    QSpinBox *m_pageNumber;
    QLabel *m_pageCount;
    QLabel *m_notes;
    QComboBox *m_zoomBox;
    QScrollArea *m_scroll;
    ReportPageWidget *m_view;
};

} // namespace tessik
