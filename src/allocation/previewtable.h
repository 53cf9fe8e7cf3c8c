#pragma once
// The lists the share options show: the share preview of a batch, the wages before F4 and
// the workers below the minimum wage. A table model whose cells are asked for only when they
// are drawn (a preview of thousands of workers opens at once), a panel with the heading, the
// table, "打印" and "导出" (the grids' export formats through the grids' save dialog), and a
// list window around the panel.

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class QLabel;
class QTableView;

namespace tessik { class ExportTable; }

namespace korvex {

class PreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString caption;
        bool number = false;            // right-aligned; exported as a number
    };
    // A cell's value: a number (double, qlonglong or hostdb::Money), a text, or invalid (empty).
    using Cell = std::function<QVariant(int row, int column)>;

    PreviewModel(QList<Column> columns, int rows, Cell cell, QList<QVariantList> closingRows = {},
                 QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // DisplayRole: the text; Qt::UserRole: the number of a number cell (invalid otherwise).
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int bodyRows() const { return m_rows; }   // the rows before the closing rows
    QVariant value(int row, int column) const;
    QString text(int row, int column) const;
    const QList<Column> &columns() const { return m_columns; }

    // The text of a value: money and numbers as their shortest exact text ("12.5", "3.3333").
    static QString textOf(const QVariant &value);
    static std::optional<double> numberOf(const QVariant &value);

    // The rows as the grid export writes them (captions, numbers as numbers).
    std::unique_ptr<tessik::ExportTable> exportTable() const;

private:
    QList<Column> m_columns;
    int m_rows = 0;
    Cell m_cell;
    QList<QVariantList> m_closing;
};

class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    // title: the heading of prints and exports; heading: the lines shown above the table;
    // tableName: the table's object name ("SharePreview", "WagePreview", "MinWageList").
    PreviewPanel(const QString &title, const QStringList &heading, PreviewModel *model,
                 const QString &tableName, QWidget *parent = nullptr);

    QTableView *view() const { return m_view; }
    PreviewModel *model() const { return m_model; }
    QString title() const { return m_title; }
    QStringList heading() const { return m_heading; }

    // "导出": the save dialog (SaveDialog1) with the grids' formats, then the file and the
    // message naming it.
    void exportToFile();
    // "打印": the print preview (PrintPreview) of the heading and every row.
    void print();
    // The page a print shows (HTML).
    QString printPage() const;

    // The dialogs, replaced by tests: the save dialog gives the chosen file and the 1-based
    // filter, nothing on Cancel; the print preview gets the page.
    static std::function<std::optional<QPair<QString, int>>(QWidget *parent, const QString &fileName,
        const QString &filter)> &saveDialog();
    static std::function<void(QWidget *parent, const QString &title, const QString &html)> &printPreview();

private:
    QString m_title;
    QStringList m_heading;
    PreviewModel *m_model = nullptr;
    QTableView *m_view = nullptr;
};

// A list window: the panel and "关闭" (Esc closes it too).
class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    PreviewDialog(const QString &windowTitle, PreviewPanel *panel, const QString &objectName,
                  QWidget *parent = nullptr);
    PreviewPanel *panel() const { return m_panel; }

    // Shows the window modally; tests replace how (they look at it and close it).
    static std::function<void(PreviewDialog *dialog)> &showModal();

private:
    PreviewPanel *m_panel = nullptr;
};

} // namespace korvex
