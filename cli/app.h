#pragma once

#include "cli/cli_args.h"

namespace rr::cli {

/// The whole program: parses the command line, runs it, prints to standard output and
/// standard error, and returns the exit status (0 done, 1 an INPUT failed, 2 usage).
int hrv2csv_main(int argc, const char* const* argv);

/// Converts every INPUT (Action::Convert); returns 0 or 1.
int run_convert(const CliArgs& args);

/// Writes the HRV tables of every INPUT (Action::Analyse); returns 0 or 1.
int run_analyse(const CliArgs& args);

/// Prints the --info blocks (Action::Info); returns 0 or 1.
int run_info(const CliArgs& args);

/// Inputs above which a terminal gets a progress line.
inline constexpr std::size_t kProgressAbove = 5;

}  // namespace rr::cli
