#pragma once

#include "tests/support/x_session.h"

#include <QString>

class QProcess;

namespace korvane::testing {

// The X id of korvane's main window, found by its title; empty when not shown.
QString mainWindowId(XSession &x);

// Times the window's answers to _NET_WM_PING (korvane_ping_window) from
// construction to stop(): Qt answers on the thread that runs the windows,
// so the worst round trip is the longest the window stood still.
class PingMeter {
public:
    PingMeter(XSession &x, const QString &windowId);
    // Whether the window has answered a first ping.
    bool running() const { return m_running; }
    // The worst round trip in ms, and how many pings were answered; -1
    // when the meter failed.
    qint64 stop();
    int pings() const { return m_pings; }

private:
    QProcess *m_process = nullptr;
    bool m_running = false;
    int m_pings = 0;
};

// A process's memory from /proc/PID/status, in KiB: resident now, and the
// most it has been resident (since start, or since resetPeakMemory()).
struct Memory {
    qint64 residentKb = -1;
    qint64 peakKb = -1;
};
Memory memoryOf(qint64 pid);
// Starts a new high-water mark at what is resident now; false when the
// kernel refuses.
bool resetPeakMemory(qint64 pid);

// Under AddressSanitizer freed memory waits in a quarantine and every block
// has shadow memory, so resident sizes say nothing about korvane's own use:
// such a build prints its figures but does not judge them.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool residentMemoryIsTelling = false;
#else
inline constexpr bool residentMemoryIsTelling = true;
#endif

} // namespace korvane::testing
