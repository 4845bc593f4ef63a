// Dragging the viewer's picture out with Ctrl held, and pasting a dropped
// picture onto the canvas.
#include "viewer/dorp.h"

#include "controls/drag_source.h"
#include "controls/drop_places.h"
#include "controls/picture_box.h"
#include "controls/selection_shape.h"
#include "platform/drop_contents.h"
#include "platform/guard.h"
#include "platform/platform_error.h"

#include <QMouseEvent>
#include <QScrollArea>

namespace korvane {

using platform::DroppedItem;

void dorp::connectDrops()
{
    // The canvas and the area around it, where a small picture leaves room.
    controls::DropPlaces &places = controls::dropPlaces();
    const auto deliver = [this](const DroppedItem &item) { DropOnCanvas(item); };
    places.add(Picture1, platform::DropPlace::Canvas, Picture1, deliver);
    places.add(canvasArea->viewport(), platform::DropPlace::Canvas, Picture1, deliver);

    // A plain drag draws the selection; with Ctrl held it drags the picture.
    // The press is held back until it is known to be a click, which then
    // does what a click does (a drag would otherwise start a selection, or
    // hide the one whose pixels it is to take).
    new controls::DragStarter(Picture1,
                              {[this](const QMouseEvent &press) {
                                   return press.modifiers().testFlag(Qt::ControlModifier)
                                       && !Picture1->picture().isNull();
                               },
                               true, [this] { DragCanvas(); }});
}

// What goes is what the copy command copies: the selection when one is
// drawn, the whole picture otherwise.
void dorp::DragCanvas()
{
    platform::runHandler(this, [this] {
        const QImage picture = HasUsableSelection() ? SelectedPixels() : Picture1->picture();
        if (!picture.isNull())
            controls::dragOut(Picture1, controls::DragItem::ofPicture(picture));
    });
}

// A dropped picture is pasted as "貼り付け" pastes the clipboard's: an edit
// that can be undone, the selection kept where it still lies on the picture.
void dorp::DropOnCanvas(const DroppedItem &item)
{
    platform::runHandler(this, [this, &item] {
        if (item.kind == DroppedItem::Kind::Refused)
            throw platform::PlatformError(item.refusal);
        // Read after the viewer turned to a text: the drop lands nowhere.
        if (item.kind != DroppedItem::Kind::Picture || Picture1->isHidden())
            return;
        EditPicture([&] { Picture1->setPicture(item.picture); });
        KeepSelectionOnCanvas();
    });
}

} // namespace korvane
