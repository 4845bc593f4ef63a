#pragma once

#include <QIcon>
#include <QImage>

namespace korvane::app {

// The 32 x 32 window icon, drawn in the 16 colours of the classic palette:
// a clipboard holding a page, with a steel clip.
QImage iconImage();
QIcon windowIcon();

} // namespace korvane::app
