#pragma once

// The two plots of the HRV window as one picture: above, the mean power spectrum of the
// spectral segments with the VLF, LF and HF bands shaded; below, each segment's mean NN
// interval and LF/HF along the recording. The same painting for the window and the PNG
// export, so that what is saved is what was on the screen.

#include <QChar>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "hrv/analyser.h"

class QPainter;

namespace rr::ui {

/// How the picture reads besides its data (as for the tachogram).
struct HrvStyle {
    QFont font;
    QChar decimalPoint = QLatin1Char('.');
};

/// The shade of a band: 0 VLF, 1 LF, 2 HF.
QColor hrvBandColor(int band);
QColor hrvSpectrumColor();
QColor hrvMeanNnColor();
QColor hrvLfHfColor();

/// The plot areas of the spectrum and of the trend in a picture of `size`; empty when the
/// picture is too small to hold them.
QRect hrvSpectrumArea(QSize size, const HrvStyle& style);
QRect hrvTrendArea(QSize size, const HrvStyle& style);

/// The x of frequency `hz` in the spectrum's area `area` (0 .. 0.4 Hz across).
double hrvFrequencyX(const QRect& area, double hz);

/// The trend's time ticks over `spanS` seconds from the start, at most about `room` of them:
/// each tick's seconds from the start and its label. Steps of minutes or hours that divide a
/// day, or whole days; on the clock where the start's time of day is known ("h:mm", with
/// the day counted from the first, "0:00 (+1日)"), otherwise the time elapsed ("h:mm").
std::vector<std::pair<double, QString>> hrvTimeTicks(double spanS,
                                                     std::optional<double> startOfDayS, int room);

/// The whole picture of `size` at the painter's origin. `startOfDayS` is the time of day of
/// the recording's start, where its patient record gives one: the trend's time axis then
/// shows clock times, otherwise the time elapsed.
void paintHrvPlots(QPainter& painter, QSize size, const rr::hrv::Analysis& analysis,
                   std::optional<double> startOfDayS, const HrvStyle& style);

}  // namespace rr::ui
