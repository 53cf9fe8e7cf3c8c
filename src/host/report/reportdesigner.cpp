/*
 * Builds a modal editor for a report template with a live preview beside the settings. The working
 * state is split: m_template holds the column list and is updated on each cell edit, while title,
 * page, grouping and band texts stay in their widgets until reportTemplate() merges both halves.
 * Edits go to changed(), which restarts a short timer, and its timeout lays the merged template
 * out again over m_source. Adding, removing or moving a column changes m_template first and then
 * has fillColumns() rebuild the whole table from it. accept() checks the same merged template
 * before the dialog closes.
 */
#include "reportdesigner.h"

#include "reportpreview.h"

#include <host/tools/messages.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tessik {

namespace {

// Column indexes of the settings table. The header labels are given in this order, and
// readColumn() casts each cell to the widget type that fillColumns() put there, so a new cell
// needs a change in all three places. CCount stays last because it is the number of columns.
enum ColumnCell { CField, CCaption, CWidth, CAlign, CFormat, CTotal, CCount };

struct FormatChoice {
    const char *label;
    const char *format;
};

// Both strings are stored as char pointers but decoded differently: the label as UTF-8, the format
// as Latin-1. A format added here therefore has to stay within Latin-1, while its label may hold
// Chinese text.
const FormatChoice kFormats[] = {
    {"原样", ""},
    {"整数（0）", "0"},
    {"一位小数（0.0）", "0.0"},
    {"两位小数（0.00）", "0.00"},
    {"四位小数（0.0000）", "0.0000"},
    {"千分位两位小数（#,##0.00）", "#,##0.00"},
    {"日期（yyyy-MM-dd）", "yyyy-MM-dd"},
    {"日期时间（yyyy-MM-dd HH:mm）", "yyyy-MM-dd HH:mm"},
};

// The position in this list is cast to and from ReportAlign, so the order has to follow the values
// of that enum.
const char *const kAligns[] = {"左对齐", "居中", "右对齐"};

QLineEdit *lineEdit(QWidget *parent, const QString &name, const QString &text)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(name);
    return e;
}

} // namespace

ReportDesigner::ReportDesigner(const ReportTemplate &report, const ReportData &data,
                               const QHash<QString, QString> &captions, QWidget *parent)
    : ReportDesigner(report, reportSource(data), captions, parent)
{
}

