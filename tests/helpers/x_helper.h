#pragma once

// The X plumbing the test helpers share. Raw xcb and nothing of korvane's
// own X code, so that a hostile helper behaves exactly as written here and
// never borrows a fix from the program it tests.

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace korvane::helpers {

using Clock = std::chrono::steady_clock;

inline long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A line on standard output, sent at once: the tests wait for these words.
inline void say(const char *line)
{
    std::puts(line);
    std::fflush(stdout);
}

// The X server DISPLAY names, or null after saying so on standard error.
inline xcb_connection_t *connectX()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return nullptr;
    }
    return c;
}

// A window id as given on the command line, in decimal or 0x… hexadecimal.
inline xcb_window_t windowArgument(const char *text)
{
    return xcb_window_t(std::strtoul(text, nullptr, 0));
}

inline uint8_t eventType(const xcb_generic_event_t *event) { return event->response_type & 0x7f; }

// The atom of `name`, interned if new; XCB_NONE when the server gave no answer.
inline xcb_atom_t atom(xcb_connection_t *c, std::string_view name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()), nullptr);
    const xcb_atom_t found = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return found;
}

// The name of `a`; empty when it is no atom.
inline std::string atomName(xcb_connection_t *c, xcb_atom_t a)
{
    xcb_get_atom_name_reply_t *reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr);
    std::string name;
    if (reply)
        name.assign(xcb_get_atom_name_name(reply), size_t(xcb_get_atom_name_name_length(reply)));
    std::free(reply);
    return name;
}

// The atoms listed in `window`'s property `property` of type ATOM, at most 1024.
inline std::vector<xcb_atom_t> atomsOf(xcb_connection_t *c, xcb_window_t window,
                                       xcb_atom_t property)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 1024), nullptr);
    std::vector<xcb_atom_t> atoms;
    if (reply) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return atoms;
}

// A 1 × 1 input-only window, never mapped: something to own selections
// and send messages from. `eventMask` is what it listens to.
inline xcb_window_t createHiddenWindow(xcb_connection_t *c, int16_t x = 0, int16_t y = 0,
                                       uint32_t eventMask = 0)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, x, y, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual,
                      eventMask ? XCB_CW_EVENT_MASK : 0, eventMask ? &eventMask : nullptr);
    return window;
}

// Takes `selection` for `window`; false when the server did not make it ours.
inline bool takeSelection(xcb_connection_t *c, xcb_window_t window, xcb_atom_t selection)
{
    xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    return owns;
}

// Sends `to` a client message of `type` about itself, with 32-bit data.
inline void sendMessage(xcb_connection_t *c, xcb_window_t to, xcb_atom_t type,
                        const std::array<uint32_t, 5> &data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = to;
    event.type = type;
    std::memcpy(event.data.data32, data.data(), sizeof event.data.data32);
    xcb_send_event(c, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

// Answers a request for a selection's data: the data is in `property`, or
// XCB_NONE refuses it.
inline void notifySelection(xcb_connection_t *c, const xcb_selection_request_event_t *request,
                            xcb_atom_t property)
{
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request->time;
    event.requestor = request->requestor;
    event.selection = request->selection;
    event.target = request->target;
    event.property = property;
    char buffer[32] = {}; // xcb_send_event sends 32 bytes, whatever the event's size
    std::memcpy(buffer, &event, sizeof event);
    xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
    xcb_flush(c);
}

// Waits up to `timeoutMs` for a client message of `type` from the window
// `from` (its first data word), and gives its four other words. Every other
// event goes to `other`, if any, and is dropped. Nothing when the time ran
// out or the connection broke.
inline std::optional<std::array<uint32_t, 4>>
waitForMessage(xcb_connection_t *c, xcb_atom_t type, xcb_window_t from, int timeoutMs,
               const std::function<void(const xcb_generic_event_t *)> &other = {})
{
    const Clock::time_point start = Clock::now();
    for (;;) {
        xcb_generic_event_t *event = xcb_poll_for_event(c);
        if (!event) {
            if (xcb_connection_has_error(c)
                || Clock::now() - start > std::chrono::milliseconds(timeoutMs))
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        std::optional<std::array<uint32_t, 4>> words;
        const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if (eventType(event) == XCB_CLIENT_MESSAGE && m->type == type && m->data.data32[0] == from)
            words = std::array<uint32_t, 4>{m->data.data32[1], m->data.data32[2],
                                            m->data.data32[3], m->data.data32[4]};
        else if (other)
            other(event);
        std::free(event);
        if (words)
            return words;
    }
}

} // namespace korvane::helpers
