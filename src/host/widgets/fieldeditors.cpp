// The editors of a data-entry panel.

#include "fieldeditors.h"

#include "datetyping.h"
#include "gridmodel.h"

#include <host/db/types.h>
#include <host/tools/messages.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

namespace tessik {

namespace {

// Stands for "no date": a stored 1900-01-01 or earlier is shown blank, and typing one is refused.
// The first real date is 1900-01-02.
const QDate kEmptyDate(1900, 1, 1);

bool isNumberType(const QString &type)
{
    return type == QStringLiteral("货币型") || type == QStringLiteral("数值型")
        || type == QStringLiteral("整数型") || type == QStringLiteral("整型");
}

// Reads the date out of a stored value, whatever type the engine gave it; null or unreadable gives
// an invalid QDate.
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
        // Only the part before the first space is compared: "2026-1-5 08:30" is cut to "2026-1-5",
        // which fails the first format and fits the second.
        const QDate d = QDate::fromString(
            s.left(s.indexOf(QLatin1Char(' ')) < 0 ? s.size() : s.indexOf(QLatin1Char(' '))), f);
        if (d.isValid())
            return d;
    }
    // Catches texts without a space, such as "2026-01-05T08:30:00".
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
    // A hint of 40 becomes 64, one of 150 becomes 110. The fixed width is also the label's minimum
    // width, which the editor's own minimum is computed from below.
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

// Picks the editor by the trimmed type word. Pictures get none, so the caller must expect nullptr;
// an unknown type falls to the text editor.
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
    // Only the input is disabled; the label keeps its normal look.
    if (def.visible.trimmed() == QStringLiteral("不激活"))
        editor->editWidget()->setEnabled(false);
    return editor;
}

// Each concrete editor calls this from its constructor, once its input exists. The label's buddy
// and the focus proxy send focus meant for the editor to that input.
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
    // Kept as shown, not as stored: "abc  " is displayed as "abc", and leaving the field untouched
    // must not count as a change and write the shorter text.
    m_loaded = text();
    setInvalid(false);
}

void BasicFieldEditor::setInvalid(bool invalid)
{
    // Repainting through a style sheet is costly, so only a change of state gets through.
    if (m_invalid == invalid)
        return;
    m_invalid = invalid;
    setProperty("invalid", invalid);
    markInvalid(invalid);
}

// Nothing to paint by default; the editors with a text line override it.
void BasicFieldEditor::markInvalid(bool) { }

namespace {
// One count for all editors of the program; it only rises, so callers compare two readings.
int g_refusals = 0;
}

int FieldEditor::refusalsShown()
{
    return g_refusals;
}

void BasicFieldEditor::countRefusal()
{
    ++g_refusals;
}

bool BasicFieldEditor::holdsInvalidText() const
{
    // Judges the text as it stands now, even if not yet committed; m_invalid only tells how the
    // last check ended.
    QVariant value;
    return !parse(&value);
}

// The path from typed text to record: compare, parse, write, normalize, remember, announce. A
// failure on the way leaves m_loaded alone, so the text still counts as changed and the next
// commit tries again.
void BasicFieldEditor::commit()
{
    // editingFinished comes on Enter and again on leaving the field; after a successful commit the
    // second one ends here and writes nothing.
    if (text() == m_loaded) {
        setInvalid(false); // typed back what was stored
        return;
    }
    QVariant value;
    if (!parse(&value)) {
        setInvalid(true);
        refused();
        return;
    }
    // The writer can turn the value down; then nothing is announced. With no writer set the value
    // passes straight on.
    if (writer && !writer(this, value))
        return;
    setInvalid(false);
    // Must come before m_loaded is taken: "2026/1/5" becomes "2026-01-05", and remembering the old
    // form would make the next leave write the same date again.
    normalize(value);
    m_loaded = text();
    // Last, so a slot that loads or commits this editor again finds its state settled.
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
    // Children are deleted by the base destructor, after this class's part is gone; a late
    // editingFinished would have commit() call virtual methods of a half-destroyed editor.
    disconnect(m_line, nullptr, this, nullptr);
}

QString TextFieldEditor::text() const
{
    return m_line->text();
}

void TextFieldEditor::setText(const QString &text)
{
    m_line->setText(text);
    // Setting the text by code emits no editingFinished, so the commit is made here.
    commit();
}

QWidget *TextFieldEditor::editWidget() const
{
    return m_line;
}

