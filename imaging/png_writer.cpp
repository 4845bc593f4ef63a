#include "imaging/png_writer.h"

#include <QColorSpace>

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define KORVANE_PNG_SSSE3 1
#endif

namespace korvane::imaging {

namespace {

// Level 1 is libdeflate's fastest that still finds matches. Pictures that
// shrink to a small part of their size (screenshots: 4 %) go faster still at
// level 2, and smaller: on a 4K screenshot 0.048 s and 987 KB against
// 0.054 s and 1032 KB (Qt's writer: 0.22 s, 1199 KB). On photographs level 2
// takes nearly twice as long as level 1.
constexpr int fastLevel = 1;
constexpr int redundantLevel = 2;
// IDAT chunks of 1 MB: far below the format's 2^31 - 1 limit, and small
// enough that the CRC of each is taken while its bytes are still in cache.
constexpr std::size_t idatChunkBytes = std::size_t(1) << 20;

enum ColourType : uchar { Grey = 0, Rgb = 2, Palette = 3, Rgba = 6 };

// How a QImage row becomes a PNG row.
enum class Rows {
    Copy,          // the bytes are already PNG's
    ReverseBits,   // 1-bit, least significant bit first
    Argb32ToRgb,   // native 0xAARRGGBB words
    Argb32ToRgba,
    Drop4thByte,   // R G B X bytes
    Swap16,        // native 16-bit channels, kept all
    Drop4thSwap16, // native 16-bit R G B X channels
};

struct Plan {
    QImage picture; // in a format the rows are taken from
    ColourType colourType;
    int bitDepth;
    Rows rows;
    std::size_t rowBytes; // of a PNG row, without its filter byte
};

QImage converted(const QImage &picture, QImage::Format format)
{
    QImage result = picture.convertToFormat(format);
    if (result.isNull()) // QImage's way of saying the memory ran out
        throw std::bad_alloc();
    return result;
}

bool opaqueArgb32(const QImage &picture)
{
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        QRgb all = ~QRgb(0);
        for (int x = 0; x < picture.width(); ++x)
            all &= line[x];
        if (qAlpha(all) != 255)
            return false;
    }
    return true;
}

bool opaqueBytes(const QImage &picture, int alphaAt, int pixelBytes)
{
    for (int y = 0; y < picture.height(); ++y) {
        const uchar *line = picture.constScanLine(y) + alphaAt;
        uchar all = 255;
        for (int x = 0; x < picture.width(); ++x)
            all &= line[x * pixelBytes];
        if (all != 255)
            return false;
    }
    return true;
}

bool opaqueRgba64(const QImage &picture)
{
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const quint16 *>(picture.constScanLine(y));
        quint16 all = 0xffff;
        for (int x = 0; x < picture.width(); ++x)
            all &= line[4 * x + 3];
        if (all != 0xffff)
            return false;
    }
    return true;
}

