/*
 * Holds a clipboard item (a text, a picture, or formats that arrived ready) together with the
 * encodings made from it on demand. Made bytes are keyed by keyOf: ready items by the format
 * itself, all others by encodingOf(format), so formats that share an encoding also share the made
 * bytes. A caller asks through data, which answers Ready, NotMade or Failed; on NotMade it claims
 * the key, which only one caller can hold, and then calls make, which stores the bytes or records
 * the failure and releases the claim. m_made, m_failed, m_claimed and m_madeCount are shared under
 * m_mutex, while the encoding itself runs outside the lock.
 */
#include "platform/offer.h"

#include "imaging/png_writer.h"
#include "platform/clipboard_formats.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <new>

namespace korvane::platform {

// For a text from the program itself, m_hasString makes textSource and latin1Text read m_text
// instead of the made UTF-8; the picture is offered whenever it is not null.
Offer::Offer(QString text, bool offersText, QImage picture)
    : m_text(std::move(text)), m_hasString(true), m_offersText(offersText),
      m_offersPicture(!picture.isNull()), m_picture(std::move(picture))
{
    if (m_offersText)
        m_formats += servedTextFormats();
    if (m_offersPicture)
        m_formats += servedPictureFormats();
}

// Built by readOffer: only UTF-8, STRING and served picture encodings are kept. Text is offered
// only when its UTF-8 arrived, and a picture only when pixels or one of its encodings arrived.
Offer::Offer(bool offersText, bool offersPicture, QImage picture, const Encodings &encodings)
    : m_picture(std::move(picture))
{
    for (const auto &[encoding, bytes] : encodings) {
        if (encoding == utf8Encoding || encoding == "STRING"
            || servedPictureFormats().contains(encoding))
            m_made.insert(encoding, bytes);
    }
    m_offersText = offersText && m_made.contains(utf8Encoding);
    const auto &pictureFormats = servedPictureFormats();
    const bool encoded = std::any_of(pictureFormats.cbegin(), pictureFormats.cend(),
                                     [this](const QByteArray &f) { return m_made.contains(f); });
    m_offersPicture = offersPicture && (!m_picture.isNull() || encoded);
    if (m_offersText)
        m_formats += servedTextFormats();
    if (m_offersPicture)
        m_formats += servedPictureFormats();
}

// Ready formats are served exactly as received; a repeated format keeps its first data.
Offer::Offer(QList<std::pair<QByteArray, Data>> ready) : m_ready(true)
{
    for (auto &[format, data] : ready) {
        if (m_formats.contains(format))
            continue;
        m_formats.append(format);
        m_types.insert(format, data.type);
        m_made.insert(format, std::move(data.bytes));
    }
}

QByteArray Offer::keyOf(const QByteArray &format) const
{
    return m_ready ? format : encodingOf(format);
}

Offer::State Offer::data(const QByteArray &format, Data &data) const
{
    if (!offers(format))
        return State::Failed;
    const QByteArray key = keyOf(format);
    std::lock_guard lock(m_mutex);
    if (m_failed.contains(key))
        return State::Failed;
    const auto found = m_made.constFind(key);
    if (found == m_made.cend())
        return State::NotMade;
    data.type = m_ready ? m_types.value(format) : servedType(format);
    data.bytes = *found;
    return State::Ready;
}

bool Offer::claim(const QByteArray &format)
{
    if (!offers(format))
        return false;
    const QByteArray key = keyOf(format);
    std::lock_guard lock(m_mutex);
    // A key that is already made, failed, or being made is refused, so each key is made at most
    // once.
    if (m_made.contains(key) || m_failed.contains(key) || m_claimed.contains(key))
        return false;
    m_claimed.insert(key);
    return true;
}

QString Offer::textSource() const
{
    if (m_hasString)
        return m_text;
    std::lock_guard lock(m_mutex);
    return QString::fromUtf8(m_made.value(utf8Encoding));
}

// Latin-1 is asked for by few programs, and a text all ASCII is those very
// bytes in UTF-8: it shares them rather than keeping the text twice. Else the
// holder, which keeps the text only as UTF-8, converts it piece by piece, so
// that no UTF-16 copy of the whole text (twice its size) is ever made.
QByteArray Offer::latin1Text() const
{
    QByteArray utf8;
    {
        std::lock_guard lock(m_mutex);
        utf8 = m_made.value(utf8Encoding);
    }
    // Example: "abc" has every byte below 0x80, so the UTF-8 bytes are returned as they are. An
    // empty text skips this shortcut.
    if (!utf8.isEmpty() && std::all_of(utf8.cbegin(), utf8.cend(),
                                       [](char c) { return uchar(c) < 0x80; }))
        return utf8;
    if (m_hasString)
        return m_text.toLatin1();
    constexpr qsizetype piece = qsizetype(1) << 20;
    QByteArray latin1;
    latin1.reserve(utf8.size());
    for (qsizetype at = 0, end = 0; at < utf8.size(); at = end) {
        end = qMin(at + piece, utf8.size());
        // Pieces end before a character's first byte, never inside it.
        while (end < utf8.size() && end > at + 1 && (uchar(utf8[end]) & 0xc0) == 0x80)
            --end;
        latin1 += QString::fromUtf8(QByteArrayView(utf8).sliced(at, end - at)).toLatin1();
    }
    latin1.squeeze();
    return latin1;
}

QImage Offer::pictureSource() const
{
    if (!m_picture.isNull())
        return m_picture;
    // Only the holder keeps a picture encoded alone; it decodes it when a
    // paste asks for another format.
    QByteArray encoded;
    QByteArray format;
    {
        std::lock_guard lock(m_mutex);
        for (const QByteArray &f : servedPictureFormats()) {
            if (m_made.contains(f)) {
                encoded = m_made.value(f);
                // The MIME subtype, for example "png" for image/png, is passed to QImage as the
                // format to decode.
                format = f.mid(int(qstrlen("image/")));
                break;
            }
        }
    }
    return encoded.isEmpty() ? QImage() : QImage::fromData(encoded, format.constData());
}

void Offer::make(const QByteArray &format)
{
    const QByteArray key = keyOf(format);
    QByteArray bytes;
    bool made = false;
    try {
        if (m_ready) {
            made = false; // only what came along is served
        } else if (format == "STRING" && m_offersText) {
            bytes = latin1Text();
            made = true;
        } else if (isServedTextFormat(format) && m_offersText) {
            bytes = encodeText(format, textSource());
            made = true;
        } else if (format == "image/png" && m_offersPicture) {
            bytes = imaging::encodePng(pictureSource());
            made = !bytes.isEmpty();
        } else if (servedPictureFormats().contains(format) && m_offersPicture) {
            const QImage picture = pictureSource();
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, format.mid(int(qstrlen("image/"))));
            made = !picture.isNull() && writer.write(picture);
        }
    } catch (const std::bad_alloc &) {
        made = false; // that format is refused; the others are still served
    }
    // Under the lock the claim ends and the result is recorded; a recorded failure makes claim and
    // data refuse that key from then on.
    std::lock_guard lock(m_mutex);
    m_claimed.remove(key);
    if (made) {
        m_made.insert(key, std::move(bytes));
        ++m_madeCount;
    } else {
        m_failed.insert(key);
    }
}

int Offer::madeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_madeCount;
}

QByteArray Offer::utf8Text() const
{
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_made.constFind(utf8Encoding);
        if (found != m_made.cend())
            return *found;
    }
    // Encoded from m_text only when no UTF-8 was made; for an offer built from encodings, m_text
    // is empty.
    return m_text.toUtf8();
}

// Copied under the lock, so a make that runs at the same time cannot change the list while
// writeOffer walks it.
Offer::Encodings Offer::encodings() const
{
    std::lock_guard lock(m_mutex);
    Encodings list;
    for (auto it = m_made.cbegin(); it != m_made.cend(); ++it)
        list.append({it.key(), it.value()});
    return list;
}

} // namespace korvane::platform
