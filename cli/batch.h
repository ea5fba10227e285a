#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "cli/cli_args.h"
#include "cli/convert.h"
#include "cli/output_plan.h"

namespace rr::cli {

/// Called for each INPUT in INPUT order, as soon as it and every INPUT before it are done.
using OutcomeSink = std::function<void(std::size_t index, const Outcome& outcome)>;
/// Called now and then (and once at the end) with the INPUTs done so far and their beats.
using ProgressSink = std::function<void(std::size_t done, std::int64_t beats)>;

/// The number of workers for a run: -j N, or one per processor, never more than INPUTs.
unsigned worker_count(unsigned requested, std::size_t inputs);

/// Converts every job with `workers` threads, each with its own Recording and buffers.
/// Messages come out in INPUT order whatever the number of workers; only the outcomes not
/// yet reported are kept, so memory does not grow with the number of INPUTs. Returns the
/// number of INPUTs that failed.
std::size_t run_batch(const std::vector<Job>& jobs, const CliArgs& args, unsigned workers,
                      const OutcomeSink& report, const ProgressSink& progress = {});

}  // namespace rr::cli
