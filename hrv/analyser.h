#pragma once

// The heart-rate variability of one recording: its summary and its table of 300-second
// segments, computed from its beats as they are read, whatever the length of the recording.
// docs/hrv.md gives every definition in words; in short:
//
// - rr_i = stored interval x ms_per_rr_unit (the exact product, in double); valid when
//   finite and > 0. A calibration that is not finite and positive makes no interval valid.
// - t_i = (S_i x ms_per_rr_unit) / 1000 s, S_i the integer sum of the stored intervals of
//   beats 0..i; beat i lies in segment floor(t_i / 300).
// - Beat i >= 1 is NN when it and beat i - 1 are both of class N and rr_i is valid.
//   Successive NN pairs are NN beats i, i + 1; their difference d = rr_{i+1} - rr_i.
//
// Empty means that the definition gives no value (no NN, no pair, no spectral segment, a
// ratio over 0 ...): std::nullopt, never 0 or NaN.
//
// Memory: the summary's sums, the beats of the segment being read (two doubles for each
// NN interval, for its periodogram) and one row per segment.
//
// Usage, with the beats of a stream or of a table:
//
//   rr::hrv::Analyser a(rec.header.ms_per_rr_unit);
//   while (...) a.add(run);            // recording::BeatRun, in the order of the file
//   const rr::hrv::Analysis result = a.finish();

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "hrv/periodogram.h"
#include "recording/recording.h"

namespace rr::hrv {

inline constexpr double kSegmentSeconds = 300.0;
/// A segment is spectral when its NN intervals sum to at least this (and it holds two).
inline constexpr double kSpectralNnMs = 240000.0;
/// nn50 counts differences whose size is strictly greater than this.
inline constexpr double kNn50Ms = 50.0;
/// The triangular index's histogram: bins of 1000 / 128 ms.
inline constexpr double kHistogramBinsPerSecond = 128.0;
/// The most segment rows a recording has: a year of 300-second segments. A recording that
/// reaches past it (only a calibration far outside any real one gets there) keeps its whole
/// summary but no segment table (Analysis::segments_left_out).
inline constexpr std::int64_t kMaxSegments = std::int64_t{366} * 288;

/// The summary of a recording; the names are those of the summary table's columns.
struct Summary {
    std::int64_t beats = 0;            // every beat of the recording
    std::optional<double> duration_s;  // the last beat's end time t
    /// Beats of each class, by class code: N O V U S B K A (count_N .. count_A).
    std::array<std::int64_t, 8> count{};
    std::int64_t nn = 0;
    std::optional<double> nn_pct;  // 100 nn / beats
    std::optional<double> mean_nn_ms;
    std::optional<double> sdnn_ms;        // sample SD (n - 1) of the NN intervals
    std::optional<double> sdann_ms;       // sample SD of the means of segments with >= 2 NN
    std::optional<double> sdnn_index_ms;  // mean of the SDNN of those segments
    std::optional<double> rmssd_ms;       // sqrt(mean d^2) over every successive NN pair
    std::optional<std::int64_t> nn50;     // pairs with |d| > 50 ms
    std::optional<double> pnn50_pct;      // 100 nn50 / pairs
    std::optional<double> hrv_ti;         // nn / the fullest 1000/128-ms bin's count
    std::optional<double> mean_hr_bpm;    // 60000 / mean_nn_ms
    std::optional<std::int64_t> spectral_segments;  // empty without beats or calibration
    // Means over the spectral segments of their band powers (ms^2).
    std::optional<double> vlf_ms2;
    std::optional<double> lf_ms2;
    std::optional<double> hf_ms2;
    std::optional<double> total_ms2;
    std::optional<double> lf_hf;  // lf_ms2 / hf_ms2
    std::optional<double> lf_nu;  // 100 lf_ms2 / (total_ms2 - vlf_ms2)
    std::optional<double> hf_nu;  // 100 hf_ms2 / (total_ms2 - vlf_ms2)
};

/// One 300-second segment; the names are those of the segment table's columns. Pairs are
/// counted in a segment when both their intervals lie in it.
struct Segment {
    std::int64_t segment = 0;  // numbered from 0 at the start of the first interval
    double start_s = 0;        // 300 x segment
    std::int64_t nn = 0;
    std::optional<double> mean_nn_ms;
    std::optional<double> sdnn_ms;
    std::optional<double> rmssd_ms;
    std::optional<std::int64_t> nn50;
    std::optional<double> pnn50_pct;
    bool spectral = false;  // >= 2 NN whose intervals sum to >= 240 s
    std::optional<double> vlf_ms2;
    std::optional<double> lf_ms2;
    std::optional<double> hf_ms2;
    std::optional<double> total_ms2;
    std::optional<double> lf_hf;
};

struct Analysis {
    Summary summary;
    /// Every segment from 0 to the last beat's, in order, those without beats included;
    /// none without beats or calibration.
    std::vector<Segment> segments;
    /// The beats reach past kMaxSegments segments: `segments` is left empty.
    bool segments_left_out = false;
    /// The mean over the spectral segments of their power in each bin; empty without one.
    std::optional<Spectrum> mean_power;
};

/// Takes the beats of one recording in order, in runs of any size, and gives its analysis.
class Analyser {
public:
    /// `ms_per_rr_unit` as the header holds it.
    explicit Analyser(float ms_per_rr_unit);