Plan plan(const QImage &picture)
{
    const std::size_t w = std::size_t(picture.width());
    switch (picture.format()) {
    case QImage::Format_Mono:
        return {picture, Palette, 1, Rows::Copy, (w + 7) / 8};
    case QImage::Format_MonoLSB:
        return {picture, Palette, 1, Rows::ReverseBits, (w + 7) / 8};
    case QImage::Format_Indexed8:
        return {picture, Palette, 8, Rows::Copy, w};
    case QImage::Format_Grayscale8:
        return {picture, Grey, 8, Rows::Copy, w};
    case QImage::Format_Grayscale16:
        return {picture, Grey, 16, Rows::Swap16, 2 * w};
    case QImage::Format_RGB888:
        return {picture, Rgb, 8, Rows::Copy, 3 * w};
    case QImage::Format_RGB32:
        return {picture, Rgb, 8, Rows::Argb32ToRgb, 3 * w};
    case QImage::Format_ARGB32:
        if (opaqueArgb32(picture))
            return {picture, Rgb, 8, Rows::Argb32ToRgb, 3 * w};
        return {picture, Rgba, 8, Rows::Argb32ToRgba, 4 * w};
    case QImage::Format_ARGB32_Premultiplied:
        // Opaque pixels are the same premultiplied or not.
        if (opaqueArgb32(picture))
            return {picture, Rgb, 8, Rows::Argb32ToRgb, 3 * w};
        return plan(converted(picture, QImage::Format_RGBA8888));
    case QImage::Format_RGBX8888:
        return {picture, Rgb, 8, Rows::Drop4thByte, 3 * w};
    case QImage::Format_RGBA8888:
        if (opaqueBytes(picture, 3, 4))
            return {picture, Rgb, 8, Rows::Drop4thByte, 3 * w};
        return {picture, Rgba, 8, Rows::Copy, 4 * w};
    case QImage::Format_RGBA8888_Premultiplied:
        if (opaqueBytes(picture, 3, 4))
            return {picture, Rgb, 8, Rows::Drop4thByte, 3 * w};
        return plan(converted(picture, QImage::Format_RGBA8888));
    case QImage::Format_RGBX64:
        return {picture, Rgb, 16, Rows::Drop4thSwap16, 6 * w};
    case QImage::Format_RGBA64:
        if (opaqueRgba64(picture))
            return {picture, Rgb, 16, Rows::Drop4thSwap16, 6 * w};
        return {picture, Rgba, 16, Rows::Swap16, 8 * w};
    case QImage::Format_RGBA64_Premultiplied:
        if (opaqueRgba64(picture))
            return {picture, Rgb, 16, Rows::Drop4thSwap16, 6 * w};
        return plan(converted(picture, QImage::Format_RGBA64));
    default:
        break;
    }
    // The rest (16-bit, 24-bit packings, 30-bit, floating point, alpha
    // only) become the nearest of the above that keeps all they hold.
    const QPixelFormat pixels = picture.pixelFormat();
    const bool deep = std::max({pixels.redSize(), pixels.greenSize(), pixels.blueSize(),
                                pixels.alphaSize()})
                      > 8;
    const bool alpha = picture.hasAlphaChannel();
    return plan(converted(picture, deep ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                        : (alpha ? QImage::Format_RGBA8888
                                                 : QImage::Format_RGB888)));
}

#if defined(KORVANE_PNG_SSSE3)
// Four pixels a step, bytes put in place by one shuffle: a third of the
// time the byte-by-byte loop takes, which mattered next to deflate's own
// time on screenshots.
const bool haveSsse3 = [] {
    __builtin_cpu_init(); // static initialisers may run before the compiler's own
    return __builtin_cpu_supports("ssse3") != 0;
}();

__attribute__((target("ssse3"))) int shuffledArgb32(const QRgb *in, uchar *out, int width,
                                                    bool alpha)
{
    // In memory a native 0xAARRGGBB word is B G R A.
    const __m128i toRgb = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m128i toRgba = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const int step = alpha ? 16 : 12;
    // Each store writes 16 bytes; the last ones stay inside the row.
    const int end = alpha ? width / 4 * 4 : std::max(0, width - 5) / 4 * 4;
    for (int x = 0; x < end; x += 4, out += step) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                         _mm_shuffle_epi8(pixels, alpha ? toRgba : toRgb));
    }
    return end;
}
#endif

uchar reversedBits(uchar b)
{
    b = uchar((b & 0xf0) >> 4 | (b & 0x0f) << 4);
    b = uchar((b & 0xcc) >> 2 | (b & 0x33) << 2);
    return uchar((b & 0xaa) >> 1 | (b & 0x55) << 1);
}

