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
constexpr int kGap = 6;  // between texts and the frame
constexpr int kTickLength = 4;
constexpr double kDaySeconds = 86400.0;

QString str(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// About `wanted` ticks over [lo, hi] at 1, 2 or 5 times a power of ten.
double tickStep(double lo, double hi, int wanted) {
    const double raw = (hi - lo) / std::max(wanted, 1);
    if (!(raw > 0) || !std::isfinite(raw)) {
        return 1.0;
    }
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    return 10.0 * power;
}

std::vector<double> ticks(double lo, double hi, double step) {
    std::vector<double> out;
    for (double v = std::ceil(lo / step - 1e-9) * step; v <= hi + step * 1e-9; v += step) {
        out.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    }
    return out;
}

QString number(double v, double step, QChar point) {
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    QString s = QString::number(v, 'f', decimals);
    return s.replace(QLatin1Char('.'), point);
}

QString clockText(double seconds) {
    const auto minutes = static_cast<long long>(std::floor(seconds / 60.0 + 1e-9));
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

struct Axis {
    double lo = 0;
    double hi = 1;
    // The pixel of `v` between `from` (at lo) and `to` (at hi).
    double at(double v, double from, double to) const {
        return from + (v - lo) / (hi - lo) * (to - from);
    }
};

// Each half of the picture: its frame inside margins for the title, tick labels and axis
// titles.
QRect plotIn(const QRect& half, const QFontMetrics& fm) {
    const int line = fm.height();
    const int left = fm.horizontalAdvance(QStringLiteral("00000")) + kGap + line + kGap;
    const int right = fm.horizontalAdvance(QStringLiteral("00.0")) + kGap + line + kGap;
    const QRect r = half.adjusted(left, line + 2 * kGap, -right, -(2 * line + 2 * kGap));
    return r.width() > 20 && r.height() > 20 ? r : QRect();
}

QRect topHalf(QSize size) {
    return QRect(0, 0, size.width(), size.height() / 2);
}

QRect bottomHalf(QSize size) {
    return QRect(0, size.height() / 2, size.width(), size.height() - size.height() / 2);
}

void drawNote(QPainter& p, const QRect& area, const QString& text) {
    p.setPen(Qt::darkGray);
    p.drawText(area, Qt::AlignCenter, text);
}

void drawFrameAndTitle(QPainter& p, const QRect& plot, const QRect& half, const QString& title) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot.adjusted(0, 0, -1, -1));
    p.drawText(QRect(plot.left(), half.top() + kGap, plot.width(), p.fontMetrics().height()),
               Qt::AlignLeft | Qt::AlignVCenter, title);
}

void drawVerticalTitle(QPainter& p, const QString& text, int x, const QRect& plot, bool left) {
    p.save();
    p.translate(x, plot.center().y());
    p.rotate(left ? -90 : 90);
    p.drawText(QRect(-plot.height() / 2, -p.fontMetrics().height() / 2, plot.height(),
                     p.fontMetrics().height()),
               Qt::AlignCenter, text);
    p.restore();
}

