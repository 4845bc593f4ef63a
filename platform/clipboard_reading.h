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
    // Why an offered text or picture was not taken: beyond korvane's limits,
    // in the user's words (naming its size and the limit); empty when
    // everything offered was taken or simply failed.
    QString refusal;
};

} // namespace korvane::platform
