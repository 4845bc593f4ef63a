/*
 * Pure arithmetic and byte conversions for the Windows clipboard backend. It holds the deadline
 * sums for a read and for settling a burst of changes, and the choice among offered picture
 * formats. It also converts between a device-independent bitmap and a BMP file, and to and from
 * CF_UNICODETEXT. No function calls a Windows API; each result depends only on the arguments.
 */
#include "platform/win/clipboard_rules.h"

#include <QtEndian>

#include <algorithm>

namespace korvane::platform::win {

qint64 readTimeLeft(qint64 sinceStartMs, qint64 sinceProgressMs)
{
    // The nearer deadline wins. For example, 10 s into a read and 1 s after the owner's last
    // answer: min(3000-1000, 60000-10000) = 2000 ms.
    return std::min(readStepTimeoutMs - sinceProgressMs, readTotalTimeoutMs - sinceStartMs);
}

qint64 settleTimeLeft(qint64 sinceFirstChangeMs, qint64 sinceLastChangeMs)
{
    // For example, 150 ms after the first change and 5 ms after the last: min(20-5, 200-150) = 15
    // ms. A steady stream is still read once 200 ms have passed.
    return std::min(changeSettleMs - sinceLastChangeMs, changeSettleMaxMs - sinceFirstChangeMs);
}

PictureFormat pickPictureFormat(const QList<PictureFormat> &available)
{
    // This list's order is the preference; the order of `available` does not matter.
    for (const PictureFormat format :
         {PictureFormat::Png, PictureFormat::MimePng, PictureFormat::DibV5, PictureFormat::Dib}) {
        if (available.contains(format))
            return format;
    }
    return PictureFormat::None;
}

namespace {

// Header sizes and compressions of the bitmap formats.
constexpr quint32 coreHeaderSize = 12; // BITMAPCOREHEADER: 16-bit sizes, 3-byte palette
constexpr quint32 infoHeaderSize = 40; // BITMAPINFOHEADER
constexpr quint32 biBitfields = 3;
constexpr quint32 biAlphaBitfields = 6;
constexpr int fileHeaderSize = 14;

// No bounds check here: each caller checks the size before reading.
template <typename T> T readLe(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

} // namespace

QByteArray bmpFileFromDib(const QByteArray &dib)
{
    if (dib.size() < qsizetype(sizeof(quint32)))
        return {};
    const quint32 headerSize = readLe<quint32>(dib, 0);
    qint64 colourTableBytes = 0;
    if (headerSize == coreHeaderSize) {
        if (dib.size() < coreHeaderSize)
            return {};
        // In the 12-byte core header the bit count sits at offset 10, and palette entries take 3
        // bytes each: 8 bits gives 3 * 256 = 768 bytes.
        const quint16 bitCount = readLe<quint16>(dib, 10);
        if (bitCount <= 8)
            colourTableBytes = 3 * (qint64(1) << bitCount);
    } else if (headerSize == infoHeaderSize || headerSize == 52 || headerSize == 56
               || headerSize == 108 || headerSize == 124) { // with masks; V4; V5
        // Each accepted size is at least 40, so the reads at offsets 14 to 35 stay inside once
        // this holds.
        if (dib.size() < qsizetype(headerSize))
            return {};
        const quint16 bitCount = readLe<quint16>(dib, 14);
        const quint32 compression = readLe<quint32>(dib, 16);
        const quint32 coloursUsed = readLe<quint32>(dib, 32);
        // The plain header leaves the masks out; they follow it.
        if (headerSize == infoHeaderSize && compression == biBitfields)
            colourTableBytes += 12;
        else if (headerSize == infoHeaderSize && compression == biAlphaBitfields)
            colourTableBytes += 16;
        // Palettised images use coloursUsed entries, capped at 256, or 2^bitCount when it is zero:
        // 4 bits with 0 gives 16 entries, 64 bytes. Deeper images may still carry a table of
        // coloursUsed entries.
        if (bitCount <= 8)
            colourTableBytes += 4 * qint64(coloursUsed ? std::min<quint32>(coloursUsed, 256)
                                                      : (quint32(1) << bitCount));
        else
            colourTableBytes += 4 * qint64(std::min<quint32>(coloursUsed, 256));
    } else {
        return {};
    }
    // The pixels' offset within the dib. For example, a 40-byte header with BI_BITFIELDS at 32
    // bits gives 40 + 12 = 52.
    const qint64 pixelsAt = qint64(headerSize) + colourTableBytes;
    // The pixels must start before the end, so a header-only or truncated block yields empty.
    if (pixelsAt >= dib.size())
        return {};
    const qint64 fileSize = fileHeaderSize + qint64(dib.size());
    QByteArray file(fileHeaderSize, Qt::Uninitialized);
    file[0] = 'B';
    file[1] = 'M';
    // The size field is 32 bits wide; a larger total is clamped.
    qToLittleEndian<quint32>(quint32(std::min<qint64>(fileSize, 0xffffffff)), file.data() + 2);
    qToLittleEndian<quint32>(0, file.data() + 6);
    // Counted from the start of the file, so the 14-byte file header is added: 52 becomes 66.
    qToLittleEndian<quint32>(quint32(fileHeaderSize + pixelsAt), file.data() + 10);
    file += dib;
    return file;
}

QByteArray dibFromBmpFile(const QByteArray &file)
{
    // More than the header is required, so a bare 14-byte file is rejected too.
    if (file.size() <= fileHeaderSize || !file.startsWith("BM"))
        return {};
    return file.mid(fileHeaderSize);
}

QString textFromUnicodeText(const QByteArray &bytes)
{
    const auto *units = reinterpret_cast<const char16_t *>(bytes.constData());
    // An odd trailing byte is dropped.
    const qsizetype count = bytes.size() / 2;
    // When there is no NUL, end equals count and the whole block is used.
    const qsizetype end = std::find(units, units + count, u'\0') - units;
    return QString::fromUtf16(units, end);
}

QByteArray unicodeTextData(const QString &text)
{
    QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), (text.size() + 1) * 2);
    return bytes; // the NUL that ends every QString comes along
}

} // namespace korvane::platform::win
