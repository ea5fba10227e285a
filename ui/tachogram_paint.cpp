/*
 * Paints a tachogram into any QPainter: a white background and a legend flowing across the top,
 * then, when there is room, a grid, the decimated data layers, a frame just outside the plot, both
 * axes, and a note when nothing is plotted. layoutOf places the legend and the plot from the size
 * and the font. Axes holds the mapping and the ticks that the grid and both axis painters share.
 * The public helpers give other code the same colours, legend texts, plot area and number
 * formatting, so that what it shows matches the picture.
 */
#include "ui/tachogram_paint.h"

#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPolygonF>
#include <QString>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "recording/beat_class.h"
#include "ui/tachogram_strings.h"

namespace rr::ui {

namespace {

using tachogram::Layers;
using tachogram::Mapping;
using tachogram::Series;
using tachogram::Ticks;
using tachogram::ViewRange;

// Pixel sizes: the outer margin, the tick length, the gap between a mark and its text, the side of
// a legend swatch, and the room between legend entries.
constexpr int kMargin = 8;
constexpr int kTick = 4;
constexpr int kGap = 4;
constexpr int kSwatch = 8;
constexpr int kLegendSpacing = 18;
// How close the ticks' labels may come: a time label is up to "0:00:00.0" wide.
constexpr int kTimeTickSpacing = 96;
// The least room, in pixels down the plot's height, that interval_ticks is asked to keep between
// ticks.
constexpr int kIntervalTickSpacing = 36;

const QColor kGrid(232, 232, 232);
const QColor kFrame(96, 96, 96);
const QColor kText(32, 32, 32);
// Not a grey: no shade of its antialiased text is the colour of a class.
const QColor kNote(110, 120, 140);
const QColor kNotPlottedMark(150, 150, 150);

// One colour per class, each easy to tell from the others on white; normal beats darkest.
const QColor kClassColors[tachogram::kClassCount] = {
    QColor(31, 58, 147),    // NORMAL: dark blue
    QColor(140, 86, 75),    // OTHER: brown
    QColor(214, 39, 40),    // VE: red
    QColor(148, 103, 189),  // UNCLASSIFIED: violet
    QColor(255, 127, 14),   // SVE: orange
    QColor(127, 127, 127),  // NON_BEAT: grey
    QColor(188, 189, 34),   // UNKNOWN: olive
    QColor(23, 190, 207),   // ARTIFACT: cyan
};

// A legend entry's class code, or one of these.
constexpr int kNotPlottedEntry = -1;
constexpr int kNoteEntry = -2;

// A legend item placed for painting: its colour follows from code, and at is filled in by the flow
// in layoutOf.
struct LegendEntry {
    QString text;
    QColor color;
    int code = 0;
    QPoint at;  // top left of the entry
};

// A legend line before layout; layoutOf and tachogramLegendTexts both start from these, so the
// texts listed outside match those drawn.
struct LegendItem {
    QString text;
    int code;
};

// The classes in code order whose count is above zero, each as its full name, a space and the
// count; then the not-plotted count, if any; then the narrowed-axis note, which is left out when
// the style shows the full interval range.
std::vector<LegendItem> legendItems(const Series& series, bool fullIntervalRange) {
    std::vector<LegendItem> items;
    for (std::size_t code = 0; code < tachogram::kClassCount; ++code) {
        if (const std::int32_t n = series.class_counts()[code]; n > 0) {
            const auto name = recording::kBeatClasses[code].full_name;
            // The name is taken by pointer and length, so it need not end in a null character.
            items.push_back({QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) +
                                 QLatin1Char(' ') + QString::number(n),
                             static_cast<int>(code)});
        }
    }
    if (series.not_plotted() > 0) {
        items.push_back({QString::fromUtf8(text::kNotPlotted) + QLatin1Char(' ') +
                             QString::number(series.not_plotted()),
                         kNotPlottedEntry});
    }
    if (series.default_range_narrowed() && !fullIntervalRange) {
        items.push_back({QString::fromUtf8(text::kBeyondIntervalAxis), kNoteEntry});
    }
    return items;
}

struct Layout {
    QRect plot;
    std::vector<LegendEntry> legend;
};

Layout layoutOf(QSize size, const Series& series, const TachogramStyle& style) {
    const QFontMetrics fm(style.font);
    const int lineHeight = fm.height() + 2;
    Layout layout;
    for (const LegendItem& item : legendItems(series, style.fullIntervalRange)) {
        const QColor color = item.code == kNotPlottedEntry ? kNotPlottedMark
                             : item.code == kNoteEntry
                                 ? kNote
                                 : kClassColors[static_cast<std::size_t>(item.code)];
        layout.legend.push_back({item.text, color, item.code, {}});
    }
    // The legend flows across the top, as many lines as it needs.
    int x = kMargin;
    int line = 0;
    for (LegendEntry& e : layout.legend) {
        const int width = kSwatch + kGap + fm.horizontalAdvance(e.text);
        if (x > kMargin && x + width > size.width() - kMargin) {
            ++line;
            x = kMargin;
        }
        e.at = QPoint(x, kMargin + line * lineHeight);
        x += width + kLegendSpacing;
    }
    const int lines = layout.legend.empty() ? 0 : line + 1;

    // Without a legend, half a text line stays free above the plot: the room that a label centred
    // on the topmost interval tick reaches up into.
    const int top = kMargin + lines * lineHeight + (lines > 0 ? kMargin : fm.height() / 2);
    // Left room: the rotated axis title, one line high, a gap, the widest expected interval label,
    // a gap and the tick.
    const int left = kMargin + fm.height() + kGap +
                     fm.horizontalAdvance(QStringLiteral("-0000.0")) + kGap + kTick;
    // Bottom room: the tick, a gap, the row of time labels, a gap, the axis title and the margin.
    const int bottom = kTick + kGap + fm.height() + kGap + fm.height() + kMargin;
    // Half a time label, because the rightmost label is centred on its tick.
    const int right = kMargin + fm.horizontalAdvance(QStringLiteral("0:00:00")) / 2;
    const QRect plot(left, top, size.width() - left - right, size.height() - top - bottom);
    // A plot under one pixel in either direction stays a null rectangle; paintTachogram tests
    // isEmpty and then draws the legend alone.
    if (plot.width() >= 1 && plot.height() >= 1) {
        layout.plot = plot;
    }
    return layout;
}

// The rectangles cut to `area` by hand: the SVG generator ignores the painter's clip, and
// a dot or mark on the plot's edge would reach over the frame.
std::vector<QRect> qtRects(const std::vector<tachogram::PixelRect>& rects, const QRect& area) {
    std::vector<QRect> out;
    out.reserve(rects.size());
    for (const auto& r : rects) {
        const QRect cut = QRect(r.x, r.y, r.width, r.height).intersected(area);
        if (!cut.isEmpty()) {
            out.push_back(cut);
        }
    }
    return out;
}

void fillRects(QPainter& painter, const std::vector<tachogram::PixelRect>& rects,
               const QColor& color, const QRect& area) {
    if (rects.empty()) {
        return;
    }
    const std::vector<QRect> q = qtRects(rects, area);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRects(q.data(), static_cast<int>(q.size()));
}

// A class's swatch is a square of its colour; the beats not plotted have a crossed box, the
// note on beats beyond the interval axis the two edge marks that point to them.
void paintLegend(QPainter& painter, const std::vector<LegendEntry>& legend,
                 const QFontMetrics& fm) {
    for (const LegendEntry& e : legend) {
        // The swatch is centred on the text line: e.g. a 16-pixel line puts it 4 pixels below the
        // entry's top.
        const QRect swatch(e.at.x(), e.at.y() + (fm.height() - kSwatch) / 2, kSwatch, kSwatch);
        if (e.code == kNoteEntry) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(e.color);
            const QPointF tl = swatch.topLeft();
            const double w = kSwatch;
            // Two triangles, one pointing up and one pointing down, two pixels apart across the
            // swatch's middle.
            painter.drawPolygon(QPolygonF(
                {tl + QPointF(w / 2, 0), tl + QPointF(w, w / 2 - 1), tl + QPointF(0, w / 2 - 1)}));
            painter.drawPolygon(QPolygonF(
                {tl + QPointF(w / 2, w), tl + QPointF(w, w / 2 + 1), tl + QPointF(0, w / 2 + 1)}));
        } else if (e.code == kNotPlottedEntry) {
            painter.setPen(QPen(e.color, 0));
            painter.setBrush(Qt::NoBrush);
            // One pixel in from the right and bottom, so that the outline covers the same 8 by 8
            // pixels as a filled swatch.
            painter.drawRect(swatch.adjusted(0, 0, -1, -1));
            painter.drawLine(swatch.topLeft(), swatch.bottomRight());
            painter.drawLine(swatch.topRight(), swatch.bottomLeft());
        } else {
            painter.fillRect(swatch, e.color);
        }
        painter.setPen(kText);
        painter.drawText(QPoint(e.at.x() + kSwatch + kGap, e.at.y() + fm.ascent()), e.text);
    }
}

