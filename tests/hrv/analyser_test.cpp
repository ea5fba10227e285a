// The summary and segment table of recordings whose answers are known by hand, and each
// definition at its boundaries.

#include "hrv/analyser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/recordings.h"

namespace rr::hrv {
namespace {

using testing::TableBeat;

constexpr std::int32_t N = 0;
constexpr std::int32_t V = 2;
constexpr std::int32_t S = 4;
constexpr std::int32_t A = 7;

// The analysis of these beats, given to an Analyser in runs of `run` beats.
Analysis analyse_beats(float ms_per_rr_unit, const std::vector<TableBeat>& beats,
                       std::size_t run = 1000) {
    std::vector<std::int32_t> rr;
    std::vector<std::int32_t> cls;
    for (const TableBeat& b : beats) {
        rr.push_back(b.rr_interval);
        cls.push_back(b.beat_class);
    }
    Analyser a(ms_per_rr_unit);
    for (std::size_t i = 0; i < beats.size(); i += run) {
        const std::size_t n = std::min(run, beats.size() - i);
        a.add({std::span(rr).subspan(i, n), std::span(cls).subspan(i, n)});
    }
    return a.finish();
}

// `count` beats of one interval and class.
std::vector<TableBeat> repeated(std::int32_t rr, std::int32_t cls, int count) {
    return std::vector<TableBeat>(static_cast<std::size_t>(count), TableBeat{rr, cls});
}

std::vector<TableBeat> operator+(std::vector<TableBeat> a, const std::vector<TableBeat>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void expect_near(const std::optional<double>& actual, double expected, double relative,
                 const char* what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(actual.has_value());
    EXPECT_NEAR(*actual, expected, std::abs(expected) * relative);
}

// A value that only a recording with beats, a calibration and NN intervals has.
void expect_no_interval_values(const Summary& s) {
    EXPECT_FALSE(s.mean_nn_ms);
    EXPECT_FALSE(s.sdnn_ms);
    EXPECT_FALSE(s.sdann_ms);
    EXPECT_FALSE(s.sdnn_index_ms);
    EXPECT_FALSE(s.rmssd_ms);
    EXPECT_FALSE(s.nn50);
    EXPECT_FALSE(s.pnn50_pct);
    EXPECT_FALSE(s.hrv_ti);
    EXPECT_FALSE(s.mean_hr_bpm);
    EXPECT_FALSE(s.vlf_ms2);
    EXPECT_FALSE(s.lf_ms2);
    EXPECT_FALSE(s.hf_ms2);
    EXPECT_FALSE(s.total_ms2);
    EXPECT_FALSE(s.lf_hf);
    EXPECT_FALSE(s.lf_nu);
    EXPECT_FALSE(s.hf_nu);
}

// The worked example of docs/hrv.md. At 8 ms per unit: 800, 840, 760, 832, a VE beat of 560,
// 1040, 784, 816, 800 ms. The VE beat is not NN and neither is the beat after it (its
// interval starts at the VE beat), so the NN intervals are 840 760 832 784 816 800, and of
// the seven differences of neighbours only 760-840, 832-760, 816-784 and 800-816 are
// successive NN pairs.
TEST(Analyser, OneVeBeatRemovesTwoNnIntervalsAndThreeDifferences) {
    const Analysis a = analyse_beats(
        8.0f,
        {{100, N}, {105, N}, {95, N}, {104, N}, {70, V}, {130, N}, {98, N}, {102, N}, {100, N}});
    const Summary& s = a.summary;
    EXPECT_EQ(s.beats, 9);
    EXPECT_EQ(s.count[0], 8);
    EXPECT_EQ(s.count[2], 1);
    EXPECT_EQ(s.nn, 6);
    expect_near(s.nn_pct, 100.0 * 6 / 9, 1e-15, "nn_pct");
    EXPECT_EQ(s.duration_s, 7.232);  // 904 units of 8 ms
    EXPECT_EQ(s.mean_nn_ms, 4832.0 / 6);
    // Deviations from 805.333: 34.667 -45.333 26.667 -21.333 10.667 -5.333; their squares
    // sum to 4565.333, over 5.
    expect_near(s.sdnn_ms, std::sqrt(4565.0 + 1.0 / 3) / std::sqrt(5.0), 1e-14, "sdnn");
    // Differences -80, +72, +32, -16: squares 6400 5184 1024 256, mean 3216.
    expect_near(s.rmssd_ms, std::sqrt(3216.0), 1e-14, "rmssd");
    EXPECT_EQ(s.nn50, 2);
    EXPECT_EQ(s.pnn50_pct, 50.0);
    // 1000/128-ms bins 107 97 106 100 104 102: each holds one interval.
    EXPECT_EQ(s.hrv_ti, 6.0);
    expect_near(s.mean_hr_bpm, 60000.0 * 6 / 4832, 1e-15, "mean_hr");
    // One segment, too short for a spectrum.
    EXPECT_FALSE(s.sdann_ms);
    expect_near(s.sdnn_index_ms, *s.sdnn_ms, 1e-14, "sdnn_index");
    EXPECT_EQ(s.spectral_segments, 0);
    EXPECT_FALSE(s.total_ms2);
    EXPECT_FALSE(s.lf_hf);
    EXPECT_FALSE(a.mean_power);
    ASSERT_EQ(a.segments.size(), 1u);
    EXPECT_EQ(a.segments[0].rmssd_ms, s.rmssd_ms);
    EXPECT_EQ(a.segments[0].nn50, 2);
}

TEST(Analyser, AlternatingIntervals) {
    // 781.25, then 750 and 812.5 ms in turn: every difference is 62.5 ms.
    const Analysis a =
        analyse_beats(7.8125f, {{100, N}, {96, N}, {104, N}, {96, N}, {104, N}, {96, N}, {104, N}});
    const Summary& s = a.summary;
    EXPECT_EQ(s.nn, 6);
    EXPECT_EQ(s.mean_nn_ms, 781.25);
    expect_near(s.sdnn_ms, 31.25 * std::sqrt(6.0 / 5.0), 1e-14, "sdnn");
    EXPECT_EQ(s.rmssd_ms, 62.5);
    EXPECT_EQ(s.nn50, 5);
    EXPECT_EQ(s.pnn50_pct, 100.0);
    EXPECT_EQ(s.hrv_ti, 2.0);  // bins 96 and 104, three each
    EXPECT_EQ(s.mean_hr_bpm, 76.8);
    EXPECT_EQ(s.duration_s, 5.46875);
}

// 700 beats of one second: segment 0 holds beats 0-298 (t = 1 .. 299 s), segment 1 beats
// 299-598 (t = 300 s lies in segment 1), segment 2 the last 101.
TEST(Analyser, ConstantSeriesHasNoVariabilityAndNoEmptyRatio) {
    const Analysis a = analyse_beats(7.8125f, repeated(128, N, 700), 64);
    const Summary& s = a.summary;
    EXPECT_EQ(s.nn, 699);
    EXPECT_EQ(s.mean_nn_ms, 1000.0);
    EXPECT_EQ(s.mean_hr_bpm, 60.0);
    EXPECT_EQ(s.sdnn_ms, 0.0);
    EXPECT_EQ(s.rmssd_ms, 0.0);
    EXPECT_EQ(s.nn50, 0);
    EXPECT_EQ(s.pnn50_pct, 0.0);
    EXPECT_EQ(s.hrv_ti, 1.0);
    EXPECT_EQ(s.sdann_ms, 0.0);
    EXPECT_EQ(s.sdnn_index_ms, 0.0);
    EXPECT_EQ(s.duration_s, 700.0);
    // Segments 0 (298 s of NN) and 1 are spectral, segment 2 (101 s) is not. Every power is
    // 0, so the ratios over HF and over total - VLF are empty.
    EXPECT_EQ(s.spectral_segments, 2);
    EXPECT_EQ(s.vlf_ms2, 0.0);
    EXPECT_EQ(s.lf_ms2, 0.0);
    EXPECT_EQ(s.hf_ms2, 0.0);
    EXPECT_EQ(s.total_ms2, 0.0);
    EXPECT_FALSE(s.lf_hf);
    EXPECT_FALSE(s.lf_nu);
    EXPECT_FALSE(s.hf_nu);
    ASSERT_TRUE(a.mean_power);
    for (const double p : *a.mean_power) {
        ASSERT_EQ(p, 0.0);
    }
    ASSERT_EQ(a.segments.size(), 3u);
    const std::int64_t nn[] = {298, 300, 101};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Segment& g = a.segments[i];
        EXPECT_EQ(g.segment, static_cast<std::int64_t>(i));
        EXPECT_EQ(g.start_s, 300.0 * static_cast<double>(i));
        EXPECT_EQ(g.nn, nn[i]);
        EXPECT_EQ(g.mean_nn_ms, 1000.0);
        EXPECT_EQ(g.sdnn_ms, 0.0);
        EXPECT_EQ(g.rmssd_ms, 0.0);
        EXPECT_EQ(g.spectral, i < 2);
        EXPECT_EQ(g.total_ms2.has_value(), i < 2);
        EXPECT_FALSE(g.lf_hf);
    }
}

// Intervals of 800 + 40 sin(2 pi 0.25 t) ms (at 2 ms per unit), for three segments: the
// whole variance of the sine, 40^2 / 2 = 800 ms^2, lies in HF.
TEST(Analyser, QuarterHertzModulationPutsItsVarianceIntoHf) {
    constexpr double kAmplitude = 40.0;
    std::vector<TableBeat> beats;
    double t_ms = 0;
    while (t_ms < 900000.0 - 1000.0) {
        const double rr = 800.0 + kAmplitude * std::sin(2 * std::numbers::pi * 0.25 * t_ms / 1000);
        const auto units = static_cast<std::int32_t>(std::lround(rr / 2.0));
        beats.push_back({units, N});
        t_ms += 2.0 * units;
    }
    const Analysis a = analyse_beats(2.0f, beats);
    const Summary& s = a.summary;
    ASSERT_EQ(s.spectral_segments, 3);
    // The rounding to 2 ms adds a little white noise; the sine's leakage out of HF is tiny.
    expect_near(s.hf_ms2, kAmplitude * kAmplitude / 2, 0.02, "hf");
    expect_near(s.total_ms2, kAmplitude * kAmplitude / 2, 0.02, "total");
    EXPECT_LT(*s.lf_ms2 + *s.vlf_ms2, 0.01 * *s.hf_ms2);
    EXPECT_LT(*s.lf_hf, 0.01);
    EXPECT_GT(*s.hf_nu, 99.0);
    expect_near(s.sdnn_ms, kAmplitude / std::sqrt(2.0), 0.02, "sdnn");
    // The mean periodogram peaks at the bin of 0.25 Hz.
    ASSERT_TRUE(a.mean_power);
    const auto& p = *a.mean_power;
    EXPECT_EQ(std::max_element(p.begin(), p.end()) - p.begin(), 300 - 1);
    for (const Segment& g : a.segments) {
        expect_near(g.hf_ms2, kAmplitude * kAmplitude / 2, 0.03, "segment hf");
    }
}

// Without a calibration that is finite and positive no interval is valid and no beat has a
// time: only the counts remain, and there are no segments. This is not a failure.
TEST(Analyser, CalibrationThatIsNotFiniteAndPositiveLeavesOnlyTheCounts) {
    const float calibrations[] = {std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::signaling_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(),
                                  0.0f,
                                  -0.0f,
                                  -7.8125f};
    for (const float c : calibrations) {
        SCOPED_TRACE(c);
        const Analysis a = analyse_beats(c, repeated(128, N, 400) + repeated(128, V, 4));
        const Summary& s = a.summary;
        EXPECT_EQ(s.beats, 404);
        EXPECT_EQ(s.count[0], 400);
        EXPECT_EQ(s.count[2], 4);
        EXPECT_EQ(s.nn, 0);
        EXPECT_EQ(s.nn_pct, 0.0);
        EXPECT_FALSE(s.duration_s);
        EXPECT_FALSE(s.spectral_segments);
        expect_no_interval_values(s);
        EXPECT_TRUE(a.segments.empty());
        EXPECT_FALSE(a.mean_power);
    }
}

TEST(Analyser, EmptyRecordingHasOnlyZeroCounts) {
    for (const float c : {7.8125f, std::numeric_limits<float>::quiet_NaN()}) {
        const Analysis a = analyse_beats(c, {});
        const Summary& s = a.summary;
        EXPECT_EQ(s.beats, 0);
        EXPECT_EQ(s.count, (std::array<std::int64_t, 8>{}));
        EXPECT_EQ(s.nn, 0);
        EXPECT_FALSE(s.nn_pct);
        EXPECT_FALSE(s.duration_s);
        EXPECT_FALSE(s.spectral_segments);
        expect_no_interval_values(s);
        EXPECT_TRUE(a.segments.empty());
    }
}

TEST(Analyser, EveryClassIsCountedAndOnlyNAfterNIsNn) {
    // Classes by code; intervals of 0 are never valid, and the first beat is never NN.
    const Analysis a = analyse_beats(7.8125f, {{100, N},
                                               {100, 1},
                                               {100, N},
                                               {100, N},  // NN
                                               {100, 3},
                                               {100, S},
                                               {100, 5},
                                               {100, 6},
                                               {100, A},
                                               {100, N},
                                               {0, N},    // interval 0: not valid
                                               {100, N},  // NN
                                               {100, N},  // NN
                                               {100, N | 8},
                                               {100 | 512, N}});  // NN twice more
    const Summary& s = a.summary;
    EXPECT_EQ(s.count, (std::array<std::int64_t, 8>{9, 1, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(s.nn, 5);
    // Pairs: the four last NN beats, three differences of 0.
    EXPECT_EQ(s.rmssd_ms, 0.0);
    EXPECT_EQ(s.pnn50_pct, 0.0);
}

// The mask that a front end shows is the rule the summary counts by, beat for beat.
TEST(NnMarker, MarksTheBeatsTheAnalyserCountsAsNn) {
    const std::vector<TableBeat> beats{{100, N}, {100, 1}, {100, N},     {100, N},      {100, V},
                                       {100, N}, {100, N}, {0, N},       {100, N},      {100, N},
                                       {100, A}, {100, N}, {100, N | 8}, {100 | 512, N}};
    // The beat after the interval of 0 is NN: the beat before it is an N, however long.
    const std::vector<bool> expected{false, false, false, true,  false, false, true,
                                     false, true,  true,  false, false, true,  true};
    for (const float unit : {7.8125f, std::numeric_limits<float>::quiet_NaN(), 0.0f, -4.0f,
                             std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(unit);
        NnMarker marker(unit);
        std::vector<bool> marked;
        for (const TableBeat& b : beats) {
            marked.push_back(marker.next(recording::stored_interval(b.rr_interval), b.beat_class));
        }
        const bool calibrated = unit == 7.8125f;
        EXPECT_EQ(marked, calibrated ? expected : std::vector<bool>(beats.size(), false));
        EXPECT_EQ(analyse_beats(unit, beats).summary.nn,
                  std::count(marked.begin(), marked.end(), true));
    }
}

// Differences of 43.75, 50 and 56.25 ms either way (6.25 ms per unit): only a size strictly
// over 50 ms counts.
TEST(Analyser, Nn50CountsDifferencesStrictlyOver50Ms) {
    struct Case {
        std::int32_t step;
        std::int64_t nn50;
    };
    for (const Case c :
         {Case{7, 0}, Case{8, 0}, Case{9, 1}, Case{-7, 0}, Case{-8, 0}, Case{-9, 1}}) {
        SCOPED_TRACE(c.step);
        const Analysis a = analyse_beats(6.25f, {{128, N}, {128, N}, {128 + c.step, N}});
        EXPECT_EQ(a.summary.nn50, c.nn50);
        EXPECT_EQ(a.summary.pnn50_pct, 100.0 * static_cast<double>(c.nn50));
        EXPECT_EQ(a.summary.rmssd_ms, 6.25 * std::abs(c.step));
    }
}

TEST(Analyser, TriangularIndexCountsBinsOf1000Over128Ms) {
    // At 1 ms per unit: 7 ms lies in bin 0 (0.896), 8 and 15 ms in bin 1 (1.024, 1.92) and
    // 16 ms in bin 2 (2.048), so the fullest bin holds 3 of the 5 NN intervals.
    const Analysis a = analyse_beats(1.0f, {{100, N}, {7, N}, {8, N}, {15, N}, {8, N}, {16, N}});
    EXPECT_EQ(a.summary.hrv_ti, 5.0 / 3.0);
}

// 1000 ms per unit, so that a few beats span several segments:
//   beat 0  N 100 s  t =  100  segment 0
//   beat 1  N 100 s  t =  200  segment 0  NN
//   beat 2  V 100 s  t =  300  segment 1
//   beat 3  N 400 s  t =  700  segment 2  (after a VE beat)
//                              segment 3  no beat
//   beat 4  N 500 s  t = 1200  segment 4  NN (the class of beat 3 is N)
//   beat 5  N  10 s  t = 1210  segment 4  NN
TEST(Analyser, SegmentsWithOneNnNoNnAndNoBeatHaveTheirRows) {
    const Analysis a =
        analyse_beats(1000.0f, {{100, N}, {100, N}, {100, V}, {400, N}, {500, N}, {10, N}});
    ASSERT_EQ(a.segments.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(a.segments[i].segment, static_cast<std::int64_t>(i));
        EXPECT_EQ(a.segments[i].start_s, 300.0 * static_cast<double>(i));
    }
    const Segment& one = a.segments[0];
    EXPECT_EQ(one.nn, 1);
    EXPECT_EQ(one.mean_nn_ms, 100000.0);
    EXPECT_FALSE(one.sdnn_ms);
    EXPECT_FALSE(one.rmssd_ms);
    EXPECT_FALSE(one.nn50);
    EXPECT_FALSE(one.pnn50_pct);
    EXPECT_FALSE(one.spectral);
    EXPECT_FALSE(one.total_ms2);
    for (const std::size_t i : {1u, 2u, 3u}) {
        SCOPED_TRACE(i);
        const Segment& g = a.segments[i];
        EXPECT_EQ(g.nn, 0);
        EXPECT_FALSE(g.mean_nn_ms);
        EXPECT_FALSE(g.sdnn_ms);
        EXPECT_FALSE(g.rmssd_ms);
        EXPECT_FALSE(g.spectral);
        EXPECT_FALSE(g.vlf_ms2);
    }
    const Segment& last = a.segments[4];
    EXPECT_EQ(last.nn, 2);
    EXPECT_EQ(last.mean_nn_ms, 255000.0);
    expect_near(last.sdnn_ms, 245000.0 * std::sqrt(2.0), 1e-15, "sdnn");
    EXPECT_EQ(last.rmssd_ms, 490000.0);
    EXPECT_EQ(last.nn50, 1);
    // Two NN intervals of 510 s together: spectral.
    EXPECT_TRUE(last.spectral);

    const Summary& s = a.summary;
    EXPECT_EQ(s.duration_s, 1210.0);
    EXPECT_EQ(s.nn, 3);
    EXPECT_FALSE(s.sdann_ms);  // one segment with two NN
    EXPECT_EQ(s.sdnn_index_ms, last.sdnn_ms);
    EXPECT_EQ(s.spectral_segments, 1);

    // The two times of segment 4, 0 and 10 s, fall on the same half-period of every
    // sixtieth bin (2 w 10 s = 2 pi j / 60): the sum of sin^2 w(t - tau) is zero there, and
    // that term counts 0. The cos term: x = +-245000 ms, sum of cos^2 = 2, so bin 60 (odd
    // half-periods apart) has P = (490000^2 / 2) / 2 and power P / 4, bin 120 none.
    ASSERT_TRUE(a.mean_power);
    const auto& p = *a.mean_power;
    const double bin60 = 490000.0 * 490000.0 / 16;
    EXPECT_NEAR(p[59], bin60, bin60 * 1e-12);
    EXPECT_NEAR(p[179], bin60, bin60 * 1e-12);
    EXPECT_NEAR(p[119], 0.0, bin60 * 1e-12);
    EXPECT_NEAR(p[239], 0.0, bin60 * 1e-12);
}

TEST(Analyser, PairsAcrossASegmentBoundaryCountForTheRecordingOnly) {
    // NN intervals of 150 s (ending at 250 s) and 100 s (ending at 350 s).
    const Analysis a = analyse_beats(1000.0f, {{100, N}, {150, N}, {100, N}});
    EXPECT_EQ(a.summary.rmssd_ms, 50000.0);
    EXPECT_EQ(a.summary.nn50, 1);
    ASSERT_EQ(a.segments.size(), 2u);
    EXPECT_FALSE(a.segments[0].rmssd_ms);
    EXPECT_FALSE(a.segments[1].rmssd_ms);
    EXPECT_FALSE(a.segments[1].nn50);
    // Two segments with one NN each: no SDANN, no SDNN index.
    EXPECT_FALSE(a.summary.sdann_ms);
    EXPECT_FALSE(a.summary.sdnn_index_ms);
}

// Segment 0 holds 240 NN intervals of 1 s, the last of them 7.8125 ms short in the first
// case; VE beats then carry the recording into segment 1.
TEST(Analyser, SegmentIsSpectralFrom240SecondsOfNn) {
    struct Case {
        std::int32_t last;
        bool spectral;
    };
    for (const Case c : {Case{128, true}, Case{127, false}}) {
        SCOPED_TRACE(c.last);
        const auto beats =
            repeated(128, N, 240) + std::vector<TableBeat>{{c.last, N}} + repeated(511, V, 15);
        const Analysis a = analyse_beats(7.8125f, beats);
        ASSERT_EQ(a.segments.size(), 2u);
        EXPECT_EQ(a.segments[0].nn, 240);
        EXPECT_EQ(a.segments[0].spectral, c.spectral);
        EXPECT_EQ(a.segments[0].total_ms2.has_value(), c.spectral);
        EXPECT_EQ(a.summary.spectral_segments, c.spectral ? 1 : 0);
        EXPECT_EQ(a.mean_power.has_value(), c.spectral);
    }
}

// Three segments of 800, then 1000, then 600-ms intervals (each with the last interval of
// the part before): SDANN is the SD of their means, the SDNN index the mean of their SDNNs.
TEST(Analyser, SdannIsTheSdOfTheSegmentMeans) {
    // 6.25 ms per unit; each part fills one segment exactly up to its end.
    const auto beats = repeated(128, N, 375) + repeated(160, N, 300) + repeated(96, N, 100);
    const Analysis a = analyse_beats(6.25f, beats);
    ASSERT_EQ(a.segments.size(), 3u);
    EXPECT_EQ(a.segments[0].mean_nn_ms, 800.0);
    // The first beat of each part is the last of the segment before (t = 300 s, 600 s).
    EXPECT_EQ(a.segments[1].nn, 300);
    EXPECT_NE(a.segments[1].mean_nn_ms, 1000.0);
    const double m0 = *a.segments[0].mean_nn_ms;
    const double m1 = *a.segments[1].mean_nn_ms;
    const double m2 = *a.segments[2].mean_nn_ms;
    const double mean = (m0 + m1 + m2) / 3;
    const double sd = std::sqrt(
        ((m0 - mean) * (m0 - mean) + (m1 - mean) * (m1 - mean) + (m2 - mean) * (m2 - mean)) / 2);
    expect_near(a.summary.sdann_ms, sd, 1e-14, "sdann");
    const double sdnn_index =
        (*a.segments[0].sdnn_ms + *a.segments[1].sdnn_ms + *a.segments[2].sdnn_ms) / 3;
    expect_near(a.summary.sdnn_index_ms, sdnn_index, 1e-14, "sdnn_index");
}

// The summary and the rows do not depend on how the beats are cut into runs.
TEST(Analyser, RunsOfAnySizeGiveTheSameAnalysis) {
    std::vector<TableBeat> beats;
    std::uint32_t seed = 7;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        beats.push_back(
            {90 + static_cast<std::int32_t>((seed >> 8) % 40), (seed >> 24) % 20 == 0 ? V : N});
    }
    const Analysis whole = analyse_beats(7.8125f, beats, beats.size());
    ASSERT_GE(whole.summary.spectral_segments, 2);
    for (const std::size_t run : {1u, 7u, 4096u}) {
        SCOPED_TRACE(run);
        const Analysis a = analyse_beats(7.8125f, beats, run);
        EXPECT_EQ(a.summary.sdnn_ms, whole.summary.sdnn_ms);
        EXPECT_EQ(a.summary.rmssd_ms, whole.summary.rmssd_ms);
        EXPECT_EQ(a.summary.lf_ms2, whole.summary.lf_ms2);
        EXPECT_EQ(a.summary.hf_nu, whole.summary.hf_nu);
        ASSERT_EQ(a.segments.size(), whole.segments.size());
        EXPECT_EQ(a.segments.back().lf_hf, whole.segments.back().lf_hf);
    }
    // And the table of a Recording gives the same.
    const auto rec = testing::recording_of(7.8125f, beats);
    const Analysis table = analyse(*rec);
    EXPECT_EQ(table.summary.total_ms2, whole.summary.total_ms2);
    EXPECT_EQ(table.summary.sdann_ms, whole.summary.sdann_ms);
}

// A calibration far outside any real one spreads the beats over more segments than a table
// may hold: the summary is whole, the rows are left out (and never built).
TEST(Analyser, SegmentsPastAYearLeaveTheTableOut) {
    const Analysis a = analyse_beats(1.0e30f, {{1, N}, {2, N}, {3, N}});
    EXPECT_TRUE(a.segments_left_out);
    EXPECT_TRUE(a.segments.empty());
    EXPECT_EQ(a.summary.nn, 2);
    EXPECT_EQ(a.summary.rmssd_ms, static_cast<double>(1.0e30f));
    EXPECT_EQ(a.summary.spectral_segments, 0);

    // A year of segments (366 * 288) at 300 s per unit: the last beat in the year's last
    // segment, or in the one after it.
    for (const std::int32_t first : {365, 366}) {
        SCOPED_TRACE(first);
        const auto beats = std::vector<TableBeat>{{first, N}} + repeated(366, N, 287);
        const Analysis year = analyse_beats(300000.0f, beats);
        EXPECT_EQ(year.segments_left_out, first == 366);
        EXPECT_EQ(year.segments.size(), first == 366 ? 0u : std::size_t{kMaxSegments});
        EXPECT_EQ(year.summary.nn, 287);
    }
}

}  // namespace
}  // namespace rr::hrv
