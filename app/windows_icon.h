#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

namespace korvane::app {

// The window icon as a Windows icon file, as korvane.rc embeds it in
// korvane.exe: the 32 × 32 design and its 64, 128 and 256 pixel
// renderings (every pixel repeated), each stored as PNG, which Windows
// reads in icon files since Vista.
QByteArray windowsIconFile();

// The pictures of an icon file whose entries are PNG, in file order; empty
// when the file is not one.
QList<QImage> windowsIconImages(const QByteArray &file);

} // namespace korvane::app
