#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "recording/recording.h"

namespace rr::display {

/// Integer rule: decimal, "-" before a negative value, nothing else ("-32768", "2147483647").
std::string integer_text(std::int32_t v);

/// Real rule: the exact value of the 32-bit float, 15 significant digits after rounding to
/// 18, fixed notation for decimal exponents -3..15 and "d.dddE-5" otherwise; "0" for both
/// zeros, "INF" and "NAN" without sign (a signalling NaN too). `decimal_separator` is the
/// user's (the window reads it from the locale; the command line uses "."), written as UTF-8;
/// a value that is no Unicode scalar value, or NUL, is taken as ".". Decided on the bits
/// alone: no floating-point exception is raised and the floating-point environment is not
/// consulted.
std::string real_text(float v, char32_t decimal_separator = U'.');

/// One shown field: its name in the Recording and its value by its rule. Text fields give
/// their raw bytes up to the first NUL, unconverted (the caller decodes them for display).
struct FieldValue {
    std::string_view name;
    std::string value;
};

/// The 14 header fields in file order (reserved_indicator ... del_mar_applications).
std::array<FieldValue, 14> header_values(const recording::RecordingHeader& h,
                                         char32_t decimal_separator = U'.');

/// The 23 patient fields in file order (report ... h_phone).
std::array<FieldValue, 23> patient_values(const recording::PatientInfo& p);

}  // namespace rr::display
