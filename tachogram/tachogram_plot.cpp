/*
 * Turns a tachogram view into pixel geometry and back. Decimator::decimate visits the beats around
 * the view and sets each one's bit in a per-class plane of pixel-column row bits, or an edge flag
 * when it lies above or below the area. It also feeds normal beats to a NormalLine and to
 * per-column band sums. Afterwards it emits rectangles and clipped lines into Layers, whose
 * buffers are kept from one call to the next and returned by reference until the next decimate.
 * The free functions map the wheel, drags and rubber bands to clamped ViewRanges, place and format
 * axis ticks, and find the beat under the cursor.
 */
#include "tachogram/tachogram_plot.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

#include "recording/beat_class.h"

namespace rr::tachogram {

namespace {

// With kDotSize 3 this is 1, so a dot spans the beat's pixel and one pixel on each side.
constexpr int kHalfDot = kDotSize / 2;
// Bit flags for edges_, OR-ed together, so one column can carry a mark on each edge.
constexpr std::uint8_t kAbove = 1;
constexpr std::uint8_t kBelow = 2;
// Where the cursor finds an edge mark: the middle of its three rows.
constexpr double kMarkMiddle = 1.5;

// Positions are kept within this many pixels of the plot area: far beyond any screen, and
// small enough that every pixel index is an exact integer in a double and an int64.
constexpr double kFarPixels = 1099511627776.0;  // 2^40

// All times and intervals are in milliseconds.
constexpr double kSecondMs = 1000.0;
constexpr double kMinuteMs = 60.0 * kSecondMs;
constexpr double kHourMs = 60.0 * kMinuteMs;
constexpr double kDayMs = 24.0 * kHourMs;

// Beyond this a time no longer fits the clock's fields in whole milliseconds (about 31000
// years): such a time comes only from a calibration no recorder writes, and reads in hours.
constexpr double kClockLimitMs = 1e15;
// Caps the tick count, so a tiny step over a huge range cannot produce an unbounded tick list.
constexpr int kMaxTicks = 1000;

// A class's position in kPaintOrder; a higher rank is painted later, on top. A code not in the
// order ranks 0, with the first class painted.
int paint_rank(int code) {
    for (std::size_t k = 0; k < kPaintOrder.size(); ++k) {
        if (kPaintOrder[k] == code) {
            return static_cast<int>(k);
        }
    }
    return 0;
}

// A non-finite or inverted range falls back to the whole bounds. Otherwise the range is widened to
// min_span, then shifted inside the bounds without resizing. Example: bounds [0, 1000] and r =
// [900, 1100] give [800, 1000].
Range clamp_axis(Range r, Range bounds, double min_span) {
    if (!std::isfinite(r.lo) || !std::isfinite(r.hi) || r.lo > r.hi) {
        return bounds;
    }
    r = widened_to(r, min_span);
    if (r.span() >= bounds.span()) {
        return bounds;
    }
    if (r.lo < bounds.lo) {
        r = {bounds.lo, bounds.lo + r.span()};
    } else if (r.hi > bounds.hi) {
        r = {bounds.hi - r.span(), bounds.hi};
    }
    return r;
}

// The smallest of 1, 2 and 5 times a power of ten that is at least `raw`.
double nice_125(double raw) {
    // Zero, negative, NaN and infinite requests all get a step of 1.
    if (!(raw > 0.0) || !std::isfinite(raw)) {
        return 1.0;
    }
    // Example: raw 37 gives base 10; 10 and 20 fall short and 50 is returned. The factor 10 covers
    // raw above five times the base, such as 70, which gives 100.
    const double base = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * base >= raw) {
            return m * base;
        }
    }
    return 10.0 * base;
}

Ticks ticks_with_step(Range range, double step) {
    Ticks t;
    t.step = step;
    if (!std::isfinite(range.lo) || !std::isfinite(range.hi) || !(step > 0.0)) {
        return t;
    }
    // The first multiple of step at or after lo. Example: range [130, 970] with step 200 gives
    // first 200 and n = floor(770 / 200) + 1 = 4, so ticks fall at 200, 400, 600 and 800.
    t.first = std::ceil(range.lo / step) * step;
    const double n = std::floor((range.hi - t.first) / step) + 1.0;
    // n is negative when no multiple falls inside the range, and giving 0 then; it is cut to
    // kMaxTicks when large.
    t.count = n < 0.0 ? 0 : n > kMaxTicks ? kMaxTicks : static_cast<int>(n);
    return t;
}

