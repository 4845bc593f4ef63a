#include "viewer/rotation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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
// 32-bit pixels, four by four: four source rows are loaded, transposed in
// registers and stored as four target rows.
void turnBlocks32(const Geometry &g, int i0, int i1, int j0, int j1)
{
    const int iEnd = i0 + (i1 - i0) / 4 * 4;
    const int jEnd = j0 + (j1 - j0) / 4 * 4;
    for (int j = j0; j < jEnd; j += 4) {
        const uchar *rows[4];
        for (int k = 0; k < 4; ++k) // clockwise, the lowest row comes first
            rows[k] = g.source + (g.clockwise ? j + 3 - k : j + k) * g.sourceStride;
        const int column = g.clockwise ? g.height - 4 - j : j;
        for (int i = i0; i < iEnd; i += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[0] + i * 4));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[1] + i * 4));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[2] + i * 4));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[3] + i * 4));
            const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
            const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
            const __m128i t[4] = {_mm_unpacklo_epi64(ab0, cd0), _mm_unpackhi_epi64(ab0, cd0),
                                  _mm_unpacklo_epi64(ab1, cd1), _mm_unpackhi_epi64(ab1, cd1)};
            for (int k = 0; k < 4; ++k)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(
                                     g.target + g.targetRow(i + k, j) * g.targetStride + column * 4),
                                 t[k]);
        }
    }
    // What the blocks leave at the right and bottom edges of the tile.
    if (iEnd < i1)
        turnScalar<4>(g, iEnd, i1, j0, j1);
    if (jEnd < j1)
        turnScalar<4>(g, i0, iEnd, jEnd, j1);
}
#endif

template <int Bytes> void turnTiles(const Geometry &g)
{
    for (int j0 = 0; j0 < g.height; j0 += tile) {
        const int j1 = std::min(j0 + tile, g.height);
        for (int i0 = 0; i0 < g.width; i0 += tile) {
            const int i1 = std::min(i0 + tile, g.width);
#if defined(__SSE2__)
            if constexpr (Bytes == 4) {
                turnBlocks32(g, i0, i1, j0, j1);
                continue;
            }
#endif
            turnScalar<Bytes>(g, i0, i1, j0, j1);
        }
    }
}

QImage turned(const QImage &picture, bool clockwise)
{
    if (picture.isNull())
        return {};
    // Below one byte a pixel has no address of its own.
    const QImage from = picture.depth() < 8 ? picture.convertToFormat(QImage::Format_Indexed8)
                                            : picture;
    QImage to(from.height(), from.width(), from.format());
    if (to.isNull())
        return to;
    to.setColorTable(from.colorTable());
    to.setDotsPerMeterX(from.dotsPerMeterY());
    to.setDotsPerMeterY(from.dotsPerMeterX());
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
        turnTiles<4>(g);
        break;
    case 64:
        turnTiles<8>(g);
        break;
    case 128:
        turnTiles<16>(g);
        break;
    default:
        return turned(from.convertToFormat(QImage::Format_ARGB32), clockwise);
    }
    return to;
}

} // namespace

QImage turnedRight(const QImage &picture) { return turned(picture, true); }
QImage turnedLeft(const QImage &picture) { return turned(picture, false); }

} // namespace korvane
