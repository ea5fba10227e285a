/*
 * Builds the lines written to standard error: a path as shown, a message line, the warnings and
 * failure of one conversion, and the run's closing summary. A path from shown_path is what
 * message_line and conversion_messages expect as their shown path. The summary is built in a fixed
 * array the caller owns.
 */
#include "cli/messages.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "display/escape.h"
#include "english/words.h"

namespace rr::cli {

std::string shown_path(std::string_view path) {
#ifdef _WIN32
    // A backslash separates folders there and belongs to no name: shown as it is, so that
    // "C:\data\rec01.hrv" reads as the user wrote it.
    std::string shown;
    // Each piece between backslashes is escaped on its own, and the backslashes are put back
    // between the pieces: "C:\data\rec01.hrv" gives "C:", "data" and "rec01.hrv". On the last
    // piece find returns npos, so end - start exceeds what remains and substr takes the rest.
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
    // A failed read gives that one line and none of its warnings; quiet drops only the warnings.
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

// Writes into the caller's array and returns a view of it, valid while the array lives. For
// example, 12.34 seconds gives tenths 123, printed as "12.3 s".
std::string_view run_summary_line(const RunTotals& t, std::array<char, kRunSummarySize>& buffer) {
    char* at = buffer.data();
    char* const end = buffer.data() + buffer.size();
    const auto text = [&](std::string_view piece) {
        at = std::copy(piece.begin(), piece.end(), at);
    };
    const auto number = [&](auto n) { at = std::to_chars(at, end, n).ptr; };
    // Tenths of a second, rounded, in integers: the same digits whatever the locale.
    const auto tenths = std::llround(t.seconds * 10);
    text("hrv2csv: ");
    number(t.converted);
    if (t.analysed) {
        text(t.converted == 1 ? " file analysed, " : " files analysed, ");
    } else {
        text(t.converted == 1 ? " file converted, " : " files converted, ");
    }
    number(t.beats);
    text(t.beats == 1 ? " beat, " : " beats, ");
    number(t.failed);
    text(" failed, ");
    number(tenths / 10);
    text(".");
    number(tenths % 10);
    text(" s\n");
    return {buffer.data(), static_cast<std::size_t>(at - buffer.data())};
}

}  // namespace rr::cli
