// A drag and drop source that never hands over its data: drags a text over
// a point of a window (XDND: enter, position, drop) and ignores every
// request for the dropped data, as a hung or hostile program would.
//   korvane_silent_drag_source WINDOW-ID ROOT-X ROOT-Y DROPS
// For each drop prints "drop N accepted A finished F MS": whether the
// target said it would take the drop, whether it said it was done with it,
// and how long that took. Prints "done" at the end.
#include "x_helper.h"

using namespace korvane::helpers;

int main(int argc, char *argv[])
{
    if (argc != 5)
        return 2;
    const xcb_window_t target = windowArgument(argv[1]);
    const uint32_t x = uint32_t(std::atoi(argv[2]));
    const uint32_t y = uint32_t(std::atoi(argv[3]));
    const int drops = std::atoi(argv[4]);
    xcb_connection_t *c = connectX();
    if (!c)
        return 2;
    const xcb_window_t source = createHiddenWindow(c, -1, -1);
    // Owning the drag's selection is what makes the drop's data ours to give.
    xcb_set_selection_owner(c, source, atom(c, "XdndSelection"), XCB_CURRENT_TIME);

    const xcb_atom_t enter = atom(c, "XdndEnter"), position = atom(c, "XdndPosition"),
                     status = atom(c, "XdndStatus"), drop = atom(c, "XdndDrop"),
                     finished = atom(c, "XdndFinished"), leave = atom(c, "XdndLeave"),
                     copy = atom(c, "XdndActionCopy");
    const uint32_t version = 5;
    // Requests for the data are dropped unanswered all along.
    for (int n = 1; n <= drops; ++n) {
        sendMessage(c, target, enter,
                    {source, version << 24, atom(c, "text/plain;charset=utf-8"),
                     atom(c, "UTF8_STRING"), atom(c, "text/plain")});
        sendMessage(c, target, position,
                    {source, 0, (x << 16) | (y & 0xffff), XCB_CURRENT_TIME, copy});
        const auto answer = waitForMessage(c, status, target, 2000);
        const bool accepted = answer && ((*answer)[0] & 1);
        const Clock::time_point dropped = Clock::now();
        sendMessage(c, target, drop, {source, 0, XCB_CURRENT_TIME, 0, 0});
        const bool done = waitForMessage(c, finished, target, 30000).has_value();
        const long long ms = msSince(dropped);
        if (!done)
            sendMessage(c, target, leave, {source, 0, 0, 0, 0});
        std::printf("drop %d accepted %d finished %d %lld\n", n, accepted ? 1 : 0, done ? 1 : 0,
                    ms);
        std::fflush(stdout);
    }
    say("done");
    xcb_disconnect(c);
    return 0;
}
