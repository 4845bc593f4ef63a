#include "platform/x11/x_clipboard.h"

#include "platform/platform_error.h"
#include "platform/x11/exit_hand_over.h"
#include "platform/x11/holder_link.h"
#include "platform/x11/offer.h"

namespace korvane::platform::x11 {

namespace {

QString failureMessage(SelectionReader::Outcome outcome)
{
    switch (outcome) {
    case SelectionReader::Outcome::TooLarge:
        return QStringLiteral("クリップボードの内容が大きすぎるため、読み込めませんでした。");
    case SelectionReader::Outcome::Broken:
        return QStringLiteral("クリップボードに接続できなくなりました。");
    default:
        return QStringLiteral(
            "クリップボードを持っているプログラムが応答しないため、読み込めませんでした。");
    }
}

} // namespace

std::unique_ptr<XClipboard> XClipboard::create()
{
    std::unique_ptr<XClipboard> clipboard(new XClipboard);
    if (!clipboard->m_server.running() || !clipboard->m_reader.running())
        return nullptr;
    return clipboard;
}

XClipboard::XClipboard()
    : m_reader(m_server.window(), [this](ReaderThread::Result result) {
          QMetaObject::invokeMethod(
              this, [this, result = std::move(result)] { accept(result); }, Qt::QueuedConnection);
      })
{
}

XClipboard::~XClipboard()
{
    keepAfterExit(m_server, holderProgram());
}

const ClipboardReading &XClipboard::current() const
{
    if (!m_failure.isEmpty())
        throw PlatformError(m_failure);
    return m_reading;
}

bool XClipboard::hasText() { return current().hasText; }
bool XClipboard::hasPicture() { return current().hasPicture; }
QString XClipboard::text() { return current().text; }
QImage XClipboard::picture() { return current().picture; }
QString XClipboard::refusal() { return current().refusal; }
bool XClipboard::isSecret() { return current().secret; }

bool XClipboard::readingPending() const
{
    // korvane's own taking of the clipboard comes back as a change too, but
    // put() already told the queries what it holds.
    return m_reader.changesSeen() > m_covered && !m_reader.lastChangeWasOurs();
}

void XClipboard::put(const QString &text, const QImage &picture)
{
    if (m_server.broken())
        throw PlatformError(QStringLiteral("クリップボードに書き込めませんでした。"));
    const bool offersText = !text.isEmpty() || picture.isNull();
    // We know what we offer; no need to read it back.
    m_offered = ClipboardReading{};
    m_offered.hasText = offersText;
    m_offered.hasPicture = !picture.isNull();
    m_offered.text = offersText ? text : QString();
    m_offered.picture = picture;
    m_reading = m_offered;
    m_failure.clear();
    m_covered = m_reader.changesSeen();
    m_server.own(std::make_shared<Offer>(m_offered.text, offersText, picture));
}

void XClipboard::clear()
{
    if (m_server.broken())
        throw PlatformError(QStringLiteral("クリップボードを空にできませんでした。"));
    m_offered = m_reading = ClipboardReading{};
    m_failure.clear();
    m_covered = m_reader.changesSeen();
    m_server.clear();
}

void XClipboard::accept(const ReaderThread::Result &result)
{
    // A reading of a change seen before the window last put or cleared (or
    // before a reading already accepted) describes what the clipboard held
    // before. Only the end of the connection always counts.
    if (result.change <= m_covered && result.outcome != SelectionReader::Outcome::Broken)
        return;
    m_covered = std::max(m_covered, result.change);
    if (result.ours) {
        m_reading = m_offered;
        m_failure.clear();
    } else if (result.outcome == SelectionReader::Outcome::Done) {
        m_reading = result.reading;
        m_failure.clear();
    } else {
        // The slot keeps what it shows; ticks fail until the next change.
        m_failure = failureMessage(result.outcome);
    }
    Q_EMIT readingArrived();
}

} // namespace korvane::platform::x11
