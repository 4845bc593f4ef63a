/*
 * Picks the format of a saved picture and produces the file's bytes. The path's suffix, or else
 * the save dialog's filter index, chooses the format. PNG goes to the project's PNG encoder, and
 * the other formats go through QImageWriter into an in-memory buffer. BMP and JPEG are first
 * composited onto the canvas background. Failures are thrown as exceptions rather than returned as
 * empty bytes.
 */
#include "viewer/picture_file.h"

#include "imaging/png_writer.h"
#include "platform/platform_error.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

#include <new>

namespace korvane {

namespace {

constexpr int lossyQuality = 90;

QByteArray writtenByQt(const QImage &picture, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // A missing format plugin gets its own message; any other failure carries the writer's own
    // error text.
    if (!writer.write(picture))
        throw platform::PlatformError(
            writer.error() == QImageWriter::UnsupportedFormatError
                ? QStringLiteral("この環境には %1 形式で保存する Qt のプラグインがありません"
                                 "（Debian では qt6-image-formats-plugins）。")
                      .arg(QString::fromLatin1(format))
                : QStringLiteral("画像を %1 形式にできませんでした。\n%2")
                      .arg(QString::fromLatin1(format), writer.errorString()));
    return bytes;
}

} // namespace

QString pictureSaveFilter()
{
    // Pairs are separated by '|', and each pair's index is the filter number pictureFormatFor
    // reads: 0 BMP, 1 PNG, 2 JPEG, 3 WebP.
    return QStringLiteral("ビットマップ(*.bmp)|*.bmp|PNG (*.png)|*.png|JPEG (*.jpg *.jpeg)|*.jpg *.jpeg"
                          "|WebP (*.webp)|*.webp");
}

PictureFormat pictureFormatFor(const QString &path, int filter)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("bmp"))
        return PictureFormat::Bmp;
    if (suffix == QLatin1String("png"))
        return PictureFormat::Png;
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return PictureFormat::Jpeg;
    if (suffix == QLatin1String("webp"))
        return PictureFormat::Webp;
    // The suffix wins over the filter. "a.PNG" with filter 2 gives Png; "a.gif" with filter 2
    // gives Jpeg; an unknown filter index gives Bmp.
    switch (filter) {
    case 1:
        return PictureFormat::Png;
    case 2:
        return PictureFormat::Jpeg;
    case 3:
        return PictureFormat::Webp;
    default:
        return PictureFormat::Bmp;
    }
}

QImage shownOnBackground(const QImage &picture, const QColor &background)
{
    if (!picture.hasAlphaChannel())
        return picture;
    QImage shown(picture.size(), QImage::Format_RGB32);
    if (shown.isNull())
        throw std::bad_alloc(); // a null picture would be saved in its place
    // The RGB32 target has no alpha. Filling it first and then drawing with the painter's default
    // source-over mode blends translucent pixels onto the background.
    shown.fill(background);
    QPainter painter(&shown);
    painter.drawImage(0, 0, picture);
    return shown;
}

QByteArray encodedPicture(const QImage &picture, PictureFormat format, const QColor &background)
{
    switch (format) {
    case PictureFormat::Png:
        return imaging::encodePng(picture);
    case PictureFormat::Jpeg:
        return writtenByQt(shownOnBackground(picture, background), "JPEG", lossyQuality);
    case PictureFormat::Webp:
        return writtenByQt(picture, "WEBP", lossyQuality);
    case PictureFormat::Bmp:
        break;
    }
    // A quality of -1 leaves the writer's default.
    return writtenByQt(shownOnBackground(picture, background), "BMP", -1);
}

} // namespace korvane
