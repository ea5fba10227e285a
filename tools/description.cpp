/*
 * Reads mkhrv descriptions into a Description and turns one into file bytes. read_description
 * trims each line, skips blanks and '#' lines, and hands the rest to apply_setting until a
 * "beats:" line; after that line, lines are kept untouched as beat lines. apply_setting splits
 * each line at its first '=' and tries header keys, then rhythm keys, then patient keys, then cut
 * and beats. build_hrv must come after all settings are applied: it reads the beats file, makes
 * the words from listed or synthesised beats, lays the file down with hrv_bytes and cuts it.
 */
#include "tools/description.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <tuple>

#include "recording/recording.h"
#include "tools/beat_list.h"
#include "tools/description_values.h"

namespace rr::tools {

namespace {

using recording::kPatientKeys;

// apply_patient stores the value of key kPatientKeys[p] in patient[p], so the two must line up one
// to one.
static_assert(kPatientKeys.size() == std::tuple_size_v<decltype(HrvContent::patient)>,
              "a patient key for each patient text, in file order");

[[noreturn]] void bad(const std::string& what) {
    throw std::runtime_error(what);
}

// A setting of the file's header; false for a key of another kind.
bool apply_header(HrvContent& s, const std::string& key, const std::string& value) {
    // The maps hold pointers into s and are rebuilt on each call, so they never outlive the
    // HrvContent they point into.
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
    if (const auto t = texts.find(key); t != texts.end()) {
        *t->second = parse_text(value, key);
    } else if (const auto i = ints.find(key); i != ints.end()) {
        *i->second = parse_int<std::int32_t>(value, key);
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
    } else {
        return false;
    }
    return true;
}

// A setting of the synthesised rhythm; false for a key of another kind.
bool apply_rhythm(RhythmParameters& r, const std::string& key, const std::string& value) {
    const std::map<std::string_view, double*> reals{{"heart_rate", &r.heart_rate},
                                                    {"activity_bpm", &r.activity_bpm},
                                                    {"rsa_ms", &r.rsa_ms},
                                                    {"ve_per_hour", &r.ve_per_hour},
                                                    {"sve_per_hour", &r.sve_per_hour},
                                                    {"artifacts_per_hour", &r.artifacts_per_hour},
                                                    {"markers_per_hour", &r.markers_per_hour},
                                                    {"couplet_share", &r.couplet_share},
                                                    {"exercise_at_min", &r.exercise_at_min},
                                                    {"exercise_min", &r.exercise_min},
                                                    {"exercise_bpm", &r.exercise_bpm}};
    if (const auto y = reals.find(key); y != reals.end()) {
        *y->second = parse_double(value, key);
    } else if (key == "synth_beats") {
        // synth_beats, not beats, sets the rhythm's beat count; the key beats names a beats file
        // in apply.
        r.beats = parse_int<std::int32_t>(value, key);
    } else if (key == "seed") {
        r.seed = parse_int<std::uint32_t>(value, key);
    } else if (key == "night_heart_rate") {
        r.night_heart_rate = parse_double(value, key);
    } else if (key == "start_time") {
        const auto colon = value.find(':');
        if (colon == std::string::npos) {
            bad("start_time: HH:MM, not " + value);
        }
        // Hours and minutes become fractional hours: "07:30" gives 7 + 30/60.0 = 7.5.
        r.start_hour = parse_int<int>(value.substr(0, colon), key) +
                       parse_int<int>(value.substr(colon + 1), key) / 60.0;
    } else {
        return false;
    }
    return true;
}

// One of the patient's texts; false for a key of another kind.
bool apply_patient(HrvContent& s, const std::string& key, const std::string& value) {
    for (std::size_t p = 0; p < kPatientKeys.size(); ++p) {
        if (key == kPatientKeys[p]) {
            s.patient[p] = parse_text(value, key);
            return true;
        }
    }
    return false;
}

// A key that none of the three appliers claims falls through to cut and beats; anything else
// throws.
void apply(Description& d, const std::string& key, const std::string& value) {
    if (apply_header(d.content, key, value) || apply_rhythm(d.rhythm, key, value) ||
        apply_patient(d.content, key, value)) {
        return;
    }
    if (key == "cut") {
        d.cut = parse_int<std::uint32_t>(value, key);
    } else if (key == "beats") {
        d.beats_file = value;
    } else {
        bad("unknown key: " + key);
    }
}

std::string read_all(std::istream& in) {
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace

void apply_setting(Description& d, std::string_view line) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
        bad("not a key = value line: " + std::string(line));
    }
    // Both sides are trimmed, and the value is everything after the first '=', so a value may
    // itself contain '='.
    apply(d, trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
}

void read_description(Description& d, const std::string& text) {
    std::istringstream lines(text);
    bool in_beats = false;
    for (std::string line; std::getline(lines, line);) {
        // After "beats:" lines are kept raw, blanks and comments included; add_beat_line later
        // strips comments and skips empty lines.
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

std::string read_source(const std::string& path) {
    if (path == "-") {
        return read_all(std::cin);
    }
    // A folder opens as a file here but reads as nothing; taken as an empty description or
    // beat list, it would give a default file and report success.
    std::error_code ec;
    // The error_code overload keeps a missing path from throwing here; such a path then fails at
    // the ifstream below.
    if (std::filesystem::is_directory(path, ec)) {
        bad("cannot read " + path + ": " + std::strerror(EISDIR));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        bad("cannot read " + path + ": " + std::strerror(errno));
    }
    return read_all(in);
}

std::string build_hrv(Description& d) {
    // d is changed here: beats-file lines and their words are appended, so a second call on the
    // same Description adds them again.
    if (d.beats_file) {
        // A relative beats file is looked for under base; std::filesystem's operator/ leaves an
        // absolute one as it is.
        const std::string path = *d.beats_file == "-" ? "-" : (d.base / *d.beats_file).string();
        std::istringstream lines(read_source(path));
        // Lines of the beats file follow any listed after "beats:", so the two sources together
        // form one list.
        for (std::string line; std::getline(lines, line);) {
            d.beat_lines.push_back(line);
        }
    }
    if (!d.beat_lines.empty() && d.rhythm.beats > 0) {
        bad("give listed beats or synth_beats, not both");
    }
    for (const std::string& line : d.beat_lines) {
        add_beat_line(line, d.content.ms_per_rr_unit, d.content.words);
    }
    if (d.rhythm.beats > 0) {
        // Synthesis replaces content.words; the check above ensures that no listed beats are
        // thrown away.
        d.content.words = synthesise_rhythm(d.rhythm, d.content.ms_per_rr_unit);
    }
    std::string bytes = hrv_bytes(d.content);
    // cut only shortens: a value at or past the file's length leaves it whole, and cut = 0 gives
    // an empty file.
    if (d.cut && *d.cut < bytes.size()) {
        bytes.resize(*d.cut);
    }
    return bytes;
}

}  // namespace rr::tools
