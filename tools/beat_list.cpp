/*
 * Turns one beat-list line into 16-bit stream words. The line is cut at '#', split on whitespace,
 * and read as a marker record, a raw word, or a beat whose interval and class go to beat_word.
 * Class names are looked up in recording::kBeatClasses, and each failure throws std::runtime_error
 * quoting the line.
 */
#include "tools/beat_list.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

#include "recording/beat_class.h"
#include "tools/description_values.h"
#include "tools/hrv_builder.h"

namespace rr::tools {

namespace {

[[noreturn]] void bad(const std::string& what) {
    throw std::runtime_error(what);
}

}  // namespace

// Names are matched without regard to case against each entry's initial and full name, in table
// order, so the first entry that matches wins. The code is matched only as std::to_string writes
// it, so "03" or "0x3" is unknown.
int beat_class_code(std::string_view name) {
    const std::string n = lower(std::string(name));
    for (const recording::BeatClassInfo& c : recording::kBeatClasses) {
        const auto code = static_cast<int>(c.code);
        if (n == lower(std::string(c.initial)) || n == lower(std::string(c.full_name)) ||
            n == std::to_string(code)) {
            return code;
        }
    }
    bad("unknown beat class: " + std::string(name));
}

void add_beat_line(std::string_view line, float ms_per_rr_unit, std::vector<std::uint16_t>& words) {
    // The line without its comment, as messages quote it.
    const std::string text(line.substr(0, line.find('#')));
    std::istringstream fields(text);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) {
        f.push_back(w);
    }
    // A blank or comment-only line adds nothing.
    if (f.empty()) {
        return;
    }
    if (f[0] == "marker") {
        if (f.size() != 3) {
            bad("marker takes two words: " + text);
        }
        words.push_back(0xFFFF);
        words.push_back(parse_int<std::uint16_t>(f[1], "marker"));
        words.push_back(parse_int<std::uint16_t>(f[2], "marker"));
        return;
    }
    if (f[0] == "word") {
        if (f.size() != 2) {
            bad("word takes one value: " + text);
        }
        words.push_back(parse_int<std::uint16_t>(f[1], "word"));
        return;
    }
    if (f.size() > 2) {
        bad("a beat is INTERVAL [CLASS]: " + text);
    }
    int interval = 0;
    if (f[0].ends_with("ms")) {
        // With 7.8125 ms per unit, "781.25ms" gives 100 units. "-0.2ms" rounds to -0, which passes
        // the check and becomes 0.
        const double ms = parse_double(std::string_view(f[0]).substr(0, f[0].size() - 2), "beat");
        // Checked before it becomes an integer: milliseconds far beyond 511 units, or any
        // with a zero or NaN ms_per_rr_unit, must not wrap round into a short interval.
        const double units = std::round(ms / ms_per_rr_unit);
        if (!(units >= 0 && units <= 511)) {
            bad("interval outside 0-511 file units: " + text);
        }
        interval = static_cast<int>(units);
    } else {
        interval = parse_int<int>(f[0], "beat");
    }
    if (interval < 0 || interval > 511) {
        bad("interval outside 0-511 file units: " + text);
    }
    // Without a class word the code 0 is used.
    words.push_back(beat_word(interval, f.size() == 2 ? beat_class_code(f[1]) : 0));
}

}  // namespace rr::tools
