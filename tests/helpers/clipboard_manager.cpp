// A tiny clipboard manager: owns CLIPBOARD_MANAGER and, when a program asks
// it to SAVE_TARGETS before ending, copies the listed targets of the
// clipboard and then serves them itself. Prints "ready" once it runs and
// "saved N" after each copy of N targets.
//   korvane_clipboard_manager [--refuse | --silent]
// --refuse answers every request with a refusal, --silent never answers.
#include "platform/x11/selection_reader.h"
#include "platform/x11/selection_server.h"
#include "platform/x11/serve_loop.h"
#include "platform/x11/x_link.h"

#include <cstdio>
#include <cstring>

using namespace korvane::platform::x11;
using korvane::platform::Offer;

int main(int argc, char *argv[])
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (argc > 2 || (!mode.isEmpty() && mode != "--refuse" && mode != "--silent"))
        return 2;
    XLink link;
    if (!link.ok())
        return 2;
    Waker waker;
    SelectionServer server(link, [&waker] { waker.wake(); });
    const xcb_atom_t manager = link.atom("CLIPBOARD_MANAGER"), clipboard = link.atom("CLIPBOARD"),
                     saveTargets = link.atom("SAVE_TARGETS");
    xcb_connection_t *c = link.connection();
    xcb_set_selection_owner(c, link.window(), manager, link.serverTime());
    std::puts("ready");
    std::fflush(stdout);

    SelectionReader reader(link, -1, [&server](const xcb_generic_event_t *event) {
        server.handle(event);
        return false;
    });

    ServeHooks hooks;
    hooks.otherEvent = [&](const xcb_generic_event_t *event) {
        if (eventType(event) != XCB_SELECTION_REQUEST)
            return;
        const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
        if (request->selection != manager || mode == "--silent")
            return;
        bool saved = false;
        if (request->target == saveTargets && request->property != XCB_NONE && mode.isEmpty()) {
            // The targets to save are listed in the property.
            Reply<xcb_get_property_reply_t> listed(xcb_get_property_reply(
                c, xcb_get_property(c, 0, request->requestor, request->property, XCB_ATOM_ATOM, 0, 1024),
                nullptr));
            QList<xcb_atom_t> atoms;
            if (listed) {
                const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(listed.get()));
                atoms = QList<xcb_atom_t>(values, values + xcb_get_property_value_length(listed.get()) / 4);
            }
            QList<std::pair<QByteArray, Offer::Data>> copied;
            for (const QByteArray &target : link.atomNames(atoms)) {
                SelectionReader::Data data;
                if (reader.fetch(clipboard, link.atom(target), data) == SelectionReader::Outcome::Done
                    && !data.type.isEmpty())
                    copied.append({target, {data.type, data.bytes}});
            }
            saved = !copied.isEmpty() && server.own(std::make_shared<Offer>(copied));
            std::printf("saved %lld\n", static_cast<long long>(saved ? copied.size() : 0));
            std::fflush(stdout);
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request->time;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.property = saved ? request->property : xcb_atom_t(XCB_NONE);
        char buffer[32] = {};
        std::memcpy(buffer, &notify, sizeof notify);
        xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
        link.flush();
    };
    serveUntil(link, server, waker.fd(), hooks);
    return 0;
}
