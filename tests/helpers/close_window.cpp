// Asks a top-level window to close, as a window manager's close button does
// (WM_DELETE_WINDOW): for programs that have no other way in, like korvane
// as installed, which lacks the tests' inspection hook.
//   korvane_close_window WINDOW-ID
#include "x_helper.h"

using namespace korvane::helpers;

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 2;
    const xcb_window_t window = windowArgument(argv[1]);
    xcb_connection_t *c = connectX();
    if (!c)
        return 2;
    sendMessage(c, window, atom(c, "WM_PROTOCOLS"),
                {atom(c, "WM_DELETE_WINDOW"), XCB_CURRENT_TIME, 0, 0, 0});
    // A round trip: the event has reached the server when the reply comes.
    xcb_get_input_focus_reply_t *sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool sent = sync != nullptr;
    std::free(sync);
    xcb_disconnect(c);
    return sent ? 0 : 1;
}
