#pragma once

#include <string>
#include <string_view>

#include "convert/formats.h"
#include "export/csv_writer.h"

namespace rr::testing {

/// What a converter must write of these .hrv bytes: the reader and the format's writer, in
/// memory, for a test to compare a program's output with.
struct ExpectedOutput {
    std::string bytes;
    /// False where the writer stopped (an invalid floating-point operation): `bytes` then
    /// holds what came before the stop.
    bool written = false;
};

ExpectedOutput expected_output(std::string_view hrv, convert::Format format = convert::Format::Csv,
                               const csv::ExportOptions& options = {});

}  // namespace rr::testing