std::string general_text(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    // If to_chars fails, the text is empty.
    return std::string(buf, r.ec == std::errc{} ? r.ptr : buf);
}

std::string two_digits(long long v) {
    std::string s = std::to_string(v);
    // Only single-digit values get a leading zero; callers pass non-negative minute and second
    // fields.
    return v < 10 ? "0" + s : s;
}

}  // namespace

// ---- Mapping ----

Mapping::Mapping(const ViewRange& view, int width, int height)
    : view_(view),
      width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      x_scale_(width_ / view.time.span()),
      y_scale_(height_ / view.interval.span()) {}

// ---- Pieces ----

void Layers::clear() {
    // clear keeps each vector's capacity, so a repaint of a similar view reuses the memory.
    line_spans.clear();
    line_segments.clear();
    bands.clear();
    mean_spans.clear();
    mean_segments.clear();
    for (auto& d : dots) {
        d.clear();
    }
    for (auto& m : marks) {
        m.clear();
    }
}

double pixel_of(double position) {
    // floor rather than truncation, so -0.5 lies in column -1 and not in column 0; the clamp keeps
    // later integer casts in range.
    return std::floor(std::clamp(position, -kFarPixels, kFarPixels));
}

PixelRect dot_rect(std::int64_t c, std::int64_t r) {
    // Example: beat pixel (10, 20) gives the square from (9, 19), 3 by 3.
    return {static_cast<int>(c) - kHalfDot, static_cast<int>(r) - kHalfDot, kDotSize, kDotSize};
}

// Example: column 10 above gives rows {10,0,1,1}, {9,1,3,1}, {8,2,5,1}. Below, the tip sits on row
// height-1 and the wider rows step upward.
std::array<PixelRect, 3> edge_mark(std::int64_t c, bool above, int height) {
    const int x = static_cast<int>(c);
    const int tip = above ? 0 : height - 1;
    const int inward = above ? 1 : -1;
    return {{{x, tip, 1, 1}, {x - 1, tip + inward, 3, 1}, {x - 2, tip + 2 * inward, 5, 1}}};
}

PixelRect span_rect(std::int64_t c, double r1, double r2, int height) {
    // Rows beyond the area are cut to just past it: the visible part is the same.
    const auto row = [height](double r) {
        // Clamping to [-1, height] keeps the int cast in range for any finite row.
        return static_cast<int>(std::clamp(r, -1.0, static_cast<double>(height)));
    };
    const int top = row(std::min(r1, r2));
    const int bottom = row(std::max(r1, r2));
    // The height counts both end rows: rows 3 to 5 give height 3.
    return {static_cast<int>(c), top, 1, bottom - top + 1};
}

// The 0.5 offsets move from pixel corners to pixel centres. The clip window is x in [-1, width+1]
// and y in [-1, height+1]. Example: (-10, 5) to (10, 5) on width 5 has x1 = -9.5 and dx = 20; t0
// becomes 0.425 (x = -1) and t1 becomes 0.775 (x = 6).
std::optional<PixelLine> segment(double c1, double r1, double c2, double r2, int width,
                                 int height) {
    // Liang-Barsky against the area with a pixel around it, so that the painter works with
    // small numbers and what it draws inside the area is the whole line's.
    double x1 = c1 + 0.5;
    double y1 = r1 + 0.5;
    const double dx = (c2 + 0.5) - x1;
    const double dy = (r2 + 0.5) - y1;
    double t0 = 0.0;
    double t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 + 1.0, width + 1.0 - x1, y1 + 1.0, height + 1.0 - y1};
    for (int k = 0; k < 4; ++k) {
        // A line parallel to this edge is rejected only when it lies wholly outside it.
        if (p[k] == 0.0) {
            if (q[k] < 0.0) {
                return std::nullopt;
            }
            continue;
        }
        const double t = q[k] / p[k];
        // A negative p means the line enters through this edge, so t0 rises; a positive p means it
        // leaves, so t1 falls.
        if (p[k] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) {
            return std::nullopt;
        }
    }
    return PixelLine{x1 + t0 * dx, y1 + t0 * dy, x1 + t1 * dx, y1 + t1 * dy};
}

// ---- Decimation ----

