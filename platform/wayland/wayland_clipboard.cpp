#include "platform/wayland/wayland_clipboard.h"

#include "platform/holder_link.h"
#include "platform/platform_error.h"

#include <algorithm>

namespace korvane::platform::wayland {

std::unique_ptr<WaylandClipboard> WaylandClipboard::create(const Options &options)
{
    std::unique_ptr<WaylandClipboard> clipboard(new WaylandClipboard(options));
    if (!clipboard->m_engine)
        return nullptr;
    return clipboard;
}

WaylandClipboard::WaylandClipboard(const Options &options) : m_options(options)
{
    if (m_options.holderProgram.isEmpty())
        m_options.holderProgram = defaultHolderProgram();
    m_engine = DataControlEngine::start({options.display, true}, [this](DataControlEngine::Result r) {
        QMetaObject::invokeMethod(
            this, [this, r = std::move(r)] { accept(r); }, Qt::QueuedConnection);
    });
}

WaylandClipboard::~WaylandClipboard()
{
    if (m_engine && !m_engine->broken())
        keepAfterExit();
    m_engine.reset(); // before the members its thread calls back into
}

QString WaylandClipboard::defaultHolderProgram()
{
    return programBeside(QStringLiteral("korvane-clipboard-holder-wayland"));
}

// --- the window's side ------------------------------------------------------

const DataControlEngine::Reading &WaylandClipboard::current() const
{
    if (!m_failure.isEmpty())
        throw PlatformError(m_failure);
    return m_reading;
}

bool WaylandClipboard::hasText() { return current().hasText; }
bool WaylandClipboard::hasPicture() { return current().hasPicture; }
QString WaylandClipboard::text() { return current().text; }
QImage WaylandClipboard::picture() { return current().picture; }
QString WaylandClipboard::refusal() { return current().refusal; }
bool WaylandClipboard::isSecret() { return current().secret; }

void WaylandClipboard::put(const QString &text, const QImage &picture)
{
    if (m_engine->broken())
        throw PlatformError(QStringLiteral("クリップボードに書き込めませんでした。"));
    const bool offersText = !text.isEmpty() || picture.isNull();
    // We know what we offer; no need to read it back.
    m_reading = {};
    m_reading.hasText = offersText;
    m_reading.hasPicture = !picture.isNull();
    m_reading.text = offersText ? text : QString();
    m_reading.picture = picture;
    m_failure.clear();
    m_covered = m_engine->changesSeen();
    auto offer = std::make_shared<Offer>(m_reading.text, offersText, picture);
    m_served = offer;
    m_engine->serve(std::move(offer));
}

void WaylandClipboard::clear()
{
    if (m_engine->broken())
        throw PlatformError(QStringLiteral("クリップボードを空にできませんでした。"));
    m_served.reset();
    m_reading = {};
    m_failure.clear();
    m_covered = m_engine->changesSeen();
    m_engine->clear();
}

void WaylandClipboard::accept(const DataControlEngine::Result &result)
{
    // A reading begun before the window last put or cleared describes what
    // the clipboard held before.
    if (result.epoch != m_engine->epoch())
        return;
    m_covered = std::max(m_covered, result.change);
    switch (result.kind) {
    case DataControlEngine::Kind::Complete:
        m_reading = result.reading;
        m_failure.clear();
        break;
    case DataControlEngine::Kind::Ours:
        if (const auto offer = m_served.lock()) {
            m_reading = {};
            m_reading.hasText = offer->offersText();
            m_reading.hasPicture = offer->offersPicture();
            m_reading.text = offer->text();
            m_reading.picture = offer->picture();
        }
        m_failure.clear();
        break;
    case DataControlEngine::Kind::Failed:
        // The slot keeps what it shows; ticks fail until the next change.
        m_failure = result.failure;
        break;
    }
    Q_EMIT readingArrived();
}

bool WaylandClipboard::readingPending() const
{
    // korvane's own content never counts as a change: put() already told
    // the queries what it holds.
    return m_engine->changesSeen() > m_covered;
}

// --- after korvane ------------------------------------------------------------

void WaylandClipboard::keepAfterExit()
{
    // Only korvane's own item, and only while no other program has taken
    // the clipboard: the compositor confirms the last request first.
    const std::shared_ptr<Offer> served = m_served.lock();
    if (!served || m_engine->ownedContent(holderStartTimeoutMs) != served)
        return;
    // With the encodings already made: the holder does not make them again.
    startHolder(m_options.holderProgram, *served);
}

} // namespace korvane::platform::wayland
