// Measures how quickly a window's program handles its events: sends the
// window _NET_WM_PING again and again, as a window manager does to find
// hung programs, and times each answer. A Qt program answers on the thread
// that runs its windows, so a frozen window answers late.
//   korvane_ping_window WINDOW-ID
// Prints "ready" after the first answer. When its standard input ends, it
// prints "pings N worst MS", a ping still unanswered counting as late as it
// has waited so far, and exits.
#include "x_helper.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

using namespace korvane::helpers;

namespace {

constexpr int intervalMs = 20; // between an answer and the next ping

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 2;
    const xcb_window_t window = windowArgument(argv[1]);
    xcb_connection_t *c = connectX();
    if (!c)
        return 2;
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
            // The second word is the time field, echoed back.
            sendMessage(c, window, protocols, {ping, ++sequence, window, 0, 0});
            sent = Clock::now();
            waiting = true;
        }
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            if (eventType(event) == XCB_CLIENT_MESSAGE) {
                const auto *m = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (waiting && m->type == protocols && m->data.data32[0] == ping
                    && m->data.data32[1] == sequence && m->data.data32[2] == window) {
                    waiting = false;
                    answered = Clock::now();
                    worst = std::max(worst, msSince(sent));
                    if (++count == 1)
                        say("ready");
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