// The plot area, its view and the ticks of both axes: what the grid and the axes share.
// The time axis's ticks and labels count in clock time where the start of the recording is
// known (ticks on the clock's round hours and minutes), in elapsed time otherwise.
struct Axes {
    // Member order matters: time reads fm, clock and origin, which are declared, and so
    // initialised, before it. Ticks are found in axis readings (view time plus origin), so with a
    // known start they fall on round clock times; x() takes origin off again.
    Axes(const QRect& plotArea, const Series& series, const ViewRange& view,
         const TachogramStyle& style)
        : plot(plotArea),
          mapping(view, plotArea.width(), plotArea.height()),
          clock(series.start_of_day_ms().has_value()),
          origin(series.start_of_day_ms().value_or(0.0)),
          fm(style.font),
          time(tachogram::time_ticks({view.time.lo + origin, view.time.hi + origin},
                                     plotArea.width(), timeTickSpacing(fm, clock))),
          interval(
              tachogram::interval_ticks(view.interval, plotArea.height(), kIntervalTickSpacing)),
          decimalPoint(style.decimalPoint) {}

    // A clock label may carry its day after the time ("0:00:00.0 (+1日)"): room for it too.
    static int timeTickSpacing(const QFontMetrics& metrics, bool clockTime) {
        if (!clockTime) {
            return kTimeTickSpacing;
        }
        return kTimeTickSpacing +
               metrics.horizontalAdvance(tachogramClockText({std::string(), 1}, QLatin1Char('.')));
    }

