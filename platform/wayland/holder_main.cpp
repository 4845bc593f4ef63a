// korvane's clipboard holder on Wayland: keeps serving the item korvane
// left on the clipboard when it ended. It reads the item from standard
// input, puts it on the clipboard through a data-control source (which
// needs no window and no focus), says "ready" once the compositor has made
// it the clipboard's, and serves it until another program takes the
// clipboard and the pastes under way are done (or the compositor goes).
#include "platform/wayland/data_control_engine.h"
#include "platform/wayland/data_control_rules.h"
#include "platform/wayland/encoded_item.h"
#include "platform/x11/holder_link.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <future>

using namespace korvane::platform;
using namespace korvane::platform::wayland;

namespace {

QByteArray readAll(int fd)
{
    QByteArray all;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return all;
        all.append(buffer, n);
    }
}

} // namespace

int main()
{
    signal(SIGPIPE, SIG_IGN);
    const std::shared_ptr<x11::Offer> offer = x11::unpackOffer(readAll(STDIN_FILENO));
    if (!offer) {
        std::fprintf(stderr, "korvane-clipboard-holder-wayland: no item on standard input\n");
        return 2;
    }
    auto item = std::make_shared<EncodedItem>(offer->text(), offer->offersText(), offer->picture());
    for (const auto &[mimeType, data] : offer->made())
        item->adopt(mimeType, data.bytes);

    std::promise<void> owned;
    std::atomic<bool> ownedOnce{false};
    auto engine = DataControlEngine::start({{}, false}, [&](DataControlEngine::Result result) {
        if (result.kind == DataControlEngine::Kind::Ours && !ownedOnce.exchange(true))
            owned.set_value();
    });
    if (!engine) {
        std::fprintf(stderr, "korvane-clipboard-holder-wayland: no data-control manager on the "
                             "Wayland display\n");
        return 2;
    }
    engine->serve(item);
    if (owned.get_future().wait_for(std::chrono::milliseconds(holderReadyTimeoutMs))
        != std::future_status::ready)
        return 3;
    std::puts("ready");
    std::fflush(stdout);
    std::freopen("/dev/null", "w", stdout); // korvane stops listening

    engine->waitUntilIdle();
    return 0;
}
