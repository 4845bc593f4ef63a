#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>

namespace korvane {

// The thumbnail window at `factor` times its designed thumbnails: the four
// boxes and the gaps between them scale, the row of the size selector above
// them stays as designed, and each label keeps its place over its box.
struct ThumbnailLayout {
    QSize client;
    std::array<QRect, 4> boxes;
    std::array<int, 4> labelLefts;
};

ThumbnailLayout thumbnailLayout(double factor);

// The largest factor whose layout fits a client area of `available`.
double fittingThumbnailFactor(QSize available);

} // namespace korvane
