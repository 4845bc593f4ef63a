/*
 * Runs a private connection to the compositor, apart from Qt's. The constructor connects, creates
 * the registry and does one roundtrip, so the registry listener has filled m_globals before ok()
 * can be true. Waiting is split into beforePoll() and afterPoll() around the caller's poll,
 * following libwayland's prepare-read, then read-or-cancel order. m_reading records that a read
 * was prepared, so each path later reads or cancels it. roundtrip() drives that same pair with its
 * own poll until a sync callback fires or the deadline passes.
 */
#include "platform/wayland/wayland_link.h"

#include <wayland-client.h>

#include <poll.h>

#include <cerrno>

namespace korvane::platform::wayland {

qint64 msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

namespace {

// Each announced global is appended, so m_globals keeps announcement order and global() returns
// the earliest match.
void addGlobal(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t version)
{
    static_cast<QList<WaylandLink::RegistryGlobal> *>(data)->append(
        {name, QByteArray(interface), version});
}

// A withdrawn global is dropped by name; every entry with that name goes.
void removeGlobal(void *data, wl_registry *, uint32_t name)
{
    auto *globals = static_cast<QList<WaylandLink::RegistryGlobal> *>(data);
    globals->removeIf([name](const WaylandLink::RegistryGlobal &g) { return g.name == name; });
}

const wl_registry_listener registryListener{addGlobal, removeGlobal};

// Sets the bool that roundtrip() passed as listener data once the compositor has handled
// everything sent before the sync.
void syncDone(void *data, wl_callback *, uint32_t) { *static_cast<bool *>(data) = true; }

const wl_callback_listener syncListener{syncDone};

} // namespace

WaylandLink::WaylandLink(const QByteArray &display, qint64 timeoutMs)
{
    // An empty display passes null, so libwayland falls back to WAYLAND_DISPLAY.
    m_display = wl_display_connect(display.isEmpty() ? nullptr : display.constData());
    if (!m_display)
        return;
    m_registry = wl_display_get_registry(m_display);
    if (!m_registry)
        return;
    wl_registry_add_listener(m_registry, &registryListener, &m_globals);
    // m_listed stays false when the compositor does not answer in time, so ok() is false even on a
    // live connection.
    m_listed = roundtrip(timeoutMs);
}

WaylandLink::~WaylandLink()
{
    // A read prepared by beforePoll() must be paired with a read or a cancel before disconnecting.
    if (m_reading)
        wl_display_cancel_read(m_display);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
}

bool WaylandLink::broken() const { return !m_display || wl_display_get_error(m_display) != 0; }

WaylandLink::RegistryGlobal WaylandLink::global(const QByteArray &interface) const
{
    for (const RegistryGlobal &g : m_globals) {
        if (g.interface == interface)
            return g;
    }
    return {};
}

ManagerChoice WaylandLink::managerChoice() const
{
    QList<Global> globals;
    for (const RegistryGlobal &g : m_globals)
        globals.append({g.interface, g.version});
    return chooseManager(globals);
}

bool WaylandLink::roundtrip(qint64 timeoutMs)
{
    if (broken())
        return false;
    bool done = false;
    wl_callback *callback = wl_display_sync(m_display);
    wl_callback_add_listener(callback, &syncListener, &done);
    const Clock::time_point start = Clock::now();
    bool ok = true;
    while (!done) {
        // The budget shrinks each pass: with timeoutMs 500 and 480 ms gone, the poll below gets 20
        // ms.
        const qint64 left = timeoutMs - msSince(start);
        if (left <= 0 || !beforePoll()) {
            // Any read still marked as prepared is cancelled, so the prepare/read pairing stays
            // balanced when giving up.
            if (m_reading) {
                wl_display_cancel_read(m_display);
                m_reading = false;
            }
            ok = false;
            break;
        }
        pollfd p{pollFd(), pollEvents(), 0};
        const int ready = ::poll(&p, 1, int(left));
        // A poll timeout or error passes no events, so afterPoll() cancels the read and only
        // dispatches.
        if (!afterPoll(ready > 0 ? p.revents : 0)) {
            ok = false;
            break;
        }
    }
    // Destroyed on every path: its listener data points at the local `done`, which ends with this
    // call.
    wl_callback_destroy(callback);
    return ok && done;
}

bool WaylandLink::dispatchPending()
{
    return !broken() && wl_display_dispatch_pending(m_display) >= 0;
}

bool WaylandLink::beforePoll()
{
    if (broken())
        return false;
    // Preparing fails while events are already queued; they are dispatched until the queue is
    // empty.
    while (wl_display_prepare_read(m_display) != 0) {
        if (wl_display_dispatch_pending(m_display) < 0)
            return false;
    }
    m_reading = true;
    m_pollEvents = POLLIN;
    // Flushing after preparing also sends requests made by the handlers just dispatched.
    if (wl_display_flush(m_display) < 0) {
        // EAGAIN only means the socket is full; any other error abandons the prepared read.
        if (errno != EAGAIN) {
            wl_display_cancel_read(m_display);
            m_reading = false;
            return false;
        }
        m_pollEvents |= POLLOUT; // the socket is full: send the rest when it drains
    }
    return true;
}

int WaylandLink::pollFd() const { return wl_display_get_fd(m_display); }

bool WaylandLink::afterPoll(short revents)
{
    // With no prepared read there is nothing to read or cancel; only the connection's state is
    // reported.
    if (!m_reading)
        return !broken();
    m_reading = false;
    // Hang-up and error go to read_events too, so that it reports the failure.
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        if (wl_display_read_events(m_display) < 0)
            return false;
    } else {
        wl_display_cancel_read(m_display);
    }
    return wl_display_dispatch_pending(m_display) >= 0;
}

ManagerChoice probeDataControl(const QByteArray &display, qint64 timeoutMs)
{
    // The link lives only for this call; its destructor disconnects.
    const WaylandLink link(display, timeoutMs);
    return link.ok() ? link.managerChoice() : ManagerChoice{};
}

} // namespace korvane::platform::wayland
