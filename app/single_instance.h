#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QLocalServer;
class QLockFile;
class QWidget;

namespace korvane::app {

// Which session a start belongs to: the window system and its display
// (":1.0" and ":1" are the same X display), as a file name.
QString instanceKey(const QString &platformName, const QString &display,
                    const QString &waylandDisplay);
// The socket of that session's korvane in the user's runtime folder; a
// name a Unix socket can hold (at most 107 bytes), hashed when the folder's
// path is long.
QString instanceSocketPath(const QString &runtimeFolder, const QString &key);

// What a later start sends the running korvane: show your window, with the
// activation token the later start was launched with (XDG_ACTIVATION_TOKEN;
// none when empty). A Wayland compositor raises a window only for a token
// that stands for the user's own launch; the later start has one, the
// running korvane none.
QByteArray showRequestLine(const QByteArray &activationToken);
// The token of a show request line; none when the line is no show request.
// A token that is not one word of printable ASCII, at most maxTokenBytes,
// is dropped (the window is still shown).
inline constexpr qsizetype maxTokenBytes = 255;
std::optional<QByteArray> activationTokenOf(const QByteArray &line);

// One korvane per user and display: two would take the clipboard from each
// other and write the same kept cells. The first start listens on a local
// socket in the user's runtime folder; a later start asks it to show its
// main window, and ends. A socket left by a korvane that crashed answers
// nobody and is replaced. A lock file beside the socket makes two
// simultaneous starts take turns.
class SingleInstance {
public:
    // The socket for this user, window system and display.
    SingleInstance();
    explicit SingleInstance(const QString &socketPath);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when a korvane of this session was running and has been asked
    // to show itself: this start should end. Otherwise this start is the
    // one, and later starts wait until serve().
    bool handOver();
    // From now on, a later start shows and raises `window` (as far as the
    // window system lets a program raise its own window: on Wayland only
    // with the later start's activation token, and as the compositor
    // decides).
    void serve(QWidget *window);

    const QString &socketPath() const { return m_socketPath; }

private:
    QString m_socketPath;
    std::unique_ptr<QLockFile> m_startLock;
    QLocalServer *m_server = nullptr;
};

} // namespace korvane::app
