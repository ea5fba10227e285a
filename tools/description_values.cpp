/*
 * Parses the text values of descriptions and beat lines into numbers, flags and byte strings. Each
 * parser either returns a value that used the whole text or throws std::runtime_error naming the
 * key, so trailing junk is never ignored. trim and lower are the helpers callers use to normalise
 * lines and words before matching.
 */
#include "tools/description_values.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace rr::tools {

namespace {

[[noreturn]] void bad(const std::string& what) {
    throw std::runtime_error(what);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string trim(std::string_view s) {
    // Carriage returns are trimmed too, so lines of a CRLF text read by std::getline still match
    // their keys.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// The sign and the 0x prefix are taken off by hand because std::from_chars does not accept a base
// prefix. For example, "-0x10" gives -16, while "0x" alone leaves no digits and is rejected.
long long parse_whole_number(std::string_view text, std::string_view key, long long min,
                             long long max) {
    long long v = 0;
    int base = 10;
    std::string_view digits = text;
    bool negative = false;
    if (digits.starts_with('-')) {
        negative = true;
        digits.remove_prefix(1);
    }
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        base = 16;
        digits.remove_prefix(2);
    }
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    // The digits must not bring a sign of their own: "--5" or "0x-5" is a slip of the
    // keyboard, not 5 or -5.
    if (digits.empty() || digits.front() == '-' || ec != std::errc{} ||
        ptr != digits.data() + digits.size()) {
        bad(std::string(key) + ": not a whole number: " + std::string(text));
    }
    // Negating here cannot overflow: the digits were read into a long long, so their magnitude is
    // at most its maximum.
    v = negative ? -v : v;
    if (v < min || v > max) {
        bad(std::string(key) + ": out of range: " + std::string(text));
    }
    return v;
}

double parse_double(std::string_view text, std::string_view key) {
    double v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Too large a value such as "1e400" fails here as out of range; "inf" and "nan" parse and are
    // turned away by the next check.
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size()) {
        bad(std::string(key) + ": not a number: " + std::string(text));
    }
    // A rate, a time or a duration that is infinite or NaN makes the rhythm NaN throughout.
    if (!std::isfinite(v)) {
        bad(std::string(key) + ": not a finite number: " + std::string(text));
    }
    return v;
}

float parse_real(std::string_view text, std::string_view key) {
    const std::string t = lower(std::string(text));
    // Raw bits go through parse_int on the lowered text, so values above 0xFFFFFFFF are out of
    // range, and the bits are stored unchanged with bit_cast. A leading "-0x" reaches
    // std::from_chars below and is rejected.
    if (t.starts_with("0x")) {
        return std::bit_cast<float>(parse_int<std::uint32_t>(t, key));
    }
    // The special words are matched without regard to case, so "NaN" and "INF" work. Fixed bit
    // patterns are used instead of arithmetic so that the exact NaN bits are kept.
    if (t == "snan") {
        return std::bit_cast<float>(std::uint32_t{0x7FA00000});  // quiet bit clear
    }
    if (t == "nan" || t == "+nan") {
        return std::bit_cast<float>(std::uint32_t{0x7FC00000});
    }
    if (t == "-nan") {
        return std::bit_cast<float>(std::uint32_t{0xFFC00000});
    }
    if (t == "inf" || t == "+inf") {
        return std::bit_cast<float>(std::uint32_t{0x7F800000});
    }
    if (t == "-inf") {
        return std::bit_cast<float>(std::uint32_t{0xFF800000});
    }
    float v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size()) {
        bad(std::string(key) + ": not a real number: " + std::string(text));
    }
    return v;
}

bool parse_yes(std::string_view text, std::string_view key) {
    const std::string t = lower(std::string(text));
    if (t == "yes" || t == "true" || t == "1") {
        return true;
    }
    if (t == "no" || t == "false" || t == "0") {
        return false;
    }
    bad(std::string(key) + ": yes or no, not " + std::string(text));
}

std::string parse_text(std::string_view text, std::string_view key) {
    // Quotes come off only when the text both starts and ends with one; a lone '"' stays in the
    // value.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        if (++i == text.size()) {
            bad(std::string(key) + ": a lone \\ at the end");
        }
        switch (text[i]) {
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case '0':
                // \0 puts a NUL byte into the text, which std::string keeps.
                out.push_back('\0');
                break;
            case '\\':
            case '"':
                out.push_back(text[i]);
                break;
            case 'x': {
                const int hi = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
                const int lo = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    bad(std::string(key) + ": \\x takes two hex digits");
                }
                // "\x41" gives 4 * 16 + 1 = 65; i moves past both digits so the loop resumes after
                // them.
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                break;
            }
            default:
                bad(std::string(key) + ": unknown escape \\" + std::string(1, text[i]));
        }
    }
    return out;
}

}  // namespace rr::tools
