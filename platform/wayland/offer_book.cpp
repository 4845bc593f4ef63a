/*
 * Records the offers a device introduces, in that order, with their bounded mime lists. On each
 * selection or primary event it prunes the offers that can no longer be named and returns them to
 * the caller, who must destroy them.
 */
#include "platform/wayland/offer_book.h"

#include "platform/wayland/data_control_rules.h"

namespace korvane::platform::wayland {

void OfferBook::introduce(Handle offer)
{
    // Null and repeated introductions are ignored.
    if (offer && !find(offer))
        m_offers.append({offer, {}, false});
}

void OfferBook::addMimeType(Handle offer, const QByteArray &mimeType)
{
    for (Entry &entry : m_offers) {
        if (entry.offer != offer)
            continue;
        if (entry.mimeTypes.size() < maxMimeTypes && mimeType.size() <= maxMimeTypeLength
            && !mimeType.isEmpty() && !entry.mimeTypes.contains(mimeType))
            entry.mimeTypes.append(mimeType);
        return;
    }
}

QList<OfferBook::Handle> OfferBook::setSelection(Handle offer)
{
    // An offer that was never introduced counts as an empty selection.
    m_selection = find(offer) ? offer : nullptr;
    return named(m_selection);
}

QList<OfferBook::Handle> OfferBook::setPrimary(Handle offer)
{
    m_primary = find(offer) ? offer : nullptr;
    return named(m_primary);
}

QList<OfferBook::Handle> OfferBook::named(Handle offer)
{
    // Stays -1 for a null or unknown offer, so every unnamed offer is kept. With offers A, B and C
    // where B is named: A is returned unless in use, and C is kept.
    qsizetype position = -1; // of the offer just named
    for (qsizetype i = 0; i < m_offers.size(); ++i) {
        if (m_offers[i].offer == offer) {
            m_offers[i].named = true;
            position = i;
        }
    }
    QList<Handle> done;
    QList<Entry> kept;
    for (qsizetype i = 0; i < m_offers.size(); ++i) {
        Entry &entry = m_offers[i];
        const bool inUse = entry.offer == m_selection || entry.offer == m_primary;
        // One introduced after the offer just named may be named next.
        const bool mayComeNext = !entry.named && i > position;
        if (inUse || mayComeNext)
            kept.append(std::move(entry));
        else
            done.append(entry.offer);
    }
    m_offers = std::move(kept);
    return done;
}

QList<OfferBook::Handle> OfferBook::clear()
{
    QList<Handle> all;
    for (const Entry &entry : std::as_const(m_offers))
        all.append(entry.offer);
    m_offers.clear();
    m_selection = m_primary = nullptr;
    return all;
}

QList<QByteArray> OfferBook::mimeTypes(Handle offer) const
{
    const Entry *entry = find(offer);
    return entry ? entry->mimeTypes : QList<QByteArray>();
}

const OfferBook::Entry *OfferBook::find(Handle offer) const
{
    if (!offer)
        return nullptr;
    for (const Entry &entry : m_offers) {
        if (entry.offer == offer)
            return &entry;
    }
    return nullptr;
}

} // namespace korvane::platform::wayland
