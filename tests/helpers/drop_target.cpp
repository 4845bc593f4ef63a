// A drop target of our own: a window that takes one drop of a chosen type
// and writes what it got to a file.
//   korvane_drop_target X Y WIDTH HEIGHT TYPE OUT-FILE [--finish-first]
// Prints "ready WINDOW-ID" once shown, then after a drop "dropped BYTES
// OFFERED", OFFERED being the types the source offered, comma-separated
// (or "refused OFFERED" when the data did not come), then "done".
// --finish-first tells the source the drop is over (XdndFinished) before
// asking for its data, to see whether a source keeps it afterwards.
#include "x_helper.h"

#include <fstream>
#include <string>
#include <vector>

using namespace korvane::helpers;

namespace {

xcb_connection_t *c;
xcb_window_t window;

// Tells the source `to` how the drop goes, from our window.
void send(xcb_window_t to, xcb_atom_t type, uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4)
{
    sendMessage(c, to, type, {window, l1, l2, l3, l4});
}

std::vector<xcb_atom_t> offeredTypes(const xcb_client_message_event_t *enter)
{
    if (enter->data.data32[1] & 1) // more than three: listed on the source's window
        return atomsOf(c, enter->data.data32[0], atom(c, "XdndTypeList"));
    std::vector<xcb_atom_t> types;
    for (int i = 2; i < 5; ++i)
        if (enter->data.data32[i])
            types.push_back(enter->data.data32[i]);
    return types;
}

// The data of `type` in the drag's selection, asked for at `time`; false
// when the source refuses it or does not answer within 5 s.
bool fetch(xcb_atom_t type, xcb_timestamp_t time, std::string &data)
{
    const xcb_atom_t property = atom(c, "_KORVANE_DROPPED");
    xcb_convert_selection(c, window, atom(c, "XdndSelection"), type, property, time);
    xcb_flush(c);
    const Clock::time_point start = Clock::now();
    for (;;) {
        xcb_generic_event_t *event = xcb_poll_for_event(c);
        if (!event) {
            if (Clock::now() - start > std::chrono::seconds(5))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        const bool notify = eventType(event) == XCB_SELECTION_NOTIFY;
        const xcb_atom_t answered =
            notify ? reinterpret_cast<xcb_selection_notify_event_t *>(event)->property : XCB_NONE;
        std::free(event);
        if (!notify)
            continue;
        if (answered == XCB_NONE)
            return false;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 26),
            nullptr);
        if (!reply)
            return false;
        data.assign(static_cast<const char *>(xcb_get_property_value(reply)),
                    size_t(xcb_get_property_value_length(reply)));
        std::free(reply);
        return true;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 7)
        return 2;
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    const std::string wanted = argv[5];
    const char *out = argv[6];
    const bool finishFirst = argc > 7 && std::strcmp(argv[7], "--finish-first") == 0;

    c = connectX();
    if (!c)
        return 2;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(x), int16_t(y),
                      uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const xcb_atom_t version = 5;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "XdndAware"), XCB_ATOM_ATOM, 32, 1,
                        &version);
    xcb_map_window(c, window);
    xcb_flush(c);
    std::printf("ready %u\n", window);
    std::fflush(stdout);

    const xcb_atom_t enter = atom(c, "XdndEnter"), position = atom(c, "XdndPosition"),
                     status = atom(c, "XdndStatus"), leave = atom(c, "XdndLeave"),
                     drop = atom(c, "XdndDrop"), finished = atom(c, "XdndFinished"),
                     copy = atom(c, "XdndActionCopy"), wantedAtom = atom(c, wanted);
    std::vector<xcb_atom_t> types;
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        if (eventType(event) != XCB_CLIENT_MESSAGE) {
            std::free(event);
            continue;
        }
        const auto *m = reinterpret_cast<xcb_client_message_event_t *>(event);
        const xcb_window_t from = m->data.data32[0];
        bool over = false;
        if (m->type == enter) {
            types = offeredTypes(m);
        } else if (m->type == leave) {
            types.clear();
        } else if (m->type == position) {
            bool offered = false;
            for (const xcb_atom_t type : types)
                offered = offered || type == wantedAtom;
            send(from, status, offered ? 3 : 0, 0, 0, offered ? copy : XCB_NONE);
        } else if (m->type == drop) {
            std::string names;
            for (const xcb_atom_t type : types)
                names += (names.empty() ? "" : ",") + atomName(c, type);
            if (finishFirst)
                send(from, finished, 1, copy, 0, 0);
            std::string data;
            const bool got = fetch(wantedAtom, m->data.data32[2], data);
            if (got) {
                std::ofstream(out, std::ios::binary) << data;
                std::printf("dropped %zu %s\n", data.size(), names.c_str());
            } else {
                std::printf("refused %s\n", names.c_str());
            }
            if (!finishFirst)
                send(from, finished, got ? 1 : 0, got ? copy : XCB_NONE, 0, 0);
            over = true;
        }
        std::free(event);
        if (over)
            break;
    }
    say("done");
    xcb_disconnect(c);
    return 0;
}
