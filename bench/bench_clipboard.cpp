// What the X clipboard backend costs, each figure against QClipboard in the
// same run:
// - the first and the tenth paste, by another program, of a 3840 x 2160
//   noise picture korvane owns (QClipboard encodes a PNG for every paste;
//   korvane makes it once, as soon as it owns the picture): pastes one after
//   the other from the moment of the put, and pastes each a second after the
//   one before (the first a second after the put, as after switching to
//   another window). On these machines a paste after a second of quiet takes
//   longer than one right after another, so only pastes that follow the
//   same pause are compared;
// - CPU and the window's longest lateness while another program changes
//   the clipboard 100 times a second for 10 s, the monitor on;
// - how long a monitor tick takes while an owner never answers.
#include "app/forms.h"
#include "main_window/cont.h"
#include "platform/qt/qt_clipboard.h"
#include "platform/services.h"
#include "platform/x11/x_clipboard.h"
#include "tests/support/fake_services.h"
#include "tests/support/x_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace korvane;

namespace {

testing::XSession *x = nullptr;

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::unique_ptr<platform::Clipboard> backend(bool ours)
{
    if (ours)
        return platform::x11::XClipboard::create();
    return std::make_unique<platform::QtClipboard>();
}

const char *name(bool ours) { return ours ? "korvane's X backend" : "QClipboard"; }

// One paste by xclip, with korvane's event loop running (QClipboard
// serves from it); seconds, or -1 when the paste failed.
double pasteSeconds()
{
    QProcess xclip;
    xclip.setProcessEnvironment(x->environment());
    const QString pasted = x->tempPath(QStringLiteral("pasted.png"));
    xclip.setStandardOutputFile(pasted);
    QEventLoop loop;
    QObject::connect(&xclip, &QProcess::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                         QStringLiteral("-t"), QStringLiteral("image/png"),
                                         QStringLiteral("-o")});
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (xclip.state() != QProcess::NotRunning) {
        xclip.kill();
        xclip.waitForFinished();
    }
    const bool whole = xclip.exitCode() == 0 && QFileInfo(pasted).size() > 1000;
    QFile::remove(pasted);
    return whole ? seconds : -1;
}

// Runs the event loop for `ms`; returns the longest lateness of a 10 ms timer.
qint64 runLoop(int ms)
{
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QElapsedTimer since;
    qint64 late = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] { late = qMax(late, since.restart() - 10); });
    probe.start(10);
    since.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return late;
}

// Ten pastes of `picture` by another program, each `pauseMs` after korvane
// took the clipboard with it or after the paste before.
void pastes(bool ours, const QImage &picture, int pauseMs)
{
    std::unique_ptr<platform::Clipboard> clipboard = backend(ours);
    clipboard->put(QString(), picture);
    QCoreApplication::processEvents();
    qint64 late = -1;
    QList<double> times;
    for (int i = 0; i < 10; ++i) {
        if (pauseMs > 0) {
            const qint64 pauseLate = runLoop(pauseMs);
            if (i == 0)
                late = pauseLate; // the PNG is made meanwhile: does the window answer?
        }
        times.append(pasteSeconds());
    }
    QList<double> later = times.mid(1);
    std::sort(later.begin(), later.end());
    const double median = later[later.size() / 2];
    std::printf("%-20s paste of a 3840x2160 PNG, each %d ms after the one before: first %.3f s, "
                "tenth %.3f s, first/tenth %.2f (second to tenth: fastest %.3f s, median %.3f s, "
                "first/median %.2f)\n",
                name(ours), pauseMs, times.first(), times.last(), times.first() / times.last(),
                later.first(), median, times.first() / median);
    if (late >= 0)
        std::printf("%-20s window late at most %lld ms in the %d ms after the put\n", name(ours),
                    static_cast<long long>(late), pauseMs);
    clipboard->clear();
}

// A main window with `clipboard` as its clipboard; notices are doubles.
struct Monitor {
    cont *window;
    explicit Monitor(std::unique_ptr<platform::Clipboard> clipboard)
    {
        testing::FakeServices::install();
        platform::services().clipboard = std::move(clipboard);
        window = &app::mainWindow();
        window->show();
    }
    ~Monitor()
    {
        window->close();
        app::releaseMainWindow();
        platform::releaseServices();
    }
};

void storm(bool ours)
{
    Monitor monitor(backend(ours));
    runLoop(300);
    x->start(testing::XSession::helper(QStringLiteral("korvane_storm_owner")),
             {QStringLiteral("100"), QStringLiteral("10")}, {}, "ready");
    const double before = cpuSeconds();
    const qint64 late = runLoop(10000);
    const double cpu = (cpuSeconds() - before) / 10;
    std::printf("%-20s storm of 100 owner changes/s for 10 s: %.1f%% of one core, "
                "window late at most %lld ms\n",
                name(ours), cpu * 100, static_cast<long long>(late));
    runLoop(1000); // the storm's end
}

void silentOwner()
{
    Monitor monitor(backend(true));
    x->start(testing::XSession::helper(QStringLiteral("korvane_silent_owner")), {}, {}, "ready");
    runLoop(200);
    QElapsedTimer timer;
    timer.start();
    monitor.window->Timer1_Timer();
    std::printf("%-20s a tick while the owner never answers: %.3f ms\n", name(true),
                double(timer.nsecsElapsed()) / 1e6);
    x->offerText(QStringLiteral("end")); // the silent owner leaves
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("KORVANE_TEST_HELPERS", KORVANE_TEST_HELPERS_DIR);
    testing::XSession session;
    if (!session.isRunning())
        return 2;
    x = &session;
    session.useForThisProcess();
    QApplication application(argc, argv);

    const QImage picture = testing::noisyPicture(3840, 2160, 1);
    // QClipboard first: it takes the clipboard with the time of its last
    // event, older than the server time korvane's backend takes it with.
    pastes(false, picture, 0);
    pastes(true, picture, 0);
    pastes(true, testing::noisyPicture(3840, 2160, 2), 1000);
    storm(true);
    storm(false);
    silentOwner();
    x = nullptr;
    return 0;
}