void pngRow(const Plan &p, const uchar *in, uchar *out)
{
    const int w = p.picture.width();
    switch (p.rows) {
    case Rows::Copy:
        std::memcpy(out, in, p.rowBytes);
        break;
    case Rows::ReverseBits:
        for (std::size_t i = 0; i < p.rowBytes; ++i)
            out[i] = reversedBits(in[i]);
        break;
    case Rows::Argb32ToRgb: {
        const auto *pixels = reinterpret_cast<const QRgb *>(in);
        int x = 0;
#if defined(KORVANE_PNG_SSSE3)
        if (haveSsse3) {
            x = shuffledArgb32(pixels, out, w, false);
            out += 3 * x;
        }
#endif
        for (; x < w; ++x, out += 3) {
            const QRgb v = pixels[x];
            out[0] = uchar(v >> 16);
            out[1] = uchar(v >> 8);
            out[2] = uchar(v);
        }
        break;
    }
    case Rows::Argb32ToRgba: {
        const auto *pixels = reinterpret_cast<const QRgb *>(in);
        int x = 0;
#if defined(KORVANE_PNG_SSSE3)
        if (haveSsse3) {
            x = shuffledArgb32(pixels, out, w, true);
            out += 4 * x;
        }
#endif
        for (; x < w; ++x, out += 4) {
            const QRgb v = pixels[x];
            out[0] = uchar(v >> 16);
            out[1] = uchar(v >> 8);
            out[2] = uchar(v);
            out[3] = uchar(v >> 24);
        }
        break;
    }
    case Rows::Drop4thByte:
        for (int x = 0; x < w; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
        break;
    case Rows::Swap16:
    case Rows::Drop4thSwap16: {
        const auto *channels = reinterpret_cast<const quint16 *>(in);
        const std::size_t count = p.rowBytes / 2;
        const bool drop = p.rows == Rows::Drop4thSwap16;
        for (std::size_t i = 0, c = 0; i < count; ++c) {
            if (drop && c % 4 == 3)
                continue;
            out[2 * i] = uchar(channels[c] >> 8); // PNG is big-endian
            out[2 * i + 1] = uchar(channels[c]);
            ++i;
        }
        break;
    }
    }
}

void put32(uchar *to, quint32 value)
{
    to[0] = uchar(value >> 24);
    to[1] = uchar(value >> 16);
    to[2] = uchar(value >> 8);
    to[3] = uchar(value);
}

void appendChunk(QByteArray &out, const char (&type)[5], const QByteArray &data)
{
    uchar head[8];
    put32(head, quint32(data.size()));
    std::memcpy(head + 4, type, 4);
    out.append(reinterpret_cast<const char *>(head), 8);
    out.append(data);
    uchar crc[4];
    const quint32 typeCrc = libdeflate_crc32(0, type, 4);
    put32(crc, libdeflate_crc32(typeCrc, data.constData(), size_t(data.size())));
    out.append(reinterpret_cast<const char *>(crc), 4);
}

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    put32(reinterpret_cast<uchar *>(bytes.data()), value);
    return bytes;
}

struct FreeCompressor {
    void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, FreeCompressor>;

Compressor compressor(int level)
{
    Compressor c(libdeflate_alloc_compressor(level));
    if (!c)
        throw std::bad_alloc();
    return c;
}

QByteArray zlibCompressed(libdeflate_compressor *c, const QByteArray &data)
{
    QByteArray out(qsizetype(libdeflate_zlib_compress_bound(c, size_t(data.size()))),
                   Qt::Uninitialized);
    const size_t n = libdeflate_zlib_compress(c, data.constData(), size_t(data.size()),
                                              out.data(), size_t(out.size()));
    out.truncate(qsizetype(n));
    return out;
}

struct Encoding {
    enum { Stored, Plain, Up } rows;
    int level;
};

// Deflate at level 1 does well on screenshots as they are: runs and repeats
// within rows. Photographs compress better and faster once every row is
// taken as its difference from the row above (PNG's Up filter): on a 4K
// photo-like picture 8.1 MB in 0.09 s against 20.8 MB in 0.22 s (Qt's
// writer: 9.0 MB in 2.1 s), while on a screenshot Up made the file a fifth
// larger; Sub, Average and Paeth did no better than Up on either. Noise
// gains nothing from deflate but costs it most of its time (0.2 s at 4K,
// against 0.01 s to store it). So samples spread over the rows are
// compressed both ways: the smaller way wins, and when no sample shrinks
// below 99 % of its size either way, the rows are stored. Samples that
// shrink below an eighth of their size choose the level for redundant
// pictures.
Encoding chosenEncoding(libdeflate_compressor *c, const uchar *raw, std::size_t bytes,
                        std::size_t rowBytes)
{
    constexpr std::size_t samples = 16;
    const std::size_t sampleBytes = std::min(std::size_t(16) << 10, bytes / (4 * samples));
    if (sampleBytes < 4096 || bytes - rowBytes < sampleBytes)
        return {Encoding::Plain, fastLevel}; // small: choosing would cost more than it gains
    std::unique_ptr<uchar[]> buffer(new uchar[2 * sampleBytes]);
    uchar *const differences = buffer.get();
    uchar *const out = buffer.get() + sampleBytes;
    const std::size_t most = sampleBytes * 99 / 100;
    std::size_t plain = 0, up = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        // Past the first row: every byte has one above it.
        const uchar *sample = raw + rowBytes + (bytes - rowBytes - sampleBytes) / (samples - 1) * i;
        for (std::size_t k = 0; k < sampleBytes; ++k)
            differences[k] = uchar(sample[k] - sample[k - rowBytes]);
        // 0: it did not fit in `most` bytes.
        const std::size_t p = libdeflate_deflate_compress(c, sample, sampleBytes, out, most);
        const std::size_t u = libdeflate_deflate_compress(c, differences, sampleBytes, out, most);
        plain += p ? p : sampleBytes;
        up += u ? u : sampleBytes;
    }
    if (plain == samples * sampleBytes && up == plain)
        return {Encoding::Stored, fastLevel};
    // Up costs a pass over the rows: it has to win clearly.
    const bool useUp = up < plain - plain / 16;
    const std::size_t best = useUp ? up : plain;
    return {useUp ? Encoding::Up : Encoding::Plain,
            best < samples * sampleBytes / 8 ? redundantLevel : fastLevel};
}

