#pragma once

// The design lays both windows out in pixels for a screen of 120 pixels per inch and names
// Windows faces for their texts. DesignLayout turns those pixels into this display's, and
// the font helpers give each design face the metric-compatible face that stands in for it.

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

#include "ui/design_scale.h"

class QWidget;

namespace rr::ui {

/// The design's faces: the serif of the main window's labels and options, and the
/// proportional Gothic of the status bar and the About box.
inline constexpr char kSerifFace[] = "Times New Roman";
inline constexpr char kGothicFace[] = "ＭＳ Ｐゴシック";

/// Names the faces that stand in for the design's faces where they are missing (Linux, a
/// Windows without Japanese fonts): Liberation Serif, which has the same metrics as the
/// serif, and IPAPGothic or Windows' own Japanese faces for the Gothic, so that the windows
/// do not depend on what the system's fallback happens to choose.
void installFontStandIns();

/// `face` at `pixels` (at least 1) pixels high.
QFont pixelFont(const QString& face, int pixels);

/// The primary screen's pixels per inch; the design's 120 when there is no screen.
int primaryPixelsPerInch();

/// The design's pixels on this display. A window is scaled once, when it is created: its
/// font grows or shrinks by pixels per inch over 120, and when the height of a line in that
/// font is no longer the design's, every edge and every font size follows the new height
/// over the design's.
class DesignLayout {
public:
    /// The design's own pixels, unscaled.
    DesignLayout() = default;
    explicit DesignLayout(DesignScale scale) : scale_(scale) {}

    /// The layout for a display of `pixelsPerInch`, measured on `face` at `designPixels`,
    /// whose text height at the design resolution is `designTextHeight`.
    static DesignLayout forDisplay(int pixelsPerInch, const QString& face, int designPixels,
                                   int designTextHeight);

    const DesignScale& scale() const { return scale_; }
    int operator()(int v) const { return scale_(v); }
    /// The scaled length of [start, start + length): edges are scaled, not sizes, so that
    /// neighbours that touch at design still touch.
    int extent(int start, int length) const { return scale_.extent(start, length); }
    QPoint point(int left, int top) const { return {scale_(left), scale_(top)}; }
    QRect rect(const QRect& design) const;
    /// Puts `w` at the scaled design rectangle.
    void place(QWidget* w, const QRect& design) const;
    /// `face` at the scaled size of `designPixels`.
    QFont font(const QString& face, int designPixels) const;

private:
    DesignScale scale_;
};

}  // namespace rr::ui
