#pragma once

class QWidget;

namespace korvane {
class cont;
class dorp;
class sdorp;
} // namespace korvane

namespace korvane::app {

// The one instance of each window. A reference creates and loads the window
// when it does not exist; unloading destroys it, so the next reference gets a
// window in its designed state. Closing the viewer or the thumbnail window
// unloads it as well.

cont &mainWindow();
void releaseMainWindow();

dorp &viewer();
bool viewerLoaded();
void unloadViewer();

sdorp &thumbnails();
bool thumbnailsLoaded();
void unloadThumbnails();

// The viewer or the thumbnail window was closed by the user: it is unloaded
// from now on, and destroyed once its close has finished.
void formClosed(const QWidget *window);

} // namespace korvane::app
