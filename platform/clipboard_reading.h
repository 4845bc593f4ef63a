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
    // A password manager's secret (see Clipboard::isSecret): its content is
    // never read, so the fields above stay empty.
    bool secret = false;
    // Why an offered text or picture was not taken: beyond korvane's limits,
    // in the user's words (naming its size and the limit); empty when
    // everything offered was taken or simply failed.
    QString refusal;
};

// The target by which password managers mark a secret, and its value.
inline constexpr char passwordHintTarget[] = "x-kde-passwordManagerHint";
inline constexpr char passwordHintSecret[] = "secret";

} // namespace korvane::platform
