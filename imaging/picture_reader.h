#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace korvane::imaging {

// The most memory one picture may take once decoded: 16384 × 16384 pixels
// at 32 bits. Qt's image reader refuses anything over 128 MiB by default
// (measured on Qt 6.4: an 8K picture passes at 8 bits a channel, 126.6 MiB,
// and is refused at 16 bits, 253 MiB; so is 8192 × 4200 at 8 bits);
// korvane sets its own limit.
inline constexpr qint64 maxPictureBytes = qint64(1) << 30;

// The memory a picture of `size` takes at `bitsPerPixel`, each row padded
// to 32 bits as QImage pads it; -1 for a negative size; saturates instead
// of overflowing.
qint64 pictureBytes(QSize size, int bitsPerPixel);
// Whether a picture of `size` at `bitsPerPixel` may be decoded.
bool pictureFits(QSize size, int bitsPerPixel);

// The user's words for a picture refused for its size: `subject` (say,
// "クリップボードの画像") followed by its size and the limit.
QString pictureRefusal(const QString &subject, QSize size, qint64 bytes);

struct PictureRead {
    QImage picture; // null when refused, or when the bytes do not decode
    // Set when refused for its size: the size declared and its memory.
    QSize refusedSize;
    qint64 refusedBytes = 0;
    bool refused() const { return refusedSize.isValid(); }
};

// Decodes picture data in any format Qt reads (`format`, e.g. "png", is a
// hint; empty: found from the data). The size the data declares is read
// first, from its header: a picture beyond maxPictureBytes is refused before
// any of its memory is taken, so that a tiny file declaring 40000 × 40000
// pixels costs nothing. Any thread.
PictureRead readPicture(const QByteArray &bytes, const QByteArray &format = {});

} // namespace korvane::imaging
