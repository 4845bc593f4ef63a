#include "imaging/picture_reader.h"

#include <QBuffer>
#include <QImageReader>

#include <limits>
#include <mutex>

namespace korvane::imaging {

namespace {

constexpr qint64 mebibyte = 1024 * 1024;

// Qt's own limit is process-wide and checked when a reader allocates the
// picture; it is set to korvane's, so that it never refuses what passed
// korvane's check of the header, and still bounds a format whose header
// tells no size.
void setQtLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(int(maxPictureBytes / mebibyte)); });
}

} // namespace

qint64 pictureBytes(QSize size, int bitsPerPixel)
{
    if (size.width() < 0 || size.height() < 0 || bitsPerPixel <= 0)
        return -1;
    const qint64 rowBytes = (qint64(size.width()) * bitsPerPixel + 31) / 32 * 4;
    if (size.height() > 0 && rowBytes > std::numeric_limits<qint64>::max() / size.height())
        return std::numeric_limits<qint64>::max();
    return rowBytes * size.height();
}

bool pictureFits(QSize size, int bitsPerPixel)
{
    const qint64 bytes = pictureBytes(size, bitsPerPixel);
    return bytes >= 0 && bytes <= maxPictureBytes;
}

QString pictureRefusal(const QString &subject, QSize size, qint64 bytes)
{
    return QStringLiteral("%1が大きすぎるため、読み込めません。%2 × %3 ピクセル（約 %4 MB）で、"
                          "読み込めるのは %5 MB（16384 × 16384 ピクセル）までです。")
        .arg(subject)
        .arg(size.width())
        .arg(size.height())
        .arg((bytes + mebibyte / 2) / mebibyte)
        .arg(maxPictureBytes / mebibyte);
}

PictureRead readPicture(const QByteArray &bytes, const QByteArray &format)
{
    setQtLimit();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    PictureRead read;
    const QSize size = reader.size(); // from the header; invalid when it tells none
    if (size.isValid()) {
        const QImage::Format declared = reader.imageFormat();
        const int bits = declared == QImage::Format_Invalid
                           ? 32
                           : QImage::toPixelFormat(declared).bitsPerPixel();
        if (!pictureFits(size, bits)) {
            read.refusedSize = size;
            read.refusedBytes = pictureBytes(size, bits);
            return read;
        }
    }
    if (!reader.read(&read.picture))
        read.picture = QImage();
    return read;
}

} // namespace korvane::imaging
