#include "thumbnails/thumbnail_size.h"

#include <QtGlobal>

namespace korvane {

namespace {
// a * b / c to the nearest whole number, at least 1.
int scaledSide(qint64 a, qint64 b, qint64 c)
{
    return int(qMax<qint64>(1, (2 * a * b + c) / (2 * c)));
}
} // namespace

QSize thumbnailSize(QSize picture, QSize box)
{
    if (picture.isEmpty() || box.isEmpty())
        return {};
    if (picture.width() <= box.width() && picture.height() <= box.height())
        return picture;
    // Width-bound when the picture is relatively wider than the box.
    if (qint64(picture.width()) * box.height() >= qint64(picture.height()) * box.width())
        return {box.width(), scaledSide(picture.height(), box.width(), picture.width())};
    return {scaledSide(picture.width(), box.height(), picture.height()), box.height()};
}

} // namespace korvane
