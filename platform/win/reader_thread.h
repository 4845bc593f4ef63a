#pragma once

#include "platform/clipboard_reading.h"
#include "platform/win/window_thread.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace korvane::platform::win {

// Reads the Windows clipboard after each change, on a thread of its own
// that listens for changes (AddClipboardFormatListener) with a window of
// its own.
//
// A program may put formats on the clipboard that it renders only when
// asked (delayed rendering): GetClipboardData then waits for that program,
// with the clipboard held open, for as long as the program takes, and
// Windows offers no way to give up on it. So the read never happens on the
// window's thread. Before it opens the clipboard the thread asks the owner
// whether it takes messages at all (a frozen program fails there, after
// readStepTimeoutMs at most, and the clipboard is never opened); an owner
// that takes messages but never renders holds this thread until it renders
// or ends. The window meanwhile sees the read overdue (overdueChange())
// and fails it, as on X11; the thread stays the only reader, since no
// other could open the clipboard this one holds. No program can change the
// clipboard while it is held, so no change is missed meanwhile.
class ReaderThread {
public:
    enum class Outcome { Done, Missed, TooLarge, Busy };
    struct Result {
        quint64 change; // changesSeen() when the read began
        bool ours;      // the clipboard was korvane's own: nothing was read
        Outcome outcome;
        ClipboardReading reading;
    };
    using Publish = std::function<void(Result)>;

    // `ours` is the window korvane owns the clipboard with. `publish` gets
    // each result on the reader's thread.
    ReaderThread(HWND ours, Publish publish);
    ~ReaderThread();
    ReaderThread(const ReaderThread &) = delete;
    ReaderThread &operator=(const ReaderThread &) = delete;

    bool running() const { return m_thread.running(); }
    // Changes of the clipboard seen so far, the content at start counting
    // as the first; any thread.
    quint64 changesSeen() const;
    // Whether the last change seen was korvane taking the clipboard.
    bool lastChangeWasOurs() const;
    // The change whose read has missed its deadline while still waiting
    // for the owner; nothing while no read is overdue. Any thread.
    std::optional<quint64> overdueChange() const;

    struct Core; // shared with the thread

private:
    std::shared_ptr<Core> m_core;
    WindowThread m_thread;
};

} // namespace korvane::platform::win