// A null source is replaced by one over an empty ReportData, so the rest of the class can call
// m_source without testing it.
ReportDesigner::ReportDesigner(const ReportTemplate &report, std::shared_ptr<const ReportSource> source,
                               const QHash<QString, QString> &captions, QWidget *parent)
    : QDialog(parent), m_template(report), m_source(source ? std::move(source) : reportSource(ReportData())),
      m_captions(captions)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowTitle(QStringLiteral("报表设计 - %1").arg(report.title.isEmpty() ? QStringLiteral("新报表") : report.title));
    // The choices offered are the source's fields plus those fields the template's columns name
    // and the source does not have. Without the additions such a column would have no entry to
    // select in its field box, and the next edit of its row would overwrite the field name with an
    // empty one.
    m_fields = m_source->fields();
    for (const ReportColumn &c : report.columns)
        if (m_source->fieldIndex(c.field) < 0 && !m_fields.contains(c.field))
            m_fields << c.field;

    // --- left: the settings ---------------------------------------------------------------
    auto *settings = new QWidget(this);
    auto *left = new QVBoxLayout(settings);
    left->setContentsMargins(0, 0, 0, 0);

    auto *pageBox = new QGroupBox(QStringLiteral("报表"), settings);
    auto *pageForm = new QFormLayout(pageBox);
    m_title = lineEdit(pageBox, QStringLiteral("ReportDesignerTitle"), report.title);
    m_orientation = new QComboBox(pageBox);
    m_orientation->setObjectName(QStringLiteral("ReportDesignerOrientation"));
    m_orientation->addItems({QStringLiteral("A4 纵向"), QStringLiteral("A4 横向")});
    m_orientation->setCurrentIndex(report.landscape ? 1 : 0);
    m_fontSize = new QDoubleSpinBox(pageBox);
    m_fontSize->setObjectName(QStringLiteral("ReportDesignerFontSize"));
    // The spin box clamps what it is given, and reportTemplate() reads the size back from it. A
    // template that arrives with 4 points is shown with 5 and leaves the dialog with 5.
    m_fontSize->setRange(5, 24);
    m_fontSize->setDecimals(1);
    m_fontSize->setSingleStep(0.5);
    m_fontSize->setValue(report.fontSize);
    pageForm->addRow(QStringLiteral("报表标题："), m_title);
    pageForm->addRow(QStringLiteral("纸张："), m_orientation);
    pageForm->addRow(QStringLiteral("字号（磅）："), m_fontSize);
    left->addWidget(pageBox);

    auto *colBox = new QGroupBox(QStringLiteral("列（从左到右）"), settings);
    auto *colLayout = new QVBoxLayout(colBox);
    m_columns = new QTableWidget(0, CCount, colBox);
    m_columns->setObjectName(QStringLiteral("ReportDesignerColumns"));
    m_columns->setHorizontalHeaderLabels({QStringLiteral("字段"), QStringLiteral("标题"),
                                          QStringLiteral("宽度(毫米)"), QStringLiteral("对齐"),
                                          QStringLiteral("显示格式"), QStringLiteral("合计")});
    m_columns->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_columns->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are taller than the text because each cell holds an editor widget, not painted text.
    m_columns->verticalHeader()->setDefaultSectionSize(m_columns->fontMetrics().height() + 12);
    // The title column takes whatever width is left; fillColumns() gives the other five fixed
    // widths.
    m_columns->horizontalHeader()->setSectionResizeMode(CCaption, QHeaderView::Stretch);
    m_columns->setMinimumHeight(8 * m_columns->verticalHeader()->defaultSectionSize());
    colLayout->addWidget(m_columns);
    auto *colButtons = new QHBoxLayout;
    // Captures the constructor's locals by reference, so it may only be used while the constructor
    // runs. The handlers connected further down outlive it and capture by value for that reason.
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, colBox);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default unless told otherwise. Turning that off keeps
        // Enter for the dialog's own default button instead of adding or removing a column.
        b->setAutoDefault(false);
        colButtons->addWidget(b);
        return b;
    };
    QPushButton *add = button("ReportDesignerAddColumn", QStringLiteral("添加列"));
    QPushButton *remove = button("ReportDesignerRemoveColumn", QStringLiteral("删除列"));
    QPushButton *up = button("ReportDesignerColumnUp", QStringLiteral("上移"));
    QPushButton *down = button("ReportDesignerColumnDown", QStringLiteral("下移"));
    colButtons->addStretch(1);
    colLayout->addLayout(colButtons);
    left->addWidget(colBox, 1);

    auto *groupBox = new QGroupBox(QStringLiteral("分组与合计"), settings);
    auto *groupForm = new QFormLayout(groupBox);
    m_groupField = new QComboBox(groupBox);
    m_groupField->setObjectName(QStringLiteral("ReportDesignerGroupField"));
    // The item's data, not its label, is what reportTemplate() stores, so this entry yields an
    // empty group field.
    m_groupField->addItem(QStringLiteral("（不分组）"), QString());
    for (const QString &f : m_fields)
        m_groupField->addItem(fieldLabel(f), f);
    // An exact match is tried first, and a result of -1 becomes 0, the entry for no grouping. The
    // loop after it then looks without regard to case, so a template grouped by "DEPT" still
    // selects a field spelled "dept" and takes over that spelling.
    m_groupField->setCurrentIndex(std::max(0, m_groupField->findData(report.groupField)));
    for (const QString &f : m_fields)
        if (f.compare(report.groupField, Qt::CaseInsensitive) == 0)
            m_groupField->setCurrentIndex(m_groupField->findData(f));
    m_groupHeader = lineEdit(groupBox, QStringLiteral("ReportDesignerGroupHeader"), report.groupHeader);
    m_groupFooter = lineEdit(groupBox, QStringLiteral("ReportDesignerGroupFooter"), report.groupFooter);
    m_grandTotal = new QCheckBox(QStringLiteral("报表末尾显示总计行"), groupBox);
    m_grandTotal->setObjectName(QStringLiteral("ReportDesignerGrandTotal"));
    m_grandTotal->setChecked(report.grandTotal);
    m_grandTotalCaption = lineEdit(groupBox, QStringLiteral("ReportDesignerGrandTotalCaption"), report.grandTotalCaption);
    groupForm->addRow(QStringLiteral("按此字段分组："), m_groupField);
    groupForm->addRow(QStringLiteral("组标题："), m_groupHeader);
    groupForm->addRow(QStringLiteral("小计行文字："), m_groupFooter);
    groupForm->addRow(QString(), m_grandTotal);
    groupForm->addRow(QStringLiteral("总计行文字："), m_grandTotalCaption);
    auto *groupHint = new QLabel(QStringLiteral("{value} 为组的值（如部门名），{count} 为行数；"
                                                "“合计”一栏打勾的列在小计和总计行求和。"), groupBox);
    groupHint->setWordWrap(true);
    groupForm->addRow(groupHint);
    left->addWidget(groupBox);

    auto *bandBox = new QGroupBox(QStringLiteral("页眉与页脚"), settings);
    auto *bandGrid = new QGridLayout(bandBox);
    bandGrid->addWidget(new QLabel(QStringLiteral("左"), bandBox), 0, 1, Qt::AlignHCenter);
    bandGrid->addWidget(new QLabel(QStringLiteral("中"), bandBox), 0, 2, Qt::AlignHCenter);
    bandGrid->addWidget(new QLabel(QStringLiteral("右"), bandBox), 0, 3, Qt::AlignHCenter);
    bandGrid->addWidget(new QLabel(QStringLiteral("页眉："), bandBox), 1, 0);
    bandGrid->addWidget(new QLabel(QStringLiteral("页脚："), bandBox), 2, 0);
    // These three arrays run in parallel, with 0 for left, 1 for center and 2 for right.
    // reportTemplate() reads m_header and m_footer back by the same indexes.
    const QString sides[] = {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")};
    const QString headerTexts[] = {report.pageHeader.left, report.pageHeader.center, report.pageHeader.right};
    const QString footerTexts[] = {report.pageFooter.left, report.pageFooter.center, report.pageFooter.right};
    for (int i = 0; i < 3; ++i) {
        m_header[i] = lineEdit(bandBox, QStringLiteral("ReportDesignerHeader") + sides[i], headerTexts[i]);
        m_footer[i] = lineEdit(bandBox, QStringLiteral("ReportDesignerFooter") + sides[i], footerTexts[i]);
        // Grid column 0 holds the row captions, so side i goes to column i + 1, under its heading.
        bandGrid->addWidget(m_header[i], 1, i + 1);
        bandGrid->addWidget(m_footer[i], 2, i + 1);
    }
    auto *insertRow = new QHBoxLayout;
    insertRow->addWidget(new QLabel(QStringLiteral("插入到光标处："), bandBox));
    const std::pair<const char *, QString> fields[] = {
        {"ReportDesignerInsertPage", QStringLiteral("页码")}, {"ReportDesignerInsertPages", QStringLiteral("总页数")},
        {"ReportDesignerInsertDate", QStringLiteral("日期")}, {"ReportDesignerInsertTime", QStringLiteral("时间")},
        {"ReportDesignerInsertTitle", QStringLiteral("标题")}};
    // Paired by index with the buttons above: entry i is the text that button i inserts. The
    // loop's bound of 5 has to change together with both arrays.
    const QString codes[] = {QStringLiteral("{page}"), QStringLiteral("{pages}"), QStringLiteral("{date}"),
                             QStringLiteral("{time}"), QStringLiteral("{title}")};
    for (int i = 0; i < 5; ++i) {
        auto *b = new QPushButton(fields[i].second, bandBox);
        b->setObjectName(QString::fromLatin1(fields[i].first));
        b->setAutoDefault(false);
        // The button must not take the focus, so that a click leaves the cursor and selection of
        // the text being edited as they were.
        b->setFocusPolicy(Qt::NoFocus);
        const QString code = codes[i];
        connect(b, &QPushButton::clicked, this, [this, code] {
            // Before any band text has been recorded as last used, the code goes to the center of
            // the page footer. The insertion replaces selected text, and its textChanged signal
            // schedules the preview like typing does.
            QLineEdit *e = m_lastBandEdit ? m_lastBandEdit : m_footer[1];
            e->insert(code);
            e->setFocus();
        });
        insertRow->addWidget(b);
    }
    insertRow->addStretch(1);
    bandGrid->addLayout(insertRow, 3, 0, 1, 4);
    left->addWidget(bandBox);

    // --- right: the live preview ----------------------------------------------------------
    m_preview = new ReportPreview(this);
    m_preview->setObjectName(QStringLiteral("ReportDesignerPreview"));

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(settings);
    split->addWidget(m_preview);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ReportDesignerOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ReportDesignerCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ReportDesigner::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ReportDesigner::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addWidget(buttons);
    resize(1200, 760);

    // Collects quick edits into one layout. Each change starts the 200 ms again, so keystrokes at
    // 0, 100 and 150 ms lead to a single refresh at about 350 ms.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(200);
    connect(m_timer, &QTimer::timeout, this, &ReportDesigner::refreshPreview);

    // Changes of the plain controls.
    for (QLineEdit *e : {m_title, m_groupHeader, m_groupFooter, m_grandTotalCaption})
        connect(e, &QLineEdit::textChanged, this, &ReportDesigner::changed);
    for (int i = 0; i < 3; ++i)
        for (QLineEdit *e : {m_header[i], m_footer[i]}) {
            connect(e, &QLineEdit::textChanged, this, &ReportDesigner::changed);
            // Cursor and selection changes both record this edit as the target of the insert
            // buttons. The pointer is captured by value because e is a loop variable.
            connect(e, &QLineEdit::cursorPositionChanged, this, [this, e] { m_lastBandEdit = e; });
            connect(e, &QLineEdit::selectionChanged, this, [this, e] { m_lastBandEdit = e; });
        }
    // These connections come after the initial values were set, so filling the controls from the
    // template does not count as a change.
    connect(m_orientation, &QComboBox::currentIndexChanged, this, &ReportDesigner::changed);
    connect(m_groupField, &QComboBox::currentIndexChanged, this, &ReportDesigner::changed);
    connect(m_fontSize, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::changed);
    connect(m_grandTotal, &QCheckBox::toggled, this, &ReportDesigner::changed);

    connect(add, &QPushButton::clicked, this, [this] {
        ReportColumn c;
        // The first field not shown yet.
        for (const QString &f : m_fields) {
            bool used = false;
            for (const ReportColumn &o : m_template.columns)
                used = used || o.field.compare(f, Qt::CaseInsensitive) == 0;
            if (!used) {
                c.field = f;
                break;
            }
        }
        // With every field already shown the first one is used a second time. With no fields at
        // all the column stays without one, and accept() will refuse it until it is removed or
        // given a field.
        if (c.field.isEmpty() && !m_fields.isEmpty())
            c.field = m_fields.first();
        c.caption = m_captions.value(c.field, c.field);
        // The new column goes right after the selected one, or to the end when no row is selected.
        // With three columns and row 0 selected it is inserted at 1.
        const int at = m_columns->currentRow() < 0 ? int(m_template.columns.size()) : m_columns->currentRow() + 1;
        m_template.columns.insert(at, c);
        // fillColumns() suppresses change notifications while it works, so the handlers that alter
        // the column list call changed() themselves afterwards.
        fillColumns();
        m_columns->selectRow(at);
        changed();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int r = m_columns->currentRow();
        if (r < 0 || r >= m_template.columns.size())
            return;
        // The last column cannot be removed, which also keeps the index computed for the new
        // selection from falling to -1.
        if (m_template.columns.size() == 1) {
            messages().alertMess(QStringLiteral("提示"), QStringLiteral("报表至少要有一列"));
            return;
        }
        m_template.columns.removeAt(r);
        fillColumns();
        // Selects the column that moved into the gap, or the new last one. Removing row 2 of three
        // leaves two columns, and min(2, 1) selects row 1.
        m_columns->selectRow(std::min(r, int(m_template.columns.size()) - 1));
        changed();
    });
    auto move = [this](int delta) {
        const int r = m_columns->currentRow();
        const int to = r + delta;
        // The test of r is needed besides the range of the target: with no selection r is -1, and
        // moving down would give target 0, which is in range.
        if (r < 0 || to < 0 || to >= m_template.columns.size())
            return;
        m_template.columns.swapItemsAt(r, to);
        fillColumns();
        // The selection follows the moved column, so repeated clicks keep moving the same one.
        m_columns->selectRow(to);
        changed();
    };
    connect(up, &QPushButton::clicked, this, [move] { move(-1); });
    connect(down, &QPushButton::clicked, this, [move] { move(1); });

    // The first layout is made directly, so the preview does not wait for the timer.
    fillColumns();
    refreshPreview();
    m_preview->fitWidth();
}

