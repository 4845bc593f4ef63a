#include "platform/wayland/data_control_engine.h"

#include "imaging/picture_reader.h"
#include "platform/x11/clipboard_rules.h"

#include <QImageReader>

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace korvane::platform::wayland {

namespace {

// Larger pipes than the 64 KiB default move a 4K picture in fewer rounds;
// the most an unprivileged process may ask by default.
constexpr int pipeBytes = 1024 * 1024;
constexpr qsizetype readPiece = 256 * 1024;
constexpr qsizetype writePiece = 1024 * 1024;

const char *const managerInterfaces[] = {"", "ext_data_control_manager_v1",
                                         "zwlr_data_control_manager_v1"};

const QList<QByteArray> &decodableMimeTypes()
{
    static const QList<QByteArray> types = QImageReader::supportedMimeTypes();
    return types;
}

// The earlier of two timeouts, where a negative one is none.
qint64 earlier(qint64 a, qint64 b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return std::min(a, b);
}

// A write to a pipe whose reader has gone raises SIGPIPE at the writing
// thread; the engine's thread blocks it and takes it back here.
void discardBrokenPipe()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec now{0, 0};
    while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
    }
}

} // namespace

// --- starting and stopping ------------------------------------------------------

std::unique_ptr<DataControlEngine> DataControlEngine::start(const Options &options, Publish publish)
{
    std::unique_ptr<DataControlEngine> engine(new DataControlEngine(options, std::move(publish)));
    if (!engine->m_thread.joinable())
        return nullptr;
    return engine;
}

DataControlEngine::DataControlEngine(const Options &options, Publish publish)
    : m_options(options), m_publish(std::move(publish)), m_link(options.display)
{
    if (!m_link.ok())
        return;
    const ManagerChoice choice = m_link.managerChoice();
    const WaylandLink::RegistryGlobal seat = m_link.global("wl_seat");
    if (!choice.offered() || seat.name == 0)
        return;
    const WaylandLink::RegistryGlobal manager =
        m_link.global(managerInterfaces[int(choice.kind)]);
    m_seat = static_cast<wl_seat *>(
        wl_registry_bind(m_link.registry(), seat.name, &wl_seat_interface, 1));
    m_glue = DataControlGlue::bind(m_link.registry(), manager.name, choice, *this);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!m_seat || !m_glue || m_wakeFd < 0)
        return;
    m_glue->createDevice(m_seat);
    // The device's first events (the current selections) come with this.
    if (!m_link.roundtrip(connectTimeoutMs) || m_broken)
        return;
    m_kind = choice.kind;
    m_version = choice.version;
    m_buffer.resize(size_t(readPiece));
    m_encoder = std::thread([this] { runEncoder(); });
    m_thread = std::thread([this] { run(); });
}

DataControlEngine::~DataControlEngine()
{
    m_stopping = true;
    if (m_thread.joinable()) {
        wake();
        m_thread.join();
    } else {
        tearDown();
    }
    {
        std::lock_guard lock(m_mutex);
        m_jobs.clear();
    }
    m_jobsChanged.notify_all();
    if (m_encoder.joinable())
        m_encoder.join();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void DataControlEngine::tearDown()
{
    abortRead();
    for (Transfer &transfer : m_transfers)
        ::close(transfer.fd);
    m_transfers.clear();
    if (m_confirmation) {
        wl_callback_destroy(m_confirmation);
        m_confirmation = nullptr;
    }
    if (m_glue) {
        for (OfferBook::Handle offer : m_offers.clear())
            m_glue->destroyOffer(offer);
        for (const auto &[source, content] : m_sources)
            m_glue->destroySource(source);
    }
    m_sources.clear();
    m_source = nullptr;
    m_glue.reset();
    if (m_seat) {
        wl_seat_destroy(m_seat);
        m_seat = nullptr;
    }
    if (m_link.display())
        wl_display_flush(m_link.display());
}

// --- the window's side ----------------------------------------------------------

quint64 DataControlEngine::serve(std::shared_ptr<ServedContent> content)
{
    const quint64 epoch = ++m_epoch;
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back({Command::Serve, std::move(content), epoch});
        m_settled = false;
    }
    wake();
    return epoch;
}

quint64 DataControlEngine::clear()
{
    const quint64 epoch = ++m_epoch;
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back({Command::Clear, nullptr, epoch});
        m_settled = false;
    }
    wake();
    return epoch;
}

