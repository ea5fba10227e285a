#pragma once

// mkhrv's descriptions: a text of "key = value" lines ('#' starts a comment) giving the
// header and patient fields, the layout of the file and its beats. After a line "beats:",
// every line is a beat line (see beat_list.h). The beats are listed there or in a file
// ("beats = FILE"), or synthesised (see rhythm_model.h).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/hrv_builder.h"
#include "tools/rhythm_model.h"

namespace rr::tools {

struct Description {
    HrvContent content;
    std::optional<std::size_t> cut;  // keep only the first `cut` bytes of the file
    std::vector<std::string> beat_lines;
    std::optional<std::string> beats_file;  // "-" is standard input
    RhythmParameters rhythm;                // used when rhythm.beats > 0
    std::filesystem::path base;             // where a beats file is looked for
};

/// Applies one "key = value" line (a line of a description, or a --set): the value replaces
/// what an earlier line gave. Throws std::runtime_error for an unknown key or a bad value.
void apply_setting(Description& d, std::string_view line);

/// Applies the lines of a description, in order, and collects its beat lines.
void read_description(Description& d, const std::string& text);

/// The bytes of a file, or of standard input for "-".
std::string read_source(const std::string& path);

/// The file `d` describes: reads its beats file, turns its beat lines into words or
/// synthesises its rhythm, lays the file down and cuts it. Throws std::runtime_error when
/// the beats cannot be made.
std::string build_hrv(Description& d);

}  // namespace rr::tools
