#pragma once

// What a converting process sets up once at start, and its standard streams.

#include <cstddef>
#include <optional>
#include <string_view>
#include <system_error>

#include "fileio/file_identity.h"

namespace rr::fileio {

/// Call once at start, before any thread: a write beyond the file-size limit then fails
/// with "File too large" for that file instead of killing the process (SIGXFSZ is
/// ignored), and SIGINT, SIGTERM and SIGHUP remove the named temporary files of writes in
/// progress before the process ends as the signal would have ended it. A signal that was
/// ignored when the process started (nohup) stays ignored.
void install_process_guards();

/// The file standard output goes to, when it is a regular file (a redirection into one).
std::optional<FileIdentity> standard_output_file();

/// Writes all of `bytes` to standard output and flushes it.
std::error_code write_standard_output(std::string_view bytes);

/// Writes the UTF-8 `text` to standard output: to a console as its characters (a Windows
/// console shows UTF-16 whatever its code page), elsewhere as its bytes, as
/// write_standard_output does.
std::error_code write_standard_output_text(std::string_view text);

/// Writes `bytes` to standard error, unbuffered; failures are ignored (there is nowhere
/// left to report them). Allocates nothing.
void write_standard_error(std::string_view bytes) noexcept;

bool standard_error_is_terminal();

/// How many more files this process may hold open at once (the descriptor limit less those
/// open now), for sizing what a batch keeps open; a large number where the system sets no
/// such limit.
std::size_t free_descriptors();

}  // namespace rr::fileio
