#include "platform/offer_encoder.h"

#include "platform/clipboard_formats.h"

#include <algorithm>
#include <cerrno>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace korvane::platform {

namespace {

// How much nicer than the rest of the program the early thread runs. Not
// the lowest (19, or SCHED_IDLE): a paste that arrives during the early
// encoding waits for it, and an unprivileged thread cannot raise its
// priority again, so on a machine busy with other work the encoding must
// still move: at nice 10 it gets about a tenth of a core that a normal
// program also wants, where nice 19 gets 1.5 %.
constexpr int earlyNiceness = 10;

void lowerThisThreadsPriority()
{
#if defined(__linux__)
    // On Linux the niceness of a thread id is that thread's alone.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (errno == 0)
        setpriority(PRIO_PROCESS, gettid(), std::min(current + earlyNiceness, 19));
#endif
}

} // namespace

OfferEncoder::OfferEncoder(std::function<void()> done)
    : m_done(std::move(done)), m_askedThread([this] { run(false); }),
      m_earlyThread([this] { run(true); })
{
}

OfferEncoder::~OfferEncoder()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_asked.clear();
        m_early.clear();
    }
    m_askedWake.notify_all();
    m_earlyWake.notify_all();
    m_askedThread.join();
    m_earlyThread.join();
}

void OfferEncoder::request(const std::shared_ptr<Offer> &offer, const QByteArray &format)
{
    {
        std::lock_guard lock(m_mutex);
        if (!offer->claim(format)) {
            // Made, failed or under way, unless it still waits for its early turn.
            const QByteArray encoding = encodingOf(format);
            const auto waiting = std::find_if(m_early.begin(), m_early.end(), [&](const auto &job) {
                return job.first.lock() == offer && encodingOf(job.second) == encoding;
            });
            if (waiting == m_early.end())
                return;
            m_early.erase(waiting);
        }
        m_asked.emplace_back(offer, format);
    }
    m_askedWake.notify_one();
}

void OfferEncoder::prepare(const std::shared_ptr<Offer> &offer)
{
    if (!offer->offers(earlyPictureFormat))
        return;
    {
        std::lock_guard lock(m_mutex);
        if (!offer->claim(earlyPictureFormat))
            return;
        m_early.emplace_back(offer, earlyPictureFormat);
    }
    m_earlyWake.notify_one();
}

void OfferEncoder::run(bool early)
{
    if (early)
        lowerThisThreadsPriority();
    auto &wake = early ? m_earlyWake : m_askedWake;
    const auto hasWork = [&] { return early ? !m_early.empty() : !m_asked.empty(); };
    for (;;) {
        std::shared_ptr<Offer> offer;
        QByteArray format;
        {
            std::unique_lock lock(m_mutex);
            wake.wait(lock, [&] { return m_stopping || hasWork(); });
            if (m_stopping)
                return;
            if (early) {
                offer = m_early.front().first.lock();
                format = m_early.front().second;
                m_early.pop_front();
            } else {
                offer = std::move(m_asked.front().first);
                format = m_asked.front().second;
                m_asked.pop_front();
            }
        }
        if (!offer)
            continue; // gone before its turn: nobody will ask for it
        offer->make(format);
        offer.reset(); // the last holder frees the item here, off the serving thread
        if (m_done)
            m_done();
    }
}

} // namespace korvane::platform
