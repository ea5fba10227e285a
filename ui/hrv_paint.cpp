/*
 * Paints the HRV picture in two halves of the given size: the upper holds the mean spectrum, the
 * lower the per-segment trend. paintHrvPlots fills the picture white, sets the style's font and
 * asks plotIn for each half's frame; a half whose frame comes back empty gets nothing drawn. Each
 * half's painter derives its Axis ranges from the analysis, draws shading, ticks and data lines
 * first and the frame, title and axis titles last, mapping values to pixels through xIn and yIn.
 * The public area and frequency helpers reuse the same margins and mapping, so positions computed
 * from them fall on what was drawn.
 */
#include "ui/hrv_paint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <algorithm>
#include <cmath>
#include <vector>

#include "hrv/periodogram.h"
#include "ui/hrv_strings.h"

namespace rr::ui {

namespace {

constexpr double kMaxHz = rr::hrv::kSpectrumBins / rr::hrv::kBinsPerHz;  // 0.4 Hz
// Margins in plotIn and text offsets in the draw helpers are all built from this gap and the
// font's line height, so changing it moves frames and labels together.
constexpr int kGap = 6;  // between texts and the frame
constexpr int kTickLength = 4;
constexpr double kDaySeconds = 86400.0;

QString str(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// About `wanted` ticks over [lo, hi] at 1, 2 or 5 times a power of ten.
double tickStep(double lo, double hi, int wanted) {
    const double raw = (hi - lo) / std::max(wanted, 1);
    // A zero, negative or non-finite span (lo == hi, NaN bounds) falls back to a step of 1 so
    // ticks() still terminates.
    if (!(raw > 0) || !std::isfinite(raw)) {
        return 1.0;
    }
    // Example: lo 0, hi 130, wanted 5 gives raw 26, power 10; 1×10 and 2×10 are below 26, so the
    // step is 5×10 = 50.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    // Reached only when rounding leaves 5×power just under raw; the next decade is then taken.
    return 10.0 * power;
}

std::vector<double> ticks(double lo, double hi, double step) {
    std::vector<double> out;
    // The 1e-9 tolerances keep a bound that is an exact multiple of the step from being lost to
    // floating-point rounding, at either end.
    for (double v = std::ceil(lo / step - 1e-9) * step; v <= hi + step * 1e-9; v += step) {
        // Values within rounding of zero are snapped to exactly 0 so the label reads "0", not
        // "-0".
        out.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    }
    return out;
}

QString number(double v, double step, QChar point) {
    // Enough decimals to tell adjacent ticks apart: step 50 gives 0, step 0.05 gives ceil(1.30) =
    // 2, step 0.2 gives 1.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    QString s = QString::number(v, 'f', decimals);
    return s.replace(QLatin1Char('.'), point);
}

QString clockText(double seconds) {
    // The nudge keeps a time that is a whole minute only up to rounding from showing one minute
    // short; 3725 s gives 62 minutes, "1:02".
    const auto minutes = static_cast<long long>(std::floor(seconds / 60.0 + 1e-9));
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

struct Axis {
    double lo = 0;
    double hi = 1;
    // The pixel of `v` between `from` (at lo) and `to` (at hi).
    double at(double v, double from, double to) const {
        // A linear map: lo lands on `from`, hi on `to`, values outside the range land outside the
        // pixels.
        return from + (v - lo) / (hi - lo) * (to - from);
    }
};

// Each half of the picture: its frame inside margins for the title, tick labels and axis
// titles.
QRect plotIn(const QRect& half, const QFontMetrics& fm) {
    const int line = fm.height();
    // The left margin holds a five-digit tick label, a gap, one rotated line for the axis title
    // and another gap; the right margin likewise for "00.0"-wide LF/HF labels.
    const int left = fm.horizontalAdvance(QStringLiteral("00000")) + kGap + line + kGap;
    const int right = fm.horizontalAdvance(QStringLiteral("00.0")) + kGap + line + kGap;
    // Above: one line for the title plus two gaps; below: two lines, one for tick labels and one
    // for the axis title.
    const QRect r = half.adjusted(left, line + 2 * kGap, -right, -(2 * line + 2 * kGap));
    // Frames of 20 px or less either way come back empty, which paintHrvPlots takes as "do not
    // paint this half".
    return r.width() > 20 && r.height() > 20 ? r : QRect();
}

QRect topHalf(QSize size) {
    return QRect(0, 0, size.width(), size.height() / 2);
}

QRect bottomHalf(QSize size) {
    // An odd height gives the extra pixel to the bottom: height 401 makes the top 200 rows and the
    // bottom 201 from row 200.
    return QRect(0, size.height() / 2, size.width(), size.height() - size.height() / 2);
}

void drawNote(QPainter& p, const QRect& area, const QString& text) {
    p.setPen(Qt::darkGray);
    p.drawText(area, Qt::AlignCenter, text);
}

void drawFrameAndTitle(QPainter& p, const QRect& plot, const QRect& half, const QString& title) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    // A 1 px pen outlines one pixel wider and taller than the rectangle, so shrinking it by one
    // keeps the outline on the plot's own edge pixels.
    p.drawRect(plot.adjusted(0, 0, -1, -1));
    // The title sits in the top margin, one gap below the half's top, aligned with the frame's
    // left edge.
    p.drawText(QRect(plot.left(), half.top() + kGap, plot.width(), p.fontMetrics().height()),
               Qt::AlignLeft | Qt::AlignVCenter, title);
}

void drawVerticalTitle(QPainter& p, const QString& text, int x, const QRect& plot, bool left) {
    p.save();
    p.translate(x, plot.center().y());
    // Rotating by -90 on the left reads bottom to top; +90 on the right reads top to bottom, each
    // facing the plot.
    p.rotate(left ? -90 : 90);
    p.drawText(QRect(-plot.height() / 2, -p.fontMetrics().height() / 2, plot.height(),
                     p.fontMetrics().height()),
               Qt::AlignCenter, text);
    p.restore();
}

// The pixel of `v` across the plot: lo at its left edge, hi just past its right.
double xIn(const QRect& plot, const Axis& x, double v) {
    // Mapping hi to right()+1 spreads the range over exactly width() pixels rather than width()−1.
    return x.at(v, plot.left(), plot.right() + 1);
}

// The pixel of `v` up the plot: lo just below its bottom edge, hi at its top.
double yIn(const QRect& plot, const Axis& y, double v) {
    return y.at(v, plot.bottom() + 1, plot.top());
}

int pixel(double at) {
    return static_cast<int>(std::lround(at));
}

// A tick under the plot at `x` with its label centred below it.
void drawBottomTick(QPainter& p, const QRect& plot, int x, const QString& label) {
    const QFontMetrics fm = p.fontMetrics();
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(x, plot.bottom(), x, plot.bottom() + kTickLength);
    const int w = fm.horizontalAdvance(label);
    // The text box is twice the label's width around x, so centring never clips the label.
    p.drawText(QRect(x - w, plot.bottom() + kTickLength, 2 * w, fm.height()), Qt::AlignCenter,
               label);
}

// A tick left of the plot at `y` with its label right-aligned against it, in `color`.
void drawLeftTick(QPainter& p, const QRect& half, const QRect& plot, int y, const QString& label,
                  const QColor& color) {
    const QFontMetrics fm = p.fontMetrics();
    p.setPen(QPen(color, 1));
    p.drawLine(plot.left() - kTickLength, y, plot.left(), y);
    // The label's box spans from the half's left edge to two pixels short of the tick,
    // right-aligned so numbers of any width end at the tick.
    p.drawText(QRect(half.left(), y - fm.height() / 2, plot.left() - kTickLength - 2 - half.left(),
                     fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, label);
}

// The axis title centred under the tick labels.
void drawBottomTitle(QPainter& p, const QRect& plot, const QString& title) {
    const QFontMetrics fm = p.fontMetrics();
    p.setPen(Qt::black);
    p.drawText(
        QRect(plot.left(), plot.bottom() + kTickLength + fm.height(), plot.width(), fm.height()),
        Qt::AlignCenter, title);
}

// The VLF, LF and HF bands shaded and named, each from half a bin before its first to half a
// bin after its last.
void drawBands(QPainter& p, const QRect& plot, const Axis& x) {
    const rr::hrv::Band bands[] = {rr::hrv::kVlf, rr::hrv::kLf, rr::hrv::kHf};
    const char* names[] = {"VLF", "LF", "HF"};
    for (int b = 0; b < 3; ++b) {
        const double lo = (bands[b].first - 0.5) / rr::hrv::kBinsPerHz;
        // The upper edge is clamped to kMaxHz so the last band's shade stops at the frame's right
        // edge.
        const double hi = std::min((bands[b].last + 0.5) / rr::hrv::kBinsPerHz, kMaxHz);
        const QRectF shade(QPointF(xIn(plot, x, lo), plot.top()),
                           QPointF(xIn(plot, x, hi), plot.bottom() + 1));
        p.fillRect(shade, hrvBandColor(b));
        p.setPen(Qt::darkGray);
        // Each name is printed one gap below the top of its own shaded strip.
        p.drawText(shade.adjusted(0, kGap, 0, 0).toRect(), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromLatin1(names[b]));
    }
}

void drawFrequencyTicks(QPainter& p, const QRect& plot, const Axis& x, const HrvStyle& style) {
    const double step = tickStep(x.lo, x.hi, 8);
    for (const double v : ticks(x.lo, x.hi, step)) {
        drawBottomTick(p, plot, pixel(xIn(plot, x, v)), number(v, step, style.decimalPoint));
    }
}

// The power ticks, each with a faint line across the plot.
void drawPowerGrid(QPainter& p, const QRect& half, const QRect& plot, const Axis& y,
                   const HrvStyle& style) {
    const double step = tickStep(y.lo, y.hi, 5);
    for (const double v : ticks(y.lo, y.hi, step)) {
        const int at = pixel(yIn(plot, y, v));
        // A translucent black grid line, drawn before the spectrum so the curve stays on top.
        p.setPen(QPen(QColor(0, 0, 0, 40), 1));
        p.drawLine(plot.left(), at, plot.right(), at);
        drawLeftTick(p, half, plot, at, number(v, step, style.decimalPoint), Qt::black);
    }
}

// The spectrum: bins 1 .. 480 joined, kept inside the frame.
void drawSpectrumLine(QPainter& p, const QRect& plot, const Axis& x, const Axis& y,
                      const rr::hrv::Spectrum& power) {
    QPainterPath path;
    for (int j = 1; j <= rr::hrv::kSpectrumBins; ++j) {
        // Bin j stands at frequency j / kBinsPerHz and reads power[j-1]; bin 0 is not drawn.
        const QPointF at(xIn(plot, x, j / rr::hrv::kBinsPerHz),
                         yIn(plot, y, power[static_cast<std::size_t>(j - 1)]));
        if (j == 1) {
            path.moveTo(at);
        } else {
            path.lineTo(at);
        }
    }
    p.save();
    // Clipping keeps the 1.5 px antialiased pen, or a non-finite bin, from painting over the
    // margins and labels.
    p.setClipRect(plot);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(hrvSpectrumColor(), 1.5));
    p.drawPath(path);
    p.restore();
}

void paintSpectrum(QPainter& p, const QRect& half, const QRect& plot,
                   const rr::hrv::Analysis& analysis, const HrvStyle& style) {
    // No mean spectrum: only the frame, title and a centred note are drawn.
    if (!analysis.mean_power) {
        drawFrameAndTitle(p, plot, half, str(text::kSpectrumTitle));
        drawNote(p, plot, str(text::kNoSpectrum));
        return;
    }
    const rr::hrv::Spectrum& power = *analysis.mean_power;
    const double top = *std::max_element(power.begin(), power.end());
    const Axis x{0.0, kMaxHz};
    // A tenth above the highest bin; a flat or broken spectrum still gets an axis.
    const Axis y{0.0, top > 0 && std::isfinite(top) ? top * 1.1 : 1.0};

    // Bands come first so the ticks, grid and curve are painted over the shading, and the frame
    // and titles over all of them.
    drawBands(p, plot, x);
    drawFrequencyTicks(p, plot, x, style);
    drawPowerGrid(p, half, plot, y, style);
    drawSpectrumLine(p, plot, x, y, power);

    drawFrameAndTitle(p, plot, half, str(text::kSpectrumTitle));
    drawBottomTitle(p, plot, str(text::kFrequencyAxis));
    // The vertical title is centred half a line inside the left margin's gap, in the slot plotIn
    // set aside for it.
    drawVerticalTitle(p, str(text::kPowerAxis), half.left() + kGap + p.fontMetrics().height() / 2,
                      plot, true);
}

// Lines through the values of successive segments, broken where one has none.
void drawBrokenLine(QPainter& p, const std::vector<std::optional<QPointF>>& points,
                    const QColor& color, bool dots) {
    p.setPen(QPen(color, 1.5));
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        // A segment with no value breaks the line on both sides instead of joining its neighbours
        // across it.
        if (points[i] && points[i + 1]) {
            p.drawLine(*points[i], *points[i + 1]);
        }
    }
    if (dots) {
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        for (const auto& at : points) {
            if (at) {
                p.drawEllipse(*at, 2.0, 2.0);
            }
        }
        p.setBrush(Qt::NoBrush);
    }
}

// The trend's axes: the recording's segments across, their mean NN on the left and their
// LF/HF on the right.
struct TrendAxes {
    Axis time;
    Axis nn;
    Axis ratio;
};

// The axes that hold every segment's values; none when no segment has a mean NN.
std::optional<TrendAxes> trendAxes(const std::vector<rr::hrv::Segment>& segments) {
    double nnLo = INFINITY;
    double nnHi = -INFINITY;
    double ratioHi = 0;
    for (const auto& s : segments) {
        if (s.mean_nn_ms) {
            nnLo = std::min(nnLo, *s.mean_nn_ms);
            nnHi = std::max(nnHi, *s.mean_nn_ms);
        }
        if (s.lf_hf) {
            ratioHi = std::max(ratioHi, *s.lf_hf);
        }
    }
    // With no segments, or no segment with a mean NN, nnLo stays infinite and the comparison
    // fails, so no axes are made.
    if (segments.empty() || !(nnLo <= nnHi)) {
        return std::nullopt;
    }
    // At least 10 ms above and below: a steady rhythm would otherwise leave the axis no span.
    const double pad = std::max((nnHi - nnLo) * 0.1, 10.0);
    return TrendAxes{
        {0.0, static_cast<double>(segments.size()) * rr::hrv::kSegmentSeconds},
        {std::max(nnLo - pad, 0.0), nnHi + pad},
        {0.0, ratioHi > 0 && std::isfinite(ratioHi) ? ratioHi * 1.1 : 1.0},
    };
}

// The time ticks, each with a faint line up the plot; as many as their widest label leaves
// room for.
void drawTimeTicks(QPainter& p, const QRect& plot, const Axis& time,
                   std::optional<double> startOfDayS) {
    // At least two ticks; otherwise one per widest possible label plus 20 px of spacing.
    const int room = std::max(
        2, plot.width() / (p.fontMetrics().horizontalAdvance(QStringLiteral("00:00 (+0日)")) + 20));
    for (const auto& [v, t] : hrvTimeTicks(time.hi, startOfDayS, room)) {
        const int at = pixel(xIn(plot, time, v));
        p.setPen(QPen(QColor(0, 0, 0, 40), 1));
        p.drawLine(at, plot.top(), at, plot.bottom());
        drawBottomTick(p, plot, at, t);
    }
}

void drawMeanNnTicks(QPainter& p, const QRect& half, const QRect& plot, const Axis& nn,
                     const HrvStyle& style) {
    const double step = tickStep(nn.lo, nn.hi, 5);
    for (const double v : ticks(nn.lo, nn.hi, step)) {
        drawLeftTick(p, half, plot, pixel(yIn(plot, nn, v)), number(v, step, style.decimalPoint),
                     hrvMeanNnColor());
    }
}

// The LF/HF ticks right of the plot, their labels left-aligned against them.
void drawLfHfTicks(QPainter& p, const QRect& half, const QRect& plot, const Axis& ratio,
                   const HrvStyle& style) {
    const QFontMetrics fm = p.fontMetrics();
    const double step = tickStep(ratio.lo, ratio.hi, 5);
    for (const double v : ticks(ratio.lo, ratio.hi, step)) {
        const int at = pixel(yIn(plot, ratio, v));
        p.setPen(QPen(hrvLfHfColor(), 1));
        p.drawLine(plot.right(), at, plot.right() + kTickLength, at);
        p.drawText(QRect(plot.right() + kTickLength + 2, at - fm.height() / 2,
                         half.right() - plot.right(), fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, number(v, step, style.decimalPoint));
    }
}

// Each segment's mean NN and LF/HF at its middle, joined, kept inside the frame.
void drawTrendLines(QPainter& p, const QRect& plot, const TrendAxes& axes,
                    const std::vector<rr::hrv::Segment>& segments) {
    std::vector<std::optional<QPointF>> nnPoints;
    std::vector<std::optional<QPointF>> ratioPoints;
    for (const auto& s : segments) {
        // Both values of a segment are plotted at its middle: start_s plus half a segment length.
        const double mid = xIn(plot, axes.time, s.start_s + rr::hrv::kSegmentSeconds / 2);
        nnPoints.push_back(s.mean_nn_ms
                               ? std::optional(QPointF(mid, yIn(plot, axes.nn, *s.mean_nn_ms)))
                               : std::nullopt);
        ratioPoints.push_back(s.lf_hf ? std::optional(QPointF(mid, yIn(plot, axes.ratio, *s.lf_hf)))
                                      : std::nullopt);
    }
    p.save();
    p.setClipRect(plot);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Dots for each segment's LF/HF where they stand apart.
    const bool dots = plot.width() >= 4 * static_cast<int>(segments.size());
    // LF/HF is drawn before mean NN, so the mean NN line lies on top where they cross.
    drawBrokenLine(p, ratioPoints, hrvLfHfColor(), dots);
    drawBrokenLine(p, nnPoints, hrvMeanNnColor(), false);
    p.restore();
}

void paintTrend(QPainter& p, const QRect& half, const QRect& plot,
                const rr::hrv::Analysis& analysis, std::optional<double> startOfDayS,
                const HrvStyle& style) {
    const std::optional<TrendAxes> axes = trendAxes(analysis.segments);
    if (!axes) {
        drawFrameAndTitle(p, plot, half, str(text::kTrendTitle));
        drawNote(p, plot, str(text::kNoSegments));
        return;
    }
    drawTimeTicks(p, plot, axes->time, startOfDayS);
    drawMeanNnTicks(p, half, plot, axes->nn, style);
    drawLfHfTicks(p, half, plot, axes->ratio, style);
    drawTrendLines(p, plot, *axes, analysis.segments);

    drawFrameAndTitle(p, plot, half, str(text::kTrendTitle));
    drawBottomTitle(p, plot, str(startOfDayS ? text::kTrendClockAxis : text::kTrendElapsedAxis));
    const int line = p.fontMetrics().height();
    // Each vertical title takes the colour of its line and ticks, which ties the two y-axes to
    // their curves.
    p.setPen(hrvMeanNnColor());
    drawVerticalTitle(p, str(text::kMeanNnAxis), half.left() + kGap + line / 2, plot, true);
    p.setPen(hrvLfHfColor());
    drawVerticalTitle(p, str(text::kLfHfAxis), half.right() - kGap - line / 2, plot, false);
}

}  // namespace

std::vector<std::pair<double, QString>> hrvTimeTicks(double spanS,
                                                     std::optional<double> startOfDayS, int room) {
    const double offset = startOfDayS.value_or(0.0);
    // Example: a span of 7200 s with room 5 wants 1440 s per tick; the first listed step not below
    // that is 1800 s.
    const double wanted = spanS / std::max(room, 1);
    double step = 300.0;
    for (const double s :
         {300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0, 10800.0, 21600.0, 43200.0}) {
        step = s;
        if (s >= wanted) {
            break;
        }
    }
    if (step < wanted) {
        // Spans needing more than 12 h per tick step by whole days: a wanted 100000 s gives 2
        // days.
        step = kDaySeconds * std::ceil(wanted / kDaySeconds);
    }
    std::vector<std::pair<double, QString>> out;
    // The first tick falls on the first multiple of the step on the clock: a start at 30000 s with
    // step 1800 gives 17×1800 − 30000 = 600, a tick 600 s in at the next half hour.
    for (double v = std::ceil(offset / step) * step - offset; v <= spanS + 1e-6; v += step) {
        QString t;
        if (startOfDayS) {
            const double clock = v + offset;
            // Clock times from midnight of the first day on count whole days; the nudge keeps an
            // exact midnight from rounding down to the previous day.
            const auto day = static_cast<long long>(std::floor(clock / kDaySeconds + 1e-9));
            t = clockText(clock - static_cast<double>(day) * kDaySeconds);
            if (day > 0) {
                // Only ticks on a later day carry the day count, e.g. "+1"; the first day's ticks
                // show the bare clock time.
                t = str(text::kOnLaterDay).arg(t, QStringLiteral("+%1").arg(day));
            }
        } else {
            // Without a known start of day the label is the elapsed time, in the same "h:mm" form.
            t = clockText(v);
        }
        out.emplace_back(v, t);
    }
    return out;
}

QColor hrvBandColor(int band) {
    switch (band) {
        case 0:
            return QColor(230, 230, 230);  // VLF
        case 1:
            return QColor(255, 228, 196);  // LF
        // Every index other than 0 and 1 gets the HF shade.
        default:
            return QColor(205, 230, 255);  // HF
    }
}

QColor hrvSpectrumColor() {
    return QColor(0, 0, 0);
}

QColor hrvMeanNnColor() {
    return QColor(0, 90, 200);
}

QColor hrvLfHfColor() {
    return QColor(210, 40, 40);
}

QRect hrvSpectrumArea(QSize size, const HrvStyle& style) {
    return plotIn(topHalf(size), QFontMetrics(style.font));
}

QRect hrvTrendArea(QSize size, const HrvStyle& style) {
    return plotIn(bottomHalf(size), QFontMetrics(style.font));
}

double hrvFrequencyX(const QRect& area, double hz) {
    // Uses the same 0 .. kMaxHz axis and right()+1 end as xIn in the spectrum, so a frequency
    // placed with it lines up with the drawn bins and bands.
    return Axis{0.0, kMaxHz}.at(hz, area.left(), area.right() + 1);
}

void paintHrvPlots(QPainter& painter, QSize size, const rr::hrv::Analysis& analysis,
                   std::optional<double> startOfDayS, const HrvStyle& style) {
    // Saved and restored so the font, pens and brushes set while painting do not leave the
    // caller's painter changed.
    painter.save();
    // The white fill covers the whole picture, margins included, so window and exported PNG share
    // one background.
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.setFont(style.font);
    const QRect spectrum = hrvSpectrumArea(size, style);
    if (!spectrum.isEmpty()) {
        paintSpectrum(painter, topHalf(size), spectrum, analysis, style);
    }
    const QRect trend = hrvTrendArea(size, style);
    if (!trend.isEmpty()) {
        paintTrend(painter, bottomHalf(size), trend, analysis, startOfDayS, style);
    }
    painter.restore();
}

}  // namespace rr::ui
