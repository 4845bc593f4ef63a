/*
 * An in-process Wayland server that offers only the ext-data-control clipboard protocol, for
 * testing clipboard clients. The constructor opens a display socket and starts a thread that runs
 * its event loop. Client requests run on that thread, and each test call is queued under a mutex
 * and woken through an eventfd so it runs there too. The regular and primary selections are each a
 * Held: a client's source, the fixture's own content with a chosen way to answer pastes, or
 * nothing. Each replacement bumps a serial and sends every device a fresh offer, and the
 * destructor stops the loop before closing leftover pipes and joining writers.
 */
#include "tests/support/data_control_fixture.h"

#include "ext-data-control-v1-server.h"
#include "wlr-data-control-unstable-v1-server.h"

#include <wayland-server.h>

#include <QDeadlineTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane::testing {

// Reads until end of file, with one deadline for the whole read rather than for each chunk. A
// timeout or poll error gives nullopt; end of file or a read error gives whatever has arrived so
// far. EINTR retries the step.
std::optional<QByteArray> readToEnd(int fd, int timeoutMs)
{
    QByteArray bytes;
    QDeadlineTimer deadline(timeoutMs);
    char buffer[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(qMax<qint64>(deadline.remainingTime(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.append(buffer, n);
    }
}

namespace {

// Stops silently on an error, such as EPIPE once the reader has closed its end; the constructor
// ignores SIGPIPE, so this cannot end the process.
void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += n;
    }
}

} // namespace

// Everything here runs on the fixture's thread, but the constructor.
struct DataControlFixture::Server {
    // One per client source. used becomes true once the source is set on a selection, because the
    // protocol allows each source only once. server lets the destroy handler reach the fixture.
    struct Source {
        Server *server;
        wl_resource *resource = nullptr;
        QList<QByteArray> mimeTypes;
        bool used = false;
    };
    // What a selection holds: a client's source, the fixture's own
    // content, or nothing.
    struct Held {
        // source is set when a client owns the selection, and ours when the fixture does; both
        // unset means empty. answer applies to every MIME type unless answerFor names that type.
        Source *source = nullptr;
        bool ours = false;
        Content content;
        Answer answer = Answer::Writes;
        QMap<QByteArray, Answer> answerFor;
        quint64 serial = 0; // offers of an older selection get nothing

        // A client's source takes precedence, and the fixture's offered types are the keys of its
        // content.
        QList<QByteArray> mimeTypes() const
        {
            return source ? source->mimeTypes : (ours ? content.keys() : QList<QByteArray>());
        }
    };
    // Records the selection and serial this offer was made for, so receive can tell whether it is
    // stale.
    struct Offer {
        wl_resource *resource;
        bool primary;
        quint64 serial;
    };

    wl_display *display = nullptr;
    QByteArray socket;
    // An eventfd that wakes the loop when commands are queued.
    int commandFd = -1;
    wl_event_source *commandSource = nullptr;
    std::thread thread;
    // stopping is set only by the destructor's command. tearingDown lets sourceDestroyed skip
    // announcing while clients are being destroyed.
    bool stopping = false;
    bool tearingDown = false;

    std::mutex mutex; // the command queue
    std::vector<std::function<void()>> commands;

    // std::list keeps elements at fixed addresses, which matters because each source resource's
    // user data points straight at its Source element.
    std::list<Source> sources;
    std::list<wl_resource *> devices;
    std::list<Offer> offers;
    Held selection;
    Held primary;
    quint64 serial = 0;
    // Counts the cancelled events sent to client sources, for cancelledSources.
    int cancelled = 0;
    std::vector<int> heldPipes;       // of pastes never answered
    std::vector<std::pair<int, QByteArray>> delayed; // of pastes answered when told
    QList<QByteArray> requested;      // by clients, of the fixture's content
    // Threads pile up here and are joined only by the destructor.
    std::vector<std::thread> writers; // answering pastes

    // Runs `work` on the fixture's thread and waits for it.
    template <typename T> T call(std::function<T()> work)
    {
        // The queued lambda holds the task by reference. This works because call does not return
        // before result.get(), and that waits for the task to run on the loop thread.
        std::packaged_task<T()> task(std::move(work));
        std::future<T> result = task.get_future();
        {
            std::lock_guard lock(mutex);
            commands.push_back([&task] { task(); });
        }
        // Writing to the eventfd adds 1 to its counter and makes it readable, which wakes the
        // loop. The (void)! discards the result without a warning.
        const uint64_t one = 1;
        (void)!::write(commandFd, &one, sizeof one);
        return result.get();
    }

    // Reading the eventfd resets its counter, so one wakeup runs every queued command. The queue
    // is swapped out under the lock and the commands then run without it, and the flush sends
    // their events to clients without waiting for the next dispatch.
    static int runCommands(int fd, uint32_t, void *data)
    {
        auto &server = *static_cast<Server *>(data);
        uint64_t count;
        (void)!::read(fd, &count, sizeof count);
        std::vector<std::function<void()>> pending;
        {
            std::lock_guard lock(server.mutex);
            pending.swap(server.commands);
        }
        for (auto &command : pending)
            command();
        wl_display_flush_clients(server.display);
        return 0;
    }

    // Dispatch blocks with no timeout, so the loop notices stopping only after a command sets it.
    // The display is destroyed here, on its own thread.
    void run()
    {
        wl_event_loop *loop = wl_display_get_event_loop(display);
        while (!stopping) {
            wl_event_loop_dispatch(loop, -1);
            wl_display_flush_clients(display);
        }
        // Set before clients are destroyed, because destroying their sources calls
        // sourceDestroyed.
        tearingDown = true;
        wl_event_source_remove(commandSource);
        wl_display_destroy_clients(display);
        wl_display_destroy(display);
    }

    // --- the clipboard ---------------------------------------------------------------

    void announce(wl_resource *device, const Held &held, bool isPrimary)
    {
        // An offer is made only when the selection holds something; otherwise the device is sent a
        // null offer, meaning empty. The offer takes the device's version, and it is recorded with
        // the current serial. data_offer and its MIME types go out before the selection event that
        // names it.
        wl_resource *offer = nullptr;
        if (held.source || held.ours) {
            offer = wl_resource_create(wl_resource_get_client(device),
                                       &ext_data_control_offer_v1_interface,
                                       wl_resource_get_version(device), 0);
            offers.push_back({offer, isPrimary, held.serial});
            wl_resource_set_implementation(offer, &offerImplementation, this, &offerDestroyed);
            ext_data_control_device_v1_send_data_offer(device, offer);
            for (const QByteArray &mimeType : held.mimeTypes())
                ext_data_control_offer_v1_send_offer(offer, mimeType.constData());
        }
        if (isPrimary)
            ext_data_control_device_v1_send_primary_selection(device, offer);
        else
            ext_data_control_device_v1_send_selection(device, offer);
    }

    void replace(Held &held, Held next, bool isPrimary)
    {
        // The previous owner hears first, as in wlroots.
        if (held.source && held.source != next.source) {
            // The old client source is cancelled only when a different owner takes over, and each
            // cancellation is counted.
            ext_data_control_source_v1_send_cancelled(held.source->resource);
            ++cancelled;
        }
        held = std::move(next);
        // Every replacement, including clearing, gets a new serial, so all earlier offers become
        // stale: after the selection at serial 3 is replaced, offers made at 3 get nothing.
        held.serial = ++serial;
        for (wl_resource *device : devices)
            announce(device, held, isPrimary);
    }

    // The thread owns fd and closes it after writing, so the reader sees end of file. These
    // threads are joined only by the destructor.
    void write(int fd, const QByteArray &bytes)
    {
        writers.emplace_back([fd, bytes] {
            writeAll(fd, bytes);
            ::close(fd);
        });
    }

    void answer(const Held &held, const QByteArray &mimeType, int fd)
    {
        if (held.source) {
            ext_data_control_source_v1_send_send(held.source->resource, mimeType.constData(), fd);
            ::close(fd); // the event carries a copy
            return;
        }
        // A type the fixture did not offer closes the pipe at once, so the reader gets end of file
        // with no data.
        if (!held.ours || !held.content.contains(mimeType)) {
            ::close(fd);
            return;
        }
        // A per-type answer overrides the default. With Writes as the default and image/png mapped
        // to NeverWrites, text is written but the PNG pipe stays open until the destructor.
        switch (held.answerFor.value(mimeType, held.answer)) {
        case Answer::Writes:
            write(fd, held.content.value(mimeType));
            break;
        case Answer::Held:
            // Kept until answerHeld hands it to a writer.
            delayed.emplace_back(fd, held.content.value(mimeType));
            break;
        case Answer::NeverWrites:
            // Left open, so the reader waits until its own timeout.
            heldPipes.push_back(fd);
            break;
        case Answer::Endless:
            // Writes 1 MiB pieces until a write fails, as it does with EPIPE once the reader
            // closes.
            writers.emplace_back([fd] {
                const QByteArray piece(1024 * 1024, 'x');
                for (;;) {
                    const ssize_t n = ::write(fd, piece.constData(), size_t(piece.size()));
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0)
                        break;
                }
                ::close(fd);
            });
            break;
        }
    }

    // Pastes the regular selection as a client would, and returns the read end, or -1 if no pipe
    // could be made. O_CLOEXEC keeps the pipe out of child processes.
    int requestPaste(const QByteArray &mimeType)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return -1;
        answer(selection, mimeType, fds[1]);
        return fds[0];
    }

    // --- requests -----------------------------------------------------------------------

    static Server &of(wl_resource *resource)
    {
        // Manager, device, seat and offer resources carry the Server as user data; source
        // resources carry their Source instead, so this must not be called on them.
        return *static_cast<Server *>(wl_resource_get_user_data(resource));
    }

    // Shared destroy request; the cleanup happens in each resource's destroy callback.
    static void destroyResource(wl_client *, wl_resource *resource) { wl_resource_destroy(resource); }

    static void bindManager(wl_client *client, void *data, uint32_t version, uint32_t id)
    {
        wl_resource *manager =
            wl_resource_create(client, &ext_data_control_manager_v1_interface, int(version), id);
        wl_resource_set_implementation(manager, &managerImplementation, data, nullptr);
    }

    // Advertised only, to be passed over.
    static void bindWlrManager(wl_client *client, void *, uint32_t, uint32_t)
    {
        // Posting an implementation error disconnects the client. A client that binds this global
        // instead of the ext one is therefore dropped.
        wl_client_post_implementation_error(client, "korvane's fixture serves only ext-data-control");
    }

    static void bindSeat(wl_client *client, void *data, uint32_t version, uint32_t id)
    {
        // The seat exists only to be passed to get_data_device.
        wl_resource *seat = wl_resource_create(client, &wl_seat_interface, int(version), id);
        wl_resource_set_implementation(seat, &seatImplementation, data, nullptr);
    }

    static void noDevice(wl_client *client, wl_resource *, uint32_t)
    {
        // Any request for a pointer, keyboard or touch disconnects the client.
        wl_client_post_implementation_error(client, "no input devices here");
    }

    static void createSource(wl_client *client, wl_resource *manager, uint32_t id)
    {
        Server &server = of(manager);
        wl_resource *resource = wl_resource_create(client, &ext_data_control_source_v1_interface,
                                                   wl_resource_get_version(manager), id);
        // The pointer passed as user data is taken after push_back, so it refers to the list
        // element itself.
        server.sources.push_back({&server, resource, {}, false});
        wl_resource_set_implementation(resource, &sourceImplementation, &server.sources.back(),
                                       &sourceDestroyed);
    }

    // The seat argument is ignored. A new device hears the current selection and primary selection
    // at once.
    static void getDevice(wl_client *client, wl_resource *manager, uint32_t id, wl_resource *)
    {
        Server &server = of(manager);
        wl_resource *device = wl_resource_create(client, &ext_data_control_device_v1_interface,
                                                 wl_resource_get_version(manager), id);
        wl_resource_set_implementation(device, &deviceImplementation, &server, &deviceDestroyed);
        server.devices.push_back(device);
        server.announce(device, server.selection, false);
        server.announce(device, server.primary, true);
    }

    // The source to put on a selection; null (after a protocol error) when
    // it was used before.
    static Source *take(wl_resource *device, wl_resource *resource)
    {
        auto *source = static_cast<Source *>(wl_resource_get_user_data(resource));
        if (source->used) {
            // The error goes to the device that made the request.
            wl_resource_post_error(device, EXT_DATA_CONTROL_DEVICE_V1_ERROR_USED_SOURCE,
                                   "source already used");
            return nullptr;
        }
        source->used = true;
        return source;
    }

    static void set(wl_resource *device, wl_resource *resource, bool isPrimary)
    {
        Server &server = of(device);
        Held next;
        // A null source clears the selection, because next stays empty. A reused source leaves the
        // selection unchanged.
        if (resource && !(next.source = take(device, resource)))
            return;
        server.replace(isPrimary ? server.primary : server.selection, std::move(next), isPrimary);
    }

    static void setSelection(wl_client *, wl_resource *device, wl_resource *source)
    {
        set(device, source, false);
    }

    static void setPrimarySelection(wl_client *, wl_resource *device, wl_resource *source)
    {
        set(device, source, true);
    }

    static void offerMimeType(wl_client *, wl_resource *resource, const char *mimeType)
    {
        auto *source = static_cast<Source *>(wl_resource_get_user_data(resource));
        source->mimeTypes.append(QByteArray(mimeType));
    }

    static void receive(wl_client *, wl_resource *resource, const char *mimeType, int32_t fd)
    {
        // The offer's user data is the Server, so the offer is found by searching the list.
        Server &server = of(resource);
        for (const Offer &offer : server.offers) {
            if (offer.resource != resource)
                continue;
            const Held &held = offer.primary ? server.primary : server.selection;
            if (offer.serial == held.serial) {
                // Every type requested from fixture content is recorded, including types it does
                // not hold.
                if (held.ours)
                    server.requested.append(QByteArray(mimeType));
                server.answer(held, QByteArray(mimeType), fd);
                return;
            }
        }
        ::close(fd); // an offer of an older selection
    }

    // A source destroyed while on a selection empties it, as in wlroots.
    static void sourceDestroyed(wl_resource *resource)
    {
        auto *source = static_cast<Source *>(wl_resource_get_user_data(resource));
        Server &server = *source->server;
        // Checks both selections, since one source could be named in either.
        for (bool isPrimary : {false, true}) {
            Held &held = isPrimary ? server.primary : server.selection;
            if (held.source != source)
                continue;
            // Clearing the pointer first stops replace from sending cancelled to the resource
            // being destroyed.
            held.source = nullptr;
            // During teardown, clients are being destroyed, so the selection is only detached and
            // not announced.
            if (!server.tearingDown)
                server.replace(held, Held{}, isPrimary);
        }
        // Erases the list element, after which source is dangling.
        server.sources.remove_if([source](const Source &s) { return &s == source; });
    }

    // A removed device no longer hears replacements.
    static void deviceDestroyed(wl_resource *resource) { of(resource).devices.remove(resource); }

    static void offerDestroyed(wl_resource *resource)
    {
        // A removed offer can no longer match in receive.
        of(resource).offers.remove_if([resource](const Offer &o) { return o.resource == resource; });
    }

    // Defined below with positional initializers, so their order must follow the requests in each
    // generated interface struct.
    static const struct ext_data_control_manager_v1_interface managerImplementation;
    static const struct ext_data_control_device_v1_interface deviceImplementation;
    static const struct ext_data_control_source_v1_interface sourceImplementation;
    static const struct ext_data_control_offer_v1_interface offerImplementation;
    static const struct wl_seat_interface seatImplementation;
};

