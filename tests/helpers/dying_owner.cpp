// Takes the X clipboard offering a large text and a large PNG, starts
// sending whichever is asked for in pieces (INCR), and kills itself with
// SIGKILL after the first piece, as a program that crashes mid-transfer.
// Prints "ready" once it owns the clipboard.
#include <xcb/xcb.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

xcb_connection_t *c;

xcb_atom_t atom(const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return a;
}

void notify(const xcb_selection_request_event_t *request, xcb_atom_t property)
{
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request->time;
    event.requestor = request->requestor;
    event.selection = request->selection;
    event.target = request->target;
    event.property = property;
    char buffer[32] = {};
    std::memcpy(buffer, &event, sizeof event);
    xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
    xcb_flush(c);
}

} // namespace

int main()
{
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    const xcb_atom_t clipboard = atom("CLIPBOARD"), targets = atom("TARGETS"),
                     utf8 = atom("UTF8_STRING"), png = atom("image/png"), incr = atom("INCR");
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    if (!owns)
        return 3;
    std::puts("ready");
    std::fflush(stdout);

    const std::vector<char> piece(64 * 1024, 'x');
    xcb_window_t requestor = XCB_NONE;
    xcb_atom_t property = XCB_NONE, type = XCB_NONE;
    int piecesSent = 0;
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        const int kind = event->response_type & 0x7f;
        if (kind == XCB_SELECTION_CLEAR) {
            std::free(event);
            break;
        }
        if (kind == XCB_SELECTION_REQUEST) {
            const auto *r = reinterpret_cast<xcb_selection_request_event_t *>(event);
            if (r->target == targets) {
                const xcb_atom_t list[] = {targets, utf8, png};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, r->property,
                                    XCB_ATOM_ATOM, 32, 3, list);
                notify(r, r->property);
            } else if ((r->target == utf8 || r->target == png) && requestor == XCB_NONE) {
                requestor = r->requestor;
                property = r->property;
                type = r->target;
                const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &mask);
                const uint32_t size = 64u * 1024 * 1024;
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, incr, 32, 1,
                                    &size);
                notify(r, property);
            } else {
                notify(r, XCB_NONE);
            }
        } else if (kind == XCB_PROPERTY_NOTIFY) {
            const auto *p = reinterpret_cast<xcb_property_notify_event_t *>(event);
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
