#pragma once

#include <string>
#include <string_view>

#include "convert/convert.h"

namespace rr::cli {

/// A path as a message line shows it: control characters escaped, so that a file name
/// with a line feed or a terminal escape can neither split nor spoof a line.
std::string shown_path(std::string_view path);

/// "hrv2csv: PATH: text\n", with PATH as shown_path made it.
std::string message_line(std::string_view shown, std::string_view text);

/// The lines for standard error that one conversion ends with: the read's warnings (none
/// when `quiet`), then the failure, if any. Paths as shown_path made them; `shown_output`
/// names the output in failures that concern it ("standard output" for -o -).
std::string conversion_messages(std::string_view shown_input, std::string_view shown_output,
                                const convert::Conversion& conversion, bool quiet);

}  // namespace rr::cli
