/*
 * Reads the system clipboard through QClipboard into a ClipboardReading and offers korvane's text
 * and picture. Under ReadAfterChange every query answers from one reading, made at the first query
 * after a dataChanged notification; under ReadEveryQuery each query asks the owner directly. A
 * reading checks the password hint first, then takes the text and, for another program's picture,
 * picks one encoded format and decodes it with imaging::readPicture, keeping any refusal message.
 * put and clear set the reading themselves, so no read of korvane's own offer follows.
 */
#include "platform/qt/qt_clipboard.h"

#include "imaging/picture_reader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>

#include <algorithm>

namespace korvane::platform {

namespace {

const QString plainText = QStringLiteral("text/plain");

// Any image/ MIME type counts, as does Qt's internal image type.
bool isPictureFormat(const QString &format)
{
    return format.startsWith(QLatin1String("image/"))
        || format == QLatin1String("application/x-qt-image");
}

const QMimeData *systemData()
{
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

} // namespace

QtClipboard::QtClipboard(Policy policy, QObject *parent) : Clipboard(parent), m_policy(policy)
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        // The reading is made at the next query, so readingArrived fires before anything has been
        // read.
        m_stale = true;
        Q_EMIT readingArrived();
    });
}

const ClipboardReading &QtClipboard::current()
{
    if (m_stale) {
        m_reading = readNow();
        m_stale = false;
    }
    return m_reading;
}

ClipboardReading QtClipboard::readNow()
{
    // Counted on entry, so a read that finds no mime data also counts.
    ++m_readCount;
    ClipboardReading reading;
    const QMimeData *data = systemData();
    if (!data)
        return reading;
    // One format list answers both questions. On X11 each list is a round
    // trip to the owner; QMimeData::hasImage() asks for it once per image
    // format, which against an owner that never answers blocks a minute.
    const QStringList formats = data->formats();
    const QString hint = QString::fromLatin1(passwordHintTarget);
    // Only the hint carrying the secret value, with surrounding whitespace trimmed, makes the
    // reading secret; a hint with any other value is ignored and the content is read as usual.
    if (formats.contains(hint) && data->data(hint).trimmed() == passwordHintSecret) {
        reading.secret = true; // not a byte of it is read
        return reading;
    }
    reading.hasText = formats.contains(plainText);
    // hasPicture rests on the format names alone, so it can stay true with a null picture when no
    // format is decodable or the decode fails.
    reading.hasPicture = std::any_of(formats.cbegin(), formats.cend(), isPictureFormat);
    if (reading.hasText)
        reading.text = data->text();
    if (!reading.hasPicture)
        return reading;
    if (QGuiApplication::clipboard()->ownsClipboard()) {
        reading.picture = qvariant_cast<QImage>(data->imageData()); // ours: no decoding
        return reading;
    }
    // Another program's picture is decoded within korvane's limits, not
    // Qt's (which refuse an 8K picture).
    const QStringList decodable = [] {
        QStringList types;
        for (const QByteArray &type : QImageReader::supportedMimeTypes())
            types << QString::fromLatin1(type);
        return types;
    }();
    QString chosen;
    // PNG is preferred; otherwise the first of the owner's formats that QImageReader supports
    // wins. For example, image/bmp then image/jpeg, with no PNG offered, picks image/bmp when it
    // is supported.
    if (formats.contains(QLatin1String("image/png")))
        chosen = QStringLiteral("image/png");
    for (qsizetype i = 0; chosen.isEmpty() && i < formats.size(); ++i)
        if (decodable.contains(formats[i]))
            chosen = formats[i];
    // No decodable format leaves hasPicture true, a null picture and no refusal.
    if (chosen.isEmpty())
        return reading;
    const imaging::PictureRead read = imaging::readPicture(data->data(chosen));
    reading.picture = read.picture;
    // The message is built from the size and byte count that readPicture reports for the refused
    // picture.
    if (read.refused())
        reading.refusal = imaging::pictureRefusal(QStringLiteral("クリップボードの画像"),
                                                  read.refusedSize, read.refusedBytes);
    return reading;
}

bool QtClipboard::hasText()
{
    if (m_policy == Policy::ReadEveryQuery) {
        const QMimeData *data = systemData();
        return data && data->formats().contains(plainText);
    }
    return current().hasText;
}

bool QtClipboard::hasPicture()
{
    if (m_policy == Policy::ReadEveryQuery) {
        const QMimeData *data = systemData();
        // Unlike the reading, this uses QMimeData::hasImage, which follows Qt's own idea of an
        // image format rather than isPictureFormat.
        return data && data->hasImage();
    }
    return current().hasPicture;
}

QString QtClipboard::text()
{
    if (m_policy == Policy::ReadEveryQuery) {
        ++m_readCount;
        return QGuiApplication::clipboard()->text();
    }
    return current().text;
}

QString QtClipboard::refusal()
{
    // This policy never decodes through readPicture, so there is never a refusal to report.
    if (m_policy == Policy::ReadEveryQuery)
        return {};
    return current().refusal;
}

bool QtClipboard::isSecret()
{
    // Asking the owner on every query has no reading to say it.
    return m_policy == Policy::ReadAfterChange && current().secret;
}

QImage QtClipboard::picture()
{
    if (m_policy == Policy::ReadEveryQuery) {
        ++m_readCount;
        return QGuiApplication::clipboard()->image();
    }
    return current().picture;
}

void QtClipboard::put(const QString &text, const QImage &picture)
{
    auto *data = new QMimeData;
    // Text is offered when it is non-empty or when there is no picture, so an empty put still
    // offers empty text.
    const bool offerText = !text.isEmpty() || picture.isNull();
    if (offerText)
        data->setText(text);
    if (!picture.isNull())
        data->setImageData(picture);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    // We know what we just offered; no need to ask ourselves for it.
    m_reading = ClipboardReading{};
    // The reading mirrors exactly what was offered: a picture put with empty text leaves hasText
    // false.
    m_reading.hasText = offerText;
    m_reading.hasPicture = !picture.isNull();
    m_reading.text = offerText ? text : QString();
    m_reading.picture = picture;
    m_stale = false;
}

void QtClipboard::clear()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    m_reading = ClipboardReading{};
    m_stale = false;
}

} // namespace korvane::platform
