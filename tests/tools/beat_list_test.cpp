// Beat lists: the words each line gives, the names of the classes, and the lines refused.

#include "tools/beat_list.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/error_of.h"
#include "tools/hrv_builder.h"

namespace rr::testing {
namespace {

using tools::add_beat_line;
using tools::beat_class_code;
using tools::beat_word;
using Words = std::vector<std::uint16_t>;

// Milliseconds per file unit: a millisecond interval is divided by the unit and rounded, so
// 781.25ms gives 781.25 / 7.8125 = 100 units.
constexpr float kUnit = 7.8125f;  // 128 samples per second
// Half of kUnit, so the same millisecond interval gives twice the units: 781.25ms gives 200.
constexpr float kFineUnit = 3.90625f;

// Each class answers to a short letter, a name or, for some classes, its code digit, in any letter
// case; the table alone fixes which spellings exist, so "B" and "non_beat" both give 5 although
// neither is an initial of the other.
TEST(BeatList, ClassesByCodeInitialOrFullNameInAnyCase) {
    const struct {
        const char* name;
        int code;
    } cases[] = {
        {"N", 0}, {"normal", 0},  {"0", 0}, {"o", 1},        {"Other", 1},
        {"V", 2}, {"ve", 2},      {"2", 2}, {"u", 3},        {"UNCLASSIFIED", 3},
        {"s", 4}, {"SVE", 4},     {"B", 5}, {"non_beat", 5}, {"NON_BEAT", 5},
        {"k", 6}, {"Unknown", 6}, {"6", 6}, {"A", 7},        {"artifact", 7},
        {"7", 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(beat_class_code(c.name), c.code) << c.name;
    }
    // Only the table's names count: no other abbreviation, spelling or way of writing a code.
    for (const char* name : {"X", "8", "-1", "", "07", "nb", "non beat", "NONBEAT", "nn"}) {
        // The refusal repeats the name as given, so for the empty name the message ends in the
        // colon and space.
        EXPECT_EQ(error_of([&] { beat_class_code(name); }),
                  std::string("unknown beat class: ") + name);
    }
}

// Rounding worked through: 3.9ms / 7.8125 = 0.499 gives 0, 3.90625ms is exactly 0.5 and gives 1,
// 3992.1875ms is exactly 511, and -1ms rounds to 0 and is kept though "-1" in units is refused; a
// marker line gives 0xFFFF then its two values, and a word line gives its one value unchanged.
TEST(BeatList, LinesGiveTheseWords) {
    const struct {
        const char* line;
        float unit;
        Words words;
    } cases[] = {
        {"100", kUnit, {beat_word(100, 0)}},
        {"  128   V  ", kUnit, {beat_word(128, 2)}},
        {"7 2   # a code", kUnit, {beat_word(7, 2)}},
        {"\t3\tU\r", kUnit, {beat_word(3, 3)}},  // tabs, and a line of a DOS file
        {"0 artifact", kUnit, {beat_word(0, 7)}},
        {"511 k", kUnit, {beat_word(511, 6)}},
        {"0x1FF", kUnit, {beat_word(511, 0)}},
        {"781.25ms NON_BEAT", kUnit, {beat_word(100, 5)}},
        {"781.25ms", kFineUnit, {beat_word(200, 0)}},
        {"3.9ms", kUnit, {beat_word(0, 0)}},
        {"3.90625ms", kUnit, {beat_word(1, 0)}},  // half a unit rounds up
        {"3992.1875ms S", kUnit, {beat_word(511, 4)}},
        {"-1ms", kUnit, {beat_word(0, 0)}},
        {"marker 1 0xFFFF", kUnit, {0xFFFF, 0x0001, 0xFFFF}},
        {"marker 0 0 # an end mark, listed", kUnit, {0xFFFF, 0x0000, 0x0000}},
        {"word 0xFFFE", kUnit, {0xFFFE}},
        {"word 65535", kUnit, {0xFFFF}},
        {"", kUnit, {}},
        {"   # a comment only", kUnit, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The expected list starts from the same word, so a line that gives nothing must compare
        // equal to this lone starting word.
        Words words = {0x1234};  // what earlier lines gave stays
        add_beat_line(c.line, c.unit, words);
        Words expected = {0x1234};
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(words, expected);
    }
}

// 3996.09375ms / 7.8125 = 511.5 rounds to 512 and is refused; 4294967296100ms comes to
// 549755813901 units, which is 13 modulo 2^32, so only a check on the whole value refuses it; "ms"
// alone has an empty number, shown after the colon.
TEST(BeatList, RefusesLinesThatAreNoBeat) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"512", "interval outside 0-511 file units: 512"},
        {"-1 N", "interval outside 0-511 file units: -1 N"},
        {"3996.09375ms", "interval outside 0-511 file units: 3996.09375ms"},
        {"100 X", "unknown beat class: X"},
        {"1 2 3", "a beat is INTERVAL [CLASS]: 1 2 3"},
        {"Marker 1 2", "a beat is INTERVAL [CLASS]: Marker 1 2"},
        {"marker 1", "marker takes two words: marker 1"},
        {"marker 1 2 3", "marker takes two words: marker 1 2 3"},
        {"marker 1 65536", "marker: out of range: 65536"},
        {"word", "word takes one value: word"},
        {"word 1 2", "word takes one value: word 1 2"},
        {"word -1", "word: out of range: -1"},
        {"1.5", "beat: not a whole number: 1.5"},
        {"ms", "beat: not a number: "},
        {"xms", "beat: not a number: x"},
        {"4294967296100ms", "interval outside 0-511 file units: 4294967296100ms"},  // 2^39 + 13
        {"1e300ms", "interval outside 0-511 file units: 1e300ms"},
        {"nanms", "beat: not a finite number: nan"},
        {"100 N # fine # twice", kNoError},
    };
    for (const auto& c : cases) {
        Words words;
        // Each line goes into a fresh empty list and the error text must match exactly; kNoError
        // marks the one line that must be accepted, whose second # sits inside the comment.
        EXPECT_EQ(error_of([&] { add_beat_line(c.line, kUnit, words); }), c.error) << c.line;
    }
    // A fixture may give the header a zero or NaN unit: intervals in units are still
    // written, those in milliseconds have no meaning.
    for (const float unit : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        Words words;
        add_beat_line("100 V", unit, words);
        EXPECT_EQ(words, Words{beat_word(100, 2)});
        // Dividing 100ms by a zero or NaN unit gives no count in 0-511, and the refusal is the
        // range message, not the not-finite one given for nan as input.
        EXPECT_EQ(error_of([&] { add_beat_line("100ms", unit, words); }),
                  "interval outside 0-511 file units: 100ms")
            << unit;
    }
}

}  // namespace
}  // namespace rr::testing
