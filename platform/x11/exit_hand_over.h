#pragma once

#include "platform/x11/x_link.h"

#include <QString>

#include <memory>

namespace korvane::platform {
class Offer;
}

namespace korvane::platform::x11 {

class SelectionServer;
class ServerThread;

// What korvane put on the clipboard stays pasteable after korvane ends. A
// running clipboard manager is asked to copy it (the ICCCM's SAVE_TARGETS);
// when none runs, it refuses, or it has not copied everything within
// managerTimeoutMs, korvane's holder program takes the item and serves it
// until another program takes the clipboard.
//
// This is the part the server thread carries out between requests, since
// the manager's copy is served from there: started when korvane ends, it is
// asked after every turn whether the manager has answered.
class ExitHandOver {
public:
    enum class Outcome {
        Pending,
        NotOwned,  // another program owns the clipboard: nothing to keep
        ByManager, // the manager has its copy
        Unkept,    // the holder must take it
    };
    struct Answer {
        Outcome outcome;
        std::shared_ptr<Offer> offer; // what was served, with the data made so far
    };

    // Asks a running clipboard manager for a copy of what `server` serves.
    explicit ExitHandOver(SelectionServer &server);

    Outcome outcome() const;
    // How long the manager may still take, in ms.
    qint64 msLeft() const;

private:
    const SelectionServer &m_server;
    Outcome m_asked;
    Clock::time_point m_start;
};

enum class Kept { NotOwned, ByManager, ByHolder, Lost };

// The X holder program beside the running one (as built and as installed);
// empty when it is missing.
QString holderProgram();

// The window's side at exit: has `server` hand its item over and starts
// `holderProgram` (see holderProgram()) when no manager took it. Waits at
// most for the manager's time and the holder's start.
Kept keepAfterExit(ServerThread &server, const QString &holderProgram);

} // namespace korvane::platform::x11
