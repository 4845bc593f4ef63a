/*
 * Names the formats korvane serves its item in, and converts its text for each one. The format
 * lists are built once and returned by reference; the helpers answer by format name alone.
 */
#include "platform/clipboard_formats.h"

namespace korvane::platform {

const QList<QByteArray> &servedTextFormats()
{
    static const QList<QByteArray> formats{"text/plain;charset=utf-8", "text/plain", "UTF8_STRING",
                                           "TEXT", "STRING"};
    return formats;
}

const QList<QByteArray> &servedPictureFormats()
{
    static const QList<QByteArray> formats{"image/png", "image/bmp"};
    return formats;
}

bool isServedTextFormat(const QByteArray &format) { return servedTextFormats().contains(format); }

QByteArray encodingOf(const QByteArray &format)
{
    // "TEXT", "UTF8_STRING" and both text/plain names all give "UTF-8". "STRING" gives "STRING",
    // and a non-text format like image/png gives itself.
    return isServedTextFormat(format) && format != "STRING" ? utf8Encoding : format;
}

QByteArray encodeText(const QByteArray &format, const QString &text)
{
    // Every format but STRING gets UTF-8, whether or not it is a text format.
    return format == "STRING" ? text.toLatin1() : text.toUtf8();
}

QByteArray servedType(const QByteArray &format)
{
    // TEXT is served with UTF-8 bytes, so it is labelled as such.
    return format == "TEXT" ? QByteArray("UTF8_STRING") : format;
}

} // namespace korvane::platform
