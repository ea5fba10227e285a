#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace rr::csv {

/// The text of an exact millisecond value rounded to 4 decimals, half to even on the exact
/// binary value, always with "." and no padding: "781.2500", "0.0000" (also for -0 and
/// values that round to zero), "-781.2500", "+INF", "-INF", "+NAN", "-NAN".
std::string interval_text(double ms);

/// The milliseconds of `rr_units` (a beat's interval, or a sum of intervals below 2^29)
/// times the calibration, held in a double: exact, so the only rounding is that of the text.
/// A NaN calibration gives its own sign to the result, whatever the count. Call only when
/// is_invalid_product() is false.
double interval_ms(std::int64_t rr_units, float ms_per_rr_unit);

/// True when rr_interval * ms_per_rr_unit is an invalid operation: ms_per_rr_unit is a
/// signalling NaN, or it is infinite and the interval is 0. Decided on the bits, no traps.
bool is_invalid_product(std::int64_t rr_interval, float ms_per_rr_unit);

/// A beat's interval, or its time (`rr_units` elapsed), in milliseconds as a double: the
/// value the writers write, or NaN where they meet an invalid operation and stop. For those
/// that take numbers rather than text (the tachogram, the Python module).
double product_ms(std::int64_t rr_units, float ms_per_rr_unit);

/// The interval field holds 9 bits, so an export has at most this many interval texts.
inline constexpr std::size_t kIntervalValues = 512;

/// Each 9-bit interval's text under one calibration, built once per export; `invalid` marks
/// the intervals whose product is an invalid operation (they have no text).
struct IntervalTexts {
    std::array<std::string, kIntervalValues> text;
    std::array<bool, kIntervalValues> invalid{};

    explicit IntervalTexts(float ms_per_rr_unit);
};

}  // namespace rr::csv
