#pragma once

// Runs a program of the build as a child process and collects what it did, for the
// end-to-end tests of the command-line tools.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rr::testing {

struct ProcessResult {
    int status = -1;  // the exit status, or 128 + the signal that ended the child
    std::string out;  // standard output (empty when it went to a file)
    std::string err;  // standard error (through the terminal when stderr_on_terminal)
};

struct ProcessOptions {
    /// Empty: the test's own.
    std::filesystem::path cwd;
    /// An open folder to start in instead of `cwd`: one whose path is too long for chdir.
    int cwd_fd = -1;
    /// Standard output to this file instead, e.g. /dev/full.
    std::optional<std::filesystem::path> stdout_to;
    /// RLIMIT_FSIZE, with SIGXFSZ ignored.
    std::optional<unsigned long long> file_size_limit;
    /// With file_size_limit: SIGXFSZ left at its default, which ends a program that does
    /// not guard itself against the limit.
    bool file_size_signal_default = false;
    /// Standard error is a pseudo-terminal.
    bool stderr_on_terminal = false;
    std::string stdin_bytes;
    /// "NAME=value": set in the child's environment.
    std::vector<std::string> environment;
    /// Then the child is killed and its status is 128 + SIGKILL.
    int timeout_seconds = 60;
};

/// Whether this system can give a child a pseudo-terminal (some containers cannot).
bool pseudo_terminals_available();

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

/// hrv2csv's standard error with the time of the summary line that ends a run of several
/// INPUTs ("..., 0 failed, 0.3 s") as "T s", the only part that differs from run to run.
std::string timeless(const std::string& err);

/// The summary line hrv2csv ends a run of several INPUTs with, its time as timeless() puts it.
std::string summary_line(long long converted, long long beats, long long failed);

}  // namespace rr::testing
