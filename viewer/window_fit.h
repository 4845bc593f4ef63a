#pragma once

#include <QRect>
#include <QSize>

namespace korvane {

// The viewer as designed, in pixels: its client area, and the area in it
// where the canvas shows a picture or the text box a text.
QSize designedViewerClientSize();
QRect designedCanvasArea();
// The designed allowance for the frame around the client area, in pixels:
// what the window takes for the frame until the window manager's is known.
QSize designedViewerFrame();

// The viewer's outer size, in twips, for a canvas of the given outer size in
// twips: the designed window while the canvas fits the designed canvas,
// otherwise the canvas plus a margin, on each axis apart.
QSize fittedViewerOuterSize(QSize canvasTwips);

// The client area, in pixels, of a viewer with that outer size. The frame
// allowance is the designed one, so a window manager's own frame does not
// change the result.
QSize viewerClientSize(QSize outerTwips);

// Where the canvas shows in a client area of that size: at its designed
// place, at least its designed size, as large as the canvas where the
// client allows it. A larger canvas scrolls inside it.
QRect canvasAreaRect(QSize canvas, QSize client);

} // namespace korvane
