/*
 * Runs the reader and then the chosen format's writer on .hrv bytes, all in memory, giving the
 * bytes a converter's output should match.
 */
#include "tests/support/expected_output.h"

#include <memory>
#include <sstream>

#include "recording/rr_reader.h"

namespace rr::testing {

ExpectedOutput expected_output(std::string_view hrv, convert::Format format,
                               const csv::ExportOptions& options) {
    std::istringstream in{std::string(hrv)};
    auto rec = std::make_unique<recording::Recording>();
    (void)recording::read_rr_file(in, *rec);
    std::ostringstream out;
    ExpectedOutput e;
    // Bytes written before a stop stay in out.
    e.written = static_cast<bool>(convert::format_row(format).write(out, *rec, options, {}));
    e.bytes = out.str();
    return e;
}

}  // namespace rr::testing
