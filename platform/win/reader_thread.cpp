/*
 * Keeps the reader thread's state and logic in a shared Core, driven by the window procedure given
 * to WindowThread. WM_CLIPBOARDUPDATE goes to changed() and the settle timer to settle(). The
 * change counter, lastOurs and the overdue-read fields are atomics that other threads read without
 * locks; the burst bookkeeping is touched only on the reader thread. settle() waits out a burst,
 * then read() copies the text and the best picture format. The Result goes to publish, tagged with
 * the change count taken before reading.
 */
#include "platform/win/reader_thread.h"

#include "platform/win/clipboard_rules.h"

#include <QBuffer>
#include <QImageReader>

#include <chrono>

namespace korvane::platform::win {

namespace {

// Timer id shared by schedule(), settle() and the window procedure's match.
constexpr UINT_PTR settleTimer = 1;

qint64 nowMs()
{
    // Steady clock, so wall-clock adjustments never move a deadline.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QImage decodePicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage picture;
    // A failed decode yields a null image, not a partial one.
    if (!reader.read(&picture))
        return {};
    return picture;
}

} // namespace

struct ReaderThread::Core {
    HWND ours = nullptr;
    Publish publish;
    // Starts at 1: the content present at start counts as the first change, as `unread = true`
    // below does.
    std::atomic<quint64> changes{1};
    std::atomic<bool> lastOurs{false};
    // The read under way: its change (0 when none), when it began and when
    // the owner last answered, in steady milliseconds.
    std::atomic<quint64> reading{0};
    std::atomic<qint64> readStart{0};
    std::atomic<qint64> progress{0};
    // Thread only: the burst of changes waiting to be read.
    qint64 firstUnread = 0;
    qint64 lastUnread = 0;
    bool unread = true; // the content at start

    UINT pngFormat = RegisterClipboardFormatW(L"PNG");
    UINT mimePngFormat = RegisterClipboardFormatW(L"image/png");

    void changed(HWND window)
    {
        ++changes;
        // Taken at each notification, so lastOurs reflects only the latest change.
        lastOurs = GetClipboardOwner() == ours;
        const qint64 now = nowMs();
        // Only the first change of a burst sets firstUnread; later ones move lastUnread alone, so
        // the 200 ms cap counts from the burst's start.
        if (!unread)
            firstUnread = now;
        lastUnread = now;
        unread = true;
        schedule(window);
    }

    void schedule(HWND window)
    {
        const qint64 now = nowMs();
        const qint64 left = settleTimeLeft(now - firstUnread, now - lastUnread);
        // Reusing the timer id replaces any pending timer. The interval is floored at
        // USER_TIMER_MINIMUM, so a zero or negative remainder still fires.
        SetTimer(window, settleTimer, UINT(qMax<qint64>(left, USER_TIMER_MINIMUM)), nullptr);
    }

    void settle(HWND window)
    {
        const qint64 now = nowMs();
        // A later change has moved lastUnread since the timer was set, so the timer is rearmed for
        // the rest.
        if (unread && settleTimeLeft(now - firstUnread, now - lastUnread) > 0) {
            schedule(window);
            return;
        }
        KillTimer(window, settleTimer);
        if (!unread)
            return;
        // Cleared before reading, so a change seen after this starts a new burst and gets its own
        // read.
        unread = false;
        // Taken before reading; any later change has a higher number, so the window can tell this
        // result is stale.
        const quint64 change = changes;
        Result result = read(window, change);
        result.change = change;
        publish(std::move(result));
    }

    void answered() { progress = nowMs(); }

    // One format's bytes; false when they are too many.
    bool fetch(UINT format, QByteArray &bytes)
    {
        HANDLE data = GetClipboardData(format); // may wait for a delayed rendering
        // Marks progress even when no data came, so the step deadline restarts after each answer
        // from the owner.
        answered();
        if (!data)
            return true;
        const SIZE_T size = GlobalSize(data);
        // Checked before copying, so an oversized format is refused without allocating it.
        if (qint64(size) > maxTransferBytes)
            return false;
        if (const void *memory = GlobalLock(data)) {
            bytes = QByteArray(static_cast<const char *>(memory), qsizetype(size));
            GlobalUnlock(data);
        }
        return true;
    }