    // A tick's column or row in the picture, or nothing for a tick outside the plot area.
    std::optional<int> x(double tick) const {
        // The reading goes back to recording time before mapping; only columns from 0 up to, but
        // not including, the width count as inside.
        const double c = tachogram::pixel_of(mapping.x(tick - origin));
        return c >= 0 && c < plot.width() ? std::optional<int>(plot.left() + static_cast<int>(c))
                                          : std::nullopt;
    }
    std::optional<int> y(double v) const {
        const double r = tachogram::pixel_of(mapping.y(v));
        return r >= 0 && r < plot.height() ? std::optional<int>(plot.top() + static_cast<int>(r))
                                           : std::nullopt;
    }

    QRect plot;
    Mapping mapping;
    bool clock;
    double origin;  // what the time axis reads at the start of the recording
    QFontMetrics fm;
    Ticks time;
    Ticks interval;
    QChar decimalPoint;
};

void paintGrid(QPainter& painter, const Axes& axes) {
    const QRect& plot = axes.plot;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kGrid, 0));
    for (int k = 0; k < axes.time.count; ++k) {
        if (const auto x = axes.x(axes.time.at(k))) {
            painter.drawLine(*x, plot.top(), *x, plot.bottom());
        }
    }
    for (int k = 0; k < axes.interval.count; ++k) {
        if (const auto y = axes.y(axes.interval.at(k))) {
            painter.drawLine(plot.left(), *y, plot.right(), *y);
        }
    }
}

