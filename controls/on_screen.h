#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace korvane::controls {

// A window's frame rectangle moved, and cut where it is larger, so that it
// lies inside `available`: moved left and up only as far as needed.
QRect keptInside(QRect frame, QRect available);

// Whether the window system lets a program place its own windows. X11 does;
// a Wayland compositor places them itself and ignores a program's moves.
bool programPlacesWindows();

// Moves a window whose frame (its client area plus `frame` around it) would
// reach past the available area of its screen back inside that area. Where
// the program cannot place windows, only the size can be limited, which is
// the caller's part.
void moveInsideScreen(QWidget *window, QSize frame);

} // namespace korvane::controls
