/*
 * Runs a headless sway compositor in a private runtime directory for tests, and runs Wayland
 * clients against it. The constructor writes sway's configuration and starts it, through setpriv
 * as an unprivileged uid when the tests run as root. It counts the session as ready only once both
 * sockets exist and swaymsg gets an answer. Short commands go through run(), which waits for them;
 * lasting clients go through start(), which keeps them in m_clients until end() or the destructor
 * stops them. KorvaneOnWayland starts the program under test in that environment and trades one
 * command line for one JSON line through ask().
 */
#include "tests/support/wayland_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace korvane::testing {

namespace {

// The uid sway runs under when the tests run as root: "nobody".
constexpr uid_t unprivileged = 65534;

// Reads the process's output into `seen` until `text` appears, waking at least every 200 ms to
// check the deadline; it fails as soon as the process stops running, and `seen` keeps what was
// read so the caller can report it.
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

// Asks the process to end, and kills it only if it has not finished within 3 s, so this takes at
// most about 6 s.
void endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// The first node of the tree (depth first) that `wanted` accepts.
QJsonObject findNode(const QJsonObject &node, const std::function<bool(const QJsonObject &)> &wanted)
{
    if (wanted(node))
        return node;
    // Tiled children are searched before floating ones, each depth first, so the first match in
    // that order wins.
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : node[QLatin1String(children)].toArray()) {
            const QJsonObject found = findNode(child.toObject(), wanted);
            // An empty object means no match anywhere below this child.
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

QRect rectOf(const QJsonValue &value)
{
    // Missing keys read as 0, so a node without the field gives an empty rectangle.
    const QJsonObject r = value.toObject();
    return QRect(r[QStringLiteral("x")].toInt(), r[QStringLiteral("y")].toInt(),
                 r[QStringLiteral("width")].toInt(), r[QStringLiteral("height")].toInt());
}

} // namespace

WaylandSession::WaylandSession()
    // As root, in /tmp: every directory above must let the uid of sway through,
    // which a private TMPDIR may not.
    : m_runtime((::geteuid() == 0 ? QStringLiteral("/tmp") : QDir::tempPath())
                + QStringLiteral("/korvane-wayland-XXXXXX"))
{
    // Every early return below leaves m_socket empty, which is how a failed start shows.
    const QString dir = m_runtime.path();
    const QByteArray dirName = QFile::encodeName(dir);
    const bool root = ::geteuid() == 0;
    ::chmod(dirName.constData(), 0700);
    // As root, the directory is handed to the unprivileged uid so that sway, running as that uid,
    // can create its sockets there; if that fails, nothing is started.
    if (root && ::chown(dirName.constData(), unprivileged, unprivileged) != 0) {
        qWarning("cannot hand %s to uid %d", dirName.constData(), int(unprivileged));
        return;
    }
    const QString config = dir + QStringLiteral("/sway.config");
    {
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // A fixed headless output of 1280x800 and no borders give windows known positions for
        // windowRect() and click(), and no X server is started.
        file.write("xwayland disable\n"
                   "output HEADLESS-1 resolution 1280x800\n"
                   "default_border none\n"
                   "default_floating_border none\n");
        // Others may read the file: it belongs to the user running the tests, while sway may read
        // it as the unprivileged uid.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther
                            | QFile::ReadGroup);
    }

    // A clean environment: nothing of the test's own session leaks in.
    const QStringList environment{
        QStringLiteral("PATH=/usr/bin:/bin"),
        QStringLiteral("XDG_RUNTIME_DIR=") + dir,
        QStringLiteral("HOME=") + dir,
        QStringLiteral("WLR_BACKENDS=headless"),
        QStringLiteral("WLR_RENDERER=pixman"),
        QStringLiteral("WLR_LIBINPUT_NO_DEVICES=1"),
    };
    QStringList arguments;
    // setpriv switches to the unprivileged user and group and drops supplementary groups, then
    // runs env; otherwise env runs directly. Either way env -i starts sway with only the variables
    // above.
    if (root) {
        arguments << QStringLiteral("--reuid=%1").arg(unprivileged)
                  << QStringLiteral("--regid=%1").arg(unprivileged)
                  << QStringLiteral("--clear-groups") << QStringLiteral("env");
    }
    arguments << QStringLiteral("-i") << environment << QStringLiteral("sway")
              << QStringLiteral("-c") << config;
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    // Only standard error is kept, in sway.log, which is printed if sway never becomes ready.
    m_server.setStandardOutputFile(QProcess::nullDevice());
    m_server.setStandardErrorFile(m_temp.filePath(QStringLiteral("sway.log")));
    m_server.start(root ? QStringLiteral("setpriv") : QStringLiteral("env"), arguments);
    if (!m_server.waitForStarted(5000)) {
        qWarning("cannot start sway");
        return;
    }

