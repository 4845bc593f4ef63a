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
constexpr int bottomMargin = 2430 - boxTop - boxHeight;

int scaled(int twips, double factor)
{
    return int(std::lround(twips * factor / controls::twipsPerPixel));
}
} // namespace

ThumbnailLayout thumbnailLayout(double factor)
{
    ThumbnailLayout layout;
    const int top = controls::twipsToPixels(boxTop);
    const QSize box(scaled(boxWidth, factor), scaled(boxHeight, factor));
    for (size_t i = 0; i < boxLefts.size(); ++i) {
        layout.boxes[i] = QRect(QPoint(scaled(boxLefts[i], factor), top), box);
        const QRect label =
            controls::twipsRect(labelIndent, labelTops[i], labelWidths[i], labelHeight);
        layout.labels[i] = label.translated(layout.boxes[i].left(), 0);
    }
    layout.client = QSize(scaled(clientWidth, factor),
                          top + box.height() + controls::twipsToPixels(bottomMargin));
    return layout;
}

double fittingThumbnailFactor(QSize available)
{
    const double across = double(available.width()) * controls::twipsPerPixel / clientWidth;
    const double down = double(available.height() - controls::twipsToPixels(boxTop + bottomMargin))
                        * controls::twipsPerPixel / boxHeight;
    return std::max(0.1, std::min(across, down));
}

} // namespace korvane
