#pragma once

// The numbers and byte layouts of the Windows clipboard, apart from any
// window so that they can be tested on every system.

#include <QByteArray>
#include <QList>
#include <QString>

namespace korvane::platform::win {

// Reading, with the deadlines of the X11 backend: an owner has
// readStepTimeoutMs for each answer (the format list, each format's data),
// a whole read readTotalTimeoutMs. One format larger than maxTransferBytes
// is refused.
inline constexpr qint64 readStepTimeoutMs = 3000;
inline constexpr qint64 readTotalTimeoutMs = 60000;
inline constexpr qint64 maxTransferBytes = qint64(256) * 1024 * 1024;

// Milliseconds a read may still take, given the time since it started and
// since the owner last answered; zero or less: it has missed its deadline.
qint64 readTimeLeft(qint64 sinceStartMs, qint64 sinceProgressMs);

// A burst of changes is read once: after changeSettleMs of quiet, or
// changeSettleMaxMs after the first change not read yet. Returns how long
// to wait still; zero or less: read now.
inline constexpr qint64 changeSettleMs = 20;
inline constexpr qint64 changeSettleMaxMs = 200;
qint64 settleTimeLeft(qint64 sinceFirstChangeMs, qint64 sinceLastChangeMs);

// Another program may hold the clipboard open for a moment (Windows lets
// one window at a time open it). Taking it for korvane's own item is
// retried every takeRetryMs for at most takeTimeoutMs, which the window
// waits for: well under the second the window may stall.
inline constexpr int takeRetryMs = 10;
inline constexpr int takeTimeoutMs = 600;

// The clipboard formats korvane reads a picture from, best first: PNG keeps
// every pixel and alpha; a device-independent bitmap (V5 header, then the
// plain one) is what every Windows program offers.
enum class PictureFormat { None, Png, MimePng, DibV5, Dib };
// `available` holds what the clipboard offers among these.
PictureFormat pickPictureFormat(const QList<PictureFormat> &available);

// A device-independent bitmap (the CF_DIB and CF_DIBV5 layout: a header,
// colour masks or a palette, the pixels) as the bytes of a BMP file, for
// Qt's reader. Empty when the header does not describe a bitmap whose
// pixels lie within `dib`.
QByteArray bmpFileFromDib(const QByteArray &dib);
// A BMP file's bitmap without its 14-byte file header: what CF_DIB holds.
// Empty when `file` is no BMP file.
QByteArray dibFromBmpFile(const QByteArray &file);

// CF_UNICODETEXT: UTF-16 ending at the first NUL, or at the end of the
// memory block when the owner left none.
QString textFromUnicodeText(const QByteArray &bytes);
QByteArray unicodeTextData(const QString &text);

} // namespace korvane::platform::win
