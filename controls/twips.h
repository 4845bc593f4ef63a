#pragma once

#include <QRect>
#include <QSize>

#include <cmath>

namespace korvane::controls {

// Window and control geometry is designed in twips; the screen works in
// logical pixels at 96 dpi, 15 twips each. Qt scales logical pixels on
// high-dpi screens, so this is the only conversion the forms need.
inline constexpr int twipsPerPixel = 15;

// Nearest pixel; 15 is odd, so a tie cannot occur.
constexpr int twipsToPixels(int twips)
{
    return twips >= 0 ? (twips + twipsPerPixel / 2) / twipsPerPixel
                      : -((-twips + twipsPerPixel / 2) / twipsPerPixel);
}

constexpr int pixelsToTwips(int pixels) { return pixels * twipsPerPixel; }

constexpr QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                 twipsToPixels(height));
}

constexpr QSize twipsSize(int width, int height)
{
    return QSize(twipsToPixels(width), twipsToPixels(height));
}

} // namespace korvane::controls
