// Keeping data1 to data4: restored at start, written after every change,
// and the way back through undo and redo.
#include "main_window/cont.h"

#include "controls/picture_box.h"
#include "controls/text_box.h"
#include "main_window/cell_store.h"
#include "platform/autostart.h"
#include "platform/clipboard.h"
#include "platform/guard.h"
#include "platform/notice.h"
#include "platform/platform_error.h"
#include "platform/services.h"

#include <QAction>
#include <QDir>
#include <QTimer>

namespace korvane {

const QString cont::secretPlaceholder = QStringLiteral("●●●●●●");
const QString cont::secretTip = QStringLiteral("パスワードは表示・保管しません");

CellItems cont::dataCells() const
{
    CellItems cells;
    for (int n = 1; n <= dataSlotCount; ++n)
        cells[size_t(n - 1)] = dataSlot(n).item();
    return cells;
}

void cont::RestoreKeptCells()
{
    CellStore &store = cellStore();
    const CellStore::Loaded loaded = store.load();
    for (int n = 1; n <= dataSlotCount; ++n)
        dataSlot(n).setItem(loaded.cells[size_t(n - 1)]);
    m_history.reset(dataCells());
    keepCellsItem->setChecked(loaded.keepCells);
    autostartItem->setChecked(platform::startsAtLogin());
    UpdateHistoryItems();

    // Every change of a cell, whoever makes it (a transfer, a key, an edit,
    // the viewer's sends), shows in its two controls.
    for (int n = 1; n <= dataSlotCount; ++n) {
        const SlotControls cell = dataSlot(n);
        connect(cell.text, &controls::TextBox::contentChanged, this, &cont::CellsChanged);
        connect(cell.picture, &controls::PictureBox::pictureChanged, this, &cont::CellsChanged);
    }
    m_storeFailures = connect(&store, &CellStore::writeFailed, this, &cont::ShowStoreFailure);
    m_watchingCells = true;

    if (!loaded.unreadable.isEmpty()) {
        const QString message =
            QStringLiteral(
                "前回保管した内容の一部を読み込めませんでした。読み込めたものは元に戻しました。\n"
                "読み込めなかったファイルは、名前の末尾に .damaged を付けて残してあります。\n\n")
            + loaded.unreadable.join(QLatin1Char('\n'));
        QTimer::singleShot(0, this, [this, message] { ShowStoreFailure(message); });
    }
}

void cont::ShowStoreFailure(const QString &message)
{
    platform::runHandler(this, [&] { platform::notices().show(this, message); });
}

// The controls tell of each half that changes; one handler may change
// several. Recording once the handler is over makes its changes one step.
void cont::CellsChanged()
{
    if (!m_watchingCells || m_recordQueued)
        return;
    m_recordQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_recordQueued = false;
            RecordCells();
        },
        Qt::QueuedConnection);
}

void cont::RecordCells(const std::optional<ClipboardChange> &clipboard)
{
    if (!m_watchingCells)
        return;
    const CellItems now = dataCells();
    for (int n : m_history.record(now, clipboard))
        cellStore().save(n, now[size_t(n - 1)]);
    UpdateHistoryItems();
}

void cont::UpdateHistoryItems()
{
    undoItem->setEnabled(m_history.canUndo());
    redoItem->setEnabled(m_history.canRedo());
}

void cont::FinishKeepingCells()
{
    if (!m_watchingCells)
        return;
    RecordCells(); // what the last handler changed
    m_watchingCells = false;
    disconnect(m_storeFailures);
    cellStore().flush();
}

SlotItem cont::ClipboardItemForUndo()
{
    try {
        platform::Clipboard &clipboard = platform::clipboard();
        if (clipboard.isSecret())
            return {}; // never put back
        return {clipboard.text(), clipboard.picture()};
    } catch (...) {
        return {}; // unreadable: there is nothing to put back
    }
}

void cont::TakeBack(const CellChange &change, bool undo)
{
    // The clipboard first: if it cannot be written, the step stays undone
    // or done as it was, and its item is not lost from both places.
    if (change.clipboard) {
        const SlotItem &item = undo ? change.clipboard->before : change.clipboard->after;
        try {
            platform::Clipboard &clipboard = platform::clipboard();
            if (item.isEmpty())
                clipboard.clear();
            else
                clipboard.put(item.text, item.picture);
        } catch (...) {
            if (undo)
                m_history.redo();
            else
                m_history.undo();
            throw;
        }
        clipboardSlot().setItem(item);
    }
    const CellItems &cells = undo ? change.before : change.after;
    for (int n = 1; n <= dataSlotCount; ++n) {
        const size_t i = size_t(n - 1);
        if (change.before[i] == change.after[i])
            continue;
        dataSlot(n).setItem(cells[i]);
        cellStore().save(n, cells[i]);
    }
}

void cont::undoItem_Click()
{
    platform::runHandler(this, [this] {
        RecordCells(); // a change not yet recorded is the one to take back
        if (const auto step = m_history.undo())
            TakeBack(*step, true);
    });
    UpdateHistoryItems();
}

void cont::redoItem_Click()
{
    platform::runHandler(this, [this] {
        RecordCells(); // a new change ends what can be redone
        if (const auto step = m_history.redo())
            TakeBack(*step, false);
    });
    UpdateHistoryItems();
}

void cont::keepCellsItem_Click()
{
    cellStore().setKeepCells(keepCellsItem->isChecked(), dataCells());
}

void cont::autostartItem_Click()
{
    platform::runHandler(this, [this] { platform::setStartsAtLogin(autostartItem->isChecked()); });
    autostartItem->setChecked(platform::startsAtLogin()); // as it is, also after a failure
}

} // namespace korvane
