#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <utility>

namespace korvane {

// The thumbnail window at `factor` times its designed thumbnails: the four
// boxes and the gaps between them scale, the row of the size selector above
// them stays as designed, and each label keeps its designed size and place
// over its box. Factor 1 is the designed window. In pixels.
struct ThumbnailLayout {
    QSize client;
    std::array<QRect, 4> boxes;
    std::array<QRect, 4> labels;
};

ThumbnailLayout thumbnailLayout(double factor);
// The same with the widths scaled by `across` and the heights by `down`.
ThumbnailLayout thumbnailLayout(double across, double down);

// The largest factor whose layout fits a client area of `available`.
double fittingThumbnailFactor(QSize available);

// The factors, across and down, whose layout fills a client area of
// `available`: the thumbnails of "全画面".
std::pair<double, double> fillingThumbnailFactors(QSize available);

} // namespace korvane
