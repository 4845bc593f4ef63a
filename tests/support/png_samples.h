#pragma once

#include <QByteArray>

namespace korvane::testing {

// Picture data for hostile-content tests.
QByteArray validPng();       // a small, well-formed PNG
QByteArray garbagePng();     // a PNG signature followed by noise
QByteArray hugePngHeader();  // well-formed, announcing 40000 x 40000 pixels
// A PNG whose header declares the size and pixel type given (PNG's bit
// depth and colour type), with hardly any pixel data after it.
QByteArray pngDeclaring(quint32 width, quint32 height, quint8 bitDepth = 8, quint8 colourType = 2);

} // namespace korvane::testing
