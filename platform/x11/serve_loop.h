#pragma once

#include "platform/x11/x_link.h"

#include <functional>

namespace korvane::platform::x11 {

class SelectionServer;

// What the one loop that serves a selection asks of the program around it.
struct ServeHooks {
    // Runs before each wait (take commands, check deadlines here); serving
    // ends when it says false. Without it, serving ends only with the
    // connection.
    std::function<bool()> keepServing;
    // The longest one wait may last, in ms, on top of the stall deadline
    // of the transfers under way; -1: no limit of its own.
    std::function<qint64()> waitAtMost;
    // Sees every event the server does not take.
    std::function<void(const xcb_generic_event_t *)> otherEvent;
};

enum class ServeEnd { Stopped, Broken };

// Serves the requests for `server`'s selection over `link` until the hooks
// say to stop or the connection breaks. `wakeFd` (the server's waker) ends a
// wait when data has been made, or when the caller has commands for it.
//
// A request whose handling fails (out of memory for one requestor's data)
// ends without an answer, and serving goes on: the requestor gives up at
// its own deadline, while everyone else is still served.
ServeEnd serveUntil(XLink &link, SelectionServer &server, int wakeFd, const ServeHooks &hooks);

} // namespace korvane::platform::x11
