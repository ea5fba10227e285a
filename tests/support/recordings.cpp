/*
 * Fills a fresh Recording's beat table from test beats, setting only the calibration, the beat
 * count and each beat's two fields.
 */
#include "tests/support/recordings.h"

namespace rr::testing {

std::unique_ptr<recording::Recording> recording_of(float ms_per_rr_unit,
                                                   const std::vector<TableBeat>& beats) {
    auto rec = std::make_unique<recording::Recording>();
    rec->header.ms_per_rr_unit = ms_per_rr_unit;
    for (const TableBeat& b : beats) {
        // The count doubles as the next free index.
        const auto i = static_cast<std::size_t>(rec->beats.beat_count++);
        rec->beats.rr_interval[i] = b.rr_interval;
        rec->beats.beat_class[i] = b.beat_class;
    }
    return rec;
}

}  // namespace rr::testing
