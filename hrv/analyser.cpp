/*
 * Computes heart-rate-variability figures for a recording in one streaming pass over its beats.
 * Each beat goes through add_beat, which counts its class, adds NN beats to recording-wide running
 * sums and groups them into fixed-length segments by elapsed time; moving into a new segment
 * closes the previous one into a row of time-domain and, when long enough, spectral values. finish
 * must come once after the last beat: it closes the open segment, derives the summary from the
 * accumulators and moves the rows out. Without a finite positive calibration only beat and class
 * counts are kept.
 */
#include "hrv/analyser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace rr::hrv {

namespace {

// A zero denominator gives no value, so a ratio with no HF power or no power outside VLF stays
// empty instead of becoming infinite or NaN.
std::optional<double> ratio(double numerator, double denominator) {
    if (denominator == 0) {
        return std::nullopt;
    }
    return numerator / denominator;
}

}  // namespace

// Running mean and sum of squared deviations: delta uses the old mean, the second factor the new
// one. Adding 800 then 1000 gives mean 900 and m2 = 0 + 200 * 100 = 20000.
void Analyser::Welford::add(double v) {
    ++n;
    const double delta = v - mean;
    mean += delta / static_cast<double>(n);
    m2 += delta * (v - mean);
}

// Sample deviation with an n - 1 divisor; the example above gives sqrt(20000 / 1), about 141.4.
std::optional<double> Analyser::Welford::sd() const {
    if (n < 2) {
        return std::nullopt;
    }
    return std::sqrt(m2 / static_cast<double>(n - 1));
}

// NaN, infinity, zero and negative scales all leave the marker uncalibrated.
NnMarker::NnMarker(float ms_per_rr_unit)
    : ms_per_unit_(static_cast<double>(ms_per_rr_unit)),
      calibrated_(std::isfinite(ms_per_rr_unit) && ms_per_rr_unit > 0) {}

Analyser::Analyser(float ms_per_rr_unit)
    : ms_per_unit_(static_cast<double>(ms_per_rr_unit)),
      calibrated_(std::isfinite(ms_per_rr_unit) && ms_per_rr_unit > 0) {}

void Analyser::add(const recording::BeatRun& run) {
    for (std::size_t i = 0; i < run.size(); ++i) {
        // Masking to three bits keeps the class a valid index into the counts in add_beat.
        add_beat(recording::stored_interval(run.rr_interval[i]), run.beat_class[i] & 7);
    }
}

void Analyser::add_beat(std::int32_t stored, std::int32_t code) {
    // Beats and classes are counted before the calibration check, so they are kept even when
    // nothing else is.
    ++summary_.beats;
    ++summary_.count[static_cast<std::size_t>(code)];
    if (!calibrated_) {
        // No interval is valid, so no beat is NN, and there is no time to place a beat at.
        return;
    }
    // Elapsed time adds every beat, NN or not, so segment placement follows the whole beat stream.
    elapsed_units_ += stored;
    // In this order, as the time column of the beat export: the exact integer sum, times
    // the calibration, in seconds.
    const double t = static_cast<double>(elapsed_units_) * ms_per_unit_ / 1000.0;
    last_end_s_ = t;
    const double index = std::floor(t / kSegmentSeconds);
    // A new index closes the open segment; one that is skipped because no beat fell in it gets an
    // empty row from enter_segment.
    if (!segment_open_ || index != open_.index) {
        enter_segment(index);
    }
    const double rr = stored * ms_per_unit_;
    const bool nn = is_nn(rr, code, previous_class_);
    if (nn) {
        ++summary_.nn;
        nn_units_ += stored;
        nn_.add(rr);
        ++nn_by_stored_[static_cast<std::size_t>(stored)];
        ++open_.nn;
        open_.units += stored;
        open_.t.push_back(t - kSegmentSeconds * index);
        open_.rr.push_back(rr);
        // Pairs are only formed between consecutive NN beats; squares stay in integer stored units
        // and are scaled once at the end.
        if (previous_nn_) {
            const std::int64_t units = stored - previous_stored_;
            const bool over_50 = std::abs(rr - previous_rr_) > kNn50Ms;
            ++pairs_.count;
            pairs_.squares += units * units;
            pairs_.nn50 += over_50 ? 1 : 0;
            // A pair whose first beat lies in an earlier segment counts for the recording but not
            // for this segment.
            if (previous_segment_ == index) {
                ++open_.pairs.count;
                open_.pairs.squares += units * units;
                open_.pairs.nn50 += over_50 ? 1 : 0;
            }
        }
        previous_rr_ = rr;
        previous_stored_ = stored;
        previous_segment_ = index;
    }
    // Updated for every beat, so any non-NN beat breaks the chain of successive differences.
    previous_nn_ = nn;
    previous_class_ = code;
}

