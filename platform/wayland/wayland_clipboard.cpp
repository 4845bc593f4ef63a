#include "platform/wayland/wayland_clipboard.h"

#include "platform/platform_error.h"
#include "platform/wayland/encoded_item.h"
#include "platform/x11/clipboard_rules.h"
#include "platform/x11/holder_link.h"
#include "platform/x11/offer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("korvane-clipboard-holder-wayland"));
    return QFileInfo(path).isExecutable() ? path : QString();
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
    m_served = std::make_shared<EncodedItem>(offersText ? text : QString(), offersText, picture);
    // We know what we offer; no need to read it back.
    m_offered = {};
    m_offered.hasText = offersText;
    m_offered.hasPicture = !picture.isNull();
    m_offered.text = offersText ? text : QString();
    m_offered.picture = picture;
    m_reading = m_offered;
    m_failure.clear();
    m_covered = m_engine->changesSeen();
    m_engine->serve(m_served);
}

void WaylandClipboard::clear()
{
    if (m_engine->broken())
        throw PlatformError(QStringLiteral("クリップボードを空にできませんでした。"));
    m_served.reset();
    m_offered = m_reading = {};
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
        m_reading = m_offered;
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
    if (!m_served || m_engine->ownedContent(x11::holderStartTimeoutMs) != m_served)
        return;
    // The holder gets the item in the X holder's form, with the picture
    // encodings already made, so that it does not encode them again.
    x11::Offer offer(m_served->text(), m_served->offersText(), m_served->picture());
    for (const auto &[mimeType, bytes] : m_served->madePictures())
        offer.adopt(mimeType, {mimeType, bytes});
    x11::startHolder(m_options.holderProgram, offer);
}

} // namespace korvane::platform::wayland
