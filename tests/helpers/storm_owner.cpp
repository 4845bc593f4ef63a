// A storm of clipboard owners: two X clients take the clipboard in turn,
// each time with a new text ("嵐 1", "嵐 2"…), at RATE changes a second for
// SECONDS seconds, answering requests all along. Then the last owner keeps
// serving its text until another program takes the clipboard.
//   korvane_storm_owner RATE SECONDS
// Prints "ready" at the first change and "done <last text>" at the end.
#include "platform/offer.h"
#include "platform/x11/server_thread.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace korvane::platform::x11;
using korvane::platform::Offer;

namespace {

std::shared_ptr<Offer> textOffer(const QString &text)
{
    return std::make_shared<Offer>(QList<std::pair<QByteArray, Offer::Data>>{
        {"UTF8_STRING", {"UTF8_STRING", text.toUtf8()}},
        {"text/plain;charset=utf-8", {"text/plain;charset=utf-8", text.toUtf8()}}});
}

// Waits until `owner` serves `offer`; false when it could not take the
// clipboard within a second.
bool serving(const ServerThread &owner, const std::shared_ptr<Offer> &offer)
{
    const Clock::time_point start = Clock::now();
    while (owner.served() != offer) {
        if (owner.broken() || msSince(start) > 1000)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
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
    // Each serves from a thread of its own, as korvane does.
    ServerThread owners[2];
    if (!owners[0].running() || !owners[1].running())
        return 2;

    const auto period = std::chrono::microseconds(1000000 / rate);
    const int changes = rate * seconds;
    QString text;
    auto next = Clock::now();
    for (int i = 1; i <= changes; ++i) {
        text = QStringLiteral("嵐 %1").arg(i);
        const std::shared_ptr<Offer> offer = textOffer(text);
        owners[i % 2].own(offer);
        if (!serving(owners[i % 2], offer))
            return 3;
        if (i == 1) {
            std::puts("ready");
            std::fflush(stdout);
        }
        next += period;
        std::this_thread::sleep_until(next);
        if (owners[0].broken() || owners[1].broken())
            return 0;
    }
    std::printf("done %s\n", text.toUtf8().constData());
    std::fflush(stdout);
    const ServerThread &last = owners[changes % 2];
    while (last.served() && !last.broken())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
}
