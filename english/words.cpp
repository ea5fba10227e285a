/*
 * Turns the conversion pipeline's formats, warnings and failures into English lines. Each text
 * function switches over an enumeration and returns a fixed text, filling in numbers and the
 * system's reason where the case carries them.
 */
#include "english/words.h"

namespace rr::english {

using convert::Problem;
using convert::WarningKind;

std::string_view format_name(convert::Format format) {
    switch (format) {
        case convert::Format::Csv:
            return "CSV: the patient record and one row per beat, as the window writes it";
        case convert::Format::Rr:
            return "R-R series: one interval in milliseconds per line";
        case convert::Format::TimeRr:
            return "time series: time in seconds, interval in milliseconds and class per line";
    }
    // Reached only by a value outside the named enumerators, since every case returns.
    return {};
}

std::string system_reason(const std::error_code& error) {
    // The generic category's words are the C library's in the "C" locale, which this
    // program never leaves: English, and safe to call from any thread.
    return error.message();
}

namespace {

// " (H:MM:SS)" of a length in seconds, nothing for a length that is not known (-1).
std::string length(std::int64_t seconds) {
    // A negative length means not known and gives no text at all, so the warning drops the
    // parenthesis.
    if (seconds < 0) {
        return {};
    }
    // Minutes and seconds are padded to two digits, while hours are neither padded nor wrapped:
    // 3725 gives " (1:02:05)", 90000 gives " (25:00:00)".
    const auto two = [](std::int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    return " (" + std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" +
           two(seconds % 60) + ")";
}

}  // namespace

std::string warning_text(const convert::Warning& w) {
    // w.value is formatted once up front and stands for a different quantity per kind: the heading
    // size, the count of beats kept, or the patient block's offset.
    const std::string value = std::to_string(w.value);
    switch (w.kind) {
        case WarningKind::NotAnRrFile:
            return "warning: does not look like an R-R data file; converted all the same";
        case WarningKind::EmptyFile:
            return "warning: empty file; converted as a recording without beats";
        case WarningKind::HeaderCut:
            return "warning: header cut short by the end of the file; its missing fields read as "
                   "zero";
        case WarningKind::NoEndMark:
            return "warning: no end mark; beats up to the end of the file were converted";
        case WarningKind::BeatStreamOutsideFile:
            return "warning: beat stream starts before the start of the file (heading_size " +
                   value + "); no beats were converted";
        case WarningKind::BeatsLeftOut:
            // With 5000 beats, total_s 3600, value 1000 and kept_s 720, this reads "warning: 5000
            // beats (1:00:00); only the first 1000 (0:12:00) were converted; ...".
            return "warning: " + std::to_string(w.total_beats) + " beats" + length(w.total_s) +
                   "; only the first " + value + length(w.kept_s) +
                   " were converted; --all-beats converts every beat";
        case WarningKind::PatientCut:
            return "warning: patient block at offset " + value +
                   " cut short by the end of the file; its missing fields read as empty";
        case WarningKind::PatientOffsetNegative:
            return "warning: no patient block (offset " + value +
                   " is negative); the patient fields are empty";
        case WarningKind::PatientPastEnd:
            return "warning: no patient block (offset " + value +
                   " is at or past the end of the file); the patient fields are empty";
    }
    return "warning";
}

std::string failure_reason(const convert::Result& r, std::string_view output) {
    const std::string out(output);
    switch (r.problem) {
        case Problem::InvalidOperation:
            return "invalid floating-point operation";
        case Problem::InputNotRegular:
            return "not a regular file";
        case Problem::CannotOpenInput:
            // Only the open, create and write failures carry a system error to explain; the other
            // cases are fixed texts.
            return "cannot open: " + system_reason(r.error);
        case Problem::OutputNotRegular:
            return "cannot write " + out + ": not a regular file";
        case Problem::CannotCreateOutput:
            return "cannot create " + out + ": " + system_reason(r.error);
        case Problem::WriteFailed:
            return "write error on " + out + ": " + system_reason(r.error);
        case Problem::WouldOverwriteInput:
            return "would overwrite its input";
        case Problem::OutOfMemory:
            return "out of memory";
        case Problem::None:
            break;
    }
    // Problem::None, and any value outside the enumerators, end here with a generic text.
    return "conversion failed";
}

}  // namespace rr::english
