#pragma once

// The tachogram as a picture: the same painting for the window, the PNG and SVG export and
// the benchmark, so that what is saved is what was on the screen.

#include <QChar>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <string>

#include "tachogram/tachogram_plot.h"
#include "tachogram/tachogram_series.h"

class QPainter;

namespace rr::ui {

/// The colour of a class's dots, by class code (0..7).
QColor tachogramClassColor(int code);
/// The colour of the thin line that joins successive normal beats.
QColor tachogramLineColor();

/// How a picture reads besides its data: the font of its texts and the decimal point of its
/// numbers (the system's, as on the main window).
struct TachogramStyle {
    QFont font;
    QChar decimalPoint = QLatin1Char('.');
    /// Whether the interval axis was asked to show every interval: the legend then has no
    /// note of beats beyond the default range.
    bool fullIntervalRange = false;
};

/// A text of tachogram_plot (a tick, a time) with `decimalPoint` for its ".".
QString tachogramText(const std::string& text, QChar decimalPoint);

/// A clock time of tachogram_plot with `decimalPoint` for its ".", and its day when it is
/// not the recording's first.
QString tachogramClockText(const tachogram::ClockText& text, QChar decimalPoint);

/// The time of the cursor as the status bar shows it, `ms` from the start of the recording:
/// the time of day where the series knows its start, the time elapsed otherwise.
QString tachogramReadoutTime(const tachogram::Series& series, double ms, QChar decimalPoint);

/// The colours of the normal beats' band and of its mean line, in an overview too crowded
/// for dots.
QColor tachogramBandColor();

/// The legend's entries in order: each class present as its CSV full name and count
/// ("NORMAL 8712"), then the beats not plotted, when there are any ("not plotted 3"), then
/// the note that the default interval range leaves some beats out, unless the full range
/// is shown.
QStringList tachogramLegendTexts(const tachogram::Series& series, bool fullIntervalRange = false);

/// Where the plot area lies in a picture of `size`: below the legend, right of the interval
/// axis's labels, above the time axis's. Empty when the picture is too small to hold one.
QRect tachogramPlotArea(QSize size, const tachogram::Series& series, const TachogramStyle& style);

/// The beats of `layers` on the plot area `plot`: the normal line, then each class's dots
/// and edge marks in paint order, without antialiasing and cut to the area.
void paintTachogramLayers(QPainter& painter, const QRect& plot, const tachogram::Layers& layers);

/// The whole picture of `size` at the painter's origin: white ground, grid, beats, frame,
/// ticks and their labels, axis titles, the legend (each class present with its count, and
/// the beats not plotted), and a note on a plot with nothing to show.
void paintTachogram(QPainter& painter, QSize size, const tachogram::Series& series,
                    const tachogram::ViewRange& view, tachogram::Decimator& decimator,
                    const TachogramStyle& style);

}  // namespace rr::ui
