#pragma once

#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>

#include "export/export_error.h"

namespace rr::csv {

/// Produces the bytes of a file into a binary stream; returns InvalidOperation (or None).
using Producer = std::function<ExportResult(std::ostream&)>;

struct WriteOptions {
    bool sync = true;  // fsync before the rename; benchmarks turn it off
};

/// Writes `target` through a temporary file in its directory: every write, the flush, the
/// fsync and the close are checked, and the temporary file is renamed over the target only
/// when all of them succeeded. On failure the temporary file is removed and an existing
/// target is left exactly as it was. A symbolic link is followed; an existing target that is
/// not a regular file (/dev/null, a FIFO, a terminal) is written directly, never replaced.
[[nodiscard]] ExportResult write_file(const std::filesystem::path& target, const Producer& produce,
                                      const WriteOptions& options = {});

/// Opens a regular file for binary reading with random access. Anything else (a directory,
/// a FIFO, a device) is refused with NotRegularFile without blocking on it.
struct InputFile {
    ExportResult result;
    std::unique_ptr<std::istream> stream;  // set when result is None
};
[[nodiscard]] InputFile open_input(const std::filesystem::path& path);

}  // namespace rr::csv
