/*
 * Keeps the window's view of the Windows clipboard. Results from the reader thread reach accept()
 * through the shared link as queued calls, while put() and clear() go through the server thread,
 * and a watchdog timer turns an overdue read into a failure. m_covered is the highest change
 * number already answered for, so a result at or below it is dropped. The queries throw the stored
 * failure message until a later change reads well.
 */
#include "platform/win/win_clipboard.h"

#include "platform/platform_error.h"

namespace korvane::platform::win {

namespace {

QString failureMessage(ReaderThread::Outcome outcome)
{
    switch (outcome) {
    case ReaderThread::Outcome::TooLarge:
        return QStringLiteral("クリップボードの内容が大きすぎるため、読み込めませんでした。");
    case ReaderThread::Outcome::Busy:
        return QStringLiteral(
            "ほかのプログラムがクリップボードを開いたままにしているため、読み込めませんでした。");
    // Missed, and any outcome not named above, gets the message about an owner that does not
    // answer.
    default:
        return QStringLiteral(
            "クリップボードを持っているプログラムが応答しないため、読み込めませんでした。");
    }
}

// How often the window looks whether a read has missed its deadline.
constexpr int watchdogIntervalMs = 250;

} // namespace

std::unique_ptr<WinClipboard> WinClipboard::create()
{
    std::unique_ptr<WinClipboard> clipboard(new WinClipboard);
    // If either thread has no window, the result is null, so callers never get a clipboard with a
    // dead thread.
    if (!clipboard->m_server.running() || !clipboard->m_reader.running())
        return nullptr;
    return clipboard;
}

WinClipboard::WinClipboard()
    : m_link(std::make_shared<Link>()),
      m_reader(m_server.window(), [link = m_link](ReaderThread::Result result) {
          // The mutex stops the destructor from clearing the pointer between this check and the
          // queued call. After the destructor has run, results are dropped here.
          const std::lock_guard lock(link->mutex);
          if (!link->clipboard)
              return;
          QMetaObject::invokeMethod(
              link->clipboard,
              [clipboard = link->clipboard, result = std::move(result)] { clipboard->accept(result); },
              Qt::QueuedConnection);
      })
{
    {
        const std::lock_guard lock(m_link->mutex);
        // The reader's callback sees null until this is set, and drops any result it gets before
        // then.
        m_link->clipboard = this;
    }
    m_watchdog.setInterval(watchdogIntervalMs);
    connect(&m_watchdog, &QTimer::timeout, this, &WinClipboard::checkOverdue);
    m_watchdog.start();
}

WinClipboard::~WinClipboard()
{
    {
        const std::lock_guard lock(m_link->mutex);
        m_link->clipboard = nullptr;
    }
    // Rendering a 4K picture for good takes a fraction of a second.
    m_server.keepAndStop(5000);
}

const ClipboardReading &WinClipboard::current() const
{
    if (!m_failure.isEmpty())
        throw PlatformError(m_failure);
    return m_reading;
}

bool WinClipboard::hasText() { return current().hasText; }
bool WinClipboard::hasPicture() { return current().hasPicture; }
QString WinClipboard::text() { return current().text; }
QImage WinClipboard::picture() { return current().picture; }

bool WinClipboard::readingPending() const
{
    // A reading is pending when the reader has seen a change past m_covered, unless that last
    // change came from our own put.
    return m_reader.changesSeen() > m_covered && !m_reader.lastChangeWasOurs();
}

void WinClipboard::put(const QString &text, const QImage &picture)
{
    // With an empty text and a null picture, an empty text is still offered, so the clipboard
    // holds an item.
    const bool offersText = !text.isEmpty() || picture.isNull();
    if (!m_server.own(text, offersText, picture))
        throw PlatformError(QStringLiteral(
            "ほかのプログラムがクリップボードを使用中のため、書き込めませんでした。"));
    m_reading = ClipboardReading{offersText, !picture.isNull(), offersText ? text : QString(),
                                 picture};
    m_failure.clear();
    // This also covers the change that own() itself caused, so a late reading of the old content
    // is ignored.
    m_covered = m_reader.changesSeen();
}

void WinClipboard::clear()
{
    if (!m_server.clear())
        throw PlatformError(QStringLiteral(
            "ほかのプログラムがクリップボードを使用中のため、空にできませんでした。"));
    m_reading = ClipboardReading{};
    m_failure.clear();
    m_covered = m_reader.changesSeen();
}

void WinClipboard::accept(const ReaderThread::Result &result)
{
    // A reading of a change seen before the window last put, cleared or
    // gave up on a read describes what the clipboard held before.
    if (result.change <= m_covered)
        return;
    // For example, with m_covered at 5, a result for change 7 is taken and m_covered becomes 7. A
    // later result for change 6 is then dropped.
    m_covered = result.change;
    if (result.ours) {
        // What put() offered; the queries already answer with it.
        m_failure.clear();
    } else if (result.outcome == ReaderThread::Outcome::Done) {
        m_reading = result.reading;
        m_failure.clear();
    } else {
        // The slot keeps what it shows; ticks fail until the next change.
        m_failure = failureMessage(result.outcome);
    }
    Q_EMIT readingArrived();
}

void WinClipboard::checkOverdue()
{
    const std::optional<quint64> change = m_reader.overdueChange();
    // After the watchdog fails change 7, its late reader result is dropped by accept, because 7 <=
    // m_covered.
    if (!change || *change <= m_covered)
        return;
    m_covered = *change;
    m_failure = failureMessage(ReaderThread::Outcome::Missed);
    Q_EMIT readingArrived();
}

} // namespace korvane::platform::win