void TextFieldEditor::display(const QVariant &value)
{
    QString t = GridModel::displayText(value);
    // Stored texts may carry padding; other kinds of value are shown as formatted.
    if (value.metaType().id() == QMetaType::QString)
        t = t.trimmed();
    m_line->setText(t);
    // A long text shows its beginning rather than its end.
    m_line->setCursorPosition(0);
}

bool TextFieldEditor::parse(QVariant *out) const
{
    // An emptied field gives a null value, not an empty string. Spaces are kept as typed, and no
    // text is refused.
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
    // create() sends only the four number types here, so what is neither 货币型 nor 数值型 is one of the
    // two integer types.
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
    m_line = new QLineEdit(this);
    m_line->setPlaceholderText(QStringLiteral("年-月-日"));
    // Leaves room for a pasted date with time: "2026-12-23 10:30:00" has 19 characters.
    m_line->setMaxLength(20);
    setEditWidget(m_line);
    m_button = new QToolButton(this);
    m_button->setObjectName(fieldDef.field + QStringLiteral("_calendar"));
    m_button->setArrowType(Qt::DownArrow);
    // A click on the arrow leaves the focus in the line, so opening the calendar does not by
    // itself commit a half-typed date.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setToolTip(QStringLiteral("选择日期"));
    layout()->addWidget(m_button);
    connect(m_line, &QLineEdit::editingFinished, this, &BasicFieldEditor::commit);
    // textEdited comes from the user's typing only: the mark goes at the first correction, and the
    // next commit judges the text anew.
    connect(m_line, &QLineEdit::textEdited, this, [this] { setInvalid(false); });
    connect(m_button, &QToolButton::clicked, this, &DateFieldEditor::showCalendar);
}

DateFieldEditor::~DateFieldEditor()
{
    disconnect(m_line, nullptr, this, nullptr);
    if (m_calendar)
        disconnect(m_calendar, nullptr, this, nullptr);
}

// Accepts a full date, eight digits, or month and day: "2026年12月3日", "20261203" and, with `today`
// in 2026, "12-3" all give 2026-12-03. A time after a full date is allowed and dropped. Empty text
// also gives an invalid date, so a caller to whom empty is fine must check that first.
QDate DateFieldEditor::parseTyped(const QString &typed, const QDate &today)
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return {};
    QDate d;
    static const QRegularExpression full(
        QStringLiteral("^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?"
                       "(?:[ T]\\d{1,2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?)?$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    static const QRegularExpression monthDay(
        QStringLiteral("^(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?$"));
    QRegularExpressionMatch m = full.match(t);
    if (!m.hasMatch())
        m = compact.match(t);
    if (m.hasMatch()) {
        d = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    } else if ((m = monthDay.match(t)).hasMatch()) {
        // The year is that of `today`, even if the day then lies ahead: "12-30" typed in January
        // 2027 means 2027-12-30. "2-29" is refused outside leap years.
        d = QDate(today.year(), m.captured(1).toInt(), m.captured(2).toInt());
    }
    // The patterns check digits only; a day such as 2026-2-30 matches and is caught here as an
    // invalid QDate.
    if (!d.isValid() || d <= kEmptyDate || d.year() > 9999)
        return {};
    return d;
}

QString DateFieldEditor::text() const
{
    // Trimmed, so a line of blanks counts as empty and stray spaces are no change.
    return m_line->text().trimmed();
}

void DateFieldEditor::setText(const QString &text)
{
    m_line->setText(text.trimmed());
    commit();
}

QWidget *DateFieldEditor::editWidget() const
{
    return m_line;
}

