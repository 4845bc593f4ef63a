#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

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
// The mark holds a word: more than this is no such mark, and is not read.
inline constexpr qint64 maxHintBytes = 64;

// Whether a clipboard whose owner offers the mark holds a secret, given the
// mark's bytes, or nothing when they could not be read (no answer in time,
// refused, longer than maxHintBytes): the owner said there might be a
// secret, so it counts as one.
inline bool hintMarksSecret(const std::optional<QByteArray> &hint)
{
    return !hint || hint->trimmed() == passwordHintSecret;
}

} // namespace korvane::platform
