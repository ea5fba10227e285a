// mkhrv: writes an R-R data file (.hrv) from a description: header and patient fields, then
// the beats, either listed (interval and class, marker records, raw words) or synthesised
// as a plausible Holter rhythm with ectopic beats and artifacts. Used for test fixtures and
// for the sample recordings; every byte is laid down by the fixture builder (hrv_builder).
//
// A description is a text of "key = value" lines ('#' starts a comment). After a line
// "beats:", every line is a beat line, as in a beat list. See kHelp for the keys.

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/hrv_builder.h"

namespace {

using rr::tools::HrvContent;

constexpr std::string_view kHelp = R"(Usage: mkhrv [-o OUTPUT] [--set KEY=VALUE]... [DESCRIPTION]

Writes an R-R data file (.hrv) described by the "key = value" lines of DESCRIPTION (a
file, or "-" for standard input) and by --set, which comes after the file and overrides it.
OUTPUT "-" (the default) is standard output.

Header keys: reserved_indicator heading_size creator_name creator_revision modifier_name
  modifier_revision rr_sampling_freq ms_per_rr_unit patient_info_offset data_table_offset
  data_table_length freq_info_offset freq_info_length del_mar_applications
Patient keys: report doc p_name street city phone id dob age sex height weight rprtdt
  testdt indk meds st_tim mode version hospital h_street h_city h_phone
Texts take the escapes \n \r \t \\ \0 \xHH, and may be quoted "like this". Reals take
  decimals, inf, -inf, nan, -nan, snan, or 0xHHHHHHHH for the raw bits.
Layout: end_mark = yes|no (default yes); patient_block = yes|no (default yes);
  cut = N (keep only the first N bytes of the file).
Listed beats: beats = FILE (relative to the description; "-" standard input), or a line
  "beats:" followed by beat lines. A beat line is "INTERVAL [CLASS]": INTERVAL in file
  units (0-511) or in milliseconds with "ms" ("781.25ms", rounded to units); CLASS a code
  0-7, an initial (N O V U S B K A) or a full name (default N). "marker A B" is a marker
  record FFFF A B; "word W" a raw 16-bit word (decimal or 0x...).
Synthesised beats (instead of listed ones): synth_beats = N, and optionally
  seed (1), start_time (HH:MM, 09:00), heart_rate (day mean, 72 bpm),
  night_heart_rate (heart_rate - 14), activity_bpm (slow wander, 4), rsa_ms (breathing
  swing, 25), ve_per_hour, sve_per_hour, artifacts_per_hour, markers_per_hour,
  couplet_share (share of VE that come in pairs), exercise_at_min, exercise_min,
  exercise_bpm (a bout of effort that adds up to exercise_bpm).
)";

// ---- values -----------------------------------------------------------------------------

std::string trim(std::string_view s) {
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

[[noreturn]] void bad(const std::string& what) {
    throw std::runtime_error(what);
}

template <class Int>
Int parse_int(std::string_view text, std::string_view key) {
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
    if (digits.empty() || ec != std::errc{} || ptr != digits.data() + digits.size()) {
        bad(std::string(key) + ": not a whole number: " + std::string(text));
    }
    v = negative ? -v : v;
    if (v < static_cast<long long>(std::numeric_limits<Int>::min()) ||
        v > static_cast<long long>(std::numeric_limits<Int>::max())) {
        bad(std::string(key) + ": out of range: " + std::string(text));
    }
    return static_cast<Int>(v);
}

double parse_double(std::string_view text, std::string_view key) {
    double v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size()) {
        bad(std::string(key) + ": not a number: " + std::string(text));
    }
    return v;
}

