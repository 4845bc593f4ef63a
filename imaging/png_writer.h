#pragma once

#include <QByteArray>
#include <QImage>

namespace korvane::imaging {

// The picture as a PNG file that keeps every pixel as the picture shows it,
// that is as Qt converts it to straight (not premultiplied) alpha:
// - 8-bit colour as RGB, or RGBA when any pixel is not fully opaque;
//   premultiplied pixels unpremultiplied by Qt's own conversion;
// - colour deeper than 8 bits (30-bit, 64-bit) with 16 bits a channel;
//   floating-point pixels too, clamped to 0..1 as PNG has no room for more;
// - indexed pictures with their palette (and its transparency), grey ones
//   as grey, 8 or 16 bits.
// A colour space other than sRGB travels as its ICC profile, the resolution
// as pHYs. Built for speed: deflate at libdeflate's fastest levels, rows
// filtered only when that pays (photographs), noise stored as it is; on 4K
// pictures a quarter of the CPU time of Qt's writer or less, and a smaller
// file on screenshots and photographs.
// A null picture gives an empty array. Throws std::bad_alloc when memory
// runs out. Any thread.
QByteArray encodePng(const QImage &picture);

} // namespace korvane::imaging
