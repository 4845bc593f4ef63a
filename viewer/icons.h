#pragma once

#include <QIcon>
#include <QImage>

namespace korvane {

// The 16 x 16 faces of the viewer's icon buttons, on silver, in the 16
// colours of the classic palette.
enum class ViewerIcon { Save, Paste, Copy, TurnRight, TurnLeft, Erase };

QImage viewerIconImage(ViewerIcon icon);
QIcon viewerIcon(ViewerIcon icon);

} // namespace korvane
