#pragma once

// The window is laid out in pixels for 120 pixels per inch. On another display it is scaled
// once, when it is created: the window's font is enlarged or reduced by pixels per inch over
// 120, and if the height of "0" in that font is then no longer the design's 22, every edge of
// every component and every font size is multiplied by the new height over 22.

#include <cstdint>

namespace rr::ui {

/// The design resolution and the text height measured there.
inline constexpr int kDesignPixelsPerInch = 120;
inline constexpr int kDesignTextHeight = 22;

/// a * b / c rounded to the nearest integer, halves away from zero (c > 0).
constexpr int mul_div(int a, int b, int c) {
    const std::int64_t p = std::int64_t{a} * b;
    const std::int64_t q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
    return static_cast<int>(q);
}

/// The factor new height over design height. Scaling edges (not sizes) keeps neighbours
/// that touch at design touching after scaling.
struct DesignScale {
    int numerator = kDesignTextHeight;
    int denominator = kDesignTextHeight;

    constexpr int operator()(int v) const { return mul_div(v, numerator, denominator); }
    /// The scaled extent of [start, start + length).
    constexpr int extent(int start, int length) const {
        return (*this)(start + length) - (*this)(start);
    }
    constexpr bool identity() const { return numerator == denominator; }
};

}  // namespace rr::ui
