// The tachogram of the largest recording, MAX_BEATS beats (about 44 hours), painted whole
// into a QImage of 1600 x 600 as a repaint of the window does, and zoomed to ten minutes
// and panned along as a drag does; then the parts: building the series once per Open, and
// the decimation alone. A repaint should stay under 30 ms.
//
//   rr_tachogram_bench [--benchmark_filter=Paint]

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdint>
#include <memory>

#include "recording/recording.h"
#include "tachogram/tachogram_plot.h"
#include "tachogram/tachogram_series.h"
#include "ui/tachogram_paint.h"

#include <benchmark/benchmark.h>

namespace {

using rr::recording::Recording;
using rr::tachogram::Series;
using rr::tachogram::ViewRange;

constexpr int kWidth = 1600;
constexpr int kHeight = 600;

// Intervals around 800 ms swinging with breathing and through the day and night, with
// ventricular and supraventricular ectopic beats, artifacts and a few beats of the other
// classes, from a fixed seed.
const Recording& fullRecording() {
    static const std::unique_ptr<Recording> rec = [] {
        auto r = std::make_unique<Recording>();
        r->header.ms_per_rr_unit = 7.8125f;
        r->beats.beat_count = rr::recording::MAX_BEATS;
        std::uint32_t seed = 2024;
        for (std::int32_t i = 0; i < rr::recording::MAX_BEATS; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double slow = 14.0 * std::sin(i / 40000.0 * 6.2832);
            const double breath = 4.0 * std::sin(i / 4.5);
            const int noise = static_cast<int>((seed >> 8) % 7) - 3;
            int rr = 102 + static_cast<int>(slow + breath) + noise;
            int cls = 0;
            const std::uint32_t pick = (seed >> 20) % 1000;
            if (pick < 8) {
                rr = rr * 7 / 10;
                cls = 2;
            } else if (pick < 14) {
                rr = rr * 8 / 10;
                cls = 4;
            } else if (pick < 16) {
                rr = static_cast<int>((seed >> 4) % 512);
                cls = 7;
            } else if (pick < 17) {
                cls = 1 + static_cast<int>((seed >> 12) % 7);
            }
            r->beats.rr_interval[static_cast<std::size_t>(i)] = rr;
            r->beats.beat_class[static_cast<std::size_t>(i)] = cls;
        }
        return r;
    }();
    return *rec;
}

const Series& fullSeries() {
    static const Series series(fullRecording());
    return series;
}

// Ten minutes in the middle of the recording, the robust interval range.
ViewRange tenMinutes(const Series& s) {
    const double mid = s.time(s.size() / 2);
    return {{mid - 300000.0, mid + 300000.0}, s.robust_interval_range()};
}

void paintLoop(benchmark::State& state, const ViewRange& start, double panPerRepaintMs) {
    const Series& series = fullSeries();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    rr::tachogram::Decimator decimator;
    const rr::ui::TachogramStyle style;
    ViewRange view = start;
    for (auto _ : state) {
        QPainter painter(&image);
        rr::ui::paintTachogram(painter, image.size(), series, view, decimator, style);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        view.time.lo += panPerRepaintMs;
        view.time.hi += panPerRepaintMs;
        if (view.time.hi > series.time_bounds().hi) {
            view = start;
        }
    }
    state.counters["beats"] = static_cast<double>(series.size());
}

void BM_PaintFullView(benchmark::State& state) {
    paintLoop(state, fullSeries().home(false), 0.0);
}
BENCHMARK(BM_PaintFullView)->Unit(benchmark::kMillisecond);

void BM_PaintFullViewFullRange(benchmark::State& state) {
    paintLoop(state, fullSeries().home(true), 0.0);
}
BENCHMARK(BM_PaintFullViewFullRange)->Unit(benchmark::kMillisecond);

// A drag along a ten-minute view: each repaint 4 pixels further.
void BM_PaintTenMinutesPanned(benchmark::State& state) {
    const ViewRange view = tenMinutes(fullSeries());
    paintLoop(state, view, view.time.span() / kWidth * 4.0);
}
BENCHMARK(BM_PaintTenMinutesPanned)->Unit(benchmark::kMillisecond);

void BM_DecimateFullView(benchmark::State& state) {
    const Series& series = fullSeries();
    rr::tachogram::Decimator decimator;
    const rr::tachogram::Mapping mapping(series.home(false), kWidth, kHeight);
    for (auto _ : state) {
        benchmark::DoNotOptimize(&decimator.decimate(series, mapping));
    }
}
BENCHMARK(BM_DecimateFullView)->Unit(benchmark::kMillisecond);

void BM_SeriesFromRecording(benchmark::State& state) {
    const Recording& rec = fullRecording();
    for (auto _ : state) {
        const Series series(rec);
        benchmark::DoNotOptimize(series.plotted_count());
    }
}
BENCHMARK(BM_SeriesFromRecording)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Text needs a GUI application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
