#include "viewer/rotation.h"

#include "imaging/picture_memory.h"

#include <QColorSpace>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {

namespace {

// A quarter turn of a W x H picture into an H x W one:
//   clockwise:         target (c, r) = source (r, H-1-c)
//   counter-clockwise: target (c, r) = source (W-1-r, c)
// Source rows become target columns, so the work goes in square tiles that
// keep the rows read and the rows written in the cache together.
constexpr int tile = 32;

struct Geometry {
    const uchar *source;
    qsizetype sourceStride;
    uchar *target;
    qsizetype targetStride;
    int width;  // of the source
    int height; // of the source
    bool clockwise;

    // Where source pixel (i, j) goes, as target column and row.
    int targetColumn(int, int j) const { return clockwise ? height - 1 - j : j; }
    int targetRow(int i, int) const { return clockwise ? i : width - 1 - i; }
};

template <int Bytes> void turnScalar(const Geometry &g, int i0, int i1, int j0, int j1)
{
    for (int j = j0; j < j1; ++j) {
        const uchar *from = g.source + j * g.sourceStride + qsizetype(i0) * Bytes;
        const int column = g.targetColumn(i0, j);
        for (int i = i0; i < i1; ++i, from += Bytes)
            std::memcpy(g.target + g.targetRow(i, j) * g.targetStride + qsizetype(column) * Bytes,
                        from, Bytes);
    }
}

#if defined(__SSE2__)
// 32-bit pixels in bands of 16 target columns: each step takes 4 pixels
// from each of the band's 16 source rows, transposes them four by four in
// registers and hands each of 4 target rows a whole 64-byte line. When the
// target's lines line up with those 64 bytes the stores bypass the cache
// (a turned picture is written once and not read back soon), which keeps
// the turn near the speed of a plain copy; tiles that store into the cache
// took 3 to 6 times as long as a copy, mostly waiting for target lines.
constexpr int band = 16;

template <bool Stream> inline void put(uchar *to, __m128i pixels)
{
    if constexpr (Stream)
        _mm_stream_si128(reinterpret_cast<__m128i *>(to), pixels);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), pixels);
}

template <bool Stream> void turnBands32(const Geometry &g)
{
    const int targetWidth = g.height;
    const int bands = targetWidth / band;
    const int iEnd = g.width / 4 * 4;
    for (int b = 0; b < bands; ++b) {
        const int c0 = b * band;
        // The source row of each target column of the band, in column order.
        const uchar *rows[band];
        for (int k = 0; k < band; ++k)
            rows[k] = g.source + (g.clockwise ? g.height - 1 - (c0 + k) : c0 + k) * g.sourceStride;
        uchar *const columns = g.target + qsizetype(c0) * 4;
        for (int i = 0; i < iEnd; i += 4) {
            uchar *to[4];
            for (int q = 0; q < 4; ++q)
                to[q] = columns + g.targetRow(i + q, 0) * g.targetStride;
            for (int quarter = 0; quarter < 4; ++quarter) {
                const uchar *const *r = rows + 4 * quarter;
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r[0] + i * 4));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r[1] + i * 4));
                const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r[2] + i * 4));
                const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r[3] + i * 4));
                const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
                const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
                put<Stream>(to[0] + quarter * 16, _mm_unpacklo_epi64(ab0, cd0));
                put<Stream>(to[1] + quarter * 16, _mm_unpackhi_epi64(ab0, cd0));
                put<Stream>(to[2] + quarter * 16, _mm_unpacklo_epi64(ab1, cd1));
                put<Stream>(to[3] + quarter * 16, _mm_unpackhi_epi64(ab1, cd1));
            }
        }
    }
    if constexpr (Stream)
        _mm_sfence(); // the streamed lines are visible before the picture is handed on
    // What the bands leave: the last source columns (fewer than 4) of every
    // band, and the target columns past the last whole band.
    const int covered = bands * band;
    if (iEnd < g.width) {
        const int j0 = g.clockwise ? g.height - covered : 0;
        turnScalar<4>(g, iEnd, g.width, j0, j0 + covered);
    }
    if (covered < targetWidth) {
        const int j0 = g.clockwise ? 0 : covered;
        turnScalar<4>(g, 0, g.width, j0, j0 + targetWidth - covered);
    }
}

void turnPixels32(const Geometry &g)
{
    // Streaming stores need whole, aligned lines: every target row must start
    // on a line, so its 16-pixel bands do too.
    if (reinterpret_cast<std::uintptr_t>(g.target) % 64 == 0 && g.targetStride % 64 == 0)
        turnBands32<true>(g);
    else
        turnBands32<false>(g);
}
#endif

template <int Bytes> void turnTiles(const Geometry &g)
{
    for (int j0 = 0; j0 < g.height; j0 += tile) {
        const int j1 = std::min(j0 + tile, g.height);
        for (int i0 = 0; i0 < g.width; i0 += tile) {
            const int i1 = std::min(i0 + tile, g.width);
            turnScalar<Bytes>(g, i0, i1, j0, j1);
        }
    }
}

// Failed allocations throw rather than give a null picture, which would
// replace the user's picture with nothing.
QImage converted(const QImage &picture, QImage::Format format)
{
    QImage result = picture.convertToFormat(format);
    if (result.isNull())
        throw std::bad_alloc();
    return result;
}

QImage turned(const QImage &picture, bool clockwise)
{
    if (picture.isNull())
        return {};
    // Below one byte a pixel has no address of its own.
    const QImage from = picture.depth() < 8 ? converted(picture, QImage::Format_Indexed8) : picture;
    QImage to = imaging::alignedPicture(from.height(), from.width(), from.format());
    to.setColorTable(from.colorTable());
    to.setColorSpace(from.colorSpace());
    to.setDotsPerMeterX(from.dotsPerMeterY());
    to.setDotsPerMeterY(from.dotsPerMeterX());
    for (const QString &key : from.textKeys())
        to.setText(key, from.text(key));
    const Geometry g{from.constBits(), from.bytesPerLine(), to.bits(), to.bytesPerLine(),
                     from.width(),     from.height(),       clockwise};
    switch (from.depth()) {
    case 8:
        turnTiles<1>(g);
        break;
    case 16:
        turnTiles<2>(g);
        break;
    case 24:
        turnTiles<3>(g);
        break;
    case 32:
#if defined(__SSE2__)
        turnPixels32(g);
#else
        turnTiles<4>(g);
#endif
        break;
    case 64:
        turnTiles<8>(g);
        break;
    case 128:
        turnTiles<16>(g);
        break;
    default:
        return turned(converted(from, QImage::Format_ARGB32), clockwise);
    }
    return to;
}

} // namespace

QImage turnedRight(const QImage &picture) { return turned(picture, true); }
QImage turnedLeft(const QImage &picture) { return turned(picture, false); }

} // namespace korvane