std::shared_ptr<ServedContent> DataControlEngine::ownedContent(qint64 timeoutMs)
{
    std::unique_lock lock(m_mutex);
    m_stateChanged.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(timeoutMs, 0)),
                            [this] { return m_settled || m_ended; });
    return m_owned;
}

void DataControlEngine::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_stateChanged.wait(lock, [this] { return (m_idle && m_settled) || m_ended; });
}

void DataControlEngine::wake()
{
    if (m_wakeFd < 0)
        return;
    const uint64_t one = 1;
    while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// --- the engine's thread ----------------------------------------------------------

void DataControlEngine::run()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    std::vector<pollfd> fds;
    std::vector<quint64> polledTransfers;
    while (!m_stopping && !m_broken) {
        // Every event already read is handled before the timeout is worked
        // out, so that none waits for the next poll.
        if (!m_link.dispatchPending()) {
            m_broken = true;
            break;
        }
        runCommands();
        takeEncoded();

        qint64 timeout = -1;
        if (m_changed && !m_read.active) {
            const qint64 settle =
                x11::settleTimeLeft(msSince(m_firstChange), msSince(m_lastChange));
            if (settle <= 0) {
                startRead();
                continue;
            }
            timeout = settle;
        }
        if (m_read.active) {
            const qint64 left = readTimeLeft();
            if (left <= 0) {
                missStep();
                continue;
            }
            timeout = earlier(timeout, left);
        }
        for (auto it = m_transfers.begin(); it != m_transfers.end();) {
            if (it->bytes && x11::transferStalled(msSince(it->progress)))
                closeTransfer(it++);
            else
                ++it;
        }
        timeout = earlier(timeout, nextStallMs());
        updateState();

        if (!m_link.beforePoll()) {
            m_broken = true;
            break;
        }
        fds.clear();
        polledTransfers.clear();
        fds.push_back({m_link.pollFd(), m_link.pollEvents(), 0});
        fds.push_back({m_wakeFd, POLLIN, 0});
        const int readFd = m_read.active ? m_read.fd : -1;
        if (readFd >= 0)
            fds.push_back({readFd, POLLIN, 0});
        for (const Transfer &transfer : m_transfers) {
            if (transfer.bytes) {
                fds.push_back({transfer.fd, POLLOUT, 0});
                polledTransfers.push_back(transfer.id);
            }
        }
        const int ready = ::poll(fds.data(), nfds_t(fds.size()),
                                 timeout < 0 ? -1 : int(std::min<qint64>(timeout, 60000)));
        if (!m_link.afterPoll(ready > 0 ? fds[0].revents : 0)) {
            m_broken = true;
            break;
        }
        if (ready <= 0)
            continue;
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            while (::read(m_wakeFd, &count, sizeof count) > 0) {
            }
        }
        std::size_t next = 2;
        // The read may have ended while the events were dispatched.
        if (readFd >= 0) {
            if (fds[next].revents && m_read.active && m_read.fd == readFd)
                readAvailable();
            ++next;
        }
        for (const quint64 id : polledTransfers) {
            const short revents = fds[next++].revents;
            if (!revents)
                continue;
            const auto it = std::find_if(m_transfers.begin(), m_transfers.end(),
                                         [id](const Transfer &t) { return t.id == id; });
            if (it != m_transfers.end())
                writeAvailable(*it);
        }
    }

    if (m_broken && !m_stopping) {
        publish({m_handledEpoch, Kind::Failed, {},
                 QStringLiteral("クリップボードに接続できなくなりました。"), m_changes});
    }
    tearDown();
    std::lock_guard lock(m_mutex);
    m_owned.reset();
    m_ended = true;
    m_stateChanged.notify_all();
}

void DataControlEngine::publish(Result result)
{
    if (m_publish)
        m_publish(std::move(result));
}

void DataControlEngine::runCommands()
{
    std::deque<Command> commands;
    {
        std::lock_guard lock(m_mutex);
        commands.swap(m_commands);
    }
    for (Command &command : commands) {
        // Whatever was being read is no longer what the window wants.
        abortRead();
        m_changed = false;
        m_handledEpoch = command.epoch;
        // The window put or cleared knowing of every change seen so far.
        m_changesAtCommand = m_changes;
        m_handledClear = command.what == Command::Clear;
        void *previous = m_source;
        if (command.what == Command::Serve) {
            m_source = m_glue->createSource(command.content->mimeTypes());
            m_sources[m_source] = std::move(command.content);
            m_glue->setSelection(m_source);
        } else {
            m_source = nullptr;
            m_glue->setSelection(nullptr);
        }
        if (previous)
            dropSource(previous);
        // A round trip tells when the compositor has made it so.
        if (m_confirmation)
            wl_callback_destroy(m_confirmation);
        static const wl_callback_listener listener{&DataControlEngine::syncDone};
        m_confirmation = wl_display_sync(m_link.display());
        wl_callback_add_listener(m_confirmation, &listener, this);
    }
}

