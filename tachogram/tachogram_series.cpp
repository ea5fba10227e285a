/*
 * Turns a recording's beats into the per-beat arrays and axis ranges the tachogram draws from.
 * Both data constructors first delegate to the default one, which sets the empty-plot ranges. Each
 * then hands build a callback that yields one beat's stored interval and class code. build sums
 * the intervals into times and marks beats whose time or interval is not finite as not plotted.
 * When at least one beat is plotted, it calls set_ranges and then set_default_range; the second
 * reads the robust_ and interval_bounds_ the first sets, so the order matters. beats_around relies
 * on time_ordered_, which build clears for any unplotted or out-of-order beat.
 */
#include "tachogram/tachogram_series.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "display/clock_time.h"
#include "export/interval_text.h"
#include "recording/beat_class.h"

namespace rr::tachogram {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What an empty plot shows: a minute across, the intervals of any heart rate upwards.
constexpr Range kEmptyTime{0.0, 60000.0};
constexpr Range kEmptyInterval{0.0, 2000.0};

// The share of the time span added on each side of the home view.
constexpr double kTimeMargin = 0.02;
// The share of the interval span added on each side: the range widened by 10 % in all.
constexpr double kIntervalMargin = 0.05;

// Nearest rank: the k-th smallest with k = ceil(p * count), in integers so that no rounding
// moves it. Reorders `values` (not empty).
double percentile(std::vector<double>& values, std::size_t p) {
    // Integer rank arithmetic, traced: 200 values at p = 1 give (200 + 99) / 100 = 2, so k = 1,
    // the second smallest; at p = 99, 19899 / 100 = 198, so k = 197. A single value gives k = 0
    // for either p, and the max with 1 keeps k from wrapping below zero.
    const std::size_t k = std::max<std::size_t>((values.size() * p + 99) / 100, 1) - 1;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
}

// The pad is a share of the range's own span, added to both ends before the minimum span is
// enforced: {600, 1000} with share 0.05 pads 20 each side to {580, 1020}.
Range with_margin(Range r, double share, double min_span) {
    const double pad = r.span() * share;
    return widened_to({r.lo - pad, r.hi + pad}, min_span);
}

Range hull(Range a, Range b) {
    return {std::min(a.lo, b.lo), std::max(a.hi, b.hi)};
}

}  // namespace

// Worked case: {800, 800} with min_span 10 has span 0, so mid is 800 and half is 5, giving {795,
// 805}; a range already wide enough comes back unchanged.
Range widened_to(Range r, double min_span) {
    if (r.span() >= min_span) {
        return r;
    }
    const double mid = r.lo + (r.hi - r.lo) / 2.0;
    // Where the values are so large that a few milliseconds vanish in their rounding (only
    // calibrations no recorder writes reach there), a tiny share of them keeps the span open.
    const double half = std::max(min_span / 2.0, std::abs(mid) * 0x1p-40);
    return {mid - half, mid + half};
}

Series::Series()
    : robust_(kEmptyInterval),
      full_(kEmptyInterval),
      default_(kEmptyInterval),
      time_bounds_(kEmptyTime),
      interval_bounds_(kEmptyInterval) {}

Series::Series(const recording::Recording& rec) : Series() {
    build(static_cast<std::size_t>(recording::beats_in_table(rec.beats)), rec.header.ms_per_rr_unit,
          rec.patient.st_tim.text(), [&rec](std::size_t i) {
              return std::pair{
                  recording::stored_interval(rec.beats.rr_interval[i]),
                  static_cast<int>(recording::beat_class_info(rec.beats.beat_class[i]).code)};
          });
}

Series::Series(float ms_per_rr_unit, std::string_view st_tim,
               std::span<const std::uint16_t> interval, std::span<const std::uint8_t> code)
    : Series() {
    build(std::min(interval.size(), code.size()), ms_per_rr_unit, st_tim, [&](std::size_t i) {
        return std::pair{static_cast<std::int32_t>(interval[i]), static_cast<int>(code[i] & 7)};
    });
}

