#include "platform/x11/x_clipboard.h"

#include "platform/platform_error.h"
#include "platform/x11/clipboard_rules.h"
#include "platform/x11/holder_link.h"
#include "platform/x11/offer.h"
#include "platform/x11/selection_server.h"

#include <xcb/xfixes.h>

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
    if (!clipboard->m_reader.joinable() || !clipboard->m_server.joinable())
        return nullptr;
    return clipboard;
}

XClipboard::XClipboard()
{
    if (!m_readerLink.ok() || !m_serverLink.ok() || m_readerWake.fd() < 0 || m_serverWake.fd() < 0)
        return;
    if (m_readerLink.watchSelection(m_readerLink.atom("CLIPBOARD")) < 0)
        return;
    m_reader = std::thread([this] { runReader(); });
    m_server = std::thread([this] { runServer(); });
}

XClipboard::~XClipboard()
{
    if (m_server.joinable() && !m_serverBroken)
        keepAfterExit();
    m_stopping = true;
    m_readerWake.wake();
    send({Command::Stop, nullptr, nullptr});
    if (m_reader.joinable())
        m_reader.join();
    if (m_server.joinable())
        m_server.join();
}

// --- the window's side ------------------------------------------------------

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

void XClipboard::put(const QString &text, const QImage &picture)
{
    if (m_serverBroken)
        throw PlatformError(QStringLiteral("クリップボードに書き込めませんでした。"));
    const bool offersText = !text.isEmpty() || picture.isNull();
    auto offer = std::make_shared<Offer>(offersText ? text : QString(), offersText, picture);
    // We know what we offer; no need to read it back.
    m_offered = ClipboardReading{offersText, !picture.isNull(), offersText ? text : QString(), picture};
    m_reading = m_offered;
    m_failure.clear();
    ++m_epoch;
    send({Command::Own, std::move(offer), nullptr});
}

void XClipboard::clear()
{
    if (m_serverBroken)
        throw PlatformError(QStringLiteral("クリップボードを空にできませんでした。"));
    m_offered = m_reading = ClipboardReading{};
    m_failure.clear();
    ++m_epoch;
    send({Command::Clear, nullptr, nullptr});
}

void XClipboard::accept(const Result &result)
{
    // A reading begun before the window last put or cleared describes what
    // the clipboard held before.
    if (result.epoch != m_epoch)
        return;
    switch (result.kind) {
    case Kind::Complete:
        m_reading = result.reading;
        m_failure.clear();
        break;
    case Kind::Ours:
        m_reading = m_offered;
        m_failure.clear();
        break;
    case Kind::Failed:
        // The slot keeps what it shows; ticks fail until the next change.
        m_failure = result.failure;
        break;
    }
    Q_EMIT readingArrived();
}

std::shared_ptr<const Offer> XClipboard::servedOffer() const
{
    std::lock_guard lock(m_mutex);
    return m_served;
}

void XClipboard::send(Command command)
{
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back(std::move(command));
    }
    m_serverWake.wake();
}

void XClipboard::keepAfterExit()
{
    auto kept = std::make_shared<std::promise<std::pair<Kept, std::shared_ptr<Offer>>>>();
    auto answer = kept->get_future();
    send({Command::HandOver, nullptr, kept});
    const Clock::time_point start = Clock::now();
    while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (m_serverBroken || msSince(start) > managerTimeoutMs + 2000)
            return;
    }
    const auto [how, offer] = answer.get();
    if (how == Kept::Unkept && offer)
        startHolder(holderProgram(), *offer);
}

// --- the reader thread --------------------------------------------------------

