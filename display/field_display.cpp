#include "display/field_display.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <system_error>

namespace rr::display {
namespace {

// A 32-bit real, taken apart on its bits: sign, 8 exponent bits, 23 fraction bits.
constexpr std::uint32_t kSignBit = 0x8000'0000u;
constexpr std::uint32_t kExponentMask = 0x7F80'0000u;
constexpr std::uint32_t kFractionMask = 0x007F'FFFFu;
constexpr int kFractionBits = 23;
// The value of a normal float is (2^23 + fraction) * 2^(biased exponent - 150); a
// subnormal (biased exponent 0) is fraction * 2^-149.
constexpr int kExponentOffset = 150;

// Digits kept after the first rounding, and digits shown after the second.
constexpr int kRoundedDigits = 18;
constexpr int kShownDigits = 15;

// Decimal exponents E (value = 0.d1d2... x 10^E) shown in fixed notation.
constexpr int kFixedMinExponent = -3;
constexpr int kFixedMaxExponent = 15;

void append_utf8(std::string& out, char32_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    const bool scalar = u != 0 && u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF);
    if (!scalar) {
        out += '.';
    } else if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// The exact magnitude of a finite, non-zero float as a double, built from the bits with
// integer arithmetic and an exact scaling, so that no float operand ever meets the
// floating-point unit (a flush-to-zero mode could otherwise lose a subnormal).
double exact_magnitude(std::uint32_t bits) {
    const auto biased = static_cast<int>((bits & kExponentMask) >> kFractionBits);
    std::uint32_t significand = bits & kFractionMask;
    int exponent = 1 - kExponentOffset;
    if (biased != 0) {
        significand |= 1u << kFractionBits;
        exponent = biased - kExponentOffset;
    }
    return std::ldexp(static_cast<double>(significand), exponent);
}

// A decimal value 0.d1d2... x 10^exponent; `digits` never starts with '0'.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// 18 significant digits, rounded to nearest with ties to even, of the exact value of a
// finite, non-zero float's magnitude.
Decimal rounded_digits(std::uint32_t magnitude_bits) {
    // "d.ddddddddddddddddde[+-]xx".
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, exact_magnitude(magnitude_bits),
                                 std::chars_format::scientific, kRoundedDigits - 1);
    char* const e = std::find(buf, r.ptr, 'e');
    Decimal d;
    d.digits += buf[0];
    d.digits.append(buf + 2, e);
    int sci_exponent = 0;
    const char* exp_begin = e + 1;
    if (*exp_begin == '+') {
        ++exp_begin;
    }
    std::from_chars(exp_begin, r.ptr, sci_exponent);
    d.exponent = sci_exponent + 1;
    return d;
}

// Keeps 15 of the 18 digits, rounding half up: a value halfway between two 15-digit values
// goes away from zero. Trailing zeros go.
void keep_shown_digits(Decimal& d) {
    const bool round_up = d.digits[kShownDigits] >= '5';
    d.digits.resize(kShownDigits);
    if (round_up) {
        auto i = d.digits.size();
        while (i > 0 && d.digits[i - 1] == '9') {
            d.digits[--i] = '0';
        }
        if (i == 0) {
            d.digits = "1";
            ++d.exponent;
        } else {
            ++d.digits[i - 1];
        }
    }
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
}

// Fixed notation for exponents from -3 to 15 ("0.00123", "1234.5", "1000"), otherwise
// one digit before the separator and a decimal exponent ("1.5E-5", "1E20").
void append_decimal(std::string& out, const Decimal& d, char32_t decimal_separator) {
    const std::string& digits = d.digits;
    const int exponent = d.exponent;
    const auto n = static_cast<int>(digits.size());
    if (exponent >= kFixedMinExponent && exponent <= kFixedMaxExponent) {
        if (exponent <= 0) {
            out += '0';
            append_utf8(out, decimal_separator);
            out.append(static_cast<std::size_t>(-exponent), '0');
            out += digits;
        } else if (n <= exponent) {
            out += digits;
            out.append(static_cast<std::size_t>(exponent - n), '0');
        } else {
            out.append(digits, 0, static_cast<std::size_t>(exponent));
            append_utf8(out, decimal_separator);
            out.append(digits, static_cast<std::size_t>(exponent));
        }
    } else {
        out += digits[0];
        if (n > 1) {
            append_utf8(out, decimal_separator);
            out.append(digits, 1);
        }
        out += 'E';
        out += integer_text(exponent - 1);
    }
}

}  // namespace

std::string integer_text(std::int32_t v) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return {buf, r.ptr};
}

std::string real_text(float v, char32_t decimal_separator) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    const std::uint32_t magnitude_bits = bits & ~kSignBit;
    if ((magnitude_bits & kExponentMask) == kExponentMask) {
        return (magnitude_bits & kFractionMask) == 0 ? "INF" : "NAN";
    }
    if (magnitude_bits == 0) {
        return "0";
    }
    Decimal d = rounded_digits(magnitude_bits);
    keep_shown_digits(d);
    std::string out;
    if ((bits & kSignBit) != 0) {
        out += '-';
    }
    append_decimal(out, d, decimal_separator);
    return out;
}

std::array<FieldValue, 14> header_values(const recording::RecordingHeader& h,
                                         char32_t decimal_separator) {
    const auto text = [](std::string_view s) { return std::string(s); };
    return {{
        {"reserved_indicator", text(h.reserved_indicator.text())},
        {"heading_size", integer_text(h.heading_size)},
        {"creator_name", text(h.creator_name.text())},
        {"creator_revision", text(h.creator_revision.text())},
        {"modifier_name", text(h.modifier_name.text())},
        {"modifier_revision", text(h.modifier_revision.text())},
        {"rr_sampling_freq", real_text(h.rr_sampling_freq, decimal_separator)},
        {"ms_per_rr_unit", real_text(h.ms_per_rr_unit, decimal_separator)},
        {"patient_info_offset", integer_text(h.patient_info_offset)},
        {"data_table_offset", integer_text(h.data_table_offset)},
        {"data_table_length", integer_text(h.data_table_length)},
        {"freq_info_offset", integer_text(h.freq_info_offset)},
        {"freq_info_length", integer_text(h.freq_info_length)},
        {"del_mar_applications", text(h.del_mar_applications.text())},
    }};
}

std::array<FieldValue, 23> patient_values(const recording::PatientInfo& p) {
    std::array<FieldValue, 23> out;
    const auto fields = recording::patient_fields(p);
    static_assert(std::tuple_size_v<decltype(fields)> == out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = {recording::kPatientKeys[i], std::string(recording::field_text(fields[i]))};
    }
    return out;
}

}  // namespace rr::display
