#pragma once

#include <QImage>
#include <QString>

namespace korvane::platform {

// The system clipboard as the windows use it. Two formats matter: plain text
// and a picture (whatever image format the clipboard offers).
//
// Every call may throw PlatformError when the clipboard cannot be read or
// written (an owner that does not answer, a clipboard held by another
// program). A backend answers the four queries from its latest complete
// reading, so the answers of one handler always describe the same content.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    virtual bool hasText() = 0;
    virtual bool hasPicture() = 0;
    // Empty when the clipboard holds no text.
    virtual QString text() = 0;
    // Null when the clipboard holds no picture, or one that cannot be decoded.
    virtual QImage picture() = 0;

    // Replaces the clipboard's content by one item offering the text, the
    // picture or both; an empty text with a null picture offers an empty text.
    virtual void put(const QString &text, const QImage &picture) = 0;
    // Empties the clipboard, all formats.
    virtual void clear() = 0;
};

} // namespace korvane::platform