void DataControlEngine::syncDone(void *engine, wl_callback *callback, uint32_t)
{
    static_cast<DataControlEngine *>(engine)->confirmed(callback);
}

void DataControlEngine::confirmed(wl_callback *callback)
{
    wl_callback_destroy(callback);
    m_confirmation = nullptr;
    // Still korvane's: no other program took the clipboard meanwhile. An
    // emptying is confirmed too when no change came since: emptying an
    // empty clipboard brings no selection event, and a change seen just
    // before it would otherwise stay pending, never read.
    if (m_source || (m_handledClear && m_changes == m_changesAtCommand))
        publish({m_handledEpoch, Kind::Ours, {}, {}, m_changes});
}

void DataControlEngine::updateState()
{
    std::lock_guard lock(m_mutex);
    const auto found = m_source ? m_sources.find(m_source) : m_sources.end();
    m_owned = found != m_sources.end() ? found->second : nullptr;
    m_idle = !m_source && m_transfers.empty();
    m_settled = m_commands.empty() && !m_confirmation;
    m_transferCount = int(m_transfers.size());
    m_stateChanged.notify_all();
}

// --- the device's events -----------------------------------------------------------

void DataControlEngine::offerIntroduced(void *offer) { m_offers.introduce(offer); }

void DataControlEngine::offerMimeType(void *offer, const char *mimeType)
{
    m_offers.addMimeType(offer, QByteArray(mimeType));
}

void DataControlEngine::selectionChanged(void *offer)
{
    abortRead(); // of an offer that is no longer the clipboard's
    releaseOffers(m_offers.setSelection(offer));
    // While korvane's source is on the clipboard this is its own content,
    // or a change about to be replaced by it; another program taking the
    // clipboard cancels the source first.
    if (m_source || !m_options.read)
        return;
    ++m_changes;
    m_lastChange = Clock::now();
    if (!m_changed)
        m_firstChange = m_lastChange;
    m_changed = true;
}

void DataControlEngine::primarySelectionChanged(void *offer)
{
    releaseOffers(m_offers.setPrimary(offer));
}

void DataControlEngine::deviceFinished() { m_broken = true; }

void DataControlEngine::releaseOffers(const QList<OfferBook::Handle> &offers)
{
    for (OfferBook::Handle offer : offers) {
        if (m_read.active && m_read.offer == offer)
            abortRead();
        m_glue->destroyOffer(offer);
    }
}

// --- reading ------------------------------------------------------------------------

void DataControlEngine::startRead()
{
    m_changed = false;
    m_read = Read{};
    m_read.epoch = m_handledEpoch;
    m_read.change = m_changes;
    m_read.offer = m_offers.selection();
    if (!m_read.offer) {
        publish({m_read.epoch, Kind::Complete, {}, {}, m_read.change}); // an empty clipboard
        return;
    }
    const QList<QByteArray> offered = m_offers.mimeTypes(m_read.offer);
    m_read.marked = offered.contains(passwordHintTarget);
    m_read.textMimeType = pickTextMimeType(offered);
    m_read.pictureMimeType = pickPictureMimeType(offered, decodableMimeTypes());
    m_read.reading.hasPicture = std::any_of(offered.cbegin(), offered.cend(), isPictureMimeType);
    m_read.active = true;
    m_read.start = Clock::now();
    nextStep();
}

void DataControlEngine::nextStep()
{
    if (m_read.fd >= 0) {
        ::close(m_read.fd);
        m_read.fd = -1;
    }
    m_read.bytes.clear();
    const Step done = m_read.step;
    if (done < Step::Hint && m_read.marked)
        beginStep(Step::Hint, passwordHintTarget);
    else if (done < Step::Text && !m_read.textMimeType.isEmpty())
        beginStep(Step::Text, m_read.textMimeType);
    else if (done < Step::Picture && !m_read.pictureMimeType.isEmpty())
        beginStep(Step::Picture, m_read.pictureMimeType);
    else
        finishRead();
}

