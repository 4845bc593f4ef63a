/*
 * Runs a SelectionServer on a thread of its own. Other threads talk to it only through a
 * mutex-guarded queue of commands, and each send() is followed by a wake of the shared eventfd.
 * The thread drains the queue in keepServing before each wait, so commands are applied in the
 * order given. After each batch it publishes the offer it serves. A hand-over request is held as a
 * promise until ExitHandOver settles, a later hand-over replaces it, Stop arrives, or the link
 * breaks; each of these answers it.
 */
#include "platform/x11/server_thread.h"

#include "platform/offer.h"
#include "platform/x11/selection_server.h"
#include "platform/x11/serve_loop.h"

#include <optional>

namespace korvane::platform::x11 {

ServerThread::ServerThread()
{
    // The thread starts only when both the link and the waker are usable; otherwise running()
    // stays false and commands just pile up in the queue.
    if (m_link.ok() && m_wake.fd() >= 0)
        m_thread = std::thread([this] { run(); });
}

ServerThread::~ServerThread()
{
    // Stop is queued behind every earlier command, so those are carried out before the loop
    // returns and join() can finish.
    send({Command::Stop, nullptr, nullptr});
    if (m_thread.joinable())
        m_thread.join();
}

void ServerThread::own(std::shared_ptr<Offer> offer)
{
    send({Command::Own, std::move(offer), nullptr});
}

void ServerThread::clear() { send({Command::Clear, nullptr, nullptr}); }

std::future<ExitHandOver::Answer> ServerThread::handOver()
{
    auto answer = std::make_shared<std::promise<ExitHandOver::Answer>>();
    std::future<ExitHandOver::Answer> future = answer->get_future();
    send({Command::HandOver, nullptr, std::move(answer)});
    return future;
}

std::shared_ptr<const Offer> ServerThread::served() const
{
    std::lock_guard lock(m_mutex);
    return m_served;
}

void ServerThread::send(Command command)
{
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back(std::move(command));
    }
    m_wake.wake();
}

void ServerThread::run()
{
    // The server's own "data made" signal uses the same waker as send(), so either one ends the
    // current wait, and the next keepServing call picks up any queued commands.
    SelectionServer server(m_link, [this] { m_wake.wake(); });
    std::optional<ExitHandOver> handOver;
    std::shared_ptr<std::promise<ExitHandOver::Answer>> asked;
    auto answer = [&](ExitHandOver::Outcome outcome) {
        asked->set_value({outcome, server.offer()});
        asked.reset();
        handOver.reset();
    };

    ServeHooks hooks;
    hooks.keepServing = [&] {
        // The lock is held only for the swap, so send() never waits while commands are being
        // carried out.
        std::deque<Command> commands;
        {
            std::lock_guard lock(m_mutex);
            commands.swap(m_commands);
        }
        for (Command &command : commands) {
            switch (command.what) {
            case Command::Own:
                server.own(std::move(command.offer));
                break;
            case Command::Clear:
                server.clear();
                break;
            case Command::HandOver:
                // An earlier, unanswered hand-over is settled as Unkept before the new one takes
                // its promise, so each future gets exactly one value.
                if (asked)
                    answer(ExitHandOver::Outcome::Unkept);
                asked = std::move(command.answer);
                handOver.emplace(server);
                break;
            case Command::Stop:
                if (asked)
                    answer(ExitHandOver::Outcome::Unkept);
                return false;
            }
        }
        {
            std::lock_guard lock(m_mutex);
            // Refreshed after every batch, including an empty one, so served() turns null once
            // another program has taken the clipboard.
            m_served = server.owns() ? server.offer() : nullptr;
        }
        if (handOver && handOver->outcome() != ExitHandOver::Outcome::Pending)
            answer(handOver->outcome());
        return true;
    };
    // Caps the wait at the hand-over's remaining time, so its deadline is checked in keepServing
    // even when no event or command arrives.
    hooks.waitAtMost = [&] { return handOver ? handOver->msLeft() : -1; };

    // On Stopped nothing is left to do, because the Stop command has already answered any pending
    // hand-over.
    if (serveUntil(m_link, server, m_wake.fd(), hooks) == ServeEnd::Broken) {
        m_broken = true;
        {
            std::lock_guard lock(m_mutex);
            m_served = nullptr;
        }
        if (asked)
            answer(ExitHandOver::Outcome::Unkept);
    }
}

} // namespace korvane::platform::x11
