#pragma once

#include "main_window/cell_files.h"
#include "main_window/slot_item.h"

#include <QObject>
#include <QStringList>

class QThread;

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace korvane {

inline constexpr int keptCellCount = 4;
// data1 to data4, data1 first.
using CellItems = std::array<SlotItem, keptCellCount>;

// Where the main window keeps its data cells between runs. The window tells
// the store of every change and never waits for it: a store writes on a
// thread of its own, and says so when a write fails.
class CellStore : public QObject {
    Q_OBJECT
public:
    struct Loaded {
        CellItems cells;
        bool keepCells = true;
        // What could not be read, for the user, one line a file; the files
        // are kept under other names.
        QStringList unreadable;
    };

    // What the last run kept; called once, before anything else. Never
    // fails: a file that cannot be read leaves its cell (or half of it)
    // empty and is listed.
    virtual Loaded load() = 0;

    // The switch "終了後もデータを保持". Off deletes the kept cells at once;
    // on writes `cells`. Either way the choice itself is kept.
    virtual bool keepsCells() const = 0;
    virtual void setKeepCells(bool keep, const CellItems &cells) = 0;

    // Cell n (1 to 4) holds `item` from now on. Returns at once; the latest
    // item of each cell is written soon after, unless cells are not kept.
    virtual void save(int n, const SlotItem &item) = 0;
    // Waits until everything saved so far is written, or could not be.
    virtual void flush() = 0;

Q_SIGNALS:
    // A write failed; the files hold what they held before it. Said once,
    // until a write succeeds again.
    void writeFailed(const QString &message);
};

// The store the main window uses. Until the program installs one, cells are
// kept for the run only (tests install doubles).
CellStore &cellStore();
void useCellStore(std::unique_ptr<CellStore> store);
// Installs the store on disk, in DiskCellStore::defaultFolder().
void useDiskCellStore();
// Finishes pending writes and drops the store; before the QApplication goes.
void releaseCellStore();

// The cells in files (layout in cell_files.h). Loading reads on the
// caller's thread (at start, before the window shows); every write and
// removal happens on the store's own thread.
class DiskCellStore final : public CellStore {
    Q_OBJECT
public:
    explicit DiskCellStore(const QString &folder);
    ~DiskCellStore() override; // writes what is pending first

    // $XDG_DATA_HOME/korvane, by default ~/.local/share/korvane; on Windows
    // the application-data folder, %APPDATA%\korvane.
    static QString defaultFolder();
    const QString &folder() const { return m_folder; }

    Loaded load() override;
    bool keepsCells() const override;
    void setKeepCells(bool keep, const CellItems &cells) override;
    void save(int n, const SlotItem &item) override;
    void flush() override;

    // Runs on the writing thread before each file is written or removed;
    // set it before the first save. For tests.
    std::function<void()> beforeFileOperation;

private:
    struct Housekeeping {
        QList<std::pair<QString, QString>> renames; // damaged files kept aside
        QStringList removals;                       // leftovers of stopped writes
    };

    void run();
    bool runPending(std::unique_lock<std::mutex> &lock);
    void writeCell(int n, const SlotItem &item);
    void removeCell(int n);
    void forgetCells();
    void writeSettings(bool keep);
    void doHousekeeping(const Housekeeping &work);
    void ensureFolder();
    void reportOutcome(const QString &failure);

    const QString m_folder;

    // Shared with the writing thread, under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::array<std::optional<SlotItem>, keptCellCount> m_pending;
    std::array<std::optional<SlotItem>, keptCellCount> m_retry; // failed writes
    std::optional<bool> m_pendingSettings;
    bool m_forget = false;
    Housekeeping m_housekeeping;
    bool m_keep = true;
    bool m_busy = false;
    bool m_stopping = false;

    // The writing thread's own.
    std::array<std::optional<CellRecord>, keptCellCount> m_onDisk;
    CellItems m_written; // what m_onDisk holds, to reuse a half that did not change
    quint64 m_generation = 0;
    bool m_failing = false;

    // A QThread, not a std::thread: the writer makes QFiles, and Qt gives a
    // foreign thread that does so data of its own, which on Windows a
    // watcher thread of Qt's frees after the thread ends, racing with the
    // program's exit (a hang or a crash as the process ends).
    std::unique_ptr<QThread> m_thread;
};

} // namespace korvane
