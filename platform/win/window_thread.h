#pragma once

#include <qt_windows.h>

class QThread;

#include <functional>
#include <memory>
#include <optional>

namespace korvane::platform::win {

// A thread of its own with a message-only window and a message loop: what
// the clipboard needs, as Windows speaks to a clipboard owner or listener
// through its window, on the thread that made it.
//
// Everything the thread touches lives in a shared core that the thread
// keeps too, so that a thread left stuck in a call that never returns (see
// stop()) never touches freed memory.
class WindowThread {
public:
    // Gets every message of the window first; returning nothing passes it
    // on to DefWindowProc. Runs on the thread.
    using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

    // Starts the thread and waits for its window; check running().
    explicit WindowThread(Handler handler);
    // Stops with a short wait (see stop()).
    ~WindowThread();
    WindowThread(const WindowThread &) = delete;
    WindowThread &operator=(const WindowThread &) = delete;

    bool running() const;
    HWND window() const;

    // Runs `job` on the thread, after what it is doing now.
    void post(std::function<void()> job);
    // Runs `job` on the thread and waits at most `timeoutMs` for it. False
    // when it did not start in time; it never starts then. While waiting,
    // messages sent to the calling thread's windows are still handled, so
    // that a clipboard owner on the calling thread can answer the job.
    bool call(std::function<void()> job, int timeoutMs);
    // Ends the loop after the job under way; false when the thread has not
    // ended within `timeoutMs`, stuck in a call that waits for another
    // program: it is then left to end with the process.
    bool stop(int timeoutMs);

private:
    struct Core;
    std::shared_ptr<Core> m_core;
    QThread *m_thread = nullptr;
    bool m_stopped = false;
};

// Whether the window's thread takes a message within `timeoutMs`; false as
// soon as Windows deems it hung.
bool answers(HWND window, int timeoutMs);

} // namespace korvane::platform::win
