#pragma once
// Where a window opens: on the screen it opens on, whole (its frame and status bar inside the
// screen's available area, never off-screen), at the size and place the user left it last time
// (kept per user and server in "Usertem.ini", section "windows": "<key>.geometry" = x,y,width,
// height[,max]), else at its preferred size centred over another window or the screen.

#include <host/tools/tessik_export.h>

#include <QRect>
#include <QSize>
#include <QString>

class QScreen;
class QWidget;

namespace tessik {

// Places `window` (a top-level window about to be shown) and remembers its place when it is
// hidden, closed or freed. `key` names the window in the settings ("QuivForm", "Attendance");
// `preferred` is its size when nothing is stored; `over` the window it is centred on then
// (nullptr: the screen). Calling it again for the same window places it again.
TESSIK_EXPORT void placeWindow(QWidget *window, const QString &key, const QSize &preferred,
                               QWidget *over = nullptr);

// The rectangle a window frame of `frame` (position and outer size) takes on `available` (a
// screen's available geometry) after fitting: no larger than the area, moved inside it.
TESSIK_EXPORT QRect fitFrameInto(const QRect &frame, const QRect &available);

// The stored geometry of `key` ("x,y,w,h" or "x,y,w,h,max"); false when none is stored or it is
// no geometry.
TESSIK_EXPORT bool storedWindowPlace(const QString &key, QRect *rect, bool *maximized);

} // namespace tessik
