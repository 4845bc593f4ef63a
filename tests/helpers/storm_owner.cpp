// A storm of clipboard owners: two X clients take the clipboard in turn,
// each time with a new text ("嵐 1", "嵐 2"…), at RATE changes a second for
// SECONDS seconds, answering requests all along. Then the last owner keeps
// serving its text until another program takes the clipboard.
//   korvane_storm_owner RATE SECONDS
// Prints "ready" at the first change and "done <last text>" at the end.
#include "platform/x11/selection_server.h"
#include "platform/x11/x_link.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace korvane::platform::x11;

namespace {

struct Owner {
    XLink link;
    Waker waker;
    SelectionServer server{link, [this] { waker.wake(); }};

    // Answers whatever has come, without waiting.
    bool serve()
    {
        for (;;) {
            Event event;
            switch (link.next(0, waker.fd(), event)) {
            case XLink::Wait::Event:
                server.handle(event.get());
                break;
            case XLink::Wait::Woken:
                server.madeData();
                break;
            case XLink::Wait::Timeout:
                return true;
            case XLink::Wait::Broken:
                return false;
            }
        }
    }
};

std::shared_ptr<Offer> textOffer(const QString &text)
{
    return std::make_shared<Offer>(QList<std::pair<QByteArray, Offer::Data>>{
        {"UTF8_STRING", {"UTF8_STRING", text.toUtf8()}},
        {"text/plain;charset=utf-8", {"text/plain;charset=utf-8", text.toUtf8()}}});
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3)
        return 2;
    const int rate = std::atoi(argv[1]);
    const int seconds = std::atoi(argv[2]);
    if (rate <= 0 || seconds <= 0)
        return 2;
    Owner owners[2];
    if (!owners[0].link.ok() || !owners[1].link.ok())
        return 2;

    const auto period = std::chrono::microseconds(1000000 / rate);
    const int changes = rate * seconds;
    QString text;
    auto next = Clock::now();
    for (int i = 1; i <= changes; ++i) {
        text = QStringLiteral("嵐 %1").arg(i);
        if (!owners[i % 2].server.own(textOffer(text)))
            return 3;
        if (i == 1) {
            std::puts("ready");
            std::fflush(stdout);
        }
        next += period;
        while (Clock::now() < next) {
            if (!owners[0].serve() || !owners[1].serve())
                return 0;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    std::printf("done %s\n", text.toUtf8().constData());
    std::fflush(stdout);
    Owner &last = owners[changes % 2];
    while (last.server.owns()) {
        Event event;
        const XLink::Wait waited = last.link.next(-1, last.waker.fd(), event);
        if (waited == XLink::Wait::Broken)
            break;
        if (waited == XLink::Wait::Event)
            last.server.handle(event.get());
        else
            last.server.madeData();
        owners[1 - changes % 2].serve();
    }
    return 0;
}
