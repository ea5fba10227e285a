/*
 * Turns mouse and wheel input into view changes over a shared Series and paints through
 * tachogram_paint. Every view change goes through changeView, which drops an unchanged view and
 * otherwise repaints and emits viewRangeChanged. Pointer events then emit readoutChanged with
 * readoutAt's text. Widget positions are moved onto the plot area by plotPosition before they
 * reach pan_view, band_view, zoom_time or beat_at. The screen, the PNG image and an SVG painter
 * all draw through paintPicture, so an export matches the screen.
 */
#include "ui/tachogram_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QWheelEvent>
#include <string>

#include "recording/beat_class.h"
#include "ui/tachogram_strings.h"

namespace rr::ui {

namespace {

// One notch of an ordinary wheel.
constexpr double kAngleDeltaPerNotch = 120.0;

}  // namespace

// series_ starts as an empty Series so that every member can dereference it before setSeries;
// view_ then takes that series' home view.
TachogramView::TachogramView(QWidget* parent)
    : QWidget(parent), series_(std::make_shared<tachogram::Series>()) {
    setObjectName(QStringLiteral("TachogramView"));
    // Tracking lets mouseMoveEvent update the readout with no button held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // paintTachogram lays a white ground over the whole picture, so Qt need not clear the widget
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(240, 160);
    band_ = new QRubberBand(QRubberBand::Rectangle, this);
    band_->hide();
    view_ = series_->home(fullIntervalRange_);
}

TachogramView::~TachogramView() = default;

void TachogramView::setSeries(std::shared_ptr<const tachogram::Series> series) {
    // A null series becomes an empty one, so series_ is never null.
    series_ = series ? std::move(series) : std::make_shared<tachogram::Series>();
    // A drag in progress is dropped: its origin was measured against the old series' mapping.
    drag_ = Drag::None;
    band_->hide();
    showAll();
    // Another recording may well have the same home view: paint it all the same.
    update();
}

void TachogramView::setViewRange(const tachogram::ViewRange& view) {
    // The requested view is clamped to the series' bounds and minimum spans before it is compared
    // and shown.
    changeView(tachogram::clamp_view(*series_, view));
}

void TachogramView::setDecimalPoint(QChar point) {
    decimalPoint_ = point;
    update();
}

void TachogramView::showAll() {
    changeView(series_->home(fullIntervalRange_));
}

void TachogramView::setFullIntervalRange(bool full) {
    fullIntervalRange_ = full;
    update();  // the legend's note on beats beyond the default range comes and goes
    const tachogram::ViewRange home = series_->home(full);
    // The current time span is kept and only the interval span of the new home is taken, clamped
    // again for the current series.
    changeView(tachogram::clamp_view(*series_, {view_.time, home.interval}));
}

void TachogramView::changeView(const tachogram::ViewRange& view) {
    // A pan or zoom already at its limit yields an equal view, which neither repaints nor emits
    // viewRangeChanged.
    if (view == view_) {
        return;
    }
    view_ = view;
    update();
    emit viewRangeChanged();
}

TachogramStyle TachogramView::style() const {
    return {font(), decimalPoint_, fullIntervalRange_};
}

QRect TachogramView::plotArea() const {
    return tachogramPlotArea(size(), *series_, style());
}

tachogram::Mapping TachogramView::mapping() const {
    const QRect plot = plotArea();
    return {view_, plot.width(), plot.height()};
}

QImage TachogramView::picture() const {
    // RGB32 has no alpha. The rubber band is a child widget, so it never appears in this image.
    QImage image(size(), QImage::Format_RGB32);
    QPainter painter(&image);
    paintPicture(painter, size());
    return image;
}

void TachogramView::paintPicture(QPainter& painter, QSize size) const {
    paintTachogram(painter, size, *series_, view_, decimator_, style());
}

void TachogramView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPicture(painter, size());
}

