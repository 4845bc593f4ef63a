// A drag and drop source that never hands over its data: drags a text over
// a point of a window (XDND: enter, position, drop) and ignores every
// request for the dropped data, as a hung or hostile program would.
//   korvane_silent_drag_source WINDOW-ID ROOT-X ROOT-Y DROPS
// For each drop prints "drop N accepted A finished F MS": whether the
// target said it would take the drop, whether it said it was done with it,
// and how long that took. Prints "done" at the end.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

xcb_connection_t *c;
xcb_window_t source;
xcb_window_t target;

xcb_atom_t atom(const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return found;
}

void send(xcb_atom_t type, uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = target;
    event.type = type;
    event.data.data32[0] = source;
    event.data.data32[1] = l1;
    event.data.data32[2] = l2;
    event.data.data32[3] = l3;
    event.data.data32[4] = l4;
    xcb_send_event(c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

// Waits for a client message of `type` from the target; requests for the
// data are dropped unanswered all along. Copies its first data word after
// the window into `word`.
bool waitFor(xcb_atom_t type, int timeoutMs, uint32_t &word)
{
    const Clock::time_point start = Clock::now();
    for (;;) {
        xcb_generic_event_t *event = xcb_poll_for_event(c);
        if (!event) {
            if (xcb_connection_has_error(c)
                || Clock::now() - start > std::chrono::milliseconds(timeoutMs))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        bool found = false;
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto *m = reinterpret_cast<xcb_client_message_event_t *>(event);
            if (m->type == type && m->data.data32[0] == target) {
                word = m->data.data32[1];
                found = true;
            }
        }
        std::free(event);
        if (found)
            return true;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 5)
        return 2;
    target = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const uint32_t x = uint32_t(std::atoi(argv[2]));
    const uint32_t y = uint32_t(std::atoi(argv[3]));
    const int drops = std::atoi(argv[4]);
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 2;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    source = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, source, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    // Owning the drag's selection is what makes the drop's data ours to give.
    xcb_set_selection_owner(c, source, atom("XdndSelection"), XCB_CURRENT_TIME);

    const xcb_atom_t enter = atom("XdndEnter"), position = atom("XdndPosition"),
                     status = atom("XdndStatus"), drop = atom("XdndDrop"),
                     finished = atom("XdndFinished"), leave = atom("XdndLeave"),
                     copy = atom("XdndActionCopy");
    const uint32_t version = 5;
    for (int n = 1; n <= drops; ++n) {
        send(enter, version << 24, atom("text/plain;charset=utf-8"), atom("UTF8_STRING"),
             atom("text/plain"));
        send(position, 0, (x << 16) | (y & 0xffff), XCB_CURRENT_TIME, copy);
        uint32_t flags = 0;
        const bool answered = waitFor(status, 2000, flags);
        const bool accepted = answered && (flags & 1);
        const Clock::time_point dropped = Clock::now();
        send(drop, 0, XCB_CURRENT_TIME, 0, 0);
        uint32_t ignored = 0;
        const bool done = waitFor(finished, 30000, ignored);
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 Clock::now() - dropped)
                                 .count();
        if (!done)
            send(leave, 0, 0, 0, 0);
        std::printf("drop %d accepted %d finished %d %lld\n", n, accepted ? 1 : 0, done ? 1 : 0,
                    ms);
        std::fflush(stdout);
    }
    std::puts("done");
    std::fflush(stdout);
    xcb_disconnect(c);
    return 0;
}
