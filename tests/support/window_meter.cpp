/*
 * Measures korvane's main window from outside in an X session. mainWindowId finds the window
 * through xdotool. PingMeter keeps a helper pinging that window until stop() closes the helper's
 * input and parses the figures it prints. memoryOf and resetPeakMemory read and reset a process's
 * memory figures through /proc. The helper is started through XSession::start, so the session ends
 * it and deletes it.
 */
#include "tests/support/window_meter.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace korvane::testing {

QString mainWindowId(XSession &x)
{
    const XSession::Result found = x.run(
        QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--name"), QStringLiteral("コルバーンメタル改")});
    // xdotool prints each id on its own line. A failing exit, or anything other than exactly one
    // line, gives an empty id instead of a guess between several windows.
    const QList<QByteArray> ids = found.out.trimmed().split('\n');
    return found.exitCode == 0 && ids.size() == 1 ? QString::fromLatin1(ids.first()) : QString();
}

PingMeter::PingMeter(XSession &x, const QString &windowId)
{
    if (windowId.isEmpty())
        return;
    // Its standard input stays open: closing it asks for the figures.
    m_process = x.start(XSession::helper(QStringLiteral("korvane_ping_window")), {windowId}, {},
                        "ready");
    m_running = m_process->state() == QProcess::Running;
}

qint64 PingMeter::stop()
{
    if (!m_running)
        return -1;
    m_running = false;
    // The input must stay open until here, because the helper reports only once its input closes.
    m_process->closeWriteChannel();
    QByteArray said;
    QDeadlineTimer deadline(5000);
    // Reads until the report is complete: it must hold "worst" and end with a newline, so a figure
    // cut off in the middle is never parsed.
    while (!said.contains("worst") || !said.endsWith('\n')) {
        if (deadline.hasExpired())
            return -1;
        m_process->waitForReadyRead(200);
        said += m_process->readAll();
    }
    const QRegularExpressionMatch figures =
        QRegularExpression(QStringLiteral("pings (\\d+) worst (\\d+)"))
            .match(QString::fromLatin1(said));
    if (!figures.hasMatch())
        return -1;
    // Example: "pings 42 worst 17" sets pings() to 42 and returns 17.
    m_pings = figures.captured(1).toInt();
    return figures.captured(2).toLongLong();
}

Memory memoryOf(qint64 pid)
{
    Memory memory;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmRSS:    1234 kB" becomes "VmRSS:", "1234", "kB" once the spaces are
        // folded. Fields that are absent leave their -1.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2)
            continue;
        if (words[0] == "VmRSS:")
            memory.residentKb = words[1].toLongLong();
        else if (words[0] == "VmHWM:")
            memory.peakKb = words[1].toLongLong();
    }
    return memory;
}

bool resetPeakMemory(qint64 pid)
{
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    // Succeeds only when the file opens for writing and the single byte is accepted.
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace korvane::testing