namespace {

// The line through successive normal beats, built one pixel column at a time: the beats of
// an unbroken run of normal beats that share a column become one vertical span, a step to
// another column one line between the two pixel centres. A beat of another class, or one
// that cannot be plotted, breaks the line, as it breaks the rhythm.
class NormalLine {
public:
    // The layers are written to directly; the caller decides later whether line_spans and
    // line_segments are kept.
    NormalLine(Layers& layers, int width, int height)
        : layers_(layers), width_(width), height_(height) {}

    // Beats in the same column widen the open run. A move to another column first joins the
    // previous beat to this one with a clipped segment, then closes the old run.
    void add(double c, double r) {
        if (have_prev_ && c == prev_c_) {
            run_min_ = std::min(run_min_, r);
            run_max_ = std::max(run_max_, r);
            ++run_beats_;
        } else {
            // Segments between columns both off one side are skipped; segment() drops whatever
            // else lies outside.
            if (have_prev_ && !both_beside_the_area(c)) {
                if (const auto line = segment(prev_c_, prev_r_, c, r, width_, height_)) {
                    layers_.line_segments.push_back(*line);
                }
            }
            close_run();
            in_run_ = true;
            run_c_ = c;
            run_min_ = r;
            run_max_ = r;
            run_beats_ = 1;
        }
        have_prev_ = true;
        prev_c_ = c;
        prev_r_ = r;
    }

    // Forgetting the previous beat means the next normal beat starts a fresh line with no segment
    // back across the gap.
    void interrupt() {
        close_run();
        have_prev_ = false;
    }

    void finish() { close_run(); }

private:
    // Two beats left of the area, or both right of it: their line crosses no column shown.
    bool both_beside_the_area(double c) const {
        return (c < 0.0 && prev_c_ < 0.0) || (c >= width_ && prev_c_ >= width_);
    }

    void close_run() {
        // A run needs two beats to have anything to join within its column, and only runs in a
        // shown column are kept.
        if (in_run_ && run_beats_ >= 2 && run_c_ >= 0.0 && run_c_ < width_) {
            layers_.line_spans.push_back(
                span_rect(static_cast<std::int64_t>(run_c_), run_min_, run_max_, height_));
        }
        in_run_ = false;
    }

    Layers& layers_;
    int width_;
    int height_;
    bool have_prev_ = false;  // the beat before was a plotted normal beat
    double prev_c_ = 0.0;
    double prev_r_ = 0.0;
    // The open run: its column, its lowest and highest row, and how many beats it holds.
    bool in_run_ = false;
    double run_c_ = 0.0;
    double run_min_ = 0.0;
    double run_max_ = 0.0;
    int run_beats_ = 0;
};

// The rows set in one pixel column's bits, as stretches of adjacent rows: each stretch
// becomes one rectangle of dots, so a crowded column is a few rectangles, not a dot a beat.
void add_dot_stretches(const std::uint64_t* column, std::size_t words, int c,
                       std::vector<PixelRect>& out) {
    // start -1 means no stretch yet. end -2 makes end + 1 equal -1, so a first stretch at row 0 is
    // never taken as continuing one.
    std::int64_t start = -1;
    std::int64_t end = -2;
    const auto emit = [&] {
        if (start >= 0) {
            PixelRect rect = dot_rect(c, start);
            // Example: rows 5 to 7 give y 4 and height 2 + 3 = 5, covering rows 4 to 8, the union
            // of the three dots.
            rect.height = static_cast<int>(end - start) + kDotSize;
            out.push_back(rect);
        }
    };
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t bits = column[w];
        while (bits != 0) {
            // b is the lowest set bit and ones the length of the run of set bits starting there; a
            // and z are its first and last absolute rows.
            const int b = std::countr_zero(bits);
            const int ones = std::countr_one(bits >> b);
            const auto a = static_cast<std::int64_t>(w * 64) + b;
            const std::int64_t z = a + ones - 1;
            // A run that starts right after the previous one ended, even across a 64-bit word
            // boundary, extends the same stretch.
            if (a != end + 1) {
                emit();
                start = a;
            }
            end = z;
            // A full word needs its own mask, since shifting a 64-bit value by 64 is undefined.
            const std::uint64_t mask =
                ones == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << ones) - 1) << b;
            bits &= ~mask;
        }
    }
    emit();
}

}  // namespace

