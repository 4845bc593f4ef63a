// korvane's clipboard holder: keeps serving the item korvane left on the
// clipboard when it ended and no clipboard manager took it. It reads the
// item from standard input, takes the clipboard, says "ready" and serves
// until another program takes the clipboard (or the X server goes).
#include "platform/holder_link.h"
#include "platform/x11/selection_server.h"
#include "platform/x11/serve_loop.h"
#include "platform/x11/x_link.h"

#include <QImageReader>

#include <signal.h>
#include <unistd.h>

#include <cstdio>

using namespace korvane::platform;
using namespace korvane::platform::x11;

int main()
{
    signal(SIGPIPE, SIG_IGN);
    // A picture may come only as its PNG; a paste asking for BMP has it
    // decoded, and it is korvane's own, whatever its size.
    QImageReader::setAllocationLimit(0);
    const std::shared_ptr<Offer> offer = readOfferFrom(STDIN_FILENO);
    if (!offer) {
        std::fprintf(stderr, "korvane-clipboard-holder: no item on standard input\n");
        return 2;
    }
    XLink link;
    if (!link.ok()) {
        std::fprintf(stderr, "korvane-clipboard-holder: cannot connect to the X server\n");
        return 2;
    }
    Waker waker;
    SelectionServer server(link, [&waker] { waker.wake(); });
    if (!server.own(offer))
        return 3;
    std::puts("ready");
    std::fflush(stdout);
    std::freopen("/dev/null", "w", stdout); // korvane stops listening

    // Transfers under way when another program takes the clipboard are
    // finished (or given up when stalled) before leaving.
    ServeHooks hooks;
    hooks.keepServing = [&server] { return server.owns() || server.busy(); };
    serveUntil(link, server, waker.fd(), hooks);
    return 0;
}
