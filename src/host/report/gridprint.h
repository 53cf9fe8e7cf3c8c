#pragma once
// Grid printer: the print preview of a grid (the sheet's "打印", the grid menu's "打印"). The
// grid's visible columns and rows, as the grid export takes them (the texts the grid shows,
// in its view order), are laid out page by page by the report engine: the heading as the
// page header of every page, the column titles at the top of every page, the page number
// at the foot, A4 portrait or landscape when the columns are wider than a portrait page.
// Only the page shown is made; printing makes each page as it prints it, so that neither
// the time to the first page nor the memory grows with the rows beyond the one pass of the
// layout.
//
// The preview window (object name "PrintPreview", title "打印预览 - " and the heading): the
// report preview (reportpreview.h) with "打印" (GridPrintButton: the print dialog, then the
// pages it names) and "关闭" (GridPrintClose).

#include "reportengine.h"

#include <host/tools/tessik_export.h>

#include <QDialog>

class QPrinter;
class QPushButton;

namespace tessik {

class Grid;
class ReportPreview;

// The template of a grid's print: its visible columns with their captions and widths.
TESSIK_EXPORT ReportTemplate gridPrintTemplate(const Grid *grid, const QString &heading);
// The rows of a grid as its print reads them; counts the changes of the grid's dataset.
TESSIK_EXPORT std::shared_ptr<const ReportSource> gridPrintSource(const Grid *grid);
// Both, laid out. False with `error` when the grid has no open dataset.
TESSIK_EXPORT bool layoutGridPrint(const Grid *grid, const QString &heading, ReportDocument *out,
                                   QString *error = nullptr);

class TESSIK_EXPORT GridPrintPreview : public QDialog {
    Q_OBJECT
public:
    GridPrintPreview(const ReportDocument &document, const QString &heading, QWidget *parent = nullptr);
    ReportPreview *preview() const { return m_preview; }
    // The print dialog, then the pages it names. False when cancelled.
    bool print();

private:
    ReportDocument m_doc;
    ReportPreview *m_preview;
    QPushButton *m_print;
};

// The preview of `grid` under `heading`, modal. A grid without an open dataset or without
// columns gets a message instead.
TESSIK_EXPORT void previewGrid(const Grid *grid, const QString &heading, QWidget *parent = nullptr);

} // namespace tessik
