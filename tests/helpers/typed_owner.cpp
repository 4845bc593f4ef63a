// Takes the X clipboard offering the targets given, each answered with
// bytes of a type of our choosing, or never answered at all: an owner whose
// formats are what a test says, whatever the conventions.
//   korvane_typed_owner TARGET=TYPE:FILE… TARGET=silent…
// TARGET=TYPE:FILE answers TARGET with the bytes of FILE (small: one
// request), typed TYPE; TARGET=silent lists TARGET and never answers it;
// TARGET=INCR:SIZE announces SIZE bytes in pieces and sends none.
// Prints "ready" once it owns the clipboard; ends when another program
// takes it.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

xcb_connection_t *c;

xcb_atom_t atom(const std::string &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()), nullptr);
    const xcb_atom_t found = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return found;
}

struct Target {
    xcb_atom_t target;
    bool silent;
    xcb_atom_t type;
    std::string bytes;
    uint32_t announced; // with type INCR
};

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

int main(int argc, char *argv[])
{
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 2;
    }
    std::vector<Target> targets;
    for (int i = 1; i < argc; ++i) {
        const std::string spec = argv[i];
        const size_t equals = spec.find('=');
        if (equals == std::string::npos)
            return 2;
        Target t{atom(spec.substr(0, equals)), false, XCB_NONE, {}, 0};
        const std::string answer = spec.substr(equals + 1);
        if (answer == "silent") {
            t.silent = true;
        } else {
            const size_t colon = answer.find(':');
            if (colon == std::string::npos)
                return 2;
            t.type = atom(answer.substr(0, colon));
            if (answer.substr(0, colon) == "INCR") {
                t.announced = uint32_t(std::stoul(answer.substr(colon + 1)));
                targets.push_back(std::move(t));
                continue;
            }
            std::ifstream file(answer.substr(colon + 1), std::ios::binary);
            if (!file)
                return 2;
            t.bytes.assign(std::istreambuf_iterator<char>(file), {});
        }
        targets.push_back(std::move(t));
    }

    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    const xcb_atom_t targetsAtom = atom("TARGETS");
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    if (!owns)
        return 3;
    std::puts("ready");
    std::fflush(stdout);

    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            std::free(event);
            break;
        }
        if (type == XCB_SELECTION_REQUEST) {
            const auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
            const xcb_atom_t property =
                request->property == XCB_NONE ? request->target : request->property;
            if (request->target == targetsAtom) {
                std::vector<xcb_atom_t> list{targetsAtom};
                for (const Target &t : targets)
                    list.push_back(t.target);
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                    XCB_ATOM_ATOM, 32, uint32_t(list.size()), list.data());
                notify(request, property);
            } else {
                const Target *found = nullptr;
                for (const Target &t : targets)
                    if (t.target == request->target)
                        found = &t;
                if (!found) {
                    notify(request, XCB_NONE);
                } else if (found->announced > 0) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                        found->type, 32, 1, &found->announced);
                    notify(request, property);
                } else if (!found->silent) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                        found->type, 8, uint32_t(found->bytes.size()),
                                        found->bytes.data());
                    notify(request, property);
                }
            }
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