// Only classes with beats get a plane. Example: height 300 gives 5 words per column, so each plane
// holds width × 5 words, all zeroed.
void Decimator::reset(const Series& series, const Mapping& mapping) {
    layers_.clear();
    width_ = static_cast<std::size_t>(mapping.width());
    height_ = mapping.height();
    std::ptrdiff_t planes = 0;
    for (std::size_t k = 0; k < kClassCount; ++k) {
        plane_of_[k] = series.class_counts()[k] > 0 ? planes++ : -1;
    }
    words_per_column_ = static_cast<std::size_t>((height_ + 63) / 64);
    planes_.assign(static_cast<std::size_t>(planes) * width_ * words_per_column_, 0);
    edges_.assign(static_cast<std::size_t>(planes) * width_, 0);
    band_lo_.assign(width_, 0.0);
    band_hi_.assign(width_, 0.0);
    band_sum_.assign(width_, 0.0);
    band_count_.assign(width_, 0);
    band_beats_ = 0;
}

// Beats outside the columns, or with a NaN position, do not enter the band.
void Decimator::add_to_band(double fx, double fy) {
    if (!(fx >= 0.0 && fx < static_cast<double>(width_))) {
        return;
    }
    const auto c = static_cast<std::size_t>(fx);
    // Rows far beyond the area are held just past it, as the line's spans are: the band's
    // visible part is the same, and the mean of a column stays a finite row.
    const double r = std::clamp(fy, -1.0, static_cast<double>(height_));
    // The first beat in a column sets both its lowest and highest row.
    if (band_count_[c] == 0) {
        band_lo_[c] = r;
        band_hi_[c] = r;
    } else {
        band_lo_[c] = std::min(band_lo_[c], r);
        band_hi_[c] = std::max(band_hi_[c], r);
    }
    band_sum_[c] += r;
    ++band_count_[c];
    ++band_beats_;
}

void Decimator::emit_band() {
    std::optional<double> prev_mean;  // the mean row of the column before, when it had beats
    for (std::size_t c = 0; c < width_; ++c) {
        if (band_count_[c] == 0) {
            prev_mean.reset();
            continue;
        }
        const auto column = static_cast<std::int64_t>(c);
        // The mean is taken over the clamped rows and floored to the pixel row.
        const double mean = std::floor(band_sum_[c] / band_count_[c]);
        layers_.bands.push_back(
            span_rect(column, std::floor(band_lo_[c]), std::floor(band_hi_[c]), height_));
        layers_.mean_spans.push_back(span_rect(column, mean, mean, height_));
        // Mean segments join only neighbouring columns that both hold beats; an empty column
        // breaks the mean line.
        if (prev_mean) {
            const double from = static_cast<double>(c) - 1.0;
            if (const auto line = segment(from, *prev_mean, static_cast<double>(c), mean,
                                          static_cast<int>(width_), height_)) {
                layers_.mean_segments.push_back(*line);
            }
        }
        prev_mean = mean;
    }
}

// The beat's class has beats in the series, so reset gave it a plane here.
void Decimator::mark_beat(int code, double fx, double fy) {
    if (!(fx >= 0.0 && fx < static_cast<double>(width_))) {
        return;
    }
    const auto c = static_cast<std::size_t>(fx);
    const auto plane = static_cast<std::size_t>(plane_of_[static_cast<std::size_t>(code)]);
    if (fy >= 0.0 && fy < height_) {
        const auto r = static_cast<std::size_t>(fy);
        // Row r is bit r % 64 of word r / 64; row 70, for example, is bit 6 of word 1.
        planes_[(plane * width_ + c) * words_per_column_ + r / 64] |= std::uint64_t{1} << (r % 64);
    } else {
        edges_[plane * width_ + c] |= fy < 0.0 ? kAbove : kBelow;
    }
}

void Decimator::emit_class(std::size_t k, bool dots) {
    const auto plane = static_cast<std::size_t>(plane_of_[k]);
    const std::uint8_t* edges = edges_.data() + plane * width_;
    const std::uint64_t* bits = planes_.data() + plane * width_ * words_per_column_;
    for (std::size_t c = 0; c < width_; ++c) {
        const int column = static_cast<int>(c);
        // For each column the mark above is emitted before the mark below.
        for (const std::uint8_t side : {kAbove, kBelow}) {
            if (edges[c] & side) {
                const auto mark = edge_mark(column, side == kAbove, height_);
                layers_.marks[k].insert(layers_.marks[k].end(), mark.begin(), mark.end());
            }
        }
        if (dots) {
            add_dot_stretches(bits + c * words_per_column_, words_per_column_, column,
                              layers_.dots[k]);
        }
    }
}

