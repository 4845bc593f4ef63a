// korvane's clipboard holder on Wayland: keeps serving the item korvane
// left on the clipboard when it ended. It reads the item from standard
// input, puts it on the clipboard through a data-control source (which
// needs no window and no focus), says "ready" once the compositor has made
// it the clipboard's, and serves it until another program takes the
// clipboard and the pastes under way are done (or the compositor goes).
#include "platform/holder_link.h"
#include "platform/wayland/data_control_engine.h"

#include <QImageReader>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <future>

using namespace korvane::platform;
using namespace korvane::platform::wayland;

int main()
{
    signal(SIGPIPE, SIG_IGN);
    // A picture may come only as its PNG; a paste asking for BMP has it
    // decoded, and it is korvane's own, whatever its size.
    QImageReader::setAllocationLimit(0);
    std::shared_ptr<Offer> offer = readOfferFrom(STDIN_FILENO);
    if (!offer) {
        std::fprintf(stderr, "korvane-clipboard-holder-wayland: no item on standard input\n");
        return 2;
    }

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
    engine->serve(std::move(offer)); // the engine lets it go when another program copies
    if (owned.get_future().wait_for(std::chrono::milliseconds(holderStartTimeoutMs))
        != std::future_status::ready)
        return 3;
    std::puts("ready");
    std::fflush(stdout);
    std::freopen("/dev/null", "w", stdout); // korvane stops listening

    engine->waitUntilIdle();
    return 0;
}
