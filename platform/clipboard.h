#pragma once

#include <QImage>
#include <QObject>
#include <QString>

namespace korvane::platform {

// The system clipboard as the windows use it. Two formats matter: plain text
// and a picture (whatever image format the clipboard offers).
//
// Every call may throw PlatformError when the clipboard cannot be read or
// written (an owner that does not answer, a clipboard held by another
// program). A backend answers the four queries from its latest complete
// reading, so the answers of one handler always describe the same content.
//
// A reading arrives some time after the clipboard changed: the backend is
// told of the change, then reads it off the window's thread. In between,
// readingPending() is true and the queries still answer from the reading
// before; readingArrived() says when they answer from the new one. All of
// it happens on the window's thread: the signal comes from its event loop,
// so whoever waits for it keeps the window handling events.
class Clipboard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool hasText() = 0;
    virtual bool hasPicture() = 0;
    // Empty when the clipboard holds no text.
    virtual QString text() = 0;
    // Null when the clipboard holds no picture, or one that cannot be decoded.
    virtual QImage picture() = 0;
    // Why a text or a picture on the clipboard was not taken: it is beyond
    // korvane's limits. The user's words, naming its size and the limit;
    // empty when everything there was taken. Such content stays on the
    // clipboard, and nothing of it may be stored: that would keep half of it.
    virtual QString refusal() { return {}; }

    // Replaces the clipboard's content by one item offering the text, the
    // picture or both; an empty text with a null picture offers an empty text.
    // The queries answer with this item at once.
    virtual void put(const QString &text, const QImage &picture) = 0;
    // Empties the clipboard, all formats.
    virtual void clear() = 0;

    // Whether the clipboard holds a secret: its owner, a password manager,
    // marked it so (the target x-kde-passwordManagerHint holding "secret").
    // A secret's content never leaves the backend: hasText() and
    // hasPicture() answer false, text() and picture() nothing, so that no
    // window shows it, keeps it or pastes it.
    virtual bool isSecret() { return false; }

    // Whether the clipboard has changed since the reading the queries answer
    // from: a change was seen, its reading is not in yet. A backend that
    // reads when asked has never one pending.
    virtual bool readingPending() const = 0;

Q_SIGNALS:
    // The queries answer from a new reading from now on, or fail because
    // the read failed; readingPending() is false unless the clipboard has
    // changed again meanwhile. Also after korvane's own put or clear, when
    // the backend has seen that change come back.
    void readingArrived();
};

} // namespace korvane::platform
