/*
 * Keeps undo and redo for the data cells as whole snapshots of the cells before and after each
 * change, plus any clipboard change. record() compares the new cells with the last recorded ones,
 * pushes one step and clears redo. undo() and redo() move a step between the two stacks and set
 * the recorded cells to that step's before or after. After every move, trim() drops the oldest
 * undo steps until the step count and the bytes fit the bounds.
 */
#include "main_window/cell_history.h"

#include <numeric>

namespace korvane {

int undoStepsToDrop(const QList<qint64> &undoBytes, qint64 redoBytes, int maxSteps, qint64 maxBytes)
{
    // The sum starts from the redo bytes, so redo steps count against the byte bound even though
    // only undo steps are dropped. With undo [300, 200, 100] MB, no redo and a 512 MB bound, the
    // first step goes, leaving 300 MB.
    qint64 total = std::accumulate(undoBytes.cbegin(), undoBytes.cend(), redoBytes);
    int drop = 0;
    const int steps = int(undoBytes.size());
    // The latest change stays, whatever it holds: one step back is the
    // least a user can count on.
    while (steps - drop > 1 && (steps - drop > maxSteps || total > maxBytes))
        total -= undoBytes[drop++];
    return drop;
}

qint64 itemBytes(const SlotItem &item)
{
    // Text counts two bytes per QChar; a null picture adds 0.
    return qint64(item.text.size()) * qint64(sizeof(QChar)) + item.picture.sizeInBytes();
}

void CellHistory::reset(const CellItems &cells)
{
    m_cells = cells;
    m_undo.clear();
    m_redo.clear();
}

QList<int> CellHistory::record(const CellItems &now,
                               const std::optional<ClipboardChange> &clipboard)
{
    QList<int> changed;
    CellChange step{m_cells, now, std::nullopt};
    for (size_t i = 0; i < now.size(); ++i) {
        // The two lists are compared index by index, so now must hold as many cells as m_cells.
        if (now[i] == m_cells[i])
            continue;
        changed << int(i) + 1;
        step.undoBytes += itemBytes(m_cells[i]);
        step.redoBytes += itemBytes(now[i]);
    }
    if (clipboard && !(clipboard->before == clipboard->after)) {
        step.clipboard = clipboard;
        step.undoBytes += itemBytes(clipboard->before);
        step.redoBytes += itemBytes(clipboard->after);
    }
    if (changed.isEmpty() && !step.clipboard)
        return changed;
    m_cells = now;
    m_undo.push_back(std::move(step));
    m_redo.clear();
    trim();
    return changed;
}

std::optional<CellChange> CellHistory::undo()
{
    if (m_undo.empty())
        return std::nullopt;
    CellChange step = std::move(m_undo.back());
    m_undo.pop_back();
    m_cells = step.before;
    // The step moves to redo whole, and from then on trim() counts its redoBytes rather than its
    // undoBytes.
    m_redo.push_back(step);
    trim();
    return step;
}

std::optional<CellChange> CellHistory::redo()
{
    if (m_redo.empty())
        return std::nullopt;
    CellChange step = std::move(m_redo.back());
    m_redo.pop_back();
    m_cells = step.after;
    m_undo.push_back(step);
    trim();
    return step;
}

void CellHistory::trim()
{
    QList<qint64> undoBytes;
    for (const CellChange &step : m_undo)
        undoBytes << step.undoBytes;
    qint64 redoBytes = 0;
    for (const CellChange &step : m_redo)
        redoBytes += step.redoBytes;
    for (int drop = undoStepsToDrop(undoBytes, redoBytes); drop > 0; --drop)
        m_undo.pop_front();
}

} // namespace korvane
