#pragma once

// The formats korvane serves its item in, the same on X11 and Wayland: X
// programs ask for targets, Wayland programs for mime types, and both
// window systems pass the other's names on, so one list serves both.

#include <QByteArray>
#include <QList>
#include <QString>

namespace korvane::platform {

// In the order they are offered: the mime types first, then the X names.
const QList<QByteArray> &servedTextFormats();
// PNG keeps every pixel and alpha; BMP is what Windows-minded programs ask.
const QList<QByteArray> &servedPictureFormats();
bool isServedTextFormat(const QByteArray &format);

// The encoding a format's data is: every UTF-8 form of the text is one
// encoding, "UTF-8"; any other format is its own.
inline const QByteArray utf8Encoding = QByteArrayLiteral("UTF-8");
QByteArray encodingOf(const QByteArray &format);

// The text as served for a text format; STRING is Latin-1, where what lies
// outside it becomes '?'.
QByteArray encodeText(const QByteArray &format, const QString &text);
// The type X labels a format's data with (TEXT is answered as UTF8_STRING);
// Wayland has no such label.
QByteArray servedType(const QByteArray &format);

// Programs asked for a picture ask for PNG first (Qt's reader asks
// image/png, then image/bmp only when PNG fails): it is made as soon as the
// picture is served, before anyone asks.
inline const QByteArray earlyPictureFormat = QByteArrayLiteral("image/png");

} // namespace korvane::platform
