#pragma once

#include <cstdint>
#include <string>

#include "cli/cli_args.h"
#include "cli/output_plan.h"
#include "export/output_file.h"
#include "recording/recording.h"

namespace rr::cli {

/// What became of one INPUT.
struct Outcome {
    bool ok = false;
    std::int64_t beats = 0;  // beats converted, for the progress line
    std::string messages;    // whole lines for standard error, warnings then the failure
};

/// The bytes of the chosen format for `rec`, as write_file and the -o - buffer take them.
csv::Producer producer_for(const CliArgs& args, const recording::Recording& rec);

/// Reads job.input into `rec` (the caller's, reused from one INPUT to the next) and writes
/// its output. A file output is replaced only when the whole conversion succeeded; standard
/// output receives the whole output once it is complete, or nothing.
Outcome convert_one(const Job& job, const CliArgs& args, recording::Recording& rec);

/// Writes all of `bytes` to standard output and flushes it; 0, or the errno of the failure.
int write_stdout(std::string_view bytes);

}  // namespace rr::cli
