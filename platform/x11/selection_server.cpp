#include "platform/x11/selection_server.h"

#include "platform/x11/clipboard_rules.h"

#include <algorithm>
#include <cstring>

namespace korvane::platform::x11 {

SelectionServer::SelectionServer(XLink &link, std::function<void()> wake)
    : m_link(link), m_encoder(std::move(wake))
{
    m_clipboard = link.atom("CLIPBOARD");
    m_targets = link.atom("TARGETS");
    m_timestamp = link.atom("TIMESTAMP");
    m_multiple = link.atom("MULTIPLE");
    m_atomPair = link.atom("ATOM_PAIR");
    m_incr = link.atom("INCR");
    m_manager = link.atom("CLIPBOARD_MANAGER");
    m_saveTargets = link.atom("SAVE_TARGETS");
    m_saveProperty = link.atom("_KORVANE_SAVE_TARGETS");
}

SelectionServer::~SelectionServer() = default;

bool SelectionServer::own(std::shared_ptr<Offer> offer)
{
    xcb_connection_t *c = m_link.connection();
    const xcb_timestamp_t time = m_link.serverTime();
    xcb_set_selection_owner(c, m_link.window(), m_clipboard, time);
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_clipboard), nullptr));
    m_owned = owner && owner->owner == m_link.window();
    m_offer = m_owned ? std::move(offer) : nullptr;
    m_since = time;
    if (m_offer)
        m_encoder.prepare(m_offer);
    return m_owned;
}

void SelectionServer::clear()
{
    xcb_set_selection_owner(m_link.connection(), XCB_NONE, m_clipboard, m_link.serverTime());
    m_link.flush();
    m_owned = false;
    m_offer.reset();
}

bool SelectionServer::handle(const xcb_generic_event_t *event)
{
    switch (eventType(event)) {
    case XCB_SELECTION_REQUEST: {
        const auto *e = reinterpret_cast<const xcb_selection_request_event_t *>(event);
        if (e->owner != m_link.window() || e->selection != m_clipboard)
            return false;
        request(e);
        return true;
    }
    case XCB_SELECTION_CLEAR: {
        const auto *e = reinterpret_cast<const xcb_selection_clear_event_t *>(event);
        if (e->owner != m_link.window() || e->selection != m_clipboard)
            return false;
        selectionLost(e);
        return true;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto *e = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        return e->state == XCB_PROPERTY_DELETE && propertyDeleted(e);
    }
    case XCB_SELECTION_NOTIFY: {
        const auto *e = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
        if (e->selection != m_manager || e->target != m_saveTargets
            || m_handOver != HandOver::Asking)
            return false;
        m_handOver = e->property == XCB_NONE ? HandOver::Refused : HandOver::Saved;
        return true;
    }
    case 0: // an error, mostly a requestor window gone during a transfer
        return true;
    default:
        return false;
    }
}

void SelectionServer::request(const xcb_selection_request_event_t *e)
{
    // Obsolete requestors name no property: the target is the property.
    const xcb_atom_t property = e->property == XCB_NONE ? e->target : e->property;
    if (!m_owned || !m_offer || !requestIsCurrent(e->time, m_since)) {
        notify(e->requestor, e->selection, e->target, XCB_NONE, e->time);
        return;
    }
    Request r{e->requestor, e->selection, e->target, property, e->time, e->target == m_multiple,
              m_offer, {}};
    if (r.multiple) {
        // The requestor lists (target, property) pairs in the property.
        xcb_connection_t *c = m_link.connection();
        Reply<xcb_get_property_reply_t> pairs(xcb_get_property_reply(
            c, xcb_get_property(c, 0, e->requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr));
        if (!pairs || pairs->format != 32 || e->property == XCB_NONE) {
            notify(e->requestor, e->selection, e->target, XCB_NONE, e->time);
            return;
        }
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(pairs.get()));
        const int count = xcb_get_property_value_length(pairs.get()) / 4;
        for (int i = 0; i + 1 < count; i += 2)
            r.items.append({atoms[i], atoms[i + 1]});
    } else {
        r.items.append({e->target, property});
    }
    if (!finish(r))
        m_waiting.push_back(std::move(r));
}

bool SelectionServer::finish(Request &r)
{
    // First make sure every piece of data is there; ask for what is not.
    bool ready = true;
    for (const Item &item : std::as_const(r.items)) {
        if (item.target == m_targets || item.target == m_timestamp || item.target == XCB_NONE
            || item.property == XCB_NONE)
            continue;
        Offer::Data data;
        const QByteArray name = m_link.atomName(item.target);
        if (r.offer->data(name, data) == Offer::State::NotMade) {
            ready = false;
            m_encoder.request(r.offer, name); // or waits for the encoding under way
        }
    }
    if (!ready)
        return false;

    if (!r.multiple) {
        const bool written = writeItem(r, r.items.first());
        notify(r.requestor, r.selection, r.target, written ? r.property : XCB_NONE, r.time);
        return true;
    }
    // MULTIPLE: a pair whose conversion failed gets None for its property.
    QList<xcb_atom_t> pairs;
    for (const Item &item : std::as_const(r.items)) {
        const bool written = item.property != XCB_NONE && writeItem(r, item);
        pairs << item.target << (written ? item.property : xcb_atom_t(XCB_NONE));
    }
    xcb_change_property(m_link.connection(), XCB_PROP_MODE_REPLACE, r.requestor, r.property,
                        m_atomPair, 32, uint32_t(pairs.size()), pairs.constData());
    notify(r.requestor, r.selection, r.target, r.property, r.time);
    return true;
}

