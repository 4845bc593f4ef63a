// Takes the X clipboard and never answers a request for its content, as a
// hung program would. Prints "ready" once it owns the clipboard; ends when
// another program takes the clipboard or it is ended.
#include "x_helper.h"

using namespace korvane::helpers;

int main()
{
    xcb_connection_t *connection = connectX();
    if (!connection)
        return 2;
    const xcb_window_t window = createHiddenWindow(connection);
    const xcb_atom_t clipboard = atom(connection, "CLIPBOARD");
    if (clipboard == XCB_NONE)
        return 2;
    if (!takeSelection(connection, window, clipboard))
        return 3;
    say("ready");

    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        const bool lost = eventType(event) == XCB_SELECTION_CLEAR;
        std::free(event); // requests are ignored on purpose
        if (lost)
            break;
    }
    xcb_disconnect(connection);
    return 0;
}
