/*
 * Builds a Windows icon file in memory from iconImage() and reads such a file back into pictures.
 * windowsIconFile encodes four square PNG renderings, then writes the 6-byte directory, one
 * 16-byte entry per PNG and the PNGs themselves in that same order, so each entry's offset points
 * just past the data before it. windowsIconImages walks those entries to decode each PNG.
 */
#include "app/windows_icon.h"

#include "app/icon.h"

#include <QBuffer>
#include <QtEndian>

namespace korvane::app {

namespace {

// The directory holds reserved, type and count, each a little-endian 16-bit field; each entry
// after it is 16 bytes.
constexpr int directorySize = 6;
constexpr int entrySize = 16;

// Writes `value` in little-endian byte order whatever the host's order, as the icon format stores
// its numbers.
template <typename T> void append(QByteArray &bytes, T value)
{
    char buffer[sizeof(T)];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, sizeof(T));
}

} // namespace

QByteArray windowsIconFile()
{
    const QImage design = iconImage();
    QList<QByteArray> pngs;
    for (const int size : {32, 64, 128, 256}) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Fast transformation picks the nearest pixel, so the enlargements keep hard edges instead
        // of blending neighbours.
        design.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(&buffer, "PNG");
        pngs.append(png);
    }
    QByteArray file;
    append<quint16>(file, 0); // reserved
    append<quint16>(file, 1); // an icon, not a cursor
    append<quint16>(file, quint16(pngs.size()));
    // The first PNG starts after the directory and all entries: with four PNGs, 6 + 16 × 4 = 70.
    quint32 offset = quint32(directorySize + entrySize * pngs.size());
    for (qsizetype i = 0; i < pngs.size(); ++i) {
        // The size comes back from the index: 32 << 0, 1, 2, 3 gives 32, 64, 128, 256, the order
        // the PNGs were encoded in.
        const int size = 32 << i;
        // The width and height bytes hold only 0 to 255, so 256 is written as 0.
        file.append(char(size >= 256 ? 0 : size)); // 0 means 256
        file.append(char(size >= 256 ? 0 : size));
        file.append(char(0)); // no palette
        file.append(char(0));
        append<quint16>(file, 1);  // colour planes
        append<quint16>(file, 32); // bits per pixel
        append<quint32>(file, quint32(pngs[i].size()));
        append<quint32>(file, offset);
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray &png : std::as_const(pngs))
        file += png;
    return file;
}

QList<QImage> windowsIconImages(const QByteArray &file)
{
    // Type 1 at byte 2 marks an icon; anything shorter than a directory or of another type gives
    // an empty list.
    if (file.size() < directorySize || qFromLittleEndian<quint16>(file.constData() + 2) != 1)
        return {};
    const int count = qFromLittleEndian<quint16>(file.constData() + 4);
    // Every entry must lie inside the file before any is read.
    if (file.size() < directorySize + entrySize * count)
        return {};
    QList<QImage> images;
    for (int i = 0; i < count; ++i) {
        const char *entry = file.constData() + directorySize + entrySize * i;
        const quint32 size = qFromLittleEndian<quint32>(entry + 8);
        const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
        // Summed in 64 bits, so a large offset plus size cannot wrap around and pass the check.
        if (qint64(offset) + size > file.size())
            return {};
        // Only PNG data decodes here; a bitmap entry or damaged bytes give a null image, and then
        // the whole result is empty.
        const QImage image = QImage::fromData(file.mid(offset, size), "PNG");
        if (image.isNull())
            return {};
        images.append(image);
    }
    return images;
}

} // namespace korvane::app
