#pragma once
// EntryPanel (TMyscrollbox): a data-entry panel built from field dictionary rows, one
// labelled editor per row (TMyDBEdit), editor by field type, flowing into the panel's width,
// bound to the data source's current row. Typing into an editor and leaving it puts the
// dataset into edit (or insert when empty) and sets the field.

#include <host/db/connection.h>
#include <host/tools/tessik_export.h>

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QVariant>

#include <memory>

namespace hostdb { class DataSource; class Connection; }

namespace tessik {

// One f_system row as the panel uses it.
struct FieldDef {
    QString table;
    QString field;           // field_name
    QString caption;         // field_caption
    QString type;            // field_type: 字符型, 货币型, 整数型, 整型, 数值型, 日期时间型, 逻辑型, 图像
    int width = 0;           // field_width
    QString visible;         // 显示 / 隐藏 / 不激活
    int index = 0;           // field_index
};

class TESSIK_EXPORT FieldEditor : public QWidget {
    Q_OBJECT
public:
    FieldDef def;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;   // as if typed, then left (commits)
    virtual QWidget *editWidget() const = 0;
    // True when the shown text is no value of the field's kind (letters in a number field, a
    // text that is no date in a date field); such a text is never written into the record.
    virtual bool holdsInvalidText() const { return false; }
    // The message an editor gives itself when its text is refused ("" when it gives none).
    virtual QString refusalText() const { return {}; }
    // How many refusal messages editors have shown so far: a caller that moves the focus on
    // can tell whether leaving an editor has just reported its text.
    static int refusalsShown();
signals:
    void committed(const QString &field);
protected:
    using QWidget::QWidget;
};

class TESSIK_EXPORT EntryPanel : public QScrollArea {
    Q_OBJECT
public:
    explicit EntryPanel(QWidget *parent = nullptr);
    ~EntryPanel() override;

    void SetDataSource(hostdb::DataSource *source);   // nullptr detaches
    hostdb::DataSource *dataSource() const;
    void SetADOConnection(hostdb::Connection *conn);
    void SetCur_user(const QString &user);
    QString curUser() const;

    // Creates one editor per dictionary row read by `sql` (rows of f_system, all columns),
    // in row order, replacing the present editors.
    bool ControlCreate(const QString &sql, const hostdb::Params &params = {});
    void ControlCreate(const QList<FieldDef> &fields);
    void ControlFree();
    // Focus to the editor of `field` (trimmed, case-insensitive); false when there is none.
    bool setmyfocus(const QString &field);

    QList<FieldEditor *> editors() const;
    FieldEditor *editor(const QString &field) const;
    // The first editor (panel order) whose text is no value of its kind; nullptr when none.
    FieldEditor *invalidEditor() const;
    void refreshValues();                              // re-reads the current row into the editors

    // Reads f_system rows with `sql` into FieldDefs.
    static QList<FieldDef> loadFields(hostdb::Connection *conn, const QString &sql,
                                      const hostdb::Params &params = {});

signals:
    void fieldCommitted(const QString &field);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tessik
