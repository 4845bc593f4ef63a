#pragma once

#include "platform/offer.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace korvane::platform {

// Makes the encodings of offers off the serving thread, so that encoding a
// big picture never holds up the answers to other requests. Two threads:
// one makes what a paste waits for; the other, at low priority, makes
// ahead what pastes ask for first (a picture's PNG), as soon as the offer
// is served, so that the first paste finds it ready. An encoding is never
// made twice: a paste that asks while it is under way waits for that one.
class OfferEncoder {
public:
    // `done` runs on an encoding thread after each encoding, made or failed.
    explicit OfferEncoder(std::function<void()> done);
    ~OfferEncoder(); // finishes the encodings under way, drops the rest
    OfferEncoder(const OfferEncoder &) = delete;
    OfferEncoder &operator=(const OfferEncoder &) = delete;

    // For a paste waiting for `format`: makes it now, unless it is made or
    // under way. One still waiting for its low-priority turn moves here.
    void request(const std::shared_ptr<Offer> &offer, const QByteArray &format);
    // Makes ahead what is worth it for `offer`; skipped when the offer is
    // gone by its turn, so a queued encoding never keeps an item alive.
    void prepare(const std::shared_ptr<Offer> &offer);

private:
    void run(bool early);

    const std::function<void()> m_done;
    std::mutex m_mutex;
    std::condition_variable m_askedWake, m_earlyWake;
    std::deque<std::pair<std::shared_ptr<Offer>, QByteArray>> m_asked;
    std::deque<std::pair<std::weak_ptr<Offer>, QByteArray>> m_early;
    bool m_stopping = false;
    std::thread m_askedThread, m_earlyThread;
};

} // namespace korvane::platform
