#include "display/field_display.h"

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace rr::display {
namespace {

using recording::Recording;

float from_bits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

template <std::size_t N>
void set_text(recording::TextField<N>& f, std::string_view s) {
    f.bytes.fill('\0');
    std::copy_n(s.begin(), std::min(s.size(), N), f.bytes.begin());
}

// ---- Integer rule -------------------------------------------------------------------------

TEST(IntegerText, DecimalWithMinusAndNothingElse) {
    EXPECT_EQ(integer_text(0), "0");
    EXPECT_EQ(integer_text(7), "7");
    EXPECT_EQ(integer_text(-1), "-1");
    EXPECT_EQ(integer_text(1000000), "1000000");  // no grouping
    EXPECT_EQ(integer_text(-32768), "-32768");
    EXPECT_EQ(integer_text(std::numeric_limits<std::int32_t>::min()), "-2147483648");
    EXPECT_EQ(integer_text(std::numeric_limits<std::int32_t>::max()), "2147483647");
}

// ---- Real rule: fixed cases ---------------------------------------------------------------

struct RealCase {
    const char* name;
    std::uint32_t bits;
    const char* expected;
};

std::uint32_t bits_of(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

class RealText : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealText, MatchesTable) {
    const RealCase& c = GetParam();
    EXPECT_EQ(real_text(from_bits(c.bits)), c.expected);
}

// The value nearest to each number, as the file stores it; the expected texts are the
// worked examples a user sees on the window, plus boundary and rounding cases of our own.
INSTANTIATE_TEST_SUITE_P(
    Table, RealText,
    ::testing::Values(
        RealCase{"whole", bits_of(128.0f), "128"},
        RealCase{"short_fraction", bits_of(7.8125f), "7.8125"},
        RealCase{"negative", bits_of(-7.8125f), "-7.8125"},
        RealCase{"tenth", bits_of(0.1f), "0.100000001490116"},
        RealCase{"three_point_nine", bits_of(3.9f), "3.90000009536743"},
        RealCase{"thousandth", bits_of(0.001f), "0.00100000004749745"},
        RealCase{"fixed_at_smallest_exponent", bits_of(0.00025f), "0.000250000011874363"},
        RealCase{"just_below_ten_thousandth", bits_of(0.0001f), "9.99999974737875E-5"},
        RealCase{"fixed_at_largest_exponent", bits_of(1e15f), "999999986991104"},
        RealCase{"scientific_positive_exponent", bits_of(1e16f), "1.00000002725642E16"},
        // 2^-22 = 2.384185791015625e-7 lies exactly halfway between two 15-digit values.
        RealCase{"halfway_rounds_away_from_zero", 0x3480'0000u, "2.38418579101563E-7"},
        RealCase{"halfway_negative", 0xB480'0000u, "-2.38418579101563E-7"},
        RealCase{"largest_finite", 0x7F7F'FFFFu, "3.40282346638529E38"},
        RealCase{"smallest_subnormal", 0x0000'0001u, "1.40129846432482E-45"},
        RealCase{"negative_smallest_subnormal", 0x8000'0001u, "-1.40129846432482E-45"},
        RealCase{"largest_subnormal", 0x007F'FFFFu, "1.17549421069244E-38"},
        RealCase{"smallest_normal", 0x0080'0000u, "1.17549435082229E-38"},
        RealCase{"zero", 0x0000'0000u, "0"}, RealCase{"negative_zero", 0x8000'0000u, "0"},
        RealCase{"infinity", 0x7F80'0000u, "INF"},
        RealCase{"negative_infinity", 0xFF80'0000u, "INF"},
        RealCase{"quiet_nan", 0x7FC0'0000u, "NAN"},
        RealCase{"negative_quiet_nan", 0xFFC0'0000u, "NAN"},
        RealCase{"signalling_nan", 0x7F80'0001u, "NAN"},
        RealCase{"negative_signalling_nan", 0xFFA0'0000u, "NAN"},
        RealCase{"one", bits_of(1.0f), "1"},
        RealCase{"whole_with_trailing_zeros", bits_of(1e10f), "10000000000"},
        RealCase{"half", bits_of(0.5f), "0.5"},
        RealCase{"whole_and_fraction", bits_of(1234.5f), "1234.5"},
        // 2^50: a whole number of sixteen digits, so scientific.
        RealCase{"sixteen_digit_whole", bits_of(1125899906842624.0f), "1.12589990684262E15"},
        RealCase{"negative_scientific", bits_of(-1e-10f), "-1.00000001335143E-10"},
        // Float neighbours of 0.0001: the smallest one at or above it is fixed.
        RealCase{"above_ten_thousandth", bits_of(0.0001f) + 1, "0.000100000004749745"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RealTextSeparator, IsTheCallersAndWrittenAsUtf8) {
    EXPECT_EQ(real_text(7.8125f, U','), "7,8125");
    EXPECT_EQ(real_text(-7.8125f, U','), "-7,8125");
    EXPECT_EQ(real_text(0.00025f, U','), "0,000250000011874363");
    EXPECT_EQ(real_text(0.0001f, U','), "9,99999974737875E-5");
    EXPECT_EQ(real_text(128.0f, U','), "128");
    EXPECT_EQ(real_text(1e16f, U','), "1,00000002725642E16");
    // Separators outside ASCII: ARABIC DECIMAL SEPARATOR, MIDDLE DOT, and one beyond the BMP.
    EXPECT_EQ(real_text(7.8125f, U'\u066B'),
              "7\xD9\xAB"
              "8125");
    EXPECT_EQ(real_text(7.8125f, U'\u00B7'),
              "7\xC2\xB7"
              "8125");
    EXPECT_EQ(real_text(7.8125f, U'\U0001D7CE'),
              "7\xF0\x9D\x9F\x8E"
              "8125");
    // No character at all: a NUL, a lone surrogate, a value beyond Unicode.
    EXPECT_EQ(real_text(7.8125f, U'\0'), "7.8125");
    EXPECT_EQ(real_text(7.8125f, static_cast<char32_t>(0xD800)), "7.8125");
    EXPECT_EQ(real_text(7.8125f, static_cast<char32_t>(0x110000)), "7.8125");
}

// Values where the first rounding, to 18 digits, decides the second, and long runs of nines
// that a carry has to walk through. Rounding straight to 15 digits, treating the tie at the
// sixteenth digit as to-even, or stopping a carry early gives a different text.
TEST(RealTextCarry, RoundsTwiceAndCarriesThroughNines) {
    struct Case {
        std::uint32_t bits;
        const char* expected;
        const char* exact;  // the value's leading digits, for the reader
    };
    const Case cases[] = {
        // 18-digit rounding turns ...4999 into ...500, which then rounds the 15th digit up.
        {0x0000'007Bu, "1.72359711111953E-43", "1.723597111119524997236e-43"},
        {0x38D1'BFE6u, "0.000100016404758208", "1.000164047582074999809e-4"},
        // Exactly halfway at the sixteenth digit: away from zero, not to even.
        {0x3480'0000u, "2.38418579101563E-7", "2.384185791015625e-7"},
        {0x3540'0000u, "7.15255737304688E-7", "7.152557373046875e-7"},
        // Carries through six and eight nines, and the zeros they leave are dropped.
        {0x38DD'8D16u, "0.000105643805", "1.05643804999999702e-4"},
        {0x03E9'FA95u, "1.375204E-36", "1.37520399999999520e-36"},
        {0x61CD'E861u, "4.747909E20", "4.74790899999999787e20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exact);
        EXPECT_EQ(real_text(from_bits(c.bits)), c.expected);
        EXPECT_EQ(real_text(from_bits(c.bits | 0x8000'0000u)), std::string("-") + c.expected);
    }
}

// ---- Real rule: never trips the floating-point unit ----------------------------------------

TEST(RealTextExceptions, NoneRaisedForAnyKindOfValue) {
    const std::uint32_t cases[] = {0x7F80'0001u, 0xFFBF'FFFFu, 0x7FC0'0000u, 0x7F80'0000u,
                                   0x0000'0001u, 0x7F7F'FFFFu, 0x8000'0000u, 0x3DCC'CCCDu};
    for (const std::uint32_t bits : cases) {
        SCOPED_TRACE(bits);
        std::feclearexcept(FE_ALL_EXCEPT);
        const std::string text = real_text(from_bits(bits));
        EXPECT_FALSE(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)) << text;
    }
}

// ---- Real rule against a slow reference ----------------------------------------------------

// The exact decimal expansion of a finite non-zero float: value = 0.digits x 10^exponent.
struct Decimal {
    std::string digits;
    int exponent;
};

// Arbitrary-precision natural number in base 10^9, least significant limb first.
using Big = std::vector<std::uint64_t>;

void multiply(Big& n, std::uint64_t factor) {  // factor < 2^32
    std::uint64_t carry = 0;
    for (auto& limb : n) {
        const std::uint64_t x = limb * factor + carry;
        limb = x % 1'000'000'000;
        carry = x / 1'000'000'000;
    }
    while (carry != 0) {
        n.push_back(carry % 1'000'000'000);
        carry /= 1'000'000'000;
    }
}

std::string to_decimal(const Big& n) {
    std::string s = std::to_string(n.back());
    for (auto i = n.size() - 1; i-- > 0;) {
        const std::string limb = std::to_string(n[i]);
        s += std::string(9 - limb.size(), '0') + limb;
    }
    return s;
}

Decimal exact_decimal(std::uint32_t bits) {
    const std::uint32_t biased = (bits >> 23) & 0xFF;
    std::uint64_t significand = bits & 0x7F'FFFF;
    int binary_exponent = -149;
    if (biased != 0) {
        significand += 0x80'0000;
        binary_exponent = static_cast<int>(biased) - 150;
    }
    // significand * 2^e = significand * 5^-e / 10^-e for negative e.
    Big n{significand};
    int decimal_shift = 0;
    for (int i = 0; i < binary_exponent; ++i) {
        multiply(n, 2);
    }
    for (int i = 0; i < -binary_exponent; ++i) {
        multiply(n, 5);
        --decimal_shift;
    }
    const std::string digits = to_decimal(n);
    return {digits, static_cast<int>(digits.size()) + decimal_shift};
}

// Adds one unit in the last place of `digits`; all nines become "1" followed by zeros.
void increment(std::string& digits, int& exponent) {
    for (auto i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
    digits.pop_back();
    ++exponent;
}

std::string reference_real_text(std::uint32_t bits) {
    Decimal d = exact_decimal(bits);
    // 18 digits, to nearest, ties to even.
    std::string head = d.digits.substr(0, 18);
    head.resize(18, '0');
    const std::string rest = d.digits.size() > 18 ? d.digits.substr(18) : "";
    bool up = false;
    if (!rest.empty()) {
        if (rest[0] > '5') {
            up = true;
        } else if (rest[0] == '5') {
            const bool beyond_half = rest.find_first_not_of('0', 1) != std::string::npos;
            up = beyond_half || (head.back() - '0') % 2 == 1;
        }
    }
    int exponent = d.exponent;
    if (up) {
        increment(head, exponent);
    }
    // 15 digits, half up.
    std::string kept = head.substr(0, 15);
    if (head[15] >= '5') {
        increment(kept, exponent);
    }
    while (kept.back() == '0') {
        kept.pop_back();
    }

    std::string out = (bits >> 31) != 0 ? "-" : "";
    if (exponent >= -3 && exponent <= 15) {
        if (exponent <= 0) {
            return out + "0." + std::string(static_cast<std::size_t>(-exponent), '0') + kept;
        }
        while (kept.size() < static_cast<std::size_t>(exponent)) {
            kept += '0';
        }
        out += kept.substr(0, static_cast<std::size_t>(exponent));
        if (kept.size() > static_cast<std::size_t>(exponent)) {
            out += "." + kept.substr(static_cast<std::size_t>(exponent));
        }
        return out;
    }
    out += kept.substr(0, 1);
    if (kept.size() > 1) {
        out += "." + kept.substr(1);
    }
    return out + "E" + std::to_string(exponent - 1);
}

TEST(RealTextReference, ReferenceAgreesWithTheWorkedExamples) {
    EXPECT_EQ(reference_real_text(bits_of(0.1f)), "0.100000001490116");
    EXPECT_EQ(reference_real_text(0x3480'0000u), "2.38418579101563E-7");
    EXPECT_EQ(reference_real_text(0x7F7F'FFFFu), "3.40282346638529E38");
    EXPECT_EQ(reference_real_text(0x0000'0001u), "1.40129846432482E-45");
    EXPECT_EQ(reference_real_text(bits_of(0.0001f)), "9.99999974737875E-5");
    EXPECT_EQ(reference_real_text(bits_of(1e15f)), "999999986991104");
}

void expect_matches_reference(std::uint32_t bits) {
    const float v = from_bits(bits);
    ASSERT_EQ(real_text(v), reference_real_text(bits)) << "bits " << std::hex << bits;
}

TEST(RealTextReference, RandomFloatsOfEveryMagnitude) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<std::uint32_t> any;
    for (int i = 0; i < 200000; ++i) {
        const std::uint32_t bits = any(rng);
        if ((bits & 0x7F80'0000u) == 0x7F80'0000u || (bits & 0x7FFF'FFFFu) == 0) {
            continue;
        }
        expect_matches_reference(bits);
    }
}

// Around every power of ten a float can come near, the first digits run through 999...
// and 000..., and the fixed/scientific boundary sits at 10^-4 and 10^15.
TEST(RealTextReference, NeighboursOfPowersOfTen) {
    for (int k = -45; k <= 38; ++k) {
        const float p = std::strtof(("1e" + std::to_string(k)).c_str(), nullptr);
        const std::uint32_t centre = bits_of(p);
        for (std::uint32_t d = 0; d < 200; ++d) {
            if (centre > d) {
                expect_matches_reference(centre - d);
            }
            if (centre + d < 0x7F80'0000u) {
                expect_matches_reference(centre + d);
                expect_matches_reference((centre + d) | 0x8000'0000u);
            }
        }
    }
}

// ---- Text rule and the field lists ---------------------------------------------------------

TEST(HeaderValues, AllFourteenFieldsInFileOrderByTheirRules) {
    auto rec = std::make_unique<Recording>();
    auto& h = rec->header;
    set_text(h.reserved_indicator, "RESERVED");
    h.heading_size = -1;  // the file bytes FF FF
    set_text(h.creator_name, "CREATOR");
    set_text(h.creator_revision, "1.2");
    set_text(h.modifier_name, "MODIFIER");
    set_text(h.modifier_revision, "3.4");
    h.rr_sampling_freq = 128.0f;
    h.ms_per_rr_unit = 7.8125f;
    h.patient_info_offset = 2147483647;
    h.data_table_offset = -1;
    h.data_table_length = std::numeric_limits<std::int32_t>::min();
    h.freq_info_offset = 0;
    h.freq_info_length = 12345;
    set_text(h.del_mar_applications, "APPS");

    const auto v = header_values(h, U',');
    const std::pair<std::string_view, std::string_view> expected[] = {
        {"reserved_indicator", "RESERVED"},    {"heading_size", "-1"},
        {"creator_name", "CREATOR"},           {"creator_revision", "1.2"},
        {"modifier_name", "MODIFIER"},         {"modifier_revision", "3.4"},
        {"rr_sampling_freq", "128"},           {"ms_per_rr_unit", "7,8125"},
        {"patient_info_offset", "2147483647"}, {"data_table_offset", "-1"},
        {"data_table_length", "-2147483648"},  {"freq_info_offset", "0"},
        {"freq_info_length", "12345"},         {"del_mar_applications", "APPS"},
    };
    ASSERT_EQ(v.size(), std::size(expected));
    for (std::size_t i = 0; i < v.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].name, expected[i].first);
        EXPECT_EQ(v[i].value, expected[i].second);
    }

    h.heading_size = -32768;  // 00 80
    EXPECT_EQ(header_values(h)[1].value, "-32768");
    EXPECT_EQ(header_values(h)[7].value, "7.8125");  // "." unless told otherwise
}

TEST(HeaderValues, TextsStopAtNulOrWidthAndKeepTheirBytes) {
    auto rec = std::make_unique<Recording>();
    auto& h = rec->header;
    // Full width with no NUL: exactly 13 bytes, nothing of creator_revision that follows.
    set_text(h.creator_name, "ABCDEFGHIJKLM");
    set_text(h.creator_revision, "NOPQRS");
    // A NUL in the middle ends the text; what follows it is not shown.
    h.modifier_name.bytes = {'A', 'B', '\0', 'C', 'D'};
    // Spaces, "&" and Shift-JIS bytes go through unchanged.
    set_text(h.del_mar_applications, " A&B \x83\x65\xB1 ");

    const auto v = header_values(h);
    EXPECT_EQ(v[0].value, "");  // all NUL
    EXPECT_EQ(v[2].value, "ABCDEFGHIJKLM");
    EXPECT_EQ(v[3].value, "NOPQRS");
    EXPECT_EQ(v[4].value, "AB");
    EXPECT_EQ(v[13].value, " A&B \x83\x65\xB1 ");
}

TEST(PatientValues, AllTwentyThreeFieldsInFileOrder) {
    auto rec = std::make_unique<Recording>();
    auto fields = recording::patient_fields(rec->patient);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string s = "P" + std::to_string(i);
        std::copy(s.begin(), s.end(), fields[i].begin());
    }
    // A field filled to its width: the age field is 5 bytes wide, sex follows it.
    std::memcpy(rec->patient.age.bytes.data(), "12345", 5);

    const auto v = patient_values(rec->patient);
    const char* keys[] = {"report",  "doc",      "p_name",   "street", "city",   "phone",
                          "id",      "dob",      "age",      "sex",    "height", "weight",
                          "rprtdt",  "testdt",   "indk",     "meds",   "st_tim", "mode",
                          "version", "hospital", "h_street", "h_city", "h_phone"};
    ASSERT_EQ(v.size(), std::size(keys));
    for (std::size_t i = 0; i < v.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_EQ(v[i].name, keys[i]);
        EXPECT_EQ(v[i].value, i == 8 ? "12345" : "P" + std::to_string(i));
    }
}

}  // namespace
}  // namespace rr::display
