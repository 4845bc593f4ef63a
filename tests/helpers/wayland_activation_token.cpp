// Asks the compositor for an activation token, as a launcher does for the
// program it starts, and prints it: what a later korvane start finds in
// XDG_ACTIVATION_TOKEN when the user starts it from a menu.
#include "wayland_helper.h"
#include "xdg-activation-v1-client.h"

#include <string>

using namespace korvane::helpers;

namespace {

void tokenDone(void *data, xdg_activation_token_v1 *, const char *token)
{
    *static_cast<std::string *>(data) = token;
}

const xdg_activation_token_v1_listener tokenListener{&tokenDone};

} // namespace

int main()
{
    WaylandLink link({});
    auto *manager = bindGlobal<xdg_activation_v1>(link, "xdg_activation_v1",
                                                  xdg_activation_v1_interface, 1);
    if (!manager) {
        std::fprintf(stderr, "no activation manager on the Wayland display\n");
        return 2;
    }
    xdg_activation_token_v1 *request = xdg_activation_v1_get_activation_token(manager);
    std::string token;
    xdg_activation_token_v1_add_listener(request, &tokenListener, &token);
    xdg_activation_token_v1_commit(request);
    if (!link.roundtrip(5000) || token.empty())
        return 3;
    std::puts(token.c_str());
    xdg_activation_token_v1_destroy(request);
    xdg_activation_v1_destroy(manager);
    link.roundtrip(1000);
    return 0;
}
