// Takes the X clipboard offering the targets given, each answered with
// bytes of a type of our choosing, or never answered at all: an owner whose
// formats are what a test says, whatever the conventions.
//   korvane_typed_owner TARGET=TYPE:FILE… TARGET=silent…
// TARGET=TYPE:FILE answers TARGET with the bytes of FILE (small: one
// request), typed TYPE; TARGET=silent lists TARGET and never answers it;
// TARGET=INCR:SIZE announces SIZE bytes in pieces and sends none.
// Prints "ready" once it owns the clipboard; ends when another program
// takes it.
#include "x_helper.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace korvane::helpers;

namespace {

struct Target {
    xcb_atom_t target;
    bool silent;
    xcb_atom_t type;
    std::string bytes;
    uint32_t announced; // with type INCR
};

} // namespace

int main(int argc, char *argv[])
{
    xcb_connection_t *c = connectX();
    if (!c)
        return 2;
    std::vector<Target> targets;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const size_t equals = argument.find('=');
        if (equals == std::string::npos)
            return 2;
        Target t{atom(c, argument.substr(0, equals)), false, XCB_NONE, {}, 0};
        const std::string answer = argument.substr(equals + 1);
        if (answer == "silent") {
            t.silent = true;
        } else {
            const size_t colon = answer.find(':');
            if (colon == std::string::npos)
                return 2;
            t.type = atom(c, answer.substr(0, colon));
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

    const xcb_window_t window = createHiddenWindow(c);
    const xcb_atom_t clipboard = atom(c, "CLIPBOARD");
    const xcb_atom_t targetsAtom = atom(c, "TARGETS");
    if (!takeSelection(c, window, clipboard))
        return 3;
    say("ready");

    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        const uint8_t type = eventType(event);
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
                notifySelection(c, request, property);
            } else {
                const Target *found = nullptr;
                for (const Target &t : targets)
                    if (t.target == request->target)
                        found = &t;
                if (!found) {
                    notifySelection(c, request, XCB_NONE);
                } else if (found->announced > 0) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                        found->type, 32, 1, &found->announced);
                    notifySelection(c, request, property);
                } else if (!found->silent) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                        found->type, 8, uint32_t(found->bytes.size()),
                                        found->bytes.data());
                    notifySelection(c, request, property);
                }
            }
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
