// Takes the Wayland clipboard through data-control and never writes the
// content anyone asks for, nor closes their pipe, as a hung program would.
// Prints "ready" once the compositor has made it the clipboard's; ends when
// another program takes the clipboard or it is ended.
#include "wayland_helper.h"

#include <vector>

using namespace korvane::helpers;

namespace {

class SilentOwner final : public OwnerEvents {
public:
    void sendRequested(void *, const char *, int fd) override
    {
        m_held.push_back(fd); // kept open, never written
    }

private:
    std::vector<int> m_held;
};

} // namespace

int main()
{
    WaylandLink link({});
    if (!canTakeClipboard(link)) {
        std::fprintf(stderr, "no data-control manager on the Wayland display\n");
        return 2;
    }
    SilentOwner owner;
    const auto glue = takeClipboard(link, owner, {"text/plain;charset=utf-8", "text/plain", "image/png"});
    return holdClipboard(link, owner);
}
