#pragma once
// The editors of a data-entry panel (TMyDBEdit), one class per kind of field: text, number,
// date and logical. Each is a caption label and an edit widget, about 220 pixels wide.

#include "entrypanel.h"

#include <QVariant>

#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace tessik {

class BasicFieldEditor : public FieldEditor {
    Q_OBJECT
public:
    static constexpr int kWidth = 220;
    static constexpr int kMinEditWidth = 60;
    QSize sizeHint() const override;

    // The editor for a dictionary row; nullptr for fields that get none (图像).
    static BasicFieldEditor *create(const FieldDef &def, QWidget *parent);

    // Shows a stored value (no commit).
    void showValue(const QVariant &value);
    bool isInvalid() const { return m_invalid; }
    void setInvalid(bool invalid);
    // Writes a value into the bound record; set by the panel.
    std::function<bool(FieldEditor *editor, const QVariant &value)> writer;
    // Commits what the edit widget shows (when it differs from what was loaded).
    void commit();

protected:
    BasicFieldEditor(const FieldDef &def, QWidget *parent);
    void setEditWidget(QWidget *widget);
    virtual void display(const QVariant &value) = 0;
    // The value of the shown text; false when it is no value of the field's kind.
    virtual bool parse(QVariant *out) const = 0;
    virtual void markInvalid(bool invalid);

private:
    QLabel *m_label = nullptr;
    QWidget *m_edit = nullptr;
    QString m_loaded; // text shown by the last showValue / commit
    bool m_invalid = false;
};

class TextFieldEditor : public BasicFieldEditor {
    Q_OBJECT
public:
    TextFieldEditor(const FieldDef &def, QWidget *parent);
    ~TextFieldEditor() override;
    QString text() const override;
    void setText(const QString &text) override;
    QWidget *editWidget() const override;

protected:
    void display(const QVariant &value) override;
    bool parse(QVariant *out) const override;
    void markInvalid(bool invalid) override;
    QLineEdit *m_line = nullptr;
};

// 货币型, 数值型, 整数型, 整型: accepts any text while typing, converts when committed.
class NumberFieldEditor : public TextFieldEditor {
    Q_OBJECT
public:
    NumberFieldEditor(const FieldDef &def, QWidget *parent);

protected:
    bool parse(QVariant *out) const override;
};

// 日期时间型: a date box with a calendar popup, yyyy-MM-dd; the lowest date means empty.
class DateFieldEditor : public BasicFieldEditor {
    Q_OBJECT
public:
    DateFieldEditor(const FieldDef &def, QWidget *parent);
    ~DateFieldEditor() override;
    QString text() const override;
    void setText(const QString &text) override;
    QWidget *editWidget() const override;
    QDateEdit *dateEdit() const { return m_date; }
    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void display(const QVariant &value) override;
    bool parse(QVariant *out) const override;

private:
    QDateEdit *m_date = nullptr;
};

// 逻辑型: a check box; text "1" or "0".
class BoolFieldEditor : public BasicFieldEditor {
    Q_OBJECT
public:
    BoolFieldEditor(const FieldDef &def, QWidget *parent);
    ~BoolFieldEditor() override;
    QString text() const override;
    void setText(const QString &text) override;
    QWidget *editWidget() const override;

protected:
    void display(const QVariant &value) override;
    bool parse(QVariant *out) const override;

private:
    QCheckBox *m_check = nullptr;
};

} // namespace tessik
