/*
 * Serves the selection by repeating one cycle until a hook or the connection ends it. Before each
 * wait, keepServing runs and the wait is capped by the server's stall deadline and the hook's
 * limit. The result of XLink::next then picks one step: pass an event on, report made data, or
 * drop stalled transfers.
 */
#include "platform/x11/serve_loop.h"

#include "platform/x11/selection_server.h"

#include <algorithm>

namespace korvane::platform::x11 {

ServeEnd serveUntil(XLink &link, SelectionServer &server, int wakeFd, const ServeHooks &hooks)
{
    for (;;) {
        if (hooks.keepServing && !hooks.keepServing())
            return ServeEnd::Stopped;
        qint64 timeout = server.msUntilStall();
        if (hooks.waitAtMost) {
            const qint64 most = hooks.waitAtMost();
            if (most >= 0)
                timeout = timeout < 0 ? most : std::min(timeout, most);
        }
        Event event;
        switch (link.next(timeout, wakeFd, event)) {
        case XLink::Wait::Event:
            try {
                if (!server.handle(event.get()) && hooks.otherEvent)
                    hooks.otherEvent(event.get());
            } catch (...) {
            }
            break;
        case XLink::Wait::Woken:
            try {
                server.madeData();
            } catch (...) {
            }
            break;
        case XLink::Wait::Timeout:
            server.dropStalled();
            break;
        case XLink::Wait::Broken:
            return ServeEnd::Broken;
        }
    }
}

} // namespace korvane::platform::x11
