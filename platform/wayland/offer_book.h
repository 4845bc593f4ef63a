#pragma once

#include <QByteArray>
#include <QList>

namespace korvane::platform::wayland {

// Keeps track of the offers a data-control device introduces: the mime
// types each lists, which one is the clipboard (selection) and which the
// primary selection, and when one is no longer needed and must be
// destroyed. Offers are opaque handles (the client's proxies).
//
// The compositor introduces an offer, lists its mime types, then names it
// in a selection or primary_selection event, and sends a new offer for
// every change; the client destroys the ones it is done with. An offer that
// was named and is neither the selection nor the primary selection any more
// will not be named again, nor will one that was never named while a later
// one was.
class OfferBook {
public:
    using Handle = void *;

    void introduce(Handle offer);
    // Ignored for an offer not introduced, a duplicate, and past the limits
    // of data_control_rules.h.
    void addMimeType(Handle offer, const QByteArray &mimeType);

    // The selection changed to `offer` (null: empty). Returns the offers to
    // destroy now.
    QList<Handle> setSelection(Handle offer);
    QList<Handle> setPrimary(Handle offer);
    // Forgets everything; returns every offer still alive.
    QList<Handle> clear();

    Handle selection() const { return m_selection; }
    Handle primary() const { return m_primary; }
    QList<QByteArray> mimeTypes(Handle offer) const;
    qsizetype size() const { return m_offers.size(); }

private:
    struct Entry {
        Handle offer;
        QList<QByteArray> mimeTypes;
        bool named = false;
    };
    QList<Handle> named(Handle offer);
    const Entry *find(Handle offer) const;

    QList<Entry> m_offers; // in the order they were introduced
    Handle m_selection = nullptr;
    Handle m_primary = nullptr;
};

} // namespace korvane::platform::wayland
