#pragma once

// The Wayland plumbing the test helpers share, on korvane's own connection
// and data-control glue: binding a global by its interface name, and a
// clipboard owner that holds the clipboard until another program takes it.

#include "platform/wayland/data_control_glue.h"
#include "platform/wayland/wayland_link.h"

#include <wayland-client.h>

#include <poll.h>

#include <cstdio>
#include <memory>

namespace korvane::helpers {

using platform::wayland::WaylandLink;

// The first global of `interface`, bound at `version`; null when the
// compositor offers none or the connection failed.
template <typename Proxy>
Proxy *bindGlobal(WaylandLink &link, const char *interface, const wl_interface &type,
                  uint32_t version)
{
    const WaylandLink::RegistryGlobal global = link.global(interface);
    if (!link.ok() || global.name == 0)
        return nullptr;
    return static_cast<Proxy *>(wl_registry_bind(link.registry(), global.name, &type, version));
}

// What a clipboard owner hears: its turn ends when another program takes
// the clipboard or the compositor ends the device. Only the serving is its own.
class OwnerEvents : public platform::wayland::DataControlEvents {
public:
    bool over = false;

    void offerIntroduced(void *) override {}
    void offerMimeType(void *, const char *) override {}
    void selectionChanged(void *) override {}
    void primarySelectionChanged(void *) override {}
    void deviceFinished() override { over = true; }
    void sourceCancelled(void *) override { over = true; }
};

// Whether this display lets a program take the clipboard: a seat and a
// data-control manager.
inline bool canTakeClipboard(const WaylandLink &link)
{
    return link.ok() && link.managerChoice().offered() && link.global("wl_seat").name != 0;
}

// Asks to take the clipboard with `mimeTypes`, served by `owner`; null
// unless canTakeClipboard(). The glue must live as long as the clipboard is held.
inline std::unique_ptr<platform::wayland::DataControlGlue>
takeClipboard(WaylandLink &link, OwnerEvents &owner, const QList<QByteArray> &mimeTypes)
{
    using platform::wayland::DataControlKind;
    if (!canTakeClipboard(link))
        return nullptr;
    const platform::wayland::ManagerChoice choice = link.managerChoice();
    const QByteArray managerName = choice.kind == DataControlKind::Ext
        ? "ext_data_control_manager_v1"
        : "zwlr_data_control_manager_v1";
    auto *seat = static_cast<wl_seat *>(
        wl_registry_bind(link.registry(), link.global("wl_seat").name, &wl_seat_interface, 1));
    auto glue = platform::wayland::DataControlGlue::bind(link.registry(),
                                                         link.global(managerName).name, choice, owner);
    glue->createDevice(seat);
    glue->setSelection(glue->createSource(mimeTypes));
    return glue;
}

// Prints "ready" once the compositor has made the clipboard `owner`'s, then
// serves until its turn is over or the connection breaks. The exit status:
// 3 when the clipboard was not given, else 0.
inline int holdClipboard(WaylandLink &link, const OwnerEvents &owner)
{
    if (!link.roundtrip(5000) || owner.over)
        return 3;
    std::puts("ready");
    std::fflush(stdout);
    while (!owner.over) {
        if (!link.beforePoll())
            return 0;
        pollfd p{link.pollFd(), link.pollEvents(), 0};
        const int ready = ::poll(&p, 1, -1);
        if (!link.afterPoll(ready > 0 ? p.revents : 0))
            return 0;
    }
    return 0;
}

} // namespace korvane::helpers
