#pragma once

#include <QByteArray>
#include <QHash>

#include <xcb/xcb.h>

#include <deque>

namespace korvane::platform::x11 {

// The atoms a connection has looked up, both ways (name to atom, atom to
// name), at most `capacity` of them: when full, the one kept longest goes.
//
// Any program can invent atoms by the thousand: an owner listing 256 new
// targets each time it took the clipboard, every 25 ms, grew an unbounded
// cache by 89 MB in three minutes, and a requestor asking for 150k new
// target names grew the holder by 22 MB. The few atoms korvane uses all the
// time are looked up again in one round trip when they have gone.
// A failed look-up is never kept: the next one asks again.
class AtomCache {
public:
    static constexpr qsizetype defaultCapacity = 4096;
    explicit AtomCache(qsizetype capacity = defaultCapacity);

    // XCB_NONE when not kept.
    xcb_atom_t atom(const QByteArray &name) const { return m_atoms.value(name, XCB_NONE); }
    bool hasName(xcb_atom_t atom) const { return m_names.contains(atom); }
    // Empty when not kept.
    QByteArray name(xcb_atom_t atom) const { return m_names.value(atom); }
    // Keeps an atom and its name; XCB_NONE or an empty name is not kept.
    void insert(xcb_atom_t atom, const QByteArray &name);
    qsizetype size() const { return qsizetype(m_order.size()); }

private:
    qsizetype m_capacity;
    QHash<QByteArray, xcb_atom_t> m_atoms;
    QHash<xcb_atom_t, QByteArray> m_names;
    std::deque<xcb_atom_t> m_order; // oldest first
};

} // namespace korvane::platform::x11
