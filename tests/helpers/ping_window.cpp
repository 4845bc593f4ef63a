// Measures how quickly a window's program handles its events: sends the
// window _NET_WM_PING again and again, as a window manager does to find
// hung programs, and times each answer. A Qt program answers on the thread
// that runs its windows, so a frozen window answers late.
//   korvane_ping_window WINDOW-ID
// Prints "ready" after the first answer. When its standard input ends, it
// prints "pings N worst MS", a ping still unanswered counting as late as it
// has waited so far, and exits.
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int intervalMs = 20; // between an answer and the next ping

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return found;
}

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 2;
    const xcb_window_t window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The answer goes to the root window, for whoever listens to its
    // structure (a window manager redirects it; none needs to run).
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(c, "_NET_WM_PING");

    uint32_t sequence = 0;
    bool waiting = false;
    Clock::time_point sent, answered = Clock::now() - std::chrono::milliseconds(intervalMs);
    long long worst = 0;
    long long count = 0;
    for (;;) {
        if (!waiting && msSince(answered) >= intervalMs) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = protocols;
            event.data.data32[0] = ping;
            event.data.data32[1] = ++sequence; // the time field, echoed back
            event.data.data32[2] = window;
            xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char *>(&event));
            xcb_flush(c);
            sent = Clock::now();
            waiting = true;
        }
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *m = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (waiting && m->type == protocols && m->data.data32[0] == ping
                    && m->data.data32[1] == sequence && m->data.data32[2] == window) {
                    waiting = false;
                    answered = Clock::now();
                    worst = std::max(worst, msSince(sent));
                    if (++count == 1) {
                        std::puts("ready");
                        std::fflush(stdout);
                    }
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            return 3;
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int wait = waiting ? 100 : std::max(1, intervalMs - int(msSince(answered)));
        ::poll(fds, 2, wait);
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                break;
        }
    }
    if (waiting)
        worst = std::max(worst, msSince(sent));
    std::printf("pings %lld worst %lld\n", count, worst);
    std::fflush(stdout);
    xcb_disconnect(c);
    return 0;
}
