// PNG encoding of a 3840 x 2160 picture, korvane's writer against Qt's own
// (QImageWriter, default settings), on noise (what compresses worst), on a
// screenshot-like picture (flat colours, text) and on a photo-like one
// (smooth colours, fine grain): CPU time of each, the ratio within this run,
// and the sizes. Every output is decoded once to check that it keeps the
// pixels.
#include "imaging/png_writer.h"
#include "tests/support/fake_services.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace korvane;

namespace {

// Process CPU time, counting every thread of the process but not time spent waiting, so the
// figures do not depend on what else the machine is doing.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A desktop with a few windows: title bars, panels, buttons, lines of text.
QImage screenshotLike(int width, int height)
{
    // RGB32 pixels are opaque, so both encoders get a picture without transparency.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x3a, 0x6e, 0xa5));
    QPainter p(&image);
    QFont font;
    font.setPixelSize(15);
    p.setFont(font);
    // Four overlapping windows, each painted over the ones before it; the third reaches x = 3750
    // of the 3840.
    const QRect windows[] = {{60, 50, 1700, 1300},   {1000, 400, 1500, 1000},
                             {2600, 100, 1150, 1900}, {200, 1400, 2200, 700}};
    int n = 0;
    for (const QRect &w : windows) {
        p.fillRect(w, QColor(0xf3, 0xf3, 0xf3));
        p.fillRect(QRect(w.topLeft(), QSize(w.width(), 32)), QColor(0x2b, 0x57, 0x97));
        p.setPen(Qt::white);
        p.drawText(w.topLeft() + QPoint(12, 22), QStringLiteral("ウィンドウ %1 — korvane").arg(++n));
        p.fillRect(QRect(w.left(), w.top() + 32, 220, w.height() - 32), QColor(0xe1, 0xe6, 0xed));
        for (int i = 0; i < 12; ++i) {
            const QRect icon(w.left() + 16, w.top() + 52 + i * 40, 24, 24);
            p.fillRect(icon, QColor::fromHsv((i * 37 + n * 50) % 360, 160, 220));
            p.setPen(Qt::black);
            p.drawText(icon.topRight() + QPoint(10, 18), QStringLiteral("項目 %1").arg(i + 1));
        }
        p.setPen(QColor(0x20, 0x20, 0x20));
        int line = 0;
        // One line of text every 22 pixels, stopping 80 pixels above the window's bottom, clear of
        // the button row at bottom − 50.
        for (int y = w.top() + 60; y < w.bottom() - 80; y += 22, ++line) {
            const QString text = QStringLiteral("%1: The quick brown fox jumps over the lazy dog; "
                                                "クリップボードの内容を保管します %2")
                                     .arg(line)
                                     .arg(QString(line % 7 * 3, QLatin1Char('x')));
            // Each line is cut to 30 + line % 50 characters, so line lengths run from 30 to 79 and
            // repeat only every 50 lines.
            p.drawText(QPoint(w.left() + 240, y), text.left(30 + line % 50));
        }
        for (int i = 0; i < 3; ++i) {
            const QRect button(w.right() - 120 - i * 110, w.bottom() - 50, 100, 32);
            p.fillRect(button, QColor(0xdd, 0xdd, 0xdd));
            p.setPen(QColor(0x88, 0x88, 0x88));
            p.drawRect(button);
            p.setPen(Qt::black);
            p.drawText(button, Qt::AlignCenter, QStringLiteral("OK"));
        }
    }
    return image;
}

// Smooth changes of colour with a fine grain, as in a photograph.
QImage photoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed: every run of the program produces the same grain.
    QRandomGenerator random(3);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Grain of 0 to 11 is added to all three channels; the sums stay in range: red at most
            // 220 + 11, green 210 + 11, blue 188 + 11.
            const int grain = int(random.bounded(12));
            line[x] = qRgb(int(120 + 100 * std::sin(x / 300.0)) + grain,
                           int(120 + 90 * std::cos(y / 250.0)) + grain,
                           int(128 + 60 * std::sin((x + y) / 400.0)) + grain);
        }
    }
    return image;
}

// Qt's writer with its default settings, into a byte array, so no disk time enters the figures.
QByteArray qtPng(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(picture);
    return bytes;
}

bool keepsPixels(const QByteArray &png, const QImage &picture)
{
    // Both sides are converted to ARGB32, so a difference in QImage format alone does not count as
    // a difference in pixels.
    QImage decoded = QImage::fromData(png, "PNG");
    return decoded.convertToFormat(QImage::Format_ARGB32)
           == picture.convertToFormat(QImage::Format_ARGB32);
}

// The median CPU time of the runs, the size of the last output, and whether that output decodes to
// the original pixels.
struct Figures {
    double seconds;
    qsizetype bytes;
    bool exact;
};

Figures measure(const std::function<QByteArray(const QImage &)> &encode, const QImage &picture,
                int runs)
{
    std::vector<double> times;
    QByteArray png;
    // Each run encodes afresh; only the last output is kept for its size and the pixel check.
    for (int i = 0; i < runs; ++i) {
        const double start = cpuSeconds();
        png = encode(picture);
        times.push_back(cpuSeconds() - start);
    }
    std::sort(times.begin(), times.end());
    // With five runs the sorted index 2 is the median; with an even count it would be the upper of
    // the two middle values.
    return {times[times.size() / 2], png.size(), keepsPixels(png, picture)};
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // Five runs per encoder; their median keeps one slow run from setting the figure.
    const int runs = 5;
    const struct {
        const char *name;
        QImage picture;
    } cases[] = {{"noise", testing::noisyPicture(3840, 2160, 7)},
                 {"screenshot", screenshotLike(3840, 2160)},
                 {"photo", photoLike(3840, 2160)}};
    for (const auto &c : cases) {
        // Alternating, so that both see the same machine.
        const Figures qt = measure(qtPng, c.picture, runs);
        // Same picture, same number of runs as Qt's writer just before, so the ratios printed
        // below compare medians taken within this one run of the program.
        const Figures ours = measure(imaging::encodePng, c.picture, runs);
        // A ratio below 1 means korvane's writer was faster or its output smaller; a pixel
        // mismatch is marked in the line and the remaining cases still run.
        std::printf("%-10s 3840 x 2160: Qt %.3f s CPU, %lld bytes%s; korvane %.3f s CPU, %lld "
                    "bytes%s; time %.2f x Qt's, size %.3f x Qt's\n",
                    c.name, qt.seconds, static_cast<long long>(qt.bytes),
                    qt.exact ? "" : " (PIXELS DIFFER)", ours.seconds,
                    static_cast<long long>(ours.bytes), ours.exact ? "" : " (PIXELS DIFFER)",
                    ours.seconds / qt.seconds, double(ours.bytes) / double(qt.bytes));
    }
    return 0;
}
