// The tachogram's arithmetic without Qt: the series a recording gives (time axis, classes,
// ranges, beats that cannot be plotted), the view's zoom and pan, the axes' ticks and texts,
// and the beat under the cursor. The pixels of the decimation are compared with a drawing of
// every beat in tachogram_window_test, which can paint.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "recording/recording.h"
#include "tachogram/tachogram_plot.h"
#include "tachogram/tachogram_series.h"
#include "tests/support/recordings.h"

namespace {

using rr::recording::Recording;
using rr::tachogram::Mapping;
using rr::tachogram::Range;
using rr::tachogram::Series;
using rr::tachogram::ViewRange;

using Beat = rr::testing::TableBeat;
using rr::testing::recording_of;

// `n` normal beats of `rr` units (at most 511, the field's 9 bits).
std::unique_ptr<Recording> steadyRecording(int n, std::int32_t rr, float unit = 1.0f) {
    return recording_of(unit, std::vector<Beat>(static_cast<std::size_t>(n), Beat{rr, 0}));
}

float signallingNaN() {
    return std::bit_cast<float>(std::uint32_t{0x7FA00000u});
}

// ---- The series ----

TEST(TachogramSeries, TimeIsTheRunningSumOfStoredIntervalsTimesTheCalibration) {
    // 0x2A0 holds 0xA0 in its 9 stored bits, as every export reads it; classes keep their
    // low three bits, as in the file.
    const auto rec = recording_of(7.8125f, {{100, 0}, {0x2A0, 2}, {128, 4 + 8}, {0, 7}});
    const Series s(*rec);
    ASSERT_EQ(s.size(), 4u);
    const double expected_time[] = {781.25, 781.25 + 1250.0, 781.25 + 1250.0 + 1000.0,
                                    781.25 + 1250.0 + 1000.0};
    const double expected_interval[] = {781.25, 1250.0, 1000.0, 0.0};
    const int expected_class[] = {0, 2, 4, 7};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s.time(i), expected_time[i]) << i;
        EXPECT_EQ(s.interval(i), expected_interval[i]) << i;
        EXPECT_EQ(s.beat_class(i), expected_class[i]) << i;
        EXPECT_TRUE(s.plotted(i)) << i;
    }
    EXPECT_EQ(s.class_counts()[0], 1);
    EXPECT_EQ(s.class_counts()[2], 1);
    EXPECT_EQ(s.class_counts()[4], 1);
    EXPECT_EQ(s.class_counts()[7], 1);
    EXPECT_EQ(s.not_plotted(), 0);
}

TEST(TachogramSeries, BeatsReadWholeFromTheFileGiveTheSameSeriesAsTheTable) {
    // Stored units and class codes, as convert::read_stored_beats keeps them, past MAX_BEATS.
    const std::size_t n = static_cast<std::size_t>(rr::recording::MAX_BEATS) + 3;
    std::vector<std::uint16_t> interval(n);
    std::vector<std::uint8_t> code(n);
    for (std::size_t i = 0; i < n; ++i) {
        interval[i] = static_cast<std::uint16_t>(i % 512);
        code[i] = static_cast<std::uint8_t>(i % 8);
    }
    const Series whole(7.8125f, "10:00", interval, code);
    ASSERT_EQ(whole.size(), n);
    double units = 0;
    for (std::size_t i = 0; i < n; ++i) {
        units += static_cast<double>(interval[i]);
    }
    EXPECT_EQ(whole.time(n - 1), units * 7.8125);
    EXPECT_EQ(whole.interval(n - 1), static_cast<double>(interval[n - 1]) * 7.8125);
    EXPECT_EQ(whole.start_of_day_ms(), 36000000.0);
    EXPECT_EQ(whole.class_counts()[1], static_cast<std::int32_t>((n + 6) / 8));

    // The first beats as a table gives them: the same times, intervals, ranges.
    std::vector<Beat> beats;
    for (std::size_t i = 0; i < 1000; ++i) {
        beats.push_back({interval[i], code[i]});
    }
    const auto rec = recording_of(7.8125f, beats);
    const Series table(*rec);
    const Series part(7.8125f, "", std::span(interval).first(1000), std::span(code).first(1000));
    ASSERT_EQ(part.size(), table.size());
    for (std::size_t i = 0; i < part.size(); ++i) {
        ASSERT_EQ(part.time(i), table.time(i)) << i;
        ASSERT_EQ(part.interval(i), table.interval(i)) << i;
        ASSERT_EQ(part.beat_class(i), table.beat_class(i)) << i;
    }
    EXPECT_EQ(part.home(false), table.home(false));
    EXPECT_EQ(part.default_interval_range(), table.default_interval_range());
}

TEST(TachogramSeries, BeatCountOutsideTheTableIsKeptWithinIt) {
    auto rec = steadyRecording(3, 100);
    rec->beats.beat_count = -5;
    EXPECT_EQ(Series(*rec).size(), 0u);
    rec->beats.beat_count = rr::recording::MAX_BEATS + 10;
    EXPECT_EQ(Series(*rec).size(), static_cast<std::size_t>(rr::recording::MAX_BEATS));
}