ReportDesigner::~ReportDesigner() = default;

// Gives the text shown for a field in the choice boxes: caption "Department" and field "dept"
// become "Department（dept）". The bare field name is used when there is no caption or it equals the
// name.
QString ReportDesigner::fieldLabel(const QString &field) const
{
    const QString caption = m_captions.value(field);
    return caption.isEmpty() || caption == field ? field : QStringLiteral("%1（%2）").arg(caption, field);
}

// Rebuilds every cell widget from m_template.columns, which has to be up to date before the call.
// While m_filling is set, readColumn() and changed() return at once, so a half-built table is
// never read back into the template.
void ReportDesigner::fillColumns()
{
    m_filling = true;
    // The old cell widgets go at once (they would be deleted only later).
    for (int r = 0; r < m_columns->rowCount(); ++r)
        for (int k = 0; k < CCount; ++k)
            if (QWidget *w = m_columns->cellWidget(r, k)) {
                w->hide();
                // Cuts the connections of the old widget to this dialog, so nothing it still emits
                // before its deletion reaches the handlers.
                w->disconnect(this);
                m_columns->removeCellWidget(r, k);
            }
    m_columns->setRowCount(int(m_template.columns.size()));
    for (int r = 0; r < m_template.columns.size(); ++r) {
        const ReportColumn &c = m_template.columns[r];
        auto *field = new QComboBox;
        for (const QString &f : m_fields)
            field->addItem(fieldLabel(f), f);
        // Compared without regard to case, and -1 leaves the box with no choice. The box carries
        // the spelling from m_fields, and that spelling replaces the template's at the next edit
        // of the row.
        int at = -1;
        for (int i = 0; i < m_fields.size(); ++i)
            if (m_fields[i].compare(c.field, Qt::CaseInsensitive) == 0)
                at = i;
        field->setCurrentIndex(at);
        m_columns->setCellWidget(r, CField, field);
        auto *caption = new QLineEdit(c.caption);
        caption->setFrame(false);
        m_columns->setCellWidget(r, CCaption, caption);
        auto *width = new QDoubleSpinBox;
        width->setRange(3, 400);
        width->setDecimals(1);
        width->setSuffix(QStringLiteral(" 毫米"));
        width->setValue(c.width);
        m_columns->setCellWidget(r, CWidth, width);
        auto *align = new QComboBox;
        for (const char *a : kAligns)
            align->addItem(QString::fromUtf8(a));
        align->setCurrentIndex(int(c.align));
        m_columns->setCellWidget(r, CAlign, align);
        auto *format = new QComboBox;
        for (const FormatChoice &f : kFormats)
            format->addItem(QString::fromUtf8(f.label), QString::fromLatin1(f.format));
        // A format outside the preset list gets an entry of its own, labelled with the format
        // itself. Otherwise the box would have nothing to select, and editing another cell of the
        // row would lose the format.
        if (format->findData(c.format) < 0)
            format->addItem(c.format, c.format);
        format->setCurrentIndex(format->findData(c.format));
        m_columns->setCellWidget(r, CFormat, format);
        auto *total = new QCheckBox;
        total->setChecked(c.total);
        total->setToolTip(QStringLiteral("在小计和总计行求和"));
        m_columns->setCellWidget(r, CTotal, total);

        // Finds the row at the time of the signal by searching for the widget, so handlers do not
        // depend on the row number it was created with. A widget that is no longer in the table
        // gives -1, which the handlers ignore.
        const auto rowOf = [this](QWidget *w) {
            for (int i = 0; i < m_columns->rowCount(); ++i)
                for (int k = 0; k < CCount; ++k)
                    if (m_columns->cellWidget(i, k) == w)
                        return i;
            return -1;
        };
        connect(field, &QComboBox::currentIndexChanged, this, [this, field, caption, rowOf] {
            const int row = rowOf(field);
            if (row < 0)
                return;
            // A title still equal to the old field's caption follows the new field.
            const QString old = m_template.columns[row].field;
            if (caption->text().isEmpty() || caption->text() == m_captions.value(old, old)) {
                const QString f = field->currentData().toString();
                // Blocking the title's signal leaves one readColumn() call, which takes the new
                // field and the new title together.
                const QSignalBlocker block(caption);
                caption->setText(m_captions.value(f, f));
            }
            readColumn(row);
        });
        connect(caption, &QLineEdit::textChanged, this, [this, caption, rowOf] { readColumn(rowOf(caption)); });
        connect(width, &QDoubleSpinBox::valueChanged, this, [this, width, rowOf] { readColumn(rowOf(width)); });
        connect(align, &QComboBox::currentIndexChanged, this, [this, align, rowOf] { readColumn(rowOf(align)); });
        connect(format, &QComboBox::currentIndexChanged, this, [this, format, rowOf] { readColumn(rowOf(format)); });
        connect(total, &QCheckBox::toggled, this, [this, total, rowOf] { readColumn(rowOf(total)); });
    }
    // Widths are counted in full-width Chinese characters of the table's font, so they follow the
    // font size. At 14 pixels a character the field column becomes 12 * 14 = 168 pixels.
    const int em = m_columns->fontMetrics().horizontalAdvance(QChar(0x4E2D));
    m_columns->setColumnWidth(CField, 12 * em);
    m_columns->setColumnWidth(CWidth, 7 * em);
    m_columns->setColumnWidth(CAlign, 6 * em);
    m_columns->setColumnWidth(CFormat, 12 * em);
    m_columns->setColumnWidth(CTotal, 3 * em);
    m_filling = false;
}