void DateFieldEditor::display(const QVariant &value)
{
    const QDate d = dateOf(value);
    m_line->setText(
        d.isValid() && d > kEmptyDate ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    m_line->setCursorPosition(0);
}

bool DateFieldEditor::parse(QVariant *out) const
{
    // Clearing the field is valid and gives null; parseTyped() alone would have it refused.
    if (text().isEmpty()) {
        *out = QVariant();
        return true;
    }
    // The value is the day at midnight, so "2026-12-23 10:30" is written as 2026-12-23 00:00.
    const QDate d = parseTyped(text(), QDate::currentDate());
    if (!d.isValid())
        return false;
    *out = QVariant(QDateTime(d, QTime(0, 0)));
    return true;
}

QString DateFieldEditor::refusalText() const
{
    const QString caption = def.caption.isEmpty() ? def.field : def.caption;
    return caption + QStringLiteral("“") + text()
        + QStringLiteral("”不是有效的日期！\r请按 年-月-日 填写，例如 2026-12-23。");
}

void DateFieldEditor::markInvalid(bool invalid)
{
    m_line->setStyleSheet(
        invalid ? QStringLiteral("QLineEdit { background-color: #ff8a8a; }") : QString());
}

void DateFieldEditor::refused()
{
    // The message box takes the focus: leaving the field again is no second report.
    if (m_reporting)
        return;
    // While the message box runs, the line loses the focus and commit() can come here again
    // through editingFinished; the flag ends that nested call.
    m_reporting = true;
    countRefusal();
    tessik::messages().alertMess(QStringLiteral("提示："), refusalText());
    m_reporting = false;
    // back to the field to be put right, its window active again after the message box
    m_line->window()->activateWindow();
    m_line->setFocus(Qt::OtherFocusReason);
    // All selected, so the next key replaces the refused text.
    m_line->selectAll();
}

void DateFieldEditor::normalize(const QVariant &value)
{
    const QDate d = dateOf(value);
    const QString shown = d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    // setText() would move the cursor and clear the undo history, so a text already in shape is
    // left alone.
    if (m_line->text() != shown)
        m_line->setText(shown);
}

QCalendarWidget *DateFieldEditor::calendarWidget()
{
    // Made at the first use and owned by the editor, which may live without ever needing one.
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setObjectName(def.field + QStringLiteral("_popup"));
        // A popup is a window of its own that closes on a click outside, which is why
        // showCalendar() places it in screen coordinates.
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setGridVisible(true);
        useCalendarConvention(m_calendar);
        connect(m_calendar, &QCalendarWidget::clicked, this, &DateFieldEditor::chosen);
        connect(m_calendar, &QCalendarWidget::activated, this, &DateFieldEditor::chosen);
    }
    return m_calendar;
}

void DateFieldEditor::showCalendar()
{
    QCalendarWidget *calendar = calendarWidget();
    const QDate d = parseTyped(text(), QDate::currentDate());
    // Empty or unreadable text opens the calendar at today; the line itself is not changed.
    const QDate shown = d.isValid() ? d : QDate::currentDate();
    calendar->setSelectedDate(shown);
    calendar->setCurrentPage(shown.year(), shown.month());
    calendar->adjustSize();
    calendar->move(m_line->mapToGlobal(QPoint(0, m_line->height())));
    calendar->show();
    calendar->setFocus(Qt::PopupFocusReason);
}

void DateFieldEditor::chosen(const QDate &date)
{
    if (m_calendar)
        m_calendar->hide();
    m_line->setText(date.toString(QStringLiteral("yyyy-MM-dd")));
    // committed once the popup has gone (its closing may still move the focus)
    QTimer::singleShot(0, this, &BasicFieldEditor::commit);
}

// ---- BoolFieldEditor ------------------------------------------------------------------

BoolFieldEditor::BoolFieldEditor(const FieldDef &fieldDef, QWidget *parent)
    : BasicFieldEditor(fieldDef, parent)
{
    m_check = new QCheckBox(this);
    setEditWidget(m_check);
    // clicked, not toggled: setChecked() in display() and setText() must not start a commit by
    // itself.
    connect(m_check, &QCheckBox::clicked, this, &BasicFieldEditor::commit);
}

BoolFieldEditor::~BoolFieldEditor()
{
    disconnect(m_check, nullptr, this, nullptr);
}

QString BoolFieldEditor::text() const
{
    // This text is what commit() compares with m_loaded, so a box clicked twice back to its loaded
    // state is not written by a commit made then.
    return m_check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

void BoolFieldEditor::setText(const QString &text)
{
    QVariant v;
    // Words the grid's conversion does not take may still be "on" or "off" in any case; anything
    // else marks the editor and leaves the box as it was.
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
    // Null shows as unchecked, and m_loaded becomes "0": merely passing through the field does not
    // turn a null into false.
    bool on = false;
    if (value.isValid() && !value.isNull()) {
        QVariant parsed;
        // Text goes through the grid's conversion first; what that refuses falls to QVariant's
        // rule, where any text but an empty one, "0" or "false" is true.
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
    // A box is on or off, so nothing can be refused, and a commit writes true or false, not null.
    return true;
}

} // namespace tessik