    // The socket and sway's own command socket appear within half a second.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_server.state() == QProcess::Running) {
        const QDir runtime(dir);
        // QDir::System is needed to list sockets; the pattern keeps names like wayland-1 and
        // leaves out the wayland-1.lock files beside them.
        const QStringList sockets =
            runtime.entryList({QStringLiteral("wayland-*")}, QDir::System).filter(
                QRegularExpression(QStringLiteral("^wayland-\\d+$")));
        const QStringList ipc = runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
        if (!sockets.isEmpty() && !ipc.isEmpty()) {
            // Set before sway() is called, since every swaymsg call is pointed at this socket.
            m_ipcSocket = runtime.filePath(ipc.first());
            // A socket file can exist before sway answers on it, so a get_version round trip
            // decides readiness.
            if (sway({QStringLiteral("-t"), QStringLiteral("get_version")}).exitCode == 0) {
                m_socket = sockets.first();
                return;
            }
        }
        QThread::msleep(20);
    }
    QFile log(m_temp.filePath(QStringLiteral("sway.log")));
    log.open(QIODevice::ReadOnly);
    qWarning("sway did not start: %s", log.readAll().constData());
    // Reached when sway exited or the 10 s passed; a sway still running is stopped so it does not
    // outlive the failed start.
    endProcess(m_server);
}

WaylandSession::~WaylandSession()
{
    // Every client still held from start() is stopped and freed here, so pointers handed out by
    // start() must not be used afterwards.
    for (QProcess *client : std::as_const(m_clients)) {
        endProcess(*client);
        delete client;
    }
    m_clients.clear();
    endProcess(m_server);
}

QProcessEnvironment WaylandSession::environment() const
{
    // Starts from this process's environment and points it at the session; DISPLAY,
    // QT_QPA_PLATFORM and SWAYSOCK are removed and the session bus address replaced, so nothing of
    // the test's own desktop is picked up.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("SWAYSOCK"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    // korvane's kept cells and settings, private to the session.
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_runtime.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_runtime.filePath(QStringLiteral("config")));
    // Under the sanitizers: full stacks, so that the suppressions can name
    // what Qt's Wayland plugin leaves behind at exit (the fast unwinder
    // stops in libwayland), in korvane and in a second start alike.
    const QString sanitizer = QStringLiteral("ASAN_OPTIONS");
    // Only touched when ASAN_OPTIONS is already set, so runs without sanitizers are unchanged; the
    // option is appended after the existing ones.
    if (env.contains(sanitizer))
        env.insert(sanitizer, env.value(sanitizer) + QStringLiteral(":fast_unwind_on_malloc=0"));
    return env;
}

void WaylandSession::useForThisProcess() const
{
    // Only the display variables are set here; the XDG_DATA_HOME and XDG_CONFIG_HOME of
    // environment() apply to child processes alone.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    qputenv("WAYLAND_DISPLAY", m_socket.toLocal8Bit());
    qunsetenv("DISPLAY");
}

WaylandSession::Result WaylandSession::run(const QString &program, const QStringList &arguments,
                                           const QByteArray &input, int timeoutMs)
{
    Result result;
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    // A program that cannot start within 5 s gives a Result with nothing filled in.
    if (!process.waitForStarted(5000))
        return result;
    process.write(input);
    // Closing standard input lets programs that read their input to its end finish instead of
    // waiting.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        result.timedOut = true;
        endProcess(process);
    }
    // A crash, or the kill after a timeout, gives -1 rather than an exit code.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QProcess *WaylandSession::start(const QString &program, const QStringList &arguments,
                                const QByteArray &input, const QByteArray &readyText,
                                const QProcessEnvironment &extra)
{
    // The session owns the process from here on, even when it fails to start, until end() or the
    // destructor.
    auto *process = new QProcess;
    m_clients.append(process);
    QProcessEnvironment env = environment();
    env.insert(extra);
    process->setProcessEnvironment(env);
    // Merged channels let readyText come on either standard output or standard error.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(program, arguments);
    if (!process->waitForStarted(5000)) {
        qWarning("cannot start %s", qPrintable(program));
        return process;
    }
    // A null input leaves standard input open, as addPointer() needs for its commands; any other
    // input, even an empty one, is written and then closed.
    if (!input.isNull()) {
        // Written now: nothing runs an event loop while the caller waits.
        process->write(input);
        // Loops until every byte is written or a 5 s wait for progress fails.
        while (process->bytesToWrite() > 0 && process->waitForBytesWritten(5000)) {
        }
        process->closeWriteChannel();
    }
    QByteArray seen;
    // Waits up to 10 s; a client that never prints readyText is still returned, after a warning
    // that shows what it did print.
    if (!readyText.isEmpty() && !waitForOutput(*process, readyText, seen, 10000))
        qWarning("%s did not get ready: %s", qPrintable(program), seen.constData());
    return process;
}

