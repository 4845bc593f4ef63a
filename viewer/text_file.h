#pragma once

#include <QByteArray>
#include <QString>

namespace korvane {

// The bytes of a text file: the text with CR LF line breaks, then one CR LF,
// in the given code page, without a byte-order mark.
struct EncodedText {
    QByteArray bytes;
    // The first character the code page cannot represent; empty when every
    // one could be. Nothing is to be written then: the bytes would hold
    // substitutes.
    QString unrepresentable;
    bool ok() const { return unrepresentable.isEmpty(); }
};

// Line breaks (LF, CR LF, CR, U+2029) become CR LF; every other character
// stays, U+2028 too. A code page Qt does not know counts as UTF-8.
EncodedText encodeTextFile(const QString &text, const QByteArray &codePage);

} // namespace korvane
