#include "export/interval_text.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace rr::csv {

namespace {

// The longest fixed text of a finite double: sign, 309 integer digits, point, 4 decimals.
constexpr std::size_t kMaxFixedText = 1 + 309 + 1 + 4;

constexpr std::uint32_t kExponentMask = 0x7F800000u;
constexpr std::uint32_t kFractionMask = 0x007FFFFFu;
constexpr std::uint32_t kQuietBit = 0x00400000u;

}  // namespace

std::string interval_text(double ms) {
    if (std::isnan(ms)) {
        return std::signbit(ms) ? "-NAN" : "+NAN";
    }
    if (std::isinf(ms)) {
        return ms < 0 ? "-INF" : "+INF";
    }
    // to_chars writes the exact binary value rounded half to even at the fourth decimal,
    // with "." whatever the locale. From 1e19 upward it keeps writing every integer digit
    // of the exact value (up to 309 of them) rather than switching to fewer significant
    // digits or an exponent: such a value needs a calibration beyond 2e16 ms per RR unit, no
    // recording carries one, and the whole digits lose nothing.
    char buf[kMaxFixedText];
    const std::to_chars_result r =
        std::to_chars(buf, buf + sizeof buf, ms, std::chars_format::fixed, 4);
    assert(r.ec == std::errc{});  // the buffer holds the fixed text of any finite double
    const char* first = buf;
    const char* const end = r.ptr;
    // A value that rounds to zero is written without its sign: "-0.0000" would read as a
    // different interval to the programs that take the file.
    if (*first == '-' && std::all_of(first + 1, end, [](char c) { return c == '0' || c == '.'; })) {
        ++first;
    }
    return std::string(first, end);
}

double interval_ms(std::int64_t rr_units, float ms_per_rr_unit) {
    if (std::isnan(ms_per_rr_unit)) {
        return static_cast<double>(ms_per_rr_unit);
    }
    // At most 29 + 24 significant bits: the product fits the double's 53 exactly.
    return static_cast<double>(rr_units) * static_cast<double>(ms_per_rr_unit);
}

bool is_invalid_product(std::int64_t rr_interval, float ms_per_rr_unit) {
    // Decided on the bits: converting a signalling NaN to double would itself be the
    // invalid operation this is asked about.
    const auto bits = std::bit_cast<std::uint32_t>(ms_per_rr_unit);
    if ((bits & kExponentMask) != kExponentMask) {
        return false;
    }
    const std::uint32_t fraction = bits & kFractionMask;
    if (fraction == 0) {
        return rr_interval == 0;  // infinity times zero
    }
    return (fraction & kQuietBit) == 0;  // a signalling NaN, whatever the interval
}

double product_ms(std::int64_t rr_units, float ms_per_rr_unit) {
    if (is_invalid_product(rr_units, ms_per_rr_unit)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return interval_ms(rr_units, ms_per_rr_unit);
}

IntervalTexts::IntervalTexts(float ms_per_rr_unit) {
    for (std::size_t i = 0; i < kIntervalValues; ++i) {
        const auto rr = static_cast<std::int64_t>(i);
        invalid[i] = is_invalid_product(rr, ms_per_rr_unit);
        if (!invalid[i]) {
            text[i] = interval_text(interval_ms(rr, ms_per_rr_unit));
        }
    }
}

}  // namespace rr::csv
