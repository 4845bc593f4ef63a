#pragma once

#include <QImage>

namespace korvane::imaging {

// A picture whose pixels start on a 64-byte cache line, for code that fills
// whole lines with streaming stores (QImage's own buffers start 16 or 32
// bytes into a line). Rows are as long as QImage makes them, so the picture
// travels like any other. Large pictures sit in memory advised for huge
// pages: one TLB entry covers 2 MB of rows instead of 4 KB.
// The pixels are not initialised. Any thread; the memory is returned when
// the last copy of the picture goes, on whatever thread that is.
// Throws std::bad_alloc when the memory cannot be had (also for sizes no
// address space holds); an empty size or an invalid format gives a null
// picture.
QImage alignedPicture(int width, int height, QImage::Format format);

} // namespace korvane::imaging