// Every row but the first becomes its difference from the row above, the
// rows handled bottom up so that each still sees the one above as it was.
void filterUp(uchar *raw, std::size_t rowBytes, int height)
{
    for (int y = height - 1; y > 0; --y) {
        uchar *row = raw + std::size_t(y) * rowBytes;
        const uchar *above = row - rowBytes;
        row[0] = 2; // Up
        std::size_t i = 1;
#if defined(__SSE2__)
        for (; i + 16 <= rowBytes; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(row + i), _mm_sub_epi8(a, b));
        }
#endif
        for (; i < rowBytes; ++i)
            row[i] = uchar(row[i] - above[i]);
    }
}

std::size_t storedStreamBytes(std::size_t bytes)
{
    constexpr std::size_t block = 65535;
    return 2 + bytes + 5 * std::max<std::size_t>(1, (bytes + block - 1) / block) + 4;
}

// A zlib stream of stored deflate blocks.
void writeStoredStream(const uchar *raw, std::size_t bytes, uchar *to)
{
    constexpr std::size_t block = 65535;
    const quint32 adler = libdeflate_adler32(1, raw, bytes);
    *to++ = 0x78; // deflate, 32 KB window
    *to++ = 0x01; // fastest; the header is a multiple of 31
    std::size_t left = bytes;
    do {
        const std::size_t n = std::min(left, block);
        left -= n;
        *to++ = left == 0 ? 1 : 0; // final block?, stored
        *to++ = uchar(n);
        *to++ = uchar(n >> 8);
        *to++ = uchar(~n);
        *to++ = uchar(~n >> 8);
        std::memcpy(to, raw, n);
        to += n;
        raw += n;
    } while (left > 0);
    put32(to, adler);
}

// PLTE and, when any colour is not opaque, tRNS: the colours as Qt paints
// the indices, that is as its conversions make them (an index past a short
// colour table is transparent, a picture without a table is grey), not as
// errors.
void appendPalette(QByteArray &out, const QImage &picture)
{
    int used = 2;
    if (picture.format() == QImage::Format_Indexed8) {
        uchar highest = 0;
        for (int y = 0; y < picture.height(); ++y) {
            const uchar *line = picture.constScanLine(y);
            for (int x = 0; x < picture.width(); ++x)
                highest = std::max(highest, line[x]);
        }
        used = highest + 1;
    }
    QImage indices(used, 1, picture.format());
    indices.setColorTable(picture.colorTable());
    if (picture.format() == QImage::Format_Indexed8) {
        // setPixel() refuses indices past the table.
        for (int i = 0; i < used; ++i)
            indices.scanLine(0)[i] = uchar(i);
    } else {
        indices.scanLine(0)[0] = 0x42; // 0 then 1, in either bit order
    }
    const QImage colours = converted(indices, QImage::Format_ARGB32);
    QByteArray plte, trns;
    for (int i = 0; i < used; ++i) {
        const QRgb c = colours.pixel(i, 0);
        plte.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
        trns.append(char(qAlpha(c)));
    }
    appendChunk(out, "PLTE", plte);
    while (!trns.isEmpty() && uchar(trns.back()) == 255)
        trns.chop(1);
    if (!trns.isEmpty())
        appendChunk(out, "tRNS", trns);
}

} // namespace

