#pragma once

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

} // namespace korvane::app
