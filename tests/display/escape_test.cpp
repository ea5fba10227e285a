/*
 * Tests the escaping of recording texts and file names, each as a table of cases with the bytes
 * that go in and come out. escape_controls is checked with a lead-byte rule, and escape_path and
 * escape_utf8 are checked on names. A random round trip feeds the escaped output to a local
 * reader, unescape. That reader must get the input back exactly, with no raw control byte left
 * and, for paths, no UTF-8 C1 control. Every comparison goes through hex, so a failing case prints
 * each byte rather than raw controls.
 */
#include "display/escape.h"

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "display/field_display.h"
#include "export/autosave_path.h"

namespace rr::display {
namespace {

using csv::cp932_lead_byte;
using csv::LeadByteRule;
using csv::no_lead_byte;

// A readable name for a byte string in a failure message: every byte as two hex digits.
std::string hex(std::string_view s) {
    // Each byte becomes its high nibble, then its low nibble, then a space, so 0x5C gives "5C "
    // and an empty view gives "".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
        out += ' ';
    }
    return out;
}

// ---- Texts of a recording -----------------------------------------------------------------

struct TextCase {
    // Printed by PrintTo as the name of the case in a failure.
    const char* what;
    std::string_view in;
    // Decides which bytes start a two-byte character, whose second byte is then copied even when
    // it is 0x5C.
    LeadByteRule lead;
    std::string_view expected;
};

// Pairs are found from the start. In "\x81\x81\x81\x5C", bytes 0-1 form one pair and bytes 2-3
// another, so the final 0x5C is kept. A lead byte followed by a control is not paired and is
// written as \xHH, while a lead byte at the very end is copied raw.
const TextCase kTextCases[] = {
    {"plain text unchanged", "Doe, Jane", cp932_lead_byte, "Doe, Jane"},
    {"empty", "", cp932_lead_byte, ""},
    {"line feed, tab, carriage return", "a\nb\tc\rd", cp932_lead_byte, "a\\nb\\tc\\rd"},
    {"a forged record", "Doe\nage\t99", cp932_lead_byte, "Doe\\nage\\t99"},
    {"backslash doubled", "C:\\R", cp932_lead_byte, "C:\\\\R"},
    {"an escape in the text stays readable as such", "\\n", cp932_lead_byte, "\\\\n"},
    {"other controls in upper-case hex", "\x01\x1B[2J\x1F", cp932_lead_byte, "\\x01\\x1B[2J\\x1F"},
    {"DEL", "a\x7F", cp932_lead_byte, "a\\x7F"},
    {"NUL, where a caller passes one", std::string_view("a\0b", 3), cp932_lead_byte, "a\\x00b"},
    {"space and tilde are no controls", " ~", cp932_lead_byte, " ~"},
    {"表: its second byte 0x5C kept", "\x95\x5C", cp932_lead_byte, "\x95\x5C"},
    {"表 before n is no line feed", "\x95\x5Cn", cp932_lead_byte, "\x95\x5Cn"},
    {"表 between backslashes", "\\\x95\x5C\\", cp932_lead_byte, "\\\\\x95\x5C\\\\"},
    {"表 without a lead-byte rule: a backslash", "\x95\x5C", no_lead_byte, "\x95\\\\"},
    {"highest lead byte pairs too", "\xFC\x5C", cp932_lead_byte, "\xFC\x5C"},
    {"0xA0-0xDF are single-byte characters", "\xB1\x5C", cp932_lead_byte, "\xB1\\\\"},
    {"0x80 and 0xFD-0xFF are no lead bytes", "\x80\x5C\xFD\x5C", cp932_lead_byte,
     "\x80\\\\\xFD\\\\"},
    {"a lead byte at the end copied", "ab\x95", cp932_lead_byte, "ab\x95"},
    {"a lead byte alone", "\x81", cp932_lead_byte, "\x81"},
    {"a lead byte before a line feed does not swallow it", "\x95\nage\t1", cp932_lead_byte,
     "\\x95\\nage\\t1"},
    {"a lead byte before DEL", "\x95\x7F", cp932_lead_byte, "\\x95\\x7F"},
    {"a lead byte as second byte: the next 0x5C is a backslash", "\x81\x95\x5C", cp932_lead_byte,
     "\x81\x95\\\\"},
    {"pairs counted from the start", "\x81\x81\x81\x5C", cp932_lead_byte, "\x81\x81\x81\x5C"},
    {"a pair, then a control", "\x81\x81\n", cp932_lead_byte, "\x81\x81\\n"},
};

// gtest finds this overload by argument-dependent lookup, so a parameterised failure shows the
// case's description instead of its raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.what;
}

class EscapeControls : public ::testing::TestWithParam<TextCase> {};

