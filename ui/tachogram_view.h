#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <memory>

#include "tachogram/tachogram_plot.h"
#include "tachogram/tachogram_series.h"
#include "ui/tachogram_paint.h"

class QRubberBand;

namespace rr::ui {

/// The tachogram plot, painted by tachogram_paint from a Series: the wheel zooms the time
/// axis about the cursor, a drag pans, Shift and a drag frame a region to zoom to, a double
/// click shows everything. Tells what lies under the cursor through readoutChanged().
class TachogramView : public QWidget {
    Q_OBJECT

public:
    explicit TachogramView(QWidget* parent = nullptr);
    ~TachogramView() override;

    /// Plots `series` and shows all of it.
    void setSeries(std::shared_ptr<const tachogram::Series> series);
    const tachogram::Series& series() const { return *series_; }

    const tachogram::ViewRange& viewRange() const { return view_; }
    /// Shows `view`, kept within the series' bounds and minimum spans.
    void setViewRange(const tachogram::ViewRange& view);
    /// Whether the interval axis shows every interval rather than the robust range.
    bool fullIntervalRange() const { return fullIntervalRange_; }

    /// The decimal point of the numbers on the plot and in the read-out.
    void setDecimalPoint(QChar point);

    /// The plot area in the widget's coordinates.
    QRect plotArea() const;
    /// The view's pixel mapping on the plot area.
    tachogram::Mapping mapping() const;

    /// The picture at the widget's size, as the widget shows it without a rubber band.
    QImage picture() const;
    /// Paints that picture into `painter` at `size` (an SVG generator of the widget's size).
    void paintPicture(QPainter& painter, QSize size) const;

    /// The status-bar text for the cursor at `pos` (widget coordinates): its time and
    /// interval, and the beat under it; empty outside the plot area.
    QString readoutAt(QPointF pos) const;

public slots:
    /// Every beat across; upwards the robust range, or every interval when the full range
    /// is chosen.
    void showAll();
    /// Chooses between the robust and the full interval range, keeping the time axis.
    void setFullIntervalRange(bool full);

signals:
    void readoutChanged(const QString& text);
    void viewRangeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum class Drag { None, Pan, Band };

    TachogramStyle style() const;
    // The plot position of a widget position, at pixel centres: the pixel the cursor is on.
    QPointF plotPosition(QPointF pos) const;
    void changeView(const tachogram::ViewRange& view);
    void updateReadout(QPointF pos);

    std::shared_ptr<const tachogram::Series> series_;
    tachogram::ViewRange view_;
    bool fullIntervalRange_ = false;
    QChar decimalPoint_ = QLatin1Char('.');
    mutable tachogram::Decimator decimator_;
    Drag drag_ = Drag::None;
    QPointF dragLast_;
    QPoint bandOrigin_;
    QRubberBand* band_ = nullptr;
};

}  // namespace rr::ui