void WaylandSession::end(QProcess *client)
{
    // Only processes from start() are ended; for any other pointer, including one already ended,
    // nothing happens.
    if (!m_clients.removeOne(client))
        return;
    endProcess(*client);
    delete client;
}

QProcess *WaylandSession::copy(const QByteArray &bytes, const QString &mimeType)
{
    // --foreground keeps wl-copy running as the returned client, serving the clipboard until it is
    // ended.
    QStringList arguments{QStringLiteral("--foreground")};
    if (!mimeType.isEmpty())
        arguments << QStringLiteral("--type") << mimeType;
    QProcess *process = start(QStringLiteral("wl-copy"), arguments, bytes);
    // wl-copy says nothing when it owns the clipboard: ask until it answers.
    QDeadlineTimer deadline(5000);
    // Polls with wl-paste until it gives back exactly `bytes` or 5 s pass; the process is returned
    // either way. An empty mimeType pastes without --type, like the copy.
    while (!deadline.hasExpired() && paste(mimeType).out != bytes)
        QThread::msleep(20);
    return process;
}

WaylandSession::Result WaylandSession::paste(const QString &mimeType, int timeoutMs)
{
    // --no-newline stops wl-paste from adding a newline, so the output can be compared byte for
    // byte with what was copied.
    QStringList arguments{QStringLiteral("--no-newline")};
    if (!mimeType.isEmpty())
        arguments << QStringLiteral("--type") << mimeType;
    return run(QStringLiteral("wl-paste"), arguments, {}, timeoutMs);
}

QList<QByteArray> WaylandSession::pasteTypes()
{
    const Result listed = run(QStringLiteral("wl-paste"), {QStringLiteral("--list-types")});
    if (listed.exitCode != 0)
        return {};
    // One mime type per line; trimming drops the final newline, which would otherwise leave an
    // empty last entry.
    return listed.out.trimmed().split('\n');
}

WaylandSession::Result WaylandSession::sway(const QStringList &arguments)
{
    // -s points swaymsg at this session's IPC socket, whatever SWAYSOCK the test process has.
    return run(QStringLiteral("swaymsg"), QStringList{QStringLiteral("-s"), m_ipcSocket} + arguments);
}

QJsonObject WaylandSession::tree()
{
    // Output that is not a JSON object, as when swaymsg fails, gives an empty object.
    return QJsonDocument::fromJson(sway({QStringLiteral("-t"), QStringLiteral("get_tree")}).out)
        .object();
}

QString WaylandSession::focusedAppId()
{
    const QJsonObject focused = findNode(tree(), [](const QJsonObject &node) {
        return node[QStringLiteral("focused")].toBool();
    });
    // Empty when nothing is focused or the focused node has no app_id.
    return focused[QStringLiteral("app_id")].toString();
}

QRect WaylandSession::windowRect(const QString &appId)
{
    const QJsonObject window = findNode(tree(), [&appId](const QJsonObject &node) {
        return node[QStringLiteral("app_id")].toString() == appId;
    });
    // An empty QRect when no window has this app_id or sway reports it as not visible.
    if (window.isEmpty() || !window[QStringLiteral("visible")].toBool())
        return {};
    const QRect outer = rectOf(window[QStringLiteral("rect")]);
    const QRect content = rectOf(window[QStringLiteral("window_rect")]);
    // rect places the container on the output and window_rect the content within it: a container
    // at (640, 0) with window_rect at (2, 3) puts the content at (642, 3).
    return content.translated(outer.topLeft());
}

QProcess *WaylandSession::openFocusedWindow()
{
    // foot runs `sleep 600` so its window stays open for the test; the caller ends it through
    // end().
    QProcess *foot = start(QStringLiteral("foot"), {QStringLiteral("sleep"), QStringLiteral("600")});
    QDeadlineTimer deadline(10000);
    // Waits up to 10 s for sway to report foot focused; if foot exits or never gains focus, it is
    // ended and nullptr returned.
    while (!deadline.hasExpired() && foot->state() == QProcess::Running) {
        if (focusedAppId() == QLatin1String("foot"))
            return foot;
        QThread::msleep(50);
    }
    end(foot);
    return nullptr;
}

