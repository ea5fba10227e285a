#pragma once

// Everything of the tachogram that is arithmetic rather than painting: how a view maps onto
// the pixels of the plot area, how the beats reduce to what those pixels can show, how the
// wheel, a drag and a rubber band move the view, where the axes' ticks go and how they read,
// and which beat lies under the cursor. No Qt.
//
// Pixels: the plot area is `width` x `height` pixels; pixel (c, r) covers [c, c+1) x [r, r+1)
// with r counted downwards from the top. A beat lies in the pixel of its time and interval
// and is drawn there as a kDotSize square centred on that pixel.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tachogram/tachogram_series.h"

namespace rr::tachogram {

inline constexpr int kDotSize = 3;

/// The order in which the classes are painted, later ones over earlier ones: the rhythm
/// first, the rare beats a reader looks for last, so that no normal beat hides one.
inline constexpr std::array<int, kClassCount> kPaintOrder{0, 1, 3, 6, 5, 7, 4, 2};

/// The pixel coordinates of a view on a plot area of `width` x `height` pixels (both > 0).
class Mapping {
public:
    Mapping(const ViewRange& view, int width, int height);

    /// Fractional pixel positions: x = 0 is the left edge of column 0, y = 0 the top edge.
    double x(double time_ms) const { return (time_ms - view_.time.lo) * x_scale_; }
    double y(double interval_ms) const { return (view_.interval.hi - interval_ms) * y_scale_; }
    double time_at(double x) const { return view_.time.lo + x / x_scale_; }
    double interval_at(double y) const { return view_.interval.hi - y / y_scale_; }

    int width() const { return width_; }
    int height() const { return height_; }
    const ViewRange& view() const { return view_; }

private:
    ViewRange view_;
    int width_;
    int height_;
    double x_scale_;
    double y_scale_;
};

/// A pixel rectangle of the plot area (it may reach past the area's edges).
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

/// A line between two pixel centres, already cut to the plot area and a pixel around it.
struct PixelLine {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
};

/// What one view draws, in the plot area's pixels: the line joining successive normal beats
/// (as vertical spans within a pixel column and lines from column to column), then each
/// class's dots and edge marks. Drawing these, in this order and without antialiasing,
/// gives the same pixels as drawing every beat and every line between normal beats one by
/// one.
///
/// A view too crowded for dots (an overview of a day or more) draws the normal beats as a
/// band instead: in each pixel column the range of their intervals as `bands` and their
/// mean as `mean_spans` (a pixel in each column) joined by `mean_segments` between
/// neighbouring columns; the normal beats then have no dots and no line, only their edge
/// marks, and every other class keeps its dots over the band.
struct Layers {
    std::vector<PixelRect> line_spans;
    std::vector<PixelLine> line_segments;
    std::vector<PixelRect> bands;
    std::vector<PixelRect> mean_spans;
    std::vector<PixelLine> mean_segments;
    std::array<std::vector<PixelRect>, kClassCount> dots;   // indexed by class code
    std::array<std::vector<PixelRect>, kClassCount> marks;  // indexed by class code

    void clear();
};

/// The pieces of the plot, one beat or one pair of beats at a time: a dot on pixel (c, r),
/// the part of the line in one pixel column from row r1 to row r2 (either order), and the
/// line between the centres of two pixels in different columns (nothing when it misses the
/// plot area). The decimation builds from these, and a test draws them one by one.
PixelRect dot_rect(std::int64_t c, std::int64_t r);
/// A beat in the view's time but above or below its intervals is not left out: a small
/// triangle on that edge of its pixel column points the way to it (an artifact, or an
/// ectopic beat beyond the robust range). Three rows of 1, 3 and 5 pixels, the tip on the
/// edge.
std::array<PixelRect, 3> edge_mark(std::int64_t c, bool above, int height);
PixelRect span_rect(std::int64_t c, double r1, double r2, int height);
std::optional<PixelLine> segment(double c1, double r1, double c2, double r2, int width, int height);

/// The pixel a fractional position lies in, kept to a range where every product stays
/// exact: far outside the plot area, which is all that matters there.
double pixel_of(double position);

/// Reduces the beats to the pixels of one view: in each pixel column, each class's dots
/// become one rectangle per stretch of adjacent rows they fill (a crowded column is one
/// rectangle from its lowest to its highest beat, a sparse one keeps every point), its
/// beats beyond the interval axis one mark on each edge they pass, and the normal line
/// becomes one span per run of normal beats in the column with the lines between the
/// columns. Only beats around the view are visited when times grow with the
/// index. Keeps its buffers between views, so that repaints allocate nothing.
/// Beyond this many normal beats per pixel column on average over the view, dots and the
/// line through them fill the rhythm's whole range as a solid wall: the normal beats become
/// a band with their mean (about 2 hours across a plot 1000 pixels wide).
inline constexpr double kBandBeatsPerColumn = 8.0;

/// Whether a crowded view may draw its normal beats as a band, or must draw every dot.
enum class Detail { Automatic, Dots };

class Decimator {
public:
    const Layers& decimate(const Series& series, const Mapping& mapping,
                           Detail detail = Detail::Automatic);

private:
    // Makes room for the classes present on a plot area of the mapping's size.
    void reset(const Series& series, const Mapping& mapping);
    // Sets the pixel of a beat at fractional position (fx, fy) in its class's plane, or the
    // edge of its column that it lies beyond.
    void mark_beat(int code, double fx, double fy);
    // Class k's dots (unless the band stands for them) and edge marks from its plane.
    void emit_class(std::size_t k, bool dots);
    // Adds a normal beat at fractional row fy to its pixel column's band.
    void add_to_band(double fx, double fy);
    // The band and mean line of the normal beats, from the columns' sums.
    void emit_band();

