// A quarter turn of a 3840 x 2160 and a 7680 x 4320 picture, against a plain
// memcpy of the same bytes and against a per-pixel pixel()/setPixel() loop.
// Turning again and again reuses the memory of the picture turned before;
// the first turn maps fresh memory, which the kernel zeroes first.
#include "imaging/picture_memory.h"
#include "tests/support/fake_services.h"
#include "viewer/rotation.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

using namespace korvane;

namespace {

const QImage &picture(int index)
{
    static const QImage pictures[] = {testing::patternImage(3840, 2160),
                                      testing::patternImage(7680, 4320)};
    return pictures[index];
}

void memcpyBytes(benchmark::State &state)
{
    const QImage &from = picture(int(state.range(0)));
    QImage to(from.size(), from.format());
    for (auto _ : state) {
        std::memcpy(to.bits(), from.constBits(), size_t(from.sizeInBytes()));
        benchmark::ClobberMemory();
    }
}

// The same bytes into a new picture, as a turn must produce one.
void memcpyFresh(benchmark::State &state)
{
    const QImage &from = picture(int(state.range(0)));
    for (auto _ : state) {
        QImage to(from.size(), from.format());
        std::memcpy(to.bits(), from.constBits(), size_t(from.sizeInBytes()));
        benchmark::DoNotOptimize(to);
    }
}

void turnRight(benchmark::State &state)
{
    const QImage &from = picture(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(turnedRight(from));
}

void turnLeft(benchmark::State &state)
{
    const QImage &from = picture(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(turnedLeft(from));
}

// With the kept memory taken by another picture, as on a first turn.
void turnRightFirst(benchmark::State &state)
{
    const QImage &from = picture(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        QImage holder = imaging::alignedPicture(from.height(), from.width(), from.format());
        state.ResumeTiming();
        benchmark::DoNotOptimize(turnedRight(from));
    }
}

void perPixel(benchmark::State &state)
{
    const QImage &from = picture(int(state.range(0)));
    QImage to(from.height(), from.width(), from.format());
    for (auto _ : state) {
        for (int y = 0; y < from.height(); ++y)
            for (int x = 0; x < from.width(); ++x)
                to.setPixel(from.height() - 1 - y, x, from.pixel(x, y));
        benchmark::ClobberMemory();
    }
}

BENCHMARK(memcpyBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(memcpyFresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(turnRight)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(turnLeft)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(turnRightFirst)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(perPixel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const std::string name = run.benchmark_name();
            // CPU time: on a machine shared with builds, wall time mostly
            // measures how long the process waited for a core.
            times[name.substr(0, name.find('/')) + name.substr(name.find('/'), 2)] =
                run.GetAdjustedCPUTime();
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char *argv[])
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const char *sizes[] = {"3840 x 2160", "7680 x 4320"};
    for (int i = 0; i < 2; ++i) {
        const std::string arg = "/" + std::to_string(i);
        auto t = [&](const char *name) { return reporter.times[name + arg]; };
        if (t("memcpyBytes") > 0)
            std::printf("%s: turn right %.2f x memcpy, turn left %.2f x memcpy; "
                        "first turn %.2f x memcpy (%.2f x memcpy into a new picture); "
                        "per-pixel loop %.2f x memcpy (%.1f x our turn)\n",
                        sizes[i], t("turnRight") / t("memcpyBytes"),
                        t("turnLeft") / t("memcpyBytes"), t("turnRightFirst") / t("memcpyBytes"),
                        t("turnRightFirst") / t("memcpyFresh"), t("perPixel") / t("memcpyBytes"),
                        t("perPixel") / t("turnRight"));
    }
    return 0;
}
