#include "viewer/window_fit.h"

#include "controls/twips.h"

namespace korvane {

namespace {
// The designed canvas and window, and the frame between outer and client size.
constexpr int designedCanvasWidth = 5580;
constexpr int designedCanvasHeight = 4035;
constexpr int designedOuterWidth = 5805;
constexpr int designedOuterHeight = 4860;
constexpr int marginWidth = 200;
constexpr int marginHeight = 780;
constexpr int frameWidth = 5805 - 5685;
constexpr int frameHeight = 4860 - 4455;
} // namespace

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
    const QRect designed = controls::twipsRect(45, 360, designedCanvasWidth, designedCanvasHeight);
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