float parse_real(std::string_view text, std::string_view key) {
    const std::string t = lower(std::string(text));
    if (t.starts_with("0x")) {
        return std::bit_cast<float>(parse_int<std::uint32_t>(t, key));
    }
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

std::string parse_text(std::string_view text, std::string_view key) {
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

// ---- beat lists -------------------------------------------------------------------------

int class_code(std::string_view name) {
    static constexpr std::array<std::string_view, 8> kInitials{"n", "o", "v", "u",
                                                               "s", "b", "k", "a"};
    static constexpr std::array<std::string_view, 8> kNames{
        "normal", "other", "ve", "unclassified", "sve", "non_beat", "unknown", "artifact"};
    const std::string n = lower(std::string(name));
    for (int c = 0; c < 8; ++c) {
        if (n == kInitials[static_cast<std::size_t>(c)] ||
            n == kNames[static_cast<std::size_t>(c)] || n == std::to_string(c)) {
            return c;
        }
    }
    bad("unknown beat class: " + std::string(name));
}

void add_beat_line(std::string_view raw, float ms_per_rr_unit, std::vector<std::uint16_t>& words) {
    std::string line(raw.substr(0, raw.find('#')));
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) {
        f.push_back(w);
    }
    if (f.empty()) {
        return;
    }
    if (f[0] == "marker") {
        if (f.size() != 3) {
            bad("marker takes two words: " + line);
        }
        words.push_back(0xFFFF);
        words.push_back(parse_int<std::uint16_t>(f[1], "marker"));
        words.push_back(parse_int<std::uint16_t>(f[2], "marker"));
        return;
    }
    if (f[0] == "word") {
        if (f.size() != 2) {
            bad("word takes one value: " + line);
        }
        words.push_back(parse_int<std::uint16_t>(f[1], "word"));
        return;
    }
    if (f.size() > 2) {
        bad("a beat is INTERVAL [CLASS]: " + line);
    }
    int interval = 0;
    if (f[0].ends_with("ms")) {
        const double ms = parse_double(std::string_view(f[0]).substr(0, f[0].size() - 2), "beat");
        interval = static_cast<int>(std::lround(ms / ms_per_rr_unit));
    } else {
        interval = parse_int<int>(f[0], "beat");
    }
    if (interval < 0 || interval > 511) {
        bad("interval outside 0-511 file units: " + line);
    }
    words.push_back(rr::tools::beat_word(interval, f.size() == 2 ? class_code(f[1]) : 0));
}

// ---- synthesis --------------------------------------------------------------------------

struct Synth {
    long beats = 0;
    std::uint64_t seed = 1;
    double start_hour = 9.0;
    double heart_rate = 72;
    std::optional<double> night_heart_rate;
    double activity_bpm = 4;
    double rsa_ms = 25;
    double ve_per_hour = 0;
    double sve_per_hour = 0;
    double artifacts_per_hour = 0;
    double markers_per_hour = 0;
    double couplet_share = 0;
    double exercise_at_min = -1;
    double exercise_min = 0;
    double exercise_bpm = 0;
};

// splitmix64: small, and the same numbers on every compiler and library (the standard
// distributions are not), so that a description always gives the same file.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    double normal() {
        const double u1 = 1.0 - uniform();  // (0, 1]
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }
    bool chance(double p) { return uniform() < p; }

private:
    std::uint64_t state_;
};

// A sinus rhythm whose mean rate follows the time of day, wanders with activity and swings
// with breathing (respiratory sinus arrhythmia, stronger at night) and with the slow
// ~0.1 Hz blood-pressure waves. Ventricular ectopic beats come early and are followed by a
// full compensatory pause; supraventricular ones come early and reset the rhythm.
// Artifacts are noise taken for a beat: they split one interval in two.
std::vector<std::uint16_t> synthesise(const Synth& s, float ms_per_rr_unit) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    const double unit = ms_per_rr_unit;
    if (!(unit > 0.01 && unit < 1000)) {
        bad("synthesised beats need a ms_per_rr_unit between 0.01 and 1000");
    }
    const double night = s.night_heart_rate.value_or(s.heart_rate - 14);
    Random rnd(s.seed);
    std::vector<std::uint16_t> words;
    double t = 0;  // seconds since the start
    double wander = 0;
    double resp_phase = rnd.uniform(0, kTwoPi);
    double mayer_phase = rnd.uniform(0, kTwoPi);
    double resp_hz = 0.25;
    double pending_ms = 0;  // the interval after an ectopic beat or an artifact
    int pending_class = 0;
    long made = 0;

    const auto emit = [&](double ms, int cls) {
        const long u = std::lround(ms / unit);
        const int interval = static_cast<int>(std::clamp(u, 1L, 511L));
        words.push_back(rr::tools::beat_word(interval, cls));
        t += interval * unit / 1000.0;
        ++made;
    };

    while (made < s.beats) {
        const double hour = std::fmod(s.start_hour + t / 3600.0, 24.0);
        const double day = 0.5 - 0.5 * std::cos(kTwoPi * (hour - 4.0) / 24.0);  // low at 04:00
        double rate = night + (s.heart_rate - night) * day + wander;
        const double minute = t / 60.0;
        if (s.exercise_at_min >= 0 && s.exercise_min > 0 && minute >= s.exercise_at_min) {
            // Rises over a third of the bout, holds, then recovers exponentially.
            const double into = minute - s.exercise_at_min;
            const double rise = s.exercise_min / 3;
            if (into < s.exercise_min) {
                rate += s.exercise_bpm * std::min(1.0, into / rise);
            } else {
                rate += s.exercise_bpm * std::exp(-(into - s.exercise_min) / 2.0);
            }
        }
        rate = std::clamp(rate, 30.0, 200.0);
        const double base = 60000.0 / rate;
        // Breathing swing shrinks as the rate rises.
        const double rsa = s.rsa_ms * (1.4 - 0.8 * day) * std::clamp(80.0 / rate, 0.3, 1.5);
        double ms = base + rsa * std::sin(resp_phase) + 0.5 * s.rsa_ms * std::sin(mayer_phase) +
                    5.0 * rnd.normal();
        ms = std::max(ms, 250.0);

        const double dt = ms / 1000.0;
        resp_phase += kTwoPi * resp_hz * dt;
        mayer_phase += kTwoPi * 0.1 * dt;
        resp_hz = std::clamp(resp_hz + 0.002 * rnd.normal(), 0.15, 0.4);
        wander +=
            -wander * dt / 300.0 + s.activity_bpm * std::sqrt(2.0 * dt / 300.0) * rnd.normal();

        if (s.markers_per_hour > 0 && rnd.chance(s.markers_per_hour * dt / 3600.0)) {
            // A patient-event marker: the minute of the recording, no beat.
            words.push_back(0xFFFF);
            words.push_back(0x0001);
            words.push_back(static_cast<std::uint16_t>(static_cast<long>(minute) & 0xFFFF));
        }
        if (pending_ms > 0) {
            emit(pending_ms, pending_class);
            pending_ms = 0;
            continue;
        }
        const double per_beat = dt / 3600.0;
        if (rnd.chance(s.ve_per_hour * per_beat)) {
            const double early = ms * rnd.uniform(0.55, 0.7);
            emit(early, 2);
            if (made < s.beats && rnd.chance(s.couplet_share)) {
                emit(ms * rnd.uniform(0.6, 0.75), 2);
            }
            pending_ms = 2 * ms - early;  // the next sinus beat comes on time
            pending_class = 0;
        } else if (rnd.chance(s.sve_per_hour * per_beat)) {
            const double early = ms * rnd.uniform(0.65, 0.8);
            emit(early, 4);
            pending_ms = ms * rnd.uniform(1.0, 1.12);
            pending_class = 0;
        } else if (rnd.chance(s.artifacts_per_hour * per_beat)) {
            const double part = ms * rnd.uniform(0.15, 0.5);
            emit(part, 7);
            pending_ms = ms - part;
            pending_class = 0;
        } else {
            emit(ms, 0);
        }
    }
    return words;
}