QByteArray encodePng(const QImage &picture)
{
    if (picture.isNull())
        return {};
    const Plan p = plan(picture);
    Compressor c = compressor(fastLevel);
    const int height = p.picture.height();

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray header = be32(quint32(p.picture.width())) + be32(quint32(height));
    header.append(char(p.bitDepth)).append(char(p.colourType));
    header.append(3, '\0'); // deflate, a filter named on each row, no interlace
    appendChunk(out, "IHDR", header);
    if (p.colourType == Palette)
        appendPalette(out, p.picture);
    const QColorSpace space = picture.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        const QByteArray profile = space.iccProfile();
        if (!profile.isEmpty()) // a name, then 0 for deflate
            appendChunk(out, "iCCP",
                        QByteArray("ICC profile\0\0", 13) + zlibCompressed(c.get(), profile));
    }
    if (picture.dotsPerMeterX() > 0 && picture.dotsPerMeterY() > 0)
        appendChunk(out, "pHYs",
                    be32(quint32(picture.dotsPerMeterX())) + be32(quint32(picture.dotsPerMeterY()))
                        + QByteArray(1, '\1')); // per metre

    // Every row with its filter byte, in one piece: libdeflate compresses
    // whole buffers only.
    const std::size_t rowBytes = p.rowBytes + 1;
    const std::size_t rawBytes = rowBytes * std::size_t(height);
    std::unique_ptr<uchar[]> raw(new uchar[rawBytes]);
    for (int y = 0; y < height; ++y) {
        uchar *row = raw.get() + std::size_t(y) * rowBytes;
        row[0] = 0; // no filter, unless Up is chosen below
        pngRow(p, p.picture.constScanLine(y), row + 1);
    }

    const Encoding encoding = chosenEncoding(c.get(), raw.get(), rawBytes, rowBytes);
    if (encoding.rows == Encoding::Up)
        filterUp(raw.get(), rowBytes, height);
    if (encoding.level != fastLevel)
        c = compressor(encoding.level);
    const bool compress = encoding.rows != Encoding::Stored;
    const std::size_t bound = compress ? libdeflate_zlib_compress_bound(c.get(), rawBytes)
                                       : storedStreamBytes(rawBytes);
    // The stream is written straight into the file, far enough back to
    // leave room for every chunk's length, type and CRC, then moved forward
    // chunk by chunk: no second copy of it is ever held.
    const std::size_t chunks = bound / idatChunkBytes + 1;
    const std::size_t room = 12 * chunks;
    const qsizetype start = out.size();
    out.resize(start + qsizetype(room + bound + 12));
    auto *base = reinterpret_cast<uchar *>(out.data());
    const uchar *from = base + start + room;
    std::size_t streamBytes = bound;
    if (compress)
        streamBytes =
            libdeflate_zlib_compress(c.get(), raw.get(), rawBytes, base + start + room, bound);
    else
        writeStoredStream(raw.get(), rawBytes, base + start + room);
    if (streamBytes == 0) // cannot happen within the bound
        throw std::runtime_error("deflate output exceeded its bound");
    raw.reset();
    uchar *to = base + start;
    for (std::size_t left = streamBytes; left > 0;) {
        const std::size_t n = std::min(left, idatChunkBytes);
        // The data not yet moved always lies at least 12 bytes past `to`.
        put32(to, quint32(n));
        std::memcpy(to + 4, "IDAT", 4);
        std::memmove(to + 8, from, n);
        put32(to + 8 + n, libdeflate_crc32(0, to + 4, n + 4));
        to += 12 + n;
        from += n;
        left -= n;
    }
    static const uchar end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    std::memcpy(to, end, 12);
    out.truncate(qsizetype(to + 12 - base));
    if (out.capacity() > out.size() + out.size() / 8)
        out.squeeze(); // the bound was far above what compressible pictures need
    return out;
}

} // namespace korvane::imaging
