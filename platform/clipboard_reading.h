#pragma once

#include <QImage>
#include <QString>

namespace korvane::platform {

// What one read of the clipboard found: the two formats korvane knows. The
// backends keep their latest complete reading and answer queries from it.
struct ClipboardReading {
    bool hasText = false;
    bool hasPicture = false;
    QString text;
    QImage picture; // null when the picture does not decode or is too large
};

} // namespace korvane::platform
