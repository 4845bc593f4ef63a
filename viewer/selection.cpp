/*
 * Turns a drag into a selection rectangle clipped to the canvas, trims a selection after the
 * canvas is resized, and formats the size caption.
 */
#include "viewer/selection.h"

#include <algorithm>

namespace korvane {

QRect selectionRect(QPoint anchor, QPoint pointer, QSize canvas)
{
    // Orders the two ends and clamps each into [0, extent]. Anchor 5, pointer -3 and extent 10
    // give start 0 and length 5.
    auto span = [](int a, int b, int extent) {
        const int low = std::clamp(std::min(a, b), 0, extent);
        const int high = std::clamp(std::max(a, b), 0, extent);
        return std::pair{low, high - low};
    };
    const auto [left, width] = span(anchor.x(), pointer.x(), canvas.width());
    const auto [top, height] = span(anchor.y(), pointer.y(), canvas.height());
    return {left, top, width, height};
}

std::optional<QRect> selectionOnCanvas(QRect selection, QSize canvas)
{
    // The far edge is cut back to the canvas. Left 8, width 5 and canvas width 10 give a width of
    // 2; a left past the canvas gives a negative width.
    const int width = std::min(selection.left() + selection.width(), canvas.width()) - selection.left();
    const int height = std::min(selection.top() + selection.height(), canvas.height()) - selection.top();
    // Past the canvas, or pixels of which none is left on it.
    if (width < 0 || height < 0 || (selection.width() > 0 && width == 0)
        || (selection.height() > 0 && height == 0))
        return std::nullopt;
    return QRect(selection.left(), selection.top(), width, height);
}

QString selectionReadout(QSize selection)
{
    return QStringLiteral("x%1 , y%2   pixels").arg(selection.width()).arg(selection.height());
}

} // namespace korvane
