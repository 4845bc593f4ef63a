#pragma once

#include <QList>
#include <QtGlobal>

#include <deque>
#include <optional>

namespace korvane::controls {

// What an undo history may hold: at most this many steps and this many
// bytes of what they keep (pictures, texts).
struct HistoryLimits {
    qint64 bytes = qint64(512) * 1024 * 1024;
    qsizetype steps = 20;
};

// How many of the oldest steps go so that the rest stays within the limits.
// `stepBytes` lists what each step keeps, oldest first. A step larger than
// the byte limit on its own goes with all before it.
qsizetype oldestStepsToDrop(const QList<qint64> &stepBytes, HistoryLimits limits);

// Undo and redo over steps of any kind; a step tells what it keeps with
// `qint64 bytes() const`. A new step drops whatever could be redone, then
// the oldest steps beyond the limits.
template <typename Step> class EditHistory {
public:
    explicit EditHistory(HistoryLimits limits = {}) : m_limits(limits) {}

    void push(Step step)
    {
        m_redo.clear();
        m_undo.push_back(std::move(step));
        trim();
    }
    // The newest step, for an edit that continues it (typing).
    Step *last() { return m_undo.empty() ? nullptr : &m_undo.back(); }
    // Call after changing last(): it may now hold more than the limits allow.
    void trim()
    {
        QList<qint64> sizes;
        for (const Step &step : m_undo)
            sizes.append(step.bytes());
        for (qsizetype drop = oldestStepsToDrop(sizes, m_limits); drop > 0; --drop)
            m_undo.pop_front();
    }

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    // The step to undo, which moves to the redo side.
    std::optional<Step> undo() { return move(m_undo, m_redo); }
    // The step to redo, which moves back to the undo side.
    std::optional<Step> redo() { return move(m_redo, m_undo); }
    void clear()
    {
        m_undo.clear();
        m_redo.clear();
    }
    qsizetype undoSteps() const { return qsizetype(m_undo.size()); }

private:
    static std::optional<Step> move(std::deque<Step> &from, std::deque<Step> &to)
    {
        if (from.empty())
            return std::nullopt;
        to.push_back(std::move(from.back()));
        from.pop_back();
        return to.back();
    }

    HistoryLimits m_limits;
    std::deque<Step> m_undo, m_redo;
};

} // namespace korvane::controls
