#pragma once

#include "platform/clipboard.h"
#include "platform/clipboard_reading.h"
#include "platform/win/reader_thread.h"
#include "platform/win/server_thread.h"

#include <QTimer>

#include <memory>
#include <mutex>

namespace korvane::platform::win {

// The Windows clipboard, kept away from the window's thread as on X11: a
// reader thread (reader_thread.h) reads it after each change and hands
// the window the last complete reading; a server thread (server_thread.h)
// puts korvane's item there and renders its picture for other programs,
// and once more for good when korvane ends, so that the item outlives it
// with no helper program.
//
// QClipboard would read on the window's thread, where an owner that
// renders late or never freezes the window for as long.
class WinClipboard final : public Clipboard {
    Q_OBJECT
public:
    // Null when the threads cannot start.
    static std::unique_ptr<WinClipboard> create();
    ~WinClipboard() override;

    bool hasText() override;
    bool hasPicture() override;
    QString text() override;
    QImage picture() override;
    void put(const QString &text, const QImage &picture) override;
    void clear() override;
    bool readingPending() const override;

private:
    WinClipboard();
    const ClipboardReading &current() const;
    void accept(const ReaderThread::Result &result);
    void checkOverdue();

    // The reader's way to the window, cut when the window's side goes
    // while the reader is stuck with an owner.
    struct Link {
        std::mutex mutex;
        WinClipboard *clipboard = nullptr;
    };
    std::shared_ptr<Link> m_link;

    ClipboardReading m_reading;
    QString m_failure;
    quint64 m_covered = 0; // as in the X11 backend
    QTimer m_watchdog;     // fails a read that has missed its deadline

    ServerThread m_server;
    ReaderThread m_reader; // after the server: it must know the server's window
};

} // namespace korvane::platform::win
