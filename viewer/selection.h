#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace korvane {

// The selection dragged from `anchor` to `pointer`, in canvas pixels: from
// the smaller to the larger coordinate on each axis, cut to the canvas, so
// it never reaches past the anchor or holds pixels outside the picture.
QRect selectionRect(QPoint anchor, QPoint pointer, QSize canvas);

// The caption while the pointer moves over a selection of this size.
QString selectionReadout(QSize selection);

} // namespace korvane
