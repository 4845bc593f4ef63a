/*
 * Builds PNG byte streams for decoder tests: one encoded by Qt, a signature followed by filler,
 * and ones put together chunk by chunk whose header claims any size and pixel type.
 */
#include "tests/support/png_samples.h"

#include "tests/support/fake_services.h"

#include <QBuffer>
#include <QDataStream>

namespace korvane::testing {

namespace {

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A chunk is its data length as a 4-byte big-endian number (QDataStream's default order), the
// type, the data, then the CRC over type and data.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk;
    QDataStream out(&chunk, QIODevice::WriteOnly);
    out << quint32(data.size());
    chunk += type + data;
    QByteArray crc;
    QDataStream(&crc, QIODevice::WriteOnly) << crc32(type + data);
    return chunk + crc;
}

} // namespace

QByteArray validPng()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    patternImage(16, 9, 4).save(&buffer, "PNG");
    return bytes;
}

QByteArray garbagePng() { return QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5000, '\x55'); }

QByteArray hugePngHeader() { return pngDeclaring(40000, 40000); }

QByteArray pngDeclaring(quint32 width, quint32 height, quint8 bitDepth, quint8 colourType)
{
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    // The three trailing zero bytes are the compression, filter and interlace methods.
    out << width << height << bitDepth << colourType << quint8(0) << quint8(0) << quint8(0);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
         + pngChunk("IDAT", QByteArray(64, '\0')) + pngChunk("IEND", {});
}

} // namespace korvane::testing
