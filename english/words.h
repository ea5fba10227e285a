#pragma once

// The conversion pipeline's kinds in English words: for hrv2csv and the Python module (the
// window speaks Japanese). Texts only; no output goes from here.

#include <string>
#include <string_view>
#include <system_error>

#include "convert/convert.h"

namespace rr::english {

/// What a format is, for help texts and listings ("CSV with the patient record").
std::string_view format_name(convert::Format format);

/// A read's warning as one line's text without line end: "warning: no end mark; ...".
std::string warning_text(const convert::Warning& warning);

/// Why a conversion failed, naming `output` where the output is concerned:
/// "cannot open: No such file or directory", "cannot create OUTPUT: Permission denied",
/// "write error on OUTPUT: File too large", "invalid floating-point operation" ...
std::string failure_reason(const convert::Result& result, std::string_view output);

/// The system's reason in English ("No space left on device"), whatever the locale.
std::string system_reason(const std::error_code& error);

}  // namespace rr::english
