#pragma once

#include <QByteArray>
#include <QImage>

namespace korvane::app {

// A hook for end-to-end tests, only in the test build's korvane-inspectable
// and off unless the environment variable KORVANE_TEST_INSPECT is "1". It then reads one command a line on standard
// input and answers one JSON line on standard output:
//   state    the slots, the monitor, whether a clipboard reading is pending,
//            the clipboard cell's tool tip, the menu's check marks, whether
//            undo is possible, the notices shown, the focus and the windows
//   menu I   chooses the main window's menu item named I (an object name:
//            keepCellsItem, autostartItem, undoItem, redoItem…)
//   latency  the longest time, in ms, the event loop was late since the
//            last such question
//   grab W P saves a picture of the shown window named W (cont, dorp,
//            sdorp) as a PNG file at path P
//   put {"text": T, "picture": PATH}
//            puts an item on the system clipboard, as a transfer would
//   close    closes the main window as the user would
void enableInspectionIfAsked();

// A digest of a picture's size and pixels, equal for equal pictures whatever
// their pixel format.
QByteArray imageDigest(const QImage &image);

} // namespace korvane::app
