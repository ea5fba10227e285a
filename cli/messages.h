#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/convert.h"

namespace rr::cli {

/// A path as a message line shows it: control characters escaped, so that a file name
/// with a line feed or a terminal escape can neither split nor spoof a line.
std::string shown_path(std::string_view path);

/// "hrv2csv: PATH: text\n", with PATH as shown_path made it.
std::string message_line(std::string_view shown, std::string_view text);

/// The lines for standard error that one conversion ends with: the read's warnings (none
/// when `quiet`), then the failure, if any. Paths as shown_path made them; `shown_output`
/// names the output in failures that concern it ("standard output" for -o -).
std::string conversion_messages(std::string_view shown_input, std::string_view shown_output,
                                const convert::Conversion& conversion, bool quiet);

/// What a run of several INPUTs came to, for the line it ends with.
struct RunTotals {
    std::size_t converted = 0;
    std::int64_t beats = 0;  // the beats of the INPUTs converted
    std::size_t failed = 0;
    double seconds = 0;     // from the start of the run to its end
    bool analysed = false;  // --summary: the files were analysed, not converted
};

/// Room for the longest summary line: every count at its largest.
inline constexpr std::size_t kRunSummarySize = 160;

/// "hrv2csv: 198 files converted, 19958765 beats, 2 failed, 12.4 s\n" ("analysed" for
/// --summary): plain digits, the
/// time to a tenth of a second. Written into `buffer`, allocating nothing, so that a run
/// short of memory still ends with it.
std::string_view run_summary_line(const RunTotals& totals,
                                  std::array<char, kRunSummarySize>& buffer);

}  // namespace rr::cli