void paintSpectrum(QPainter& p, const QRect& half, const QRect& plot,
                   const rr::hrv::Analysis& analysis, const HrvStyle& style) {
    const QFontMetrics fm = p.fontMetrics();
    if (!analysis.mean_power) {
        drawFrameAndTitle(p, plot, half, str(text::kSpectrumTitle));
        drawNote(p, plot, str(text::kNoSpectrum));
        return;
    }
    const rr::hrv::Spectrum& power = *analysis.mean_power;
    const double top = *std::max_element(power.begin(), power.end());
    const Axis x{0.0, kMaxHz};
    const Axis y{0.0, top > 0 && std::isfinite(top) ? top * 1.1 : 1.0};
    auto px = [&](double hz) { return x.at(hz, plot.left(), plot.right() + 1); };
    auto py = [&](double v) { return y.at(v, plot.bottom() + 1, plot.top()); };

    // The bands, each from half a bin before its first to half a bin after its last.
    const rr::hrv::Band bands[] = {rr::hrv::kVlf, rr::hrv::kLf, rr::hrv::kHf};
    const char* names[] = {"VLF", "LF", "HF"};
    for (int b = 0; b < 3; ++b) {
        const double lo = (bands[b].first - 0.5) / rr::hrv::kBinsPerHz;
        const double hi = std::min((bands[b].last + 0.5) / rr::hrv::kBinsPerHz, kMaxHz);
        const QRectF shade(QPointF(px(lo), plot.top()), QPointF(px(hi), plot.bottom() + 1));
        p.fillRect(shade, hrvBandColor(b));
        p.setPen(Qt::darkGray);
        p.drawText(shade.adjusted(0, kGap, 0, 0).toRect(), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromLatin1(names[b]));
    }

    // The grid and ticks.
    const double xs = tickStep(x.lo, x.hi, 8);
    const double ys = tickStep(y.lo, y.hi, 5);
    for (const double v : ticks(x.lo, x.hi, xs)) {
        const int at = static_cast<int>(std::lround(px(v)));
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(at, plot.bottom(), at, plot.bottom() + kTickLength);
        const QString t = number(v, xs, style.decimalPoint);
        const int w = fm.horizontalAdvance(t);
        p.drawText(QRect(at - w, plot.bottom() + kTickLength, 2 * w, fm.height()), Qt::AlignCenter,
                   t);
    }
    for (const double v : ticks(y.lo, y.hi, ys)) {
        const int at = static_cast<int>(std::lround(py(v)));
        p.setPen(QPen(QColor(0, 0, 0, 40), 1));
        p.drawLine(plot.left(), at, plot.right(), at);
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(plot.left() - kTickLength, at, plot.left(), at);
        p.drawText(QRect(half.left(), at - fm.height() / 2,
                         plot.left() - kTickLength - 2 - half.left(), fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, number(v, ys, style.decimalPoint));
    }

    // The spectrum: bins 1 .. 480 joined.
    QPainterPath path;
    for (int j = 1; j <= rr::hrv::kSpectrumBins; ++j) {
        const QPointF at(px(j / rr::hrv::kBinsPerHz), py(power[static_cast<std::size_t>(j - 1)]));
        if (j == 1) {
            path.moveTo(at);
        } else {
            path.lineTo(at);
        }
    }
    p.save();
    p.setClipRect(plot);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(hrvSpectrumColor(), 1.5));
    p.drawPath(path);
    p.restore();

    drawFrameAndTitle(p, plot, half, str(text::kSpectrumTitle));
    p.setPen(Qt::black);
    p.drawText(
        QRect(plot.left(), plot.bottom() + kTickLength + fm.height(), plot.width(), fm.height()),
        Qt::AlignCenter, str(text::kFrequencyAxis));
    drawVerticalTitle(p, str(text::kPowerAxis), half.left() + kGap + fm.height() / 2, plot, true);
}

