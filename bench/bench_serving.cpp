// The memory kept for what korvane serves on the X clipboard, in resident
// memory (RSS), with a text of 100 MB (as UTF-8):
// - korvane (its X backend and its main window, in this process): while it
//   owns the clipboard, after another program pasted the text, and once
//   another program has taken the clipboard; also what malloc_trim() would
//   still return then. The same for a 3840 x 2160 noise picture pasted as
//   PNG and BMP;
// - the holder program serving the text after korvane ended, against the
//   text's size: after it got the item, after a paste, and at its peak.
#include "app/forms.h"
#include "main_window/cont.h"
#include "platform/holder_link.h"
#include "platform/large_memory.h"
#include "platform/offer.h"
#include "platform/services.h"
#include "platform/x11/x_clipboard.h"
#include "tests/support/fake_services.h"
#include "tests/support/x_session.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <functional>
#include <utility>

using namespace korvane;

namespace {

constexpr qsizetype textBytes = 100 * 1000 * 1000;

testing::XSession *x = nullptr;

// A field of /proc/PID/status in MB ("VmRSS", "VmHWM"); -1 when unknown.
double statusMb(const QString &pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

double ownRssMb() { return statusMb(QStringLiteral("self"), "VmRSS"); }

void runLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A paste of the text by another program, to nowhere; whether it came whole.
bool pasteText(const QString &target = QStringLiteral("UTF8_STRING"))
{
    const testing::XSession::Result result = x->readClipboard(target, 60000);
    return result.exitCode == 0 && result.out.size() == textBytes;
}

QString bigText()
{
    QByteArray utf8(textBytes, 'k');
    for (qsizetype i = 0; i < textBytes; i += 4096)
        utf8[i] = char('a' + i / 4096 % 26);
    return QString::fromUtf8(utf8);
}

// `item` makes the text and the picture; only korvane keeps them.
void korvaneKeeps(const char *what, const std::function<std::pair<QString, QImage>()> &item,
                  const QStringList &pastes)
{
    const double before = ownRssMb();
    {
        const auto [text, picture] = item();
        platform::clipboard().put(text, picture);
    }
    runLoop(1000); // the monitor shows it
    const double owning = ownRssMb() - before;
    bool pasted = true;
    for (const QString &target : pastes)
        pasted = x->readClipboard(target, 60000).exitCode == 0 && pasted;
    runLoop(200);
    const double afterPaste = ownRssMb() - before;
    x->offerText(QStringLiteral("他"));
    runLoop(1500); // the reading of the new owner, and the ticks that show it
    const double taken = ownRssMb() - before;
    malloc_trim(0);
    const double trimmed = ownRssMb() - before;
    std::printf("korvane with %s: +%.0f MB while owning it, +%.0f MB after pastes as %s%s, "
                "+%.0f MB once another program took the clipboard (+%.0f MB after malloc_trim)\n",
                what, owning, afterPaste, qPrintable(pastes.join(QLatin1Char(' '))),
                pasted ? "" : " (one failed)", taken, trimmed);
}

void korvaneKeeps()
{
    testing::FakeServices::install();
    platform::services().clipboard = platform::x11::XClipboard::create();
    cont *window = &app::mainWindow();
    window->show();
    runLoop(1000);
    korvaneKeeps("a 100 MB text", [] { return std::pair(bigText(), QImage()); },
                 {QStringLiteral("UTF8_STRING")});
    korvaneKeeps("a 3840x2160 noise picture",
                 [] { return std::pair(QString(), testing::noisyPicture(3840, 2160, 3)); },
                 {QStringLiteral("image/png"), QStringLiteral("image/bmp")});
    window->close();
    app::releaseMainWindow();
    platform::releaseServices();
}

// The process id of the holder serving our X server.
QString holderPid()
{
    const QByteArray program = QFile::encodeName(QStringLiteral(KORVANE_HOLDER));
    const QByteArray display = "DISPLAY=" + x->display().toLocal8Bit();
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!command.open(QIODevice::ReadOnly) || !command.readAll().startsWith(program))
            continue;
        if (environment.open(QIODevice::ReadOnly)
            && environment.readAll().split('\0').contains(display))
            return pid;
    }
    return {};
}

void holderKeeps()
{
    {
        platform::Offer offer(bigText(), true, QImage());
        if (!platform::startHolder(QStringLiteral(KORVANE_HOLDER), offer)) {
            std::printf("the holder did not start\n");
            return;
        }
    }
    const QString pid = holderPid();
    const double text = double(textBytes) / (1024 * 1024);
    const double ready = statusMb(pid, "VmRSS");
    const bool pasted = pasteText();
    const double served = statusMb(pid, "VmRSS");
    const double peak = statusMb(pid, "VmHWM");
    std::printf("holder serving a %.0f MB text: %.0f MB once ready (%.2f x the text), "
                "%.0f MB after a paste%s (%.2f x), at most %.0f MB (%.2f x)\n",
                text, ready, ready / text, served, pasted ? "" : " (which failed)", served / text,
                peak, peak / text);
    const bool latin1 = pasteText(QStringLiteral("STRING"));
    std::printf("  after a paste as Latin-1%s, made only when asked: %.0f MB (%.2f x)\n",
                latin1 ? "" : " (which failed)", statusMb(pid, "VmRSS"),
                statusMb(pid, "VmRSS") / text);
    x->offerText(QStringLiteral("終")); // the holder ends
}

} // namespace

int main(int argc, char *argv[])
{
    platform::returnLargeBlocksAtOnce(); // as korvane does
    testing::XSession session;
    if (!session.isRunning())
        return 2;
    x = &session;
    session.useForThisProcess();
    QApplication application(argc, argv);
    korvaneKeeps();
    holderKeeps();
    x = nullptr;
    return 0;
}
