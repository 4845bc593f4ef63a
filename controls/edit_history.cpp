#include "controls/edit_history.h"

namespace korvane::controls {

qsizetype oldestStepsToDrop(const QList<qint64> &stepBytes, HistoryLimits limits)
{
    // Keep the newest steps while they fit, counting from the newest.
    qint64 kept = 0;
    qsizetype keep = 0;
    for (qsizetype i = stepBytes.size() - 1; i >= 0 && keep < limits.steps; --i) {
        if (kept + stepBytes[i] > limits.bytes)
            break;
        kept += stepBytes[i];
        ++keep;
    }
    return stepBytes.size() - keep;
}

} // namespace korvane::controls
