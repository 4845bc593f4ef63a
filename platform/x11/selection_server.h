#pragma once

#include "platform/offer.h"
#include "platform/offer_encoder.h"
#include "platform/x11/x_link.h"

#include <deque>
#include <functional>
#include <memory>

namespace korvane::platform::x11 {

// Owns the CLIPBOARD selection over an XLink and answers other programs'
// requests for it: TARGETS, TIMESTAMP, MULTIPLE and the data of each target,
// in pieces (INCR) when it is large. Runs on the thread that owns the link;
// `wake` is called from an encoding thread when data has been made.
//
// The offer is let go as soon as another program takes the clipboard: only
// requests still waiting for its data keep it, and transfers under way
// keep the one piece of data they send, until they end.
class SelectionServer {
public:
    SelectionServer(XLink &link, std::function<void()> wake);
    ~SelectionServer();

    // Takes the clipboard with `offer`, and has what pastes ask for first
    // made ahead; false when the server refused.
    bool own(std::shared_ptr<Offer> offer);
    // Empties the clipboard, whoever owns it.
    void clear();
    bool owns() const { return m_owned; }
    const std::shared_ptr<Offer> &offer() const { return m_offer; }
    // Requests or transfers still in progress.
    bool busy() const { return !m_waiting.empty() || !m_transfers.empty(); }

    // Handles an event that concerns the owner; false for any other.
    bool handle(const xcb_generic_event_t *event);
    // After a wake: answers the requests that waited for data.
    void madeData();
    // Milliseconds until a transfer may have stalled; -1 when none runs.
    qint64 msUntilStall() const;
    void dropStalled();

    // Asks a running clipboard manager to keep a copy of the offer; false
    // when none runs. The answer comes as an event: see handOver().
    bool askManagerToSave();
    enum class HandOver { NotAsked, Asking, Saved, Refused };
    HandOver handOver() const { return m_handOver; }

    // Called when another program took the clipboard.
    std::function<void()> lost;

private:
    struct Item {
        xcb_atom_t target;
        xcb_atom_t property;
    };
    struct Request {
        xcb_window_t requestor;
        xcb_atom_t selection, target, property;
        xcb_timestamp_t time;
        bool multiple;
        std::shared_ptr<Offer> offer;
        QList<Item> items;
    };
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property, type;
        QByteArray bytes;
        qsizetype sent = 0;
        Clock::time_point progress;
    };

    void request(const xcb_selection_request_event_t *event);
    bool finish(Request &request); // false while data is still being made
    bool writeItem(const Request &request, const Item &item);
    void write(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, int format,
               const QByteArray &bytes);
    void notify(xcb_window_t requestor, xcb_atom_t selection, xcb_atom_t target,
                xcb_atom_t property, xcb_timestamp_t time);
    bool propertyDeleted(const xcb_property_notify_event_t *event);
    void selectionLost(const xcb_selection_clear_event_t *event);
    QByteArray targetList(const Offer &offer);

    XLink &m_link;
    OfferEncoder m_encoder;
    xcb_atom_t m_clipboard, m_targets, m_timestamp, m_multiple, m_atomPair, m_incr, m_manager,
        m_saveTargets, m_saveProperty;
    bool m_owned = false;
    xcb_timestamp_t m_since = 0;
    std::shared_ptr<Offer> m_offer;
    std::deque<Request> m_waiting;
    std::deque<Transfer> m_transfers;
    HandOver m_handOver = HandOver::NotAsked;
};

} // namespace korvane::platform::x11
