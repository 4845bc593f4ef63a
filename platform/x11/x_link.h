#pragma once

#include "platform/x11/atom_cache.h"

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include <chrono>
#include <deque>
#include <memory>

namespace korvane::platform::x11 {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using Event = std::unique_ptr<xcb_generic_event_t, FreeDeleter>;
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

using Clock = std::chrono::steady_clock;
qint64 msSince(Clock::time_point start);

// One connection of our own to the X server, with an invisible window to
// receive selection data on, and the waiting korvane's clipboard threads
// need: for an event, at most until a deadline, or until woken.
class XLink {
public:
    // Connects to $DISPLAY; check ok().
    XLink();
    ~XLink();
    XLink(const XLink &) = delete;
    XLink &operator=(const XLink &) = delete;

    bool ok() const { return m_window != XCB_NONE && !broken(); }
    // The display connected to ($DISPLAY when the link was made).
    const QByteArray &displayName() const { return m_displayName; }
    bool broken() const;
    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t window() const { return m_window; }

    // Atoms and names are kept (a bounded number: see AtomCache); a failure
    // gives XCB_NONE or an empty name.
    xcb_atom_t atom(const QByteArray &name);
    QByteArray atomName(xcb_atom_t atom);
    // Names of many atoms, asked at once.
    QList<QByteArray> atomNames(const QList<xcb_atom_t> &atoms);
    const AtomCache &atomCache() const { return m_atomCache; }

    // The largest request the server accepts, in bytes.
    qsizetype maxRequestBytes() const { return m_maxRequestBytes; }
    // The first event code of XFixes, or -1 without the extension; asks
    // for notices about the owner of `selection` on our window.
    int watchSelection(xcb_atom_t selection);
    int xfixesFirstEvent() const { return m_xfixesFirstEvent; }

    enum class Wait { Event, Timeout, Woken, Broken };
    // The next event, waiting at most `timeoutMs` (forever when negative);
    // returns Woken when `wakeFd` (an eventfd, or -1) became readable, after
    // draining it.
    Wait next(qint64 timeoutMs, int wakeFd, Event &event);
    // Puts an event back for the next call of next(): for events that come
    // while waiting for something else.
    void putBack(Event event);

    // A server time, for requests that must name one (ICCCM forbids
    // CurrentTime for taking a selection). Events that come meanwhile are
    // kept for next().
    xcb_timestamp_t serverTime();

    void flush() { xcb_flush(m_connection); }

private:
    QByteArray m_displayName;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_NONE;
    qsizetype m_maxRequestBytes = 0;
    int m_xfixesFirstEvent = -1;
    AtomCache m_atomCache;
    std::deque<Event> m_pending;
};

// Response type of an event without the "sent by a client" bit.
inline uint8_t eventType(const xcb_generic_event_t *event) { return event->response_type & 0x7f; }

// A file descriptor that wakes XLink::next() in another thread.
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker &) = delete;
    Waker &operator=(const Waker &) = delete;
    int fd() const { return m_fd; }
    void wake();

private:
    int m_fd = -1;
};

} // namespace korvane::platform::x11