TEST(TachogramSeries, RobustRangeLeavesOutliersThatTheFullRangeHolds) {
    // 1000 beats: 990 between 600 and 798 ms, five artifacts far below and five far above.
    // Nearest rank puts the 1st percentile on the 10th smallest, the 99th on the 990th.
    std::vector<Beat> beats;
    for (int i = 0; i < 990; ++i) {
        beats.push_back({300 + i % 100, 0});
    }
    for (int i = 0; i < 5; ++i) {
        beats.push_back({20, 7});
        beats.push_back({500, 7});
    }
    const Series s(*recording_of(2.0f, beats));
    // p1 = 600 ms, p99 = 798 ms; widened by 5 % of the span on each side.
    const double pad = (798.0 - 600.0) * 0.05;
    EXPECT_DOUBLE_EQ(s.robust_interval_range().lo, 600.0 - pad);
    EXPECT_DOUBLE_EQ(s.robust_interval_range().hi, 798.0 + pad);
    const double full_pad = (1000.0 - 40.0) * 0.05;
    EXPECT_DOUBLE_EQ(s.full_interval_range().lo, 40.0 - full_pad);
    EXPECT_DOUBLE_EQ(s.full_interval_range().hi, 1000.0 + full_pad);
    EXPECT_EQ(s.home(false).interval, s.robust_interval_range());
    EXPECT_EQ(s.home(true).interval, s.full_interval_range());
    EXPECT_EQ(s.interval_bounds(), s.full_interval_range());
}

// The default interval range holds every beat a reader looks for (VE, SVE, their pauses),
// not artifacts, unless a few extreme beats would flatten the rhythm.
TEST(TachogramSeries, DefaultRangeHoldsEveryClassButArtifactsWithinALimit) {
    // Normal beats of 600..796 ms (4 ms a unit): their 1st to 99th percentile span is
    // 600..796 (196 ms), so the default range may reach 784 ms.
    std::vector<Beat> beats;
    for (int i = 0; i < 1000; ++i) {
        beats.push_back({150 + i % 50, 0});
    }
    beats[100] = {110, 2};  // VE of 440 ms
    beats[101] = {280, 0};  // its pause of 1120 ms: 680 ms from the VE, within the limit
    beats[300] = {120, 4};  // SVE of 480 ms
    beats[500] = {5, 7};    // artifacts of 20 and 2044 ms: left out
    beats[501] = {511, 7};
    const Series s(*recording_of(4.0f, beats));
    const double pad = (1120.0 - 440.0) * 0.05;
    EXPECT_FALSE(s.default_range_narrowed());
    EXPECT_DOUBLE_EQ(s.default_interval_range().lo, 440.0 - pad);
    EXPECT_DOUBLE_EQ(s.default_interval_range().hi, 1120.0 + pad);
    EXPECT_EQ(s.home(false).interval, s.default_interval_range());
    EXPECT_EQ(s.home(true).interval, s.full_interval_range());

    // A non-beat of 1400 ms reaches 960 ms beyond the VE: more than four times the rhythm's
    // span. The robust range stays, and the series says so.
    beats[700] = {350, 5};
    const Series wide(*recording_of(4.0f, beats));
    EXPECT_TRUE(wide.default_range_narrowed());
    EXPECT_EQ(wide.home(false).interval, wide.robust_interval_range());
    // Every view that the default range shows may be panned and zoomed back to.
    for (const Series* x : {&s, &wide}) {
        EXPECT_EQ(rr::tachogram::clamp_view(*x, x->home(false)), x->home(false));
    }
}

TEST(TachogramSeries, StartTimeOfDayFromThePatientRecord) {
    auto rec = steadyRecording(3, 100);
    EXPECT_FALSE(Series(*rec).start_of_day_ms());
    const auto set_start = [&rec](std::string_view text) {
        rec->patient.st_tim.bytes.fill('\0');
        std::copy(text.begin(), text.end(), rec->patient.st_tim.bytes.begin());
    };
    set_start("23:59:30");
    EXPECT_EQ(Series(*rec).start_of_day_ms(), 86370000.0);
    set_start("7:05");
    EXPECT_EQ(Series(*rec).start_of_day_ms(), 25500000.0);
    set_start("morning");
    EXPECT_FALSE(Series(*rec).start_of_day_ms());
}

TEST(TachogramSeries, HomeShowsFromTheStartToTheLastBeatWithAMargin) {
    const Series s(*steadyRecording(100, 500, 2.0f));  // beats at 1 s .. 100 s
    const double pad = 100000.0 * 0.02;
    EXPECT_DOUBLE_EQ(s.home(false).time.lo, -pad);
    EXPECT_DOUBLE_EQ(s.home(false).time.hi, 100000.0 + pad);
    EXPECT_EQ(s.time_bounds(), s.home(false).time);
}

