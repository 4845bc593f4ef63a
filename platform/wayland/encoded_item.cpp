/*
 * Encodes korvane's item (text, picture or both) lazily, one mime type at a time, and caches each
 * result for every later paste. All text types but STRING share one cached encoding under the key
 * "UTF-8". Encodings that fail are remembered and not retried. m_making serializes the encoding
 * work itself, while m_mutex guards only the cache, so madeCount and madePictures never wait for
 * an encoding. Picture encodings made elsewhere can be taken over with adopt.
 */
#include "platform/wayland/encoded_item.h"

#include "platform/wayland/data_control_rules.h"

#include <QBuffer>
#include <QImageWriter>

namespace korvane::platform::wayland {

namespace {

// The mime types whose text is the UTF-8 encoding: one encoding for all.
bool isUtf8Text(const QByteArray &mimeType)
{
    // STRING is kept under its own key; every other text type maps to the one shared encoding.
    return isTextMimeType(mimeType) && mimeType != "STRING";
}

} // namespace

EncodedItem::EncodedItem(QString text, bool offersText, QImage picture)
    : m_text(std::move(text)), m_offersText(offersText), m_picture(std::move(picture))
{
    // Text types come before picture types in the offered list.
    if (m_offersText)
        m_mimeTypes += textMimeTypes();
    if (!m_picture.isNull())
        m_mimeTypes += pictureMimeTypes();
}

std::optional<QByteArray> EncodedItem::bytes(const QByteArray &mimeType)
{
    if (!m_mimeTypes.contains(mimeType))
        return std::nullopt;
    // The key the encoding is kept under.
    const QByteArray key = isUtf8Text(mimeType) ? QByteArray("UTF-8") : mimeType;
    // Held across the whole encoding: a second paste of the same type waits here, then finds the
    // first one's result in m_made.
    std::lock_guard making(m_making);
    {
        std::lock_guard lock(m_mutex);
        if (const auto found = m_made.constFind(key); found != m_made.cend())
            return *found;
        if (m_failed.contains(key))
            return std::nullopt;
    }
    std::optional<QByteArray> made;
    try {
        made = make(mimeType);
    } catch (...) { // out of memory for the encoding
        made.reset();
    }
    std::lock_guard lock(m_mutex);
    if (!made) {
        // Remembered, so that later pastes of this key fail at once instead of encoding again.
        m_failed.insert(key);
        return std::nullopt;
    }
    m_made.insert(key, *made);
    // Only encodings made here are counted; adopted ones are not.
    ++m_madeCount;
    return made;
}

std::optional<QByteArray> EncodedItem::make(const QByteArray &mimeType) const
{
    if (isTextMimeType(mimeType))
        return encodeText(mimeType, m_text);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The writer's format is the part after "image/", so "image/png" gives "png".
    QImageWriter writer(&buffer, mimeType.mid(int(qstrlen("image/"))));
    if (!writer.write(m_picture))
        return std::nullopt;
    return bytes;
}

int EncodedItem::madeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_madeCount;
}

QList<std::pair<QByteArray, QByteArray>> EncodedItem::madePictures() const
{
    std::lock_guard lock(m_mutex);
    QList<std::pair<QByteArray, QByteArray>> made;
    for (const QByteArray &mimeType : pictureMimeTypes()) {
        if (const auto found = m_made.constFind(mimeType); found != m_made.cend())
            made.append({mimeType, *found});
    }
    return made;
}

void EncodedItem::adopt(const QByteArray &mimeType, const QByteArray &bytes)
{
    // Only offered picture types are adopted; text encodings are always made here.
    if (!isPictureMimeType(mimeType) || !m_mimeTypes.contains(mimeType))
        return;
    std::lock_guard lock(m_mutex);
    m_made.insert(mimeType, bytes);
}

} // namespace korvane::platform::wayland