// Lines through the values of successive segments, broken where one has none.
void drawBrokenLine(QPainter& p, const std::vector<std::optional<QPointF>>& points,
                    const QColor& color, bool dots) {
    p.setPen(QPen(color, 1.5));
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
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

void paintTrend(QPainter& p, const QRect& half, const QRect& plot,
                const rr::hrv::Analysis& analysis, std::optional<double> startOfDayS,
                const HrvStyle& style) {
    const QFontMetrics fm = p.fontMetrics();
    const auto& segments = analysis.segments;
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
    if (segments.empty() || !(nnLo <= nnHi)) {
        drawFrameAndTitle(p, plot, half, str(text::kTrendTitle));
        drawNote(p, plot, str(text::kNoSegments));
        return;
    }
    const double pad = std::max((nnHi - nnLo) * 0.1, 10.0);
    const Axis x{0.0, static_cast<double>(segments.size()) * rr::hrv::kSegmentSeconds};
    const Axis nn{std::max(nnLo - pad, 0.0), nnHi + pad};
    const Axis ratio{0.0, ratioHi > 0 && std::isfinite(ratioHi) ? ratioHi * 1.1 : 1.0};
    auto px = [&](double s) { return x.at(s, plot.left(), plot.right() + 1); };

    const int room =
        std::max(2, plot.width() / (fm.horizontalAdvance(QStringLiteral("00:00 (+0日)")) + 20));
    for (const auto& [v, t] : hrvTimeTicks(x.hi, startOfDayS, room)) {
        const int at = static_cast<int>(std::lround(px(v)));
        p.setPen(QPen(QColor(0, 0, 0, 40), 1));
        p.drawLine(at, plot.top(), at, plot.bottom());
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(at, plot.bottom(), at, plot.bottom() + kTickLength);
        const int w = fm.horizontalAdvance(t);
        p.drawText(QRect(at - w, plot.bottom() + kTickLength, 2 * w, fm.height()), Qt::AlignCenter,
                   t);
    }
    const double ns = tickStep(nn.lo, nn.hi, 5);
    for (const double v : ticks(nn.lo, nn.hi, ns)) {
        const int at = static_cast<int>(std::lround(nn.at(v, plot.bottom() + 1, plot.top())));
        p.setPen(QPen(hrvMeanNnColor(), 1));
        p.drawLine(plot.left() - kTickLength, at, plot.left(), at);
        p.drawText(QRect(half.left(), at - fm.height() / 2,
                         plot.left() - kTickLength - 2 - half.left(), fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, number(v, ns, style.decimalPoint));
    }
    const double rs = tickStep(ratio.lo, ratio.hi, 5);
    for (const double v : ticks(ratio.lo, ratio.hi, rs)) {
        const int at = static_cast<int>(std::lround(ratio.at(v, plot.bottom() + 1, plot.top())));
        p.setPen(QPen(hrvLfHfColor(), 1));
        p.drawLine(plot.right(), at, plot.right() + kTickLength, at);
        p.drawText(QRect(plot.right() + kTickLength + 2, at - fm.height() / 2,
                         half.right() - plot.right(), fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, number(v, rs, style.decimalPoint));
    }

    std::vector<std::optional<QPointF>> nnPoints;
    std::vector<std::optional<QPointF>> ratioPoints;
    for (const auto& s : segments) {
        const double mid = px(s.start_s + rr::hrv::kSegmentSeconds / 2);
        nnPoints.push_back(
            s.mean_nn_ms
                ? std::optional(QPointF(mid, nn.at(*s.mean_nn_ms, plot.bottom() + 1, plot.top())))
                : std::nullopt);
        ratioPoints.push_back(
            s.lf_hf ? std::optional(QPointF(mid, ratio.at(*s.lf_hf, plot.bottom() + 1, plot.top())))
                    : std::nullopt);
    }
    p.save();
    p.setClipRect(plot);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Dots for each segment's LF/HF where they stand apart.
    const bool dots = plot.width() >= 4 * static_cast<int>(segments.size());
    drawBrokenLine(p, ratioPoints, hrvLfHfColor(), dots);
    drawBrokenLine(p, nnPoints, hrvMeanNnColor(), false);
    p.restore();

    drawFrameAndTitle(p, plot, half, str(text::kTrendTitle));
    p.setPen(Qt::black);
    p.drawText(
        QRect(plot.left(), plot.bottom() + kTickLength + fm.height(), plot.width(), fm.height()),
        Qt::AlignCenter, str(startOfDayS ? text::kTrendClockAxis : text::kTrendElapsedAxis));
    p.setPen(hrvMeanNnColor());
    drawVerticalTitle(p, str(text::kMeanNnAxis), half.left() + kGap + fm.height() / 2, plot, true);
    p.setPen(hrvLfHfColor());
    drawVerticalTitle(p, str(text::kLfHfAxis), half.right() - kGap - fm.height() / 2, plot, false);
}

}  // namespace

std::vector<std::pair<double, QString>> hrvTimeTicks(double spanS,
                                                     std::optional<double> startOfDayS, int room) {
    const double offset = startOfDayS.value_or(0.0);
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
        step = kDaySeconds * std::ceil(wanted / kDaySeconds);
    }
    std::vector<std::pair<double, QString>> out;
    for (double v = std::ceil(offset / step) * step - offset; v <= spanS + 1e-6; v += step) {
        QString t;
        if (startOfDayS) {
            const double clock = v + offset;
            const auto day = static_cast<long long>(std::floor(clock / kDaySeconds + 1e-9));
            t = clockText(clock - static_cast<double>(day) * kDaySeconds);
            if (day > 0) {
                t = str(text::kOnLaterDay).arg(t, QStringLiteral("+%1").arg(day));
            }
        } else {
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
    return Axis{0.0, kMaxHz}.at(hz, area.left(), area.right() + 1);
}

void paintHrvPlots(QPainter& painter, QSize size, const rr::hrv::Analysis& analysis,
                   std::optional<double> startOfDayS, const HrvStyle& style) {
    painter.save();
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
