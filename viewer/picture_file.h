#pragma once

#include <QColor>
#include <QImage>

namespace korvane {

// The picture as the canvas shows it: transparent and translucent pixels
// over the canvas's background. A picture without alpha comes back as it
// is. For files that keep no alpha (BMP), whose readers would otherwise
// show black where the canvas showed its background.
QImage shownOnBackground(const QImage &picture, const QColor &background);

} // namespace korvane
