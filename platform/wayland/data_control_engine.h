#pragma once

#include "platform/clipboard_reading.h"
#include "platform/wayland/data_control_glue.h"
#include "platform/wayland/offer_book.h"
#include "platform/wayland/served_content.h"
#include "platform/wayland/wayland_link.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct wl_callback;
struct wl_seat;

namespace korvane::platform::wayland {

// The Wayland clipboard through a data-control manager, on a thread of its
// own with a connection of its own to the compositor (Qt's is never
// touched): a data-control device sees every clipboard change and can set
// the clipboard without the keyboard focus that the core protocol demands.
//
// Reading: after each change has settled, the thread fetches the text and
// the picture through pipes, with the X clipboard's deadlines (3 s for each
// answer of the owner, 60 s for a whole read) and its limits (256 MB a
// format, korvane's picture limits), never blocking on an owner that does
// not write, and publishes the complete reading (or why there is none). As
// on X11, a format the owner lets pass its deadline is left out, one beyond
// the limits is refused with words for the user, and of a password
// manager's secret nothing but its mark is read.
//
// Serving: the thread offers korvane's content through a data-control
// source. Each paste gets its bytes from a worker thread, which makes each
// format once, and they are written without blocking; a receiver that takes
// nothing for 10 s is dropped, as on X11.
class DataControlEngine final : private DataControlEvents {
public:
    using Reading = ClipboardReading;
    enum class Kind {
        Complete, // a reading of another program's content (or of an empty clipboard)
        Failed,   // the content could not be read: `failure` says why, for the user
        Ours,     // the compositor confirmed that korvane's content is the clipboard's
    };
    struct Result {
        quint64 epoch = 0; // the epoch the reading began in
        Kind kind = Kind::Complete;
        Reading reading;
        QString failure;
        // changesSeen() when the reading began (when korvane's content was
        // confirmed): the result describes that change and those before.
        quint64 change = 0;
    };
    // Called on the engine's thread.
    using Publish = std::function<void(Result)>;

    struct Options {
        QByteArray display; // the compositor's socket; WAYLAND_DISPLAY when empty
        bool read = true;   // false: only serve (the holder)
    };

    // Connects and starts the thread; null when there is no compositor to
    // connect to, or it offers no data-control manager or no seat.
    static std::unique_ptr<DataControlEngine> start(const Options &options, Publish publish);
    // Stops the thread; korvane's content stops being served.
    ~DataControlEngine();

    DataControlKind kind() const { return m_kind; }
    quint32 version() const { return m_version; }

    // Puts `content` on the clipboard, or empties it. Each begins a new
    // epoch (returned): readings begun before are of older content. Never
    // wait; any thread.
    quint64 serve(std::shared_ptr<ServedContent> content);
    quint64 clear();
    quint64 epoch() const { return m_epoch; }
    // How many times the engine has seen another program's content (or an
    // empty clipboard) become the clipboard's, the content at start
    // counting as the first; korvane's own never counts. Any thread.
    quint64 changesSeen() const { return m_changes; }
    // The connection broke or the seat went away: nothing is read or served.
    bool broken() const { return m_broken; }

    // The content korvane serves, while no other program has taken the
    // clipboard from it; null otherwise. Waits until the requests made so
    // far have been handled by the compositor, at most `timeoutMs`.
    std::shared_ptr<ServedContent> ownedContent(qint64 timeoutMs = 0);
    // Pastes being served now.
    int transfersUnderWay() const { return m_transferCount; }
    // Blocks until korvane's content is no longer the clipboard's and every
    // paste is served, or the connection broke.
    void waitUntilIdle();

private:
    DataControlEngine(const Options &options, Publish publish);

