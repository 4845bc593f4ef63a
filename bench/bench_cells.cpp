// Keeping a data cell with a 3840 x 2160 picture on disk: how long until it
// is written (from the window's save to the files in place, fsync included),
// and the window thread's longest stall meanwhile, against writing the same
// picture with Qt's PNG writer on the window thread. Noise is the worst
// case for an encoder; the screenshot-like picture is the common one. Three
// runs each: min / median / max.
#include "main_window/cell_store.h"
#include "tests/support/fake_services.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace korvane;

namespace {

// Flat colours, edges and text, as a desktop's screenshot has.
QImage screenshotLike(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 40 % 360, 90, 160));
    QPainter p(&image);
    QFont font;
    font.setPixelSize(15);
    p.setFont(font);
    for (int w = 0; w < 6; ++w) {
        const QRect window(120 + w * 550, 80 + w * 260, 1400, 900);
        p.fillRect(window, QColor(0xf3, 0xf3, 0xf3));
        p.fillRect(QRect(window.topLeft(), QSize(window.width(), 32)), QColor(0x2b, 0x57, 0x97));
        p.setPen(Qt::black);
        for (int line = 0; line < 40; ++line)
            p.drawText(window.topLeft() + QPoint(20, 60 + line * 20),
                       QStringLiteral("行 %1: クリップボードの内容 %2").arg(line).arg(seed));
    }
    return image;
}

struct Figures {
    double min, median, max;
};

Figures figures(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

// Runs `work` while the window thread's event loop ticks every millisecond,
// and returns the longest the loop was late. `work` starts on the window
// thread; `finished` tells, from any thread, that it is over.
double longestStall(const std::function<void(std::atomic<bool> &finished)> &work)
{
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QElapsedTimer since;
    double longest = 0;
    std::atomic<bool> finished{false};
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, since.nsecsElapsed() / 1e6 - 1.0);
        since.restart();
        if (finished)
            loop.quit();
    });
    tick.start();
    since.start();
    QTimer::singleShot(0, [&] {
        since.restart();
        work(finished);
        longest = std::max(longest, since.nsecsElapsed() / 1e6 - 1.0);
        since.restart();
    });
    loop.exec();
    return longest;
}

void report(const char *what, const Figures &f, const char *unit)
{
    std::printf("  %-58s %8.1f %8.1f %8.1f %s\n", what, f.min, f.median, f.max, unit);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("korvane"));

    const struct {
        const char *name;
        std::function<QImage(int)> make;
    } kinds[] = {
        {"noise", [](int seed) { return testing::noisyPicture(3840, 2160, quint32(seed)); }},
        {"screenshot-like", [](int seed) { return screenshotLike(3840, 2160, seed); }},
    };

    std::printf("3840 x 2160 picture cell, three runs: min / median / max\n");
    for (const auto &kind : kinds) {
        std::vector<double> written, stalls, saveCalls, qtWritten, qtStalls;
        DiskCellStore store(folder);
        store.load();
        for (int run = 0; run < 3; ++run) {
            const SlotItem item{QStringLiteral("説明"), kind.make(run + 1)};
            QElapsedTimer clock;
            stalls.push_back(longestStall([&](std::atomic<bool> &finished) {
                clock.start();
                QElapsedTimer call;
                call.start();
                store.save(1, item);
                saveCalls.push_back(call.nsecsElapsed() / 1e6);
                std::thread([&] {
                    store.flush();
                    written.push_back(clock.nsecsElapsed() / 1e6);
                    finished = true;
                }).detach();
            }));

            // The same picture through Qt's writer on the window thread.
            qtStalls.push_back(longestStall([&](std::atomic<bool> &finished) {
                QElapsedTimer qtClock;
                qtClock.start();
                QSaveFile file(home.filePath(QStringLiteral("qt.png")));
                file.open(QIODevice::WriteOnly);
                item.picture.save(&file, "PNG");
                file.commit();
                qtWritten.push_back(qtClock.nsecsElapsed() / 1e6);
                finished = true;
            }));
        }
        std::printf("%s\n", kind.name);
        report("kept cell: save() to files on disk", figures(written), "ms");
        report("  the window thread's save() call", figures(saveCalls), "ms");
        report("  the window thread's longest stall meanwhile", figures(stalls), "ms");
        report("Qt's PNG writer on the window thread", figures(qtWritten), "ms");
        report("  its stall of the window thread", figures(qtStalls), "ms");
        std::printf("  write time, kept cell / Qt's writer (medians): %.2f\n",
                    figures(written).median / figures(qtWritten).median);
    }
    return 0;
}
