#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace korvane::testing {

// A private X server (Xvfb) with the programs a test starts in it. Everything
// started here is ended when the session ends, the server last.
class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    bool isRunning() const { return !m_display.isEmpty(); }
    const QString &display() const { return m_display; }
    QProcessEnvironment environment() const;
    // Points this process's own Qt at the session; before QApplication.
    void useForThisProcess() const;

    struct Result {
        int exitCode = -1;
        bool timedOut = false;
        QByteArray out;
        QByteArray err;
    };
    // Runs a client to its end; one that outlives the timeout is killed.
    Result run(const QString &program, const QStringList &arguments,
               const QByteArray &input = {}, int timeoutMs = 5000);

    // Starts a client that stays; waits until `readyText` appears on its
    // standard output or error (when given).
    QProcess *start(const QString &program, const QStringList &arguments,
                    const QByteArray &input = {}, const QByteArray &readyText = {},
                    const QProcessEnvironment &extra = {});

    // Clipboard through foreign clients.
    void offerText(const QString &text);
    void offerPng(const QImage &image);
    // A foreign program owning the clipboard with a text and a picture at once.
    void offerTextAndPicture(const QString &text, const QImage &image);
    Result readClipboard(const QString &target = {}, int timeoutMs = 5000);

    QString tempPath(const QString &name) const { return m_temp.filePath(name); }
    // Writes `bytes` to tempPath(name); its path, or nothing when it could not.
    QString writeTempFile(const QString &name, const QByteArray &bytes) const;
    // XDG_DATA_HOME of the programs started here: korvane keeps its cells in
    // its korvane/ folder.
    QString dataHome() const { return m_temp.filePath(QStringLiteral("data")); }
    QString keptCellsFolder() const { return dataHome() + QStringLiteral("/korvane"); }
    static QString helper(const QString &name);

private:
    void endClients();

    QTemporaryDir m_temp;
    QProcess m_server;
    QString m_display;
    QList<QProcess *> m_clients;
};

// korvane itself, started in the session with its inspection hook on.
// `program` replaces the binary under test (KORVANE_BINARY); `adjust` may
// change the environment it starts with.
class KorvaneProcess {
public:
    explicit KorvaneProcess(XSession &session, const QString &program = {},
                            const std::function<void(QProcessEnvironment &)> &adjust = {});
    ~KorvaneProcess();

    bool isRunning() const { return m_process->state() == QProcess::Running; }
    qint64 pid() const { return m_process->processId(); }
    QJsonObject ask(const QByteArray &command, int timeoutMs = 10000);
    QJsonObject state() { return ask("state"); }
    QJsonObject slot(int index) { return state()[QStringLiteral("slots")].toArray()[index].toObject(); }
    // The longest the window went without handling events since the last
    // ask; the largest value when it does not answer.
    qint64 maxLatenessMs();
    // Closes the main window as the user would and waits for the end.
    bool closeAndWait(int timeoutMs = 10000);
    // Ends it at once with SIGKILL, as a crash would, and waits for the end.
    void kill();
    QByteArray errors() { return m_process->readAllStandardError(); }

private:
    QProcess *m_process;
    QByteArray m_pending;
};

// A private X server with korvane started in it and its main window shown;
// the end-to-end tests' init() and cleanup().
struct KorvaneSession {
    std::unique_ptr<XSession> x;
    std::unique_ptr<KorvaneProcess> korvane;

    void start();
    void stop();
};

} // namespace korvane::testing