// The returned reference stays valid until the next call, which overwrites it.
const Layers& Decimator::decimate(const Series& series, const Mapping& mapping, Detail detail) {
    reset(series, mapping);
    NormalLine line(layers_, mapping.width(), mapping.height());
    const auto [first, last] =
        series.beats_around(mapping.time_at(0.0), mapping.time_at(mapping.width()));
    for (std::size_t i = first; i < last; ++i) {
        // A beat that cannot be plotted breaks the normal line and is otherwise ignored.
        if (!series.plotted(i)) {
            line.interrupt();
            continue;
        }
        const double fx = mapping.x(series.time(i));
        const double fy = mapping.y(series.interval(i));
        const int code = series.beat_class(i);
        mark_beat(code, fx, fy);
        if (code == static_cast<int>(recording::BeatClass::Normal)) {
            // The line works in whole pixels, while the band works in fractional rows clamped per
            // column.
            line.add(pixel_of(fx), pixel_of(fy));
            add_to_band(fx, fy);
        } else {
            line.interrupt();
        }
    }
    line.finish();
    // band_beats_ counts only normal beats inside the columns. Example: at width 1000 the band
    // replaces dots beyond 8000 such beats. Detail::Dots always keeps dots.
    const bool band = detail == Detail::Automatic &&
                      static_cast<double>(band_beats_) > kBandBeatsPerColumn * mapping.width();
    if (band) {
        // The line was built anyway; in band mode it is dropped in favour of the band's mean line.
        layers_.line_spans.clear();
        layers_.line_segments.clear();
        emit_band();
    }
    const auto normal = static_cast<std::size_t>(recording::BeatClass::Normal);
    for (std::size_t k = 0; k < kClassCount; ++k) {
        if (plane_of_[k] >= 0) {
            // In band mode normal beats keep their edge marks but lose their dots.
            emit_class(k, !(band && k == normal));
        }
    }
    return layers_;
}

// ---- Moving the view ----

ViewRange clamp_view(const Series& series, ViewRange view) {
    // Each axis is clamped on its own against its own bounds and minimum span.
    return {clamp_axis(view.time, series.time_bounds(), kMinTimeSpanMs),
            clamp_axis(view.interval, series.interval_bounds(), kMinIntervalSpanMs)};
}

ViewRange zoom_time(const Series& series, const Mapping& mapping, double anchor_x, double steps) {
    const ViewRange& view = mapping.view();
    if (!std::isfinite(steps) || !std::isfinite(anchor_x)) {
        return view;
    }
    const Range bounds = series.time_bounds();
    // Each notch divides the span by 1.25, so steps 1 gives span / 1.25 and steps -2 gives span ×
    // 1.5625. The result stays between the minimum span and the series' span.
    const double span = std::clamp(view.time.span() / std::pow(kZoomPerNotch, steps),
                                   kMinTimeSpanMs, std::max(bounds.span(), kMinTimeSpanMs));
    // Example: view [0, 10000] on 1000 pixels, anchor_x 250 and one notch give span 8000, anchor
    // 2500 and view [500, 8500]; time 2500 stays at a quarter of the width.
    const double share = std::clamp(anchor_x / mapping.width(), 0.0, 1.0);
    const double anchor = view.time.lo + share * view.time.span();
    const double lo = anchor - share * span;
    return clamp_view(series, {{lo, lo + span}, view.interval});
}

ViewRange pan_view(const Series& series, const Mapping& mapping, double dx, double dy) {
    const ViewRange& view = mapping.view();
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        return view;
    }
    // Dragging right shows earlier times; dragging down shows higher intervals, since rows count
    // downward. Example: 100 pixels across a 60000 ms view 1000 pixels wide moves it 6000 ms
    // earlier.
    const double dt = -dx * view.time.span() / mapping.width();
    const double dv = dy * view.interval.span() / mapping.height();
    return clamp_view(series, {{view.time.lo + dt, view.time.hi + dt},
                               {view.interval.lo + dv, view.interval.hi + dv}});
}

