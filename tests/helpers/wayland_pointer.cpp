// A pointer for the tests on a headless compositor, which has no input
// device: reads "click X Y" lines (layout pixels) on standard input, moves
// there and clicks the left button, then answers "done". Says "ready" once
// the compositor has the pointer.
#include "wayland_helper.h"
#include "wlr-virtual-pointer-unstable-v1-client.h"

#include <linux/input-event-codes.h>

#include <string>

using namespace korvane::helpers;

int main(int argc, char **argv)
{
    // The area the pointer covers: the output layout.
    const unsigned width = argc > 2 ? unsigned(std::stoul(argv[1])) : 1280;
    const unsigned height = argc > 2 ? unsigned(std::stoul(argv[2])) : 800;
    WaylandLink link({});
    auto *pointers = bindGlobal<zwlr_virtual_pointer_manager_v1>(
        link, "zwlr_virtual_pointer_manager_v1", zwlr_virtual_pointer_manager_v1_interface, 1);
    if (!pointers) {
        std::fprintf(stderr, "no virtual pointer manager on the Wayland display\n");
        return 2;
    }
    zwlr_virtual_pointer_v1 *pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, nullptr);
    if (!link.roundtrip(5000))
        return 3;
    std::puts("ready");
    std::fflush(stdout);

    char line[256];
    uint32_t time = 0;
    while (std::fgets(line, sizeof line, stdin)) {
        unsigned x = 0, y = 0;
        if (std::sscanf(line, "click %u %u", &x, &y) != 2)
            continue;
        zwlr_virtual_pointer_v1_motion_absolute(pointer, time += 10, x, y, width, height);
        zwlr_virtual_pointer_v1_frame(pointer);
        zwlr_virtual_pointer_v1_button(pointer, time += 10, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
        zwlr_virtual_pointer_v1_frame(pointer);
        zwlr_virtual_pointer_v1_button(pointer, time += 10, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
        if (!link.roundtrip(5000))
            return 3;
        std::puts("done");
        std::fflush(stdout);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(pointers);
    link.roundtrip(1000);
    return 0;
}
