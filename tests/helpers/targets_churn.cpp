// An owner that invents new formats all the time: takes the X clipboard
// again every PERIOD ms for SECONDS seconds, each time listing 256 targets
// nobody has seen before, and answers nothing but the list.
//   korvane_targets_churn invalid|names PERIOD SECONDS
// "invalid" lists numbers that are no atom at all, "names" atoms interned
// under fresh names. Prints "ready" at the first change and "done N" after
// N changes; then keeps the clipboard until another program takes it.
#include "x_helper.h"

#include <string>
#include <vector>

using namespace korvane::helpers;

namespace {

constexpr int targetCount = 256;
// Atoms are 29-bit numbers handed out from 1 up; no server gets this far.
constexpr uint32_t firstInvalid = 0x10000000;

std::vector<xcb_atom_t> freshNames(xcb_connection_t *c, int generation)
{
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (int i = 0; i < targetCount; ++i) {
        const std::string name =
            "x-korvane-churn-" + std::to_string(generation) + "-" + std::to_string(i);
        cookies.push_back(xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()));
    }
    std::vector<xcb_atom_t> atoms;
    for (const xcb_intern_atom_cookie_t cookie : cookies) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
        atoms.push_back(reply ? reply->atom : XCB_NONE);
        std::free(reply);
    }
    return atoms;
}

void answer(xcb_connection_t *c, const xcb_selection_request_event_t *request,
            xcb_atom_t targets, const std::vector<xcb_atom_t> &list)
{
    xcb_atom_t property = XCB_NONE;
    if (request->target == targets) {
        property = request->property == XCB_NONE ? request->target : request->property;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM,
                            32, uint32_t(list.size()), list.data());
    }
    notifySelection(c, request, property);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4)
        return 2;
    const bool names = std::strcmp(argv[1], "names") == 0;
    const int period = std::atoi(argv[2]);
    const int seconds = std::atoi(argv[3]);
    if ((!names && std::strcmp(argv[1], "invalid") != 0) || period <= 0 || seconds <= 0)
        return 2;
    xcb_connection_t *c = connectX();
    if (!c)
        return 2;
    // Two windows taking turns: each turn is a new owner for everyone watching.
    const xcb_window_t windows[2] = {createHiddenWindow(c), createHiddenWindow(c)};
    const xcb_atom_t clipboard = atom(c, "CLIPBOARD");
    const xcb_atom_t targets = atom(c, "TARGETS");

    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    std::vector<xcb_atom_t> list;
    int generation = 0;
    bool churning = true;
    for (;;) {
        if (churning && Clock::now() >= next) {
            if (Clock::now() - start >= std::chrono::seconds(seconds)) {
                churning = false;
                std::printf("done %d\n", generation);
                std::fflush(stdout);
            } else {
                ++generation;
                list = {targets};
                if (names) {
                    const std::vector<xcb_atom_t> fresh = freshNames(c, generation);
                    list.insert(list.end(), fresh.begin(), fresh.end());
                } else {
                    for (int i = 0; i < targetCount; ++i)
                        list.push_back(firstInvalid + uint32_t(generation * targetCount + i));
                }
                xcb_set_selection_owner(c, windows[generation % 2], clipboard, XCB_CURRENT_TIME);
                xcb_flush(c);
                if (generation == 1)
                    say("ready");
                next += std::chrono::milliseconds(period);
            }
        }
        bool lost = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const uint8_t type = eventType(event);
            if (type == XCB_SELECTION_REQUEST)
                answer(c, reinterpret_cast<xcb_selection_request_event_t *>(event), targets, list);
            else if (type == XCB_SELECTION_CLEAR && !churning
                     && reinterpret_cast<xcb_selection_clear_event_t *>(event)->owner
                            == windows[generation % 2])
                lost = true;
            std::free(event);
        }
        if (lost || xcb_connection_has_error(c))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    xcb_disconnect(c);
    return 0;
}
