#pragma once

#include "platform/clipboard.h"
#include "platform/clipboard_reading.h"
#include "platform/x11/reader_thread.h"
#include "platform/x11/server_thread.h"

#include <memory>

namespace korvane::testing {
struct XClipboardProbe;
}

namespace korvane::platform::x11 {

// The X clipboard, kept away from the window's thread: a reader thread
// (reader_thread.h) reads it after each change and hands the window the
// last complete reading, so the window's queries never wait; a server
// thread (server_thread.h) owns it when korvane puts something there and
// answers other programs; when korvane ends, the item is handed over
// (exit_hand_over.h) so that it stays pasteable.
class XClipboard final : public Clipboard {
    Q_OBJECT
public:
    // Null when there is no X server to talk to, or it lacks XFixes.
    static std::unique_ptr<XClipboard> create();
    ~XClipboard() override;

    bool hasText() override;
    bool hasPicture() override;
    QString text() override;
    QImage picture() override;
    QString refusal() override;
    void put(const QString &text, const QImage &picture) override;
    void clear() override;
    bool readingPending() const override;
    bool isSecret() override;

private:
    friend struct testing::XClipboardProbe;

    XClipboard();
    const ClipboardReading &current() const;
    void accept(const ReaderThread::Result &result);

    ClipboardReading m_reading;
    ClipboardReading m_offered;
    QString m_failure;
    // The reader's change the reading answers for; put() and clear() cover
    // every change seen so far (see accept()).
    quint64 m_covered = 0;

    ServerThread m_server;
    ReaderThread m_reader; // after the server: it must know the server's window
};

} // namespace korvane::platform::x11
