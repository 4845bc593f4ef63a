// Takes the X clipboard offering a large text and a large PNG, starts
// sending whichever is asked for in pieces (INCR), and kills itself with
// SIGKILL after the first piece, as a program that crashes mid-transfer.
// Prints "ready" once it owns the clipboard.
#include "x_helper.h"

#include <signal.h>
#include <unistd.h>

#include <vector>

using namespace korvane::helpers;

// Serves one INCR transfer and dies in the middle of it: after the requestor deletes the INCR
// property, one piece goes out; at the next delete the process is killed.
int main()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    const xcb_window_t window = createHiddenWindow(c);
    const xcb_atom_t clipboard = atom(c, "CLIPBOARD"), targets = atom(c, "TARGETS"),
                     utf8 = atom(c, "UTF8_STRING"), png = atom(c, "image/png"),
                     incr = atom(c, "INCR");
    if (!takeSelection(c, window, clipboard))
        return 3;
    say("ready");

    const std::vector<char> piece(64 * 1024, 'x');
    // Stays XCB_NONE until the first data request, so only one transfer is started; later data
    // requests fall to the refusal below.
    xcb_window_t requestor = XCB_NONE;
    xcb_atom_t property = XCB_NONE, type = XCB_NONE;
    int piecesSent = 0;
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        const int kind = eventType(event);
        // Another program took the clipboard, so there is nothing left to serve.
        if (kind == XCB_SELECTION_CLEAR) {
            std::free(event);
            break;
        }
        if (kind == XCB_SELECTION_REQUEST) {
            const auto *r = reinterpret_cast<xcb_selection_request_event_t *>(event);
            if (r->target == targets) {
                // Announcing both formats lets a reader ask for either, and each one leads to the
                // dying transfer.
                const xcb_atom_t list[] = {targets, utf8, png};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, r->property,
                                    XCB_ATOM_ATOM, 32, 3, list);
                notifySelection(c, r, r->property);
            } else if ((r->target == utf8 || r->target == png) && requestor == XCB_NONE) {
                requestor = r->requestor;
                property = r->property;
                type = r->target;
                // Without PropertyNotify on the requestor's window, the deletes that ask for each
                // next piece would never arrive.
                const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &mask);
                // Announces 64 MiB, far more than the one 64 KiB piece ever sent, so the reader is
                // still waiting for data when the owner vanishes.
                const uint32_t size = 64u * 1024 * 1024;
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, incr, 32, 1,
                                    &size);
                notifySelection(c, r, property);
            } else {
                notifySelection(c, r, XCB_NONE);
            }
        } else if (kind == XCB_PROPERTY_NOTIFY) {
            const auto *p = reinterpret_cast<xcb_property_notify_event_t *>(event);
            // The first delete sends a piece and sets piecesSent to 1; the second delete finds 1
            // and kills the process before a second piece is sent.
            if (p->window == requestor && p->atom == property && p->state == XCB_PROPERTY_DELETE) {
                if (piecesSent == 1)
                    kill(getpid(), SIGKILL); // mid-transfer
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                                    uint32_t(piece.size()), piece.data());
                xcb_flush(c);
                ++piecesSent;
            }
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
