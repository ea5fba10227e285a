/*
 * Parses a start-time field into seconds since midnight, trimming padding spaces and accepting
 * only an hour of one or two digits, two-digit minutes and optional two-digit seconds.
 */
#include "display/clock_time.h"

namespace rr::display {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Two digits at `at` as a number below `limit`, or -1.
int two_digits(std::string_view s, std::size_t at, int limit) {
    if (at + 2 > s.size() || !is_digit(s[at]) || !is_digit(s[at + 1])) {
        return -1;
    }
    const int v = (s[at] - '0') * 10 + (s[at + 1] - '0');
    return v < limit ? v : -1;
}

}  // namespace

std::optional<std::int32_t> start_time_of_day(std::string_view st_tim) {
    const auto first = st_tim.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view s = st_tim.substr(first, st_tim.find_last_not_of(' ') - first + 1);
    // The hour: one digit or two, before the first colon.
    const std::size_t colon = s.find(':');
    // The colon's position fixes the hour's width; no colon (npos) or a later colon rejects the
    // text.
    if (colon != 1 && colon != 2) {
        return std::nullopt;
    }
    const int hours = colon == 1 ? (is_digit(s[0]) ? s[0] - '0' : -1) : two_digits(s, 0, 24);
    const int minutes = two_digits(s, colon + 1, 60);
    if (hours < 0 || minutes < 0) {
        return std::nullopt;
    }
    int seconds = 0;
    // Seconds count only as a colon and two digits right after the minutes: "9:30:15" has colon 1
    // and size 7, so seconds are 15 and the result is (9*60+30)*60+15 = 34215; "9:30 pm" also has
    // size 7 but no colon there, so it fails.
    if (s.size() == colon + 6 && s[colon + 3] == ':') {
        seconds = two_digits(s, colon + 4, 60);
    } else if (s.size() != colon + 3) {
        return std::nullopt;
    }
    if (seconds < 0) {
        return std::nullopt;
    }
    return (hours * 60 + minutes) * 60 + seconds;
}

}  // namespace rr::display
