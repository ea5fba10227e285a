#include "cli/messages.h"

#include <system_error>

namespace rr::cli {

using csv::ErrorKind;
using recording::BeatStreamEnd;
using recording::Region;

std::string system_reason(int error_number) {
    // Thread-safe, unlike strerror; the program never sets a locale, so this is English.
    return std::generic_category().message(error_number);
}

std::string failure_reason(const csv::ExportResult& r, Stage stage, std::string_view output) {
    switch (r.kind) {
        case ErrorKind::InvalidOperation:
            return "invalid floating-point operation";
        case ErrorKind::NotRegularFile:
            return stage == Stage::Input
                       ? "not a regular file"
                       : "cannot write " + std::string(output) + ": not a regular file";
        case ErrorKind::CannotOpen:
            return stage == Stage::Input ? "cannot open: " + system_reason(r.error_number)
                                         : "cannot create " + std::string(output) + ": " +
                                               system_reason(r.error_number);
        case ErrorKind::WriteFailed:
            return "write error on " + std::string(output) + ": " + system_reason(r.error_number);
        case ErrorKind::None:
            break;
    }
    return "conversion failed";
}

std::vector<std::string> read_warnings(const recording::ReadReport& report,
                                       const recording::RecordingHeader& header) {
    std::vector<std::string> w;
    if (report.header == Region::Missing) {
        // An empty file: saying also that it has no beats and no patient block adds nothing.
        w.emplace_back("warning: empty file; converted as a recording without beats");
        return w;
    }
    if (report.header == Region::Cut) {
        w.emplace_back(
            "warning: header cut short by the end of the file; its missing fields read as zero");
    }
    switch (report.beat_stream) {
        case BeatStreamEnd::EndOfFile:
            w.emplace_back("warning: no end mark; beats up to the end of the file were converted");
            break;
        case BeatStreamEnd::OutsideFile:
            w.emplace_back(
                "warning: beat stream starts before the start of the file (heading_size " +
                std::to_string(header.heading_size) + "); no beats were converted");
            break;
        case BeatStreamEnd::MaxBeats:
            if (report.beats_left_out) {
                const std::string max = std::to_string(recording::MAX_BEATS);
                w.emplace_back("warning: more than " + max + " beats; only the first " + max +
                               " were converted");
            }
            break;
        case BeatStreamEnd::EndMark:
            break;
    }
    const std::string offset = std::to_string(header.patient_info_offset);
    if (report.patient == Region::Cut) {
        w.emplace_back("warning: patient block at offset " + offset +
                       " cut short by the end of the file; its missing fields read as empty");
    } else if (report.patient == Region::Missing) {
        w.emplace_back(
            header.patient_info_offset < 0
                ? "warning: no patient block (offset " + offset +
                      " is negative); the patient fields are empty"
                : "warning: no patient block (offset " + offset +
                      " is at or past the end of the file); the patient fields are empty");
    }
    return w;
}

std::string message_line(std::string_view path, std::string_view text) {
    std::string line = "hrv2csv: ";
    line.append(path);
    line.append(": ");
    line.append(text);
    line.push_back('\n');
    return line;
}

}  // namespace rr::cli
