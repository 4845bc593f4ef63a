// Takes the Wayland clipboard through data-control as a password manager
// does: a text marked as a secret with the mime type
// x-kde-passwordManagerHint, until another program takes the clipboard or
// it is ended.
//   korvane_wayland_secret_owner TEXT
// Prints "ready" once the compositor has made it the clipboard's.
#include "platform/clipboard_reading.h"
#include "wayland_helper.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace korvane::helpers;

namespace {

class SecretOwner final : public OwnerEvents {
public:
    explicit SecretOwner(QByteArray text) : m_text(std::move(text)) {}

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

private:
    QByteArray m_text;
};

} // namespace

int main(int argc, char *argv[])
{
    signal(SIGPIPE, SIG_IGN); // a reader that went away
    WaylandLink link({});
    if (argc != 2 || !canTakeClipboard(link)) {
        std::fprintf(stderr, "usage: korvane_wayland_secret_owner TEXT, on a Wayland display "
                             "with a data-control manager\n");
        return 2;
    }
    SecretOwner owner{QByteArray(argv[1])};
    const auto glue = takeClipboard(link, owner,
                                    {"text/plain;charset=utf-8", "text/plain",
                                     korvane::platform::passwordHintTarget});
    return holdClipboard(link, owner);
}
