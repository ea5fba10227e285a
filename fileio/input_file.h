#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <system_error>

#include "fileio/file_identity.h"
#include "fileio/folder.h"

namespace rr::fileio {

/// A recording opened for reading: a seekable, buffered binary stream over the file, and
/// the identity of the file that was opened (not of whatever its path names later).
struct InputFile {
    std::unique_ptr<std::istream> stream;
    FileIdentity identity;
    std::uint32_t mode = 0666;  // its permission bits, which a new output made from it keeps to
    Folder folder;              // the folder it was opened from, for an output beside it
};

/// Opens a regular file for binary reading with random access. Anything else (a directory,
/// a FIFO, a device) is refused with Errc::not_regular_file, without blocking on it or
/// acting on it.
[[nodiscard]] std::error_code open_input(const std::filesystem::path& path, InputFile& out);

}  // namespace rr::fileio
