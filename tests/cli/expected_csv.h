#pragma once

// The CSV that hrv2csv must write for .hrv bytes, for the end-to-end tests: the reader and
// the writer in memory. The fixtures these tests give it convert whole; a writer that stops
// fails the test.

#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/expected_output.h"

namespace rr::testing {

inline std::string expected_csv(std::string_view hrv, const csv::ExportOptions& options = {}) {
    ExpectedOutput e = expected_output(hrv, convert::Format::Csv, options);
    EXPECT_TRUE(e.written);
    return std::move(e.bytes);
}

}  // namespace rr::testing
