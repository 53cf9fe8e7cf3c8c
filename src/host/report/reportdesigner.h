#pragma once
// Report designer: a dialog that edits a report template through plain controls, with a live
// preview of the report over sample rows. Nothing of the template's text is shown: columns
// (field, title, width, alignment, format, total; add, remove, move), the title, the page
// orientation and font size, the grouping field with its header and subtotal texts, the
// grand total, and the page header and footer texts with buttons that insert the page
// number, page count and date fields.
// Object names: ReportDesigner, ReportDesignerTitle, ReportDesignerOrientation,
// ReportDesignerFontSize, ReportDesignerColumns (the table), ReportDesignerAddColumn,
// ReportDesignerRemoveColumn, ReportDesignerColumnUp, ReportDesignerColumnDown,
// ReportDesignerGroupField, ReportDesignerGroupHeader, ReportDesignerGroupFooter,
// ReportDesignerGrandTotal, ReportDesignerGrandTotalCaption, ReportDesignerHeaderLeft/
// Center/Right, ReportDesignerFooterLeft/Center/Right, ReportDesignerPreview.

#include "reportengine.h"

#include <host/tools/tessik_export.h>

#include <QDialog>
#include <QHash>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QTableWidget;
class QTimer;

namespace tessik {

class ReportPreview;

class TESSIK_EXPORT ReportDesigner : public QDialog {
    Q_OBJECT
public:
    // `data` gives the fields to choose from and the rows of the live preview; `captions`
    // the fields' captions (field → caption).
    ReportDesigner(const ReportTemplate &report, const ReportData &data,
                   const QHash<QString, QString> &captions, QWidget *parent = nullptr);
    // The same over rows read where they are (the report's dataset).
    ReportDesigner(const ReportTemplate &report, std::shared_ptr<const ReportSource> source,
                   const QHash<QString, QString> &captions, QWidget *parent = nullptr);
    ~ReportDesigner() override;

    ReportTemplate reportTemplate() const;   // as the controls show it
    ReportPreview *preview() const;
    // Lays the preview out now (it follows every change after a short pause).
    void refreshPreview();

    void accept() override;

private:
    void fillColumns();
    void readColumn(int row);
    void changed();
    QString fieldLabel(const QString &field) const;

    ReportTemplate m_template;
    std::shared_ptr<const ReportSource> m_source;
    QHash<QString, QString> m_captions;
    QStringList m_fields;
    QLineEdit *m_title;
    QComboBox *m_orientation;
    QDoubleSpinBox *m_fontSize;
    QTableWidget *m_columns;
    QComboBox *m_groupField;
    QLineEdit *m_groupHeader, *m_groupFooter;
    QCheckBox *m_grandTotal;
    QLineEdit *m_grandTotalCaption;
    QLineEdit *m_header[3], *m_footer[3];
    QLineEdit *m_lastBandEdit = nullptr;
    ReportPreview *m_preview;
    QTimer *m_timer;
    bool m_filling = false;
};

} // namespace tessik
