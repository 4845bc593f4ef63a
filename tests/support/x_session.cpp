/*
 * Runs a private Xvfb and the clients a test starts in it. The constructor reads the display
 * number that Xvfb prints and makes private XDG folders, and environment() points every child at
 * them. run() and start() launch clients, and start() keeps its clients in m_clients until the
 * destructor ends them before the server. KorvaneProcess drives korvane by sending one command
 * line on its input and reading one JSON line back. KorvaneSession pairs the two for the
 * end-to-end tests' init and cleanup.
 */
#include "tests/support/x_session.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

namespace korvane::testing {

namespace {

// Collects output into `seen`, which the caller keeps for its warning, until `text` appears. It
// fails once the deadline passes or the process stops, and it polls in slices of at most 200 ms so
// both are noticed promptly.
bool waitForOutput(QProcess &process, const QByteArray &text, QByteArray &seen, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!seen.contains(text)) {
        if (deadline.hasExpired() || process.state() != QProcess::Running)
            return false;
        process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
        seen += process.readAll();
    }
    return true;
}

// Sends SIGTERM first and kills the process after 3 s. Each wait is bounded, so a stuck process
// holds things up for about 6 s at most.
void end(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

XSession::XSession()
{
    m_server.setProgram(QStringLiteral("Xvfb"));
    // -noreset: an X server resets when its last client leaves, and refuses
    // the connections that come meanwhile; a test's clients come and go.
    m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                           QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1280x1024x24"), QStringLiteral("-noreset"),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    // Separate channels keep Xvfb's diagnostics out of standard output, which must carry only the
    // display number.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start();
    QByteArray seen;
    m_server.waitForStarted(5000);
    // With -displayfd 1, Xvfb picks a free display and writes its number and a newline to standard
    // output. On failure m_display stays empty, and isRunning() reports false.
    if (!waitForOutput(m_server, "\n", seen, 10000)) {
        qWarning("Xvfb did not start: %s", m_server.readAllStandardError().constData());
        end(m_server);
        return;
    }
    // Example: Xvfb prints "12\n", which gives the display ":12".
    m_display = QLatin1Char(':') + QString::fromLatin1(seen.trimmed());

    // korvane's kept cells, settings and instance socket, private to the
    // session: parallel tests never see each other's, nor the user's.
    for (const char *folder : {"data", "config", "runtime"}) {
        QDir(m_temp.path()).mkdir(QString::fromLatin1(folder));
        // Each folder is made owner-only (read, write, search).
        QFile::setPermissions(m_temp.filePath(QString::fromLatin1(folder)),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

XSession::~XSession()
{
    // The clients end first and the server last, so no client loses its display while it still
    // runs.
    endClients();
    end(m_server);
}

void XSession::endClients()
{
    for (QProcess *client : std::as_const(m_clients)) {
        end(*client);
        delete client;
    }
    m_clients.clear();
}

QProcessEnvironment XSession::environment() const
{
    // Starts from this process's own environment, so anything not replaced here is inherited, PATH
    // included.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Removed so that a client preferring Wayland cannot reach a compositor outside the session.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // No session bus: without one, libdbus would try to start one for the X
    // display through dbus-launch, reach beyond the private session, and
    // leak a buffer when that fails, which the sanitizer run reports.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_temp.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_temp.filePath(QStringLiteral("runtime")));
    return env;
}

void XSession::useForThisProcess() const
{
    qputenv("DISPLAY", m_display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
}

XSession::Result XSession::run(const QString &program, const QStringList &arguments,
                               const QByteArray &input, int timeoutMs)
{
    // A process that cannot start leaves the default Result: exitCode -1, not timed out, no
    // output.
    Result result;
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return result;
    process.write(input);
    // Closing the input lets clients that read to its end, such as xclip -i, go on and finish.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        result.timedOut = true;
        end(process);
    }
    // A crash, or the kill after a timeout, reports exitCode -1 rather than a real exit status.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QProcess *XSession::start(const QString &program, const QStringList &arguments,
                          const QByteArray &input, const QByteArray &readyText,
                          const QProcessEnvironment &extra)
{
    auto *process = new QProcess;
    // Recorded before starting, so the session still ends and deletes the process if it fails to
    // start. The caller never owns the pointer.
    m_clients.append(process);
    QProcessEnvironment env = environment();
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    process->setProcessEnvironment(env);
    // Merged channels let readyText match on standard error as well.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(program, arguments);
    if (!process->waitForStarted(5000)) {
        qWarning("cannot start %s", qPrintable(program));
        return process;
    }
    // A null input, which is the default, leaves standard input open; PingMeter relies on this and
    // closes it later. A non-null input is written and the channel closed.
    if (!input.isNull()) {
        process->write(input);
        process->closeWriteChannel();
    }
    QByteArray seen;
    // A client that never gets ready only causes a warning, and the caller gets the process either
    // way.
    if (!readyText.isEmpty() && !waitForOutput(*process, readyText, seen, 10000))
        qWarning("%s did not get ready: %s", qPrintable(program), seen.constData());
    return process;
}

void XSession::offerText(const QString &text)
{
    // xclip stays to serve the clipboard. -verbose makes it print the line that start() waits for,
    // so the text can be pasted once this returns.
    start(QStringLiteral("xclip"),
          {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-verbose"),
           QStringLiteral("-i")},
          text.toUtf8(), "Waiting for selection requests");
}

void XSession::offerPng(const QImage &image)
{
    // m_clients only grows during a session, so its size gives each offer its own file, e.g.
    // offer-3.png after three clients.
    const QString path = tempPath(QStringLiteral("offer-%1.png").arg(m_clients.size()));
    image.save(path, "PNG");
    start(QStringLiteral("xclip"),
          {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-verbose"),
           QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-i"), path},
          {}, "Waiting for selection requests");
}

void XSession::offerTextAndPicture(const QString &text, const QImage &image)
{
    const QString path = tempPath(QStringLiteral("offer-%1.png").arg(m_clients.size()));
    image.save(path, "PNG");
    start(helper(QStringLiteral("korvane_test_owner")),
          {QStringLiteral("--text"), text, QStringLiteral("--image"), path}, {}, "ready");
}

XSession::Result XSession::readClipboard(const QString &target, int timeoutMs)
{
    QStringList args{QStringLiteral("-selection"), QStringLiteral("clipboard"),
                     QStringLiteral("-o")};
    // Without a target xclip reads its default one. Otherwise -t asks for that target, e.g.
    // image/png.
    if (!target.isEmpty())
        args << QStringLiteral("-t") << target;
    return run(QStringLiteral("xclip"), args, {}, timeoutMs);
}

QString XSession::writeTempFile(const QString &name, const QByteArray &bytes) const
{
    const QString path = tempPath(name);
    QFile file(path);
    // A failed open or a short write gives an empty path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QString XSession::helper(const QString &name)
{
    // The folder comes from KORVANE_TEST_HELPERS; when that is unset, the name stays relative to
    // the current directory.
    return QDir(qEnvironmentVariable("KORVANE_TEST_HELPERS")).filePath(name);
}

KorvaneProcess::KorvaneProcess(XSession &session, const QString &program,
                               const std::function<void(QProcessEnvironment &)> &adjust)
{
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("KORVANE_TEST_INSPECT"), QStringLiteral("1"));
    m_process = new QProcess;
    QProcessEnvironment env = session.environment();
    env.insert(extra);
    // `adjust` runs last, so it can override anything the session set, KORVANE_TEST_INSPECT
    // included.
    if (adjust)
        adjust(env);
    m_process->setProcessEnvironment(env);
    const QString binary = program.isEmpty() ? qEnvironmentVariable("KORVANE_BINARY") : program;
    // A Windows build runs under Wine; `adjust` gives it its prefix.
    if (binary.endsWith(QLatin1String(".exe")))
        m_process->start(QStringLiteral("wine"), {binary});
    else
        m_process->start(binary, {});
    m_process->waitForStarted(5000);
}

KorvaneProcess::~KorvaneProcess()
{
    // A running korvane is first closed as the user would close it. end() then ends one that did
    // not finish within 5 s.
    if (isRunning())
        closeAndWait(5000);
    end(*m_process);
    delete m_process;
}

QJsonObject KorvaneProcess::ask(const QByteArray &command, int timeoutMs)
{
    if (!isRunning())
        return {};
    m_process->write(command + '\n');
    m_process->waitForBytesWritten(1000);
    QDeadlineTimer deadline(timeoutMs);
    qsizetype end;
    // Bytes after the first newline stay in m_pending for the next ask(), so the start of a later
    // answer that arrives early is not lost.
    while ((end = m_pending.indexOf('\n')) < 0) {
        if (deadline.hasExpired() || !isRunning())
            return {};
        m_process->waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
        m_pending += m_process->readAllStandardOutput();
    }
    const QByteArray line = m_pending.left(end);
    m_pending.remove(0, end + 1);
    // A line that is not a JSON object gives an empty object, as do a timeout and a stopped
    // process.
    return QJsonDocument::fromJson(line).object();
}

qint64 KorvaneProcess::maxLatenessMs()
{
    const QJsonValue value = ask("latency")[QStringLiteral("maxLatenessMs")];
    // An answer without the field, including the empty one from a silent korvane, gives the
    // largest qint64, so any bound on lateness fails.
    return value.isUndefined() ? std::numeric_limits<qint64>::max() : qint64(value.toDouble());
}

bool KorvaneProcess::closeAndWait(int timeoutMs)
{
    // The answer to "close" is not needed; waitForFinished decides.
    ask("close");
    if (!m_process->waitForFinished(timeoutMs))
        return false;
    // A sanitizer's report ends the program with a failing status.
    const bool clean = m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
    if (!clean)
        qWarning("korvane ended badly: %s", m_process->readAllStandardError().constData());
    return clean;
}

void KorvaneProcess::kill()
{
    m_process->kill();
    m_process->waitForFinished(5000);
}

void KorvaneSession::start()
{
    x = std::make_unique<XSession>();
    // QVERIFY2 returns from start() on failure and leaves korvane null, which stop() handles.
    QVERIFY2(x->isRunning(), "Xvfb is needed for the end-to-end tests");
    korvane = std::make_unique<KorvaneProcess>(*x);
    QVERIFY(korvane->isRunning());
    // Asks for the state again for up to 10 s, until its "cont" object reports visible.
    QTRY_VERIFY_WITH_TIMEOUT(
        korvane->state()[QStringLiteral("cont")].toObject()[QStringLiteral("visible")].toBool(),
        10000);
}

void KorvaneSession::stop()
{
    // korvane is closed while its X server still runs, and a failed close fails the test. The
    // resets then end whatever remains, korvane before the server.
    if (korvane)
        QVERIFY(korvane->closeAndWait());
    korvane.reset();
    x.reset();
}

} // namespace korvane::testing