void Analyser::enter_segment(double index) {
    if (segment_open_) {
        close_segment();
    }
    // Once an index reaches the limit, all rows are dropped for good and their memory freed;
    // recording totals keep accumulating.
    if (index >= static_cast<double>(kMaxSegments) && !rows_left_out_) {
        rows_left_out_ = true;
        rows_.clear();
        rows_.shrink_to_fit();
    }
    add_empty_rows(index);
    segment_open_ = true;
    open_.index = index;
    open_.nn = 0;
    open_.units = 0;
    open_.pairs = {};
    open_.t.clear();
    open_.rr.clear();
    next_row_ = index + 1;
}

void Analyser::add_empty_rows(double up_to) {
    if (rows_left_out_) {
        return;
    }
    for (double s = next_row_; s < up_to; ++s) {
        Segment row;
        row.segment = static_cast<std::int64_t>(s);
        row.start_s = kSegmentSeconds * s;
        rows_.push_back(row);
    }
}

void Analyser::close_segment() {
    Segment row;
    const std::int64_t n = open_.nn;
    const auto count = static_cast<double>(n);
    row.nn = n;
    // The mean comes from the exact integer sum; the per-beat values are only used for deviations.
    const double sum_ms = static_cast<double>(open_.units) * ms_per_unit_;
    double mean = 0;
    if (n >= 1) {
        mean = sum_ms / count;
        row.mean_nn_ms = mean;
    }
    if (n >= 2) {
        // deviations_ is filled only with two or more NN beats, and the spectral test below
        // requires that too, so the periodogram always gets deviations of this segment.
        deviations_.resize(open_.rr.size());
        double squares = 0;
        for (std::size_t k = 0; k < open_.rr.size(); ++k) {
            deviations_[k] = open_.rr[k] - mean;
            squares += deviations_[k] * deviations_[k];
        }
        const double sdnn = std::sqrt(squares / (count - 1));
        row.sdnn_ms = sdnn;
        // Only segments with two or more NN beats feed SDANN and the SDNN index.
        segment_means_.add(mean);
        segment_sdnn_sum_ += sdnn;
    }
    if (open_.pairs.count > 0) {
        const auto pairs = static_cast<double>(open_.pairs.count);
        row.rmssd_ms = std::sqrt(static_cast<double>(open_.pairs.squares) / pairs) * ms_per_unit_;
        row.nn50 = open_.pairs.nn50;
        row.pnn50_pct = 100.0 * static_cast<double>(open_.pairs.nn50) / pairs;
    }
    row.spectral = n >= 2 && sum_ms >= kSpectralNnMs;
    if (row.spectral) {
        periodogram_.compute(open_.t, deviations_, power_);
        const double vlf = band_power(power_, kVlf);
        const double lf = band_power(power_, kLf);
        const double hf = band_power(power_, kHf);
        const double total = band_power(power_, kTotal);
        row.vlf_ms2 = vlf;
        row.lf_ms2 = lf;
        row.hf_ms2 = hf;
        row.total_ms2 = total;
        row.lf_hf = ratio(lf, hf);
        ++spectral_;
        vlf_sum_ += vlf;
        lf_sum_ += lf;
        hf_sum_ += hf;
        total_sum_ += total;
        for (std::size_t j = 0; j < power_sum_.size(); ++j) {
            power_sum_[j] += power_[j];
        }
    }
    if (!rows_left_out_) {
        row.segment = static_cast<std::int64_t>(open_.index);
        row.start_s = kSegmentSeconds * open_.index;
        rows_.push_back(row);
    }
    segment_open_ = false;
}

