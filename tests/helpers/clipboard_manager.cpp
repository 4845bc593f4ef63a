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
#include "x_helper.h"

#include <cstdio>

using namespace korvane::platform::x11;
using korvane::helpers::atomsOf;
using korvane::helpers::notifySelection;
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
            const std::vector<xcb_atom_t> listed = atomsOf(c, request->requestor, request->property);
            const QList<xcb_atom_t> atoms(listed.begin(), listed.end());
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
        notifySelection(c, request, saved ? request->property : xcb_atom_t(XCB_NONE));
    };
    serveUntil(link, server, waker.fd(), hooks);
    return 0;
}