const struct ext_data_control_manager_v1_interface DataControlFixture::Server::managerImplementation {
    // Requests in order: create_data_source, get_data_device, destroy.
    createSource, getDevice, destroyResource};
const struct ext_data_control_device_v1_interface DataControlFixture::Server::deviceImplementation {
    // Requests in order: set_selection, destroy, set_primary_selection.
    setSelection, destroyResource, setPrimarySelection};
const struct ext_data_control_source_v1_interface DataControlFixture::Server::sourceImplementation {
    offerMimeType, destroyResource};
const struct ext_data_control_offer_v1_interface DataControlFixture::Server::offerImplementation {
    receive, destroyResource};
const struct wl_seat_interface DataControlFixture::Server::seatImplementation {
    // get_pointer, get_keyboard and get_touch all refuse; release destroys the resource.
    noDevice, noDevice, noDevice, destroyResource};

// --- the test's side ------------------------------------------------------------------

DataControlFixture::DataControlFixture(bool alsoWlr) : m_server(std::make_unique<Server>())
{
    // Writers to a reader that went away must not end the test.
    signal(SIGPIPE, SIG_IGN);
    Server &server = *m_server;
    server.display = wl_display_create();
    // wl_display_add_socket_auto picks a free socket name. On failure, display is left null and no
    // thread starts, so isRunning is false.
    const char *name = server.display ? wl_display_add_socket_auto(server.display) : nullptr;
    server.commandFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!name || server.commandFd < 0) {
        if (server.display)
            wl_display_destroy(server.display);
        server.display = nullptr;
        return;
    }
    server.socket = name;
    // The seat and ext manager are version 1; the wlr manager is advertised at version 2 only when
    // alsoWlr is set.
    wl_global_create(server.display, &wl_seat_interface, 1, &server, &Server::bindSeat);
    wl_global_create(server.display, &ext_data_control_manager_v1_interface, 1, &server,
                     &Server::bindManager);
    if (alsoWlr)
        wl_global_create(server.display, &zwlr_data_control_manager_v1_interface, 2, &server,
                         &Server::bindWlrManager);
    // The loop runs runCommands whenever the eventfd becomes readable.
    server.commandSource =
        wl_event_loop_add_fd(wl_display_get_event_loop(server.display), server.commandFd,
                             WL_EVENT_READABLE, &Server::runCommands, &server);
    // Started last: from here on, the server state is touched only on this thread.
    server.thread = std::thread([&server] { server.run(); });
}

