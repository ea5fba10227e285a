#pragma once

// The command line's words and the paths they name. Above fileio/ a path is UTF-8 text
// (on Linux: the file system's bytes, whatever they are); the system's own form of a path,
// UTF-16 on Windows, is made here only, so that nothing above depends on a code page.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace rr::fileio {

/// The program's arguments after its name, as UTF-8: on Linux argv as it is; on Windows
/// the UTF-16 command line, never through the ANSI code page, so that every file name
/// survives (a lone surrogate in a name too, as its three-byte form).
std::vector<std::string> command_line_arguments(int argc, const char* const* argv);

/// The path that `text` (as above) names, in the system's form.
std::filesystem::path path_from_utf8(std::string_view text);

/// A path of the system's form as UTF-8 text; the inverse of path_from_utf8.
std::string utf8_from_path(const std::filesystem::path& path);

/// The INPUTs a command-line INPUT stands for. Where the shell expands wildcards (Linux)
/// it stands for itself. On Windows, whose shells leave them to the program, an INPUT with
/// `*` or `?` in its last component stands for the files they match there, sorted by name
/// and named with the INPUT's own folder part; when nothing matches it stays as it is, and
/// opening it fails with Errc::no_matching_file.
std::vector<std::string> expand_wildcards(std::string_view input);

}  // namespace rr::fileio