// Copies one table row into the template and schedules the preview. The whole row is read
// whichever cell changed, so all six widgets must exist and have the types fillColumns() created.
// Row -1 from a failed lookup is ignored here.
void ReportDesigner::readColumn(int row)
{
    if (m_filling || row < 0 || row >= m_template.columns.size())
        return;
    ReportColumn &c = m_template.columns[row];
    c.field = static_cast<QComboBox *>(m_columns->cellWidget(row, CField))->currentData().toString();
    c.caption = static_cast<QLineEdit *>(m_columns->cellWidget(row, CCaption))->text();
    c.width = static_cast<QDoubleSpinBox *>(m_columns->cellWidget(row, CWidth))->value();
    c.align = ReportAlign(static_cast<QComboBox *>(m_columns->cellWidget(row, CAlign))->currentIndex());
    c.format = static_cast<QComboBox *>(m_columns->cellWidget(row, CFormat))->currentData().toString();
    c.total = static_cast<QCheckBox *>(m_columns->cellWidget(row, CTotal))->isChecked();
    changed();
}

void ReportDesigner::changed()
{
    if (!m_filling)
        m_timer->start();
}

// Starts from a copy of m_template, whose columns are already current, so settings without a
// control in the dialog pass through unchanged. The other values are read from the widgets at each
// call, so the result does not depend on whether the preview timer has fired.
ReportTemplate ReportDesigner::reportTemplate() const
{
    ReportTemplate t = m_template;
    t.title = m_title->text();
    t.landscape = m_orientation->currentIndex() == 1;
    t.fontSize = m_fontSize->value();
    t.groupField = m_groupField->currentData().toString();
    t.groupHeader = m_groupHeader->text();
    t.groupFooter = m_groupFooter->text();
    t.grandTotal = m_grandTotal->isChecked();
    t.grandTotalCaption = m_grandTotalCaption->text();
    t.pageHeader = {m_header[0]->text(), m_header[1]->text(), m_header[2]->text()};
    t.pageFooter = {m_footer[0]->text(), m_footer[1]->text(), m_footer[2]->text()};
    return t;
}

