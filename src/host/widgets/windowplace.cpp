// The place of a top-level window: fitted into the available area of its screen, remembered
// per user and server.

#include "windowplace.h"

#include <host/tools/tools.h>

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace tessik {

namespace {

const QString kFile = QStringLiteral("Usertem.ini");
const QString kSection = QStringLiteral("windows");

QString geometryKey(const QString &key)
{
    return key + QStringLiteral(".geometry");
}

// The screen most of `rect` lies on; the primary screen when it lies on none.
QScreen *screenOf(const QRect &rect)
{
    QScreen *best = nullptr;
    qint64 bestArea = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(rect);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best ? best : QGuiApplication::primaryScreen();
}

// Keeps a window inside its screen and its place in the settings.
class WindowPlace : public QObject {
public:
    WindowPlace(QWidget *window, const QString &key)
        : QObject(window)
        , m_window(window)
        , m_key(key)
    {
        setObjectName(QStringLiteral("WindowPlace"));
        window->installEventFilter(this);
    }
    ~WindowPlace() override { save(); }

    void setKey(const QString &key) { m_key = key; }
    void setMaximized(bool maximized) { m_maximized = maximized; }

    // The frame margins once the window system told them (a window manager's title bar and
    // borders); none before the first showing or without a window manager.
    QMargins frameMargins() const
    {
        const QRect frame = m_window->frameGeometry();
        const QRect inner = m_window->geometry();
        if (!m_window->isVisible() || frame == inner)
            return {};
        return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
            frame.right() - inner.right(), frame.bottom() - inner.bottom());
    }

    // Size and place for a frame at `topLeft` with the client size `size`, fitted.
    void apply(const QPoint &topLeft, const QSize &size)
    {
        const QMargins m = frameMargins();
        const QRect frame(topLeft, size.grownBy(m));
        QScreen *screen = screenOf(frame);
        if (!screen) {
            m_window->resize(size);
            m_window->move(topLeft);
            return;
        }
        const QRect fitted = fitFrameInto(frame, screen->availableGeometry());
        const QSize client = fitted.size().shrunkBy(m).expandedTo(QSize(1, 1));
        // A minimum size the screen cannot hold (its own or its layout's) gives way to the
        // screen: the window is then smaller than its content wants, never larger than the
        // screen.
        QSize minimum = m_window->minimumSize().expandedTo(m_window->minimumSizeHint());
        if (QLayout *layout = m_window->layout())
            minimum = minimum.expandedTo(layout->totalMinimumSize());
        if (minimum.width() > client.width() || minimum.height() > client.height())
            m_window->setMinimumSize(minimum.boundedTo(client));
        m_window->resize(client);
        m_window->move(fitted.topLeft());
        remember();
    }

    // After the window system has framed the shown window: the frame must fit as well.
    void refit()
    {
        if (!m_window || !m_window->isVisible() || m_window->isMaximized()
            || m_window->isFullScreen())
            return;
        QScreen *screen = screenOf(m_window->frameGeometry());
        if (!screen)
            return;
        const QRect frame = m_window->frameGeometry();
        const QRect fitted = fitFrameInto(frame, screen->availableGeometry());
        if (fitted != frame)
            apply(fitted.topLeft(), fitted.size().shrunkBy(frameMargins()));
    }

    void remember()
    {
        if (!m_window || m_window->isMaximized() || m_window->isFullScreen()
            || m_window->isMinimized())
            return;
        m_normal = QRect(m_window->pos(), m_window->size());
    }

    void save()
    {
        if (m_normal.isEmpty() || m_key.isEmpty())
            return;
        QString text = QStringLiteral("%1,%2,%3,%4")
                           .arg(m_normal.x())
                           .arg(m_normal.y())
                           .arg(m_normal.width())
                           .arg(m_normal.height());
        if (m_maximized)
            text += QStringLiteral(",max");
        if (text == m_saved)
            return;
        inistring(kSection, geometryKey(m_key), text, kFile, QStringLiteral("write"));
        m_saved = text;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // The frame comes with the window manager's answer: fitted again a moment later.
            QTimer::singleShot(0, this, [this] { refit(); });
            QTimer::singleShot(250, this, [this] { refit(); });
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_window->isVisible())
                remember();
            break;
        case QEvent::WindowStateChange:
            m_maximized = m_window->isMaximized();
            break;
        case QEvent::Hide:
        case QEvent::Close:
            if (m_window->isVisible() || event->type() == QEvent::Hide) {
                m_maximized = m_window->isMaximized();
                remember();
                save();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QString m_key;
    QRect m_normal; // frame position and client size while neither maximized nor minimized
    bool m_maximized = false;
    QString m_saved;
};

} // namespace

QRect fitFrameInto(const QRect &frame, const QRect &available)
{
    if (available.isEmpty())
        return frame;
    const QSize size = frame.size().boundedTo(available.size()).expandedTo(QSize(1, 1));
    const int x = std::clamp(frame.x(), available.left(), available.right() - size.width() + 1);
    const int y = std::clamp(frame.y(), available.top(), available.bottom() - size.height() + 1);
    return QRect(QPoint(x, y), size);
}

bool storedWindowPlace(const QString &key, QRect *rect, bool *maximized)
{
    const QStringList parts
        = inistring(kSection, geometryKey(key), QString(), kFile, QStringLiteral("read"))
              .split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() < 4)
        return false;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    if (v[2] < 100 || v[3] < 100)
        return false;
    if (rect)
        *rect = QRect(v[0], v[1], v[2], v[3]);
    if (maximized)
        *maximized = parts.size() > 4 && parts.at(4).trimmed() == QLatin1String("max");
    return true;
}

void placeWindow(QWidget *window, const QString &key, const QSize &preferred, QWidget *over)
{
    if (!window)
        return;
    auto *place = window->findChild<WindowPlace *>(QStringLiteral("WindowPlace"),
        Qt::FindDirectChildrenOnly);
    if (!place)
        place = new WindowPlace(window, key);
    place->setKey(key);

    QRect stored;
    bool maximized = false;
    if (storedWindowPlace(key, &stored, &maximized)) {
        place->apply(stored.topLeft(), stored.size());
        place->setMaximized(maximized);
        if (maximized)
            window->setWindowState(window->windowState() | Qt::WindowMaximized);
        return;
    }
    // Nothing stored: the preferred size, centred over `over` (else its screen), fitted.
    QSize size = preferred.isValid() ? preferred : window->sizeHint();
    QRect centre;
    if (over && over != window && over->isVisible())
        centre = over->frameGeometry();
    QScreen *screen = !centre.isEmpty() ? screenOf(centre) : nullptr;
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (centre.isEmpty() && screen)
        centre = screen->availableGeometry();
    if (screen)
        size = size.boundedTo(screen->availableGeometry().size());
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(centre.center());
    place->apply(frame.topLeft(), size);
}

} // namespace tessik
