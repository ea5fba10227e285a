// mkhrv: writes an R-R data file (.hrv) from a description: header and patient fields, then
// the beats, either listed (interval and class, marker records, raw words) or synthesised
// as a plausible Holter rhythm with ectopic beats and artifacts. Used for test fixtures and
// for the sample recordings; every byte is laid down by the fixture builder (hrv_builder).
//
// The description is read by tools/description.h, its beat lines by tools/beat_list.h and
// the synthetic rhythm made by tools/rhythm_model.h; this file holds the command line.

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/description.h"

namespace {

using rr::tools::Description;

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
        rr::tools::read_description(d, rr::tools::read_source(*description));
    }
    for (const std::string& s : sets) {
        rr::tools::apply_setting(d, s);
    }
    const std::string bytes = rr::tools::build_hrv(d);
    if (output == "-") {
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::cout.flush();
        if (!std::cout) {
            throw std::runtime_error("cannot write to standard output");
        }
        return 0;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + output);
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
