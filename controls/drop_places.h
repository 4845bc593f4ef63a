#pragma once

#include "platform/drop_contents.h"
#include "platform/drop_rules.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>

class QDropEvent;
class QWidget;

namespace korvane::platform::x11 {
class DropReader;
}

namespace korvane::controls {

// The places of korvane's windows that take drops, and the one way a drop
// reaches them. Qt reads a drop's data in the drop event, on the window's
// thread, for as long as the source takes; here:
// - korvane's own item (a DragItem) is taken at once, as it is;
// - on X11, a drop from another program is read off the window's thread
//   (platform/x11/drop_reader.h) and delivered when it is in; the window
//   goes on meanwhile;
// - on other platforms (Wayland), Qt reads the formats the drop is taken
//   from on the window's thread: Qt 6.4 on Wayland reads a format through
//   a pipe until the source closes it or has been silent for 1 s, so a
//   source that never writes holds the window about 1 s (for one format
//   only: see readThroughQt). Pictures and files are decoded off the
//   thread;
// - no other widget of korvane's takes a drop from another program: Qt
//   would read it on the window's thread, without a deadline.
// A place takes a copy only, never a move, and no drag of its own.
class DropPlaces : public QObject {
    Q_OBJECT
public:
    using Deliver = std::function<void(const platform::DroppedItem &)>;

    ~DropPlaces() override;

    // `widget` takes drops for `place`; `deliver` gets what each brought, on
    // the window's thread, during the drop or once it has been read. The
    // widgets of one `group` (the two boxes of a cell) are one place: a drag
    // from one of them is not dropped on the other.
    void add(QWidget *widget, platform::DropPlace place, const QObject *group, Deliver deliver);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend DropPlaces &dropPlaces();
    DropPlaces();

    struct Place {
        platform::DropPlace kind;
        const QObject *group;
        Deliver deliver;
    };
    bool takes(const Place &place, const QDropEvent &event) const;
    void drop(QWidget *widget, const Place &place, QDropEvent &event);
    // Qt's own reading of a drop, for platforms without a reader of ours.
    void readThroughQt(QWidget *widget, const Place &place, QDropEvent &event);

    QHash<const QObject *, Place> m_places;
    // The place over which a drag was last accepted.
    QPointer<QWidget> m_over;
    // Drops being read, by the reader's number.
    QHash<quint32, std::pair<QPointer<QWidget>, Deliver>> m_reading;
    std::unique_ptr<platform::x11::DropReader> m_reader;
    bool m_onX11 = false;
    QThreadPool m_decoding;
};

// The one instance, made at first use; released before the application goes.
DropPlaces &dropPlaces();
void releaseDropPlaces();

} // namespace korvane::controls
