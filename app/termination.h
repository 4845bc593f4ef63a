#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace korvane::app {

// Ends korvane on SIGTERM, SIGHUP and SIGINT (a kill, a stopped user
// service, a closed terminal, Ctrl+C) as the user's close of `window` does:
// the window unloads, the event loop ends, and what korvane put on the
// clipboard is handed over on the way out. Without this, these signals end
// the process on the spot and the clipboard's item is gone.
//
// The handler only writes a byte to a pipe; the event loop reads it and
// closes the window once no dialog or menu runs a loop of its own (those
// are dismissed first: the unload deletes windows they may belong to).
// Later signals while closing change nothing, and once it is destroyed
// these signals are ignored. One instance at a time. Elsewhere than on Unix
// it does nothing.
class TerminationSignals final : public QObject {
public:
    explicit TerminationSignals(QWidget &window);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

private:
    void signalled();
    void closeWhenNoInnerLoop();

    int m_pipe[2] = {-1, -1};
    QPointer<QWidget> m_window;
    bool m_closing = false;
};

} // namespace korvane::app