void paintTimeAxis(QPainter& painter, const Axes& axes) {
    const QRect& plot = axes.plot;
    const QFontMetrics& fm = axes.fm;
    // One format for every label, chosen from the tick step (and, for elapsed time, the visible
    // range), so that all labels share one precision.
    const tachogram::TimeFormat format =
        axes.clock ? tachogram::clock_format(axes.time.step)
                   : tachogram::time_format(axes.time.step, axes.mapping.view().time);
    // The frame's bottom edge lies at bottom()+1, so ticks run kTick pixels down from bottom()+2,
    // and labels start a gap below the ticks.
    const int labelTop = plot.bottom() + 2 + kTick + kGap;
    for (int k = 0; k < axes.time.count; ++k) {
        const double t = axes.time.at(k);
        const auto x = axes.x(t);
        if (!x) {
            continue;
        }
        painter.setPen(kFrame);
        painter.drawLine(*x, plot.bottom() + 2, *x, plot.bottom() + 1 + kTick);
        const QString label =
            axes.clock ? tachogramClockText(tachogram::clock_text(t, format), axes.decimalPoint)
                       : tachogramText(tachogram::time_text(t, format), axes.decimalPoint);
        painter.setPen(kText);
        painter.drawText(QPoint(*x - fm.horizontalAdvance(label) / 2, labelTop + fm.ascent()),
                         label);
    }
    const QString title = QString::fromUtf8(axes.clock ? text::kClockAxis : text::kTimeAxis)
                              .arg(QLatin1String(tachogram::time_format_name(format)));
    painter.drawText(QPoint(plot.center().x() - fm.horizontalAdvance(title) / 2,
                            labelTop + fm.height() + kGap + fm.ascent()),
                     title);
}

void paintIntervalAxis(QPainter& painter, const Axes& axes) {
    const QRect& plot = axes.plot;
    const QFontMetrics& fm = axes.fm;
    for (int k = 0; k < axes.interval.count; ++k) {
        const double v = axes.interval.at(k);
        const auto y = axes.y(v);
        if (!y) {
            continue;
        }
        painter.setPen(kFrame);
        // Ticks run left from left()-2, one pixel clear of the frame's left edge at left()-1.
        painter.drawLine(plot.left() - 2, *y, plot.left() - 1 - kTick, *y);
        const QString label =
            tachogramText(tachogram::interval_tick_text(v, axes.interval.step), axes.decimalPoint);
        painter.setPen(kText);
        // Right-aligned a gap to the left of the tick, with the baseline set so that the middle of
        // the text lies on the tick's row.
        painter.drawText(QPoint(plot.left() - 2 - kTick - kGap - fm.horizontalAdvance(label),
                                *y - fm.height() / 2 + fm.ascent()),
                         label);
    }
    const QString title = QString::fromUtf8(text::kIntervalAxis);
    painter.save();
    // The origin moves to where the title's baseline starts, half the title's width below the
    // plot's middle; turned a quarter anticlockwise, the text reads upward, centred on the plot.
    painter.translate(kMargin + fm.ascent(), plot.center().y() + fm.horizontalAdvance(title) / 2);
    painter.rotate(-90);
    painter.drawText(QPoint(0, 0), title);
    painter.restore();
}