QByteArray SelectionServer::targetList(const Offer &offer)
{
    QList<xcb_atom_t> atoms{m_targets, m_timestamp, m_multiple};
    for (const QByteArray &format : offer.formats())
        atoms.append(m_link.atom(format));
    return QByteArray(reinterpret_cast<const char *>(atoms.constData()), atoms.size() * 4);
}

bool SelectionServer::writeItem(const Request &r, const Item &item)
{
    if (item.target == m_targets) {
        write(r.requestor, item.property, XCB_ATOM_ATOM, 32, targetList(*r.offer));
        return true;
    }
    if (item.target == m_timestamp) {
        const uint32_t since = m_since;
        write(r.requestor, item.property, XCB_ATOM_INTEGER, 32,
              QByteArray(reinterpret_cast<const char *>(&since), 4));
        return true;
    }
    Offer::Data data;
    if (r.offer->data(m_link.atomName(item.target), data) != Offer::State::Ready)
        return false;
    write(r.requestor, item.property, m_link.atom(data.type), 8, data.bytes);
    return true;
}

void SelectionServer::write(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                            int format, const QByteArray &bytes)
{
    xcb_connection_t *c = m_link.connection();
    if (!sendIncrementally(bytes.size(), m_link.maxRequestBytes())) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, type, uint8_t(format),
                            uint32_t(bytes.size() / (format / 8)), bytes.constData());
        return;
    }
    // In pieces: announce the size, then send a piece each time the
    // requestor deletes the property (see propertyDeleted).
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &events);
    const uint32_t size = uint32_t(std::min<qsizetype>(bytes.size(), UINT32_MAX));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, m_incr, 32, 1, &size);
    m_transfers.push_back({requestor, property, type, bytes, 0, Clock::now()});
}

void SelectionServer::notify(xcb_window_t requestor, xcb_atom_t selection, xcb_atom_t target,
                             xcb_atom_t property, xcb_timestamp_t time)
{
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = time;
    event.requestor = requestor;
    event.selection = selection;
    event.target = target;
    event.property = property;
    char buffer[32] = {};
    std::memcpy(buffer, &event, sizeof event);
    xcb_send_event(m_link.connection(), 0, requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
    m_link.flush();
}

bool SelectionServer::propertyDeleted(const xcb_property_notify_event_t *e)
{
    const auto transfer = std::find_if(m_transfers.begin(), m_transfers.end(), [e](const Transfer &t) {
        return t.requestor == e->window && t.property == e->atom;
    });
    if (transfer == m_transfers.end())
        return false;
    const qsizetype piece =
        std::min(chunkBytes(m_link.maxRequestBytes()), transfer->bytes.size() - transfer->sent);
    xcb_change_property(m_link.connection(), XCB_PROP_MODE_REPLACE, e->window, e->atom,
                        transfer->type, 8, uint32_t(piece),
                        transfer->bytes.constData() + transfer->sent);
    m_link.flush();
    transfer->sent += piece;
    transfer->progress = Clock::now();
    if (piece == 0)
        m_transfers.erase(transfer); // the empty piece ends the transfer
    return true;
}

void SelectionServer::selectionLost(const xcb_selection_clear_event_t *)
{
    // A clear of an ownership given up before the current one began may
    // arrive late; only the server knows who owns the clipboard now.
    xcb_connection_t *c = m_link.connection();
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_clipboard), nullptr));
    if (owner && owner->owner == m_link.window())
        return;
    const bool wasOwned = m_owned;
    m_owned = false;
    m_offer.reset();
    if (wasOwned && lost)
        lost();
}

void SelectionServer::madeData()
{
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (finish(*it))
            it = m_waiting.erase(it);
        else
            ++it;
    }
}

qint64 SelectionServer::msUntilStall() const
{
    qint64 soonest = -1;
    for (const Transfer &t : m_transfers) {
        const qint64 left = std::max<qint64>(0, transferStallTimeoutMs - msSince(t.progress));
        soonest = soonest < 0 ? left : std::min(soonest, left);
    }
    return soonest;
}

void SelectionServer::dropStalled()
{
    std::erase_if(m_transfers, [](const Transfer &t) { return transferStalled(msSince(t.progress)); });
}

bool SelectionServer::askManagerToSave()
{
    xcb_connection_t *c = m_link.connection();
    Reply<xcb_get_selection_owner_reply_t> manager(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_manager), nullptr));
    if (!manager || manager->owner == XCB_NONE || !m_owned || !m_offer)
        return false;
    // The targets worth keeping: the data, not TARGETS and the like.
    QList<xcb_atom_t> atoms;
    for (const QByteArray &format : m_offer->formats())
        atoms.append(m_link.atom(format));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_link.window(), m_saveProperty, XCB_ATOM_ATOM,
                        32, uint32_t(atoms.size()), atoms.constData());
    xcb_convert_selection(c, m_link.window(), m_manager, m_saveTargets, m_saveProperty,
                          m_link.serverTime());
    m_link.flush();
    m_handOver = HandOver::Asking;
    return true;
}

} // namespace korvane::platform::x11