void XClipboard::runReader()
{
    XLink &link = m_readerLink;
    const xcb_atom_t clipboard = link.atom("CLIPBOARD");
    const int ownerChanged = link.xfixesFirstEvent() + XCB_XFIXES_SELECTION_NOTIFY;
    bool changed = true; // what the clipboard holds at start
    SelectionReader reader(
        link, m_readerWake.fd(),
        [&](const xcb_generic_event_t *event) {
            if (eventType(event) != ownerChanged)
                return false;
            changed = true;
            return true; // the answers would mix two owners' content
        },
        [this] { return m_stopping.load(); });

    auto publish = [this](Result result) {
        QMetaObject::invokeMethod(
            this, [this, result = std::move(result)] { accept(result); }, Qt::QueuedConnection);
    };

    Clock::time_point firstChange = Clock::now(), lastChange = firstChange;
    while (!m_stopping) {
        const qint64 settle = changed ? settleTimeLeft(msSince(firstChange), msSince(lastChange)) : -1;
        if (changed && settle <= 0) {
            changed = false;
            const quint64 epoch = m_epoch;
            xcb_connection_t *c = link.connection();
            Reply<xcb_get_selection_owner_reply_t> owner(
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
            if (owner && owner->owner == m_serverLink.window()) {
                publish({epoch, Kind::Ours, {}, {}});
                continue;
            }
            ClipboardReading reading;
            SelectionReader::Outcome outcome;
            try {
                outcome = reader.read(clipboard, reading);
            } catch (...) { // out of memory for what the owner sent
                reading = {};
                outcome = SelectionReader::Outcome::TooLarge;
            }
            if (outcome == SelectionReader::Outcome::Abandoned) {
                firstChange = lastChange = Clock::now();
                continue;
            }
            if (outcome == SelectionReader::Outcome::Done)
                publish({epoch, Kind::Complete, std::move(reading), {}});
            else
                publish({epoch, Kind::Failed, {}, failureMessage(outcome)});
            if (outcome == SelectionReader::Outcome::Broken)
                return;
            continue;
        }
        Event event;
        const XLink::Wait waited = link.next(settle, m_readerWake.fd(), event);
        if (waited == XLink::Wait::Broken) {
            publish({m_epoch, Kind::Failed, {}, failureMessage(SelectionReader::Outcome::Broken)});
            return;
        }
        if (waited == XLink::Wait::Event && eventType(event.get()) == ownerChanged) {
            lastChange = Clock::now();
            if (!changed)
                firstChange = lastChange;
            changed = true;
        }
    }
}

// --- the server thread --------------------------------------------------------

void XClipboard::runServer()
{
    XLink &link = m_serverLink;
    SelectionServer server(link, [this] { m_serverWake.wake(); });
    std::shared_ptr<std::promise<std::pair<Kept, std::shared_ptr<Offer>>>> handingOver;
    Clock::time_point handOverStart;
    auto handedOver = [&](Kept how) {
        handingOver->set_value({how, server.offer()});
        handingOver.reset();
    };

    for (;;) {
        std::deque<Command> commands;
        {
            std::lock_guard lock(m_mutex);
            commands.swap(m_commands);
        }
        for (Command &command : commands) {
            switch (command.what) {
            case Command::Own:
                server.own(std::move(command.offer));
                break;
            case Command::Clear:
                server.clear();
                break;
            case Command::HandOver:
                handingOver = std::move(command.kept);
                handOverStart = Clock::now();
                if (!server.owns())
                    handedOver(Kept::NotOwned);
                else if (!server.askManagerToSave())
                    handedOver(Kept::Unkept);
                break;
            case Command::Stop:
                if (handingOver)
                    handedOver(Kept::Unkept);
                return;
            }
        }
        {
            std::lock_guard lock(m_mutex);
            m_served = server.owns() ? server.offer() : nullptr;
        }
        if (handingOver) {
            if (server.handOver() == SelectionServer::HandOver::Saved)
                handedOver(Kept::ByManager);
            else if (server.handOver() == SelectionServer::HandOver::Refused
                     || msSince(handOverStart) >= managerTimeoutMs)
                handedOver(Kept::Unkept);
        }

        qint64 timeout = server.msUntilStall();
        if (handingOver) {
            const qint64 left = std::max<qint64>(0, managerTimeoutMs - msSince(handOverStart));
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        Event event;
        switch (link.next(timeout, m_serverWake.fd(), event)) {
        case XLink::Wait::Event:
            try {
                server.handle(event.get());
            } catch (...) {
                // Out of memory for one request: the requestor gets nothing.
            }
            break;
        case XLink::Wait::Woken:
            try {
                server.madeData();
            } catch (...) {
            }
            break;
        case XLink::Wait::Timeout:
            server.dropStalled();
            break;
        case XLink::Wait::Broken:
            // Nothing can be served any more; put() and clear() now fail.
            m_serverBroken = true;
            if (handingOver)
                handedOver(Kept::Unkept);
            return;
        }
    }
}

} // namespace korvane::platform::x11
