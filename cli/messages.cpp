#include "cli/messages.h"

#include "display/escape.h"
#include "english/words.h"

namespace rr::cli {

std::string shown_path(std::string_view path) {
#ifdef _WIN32
    // A backslash separates folders there and belongs to no name: shown as it is, so that
    // "C:\data\rec01.hrv" reads as the user wrote it.
    std::string shown;
    for (std::size_t start = 0;;) {
        const std::size_t end = path.find('\\', start);
        shown += display::escape_path(path.substr(start, end - start));
        if (end == std::string_view::npos) {
            return shown;
        }
        shown += '\\';
        start = end + 1;
    }
#else
    return display::escape_path(path);
#endif
}

std::string message_line(std::string_view shown, std::string_view text) {
    std::string line = "hrv2csv: ";
    line.append(shown);
    line.append(": ");
    line.append(text);
    line.push_back('\n');
    return line;
}

std::string conversion_messages(std::string_view shown_input, std::string_view shown_output,
                                const convert::Conversion& c, bool quiet) {
    std::string lines;
    if (!c.read.result) {
        return message_line(shown_input, english::failure_reason(c.read.result, shown_output));
    }
    if (!quiet) {
        for (const convert::Warning& w : c.read.warnings) {
            lines += message_line(shown_input, english::warning_text(w));
        }
    }
    if (!c.written) {
        lines += message_line(shown_input, english::failure_reason(c.written, shown_output));
    }
    return lines;
}

}  // namespace rr::cli
