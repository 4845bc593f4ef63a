#pragma once

#include "platform/win/window_thread.h"

#include <QImage>
#include <QString>

#include <memory>

namespace korvane::platform::win {

// Puts korvane's item on the Windows clipboard and serves it, from a thread
// of its own: the text at once, the picture as PNG and as a bitmap (DIB)
// rendered only when a program asks for it (a 4K picture takes a quarter
// of a second to encode), each once, on this thread, never on the
// window's. When korvane ends, whatever was not rendered yet is, so that
// the item stays on the clipboard after korvane: Windows keeps rendered
// data of an owner that has gone.
class ServerThread {
public:
    ServerThread();
    ~ServerThread();
    ServerThread(const ServerThread &) = delete;
    ServerThread &operator=(const ServerThread &) = delete;

    bool running() const { return m_thread.running(); }
    HWND window() const { return m_thread.window(); }

    // Takes the clipboard for the item (the text when `offersText`, the
    // picture unless null). Waits takeTimeoutMs at most: false when the
    // clipboard stayed held by another program, or memory ran out.
    bool own(const QString &text, bool offersText, const QImage &picture);
    // Empties the clipboard; false as for own().
    bool clear();
    // Renders what is still to render while korvane owns the clipboard,
    // then ends the thread. Waits `timeoutMs` at most.
    void keepAndStop(int timeoutMs);

    struct Core; // shared with the thread

private:
    std::shared_ptr<Core> m_core;
    WindowThread m_thread;
};

} // namespace korvane::platform::win
