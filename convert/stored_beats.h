#pragma once

// Every beat of one recording file as it is stored, for a view that shows the whole of it
// (the tachogram of a 7-day recording): the 9-bit interval and the class code of each beat,
// three bytes a beat, read a run at a time, never capped at MAX_BEATS.
//
//   const rr::convert::StoredBeats b = rr::convert::read_stored_beats(path);
//   if (!b.ok()) { /* b.read.result: as convert::read reports it */ }
//   b.header.ms_per_rr_unit;  b.st_tim;   // the calibration and start time to plot them with
//   b.interval[i];  b.code[i];            // stored units, class code 0..7

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "recording/recording.h"

namespace rr::convert {

struct StoredBeats {
    /// What the read found, as convert::read reports it; `beats` counts every beat.
    ReadResult read;
    recording::RecordingHeader header;
    /// The patient record's start time, its bytes up to the first NUL.
    std::string st_tim;
    /// Each beat's interval in stored units (its 9 bits) and its class code, in file order.
    std::vector<std::uint16_t> interval;
    std::vector<std::uint8_t> code;

    bool ok() const { return static_cast<bool>(read.result); }
};

/// Reads every beat of the recording at `input` through the same input layer as read()
/// (only a regular file is read). A short or damaged beat stream keeps the beats before the
/// damage, with its warnings; only a file that cannot be read at all, or memory running
/// out, is a failure (then no beat is kept).
StoredBeats read_stored_beats(const std::filesystem::path& input);

}  // namespace rr::convert
