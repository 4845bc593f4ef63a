// Crop and selection copy in the viewer cost what the selection holds: a
// 1000 x 1000 region of a 7680 x 4320 picture, against QImage::copy of the
// same region.
#include "app/forms.h"
#include "controls/picture_box.h"
#include "controls/selection_shape.h"
#include "main_window/cont.h"
#include "platform/services.h"
#include "tests/support/fake_services.h"
#include "viewer/dorp.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace korvane;

namespace {

const QRect region(3000, 1500, 1000, 1000);
QImage big;
dorp *viewer = nullptr;

void select()
{
    // Shape1 is shown before the selection is set, so Command6_Click and Command1_Click both act
    // on this selection.
    viewer->Shape1->show();
    viewer->Shape1->setSelection(region);
}

void qimageCopy(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(big.copy(region));
}

void crop(benchmark::State &state)
{
    // The crop replaces the picture, so each iteration restores the full picture and its selection
    // with timing paused; only Command6_Click is timed.
    for (auto _ : state) {
        state.PauseTiming();
        viewer->Picture1->setPicture(big);
        select();
        state.ResumeTiming();
        viewer->Command6_Click();
    }
    // After the last crop the picture must be the region's 1000 x 1000, or the run is marked
    // failed.
    if (viewer->Picture1->picture().size() != region.size())
        state.SkipWithError("no crop");
}

void selectionCopy(benchmark::State &state)
{
    // The picture and selection are set once; every timed iteration repeats Command1_Click on
    // them.
    viewer->Picture1->setPicture(big);
    select();
    for (auto _ : state)
        viewer->Command1_Click();
}

BENCHMARK(qimageCopy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(crop)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(selectionCopy)->Unit(benchmark::kMillisecond)->MinTime(1.0);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    big = testing::patternImage(7680, 4320);
    testing::FakeServices::install();
    app::mainWindow();
    viewer = &app::viewer();
    viewer->show();

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // MinTime(1.0) becomes part of each run's name, so the stored keys carry "/min_time:1.000";
    // with qimageCopy at 2 ms and crop at 3 ms, the printed crop ratio is 1.50.
    const double base = reporter.times["qimageCopy/min_time:1.000"];
    if (base > 0)
        std::printf("ratio to QImage::copy: crop %.2f, selection copy %.2f\n",
                    reporter.times["crop/min_time:1.000"] / base,
                    reporter.times["selectionCopy/min_time:1.000"] / base);

    app::mainWindow().close();
    app::releaseMainWindow();
    platform::releaseServices();
    return 0;
}
