/*
 * Reads the system clipboard through QClipboard and keeps the result in m_reading. A dataChanged
 * notification marks the reading stale, so the next query reads again; under ReadEveryQuery every
 * query reads. put and clear set the reading from what was offered rather than asking the owner.
 */
#include "platform/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace korvane::platform {

namespace {
const QString plainText = QStringLiteral("text/plain");
}

QtClipboard::QtClipboard(Policy policy, QObject *parent) : QObject(parent), m_policy(policy)
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { m_stale = true; });
}

const QtClipboard::Reading &QtClipboard::current()
{
    // Under ReadEveryQuery each of hasText, hasPicture, text and picture makes a full read and
    // adds one to m_readCount.
    if (m_stale || m_policy == Policy::ReadEveryQuery) {
        m_reading = readNow();
        m_stale = false;
    }
    return m_reading;
}

QtClipboard::Reading QtClipboard::readNow()
{
    ++m_readCount;
    Reading reading;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return reading;
    // One format list for both questions: on X11 each list is a round trip.
    reading.hasText = data->formats().contains(plainText);
    reading.hasPicture = data->hasImage();
    if (reading.hasText)
        reading.text = data->text();
    if (reading.hasPicture)
        reading.picture = qvariant_cast<QImage>(data->imageData());
    return reading;
}

bool QtClipboard::hasText() { return current().hasText; }
bool QtClipboard::hasPicture() { return current().hasPicture; }
QString QtClipboard::text() { return current().text; }
QImage QtClipboard::picture() { return current().picture; }

void QtClipboard::put(const QString &text, const QImage &picture)
{
    auto *data = new QMimeData;
    // Text is offered when it is non-empty or when there is no picture, so put with empty text and
    // a null image still offers empty text.
    const bool offerText = !text.isEmpty() || picture.isNull();
    if (offerText)
        data->setText(text);
    if (!picture.isNull())
        data->setImageData(picture);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    // We know what we just offered; no need to ask ourselves for it.
    m_reading = Reading{offerText, !picture.isNull(), offerText ? text : QString(), picture};
    m_stale = false;
}

void QtClipboard::clear()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    m_reading = Reading{};
    m_stale = false;
}

} // namespace korvane::platform
