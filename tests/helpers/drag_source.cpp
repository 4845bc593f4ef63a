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
#include "x_helper.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace korvane::helpers;

namespace {

xcb_connection_t *c;
xcb_window_t source;

struct Offer {
    std::string type;
    xcb_atom_t atom;
    std::string data;
};
std::vector<Offer> offers;
bool silent = false;
xcb_timestamp_t dropTime = XCB_CURRENT_TIME;
std::string requests;

// Serves the requests for the data that come while the source waits for
// the target's answers; other events are dropped.
void serve(const xcb_generic_event_t *event)
{
    if (eventType(event) != XCB_SELECTION_REQUEST)
        return;
    const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
    const std::string name = atomName(c, request->target);
    requests += (requests.empty() ? "" : ",") + name;
    if (silent)
        return;
    xcb_atom_t property = XCB_NONE;
    if (request->time == dropTime) {
        for (const Offer &offer : offers) {
            if (offer.atom != request->target)
                continue;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                request->target, 8, uint32_t(offer.data.size()),
                                offer.data.data());
            property = request->property;
        }
    }
    notifySelection(c, request, property);
}

// A server time, from the PropertyNotify of an empty append.
xcb_timestamp_t serverTime()
{
    const xcb_atom_t property = atom(c, "_KORVANE_DRAG_TIME");
    xcb_change_property(c, XCB_PROP_MODE_APPEND, source, property, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    for (;;) {
        xcb_generic_event_t *event = xcb_wait_for_event(c);
        if (!event)
            return XCB_CURRENT_TIME;
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        bool found = false;
        if (eventType(event) == XCB_PROPERTY_NOTIFY) {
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

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4)
        return 2;
    const xcb_window_t target = windowArgument(argv[1]);
    const uint32_t x = uint32_t(std::atoi(argv[2]));
    const uint32_t y = uint32_t(std::atoi(argv[3]));
    bool moveOnly = false;
    c = connectX();
    if (!c)
        return 2;
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--silent") {
            silent = true;
        } else if (option == "--move-only") {
            moveOnly = true;
        } else if (option == "--type" && i + 2 < argc) {
            std::ifstream file(argv[i + 2], std::ios::binary);
            offers.push_back({argv[i + 1], atom(c, argv[i + 1]),
                              std::string(std::istreambuf_iterator<char>(file), {})});
            i += 2;
        } else {
            return 2;
        }
    }

    // The target must say it takes drops, and which version of XDND.
    xcb_get_property_reply_t *aware = xcb_get_property_reply(
        c, xcb_get_property(c, 0, target, atom(c, "XdndAware"), XCB_ATOM_ATOM, 0, 1), nullptr);
    const uint32_t awareVersion = aware && xcb_get_property_value_length(aware) == 4
                                    ? *static_cast<uint32_t *>(xcb_get_property_value(aware))
                                    : 0;
    std::free(aware);
    if (awareVersion < 3) {
        std::printf("not aware\n");
        return 3;
    }
    const uint32_t version = awareVersion < 5 ? awareVersion : 5;

    source = createHiddenWindow(c, -1, -1, XCB_EVENT_MASK_PROPERTY_CHANGE);
    const xcb_timestamp_t start = serverTime();
    // Owning the drag's selection is what makes the drop's data ours to give.
    xcb_set_selection_owner(c, source, atom(c, "XdndSelection"), start);

    uint32_t types[3] = {};
    const bool more = offers.size() > 3;
    if (more) {
        std::vector<xcb_atom_t> list;
        for (const Offer &offer : offers)
            list.push_back(offer.atom);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, source, atom(c, "XdndTypeList"),
                            XCB_ATOM_ATOM, 32, uint32_t(list.size()), list.data());
    } else {
        for (size_t i = 0; i < offers.size(); ++i)
            types[i] = offers[i].atom;
    }
    const xcb_atom_t action = atom(c, moveOnly ? "XdndActionMove" : "XdndActionCopy");
    sendMessage(c, target, atom(c, "XdndEnter"),
                {source, (version << 24) | (more ? 1 : 0), types[0], types[1], types[2]});
    sendMessage(c, target, atom(c, "XdndPosition"),
                {source, 0, (x << 16) | (y & 0xffff), start, action});
    const auto status = waitForMessage(c, atom(c, "XdndStatus"), target, 2000, serve);
    const bool accepted = status && ((*status)[0] & 1);
    std::printf("status %d\n", accepted ? 1 : 0);
    std::fflush(stdout);
    if (!accepted) {
        sendMessage(c, target, atom(c, "XdndLeave"), {source, 0, 0, 0, 0});
        std::puts("done");
        return 0;
    }

    dropTime = serverTime();
    const Clock::time_point dropped = Clock::now();
    sendMessage(c, target, atom(c, "XdndDrop"), {source, 0, dropTime, 0, 0});
    const auto finished = waitForMessage(c, atom(c, "XdndFinished"), target, 30000, serve);
    if (finished) {
        const uint32_t taken = (*finished)[0], done = (*finished)[1];
        std::printf("finished %d %s %lld %s\n", (taken & 1) ? 1 : 0,
                    done ? atomName(c, done).c_str() : "none", msSince(dropped),
                    requests.empty() ? "-" : requests.c_str());
    } else {
        std::printf("unfinished %lld %s\n", msSince(dropped), requests.empty() ? "-" : requests.c_str());
    }
    say("done");
    xcb_disconnect(c);
    return 0;
}
