#pragma once

// The beats of one recording as the tachogram plots them: each beat's time from the start of
// the recording and its R-R interval, both in milliseconds, with its class. Built once per
// loaded recording from its beat table or from every beat of its file; every repaint, zoom and
// read-out works from these arrays. No Qt: the window, the image export and the benchmark share it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recording/recording.h"

namespace rr::tachogram {

inline constexpr std::size_t kClassCount = recording::kBeatClasses.size();

/// The narrowest view of each axis: below a second a tachogram holds one or two beats, and
/// below ten milliseconds its interval axis is finer than the recorder's own resolution.
inline constexpr double kMinTimeSpanMs = 1000.0;
inline constexpr double kMinIntervalSpanMs = 10.0;

/// How much wider than the normal beats' 1st to 99th percentile span the default interval
/// range may grow to hold every ectopic beat and pause.
inline constexpr double kMaxDefaultSpanFactor = 4.0;

/// A closed stretch of one axis, in milliseconds.
struct Range {
    double lo = 0.0;
    double hi = 0.0;

    double span() const { return hi - lo; }
    friend bool operator==(const Range&, const Range&) = default;
};

/// What a view shows: time from the start of the recording across, R-R interval upwards.
struct ViewRange {
    Range time;
    Range interval;

    friend bool operator==(const ViewRange&, const ViewRange&) = default;
};

/// `r` made at least `min_span` wide about its middle.
Range widened_to(Range r, double min_span);

class Series {
public:
    /// No beats: an empty plot.
    Series();
    /// The beats of `rec` (beats_in_table of them). A beat's time is the sum of the stored
    /// intervals up to and including its own, times ms_per_rr_unit: the end of its interval,
    /// as the time-rr export writes it. A beat whose interval or time is NaN, infinite or an
    /// invalid operation is kept but not plotted.
    explicit Series(const recording::Recording& rec);
    /// The same for beats read from the file whole (convert::read_stored_beats): each
    /// beat's interval in stored units and its class code, with the header's calibration
    /// and the patient record's start time.
    Series(float ms_per_rr_unit, std::string_view st_tim, std::span<const std::uint16_t> interval,
           std::span<const std::uint8_t> code);

    std::size_t size() const { return class_.size(); }
    /// Milliseconds; NaN for a beat that is not plotted.
    double time(std::size_t i) const { return time_[i]; }
    double interval(std::size_t i) const { return interval_[i]; }
    /// The class code, 0..7.
    int beat_class(std::size_t i) const { return class_[i]; }
    bool plotted(std::size_t i) const { return plotted_[i] != 0; }

    /// Beats of each class, plotted or not: the rows of each class in the CSV.
    const std::array<std::int32_t, kClassCount>& class_counts() const { return class_counts_; }
    std::int32_t not_plotted() const { return not_plotted_; }
    std::int32_t plotted_count() const { return static_cast<std::int32_t>(size()) - not_plotted_; }

    /// The view that shows everything: every plotted beat across, with a margin so that the
    /// first and last are not cut by the frame; upwards the default range, or the full one.
    ViewRange home(bool full_interval_range) const;
    /// The interval range a recording opens with: every plotted beat of every class but
    /// artifacts, so that the ectopic beats a reader looks for and their pauses are dots, not
    /// marks on the edge; widened as the robust range. Where that range is more than
    /// kMaxDefaultSpanFactor times the 1st to 99th percentile span of the normal beats (of
    /// every plotted beat when there is no normal one), a few extreme beats would flatten the
    /// rhythm into a line: the robust range is kept instead, and default_range_narrowed()
    /// says whether that leaves out a beat other than an artifact.
    Range default_interval_range() const { return default_; }
    bool default_range_narrowed() const { return narrowed_; }
    /// The time of day of the recording's start, in milliseconds since midnight, where the
    /// patient record's start time reads as one; nothing otherwise (the time axis then shows
    /// the time elapsed since the start).
    std::optional<double> start_of_day_ms() const { return start_of_day_ms_; }

    /// The 1st to 99th percentile of the plotted intervals, widened by 10 % of its span
    /// (5 % each side): the range where the rhythm lies, whatever artifacts reach beyond it.
    Range robust_interval_range() const { return robust_; }
    /// Every plotted interval, widened the same way.
    Range full_interval_range() const { return full_; }
    /// How far a view may be panned or zoomed out on each axis.
    Range time_bounds() const { return time_bounds_; }
    Range interval_bounds() const { return interval_bounds_; }

    /// Indices [first, last) that hold every plotted beat whose time lies in [t0, t1], and
    /// the one plotted beat before and after them (the normal line reaches into the view
    /// from them). All beats when times do not grow with the index.
    std::pair<std::size_t, std::size_t> beats_around(double t0, double t1) const;

private:
    // The arrays from `n` beats, beat(i) giving the stored interval and class code of beat i.
    template <class Beat>
    void build(std::size_t n, float unit, std::string_view st_tim, Beat beat);
    // The home view, bounds and interval ranges from the plotted beats' span of time and
    // their intervals (at least one).
    void set_ranges(Range times, std::vector<double> values);
    // The default interval range from the beats' intervals and the robust range.
    void set_default_range();

    std::vector<double> time_;
    std::vector<double> interval_;
    std::vector<std::uint8_t> class_;
    std::vector<std::uint8_t> plotted_;
    std::array<std::int32_t, kClassCount> class_counts_{};
    std::int32_t not_plotted_ = 0;
    // Every beat plotted and no time below the one before: a time window is then an index
    // range found by binary search. (A negative calibration runs the times backwards.)
    bool time_ordered_ = true;
    std::optional<double> start_of_day_ms_;
    Range robust_;
    Range full_;
    Range default_;
    bool narrowed_ = false;
    Range time_bounds_;
    Range interval_bounds_;
};

/// A beat's interval in milliseconds as the exports write it ("781.2500"), so that the
/// read-out under the cursor and the CSV agree to the last digit.
std::string interval_text(double ms);

}  // namespace rr::tachogram
