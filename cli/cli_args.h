#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/formats.h"
#include "export/csv_writer.h"

namespace rr::cli {

enum class Action { Convert, Info, Help, Version, Analyse };

using OutputFormat = convert::Format;

/// What the command line asks for. Defaults are the window's.
struct CliArgs {
    Action action = Action::Convert;
    csv::ExportOptions options;  // --full-names: label_style 1; --no-patient: include_patient 0
    OutputFormat format = OutputFormat::Csv;
    std::optional<std::string> output;  // -o; "-" is standard output
    unsigned jobs = 0;                  // -j; 0: one per processor
    bool quiet = false;
    bool all_beats = false;  // --all-beats: every beat, past the beat table's MAX_BEATS
    /// --summary FILE, --segments FILE (Action::Analyse): the HRV tables of every INPUT
    /// instead of a conversion; "-" is standard output.
    std::optional<std::string> summary;
    std::optional<std::string> segments;
    std::vector<std::string> inputs;  // as given, in order
};

/// A parsed command line, or the reason it is not one (a usage error, exit status 2).
struct ParseResult {
    CliArgs args;
    std::string error;  // empty when the command line is valid

    bool ok() const { return error.empty(); }
};

/// The largest -j accepted.
inline constexpr unsigned kMaxJobs = 1024;

/// Parses the arguments after the program name. Options and INPUTs may be mixed; "--" ends
/// the options. --help and --version answer at once, whatever follows them.
ParseResult parse_args(std::span<const std::string_view> args);
ParseResult parse_args(int argc, const char* const* argv);

/// The name of a format on the command line ("time-rr").
std::string_view format_name(OutputFormat f);

/// The text of --help, and the short hint printed after a usage error.
extern const std::string_view kHelpText;
extern const std::string_view kUsageHint;
inline constexpr std::string_view kVersionText = "hrv2csv 1.01\n";

}  // namespace rr::cli