    /// The next beats of the recording. Intervals count by their 9 stored bits and classes
    /// by their 3, as every export takes them.
    void add(const recording::BeatRun& run);

    /// The analysis of every beat added. The Analyser is then spent.
    Analysis finish();

private:
    struct Welford {
        std::int64_t n = 0;
        double mean = 0;
        double m2 = 0;  // sum of squared deviations from the mean
        void add(double v);
        std::optional<double> sd() const;
    };
    // Successive NN pairs: their count, the sum of their squared differences in stored
    // units (exact), and those beyond 50 ms.
    struct Pairs {
        std::int64_t count = 0;
        std::int64_t squares = 0;
        std::int64_t nn50 = 0;
    };
    struct OpenSegment {
        double index = 0;  // floor(t / 300); a double, as a calibration may be huge
        std::int64_t nn = 0;
        std::int64_t units = 0;  // sum of the NN intervals in stored units
        Pairs pairs;
        std::vector<double> t;   // seconds from the segment's start, of each NN beat
        std::vector<double> rr;  // its interval
    };

    void add_beat(std::int32_t stored, std::int32_t code);
    void enter_segment(double index);
    void close_segment();
    std::int64_t fullest_histogram_bin() const;
    Spectrum spectral_means(Summary& s) const;
    void add_empty_rows(double up_to);
    void add_row(const Segment& row);

    double ms_per_unit_;
    bool calibrated_;

    Summary summary_;
    std::int64_t elapsed_units_ = 0;  // S_i
    double last_end_s_ = 0;
    std::int32_t previous_class_ = -1;
    bool previous_nn_ = false;
    double previous_rr_ = 0;
    std::int32_t previous_stored_ = 0;
    double previous_segment_ = 0;

    std::int64_t nn_units_ = 0;
    Welford nn_;
    Pairs pairs_;
    std::array<std::int64_t, 512> nn_by_stored_{};  // the triangular index's histogram

    bool segment_open_ = false;
    OpenSegment open_;
    Welford segment_means_;  // of segments with >= 2 NN
    double segment_sdnn_sum_ = 0;
    std::int64_t spectral_ = 0;
    double vlf_sum_ = 0;
    double lf_sum_ = 0;
    double hf_sum_ = 0;
    double total_sum_ = 0;
    Spectrum power_sum_{};
    Spectrum power_{};
    Periodogram periodogram_;
    std::vector<double> deviations_;

    std::vector<Segment> rows_;
    double next_row_ = 0;  // the segment whose row comes next
    bool rows_left_out_ = false;
};

/// Whether a beat is an NN interval: its interval `rr_ms` (stored interval x calibration) is
/// valid (finite and > 0), and it and the beat before it (`previous_code`, -1 for the first
/// beat) are both of class N. The one rule that the Analyser counts by and that a front end
/// showing the NN beats marks them by.
inline bool is_nn(double rr_ms, std::int32_t code, std::int32_t previous_code) {
    constexpr auto normal = static_cast<std::int32_t>(recording::BeatClass::Normal);
    return std::isfinite(rr_ms) && rr_ms > 0 && code == normal && previous_code == normal;
}

/// Marks the NN beats of a recording, given its beats in order, as the Analyser counts them:
/// with a calibration that is not finite and positive no beat is NN.
class NnMarker {
public:
    explicit NnMarker(float ms_per_rr_unit);

    /// Whether the next beat, by its stored interval and class code, is NN.
    bool next(std::int32_t stored, std::int32_t code) {
        const bool nn = calibrated_ && is_nn(stored * ms_per_unit_, code & 7, previous_code_);
        previous_code_ = code & 7;
        return nn;
    }

private:
    double ms_per_unit_;
    bool calibrated_;
    std::int32_t previous_code_ = -1;
};

/// The analysis of the beats in a Recording's table (at most MAX_BEATS: read with every
/// beat, a longer recording goes through an Analyser a run at a time).
Analysis analyse(const recording::Recording& rec);

}  // namespace rr::hrv
