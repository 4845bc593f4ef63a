// What the clipboard monitor costs with a 3840 x 2160 picture held by another
// program on a real X clipboard: one tick on an unchanged clipboard, one tick
// after a change, and the CPU used by ten seconds of idle monitoring, each
// against a clipboard that is read on every query, as a plain poller would.
// Also: how long one tick blocks against an owner that never answers, and
// the idle CPU of korvane's own X backend (what korvane uses on X11) over
// six windows of 20 s: the worst and the median, and the window's thread.
#include "app/forms.h"
#include "controls/picture_box.h"
#include "main_window/cont.h"
#include "platform/qt/qt_clipboard.h"
#include "platform/services.h"
#include "platform/x11/x_clipboard.h"
#include "tests/support/fake_services.h"
#include "tests/support/x_session.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace korvane;
using Policy = platform::QtClipboard::Policy;

namespace {

testing::XSession *x = nullptr;
QImage pictures[2];

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A main window whose clipboard backend follows `policy`.
struct Monitor {
    platform::QtClipboard *clipboard;
    cont *window;

    explicit Monitor(Policy policy)
    {
        testing::FakeServices::install(); // notices and the rest stay doubles
        clipboard = new platform::QtClipboard(policy);
        platform::services().clipboard.reset(clipboard);
        window = &app::mainWindow();
    }
    ~Monitor()
    {
        window->close();
        app::releaseMainWindow();
        platform::releaseServices();
    }
};

// Lets another program take the clipboard and waits for the notice of it.
void offerAndWait(const QImage &picture)
{
    QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::dataChanged);
    x->offerPng(picture);
    changed.wait(5000);
    QCoreApplication::processEvents();
}

void tickUnchanged(benchmark::State &state, Policy policy)
{
    offerAndWait(pictures[0]);
    Monitor monitor(policy);
    monitor.window->Timer1_Timer();
    for (auto _ : state)
        monitor.window->Timer1_Timer();
    if (monitor.window->Picture1->picture().size() != pictures[0].size())
        state.SkipWithError("the picture did not show");
}

void tickAfterChange(benchmark::State &state, Policy policy)
{
    Monitor monitor(policy);
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        offerAndWait(pictures[++turn % 2]);
        state.ResumeTiming();
        monitor.window->Timer1_Timer();
    }
    if (monitor.window->Picture1->picture().size() != pictures[0].size())
        state.SkipWithError("the picture did not show");
}

BENCHMARK_CAPTURE(tickUnchanged, readAfterChange, Policy::ReadAfterChange)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tickUnchanged, readEveryQuery, Policy::ReadEveryQuery)
    ->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(tickAfterChange, readAfterChange, Policy::ReadAfterChange)
    ->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(tickAfterChange, readEveryQuery, Policy::ReadEveryQuery)
    ->Unit(benchmark::kMillisecond)->Iterations(5);

// CPU time over `seconds` of monitoring with the event loop running.
double idleCpuShare(Policy policy, int seconds)
{
    offerAndWait(pictures[0]);
    Monitor monitor(policy);
    monitor.window->Timer1_Timer(); // the reading after the change is not idle time
    const double before = cpuSeconds();
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QApplication::exec();
    return (cpuSeconds() - before) / seconds;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The X backend idle: the main window shown and monitoring, another program
// holding a 4K picture, nothing else happening.
void idleXBackend(int windows, int seconds)
{
    offerAndWait(pictures[0]);
    testing::FakeServices::install(); // notices and the rest stay doubles
    platform::services().clipboard = platform::x11::XClipboard::create();
    cont *window = &app::mainWindow();
    window->show();
    // The reading of the picture at start is not idle time.
    QElapsedTimer shown;
    shown.start();
    while (window->Picture1->picture().isNull() && shown.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QTimer::singleShot(1000, qApp, &QCoreApplication::quit);
    QApplication::exec();

    QList<double> process, windowThread;
    for (int i = 0; i < windows; ++i) {
        const double cpu = cpuSeconds(), main = threadCpuSeconds();
        QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
        QApplication::exec();
        process.append((cpuSeconds() - cpu) / seconds * 100);
        windowThread.append((threadCpuSeconds() - main) / seconds * 100);
    }
    for (int i = 0; i < windows; ++i)
        std::printf("  window %d: %.3f%% of one core, %.3f%% on the window's thread\n", i + 1,
                    process[i], windowThread[i]);
    QList<double> sorted = process;
    std::sort(sorted.begin(), sorted.end());
    const double median = (sorted[(windows - 1) / 2] + sorted[windows / 2]) / 2;
    std::printf("idle X backend, %d windows of %d s: worst %.3f%%, median %.3f%% of one core\n",
                windows, seconds, sorted.last(), median);
    window->close();
    app::releaseMainWindow();
    platform::releaseServices();
}

double silentOwnerBlockSeconds()
{
    Monitor monitor(Policy::ReadAfterChange);
    QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::dataChanged);
    x->start(testing::XSession::helper(QStringLiteral("korvane_silent_owner")), {}, {}, "ready");
    changed.wait(5000);
    QElapsedTimer timer;
    timer.start();
    monitor.window->Timer1_Timer();
    const double first = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    monitor.window->Timer1_Timer();
    std::printf("silent owner: the tick after the change blocked %.2f s, the next one %.4f s\n",
                first, double(timer.nsecsElapsed()) / 1e9);
    return first;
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

    pictures[0] = testing::noisyPicture(3840, 2160, 1);
    pictures[1] = testing::noisyPicture(3840, 2160, 2);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    constexpr int idleSeconds = 10;
    const double cached = idleCpuShare(Policy::ReadAfterChange, idleSeconds);
    const double polled = idleCpuShare(Policy::ReadEveryQuery, idleSeconds);
    std::printf("idle monitoring over %d s: %.3f%% of one core (read after change), "
                "%.1f%% (read on every tick); ratio %.4f\n",
                idleSeconds, cached * 100, polled * 100, cached / polled);

    silentOwnerBlockSeconds();
    idleXBackend(6, 20);
    x = nullptr;
    return 0;
}