ReportPreview *ReportDesigner::preview() const { return m_preview; }

void ReportDesigner::refreshPreview()
{
    // A refresh called directly makes a pending one pointless, so it is dropped.
    m_timer->stop();
    ReportDocument doc;
    QString error;
    // The page is noted before the new document goes in and set again afterwards, so an edit does
    // not send the user back to another page.
    const int page = m_preview->currentPage();
    if (layoutReport(reportTemplate(), m_source, {}, QDateTime::currentDateTime(), &doc, &error)) {
        m_preview->setDocument(doc);
        m_preview->setCurrentPage(page);
    } else {
        // When the layout fails the preview is emptied, so it does not go on showing pages of
        // earlier settings.
        m_preview->clear();
    }
}

// Keeps the dialog open with a message when a column has no field or there are no columns.
// Handlers here never remove the last column, but a template can arrive with none. The message
// counts from 1, so index 0 is reported as column 1.
void ReportDesigner::accept()
{
    const ReportTemplate t = reportTemplate();
    for (int i = 0; i < t.columns.size(); ++i)
        if (t.columns[i].field.isEmpty()) {
            messages().alertMess(QStringLiteral("提示"), QStringLiteral("第 %1 列还没有选字段").arg(i + 1));
            return;
        }
    if (t.columns.isEmpty()) {
        messages().alertMess(QStringLiteral("提示"), QStringLiteral("报表至少要有一列"));
        return;
    }
    QDialog::accept();
}

} // namespace tessik
