// Moving items between the clipboard and the data slots. Both directions are
// moves: a store empties the clipboard, a restore empties the data slot.
#include "main_window/cont.h"

#include "controls/picture_box.h"
#include "controls/text_box.h"
#include "platform/clipboard.h"
#include "platform/guard.h"
#include "platform/services.h"

namespace korvane {

void cont::StoreItem(const SlotControls &data)
{
    // With the monitor off the clipboard slot may show an older item than the
    // clipboard holds; emptying the clipboard would lose the newer one.
    RefreshClipboardSlot();
    platform::Clipboard &clipboard = platform::clipboard();
    SlotItem item = clipboardSlot().item();
    const bool hasPicture = clipboard.hasPicture();
    if (item.text.isEmpty() && !hasPicture)
        return; // nothing to move: the data slot keeps its item

    if (!hasPicture)
        item.picture = data.picture->picture(); // a text alone leaves the slot's picture
    data.setItem(item);
    clipboard.clear();
    clipboardSlot().setItem({});
}

void cont::RestoreItem(const SlotControls &data)
{
    const SlotItem item = data.item();
    if (item.isEmpty())
        return; // nothing to move: the clipboard keeps its content

    // One item offering both formats, so that neither replaces the other.
    platform::clipboard().put(item.text, item.picture);
    clipboardSlot().setItem(item);
    data.setItem({});
}

void cont::Command1_Click()
{
    platform::runHandler(this, [this] { StoreItem(dataSlot(1)); });
}

void cont::Command2_Click()
{
    platform::runHandler(this, [this] { StoreItem(dataSlot(2)); });
}

void cont::Command3_Click()
{
    platform::runHandler(this, [this] { StoreItem(dataSlot(3)); });
}

void cont::Command10_Click()
{
    platform::runHandler(this, [this] { StoreItem(dataSlot(4)); });
}

void cont::Command4_Click()
{
    platform::runHandler(this, [this] { RestoreItem(dataSlot(1)); });
}

void cont::Command5_Click()
{
    platform::runHandler(this, [this] { RestoreItem(dataSlot(2)); });
}

void cont::Command6_Click()
{
    platform::runHandler(this, [this] { RestoreItem(dataSlot(3)); });
}

void cont::Command9_Click()
{
    platform::runHandler(this, [this] { RestoreItem(dataSlot(4)); });
}

} // namespace korvane
