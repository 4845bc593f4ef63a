/*
 * Wraps a private XCB connection for the clipboard threads. The constructor connects and creates a
 * hidden input-only window that receives property changes. Atom lookups go through a cache, and
 * batched name requests cost one round trip. next() is the single waiting point: it first returns
 * events put back, then queued X events, then polls the connection and an optional eventfd until a
 * deadline. serverTime() is built on next() and keeps any unrelated events it meets for later
 * calls.
 */
#include "platform/x11/x_link.h"

#include <xcb/xfixes.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane::platform::x11 {

qint64 msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

XLink::XLink() : m_displayName(qgetenv("DISPLAY"))
{
    m_connection =
        xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    if (!screen)
        return;
    // The server reports its limit in 4-byte units, so a limit of 65535 gives 262140 bytes.
    m_maxRequestBytes = qsizetype(xcb_get_maximum_request_length(m_connection)) * 4;
    const xcb_window_t window = xcb_generate_id(m_connection);
    // PropertyNotify on this window is what serverTime() waits for.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // An input-only 1x1 window at -1,-1 that is never mapped here; it exists only to own
    // selections and receive property events.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    const char name[] = "korvane clipboard";
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof name - 1, name);
    m_window = window;
    xcb_flush(m_connection);
}

XLink::~XLink()
{
    // Held events are freed before the connection they came from is closed.
    m_pending.clear();
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool XLink::broken() const { return !m_connection || xcb_connection_has_error(m_connection); }

xcb_atom_t XLink::atom(const QByteArray &name)
{
    const xcb_atom_t kept = m_atomCache.atom(name);
    if (kept != XCB_NONE)
        return kept;
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()),
        nullptr));
    // A failed request, with a null reply, gives XCB_NONE.
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    m_atomCache.insert(atom, name);
    return atom;
}

QByteArray XLink::atomName(xcb_atom_t atom) { return atomNames({atom}).value(0); }

QList<QByteArray> XLink::atomNames(const QList<xcb_atom_t> &atoms)
{
    // Asked all at once, answered in order: one round trip for the lot.
    QList<xcb_get_atom_name_cookie_t> cookies;
    // Every request is sent before any reply is read. A cookie with sequence 0 marks an atom
    // answered from the cache, or XCB_NONE, which is never asked for.
    for (const xcb_atom_t atom : atoms) {
        if (!m_atomCache.hasName(atom) && atom != XCB_NONE)
            cookies.append(xcb_get_atom_name(m_connection, atom));
        else
            cookies.append(xcb_get_atom_name_cookie_t{0});
    }
    QList<QByteArray> names;
    for (qsizetype i = 0; i < atoms.size(); ++i) {
        // For example, with {A cached, B not}, the cookies are {0, c}: A's name comes from the
        // cache and only B waits for a reply, in the original order.
        if (cookies[i].sequence == 0) {
            names.append(m_atomCache.name(atoms[i]));
            continue;
        }
        Reply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(m_connection, cookies[i], nullptr));
        QByteArray name;
        if (reply)
            name = QByteArray(xcb_get_atom_name_name(reply.get()),
                              xcb_get_atom_name_name_length(reply.get()));
        m_atomCache.insert(atoms[i], name); // not when it failed
        names.append(name);
    }
    return names;
}

int XLink::watchSelection(xcb_atom_t selection)
{
    // The extension is looked up and its version negotiated only once; later calls only add
    // another selection to watch.
    if (m_xfixesFirstEvent < 0) {
        const xcb_query_extension_reply_t *extension =
            xcb_get_extension_data(m_connection, &xcb_xfixes_id);
        if (!extension || !extension->present)
            return -1;
        // XFixes requires the version query before its other requests are used; without a reply,
        // the extension counts as absent.
        Reply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
            m_connection, xcb_xfixes_query_version(m_connection, 1, 0), nullptr));
        if (!version)
            return -1;
        m_xfixesFirstEvent = extension->first_event;
    }
    xcb_xfixes_select_selection_input(m_connection, m_window, selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(m_connection);
    return m_xfixesFirstEvent;
}

void XLink::putBack(Event event) { m_pending.push_back(std::move(event)); }

XLink::Wait XLink::next(qint64 timeoutMs, int wakeFd, Event &event)
{
    // Put-back events are returned at once, before any wait and before a pending wake is looked
    // at.
    if (!m_pending.empty()) {
        event = std::move(m_pending.front());
        m_pending.pop_front();
        return Wait::Event;
    }
    const Clock::time_point start = Clock::now();
    for (;;) {
        if (broken())
            return Wait::Broken;
        // XCB may already hold events read from the socket, which poll() on the fd would not
        // report, so the queue is checked before every sleep.
        event.reset(xcb_poll_for_event(m_connection));
        if (event)
            return Wait::Event;
        // Pending requests must reach the server before sleeping, or their replies and events
        // would never come.
        xcb_flush(m_connection);
        pollfd fds[2] = {{xcb_get_file_descriptor(m_connection), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int wait = -1;
        if (timeoutMs >= 0) {
            // The deadline counts from the first call, so early wakeups from EINTR or partial
            // reads do not stretch the wait: with a 1000 ms timeout and 400 ms gone, poll() waits
            // 600 ms.
            const qint64 left = timeoutMs - msSince(start);
            if (left <= 0)
                return Wait::Timeout;
            wait = int(left);
        }
        const int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, wait);
        if (ready < 0 && errno != EINTR)
            return Wait::Broken;
        // One eventfd_read resets the counter, so several wakes before this point end only one
        // wait.
        if (wakeFd >= 0 && (fds[1].revents & POLLIN)) {
            eventfd_t value;
            eventfd_read(wakeFd, &value);
            return Wait::Woken;
        }
        // After an error or hangup, an event may still be buffered; if there is none, the link
        // counts as broken.
        if (fds[0].revents & (POLLERR | POLLHUP)) {
            event.reset(xcb_poll_for_event(m_connection));
            return event ? Wait::Event : Wait::Broken;
        }
    }
}

xcb_timestamp_t XLink::serverTime()
{
    // A zero-length append changes nothing but makes the server send a
    // PropertyNotify stamped with its time.
    const xcb_atom_t property = atom("_KORVANE_TIME");
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, property, XCB_ATOM_STRING, 8,
                        0, nullptr);
    xcb_flush(m_connection);
    std::deque<Event> others;
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    const Clock::time_point start = Clock::now();
    for (;;) {
        Event event;
        std::deque<Event> keep;
        // The swap hides the held events from next(), so it waits for new X events; they are
        // restored right after each call.
        keep.swap(m_pending); // only new events can answer
        // The 2000 ms budget covers the whole loop; when it runs out, or the link breaks, the time
        // stays XCB_CURRENT_TIME.
        const Wait waited = next(2000 - msSince(start), -1, event);
        m_pending.swap(keep);
        if (waited != Wait::Event)
            break;
        if (eventType(event.get()) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event.get());
            if (notify->window == m_window && notify->atom == property) {
                time = notify->time;
                break;
            }
        }
        // Unrelated events are kept in arrival order and queued after those already held.
        others.push_back(std::move(event));
    }
    for (Event &event : others)
        m_pending.push_back(std::move(event));
    return time;
}

// Non-blocking, so draining it in next() never stalls, and close-on-exec, so child processes do
// not inherit it.
Waker::Waker() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Waker::~Waker()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void Waker::wake() { eventfd_write(m_fd, 1); }

} // namespace korvane::platform::x11
