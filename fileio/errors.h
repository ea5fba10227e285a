#pragma once

// The failures of file handling that the system has no error number for. They travel as
// std::error_code beside the system's own (generic category), so a caller tells them apart
// by comparing with these values and words both kinds in its own language.

#include <string>
#include <system_error>

namespace rr::fileio {

enum class Errc {
    not_regular_file = 1,   // a directory, FIFO, device or socket where a file was wanted
    would_overwrite_input,  // the target is the very file that was read
    no_matching_file,       // a wildcard INPUT that no file matches (Windows expands them)
    untrusted_link,         // a symbolic link that another user planted in a shared folder
    replaces_run_output,    // the target is an output that this run has already written
};

const std::error_category& fileio_category() noexcept;

#ifdef _WIN32
/// Error numbers in the same English words as on Linux, whatever the C library of the
/// Windows machine would say ("Filename too long", "Not enough space"): a failure reads
/// the same on both systems. Equivalent to the generic category's conditions.
const std::error_category& error_number_category() noexcept;
#endif

inline std::error_code make_error_code(Errc e) noexcept {
    return {static_cast<int>(e), fileio_category()};
}

/// The system's own words for `error` in the user's language, as UTF-8, for a window
/// that speaks to the user: on Linux the C library's in the locale the program has set; on
/// Windows the system's message table in the user's language (an error number is first
/// taken back to the Windows error that says the same). Errors of fileio_category, and of
/// any category the system has no words for, give their category's message. Call it from
/// one thread at a time on Linux.
std::string reason_for_user(const std::error_code& error);

/// An error number of the system as an error_code.
inline std::error_code system_error_code(int error_number) noexcept {
#ifdef _WIN32
    return {error_number, error_number_category()};
#else
    return {error_number, std::generic_category()};
#endif
}

}  // namespace rr::fileio

template <>
struct std::is_error_code_enum<rr::fileio::Errc> : std::true_type {};
