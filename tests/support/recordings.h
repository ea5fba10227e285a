#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "recording/recording.h"

namespace rr::testing {

/// One beat of a table made in a test: its interval in file units and its class code, as
/// the table keeps them (values outside 0..511 and 0..7 are kept too).
struct TableBeat {
    std::int32_t rr_interval = 0;
    std::int32_t beat_class = 0;
};

/// A Recording with this calibration and these beats in its table; everything else is as a
/// value-initialised Recording has it.
std::unique_ptr<recording::Recording> recording_of(float ms_per_rr_unit,
                                                   const std::vector<TableBeat>& beats);

}  // namespace rr::testing