QPointF TachogramView::plotPosition(QPointF pos) const {
    // Moves a widget position onto the centre of a plot pixel: widget x 100 with the plot's left
    // edge at 60 gives 40.5.
    return pos - QPointF(plotArea().topLeft()) + QPointF(0.5, 0.5);
}

QString TachogramView::readoutAt(QPointF pos) const {
    const QRect plot = plotArea();
    // An empty text makes the window clear its status bar.
    if (plot.isEmpty() || !plot.contains(pos.toPoint())) {
        return {};
    }
    const tachogram::Mapping map = mapping();
    const QPointF at = plotPosition(pos);
    // A series with a start of day reads the cursor as a clock time; otherwise it reads as elapsed
    // time.
    const char* readout = series_->start_of_day_ms() ? text::kReadoutClock : text::kReadout;
    QString text = QString::fromUtf8(readout).arg(
        tachogramReadoutTime(*series_, map.time_at(at.x()), decimalPoint_),
        tachogramText(tachogram::interval_tick_text(map.interval_at(at.y()), 0.1), decimalPoint_));
    if (const auto beat = tachogram::beat_at(*series_, map, at.x(), at.y())) {
        const auto name = recording::beat_class_info(series_->beat_class(*beat)).full_name;
        text += QString::fromUtf8(text::kReadoutBeat)
                    .arg(QString::number(static_cast<qulonglong>(*beat) + 1),
                         tachogramText(tachogram::interval_text(series_->interval(*beat)),
                                       decimalPoint_),
                         QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    }
    return text;
}

void TachogramView::updateReadout(QPointF pos) {
    emit readoutChanged(readoutAt(pos));
}

void TachogramView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Shift with the left button frames a band; the left button alone pans.
    if (event->modifiers() & Qt::ShiftModifier) {
        drag_ = Drag::Band;
        bandOrigin_ = event->position().toPoint();
        band_->setGeometry(QRect(bandOrigin_, QSize()));
        band_->show();
    } else {
        drag_ = Drag::Pan;
        dragLast_ = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void TachogramView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (drag_ == Drag::Pan) {
        const QPointF d = pos - dragLast_;
        // dragLast_ moves with each event, so each pan gets only the delta since the previous
        // move.
        dragLast_ = pos;
        changeView(tachogram::pan_view(*series_, mapping(), d.x(), d.y()));
    } else if (drag_ == Drag::Band) {
        band_->setGeometry(QRect(bandOrigin_, pos.toPoint()).normalized());
    }
    updateReadout(pos);
}

void TachogramView::mouseReleaseEvent(QMouseEvent* event) {
    // Other buttons, and a release with no drag started here, go to QWidget.
    if (event->button() != Qt::LeftButton || drag_ == Drag::None) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (drag_ == Drag::Band) {
        band_->hide();
        const QPointF origin = plotPosition(bandOrigin_);
        const QPointF end = plotPosition(event->position());
        // When band_view gives no view, the current view stays.
        if (const auto view = tachogram::band_view(*series_, mapping(), origin.x(), origin.y(),
                                                   end.x(), end.y())) {
            changeView(*view);
        }
    }
    drag_ = Drag::None;
    unsetCursor();
    updateReadout(event->position());
}

void TachogramView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        showAll();
        updateReadout(event->position());
    }
}

void TachogramView::wheelEvent(QWheelEvent* event) {
    // One ordinary notch is 120 units, so a high-resolution step of 60 gives 0.5. Purely
    // horizontal scrolling gives 0 and is ignored, which passes it to the parent.
    const double steps = event->angleDelta().y() / kAngleDeltaPerNotch;
    if (steps == 0.0) {
        event->ignore();
        return;
    }
    const QPointF at = plotPosition(event->position());
    changeView(tachogram::zoom_time(*series_, mapping(), at.x(), steps));
    updateReadout(event->position());
    event->accept();
}

void TachogramView::leaveEvent(QEvent* event) {
    // Leaving the widget clears the readout, as a position outside the plot does.
    emit readoutChanged(QString());
    QWidget::leaveEvent(event);
}

}  // namespace rr::ui
