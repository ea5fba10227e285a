#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_args.h"

namespace rr::cli {

/// The name beside `input` under which a format is written when no -o is given: the
/// auto-save name for csv ("rec01.csv"); for the plain series ".rr.txt" and ".time-rr.txt"
/// in place of its ".csv", so that they never replace the CSV beside the input.
std::string output_path_for(std::string_view input, OutputFormat format);

/// One INPUT and where its conversion goes.
struct Job {
    std::string input;   // as given
    std::string output;  // as it will be opened; "-" is standard output
    bool to_stdout = false;
    std::string refusal;  // not empty: this INPUT fails with this reason, unread
    // The two paths as messages show them (control characters escaped), made while the
    // run is planned so that a message can be written later without allocating.
    std::string shown_input;
    std::string shown_output;
};

/// Every INPUT's output, checked against the file system before anything is converted.
struct Plan {
    std::vector<Job> jobs;  // in INPUT order
    /// "PATH: reason" lines that stop the whole run: two INPUTs with one output file, or an
    /// output that is another INPUT. Nothing may be converted when there is one.
    std::vector<std::string> conflicts;
};

/// Names each INPUT's output and checks that no output is an INPUT (its own: that INPUT is
/// refused; another's: a conflict) and that no two INPUTs share an output. Paths are the
/// same file when they are equal once made absolute and normal, when they resolve to one
/// path through symbolic links, when both exist and are one file (hard links, another case
/// on a file system that ignores case), or when two names that differ only in case belong
/// to INPUTs that are one file.
Plan plan_outputs(const CliArgs& args);

}  // namespace rr::cli
