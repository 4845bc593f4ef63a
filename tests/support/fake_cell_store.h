#pragma once

#include "main_window/cell_store.h"

#include <QList>

#include <utility>

namespace korvane::testing {

// A store that keeps what the window hands it in lists, and loads what a
// test put in `toLoad`.
class FakeCellStore final : public CellStore {
    Q_OBJECT
public:
    Loaded toLoad;
    QList<std::pair<int, SlotItem>> saved;
    QList<std::pair<bool, CellItems>> switched; // setKeepCells calls
    int flushes = 0;
    bool keep = true;

    Loaded load() override
    {
        keep = toLoad.keepCells;
        return toLoad;
    }
    bool keepsCells() const override { return keep; }
    void setKeepCells(bool on, const CellItems &cells) override
    {
        keep = on;
        switched.append({on, cells});
    }
    void save(int n, const SlotItem &item) override { saved.append({n, item}); }
    void flush() override { ++flushes; }
    void failWrite(const QString &message) { Q_EMIT writeFailed(message); }
};

} // namespace korvane::testing
