#pragma once

#include <string>

namespace rr::csv {

/// What ended an export. The core names the kind; each front end owns the words.
enum class ErrorKind {
    None,
    InvalidOperation,  // a signalling NaN ms_per_rr_unit, or an infinite one times interval 0
    CannotOpen,        // the file could not be opened or created (error_number says why)
    NotRegularFile,    // an input that is a directory, FIFO, device, ...
    WriteFailed,       // a write, flush, sync, close or rename failed (error_number says why)
};

struct ExportResult {
    ErrorKind kind = ErrorKind::None;
    int error_number = 0;  // errno of the failing call, 0 when the kind is not a system error
    std::string path;      // the file the failure concerns, empty for InvalidOperation

    explicit operator bool() const { return kind == ErrorKind::None; }
};

}  // namespace rr::csv
