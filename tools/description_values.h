#pragma once

// The values written in mkhrv's descriptions and beat lists: whole numbers, reals (with the
// raw bits of a NaN or an infinity when a fixture needs them), yes/no and texts with escapes.
// Each parser names the key it reads in its error, so that the line at fault can be found;
// errors are thrown as std::runtime_error.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace rr::tools {

/// `s` without the spaces, tabs and carriage returns around it.
std::string trim(std::string_view s);

/// `s` with A-Z lowered; keys, class names and words like "yes" are matched this way.
std::string lower(std::string s);

/// A whole number within [min, max]: decimal, or hexadecimal after "0x", with an optional
/// leading '-'.
long long parse_whole_number(std::string_view text, std::string_view key, long long min,
                             long long max);

/// parse_whole_number() within the range of Int.
template <class Int>
Int parse_int(std::string_view text, std::string_view key) {
    return static_cast<Int>(
        parse_whole_number(text, key, static_cast<long long>(std::numeric_limits<Int>::min()),
                           static_cast<long long>(std::numeric_limits<Int>::max())));
}

/// A finite decimal number, for the rhythm's parameters and beats given in milliseconds.
double parse_double(std::string_view text, std::string_view key);

/// A 32-bit real as the file stores it: a decimal, inf, -inf, nan, -nan, snan (a signalling
/// NaN), or 0xHHHHHHHH for its raw bits.
float parse_real(std::string_view text, std::string_view key);

/// yes/true/1 or no/false/0, in any case.
bool parse_yes(std::string_view text, std::string_view key);

/// A text field's bytes: the value, its surrounding quotes (if any) taken off, with the
/// escapes \n \r \t \\ \" \0 and \xHH.
std::string parse_text(std::string_view text, std::string_view key);

}  // namespace rr::tools