// ---- descriptions -----------------------------------------------------------------------

struct Description {
    HrvContent content;
    std::optional<std::size_t> cut;
    std::vector<std::string> beat_lines;
    std::optional<std::string> beats_file;
    Synth synth;
    std::filesystem::path base;  // where a beats file is looked for
};

constexpr std::array<std::string_view, 23> kPatientKeys{
    "report", "doc",  "p_name",  "street",   "city",     "phone",  "id",     "dob",
    "age",    "sex",  "height",  "weight",   "rprtdt",   "testdt", "indk",   "meds",
    "st_tim", "mode", "version", "hospital", "h_street", "h_city", "h_phone"};

void apply(Description& d, const std::string& key, const std::string& value) {
    HrvContent& s = d.content;
    const std::map<std::string_view, std::string*> texts{
        {"reserved_indicator", &s.reserved_indicator},
        {"creator_name", &s.creator_name},
        {"creator_revision", &s.creator_revision},
        {"modifier_name", &s.modifier_name},
        {"modifier_revision", &s.modifier_revision},
        {"del_mar_applications", &s.del_mar_applications}};
    const std::map<std::string_view, std::int32_t*> ints{
        {"data_table_offset", &s.data_table_offset},
        {"data_table_length", &s.data_table_length},
        {"freq_info_offset", &s.freq_info_offset},
        {"freq_info_length", &s.freq_info_length}};
    const std::map<std::string_view, double*> synth{
        {"heart_rate", &d.synth.heart_rate},
        {"activity_bpm", &d.synth.activity_bpm},
        {"rsa_ms", &d.synth.rsa_ms},
        {"ve_per_hour", &d.synth.ve_per_hour},
        {"sve_per_hour", &d.synth.sve_per_hour},
        {"artifacts_per_hour", &d.synth.artifacts_per_hour},
        {"markers_per_hour", &d.synth.markers_per_hour},
        {"couplet_share", &d.synth.couplet_share},
        {"exercise_at_min", &d.synth.exercise_at_min},
        {"exercise_min", &d.synth.exercise_min},
        {"exercise_bpm", &d.synth.exercise_bpm}};

    if (const auto t = texts.find(key); t != texts.end()) {
        *t->second = parse_text(value, key);
    } else if (const auto i = ints.find(key); i != ints.end()) {
        *i->second = parse_int<std::int32_t>(value, key);
    } else if (const auto y = synth.find(key); y != synth.end()) {
        *y->second = parse_double(value, key);
    } else if (key == "heading_size") {
        s.heading_size = parse_int<std::int16_t>(value, key);
    } else if (key == "patient_info_offset") {
        s.patient_info_offset = parse_int<std::int32_t>(value, key);
    } else if (key == "rr_sampling_freq") {
        s.rr_sampling_freq = parse_real(value, key);
    } else if (key == "ms_per_rr_unit") {
        s.ms_per_rr_unit = parse_real(value, key);
    } else if (key == "end_mark") {
        s.end_mark = parse_yes(value, key);
    } else if (key == "patient_block") {
        s.patient_block = parse_yes(value, key);
    } else if (key == "cut") {
        d.cut = parse_int<std::uint32_t>(value, key);
    } else if (key == "beats") {
        d.beats_file = value;
    } else if (key == "synth_beats") {
        d.synth.beats = parse_int<std::int32_t>(value, key);
    } else if (key == "seed") {
        d.synth.seed = parse_int<std::uint32_t>(value, key);
    } else if (key == "night_heart_rate") {
        d.synth.night_heart_rate = parse_double(value, key);
    } else if (key == "start_time") {
        const auto colon = value.find(':');
        if (colon == std::string::npos) {
            bad("start_time: HH:MM, not " + value);
        }
        d.synth.start_hour = parse_int<int>(value.substr(0, colon), key) +
                             parse_int<int>(value.substr(colon + 1), key) / 60.0;
    } else {
        for (std::size_t p = 0; p < kPatientKeys.size(); ++p) {
            if (key == kPatientKeys[p]) {
                s.patient[p] = parse_text(value, key);
                return;
            }
        }
        bad("unknown key: " + key);
    }
}

