#pragma once

#include "platform/wayland/data_control_rules.h"

#include <QByteArray>
#include <QList>

#include <chrono>

struct wl_display;
struct wl_registry;

namespace korvane::platform::wayland {

using Clock = std::chrono::steady_clock;
qint64 msSince(Clock::time_point start);

// One connection of our own to the compositor, apart from Qt's, with the
// globals it offers, and the waiting korvane's clipboard thread needs: for
// the compositor's events or another descriptor, at most until a deadline.
// Used by one thread at a time.
class WaylandLink {
public:
    struct RegistryGlobal {
        quint32 name = 0;
        QByteArray interface;
        quint32 version = 0;
    };

    // Connects to the compositor `display` names (a socket name or path;
    // WAYLAND_DISPLAY when empty) and lists its globals; check ok(). A
    // compositor that does not answer within `timeoutMs` is given up.
    explicit WaylandLink(const QByteArray &display, qint64 timeoutMs = connectTimeoutMs);
    ~WaylandLink();
    WaylandLink(const WaylandLink &) = delete;
    WaylandLink &operator=(const WaylandLink &) = delete;

    bool ok() const { return m_listed && !broken(); }
    bool broken() const;
    wl_display *display() const { return m_display; }
    wl_registry *registry() const { return m_registry; }
    const QList<RegistryGlobal> &globals() const { return m_globals; }
    // The first global of `interface`, or a name of 0.
    RegistryGlobal global(const QByteArray &interface) const;
    // The data-control manager to bind here.
    ManagerChoice managerChoice() const;

    // Sends what is queued and waits until the compositor has handled it,
    // dispatching the events that come meanwhile; false after `timeoutMs`
    // or when the connection broke.
    bool roundtrip(qint64 timeoutMs);

    // Handles the events already read; false when the connection broke.
    bool dispatchPending();

    // A wait in two halves, around a poll() of the caller's that includes
    // pollFd() with pollEvents(): dispatches what is pending and sends what
    // is queued first, then reads and dispatches what came. False when the
    // connection broke.
    bool beforePoll();
    int pollFd() const;
    short pollEvents() const { return m_pollEvents; }
    bool afterPoll(short revents);

private:
    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    QList<RegistryGlobal> m_globals;
    bool m_listed = false;
    bool m_reading = false;
    short m_pollEvents = 0;
};

// Whether the compositor of this session offers a data-control manager:
// a short-lived connection of its own, given up after `timeoutMs`.
ManagerChoice probeDataControl(const QByteArray &display = {}, qint64 timeoutMs = 500);

} // namespace korvane::platform::wayland
