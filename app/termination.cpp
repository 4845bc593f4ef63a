#include "app/termination.h"

#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace korvane::app {

#ifdef Q_OS_UNIX
namespace {

constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The write end of the current instance's pipe, for the handler.
volatile sig_atomic_t wakeFd = -1;

void onEndingSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing else is safe to do here.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QWidget &window) : m_window(&window)
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("korvane: no pipe for the end signals; they end korvane at once");
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    auto *notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TerminationSignals::signalled);
    wakeFd = m_pipe[1];

    struct sigaction action = {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // the X threads' calls carry on undisturbed
    for (const int signal : endingSignals)
        sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (m_pipe[0] < 0)
        return;
    // The handler stays and writes nowhere from now on: korvane is on its
    // way out, and a late signal must not end it before it has finished.
    wakeFd = -1;
    qDeleteAll(findChildren<QSocketNotifier *>()); // before its descriptor goes
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void TerminationSignals::signalled()
{
    char buffer[64];
    while (::read(m_pipe[0], buffer, sizeof buffer) > 0) {
    }
    if (m_closing)
        return;
    m_closing = true;
    closeWhenNoInnerLoop();
}
#else
TerminationSignals::TerminationSignals(QWidget &window) : m_window(&window) {}
TerminationSignals::~TerminationSignals() = default;
void TerminationSignals::signalled() {}
#endif

void TerminationSignals::closeWhenNoInnerLoop()
{
    // A dialog's or a menu's exec() runs an event loop inside a handler;
    // unloading the windows under it would pull them from under that
    // handler. Dismiss it as Escape would, and close once it has returned.
    QWidget *popup = QApplication::activePopupWidget();
    QWidget *modal = QApplication::activeModalWidget();
    if (popup)
        popup->close();
    else if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else if (modal)
        modal->close();
    if (popup || modal || QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(10, this, &TerminationSignals::closeWhenNoInnerLoop);
        return;
    }
    if (m_window)
        m_window->close();
}

} // namespace korvane::app
