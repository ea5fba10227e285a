#pragma once

// The HRV tables of many INPUTs (--summary, --segments): each INPUT analysed whole, up to
// -j at a time, its rows and messages handed on in the order of the INPUTs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fileio/file_identity.h"

namespace rr::cli {

/// What one INPUT gave.
struct AnalysisOutcome {
    bool ok = false;
    std::int64_t beats = 0;
    std::string messages;       // whole lines for standard error: warnings, then the failure
    std::string summary_row;    // with its LF; empty when !ok
    std::string segment_rows;   // only when asked for
    std::uint32_t mode = 0666;  // the INPUT's permission bits
    fileio::FileIdentity input;
};

/// Called for each INPUT in INPUT order, as soon as it and every INPUT before it are done.
using AnalysisSink = std::function<void(std::size_t index, AnalysisOutcome& outcome)>;

/// The outcome of one INPUT as given on the command line.
AnalysisOutcome analyse_input(const std::string& input, bool segments, bool quiet);

/// Analyses every INPUT with up to `workers` threads (fewer when the system cannot start
/// more, down to the calling thread alone) and reports each to `sink` in INPUT order; only
/// the outcomes not yet reported are kept.
void analyse_inputs(const std::vector<std::string>& inputs, bool segments, bool quiet,
                    unsigned workers, const AnalysisSink& sink);

}  // namespace rr::cli
