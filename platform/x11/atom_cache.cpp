#include "platform/x11/atom_cache.h"

#include <algorithm>

namespace korvane::platform::x11 {

AtomCache::AtomCache(qsizetype capacity) : m_capacity(std::max<qsizetype>(capacity, 1)) {}

void AtomCache::insert(xcb_atom_t atom, const QByteArray &name)
{
    // An atom has one name and a name one atom, for the server's lifetime:
    // a pair once kept never changes.
    if (atom == XCB_NONE || name.isEmpty() || m_names.contains(atom) || m_atoms.contains(name))
        return;
    while (size() >= m_capacity) {
        const xcb_atom_t oldest = m_order.front();
        m_order.pop_front();
        m_atoms.remove(m_names.take(oldest));
    }
    m_atoms.insert(name, atom);
    m_names.insert(atom, name);
    m_order.push_back(atom);
}

} // namespace korvane::platform::x11
