#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/export_error.h"
#include "recording/recording.h"
#include "recording/rr_reader.h"

namespace rr::cli {

/// Where a failed step was going: the INPUT being read, or the output being written.
enum class Stage { Input, Output };

/// The reason part of "hrv2csv: PATH: reason" for a failed conversion, in English:
/// "invalid floating-point operation", "not a regular file", "cannot open: <system reason>",
/// "cannot write OUTPUT: <system reason>" ...
std::string failure_reason(const csv::ExportResult& r, Stage stage, std::string_view output);

/// The warnings for a file that reads short, one text per line ("warning: no end mark; ..."),
/// naming what was cut: the header, the beat stream, the patient block. Empty for a whole file.
std::vector<std::string> read_warnings(const recording::ReadReport& report,
                                       const recording::RecordingHeader& header);

/// "hrv2csv: PATH: text\n"
std::string message_line(std::string_view path, std::string_view text);

/// The system's reason for an errno value, in English ("No space left on device").
std::string system_reason(int error_number);

}  // namespace rr::cli
