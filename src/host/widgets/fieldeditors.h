#pragma once
// The editors of a data-entry panel (TMyDBEdit), one class per kind of field: text, number,
// date and logical. Each is a caption label and an edit widget, about 220 pixels wide.

#include "entrypanel.h"

#include <QVariant>

#include <functional>

class QCalendarWidget;
class QCheckBox;
class QDate;
class QLabel;
class QLineEdit;
class QToolButton;

namespace tessik {

class TESSIK_EXPORT BasicFieldEditor : public FieldEditor {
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
    bool holdsInvalidText() const override;
    // The edit widget shows a text typed but not committed yet (it differs from the value
    // loaded or committed last).
    bool holdsTypedText() const { return text() != m_loaded; }

protected:
    BasicFieldEditor(const FieldDef &def, QWidget *parent);
    void setEditWidget(QWidget *widget);
    virtual void display(const QVariant &value) = 0;
    // The value of the shown text; false when it is no value of the field's kind.
    virtual bool parse(QVariant *out) const = 0;
    virtual void markInvalid(bool invalid);
    // A text parse() refused while being committed (the date editor says so).
    virtual void refused() { }
    // After a commit: the text shown in the field's own form ("20261223" -> "2026-12-23").
    virtual void normalize(const QVariant &) { }
    static void countRefusal();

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

// 日期时间型: a line into which a date is typed, with a button that opens a calendar. Typed
// dates: 2026-12-23, 2026/12/23, 2026.12.23, 20261223, and 12-23 or 12/23 for this year;
// an empty text is an empty date. A text that is no date is refused with a message and kept
// in the field.
class TESSIK_EXPORT DateFieldEditor : public BasicFieldEditor {
    Q_OBJECT
public:
    DateFieldEditor(const FieldDef &def, QWidget *parent);
    ~DateFieldEditor() override;
    QString text() const override;
    void setText(const QString &text) override;
    QWidget *editWidget() const override;
    QString refusalText() const override;
    QToolButton *calendarButton() const { return m_button; }
    // The calendar popup (made at the first use); shown on the field's date, else this month.
    QCalendarWidget *calendarWidget();
    void showCalendar();
    // The date a typed text stands for; invalid when it is none. `today` gives the year of a
    // text without one.
    static QDate parseTyped(const QString &text, const QDate &today);

protected:
    void display(const QVariant &value) override;
    bool parse(QVariant *out) const override;
    void markInvalid(bool invalid) override;
    void refused() override;
    void normalize(const QVariant &value) override;

private:
    void chosen(const QDate &date);
    QLineEdit *m_line = nullptr;
    QToolButton *m_button = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    bool m_reporting = false;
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