std::optional<ViewRange> band_view(const Series& series, const Mapping& mapping, double x1,
                                   double y1, double x2, double y2) {
    const double fw = mapping.width();
    const double fh = mapping.height();
    const double left = std::clamp(std::min(x1, x2), 0.0, fw);
    const double right = std::clamp(std::max(x1, x2), 0.0, fw);
    const double top = std::clamp(std::min(y1, y2), 0.0, fh);
    const double bottom = std::clamp(std::max(y1, y2), 0.0, fh);
    // The negated comparisons also reject a band whose size is NaN.
    if (!(right - left >= kMinBandPixels) || !(bottom - top >= kMinBandPixels)) {
        return std::nullopt;
    }
    return clamp_view(series, {{mapping.time_at(left), mapping.time_at(right)},
                               {mapping.interval_at(bottom), mapping.interval_at(top)}});
}

// ---- Axes ----

Ticks time_ticks(Range range, int pixels, int min_spacing) {
    if (pixels <= 0) {
        return {};
    }
    // raw is the time covered by min_spacing pixels. Example: an hour over 600 pixels at spacing
    // 60 gives 6 minutes, and the clock step becomes 10 minutes.
    const double raw = range.span() * std::max(min_spacing, 1) / pixels;
    static constexpr double kClockSteps[] = {
        kSecondMs, 2 * kSecondMs, 5 * kSecondMs, 10 * kSecondMs, 15 * kSecondMs, 30 * kSecondMs,
        kMinuteMs, 2 * kMinuteMs, 5 * kMinuteMs, 10 * kMinuteMs, 15 * kMinuteMs, 30 * kMinuteMs,
        kHourMs,   2 * kHourMs,   3 * kHourMs,   6 * kHourMs,    12 * kHourMs,   kDayMs};
    double step = 0.0;
    if (raw < kSecondMs) {
        step = nice_125(raw);
    } else if (raw > kDayMs) {
        step = kDayMs * nice_125(raw / kDayMs);
    } else {
        // raw is at most a day here, so lower_bound always finds a step, the first one at or above
        // raw.
        step = *std::lower_bound(std::begin(kClockSteps), std::end(kClockSteps), raw);
    }
    return ticks_with_step(range, step);
}

Ticks interval_ticks(Range range, int pixels, int min_spacing) {
    if (pixels <= 0) {
        return {};
    }
    return ticks_with_step(range, nice_125(range.span() * std::max(min_spacing, 1) / pixels));
}

TimeFormat time_format(double step_ms, Range view_time) {
    if (step_ms >= kMinuteMs) {
        return {TimeStyle::HoursMinutes, 0};
    }
    // Hours appear once either end of the view is an hour or more from zero.
    const bool hours = std::max(std::abs(view_time.lo), std::abs(view_time.hi)) >= kHourMs;
    // Example: a step of 500 ms gives 1 decimal, 20 ms gives 2, and 5 ms gives 3.
    const int decimals = step_ms >= kSecondMs ? 0 : step_ms >= 100.0 ? 1 : step_ms >= 10.0 ? 2 : 3;
    return {hours ? TimeStyle::HoursMinutesSeconds : TimeStyle::MinutesSeconds, decimals};
}

std::string time_text(double ms, TimeFormat format) {
    if (!std::isfinite(ms)) {
        return general_text(ms);
    }
    const double magnitude = std::abs(ms);
    if (magnitude >= kClockLimitMs) {
        return general_text(ms / kHourMs) + " h";
    }
    std::string text;
    if (format.style == TimeStyle::HoursMinutes) {
        // Minutes are rounded whole; the sign is dropped when they round to zero, so -20 s reads
        // "0:00".
        const long long minutes = std::llround(magnitude / kMinuteMs);
        text = std::to_string(minutes / 60) + ":" + two_digits(minutes % 60);
        return (ms < 0.0 && minutes != 0 ? "-" : "") + text;
    }
    long long scale = 1;
    for (int d = 0; d < format.decimals; ++d) {
        scale *= 10;
    }
    // The time in the format's smallest step: whole seconds, tenths, hundredths or thousandths.
    const long long fractions = std::llround(magnitude / kSecondMs * static_cast<double>(scale));
    // Example: 61234 ms with 1 decimal gives fractions 612 and seconds 61, which read "1:01.2".
    const long long seconds = fractions / scale;
    if (format.style == TimeStyle::MinutesSeconds) {
        text = std::to_string(seconds / 60) + ":" + two_digits(seconds % 60);
    } else {
        text = std::to_string(seconds / 3600) + ":" + two_digits(seconds / 60 % 60) + ":" +
               two_digits(seconds % 60);
    }
    if (format.decimals > 0) {
        std::string fraction = std::to_string(fractions % scale);
        // Leading zeros restore the fraction's width: 5 hundredths reads "05".
        fraction.insert(0, static_cast<std::size_t>(format.decimals) - fraction.size(), '0');
        text += "." + fraction;
    }
    return (ms < 0.0 && fractions != 0 ? "-" : "") + text;
}

