/*
 * Keeps windows inside the available area of their screen. keptInside computes the clamped frame,
 * and moveInsideScreen applies it only on platforms that let a program move its own windows.
 */
#include "controls/on_screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace korvane::controls {

QRect keptInside(QRect frame, QRect available)
{
    // The size is cut first so that the min and max below always find room. For example, in an
    // area 1024 wide from 0, a 900-wide frame at x 700 moves to min(700, 1024 - 900) = 124, while
    // a frame wider than the area starts at the area's left.
    const QSize size = frame.size().boundedTo(available.size());
    const int left = std::max(std::min(frame.left(), available.right() + 1 - size.width()),
                              available.left());
    const int top = std::max(std::min(frame.top(), available.bottom() + 1 - size.height()),
                             available.top());
    return {QPoint(left, top), size};
}

bool programPlacesWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void moveInsideScreen(QWidget *window, QSize frame)
{
    const QScreen *screen = window->screen();
    if (!screen || !programPlacesWindows())
        return;
    // pos() is where the frame's top-left corner lies.
    const QRect now(window->pos(), window->size() + frame);
    const QRect kept = keptInside(now, screen->availableGeometry());
    if (kept.topLeft() != now.topLeft())
        window->move(kept.topLeft());
}

} // namespace korvane::controls
