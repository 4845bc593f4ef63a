#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>

namespace korvane::app {

namespace {

// The room a Unix socket's path has, less its final zero.
constexpr qsizetype maxSocketPath = 107;
constexpr int answerTimeoutMs = 3000;
constexpr int startLockTimeoutMs = 10000;

const QByteArray showRequest = "show";
const QByteArray shownAnswer = "shown\n";
const char activationTokenVariable[] = "XDG_ACTIVATION_TOKEN";

// Tokens are opaque words; anything else is not passed on.
bool plainToken(const QByteArray &token)
{
    return !token.isEmpty() && token.size() <= maxTokenBytes
        && std::all_of(token.cbegin(), token.cend(), [](char c) { return c > ' ' && c < 127; });
}

void show(QWidget *window, const QByteArray &activationToken)
{
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    // Qt's Wayland plugin (6.4) activates a window with the token in
    // XDG_ACTIVATION_TOKEN, and removes it once used; without one it asks
    // for a token only while korvane has the focus, which a korvane in the
    // background has not.
    if (!activationToken.isEmpty()
        && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv(activationTokenVariable, activationToken);
    window->activateWindow();
}

QString fileNamePart(QString text)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    return text.replace(unsafe, QStringLiteral("_"));
}

} // namespace

QString instanceKey(const QString &platformName, const QString &display,
                    const QString &waylandDisplay)
{
    if (platformName == QLatin1String("xcb")) {
        // host:display.screen; every screen of a display shares its clipboard.
        static const QRegularExpression screen(QStringLiteral("\\.\\d+$"));
        QString name = display;
        if (name.lastIndexOf(QLatin1Char(':')) < name.lastIndexOf(QLatin1Char('.')))
            name.remove(screen);
        return QStringLiteral("x11-") + fileNamePart(name);
    }
    if (platformName.startsWith(QLatin1String("wayland")))
        return QStringLiteral("wayland-")
            + fileNamePart(waylandDisplay.isEmpty() ? QStringLiteral("wayland-0") : waylandDisplay);
    return fileNamePart(platformName);
}

QString instanceSocketPath(const QString &runtimeFolder, const QString &key)
{
    const QString path = runtimeFolder + QStringLiteral("/korvane-") + key;
    if (path.toUtf8().size() <= maxSocketPath)
        return path;
    const QByteArray digest =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return runtimeFolder + QStringLiteral("/korvane-") + QString::fromLatin1(digest);
}

QByteArray showRequestLine(const QByteArray &activationToken)
{
    return showRequest + (plainToken(activationToken) ? ' ' + activationToken : QByteArray())
        + '\n';
}

std::optional<QByteArray> activationTokenOf(const QByteArray &line)
{
    if (!line.endsWith('\n'))
        return std::nullopt;
    const QByteArray request = line.chopped(1);
    if (request == showRequest)
        return QByteArray();
    if (!request.startsWith(showRequest + ' '))
        return std::nullopt;
    const QByteArray token = request.mid(showRequest.size() + 1);
    return plainToken(token) ? token : QByteArray();
}

SingleInstance::SingleInstance()
    : SingleInstance(instanceSocketPath(
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
        instanceKey(QGuiApplication::platformName(), qEnvironmentVariable("DISPLAY"),
                    qEnvironmentVariable("WAYLAND_DISPLAY"))))
{
}

SingleInstance::SingleInstance(const QString &socketPath) : m_socketPath(socketPath) {}

SingleInstance::~SingleInstance()
{
    delete m_server; // removes the socket file
}

bool SingleInstance::handOver()
{
    // A start that finds the lock taken waits for the other start to listen.
    // A lock whose process is gone is stale, and QLockFile takes it over.
    m_startLock = std::make_unique<QLockFile>(m_socketPath + QStringLiteral(".lock"));
    m_startLock->setStaleLockTime(0);
    if (!m_startLock->tryLock(startLockTimeoutMs))
        m_startLock.reset(); // a start stuck in the middle: go on without the turn

    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(answerTimeoutMs))
        return false; // nobody listens, or a crashed korvane's socket: this start is the one
    socket.write(showRequestLine(qgetenv(activationTokenVariable)));
    socket.waitForBytesWritten(answerTimeoutMs);
    // Even a korvane too busy to answer is running: a second one would
    // fight it, so this start ends either way.
    while (!socket.canReadLine() && socket.waitForReadyRead(answerTimeoutMs)) {
    }
    m_startLock.reset();
    return true;
}

void SingleInstance::serve(QWidget *window)
{
    m_server = new QLocalServer;
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_socketPath); // a crashed korvane's socket
    if (!m_server->listen(m_socketPath))
        qWarning("korvane: cannot listen on %s: %s", qPrintable(m_socketPath),
                 qPrintable(m_server->errorString()));
    m_startLock.reset();

    QObject::connect(m_server, &QLocalServer::newConnection, m_server,
                     [server = m_server, target = QPointer<QWidget>(window)] {
                         while (QLocalSocket *socket = server->nextPendingConnection()) {
                             QObject::connect(socket, &QLocalSocket::disconnected, socket,
                                              &QObject::deleteLater);
                             QObject::connect(socket, &QLocalSocket::readyRead, socket,
                                              [socket, target] {
                                                  if (!socket->canReadLine())
                                                      return;
                                                  const std::optional<QByteArray> token =
                                                      activationTokenOf(socket->readLine(
                                                          maxTokenBytes + 64));
                                                  if (token && target)
                                                      show(target, *token);
                                                  socket->write(shownAnswer);
                                                  socket->disconnectFromServer();
                                              });
                         }
                     });
}

} // namespace korvane::app
