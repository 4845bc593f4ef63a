/*
 * Holds at most one cont, dorp and sdorp in QPointers, each created on its first request and set
 * to null by Qt as soon as its widget is destroyed by any path. formClosed lets a closing window
 * count as unloaded before its deferred deletion runs.
 */
#include "app/forms.h"

#include "main_window/cont.h"
#include "thumbnails/sdorp.h"
#include "viewer/dorp.h"

#include <QPointer>

namespace korvane::app {

namespace {
QPointer<cont> mainInstance;
QPointer<dorp> viewerInstance;
QPointer<sdorp> thumbnailsInstance;
} // namespace

cont &mainWindow()
{
    if (!mainInstance) {
        mainInstance = new cont;
        mainInstance->Form_Load();
    }
    return *mainInstance;
}

void releaseMainWindow() { delete mainInstance.data(); }

dorp &viewer()
{
    if (!viewerInstance) {
        viewerInstance = new dorp;
        // Closing deletes this widget, and the QPointer then turns null, so the next viewer() call
        // builds a fresh one.
        viewerInstance->setAttribute(Qt::WA_DeleteOnClose);
    }
    return *viewerInstance;
}

bool viewerLoaded() { return !viewerInstance.isNull(); }

void unloadViewer()
{
    if (viewerInstance)
        viewerInstance->Form_Unload();
    delete viewerInstance.data();
}

sdorp &thumbnails()
{
    if (!thumbnailsInstance) {
        thumbnailsInstance = new sdorp;
        thumbnailsInstance->setAttribute(Qt::WA_DeleteOnClose);
        thumbnailsInstance->Form_Load();
    }
    return *thumbnailsInstance;
}

bool thumbnailsLoaded() { return !thumbnailsInstance.isNull(); }

void unloadThumbnails() { delete thumbnailsInstance.data(); }

void formClosed(const QWidget *window)
{
    // Cleared by hand because WA_DeleteOnClose deletes the widget later, and until then the
    // pointer would still report the window as loaded.
    if (window == viewerInstance)
        viewerInstance.clear();
    if (window == thumbnailsInstance)
        thumbnailsInstance.clear();
}

} // namespace korvane::app
