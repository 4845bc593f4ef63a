#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

namespace korvane {

// The picture formats the viewer saves in, in the order of the save
// dialog's filter: the bitmap first.
enum class PictureFormat { Bmp, Png, Jpeg, Webp };

// The save dialog's filter for pictures, one pair per format.
QString pictureSaveFilter();

// The format of a save: the one the typed extension names, where it names
// one of the formats (in any case), else the one of the chosen filter.
PictureFormat pictureFormatFor(const QString &path, int filter);

// The picture as the canvas shows it: transparent and translucent pixels
// over the canvas's background. A picture without alpha comes back as it
// is. For files that keep no alpha (BMP, JPEG), whose readers would
// otherwise show black where the canvas showed its background.
QImage shownOnBackground(const QImage &picture, const QColor &background);

// The file's bytes. BMP and JPEG hold what the canvas shows; PNG and WebP
// keep the picture's alpha. JPEG and WebP at quality 90. Throws
// PlatformError when the format cannot be written (WebP without Qt's plugin
// for it), std::bad_alloc when memory runs out.
QByteArray encodedPicture(const QImage &picture, PictureFormat format, const QColor &background);

} // namespace korvane