    // What a read is doing: the password manager's mark first, then the
    // text, then the picture, each step with a deadline of its own.
    enum class Step { None, Hint, Text, Picture };
    struct Read {
        bool active = false;
        void *offer = nullptr;
        quint64 epoch = 0;
        quint64 change = 0;
        bool marked = false; // the password manager's mark is offered
        QByteArray textMimeType;
        QByteArray pictureMimeType;
        Step step = Step::None;
        int fd = -1;
        QByteArray bytes;
        Clock::time_point start;
        Clock::time_point progress;
        bool answered = false; // some step had an answer
        bool missed = false;   // some step had none in time
        QStringList refusals;
        Reading reading;
    };
    enum class ReadEnd { Missed, Failed };

    // One paste of korvane's content.
    struct Transfer {
        quint64 id = 0;
        int fd = -1;
        QByteArray mimeType;
        std::optional<QByteArray> bytes; // unset while being made
        qsizetype written = 0;
        Clock::time_point progress;
    };

    struct Command {
        enum { Serve, Clear } what;
        std::shared_ptr<ServedContent> content;
        quint64 epoch;
    };

    struct Job {
        quint64 transfer;
        std::shared_ptr<ServedContent> content;
        QByteArray mimeType;
    };
    struct Made {
        quint64 transfer;
        std::optional<QByteArray> bytes;
    };

    // DataControlEvents, on the engine's thread.
    void offerIntroduced(void *offer) override;
    void offerMimeType(void *offer, const char *mimeType) override;
    void selectionChanged(void *offer) override;
    void primarySelectionChanged(void *offer) override;
    void deviceFinished() override;
    void sendRequested(void *source, const char *mimeType, int fd) override;
    void sourceCancelled(void *source) override;

    void run();
    void runEncoder();
    void wake();
    void runCommands();
    void takeEncoded();
    void publish(Result result);
    void releaseOffers(const QList<OfferBook::Handle> &offers);
    void dropSource(void *source);
    void confirmed(wl_callback *callback);
    static void syncDone(void *engine, wl_callback *callback, uint32_t);

    void startRead();
    void nextStep();
    void beginStep(Step step, const QByteArray &mimeType);
    void readAvailable();
    void endStep();
    void refuseStep(qint64 size);
    void missStep();
    void markSecret();
    void finishRead();
    void failRead(ReadEnd end);
    void abortRead();
    qint64 readTimeLeft() const;

    void writeAvailable(Transfer &transfer);
    void closeTransfer(std::list<Transfer>::iterator transfer);
    qint64 nextStallMs() const;
    void updateState();
    void tearDown();

    const Options m_options;
    const Publish m_publish;
    WaylandLink m_link;
    wl_seat *m_seat = nullptr;
    std::unique_ptr<DataControlGlue> m_glue;
    DataControlKind m_kind = DataControlKind::None;
    quint32 m_version = 0;
    int m_wakeFd = -1;

    // The engine's thread.
    OfferBook m_offers;
    bool m_changed = false;
    Clock::time_point m_firstChange;
    Clock::time_point m_lastChange;
    Read m_read;
    void *m_source = nullptr; // korvane's source on the clipboard, until cancelled
    std::map<void *, std::shared_ptr<ServedContent>> m_sources; // every source not destroyed
    wl_callback *m_confirmation = nullptr; // the round trip after the last set_selection
    std::list<Transfer> m_transfers;
    quint64 m_nextTransfer = 1;
    quint64 m_handledEpoch = 0; // of the last command handled
    bool m_handledClear = false; // the last command handled emptied the clipboard
    quint64 m_changesAtCommand = 0; // changesSeen() when it was handled
    std::vector<char> m_buffer;

    // Shared with the other threads.
    std::atomic<quint64> m_epoch{0};
    std::atomic<quint64> m_changes{0};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_broken{false};
    std::atomic<int> m_transferCount{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_stateChanged;
    std::deque<Command> m_commands;
    std::shared_ptr<ServedContent> m_owned;
    bool m_idle = true;      // nothing owned, nothing being served
    bool m_settled = true;   // every command handled and confirmed
    bool m_ended = false;    // the thread is gone
    std::deque<Job> m_jobs;
    std::deque<Made> m_made;
    std::condition_variable m_jobsChanged;
    std::thread m_thread;
    std::thread m_encoder;
};

} // namespace korvane::platform::wayland
