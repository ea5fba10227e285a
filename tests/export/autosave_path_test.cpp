/*
 * Checks that autosave_path turns a recording's path into the path of its CSV by replacing the
 * extension of the last path component, or appending ".csv" when there is none. It is checked
 * under two lead-byte predicates: cp932_lead_byte keeps each double-byte character whole, and
 * no_lead_byte reads every byte on its own. One table drives one loop that runs each input through
 * both predicates. Further tests check the one-argument default, the exact lead-byte ranges over
 * all 256 byte values, and that long paths pass through uncut.
 */
#include "export/autosave_path.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using rr::csv::autosave_path;
using rr::csv::cp932_lead_byte;
using rr::csv::no_lead_byte;

// SCOPED_TRACE uses name to report a failure; an empty expected_utf8 means both predicates must
// give the same result.
struct NameCase {
    const char* name;
    std::string input;
    std::string expected;       // with the lead bytes of code page 932
    std::string expected_utf8;  // with no double-byte characters; empty: same as `expected`
};

// Code page 932 characters whose second byte is 0x5C, the backslash.
const std::string kSo = "\x83\x5C";      // katakana so
// Without the lead byte 0x95, its trail byte 0x5C would be read as a directory separator.
const std::string kHyo = "\x95\x5C";     // "table"
// The trail bytes here are the ASCII letters t and g, so a byte-wise reading sees no separator or
// dot in this pair.
const std::string kFuto = "\x83t\x83g";  // katakana fu, to

// Inputs are std::string so that the double-byte constants can be concatenated into them; the raw
// literals keep each backslash a single byte.
const NameCase kCases[] = {
    // The worked examples.
    {"extension replaced", R"(D:\data\rec01.hrv)", R"(D:\data\rec01.csv)", ""},
    {"extension in capitals", R"(D:\data\rec01.HRV)", R"(D:\data\rec01.csv)", ""},
    {"only the last dot", R"(D:\data\rec.01.hrv)", R"(D:\data\rec.01.csv)", ""},
    {"second extension", R"(D:\data\rec01.hrv.bak)", R"(D:\data\rec01.hrv.csv)", ""},
    {"dot in the directory", R"(D:\data.old\rec01)", R"(D:\data.old\rec01.csv)", ""},
    {"trailing dot", R"(D:\data\rec01.)", R"(D:\data\rec01.csv)", ""},
    {"forward slashes", "E:/data/rec01.hrv", "E:/data/rec01.csv", ""},
    {"drive without directory", "D:rec01.hrv", "D:rec01.csv", ""},
    {"colon inside a name", R"(D:\data\ab:c.hrv)", R"(D:\data\ab:c.csv)", ""},
    {"bare name", "rec01.hrv", "rec01.csv", ""},
    {"already csv", R"(D:\data\rec01.csv)", R"(D:\data\rec01.csv)", ""},

    // Edge cases.
    {"csv in capitals", R"(D:\data\rec01.CSV)", R"(D:\data\rec01.csv)", ""},
    {"long extension", R"(D:\data\rec01.holter)", R"(D:\data\rec01.csv)", ""},
    {"extension only", R"(D:\data\.hrv)", R"(D:\data\.csv)", ""},
    {"trailing separator", R"(D:\data\)", R"(D:\data\.csv)", ""},
    {"trailing slash", "/home/rr/", "/home/rr/.csv", ""},
    {"final dot dot", R"(D:\data\..)", R"(D:\data\..\.csv)", ""},
    {"final three dots", R"(D:\data\...)", R"(D:\data\..\.csv)", ""},
    {"final dot", R"(D:\data\.)", R"(D:\data\.\.csv)", ""},
    {"dot dot alone", "..", R"(..\.csv)", ""},
    {"dot dot after drive", "D:..", R"(D:..\.csv)", ""},
    {"dot dot after slash", "/..", R"(/..\.csv)", ""},
    {"empty", "", ".csv", ""},
    {"drive alone", "C:", "C:.csv", ""},
    {"colon first", ":rec.hrv", ":rec.csv", ""},
    {"network share", R"(\\server\share\rec01.hrv)", R"(\\server\share\rec01.csv)", ""},
    {"posix path", "/home/rr/rec01.hrv", "/home/rr/rec01.csv", ""},
    {"wildcards are characters", R"(D:\data\r*c?.hrv)", R"(D:\data\r*c?.csv)", ""},

    // Double-byte characters: kept whole whatever their second byte.
    {"double-byte directory", "D:\\" + kSo + kFuto + "\\rec01.hrv",
     "D:\\" + kSo + kFuto + "\\rec01.csv", ""},
    {"double-byte name", "D:\\data\\" + kHyo + ".hrv", "D:\\data\\" + kHyo + ".csv", ""},
    {"double-byte name without extension", "D:\\data\\" + kHyo, "D:\\data\\" + kHyo + ".csv", ""},
    // Where the 0x5C of a double-byte character would end the directory, the two rules split
    // differently.
    {"dot before a double-byte character", "D:\\v1.2" + kSo, "D:\\v1.csv", "D:\\v1.2\x83\\.csv"},
    {"trailing dot after a double-byte character", "D:\\data\\" + kHyo + ".",
     "D:\\data\\" + kHyo + ".csv", "D:\\data\\\x95\\.\\.csv"},
    {"two dots after a double-byte character", "D:\\" + kSo + "..", "D:\\" + kSo + "..csv",
     "D:\\\x83\\..\\.csv"},
    {"lone lead byte at the end", "D:\\rec\x83", "D:\\rec\x83.csv", ""},
};

// Each case is run under both predicates, so every row also fixes where they agree.
TEST(AutosavePath, FollowsTheSplittingRules) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(autosave_path(c.input, cp932_lead_byte), c.expected);
        EXPECT_EQ(autosave_path(c.input, no_lead_byte),
                  c.expected_utf8.empty() ? c.expected : c.expected_utf8);
    }
}

// With no predicate given, the 0x5C of kSo ends the directory, so the last component is empty and
// ".csv" follows the backslash, as under no_lead_byte.
TEST(AutosavePath, DefaultsToNoDoubleByteCharacters) {
    EXPECT_EQ(autosave_path("D:\\v1.2" + kSo), "D:\\v1.2\x83\\.csv");
}

// Only 0x81 to 0x9F and 0xE0 to 0xFC are code page 932 lead bytes; no_lead_byte is false for every
// byte.
TEST(AutosavePath, Cp932LeadBytes) {
    for (int b = 0; b < 256; ++b) {
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(cp932_lead_byte(static_cast<unsigned char>(b)), lead) << b;
        EXPECT_FALSE(no_lead_byte(static_cast<unsigned char>(b))) << b;
    }
}

// No part of a long path is cut: the 260- and 255-byte limits of the old system are not
// kept.
TEST(AutosavePath, KeepsLongPathsWhole) {
    // A 300-byte directory and a 400-byte name exceed both limits, so any cut would show; the
    // 300-byte extension is still replaced whole.
    const std::string dir = "/" + std::string(300, 'd') + "/";
    const std::string name(400, 'n');
    EXPECT_EQ(autosave_path(dir + name + ".hrv"), dir + name + ".csv");
    const std::string ext = "." + std::string(300, 'e');
    EXPECT_EQ(autosave_path(dir + name + ext), dir + name + ".csv");
}

}  // namespace
