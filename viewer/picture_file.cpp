#include "viewer/picture_file.h"

#include <QPainter>

#include <new>

namespace korvane {

QImage shownOnBackground(const QImage &picture, const QColor &background)
{
    if (!picture.hasAlphaChannel())
        return picture;
    QImage shown(picture.size(), QImage::Format_RGB32);
    if (shown.isNull())
        throw std::bad_alloc(); // a null picture would be saved in its place
    shown.fill(background);
    QPainter painter(&shown);
    painter.drawImage(0, 0, picture);
    return shown;
}

} // namespace korvane
