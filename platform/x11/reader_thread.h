#pragma once

#include "platform/clipboard_reading.h"
#include "platform/x11/selection_reader.h"
#include "platform/x11/x_link.h"

#include <atomic>
#include <functional>
#include <thread>

namespace korvane::platform::x11 {

// Reads the X clipboard after each change, on a thread of its own with its
// own connection to the X server.
//
// QClipboard reads on the thread that asks, and an owner that never answers
// holds it 5 to 65 s per call. Here XFixes tells the thread of each new
// owner, and it reads under the deadlines of clipboard_rules.h; whoever
// waits for the result never waits on the owner. A thread rather than a
// short-lived reader process: reads follow every change (a program may
// change the clipboard a hundred times a second), a 4K picture is 33 MB
// that would have to cross a pipe, and a thread's own connection already
// lets every wait end at a deadline, which is all a process would add.
//
// A burst of changes is read once it settles (see settleTimeLeft), and a
// change during a read abandons it for a read of the new owner: the
// answers would mix two owners' content.
class ReaderThread {
public:
    struct Result {
        // changesSeen() when the read began: the result describes that change.
        quint64 change;
        // The clipboard was korvane's own (owned with the window given at
        // construction): nothing was read.
        bool ours;
        // Done, or why the read failed (never Abandoned).
        SelectionReader::Outcome outcome;
        ClipboardReading reading;
    };
    using Publish = std::function<void(Result)>;

    // Connects and starts; check running(). `publish` gets each result on
    // the reader's thread. `ours` is the window korvane serves from.
    ReaderThread(xcb_window_t ours, Publish publish);
    ~ReaderThread();
    ReaderThread(const ReaderThread &) = delete;
    ReaderThread &operator=(const ReaderThread &) = delete;

    bool running() const { return m_thread.joinable(); }
    // How many changes of the clipboard's owner the thread has been told
    // of, the content at start counting as the first; any thread.
    quint64 changesSeen() const { return m_changes; }
    // Whether the last change seen was korvane taking the clipboard with
    // the window given at construction; any thread.
    bool lastChangeWasOurs() const { return m_lastChangeOurs; }

private:
    void run();
    void countChange(const xcb_generic_event_t *event);

    const xcb_window_t m_ours;
    const Publish m_publish;
    XLink m_link;
    Waker m_wake;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_lastChangeOurs{false};
    std::atomic<quint64> m_changes{1};
    std::thread m_thread;
};

} // namespace korvane::platform::x11