TEST_P(EscapeControls, MatchesTable) {
    const TextCase& c = GetParam();
    EXPECT_EQ(hex(escape_controls(c.in, c.lead)), hex(c.expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, EscapeControls, ::testing::ValuesIn(kTextCases));

// A rule that would take a control or a backslash for a lead byte does not let it through.
TEST(EscapeControlsRule, ControlsAndBackslashAreEscapedWhateverTheRule) {
    // Claims that every byte leads a pair. The expected output shows that a line feed, backslash,
    // tab or DEL is escaped before the rule is consulted.
    const LeadByteRule every_byte = [](unsigned char) { return true; };
    EXPECT_EQ(escape_controls("\n\\\t\x7F", every_byte), "\\n\\\\\\t\\x7F");
}

// What a text field of a recording gives: its bytes up to the first NUL, so a NUL inside the
// field's width never reaches the escape and ends the value, but other controls do.
TEST(EscapeControlsOfFields, ControlsBeforeTheFirstNulAreEscapedAndNothingAfterIt) {
    // Zero-initialised, so every byte of the field after the copied text is NUL.
    recording::PatientInfo p{};
    static constexpr char kBytes[] = "Roe\nRichard\x01\0\nage\t9";
    // sizeof minus one drops the literal's terminator but keeps the embedded NUL and the bytes
    // after it.
    const std::string_view bytes(kBytes, sizeof kBytes - 1);
    std::copy(bytes.begin(), bytes.end(), p.p_name.bytes.begin());
    const auto values = patient_values(p);
    EXPECT_EQ(values[2].name, "p_name");
    // The value ends at the embedded NUL, so "\nage\t9" never reaches the escape, while the
    // earlier \n and \x01 are escaped.
    EXPECT_EQ(escape_controls(values[2].value, cp932_lead_byte), "Roe\\nRichard\\x01");
}

// ---- Round trip ---------------------------------------------------------------------------

// Reads escaped text back the way a reader who knows the code page does: character by
// character by `lead`, a backslash starting an escape. Fails the test on a malformed escape.
std::string unescape(std::string_view s, LeadByteRule lead) {
    // Checks the lead byte before the backslash, the order escape_controls needs for a 0x5C trail
    // byte to survive. A lead byte in the last position falls through to the plain copy, just as
    // the escape copies it.
    std::string out;
    std::size_t i = 0;
    // Accepts only upper-case digits, since the escape writes them that way. Any other character
    // fails the test and counts as 0.
    auto hex_digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        ADD_FAILURE() << "not an upper-case hex digit: " << c;
        return 0;
    };
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (lead(b) && i + 1 < s.size()) {
            out.append(s, i, 2);
            i += 2;
        } else if (b == '\\') {
            if (i + 1 >= s.size()) {
                ADD_FAILURE() << "backslash at the end of " << hex(s);
                return out;
            }
            const char kind = s[i + 1];
            if (kind == 'n' || kind == 't' || kind == 'r' || kind == '\\') {
                out += kind == 'n' ? '\n' : kind == 't' ? '\t' : kind == 'r' ? '\r' : '\\';
                i += 2;
            } else if (kind == 'x' && i + 3 < s.size()) {
                out += static_cast<char>(hex_digit(s[i + 2]) * 16 + hex_digit(s[i + 3]));
                i += 4;
            } else {
                ADD_FAILURE() << "malformed escape in " << hex(s);
                return out;
            }
        } else {
            out += s[i];
            i += 1;
        }
    }
    return out;
}

// True for C0 controls (below 0x20) and DEL. Bytes 0x80-0x9F are left to has_utf8_c1.
bool has_raw_control(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

// Whether a terminal reading UTF-8 finds a C1 control (U+0080-U+009F) in `s`.
bool has_utf8_c1(std::string_view s) {
    // U+0080-U+009F are encoded in UTF-8 as C2 followed by 80-9F, so checking each adjacent pair
    // finds them.
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        const auto next = static_cast<unsigned char>(s[i + 1]);
        if (static_cast<unsigned char>(s[i]) == 0xC2 && next >= 0x80 && next <= 0x9F) {
            return true;
        }
    }
    return false;
}

// Random texts over the bytes that matter (controls, backslash, lead bytes, 'n' and 'x'):
// the result holds no control byte (a file name no C1 control either), and the reader gets
// the text back exactly.
TEST(EscapeRoundTrip, TextsComeBackExactlyAndHoldNoControl) {
    // Mixes the bytes that could make the output ambiguous: backslash, 'n' and 'x' after it, lead
    // bytes, C2 next to 9B, and bytes at the edges of the lead-byte ranges.
    const unsigned char alphabet[] = {0x00, 0x09, 0x0A, 0x0D, 0x1B, 0x20, 0x41, 0x5C,
                                      0x6E, 0x78, 0x7F, 0x80, 0x81, 0x95, 0x9F, 0xA0,
                                      0xC2, 0x9B, 0xDF, 0xE0, 0xFC, 0xFD, 0xFF};
    // Fixed seed, so a failing text recurs on every run.
    std::mt19937 gen(20240607);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    // Lengths start at 0, so the empty text is tested too.
    std::uniform_int_distribution<std::size_t> length(0, 12);
    for (int n = 0; n < 20000; ++n) {
        std::string in(length(gen), '\0');
        for (char& c : in) {
            c = static_cast<char>(alphabet[pick(gen)]);
        }
        // Both rules are tried on each text, since 0x5C after a lead byte is kept under one rule
        // and escaped under the other.
        for (const LeadByteRule lead : {cp932_lead_byte, no_lead_byte}) {
            const std::string out = escape_controls(in, lead);
            ASSERT_FALSE(has_raw_control(out)) << hex(in);
            ASSERT_EQ(hex(unescape(out, lead)), hex(in)) << hex(out);
        }
        const std::string path = escape_path(in);
        ASSERT_FALSE(has_raw_control(path)) << hex(in);
        ASSERT_FALSE(has_utf8_c1(path)) << hex(in);
        // Read back with no lead bytes, because escape_path pairs nothing, as the last path case
        // shows with 0x95 0x5C.
        ASSERT_EQ(hex(unescape(path, no_lead_byte)), hex(in)) << hex(path);
    }
}

