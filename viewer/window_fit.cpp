#include "viewer/window_fit.h"

#include "controls/twips.h"

namespace korvane {

namespace {
// The design, in twips: the window's outer size and client area, the canvas
// in it, and the margins a larger canvas gets in a fitted window.
constexpr int designedOuterWidth = 5805;
constexpr int designedOuterHeight = 4860;
constexpr int designedClientWidth = 5685;
constexpr int designedClientHeight = 4455;
constexpr int frameWidth = designedOuterWidth - designedClientWidth;
constexpr int frameHeight = designedOuterHeight - designedClientHeight;
constexpr int designedCanvasLeft = 45;
constexpr int designedCanvasTop = 360;
constexpr int designedCanvasWidth = 5580;
constexpr int designedCanvasHeight = 4035;
constexpr int marginWidth = 200;
constexpr int marginHeight = 780;
} // namespace

QSize designedViewerClientSize()
{
    return controls::twipsSize(designedClientWidth, designedClientHeight);
}

QRect designedCanvasArea()
{
    return controls::twipsRect(designedCanvasLeft, designedCanvasTop, designedCanvasWidth,
                               designedCanvasHeight);
}

QSize designedViewerFrame() { return controls::twipsSize(frameWidth, frameHeight); }

QSize fittedViewerOuterSize(QSize canvasTwips)
{
    const int height = canvasTwips.height() > designedCanvasHeight
                           ? canvasTwips.height() + marginHeight
                           : designedOuterHeight;
    const int width = canvasTwips.width() > designedCanvasWidth ? canvasTwips.width() + marginWidth
                                                                : designedOuterWidth;
    return {width, height};
}

QRect canvasAreaRect(QSize canvas, QSize client)
{
    const QRect designed = designedCanvasArea();
    // A window fitted to a large canvas leaves these margins right and below it.
    const QSize room = client - QSize(designed.left() + 2, designed.top() + 1);
    const QSize shown = canvas.boundedTo(room).expandedTo(designed.size());
    return {designed.topLeft(), shown};
}

QSize viewerClientSize(QSize outerTwips)
{
    return controls::twipsSize(outerTwips.width() - frameWidth, outerTwips.height() - frameHeight);
}

} // namespace korvane
