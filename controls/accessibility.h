#pragma once

#include <QString>

class QImage;
class QWidget;

namespace korvane::controls {

// What screen readers learn of korvane's own controls through Qt's
// accessibility (AT-SPI on Linux): the picture boxes are pictures that say
// whether they hold one and its size, the viewer's text editor gives its
// text, caret and selection, and korvane's windows are windows. Installed
// once, before the first of these controls is asked about; each control
// installs it as it is made.
void installAccessibility();

// Gives a control the name and description a screen reader speaks.
void describe(QWidget *control, const QString &name, const QString &description);

// Tells a listening screen reader that a control's description changed
// (a picture box's picture).
void announceDescription(QWidget *control);

// "画像なし", or "画像あり: 640 × 480 ピクセル": whether a box holds a
// picture and its size, in the picture's own pixels, whatever the screen's
// scale.
QString pictureDescription(const QImage &picture);

} // namespace korvane::controls
