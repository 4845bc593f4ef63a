#pragma once

#include "platform/x11/exit_hand_over.h"
#include "platform/x11/x_link.h"

#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace korvane::platform {
class Offer;
}

namespace korvane::platform::x11 {


// Owns the X clipboard when korvane puts something there, and answers other
// programs itself, from a thread of its own with its own connection: the
// window's thread never serves. Each format's data is made once, off both
// threads, and large data goes in pieces (see SelectionServer).
//
// Commands are carried out in the order they were given.
class ServerThread {
public:
    // Connects and starts; check running().
    ServerThread();
    // Stops serving. The item is not handed over: see keepAfterExit().
    ~ServerThread();
    ServerThread(const ServerThread &) = delete;
    ServerThread &operator=(const ServerThread &) = delete;

    bool running() const { return m_thread.joinable(); }
    // The window the clipboard is owned with.
    xcb_window_t window() const { return m_link.window(); }

    // Takes the clipboard with `offer`.
    void own(std::shared_ptr<Offer> offer);
    // Empties the clipboard, whoever owns it.
    void clear();
    // Starts the hand-over at exit; the answer comes once a clipboard
    // manager has answered, or it is clear that none will.
    std::future<ExitHandOver::Answer> handOver();

    // The connection is gone: nothing is served any more, commands are lost.
    bool broken() const { return m_broken; }
    // The offer served now; null when another program took the clipboard,
    // and until the thread has taken it.
    std::shared_ptr<const Offer> served() const;

private:
    struct Command {
        enum { Own, Clear, HandOver, Stop } what;
        std::shared_ptr<Offer> offer;
        std::shared_ptr<std::promise<ExitHandOver::Answer>> answer;
    };

    void send(Command command);
    void run();

    XLink m_link;
    Waker m_wake;
    std::atomic<bool> m_broken{false};
    mutable std::mutex m_mutex;
    std::deque<Command> m_commands;
    std::shared_ptr<const Offer> m_served;
    std::thread m_thread;
};

} // namespace korvane::platform::x11
