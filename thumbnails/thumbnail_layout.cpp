/*
 * Turns the designed thumbnail window, kept in twips, into pixel rectangles at a scale factor, and
 * finds the factors that fit or fill a client area. thumbnailLayout scales box sizes and left
 * edges, but keeps the boxes' top, the bottom margin and the labels at their designed pixel sizes;
 * factorAcross and factorDown invert that arithmetic, and the public finders clamp the result.
 */
#include "thumbnails/thumbnail_layout.h"

#include "controls/twips.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {
// The design, in twips.
constexpr std::array<int, 4> boxLefts = {0, 2280, 4560, 6840};
constexpr int boxTop = 480;
constexpr int boxWidth = 2175;
constexpr int boxHeight = 1935;
constexpr int labelIndent = 120; // from the left of its box
constexpr std::array<int, 4> labelTops = {300, 300, 285, 285};
constexpr std::array<int, 4> labelWidths = {495, 495, 615, 495};
constexpr int labelHeight = 180;
constexpr int clientWidth = 9030;
// 15 twips below the boxes: the designed client height 2430 less the top and the box height.
constexpr int bottomMargin = 2430 - boxTop - boxHeight;
constexpr double minimumFactor = 0.1;

int scaled(int twips, double factor)
{
    // Each value is rounded to whole pixels on its own; at factor 2 a box 2175 twips wide becomes
    // 4350 twips before conversion.
    return int(std::lround(twips * factor / controls::twipsPerPixel));
}
} // namespace

ThumbnailLayout thumbnailLayout(double factor) { return thumbnailLayout(factor, factor); }

ThumbnailLayout thumbnailLayout(double across, double down)
{
    ThumbnailLayout layout;
    const int top = controls::twipsToPixels(boxTop);
    const QSize box(scaled(boxWidth, across), scaled(boxHeight, down));
    for (size_t i = 0; i < boxLefts.size(); ++i) {
        layout.boxes[i] = QRect(QPoint(scaled(boxLefts[i], across), top), box);
        const QRect label =
            controls::twipsRect(labelIndent, labelTops[i], labelWidths[i], labelHeight);
        layout.labels[i] = label.translated(layout.boxes[i].left(), 0);
    }
    layout.client = QSize(scaled(clientWidth, across),
                          top + box.height() + controls::twipsToPixels(bottomMargin));
    return layout;
}

namespace {
// The factor whose layout's client spans the available width, and the one
// that spans its height.
double factorAcross(QSize available)
{
    return double(available.width()) * controls::twipsPerPixel / clientWidth;
}

double factorDown(QSize available)
{
    // Only the box height scales, so the unscaled top and bottom margin come off first; a height
    // too small for them gives a negative factor, which minimumFactor then clamps.
    return double(available.height() - controls::twipsToPixels(boxTop + bottomMargin))
           * controls::twipsPerPixel / boxHeight;
}
} // namespace

double fittingThumbnailFactor(QSize available)
{
    return std::max(minimumFactor, std::min(factorAcross(available), factorDown(available)));
}

std::pair<double, double> fillingThumbnailFactors(QSize available)
{
    return {std::max(minimumFactor, factorAcross(available)),
            std::max(minimumFactor, factorDown(available))};
}

} // namespace korvane
