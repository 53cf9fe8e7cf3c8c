// The editors of a data-entry panel.

#include "fieldeditors.h"
#include "gridmodel.h"

#include <host/db/types.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>

namespace tessik {

namespace {

const QDate kEmptyDate(1900, 1, 1);

bool isNumberType(const QString &type)
{
    return type == QStringLiteral("货币型") || type == QStringLiteral("数值型")
        || type == QStringLiteral("整数型") || type == QStringLiteral("整型");
}

QDate dateOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().date();
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate();
    const QString s = value.toString().trimmed();
    for (const QString &f :
        { QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d") }) {
        const QDate d = QDate::fromString(
            s.left(s.indexOf(QLatin1Char(' ')) < 0 ? s.size() : s.indexOf(QLatin1Char(' '))), f);
        if (d.isValid())
            return d;
    }
    const QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
    return dt.isValid() ? dt.date() : QDate();
}

} // namespace

// ---- BasicFieldEditor -----------------------------------------------------------------

BasicFieldEditor::BasicFieldEditor(const FieldDef &fieldDef, QWidget *parent)
    : FieldEditor(parent)
{
    def = fieldDef;
    setObjectName(def.field);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_label = new QLabel(def.caption.isEmpty() ? def.field : def.caption, this);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_label->setFixedWidth(std::clamp(m_label->sizeHint().width(), 64, 110));
    layout->addWidget(m_label);
    // Full width where there is room; in a narrow panel the editor shrinks to fit instead of
    // being cut off (a right-aligned number would vanish behind the panel's edge).
    setMinimumWidth(m_label->minimumWidth() + 4 + kMinEditWidth);
    setMaximumWidth(kWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize BasicFieldEditor::sizeHint() const
{
    return { kWidth, FieldEditor::sizeHint().height() };
}

BasicFieldEditor *BasicFieldEditor::create(const FieldDef &def, QWidget *parent)
{
    const QString type = def.type.trimmed();
    if (type == QStringLiteral("图像"))
        return nullptr;
    BasicFieldEditor *editor = nullptr;
    if (isNumberType(type))
        editor = new NumberFieldEditor(def, parent);
    else if (type == QStringLiteral("日期时间型"))
        editor = new DateFieldEditor(def, parent);
    else if (type == QStringLiteral("逻辑型"))
        editor = new BoolFieldEditor(def, parent);
    else
        editor = new TextFieldEditor(def, parent);
    if (def.visible.trimmed() == QStringLiteral("不激活"))
        editor->editWidget()->setEnabled(false);
    return editor;
}

void BasicFieldEditor::setEditWidget(QWidget *widget)
{
    m_edit = widget;
    widget->setObjectName(def.field + QStringLiteral("_edit"));
    layout()->addWidget(widget);
    m_label->setBuddy(widget);
    setFocusProxy(widget);
}

void BasicFieldEditor::showValue(const QVariant &value)
{
    display(value);
    m_loaded = text();
    setInvalid(false);
}

void BasicFieldEditor::setInvalid(bool invalid)
{
    if (m_invalid == invalid)
        return;
    m_invalid = invalid;
    setProperty("invalid", invalid);
    markInvalid(invalid);
}

void BasicFieldEditor::markInvalid(bool) { }

void BasicFieldEditor::commit()
{
    if (text() == m_loaded) {
        setInvalid(false); // typed back what was stored
        return;
    }
    QVariant value;
    if (!parse(&value)) {
        setInvalid(true);
        return;
    }
    if (writer && !writer(this, value))
        return;
    setInvalid(false);
    m_loaded = text();
    emit committed(def.field);
}

// ---- TextFieldEditor ------------------------------------------------------------------

TextFieldEditor::TextFieldEditor(const FieldDef &fieldDef, QWidget *parent)
    : BasicFieldEditor(fieldDef, parent)
{
    m_line = new QLineEdit(this);
    setEditWidget(m_line);
    connect(m_line, &QLineEdit::editingFinished, this, &BasicFieldEditor::commit);
}

// The edit widget loses the focus while the editor is destroyed: that is no commit.
TextFieldEditor::~TextFieldEditor()
{
    disconnect(m_line, nullptr, this, nullptr);
}

QString TextFieldEditor::text() const
{
    return m_line->text();
}

void TextFieldEditor::setText(const QString &text)
{
    m_line->setText(text);
    commit();
}

QWidget *TextFieldEditor::editWidget() const
{
    return m_line;
}

void TextFieldEditor::display(const QVariant &value)
{
    QString t = GridModel::displayText(value);
    if (value.metaType().id() == QMetaType::QString)
        t = t.trimmed();
    m_line->setText(t);
    m_line->setCursorPosition(0);
}

bool TextFieldEditor::parse(QVariant *out) const
{
    const QString t = m_line->text();
    *out = t.isEmpty() ? QVariant() : QVariant(t);
    return true;
}

void TextFieldEditor::markInvalid(bool invalid)
{
    m_line->setStyleSheet(
        invalid ? QStringLiteral("QLineEdit { background-color: #ff8a8a; }") : QString());
}

// ---- NumberFieldEditor ----------------------------------------------------------------

NumberFieldEditor::NumberFieldEditor(const FieldDef &fieldDef, QWidget *parent)
    : TextFieldEditor(fieldDef, parent)
{
    m_line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

bool NumberFieldEditor::parse(QVariant *out) const
{
    const QString type = def.type.trimmed();
    const hostdb::FieldKind kind = type == QStringLiteral("货币型") ? hostdb::FieldKind::Money
        : type == QStringLiteral("数值型")                          ? hostdb::FieldKind::Float
                                                                    : hostdb::FieldKind::Integer;
    return GridModel::textToValue(m_line->text(), int(kind), out);
}

// ---- DateFieldEditor ------------------------------------------------------------------

DateFieldEditor::DateFieldEditor(const FieldDef &fieldDef, QWidget *parent)
    : BasicFieldEditor(fieldDef, parent)
{
    m_date = new QDateEdit(this);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setMinimumDate(kEmptyDate);
    m_date->setSpecialValueText(QStringLiteral(" "));
    m_date->setDate(kEmptyDate);
    setEditWidget(m_date);
    connect(m_date, &QDateEdit::editingFinished, this, &BasicFieldEditor::commit);
    // a day chosen in the calendar is committed once the popup has closed
    connect(m_date->calendarWidget(), &QCalendarWidget::clicked, this,
        [this] { QTimer::singleShot(0, this, &BasicFieldEditor::commit); });
    connect(m_date->calendarWidget(), &QCalendarWidget::activated, this,
        [this] { QTimer::singleShot(0, this, &BasicFieldEditor::commit); });
    // an empty date opens the calendar on this month, not on the lowest date
    m_date->calendarWidget()->installEventFilter(this);
}

bool DateFieldEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched == m_date->calendarWidget()
        && m_date->date() == kEmptyDate) {
        const QDate today = QDate::currentDate();
        m_date->calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return BasicFieldEditor::eventFilter(watched, event);
}

DateFieldEditor::~DateFieldEditor()
{
    disconnect(m_date, nullptr, this, nullptr);
    disconnect(m_date->calendarWidget(), nullptr, this, nullptr);
    m_date->calendarWidget()->removeEventFilter(this);
}

QString DateFieldEditor::text() const
{
    return m_date->date() == kEmptyDate ? QString()
                                        : m_date->date().toString(QStringLiteral("yyyy-MM-dd"));
}

void DateFieldEditor::setText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        m_date->setDate(kEmptyDate);
    } else {
        const QDate d = dateOf(t);
        if (!d.isValid() || d <= kEmptyDate) {
            setInvalid(true);
            return;
        }
        m_date->setDate(d);
    }
    commit();
}

QWidget *DateFieldEditor::editWidget() const
{
    return m_date;
}

void DateFieldEditor::display(const QVariant &value)
{
    const QDate d = dateOf(value);
    m_date->setDate(d.isValid() && d > kEmptyDate ? d : kEmptyDate);
}

bool DateFieldEditor::parse(QVariant *out) const
{
    *out = m_date->date() == kEmptyDate ? QVariant()
                                        : QVariant(QDateTime(m_date->date(), QTime(0, 0)));
    return true;
}

// ---- BoolFieldEditor ------------------------------------------------------------------

BoolFieldEditor::BoolFieldEditor(const FieldDef &fieldDef, QWidget *parent)
    : BasicFieldEditor(fieldDef, parent)
{
    m_check = new QCheckBox(this);
    setEditWidget(m_check);
    connect(m_check, &QCheckBox::clicked, this, &BasicFieldEditor::commit);
}

BoolFieldEditor::~BoolFieldEditor()
{
    disconnect(m_check, nullptr, this, nullptr);
}

QString BoolFieldEditor::text() const
{
    return m_check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

void BoolFieldEditor::setText(const QString &text)
{
    QVariant v;
    if (!GridModel::textToValue(text, int(hostdb::FieldKind::Boolean), &v)) {
        const QString t = text.trimmed().toLower();
        if (t != QLatin1String("on") && t != QLatin1String("off")) {
            setInvalid(true);
            return;
        }
        v = t == QLatin1String("on");
    }
    m_check->setChecked(v.toBool());
    commit();
}

QWidget *BoolFieldEditor::editWidget() const
{
    return m_check;
}

void BoolFieldEditor::display(const QVariant &value)
{
    bool on = false;
    if (value.isValid() && !value.isNull()) {
        QVariant parsed;
        if (value.metaType().id() == QMetaType::QString
            && GridModel::textToValue(value.toString(), int(hostdb::FieldKind::Boolean), &parsed))
            on = parsed.toBool();
        else
            on = value.toBool();
    }
    m_check->setChecked(on);
}

bool BoolFieldEditor::parse(QVariant *out) const
{
    *out = m_check->isChecked();
    return true;
}

} // namespace tessik
