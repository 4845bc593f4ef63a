// Takes the Wayland clipboard through data-control and never writes the
// content anyone asks for, nor closes their pipe, as a hung program would.
// Prints "ready" once the compositor has made it the clipboard's; ends when
// another program takes the clipboard or it is ended.
#include "platform/wayland/data_control_glue.h"
#include "platform/wayland/wayland_link.h"

#include <wayland-client.h>

#include <poll.h>

#include <cstdio>
#include <vector>

using namespace korvane::platform::wayland;

namespace {

class SilentOwner final : public DataControlEvents {
public:
    bool cancelled = false;

    void offerIntroduced(void *) override {}
    void offerMimeType(void *, const char *) override {}
    void selectionChanged(void *) override {}
    void primarySelectionChanged(void *) override {}
    void deviceFinished() override { cancelled = true; }
    void sendRequested(void *, const char *, int fd) override
    {
        m_held.push_back(fd); // kept open, never written
    }
    void sourceCancelled(void *) override { cancelled = true; }

private:
    std::vector<int> m_held;
};

} // namespace

int main()
{
    WaylandLink link({});
    const ManagerChoice choice = link.managerChoice();
    const WaylandLink::RegistryGlobal seat = link.global("wl_seat");
    if (!link.ok() || !choice.offered() || seat.name == 0) {
        std::fprintf(stderr, "no data-control manager on the Wayland display\n");
        return 2;
    }
    const QByteArray managerName = choice.kind == DataControlKind::Ext
        ? "ext_data_control_manager_v1"
        : "zwlr_data_control_manager_v1";
    SilentOwner owner;
    auto *seatProxy = static_cast<wl_seat *>(
        wl_registry_bind(link.registry(), seat.name, &wl_seat_interface, 1));
    auto glue = DataControlGlue::bind(link.registry(), link.global(managerName).name, choice, owner);
    glue->createDevice(seatProxy);
    void *source = glue->createSource({"text/plain;charset=utf-8", "text/plain", "image/png"});
    glue->setSelection(source);
    if (!link.roundtrip(5000) || owner.cancelled)
        return 3;
    std::puts("ready");
    std::fflush(stdout);

    while (!owner.cancelled) {
        if (!link.beforePoll())
            return 0;
        pollfd p{link.pollFd(), link.pollEvents(), 0};
        const int ready = ::poll(&p, 1, -1);
        if (!link.afterPoll(ready > 0 ? p.revents : 0))
            return 0;
    }
    return 0;
}
