// Takes the Wayland clipboard through data-control as a password manager
// does: a text marked as a secret with the mime type
// x-kde-passwordManagerHint, until another program takes the clipboard or
// it is ended.
//   korvane_wayland_secret_owner TEXT
// Prints "ready" once the compositor has made it the clipboard's.
#include "platform/clipboard_reading.h"
#include "platform/wayland/data_control_glue.h"
#include "platform/wayland/wayland_link.h"

#include <wayland-client.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace korvane::platform::wayland;

namespace {

class SecretOwner final : public DataControlEvents {
public:
    explicit SecretOwner(QByteArray text) : m_text(std::move(text)) {}

    bool cancelled = false;

    void offerIntroduced(void *) override {}
    void offerMimeType(void *, const char *) override {}
    void selectionChanged(void *) override {}
    void primarySelectionChanged(void *) override {}
    void deviceFinished() override { cancelled = true; }
    void sendRequested(void *, const char *mimeType, int fd) override
    {
        // A few bytes: they fit the pipe, so the write never waits.
        const QByteArray bytes = std::strcmp(mimeType, korvane::platform::passwordHintTarget) == 0
            ? QByteArray(korvane::platform::passwordHintSecret)
            : m_text;
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        ::close(fd);
    }
    void sourceCancelled(void *) override { cancelled = true; }

private:
    QByteArray m_text;
};

} // namespace

int main(int argc, char *argv[])
{
    signal(SIGPIPE, SIG_IGN); // a reader that went away
    WaylandLink link({});
    const ManagerChoice choice = link.managerChoice();
    const WaylandLink::RegistryGlobal seat = link.global("wl_seat");
    if (argc != 2 || !link.ok() || !choice.offered() || seat.name == 0) {
        std::fprintf(stderr, "usage: korvane_wayland_secret_owner TEXT, on a Wayland display "
                             "with a data-control manager\n");
        return 2;
    }
    const QByteArray managerName = choice.kind == DataControlKind::Ext
        ? "ext_data_control_manager_v1"
        : "zwlr_data_control_manager_v1";
    SecretOwner owner{QByteArray(argv[1])};
    auto *seatProxy = static_cast<wl_seat *>(
        wl_registry_bind(link.registry(), seat.name, &wl_seat_interface, 1));
    auto glue = DataControlGlue::bind(link.registry(), link.global(managerName).name, choice, owner);
    glue->createDevice(seatProxy);
    void *source = glue->createSource({"text/plain;charset=utf-8", "text/plain",
                                       korvane::platform::passwordHintTarget});
    glue->setSelection(source);
    if (!link.roundtrip(5000) || owner.cancelled)
        return 3;
    std::puts("ready");
    std::fflush(stdout);

    while (!owner.cancelled) {
        if (!link.beforePoll())
            return 0;
        pollfd p{link.pollFd(), link.pollEvents(), 0};
        const int ready = ::poll(&p, 1, -1);
        if (!link.afterPoll(ready > 0 ? p.revents : 0))
            return 0;
    }
    return 0;
}
