#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace korvane {

// The selection dragged from `anchor` to `pointer`, in canvas pixels: from
// the smaller to the larger coordinate on each axis, cut to the canvas, so
// it never reaches past the anchor or holds pixels outside the picture.
QRect selectionRect(QPoint anchor, QPoint pointer, QSize canvas);

// A selection after the canvas took another size: the part that lies on the
// canvas, or none when nothing of it does. A selection of zero width or
// height stays while it lies on the canvas, its edges included.
std::optional<QRect> selectionOnCanvas(QRect selection, QSize canvas);

// The caption while the pointer moves over a selection of this size.
QString selectionReadout(QSize selection);

} // namespace korvane
