#pragma once

#include "platform/clipboard.h"
#include "platform/x11/selection_reader.h"
#include "platform/x11/x_link.h"

#include <QObject>

#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace korvane::platform::x11 {

class Offer;

// The X clipboard, kept away from the window's thread.
//
// QClipboard reads on the thread that asks, and an owner that never answers
// holds it 5 to 65 s per call. Here a reader thread with its own connection
// to the X server reads the clipboard after each change (XFixes tells it),
// under the deadlines of clipboard_rules.h, and hands the window the last
// complete reading; the window's queries never wait. A thread rather than a
// short-lived reader process: reads follow every change (a program may
// change the clipboard a hundred times a second), a 4K picture is 33 MB
// that would have to cross a pipe, and a thread's own connection already
// lets every wait end at a deadline, which is all a process would add.
//
// A server thread with a second connection owns the clipboard when korvane
// puts something there and answers other programs itself, making each
// format's data once, off both threads, and sending large data in pieces.
// When korvane ends while it owns the clipboard, the item is handed to a
// running clipboard manager, or else to korvane's holder program, which
// serves it until another program takes the clipboard.
class XClipboard final : public QObject, public Clipboard {
    Q_OBJECT
public:
    // Null when there is no X server to talk to, or it lacks XFixes.
    static std::unique_ptr<XClipboard> create();
    ~XClipboard() override;

    bool hasText() override;
    bool hasPicture() override;
    QString text() override;
    QImage picture() override;
    void put(const QString &text, const QImage &picture) override;
    void clear() override;

    // The offer korvane serves, if any; for measurements.
    std::shared_ptr<const Offer> servedOffer() const;

Q_SIGNALS:
    // A reading (or a failure to read) of a new clipboard content arrived.
    void readingArrived();

private:
    XClipboard();

    enum class Kind { Complete, Failed, Ours };
    struct Result {
        quint64 epoch;
        Kind kind;
        ClipboardReading reading;
        QString failure;
    };
    enum class Kept { NotOwned, ByManager, Unkept };
    struct Command {
        enum { Own, Clear, HandOver, Stop } what;
        std::shared_ptr<Offer> offer;
        std::shared_ptr<std::promise<std::pair<Kept, std::shared_ptr<Offer>>>> kept;
    };

    const ClipboardReading &current() const;
    void accept(const Result &result);
    void send(Command command);
    void keepAfterExit();
    void runReader();
    void runServer();

    // The window thread's side.
    ClipboardReading m_reading;
    ClipboardReading m_offered;
    QString m_failure;
    std::atomic<quint64> m_epoch{0};

    // The threads' side.
    XLink m_readerLink;
    XLink m_serverLink;
    Waker m_readerWake;
    Waker m_serverWake;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_serverBroken{false};
    mutable std::mutex m_mutex;
    std::deque<Command> m_commands;
    std::shared_ptr<Offer> m_served;
    std::thread m_reader;
    std::thread m_server;
};

} // namespace korvane::platform::x11