DataControlFixture::~DataControlFixture()
{
    Server &server = *m_server;
    // The thread is not joinable when the constructor failed, so there is no loop to stop.
    if (server.thread.joinable()) {
        // stopping is set on the loop thread, and the command's own wakeup lets dispatch return
        // and see it.
        server.call<bool>([&server] {
            server.stopping = true;
            return true;
        });
        server.thread.join();
    }
    // Closing pipes that were never answered gives their readers end of file before the writer
    // threads are joined.
    for (int fd : server.heldPipes)
        ::close(fd);
    for (const auto &[fd, bytes] : server.delayed)
        ::close(fd);
    for (std::thread &writer : server.writers)
        writer.join();
    if (server.commandFd >= 0)
        ::close(server.commandFd);
}

// True only when the constructor succeeded and the destructor has not yet run.
bool DataControlFixture::isRunning() const { return m_server->thread.joinable(); }

QByteArray DataControlFixture::socket() const { return m_server->socket; }

void DataControlFixture::setSelection(const Content &content, Answer answer,
                                      const QMap<QByteArray, Answer> &answerFor)
{
    Server &server = *m_server;
    // Replacing a client's source sends it cancelled; each field of next is copied into the new
    // Held.
    server.call<bool>([&] {
        Server::Held next;
        next.ours = true;
        next.content = content;
        next.answer = answer;
        next.answerFor = answerFor;
        server.replace(server.selection, std::move(next), false);
        return true;
    });
}