// The histogram's bins rise with the stored value, so the values of one bin are
// neighbours: the fullest bin is found in one pass over the counts by stored value.
std::int64_t Analyser::fullest_histogram_bin() const {
    std::int64_t fullest = 0;
    std::int64_t in_bin = 0;
    double bin = -1;
    // Starts at stored value 1, so a zero interval never counts toward a bin; the single pass
    // relies on a positive scale, which holds whenever finish calls this.
    for (std::size_t u = 1; u < nn_by_stored_.size(); ++u) {
        const double rr = static_cast<double>(u) * ms_per_unit_;
        const double b = std::floor(rr * kHistogramBinsPerSecond / 1000.0);
        in_bin = b == bin ? in_bin + nn_by_stored_[u] : nn_by_stored_[u];
        bin = b;
        fullest = std::max(fullest, in_bin);
    }
    return fullest;
}

// The recording's band powers are the means over its spectral segments; the ratios and
// normalised units come from those means. Returns the mean periodogram.
Spectrum Analyser::spectral_means(Summary& s) const {
    // Called only when at least one spectral segment exists, so the divisions are never by zero.
    const auto segments = static_cast<double>(spectral_);
    const double vlf = vlf_sum_ / segments;
    const double lf = lf_sum_ / segments;
    const double hf = hf_sum_ / segments;
    const double total = total_sum_ / segments;
    s.vlf_ms2 = vlf;
    s.lf_ms2 = lf;
    s.hf_ms2 = hf;
    s.total_ms2 = total;
    s.lf_hf = ratio(lf, hf);
    // Normalised units divide by the power outside the VLF band.
    s.lf_nu = ratio(100.0 * lf, total - vlf);
    s.hf_nu = ratio(100.0 * hf, total - vlf);
    Spectrum mean{};
    for (std::size_t j = 0; j < mean.size(); ++j) {
        mean[j] = power_sum_[j] / segments;
    }
    return mean;
}

// Moves the rows out, so a second call would return none of them.
Analysis Analyser::finish() {
    if (segment_open_) {
        close_segment();
    }
    Summary& s = summary_;
    const auto nn = static_cast<double>(s.nn);
    if (s.beats > 0) {
        s.nn_pct = 100.0 * nn / static_cast<double>(s.beats);
        if (calibrated_) {
            // Duration is the end time of the last beat, kept only with a valid calibration.
            s.duration_s = last_end_s_;
            s.spectral_segments = spectral_;
        }
    }
    if (s.nn > 0) {
        const double mean = static_cast<double>(nn_units_) * ms_per_unit_ / nn;
        s.mean_nn_ms = mean;
        s.mean_hr_bpm = 60000.0 / mean;
        s.hrv_ti = nn / static_cast<double>(fullest_histogram_bin());
    }
    s.sdnn_ms = nn_.sd();
    s.sdann_ms = segment_means_.sd();
    if (segment_means_.n > 0) {
        s.sdnn_index_ms = segment_sdnn_sum_ / static_cast<double>(segment_means_.n);
    }
    if (pairs_.count > 0) {
        const auto pairs = static_cast<double>(pairs_.count);
        s.rmssd_ms = std::sqrt(static_cast<double>(pairs_.squares) / pairs) * ms_per_unit_;
        s.nn50 = pairs_.nn50;
        s.pnn50_pct = 100.0 * static_cast<double>(pairs_.nn50) / pairs;
    }
    Analysis a;
    if (spectral_ > 0) {
        a.mean_power = spectral_means(s);
    }
    a.summary = s;
    a.segments = std::move(rows_);
    a.segments_left_out = rows_left_out_;
    return a;
}

// Runs the whole table of beats through one analyser with the header's calibration.
Analysis analyse(const recording::Recording& rec) {
    Analyser a(rec.header.ms_per_rr_unit);
    a.add(recording::table_beats(rec.beats));
    return a.finish();
}

}  // namespace rr::hrv
