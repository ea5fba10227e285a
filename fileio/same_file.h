#pragma once

#include <filesystem>
#include <system_error>

#include "fileio/file_identity.h"

namespace rr::fileio {

/// The identity of the file that `path` names now, symbolic links followed, whatever the
/// path's length. no_such_file_or_directory when nothing is there (yet).
[[nodiscard]] std::error_code identify(const std::filesystem::path& path, FileIdentity& out);

/// Whether `path` names the file `identity`: true or false when that can be decided; an
/// error when the path exists but cannot be examined (the caller must then assume the
/// worst). A path where nothing is yet is not the file.
[[nodiscard]] std::error_code names_file(const std::filesystem::path& path,
                                         const FileIdentity& identity, bool& same);

}  // namespace rr::fileio