void DataControlFixture::setPrimarySelection(const Content &content)
{
    Server &server = *m_server;
    server.call<bool>([&] {
        Server::Held next;
        next.ours = true;
        next.content = content;
        server.replace(server.primary, std::move(next), true);
        return true;
    });
}

// Sends every device a null offer, meaning the selection is empty.
void DataControlFixture::clearSelection()
{
    Server &server = *m_server;
    server.call<bool>([&] {
        server.replace(server.selection, Server::Held{}, false);
        return true;
    });
}

// Hands each delayed pipe to a writer thread with its bytes. Pastes answered Held after this call
// wait for the next call.
void DataControlFixture::answerHeld()
{
    Server &server = *m_server;
    server.call<bool>([&] {
        for (const auto &[fd, bytes] : server.delayed)
            server.write(fd, bytes);
        server.delayed.clear();
        return true;
    });
}

QList<QByteArray> DataControlFixture::requestedMimeTypes()
{
    Server &server = *m_server;
    // A copy of every type requested so far, accumulated since the fixture started.
    return server.call<QList<QByteArray>>([&] { return server.requested; });
}

DataControlFixture::Owner DataControlFixture::selectionOwner()
{
    Server &server = *m_server;
    return server.call<Owner>([&] {
        if (server.selection.source)
            return Owner::Client;
        // A client source takes precedence over fixture content.
        return server.selection.ours ? Owner::Fixture : Owner::Nobody;
    });
}

QList<QByteArray> DataControlFixture::selectionMimeTypes()
{
    Server &server = *m_server;
    return server.call<QList<QByteArray>>([&] { return server.selection.mimeTypes(); });
}

int DataControlFixture::cancelledSources()
{
    Server &server = *m_server;
    return server.call<int>([&] { return server.cancelled; });
}

// The read end is closed after reading. nullopt means no selection or a timeout.
std::optional<QByteArray> DataControlFixture::paste(const QByteArray &mimeType, int timeoutMs)
{
    const int fd = pasteWithoutReading(mimeType);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> bytes = readToEnd(fd, timeoutMs);
    ::close(fd);
    return bytes;
}

// Returns -1 when the regular selection is empty; otherwise the caller owns the returned
// descriptor and must close it. A client-owned selection is answered by that client writing into
// the pipe.
int DataControlFixture::pasteWithoutReading(const QByteArray &mimeType)
{
    Server &server = *m_server;
    return server.call<int>([&] {
        if (!server.selection.source && !server.selection.ours)
            return -1;
        return server.requestPaste(mimeType);
    });
}

} // namespace korvane::testing
