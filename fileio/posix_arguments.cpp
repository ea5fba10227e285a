// The command line's words and paths on Linux and other POSIX systems: a path is the file
// system's bytes, passed through untouched, and the shell has expanded any wildcards.

#include "fileio/arguments.h"

namespace rr::fileio {

std::vector<std::string> command_line_arguments(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return args;
}

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::string(text));
}

std::string utf8_from_path(const std::filesystem::path& path) {
    return path.native();
}

std::vector<std::string> expand_wildcards(std::string_view input) {
    return {std::string(input)};
}

}  // namespace rr::fileio
