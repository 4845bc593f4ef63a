#pragma once

#include "platform/clipboard_reading.h"
#include "platform/x11/clipboard_rules.h"
#include "platform/x11/x_link.h"

#include <QImage>

#include <functional>

namespace korvane::platform::x11 {

// Reads a selection over an XLink, never waiting past the deadlines of
// clipboard_rules.h. Runs on the thread that owns the link.
class SelectionReader {
public:
    enum class Outcome {
        Done,
        Missed,     // the owner did not answer in time
        TooLarge,   // more data than maxTransferBytes
        Abandoned,  // `interrupts` asked to stop (the owner changed, or we are ending)
        Broken,     // the connection to the server is gone
    };

    // `wakeFd` ends a wait at once; `interrupts` sees every event that is
    // not part of the read and tells whether to abandon it.
    SelectionReader(XLink &link, int wakeFd,
                    std::function<bool(const xcb_generic_event_t *)> interrupts = {},
                    std::function<bool()> woken = {});

    // Reads the text and the picture. Each has its own deadline: a format
    // the owner never answers (or cuts off) counts as absent, and what did
    // arrive is kept; Missed only when the owner answered nothing at all.
    // A format beyond the limits (maxTransferBytes of data, a picture beyond
    // imaging::maxPictureBytes) is left out with a refusal in the reading,
    // and still counts as offered. Of a password manager's secret nothing
    // but the mark is read (ClipboardReading::secret).
    Outcome read(xcb_atom_t selection, ClipboardReading &reading);

    struct Data {
        QByteArray type; // the property type's name; empty when refused
        QByteArray bytes;
        // How many bytes the owner has: as many as came, or when TooLarge
        // as many as it said or sent before the read stopped (at least).
        qint64 size = 0;
    };
    // One target's data, TooLarge beyond `limit` bytes; refused conversions
    // are Done with an empty type.
    Outcome fetch(xcb_atom_t selection, xcb_atom_t target, Data &data,
                  qint64 limit = maxTransferBytes);
    // The targets an owner offers, by name.
    Outcome targets(xcb_atom_t selection, QList<QByteArray> &names);

    // The time conversions are asked for; CurrentTime unless set. A drop's
    // data is asked for at the drop's own time: a Qt drag source finds the
    // drop it serves by that time.
    void setRequestTime(xcb_timestamp_t time) { m_requestTime = time; }

private:
    Outcome readAll(xcb_atom_t selection, ClipboardReading &reading);
    Outcome waitFor(const std::function<bool(const xcb_generic_event_t *)> &wanted, Event &event);
    Outcome readProperty(xcb_atom_t property, Data &data, bool &incremental, qint64 limit);
    Outcome readIncrementally(xcb_atom_t property, Data &data, qint64 limit);

    XLink &m_link;
    int m_wakeFd;
    std::function<bool(const xcb_generic_event_t *)> m_interrupts;
    std::function<bool()> m_woken;
    Clock::time_point m_start;
    Clock::time_point m_progress;
    int m_nextProperty = 0;
    bool m_inRead = false;
    xcb_timestamp_t m_requestTime = XCB_CURRENT_TIME;
};

} // namespace korvane::platform::x11
