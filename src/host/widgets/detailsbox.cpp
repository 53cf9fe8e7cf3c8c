/*
 * Runs a modal question with a toggle button that unfolds a widget under the text without
 * answering. The static ask() builds the box, unfolds it beforehand if wanted, runs it and reads
 * the answer it left behind. An answer button stores its value and ends the box, while Esc and the
 * close box pass through reject(), which puts back the escape answer fixed in the constructor. The
 * details widget is made at the first unfolding and reused, with event filters on it that keep
 * Enter from reaching the default button.
 */
#include "detailsbox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace tessik {

namespace {

QString lines(const QString &text)
{
    QString t = text;
    // Pairs first, or each \r\n would end up as two breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

QStyle::StandardPixmap iconOf(MsgType type)
{
    switch (type) {
    case MsgType::Warning:
        return QStyle::SP_MessageBoxWarning;
    case MsgType::Error:
        return QStyle::SP_MessageBoxCritical;
    case MsgType::Information:
        return QStyle::SP_MessageBoxInformation;
    case MsgType::Confirmation:
        return QStyle::SP_MessageBoxQuestion;
    }
    return QStyle::SP_MessageBoxInformation;
}

// The caption holds UTF-8 bytes and must be decoded with fromUtf8; the name becomes the button's
// object name.
struct ButtonSpec {
    MsgButton button;
    const char *caption;
    const char *name;
};

// In the order the standard box shows them.
const ButtonSpec kButtons[] = {
    { Yes, "是(&Y)", "DetailsYes" },
    { No, "否(&N)", "DetailsNo" },
    { OK, "确定", "DetailsOK" },
    { Cancel, "取消", "DetailsCancel" },
};

const char *const kShow = "明细(&D) >>";
const char *const kHide = "<< 明细(&D)";

} // namespace

DetailsBox::DetailsBox(const QString &text, MsgType type, int buttons, MsgButton defaultButton,
                       const MessageDetails &details, QWidget *parent)
    : QDialog(parent)
    , m_details(details)
{
    setObjectName(QStringLiteral("DetailsBox"));
    setWindowTitle(dialogTitle(type));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(iconOf(type), nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    m_text = new QLabel(lines(text), this);
    m_text->setObjectName(QStringLiteral("DetailsText"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(icon);
    top->addWidget(m_text, 1);
    layout->addLayout(top);

    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("DetailsArea"));
    m_areaLayout = new QVBoxLayout(m_area);
    m_areaLayout->setContentsMargins(0, 0, 0, 0);
    // Hidden explicitly, since detailsShown() asks whether the area would show together with the
    // box; without this it would be true from the start.
    m_area->hide();
    layout->addWidget(m_area, 1);

    auto *row = new QHBoxLayout;
    m_toggle = new QPushButton(QString::fromUtf8(kShow), this);
    m_toggle->setObjectName(QStringLiteral("DetailsButton"));
    // Buttons in a dialog are auto-default unless told otherwise: with the focus here, Enter would
    // toggle the details instead of giving the default answer.
    m_toggle->setAutoDefault(false);
    m_toggle->setText(details.caption.isEmpty() ? QString::fromUtf8(kShow)
                                                : details.caption + QStringLiteral("(&D) >>"));
    row->addWidget(m_toggle);
    row->addStretch(1);
    // An empty mask still gets one button to answer with.
    if (buttons == NoButton)
        buttons = OK;
    for (const ButtonSpec &spec : kButtons) {
        if (!(buttons & spec.button))
            continue;
        auto *b = new QPushButton(QString::fromUtf8(spec.caption), this);
        b->setObjectName(QString::fromLatin1(spec.name));
        const MsgButton which = spec.button;
        connect(b, &QPushButton::clicked, this, [this, which] { answerWith(which); });
        row->addWidget(b);
        m_buttons.append({ spec.button, b });
    }
    layout->addLayout(row);
    connect(m_toggle, &QPushButton::clicked, this, [this] { setDetailsShown(!detailsShown()); });

    // The default and the escape answer, as the standard box has them.
    QPushButton *dflt = button(defaultButton);
    // A default that is not offered gives way to the first button in table order, so for Yes and
    // No that is Yes.
    if (!dflt && !m_buttons.isEmpty())
        dflt = m_buttons.first().second;
    if (dflt) {
        dflt->setDefault(true);
        dflt->setFocus();
    }
    // Cancel wins over No, then the given default, then the first button: Yes and No give No, a
    // lone OK without a default gives OK.
    m_escape = (buttons & Cancel) ? Cancel : (buttons & No) ? No
        : (defaultButton != NoButton ? defaultButton : m_buttons.value(0).first);
    // Set beforehand, so answer() has a meaning even before a button is pressed.
    m_answer = m_escape;
    // Measured while the area is hidden; folding the details returns the box to this size.
    m_compactSize = sizeHint();
}

DetailsBox::~DetailsBox() = default;

QPushButton *DetailsBox::button(MsgButton which) const
{
    // A handful of entries at most, so a linear search does; a button that is not offered gives
    // nullptr.
    for (const auto &[b, widget] : m_buttons)
        if (b == which)
            return widget;
    return nullptr;
}

QPushButton *DetailsBox::detailsButton() const
{
    return m_toggle;
}

QWidget *DetailsBox::detailsWidget() const
{
    return m_widget;
}

bool DetailsBox::detailsShown() const
{
    // isVisible() would be false for as long as the box itself is not on screen, and ask() unfolds
    // the details before exec().
    return m_area->isVisibleTo(this);
}

void DetailsBox::setDetailsShown(bool shown)
{
    if (shown == detailsShown())
        return;
    const QString caption = m_details.caption.isEmpty() ? QStringLiteral("明细") : m_details.caption;
    if (!shown) {
        m_area->hide();
        m_toggle->setText(caption + QStringLiteral("(&D) >>"));
        // The centre is read before the resize, so the box shrinks around its middle rather than
        // towards its top left corner.
        const QPoint center = geometry().center();
        resize(m_compactSize);
        QRect placed = geometry();
        placed.moveCenter(center);
        move(placed.topLeft());
        return;
    }
    // Made once and kept through later foldings. If the maker returns null, or the widget has been
    // deleted since, the next unfolding calls it again.
    if (!m_widget && m_details.make) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_widget = m_details.make(m_area);
        QApplication::restoreOverrideCursor();
        if (m_widget) {
            // The layout places the widget inside the area, which makes the area its parent, so it
            // is destroyed with the box.
            m_areaLayout->addWidget(m_widget);
            m_widget->installEventFilter(this);
            // A filter works per object, and the key goes to whichever child has the focus, so
            // each descendant present now gets its own.
            for (QWidget *child : m_widget->findChildren<QWidget *>())
                child->installEventFilter(this);
        }
    }
    m_area->show();
    m_toggle->setText(QStringLiteral("<< ") + caption + QStringLiteral("(&D)"));
    // Room for a list, within the screen the box is on, around where the box was.
    const QRect before = geometry();
    // A 420x180 box grows to 960x600; on a screen with 800x600 available it is held to 760x540. A
    // box already larger is not shrunk to 960x600.
    QSize wanted = QSize(960, 600).expandedTo(size());
    QRect room;
    if (const QScreen *screen = this->screen() ? this->screen() : QApplication::primaryScreen()) {
        room = screen->availableGeometry();
        wanted = wanted.boundedTo(room.size() - QSize(40, 60));
    }
    resize(wanted);
    // Before the box is shown there is no place to keep; ask() with open details leaves the
    // placing to exec().
    if (isVisible() && room.isValid()) {
        QRect placed(QPoint(0, 0), frameGeometry().size());
        placed.moveCenter(before.center());
        // With room from 0 to 1919 and a frame 960 wide, the left edge stays within 0 to 959. The
        // inner max keeps the upper limit from falling below the lower one, which std::clamp
        // requires; a box too wide then starts at the room's left edge.
        placed.moveLeft(std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() - placed.width())));
        placed.moveTop(std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() - placed.height())));
        move(placed.topLeft());
    }
    // Keys move through the details at once, and Enter there no longer answers.
    if (m_widget)
        m_widget->setFocus(Qt::OtherFocusReason);
}

bool DetailsBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_widget
            && (watched == m_widget || m_widget->isAncestorOf(qobject_cast<QWidget *>(watched)))) {
            // Returning true ends the delivery: neither the focused child nor the dialog's default
            // button sees the key.
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void DetailsBox::answerWith(MsgButton which)
{
    m_answer = which;
    // done() does not pass through reject(), so the answer just stored survives.
    done(QDialog::Accepted);
}

void DetailsBox::reject()
{
    // Overwrites whatever m_answer held, so every way of dismissing the box gives the same answer.
    m_answer = m_escape;
    QDialog::reject();
}

MsgButton DetailsBox::ask(const QString &text, MsgType type, int buttons, MsgButton defaultButton,
                          const MessageDetails &details, bool openDetails)
{
    DetailsBox box(text, type, buttons, defaultButton, details, QApplication::activeWindow());
    // Unfolded before exec(), so the box first appears at its large size.
    if (openDetails)
        box.setDetailsShown(true);
    box.exec();
    return box.answer();
}

} // namespace tessik
