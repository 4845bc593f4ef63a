// Dragging a cell's picture or text out to other programs (or to another
// cell, or the viewer), and dropping pictures, picture files and texts on
// data1 to data4.
#include "main_window/cont.h"

#include "controls/drag_source.h"
#include "controls/drop_places.h"
#include "controls/picture_box.h"
#include "controls/text_box.h"
#include "platform/clipboard.h"
#include "platform/drop_contents.h"
#include "platform/guard.h"
#include "platform/platform_error.h"
#include "platform/services.h"

#include <QMouseEvent>

namespace korvane {

using controls::DragStarter;
using platform::DroppedItem;

void cont::connectDrops()
{
    controls::DropPlaces &places = controls::dropPlaces();
    // The places go with the window; the viewer's are released before it.
    connect(this, &QObject::destroyed, [] { controls::releaseDropPlaces(); });

    // Not the clipboard cell, which mirrors the clipboard: a drop there would
    // be overwritten by the next tick, or would have to change the clipboard.
    for (int n = 1; n <= dataSlotCount; ++n) {
        const SlotControls cell = dataSlot(n);
        const auto deliver = [this, n](const DroppedItem &item) { DropOnCell(n, item); };
        // Either box of the cell takes the drop for the whole cell.
        places.add(cell.text, platform::DropPlace::DataCell, cell.text, deliver);
        places.add(cell.picture, platform::DropPlace::DataCell, cell.text, deliver);
    }

    QList<SlotControls> cells = {clipboardSlot()};
    for (int n = 1; n <= dataSlotCount; ++n)
        cells << dataSlot(n);
    for (const SlotControls &cell : std::as_const(cells)) {
        controls::PictureBox *picture = cell.picture;
        controls::TextBox *text = cell.text;
        // A press on a picture does nothing else: it need not wait.
        new DragStarter(picture,
                        {[picture](const QMouseEvent &) { return !picture->picture().isNull(); },
                         false, [this, picture] { DragCellPicture(picture); }});
        // A text drags what is selected, from a press on the selection, as
        // text fields do; any other press moves the caret and selects.
        new DragStarter(text,
                        {[this, text](const QMouseEvent &press) {
                             if (text == Text1 && Text1->toolTip() == secretTip)
                                 return false; // the placeholder, not the secret
                             return text->isOnSelection(press.position().toPoint());
                         },
                         true, [this, text] { DragCellText(text); }});
    }
}

void cont::DragCellPicture(controls::PictureBox *box)
{
    platform::runHandler(this, [box] {
        if (!box->picture().isNull())
            controls::dragOut(box, controls::DragItem::ofPicture(box->picture()));
    });
}

void cont::DragCellText(controls::TextBox *box)
{
    platform::runHandler(this, [box] {
        const QString text = box->selectedContent();
        if (!text.isEmpty())
            controls::dragOut(box, controls::DragItem::ofText(text));
    });
}

// A drop changes the cell as a send from the viewer does: the half it
// brings replaces the cell's, the other half stays, the clipboard is not
// touched, and the change is recorded for undo and kept (cont_cells.cpp).
void cont::DropOnCell(int n, const DroppedItem &item)
{
    platform::runHandler(this, [this, n, &item] {
        if (item.kind == DroppedItem::Kind::Refused)
            throw platform::PlatformError(item.refusal);
        const SlotControls cell = dataSlot(n);
        SlotItem now = cell.item();
        if (item.kind == DroppedItem::Kind::Picture)
            now.picture = item.picture;
        else if (item.kind == DroppedItem::Kind::Text)
            now.text = item.text;
        else
            return;
        cell.setItem(now);
    });
}

} // namespace korvane