void DataControlEngine::beginStep(Step step, const QByteArray &mimeType)
{
    m_read.step = step;
    int fds[2];
    // Only our end is non-blocking: the owner writes as it always does.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        failRead(ReadEnd::Failed);
        return;
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    // The mark is a word; a small pipe is enough for it.
    if (step != Step::Hint)
        ::fcntl(fds[0], F_SETPIPE_SZ, pipeBytes);
    m_glue->receive(m_read.offer, mimeType, fds[1]); // sends a copy of the descriptor
    ::close(fds[1]);
    m_read.fd = fds[0];
    m_read.progress = Clock::now();
}

qint64 DataControlEngine::readTimeLeft() const
{
    return x11::readTimeLeft(msSince(m_read.start), msSince(m_read.progress));
}

void DataControlEngine::readAvailable()
{
    const qint64 limit = m_read.step == Step::Hint ? maxHintBytes : x11::maxTransferBytes;
    for (;;) {
        const ssize_t n = ::read(m_read.fd, m_buffer.data(), m_buffer.size());
        if (n > 0) {
            if (m_read.bytes.size() + n > limit) {
                refuseStep(m_read.bytes.size() + n);
                return;
            }
            try {
                m_read.bytes.append(m_buffer.data(), n);
            } catch (...) { // out of memory for what the owner sent
                refuseStep(m_read.bytes.size() + n);
                return;
            }
            m_read.progress = Clock::now();
            continue;
        }
        if (n == 0) {
            endStep();
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            failRead(ReadEnd::Failed);
        return;
    }
}

void DataControlEngine::endStep()
{
    m_read.answered = true;
    switch (m_read.step) {
    case Step::Hint:
        if (hintMarksSecret(m_read.bytes)) {
            markSecret();
            return;
        }
        break;
    case Step::Text:
        m_read.reading.hasText = true;
        m_read.reading.text = decodeText(m_read.textMimeType, m_read.bytes);
        break;
    case Step::Picture: {
        imaging::PictureRead read;
        try {
            read = imaging::readPicture(m_read.bytes);
        } catch (...) { // out of memory for a picture within the limits
            read = {};
        }
        m_read.bytes.clear(); // the encoded bytes go before the reading is handed on
        m_read.reading.picture = read.picture;
        if (read.refused())
            m_read.refusals << imaging::pictureRefusal(QStringLiteral("クリップボードの画像"),
                                                       read.refusedSize, read.refusedBytes);
        break;
    }
    case Step::None:
        break;
    }
    nextStep();
}

// A format beyond the limits is left out and stays on the clipboard; the
// user is told its size and the limit. A mark beyond its limit is no word:
// the content counts as a secret.
void DataControlEngine::refuseStep(qint64 size)
{
    m_read.answered = true;
    switch (m_read.step) {
    case Step::Hint:
        markSecret();
        return;
    case Step::Text:
        m_read.reading.hasText = true;
        m_read.refusals << x11::dataRefusal(QStringLiteral("クリップボードのテキスト"), size);
        break;
    case Step::Picture:
        m_read.refusals << x11::dataRefusal(QStringLiteral("クリップボードの画像"), size);
        break;
    case Step::None:
        break;
    }
    nextStep();
}

// The owner let a step's deadline pass. An unanswered mark counts as a
// secret. An owner that has answered nothing yet is taken for hung and the
// read fails at once: unlike X11, where the format list is a first answer,
// nothing here shows it alive, and trying each format would keep a reading
// pending for several deadlines. Otherwise the format is left out and the
// others are still read.
void DataControlEngine::missStep()
{
    m_read.missed = true;
    if (m_read.step == Step::Hint) {
        markSecret();
        return;
    }
    if (!m_read.answered) {
        failRead(ReadEnd::Missed);
        return;
    }
    switch (m_read.step) {
    case Step::Hint:
        break;
    case Step::Picture:
        m_read.reading.hasPicture = false;
        break;
    case Step::Text:
    case Step::None:
        break;
    }
    nextStep();
}

void DataControlEngine::markSecret()
{
    // Nothing of the content is read, nor kept from what was.
    m_read.reading = Reading{};
    m_read.reading.secret = true;
    m_read.refusals.clear();
    m_read.answered = true;
    finishRead();
}

void DataControlEngine::finishRead()
{
    if (m_read.missed && !m_read.answered) {
        failRead(ReadEnd::Missed);
        return;
    }
    m_read.reading.refusal = m_read.refusals.join(QLatin1Char('\n'));
    Result result{m_read.epoch, Kind::Complete, std::move(m_read.reading), {}, m_read.change};
    abortRead();
    publish(std::move(result));
}

void DataControlEngine::failRead(ReadEnd end)
{
    // A mark that cannot be read counts as a secret.
    if (m_read.active && m_read.step == Step::Hint) {
        markSecret();
        return;
    }
    const quint64 epoch = m_read.epoch;
    const quint64 change = m_read.change;
    abortRead();
    QString failure;
    switch (end) {
    case ReadEnd::Missed:
        failure = QStringLiteral(
            "クリップボードを持っているプログラムが応答しないため、読み込めませんでした。");
        break;
    case ReadEnd::Failed:
        failure = QStringLiteral("クリップボードを読み込めませんでした。");
        break;
    }
    // The slot keeps what it shows; the next change is read again.
    publish({epoch, Kind::Failed, {}, failure, change});
}

void DataControlEngine::abortRead()
{
    if (m_read.fd >= 0)
        ::close(m_read.fd);
    m_read = Read{};
}

// --- serving ------------------------------------------------------------------------

void DataControlEngine::sendRequested(void *source, const char *mimeType, int fd)
{
    const auto found = m_sources.find(source);
    const QByteArray type(mimeType);
    if (found == m_sources.end() || int(m_transfers.size()) >= maxTransfers
        || !found->second->mimeTypes().contains(type)) {
        ::close(fd);
        return;
    }
    // Never blocking on a receiver that does not read.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETPIPE_SZ, pipeBytes); // refused for what is not a pipe: no matter
    Transfer transfer;
    transfer.id = m_nextTransfer++;
    transfer.fd = fd;
    transfer.mimeType = type;
    transfer.progress = Clock::now();
    m_transfers.push_back(transfer);
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back({transfer.id, found->second, type});
    }
    m_jobsChanged.notify_one();
}

