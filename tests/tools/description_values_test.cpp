// The values of mkhrv's descriptions: the bytes that each text, number and real gives, and
// the error that each malformed one gives, naming its key.

#include "tools/description_values.h"

#include <bit>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/tools/error_of.h"

namespace rr::testing {
namespace {

using namespace rr::tools;

// Quotes are stripped only when one opens and another closes the whole value, so a lone " stays a
// single quote. The escapes \n, \r, \t, \\, \0 and \xHH each become one byte, and \x reads exactly
// two digits: in \x4142, \x41 gives A and 42 passes through as text.
TEST(DescriptionValues, TextsGiveTheseBytes) {
    // bytes is a std::string rather than a char pointer, so the cases that hold a NUL, such as
    // a\0b, keep their full length of 3.
    const struct {
        const char* value;
        std::string bytes;
    } cases[] = {
        {"plain, text", "plain, text"},
        {R"("  quoted  ")", "  quoted  "},
        {R"("")", ""},
        {"", ""},
        {R"("inner \" quote")", "inner \" quote"},
        {R"(a"b")", "a\"b\""},  // quotes count only around the whole value
        {R"(")", "\""},
        {R"(\n\r\t)", "\n\r\t"},
        {R"(555\\0199)", "555\\0199"},
        {R"(a\0b)", std::string("a\0b", 3)},
        {R"(\x41\xff\xFF\x00)", std::string("A\xff\xff\0", 4)},
        {R"(\x4142)", "A42"},                      // two hex digits, no more
        {"\xe9t\xe9 #1 = x", "\xe9t\xe9 #1 = x"},  // other bytes pass untouched
    };
    for (const auto& c : cases) {
        // One EXPECT serves every row, so the trace names the value that failed.
        SCOPED_TRACE(c.value);
        // The key only appears in error messages, and no row here should throw.
        EXPECT_EQ(parse_text(c.value, "p_name"), c.bytes);
    }
}

// The range is inclusive: 0x7FFF passes with a max of 32767, and -0x8000 passes with a min of
// -32768. A minus before 0x negates the hex value, 0x and 0X both work with either case of digit,
// and 007 is read as decimal 7. "-0" gives 0 and so passes a min of 0.
TEST(DescriptionValues, WholeNumbersWithinTheirRange) {
    const struct {
        const char* text;
        long long min, max, value;
    } cases[] = {
        {"0", -10, 10, 0},
        {"-0", 0, 10, 0},
        {"-7", -10, 10, -7},
        {"0x10", 0, 100, 16},
        {"0XfF", 0, 1000, 255},
        {"-0x8000", -32768, 32767, -32768},
        {"0x7FFF", -32768, 32767, 32767},
        {"0xFFFFFFFF", 0, 4294967295, 4294967295},
        {"007", 0, 10, 7},
    };
    // Each row runs the text through parse_whole_number against its own bounds, with one trace
    // naming the failing text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_whole_number(c.text, "key", c.min, c.max), c.value);
    }
    // parse_int<T> takes its bounds from T, so each of these texts is the lowest or highest value
    // its type holds.
    EXPECT_EQ(parse_int<std::int16_t>("-32768", "heading_size"), -32768);
    EXPECT_EQ(parse_int<std::uint16_t>("0xFFFF", "word"), 0xFFFF);
    EXPECT_EQ(parse_int<std::int32_t>("-2147483648", "freq_info_offset"), INT32_MIN);
}