    Result read(HWND window, quint64 change)
    {
        Result result{change, false, Outcome::Done, {}};
        HWND owner = GetClipboardOwner();
        // Korvane's own item is reported as ours without opening the clipboard.
        if (owner && owner == ours) {
            result.ours = true;
            return result;
        }
        readStart = progress = nowMs();
        // Set after the times, so overdueChange() never pairs this change with an earlier read's
        // start.
        reading = change;
        struct Idle {
            Core &core;
            // Clears `reading` on every return path, so a finished read never looks overdue.
            ~Idle() { core.reading = 0; }
        } idle{*this};

        // A frozen owner fails here, with the clipboard not yet open.
        if (owner && !answers(owner, int(readStepTimeoutMs))) {
            result.outcome = Outcome::Missed;
            return result;
        }
        answered();
        // Another program may hold it open a moment.
        const qint64 openBy = nowMs() + readStepTimeoutMs;
        // Retried every takeRetryMs for up to readStepTimeoutMs; a clipboard held longer gives
        // Busy.
        while (!OpenClipboard(window)) {
            if (nowMs() >= openBy) {
                result.outcome = Outcome::Busy;
                return result;
            }
            Sleep(DWORD(takeRetryMs));
        }
        QByteArray text, picture;
        {
            struct Closer {
                // Closes the clipboard on every exit from this block, the early returns included.
                ~Closer() { CloseClipboard(); }
            } closer;
            // Checked again with the clipboard open: the owner may have changed since the first
            // check.
            if (GetClipboardOwner() == ours) {
                result.ours = true;
                return result;
            }
            result.reading.hasText = IsClipboardFormatAvailable(CF_UNICODETEXT);
            QList<PictureFormat> offered;
            if (IsClipboardFormatAvailable(pngFormat))
                offered << PictureFormat::Png;
            if (IsClipboardFormatAvailable(mimePngFormat))
                offered << PictureFormat::MimePng;
            if (IsClipboardFormatAvailable(CF_DIBV5))
                offered << PictureFormat::DibV5;
            if (IsClipboardFormatAvailable(CF_DIB))
                offered << PictureFormat::Dib;
            const PictureFormat pictureFormat = pickPictureFormat(offered);
            result.reading.hasPicture = pictureFormat != PictureFormat::None;
            // Text is fetched first; if either format is too large the whole read fails with
            // TooLarge and no partial content.
            if (result.reading.hasText && !fetch(CF_UNICODETEXT, text)) {
                result.outcome = Outcome::TooLarge;
                return result;
            }
            UINT format = 0;
            switch (pictureFormat) {
            case PictureFormat::Png: format = pngFormat; break;
            case PictureFormat::MimePng: format = mimePngFormat; break;
            case PictureFormat::DibV5: format = CF_DIBV5; break;
            case PictureFormat::Dib: format = CF_DIB; break;
            case PictureFormat::None: break;
            }
            if (format && !fetch(format, picture)) {
                result.outcome = Outcome::TooLarge;
                return result;
            }
            // Only bitmaps need a file header to be decoded; PNG bytes decode as they are.
            if (format == CF_DIBV5 || format == CF_DIB)
                picture = bmpFileFromDib(picture);
        }
        // Decoded with the clipboard closed again.
        result.reading.text = textFromUnicodeText(text);
        if (!picture.isEmpty())
            result.reading.picture = decodePicture(picture);
        return result;
    }
};

ReaderThread::ReaderThread(HWND ours, Publish publish)
    : m_core(std::make_shared<Core>()),
      m_thread([core = m_core](HWND window, UINT message, WPARAM w,
                               LPARAM) -> std::optional<LRESULT> {
          // Runs on the reader thread; returning nullopt leaves other messages to WindowThread.
          if (message == WM_CLIPBOARDUPDATE) {
              core->changed(window);
              return 0;
          }
          if (message == WM_TIMER && w == settleTimer) {
              core->settle(window);
              return 0;
          }
          return std::nullopt;
      })
{
    m_core->ours = ours;
    m_core->publish = std::move(publish);
    // Without a running thread no listener is added and nothing is ever read.
    if (!m_thread.running())
        return;
    m_thread.post([core = m_core, window = m_thread.window()] {
        AddClipboardFormatListener(window);
        // Backdating both marks by changeSettleMaxMs makes settleTimeLeft() non-positive, so this
        // first settle() reads the starting content at once.
        core->firstUnread = core->lastUnread = nowMs() - changeSettleMaxMs;
        core->settle(window); // what the clipboard holds at start
    });
}

ReaderThread::~ReaderThread()
{
    // A read waiting for an owner that never renders cannot be given up on;
    // the thread is left to end with the process then.
    m_thread.post([window = m_thread.window()] { RemoveClipboardFormatListener(window); });
    m_thread.stop(500);
}

quint64 ReaderThread::changesSeen() const { return m_core->changes; }

bool ReaderThread::lastChangeWasOurs() const { return m_core->lastOurs; }

std::optional<quint64> ReaderThread::overdueChange() const
{
    const quint64 change = m_core->reading;
    // Zero means no read is under way.
    if (!change)
        return std::nullopt;
    const qint64 now = nowMs();
    // A read is overdue once either its step deadline or its total deadline has passed.
    if (readTimeLeft(now - m_core->readStart, now - m_core->progress) > 0)
        return std::nullopt;
    return change;
}

} // namespace korvane::platform::win