void DataControlEngine::sourceCancelled(void *source)
{
    if (source == m_source)
        m_source = nullptr; // another program has the clipboard now
    dropSource(source);
}

void DataControlEngine::dropSource(void *source)
{
    // Pastes under way keep their content and go on.
    if (m_sources.erase(source))
        m_glue->destroySource(source);
}

void DataControlEngine::runEncoder()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_jobsChanged.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        std::optional<QByteArray> bytes;
        try {
            bytes = job.content->bytes(job.mimeType);
        } catch (...) {
            bytes.reset();
        }
        {
            std::lock_guard lock(m_mutex);
            m_made.push_back({job.transfer, std::move(bytes)});
        }
        wake();
    }
}

void DataControlEngine::takeEncoded()
{
    std::deque<Made> made;
    {
        std::lock_guard lock(m_mutex);
        made.swap(m_made);
    }
    for (Made &m : made) {
        const auto it = std::find_if(m_transfers.begin(), m_transfers.end(),
                                     [&m](const Transfer &t) { return t.id == m.transfer; });
        if (it == m_transfers.end())
            continue;
        if (!m.bytes) {
            closeTransfer(it);
            continue;
        }
        it->bytes = std::move(m.bytes);
        it->progress = Clock::now();
        writeAvailable(*it);
    }
}

void DataControlEngine::writeAvailable(Transfer &transfer)
{
    const QByteArray &bytes = *transfer.bytes;
    while (transfer.written < bytes.size()) {
        const ssize_t n =
            ::write(transfer.fd, bytes.constData() + transfer.written,
                    size_t(std::min(bytes.size() - transfer.written, writePiece)));
        if (n > 0) {
            transfer.written += n;
            transfer.progress = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return; // when the receiver has read some
        if (n < 0 && errno == EPIPE)
            discardBrokenPipe(); // the receiver went away
        break;
    }
    const auto it = std::find_if(m_transfers.begin(), m_transfers.end(),
                                 [&transfer](const Transfer &t) { return &t == &transfer; });
    closeTransfer(it);
}

void DataControlEngine::closeTransfer(std::list<Transfer>::iterator transfer)
{
    ::close(transfer->fd);
    m_transfers.erase(transfer);
}

qint64 DataControlEngine::nextStallMs() const
{
    qint64 next = -1;
    for (const Transfer &transfer : m_transfers) {
        if (transfer.bytes)
            next = earlier(next, std::max<qint64>(
                                     0, x11::transferStallTimeoutMs - msSince(transfer.progress)));
    }
    return next;
}

} // namespace korvane::platform::wayland
