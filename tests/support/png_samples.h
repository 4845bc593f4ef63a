#pragma once

#include <QByteArray>

namespace korvane::testing {

// Picture data for hostile-content tests.
QByteArray validPng();       // a small, well-formed PNG
QByteArray garbagePng();     // a PNG signature followed by noise
QByteArray hugePngHeader();  // well-formed, announcing 40000 x 40000 pixels

} // namespace korvane::testing
