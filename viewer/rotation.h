#pragma once

#include <QImage>

namespace korvane {

// Exact quarter turns: a W x H picture becomes H x W, every pixel at its
// turned place, none lost. The pixel format and colour table are kept
// (pictures of less than 8 bits per pixel come back as 8-bit indexed).
QImage turnedRight(const QImage &picture); // clockwise
QImage turnedLeft(const QImage &picture);  // counter-clockwise

} // namespace korvane
