#pragma once

#include <QIcon>
#include <QImage>

namespace korvane {

// The 16 x 16 faces of the viewer's icon buttons, on silver, in the 16
// colours of the classic palette.
enum class ViewerIcon { Save, Paste, Copy, TurnRight, TurnLeft, Erase };

QImage viewerIconImage(ViewerIcon icon);
QIcon viewerIcon(ViewerIcon icon);

// The faces of the undo and redo buttons: a bent arrow back (undo) or on
// (redo), drawn as lines at each scale the screens may use, so that they
// stay sharp at 1.5 and 2 times.
QIcon historyIcon(bool redo);
// The arrow as drawn at `scale` times its 12 x 12 logical size.
QPixmap historyIconPixmap(bool redo, qreal scale);

} // namespace korvane