TEST(TachogramSeries, RangesOfOneValueOrOneBeatAreWidenedToTheMinimumSpans) {
    const Series one(*steadyRecording(1, 100, 8.0f));
    EXPECT_DOUBLE_EQ(one.robust_interval_range().lo, 800.0 - rr::tachogram::kMinIntervalSpanMs / 2);
    EXPECT_DOUBLE_EQ(one.robust_interval_range().hi, 800.0 + rr::tachogram::kMinIntervalSpanMs / 2);
    EXPECT_DOUBLE_EQ(one.time_bounds().span(), rr::tachogram::kMinTimeSpanMs);
    EXPECT_DOUBLE_EQ(one.time_bounds().lo + one.time_bounds().span() / 2, 400.0);
}

TEST(TachogramSeries, EmptyRecordingHasAnEmptyPlotOfDefaultRanges) {
    const Series s(*recording_of(1.0f, {}));
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.plotted_count(), 0);
    EXPECT_EQ(s.not_plotted(), 0);
    EXPECT_EQ(s.home(false), Series().home(false));
    EXPECT_GT(s.home(false).time.span(), 0.0);
    EXPECT_GT(s.home(false).interval.span(), 0.0);
    rr::tachogram::Decimator d;
    const auto& layers = d.decimate(s, Mapping(s.home(false), 100, 50));
    EXPECT_TRUE(layers.line_spans.empty());
    EXPECT_TRUE(layers.line_segments.empty());
    for (const auto& dots : layers.dots) {
        EXPECT_TRUE(dots.empty());
    }
}

