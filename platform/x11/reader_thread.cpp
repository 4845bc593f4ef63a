/*
 * Watches the CLIPBOARD owner through XFixes on a connection of its own and, on a thread, reads
 * each new content once changes settle, publishing each result tagged with the change count. The
 * constructor starts the thread only when the link, the waker and the watch all succeed; the
 * destructor sets m_stopping and wakes the thread before joining it. Owner changes that arrive
 * during a read are counted through the reader's event hook and mark the clipboard as changed
 * again.
 */
#include "platform/x11/reader_thread.h"

#include "platform/x11/clipboard_rules.h"

#include <xcb/xfixes.h>

namespace korvane::platform::x11 {

ReaderThread::ReaderThread(xcb_window_t ours, Publish publish)
    : m_ours(ours), m_publish(std::move(publish))
{
    if (!m_link.ok() || m_wake.fd() < 0 || m_link.watchSelection(m_link.atom("CLIPBOARD")) < 0)
        return;
    m_thread = std::thread([this] { run(); });
}

ReaderThread::~ReaderThread()
{
    // Set before the wake so the woken thread sees it and leaves its loop.
    m_stopping = true;
    m_wake.wake();
    if (m_thread.joinable())
        m_thread.join();
}

void ReaderThread::countChange(const xcb_generic_event_t *event)
{
    const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
    // Set before the count, so that whoever sees the new count sees whose
    // change it was.
    m_lastChangeOurs = m_ours != XCB_NONE && notify->owner == m_ours;
    ++m_changes;
}

void ReaderThread::run()
{
    using Outcome = SelectionReader::Outcome;
    XLink &link = m_link;
    const xcb_atom_t clipboard = link.atom("CLIPBOARD");
    const int ownerChanged = link.xfixesFirstEvent() + XCB_XFIXES_SELECTION_NOTIFY;
    bool changed = true; // what the clipboard holds at start
    SelectionReader reader(
        link, m_wake.fd(),
        [&](const xcb_generic_event_t *event) {
            if (eventType(event) != ownerChanged)
                return false;
            countChange(event);
            changed = true;
            return true;
        },
        [this] { return m_stopping.load(); });

    Clock::time_point firstChange = Clock::now(), lastChange = firstChange;
    while (!m_stopping) {
        const qint64 settle = changed ? settleTimeLeft(msSince(firstChange), msSince(lastChange)) : -1;
        // A read starts only once settleTimeLeft, given the time since the first and the last
        // change of this burst, reaches zero; until then the wait below is bounded by what
        // remains.
        if (changed && settle <= 0) {
            changed = false;
            // Taken before the read, so the result names the change it started from even when more
            // changes come in during the read.
            const quint64 change = m_changes;
            xcb_connection_t *c = link.connection();
            Reply<xcb_get_selection_owner_reply_t> owner(
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
            // While korvane's own window owns the clipboard nothing is read; the result only says
            // the content is korvane's.
            if (owner && owner->owner == m_ours && m_ours != XCB_NONE) {
                m_publish({change, true, Outcome::Done, {}});
                continue;
            }
            ClipboardReading reading;
            Outcome outcome;
            try {
                outcome = reader.read(clipboard, reading);
            } catch (...) { // out of memory for what the owner sent
                reading = {};
                outcome = Outcome::TooLarge;
            }
            // An abandoned read publishes nothing and restarts the settle clock from now.
            if (outcome == Outcome::Abandoned) {
                firstChange = lastChange = Clock::now();
                continue;
            }
            m_publish({change, false, outcome, std::move(reading)});
            // A broken connection ends the thread once that result is published; every other
            // outcome goes back to waiting.
            if (outcome == Outcome::Broken)
                return;
            continue;
        }
        Event event;
        const XLink::Wait waited = link.next(settle, m_wake.fd(), event);
        if (waited == XLink::Wait::Broken) {
            // The failure is published with the latest change count before the thread ends.
            m_publish({m_changes, false, Outcome::Broken, {}});
            return;
        }
        if (waited == XLink::Wait::Event && eventType(event.get()) == ownerChanged) {
            countChange(event.get());
            lastChange = Clock::now();
            // firstChange marks the start of a burst and moves only when no change was pending;
            // lastChange moves with every change.
            if (!changed)
                firstChange = lastChange;
            changed = true;
        }
    }
}

} // namespace korvane::platform::x11