void drawLines(QPainter& painter, const std::vector<tachogram::PixelLine>& segments,
               const QColor& color) {
    if (segments.empty()) {
        return;
    }
    std::vector<QLineF> lines;
    lines.reserve(segments.size());
    for (const auto& l : segments) {
        lines.emplace_back(l.x1, l.y1, l.x2, l.y2);
    }
    painter.setPen(QPen(color, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
}

}  // namespace

// Each '.' becomes decimalPoint, e.g. '1:02.5' with ',' gives '1:02,5'; with '.' the text stays as
// it is.
QString tachogramText(const std::string& text, QChar decimalPoint) {
    QString s = QString::fromStdString(text);
    if (decimalPoint != QLatin1Char('.')) {
        s.replace(QLatin1Char('.'), decimalPoint);
    }
    return s;
}

QColor tachogramClassColor(int code) {
    // Only the low three bits index the eight listed colours, so every code maps to one of them;
    // e.g. 10 gives the colour at 2.
    return kClassColors[static_cast<std::size_t>(code & 7)];
}

QColor tachogramLineColor() {
    return QColor(160, 174, 205);
}

QColor tachogramBandColor() {
    return QColor(196, 206, 232);
}

QString tachogramClockText(const tachogram::ClockText& text, QChar decimalPoint) {
    const QString time = tachogramText(text.time, decimalPoint);
    if (text.day == 0) {
        return time;
    }
    // A later day gets '+', and an earlier day keeps the '-' of its number: day 1 gives '+1', day
    // -1 gives '-1'.
    const QString day = (text.day > 0 ? QStringLiteral("+") : QString()) +
                        QString::number(static_cast<qlonglong>(text.day));
    return QString::fromUtf8(text::kClockOnLaterDay).arg(time, day);
}

QString tachogramReadoutTime(const Series& series, double ms, QChar decimalPoint) {
    // With a known start, the readout is clock time in a fixed hours-minutes-seconds format rather
    // than the axis's format; otherwise it is elapsed time.
    if (const auto start = series.start_of_day_ms()) {
        const tachogram::TimeFormat format{tachogram::TimeStyle::HoursMinutesSeconds, 1};
        return tachogramClockText(tachogram::clock_text(*start + ms, format), decimalPoint);
    }
    return tachogramText(tachogram::readout_time_text(ms), decimalPoint);
}

QStringList tachogramLegendTexts(const Series& series, bool fullIntervalRange) {
    QStringList texts;
    for (const LegendItem& item : legendItems(series, fullIntervalRange)) {
        texts << item.text;
    }
    return texts;
}

QRect tachogramPlotArea(QSize size, const Series& series, const TachogramStyle& style) {
    // The same layout as paintTachogram at this size, so the rectangle matches the one painted; it
    // is null when there is no room.
    return layoutOf(size, series, style).plot;
}

void paintTachogramLayers(QPainter& painter, const QRect& plot, const Layers& layers) {
    painter.save();
    // The layers are in plot-local pixels, hence the translation; the clip serves raster painters,
    // and area cuts each rectangle for painters that ignore the clip.
    painter.setClipRect(plot);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(plot.topLeft());
    const QRect area(QPoint(0, 0), plot.size());

    // Back to front: the interval line, the bands, the mean in the normal beats' colour, then each
    // class's dots and marks in kPaintOrder, so later classes cover earlier ones.
    fillRects(painter, layers.line_spans, tachogramLineColor(), area);
    drawLines(painter, layers.line_segments, tachogramLineColor());
    fillRects(painter, layers.bands, tachogramBandColor(), area);
    const QColor normal = tachogramClassColor(static_cast<int>(recording::BeatClass::Normal));
    fillRects(painter, layers.mean_spans, normal, area);
    drawLines(painter, layers.mean_segments, normal);
    for (const int code : tachogram::kPaintOrder) {
        const auto k = static_cast<std::size_t>(code);
        fillRects(painter, layers.dots[k], tachogramClassColor(code), area);
        fillRects(painter, layers.marks[k], tachogramClassColor(code), area);
    }
    painter.restore();
}

void paintTachogram(QPainter& painter, QSize size, const Series& series, const ViewRange& view,
                    tachogram::Decimator& decimator, const TachogramStyle& style) {
    painter.save();
    painter.setFont(style.font);
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    const Layout layout = layoutOf(size, series, style);
    paintLegend(painter, layout.legend, QFontMetrics(style.font));
    if (!layout.plot.isEmpty()) {
        // The grid is drawn before the data so the data covers it; the frame and the axes come
        // after, outside the plot.
        const Axes axes(layout.plot, series, view, style);
        paintGrid(painter, axes);
        if (series.plotted_count() > 0) {
            // The decimator runs only when there is something to plot, on a Mapping built from the
            // same view and plot size as Axes.
            paintTachogramLayers(painter, layout.plot,
                                 decimator.decimate(series, Mapping(view, layout.plot.width(),
                                                                    layout.plot.height())));
        }
        painter.setPen(QPen(kFrame, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(layout.plot.adjusted(-1, -1, 0, 0));
        paintTimeAxis(painter, axes);
        paintIntervalAxis(painter, axes);
        // A plot with nothing on it says why.
        if (series.plotted_count() == 0) {
            const QString note =
                QString::fromUtf8(series.size() == 0 ? text::kNoBeats : text::kNothingPlottable);
            painter.setPen(kNote);
            painter.drawText(layout.plot, Qt::AlignCenter, note);
        }
    }
    painter.restore();
}

}  // namespace rr::ui