bool WaylandSession::addPointer()
{
    // Started once with standard input left open; later calls reuse the same process and only
    // report whether it still runs.
    if (!m_pointer) {
        // Standard input stays open for the clicks.
        m_pointer = start(helper(QStringLiteral("korvane_wayland_pointer")), {}, QByteArray(),
                          "ready");
    }
    return m_pointer->state() == QProcess::Running;
}

bool WaylandSession::click(QPoint at)
{
    if (!addPointer())
        return false;
    // One line per click, then a wait of up to 5 s for the helper's done; the point is in output
    // coordinates, as windowRect() gives them.
    m_pointer->write(QStringLiteral("click %1 %2\n").arg(at.x()).arg(at.y()).toLatin1());
    m_pointer->waitForBytesWritten(1000);
    QByteArray seen;
    return waitForOutput(*m_pointer, "done", seen, 5000);
}

QList<int> WaylandSession::holders() const
{
    QList<int> pids;
    // Collects processes whose name begins with korvane-clipbo and whose environment names this
    // session's runtime directory.
    const QByteArray wanted = "XDG_RUNTIME_DIR=" + QFile::encodeName(m_runtime.path());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The name in parentheses (cut to 15 bytes), then the state; a
        // zombie serves nothing.
        const QByteArray line = stat.readAll();
        // /proc/<pid>/stat holds the pid, the name in parentheses and then the state letter, so ")
        // Z " marks a zombie.
        if (!line.contains("(korvane-clipbo") || line.contains(") Z "))
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        // An environment that cannot be read, such as another user's, leaves that process out.
        if (environment.open(QIODevice::ReadOnly)
            && environment.readAll().split('\0').contains(wanted))
            pids.append(pid);
    }
    return pids;
}

QString WaylandSession::helper(const QString &name)
{
    return QDir(qEnvironmentVariable("KORVANE_TEST_HELPERS")).filePath(name);
}

// --- korvane ------------------------------------------------------------------

KorvaneOnWayland::KorvaneOnWayland(WaylandSession &session, const QString &program,
                                   const std::function<void(QProcessEnvironment &)> &adjust)
    : m_process(new QProcess)
{
    QProcessEnvironment env = session.environment();
    // Set before adjust runs, so adjust can override or remove it along with anything else.
    env.insert(QStringLiteral("KORVANE_TEST_INSPECT"), QStringLiteral("1"));
    if (adjust)
        adjust(env);
    m_process->setProcessEnvironment(env);
    // An empty program means the binary named by KORVANE_BINARY.
    m_process->start(program.isEmpty() ? qEnvironmentVariable("KORVANE_BINARY") : program, {});
    m_process->waitForStarted(5000);
}

KorvaneOnWayland::~KorvaneOnWayland()
{
    // A clean close is tried first; endProcess then stops the program by force if it still runs.
    if (isRunning())
        closeAndWait(5000);
    endProcess(*m_process);
    delete m_process;
}

QJsonObject KorvaneOnWayland::ask(const QByteArray &command, int timeoutMs)
{
    if (!isRunning())
        return {};
    // One command per line; only standard output is read for answers, while standard error is kept
    // for closeAndWait() to print on failure.
    m_process->write(command + '\n');
    m_process->waitForBytesWritten(1000);
    QDeadlineTimer deadline(timeoutMs);
    qsizetype end;
    // Bytes after the first newline stay in m_pending for the next call, so each call takes
    // exactly one answer line.
    while ((end = m_pending.indexOf('\n')) < 0) {
        // An empty object on timeout or exit; a line that is not a JSON object also gives an empty
        // object.
        if (deadline.hasExpired() || !isRunning())
            return {};
        m_process->waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
        m_pending += m_process->readAllStandardOutput();
    }
    const QByteArray line = m_pending.left(end);
    m_pending.remove(0, end + 1);
    return QJsonDocument::fromJson(line).object();
}

QJsonObject KorvaneOnWayland::slot(int index)
{
    // Takes the slots array from a fresh state() answer on each call.
    return state()[QStringLiteral("slots")].toArray()[index].toObject();
}

bool KorvaneOnWayland::closeAndWait(int timeoutMs)
{
    // The answer is ignored; if the program exits before answering, ask() simply returns empty.
    ask("close");
    if (!m_process->waitForFinished(timeoutMs))
        return false;
    // Clean means a normal exit with code 0; otherwise standard error is printed to show why.
    const bool clean = m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
    if (!clean)
        qWarning("korvane ended badly: %s", m_process->readAllStandardError().constData());
    return clean;
}

} // namespace korvane::testing
