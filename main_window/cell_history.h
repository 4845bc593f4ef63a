#pragma once

#include "main_window/cell_store.h"

#include <QList>

#include <deque>
#include <optional>

namespace korvane {

// What the clipboard held before and after a change of the cells that also
// changed it: a store empties it, a restore fills it, a key in the
// clipboard cell empties it.
struct ClipboardChange {
    SlotItem before, after;
};

// One change of the data cells, as undo and redo need it.
struct CellChange {
    CellItems before, after;
    std::optional<ClipboardChange> clipboard;
    // Memory that only the history holds for this step: the items the
    // change replaced, or for a step undone, the items it put.
    qint64 undoBytes = 0, redoBytes = 0;
};

// How far back undo reaches. Pictures are what fills memory (a 4K picture
// is 33 MB): the history holds at most historyBytes of them, the latest
// change always, and up to historySteps changes. Ten changes of 4K
// pictures fit; ten of 8K pictures (133 MB each) do not, and the bound wins.
inline constexpr int historySteps = 100;
inline constexpr qint64 historyBytes = qint64(512) * 1024 * 1024;

// How many of the oldest undo steps to drop so that the history fits:
// `undoBytes` of each undo step, oldest first, and the bytes of the redo
// steps.
int undoStepsToDrop(const QList<qint64> &undoBytes, qint64 redoBytes, int maxSteps = historySteps,
                    qint64 maxBytes = historyBytes);

// The memory an item holds.
qint64 itemBytes(const SlotItem &item);

// The undo history of data1 to data4. It knows the cells as last recorded;
// the window records after each change, and applies what undo() and
// redo() return. Not kept across restarts.
class CellHistory {
public:
    // Starts afresh from `cells`, with nothing to undo.
    void reset(const CellItems &cells);
    const CellItems &cells() const { return m_cells; }

    // Records the change from the cells last recorded to `now`, and what it
    // did to the clipboard. A change that changed nothing is no step.
    // Returns the numbers (1 to 4) of the cells that changed.
    QList<int> record(const CellItems &now, const std::optional<ClipboardChange> &clipboard = {});

    // The change to take back, or to make again; cells() is then its
    // `before`, or its `after`.
    std::optional<CellChange> undo();
    std::optional<CellChange> redo();
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    int undoSteps() const { return int(m_undo.size()); }

private:
    void trim();

    CellItems m_cells;
    std::deque<CellChange> m_undo; // oldest first
    std::deque<CellChange> m_redo; // the next to redo last
};

} // namespace korvane