void apply_setting(Description& d, std::string_view line) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
        bad("not a key = value line: " + std::string(line));
    }
    apply(d, trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
}

std::string read_all(std::istream& in) {
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string read_source(const std::string& path) {
    if (path == "-") {
        return read_all(std::cin);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        bad("cannot read " + path + ": " + std::strerror(errno));
    }
    return read_all(in);
}

void read_description(Description& d, const std::string& text) {
    std::istringstream lines(text);
    bool in_beats = false;
    for (std::string line; std::getline(lines, line);) {
        if (in_beats) {
            d.beat_lines.push_back(line);
            continue;
        }
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#') {
            continue;
        }
        if (t == "beats:") {
            in_beats = true;
            continue;
        }
        apply_setting(d, t);
    }
}

std::string build(Description& d) {
    if (d.beats_file) {
        const std::string path = *d.beats_file == "-" ? "-" : (d.base / *d.beats_file).string();
        std::istringstream lines(read_source(path));
        for (std::string line; std::getline(lines, line);) {
            d.beat_lines.push_back(line);
        }
    }
    if (!d.beat_lines.empty() && d.synth.beats > 0) {
        bad("give listed beats or synth_beats, not both");
    }
    for (const std::string& line : d.beat_lines) {
        add_beat_line(line, d.content.ms_per_rr_unit, d.content.words);
    }
    if (d.synth.beats > 0) {
        d.content.words = synthesise(d.synth, d.content.ms_per_rr_unit);
    }
    std::string bytes = rr::tools::hrv_bytes(d.content);
    if (d.cut && *d.cut < bytes.size()) {
        bytes.resize(*d.cut);
    }
    return bytes;
}

int run(int argc, char** argv) {
    Description d;
    std::string output = "-";
    std::optional<std::string> description;
    std::vector<std::string> sets;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help") {
            std::cout << kHelp;
            return 0;
        }
        if ((a == "-o" || a == "--set") && i + 1 < argc) {
            (a == "-o" ? output : sets.emplace_back()) = argv[++i];
        } else if (a.starts_with('-') && a != "-") {
            std::cerr << "mkhrv: unknown option or missing value: " << a << "\n";
            return 2;
        } else if (!description) {
            description = std::string(a);
        } else {
            std::cerr << "mkhrv: one DESCRIPTION only\n";
            return 2;
        }
    }
    if (description) {
        d.base = *description == "-" ? std::filesystem::path(".")
                                     : std::filesystem::path(*description).parent_path();
        read_description(d, read_source(*description));
    }
    for (const std::string& s : sets) {
        apply_setting(d, s);
    }
    const std::string bytes = build(d);
    if (output == "-") {
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::cout.flush();
        if (!std::cout) {
            bad("cannot write to standard output");
        }
        return 0;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        bad("cannot write " + output);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "mkhrv: " << e.what() << "\n";
        return 1;
    }
}
