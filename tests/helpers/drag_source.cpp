// A drag and drop source of our own: drags data over a point of a window
// (XDND: enter, position, drop) and serves the dropped data as a program
// would, or never answers.
//   korvane_drag_source WINDOW-ID X Y [--type TYPE FILE]... [--silent] [--move-only]
// X and Y are root coordinates. Each --type offers TYPE (a MIME type or an
// X target name) with the contents of FILE. --silent ignores every request
// for the data, as a hung program would; --move-only offers a move, not a
// copy. Like a Qt program, it serves only requests made at the drop's time.
// Prints "status ACCEPTED", then after the drop "finished TAKEN ACTION MS
// REQUESTS" (or "unfinished MS REQUESTS" after 30 s), REQUESTS being the
// formats asked for, comma-separated; then "done".
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

xcb_connection_t *c;
xcb_window_t source;
xcb_window_t target;

struct Offer {
    std::string type;
    xcb_atom_t atom;
    std::string data;
};
std::vector<Offer> offers;
bool silent = false;
xcb_timestamp_t dropTime = XCB_CURRENT_TIME;
std::string requests;

xcb_atom_t atom(const std::string &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t found = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return found;
}

std::string atomName(xcb_atom_t a)
{
    xcb_get_atom_name_reply_t *reply =
        xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr);
    std::string name;
    if (reply)
        name.assign(xcb_get_atom_name_name(reply), size_t(xcb_get_atom_name_name_length(reply)));
    std::free(reply);
    return name;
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

void serve(const xcb_selection_request_event_t *request)
{
    const std::string name = atomName(request->target);
    requests += (requests.empty() ? "" : ",") + name;
    if (silent)
        return;
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = XCB_NONE;
    if (request->time == dropTime) {
        for (const Offer &offer : offers) {
            if (offer.atom != request->target)
                continue;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                request->target, 8, uint32_t(offer.data.size()),
                                offer.data.data());
            notify.property = request->property;
        }
    }
    xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&notify));
    xcb_flush(c);
}

// Waits for a client message of `type` from the target, serving requests
// for the data meanwhile; its data words after the window go to `words`.
bool waitFor(xcb_atom_t type, int timeoutMs, uint32_t words[4])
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
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_SELECTION_REQUEST) {
            serve(reinterpret_cast<xcb_selection_request_event_t *>(event));
        } else if (kind == XCB_CLIENT_MESSAGE) {
            const auto *m = reinterpret_cast<xcb_client_message_event_t *>(event);
            if (m->type == type && m->data.data32[0] == target) {
                std::memcpy(words, m->data.data32 + 1, 4 * sizeof(uint32_t));
                found = true;
            }
        }
        std::free(event);
        if (found)
            return true;
    }
}

// A server time, from the PropertyNotify of an empty append.
xcb_timestamp_t serverTime()
{
    const xcb_atom_t property = atom("_KORVANE_DRAG_TIME");
    xcb_change_property(c, XCB_PROP_MODE_APPEND, source, property, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    for (;;) {
        xcb_generic_event_t *event = xcb_wait_for_event(c);
        if (!event)
            return XCB_CURRENT_TIME;
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        bool found = false;
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *n = reinterpret_cast<xcb_property_notify_event_t *>(event);
            if (n->atom == property) {
                time = n->time;
                found = true;
            }
        }
        std::free(event);
        if (found)
            return time;
    }
}

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4)
        return 2;
    target = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const uint32_t x = uint32_t(std::atoi(argv[2]));
    const uint32_t y = uint32_t(std::atoi(argv[3]));
    bool moveOnly = false;
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 2;
    }
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--silent") {
            silent = true;
        } else if (option == "--move-only") {
            moveOnly = true;
        } else if (option == "--type" && i + 2 < argc) {
            std::ifstream file(argv[i + 2], std::ios::binary);
            offers.push_back({argv[i + 1], atom(argv[i + 1]),
                              std::string(std::istreambuf_iterator<char>(file), {})});
            i += 2;
        } else {
            return 2;
        }
    }

    // The target must say it takes drops, and which version of XDND.
    xcb_get_property_reply_t *aware = xcb_get_property_reply(
        c, xcb_get_property(c, 0, target, atom("XdndAware"), XCB_ATOM_ATOM, 0, 1), nullptr);
    const uint32_t awareVersion = aware && xcb_get_property_value_length(aware) == 4
                                    ? *static_cast<uint32_t *>(xcb_get_property_value(aware))
                                    : 0;
    std::free(aware);
    if (awareVersion < 3) {
        std::printf("not aware\n");
        return 3;
    }
    const uint32_t version = awareVersion < 5 ? awareVersion : 5;

    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    source = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, source, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    const xcb_timestamp_t start = serverTime();
    // Owning the drag's selection is what makes the drop's data ours to give.
    xcb_set_selection_owner(c, source, atom("XdndSelection"), start);

    uint32_t types[3] = {};
    const bool more = offers.size() > 3;
    if (more) {
        std::vector<xcb_atom_t> list;
        for (const Offer &offer : offers)
            list.push_back(offer.atom);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, source, atom("XdndTypeList"), XCB_ATOM_ATOM,
                            32, uint32_t(list.size()), list.data());
    } else {
        for (size_t i = 0; i < offers.size(); ++i)
            types[i] = offers[i].atom;
    }
    const xcb_atom_t action = atom(moveOnly ? "XdndActionMove" : "XdndActionCopy");
    send(atom("XdndEnter"), (version << 24) | (more ? 1 : 0), types[0], types[1], types[2]);
    send(atom("XdndPosition"), 0, (x << 16) | (y & 0xffff), start, action);
    uint32_t status[4] = {};
    const bool answered = waitFor(atom("XdndStatus"), 2000, status);
    const bool accepted = answered && (status[0] & 1);
    std::printf("status %d\n", accepted ? 1 : 0);
    std::fflush(stdout);
    if (!accepted) {
        send(atom("XdndLeave"), 0, 0, 0, 0);
        std::puts("done");
        return 0;
    }

    dropTime = serverTime();
    const Clock::time_point dropped = Clock::now();
    send(atom("XdndDrop"), 0, dropTime, 0, 0);
    uint32_t finished[4] = {};
    if (waitFor(atom("XdndFinished"), 30000, finished)) {
        std::printf("finished %d %s %lld %s\n", (finished[0] & 1) ? 1 : 0,
                    finished[1] ? atomName(finished[1]).c_str() : "none", msSince(dropped),
                    requests.empty() ? "-" : requests.c_str());
    } else {
        std::printf("unfinished %lld %s\n", msSince(dropped), requests.empty() ? "-" : requests.c_str());
    }
    std::puts("done");
    std::fflush(stdout);
    xcb_disconnect(c);
    return 0;
}
