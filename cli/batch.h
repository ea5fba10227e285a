#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/output_plan.h"
#include "fileio/output_file.h"
#include "recording/recording.h"

namespace rr::cli {

/// What became of one INPUT.
struct Outcome {
    bool ok = false;
    std::int64_t beats = 0;  // beats converted, for the progress line
    std::string messages;    // whole lines for standard error, warnings then the failure
    /// Memory ran out on this INPUT. When even its words could not be had, `messages` is
    /// empty and write_outcome words it without allocating: "out of memory" for an INPUT
    /// that failed, a warning that its warnings are not shown for one that was converted.
    bool out_of_memory = false;
    /// The process had no file descriptor left for this INPUT: it is tried again once the
    /// outputs that wait for their group are put in place and their files closed.
    bool out_of_descriptors = false;
    /// The complete output, not yet in place: it takes its place with its group (see
    /// run_batch), and `ok` and `messages` then tell how that went.
    fileio::StagedOutput staged;
};

/// Converts one planned INPUT into `rec` (the caller's, reused from one INPUT to the next).
/// `output_folder`, opened once for -o's output, is where that output is created.
Outcome convert_job(const Job& job, const CliArgs& args, recording::Recording& rec,
                    const fileio::Folder& output_folder = {});

/// Writes an outcome's lines to standard error; allocates nothing.
void write_outcome(const Job& job, const Outcome& outcome);

/// Called for each INPUT in INPUT order, as soon as it and every INPUT before it are done.
using OutcomeSink = std::function<void(std::size_t index, const Outcome& outcome)>;
/// Called now and then (and once at the end) with the INPUTs done so far and their beats.
using ProgressSink = std::function<void(std::size_t done, std::int64_t beats)>;

/// The number of workers for a run: -j N, or one per processor, never more than INPUTs.
unsigned worker_count(unsigned requested, std::size_t inputs);

/// Outputs made durable together: at most this many wait for their group's sync (fewer
/// where the limit on open files would not let them all stay open; see batch_limits), and
/// a group goes as soon as its outputs hold this many bytes, so that a sync never has more
/// than about that much to write back, however long the recordings (--all-beats).
inline constexpr std::size_t kCommitGroup = 32;
inline constexpr std::uint64_t kCommitGroupBytes = std::uint64_t{256} << 20;

/// How many outputs wait in a group at most, and how many INPUTs the workers may run ahead
/// of those reported, with `free_descriptors` files left to open: each output being made or
/// waiting for its group holds a few open files (its input, their folder, the output), and
/// together they stay within the limit, so that a run never fails a file for a limit that
/// the run itself used up.
struct BatchLimits {
    std::size_t group = kCommitGroup;
    std::size_t ahead = 0;
};
BatchLimits batch_limits(std::size_t free_descriptors, std::size_t workers);

/// Converts every job with up to `workers` threads, each with its own Recording and
/// buffers; fewer when the system cannot give more (memory, threads), down to the calling
/// thread alone. A worker whose INPUT ran out of memory stops there and gives its Recording
/// back, unless it is the last one, so that a shortage fails the INPUTs it hits and not
/// every INPUT after them. Messages come out in INPUT order whatever the number of workers;
/// only the outcomes not yet reported are kept, so memory does not grow with the number of
/// INPUTs. An INPUT that finds no file descriptor left is tried again once the outputs
/// waiting for their group are in place.
/// Returns the number of INPUTs that failed.
std::size_t run_batch(const std::vector<Job>& jobs, const CliArgs& args, unsigned workers,
                      const OutcomeSink& report, const ProgressSink& progress = {});

}  // namespace rr::cli