// Results are compared by bit pattern rather than by float value, which tells -0 from 0 and one
// NaN from another. 16777217 lies halfway between the floats 16777216 and 16777218, and the even
// one, 16777216, gives 0x4B800000. A text in 0x form is taken as the raw 32 bits, not as a number.
TEST(DescriptionValues, RealsGiveTheseBits) {
    const struct {
        const char* text;
        std::uint32_t bits;
    } cases[] = {
        {"7.8125", 0x40FA0000},
        {"3.90625", 0x407A0000},
        {"256", 0x43800000},
        {"0.1", 0x3DCCCCCD},       // the nearest float, not a double cut short
        {"16777217", 0x4B800000},  // a tie goes to the even neighbour
        {"1e-45", 0x00000001},     // the smallest subnormal
        {"-0", 0x80000000},
        {"inf", 0x7F800000},
        {"+INF", 0x7F800000},
        {"-inf", 0xFF800000},
        {"nan", 0x7FC00000},
        {"+NaN", 0x7FC00000},
        {"-nan", 0xFFC00000},
        {"snan", 0x7FA00000},  // quiet bit clear
        {"SNAN", 0x7FA00000},
        {"0x7FA00001", 0x7FA00001},  // raw bits survive, payload and
                                     // all
        {"0X3F800000", 0x3F800000},
        {"0xffc00001", 0xFFC00001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // bit_cast exposes the sign and NaN bits that == would ignore.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(parse_real(c.text, "ms_per_rr_unit")), c.bits);
    }
}

// Both spelling lists mix letter case, so parse_yes must match these words whatever their case,
// and it takes 1 and 0 as well.
TEST(DescriptionValues, YesAndNo) {
    for (const char* yes : {"yes", "YES", "True", "1"}) {
        // The spelling is streamed into the failure message, since the loop has no trace.
        EXPECT_TRUE(parse_yes(yes, "end_mark")) << yes;
    }
    for (const char* no : {"no", "No", "FALSE", "0"}) {
        EXPECT_FALSE(parse_yes(no, "end_mark")) << no;
    }
}

// parse_double reads decimal and exponent forms. The comparisons are exact because each text gives
// the same nearest double as the matching literal.
TEST(DescriptionValues, DecimalsForTheRhythm) {
    EXPECT_EQ(parse_double("72", "heart_rate"), 72.0);
    EXPECT_EQ(parse_double("0.2", "couplet_share"), 0.2);
    EXPECT_EQ(parse_double("-1", "exercise_at_min"), -1.0);
    EXPECT_EQ(parse_double("1e3", "ve_per_hour"), 1000.0);
}

// Each bad call runs while the table is built, inside error_of, which keeps the std::runtime_error
// message or returns "(no error)". A call that wrongly succeeds therefore fails by mismatch
// instead of stopping the test. Every message starts with the key. Most echo the text as written,
// but the parse_real bits message shows it in lower case (0x1FFFFFFFF becomes 0x1ffffffff).
// parse_double says "not a number" for hex or overflow and "not a finite number" for nan or inf.
TEST(DescriptionValues, MalformedValuesAreRefusedNamingTheKey) {
    const struct {
        // what labels the row in failure output.
        const char* what;
        std::string error;
        std::string expected;
    } cases[] = {
        {"lone backslash", error_of([] { parse_text(R"(a\)", "p_name"); }),
         R"(p_name: a lone \ at the end)"},
        {"unknown escape", error_of([] { parse_text(R"(a\q)", "p_name"); }),
         R"(p_name: unknown escape \q)"},
        {"one hex digit", error_of([] { parse_text(R"(\x4)", "doc"); }),
         R"(doc: \x takes two hex digits)"},
        {"not hex", error_of([] { parse_text(R"(\xg1)", "doc"); }),
         R"(doc: \x takes two hex digits)"},
        {"word for a number", error_of([] { parse_whole_number("ten", "cut", 0, 10); }),
         "cut: not a whole number: ten"},
        {"empty number", error_of([] { parse_whole_number("", "cut", 0, 10); }),
         "cut: not a whole number: "},
        {"minus alone", error_of([] { parse_whole_number("-", "cut", -10, 10); }),
         "cut: not a whole number: -"},
        {"0x alone", error_of([] { parse_whole_number("0x", "cut", 0, 10); }),
         "cut: not a whole number: 0x"},
        {"fraction", error_of([] { parse_whole_number("1.5", "cut", 0, 10); }),
         "cut: not a whole number: 1.5"},
        {"plus sign", error_of([] { parse_whole_number("+1", "cut", 0, 10); }),
         "cut: not a whole number: +1"},
        {"second minus", error_of([] { parse_whole_number("--5", "cut", -10, 10); }),
         "cut: not a whole number: --5"},
        {"minus after 0x", error_of([] { parse_whole_number("0x-5", "cut", -10, 10); }),
         "cut: not a whole number: 0x-5"},
        {"minus on both sides of 0x", error_of([] { parse_whole_number("-0x-5", "cut", -10, 10); }),
         "cut: not a whole number: -0x-5"},
        {"second minus on the lowest number", error_of([] {
             // The bounds are the whole 64-bit range, so only the doubled minus can cause the
             // refusal.
             parse_whole_number("--9223372036854775808", "seed", INT64_MIN, INT64_MAX);
         }),
         "seed: not a whole number: --9223372036854775808"},
        {"trailing blank", error_of([] { parse_whole_number("1 ", "cut", 0, 10); }),
         "cut: not a whole number: 1 "},
        {"beyond 64 bits",
         error_of([] { parse_whole_number("0x10000000000000000", "seed", 0, 10); }),
         "seed: not a whole number: 0x10000000000000000"},
        {"above the range", error_of([] { parse_int<std::int16_t>("40000", "heading_size"); }),
         "heading_size: out of range: 40000"},
        {"below the range", error_of([] { parse_int<std::uint32_t>("-1", "cut"); }),
         "cut: out of range: -1"},
        {"hex above the range", error_of([] { parse_int<std::uint16_t>("0x10000", "word"); }),
         "word: out of range: 0x10000"},
        {"real in words", error_of([] { parse_real("fast", "ms_per_rr_unit"); }),
         "ms_per_rr_unit: not a real number: fast"},
        {"real beyond a float", error_of([] { parse_real("1e50", "rr_sampling_freq"); }),
         "rr_sampling_freq: not a real number: 1e50"},
        {"empty real", error_of([] { parse_real("", "rr_sampling_freq"); }),
         "rr_sampling_freq: not a real number: "},
        {"bits beyond 32", error_of([] { parse_real("0x1FFFFFFFF", "rr_sampling_freq"); }),
         "rr_sampling_freq: out of range: 0x1ffffffff"},
        {"negative bits", error_of([] { parse_real("-0x3F800000", "rr_sampling_freq"); }),
         "rr_sampling_freq: not a real number: -0x3F800000"},
        {"neither yes nor no", error_of([] { parse_yes("maybe", "end_mark"); }),
         "end_mark: yes or no, not maybe"},
        {"empty yes", error_of([] { parse_yes("", "patient_block"); }),
         "patient_block: yes or no, not "},
        {"decimal in words", error_of([] { parse_double("fast", "heart_rate"); }),
         "heart_rate: not a number: fast"},
        {"decimal in hex", error_of([] { parse_double("0x10", "heart_rate"); }),
         "heart_rate: not a number: 0x10"},
        {"decimal beyond a double", error_of([] { parse_double("1e400", "heart_rate"); }),
         "heart_rate: not a number: 1e400"},
        {"NaN decimal", error_of([] { parse_double("nan", "heart_rate"); }),
         "heart_rate: not a finite number: nan"},
        {"infinite decimal", error_of([] { parse_double("INF", "rsa_ms"); }),
         "rsa_ms: not a finite number: INF"},
        {"minus infinity", error_of([] { parse_double("-infinity", "exercise_at_min"); }),
         "exercise_at_min: not a finite number: -infinity"},
    };
    // The loop only compares, since every message was caught when the table was built.
    for (const auto& c : cases) {
        EXPECT_EQ(c.error, c.expected) << c.what;
    }
}

}  // namespace
}  // namespace rr::testing
