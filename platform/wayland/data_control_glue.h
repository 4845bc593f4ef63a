#pragma once

#include "platform/wayland/data_control_rules.h"

#include <QByteArray>
#include <QList>

#include <memory>

struct wl_registry;
struct wl_seat;

namespace korvane::platform::wayland {

// What a data-control device and korvane's sources report. Offers and
// sources are opaque handles; mime types are only valid during the call.
class DataControlEvents {
public:
    virtual void offerIntroduced(void *offer) = 0;
    virtual void offerMimeType(void *offer, const char *mimeType) = 0;
    virtual void selectionChanged(void *offer) = 0; // null: empty
    virtual void primarySelectionChanged(void *offer) = 0;
    virtual void deviceFinished() = 0;
    // Another program pastes korvane's source: write the data to `fd`,
    // which is now the receiver's to close.
    virtual void sendRequested(void *source, const char *mimeType, int fd) = 0;
    virtual void sourceCancelled(void *source) = 0;

protected:
    ~DataControlEvents() = default;
};

// ext-data-control-v1 and zwlr-data-control-unstable-v1 behind one face:
// the two have the same requests and events, under different names.
// Everything happens on the thread that dispatches the connection.
class DataControlGlue {
public:
    // Binds the manager the registry offers under `name`, of the kind and
    // at the version chosen; the events go to `events`.
    static std::unique_ptr<DataControlGlue> bind(wl_registry *registry, quint32 name,
                                                 ManagerChoice choice, DataControlEvents &events);
    // Destroys the device and the manager; the caller destroys its offers
    // and sources first.
    virtual ~DataControlGlue() = default;

    virtual DataControlKind kind() const = 0;
    virtual quint32 version() const = 0;

    // The seat's device; the current selections follow as events.
    virtual void createDevice(wl_seat *seat) = 0;
    virtual bool hasDevice() const = 0;
    // A source offering `mimeTypes`, not on any selection yet.
    virtual void *createSource(const QList<QByteArray> &mimeTypes) = 0;
    // Puts the source on the clipboard; null empties the clipboard.
    virtual void setSelection(void *source) = 0;
    virtual void destroySource(void *source) = 0;
    // Asks the offer's owner to write its content as `mimeType` to `fd`
    // (which may be closed right after).
    virtual void receive(void *offer, const QByteArray &mimeType, int fd) = 0;
    virtual void destroyOffer(void *offer) = 0;
};

} // namespace korvane::platform::wayland