// ---- File names ---------------------------------------------------------------------------

struct PathCase {
    const char* what;
    std::string_view in;
    std::string_view expected;
};

// escape_path keeps valid UTF-8, stray bytes 0xA0-0xFF and a C2 at the end. It escapes C1
// characters and the bytes 0x80-0x9F that complete no valid sequence. "\xE2\x82" keeps E2, a byte
// 0xA0-0xFF, and escapes the cut 82.
constexpr PathCase kPathCases[] = {
    {"plain name unchanged", "recordings/rec01.hrv", "recordings/rec01.hrv"},
    {"UTF-8 letters unchanged", "Müller/表.hrv", "Müller/表.hrv"},
    {"continuation bytes 0x80-0x9F of a character kept", "\xE2\x82\xAC \xF0\x9F\x98\x80",
     "\xE2\x82\xAC \xF0\x9F\x98\x80"},
    {"line feed and tab", "a\nfile\tb.hrv", "a\\nfile\\tb.hrv"},
    {"carriage return", "a\r.hrv", "a\\r.hrv"},
    {"escape sequence", "\x1B]0;x\x07.hrv", "\\x1B]0;x\\x07.hrv"},
    {"DEL", "a\x7F.hrv", "a\\x7F.hrv"},
    {"backslash doubled", "a\\b.hrv", "a\\\\b.hrv"},
    {"U+009B CSI", "a\xC2\x9B[2J.hrv", "a\\xC2\\x9B[2J.hrv"},
    {"U+0080, first C1", "\xC2\x80", "\\xC2\\x80"},
    {"U+009F, last C1", "\xC2\x9F", "\\xC2\\x9F"},
    {"U+00A0 is no control", "\xC2\xA0", "\xC2\xA0"},
    {"a stray 0x9B", "a\x9B[2J", "a\\x9B[2J"},
    {"a stray 0xA0-0xFF byte copied", "caf\xE9.hrv", "caf\xE9.hrv"},
    {"a cut sequence before a C1 byte", "\xE2\x82", "\xE2\\x82"},
    {"C2 at the end", "a\xC2", "a\xC2"},
    {"overlong U+009B", "\xE0\x82\x9B", "\xE0\\x82\\x9B"},
    {"surrogate", "\xED\xA0\x80", "\xED\xA0\\x80"},
    {"no lead bytes: 表 in code page 932", "\x95\x5C", "\\x95\\\\"},
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.what;
}

class EscapePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(EscapePath, MatchesTable) {
    const PathCase& c = GetParam();
    EXPECT_EQ(hex(escape_path(c.in)), hex(c.expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, EscapePath, ::testing::ValuesIn(kPathCases));

// escape_utf8 escapes what escape_path does and every byte of no UTF-8 character besides:
// the cases where the two differ.
constexpr PathCase kUtf8Cases[] = {
    {"UTF-8 letters unchanged", "Müller/表.hrv", "Müller/表.hrv"},
    {"U+FFFD unchanged", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
    {"controls and C1 as in paths", "a\n\x1B\xC2\x9B\\", "a\\n\\x1B\\xC2\\x9B\\\\"},
    {"a stray 0xA0-0xFF byte", "caf\xE9.hrv", "caf\\xE9.hrv"},
    {"a cut sequence, every byte", "\xE2\x82", "\\xE2\\x82"},
    {"C2 at the end", "a\xC2", "a\\xC2"},
    {"overlong", "\xE0\x82\x9B", "\\xE0\\x82\\x9B"},
    {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
    {"code page 932 bytes", "\xFF\x95\x5C", "\\xFF\\x95\\\\"},
};

// Reuses PathCase, and with it the PrintTo above, for the escape_utf8 table.
class EscapeUtf8 : public ::testing::TestWithParam<PathCase> {};

TEST_P(EscapeUtf8, MatchesTable) {
    const PathCase& c = GetParam();
    EXPECT_EQ(hex(escape_utf8(c.in)), hex(c.expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, EscapeUtf8, ::testing::ValuesIn(kUtf8Cases));

}  // namespace
}  // namespace rr::display