    Layers layers_;
    std::size_t width_ = 0;
    int height_ = 0;
    std::size_t words_per_column_ = 0;
    std::array<std::ptrdiff_t, kClassCount> plane_of_{};  // -1 for a class without beats
    std::vector<std::uint64_t> planes_;  // per class present: a column of row bits per pixel column
    std::vector<std::uint8_t> edges_;    // per class present and pixel column: kAbove | kBelow
    // Per pixel column, the normal beats' rows: lowest, highest, sum and count.
    std::vector<double> band_lo_;
    std::vector<double> band_hi_;
    std::vector<double> band_sum_;
    std::vector<std::int32_t> band_count_;
    std::int64_t band_beats_ = 0;
};

// ---- Moving the view ----

/// `view` moved inside the series' bounds and made no narrower than the minimum spans:
/// a view wider than the bounds becomes the bounds; a narrower one is shifted, not resized.
ViewRange clamp_view(const Series& series, ViewRange view);

/// The wheel: `steps` notches (120ths of an angle delta are fractions of one; forwards,
/// positive, zooms in) scale the time span by 1.25 per notch about the time under pixel
/// column position `anchor_x`, which stays where it was unless the bounds forbid.
ViewRange zoom_time(const Series& series, const Mapping& mapping, double anchor_x, double steps);

/// A drag of the content by (dx, dy) pixels: what was under the mouse stays under it.
ViewRange pan_view(const Series& series, const Mapping& mapping, double dx, double dy);

/// A rubber band from (x1, y1) to (x2, y2) in plot pixels, any two corners: the view it
/// frames (cut to the plot area), or nothing for a band under 4 pixels either way, which is
/// a click rather than a choice of region.
std::optional<ViewRange> band_view(const Series& series, const Mapping& mapping, double x1,
                                   double y1, double x2, double y2);

inline constexpr double kZoomPerNotch = 1.25;
inline constexpr double kMinBandPixels = 4.0;

// ---- Axes ----

/// Ticks at first + k * step for k in [0, count).
struct Ticks {
    double first = 0.0;
    double step = 1.0;
    int count = 0;

    double at(int k) const { return first + k * step; }
};

/// Time ticks over `range` at least `min_spacing` of `pixels` apart, on steps a clock reads
/// (1, 2, 5, 10, 15, 30 seconds or minutes, 1, 2, 3, 6, 12 hours, days).
Ticks time_ticks(Range range, int pixels, int min_spacing);
/// Interval ticks on steps of 1, 2 or 5 times a power of ten milliseconds.
Ticks interval_ticks(Range range, int pixels, int min_spacing);

/// How the time axis reads at a tick step: h:mm for steps of a minute or more; m:ss below
/// that, or h:mm:ss once the view reaches an hour; with tenths, hundredths or thousandths
/// of a second below a second.
enum class TimeStyle { HoursMinutes, MinutesSeconds, HoursMinutesSeconds };
struct TimeFormat {
    TimeStyle style = TimeStyle::HoursMinutes;
    int decimals = 0;
};
TimeFormat time_format(double step_ms, Range view_time);
/// "1:05", "12:30", "1:02:03", "0:00.5"; a minus sign before the time of a negative value.
std::string time_text(double ms, TimeFormat format);
/// The format's name for the axis title: "h:mm", "m:ss", "h:mm:ss".
const char* time_format_name(TimeFormat format);
/// An interval tick: "800", "812.5", with as many decimals as the step needs.
std::string interval_tick_text(double ms, double step_ms);

/// The cursor's time as the status bar shows it: h:mm:ss.s.
std::string readout_time_text(double ms);

/// A clock time: `ms` after midnight of the recording's first day, as time_text writes a
/// time within its day ("23:59:59.5"), and the day it falls on counted from the first (1
/// past one midnight, 2 past two; -1 for the margin before a start just after midnight).
/// The day follows the rounded text: 23:59:59.96 in tenths is 0:00:00.0 of the next day.
struct ClockText {
    std::string time;
    std::int64_t day = 0;
};
ClockText clock_text(double ms, TimeFormat format);
/// The format of a clock time: with hours always, as a clock reads.
TimeFormat clock_format(double step_ms);

// ---- The beat under the cursor ----

/// The beat whose dot is nearest to plot position (x, y), within `radius` pixels of the
/// pixel it lies in (for a beat beyond the interval axis, of its edge mark); among equally
/// near ones the one painted on top.
inline constexpr double kPickRadius = 4.0;
std::optional<std::size_t> beat_at(const Series& series, const Mapping& mapping, double x, double y,
                                   double radius = kPickRadius);

}  // namespace rr::tachogram
