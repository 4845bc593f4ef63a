// Moving items between the clipboard and the data slots. Both directions are
// moves: a store empties the clipboard, a restore empties the data slot.
#include "main_window/cont.h"

#include "controls/picture_box.h"
#include "controls/text_box.h"
#include "platform/clipboard.h"
#include "platform/guard.h"
#include "platform/platform_error.h"
#include "platform/services.h"

#include <QPushButton>
#include <QTimer>

namespace korvane {

// A store moves the item the clipboard holds now. Right after another
// program copies, the backend has seen the change but its reading (a 4K
// picture takes a fifth of a second) is not in yet; storing then would move
// the previous item and empty the clipboard, losing the new one. So a store
// that finds a reading pending waits for it, without blocking: the transfer
// buttons are disabled, the window goes on handling events (ticks, keys,
// the viewer), and the store finishes when readingArrived() comes. A nested
// event loop would run those same handlers inside the store, half done.
// After storeReadingDeadlineMs the store gives up, says so, and empties
// nothing.
void cont::StoreItem(int n)
{
    if (m_storeWaiting)
        return; // the buttons are disabled meanwhile; a queued click changes nothing
    if (platform::clipboard().readingPending()) {
        WaitForReadingThenStore(n);
        return;
    }
    MoveClipboardItem(dataSlot(n));
}

void cont::WaitForReadingThenStore(int n)
{
    m_storeWaiting = n;
    for (QPushButton *button : transferButtons())
        button->setEnabled(false);
    m_storeArrival = connect(&platform::clipboard(), &platform::Clipboard::readingArrived, this,
                             &cont::ReadingArrivedForStore);
    m_storeDeadline->start(storeReadingDeadlineMs);
}

void cont::ReadingArrivedForStore()
{
    // Changed again meanwhile: the store is for the newest item.
    if (!m_storeWaiting || platform::clipboard().readingPending())
        return;
    const int n = m_storeWaiting;
    EndStoreWait();
    platform::runHandler(this, [this, n] { MoveClipboardItem(dataSlot(n)); });
}

void cont::StoreReadingMissed()
{
    if (!m_storeWaiting)
        return;
    EndStoreWait();
    platform::runHandler(this, [] {
        throw platform::PlatformError(QStringLiteral(
            "クリップボードの新しい内容を読み込めなかったため、保管しませんでした。"
            "クリップボードはそのままです。"));
    });
}

void cont::EndStoreWait()
{
    m_storeWaiting = 0;
    m_storeDeadline->stop();
    disconnect(m_storeArrival);
    for (QPushButton *button : transferButtons())
        button->setEnabled(true);
}

void cont::MoveClipboardItem(const SlotControls &data)
{
    // With the monitor off the clipboard slot may show an older item than the
    // clipboard holds; emptying the clipboard would lose the newer one.
    RefreshClipboardSlot();
    platform::Clipboard &clipboard = platform::clipboard();
    // Keeping a password would defeat the password manager's clearing of it.
    if (clipboard.isSecret())
        throw platform::PlatformError(
            QStringLiteral("パスワードマネージャーがコピーしたパスワードは保管しません。"
                           "クリップボードはそのままです。"));
    const SlotItem moved = clipboardSlot().item();
    SlotItem item = moved;
    const bool hasPicture = clipboard.hasPicture();
    if (item.text.isEmpty() && !hasPicture)
        return; // nothing to move: the data slot keeps its item

    if (!hasPicture)
        item.picture = data.picture->picture(); // a text alone leaves the slot's picture
    data.setItem(item);
    clipboard.clear();
    clipboardSlot().setItem({});
    RecordCells(ClipboardChange{moved, {}}); // undone, the item goes back on the clipboard
}

void cont::RestoreItem(const SlotControls &data)
{
    const SlotItem item = data.item();
    if (item.isEmpty())
        return; // nothing to move: the clipboard keeps its content

    const SlotItem replaced = ClipboardItemForUndo();
    // One item offering both formats, so that neither replaces the other.
    platform::clipboard().put(item.text, item.picture);
    clipboardSlot().setItem(item);
    data.setItem({});
    RecordCells(ClipboardChange{replaced, item}); // undone, the clipboard gets back what it held
}

void cont::Command1_Click()
{
    platform::runHandler(this, [this] { StoreItem(1); });
}

void cont::Command2_Click()
{
    platform::runHandler(this, [this] { StoreItem(2); });
}

void cont::Command3_Click()
{
    platform::runHandler(this, [this] { StoreItem(3); });
}

void cont::Command10_Click()
{
    platform::runHandler(this, [this] { StoreItem(4); });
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

