#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace korvane::platform::wayland {

// What korvane serves on the Wayland clipboard, as the data-control engine
// needs it: the mime types on offer, and the bytes for each.
class ServedContent {
public:
    virtual ~ServedContent() = default;

    // The mime types offered, fixed for the content's life.
    virtual QList<QByteArray> mimeTypes() const = 0;
    // The data for one of them. Made on the first call and kept, so that
    // every later paste gets the same bytes without a second encoding; the
    // first call may take long (a 4K picture as PNG takes about a second).
    // Called on a worker thread, possibly on several at once. Nothing when
    // the type is not offered or its data cannot be made.
    virtual std::optional<QByteArray> bytes(const QByteArray &mimeType) = 0;
};

} // namespace korvane::platform::wayland
