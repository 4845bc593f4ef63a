/*
 * Decides at exit who keeps korvane's clipboard item. ExitHandOver records at construction whether
 * the selection is owned and the manager was asked; outcome() then polls the SelectionServer
 * against a deadline counted from construction. keepAfterExit drives this from the window's side:
 * it polls the server thread's future every 50 ms and maps the answer to Kept, starting the holder
 * when no manager took the item.
 */
#include "platform/x11/exit_hand_over.h"

#include "platform/holder_link.h"
#include "platform/x11/clipboard_rules.h"
#include "platform/x11/selection_server.h"
#include "platform/x11/server_thread.h"

#include <algorithm>

namespace korvane::platform::x11 {

ExitHandOver::ExitHandOver(SelectionServer &server) : m_server(server), m_start(Clock::now())
{
    if (!server.owns())
        m_asked = Outcome::NotOwned;
    else if (!server.askManagerToSave())
        m_asked = Outcome::Unkept;
    else
        m_asked = Outcome::Pending;
}

ExitHandOver::Outcome ExitHandOver::outcome() const
{
    if (m_asked != Outcome::Pending)
        return m_asked;
    switch (m_server.handOver()) {
    case SelectionServer::HandOver::Saved:
        return Outcome::ByManager;
    case SelectionServer::HandOver::Refused:
        return Outcome::Unkept;
    default:
        // Neither Saved nor Refused yet: the outcome stays Pending until managerTimeoutMs has
        // passed since construction, then becomes Unkept so the holder is used.
        return msSince(m_start) >= managerTimeoutMs ? Outcome::Unkept : Outcome::Pending;
    }
}

qint64 ExitHandOver::msLeft() const
{
    return std::max<qint64>(0, managerTimeoutMs - msSince(m_start));
}

QString holderProgram() { return programBeside(QStringLiteral("korvane-clipboard-holder")); }

Kept keepAfterExit(ServerThread &server, const QString &holderProgram)
{
    if (!server.running() || server.broken())
        return Kept::Lost;
    std::future<ExitHandOver::Answer> answer = server.handOver();
    const Clock::time_point start = Clock::now();
    while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // The 2000 ms beyond managerTimeoutMs is slack for the server thread; a broken thread or
        // an overrun ends the wait as Lost instead of blocking exit.
        if (server.broken() || msSince(start) > managerTimeoutMs + 2000)
            return Kept::Lost;
    }
    const ExitHandOver::Answer answered = answer.get();
    switch (answered.outcome) {
    case ExitHandOver::Outcome::NotOwned:
        return Kept::NotOwned;
    case ExitHandOver::Outcome::ByManager:
        return Kept::ByManager;
    default:
        // Unkept and Pending both land here: the holder is started only when the answer carries an
        // offer.
        return answered.offer && startHolder(holderProgram, *answered.offer) ? Kept::ByHolder
                                                                             : Kept::Lost;
    }
}

} // namespace korvane::platform::x11
