#pragma once

#include "platform/drop_contents.h"
#include "platform/drop_rules.h"
#include "platform/x11/x_link.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace korvane::platform::x11 {

// Reads what other programs drop on korvane's windows off the window's
// thread, as the clipboard is read: a connection of korvane's own, the
// reader of selection_reader.h, its deadlines and its limit.
//
// Qt's xcb plugin reads a drop's data in the drop event, on the window's
// thread, waiting up to 5 s a format for the source: a source that never
// hands its data over froze the window. So Qt is left to handle a drag's
// enter and moves (its type list comes with XdndEnter, no request to the
// source), and the drop itself is taken from it: this filter sees XdndDrop
// before Qt does and keeps it back while a thread of its own reads the
// XdndSelection at the drop's time. When that read is over, the result is
// delivered, and the same XdndDrop, marked as ours, is sent to the window
// again: Qt then delivers its drop event, in which nothing is read (see
// readDropTaken()), and tells the source whether the drop was taken.
//
// Why the drop is kept back rather than read after Qt finished it: Qt
// sends XdndFinished as soon as the drop event returns, and a drag source
// may let its data go with that message. A Qt program does: measured with
// korvane (Qt 6.4) as the source and a target that sent XdndFinished
// before asking, every request for the data was refused. A Qt source also
// serves only requests made at the drop's time.
class DropReader final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Asked when another program drops on a window of korvane's: the kind
    // of place that accepted the drag (and remembers it under `id`), or
    // nothing when no place did, and Qt refuses the drop as usual.
    using Claim = std::function<std::optional<DropPlace>(quint32 id)>;
    // What the drop claimed under `id` brought; on the window's thread.
    using Deliver = std::function<void(quint32 id, const DroppedItem &item)>;

    // Null unless Qt runs on xcb.
    static std::unique_ptr<DropReader> create(Claim claim, Deliver deliver);
    ~DropReader() override;

    // In Qt's drop event for a drop this reader has read: whether it was
    // taken. Nothing in any other drop event: a drop from another program
    // that did not pass here has not been read, and is refused.
    std::optional<bool> readDropTaken() const { return m_finishing; }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override;

private:
    struct Enter {
        xcb_window_t source = XCB_NONE;
        bool moreTypes = false; // the list is in the source's XdndTypeList
        std::array<xcb_atom_t, 3> types{};
    };
    struct Job {
        quint32 id = 0;
        DropPlace place = DropPlace::DataCell;
        Enter enter;
        xcb_window_t target = XCB_NONE;
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        std::atomic<bool> stop{false};
        Waker wake;
        std::thread thread;
    };

    DropReader(xcb_connection_t *qtConnection, Claim claim, Deliver deliver);
    void read(Job &job); // on the job's thread
    void finish(quint32 id, const DroppedItem &item);
    // The drop, marked as read, back to the window it was meant for.
    void sendDrop(const Job &job);

    xcb_connection_t *const m_qt;
    const Claim m_claim;
    const Deliver m_deliver;
    const QString m_hostName;
    xcb_atom_t m_enterAtom = XCB_NONE;
    xcb_atom_t m_dropAtom = XCB_NONE;
    Enter m_enter;
    quint32 m_lastId = 0;
    QHash<quint32, std::shared_ptr<Job>> m_jobs;
    // Drops read and sent back to Qt: whether each was taken.
    QHash<quint32, bool> m_finished;
    std::optional<bool> m_finishing;
};

} // namespace korvane::platform::x11