template <class Beat>
void Series::build(std::size_t n, float unit, std::string_view st_tim, Beat beat) {
    time_.resize(n);
    interval_.resize(n);
    class_.resize(n);
    plotted_.resize(n);

    std::int64_t elapsed = 0;  // stored intervals summed: exact for any file's beat count
    // Starts below every finite time so the first plotted beat always keeps the order flag set.
    double last_time = -std::numeric_limits<double>::infinity();
    std::vector<double> values;
    values.reserve(n);
    // Starting both at zero keeps the recording's start inside the time span: beats at 800, 1600
    // and 2400 ms give {0, 2400}, padded by 2 % of 2400 to {-48, 2448}.
    double t_lo = 0.0;
    double t_hi = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto [rr, code] = beat(i);
        class_[i] = static_cast<std::uint8_t>(code);
        ++class_counts_[static_cast<std::size_t>(code)];
        elapsed += rr;
        const double t = csv::product_ms(elapsed, unit);
        const double v = csv::product_ms(rr, unit);
        const bool ok = std::isfinite(t) && std::isfinite(v);
        plotted_[i] = ok ? 1 : 0;
        // An unplotted beat stores NaN, which breaks the sorted order the binary search in
        // beats_around needs, so the flag is cleared and the beat adds nothing to the ranges.
        if (!ok) {
            time_[i] = kNaN;
            interval_[i] = kNaN;
            ++not_plotted_;
            time_ordered_ = false;
            continue;
        }
        time_[i] = t;
        interval_[i] = v;
        time_ordered_ = time_ordered_ && t >= last_time;
        last_time = t;
        t_lo = std::min(t_lo, t);
        t_hi = std::max(t_hi, t);
        values.push_back(v);
    }
    // With no plotted beat, the ranges stay as the default constructor set them.
    if (!values.empty()) {
        set_ranges({t_lo, t_hi}, std::move(values));
        set_default_range();
    }
    if (const auto start = display::start_time_of_day(st_tim)) {
        start_of_day_ms_ = *start * 1000.0;
    }
}

void Series::set_ranges(Range times, std::vector<double> values) {
    time_bounds_ = with_margin(times, kTimeMargin, kMinTimeSpanMs);

    const auto [min_it, max_it] = std::minmax_element(values.begin(), values.end());
    const Range full{*min_it, *max_it};
    const double p1 = percentile(values, 1);
    const double p99 = percentile(values, 99);

    robust_ = with_margin({p1, p99}, kIntervalMargin, kMinIntervalSpanMs);
    full_ = with_margin(full, kIntervalMargin, kMinIntervalSpanMs);
    interval_bounds_ = hull(robust_, full_);
}

void Series::set_default_range() {
    const auto artifact = static_cast<std::uint8_t>(recording::BeatClass::Artifact);
    const auto normal = static_cast<std::uint8_t>(recording::BeatClass::Normal);
    // Starts inverted so that, when every plotted beat is an artifact, lo stays above hi and the
    // check below sees it.
    Range shown{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    std::vector<double> normals;
    for (std::size_t i = 0; i < size(); ++i) {
        if (!plotted(i) || class_[i] == artifact) {
            continue;
        }
        shown = {std::min(shown.lo, interval_[i]), std::max(shown.hi, interval_[i])};
        if (class_[i] == normal) {
            normals.push_back(interval_[i]);
        }
    }
    if (!(shown.lo <= shown.hi)) {  // artifacts alone
        default_ = robust_;
        return;
    }
    // The span where the rhythm lies, and never below the narrowest view.
    double rhythm_span = robust_.span() / (1.0 + 2.0 * kIntervalMargin);
    if (!normals.empty()) {
        const double p1 = percentile(normals, 1);
        rhythm_span = percentile(normals, 99) - p1;
    }
    rhythm_span = std::max(rhythm_span, kMinIntervalSpanMs);
    // Worked case: normals with p1 700 and p99 900 give a rhythm span of 200, so the limit is 800;
    // shown beats from 400 to 1500 span 1100, which is more, so robust_ is kept.
    if (shown.span() > kMaxDefaultSpanFactor * rhythm_span) {
        default_ = robust_;
        narrowed_ = shown.lo < robust_.lo || shown.hi > robust_.hi;
    } else {
        default_ = with_margin(shown, kIntervalMargin, kMinIntervalSpanMs);
    }
    // Keeps the default range inside the pan and zoom bounds, which set_ranges built from the
    // robust and full ranges alone.
    interval_bounds_ = hull(interval_bounds_, default_);
}

ViewRange Series::home(bool full_interval_range) const {
    return {time_bounds_, full_interval_range ? full_ : default_};
}

// lower_bound finds the first time at or after t0 and upper_bound the first one after t1, then
// each end is widened by one beat: times 800, 1600, 2400, 3200 with [1000, 2000] give 1 and 2,
// widened to [0, 3), which is the beats at 800 through 2400.
std::pair<std::size_t, std::size_t> Series::beats_around(double t0, double t1) const {
    if (!time_ordered_) {
        return {0, size()};
    }
    auto first =
        static_cast<std::size_t>(std::lower_bound(time_.begin(), time_.end(), t0) - time_.begin());
    auto last =
        static_cast<std::size_t>(std::upper_bound(time_.begin(), time_.end(), t1) - time_.begin());
    if (first > 0) {
        --first;
    }
    if (last < size()) {
        ++last;
    }
    // When t1 lies before t0 the two ends can cross; the max turns that into an empty range.
    return {first, std::max(first, last)};
}

std::string interval_text(double ms) {
    return csv::interval_text(ms);
}

}  // namespace rr::tachogram
