/*
 * Tests three export helpers. interval_text turns a millisecond value into text with four
 * decimals. is_invalid_product tells whether multiplying an interval count by a float unit is an
 * invalid operation. product_ms computes that product in double. The two product tests share one
 * case table and compare product_ms bit for bit with interval_ms wherever the case is valid.
 * Exception flags are cleared right before each checked call, so a raised invalid flag belongs to
 * that call.
 */
#include "export/interval_text.h"

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace rr::csv {
namespace {

// Builds a float from an exact bit pattern, so the cases can name signalling NaNs and NaN payloads
// that no arithmetic expression yields directly.
float float_from_bits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// One formatting row; its name goes to SCOPED_TRACE so a failing expectation reports which row it
// came from.
struct TextCase {
    const char* name;
    double ms;
    const char* expected;
};

TEST(IntervalText, FixedFourDecimalsOfTheExactValue) {
    const TextCase cases[] = {
        {"typical", 781.25, "781.2500"},
        {"leading zero", 0.5, "0.5000"},
        {"zero", 0.0, "0.0000"},
        {"negative", -781.25, "-781.2500"},
        {"no thousands separator", 511000.0, "511000.0000"},
        // Exact binary halves at the fifth decimal go to the even fourth decimal.
        {"tie down to even", 3.90625, "3.9062"},
        {"tie up to even", 11.71875, "11.7188"},
        {"tie 511 x 3.90625", 1996.09375, "1996.0938"},
        {"tie 1/32", 0.03125, "0.0312"},
        {"tie 3/32", 0.09375, "0.0938"},
        {"negative tie", -0.03125, "-0.0312"},
        // Decimal literals that are not exact in binary round by their binary value: a
        // rounding of the decimal digits would give 0.0002 and 0.0000 here.
        {"0.00015 is below its half", 0.00015, "0.0001"},
        {"0.00005 is above its half", 0.00005, "0.0001"},
        {"2^-15", 0.000030517578125, "0.0000"},
        // The exact integer digits of the largest product of a 9-bit interval and a
        // single-precision calibration (511 x FLT_MAX), nothing cut or rounded.
        {"1e19", 1e19, "10000000000000000000.0000"},
        {"511 x FLT_MAX", 511.0 * std::numeric_limits<float>::max(),
         "173884279132288247363780837760588148899840.0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(interval_text(c.ms), c.expected);
    }
}

// Any value whose four-decimal rounding is zero is written without a minus sign, down to -0.0 and
// the smallest negative subnormal. -0.00005 is the counterexample: its binary value lies just past
// half of 0.0001, so it gives -0.0001.
TEST(IntervalText, ValuesThatRoundToZeroHaveNoSign) {
    const TextCase cases[] = {
        {"negative zero", -0.0, "0.0000"},
        {"tiny negative", -0.00004, "0.0000"},
        {"negative 2^-15", -0.000030517578125, "0.0000"},
        {"smallest negative", -std::numeric_limits<double>::denorm_min(), "0.0000"},
        {"negative just past the half", -0.00005, "-0.0001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(interval_text(c.ms), c.expected);
    }
}

// The sign of an infinity or NaN is always written, plus included; copysign makes a NaN with the
// sign bit set.
TEST(IntervalText, InfinitiesAndNotANumbersBySign) {
    EXPECT_EQ(interval_text(kInf), "+INF");
    EXPECT_EQ(interval_text(-kInf), "-INF");
    EXPECT_EQ(interval_text(kNan), "+NAN");
    EXPECT_EQ(interval_text(std::copysign(kNan, -1.0)), "-NAN");
}

TEST(IntervalText, LargestFiniteDoubleIsWrittenWhole) {
    const std::string text = interval_text(std::numeric_limits<double>::max());
    // The largest double has 309 integer digits; the point and four decimals add 5, giving 314
    // characters.
    EXPECT_EQ(text.size(), 309u + 5u);
    EXPECT_EQ(text.substr(0, 6), "179769");
    EXPECT_EQ(text.substr(text.size() - 8), "368.0000");
    EXPECT_EQ(interval_text(-std::numeric_limits<double>::max()), "-" + text);
}

// The unit as raw float bits, the interval count it multiplies, and whether that pair is expected
// to be an invalid operation.
struct ProductCase {
    const char* name;
    std::uint32_t ms_bits;
    std::int64_t rr_interval;
    bool invalid;
};

// By these rows, infinity is invalid only times zero, a signalling NaN is invalid with any
// interval, and quiet NaNs of either sign or with a payload are not.
const ProductCase kProductCases[] = {
    {"finite", 0x40FA0000u /* 7.8125 */, 0, false},
    {"negative zero", 0x80000000u, 0, false},
    {"largest finite", 0x7F7FFFFFu, 0, false},
    {"+inf times 0", 0x7F800000u, 0, true},
    {"-inf times 0", 0xFF800000u, 0, true},
    {"+inf times 1", 0x7F800000u, 1, false},
    {"-inf times 511", 0xFF800000u, 511, false},
    {"quiet NaN", 0x7FC00000u, 0, false},
    {"quiet NaN with payload", 0x7FC00001u, 3, false},
    {"negative quiet NaN", 0xFFC00000u, 0, false},
    {"signalling NaN, lowest bit", 0x7F800001u, 0, true},
    {"signalling NaN, interval 511", 0x7F800001u, 511, true},
    {"signalling NaN, all other bits", 0x7FBFFFFFu, 7, true},
    {"negative signalling NaN", 0xFF800001u, 100, true},
};

TEST(IsInvalidProduct, SignallingNanAlwaysInfinityOnlyTimesZero) {
    for (const auto& c : kProductCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_invalid_product(c.rr_interval, float_from_bits(c.ms_bits)), c.invalid);
    }
}

// Both calls are true cases, so this shows that classifying the operands does not itself set
// FE_INVALID.
TEST(IsInvalidProduct, RaisesNoFloatingPointException) {
    // With the invalid-operation trap on, as in the system, asking must not be the fault.
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_TRUE(is_invalid_product(5, float_from_bits(0x7F800001u)));
    EXPECT_TRUE(is_invalid_product(0, float_from_bits(0xFF800000u)));
    EXPECT_FALSE(std::fetestexcept(FE_INVALID));
}

// bit_cast comparison makes -0.0, NaN signs and payloads count, and NaN never compares equal
// otherwise. The closing check, 102200001 × 7.8125 = 798437507.8125, holds only if the product is
// computed in double.
TEST(ProductMs, TheWritersValueOrNanWhereTheyStop) {
    for (const auto& c : kProductCases) {
        SCOPED_TRACE(c.name);
        const float unit = float_from_bits(c.ms_bits);
        std::feclearexcept(FE_ALL_EXCEPT);
        const double ms = product_ms(c.rr_interval, unit);
        EXPECT_FALSE(std::fetestexcept(FE_INVALID));
        if (c.invalid) {
            EXPECT_TRUE(std::isnan(ms));
        } else {
            const double written = interval_ms(c.rr_interval, unit);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(ms), std::bit_cast<std::uint64_t>(written));
        }
    }
    // A time past 2^24 units, where a float product would have lost the last unit.
    EXPECT_EQ(product_ms(102200001, 7.8125f), 798437507.8125);
}

}  // namespace
}  // namespace rr::csv