// Calibrations that make no interval a number: every beat is counted, none is plotted, and
// nothing of them reaches the view's ranges or the pixels.
TEST(TachogramSeries, BeatsWithoutANumberAreCountedAndNotPlotted) {
    const struct {
        const char* name;
        float unit;
    } cases[] = {
        {"quiet NaN", std::numeric_limits<float>::quiet_NaN()},
        {"negative NaN", -std::numeric_limits<float>::quiet_NaN()},
        {"signalling NaN", signallingNaN()},
        {"+infinity", std::numeric_limits<float>::infinity()},
        {"-infinity", -std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The zero interval makes an infinite calibration an invalid operation.
        const Series s(*recording_of(c.unit, {{100, 0}, {0, 2}, {90, 0}, {110, 4}}));
        EXPECT_EQ(s.size(), 4u);
        EXPECT_EQ(s.not_plotted(), 4);
        EXPECT_EQ(s.plotted_count(), 0);
        EXPECT_EQ(s.class_counts()[0], 2);
        EXPECT_EQ(s.class_counts()[2], 1);
        EXPECT_EQ(s.class_counts()[4], 1);
        for (std::size_t i = 0; i < s.size(); ++i) {
            EXPECT_FALSE(s.plotted(i));
        }
        EXPECT_EQ(s.home(false), Series().home(false));
        const Mapping m(s.home(false), 200, 100);
        rr::tachogram::Decimator d;
        const auto& layers = d.decimate(s, m);
        EXPECT_TRUE(layers.line_segments.empty());
        EXPECT_TRUE(layers.line_spans.empty());
        for (const auto& dots : layers.dots) {
            EXPECT_TRUE(dots.empty());
        }
        for (double x = 0.5; x < 200; x += 7) {
            EXPECT_FALSE(rr::tachogram::beat_at(s, m, x, 50.5));
        }
    }
}

TEST(TachogramSeries, NegativeCalibrationRunsTimeBackwardsAndIsStillPlotted) {
    const Series s(*recording_of(-2.0f, {{100, 0}, {100, 0}, {100, 2}}));
    EXPECT_EQ(s.plotted_count(), 3);
    EXPECT_EQ(s.time(2), -600.0);
    EXPECT_LE(s.time_bounds().lo, -600.0);
    EXPECT_GE(s.time_bounds().hi, 0.0);
    // Not in time order: every beat is visited.
    EXPECT_EQ(s.beats_around(-250.0, -150.0), (std::pair<std::size_t, std::size_t>{0, 3}));
}

TEST(TachogramSeries, BeatsAroundAWindowIncludeOneNeighbourEachSide) {
    const Series s(*steadyRecording(10, 500, 2.0f));  // beats at 1000, 2000, ... 10000
    using P = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(s.beats_around(3500.0, 6500.0), (P{2, 7}));  // 3000 .. 7000
    EXPECT_EQ(s.beats_around(3000.0, 6000.0), (P{1, 7}));  // 2000 .. 7000
    EXPECT_EQ(s.beats_around(4200.0, 4800.0), (P{3, 5}));  // no beat inside: 4000 and 5000
    EXPECT_EQ(s.beats_around(-5000.0, 500.0), (P{0, 1}));
    EXPECT_EQ(s.beats_around(20000.0, 30000.0), (P{9, 10}));
}

// ---- Mapping and the pieces of the plot ----

TEST(TachogramMapping, TimeRunsAcrossAndIntervalsUpwards) {
    const Mapping m({{1000.0, 3000.0}, {500.0, 1500.0}}, 200, 100);
    EXPECT_DOUBLE_EQ(m.x(1000.0), 0.0);
    EXPECT_DOUBLE_EQ(m.x(2000.0), 100.0);
    EXPECT_DOUBLE_EQ(m.x(3000.0), 200.0);
    EXPECT_DOUBLE_EQ(m.y(1500.0), 0.0);
    EXPECT_DOUBLE_EQ(m.y(500.0), 100.0);
    EXPECT_DOUBLE_EQ(m.y(750.0), 75.0);
    EXPECT_DOUBLE_EQ(m.time_at(50.0), 1500.0);
    EXPECT_DOUBLE_EQ(m.interval_at(25.0), 1250.0);
}

TEST(TachogramPieces, SegmentIsCutToTheAreaAndMissesReportNothing) {
    // From pixel (-1000, 5) to pixel (1000, 5) on a 100 x 10 area: cut at x = -1 and 101.
    const auto across = rr::tachogram::segment(-1000.0, 5.0, 1000.0, 5.0, 100, 10);
    ASSERT_TRUE(across);
    EXPECT_DOUBLE_EQ(across->x1, -1.0);
    EXPECT_DOUBLE_EQ(across->x2, 101.0);
    EXPECT_DOUBLE_EQ(across->y1, 5.5);
    EXPECT_DOUBLE_EQ(across->y2, 5.5);
    EXPECT_FALSE(rr::tachogram::segment(-50.0, 5.0, -10.0, 5.0, 100, 10));
    EXPECT_FALSE(rr::tachogram::segment(10.0, 50.0, 90.0, 60.0, 100, 10));
    const auto inside = rr::tachogram::segment(2.0, 3.0, 7.0, 8.0, 100, 10);
    ASSERT_TRUE(inside);
    EXPECT_DOUBLE_EQ(inside->x1, 2.5);
    EXPECT_DOUBLE_EQ(inside->y2, 8.5);
}

TEST(TachogramPieces, SpanRowsFarOutsideAreCutJustPastTheArea) {
    const auto span = rr::tachogram::span_rect(7, -1e30, 1e30, 50);
    EXPECT_EQ(span, (rr::tachogram::PixelRect{7, -1, 1, 52}));
    EXPECT_EQ(rr::tachogram::span_rect(3, 9.0, 4.0, 50), (rr::tachogram::PixelRect{3, 4, 1, 6}));
    EXPECT_EQ(rr::tachogram::pixel_of(-0.5), -1.0);
    EXPECT_EQ(rr::tachogram::pixel_of(1e300), rr::tachogram::pixel_of(1e200));
}

TEST(TachogramDecimation, CrowdedColumnsBecomeOneRectanglePerStretchOfRows) {
    // 2000 normal beats alternating 400 and 410 ms on 20 columns: 100 beats a column, each
    // column one rectangle of dots and one span of the line.
    std::vector<Beat> beats;
    for (int i = 0; i < 2000; ++i) {
        beats.push_back({i % 2 == 0 ? 400 : 410, 0});
    }
    const Series s(*recording_of(1.0f, beats));
    const ViewRange view{{0.0, s.time(1999) + 1.0}, {300.0, 500.0}};
    rr::tachogram::Decimator d;
    const auto& layers = d.decimate(s, Mapping(view, 20, 20), rr::tachogram::Detail::Dots);
    EXPECT_EQ(layers.dots[0].size(), 20u);
    EXPECT_EQ(layers.line_spans.size(), 20u);
    EXPECT_EQ(layers.line_segments.size(), 19u);
    // 400 ms on row 10, 410 on row 9: one rectangle over the dots of both.
    EXPECT_EQ(layers.dots[0][0], (rr::tachogram::PixelRect{-1, 8, 3, 4}));
    EXPECT_EQ(layers.line_spans[0], (rr::tachogram::PixelRect{0, 9, 1, 2}));
}

TEST(TachogramDecimation, AnOverviewTooCrowdedForDotsDrawsTheNormalBeatsAsABand) {
    // 2000 normal beats alternating 400 and 410 ms on 20 columns (100 a column), a VE of
    // 310 ms in the third column and a normal beat above the view in the fifth.
    std::vector<Beat> beats;
    for (int i = 0; i < 2000; ++i) {
        beats.push_back({i % 2 == 0 ? 400 : 410, 0});
    }
    beats[250] = {310, 2};
    beats[450] = {2000 % 512, 0};  // 464 units stored: 464 ms, above 460
    const Series s(*recording_of(1.0f, beats));
    const ViewRange view{{0.0, s.time(1999) + 1.0}, {300.0, 460.0}};
    rr::tachogram::Decimator d;
    const Mapping m(view, 20, 16);
    const auto& layers = d.decimate(s, m);
    // 400 ms on row 6, 410 on row 5: each column's band covers both rows, its mean the
    // upper one (5.5 floored), and the means are joined from column to column.
    ASSERT_EQ(layers.bands.size(), 20u);
    EXPECT_EQ(layers.bands[0], (rr::tachogram::PixelRect{0, 5, 1, 2}));
    ASSERT_EQ(layers.mean_spans.size(), 20u);
    EXPECT_EQ(layers.mean_spans[0], (rr::tachogram::PixelRect{0, 5, 1, 1}));
    EXPECT_EQ(layers.mean_segments.size(), 19u);
    // The beat above the view reaches the band of its column as just past the top.
    EXPECT_EQ(layers.bands[4].y, -1);
    // No normal dots and no normal line under the band; the VE keeps its dot, the normal
    // beat above the view its mark.
    EXPECT_TRUE(layers.dots[0].empty());
    EXPECT_TRUE(layers.line_spans.empty());
    EXPECT_TRUE(layers.line_segments.empty());
    ASSERT_EQ(layers.dots[2].size(), 1u);
    EXPECT_EQ(layers.dots[2][0].y, 16 - 1 - rr::tachogram::kDotSize / 2);
    EXPECT_EQ(layers.marks[0].size(), 3u);

    // The same view with fewer beats than the band's threshold keeps its dots and line.
    const ViewRange sparse{{0.0, s.time(150)}, {300.0, 460.0}};
    const auto& dots = d.decimate(s, Mapping(sparse, 20, 16));
    EXPECT_TRUE(dots.bands.empty());
    EXPECT_FALSE(dots.dots[0].empty());
    EXPECT_FALSE(dots.line_segments.empty());
}

TEST(TachogramDecimation, BeatsBeyondTheIntervalsAreMarkedOnTheirEdgeOncePerColumn) {
    // Ten columns of 1 s, rows of 20 ms from 1300 ms down to 700 ms. By column: 2 a normal
    // beat above; 3 a normal beat inside and two VE below; 6 a VE above; 7 a normal beat
    // below; 8 and 9 normal beats inside; then two beats after the view.
    const Series s(*recording_of(10.0f, {{200, 0},
                                         {100, 0},
                                         {50, 2},
                                         {25, 2},
                                         {310, 2},
                                         {40, 0},
                                         {100, 0},
                                         {100, 0},
                                         {150, 0},
                                         {180, 0}}));
    const Mapping m({{0.0, 10000.0}, {700.0, 1300.0}}, 10, 30);
    rr::tachogram::Decimator d;
    const auto& layers = d.decimate(s, m);
    using rr::tachogram::PixelRect;
    using Rects = std::vector<PixelRect>;
    EXPECT_EQ(layers.marks[2], (Rects{{3, 29, 1, 1},
                                      {2, 28, 3, 1},
                                      {1, 27, 5, 1},  //
                                      {6, 0, 1, 1},
                                      {5, 1, 3, 1},
                                      {4, 2, 5, 1}}));
    EXPECT_EQ(layers.marks[0], (Rects{{2, 0, 1, 1},
                                      {1, 1, 3, 1},
                                      {0, 2, 5, 1},  //
                                      {7, 29, 1, 1},
                                      {6, 28, 3, 1},
                                      {5, 27, 5, 1}}));
    EXPECT_EQ(layers.dots[0], (Rects{rr::tachogram::dot_rect(3, 15), rr::tachogram::dot_rect(8, 15),
                                     rr::tachogram::dot_rect(9, 15)}));
    EXPECT_TRUE(layers.dots[2].empty());
    // The cursor on a mark tells its beat.
    EXPECT_EQ(rr::tachogram::beat_at(s, m, 6.5, 1.5), 4u);
    EXPECT_EQ(rr::tachogram::beat_at(s, m, 2.5, 2.5), 0u);
    EXPECT_EQ(rr::tachogram::beat_at(s, m, 7.5, 28.0), 5u);
}

// ---- Moving the view ----

// One hour of beats alternating 900 and 1100 ms: time bounds [-72 s, 3672 s], interval
// bounds [890, 1110].
const Series& hourSeries() {
    static const Series s = [] {
        std::vector<Beat> beats;
        for (int i = 0; i < 3600; ++i) {
            beats.push_back({i % 2 == 0 ? 360 : 440, 0});
        }
        return Series(*recording_of(2.5f, beats));
    }();
    return s;
}

TEST(TachogramViewMoves, ByTable) {
    const Series& s = hourSeries();
    const Range bounds = s.time_bounds();
    const Range iv = s.home(false).interval;
    const ViewRange home = s.home(false);
    const ViewRange tenMinutes{{1200000.0, 1800000.0}, iv};
    constexpr int W = 1000;
    constexpr int H = 400;
    struct Case {
        const char* name;
        ViewRange from;
        std::function<ViewRange(const Mapping&)> move;
        ViewRange expected;
    };
    const auto zoom = [&s](double x, double steps) {
        return
            [&s, x, steps](const Mapping& m) { return rr::tachogram::zoom_time(s, m, x, steps); };
    };
    const auto pan = [&s](double dx, double dy) {
        return [&s, dx, dy](const Mapping& m) { return rr::tachogram::pan_view(s, m, dx, dy); };
    };
    const double hs = home.time.span();
    const Case cases[] = {
        {"a notch in at the middle keeps the middle",
         home,
         zoom(500, 1),
         {{home.time.lo + (hs - hs / 1.25) / 2, home.time.lo + (hs - hs / 1.25) / 2 + hs / 1.25},
          iv}},
        {"a notch in at the left edge keeps the left edge",
         home,
         zoom(0, 1),
         {{home.time.lo, home.time.lo + hs / 1.25}, iv}},
        {"two notches in at a quarter keep the time under the quarter",
         tenMinutes,
         zoom(250, 2),
         {{1350000.0 - 0.25 * 600000.0 / 1.5625, 1350000.0 + 0.75 * 600000.0 / 1.5625}, iv}},
        {"half a notch (a fine wheel) zooms by the square root",
         tenMinutes,
         zoom(500, 0.5),
         {{1500000.0 - 300000.0 / std::sqrt(1.25), 1500000.0 + 300000.0 / std::sqrt(1.25)}, iv}},
        {"a notch out of the whole view changes nothing", home, zoom(500, -1), home},
        {"a notch out of ten minutes at the middle",
         tenMinutes,
         zoom(500, -1),
         {{1500000.0 - 375000.0, 1500000.0 + 375000.0}, iv}},
        {"zooming in stops at the narrowest span",
         tenMinutes,
         zoom(500, 100),
         {{1500000.0 - 500.0, 1500000.0 + 500.0}, iv}},
        {"zooming out near the end stays inside the recording",
         {{bounds.hi - 600000.0, bounds.hi}, iv},
         zoom(900, -3),
         {{bounds.hi - 600000.0 * 1.953125, bounds.hi}, iv}},
        {"a drag to the right shows earlier beats",
         tenMinutes,
         pan(100, 0),
         {{1200000.0 - 60000.0, 1800000.0 - 60000.0}, iv}},
        {"a drag to the left shows later beats",
         tenMinutes,
         pan(-250, 0),
         {{1200000.0 + 150000.0, 1800000.0 + 150000.0}, iv}},
        {"a drag past the start stops at the start",
         tenMinutes,
         pan(5000, 0),
         {{bounds.lo, bounds.lo + 600000.0}, iv}},
        {"a drag across the whole view moves nothing", home, pan(300, 0), home},
        {"a drag downwards shows longer intervals",
         {{1200000.0, 1800000.0}, {995.0, 1005.0}},
         pan(0, 40),
         {{1200000.0, 1800000.0}, {996.0, 1006.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewRange got = c.move(Mapping(c.from, W, H));
        EXPECT_NEAR(got.time.lo, c.expected.time.lo, 1e-6);
        EXPECT_NEAR(got.time.hi, c.expected.time.hi, 1e-6);
        EXPECT_NEAR(got.interval.lo, c.expected.interval.lo, 1e-9);
        EXPECT_NEAR(got.interval.hi, c.expected.interval.hi, 1e-9);
    }
}

TEST(TachogramViewMoves, RubberBandFramesItsRegion) {
    const Series& s = hourSeries();
    const ViewRange from{{0.0, 100000.0}, {900.0, 1100.0}};
    const Mapping m(from, 1000, 400);
    struct Case {
        const char* name;
        double x1, y1, x2, y2;
        std::optional<ViewRange> expected;
    };
    const Case cases[] = {
        {"corner to corner", 250, 100, 750, 300, ViewRange{{25000.0, 75000.0}, {950.0, 1050.0}}},
        {"the other two corners", 750, 100, 250, 300,
         ViewRange{{25000.0, 75000.0}, {950.0, 1050.0}}},
        {"beyond the plot is cut to it", -50, -20, 100, 200,
         ViewRange{{0.0, 10000.0}, {1000.0, 1100.0}}},
        {"too narrow is a click", 500, 100, 503, 300, std::nullopt},
        {"too flat is a click", 100, 200, 600, 202, std::nullopt},
        {"narrower than the narrowest spans is widened about its middle", 500, 100, 504, 110,
         ViewRange{{50200.0 - 500.0, 50200.0 + 500.0}, {1047.5 - 5.0, 1047.5 + 5.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = rr::tachogram::band_view(s, m, c.x1, c.y1, c.x2, c.y2);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_NEAR(got->time.lo, c.expected->time.lo, 1e-6);
            EXPECT_NEAR(got->time.hi, c.expected->time.hi, 1e-6);
            EXPECT_NEAR(got->interval.lo, c.expected->interval.lo, 1e-9);
            EXPECT_NEAR(got->interval.hi, c.expected->interval.hi, 1e-9);
        }
    }
}

TEST(TachogramViewMoves, ClampKeepsAnyViewInsideTheBounds) {
    const Series& s = hourSeries();
    const Range b = s.time_bounds();
    const Range ib = s.interval_bounds();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ViewRange cases[] = {
        {{-1e12, 1e12}, {-1e12, 1e12}},    {{b.hi + 5000, b.hi + 6000}, {ib.lo - 500, ib.lo - 400}},
        {{100.0, 100.0}, {900.0, 900.0}},  {{nan, 0.0}, {-inf, inf}},
        {{500.0, 100.0}, {1000.0, 900.0}},
    };
    for (const ViewRange& v : cases) {
        const ViewRange c = rr::tachogram::clamp_view(s, v);
        EXPECT_GE(c.time.lo, b.lo);
        EXPECT_LE(c.time.hi, b.hi);
        EXPECT_GE(c.time.span(), rr::tachogram::kMinTimeSpanMs - 1e-6);
        EXPECT_GE(c.interval.lo, ib.lo);
        EXPECT_LE(c.interval.hi, ib.hi);
        EXPECT_GE(c.interval.span(), rr::tachogram::kMinIntervalSpanMs - 1e-9);
    }
}

// ---- Axes ----

TEST(TachogramAxes, TimeTicksFollowTheClock) {
    const struct {
        double span_ms;
        double step_ms;
    } cases[] = {
        {24 * 3600e3, 2 * 3600e3},  // a day on 1000 px, at least 80 px apart
        {2 * 3600e3, 10 * 60e3},
        {10 * 60e3, 60e3},
        {60e3, 5e3},
        {5e3, 500.0},
        {1e3, 100.0},
        {30 * 24 * 3600e3, 5 * 24 * 3600e3},
    };
    for (const auto& c : cases) {
        const auto t = rr::tachogram::time_ticks({0.0, c.span_ms}, 1000, 80);
        EXPECT_EQ(t.step, c.step_ms) << c.span_ms;
        EXPECT_EQ(t.first, 0.0);
        EXPECT_EQ(t.count, static_cast<int>(c.span_ms / c.step_ms) + 1) << c.span_ms;
    }
    const auto mid = rr::tachogram::time_ticks({61000.0, 299000.0}, 1000, 80);
    EXPECT_EQ(mid.step, 30000.0);
    EXPECT_EQ(mid.first, 90000.0);
    EXPECT_EQ(mid.count, 7);  // 1:30 .. 4:30
}

TEST(TachogramAxes, IntervalTicksOnOneTwoFive) {
    const auto t = rr::tachogram::interval_ticks({612.0, 1190.0}, 400, 36);
    EXPECT_EQ(t.step, 100.0);
    EXPECT_EQ(t.first, 700.0);
    EXPECT_EQ(t.count, 5);
    EXPECT_EQ(rr::tachogram::interval_ticks({800.0, 810.0}, 400, 36).step, 1.0);
    EXPECT_EQ(rr::tachogram::interval_ticks({800.0, 802.0}, 400, 36).step, 0.2);
}

TEST(TachogramAxes, TimeTexts) {
    using rr::tachogram::TimeFormat;
    using rr::tachogram::TimeStyle;
    const Range hour{0.0, 3600e3};
    const Range tenMinutes{0.0, 600e3};
    const struct {
        double ms;
        double step;
        Range view;
        const char* text;
        const char* format;
    } cases[] = {
        {0.0, 600e3, hour, "0:00", "h:mm"},
        {3900e3, 600e3, hour, "1:05", "h:mm"},
        {25 * 3600e3, 3600e3, hour, "25:00", "h:mm"},
        {90e3, 30e3, tenMinutes, "1:30", "m:ss"},
        {605e3, 5e3, tenMinutes, "10:05", "m:ss"},
        {3723e3, 1e3, hour, "1:02:03", "h:mm:ss"},
        {1500.0, 500.0, tenMinutes, "0:01.5", "m:ss"},
        {61250.0, 50.0, tenMinutes, "1:01.25", "m:ss"},
        {3600e3 + 7.0, 5.0, hour, "1:00:00.007", "h:mm:ss"},
        {-30e3, 10e3, tenMinutes, "-0:30", "m:ss"},
    };
    for (const auto& c : cases) {
        const TimeFormat f = rr::tachogram::time_format(c.step, c.view);
        EXPECT_EQ(rr::tachogram::time_text(c.ms, f), c.text) << c.ms;
        EXPECT_STREQ(rr::tachogram::time_format_name(f), c.format) << c.ms;
    }
    EXPECT_EQ(rr::tachogram::readout_time_text(754321.0), "0:12:34.3");
    EXPECT_EQ(rr::tachogram::readout_time_text(3600e3 * 26 + 59999.96), "26:01:00.0");
}

TEST(TachogramAxes, ClockTextsCountTheDaysPastMidnight) {
    using rr::tachogram::TimeFormat;
    using rr::tachogram::TimeStyle;
    struct Case {
        double ms;
        TimeFormat format;
        const char* time;
        std::int64_t day;
    };
    const double hour = 3600e3;
    const Case cases[] = {
        {9 * hour + 5 * 60e3, {TimeStyle::HoursMinutes, 0}, "9:05", 0},
        {23 * hour + 59 * 60e3 + 59.5e3, {TimeStyle::HoursMinutesSeconds, 1}, "23:59:59.5", 0},
        // Rounded to the text's tenths first: the next day's midnight.
        {24 * hour - 40.0, {TimeStyle::HoursMinutesSeconds, 1}, "0:00:00.0", 1},
        {25 * hour + 30e3, {TimeStyle::HoursMinutesSeconds, 0}, "1:00:30", 1},
        {49 * hour, {TimeStyle::HoursMinutes, 0}, "1:00", 2},
        // The margin before a start just after midnight lies on the day before.
        {-60e3, {TimeStyle::HoursMinutes, 0}, "23:59", -1},
    };
    for (const Case& c : cases) {
        const auto text = rr::tachogram::clock_text(c.ms, c.format);
        EXPECT_EQ(text.time, c.time) << c.ms;
        EXPECT_EQ(text.day, c.day) << c.ms;
    }
    // A clock always has its hours, even for a view of a few seconds.
    EXPECT_EQ(rr::tachogram::clock_format(1000.0).style, TimeStyle::HoursMinutesSeconds);
    EXPECT_EQ(rr::tachogram::clock_format(60e3).style, TimeStyle::HoursMinutes);
}

TEST(TachogramAxes, IntervalTexts) {
    EXPECT_EQ(rr::tachogram::interval_tick_text(800.0, 100.0), "800");
    EXPECT_EQ(rr::tachogram::interval_tick_text(812.5, 0.5), "812.5");
    EXPECT_EQ(rr::tachogram::interval_tick_text(800.2, 0.2), "800.2");
    EXPECT_EQ(rr::tachogram::interval_tick_text(800.05, 0.05), "800.05");
    EXPECT_EQ(rr::tachogram::interval_tick_text(-0.0001, 0.1), "0.0");
}

// Calibrations no recorder writes still give finite axes, texts and tick counts, without
// turning a huge double into an integer.
TEST(TachogramAxes, HugeValuesStayBoundedAndReadable) {
    const Series s(*steadyRecording(3, 500, 3.0e38f));
    EXPECT_EQ(s.plotted_count(), 3);
    const ViewRange home = s.home(false);
    const auto t = rr::tachogram::time_ticks(home.time, 1000, 80);
    EXPECT_GT(t.count, 0);
    EXPECT_LE(t.count, 1000);
    const auto f = rr::tachogram::time_format(t.step, home.time);
    const std::string text = rr::tachogram::time_text(t.at(t.count - 1), f);
    EXPECT_NE(text.find(" h"), std::string::npos) << text;
    EXPECT_FALSE(rr::tachogram::interval_tick_text(1.5e41, 1e40).empty());
    rr::tachogram::Decimator d;
    const auto& layers = d.decimate(s, Mapping(home, 300, 100));
    EXPECT_EQ(layers.dots[0].size(), 3u);
    // A tick loop whose step is below the values' resolution still ends.
    const auto tiny = rr::tachogram::interval_ticks({1e20, 1e20 + 1.0}, 400, 36);
    EXPECT_LE(tiny.count, 1000);
}

// ---- The beat under the cursor ----

TEST(TachogramPick, TheBeatUnderTheCursorAndNoneAway) {
    // Beats at 1 s (normal, 1000 ms), 1.5 s (VE, 500 ms), 3 s (SVE, 1500 ms).
    const Series s(*recording_of(4.0f, {{250, 0}, {125, 2}, {375, 4}}));
    const Mapping m({{0.0, 4000.0}, {0.0, 2000.0}}, 400, 200);
    // Pixel centres: (100.5, 100.5), (150.5, 150.5), (300.5, 50.5).
    EXPECT_EQ(rr::tachogram::beat_at(s, m, 100.5, 100.5), 0u);
    EXPECT_EQ(rr::tachogram::beat_at(s, m, 153.0, 149.0), 1u);
    EXPECT_EQ(rr::tachogram::beat_at(s, m, 300.5, 54.5), 2u);  // 4 pixels off: still it
    EXPECT_FALSE(rr::tachogram::beat_at(s, m, 300.5, 55.5));
    EXPECT_FALSE(rr::tachogram::beat_at(s, m, 200.5, 100.5));
}

TEST(TachogramPick, OfBeatsOnOnePixelTheOnePaintedOnTopAnswers) {
    // A VE, an SVE and a normal beat on one pixel of a wide view.
    const Series s(*recording_of(1.0f, {{800, 0}, {1, 2}, {1, 4}, {1, 0}}));
    const Mapping m({{0.0, 100000.0}, {0.0, 2000.0}}, 100, 100);
    // VE is painted after SVE, which is painted after NORMAL.
    EXPECT_EQ(rr::tachogram::beat_at(s, m, 0.5, 99.5), 1u);
}

}  // namespace
