#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace korvane::testing {

// A private Wayland session: a headless sway (wlroots, data-control v2,
// XWayland off) with the programs a test starts in it. sway refuses to run
// as root; then it runs under the unprivileged uid 65534 with a runtime
// directory of that uid, to whose socket root's clients still connect.
// Everything started here is ended when the session ends, sway last.
class WaylandSession {
public:
    WaylandSession();
    ~WaylandSession();
    WaylandSession(const WaylandSession &) = delete;
    WaylandSession &operator=(const WaylandSession &) = delete;

    bool isRunning() const { return !m_socket.isEmpty(); }
    // The socket's name in runtimeDir(), as WAYLAND_DISPLAY takes it.
    const QString &socket() const { return m_socket; }
    QString runtimeDir() const { return m_runtime.path(); }
    // For clients: this session's display, no X display, no session bus,
    // and no platform chosen for Qt.
    QProcessEnvironment environment() const;
    // Points this process's own Wayland clients at the session.
    void useForThisProcess() const;

    struct Result {
        int exitCode = -1;
        bool timedOut = false;
        QByteArray out;
        QByteArray err;
    };
    // Runs a client to its end; one that outlives the timeout is killed.
    Result run(const QString &program, const QStringList &arguments, const QByteArray &input = {},
               int timeoutMs = 5000);
    // Starts a client that stays; waits until `readyText` appears on its
    // standard output or error (when given).
    QProcess *start(const QString &program, const QStringList &arguments,
                    const QByteArray &input = {}, const QByteArray &readyText = {},
                    const QProcessEnvironment &extra = {});
    // Ends a client started here.
    void end(QProcess *client);

    // The clipboard through wl-clipboard (data-control). copy() returns
    // once the content can be pasted; the wl-copy serving it stays until
    // another program takes the clipboard.
    QProcess *copy(const QByteArray &bytes, const QString &mimeType = {});
    Result paste(const QString &mimeType = {}, int timeoutMs = 5000);
    QList<QByteArray> pasteTypes();

    // sway's own commands and queries (swaymsg).
    Result sway(const QStringList &arguments);
    // The focused window's app id, and where a window is on the output
    // (its content, without decorations); null when it is not shown.
    QString focusedAppId();
    QRect windowRect(const QString &appId);
    // A terminal window (foot) that takes the keyboard focus, as another
    // program the user works in; null when it did not get the focus.
    QProcess *openFocusedWindow();
    // A pointer device for the seat, which a headless compositor lacks;
    // programs started afterwards see it from the start.
    bool addPointer();
    // A click of the left button at a point of the output.
    bool click(QPoint at);

    // korvane's holder processes serving this session.
    QList<int> holders() const;

    QString tempPath(const QString &name) const { return m_temp.filePath(name); }
    static QString helper(const QString &name);

private:
    QJsonObject tree();

    QTemporaryDir m_runtime;
    QTemporaryDir m_temp;
    QProcess m_server;
    QString m_socket;
    QString m_ipcSocket;
    QList<QProcess *> m_clients;
    QProcess *m_pointer = nullptr;
};

// korvane itself on the session with its inspection hook on, driven as
// KorvaneProcess drives it in an X session.
class KorvaneOnWayland {
public:
    KorvaneOnWayland(WaylandSession &session, const QString &program,
                     const std::function<void(QProcessEnvironment &)> &adjust = {});
    ~KorvaneOnWayland();

    bool isRunning() const { return m_process->state() == QProcess::Running; }
    QJsonObject ask(const QByteArray &command, int timeoutMs = 10000);
    QJsonObject state() { return ask("state"); }
    QJsonObject slot(int index);
    bool closeAndWait(int timeoutMs = 10000);
    QByteArray errors() { return m_process->readAllStandardError(); }

private:
    QProcess *m_process;
    QByteArray m_pending;
};

} // namespace korvane::testing
