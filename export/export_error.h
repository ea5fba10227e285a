#pragma once

namespace rr::csv {

/// What ended an export. The core names the kind; each front end owns the words.
enum class ErrorKind {
    None,
    InvalidOperation,  // a signalling NaN ms_per_rr_unit, or an infinite one times interval 0
};

struct ExportResult {
    ErrorKind kind = ErrorKind::None;

    explicit operator bool() const { return kind == ErrorKind::None; }
};

}  // namespace rr::csv