const char* time_format_name(TimeFormat format) {
    switch (format.style) {
        case TimeStyle::HoursMinutes:
            return "h:mm";
        case TimeStyle::MinutesSeconds:
            return "m:ss";
        case TimeStyle::HoursMinutesSeconds:
            return "h:mm:ss";
    }
    return "";
}

std::string interval_tick_text(double ms, double step_ms) {
    if (!std::isfinite(ms) || std::abs(ms) >= kClockLimitMs) {
        return general_text(ms);
    }
    int decimals = 0;
    // Each factor of ten below 1 adds a decimal, up to 6: step 0.5 needs 1 and 0.25 needs 2. The
    // 0.999999 threshold stops a step such as 0.1 from asking for an extra decimal when repeated
    // multiplication lands just under 1.
    for (double s = step_ms; decimals < 6 && s > 0.0 && s < 0.999999; s *= 10.0) {
        ++decimals;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, ms, std::chars_format::fixed, decimals);
    std::string text(buf, r.ec == std::errc{} ? r.ptr : buf);
    // A tick that rounds to zero reads "0", not "-0".
    if (!text.empty() && text.front() == '-' &&
        text.find_first_not_of("0.", 1) == std::string::npos) {
        text.erase(0, 1);
    }
    return text;
}

std::string readout_time_text(double ms) {
    return time_text(ms, {TimeStyle::HoursMinutesSeconds, 1});
}

TimeFormat clock_format(double step_ms) {
    // As for a view that reaches an hour: a clock time always has its hours.
    return time_format(step_ms, {0.0, kHourMs});
}

ClockText clock_text(double ms, TimeFormat format) {
    if (!std::isfinite(ms) || std::abs(ms) >= kClockLimitMs) {
        return {time_text(ms, format), 0};
    }
    // Rounded first to the text's last digit, so that the day and the time agree.
    double step = kMinuteMs;
    if (format.style != TimeStyle::HoursMinutes) {
        // The text's last digit: 1 decimal means 100 ms.
        step = kSecondMs / std::pow(10.0, format.decimals);
    }
    const double rounded = std::round(ms / step) * step;
    // Example: -1800000 ms as h:mm floors to day -1 with 84600000 ms within it, reading "23:30".
    const double day = std::floor(rounded / kDayMs);
    // The max keeps floating-point error from giving a tiny negative time within the day.
    const double within = std::max(rounded - day * kDayMs, 0.0);
    return {time_text(within, format), static_cast<std::int64_t>(day)};
}

// ---- The beat under the cursor ----

std::optional<std::size_t> beat_at(const Series& series, const Mapping& mapping, double x, double y,
                                   double radius) {
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return std::nullopt;
    }
    const double fw = mapping.width();
    const double fh = mapping.height();
    const auto [first, last] =
        series.beats_around(mapping.time_at(x - radius - 1.0), mapping.time_at(x + radius + 1.0));
    std::optional<std::size_t> best;
    // best_d2 starts at radius squared and ties are accepted, so a beat exactly at the radius can
    // still be found.
    double best_d2 = radius * radius;
    int best_rank = -1;
    for (std::size_t i = first; i < last; ++i) {
        if (!series.plotted(i)) {
            continue;
        }
        const double fx = mapping.x(series.time(i));
        const double fy = mapping.y(series.interval(i));
        if (!(fx >= 0.0 && fx < fw)) {
            continue;  // not drawn
        }
        // A beat beyond the interval axis is found at its edge mark.
        const double at_y = fy < 0.0   ? kMarkMiddle
                            : fy >= fh ? fh - kMarkMiddle
                                       : std::floor(fy) + 0.5;
        // Distances are measured from the centre of the beat's pixel.
        const double dx = std::floor(fx) + 0.5 - x;
        const double dy = at_y - y;
        const double d2 = dx * dx + dy * dy;
        const int rank = paint_rank(series.beat_class(i));
        // On equal distance the higher paint rank wins; on equal rank too, the later beat wins.
        if (d2 < best_d2 || (d2 == best_d2 && rank >= best_rank)) {
            best = i;
            best_d2 = d2;
            best_rank = rank;
        }
    }
    return best;
}

}  // namespace rr::tachogram
